#pragma once

#include <juce_core/juce_core.h>

/** When each message to the instrument may leave so that the instrument's MIDI input never
    receives more than a MIDI cable carries: 31,250 baud, ten bits a byte, 3,125 bytes a
    second. A real instrument reads its input at that rate into a small buffer; a burst handed
    over faster (a whole arrangement, a session, a bank of program changes) overflows it and
    part of it is lost without a word.

    Every message the plug-in sends passes here on its way to the output port, from whichever
    thread sends it: the pacer gives it the time at which the cable has carried everything
    placed before it (or its own due time, when that is later), and the output's sending thread
    plays it then. So messages leave in the order they were placed, one after the other at the
    cable's pace, and no sender ever waits: placing a message is a few arithmetic steps under a
    spin lock. In any 100 ms the instrument receives at most 312 bytes plus the message under
    way at the window's end.

    Timing messages (clock ticks, time code, active sensing) keep their own due time: a
    cable carries them between the bytes of other messages, and a late clock would make the
    instrument's tempo stumble. They still take their share of the cable, so what waits behind
    them is moved back by their length. */
class CablePacer
{
public:
    static constexpr double cableBytesPerSecond = 3125.0;

    /** The cable's rate; tests and benchmarks that measure the plug-in's own cost raise it. */
    void setBytesPerSecond (double bytesPerSecond) noexcept;
    double bytesPerSecond() const noexcept;

    /** The time (on the output's millisecond clock) at which a message of size bytes that is
        due at dueMs may leave: dueMs, or when the cable is free of what was placed before.
        The cable then counts as busy with it for its length. */
    double place (const juce::uint8* data, int size, double dueMs) noexcept;

    /** How many bytes placed so far the cable has not carried at nowMs (0 when it is idle). */
    double bytesWaiting (double nowMs) const noexcept;
    /** When the cable has carried everything placed so far. */
    double freeAtMs() const noexcept;

    /** The cable counts as free no earlier than atMs: after a stall of the sender, the pace
        starts again from then rather than sending what is overdue back to back. */
    void freeNoEarlierThan (double atMs) noexcept;

    /** Forgets what was placed: a new output starts with an idle cable. */
    void reset() noexcept;

    /** Messages that a cable carries between the bytes of others at their own time: the clock,
        time code and active sensing. (Start, continue, stop and the song position keep their
        place among the other messages instead: they may not pass a note made before them.) */
    static bool isTimingMessage (const juce::uint8* data, int size) noexcept;

private:
    mutable juce::SpinLock lock;
    double msPerByte = 1000.0 / cableBytesPerSecond;
    double freeAt = 0.0;
};
