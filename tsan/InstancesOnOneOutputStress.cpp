// Two, then three plug-in instances on one MIDI output, as a host with several tracks on one
// instrument has them. Each instance sends from an audio thread (blocks with notes, controller 1
// and program changes) and from a host thread (parameter rows 0-63, the mixer and the
// arrangement); the last instance restores saved sessions from its host thread again and
// again; mid-way the first instance is removed while the others go on sending. Built with the
// thread sanitizer: two instances that take their own lock and then the other's (through the
// output's shared queue) in opposite orders, a removal that leaves something of the removed
// instance in use, or a session restore that races with the sends, ends the run with a report.
// Without the sanitizer, a restore that waits behind the queue's work, or a removal that
// hangs, shows as too few restores or as no end.

#include "engine/ToviraAudioProcessor.h"
#include "support/HeadlessEngine.h"
#include "support/SimulatedT4816.h"
#include "support/TempHome.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** One instance with the threads a host gives it. */
struct Instance
{
    std::unique_ptr<ToviraAudioProcessor> processor = std::make_unique<ToviraAudioProcessor>();
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, hostChanges { 0 }, restores { 0 };
    std::thread audio, host;
    juce::MemoryBlock session; // a saved session the restoring instance loads again and again

    void start (int index, bool restoresSessions)
    {
        processor->enableAllBuses();
        processor->setPlayConfigDetails (2, 2, 48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        processor->engine.programChangeAutomation = true;
        if (restoresSessions)
            processor->getStateInformation (session);

        audio = std::thread (
            [this, index]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                juce::Random random (100 + index);
                while (! stop)
                {
                    buffer.clear();
                    midi.clear();
                    const int channel = 1 + random.nextInt (16);
                    const int key = 36 + random.nextInt (48);
                    midi.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 90), 0);
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, random.nextInt (128)), 10);
                    if (random.nextInt (8) == 0)
                        midi.addEvent (juce::MidiMessage::programChange (channel, random.nextInt (128)), 20);
                    midi.addEvent (juce::MidiMessage::noteOff (channel, key), 200);
                    processor->processBlock (buffer, midi);
                    ++blocks;
                    std::this_thread::sleep_for (std::chrono::microseconds (1500));
                }
            });

        host = std::thread (
            [this, index, restoresSessions]
            {
                juce::Random random (200 + index);
                const auto& parameters = processor->getParameters();
                while (! stop)
                {
                    for (int n = 0; n < 16 && ! stop; ++n)
                    {
                        parameters[random.nextInt (64)]->setValue (random.nextFloat());
                        ++hostChanges;
                    }
                    // A level on the mixer, now and then an arrangement.
                    parameters[AutomationParamTable::mixerRow (random.nextInt (16), AutomationParamTable::MixerLevel)]
                        ->setValue (random.nextFloat());
                    if (random.nextInt (20) == 0)
                        processor->setCurrentProgram (random.nextInt (8));
                    if (restoresSessions)
                    {
                        processor->setStateInformation (session.getData(), (int) session.getSize());
                        ++restores;
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (500 + random.nextInt (1500)));
                }
            });
    }

    void stopThreads()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
        if (host.joinable())
            host.join();
    }

    ~Instance() { stopThreads(); }
};

/** Runs the message loop for ms, dropping what the instrument received so far. */
void runMessages (SimulatedT4816& instrument, double ms, long& received)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        received += (long) instrument.receivedCount();
        instrument.clearReceived();
    }
}

/** count instances on the one output for seconds; the first is removed half-way. Returns
    false when the run did not do what it is for. */
bool runPhase (int count, double seconds, SimulatedT4816& instrument)
{
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < count; ++i)
        instances.push_back (std::make_unique<Instance>());
    for (int i = 0; i < count; ++i)
        instances[(size_t) i]->start (i, i == count - 1);

    long received = 0;
    runMessages (instrument, seconds * 500.0, received);

    // The first instance goes while the others send: the host stops calling it and deletes
    // it on the message thread.
    const double removalStart = juce::Time::getMillisecondCounterHiRes();
    instances.front()->stopThreads();
    instances.front()->processor->releaseResources();
    instances.front()->processor.reset();
    const double removalMs = juce::Time::getMillisecondCounterHiRes() - removalStart;

    runMessages (instrument, seconds * 500.0, received);
    const long restores = instances.back()->restores.load();
    long blocks = 0, hostChanges = 0;
    for (auto& instance : instances)
    {
        blocks += instance->blocks.load();
        hostChanges += instance->hostChanges.load();
        instance->stopThreads();
    }
    for (auto& instance : instances)
        if (instance->processor != nullptr)
        {
            instance->processor->releaseResources();
            instance->processor.reset();
        }
    std::printf ("%d instances: %ld blocks, %ld host changes, %ld restores, %ld messages received; "
                 "removal %.0f ms\n",
                 count, blocks, hostChanges, restores, received, removalMs);
    return blocks > 0 && hostChanges > 0 && restores > 0 && received > 0;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3.0;
    juce::ScopedJuceInitialiser_GUI juce;
    TempHome home;
    SimulatedT4816 instrument;
    writePortNames (SimulatedT4816::portName, SimulatedT4816::portName);
    instrument.devices().useRealClock();

    bool ok = runPhase (2, seconds / 2.0, instrument);
    ok = runPhase (3, seconds / 2.0, instrument) && ok;
    return ok ? 0 : 1;
}
