#include "MidiLinkFixture.h"
#include "support/SenderFlood.h"

#include "engine/MidiOutSender.h"
#include "support/PumpUntil.h"

#include <thread>

namespace
{
/** Waits, up to the usual deadline, for the instrument to have received count messages. */
bool receivedWithin (SimulatedT4816& instrument, size_t count)
{
    return PumpUntil::sleepUntil ([&] { return instrument.receivedBytes().size() >= count; });
}

struct EventCounter final : stateListener
{
    void engineStateChanged() override { notices.fetch_add (1); }
    std::atomic<int> notices { 0 };
};
} // namespace

TEST (MidiOutSender, TheSleepingThreadWakesForEveryPush)
{
    // The thread sleeps with nothing to do; each push alone must wake it (no one calls
    // deliverPending here). A lost wake-up leaves a message waiting for ever.
    HeadlessEngine link;
    MidiOutSender sender (*link.engine);
    sender.startSending();
    link.instrument.clearReceived();

    const double now = HeadlessEngine::holdClockAt;
    for (int n = 1; n <= 200; ++n)
    {
        const juce::uint8 controller[] = { 0xB2, 7, (juce::uint8) (n % 128) };
        ASSERT_TRUE (sender.pushMessage (controller, 3, now));
        ASSERT_TRUE (receivedWithin (link.instrument, (size_t) n)) << "message " << n << " was never delivered";
        if (n % 3 == 0)
            std::this_thread::yield(); // some pushes come while the thread is still going to sleep
    }
    EXPECT_EQ (link.instrument.receivedBytes().back(), bytesOf ({ 0xB2, 7, 200 % 128 }));
}

TEST (MidiOutSender, AllNotesOffReachesTheEngineAsOneBatchWithItsNoteOffs)
{
    HeadlessEngine link;
    EventCounter counter;
    link.engine->addStateListener (&counter);
    {
        MidiOutSender sender (*link.engine);
        juce::Array<int32_t> events;
        juce::Array<uint64_t> parameterWords;
        link.engine->takeEditorQueues (events, parameterWords);

        sender.pushEngineWord (EngineEvent::make (0xB0, 3, 123 << 8)); // channel 3 as 1-16
        sender.deliverPending();
        link.engine->takeEditorQueues (events, parameterWords);

        ASSERT_EQ (events.size(), 129);
        EXPECT_EQ (events[0], EngineEvent::make (0xB0, 3, 123 << 8));
        for (int note = 0; note < 128; ++note)
            EXPECT_EQ (events[note + 1], EngineEvent::make (0x80, 2, note << 8)) << note;
        EXPECT_EQ (counter.notices.load(), 1);
    }
    link.engine->removeStateListener (&counter);
}

TEST (MidiOutSender, ABacklogIsDeliveredWholeAndInOrderOverSeveralPasses)
{
    // Passes take a bounded slice each; together they deliver every word once, in order. The
    // backlog (3580 events) spans several passes and stays within the editor's queue.
    HeadlessEngine link;
    MidiOutSender sender (*link.engine);
    juce::Array<int32_t> events;
    juce::Array<uint64_t> parameterWords;
    link.engine->takeEditorQueues (events, parameterWords);

    std::vector<int32_t> expected;
    for (int i = 0; i < 1020; ++i)
    {
        if (i % 51 == 0)
        {
            const int channel = i % 16 + 1;
            ASSERT_TRUE (sender.pushEngineWord (EngineEvent::make (0xB0, channel, 123 << 8)));
            expected.push_back (EngineEvent::make (0xB0, channel, 123 << 8));
            for (int note = 0; note < 128; ++note)
                expected.push_back (EngineEvent::make (0x80, channel - 1, note << 8));
        }
        else
        {
            const auto word = EngineEvent::make (0x90, i % 16, ((i % 128) << 8) | 1);
            ASSERT_TRUE (sender.pushEngineWord (word));
            expected.push_back (word);
        }
    }
    ASSERT_GT (expected.size(), (size_t) 3 * MidiOutSender::maxEventsPerPass);
    ASSERT_LT (expected.size(), (size_t) MidiCntrState::maxQueuedEvents);

    sender.deliverPending();
    link.engine->takeEditorQueues (events, parameterWords);
    EXPECT_EQ (std::vector<int32_t> (events.begin(), events.end()), expected);
}

TEST (MidiOutSender, DestroyingItUnderFloodAndAllNotesOffWaitsForItsThread)
{
    // Each round fills the word ring with "All Notes Off" while the instrument floods the input,
    // then destroys the sender at once. Its thread must be gone when the destructor returns:
    // nothing may be posted to the engine afterwards (nor, under a sanitizer, touch freed rings).
    HeadlessEngine link;
    for (int round = 0; round < 10; ++round)
        ASSERT_EQ (senderflood::destroySenderUnderFlood (link), 0) << "round " << round;
}

TEST (MidiOutSender, WhatIsMadeAfterARestoreWaitsForItsSession)
{
    // A restore holds what is made from then on until its session is in the output's queue (the
    // message thread brings it there later): the note made before the restore goes at once, the
    // ones after leave behind the session. A second restore before the first's session went out
    // keeps the first one's place; its own session, still on its way when the first's went,
    // keeps back what was made after it. A hold never released lets go after a while.
    HeadlessEngine link;
    MidiOutSender sender (*link.engine); // no thread: only these calls deliver
    link.instrument.clearReceived();
    const double now = HeadlessEngine::holdClockAt;
    const auto note = [&] (int key)
    {
        const juce::uint8 m[] = { 0x90, (juce::uint8) key, 100 };
        EXPECT_TRUE (sender.pushMessage (m, 3, now));
    };
    const auto session = [&] (int program)
    {
        const juce::uint8 m[] = { 0xC0, (juce::uint8) program };
        juce::MidiBuffer block;
        block.addEvent (m, 2, 0);
        link.ports().sendBlockNow (block);
    };

    note (60);
    sender.holdFrom (link.engine->takeSendTicket());
    note (61);
    const auto second = link.engine->takeSendTicket();
    sender.holdFrom (second);
    note (62);
    sender.deliverPending();
    session (5);
    sender.releaseHeld (second);
    session (6);
    sender.releaseHeld (0);
    ASSERT_TRUE (receivedWithin (link.instrument, 5));
    const std::vector<std::vector<juce::uint8>> expected { bytesOf ({ 0x90, 60, 100 }), bytesOf ({ 0xC0, 5 }),
                                                           bytesOf ({ 0x90, 61, 100 }), bytesOf ({ 0xC0, 6 }),
                                                           bytesOf ({ 0x90, 62, 100 }) };
    EXPECT_EQ (link.instrument.receivedBytes(), expected);

    sender.holdFrom (link.engine->takeSendTicket());
    note (63);
    EXPECT_TRUE (PumpUntil::sleepUntil (
        [&]
        {
            sender.deliverPending();
            return link.instrument.receivedBytes().size() >= 6;
        }))
        << "a hold no session released keeps the notes for ever";
}
