#pragma once

#include <juce_core/juce_core.h>

/** One thing the engine reports to the editor: the instrument came or went, other MIDI
    devices came or went, an arrangement was sent, or a channel message the instrument or the host played (the keyboard,
   the wheels and the mixer's meters follow them). */
struct EngineNotice
{
    enum class Kind
    {
        InstrumentOnline,
        InstrumentOffline,
        ArrangementSent,
        /** Devices came or went, none of them the instrument's: the port lists changed. */
        DevicesChanged,
        NoteOn,     // number: key, value: velocity 1-127
        NoteOff,    // number: key
        Controller, // number: controller, value: 0-127
        PitchBend,  // value: 0-16383, 8192 the centre
        Other
    };

    Kind kind = Kind::Other;
    /** 0-15 for channel messages, 0 otherwise. */
    int channel = 0;
    int number = 0;
    int value = 0;

    bool operator== (const EngineNotice& other) const noexcept
    {
        return kind == other.kind && channel == other.channel && number == other.number && value == other.value;
    }
};

/** A parameter row took a new value (the instrument, the host, an arrangement or the engine
    itself changed it). */
struct RowChange
{
    int row = 0;
    int value = 0;

    bool operator== (const RowChange& other) const noexcept { return row == other.row && value == other.value; }
};

/** What the engine reported since the last delivery, oldest first: the notices and the row
    changes, each list in the order it happened. */
struct EngineNews
{
    juce::Array<EngineNotice> notices;
    juce::Array<RowChange> rows;

    bool isEmpty() const noexcept { return notices.isEmpty() && rows.isEmpty(); }
    bool has (EngineNotice::Kind kind) const noexcept
    {
        for (const auto& n : notices)
            if (n.kind == kind)
                return true;
        return false;
    }
};
