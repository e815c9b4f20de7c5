#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** An open MIDI input: delivers to the callback given when it was opened until destroyed. */
class MidiInputHandle
{
public:
    virtual ~MidiInputHandle() = default;
    virtual juce::String getName() const = 0;
};

/** An open MIDI output. */
class MidiOutputHandle
{
public:
    virtual ~MidiOutputHandle() = default;
    virtual juce::String getName() const = 0;
    /** Sends one message now. */
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    /** Hands a block to the device's send thread; each event goes out at
        millisecondCounterToStartAt + its time stamp / samplesPerSecondForBuffer seconds. */
    virtual void sendBlockOfMessages (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt,
                                      double samplesPerSecondForBuffer) = 0;
};

/** The one way the plug-in reaches MIDI devices. The product uses the system's devices
    through JUCE; tests install an in-process virtual device pair. */
class MidiDeviceLayer
{
public:
    virtual ~MidiDeviceLayer() = default;

    virtual juce::StringArray inputNames() = 0;
    virtual juce::StringArray outputNames() = 0;

    /** Opens the input at index of inputNames() and starts it; null when that fails. */
    virtual std::unique_ptr<MidiInputHandle> openInput (int index, juce::MidiInputCallback& callback) = 0;
    /** Opens the output at index of outputNames(); null when that fails. */
    virtual std::unique_ptr<MidiOutputHandle> openOutput (int index) = 0;

    /** The layer used by new port objects: the system's devices unless a test installed another. */
    static MidiDeviceLayer& current();
    /** Installs a layer for new port objects (tests); null restores the system's devices. */
    static void install (MidiDeviceLayer* layer);
};
