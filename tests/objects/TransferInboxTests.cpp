// The hand-over from the MIDI input thread: every message arrives, once and in order.

#include "objects/transfer/TransferInbox.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Packs the number in the machine's own byte order; numberOf unpacks it in the same process, so
// the order does not matter.
juce::MemoryBlock numbered (int n)
{
    juce::MemoryBlock m;
    m.append (&n, sizeof (n));
    return m;
}

// Gives -1 for a message of any other size. The tests send no negative numbers, so a cut or joined
// message cannot pass for a real one.
int numberOf (const juce::MemoryBlock& m)
{
    int n = -1;
    if (m.getSize() == sizeof (n))
        memcpy (&n, m.getData(), sizeof (n));
    return n;
}

// Runs the message loop in slices of 2 ms on the calling thread. It also returns when the time is
// up, so callers check the result afterwards.
void pumpUntil (const std::function<bool()>& done, int maxMs = 3000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! done() && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}
} // namespace

TEST (TransferInbox, MessagesPushedFasterThanTheMessageThreadRunsAllArriveInOrder)
{
    TransferInbox inbox;
    std::vector<int> seen;
    inbox.deliver = [&] (const juce::MemoryBlock& m) { seen.push_back (numberOf (m)); };

    constexpr int count = 600;
    std::thread midiInput (
        [&]
        {
            for (int i = 0; i < count; ++i)
            {
                const auto m = numbered (i);
                inbox.push (m.getData(), m.getSize());
                inbox.noteActivity (juce::Time::getMillisecondCounter());
            }
        });
    // The thread is finished before the loop runs, so all 600 messages wait together; the count
    // must stay within maxPending or the oldest would be lost.
    midiInput.join();
    pumpUntil ([&] { return (int) seen.size() == count; });

    ASSERT_EQ ((int) seen.size(), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ (seen[(size_t) i], i);
    EXPECT_NE (inbox.lastActivity(), 0u);
}

TEST (TransferInbox, AFloodThatNobodyDrainsKeepsOnlyTheNewestMessages)
{
    TransferInbox inbox;
    std::vector<int> seen;
    inbox.deliver = [&] (const juce::MemoryBlock& m) { seen.push_back (numberOf (m)); };
    for (int i = 0; i < TransferInbox::maxPending + 10; ++i)
    {
        const auto m = numbered (i);
        inbox.push (m.getData(), m.getSize());
    }
    EXPECT_EQ (inbox.pendingCount(), TransferInbox::maxPending);
    inbox.drain();
    ASSERT_EQ ((int) seen.size(), TransferInbox::maxPending);
    // Of the numbers 0 to maxPending + 9 the ten oldest, 0 to 9, are dropped, so 10 comes first.
    EXPECT_EQ (seen.front(), 10);
    EXPECT_EQ (seen.back(), TransferInbox::maxPending + 9);
}

TEST (TransferInbox, AMessageQueuedWhileOneIsHandledComesAfterIt)
{
    TransferInbox inbox;
    std::vector<int> seen;
    // Pushes 3 from inside the handling of 1, while 2 is already queued: 3 must neither overtake 2
    // nor be handled within the call for 1.
    inbox.deliver = [&] (const juce::MemoryBlock& m)
    {
        seen.push_back (numberOf (m));
        if (numberOf (m) == 1)
        {
            const auto late = numbered (3);
            inbox.push (late.getData(), late.getSize());
        }
    };
    for (int i : { 1, 2 })
    {
        const auto m = numbered (i);
        inbox.push (m.getData(), m.getSize());
    }
    pumpUntil ([&] { return seen.size() == 3; });
    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 3 }));
}
