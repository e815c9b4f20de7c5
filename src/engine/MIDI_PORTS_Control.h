#pragma once

#include "engine/MidiDeviceLayer.h"

#include <atomic>

/** The engine's link to the computer's MIDI devices: the device lists, the one open input
    from which the instrument's messages arrive and the one open output through which every
    message to the instrument leaves. Devices are reached through MidiDeviceLayer. */
class MIDI_PORTS_Control : private juce::Timer
{
public:
    MIDI_PORTS_Control();
    ~MIDI_PORTS_Control() override;

    /** Re-reads the system's device names of one direction. */
    void refreshDeviceList (bool isInput);

    /** Opens entry index of the input or output list; the input delivers to callback.
        An index outside the list leaves that direction closed. */
    void openDevice (bool isInput, int index, juce::MidiInputCallback& callback);

    /** Closes the device of that direction when entry index is the open one. */
    void closeDevice (bool isInput, int index);

    /** Sends one complete MIDI message through the open output, due at once. */
    void sendRawBytes (const void* data, int size);

    /** Hands a block of time-stamped messages to the output's send thread. */
    void sendBlock (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double samplesPerSecond);

    juce::StringArray inputNames, outputNames;
    std::atomic<int> selectedOutput { -1 }, selectedInput { -1 }, selectedInput2 { -1 };
    std::atomic<bool> inputOpen { false }, outputOpen { false };
    int deviceId = 0;
    juce::CriticalSection lock;

private:
    void timerCallback() override {}

    MidiDeviceLayer& devices;
    std::unique_ptr<MidiInputHandle> input;
    std::shared_ptr<MidiOutputHandle> output;
    juce::CriticalSection outputLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDI_PORTS_Control)
};
