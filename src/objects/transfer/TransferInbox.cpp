#include "objects/transfer/TransferInbox.h"

TransferInbox::~TransferInbox()
{
    cancelPendingUpdate();
}

void TransferInbox::push (const void* data, size_t size)
{
    juce::MemoryBlock copy (data, size);
    {
        const juce::ScopedLock sl (lock);
        pendingBytes += size;
        pending.push_back (std::move (copy));
        while (pending.size() > (size_t) maxPending || (pendingBytes > maxPendingBytes && pending.size() > 1))
        {
            pendingBytes -= pending.front().getSize();
            pending.pop_front();
        }
    }
    triggerAsyncUpdate();
}

void TransferInbox::notePiece (int bytesSoFar) noexcept
{
    if (bytesSoFar <= 0)
        return;
    const int before = openPieceBytes.exchange (bytesSoFar);
    if (before > 0 && bytesSoFar <= before)
        lostInPieces.fetch_add (1);
}

void TransferInbox::drain()
{
    // Take what is queued now and handle it without the lock: what the handler sends or
    // stores never waits for the MIDI input thread. Messages that arrive meanwhile are
    // delivered by the next pass, after these, so the order holds and a flood of input
    // cannot keep the message thread in here for ever.
    std::deque<juce::MemoryBlock> batch;
    {
        const juce::ScopedLock sl (lock);
        batch.swap (pending);
        pendingBytes = 0;
    }
    for (auto& message : batch)
        if (deliver)
            deliver (message);
}

void TransferInbox::clear()
{
    const juce::ScopedLock sl (lock);
    pending.clear();
    pendingBytes = 0;
}

int TransferInbox::pendingCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) pending.size();
}
