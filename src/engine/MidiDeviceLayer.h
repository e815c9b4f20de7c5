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
    through JUCE; tests install an in-process virtual device pair. The layer also owns the
    millisecond clock that time stamps outgoing blocks, so that a test can run a timeline
    without waiting for real time to pass. */
class MidiDeviceLayer
{
public:
    virtual ~MidiDeviceLayer() = default;

    /** The devices the system lists now, each as a name and a unique identifier. */
    virtual juce::Array<juce::MidiDeviceInfo> inputDevices() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> outputDevices() = 0;

    /** Opens and starts the input with that identifier; null when it is gone or refused. */
    virtual std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String& identifier,
                                                              juce::MidiInputCallback& callback) = 0;
    /** Opens the output with that identifier and starts its send thread; null when that fails. */
    virtual std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String& identifier) = 0;

    /** The millisecond counter that outgoing blocks are stamped with
        (juce::Time::getMillisecondCounter and its high-resolution form in the product). */
    virtual double millisecondCounter() { return (double) juce::Time::getMillisecondCounter(); }
    virtual double millisecondCounterHiRes() { return juce::Time::getMillisecondCounterHiRes(); }

    /** Names of the devices listed now, in the system's order. */
    juce::StringArray inputNames();
    juce::StringArray outputNames();

    /** Opens the device at index of the current list; null for an index outside it. */
    std::unique_ptr<MidiInputHandle> openInput (int index, juce::MidiInputCallback& callback);
    std::unique_ptr<MidiOutputHandle> openOutput (int index);

    /** The layer used by new port objects: the system's devices unless a test installed another. */
    static MidiDeviceLayer& current();
    /** Installs a layer for new port objects (tests); null restores the system's devices. */
    static void install (MidiDeviceLayer* layer);
};
