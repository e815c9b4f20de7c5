#include "engine/MIDI_PORTS_Control.h"

MIDI_PORTS_Control::MIDI_PORTS_Control() : devices (MidiDeviceLayer::current()) {}

MIDI_PORTS_Control::~MIDI_PORTS_Control()
{
    stopTimer();
    input.reset();
    const juce::ScopedLock sl (outputLock);
    output.reset();
}

void MIDI_PORTS_Control::refreshDeviceList (bool isInput)
{
    if (isInput)
        inputNames = devices.inputNames();
    else
        outputNames = devices.outputNames();
}

void MIDI_PORTS_Control::openDevice (bool isInput, int index, juce::MidiInputCallback& callback)
{
    if (isInput)
    {
        selectedInput = -1;
        inputOpen = false;
        input.reset();
        inputNames = devices.inputNames();
        if (! juce::isPositiveAndBelow (index, inputNames.size()))
            return;
        input = devices.openInput (index, callback);
        if (input != nullptr)
        {
            inputOpen = true;
            selectedInput = index;
        }
        return;
    }

    outputNames = devices.outputNames();
    selectedOutput = -1;
    outputOpen = false;
    std::shared_ptr<MidiOutputHandle> opened;
    if (juce::isPositiveAndBelow (index, outputNames.size()))
        opened = devices.openOutput (index);
    {
        const juce::ScopedLock sl (outputLock);
        output = opened;
    }
    if (opened != nullptr)
    {
        outputOpen = true;
        selectedOutput = index;
    }
}

void MIDI_PORTS_Control::closeDevice (bool isInput, int index)
{
    if (isInput)
    {
        if (index == selectedInput.load())
        {
            inputOpen = false;
            selectedInput = -1;
            input.reset();
        }
        return;
    }
    if (index == selectedOutput.load())
    {
        outputOpen = false;
        selectedOutput = -1;
        const juce::ScopedLock sl (outputLock);
        output.reset();
    }
}

void MIDI_PORTS_Control::sendRawBytes (const void* data, int size)
{
    if (! outputOpen || data == nullptr || size <= 0)
        return;
    std::shared_ptr<MidiOutputHandle> out;
    {
        const juce::ScopedLock sl (outputLock);
        out = output;
    }
    if (out != nullptr)
        out->sendMessageNow (juce::MidiMessage (data, size));
}

void MIDI_PORTS_Control::sendBlock (const juce::MidiBuffer& buffer, double start, double samplesPerSecond)
{
    if (! outputOpen)
        return;
    std::shared_ptr<MidiOutputHandle> out;
    {
        const juce::ScopedLock sl (outputLock);
        out = output;
    }
    if (out != nullptr)
        out->sendBlockOfMessages (buffer, start, samplesPerSecond);
}
