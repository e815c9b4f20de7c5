#pragma once

#include "engine/CablePacer.h"
#include "engine/MidiDeviceLayer.h"

#include <atomic>
#include <deque>
#include <memory>
#include <unordered_map>

/** One MIDI device the system lists: its name, its unique identifier and, while it is
    open, the device itself. Shared by reference count between a device list and whoever
    holds it while working on it. */
class MidiDeviceListEntry : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiDeviceListEntry>;

    explicit MidiDeviceListEntry (const juce::MidiDeviceInfo& info)
        : deviceName (info.name), deviceIdentifier (info.identifier)
    {
    }
    ~MidiDeviceListEntry() override
    {
        openOutput.reset();
        openInput.reset();
    }

    juce::String deviceName;
    juce::String deviceIdentifier;
    std::unique_ptr<MidiInputHandle> openInput;
    std::shared_ptr<MidiOutputHandle> openOutput;

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceListEntry)
};

/** The engine's link to the computer's MIDI devices: the device lists, the one open input
    from which the instrument's messages arrive, the one open output through which every
    message to the instrument leaves, and the per-channel program throttle.

    Devices are reached through MidiDeviceLayer. The lists, selections and open flags are
    changed on the message thread only. The open output is opened and destroyed there too:
    senders on any thread and the feeder use it only while they hold lock, under which the
    message thread takes it away before it destroys it on its own thread. So no other thread
    ever holds an output when it goes (closing a system output stops its send thread and goes
    through the system's MIDI client, which the message thread uses unguarded to list the
    devices), and a device that is closed or dropped from its list is never written to
    afterwards.

    What a sender hands over never waits for the cable on the sender's thread. An output that
    plays in time itself (the system's, see MidiOutputHandle::handOverLeadMs) is handed what
    the cable carries within its lead; the rest waits here, in the order it was sent, and the
    ports' feeder thread hands it over as the cable frees.

    The queue may change when a message leaves, never what the instrument ends up holding nor
    what a note meets. A send that stands for a row (a controller of a channel, a pitch bend, a
    parameter address, a channel's program, a maker message by its command: sendBlock's
    latestWins) may stand in for the same row's send that still waits:
      - in its place, when nothing waits behind that one that the new value could be moved
        ahead of: for a controller, bend or address of a channel, nothing but other such rows
        of that channel; for a program or a message that acts on every channel, nothing at all
        on its channels;
      - otherwise, when nothing behind the waiting one meets its value (a note, a pedal's
        notes, the host's own MIDI, a controller of an (N)RPN or bank group, anything that is
        not a row), the waiting one is dropped and the new one queues at the end: the
        instrument hears what it would have heard had both left, less a value nothing used;
      - otherwise the new one queues at the end and both leave.
    The (N)RPN numbers and data entries and the bank select are never sends of their own row.
    Anything that is not a row (notes, thru, object transfers) waits whole and is never
    replaced.

    When a port closes with sends waiting (sendWhatWaits), notes that have not started are
    dropped with their note-offs, rows that nothing else met any more give way to their last
    value, and the rest goes out: the note-off of every note that sounds, and every row's and
    channel's last value.

    The program throttle: a channel's first program value goes out at once; while a burst
    goes on, at most one more goes out at once and the rest are stored, and 100 ms after
    the last change the stored value of every flagged channel goes out (timerCallback),
    unless that value already went out at once. A stored program goes out before anything else
    sent for its channel, so the throttle never moves a program past a note or a row. */
class MIDI_PORTS_Control : private juce::Timer
{
public:
    MIDI_PORTS_Control();
    ~MIDI_PORTS_Control() override;

    /** Brings inputs (true) or outputs (false) in line with the devices listed now; entries
        whose name and identifier are still listed are kept with whatever they hold open. */
    void refreshDeviceList (bool isInput);

    /** Opens entry index of the input or output list; the input delivers to callback.
        The name list of that direction is refilled first. An index outside the list, or a
        device that cannot be opened, leaves that direction closed. */
    void openDevice (bool isInput, int index, juce::MidiInputCallback& callback);

    /** Closes the device that entry index of the input or output list holds. */
    void closeDevice (bool isInput, int index);

    /** Sends one complete MIDI message through the open output, due at once. */
    void sendRawBytes (const void* data, int size, bool latestWins = false);

    /** Sends a maker system-exclusive message: F0 07 46 02, the device id, the payload
        (the maker command first) and F7. Every payload byte goes out masked to 7 bits. */
    void sendSysexPayload (const juce::MemoryBlock& payload, bool latestWins = false);
    void sendSysexPayload (const juce::uint8* payload, int size, bool latestWins = false);

    /** The row a block stands for, when sent with latestWins: a channel's controller, a
        channel's pitch bend, a parameter address (the controller sequence on 110-114, 118 and
        119, with the pan's controller 10 before it), a channel's program, or another maker
        message by its command. 0 for anything else (never replaced). */
    static juce::uint64 replaceKeyOf (const juce::MidiBuffer& buffer);
    /** Bank select (0, 32) and the (N)RPN numbers and data entries (98-101, 6, 38, 96, 97):
        controllers that only mean something together with their neighbours. */
    static bool isGroupController (int controller) noexcept;

    /** Bytes sent and not yet carried by the cable at nowMs: what waits here and what the
        output holds. */
    double bytesOwed (double nowMs) const;
    /** Blocks waiting here to be handed to the output. */
    int blocksWaiting() const;
    /** Hands over whatever waits here, at the cable's pace, and waits (at most maxWaitMs)
        until the output has played it: what a closing port owes goes out before it closes. */
    void sendWhatWaits (double maxWaitMs = closeDrainMs);
    static constexpr double closeDrainMs = 1000.0;

    /** Hands a block of time-stamped messages to the open output's send thread, each at its
        time or, when the cable is still busy with what went before, as soon as it is free
        (the pacer). With latestWins the block stands for one row (see replaceKeyOf): it
        replaces that row's block that still waits to be handed over. Returns at once. */
    void sendBlock (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double samplesPerSecond,
                    bool latestWins = false);

    /** Sends a block whose messages are all due now (the counter now, 1000 samples per second). */
    void sendBlockNow (const juce::MidiBuffer& buffer, bool latestWins = false);

    /** The channel program value through the throttle: value is bank x 128 + number,
        clamped to 0..16383, channel 0-15. */
    void sendChannelProgram (int channel, int value);

    /** Sends the stored value of every flagged channel and clears the flags: what the
        100 ms timer does when it fires. */
    void flushPendingPrograms();

    /** True while a flush is owed (the 100 ms timer runs). */
    bool isFlushScheduled() const noexcept { return flushScheduled.load(); }
    /** When the scheduled flush is due, on the layer's millisecond clock. */
    double flushDueMs() const noexcept { return flushDue.load(); }

    /** The device layer these ports were opened through. */
    MidiDeviceLayer& layer() const noexcept { return devices; }

    /** The layer's millisecond counters. */
    double now() { return devices.millisecondCounter(); }
    double nowHiRes() { return devices.millisecondCounterHiRes(); }

    /** The entry at the selection of that direction, or null. */
    MidiDeviceListEntry::Ptr selectedEntry (bool isInput) const;

    static constexpr int programFlushMs = 100;

    std::atomic<int> selectedOutput { -1 }, selectedInput { -1 }, selectedInput2 { -1 };
    juce::ReferenceCountedArray<MidiDeviceListEntry> inputs, outputs;
    juce::StringArray inputNames, outputNames;
    std::atomic<bool> inputOpen { false }, outputOpen { false };
    /** Guards the pending blocks, the starting and stopping of the flush timer, the placing of
        each block on the cable with its hand-over to the output, and the open output's use
        off the message thread (short: no sender waits on it for more than another block's
        placing or the message thread's swapping of the output). */
    juce::CriticalSection lock;
    int deviceId = 0;
    juce::MemoryBlock pendingHi, pendingLo, pendingFlags;
    /** The one budget every message to the instrument is sent within: the cable's rate. */
    CablePacer pacer;

private:
    /** What a waiting block is, as the queue's rules see it (see the class note). */
    enum class BlockKind : juce::uint8
    {
        row,     // a controller, bend or parameter address of a channel: other rows pass it
        program, // a channel's program: acts on everything of its channel
        global,  // a maker message that acts on every channel (multi select, playing mode)
        barrier  // anything else: notes, thru, group controllers, transfers; never replaced
    };
    static constexpr juce::uint16 everyChannel = 0xFFFF;

    /** One block waiting for the cable: its messages' positions are microseconds from dueMs. */
    struct Waiting
    {
        juce::uint64 key = 0;
        double dueMs = 0.0;
        int bytes = 0;
        juce::uint16 channels = 0;
        BlockKind kind = BlockKind::barrier;
        bool live = true; // false once a later value of its row stood in for it
        juce::MidiBuffer messages;
    };
    class Feeder;

    void timerCallback() override;
    void sendChannelProgramNow (int channel, int hi, int lo, bool fromFlush = false);
    /** Hands the output what waits and is due within its lead, or up to untilMs when given
        (under lock); returns when the next block may be handed over, or a negative value
        when nothing waits. */
    double handOver (MidiOutputHandle& out, double nowMs, double untilMs = -1.0);
    /** Forgets what waits (under lock). */
    void dropWaiting();
    /** The channels a block acts on and its kind (see BlockKind). */
    static juce::uint16 channelsOf (const juce::MidiBuffer& buffer);
    /** A block's kind by its key (see replaceKeyOf); a kind that acts on every channel widens
        channels to all of them. */
    static BlockKind kindOf (juce::uint64 key, juce::uint16& channels);
    /** Queues a block behind what waits, or lets it stand in for its row's waiting block where
        the rules allow (under lock). channels are the block's (channelsOf); start and
        msPerPosition give its messages' due times. */
    void enqueue (const juce::MidiBuffer& buffer, juce::uint64 key, juce::uint16 channels, double start,
                  double msPerPosition);
    /** Notes the block's number as the last one of its kind on its channels (under lock). */
    void track (const Waiting& block, juce::uint64 number);
    /** Sends a program the throttle stores and still owes for any of these channels first. */
    void sendOwedProgramsOf (juce::uint16 channels);
    /** Follows the notes handed to the output, so a closing port knows which sound. */
    void followNotes (const juce::uint8* data, int size) noexcept;
    /** Renumbers the live blocks when more dropped ones than live ones wait (under lock). */
    void compactWaiting();
    /** A closing port: drops notes that have not started and values nothing met any more,
        and closes with All Notes Off on a channel whose notes would not all be released in
        time (under lock). */
    void reduceForClose (double maxBytes);
    /** The open output, or null: to be used only while holding lock, or on the message thread
        (which alone swaps and destroys it). */
    MidiOutputHandle* currentOutput() const;
    /** Swaps the open output under lock; the one it replaces is released on this (the
        message) thread, which no other thread can be using it on any more. */
    void setCurrentOutput (std::shared_ptr<MidiOutputHandle> output);
    void scheduleFlush();

    MidiDeviceLayer& devices;
    // The output every sender writes to: swapped under lock on the message thread, shared only
    // with its entry's openOutput (never copied on another thread).
    std::shared_ptr<MidiOutputHandle> activeOutput;
    std::atomic<bool> flushScheduled { false };
    std::atomic<double> flushDue { 0.0 };
    // Per channel, whether the stored program has not been handed over (guarded by lock):
    // what the flush owes. A value that went out at once is not owed again.
    bool programOwed[16];

    // Guarded by lock.
    std::deque<Waiting> waiting;
    std::vector<Waiting> spare;                                  // emptied blocks, kept for their storage
    std::unordered_map<juce::uint64, juce::uint64> waitingByKey; // key -> sequence number
    juce::uint64 firstWaitingNumber = 1;                         // numbers start at 1: 0 is none
    int waitingBytes = 0;
    int liveBlocks = 0, droppedBlocks = 0;
    // Per channel, the number of the last waiting block that acts on it: of any kind, of a kind
    // other than a row, and a barrier (numbers of blocks gone are below firstWaitingNumber).
    juce::uint64 lastAny[16] {}, lastNonRow[16] {}, lastBarrier[16] {};
    // Per channel, the notes handed to the output and not released (128 bits).
    juce::uint64 soundingNotes[16][2] {};
    juce::MidiBuffer handing, rest;
    std::unique_ptr<Feeder> feeder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDI_PORTS_Control)
};
