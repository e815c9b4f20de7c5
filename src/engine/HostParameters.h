#pragma once

#include "engine/MidiCntrState.h"
#include "engine/send/CablePacer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

class ToviraAudioProcessor;
class HostParameters;

/** One host automation parameter: a row of the engine's parameter table. Its id ("p0000"
    to "p2313", the row number) is stable, so host automation survives a reload; every
    plug-in format takes it from this class (VST3 hashes it, LV2 writes it into its URIs).
    The host sees the row's raw range normalised to 0..1.

    Only the short choice rows (on/off switches, the playing mode, the banks) are discrete, so
    that a host lists their values; every other row (the controllers, levels, pans and the
    program and chain numbers) is continuous: a host lists nothing for it, while its value
    texts, its step count and the rounding to the row's whole values stay as they are. */
class HostParameter final : public juce::AudioProcessorParameterWithID
{
public:
    HostParameter (HostParameters& owner, int row);

    static juce::String idForRow (int row);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override;
    bool isDiscrete() const override { return discrete; }

    /** True for the rows whose values a host is given as a list (see the class note). */
    static bool listsValues (int format, int span) noexcept;

    const int row;

private:
    HostParameter (HostParameters& owner, int row, const juce::String& id);

    HostParameters& owner;
    const float defaultValue;
    const bool discrete;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParameter)
};

/** The processor's host parameter interface: the 2314 rows of the engine's parameter table
    as JUCE parameters, the road from the host into the table and on to the instrument, and
    the road from the editor and the engine back to the host.

    Hosts set parameters from any thread, the audio thread included, many times a second.
    A host change stores the new raw value at once and hands what it sends to the instrument
    over in the order the host made it, numbered with the host's MIDI (MidiCntrState's send
    tickets): the hand-over is emptied into the output's queue at once on the message thread,
    and at once by a sender thread (which sleeps while nothing is pending) for every other
    thread; a host message handed over after a row value waits for it. So a host thread never
    waits on the MIDI output and never allocates for a change, and the instrument hears the
    rows and the host's MIDI in the order the host made them. Which waiting value a later one
    may stand in for is the output queue's rule alone (PortQueue); nothing is held back here.
    When the hand-over is full, a host thread hands it over itself before queueing its value;
    only the audio thread, which waits for nobody, would leave a value in its row's slot. */
class HostParameters : private juce::Thread, private MidiCntrState::RowsWaiting
{
public:
    explicit HostParameters (ToviraAudioProcessor& processor);
    ~HostParameters() override;

    int numRows() const noexcept { return (int) parameters.size(); }
    /** The engine whose parameter table the parameters show. */
    const MidiCntrState& table() const noexcept { return engine; }
    HostParameter* parameter (int row) const;

    /** (v - min) / (max - min) of the row. */
    float normalised (int row, int value) const;
    /** min + the integer nearest to (max - min) x, halves to even. */
    int raw (int row, float x) const;

    /** The host's name of the row: the base name, with " Ch." and the channel on mixer and
        controller rows; empty beyond the table. */
    juce::String nameOf (int row) const;
    /** The text of a raw value of the row. */
    juce::String valueText (int row, int value) const;

    /** A change from the host: stores and sends by the row's kind (any thread). */
    void setFromHost (int row, float x);

    /** A change from the editor or the engine: acts on the row and reports it to the host. */
    void setParameterValue (int row, int value);

    /** Reports a raw value of the row to the host as one change gesture (begin, value, end);
        the value's own store and send happen through setFromHost. */
    void reportToHost (int row, int value);

    /** The host is restoring a session (or an arrangement's image) on the calling thread. */
    void noteRestoringThread() noexcept { restoringThread.store (juce::Thread::getCurrentThreadId()); }

    /** Reports the host-notification pairs the engine queued, the last value of each row once,
        then tells the host what the rows a restored session changed, and the rows it is to read
        anew, hold (message thread). One pass takes at most about reportPassMs; what is left
        waits for the next pass, which it asks for. */
    void reportQueuedPairs();
    static constexpr double reportPassMs = 10.0;
    /** True while pairs wait to be reported (message thread). */
    bool hasReportsWaiting() const;

    /** Hands everything waiting to be sent to the output's queue, on the calling thread. */
    void sendPending (bool withinBudget = true);
    /** Forgets every value still waiting to be sent (a restored session supersedes them). */
    void discardPendingSends();
    /** A restored session: every row takes its value from values (any thread), over every
        edit made before, also those still waiting to be sent to the instrument or reported
        to the host. pairsSelected, when the session says (16 entries, 1 NRPN, 2 RPN, 0 none
        yet), is the pair each channel's (N)RPN rows selected last; otherwise the numbers the
        session changed select in row order. */
    void restoreValues (const std::vector<int>& values, const std::vector<int>& pairsSelected = {});
    /** The (N)RPN pair each channel's rows select now (1 NRPN, 2 RPN, 0 none yet), which a
        session keeps. */
    std::vector<int> pairsSelected() const;
    /** True when a restored session dropped a value of the row before it went out, since the
        last call (which forgets it): the row's value before the session is then no guide to what
        the instrument holds. Call under the send order lock, so that a drain under way, which
        drops what it took once a session is restored, has finished. */
    bool takeSuperseded (int row);
    /** The (N)RPN number and data-entry controller rows: sent even at the value they hold. */
    bool isParameterNumberRow (int row) const;
    /** Hands the row's stored value to the sender again (mixer and controller rows); a number
        row selects its pair. */
    void resendStoredValue (int row);
    /** Hands a restored session's row to the sender, as the message thread brings the
        instrument to the session, however late (mixer and controller rows). A channel's (N)RPN
        numbers select nothing here (the restore selected the session's pair): its data rows
        leave with the pair the rows select now. */
    void resendSessionValue (int row);
    /** The message thread has brought the instrument to the restored session: no channel owes
        the session's (N)RPN group any more (see SessionGroup). */
    void sessionGroupsSent();

    /** True while a value waits to be sent (not for the audio thread: takes the send lock). */
    bool hasPendingSends() const;

    /** The rate of the cable to the instrument (the output's pacer, shared by everything sent
        to it; 3125 bytes a second, a MIDI cable's). The second number is kept for callers. */
    void setSendBudget (double bytesPerSecond, double burstBytes = 0.0);
    static constexpr double defaultBytesPerSecond = CablePacer::cableBytesPerSecond;
    /** About 80 ms of cable: enough to keep it busy between two looks of the sender thread. */
    static constexpr double defaultBurstBytes = 256.0;

    /** Time the sender thread waits between looks at values left in their slots. */
    static constexpr int senderIntervalMs = 5;

    /** The host starts the instance (prepares it) on its message thread, as the VST3 rules ask:
        that thread is the host's own, whether or not it is the plug-in's message thread (see
        passedOnBetweenBlocks). */
    void noteHostThread() noexcept { hostThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed); }

    /** The audio thread announces itself each block: it alone never hands over a full queue. */
    void noteAudioThread() noexcept
    {
        audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    }

    /** The start of a block on the audio thread, after the wrapper has handed over the block's
        rows: each channel whose (N)RPN rows the hand-over changed gets its whole group queued,
        with the numbers and data the rows now hold. No allocation, no wait beyond the store's
        spin lock. */
    void sendChangedGroups() noexcept;

    /** The wrapper has handed a block's rows over (called as the block starts, on the audio
        thread): counts the hand-overs, by which a value reported to the host can no longer come
        back with a block (see EchoLedger). */
    void blockHandedOver() noexcept
    {
        handOvers.fetch_add (1);
        handOversEnded.store (handOversBegun.load());
    }
    /** The transport of the block the audio thread now runs, as its play head gives it (see
        passedOnBetweenBlocks). */
    void noteBlockTransport (bool playing) noexcept { lastBlockPlaying.store (playing, std::memory_order_relaxed); }
    /** The host stops processing: a row's block value can no longer come back from the host's
        side (see EchoLedger), and a value set from now on is the host's word. */
    void forgetHandedOverValues() noexcept;

private:
    /** Per row, the values that may come back to the plug-in from the host's side without being
        the host's word (under storeLock).

        A VST3 host hands each value the plug-in reports back to the processor with a following
        block, as if it had set it (JUCE's hosting does, for every report: VST3PluginInstance
        keeps the reported value in its cachedParamValues and sends it as the block's input
        parameter change; the wrapper, JuceVST3Component::processParameterChanges, calls setValue
        when it differs from the row). When the row changed meanwhile (a second arrangement
        chosen before that block, its reports not yet made), that value is stale: the plug-in
        takes it for no change. Such a value comes back on the thread that runs the blocks, with
        the first block the host begins after the report (a block it began before took the
        host's older value, and the block counter moves only once the hand-over is in); after
        that hand-over it can no longer come (a report that reaches the host just while it takes
        a block's values may still come back with the next one: then it is taken), nor once the host has set the row
       itself or been told a later value of it (the host keeps one value per row), and a host setting the row to it then
       is obeyed. A report of what the host itself set last is not kept: its return is the host's own value.

        A host also tells the edit controller the values it handed the processor with a block,
        on its message thread, and the wrapper (JuceVST3EditController::Param::setNormalized,
        while the host's transport is not playing) sets the processor's row with it. JUCE's
        hosting does it from a timer (EditControllerParameterDispatcher::flush), for the last
        value the host set on its audio thread, also after the host has set the row again on
        its message thread: that older block value would undo the host's later word. So the
        last block value of each row, until it comes back once off the block thread, is no
        word of the host's there. A host that really sets the row to it there still reaches
        the processor with its next block (a VST3 host hands every change to the processor
        with a block), where it is taken.

        A report made off the host's message thread (a VST3's own thread on Linux while no
        editor is open) reaches the host's edit-controller side there too: JUCE's hosting keeps
        it for its timer (EditControllerParameterDispatcher::push off the message thread) and
        hands it to the edit controller on its message thread at the next flush, also after the
        host has set the row itself there meanwhile, which goes to the edit controller at once
        and leaves the kept report in place. The wrapper passes it on while the transport stands
        (as above): the last value reported off the host's thread, until it comes back once on
        the host's thread, is no word of the host's there either, and a host setting the row to
        it there reaches the processor with its next block.

        A report told on one thread while the host takes a block's values, or flushes its kept
        reports, on another reaches the host only once its setValueNotifyingHost returns: a block
        or a flush the host began before then hands back the report before it. Of the values the
        engine stored itself and only tells (an arrangement's rows), that earlier one may be stale
        while the last report is on its way, and in the hand-over of the block the count stood at
        when it arrived (a flush on the host's thread runs between the same blocks). Such a value
        may as well be the host's own word, set just then (the host chose A and B, then sets a
        program row back to A's): it is held undecided, the row left as it stands. A host that
        sets a row tells both roads, its edit controller and its next block, and the wrapper
        passes the block's value on while the row still differs, so the host's word comes a
        second time before the second block; a stale one does not (the host holds the last report
        by then, and the row holds it too). Held while the last report was still on its way, a
        value that comes again is still no proof: both roads may have been read before the host
        held it. Of the editor's values the earlier report is the host's word: a host playing its
        own automation back over the user's edits. */
    struct EchoLedger
    {
        int reported = 0;            // the last value reported: the host holds the last value it was told
        juce::uint32 reportedAt = 0; // the hand-over count when reported
        bool reportMayReturn = false;
        bool reportedStored = false;  // the last report told a value the engine had stored itself
        int reportsInFlight = 0;      // reports of the row made and not yet returned from the host
        juce::uint32 deliveredAt = 0; // the hand-over count when the last one returned
        int earlier = 0;              // the report before the last, and whether it may still be stale
        bool earlierMayReturn = false;
        int held = 0; // a value like earlier that came while it might be stale, undecided
        juce::uint32 heldAt = 0;
        bool holding = false;
        bool heldAfterDelivery = false; // the last report had reached the host when it came
        int hostValue = 0;              // the host's last word for the row
        bool hostSpoke = false;
        int blockValue = 0; // the last value the host handed over with a block
        bool blockValueMayReturn = false;
        // The last value reported off the host's message thread (see toldAside).
        int toldAside = 0;
        bool toldAsideMayReturn = false;
    };
    std::vector<EchoLedger> echoes;
    std::atomic<juce::uint32> handOvers { 0 };

    /** JUCE's LV2 wrapper passes on nothing the plug-in reports while it hands one of the host's
        rows over: it holds one flag for every thread while it sets the row, so a report told on
        another thread meanwhile never reaches the host, which goes on showing the row's old
        value (a row the instrument's panel changed once, say, while the host automates another).
        The block's rows are handed over one after another before the block starts: from the
        first row's setFromHost to the block's start the hand-over is under way, and a report
        that met it is told again after it (reportLater). A hand-over that never reaches a block
        (a suspended instance) is over after handOverLimitMs. */
    void beginHandOver() noexcept;
    bool handOverUnderWay (juce::uint32 begun) const noexcept;
    static constexpr juce::uint32 handOverLimitMs = 50;
    std::atomic<juce::uint32> handOversBegun { 0 }, handOversEnded { 0 }, lastHandOverAt { 0 };
    /** A value set by the host (not inside a report of the plug-in's own): true when it is a
        value coming back stale from the host's side (see EchoLedger), and noted as the host's
        word otherwise (takes storeLock). */
    bool isStaleEcho (int row, int value);
    /** A value reported to the host, which it may hand back (takes storeLock); stored is true
        for a value the engine stored itself and only tells the host of. */
    void noteReported (int row, int value, bool stored);
    /** The report of the row has returned from the host, which holds it now (takes storeLock). */
    void noteReportDelivered (int row);

    bool storeAndMarkPending (int row, int newValue);
    /** The host is to read the row's stored value anew (a value it set was refused, or the
        row changed with another): reported soon on the message thread. */
    void reportLater (int row);
    /** Tells the host the row's value; as a whole gesture unless asTouch is false (a value the
        host is only to read anew, as after a session it restored: no touch of the row). */
    void reportToHost (int row, int value, juce::uint32 restore, bool tellOnly, bool asTouch = true);
    /** Queues the row's value to be sent (under storeLock), a data row with the pair given, or
        (-3) with the pair the host's rows select now. */
    bool markPending (int row, int value, int pair = -3);
    juce::uint64 oldestRowTicket() const noexcept override { return oldestQueuedTicket.load(); }
    void sendRowsBefore (juce::uint64 ticket) override { sendQueuedRows (ticket); }
    /** Sends the queued values numbered below ticket, in order (under the send lock). */
    void sendQueuedRows (juce::uint64 ticket);
    /** A value that found the hand-over full on this thread is queued after handing it over. */
    void handOverOverflow();
    bool onAudioThread() const noexcept;
    /** An LV2 instance: its wrapper hands the host's rows over only inside its block call, on the
        thread about to run the block, in row order (see setFromHost). */
    const bool rowsComeWithBlocks;
    /** A VST3 instance: its wrapper passes what the host sets through the edit controller on to
        the processor (see passedOnBetweenBlocks). */
    const bool editControllerPassesRows;
    /** True for a row a VST3 host sets through the edit controller on its message thread while
        its transport is stopped: passed on at once, in the host's order, between blocks, also
        when that thread runs the blocks too (an offline render, a console host), and with the
        plug-in's window closed as with it open. Such a row is the host's word outside the audio
        thread, not a block's hand-over. */
    bool passedOnBetweenBlocks() const;
    std::atomic<bool> lastBlockPlaying { false };
    /** True on the host's message thread: the plug-in's message thread, or the thread that last
        prepared the instance (noteHostThread). */
    bool onHostsMessageThread() const noexcept;
    std::atomic<juce::Thread::ThreadID> hostThread { nullptr };
    /** A (N)RPN number or data-entry row set in a block's hand-over: held in the row and marked
        for the block's group (under storeLock). */
    void markGroupRow (int row, int controller, int value);
    /** A number row passed on between blocks on the thread that runs them (see
        passedOnBetweenBlocks) with no data entry 6 or step behind it yet (under storeLock). */
    void noteBetweenBlocks (int row, int controller);
    /** Per channel, what the rows set since the last block changed: bit 0 the NRPN numbers,
        bit 1 the RPN numbers, bit 2 data entry 6, bit 3 data entry 38, bits 4 and 5 the steps
        96 and 97, and selectedWithoutData (noteBetweenBlocks) (under storeLock). */
    static constexpr int selectedWithoutData = 64;
    std::atomic<int> groupChanges[16] {};
    /** A channel's (N)RPN group as a restored session left it (its pair and data entries 6 and
        38), owed to the instrument until the message thread brings it to the session (under
        storeLock). A row of the group the host sets before that sends the session's group
        first, so the session's data lands on the session's parameter and the host's, behind
        it, on the host's. */
    struct SessionGroup
    {
        bool owed = false;
        int pair = 0, coarse = 0, fine = 0;
        /** The session's increment and decrement rows (96, 97), when not at their starting 0:
            the data it holds was stepped after it was set, so the step follows the data again.
            A session whose step rows stand at 0 gives no step. */
        int increment = 0, decrement = 0;
    };
    SessionGroup sessionGroups[16];
    /** Queues a channel's owed session group (under storeLock). */
    void sendOwedSessionGroup (int channel);
    std::atomic<bool> anyGroupChanges { false };
    /** Forget the queued values and the values in the slots (both under storeLock). */
    void discardQueuedRows();
    void discardPendingSlots();
    /** The queued row values: row, value and send ticket, oldest first (under storeLock). */
    struct QueuedRow
    {
        int row;
        int value;
        juce::uint64 ticket;
        int pair; // the (N)RPN pair a data row leaves with (sendParameterChange)
    };
    /** What a row leaves with when handed over, as the host's rows stand now: a data-entry or
        step row the pair they select (0: none), a number row -2 (it selected when set), any
        other -1 (under storeLock). */
    int pairAtSetTime (int row) const;
    /** A number row set off the audio thread selects at once, in the host's order (storeLock). */
    void selectIfNumberRow (int row, int value);
    static constexpr int queueCapacity = 1 << 14;
    std::unique_ptr<QueuedRow[]> queued;
    int queueHead = 0, queueCount = 0;
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::atomic<juce::uint64> oldestQueuedTicket { ~(juce::uint64) 0 };
    void run() override;

    ToviraAudioProcessor& processor;
    MidiCntrState& engine;
    std::vector<HostParameter*> parameters; // owned by the processor
    std::unique_ptr<std::atomic<int>[]> pendingValues;
    std::unique_ptr<std::atomic<int>[]> pendingPairs; // per row, the pair taken with its pending value
    // One bit per row whose pending value has not gone out yet, 64 rows to a word, so a
    // drain looks at 37 words rather than 2314 flags.
    std::unique_ptr<std::atomic<juce::uint64>[]> pendingBits;
    // One bit per row the host is to be told the stored value of (reportLater).
    std::unique_ptr<std::atomic<juce::uint64>[]> reportBits;
    // One bit per row whose waiting value a restored session dropped unsent (takeSuperseded).
    std::unique_ptr<std::atomic<juce::uint64>[]> supersededBits;
    // Per row, how many threads hold a value of it while they hand the full hand-over over
    // (handOverOverflow): a session restored meanwhile drops those with the rest (under storeLock).
    std::unique_ptr<std::atomic<int>[]> overflowHolders;
    void noteSuperseded (int row) noexcept;
    // Counts restored sessions: a report taken before one is superseded by it.
    std::atomic<juce::uint32> restoreCount { 0 };
    // One bit per row whose stored value the host is told of, and nothing more (message
    // thread): the rows a restored session changed, and the rows reportLater named.
    std::unique_ptr<std::atomic<juce::uint64>[]> restoredBits;
    size_t pendingWords = 0;
    std::unique_ptr<std::atomic<bool>[]> gestureOpen;
    // The thread the host last restored on (none yet: null). A report is a gesture only there.
    std::atomic<juce::Thread::ThreadID> restoringThread { nullptr };
    std::atomic<bool> anyPending { false };
    juce::CriticalSection& sendLock; // the engine's send order lock
    juce::SpinLock storeLock;
    // Guarded by sendLock.
    size_t nextWord = 0;
    juce::Array<int> drainRows, drainValues; // storage for reportQueuedPairs
    // Message thread: per row, the value waiting to be reported to the host, and the rows
    // waiting, in the order they came.
    struct HeldReport
    {
        int value = 0;
        juce::uint32 restore = 0;
        bool waiting = false;
    };
    std::vector<HeldReport> heldReports;
    std::vector<int> heldOrder;
    bool hasRestoredRowsToReport() const;
    /** After the report of a channel's number row: sends the channel's program. */
    void sendProgramOfNumberRow (int row, juce::uint32 restore);
    /** After the report of the multi's number row: sends the setup its bank and number rows make. */
    void sendSetupOfNumberRow (int row, juce::uint32 restore);
    /** Rows the engine stores as it queues their report to the host (mixer, controllers, a
        channel's Program, bank and number, the multi's bank and number). */
    bool storedByEngine (int row) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParameters)
};
