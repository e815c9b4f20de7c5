#pragma once

#include "engine/EngineTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The engine's hand-offs between threads: events and parameter values for the editor,
    parameter rows for the host, and MIDI for the host.

    The queues take no lock of their own: the engine holds its lock around every call (see
    the threading contract in MidiCntrState.h). Their storage is taken once at construction,
    so an append on the audio thread or the MIDI input thread does not allocate; a queue that
    reaches its bound because nobody drains it is compacted in place, keeping what its reader
    needs. */
class EngineQueues
{
public:
    EngineQueues();

    /** Engine-to-editor and host-notification queues keep at most this many entries while
        nobody drains them; what the editor and host need (the latest on-line state, the
        latest value of every row) survives the bound. */
    static constexpr int maxQueuedEvents = 4096;
    /** Events older than this are dropped from the host MIDI at each insert. */
    static constexpr int hostMidiMaxAgeMs = 500;
    /** Bytes the MIDI for the host may take (events and their headers) while no block
        collects it; what arrives beyond it is dropped and counted. */
    static constexpr int hostMidiCapacity = 8192;

    // Producers
    void addEngineEvent (int32_t word);
    void addParameterWord (uint64_t word);
    void addHostParameterPair (int row, int value);
    /** Adds message stamped nowMs (the millisecond counter) and drops events that have
        waited longer than hostMidiMaxAgeMs. */
    void addHostMidi (const juce::MidiMessage& message, juce::uint32 nowMs);

    // Consumers: each hands a whole queue over (oldest first) and empties it, keeping storage.
    void takeEditorQueues (juce::Array<int32_t>& events, juce::Array<uint64_t>& parameterWords);
    void takeHostParameterPairs (juce::Array<int>& rows, juce::Array<int>& values);
    void takeEngineEvents (juce::Array<int32_t>& eventWords);

    // What is waiting, without taking it.
    const juce::Array<int32_t>& engineEvents() const noexcept { return events; }
    const juce::Array<uint64_t>& parameterWords() const noexcept { return parameterEvents; }
    const juce::Array<int>& hostParameterRows() const noexcept { return hostRows; }
    const juce::Array<int>& hostParameterValues() const noexcept { return hostValues; }
    /** The MIDI for the host, stamped in milliseconds; the audio block reads and clears it. */
    juce::MidiBuffer& hostMidi() noexcept { return hostMidiEvents; }
    const juce::MidiBuffer& hostMidi() const noexcept { return hostMidiEvents; }

    /** Removes the first count events of the host MIDI and keeps the rest, in order,
        without allocating: what a block had no room for waits for the next one. */
    void dropFirstHostMidiEvents (int count);
    /** Events the host MIDI had no room for since the engine started. */
    juce::uint32 hostMidiDropCount() const noexcept { return hostMidiDropped; }

    /** Empties the editor and host-notification queues (not the host MIDI). */
    void clearEditorAndHostQueues();
    void clearHostParameterPairs();

private:
    void compactEngineEvents();
    void compactParameterEvents();
    void compactHostParameterPairs();

    juce::Array<int32_t> events;
    bool arrangementQueued = false; // an ArrangementSent word is among the events
    juce::Array<uint64_t> parameterEvents;
    juce::Array<int> hostRows;
    juce::Array<int> hostValues;
    juce::MidiBuffer hostMidiEvents;
    juce::MidiBuffer hostMidiScratch;
    juce::uint32 hostMidiDropped = 0;
    std::vector<int> rowLastIndex; // one entry per 16-bit row, for the queue compaction

    JUCE_DECLARE_NON_COPYABLE (EngineQueues)
};
