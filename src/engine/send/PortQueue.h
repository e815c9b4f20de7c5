#pragma once

#include "engine/MidiDeviceLayer.h"
#include "engine/send/CablePacer.h"
#include "engine/send/SendRule.h"

#include <array>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

/** The one way to an output device: one per device per process, shared by every plug-in
    instance that sends to it (see PortRegistry). Everything for the instrument (every
    instance's editor, host rows, host MIDI, arrangements, sessions and transfers) waits here in
    the order it was made, and one pacer lets it onto the cable at the cable's pace: in any
    100 ms the device is handed at most what the cable carries in 100 ms plus one message.

    What waits may change only where the instrument cannot tell: a value gives way to a later
    value of its key as SendRule::blocks says (the later one takes its place). When the queue
    outgrows its bound it reduces itself by the same rule (continuous values across notes
    first), then drops notes that have not started with their note-offs, and only then lets a
    continuous key's older values give way to its last one regardless of what stands between
    (no note that has not started is left by then for them to meet). A key's last value, a
    group, a pedal's or switch's value, programs and the note-off of a sounding note are never
    dropped.

    Clock ticks made while a transport message waits leave after it. Each sender's tag is one
    no other living sender has.

    The feeder thread sends each message itself when its time comes (nothing is handed to a
    layer that drops late messages); after a stall the pace starts again from now. Clock ticks
    keep their own time and take their share of the cable. An output that takes every message
    at once with its time (handOverLeadMs() < 0: one that plays in time by itself) is handed
    each message as it is added, stamped with the time the cable is free for it.

    The queue knows which notes went out and have not ended and which pedals are down, per
    instance. When an instance leaves the device (removed, or switched to another port), its
    sounding notes get their note-offs and its pedals their release (when it is the last, right
    after the message under way, and the close waits for them); when the last one leaves,
    what waits goes out within closeMs: each key's last value first (older values only where
    there is room for both), then the rest; what does not fit is handed back as the values the
    next port is to get. */
class PortQueue
{
public:
    PortQueue (std::unique_ptr<MidiOutputHandle> output, MidiDeviceLayer& layer);
    ~PortQueue();

    /** A sender that joins the device; returns its tag for add and leave. */
    int join();
    /** How many senders share the device. */
    int senders() const;

    /** What a sender's program throttle holds back: a channel's program (slot 0-15), the
        playing mode (modeSlot) or the setup (setupSlot). A held block waits here, not sendable:
        it leaves ahead of the first message any sender adds later for a channel it acts on, or
        when its sender releases it (the throttle's flush, the sender's leave); held blocks that
        act on a channel leave in the order they were set. A later value of what a held block
        sets (the channel's program, the mode, the setup), by any sender and any road, takes its
        place: the held one is never sent. A held mode or setup sets every channel's program:
        the programs its sender held before it are dropped.

        Nothing here calls back into a sender, so a sender may call in holding its own lock
        (the lock order: a sender's lock, then the queue's sendLock, then its lock).

        setAtMs (on the layer's clock; negative: now) is when the sender's program was set: one
        set before a program of its channel that any sender held or added here since is an older
        program (a sender that comes back to the device with a program owed since the device went
        may come after another that set the channel meanwhile), and is not held. Returns whether
        the block is held. */
    static constexpr int modeSlot = 16, setupSlot = 17;
    bool hold (int sender, int slot, const juce::MidiBuffer& block, juce::uint32 unit = 0, double setAtMs = -1.0);
    /** unit: the sender's unit the released blocks belong to (see openUnit), or 0. */
    void releaseHeld (int sender, juce::uint32 unit = 0);
    /** Whether the sender's block for the slot still waits held (not sent, not replaced). */
    bool isHeld (int sender, int slot) const;
    /** Whether another sender than this one had the channel's program set to value (by the
        maker's channel program message) within the last withinMs: the instrument's answer to
        it is about another instance's choice and says nothing of this one's rows. */
    bool programSentByAnother (int sender, int channel, int value, double withinMs) const;
    /** When the sender (byOthers: any other sender) first handed the device a program of value
        for the channel at or after notBeforeMs, or a negative value when none did: the
        instrument answers the programs it gets in order, so the next answer of that value is to
        the earliest send of it not yet answered, whoever sent it. */
    double programFirstLeftAt (int sender, bool byOthers, int channel, int value, double notBeforeMs) const;
    /** A program change (C0 number) the instrument got with no bank select before it selects
        that number in whatever bank it plays: it is kept as anyBank x 128 + number, and matches
        the number in every bank. */
    static constexpr int anyBank = 128;
    /** How long after a program left for it the instrument's answer to it may still come. */
    static constexpr double answerWindowMs = 2000.0;
    /** How many programs the device may have been handed within answerWindowMs, on all channels
        together, and so how many are kept: a plain program change (2 bytes) is the shortest,
        and the cable carries cableBytesPerSecond; a few more for a sender catching up. */
    static constexpr int programsKept = (int) (CablePacer::cableBytesPerSecond * answerWindowMs / 1000.0 / 2.0) + 64;
    /** Whether a program kept as sent (value bank x 128 + number) is the one an answer of value
        names. */
    static bool sameProgram (int sent, int value) noexcept
    {
        return sent == value || ((sent >= anyBank * 128 || value >= anyBank * 128) && sent % 128 == value % 128);
    }
    /** When the sender's channel program (the maker's message, or a program change with the
        bank it selected) setting the channel to value was last handed to the device at or after
        notBeforeMs (the time it left for the instrument, from which its answer may come), or a
        negative value when none was. A program change is matched by its number until it leaves;
        leftValue, when given, gets the program as it last left (with the bank the instrument held
        then, which is the one it answers with). */
    double programLeftAt (int sender, int channel, int value, double notBeforeMs, int* leftValue = nullptr) const;
    /** A channel program another sender handed to the device: its value and when it left. */
    struct ProgramLeft
    {
        int value = -1;
        double atMs = -1.0;
    };
    /** The channel programs senders other than this one handed to the device lately (at most
        capacity): the instrument's answers to them still come on
        the input after this sender has left the device, or after the device closed. Returns how
        many were written. */
    int programsOthersSent (int sender, int channel, ProgramLeft* out, int capacity) const;
    /** Whether a maker channel program message of the sender's for the channel still waits here,
        held or queued, and so may yet leave. */
    bool programWaits (int sender, int channel) const;
    /** How long after a change of its playing mode reached it the instrument may still be
        sending its state again (every channel's bank and program, its controllers). */
    static constexpr double modeChangeAnswerMs = 2000.0;
    /** Whether a change of the playing mode (the first channel's address 12 0 0 0 11 committed
        to another mode than the one that left before it), from any sender, was handed to the
        device at or after sinceMs: what the instrument sends until modeChangeAnswerMs after it
        is its own state sent again, none of it the player's. */
    bool modeChangeLeftSince (double sinceMs) const;
    /** The device may play either mode (it kept its own while no output reached it): the next
        mode to leave counts as a change. */
    void forgetPlayingMode();
    /** A value (key: one of the senders' rows, below valueKeys) handed to this device, set at
        setMs: the latest setting of each key is kept, whichever sender sent it. With the block
        that carries it (given right before the block is added), the value can be sent again as
        it was (sendAgain), unless it is a step or a data entry with no pair in front of it. */
    void noteValueSet (int key, double setMs, const juce::MidiBuffer* block = nullptr);
    /** Whether a value of the key set after setMs went to this device. */
    bool valueSetAfter (int key, double setMs) const;
    static constexpr int valueKeys = 4096;
    /** The keys of the playing mode (slot 0) and the setup (slot 1), past every row's. */
    static constexpr int throttledKey (int slot) { return valueKeys - 2 + (slot & 1); }
    /** The key of a channel's maker channel program message, past the rows': the latest one held
        or added here (kept by hold and add) can be sent again as well. */
    static constexpr int programKey (int channel) { return valueKeys + (channel & 15); }
    /** A value handed to this device that can be sent again: its key, when it was set, and the
        channels it acts on (the playing mode and the setup: every channel). */
    struct SetLater
    {
        int key = 0;
        double setMs = 0.0;
        juce::uint16 channels = 0;
    };
    /** The values handed here set after setMs that can be sent again, oldest first. A sender
        that comes back to the device with a mode, setup or program owed since before them would
        undo them (each resets what its channels play, and the program's level, pan and
        controllers): it sends them again behind it (message thread; it allocates). */
    std::vector<SetLater> valuesSetAfter (double setMs) const;
    /** Adds the key's value again as it was handed over (set at setMs), unless a later one of the
        key came since. It goes under a tag of its own, no sender's: the instrument's answer to a
        program sent again is no instance's to take as the player's (message thread). */
    void sendAgain (int key, double setMs);
    static constexpr int againSender = -1;
    /** Whether a program of the channel set after setMs was held or added here: an owed program
        set before it gives way (see hold). */
    bool programSetAfter (int channel, double setMs) const;
    /** The player chose a program for the channel on the instrument's panel: the sender's maker
        channel program messages for it that still wait here, held or queued (not yet handed to
        the device), give way to that choice and never leave. Returns whether any did. */
    bool withdrawPrograms (int sender, int channel);

    /** Adds a block: each message due at startMs + its position x msPerPosition. A parameter
        address sequence leaves whole; any other block of several messages is split into its
        messages, each an item of its own, in order. unit: the sender's unit the block belongs
        to (see openUnit), or 0. */
    void add (const juce::MidiBuffer& block, double startMs, double msPerPosition, int sender, juce::uint32 unit = 0);

    /** A unit: what a sender sends to bring the instrument to a whole state at once (a restored
        session: the mode, the setup, the programs and the values behind them). Returns the
        unit's number, which the sender gives with each block of it; a sender's new unit makes
        its earlier one a unit no more. A unit held back (holdBack: the sender sends whole states
        in a burst) waits here, not sendable, as a held block does: it leaves ahead of the first
        message any sender adds later for any channel, or when its sender releases what it holds
        (the throttle's flush, the sender's leave); and the sender's next unit may take its place.
        A program chosen on the panel takes the place of its program for that channel. */
    juce::uint32 openUnit (int sender, bool holdBack = false);
    /** The sender's unit gives way to a whole state the sender is about to send: when none of it
        has been handed to the device yet (or part of it has and the cable is behind), what waits
        of it holds only values the next state sets again and what stays in its place (no step,
        note or transport message), and nothing that waits behind it could tell (no program,
        bank select, (N)RPN numbers or step, data entry sent alone, channel-mode controller or
        message for every channel, by any sender; no note or program unless the cable is behind),
        what waits of it is dropped and never sent (a later value of its key that took a value's
        place stays), save its (N)RPN groups, data entries, channel-mode controllers and pedal or
        switch lifts, and its programs, playing mode and setup where a note stands behind it (or,
        for the programs, part of it has gone out): those stay in its place until the next state
        sends the same one with no note between. A note behind it so meets its programs or a
        later state's. Returns whether it gave way; on false nothing changed. */
    bool withdrawUnit (int sender, juce::uint32 unit);

    /** A sender leaves. Its notes that sound are released and its pedals let go. The last
        sender's leave sends what waits within maxWaitMs (see the class note) and puts into
        carry, as messages, the last values that did not fit. stopsTheClock: the sender goes for
        good with its transport running; when the instrument follows its clock and no other's
        transport runs, a Stop goes behind what it sent. */
    void leave (int sender, double maxWaitMs, std::vector<std::vector<juce::uint8>>* carry, bool stopsTheClock = false);
    static constexpr double closeMs = 1000.0;
    /** A sender whose device was dropped from the system's list: nothing is sent any more; the
        last one closes the device. The note-offs and pedal releases the sender owes for what
        the instrument heard (what no other sender still on the device holds) go into owed, for
        the next port the sender opens: the instrument may well have kept them sounding. */
    void drop (int sender, std::vector<std::vector<juce::uint8>>* owed = nullptr);
    /** The note-offs and pedal releases a sender still owes for what a device that went left
        sounding (see drop), on the port it opened next: they wait behind what was sent before
        them, and when the last sender leaves they go right after the message under way, as
        that close's own releases do. */
    void oweReleases (const std::vector<std::vector<juce::uint8>>& releases);
    /** False once the last sender left and the device closed (message thread). */
    bool isOpen() const;

    /** Per channel, the address and value high half (110-114, 118) the channel's last parameter
        address sequence named, where no lone part of one has followed it yet (empty: none due).
        The close may send a channel's sequences in another order than they were made, so a
        sender's next output takes these (oweLatches) and sends the one due again in front of the
        channel's first lone part, which then still acts where the host's order put it. */
    using Latches = std::array<std::vector<juce::uint8>, 16>;
    Latches latchesDue() const;
    /** Takes the latches another output still owed (see latchesDue), where they are not empty. */
    void oweLatches (const Latches& latches);

    /** Sends what is due at the layer's clock now (the feeder does this by itself; tests with a
        held clock call it after moving the clock). Returns when something is due next, or a
        negative value when nothing waits. */
    double pump();

    double bytesOwed (double nowMs) const;
    int itemsWaiting() const;
    /** A number no other queue of this process has had. */
    juce::uint64 identity() const noexcept { return queueIdentity; }
    /** The order number the next message added gets: a mark of everything made so far. */
    juce::uint64 nextMark() const;
    /** Whether a message made before mark still waits unsent (one sent or let go does not). */
    bool waitsBefore (juce::uint64 mark) const;
    void setBytesPerSecond (double bytesPerSecond);
    double bytesPerSecond() const;
    void resetCable();
    double cableFreeAtMs() const;
    /** Bytes the queue holds at most before it reduces itself, and items likewise. */
    static constexpr int boundBytes = 256 * 1024;
    static constexpr int boundItems = 65536;
    /** What a late feeder may still send back to back: a wake-up this late is no stall. */
    static constexpr double catchUpMs = 3.0;

    MidiOutputHandle& output() noexcept { return *out; }

    /** What the queue let go of without sending, for whoever checks the instrument against what
        was said: the note-ons it dropped (under the bound or at the close) on this channel and
        key since it opened. */
    int notesDropped (int channel, int key) const;
    /** The messages the last sender's close did not send: those handed back for the next port
        (carried) and those lost with the port (cut). */
    struct CloseRecord
    {
        std::vector<std::vector<juce::uint8>> carried, cut;
    };
    CloseRecord lastClose() const;

private:
    struct Entry
    {
        SendRule::Item item;
        double dueMs = 0.0;
        int sender = 0;
        bool live = true;
        int sent = 0;            // messages of the entry already sent
        int split = 0;           // 0: one message; otherwise the entry is messages of this many bytes
        bool release = false;    // a note-off or pedal lift a leaving sender owes: the close waits for it
        bool gaveWay = false;    // left in its place by a unit that gave way (withdrawUnit)
        juce::uint64 serial = 0; // the order it was made in, never reused
        juce::uint32 unit = 0;   // the sender's unit it belongs to (openUnit), or 0
        std::vector<juce::uint8> bytes;
        int messages() const noexcept { return split == 0 ? 1 : (int) bytes.size() / split; }
        int sizeOf (int) const noexcept { return split == 0 ? (int) bytes.size() : split; }
        const juce::uint8* dataOf (int index) const noexcept { return bytes.data() + (split == 0 ? 0 : index * split); }
    };
    static constexpr int classCount = (int) SendRule::Class::timing + 1;
    class Feeder;

    void addItem (const juce::uint8* data, int size, int split, const SendRule::Item& item, double dueMs, int sender);
    /** Keeps what each channel's last address sequence left latched; for a lone part of one,
        puts that latch and the part into withLatch and returns true (see the definition). */
    bool relatch (const juce::uint8* data, int size, int split, std::vector<juce::uint8>& withLatch);
    std::vector<juce::uint8> lastLatch[16]; // per channel, 110-114 and 118 as sent again (empty: none due)
    void addTimed (const juce::MidiBuffer& block, double startMs, double msPerPosition, int sender);
    void addItems (const juce::MidiBuffer& block, double startMs, double msPerPosition, int sender);
    /** Takes what is due from the queue and hands it to the device (under sendLock). */
    double sendDue();
    void append (Entry&& entry);
    /** Whether the waiting entry at seq may give way by the rule, given what waits after it. */
    bool mayGiveWay (juce::uint64 seq, const SendRule::Item& waiting, bool notesLag) const;
    /** True when a whole (N)RPN group of the group's channel was queued after seq (one of
        another parameter: the group's own key waits at seq at the latest). */
    bool groupOfAnotherParameterAfter (juce::uint64 seq, const SendRule::Item& group) const;
    /** Whether the cable is behind: a waiting message would leave more than
        SendRule::lagSeconds after its time (or now, where that has passed). What only waits
        for its time is no backlog. */
    bool notesLag() const;
    double pumpAt (double nowMs);
    void sendNow (const juce::uint8* data, int size, double atMs, int sender);
    /** Follows a message handed to the device, leaving at atMs: what sounds, the programs sent. */
    void follow (const juce::uint8* data, int size, int sender, double atMs);
    /** Who holds a sounding key: the senders that struck it since it last ended, oldest first
        (four at most; past that the oldest is forgotten). A note-off ends the key for all. */
    struct Holders
    {
        juce::uint32 tag[4] {};
        bool any() const noexcept { return tag[0] != 0; }
        bool has (int sender) const noexcept;
        void add (int sender) noexcept;
        void clear() noexcept { tag[0] = tag[1] = tag[2] = tag[3] = 0; }
    };
    /** What sounds and which pedals are off 0 after the message, and whose (sender). */
    static void followSounding (Holders (&notes)[16][128], juce::uint32 (&holds)[16][6], const juce::uint8* data,
                                int size, int sender);
    /** Takes a sender off the device's list and what it holds with it (under lock). */
    void forget (int sender);
    Entry* entryAt (juce::uint64 seq);
    void popFront();
    /** The bound: reduce by the rule, then drop notes that have not started, then older values. */
    void reduce();
    bool collapseByRule (bool notesLagging);
    bool dropNotesNotStarted();
    void collapseOlderValues();
    /** An older value of later's key gives way to it: what the older one set and later does not
        (one half of a 14-bit value) goes along in later (SendRule::valueInPlaceOf). */
    void takeInto (Entry& later, const Entry& older);
    /** What a look from the back has passed: per key, what the later values set; per channel,
        how many selections (anything a data entry sent alone may not pass) it went by. */
    struct KeysSeen
    {
        std::unordered_map<juce::uint64, int> halves;
        juce::uint64 selections[16] {};
    };
    /** Whether the entry is its key's last value, looking from the back over every live entry in
        turn; one half of a 14-bit value no later value sets counts as a last, and so does a data
        entry sent alone with a selection or a reset of its channel before the next one (the next
        acts on another parameter, or on none). */
    static bool isLastOfKey (const Entry& entry, KeysSeen& seen);
    /** Data entries sent alone: they act on whatever parameter their channel last selected. */
    static bool isLoneData (const Entry& entry) noexcept;
    /** (N)RPN numbers sent without their data (a step's pair in front of it among them): they
        select the parameter a later lone data entry of the channel sets. */
    static bool selectsAlone (const Entry& entry) noexcept;
    /** The channels whose controllers the entry resets (Reset All Controllers, or a system
        reset for all sixteen): a reset selects the null parameter there, so a later lone data
        entry of such a channel sets nothing. */
    static juce::uint16 resetsSelection (const Entry& entry) noexcept;
    /** Rebuilds the indexes from the live entries and drops the dead ones. */
    void reindex();
    void kill (Entry& entry);
    /** Adds the note-offs and pedal releases a leaving sender owes (0: every sender). */
    void addReleases (int sender);
    /** The close: what goes out within roomBytes, last values first; the rest goes to carry. */
    void selectForClose (double roomBytes, std::vector<std::vector<juce::uint8>>* carry);
    static bool carries (const Entry& entry, bool lastOfKey);
    void wakeFeeder();
    void closeDevice();
    void collectCarry (std::vector<std::vector<juce::uint8>>* carry);
    /** Counts a note-on left unsent, and keeps the messages of a close that it does not send. */
    void recordUnsent (const Entry& entry, bool carried);
    bool closed = false;
    int droppedNoteOns[16][128] {};
    CloseRecord closeRecord;
    bool recordingClose = false;

    MidiDeviceLayer& layer;
    std::unique_ptr<MidiOutputHandle> out;
    const bool takesTimedBlocks;
    CablePacer pacer;

    // sendLock serialises handing messages to the device (taken before lock, never under it);
    // lock guards the queue and is never held while the device is called.
    juce::CriticalSection sendLock;
    std::vector<juce::MidiMessage> outbox;
    mutable juce::CriticalSection lock;
    std::deque<Entry> entries;
    juce::uint64 firstSeq = 1;
    std::unordered_map<juce::uint64, juce::uint64> latestByKey;
    juce::uint64 lastOf[16][classCount] {};
    /** A clock tick: due at its own time, but never ahead of a Start, Continue, Stop or song
        position made before it (afterSerial: the last transport message made before it). */
    struct Tick
    {
        double dueMs = 0.0;
        juce::uint64 afterSerial = 0;
        std::vector<juce::uint8> bytes;
    };
    std::deque<Tick> ticks;                    // by due time
    std::deque<juce::uint64> transportWaiting; // serials of the transport messages that wait
    juce::uint64 nextSerial = 1;
    static juce::uint64 newIdentity() noexcept;
    const juce::uint64 queueIdentity = newIdentity();
    double lastTransportLeftMs = 0.0;
    int releasesWaiting = 0;
    bool tickHeldBack (const Tick& tick) const noexcept;
    void insertReleases (const juce::MidiBuffer& releases, bool atFront);
    /** Moves the releases that wait right behind the message under way, in their order. */
    void releasesToFront();
    int liveBytes = 0, liveItems = 0;
    int reduceAtBytes = boundBytes, reduceAtItems = boundItems;
    static constexpr int minCollapseItems = 64;
    int collapseAtItems = minCollapseItems;
    // Per channel, who holds each sounding key, and the sender whose pedal or switch is off 0
    // (half a pedal holds too on some instruments; a release sets it to 0).
    Holders noteHolders[16][128] {};
    juce::uint32 holdSender[16][6] {};
    // Whether the last value of each channel's pedal or switch (64-69) that left was 0 (a lift,
    // or a reset of every controller): the instrument holds it up. Not known at first.
    bool liftLeft[16][6] {};
    std::unordered_set<juce::uint64> keysSent; // keys this device has been sent a value of
    std::vector<int> joined;
    // The last programs handed to the device, with their channel, whose and when they left
    // (under lock), oldest at programsSentNext: the instrument answers each, up to
    // answerWindowMs later. One ring for all channels: the cable carries no more programs than
    // that in the window on all channels together (see programsKept).
    struct ProgramSent
    {
        int sender = 0, channel = -1, value = -1;
        double atMs = 0.0;
    };
    ProgramSent programsSent[programsKept] {};
    int programsSentNext = 0;
    // Per channel, the bank the instrument selects a program change from: the last controller 32
    // or maker channel program (its high half) that left for it; -1 while none has (under lock).
    int bankLeft[16];
    // The first channel's parameter address and value high half as they last left for the device
    // (-1 while none has), the playing mode it plays (program mode until another is sent, as the
    // senders take it), and when the mode last changed there (under lock).
    int modeAddress[5] = { -1, -1, -1, -1, -1 };
    int modeHigh = -1, modeLeft = 1;
    double modeChangedAtMs = -1.0;
    // The instrument follows one clock: the sender whose clock and transport messages (timing
    // clock, Start, Continue, Stop, song position) the device gets, 0 while none has sent any;
    // the others' are let go (tracks on one transport would each run it, at twice the tempo).
    // Which senders' transports run, by their own Start or Continue and Stop, kept or not
    // (under lock).
    int clockSender = 0;
    std::vector<int> transportsRunning;
    juce::MidiBuffer clockKept;
    /** The block without the clock and transport messages of a sender other than the clock's
        (under lock): the block itself when it keeps them all. */
    const juce::MidiBuffer& withOneClock (const juce::MidiBuffer& block, int sender);
    /** add, for what withOneClock kept (under lock). */
    void addKept (const juce::MidiBuffer& block, double startMs, double msPerPosition, int sender, juce::uint32 unit);
    /** The sender leaves (under lock): another whose transport runs takes the clock over.
        Returns whether the instrument followed this one's clock and no other's runs on. */
    bool leaveTheClock (int sender);
    bool stopOwed = false;
    // Per channel, how many of each sender's maker channel program messages wait in entries (live
    // and not yet sent), by sender tag (under lock).
    std::vector<std::pair<int, int>> programsWaiting[16];
    /** The channel a maker channel program message or a program change sets, or -1 for any
        other message. */
    static int programChannel (const juce::uint8* data, int size) noexcept;
    /** Counts a live entry of the queue in (delta 1) or out (delta -1) of programsWaiting. */
    void countWaitingProgram (const Entry& entry, int delta);
    struct Held
    {
        int sender = 0, slot = 0;
        juce::uint64 order = 0;
        SendRule::Item item;
        juce::MidiBuffer block;
    };
    std::vector<Held> held; // in the order they were set
    // Per channel, when the latest program held or added here was set (guarded by lock).
    double programSetMs[16] {};
    // Per value key, when the latest value sent here was set (noteValueSet; guarded by lock).
    std::vector<double> valueSetMs = std::vector<double> ((size_t) valueKeys, 0.0);
    // Per value key and per channel's program (programKey), the latest value handed here as it
    // went, for sendAgain (guarded by lock; size 0: it cannot be sent again). Fixed in size, so
    // that keeping one allocates nothing on a sender's audio thread.
    struct LastValue
    {
        double setMs = -1.0;
        juce::uint16 channels = 0;
        juce::uint8 size = 0;
        bool data = false; // carries a data entry: it sets what its pair selects
        std::array<juce::uint8, 30> bytes {};
    };
    // Per channel, when a step or a data entry with no pair was last set there (guarded by lock):
    // neither is sent again, so a data entry kept from before it is not either (it would undo it).
    double unkeptDataMs[16] {};
    std::vector<LastValue> lastValues = std::vector<LastValue> ((size_t) valueKeys + 16);
    /** Keeps a value's messages for sendAgain when set at or after the key's last (under lock). */
    void keepLastValue (int key, double setMs, const juce::MidiBuffer& block);
    void keepLastProgram (int channel, double setMs, const juce::uint8* data, int size);
    // Set while sendAgain adds a value: it keeps the time its value was set.
    bool addingAgain = false;
    juce::uint64 heldSets = 0;
    /** Before a block is added (under lock): held values of what it sets give way to it, and the
        held blocks that act on its channels leave ahead of it. */
    void releaseHeldBefore (const juce::MidiBuffer& block);
    /** Adds to the queue the held blocks that act on the channels or belong to the sender (0:
        none), with every held block set before one of them that shares a channel with it. */
    void releaseHeldOn (juce::uint16 channels, int sender);
    /** Adds to the queue the held blocks set before order (under lock), as they were set. */
    void releaseHeldSetBefore (juce::uint64 order);
    /** Adds released held blocks to the queue in their order, or to their sender's unit held
        back while it is being filled (under lock). */
    void addReleased (std::vector<Held>& released);
    juce::uint32 nextSender = 1;
    // Units (openUnit), each sender's last: whether any of it has been handed to the device.
    struct UnitState
    {
        int sender = 0;
        juce::uint32 unit = 0;
        bool started = false;
    };
    std::vector<UnitState> units;
    juce::uint32 nextUnit = 1;
    // The unit of what is being added (under lock), or 0.
    juce::uint32 addingUnit = 0;
    void unitStarted (juce::uint32 unit) noexcept;
    // Units held back (openUnit), at most one a sender, with their blocks in the order given.
    struct HeldUnit
    {
        int sender = 0;
        juce::uint32 unit = 0;
        juce::uint64 order = 0; // among the held blocks' orders: when it was begun
        std::vector<juce::MidiBuffer> blocks;
    };
    std::vector<HeldUnit> heldUnits;
    // Whether entries a unit that gave way left in its place may wait (under lock), and whether
    // what is being added is such (see withdrawUnit).
    bool gaveWayWaits = false, addingGaveWay = false;
    /** Before the sender's unit adds the item: what a unit of the sender that gave way left of
        the same group, data entry or channel-mode controller gives way to it (under lock). */
    void dropWhatGaveWay (const SendRule::Item& item, const juce::uint8* data, int size, int sender);
    /** Whether the sender's unit adds a pedal's or switch's lift that a lift of the same
        controller, still waiting with no press of it behind, already makes (under lock). */
    bool liftAlreadyWaits (const SendRule::Item& item, const juce::uint8* data, int size, int sender) const;
    /** Adds the sender's held-back units to the queue, save except (under lock). */
    void releaseHeldOnlyUnitsOf (int sender, juce::uint32 except);
    /** Keeps the block in its unit when that unit is held back (under lock). */
    bool keepInHeldUnit (const juce::MidiBuffer& block, juce::uint32 unit, int sender);
    // The held-back unit a block being added belongs to (under lock): what it sets free passes it.
    juce::uint32 fillingUnit = 0;
    juce::MidiBuffer handing;
    std::unique_ptr<Feeder> feeder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortQueue)
};
