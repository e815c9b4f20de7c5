#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

#include "engine/MidiCntrState.h"

/** Carries what the audio thread produces for the instrument and for the editor to a thread
    of its own, so that the audio thread never allocates, locks a device or calls a listener.

    The audio thread pushes complete MIDI messages with the millisecond-counter time at which
    each is due (clock, transport and thru messages), and engine event words (the host's notes,
    controllers, pitch bend and program changes). Both go into fixed-size lock-free rings made
    when the sender is built; a push that does not fit is dropped and counted, never waited for.
    The sender thread sleeps until a push wakes it (no polling: an idle instance costs no CPU),
    hands the messages to the open output port in one timed block (the output's own thread then
    plays each at its due time) and posts the words to the engine, which tells the editor. The
    audio thread wakes it only when it is asleep: one flag test per hand-over, and at most one
    signal per wake-up. While hand-overs keep coming the thread does not go to sleep but looks
    for work every millisecond, so a playing audio thread makes no system call at all.

    An audio block stages its messages and words straight into the rings' free space and hands
    them all over at its end with publish(): one write per ring and at most one wake-up per
    block, however many events the block carries, and the sender thread does not work on a
    block's events while the audio thread is still adding to them.

    Each pass does a bounded amount of work and the thread looks for its exit between passes
    and inside the word drain, so stopping never waits long; stopSending() waits until the
    thread has really ended, so nothing is freed under it.

    One producer (the audio thread) and one consumer (the sender thread, or a test calling
    deliverPending) at a time. */
class MidiOutSender : private juce::Thread, private MidiCntrState::HostMessagesWaiting
{
public:
    /** Room for the messages of many blocks, system-exclusive thru included. */
    static constexpr int messageBytesCapacity = 1 << 18;
    static constexpr int messageCapacity = 8192;
    static constexpr int wordCapacity = 8192;
    /** Longest message carried; a longer system-exclusive message is dropped. */
    static constexpr int maxMessageSize = 1 << 16;
    /** Room in the rings that system exclusive never takes: kept for the channel and clock
        messages of the blocks behind it (a block's note-offs and pedal lifts, its ticks). */
    static constexpr int shortMessageByteReserve = 1 << 14;
    static constexpr int shortMessageReserve = 1024;

    explicit MidiOutSender (MidiCntrState& engine);
    ~MidiOutSender() override;

    /** Starts and stops the sender thread (message or setup thread). */
    void startSending();
    void stopSending();

    /** Audio thread: queues one message due at dueMs on the millisecond counter, handed over
        at once (with whatever was staged before it). */
    bool pushMessage (const juce::uint8* data, int size, double dueMs) noexcept;
    /** Audio thread: queues one engine event word, handed over at once. */
    bool pushEngineWord (int32_t word) noexcept;

    /** Audio thread: adds one message to the batch that the next publish() hands over; false
        (and counted as dropped) when the ring has no room for it beside what is staged. */
    bool stageMessage (const juce::uint8* data, int size, double dueMs) noexcept;
    /** Audio thread: adds one engine event word to the batch. */
    bool stageEngineWord (int32_t word) noexcept;
    /** Audio thread: hands over everything staged, in the order it was staged, and wakes the
        sender thread if it sleeps. Does nothing when nothing is staged. */
    void publish() noexcept;

    /** Delivers everything queued so far (tests call it directly). */
    void deliverPending();

    /** A restored session reaches the output later, from the message thread: the messages
        numbered from ticket on (the engine's send count), the host's notes of the blocks after
        the restore, wait until releaseHeld, so they leave behind the session's programs. The
        audio thread goes on handing its blocks over; only this sender waits. A hold while one
        stands keeps the earlier ticket. Any thread; holds and releases one at a time (the
        processor's session lock). */
    void holdFrom (juce::uint64 ticket) noexcept;
    /** The session is in the output's queue: what waited for it goes now, and from then on the
        messages numbered from stillHeldFrom wait (0: none; a later restore's session is still on
        its way). Under the engine's send order lock. */
    void releaseHeld (juce::uint64 stillHeldFrom);
    /** The longest messages wait for a session, in ms of real time: a message thread that never
        comes round (a host that stalls it) must not keep the host's notes for ever. */
    static constexpr double longestHoldMs = 1000.0;

    /** Most engine words one pass takes; an "All Notes Off" counts as the 129 events it posts. */
    static constexpr int maxEventsPerPass = 1024;

    /** While hand-overs keep coming, the sender thread looks for work this often by itself, so
        that a playing audio thread never has to wake it; after activeSpellMs with nothing to do
        it sleeps until a hand-over wakes it. */
    static constexpr int activePollMs = 1;
    static constexpr juce::uint32 activeSpellMs = 200;

    std::atomic<int> droppedMessages { 0 };
    std::atomic<int> droppedWords { 0 };

private:
    struct MessageHeader
    {
        double dueMs;
        int size;
        juce::uint64 ticket; // the engine's send count when it was staged
    };

    void run() override;
    /** One bounded pass; true when work is left. */
    bool deliverPass (bool onSenderThread);
    /** Hands the ports the messages numbered below limit; the host's row values set before a
        message go first (under the engine's send order lock). */
    void deliverMessages (juce::uint64 limit = ~(juce::uint64) 0);
    void sendMessagesBefore (juce::uint64 ticket) override { deliverMessages (ticket); }
    bool delivering = false;
    bool deliverWords (bool onSenderThread);
    bool hasWork() const noexcept;
    void wakeIfAsleep() noexcept;

    MidiCntrState& engine;

    juce::AbstractFifo byteFifo { messageBytesCapacity };
    juce::HeapBlock<juce::uint8> bytes;
    juce::AbstractFifo headerFifo { messageCapacity };
    juce::HeapBlock<MessageHeader> headers;
    juce::AbstractFifo wordFifo { wordCapacity };
    juce::HeapBlock<int32_t> words;

    /** The producer's view of one ring: where its staged items begin (the ring's published
        end), how many are staged, and the free slots it saw when it last asked the ring. The
        ring is only asked again when that room is used up, so staging an item is a store and
        a count. */
    struct Staging
    {
        int start = 0;
        int count = 0;
        int room = 0;
    };
    static bool makeRoom (juce::AbstractFifo& fifo, Staging& staging, int needed) noexcept;
    static void publishStaged (juce::AbstractFifo& fifo, Staging& staging) noexcept;

    // Producer side only.
    Staging stagedBytes, stagedHeaders, stagedWords;

    // True while the sender thread is about to sleep or sleeps on its event.
    std::atomic<bool> asleep { false };

    // What waits for a restored session (0: nothing), and since when (real time).
    std::atomic<juce::uint64> heldFrom { 0 };
    std::atomic<double> heldSinceMs { 0.0 };
    // Set by a pass that stopped at a message waiting for a session: the thread looks again
    // shortly rather than spin on it.
    std::atomic<bool> heldBack { false };

    // Consumer side only, under the engine's send order lock.
    juce::MidiBuffer batch;
    juce::HeapBlock<juce::uint8> scratch;
    juce::HeapBlock<int32_t> eventBatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutSender)
};
