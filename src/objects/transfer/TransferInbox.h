#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>

/** The hand-over of the instrument's object-transfer messages from the MIDI input thread to
    the message thread: an ordered queue, so that messages arriving faster than the message
    thread runs are all delivered, each once and in the order they came. It also keeps the time
    of the last byte the instrument sent, which the transfer's time-out counts from. */
class TransferInbox : private juce::AsyncUpdater
{
public:
    TransferInbox() = default;
    ~TransferInbox() override;

    /** Called on the message thread with each queued message, in order. */
    std::function<void (const juce::MemoryBlock& message)> deliver;

    /** Any thread: queues a copy of the message and wakes the message thread. */
    void push (const void* data, size_t size);
    /** Any thread: the instrument sent something at this millisecond time. */
    void noteActivity (juce::uint32 ms) noexcept { lastByteMs.store (ms == 0 ? 1 : ms); }
    /** When the instrument last sent anything; 0 when it never did. */
    juce::uint32 lastActivity() const noexcept { return lastByteMs.load(); }

    /** MIDI input thread: bytesSoFar of a system-exclusive message still arriving were
        reported. A report that starts over (no more bytes than the last one) while the last
        message never arrived whole means that message was lost in pieces. */
    void notePiece (int bytesSoFar) noexcept;
    /** MIDI input thread: a whole system-exclusive message arrived. */
    void noteWhole() noexcept { openPieceBytes.store (0); }
    /** Messages that arrived in pieces and never whole, counting one still unfinished: what
        reached the input but could not be read. */
    int unreadableMessages() const noexcept { return lostInPieces.load() + (openPieceBytes.load() > 0 ? 1 : 0); }

    /** Message thread: delivers everything queued so far. */
    void drain();
    /** Drops everything queued (a cancelled transfer has no use for it). */
    void clear();
    int pendingCount() const;

    /** A flood of traffic that nobody drains cannot eat the memory: beyond these the oldest go. */
    static constexpr int maxPending = 1024;
    static constexpr size_t maxPendingBytes = 8u << 20;

private:
    void handleAsyncUpdate() override { drain(); }

    juce::CriticalSection lock;
    std::deque<juce::MemoryBlock> pending;
    size_t pendingBytes = 0;
    std::atomic<juce::uint32> lastByteMs { 0 };
    std::atomic<int> openPieceBytes { 0 };
    std::atomic<int> lostInPieces { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferInbox)
};
