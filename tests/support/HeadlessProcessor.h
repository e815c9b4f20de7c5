#pragma once

#include "engine/ToviraAudioProcessor.h"
#include "support/HeadlessEngine.h"
#include "support/PumpUntil.h"

/** The plug-in as a host loads it, with nothing around it but what the test controls: the same
    temporary HOME, simulated T4816, port-name file and held clock as HeadlessEngine, with the
    processor (and so its engine) built in their midst. */
class HeadlessProcessor
{
public:
    explicit HeadlessProcessor (bool connect = true)
    {
        if (connect)
            writePortNames (SimulatedT4816::portName, SimulatedT4816::portName);
        processor = std::make_unique<ToviraAudioProcessor>();
        instrument.devices().setClock (HeadlessEngine::holdClockAt);
    }

    ~HeadlessProcessor() { processor.reset(); }

    TempHome home;
    SimulatedT4816 instrument;
    std::unique_ptr<ToviraAudioProcessor> processor;

    MidiCntrState& engine() { return processor->engine; }
    /** Delivers the messages queued so far (and those they post), then runs the loop ms more. */
    void pumpMessages (int ms = 50)
    {
        PumpUntil::messagesDelivered();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }
};
