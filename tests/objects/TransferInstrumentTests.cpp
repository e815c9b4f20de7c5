// Receiving objects from the simulated T4816 through the engine: its sender, the virtual
// ports, the mailbox and the stores, with every way the link can misbehave.

#include "objects/TransferRig.h"

#include <gtest/gtest.h>

namespace
{
Request info (int type, int id)
{
    return SimulatedT4816Objects::info (type, id);
}
// Like info, but for one piece of the object's body: length bytes starting at offset.
Request read (int type, int id, int offset, int length)
{
    return SimulatedT4816Objects::read (type, id, offset, length);
}
} // namespace

// Follows the normal course of a transfer. For each id the size is asked first, then the body in
// pieces of at most 2048 bytes, and the next id is asked for only when the last piece is in.
TEST (TransferInstrument, ARangeOfProgramsArrivesInChunksAndIsStoredWithItsNames)
{
    TransferRig rig;
    for (int id = 4096; id <= 4098; ++id)
        rig.objects.put (ObjectType::Program, id, "User " + juce::String (id), 5000);

    rig.fifo().startRangeTransfer (ObjectType::Program, 4096, 4098);
    rig.runToEnd();

    std::vector<Request> expected;
    // 5000 bytes are read as 2048 + 2048 + 904, so an object takes four requests and the last
    // piece asks for just what remains.
    for (int id = 4096; id <= 4098; ++id)
        for (auto r : { info (ObjectType::Program, id), read (ObjectType::Program, id, 0, 2048),
                        read (ObjectType::Program, id, 2048, 2048), read (ObjectType::Program, id, 4096, 904) })
            expected.push_back (r);
    EXPECT_EQ (rig.objects.requests(), expected);
    for (int id = 4096; id <= 4098; ++id)
    {
        // The record is 20 bytes longer than the body, because the name is stored in front of it
        // in a field of that length.
        EXPECT_EQ (recordOf (rig.programs(), id).getSize(), 5020u) << id;
        EXPECT_EQ (recordOf (rig.programs(), id), rig.objects.storedForm (ObjectType::Program, id)) << id;
        // The stored name is padded with blanks to fill its field, so they are trimmed before
        // comparing.
        EXPECT_EQ (rig.programs().objectName (id).trimEnd(), "User " + juce::String (id));
    }
    EXPECT_EQ (rig.fifo().transferEventCode, TransferEventCode::TransferEnded);
    EXPECT_EQ (rig.fifo().endReason, ObjectTransfer::EndReason::Completed);

    // The requests on the wire: F0 07 46 02 <device id> 5A 20 00 0A 01 00 20 F7 first.
    const auto wire = rig.link.instrument.receivedBytes();
    // Other messages may go out before the transfer, so the first one carrying command 5A is
    // looked up. The size is tested first because a shorter message has no sixth byte to read.
    const auto first = std::find_if (wire.begin(), wire.end(), [] (auto& m) { return m.size() > 5 && m[5] == 0x5A; });
    ASSERT_NE (first, wire.end());
    EXPECT_EQ (*first, bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x5A, 0x20, 0x00, 0x0A, 0x01, 0x00, 0x20, 0xF7 }));
}

// Uses the engine and the simulator without the transfer rig, receives one object each for two
// stores, then restarts the engine and compares what it loaded with what the instrument sent.
TEST (TransferInstrument, ReceivedObjectsSurviveTheCacheRoundTrip)
{
    HeadlessEngine link;
    SimulatedT4816Objects objects (link.instrument);
    objects.put (ObjectType::Setup, 4100, "Stage Setup", 9000);
    objects.put (ObjectType::FxChain, 4200, "Chain", 700);
    {
        auto& engine = *link.engine;
        // Hands the replies straight to the fifo, without their first byte, which the fifo does
        // not expect.
        objects.deliverTo = [&engine] (const SimulatedT4816Objects::Bytes& reply)
        { engine.objectSet.fifo.pushMessage (reply.data() + 1, reply.size() - 1); };
        for (int type : { ObjectType::Setup, ObjectType::FxChain })
        {
            engine.objectSet.fifo.startRangeTransfer (type, type == ObjectType::Setup ? 4100 : 4200,
                                                      type == ObjectType::Setup ? 4100 : 4200);
            // The fifo runs one transfer at a time, so the setup must be finished before the FX
            // chain is asked for.
            pumpUntil ([&] { return ! engine.objectSet.fifo.isActive(); });
        }
        // The callback holds a reference to the engine of this block, so it is taken away before
        // the restart puts another engine in its place.
        objects.deliverTo = nullptr;
    }
    auto& reopened = link.restart();
    EXPECT_EQ (reopened.objectSet.setupBank.store.objectBytesAt (4100), objects.storedForm (ObjectType::Setup, 4100));
    EXPECT_EQ (reopened.objectSet.fxChainBank.store.objectBytesAt (4200),
               objects.storedForm (ObjectType::FxChain, 4200));
}

// Receives the same three programs under each fault of the table, with a local copy already in the
// middle record. Each case states what that record holds afterwards, whether its neighbours
// arrived and how many requests it took.
TEST (TransferInstrument, EveryFaultOfTheLinkLeavesTheStoresRightAndTheRequestsBounded)
{
    enum Outcome
    {
        Received,  // the record holds the instrument's object
        LocalKept, // the record still holds the local copy
        Emptied    // the record is empty, as the instrument says it is
    };
    struct Case
    {
        const char* name;
        std::function<void (SimulatedT4816Objects::Faults&)> faults;
        // The middle record is the telling one, because it starts with local content: it can be
        // replaced, kept or emptied, and the three look different.
        Outcome target;        // what record 4097 holds afterwards
        bool neighboursArrive; // 4096 and 4098 are received whole
        // The nine for short info replies are three tries for each of three ids; the twelve for
        // short data replies are one info request and three tries at the first piece, again for
        // each id.
        int requests;          // requests on the wire (-1: only bounded)
    };
    // A clean run asks 3 + 4 + 5 times: objects of 3000, 5000 and 7000 bytes.
    const Case cases[] = {
        { "clean", [] (auto&) {}, Received, true, 12 },
        { "replies with command 5B", [] (auto& f) { f.replyCommand = 0x5B; }, Received, true, 12 },
        { "every reply twice", [] (auto& f) { f.duplicate = true; }, Received, true, 12 },
        { "edit data, Ack and op 04 around every reply", [] (auto& f) { f.unrelatedTraffic = true; }, Received, true,
          12 },
        { "one chunk too short, then right",
          [] (auto& f)
          {
              // The first piece comes 300 bytes short, once. It is asked for again and not patched
              // up, which makes 12 + 1 = 13 requests.
              f.chunkDelta = -300;
              f.chunkFaultsLeft = 1;
          },
          Received, true, 13 },
        { "chunks longer than asked for", [] (auto& f) { f.chunkDelta = 50; }, Received, true, 12 },
        // 3000, 5000 and 7000 bytes in pieces of 1000: 4 + 6 + 8 requests.
        { "shorter chunks than asked for, each as announced", [] (auto& f) { f.answerAtMost = 1000; }, Received, true,
          18 },
        { "shorter chunks with command 5B",
          [] (auto& f)
          {
              // With at most 700 bytes a reply, 3000 bytes take 5 reads, 5000 take 8 and 7000 take
              // 10. One info request on top of each gives the 6 + 9 + 11.
              f.answerAtMost = 700;
              f.replyCommand = 0x5B;
          },
          Received, true, 6 + 9 + 11 },
        { "shorter chunks announcing more than they carry",
          [] (auto& f)
          {
              // Here the announced length is one more than the bytes that came. A short piece is
              // accepted when it says so itself, but not when it contradicts itself, so none of
              // the three objects is stored.
              f.answerAtMost = 1000;
              f.lengthDelta = 1;
          },
          LocalKept, false, -1 },
        { "chunk length other than asked for", [] (auto& f) { f.lengthDelta = 3; }, LocalKept, false, -1 },
        { "objects smaller than announced", [] (auto& f) { f.sizeDelta = 100; }, LocalKept, false, -1 },
        { "short info replies", [] (auto& f) { f.shortInfoReply = true; }, LocalKept, false, 9 },
        { "short data replies", [] (auto& f) { f.shortDataReply = true; }, LocalKept, false, 12 },
        { "refused: being edited",
          [] (auto& f) {
              // A refusal is final for its id: 4097 costs a single request and the range goes on,
              // 3 + 1 + 5 = 9.
              f.refusals[{ ObjectType::Program, 4097 }] = 9;
          },
          LocalKept, true, 9 },
        { "refused: bad checksum",
          [] (auto& f) {
              // The count is again 9, so this refusal is not answered by asking once more either.
              f.refusals[{ ObjectType::Program, 4097 }] = 2;
          },
          LocalKept, true, 9 },
        { "refused: not found",
          [] (auto& f) {
              // The one refusal that changes the record. It means the instrument has no such
              // object, so the local copy is emptied to match; the others say nothing about the
              // content and leave it alone.
              f.refusals[{ ObjectType::Program, 4097 }] = 4;
          },
          Emptied, true, 9 },
    };
    // The whole table runs once for each way in which replies can reach the fifo, since the
    // outcome must not depend on the thread or path they come by.
    for (auto intake : { TransferRig::Intake::DirectFromThread, TransferRig::Intake::Engine })
    {
        SCOPED_TRACE (intake == TransferRig::Intake::Engine ? "through the engine's intake"
                                                            : "handed over from a thread");
        for (const auto& c : cases)
        {
            // A new rig for each case, so that no fault, stored object or recorded request carries
            // over to the next one.
            TransferRig rig (intake);
            rig.objects.put (ObjectType::Program, 4096, "Before", 3000);
            rig.objects.put (ObjectType::Program, 4097, "Target", 5000);
            rig.objects.put (ObjectType::Program, 4098, "After", 7000);
            // 300 equal bytes differ in both size and content from the 5020 the instrument would
            // deliver, so a kept copy cannot be mistaken for a received one.
            juce::MemoryBlock local (300);
            local.fillWith (0x41);
            ASSERT_TRUE (rig.programs().replaceObject (4097, local, nullptr, 0));
            c.faults (rig.objects.faults);

            rig.fifo().startRangeTransfer (ObjectType::Program, 4096, 4098);
            rig.runToEnd();
            // The records may be read only once the transfer is over, so a case that never ends
            // stops the test here.
            ASSERT_FALSE (rig.fifo().isActive()) << c.name;
            // A range counts as completed even when objects in it were refused or skipped; the
            // other end reasons are for a transfer that stopped early.
            EXPECT_EQ (rig.fifo().endReason, ObjectTransfer::EndReason::Completed) << c.name;

            const auto target = recordOf (rig.programs(), 4097);
            switch (c.target)
            {
            case Received:
                EXPECT_EQ (target, rig.objects.storedForm (ObjectType::Program, 4097)) << c.name;
                break;
            case LocalKept:
                EXPECT_EQ (target, local) << c.name;
                break;
            case Emptied:
                EXPECT_EQ (rig.programs().objectLength (4097), 0) << c.name;
                break;
            }
            for (int id : { 4096, 4098 })
            {
                if (c.neighboursArrive)
                    EXPECT_EQ (recordOf (rig.programs(), id), rig.objects.storedForm (ObjectType::Program, id))
                        << c.name << " " << id;
                else
                    EXPECT_EQ (rig.programs().objectLength (id), 0) << c.name << " " << id; // the empty factory slot
            }
            if (c.requests >= 0)
                EXPECT_EQ (rig.objects.requests().size(), (size_t) c.requests) << c.name;
            // The upper limit for all cases, also those without an exact number: the 12 requests
            // of a clean run, each tried as often as is allowed. A fault that made the transfer
            // ask forever would break it.
            EXPECT_LE (rig.objects.requests().size(), (size_t) (12 * ObjectTransfer::maxAttempts)) << c.name;
        }
    }
}

TEST (TransferInstrument, RepliesOfEitherCommandReachTheTransferThroughTheEnginesOwnPath)
{
    // Nobody sets the engine's transfer flag by hand: the product sets it while a transfer
    // runs, and the dispatcher routes 5A and 5B replies alike.
    for (int command : { 0x5A, 0x5B })
    {
        SCOPED_TRACE (command);
        // The engine's own intake is used here, because the flag decides whether its dispatcher
        // passes replies to the transfer at all.
        TransferRig rig (TransferRig::Intake::Engine);
        rig.objects.faults.replyCommand = command;
        rig.objects.put (ObjectType::Setup, 4097, "Single", 2100);
        rig.objects.put (ObjectType::Program, 4200, "Ranged", 300);
        EXPECT_FALSE (rig.engine().transferActive);

        // Asks for a single object by the code 0x0B, which stands for a setup here, as the record
        // checked below shows.
        rig.engine().requestObject (0x0B, 4097);
        // Checked before the message loop runs: the flag has to be up before the first reply can
        // come in, or that reply would not reach the transfer.
        EXPECT_TRUE (rig.engine().transferActive);
        rig.runToEnd();
        EXPECT_FALSE (rig.engine().transferActive);
        EXPECT_EQ (rig.fifo().endReason, ObjectTransfer::EndReason::Completed);
        EXPECT_EQ (recordOf (rig.storeOf (ObjectType::Setup), 4097), rig.objects.storedForm (ObjectType::Setup, 4097));

        // Nothing was put at 4201, so the range ends on an id the instrument does not have, and
        // the flag must still be cleared.
        rig.fifo().startRangeTransfer (ObjectType::Program, 4200, 4201);
        EXPECT_TRUE (rig.engine().transferActive);
        rig.runToEnd();
        EXPECT_FALSE (rig.engine().transferActive);
        EXPECT_EQ (recordOf (rig.programs(), 4200), rig.objects.storedForm (ObjectType::Program, 4200));

        // Cancelling clears the flag as well.
        rig.objects.faults.dropReplies = 1;
        // With its only reply dropped, the transfer is still waiting when it is cancelled, so it
        // is the cancelling that clears the flag and not a normal end.
        rig.fifo().startRangeTransfer (ObjectType::Program, 4200, 4200);
        EXPECT_TRUE (rig.engine().transferActive);
        rig.fifo().cancelTransfer();
        EXPECT_FALSE (rig.engine().transferActive);
    }
}

TEST (TransferInstrument, DestroyingTheEngineMidTransferLeavesNothingToReachItsStores)
{
    // Replies held back, then released after the engine is gone, and the message loop run
    // long enough for the mailbox's timer to have fired: nothing may touch the freed stores
    // (an address-sanitizer build reports any such access).
    for (bool fromOtherThread : { false, true })
    {
        // Built without the transfer rig, since the test has to destroy the engine while the
        // simulated instrument lives on.
        HeadlessEngine link;
        SimulatedT4816Objects objects (link.instrument);
        objects.put (ObjectType::Program, 4096, "Gone", 5000);
        objects.faults.holdReplies = 1;
        link.engine->objectSet.fifo.startRangeTransfer (ObjectType::Program, 4096, 4100);
        ASSERT_TRUE (link.engine->objectSet.fifo.isActive());
        // Makes the reply overdue before the engine goes, so a timer that outlived it would find a
        // timeout to act on and ask again.
        link.instrument.devices().advanceClock (ObjectTransfer::replyTimeoutMs);
        // The engine may also be destroyed on a thread other than the one running the message
        // loop. The join makes sure that it is gone before the replies are released.
        if (fromOtherThread)
            std::thread ([&link] { link.engine.reset(); }).join();
        else
            link.engine.reset();
        objects.releaseHeld();
        link.instrument.deliverReplies();
        // 250 ms are enough for two rounds of the mailbox's 100 ms timer.
        pumpUntil ([] { return false; }, 250);
        // Only the request from before the destruction; a second one would mean that something of
        // the transfer was still running.
        EXPECT_EQ (objects.requests().size(), 1u);
    }
}

TEST (TransferInstrument, RepliesSplitAcrossInputCallbacksArriveWhole)
{
    TransferRig rig (TransferRig::Intake::Engine);
    rig.objects.put (ObjectType::FxChain, 4096, "Split", 4500);
    // The reply is cut after these byte counts. The first cuts fall near its start and the later
    // ones within the data, so the engine has to join the parts again wherever they break.
    rig.objects.faults.splitAt = { 3, 9, 40, 700, 2000 };
    rig.fifo().startRangeTransfer (ObjectType::FxChain, 4096, 4096);
    rig.runToEnd();
    EXPECT_EQ (recordOf (rig.storeOf (ObjectType::FxChain), 4096), rig.objects.storedForm (ObjectType::FxChain, 4096));
    // One info request and three reads, 2048 + 2048 + 404 bytes. A reply lost through the
    // splitting would have been asked for again and raised the count.
    EXPECT_EQ (rig.objects.requests().size(), 4u);
}

TEST (TransferInstrument, ASilentInstrumentIsAskedAgainAndTheTransferEndsCleanly)
{
    TransferRig rig;
    rig.objects.put (ObjectType::Program, 4096, "Lost", 3000);
    const auto before = recordOf (rig.programs(), 4096);
    rig.objects.faults.dropReplies = 100;

    rig.fifo().startRangeTransfer (ObjectType::Program, 4096, 4100);
    ASSERT_EQ (rig.objects.requests().size(), 1u);
    // One millisecond short of the timeout nothing is repeated; the next silence of 1 ms completes
    // it and brings the second request.
    rig.silence (ObjectTransfer::replyTimeoutMs - 1);
    EXPECT_EQ (rig.objects.requests().size(), 1u);
    rig.silence (1);
    EXPECT_EQ (rig.objects.requests().size(), 2u);
    // More silences than there are attempts left, to show that the count stops at the limit and
    // stays there.
    for (int i = 0; i < 5; ++i)
        rig.silence (ObjectTransfer::replyTimeoutMs);

    // All attempts go to the first id. When they are used up the transfer ends; it does not try
    // 4097 to 4100, which the same silent instrument would not answer either.
    EXPECT_EQ (rig.objects.requests(),
               std::vector<Request> ((size_t) ObjectTransfer::maxAttempts, info (ObjectType::Program, 4096)));
    EXPECT_FALSE (rig.fifo().isActive());
    EXPECT_EQ (rig.fifo().endReason, ObjectTransfer::EndReason::NoReply);
    EXPECT_EQ (recordOf (rig.programs(), 4096), before);
}

TEST (TransferInstrument, TheMailboxsOwnTimerNoticesTheSilence)
{
    // Without anyone calling checkTimeout: the mailbox's 100 ms timer looks at the clock.
    TransferRig rig;
    rig.objects.faults.dropReplies = 1;
    rig.objects.put (ObjectType::Program, 4096, "Timer", 10);
    rig.fifo().startRangeTransfer (ObjectType::Program, 4096, 4096);
    // Only the simulated clock is moved. The timer itself runs in the message loop, so the timeout
    // is noticed while runToEnd waits.
    rig.link.instrument.devices().advanceClock (ObjectTransfer::replyTimeoutMs);
    rig.runToEnd();
    // The first request went unanswered, the second was the timer's doing, and a single read then
    // fetches the 10 bytes.
    EXPECT_EQ (rig.objects.requests(),
               (std::vector<Request> { info (ObjectType::Program, 4096), info (ObjectType::Program, 4096),
                                       read (ObjectType::Program, 4096, 0, 10) }));
    EXPECT_EQ (recordOf (rig.programs(), 4096), rig.objects.storedForm (ObjectType::Program, 4096));
}

TEST (TransferInstrument, ALateReplyIsTakenOnceAndItsRepeatIgnored)
{
    TransferRig rig;
    rig.objects.put (ObjectType::Program, 4096, "Late", 2500);
    rig.objects.faults.holdReplies = 1; // the first InfoRequest is answered late

    rig.fifo().startRangeTransfer (ObjectType::Program, 4096, 4096);
    rig.silence (ObjectTransfer::replyTimeoutMs); // asks again; this one is answered at once...
    rig.objects.releaseHeld();                    // ...and then the late answer turns up too
    rig.runToEnd();

    // The second info reply comes when the size is already known and must not start the reading
    // over: each offset is asked for once, 2048 and then 452 bytes.
    EXPECT_EQ (rig.objects.requests(),
               (std::vector<Request> { info (ObjectType::Program, 4096), info (ObjectType::Program, 4096),
                                       read (ObjectType::Program, 4096, 0, 2048),
                                       read (ObjectType::Program, 4096, 2048, 452) }));
    EXPECT_EQ (recordOf (rig.programs(), 4096), rig.objects.storedForm (ObjectType::Program, 4096));
}

TEST (TransferInstrument, UnsolicitedRepliesAndRepliesAfterCancelStoreNothing)
{
    TransferRig rig;
    const auto before = recordOf (rig.programs(), 12);
    // Sends an object nobody asked for. No transfer is running, so it must neither be stored nor
    // cause a request.
    rig.objects.sendUnsolicited (ObjectType::Program, 12, "Intruder", SimulatedT4816Objects::patternBody (400, 1));
    pumpUntil ([] { return false; }, 30);
    EXPECT_TRUE (rig.objects.requests().empty());
    EXPECT_EQ (recordOf (rig.programs(), 12), before);

    rig.objects.put (ObjectType::Program, 4096, "Cancelled", 3000);
    rig.objects.faults.holdReplies = 1;
    const auto local = recordOf (rig.programs(), 4096);
    // The transfer is cancelled while its first reply is still held, so the reply released
    // afterwards belongs to a transfer that no longer exists.
    rig.fifo().startRangeTransfer (ObjectType::Program, 4096, 4096);
    rig.fifo().cancelTransfer();
    rig.objects.releaseHeld();
    // The type, id and content are the ones just asked for. That they match must not be enough
    // once the transfer is cancelled.
    rig.objects.sendUnsolicited (ObjectType::Program, 4096, "Cancelled",
                                 rig.objects.bodyOf (ObjectType::Program, 4096));
    pumpUntil ([] { return false; }, 30);
    EXPECT_EQ (rig.objects.requests().size(), 1u);
    EXPECT_EQ (recordOf (rig.programs(), 4096), local);
}

TEST (TransferInstrument, SizeZeroAndTheDroppedTypes)
{
    TransferRig rig;
    rig.objects.put (ObjectType::Setup, 4096, "Empty", 0);
    rig.objects.put (ObjectType::Setup, 4097, "Next", 100);
    rig.fifo().startRangeTransfer (ObjectType::Setup, 4096, 4097);
    rig.runToEnd();
    // A size of zero needs no read request; the transfer goes straight on to 4097.
    EXPECT_EQ (rig.objects.requests(),
               (std::vector<Request> { info (ObjectType::Setup, 4096), info (ObjectType::Setup, 4097),
                                       read (ObjectType::Setup, 4097, 0, 100) }));
    EXPECT_EQ (rig.storeOf (ObjectType::Setup).objectLength (4096), 20); // the name, no body
    EXPECT_EQ (recordOf (rig.storeOf (ObjectType::Setup), 4097), rig.objects.storedForm (ObjectType::Setup, 4097));

    // FX presets have no store: read, then dropped.
    rig.objects.clearRequests();
    rig.objects.put (ObjectType::FxPreset, 5, "Preset", 50);
    rig.fifo().startRangeTransfer (ObjectType::FxPreset, 5, 5);
    rig.runToEnd();
    EXPECT_EQ (rig.objects.requests(),
               (std::vector<Request> { info (ObjectType::FxPreset, 5), read (ObjectType::FxPreset, 5, 0, 50) }));
    // The preset is fetched in full and only then found to have no store; it is counted as
    // dropped, so the account of the range still covers its id.
    EXPECT_EQ (rig.fifo().counts.dropped, 1);
}

// One object asked for through the engine takes the same course as an id in a range: the size
// first, then 2048 + 52 bytes. Only the transfer mode tells them apart.
TEST (TransferInstrument, ASingleObjectRequestReceivesOneObject)
{
    TransferRig rig;
    rig.objects.put (ObjectType::Setup, 4097, "One", 2100);
    rig.engine().requestObject (0x0B, 4097);
    rig.runToEnd();
    const auto wire = rig.link.instrument.receivedBytes();
    ASSERT_FALSE (wire.empty());
    EXPECT_EQ (rig.objects.requests(),
               (std::vector<Request> { info (ObjectType::Setup, 4097), read (ObjectType::Setup, 4097, 0, 2048),
                                       read (ObjectType::Setup, 4097, 2048, 52) }));
    EXPECT_EQ (recordOf (rig.storeOf (ObjectType::Setup), 4097), rig.objects.storedForm (ObjectType::Setup, 4097));
    EXPECT_EQ (rig.fifo().transferMode, TransferMode::SingleObjectTransfer);
}

TEST (TransferInstrument, AnInstrumentLackingTheIdsEmptiesUserCopiesButNeverTheFactoryLibrary)
{
    // The instrument holds nothing: every id of the range is answered "not found". Ids 2040 to
    // 2047 lie in the factory library (at least 2047 holds a program); 2048 to 2051 are user
    // ids, two of them holding programs received earlier.
    constexpr int first = 2040, last = 2051;
    struct Expect
    {
        int id;
        // True only for an id up to 2047 whose record holds something. An empty slot inside the
        // factory range has nothing to protect and is expected to stay empty.
        bool factory;
        juce::MemoryBlock before;
    };
    std::vector<Expect> ids;
    juce::StringArray factoryNames;
    {
        TransferRig rig (TransferRig::Intake::Engine);
        for (int id : { 2049, 2050 })
        {
            juce::MemoryBlock received (400);
            // Only the low byte of the id is kept, 1 for 2049 and 2 for 2050, so the two user
            // programs differ.
            received.fillWith ((juce::uint8) id);
            ASSERT_TRUE (rig.programs().replaceObject (id, received, nullptr, 0));
        }
        // The records are noted after the user programs went in and before the transfer, as the
        // state the instrument's answers are applied to.
        for (int id = first; id <= last; ++id)
        {
            const auto bytes = recordOf (rig.programs(), id);
            ids.push_back ({ id, id <= 2047 && ! bytes.isEmpty(), bytes });
            if (ids.back().factory)
                factoryNames.add (rig.programs().objectName (id));
        }
        // Index 7 is id 2040 + 7 = 2047. Without at least one factory program in the range, the
        // test could not show that any was spared.
        ASSERT_TRUE (ids[7].factory) << "the factory library holds program 2047";

        rig.fifo().startRangeTransfer (ObjectType::Program, first, last);
        rig.runToEnd();
        ASSERT_EQ (rig.fifo().endReason, ObjectTransfer::EndReason::Completed);

        for (const auto& e : ids)
        {
            SCOPED_TRACE (e.id);
            if (e.factory)
                EXPECT_EQ (recordOf (rig.programs(), e.id), e.before) << "a factory program stays";
            else
                EXPECT_EQ (rig.programs().objectLength (e.id), 0) << "the user copy mirrors the instrument";
        }

        // The account says both: what was emptied here and what the library kept.
        const auto& fifo = rig.fifo();
        // The first line of the account holds the totals; the lines after it name the ids.
        const auto lines = juce::StringArray::fromLines (fifo.summaryText());
        EXPECT_TRUE (lines[0].contains (juce::String (factoryNames.size()) +
                                        " kept from the factory library (not on the instrument)"))
            << lines[0];
        EXPECT_TRUE (lines[0].contains ("erased (not on the instrument)")) << lines[0];
        // The whole run of user ids is named, also 2048 and 2051, where the test itself stored
        // nothing.
        EXPECT_TRUE (lines.contains ("Emptied here (not on the instrument): 2048-2051")) << fifo.summaryText();
        EXPECT_TRUE (fifo.accountHasDetails());

        rig.link.restart();
        // After a restart the editor still names every factory program.
        auto& store = rig.link.engine->objectSet.programBank.store;
        juce::StringArray namesAfter;
        for (const auto& e : ids)
            if (e.factory)
                namesAfter.add (store.objectName (e.id));
        EXPECT_EQ (namesAfter, factoryNames);
        // The emptying lasts as well: the program once held at 2049 does not come back from the
        // disk.
        EXPECT_EQ (store.objectLength (2049), 0);
    }
}
