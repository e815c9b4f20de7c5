#pragma once

#include "engine/MidiDeviceLayer.h"

#include <functional>
#include <memory>

/** An in-process MIDI device layer for tests: named ports that exist only in memory.
    What the plug-in sends to an output port is handed to that port's receiver together
    with the millisecond time it is due; a test delivers messages to an open input port,
    as the system's MIDI input thread would. The layer's clock can be held still and moved
    by hand, so timelines run without waiting. */
class VirtualMidiDevices final : public MidiDeviceLayer
{
public:
    /** Called for every message an output port receives, with its due time in ms. */
    using Receiver = std::function<void (const juce::MidiMessage& message, double dueMs)>;

    VirtualMidiDevices();
    ~VirtualMidiDevices() override;

    // -- the device lists ---------------------------------------------------------------
    void addInput (const juce::String& name, const juce::String& identifier);
    void addOutput (const juce::String& name, const juce::String& identifier, Receiver receiver = {});
    /** Removes a port from the list; a device still open stays usable until closed. */
    void removeInput (const juce::String& identifier);
    void removeOutput (const juce::String& identifier);
    /** Gives a listed port a new name and/or identifier, in place. */
    void changeInput (const juce::String& identifier, const juce::String& newName, const juce::String& newIdentifier);
    void changeOutput (const juce::String& identifier, const juce::String& newName, const juce::String& newIdentifier);
    /** A refused port stays listed but cannot be opened. */
    void setRefused (const juce::String& identifier, bool refused);

    // -- what happens on the ports ------------------------------------------------------
    /** Delivers a message from the device with that identifier to every input open on it
        (each open of the device is a port of its own, as the system has it); false when none
        is open. Whole, unless modelSystemInput is on. */
    bool deliver (const juce::String& identifier, const juce::MidiMessage& message);
    /** Delivers the first numBytesSoFar bytes of a system-exclusive message that is still
        arriving, as JUCE's partial-SysEx callback does. */
    bool deliverPartial (const juce::String& identifier, const juce::uint8* data, int numBytesSoFar);
    /** Makes deliver behave as the system's MIDI input does under JUCE on Linux: the device's
        bytes arrive as events of at most pieceBytes (a system-exclusive message in several),
        each event goes to every port open on the device in turn, and one byte assembler for
        the whole process (this layer) puts the events together, reporting an unfinished
        message as partial and a finished one whole to the port whose event finished it.
        Two ports open on one device then mix the pieces of one message. 0 turns it off. */
    void modelSystemInput (int pieceBytes);
    bool isInputOpen (const juce::String& identifier) const;
    /** How many inputs are open on the device of that identifier now. */
    int openInputs (const juce::String& identifier) const;
    bool isOutputOpen (const juce::String& identifier) const;
    /** How many times a device of that identifier has been opened. */
    int openCount (const juce::String& identifier) const;
    /** Outputs opened from now on play what they are handed as the system's output does
        under JUCE: each timed message is put into one list sorted by time (walked from its
        head, so each costs the length of the list), a thread of the port's own hands each to
        the receiver at its due time on the real clock, and what is still listed when the port
        closes is dropped. Off (the default): the receiver gets every message at once, with
        its due time. */
    void playOutputsInTime (bool inTime);
    /** Messages that outputs playing in time hold and have not played yet. */
    int messagesWaitingToPlay() const;

    // -- the clock ----------------------------------------------------------------------
    /** Holds the clock at ms (until useRealClock). */
    void setClock (double ms);
    void advanceClock (double ms);
    void useRealClock();
    /** A held clock is moved to ms (time passes while the plug-in waits); otherwise sleeps. */
    void waitUntil (double ms) override;
    /** Called after each millisecond a wait of the plug-in's moves a held clock on (null: none):
        what the system hands the plug-in on other threads meanwhile (the instrument's answers on
        its input) arrives in its time, not after the wait. */
    void whileWaiting (std::function<void()> hook);
    double millisecondCounter() override;
    double millisecondCounterHiRes() override;

    // -- MidiDeviceLayer ----------------------------------------------------------------
    juce::Array<juce::MidiDeviceInfo> inputDevices() override;
    juce::Array<juce::MidiDeviceInfo> outputDevices() override;
    std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String& identifier,
                                                      juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String& identifier) override;

    /** Makes this the layer that new port objects use, for the lifetime of the object; the
        layer installed before comes back afterwards. */
    struct ScopedInstall
    {
        explicit ScopedInstall (MidiDeviceLayer& layer) : previous (MidiDeviceLayer::installed())
        {
            MidiDeviceLayer::install (&layer);
        }
        ~ScopedInstall() { MidiDeviceLayer::install (previous); }
        MidiDeviceLayer* const previous;
    };

    struct State;

private:
    std::shared_ptr<State> state;
};
