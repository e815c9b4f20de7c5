#pragma once

#include "engine/MidiDeviceLayer.h"
#include "engine/send/PortQueue.h"

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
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
    std::shared_ptr<PortQueue> openOutput; // shared with the other instances on the device

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceListEntry)
};

/** The engine's link to the computer's MIDI devices: the device lists, the one open input
    from which the instrument's messages arrive, the one open output through which every
    message to the instrument leaves, and the per-channel program throttle.

    Devices are reached through MidiDeviceLayer. The lists, selections and open flags are
    changed on the message thread only, and so are outputs opened and closed. An open output is
    a PortQueue shared with every other instance of this process on the same device
    (PortRegistry): everything sent here waits there in the order it was made, gives way only
    by the queue's one rule, and leaves at the cable's pace (see PortQueue). What a sender hands
    over never waits for the cable on the sender's thread.

    When this instance leaves its output (the port switched, closed or the plug-in removed),
    its notes that sound are released and its pedals let go; when it was the last on the device,
    what waits goes out within a second, each key's last value first, and the last values that
    did not fit are sent to the next output this instance opens.

    The program throttle: a channel's first program value goes out at once; while a burst
    goes on, at most one more goes out at once and the rest are stored, and 100 ms after
    the last change the stored value of every flagged channel goes out (timerCallback),
    unless that value already went out at once. The output's queue holds the stored programs
    (and a held mode or setup) for this instance (PortQueue::hold): a stored program leaves
    before anything sent later for its channel or for every channel, by this instance or another
    on the output, and a later program of its channel, by any road, takes its place. So the
    throttle never moves a program past a note, a row or a message for the whole instrument,
    and never sends a program after a later one of its channel.

    Locks, in the only order they are taken: this instance's lock, then the queue's (PortQueue's
    sendLock, then its lock). The queue never calls back into an instance, and no instance calls
    into another, so no two instances ever wait for each other; a removed instance leaves nothing
    in the queue that refers to it. */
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

    /** Bank select (0, 32) and the (N)RPN numbers and data entries (98-101, 6, 38, 96, 97):
        controllers that only mean something together with their neighbours. */
    static bool isGroupController (int controller) noexcept;

    /** Bytes sent and not yet carried by the cable at nowMs: what waits in the output's queue
        and what is under way. 0 while no output is open. */
    double bytesOwed (double nowMs) const;
    /** Messages (and address sequences) waiting in the output's queue. */
    int blocksWaiting() const;
    /** A mark of what this instance's output holds now: which output, and the order number
        its next message gets. */
    struct SendMark
    {
        juce::uint64 queue = 0;
        juce::uint64 serial = 0;
    };
    SendMark sendMark() const;
    /** Whether a message sent before the mark still waits for the cable. A mark of another
        output than the one open now (the port switched or closed) waits for nothing. */
    bool waitsBefore (const SendMark& mark) const;
    /** Set as the instance goes when its transport runs the instrument (the clock on, a Start
        or Continue sent and no Stop since): the removal stops the instrument, unless another
        instance's clock runs it. */
    std::atomic<bool> transportRunsAtRemoval { false };
    /** Whether the instrument may still be sending its state again after a change of playing
        mode that reached it (from this instance or another on the output) within the last
        PortQueue::modeChangeAnswerMs: none of what it sends then is the player's. */
    bool instrumentAnswersModeChange();
    /** Sends what the output's queue holds that is due at the layer's clock now (the queue's
        own thread does this; a test with a held clock calls it after moving the clock). */
    void pumpSends();
    static constexpr double closeDrainMs = 1000.0;

    /** Puts a block of time-stamped messages into the output's queue, each due at
        millisecondCounterToStartAt + its position / samplesPerSecond. Returns at once. Which
        waiting value a message may stand in for is the queue's rule (keys by what the
        instrument holds); latestWins is kept for the callers and means nothing more. */
    void sendBlock (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double samplesPerSecond,
                    bool latestWins = false);

    /** Sends a block whose messages are all due now (the counter now, 1000 samples per second). */
    void sendBlockNow (const juce::MidiBuffer& buffer, bool latestWins = false);

    /** The cable's rate (3,125 bytes a second; tests and benchmarks raise it). A new rate starts
        with an idle cable. It applies to the open output's queue and to outputs opened later. */
    void setCableRate (double bytesPerSecond);
    double cableRate() const;
    /** Forgets what the cable still carries (tests that start each case on an idle cable). */
    void resetCable();
    /** When the open output's cable has carried everything placed on it. */
    double cableFreeAtMs() const;

    /** The channel program value through the throttle: value is bank x 128 + number,
        clamped to 0..16383, channel 0-15. */
    void sendChannelProgram (int channel, int value);
    /** A row's value about to be sent (set at setMs): the open output keeps when each row was
        last set, by whichever instance on it, and the block that carries it (see
        PortQueue::noteValueSet). */
    void noteRowSet (int row, double setMs, const juce::MidiBuffer* block = nullptr);
    /** Whether an instance on the open output sent the row's value set after setMs. */
    bool rowSetAfter (int row, double setMs);

    /** The playing mode's address sequence and the setup (multi select) through the same
        throttle as the programs: an arrangement burst sends its first and then the last,
        100 ms after it ends: the held mode and setup in the order they were set, then the
        programs. A held one leaves before anything else sent after it. */
    void sendPlayingModeSequence (const juce::MidiBuffer& sequence);
    void sendSetup (int multi);

    /** What a program change from the instrument on that channel (value bank x 128 + number)
        is: the T4816 repeats each program it is sent, and the answer to one that a later
        choice superseded arrives while the later one is held or under way; it must not put the
        old program back on the rows. The programs sent before the one answered are forgotten
        with it (the instrument answers in order). */
    enum class ProgramAnswer
    {
        none,       // not a program this instance sent lately: the player chose it
        latest,     // the answer to the channel's program as it stands
        superseded, // the answer to a program replaced since
    };
    ProgramAnswer answerToProgramSent (int channel, int value);

    /** The player chose a program for the channel on the instrument's panel (a program change
        that is no answer): it is the last program asked for, so this instance's program for the
        channel that still waits in the output's queue, held or queued, or is owed to the next
        output, gives way to it and is never sent; nor is an answer owed for it. */
    void programChosenOnPanel (int channel);

    /** Sends the stored value of every flagged channel and clears the flags: what the
        100 ms timer does when it fires. */
    void flushPendingPrograms();

    /** A whole state of the instrument sent at once (a restored session): what this thread
        sends between beginUnit and endUnit is one unit in the output's queue (PortQueue::
        openUnit). Returns its number, 0 when no output is open. A unit sent within a burst is
        held back (holdBack) as the throttle holds programs: the flush 100 ms after the last
        change lets it go, unless a later message for any channel has let it go before. */
    juce::uint32 beginUnit (bool holdBack = false);
    void endUnit();
    /** The unit gives way to the whole state about to be sent, when none of it has left yet and
        nothing behind it needed it (PortQueue::withdrawUnit): its programs are owed no answer.
        Returns whether it did. */
    bool withdrawUnit (juce::uint32 unit);
    /** Whether this thread is sending a unit now (between beginUnit and endUnit). */
    bool buildingUnitHere() const;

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
    /** Guards the program throttle and the output's queue pointer: held while a block is
        handed to the queue, never while the queue waits for the cable. */
    juce::CriticalSection lock;
    int deviceId = 0;
    juce::MemoryBlock pendingHi, pendingLo, pendingFlags;

private:
    void timerCallback() override;
    /** Sends the channel's stored program at once (owed to the next output without one). */
    void sendChannelProgramNow (int channel);
    /** The maker's channel program message for the channel's stored program. */
    juce::MidiBuffer programBlock (int channel) const;
    /** Has the output's queue hold the channel's stored program (under lock). */
    void holdProgram (int channel);
    void sendThrottled (int slot, const juce::MidiBuffer& block);
    /** Of the values the open output was handed by other instances, those set after something
        this instance owes the device since it was gone (the playing mode or setup where modeOwed,
        the programs owed) that resets their channels: the owed item, sent now, would undo them
        (under lock, as the output opens). Oldest first. */
    std::vector<PortQueue::SetLater> laterValuesUndoneByWhatIsOwed (const bool (&modeOwed)[2]) const;
    /** Puts a block the throttle held into the output's queue as it stands. */
    void addToQueue (const juce::MidiBuffer& block);
    /** Leaves the open output's queue (message thread): see the class note. removed: the
        instance goes for good. */
    void leaveOutput (bool removed = false);
    void scheduleFlush();
    /** The unit open on this thread, or 0 (under lock). */
    juce::uint32 unitHere() const;

    MidiDeviceLayer& devices;
    juce::uint32 unitOpen = 0; // guarded by lock
    bool unitHeld = false;
    std::thread::id unitThread;
    // The open output's queue and this instance's tag in it: set and cleared under lock on the
    // message thread, used by senders under lock.
    std::shared_ptr<PortQueue> output;
    int sender = 0;
    double bytesPerSecond = CablePacer::cableBytesPerSecond;
    // Last values the previous output could not carry before it closed: the next one gets them.
    std::vector<std::vector<juce::uint8>> carried;
    // The note-offs and pedal releases of what a device that went left sounding: the next output
    // sends them ahead of what follows, and at its last close right after the message under way.
    std::vector<std::vector<juce::uint8>> releasesOwed;
    // The name of the output device that went with them (message thread).
    juce::String outputGoneName;
    // The address each channel's last sequence named on the previous output, where no lone part
    // followed it (see PortQueue::latchesDue): the next output sends it in front of the first
    // lone part, since the close may have sent the channel's sequences in another order.
    PortQueue::Latches latchesCarried;
    std::atomic<bool> flushScheduled { false };
    std::atomic<double> flushDue { 0.0 };
    // Per channel, a program changed while no output was open (guarded by lock): the next
    // output opened holds it until the next message for its channel.
    bool programOwed[16];
    // Per channel, when its stored program was set (guarded by lock): an owed program held by
    // the next output gives way to one another instance set there after it.
    double programSetMs[16] {};
    // The programs sent whose answer has not come yet, with their channel and when they were
    // handed to the output's queue, oldest first from owedNext (guarded by lock). The instrument
    // answers a program once it has it: the answer may come while the program still waits in the
    // queue (an earlier send of the same program) and up to answerWindowMs after it left for the
    // device, which the queue knows (PortQueue::programLeftAt), however long it waited behind
    // other traffic. One that gave way in the queue never leaves and is owed no answer. An
    // instrument that does not answer leaves them to go stale, so a program chosen on its panel
    // later still counts. Each send owes its own answer, the same program sent again too. A host
    // sweeping a program as fast as the cable takes it has as many owed at once as leave in the
    // window: one ring for all channels, as large as the queue's.
    struct OwedAnswer
    {
        int channel = -1, value = -1; // value -1: a free slot
        double atMs = 0.0;
        // When it left, where the output it was sent to is no longer this instance's (negative:
        // ask the open output's queue).
        double leftMs = -1.0;
        // A program change: its bank is the one the instrument holds when it leaves, which the
        // queue tells; until then it is kept as anyBank x 128 + number.
        bool bankOnLeaving = false;
        // leftMs is when an output it still waited in was left (it was carried on), not when
        // it left for the device: it may be waiting in the open output's queue again.
        bool carried = false;
    };
    static constexpr int answersKept = PortQueue::programsKept;
    static constexpr double answerWindowMs = PortQueue::answerWindowMs;
    OwedAnswer owedAnswers[answersKept] {};
    int owedNext = 0;
    // Per channel, from when on the programs handed to the open output, by any instance, are
    // still unanswered as far as this instance has seen (guarded by lock): the instrument
    // answers what it gets in order, so an answer belongs to the earliest send of its program
    // from then on. Two instances sending the same program each owe an answer, and the first
    // answer is the first sender's, even while this one's send is also in the window.
    double unansweredFrom[16] {};
    /** Notes that the instrument has answered the programs of the channel handed over up to and
        including atMs (under lock). */
    void answeredUpTo (int channel, double atMs);
    /** Calls fn on each owed program of the channel (every channel: -1), oldest first, until it
        returns false. */
    template <typename Fn> void forEachOwed (int channel, Fn&& fn)
    {
        for (int i = 0; i < answersKept; ++i)
            if (auto& entry = owedAnswers[(owedNext + i) % answersKept];
                entry.value >= 0 && (channel < 0 || entry.channel == channel) && ! fn (entry))
                return;
    }
    /** The channel's latest owed program, or nullptr. */
    OwedAnswer* lastOwed (int channel);
    /** When the owed program left the queue at or after it was handed over, its latest send
        of that value (negative: not yet). A program change still waiting for its bank is asked
        for in the bank of answer when one is given (the instrument's answer names the bank it
        held when the change arrived), and otherwise takes the bank it left with (under lock). */
    double owedLeftAt (const PortQueue& queue, int tag, OwedAnswer& entry, int answer = -1);
    /** A message the last output's close carried here: a program among them is owed its
        answer (under lock). */
    void noteCarriedProgram (const std::vector<juce::uint8>& bytes);
    /** Before this instance leaves an output (under lock): each program still owed an answer
        keeps when it left there, or counts as leaving now when it had not; returns now. */
    double keepWhenProgramsLeft();
    /** After the close of the output this instance left (under lock, queue and tag as they
        were): a program still waiting when the close began may have left during its second, and
        its answer counts from then. */
    void keepWhenProgramsLeftInClose (const PortQueue& queue, int tag);
    // Per channel, the programs other instances handed to the outputs this instance has left
    // (guarded by lock): the input stays, and the instrument's answers to them come after the
    // output closed or this instance moved on. Answers to another's program, they are no choice
    // on the panel; the next output's queue knows nothing of them.
    static constexpr int othersKept = 16;
    PortQueue::ProgramLeft othersLeft[16][othersKept] {};
    // The value of a kept send whose answer came already.
    static constexpr int answeredLeft = -2;
    /** After this instance left the queue (its tag there): keeps the programs the others sent
        there lately, in place of the oldest kept. */
    void keepProgramsOthersSent (const PortQueue& queue, int tag);
    // The output this instance is leaving while its close sends what waits (up to a second), and
    // its tag there (guarded by lock): the instrument's answers to what the others sent there
    // keep coming meanwhile, and are theirs.
    std::shared_ptr<PortQueue> closing;
    int closingSender = 0;
    // The outputs this instance left while others stayed on them, and its tag there (guarded by
    // lock): what it had sent there still goes out in its turn under that tag, and a program of
    // it still waiting when the instance comes back to the device gives way to the player's
    // choice as its own waiting programs do. When it left, a program still waiting there counted
    // as leaving (leftMs).
    struct LeftBehind
    {
        std::weak_ptr<PortQueue> queue;
        int tag = 0;
        double leftMs = 0.0;
    };
    static constexpr size_t leftBehindKept = 8;
    std::vector<LeftBehind> leftBehind;
    /** Whether another instance's program of that value left an output this instance has since
        left within answerWindowMs, before beforeMs, and is not answered yet: the earliest such
        send then takes this answer (under lock). */
    bool takeSentByAnotherBefore (int channel, int value, double beforeMs = 1.0e300);
    /** Whether the instrument's program change answer (the entry's program) may still be its
        answer to it (under lock): the program waits in the queue, or left within answerWindowMs. */
    bool answerOwed (OwedAnswer& entry, int answer);
    // The queue stamps a message with the time the cable takes it, which may fall a few
    // milliseconds before the moment it was handed over (a late sender catching up).
    static constexpr double stampSlackMs = 5.0;
    /** Notes the channel's stored program as sent, awaiting its answer (under lock); true when
        it took an entry of its own (it always does: each send is owed its answer). */
    bool noteProgramSent (int channel);
    /** Notes a program (bank x 128 + number) handed to the output's queue at atMs as awaiting
        its answer (under lock); bankOnLeaving for a program change (number alone), whose bank
        is the one the instrument holds when it leaves. See noteProgramSent. */
    bool noteAnswerOwed (int channel, int value, double atMs, bool bankOnLeaving = false);
    /** Notes the program changes of a block handed to the output's queue (the host's MIDI):
        the instrument answers them as it answers the maker's channel program message, with the
        bank it holds when they reach it (under lock). */
    void noteProgramChangesSent (const juce::MidiBuffer& block, double startMs, double msPerPosition);
    // Per channel, the last entry above is a program held by the queue, noted when it was held:
    // the queue lets it leave ahead of the next message for its channel, by any road, and the
    // answer to it is owed from then on. Replaced while still held, it was never sent, and the
    // entry is the replacement's (guarded by lock).
    bool heldEntry[16] {};
    // Whether a burst of modes (0) or setups (1) is under way (guarded by lock).
    bool heldFlag[2] {};
    // The playing mode (0) and setup (1) last set while no output was open, and when (under
    // lock).
    juce::MidiBuffer owedWhileClosed[2];
    double owedWhileClosedMs[2] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDI_PORTS_Control)
};
