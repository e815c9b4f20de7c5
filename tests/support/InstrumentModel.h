#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

/** What a T4816 holds after a stream of MIDI messages, fed whole messages in the order they
    reach it (or, for the expected side, in the order the host and the editor made them).

    Per channel: the program with the bank in force when it came (a host program change with
    controllers 0 and 32, or the maker's channel program message), every controller, the (N)RPN
    parameters with the one the 99/98 or 101/100 pair selects, the parameter-address edits (the
    controller sequence 110-114, 118, 119 commits the value when 119 arrives), the pan (controller
    10 and the address 1 0 1 0 22 set one thing, so the pan holds the last message that set it),
    pitch bend, channel pressure, pedals and switches 64-69, and the notes that sound (a note
    released while the sustain pedal is down sounds on until the pedal comes up). Globally: the
    playing mode (the address 12 0 0 0 11 on the first channel), the setup (the maker's multi
    select) and the transport (start, continue, stop, song position).

    Every note-on records what it met: its channel's held values and the global ones at that
    moment. A note is named by its channel, its key and the ordinal of that note-on on that
    channel and key, so two streams can be compared note by note. */
class InstrumentModel
{
public:
    /** One held value: a key ("cc 74", "program", "nrpn 5/7 msb", "addr 1.0.1.0.20", "pan",
        "bend", "pressure", "selected", ...) and the text of its value. */
    using Held = std::map<std::string, std::string>;

    struct Note
    {
        int channel = 0, key = 0, ordinal = 0, velocity = 0;
        Held met;              // the channel's values and the global ones when it started
        double atMs = 0.0;     // when it was made (expected) or reached the instrument (received)
        std::size_t order = 0; // how many messages were fed before it, itself included
    };

    /** A continuous value set on a channel at a moment (for the allowances of the lag rule). */
    struct Change
    {
        double atMs = 0.0;
        int channel = 0;
        std::string key;
        std::size_t order = 0; // how many messages were fed before it, itself included
        double handedMs = 0.0; // when the plug-in had it: its block's start for the host's MIDI, else atMs
    };

    struct Options
    {
        /** The lag rule: continuous controllers, bend, pressure, pan and (N)RPN parameters may
            differ in what a note met (never pedals 64-69, programs, bank, addresses or channel
            mode). */
        bool continuousMayDifferInWhatNotesMet = false;
        /** Notes that never started may be missing from the received stream (an overflow, or a
            close that cut them); a note that is there must still meet what it met. */
        bool notesMayBeDropped = false;
        /** The last instance was removed with more waiting than its close's second carries:
            what the instrument holds at the end may lack what was cut (what each note met is
            still compared). */
        bool valuesMayBeCutAtTheEnd = false;

        // The allowances per note and per key (each unset: nothing allowed).
        /** Whether the received note got may differ from the expected note e in what it met
            for this key (the lag rule excused it at that note's moment). */
        std::function<bool (const Note& expected, const Note& got, const std::string& key)> metMayDiffer;
        /** How many note-ons of a channel and key may be missing (the queue reports dropping
            them); a note with one missing may also end released. */
        std::map<std::pair<int, int>, int> notesMayBeMissing;
        /** Whether a channel's key (channel -1: a global one) may end other than said (a close
            cut its value). */
        std::function<bool (int channel, const std::string& key)> endMayDiffer;
    };

    InstrumentModel();

    /** One complete message. Bytes that are not a message (empty, a data byte first) change
        nothing. handedMs: when the plug-in had the message, if before atMs (a message of the
        host's block is due at its position but handed over with the whole block). */
    void feed (const std::uint8_t* data, std::size_t size, double atMs = 0.0, double handedMs = -1.0);
    void feed (const std::vector<std::uint8_t>& message, double atMs = 0.0)
    {
        feed (message.data(), message.size(), atMs);
    }
    void feedAll (const std::vector<std::vector<std::uint8_t>>& messages);

    /** What a plug-in owes when it lets go of the instrument (removed, its port switched): every
        note that sounds is released and every pedal comes up. */
    void releaseEverything();

    const Held& channel (int channel) const { return channels[(std::size_t) (channel & 15)].held; }
    const Held& global() const { return globals; }
    const std::vector<Note>& notes() const { return started; }
    /** The notes sounding now, as (channel, key). */
    std::set<std::pair<int, int>> sounding() const;
    /** Every continuous value set so far, in the order fed. */
    const std::vector<Change>& changes() const { return changed; }
    /** Messages fed so far. */
    std::size_t messagesFed() const { return fed; }
    /** Whether a message no continuous value of this channel passes on its way (a pedal or
        switch, a bank select, a program, a channel-mode message) was fed after the message fed
        as number after and before the one fed as number before. */
    bool standsBetween (int channel, std::size_t after, std::size_t before) const;

    /** Every way got differs from expected, one readable line each; empty when they agree. */
    static std::vector<std::string> diff (const InstrumentModel& expected, const InstrumentModel& got,
                                          const Options& options);

    /** True for the keys the lag rule lets differ in what a note met. */
    static bool isContinuousKey (const std::string& key);

    /** A message as hex bytes, for traces. */
    static std::string hex (const std::uint8_t* data, std::size_t size);
    static std::string hex (const std::vector<std::uint8_t>& message) { return hex (message.data(), message.size()); }

private:
    struct Channel
    {
        Held held;
        int latch[128]; // the raw controller values the address sequence and bank read
        int nrpn[2] = { -1, -1 }, rpn[2] = { 127, 127 };
        bool rpnSelected = false, anySelected = false;
        std::set<int> keysDown, sustained;
        Channel();
    };

    void controller (int channel, int number, int value);
    void programChanged (Channel& c, const std::string& program);
    void setPedal (int channel, int number, int value);
    void releaseNotes (Channel& c, bool evenSustained);
    std::string selectedParameter (const Channel& c) const;

    Channel channels[16];
    Held globals;
    std::vector<Note> started;
    std::vector<Change> changed;
    std::vector<std::pair<std::size_t, int>> stands; // (order, channel) of what no value passes
    std::map<std::pair<int, int>, int> ordinals;
    std::size_t fed = 0;
};
