// The transfer's state machine driven without any device: a small responder answers the
// requests it sends, and the tests look at the requests on the wire and the stores.

#include "objects/ObjectType.h"
#include "objects/SysexPacking.h"
#include "objects/transfer/ObjectTransfer.h"
#include "support/MakerMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace
{
using Bytes = MakerMessages::Bytes;
using MakerMessages::dataReply;
using MakerMessages::infoReply;
using MakerMessages::nack;
using MakerMessages::transferHead;
using MakerMessages::withoutF0;

// Fills a block with a pattern a test can rebuild: byte i is (i * 31 + seed * 7) mod 256, so seed
// 1 gives 7, 38, 69 and so on. The pattern repeats after 256 bytes, and seeds 256 apart give the
// same bytes. Size 0 gives an empty block.
juce::MemoryBlock objectBytes (int size, int seed)
{
    juce::MemoryBlock block ((size_t) size);
    for (int i = 0; i < size; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) ((i * 31 + seed * 7) & 0xff);
    return block;
}

// One decoded request, compared field by field. An InfoRequest has no offset or length on the
// wire, so readRequest and info() both leave those at 0; otherwise equal InfoRequests would not
// compare equal.
struct Request
{
    int op, type, id, offset, length;
    bool operator== (const Request& o) const
    {
        return op == o.op && type == o.type && id == o.id && offset == o.offset && length == o.length;
    }
};

// Lets GoogleTest print readable requests when a comparison fails, also inside a
// std::vector<Request>. It has to stay in the same namespace as Request to be found there.
std::ostream& operator<< (std::ostream& os, const Request& r)
{
    return os << "{op " << r.op << " type " << r.type << " id " << r.id << " offset " << r.offset << " length "
              << r.length << "}";
}

// Decodes a buffer as the transfer hands it to the sender. Numbers are groups of 7 bits with the
// low group first: 7F 3F is 127 + 63 * 128 = 8191, and 00 10 00 is 16 * 128 = 2048. The size is
// not checked, so the buffer must hold at least 11 bytes, or 17 for operation 0x00.
Request readRequest (const juce::MemoryBlock& senderBuffer)
{
    const auto* b = static_cast<const juce::uint8*> (senderBuffer.getData());
    Request r { b[5], b[7] | (b[8] << 7), b[9] | (b[10] << 7), 0, 0 };
    // Operation 0x00 is ReadData, the one request whose offset and length are decoded, three bytes
    // each; all others keep the zeros set above.
    if (r.op == 0x00)
    {
        r.offset = b[11] | (b[12] << 7) | (b[13] << 14);
        r.length = b[14] | (b[15] << 7) | (b[16] << 14);
    }
    return r;
}

// Builds the expected InfoRequest (operation 0x20) for comparison with what readRequest finds on
// the wire.
Request info (int type, int id)
{
    return { 0x20, type, id, 0, 0 };
}
// Builds the expected ReadData request (operation 0x00); offset and length count bytes of the
// unpacked object.
Request read (int type, int id, int offset, int length)
{
    return { 0x00, type, id, offset, length };
}

/** The transfer with fakes around it, and a responder with an object table that answers each
    request at once unless a test takes over. */
struct Rig
{
    // The time the transfer sees through its link. It moves only when a test changes it, so
    // time-outs can be tested to the millisecond without sleeping.
    juce::uint32 clock = 1000;
    // All buffers the transfer has sent, oldest first, repeats included. Nothing is taken out,
    // because answered is an index into it.
    std::vector<juce::MemoryBlock> wire;
    // A missing key means nothing was stored, erased or looked up through at(); an empty block is
    // what an erase leaves behind.
    std::map<std::pair<int, int>, juce::MemoryBlock> stores; // (type, id) -> stored bytes
    std::vector<std::pair<int, int>> erased;
    // The instrument's side: (type, id) -> name and body. An id without an entry is answered with
    // a Nack "object not found".
    std::map<std::pair<int, int>, std::pair<juce::String, juce::MemoryBlock>> instrument;
    std::map<std::pair<int, int>, int> refusals; // (type, id) -> Nack code
    bool autoAnswer = true;
    // Gets the request and its regular replies, and returns what is delivered in their place. It
    // can therefore change, repeat, add or drop replies without changing the responder.
    std::function<std::vector<Bytes> (const Request&, std::vector<Bytes>)> distort;
    int endedCalls = 0;
    // Index in wire of the next request run() will answer. Replies given through feed() do not
    // move it, so a test that answers by hand first and calls run() later must set it itself.
    size_t answered = 0;

    // The callbacks hold this rig's address and work on its members, so a rig has to stay where it
    // was built and must not be copied or moved.
    ObjectTransfer transfer { TransferLink {
        [this] (const juce::MemoryBlock& b) { wire.push_back (b); },
        [this] (int type, int id, const juce::MemoryBlock& body, const juce::MemoryBlock& head)
        {
            // Programs, setups and FX chains have stores with records 1..8192.
            if ((type != ObjectType::Program && type != ObjectType::Setup && type != ObjectType::FxChain &&
                 type != ObjectType::Algorithm) ||
                id < 1 || id > 8192)
                return false;
            // The name block goes in front of the body, the layout expectedStored() rebuilds. The
            // false returned above for an object without a record is what the transfer counts as
            // dropped.
            juce::MemoryBlock stored (head);
            stored.append (body.getData(), body.getSize());
            stores[{ type, id }] = stored;
            return true;
        },
        [this] (int type, int id)
        {
            // The call is noted as well as carried out: an emptied record has size 0, as has one
            // that at() has just created, so the list is the clear proof that an erase took place.
            erased.push_back ({ type, id });
            stores[{ type, id }] = {};
        },
        [this] { return clock; },
        {},
        {},
        [this] { return requestWaiting; } } };
    /** The last request still waits on its way out, behind other sends. */
    bool requestWaiting = false;

    Rig()
    {
        // Counts the transfer's own endings. Tests expect 1 after a completed or timed-out run and
        // 0 after cancel().
        transfer.onEnded = [this] { ++endedCalls; };
    }

    // Puts an object on the simulated instrument, replacing one with the same type and id. The id
    // is the seed of the contents, so neighbouring objects differ and a body stored under the
    // wrong id shows up; the type plays no part in the bytes.
    void put (int type, int id, int size, const juce::String& name = "Object")
    {
        instrument[{ type, id }] = { name, objectBytes (size, id) };
    }

    // Makes the instrument's reply to one request without delivering it or moving answered, so
    // tests can also call it to get a regular reply and feed it when they like. Each branch adds
    // exactly one reply, which is why the distort functions may use replies.front().
    std::vector<Bytes> answer (const Request& r)
    {
        std::vector<Bytes> replies;
        const auto key = std::make_pair (r.type, r.id);
        // A refusal is looked up before the object itself, so an id can be refused although the
        // instrument holds it.
        if (refusals.count (key))
            replies.push_back (nack (r.type, r.id, refusals[key]));
        else if (! instrument.count (key))
            replies.push_back (nack (r.type, r.id, NackCode::ObjectNotFound));
        else if (r.op == 0x20)
            replies.push_back (infoReply (r.type, r.id, (int) instrument[key].second.getSize(), instrument[key].first));
        else
        {
            const auto& data = instrument[key].second;
            // Limits the chunk to what the object still has: 5000 bytes read at 4096 with length
            // 2048 gives 904. An offset past the end gives a negative rest and so an empty chunk,
            // while the reply still announces the length asked for.
            const int available = juce::jlimit (0, r.length, (int) data.getSize() - r.offset);
            juce::MemoryBlock chunk;
            if (available > 0)
                chunk.append (static_cast<const char*> (data.getData()) + r.offset, (size_t) available);
            replies.push_back (dataReply (r.type, r.id, r.offset, r.length, chunk));
        }
        return distort ? distort (r, replies) : replies;
    }

    /** Answers every request not answered yet, including those the answers cause. */
    void run()
    {
        // Handling a reply can make the transfer send its next request at once, which lands in
        // wire during the loop. The size is therefore read anew on each pass, and the loop ends
        // when a reply causes no further request. No time passes here, so a request that gets no
        // reply stays open until the test calls tick().
        while (autoAnswer && answered < wire.size())
        {
            // The request is decoded into a copy and the index moved on before any reply is handed
            // over, because wire may grow and move its buffers while the replies are handled.
            const auto r = readRequest (wire[answered++]);
            for (auto& reply : answer (r))
                transfer.handleTransferMessage (withoutF0 (reply));
        }
    }

    // Hands over one message exactly as given, whatever autoAnswer says. Messages are written with
    // their F0, so byte positions in the tests count it as byte 0.
    void feed (const Bytes& message) { transfer.handleTransferMessage (withoutF0 (message)); }

    // Everything sent so far in order, repeats included, so comparing the whole list also proves
    // that nothing extra was asked for.
    std::vector<Request> requests() const
    {
        std::vector<Request> out;
        for (auto& b : wire)
            out.push_back (readRequest (b));
        return out;
    }

    // Creates an empty record if there is none. Use stores.count() or stores.empty() to learn
    // whether a record exists, and do so before calling this for the same object.
    juce::MemoryBlock& at (int type, int id) { return stores[{ type, id }]; }

    // What a complete transfer must leave in the store: the name padded with spaces to 20 bytes
    // and then the body, or the body alone for an algorithm. "Grand 4096" has 10 characters and
    // gets 10 spaces. The object must have been put on the instrument first, since at() throws for
    // a missing key.
    juce::MemoryBlock expectedStored (int type, int id) const
    {
        const auto& [name, body] = instrument.at ({ type, id });
        juce::MemoryBlock stored;
        if (type != ObjectType::Algorithm)
        {
            auto padded = name.paddedRight (' ', 20);
            stored.append (padded.toRawUTF8(), 20);
        }
        stored.append (body.getData(), body.getSize());
        return stored;
    }
};
} // namespace

// Compares whole buffers byte by byte. The other tests look at requests through readRequest, which
// ignores the bytes it does not decode, such as the command byte and the closing F7.
TEST (TransferRequests, TheRequestsLeaveAsSenderBuffersOfTheInstrumentsLayout)
{
    // Buffers carry 4 placeholders; the engine's sender puts F0 07 46 02 dd in front of byte 4.
    Rig rig;
    rig.autoAnswer = false;
    rig.transfer.startRange (ObjectType::Setup, 8191, 8191);
    // Announcing 4096 bytes brings the read at offset 0, and the full first chunk brings the read
    // at 2048; together with the InfoRequest that makes three buffers.
    rig.feed (infoReply (ObjectType::Setup, 8191, 4096, "Big"));
    rig.feed (dataReply (ObjectType::Setup, 8191, 0, 2048, objectBytes (2048, 1)));
    ASSERT_EQ (rig.wire.size(), 3u);
    auto bytesOf = [] (const juce::MemoryBlock& b)
    {
        return Bytes (static_cast<const juce::uint8*> (b.getData()),
                      static_cast<const juce::uint8*> (b.getData()) + b.getSize());
    };
    // Id 8191 needs both 7-bit groups: 7F 3F is 127 + 63 * 128. The type, 1B 01, is split in the
    // same way.
    EXPECT_EQ (bytesOf (rig.wire[0]), (Bytes { 0, 0, 0, 0, 0x5A, 0x20, 0x00, 0x1B, 0x01, 0x7F, 0x3F, 0xF7 }));
    // The second ReadData: offset and length are both 2048, sent as 00 10 00, because 16 * 128 =
    // 2048.
    EXPECT_EQ (bytesOf (rig.wire[2]), (Bytes { 0, 0, 0, 0, 0x5A, 0x00, 0x00, 0x1B, 0x01, 0x7F, 0x3F, 0x00, 0x10, 0x00,
                                               0x00, 0x10, 0x00, 0xF7 }));
}

// The plain run from start to end: 5000 bytes are 2048 + 2048 + 904, so each program takes one
// InfoRequest and three reads, 12 requests in all.
TEST (TransferRange, ThreeProgramsOf5000BytesAreReadInThreeChunksEachAndStoredWithTheirNames)
{
    Rig rig;
    for (int id = 4096; id <= 4098; ++id)
        rig.put (ObjectType::Program, id, 5000, "Grand " + juce::String (id));

    rig.transfer.startRange (ObjectType::Program, 4096, 4098);
    rig.run();

    // The exact order matters: the next object is asked about only after the last chunk of the one
    // before, so a single request is outstanding at a time.
    std::vector<Request> expected;
    for (int id = 4096; id <= 4098; ++id)
    {
        expected.push_back (info (ObjectType::Program, id));
        expected.push_back (read (ObjectType::Program, id, 0, 2048));
        expected.push_back (read (ObjectType::Program, id, 2048, 2048));
        expected.push_back (read (ObjectType::Program, id, 4096, 904));
    }
    EXPECT_EQ (rig.requests(), expected);
    for (int id = 4096; id <= 4098; ++id)
    {
        // 20 bytes of name plus 5000 of body. The size is asserted first so that a wrong length
        // shows as a number.
        ASSERT_EQ (rig.at (ObjectType::Program, id).getSize(), 5020u);
        EXPECT_EQ (rig.at (ObjectType::Program, id), rig.expectedStored (ObjectType::Program, id)) << id;
    }
    EXPECT_FALSE (rig.transfer.isActive());
    EXPECT_EQ (rig.transfer.endReason, ObjectTransfer::EndReason::Completed);
    // currentId goes back to 0 once the transfer has ended.
    EXPECT_EQ (rig.transfer.currentId, 0);
    EXPECT_EQ (rig.endedCalls, 1);
    EXPECT_EQ (rig.transfer.counts.stored, 3);
}

// Sizes on both sides of the 2048-byte chunk limit. The last read asks for just the rest (2049
// gives 2048 + 1), and a size that is an exact multiple must not bring an extra read of length 0.
TEST (TransferRange, ChunkRequestsFollowTheAnnouncedSize)
{
    struct Case
    {
        const char* name;
        int size;
        std::vector<Request> reads;
    };
    const Case cases[] = {
        { "one byte", 1, { read (ObjectType::Setup, 7, 0, 1) } },
        { "exactly one chunk", 2048, { read (ObjectType::Setup, 7, 0, 2048) } },
        { "one byte over a chunk",
          2049,
          { read (ObjectType::Setup, 7, 0, 2048), read (ObjectType::Setup, 7, 2048, 1) } },
        { "two whole chunks", 4096, { read (ObjectType::Setup, 7, 0, 2048), read (ObjectType::Setup, 7, 2048, 2048) } },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.put (ObjectType::Setup, 7, c.size);
        rig.transfer.startRange (ObjectType::Setup, 7, 7);
        rig.run();
        auto expected = c.reads;
        expected.insert (expected.begin(), info (ObjectType::Setup, 7));
        EXPECT_EQ (rig.requests(), expected) << c.name;
        EXPECT_EQ (rig.at (ObjectType::Setup, 7), rig.expectedStored (ObjectType::Setup, 7)) << c.name;
    }
}

TEST (TransferRange, AnObjectAnnouncedWithSizeZeroIsStoredEmptyAndTheRangeGoesOn)
{
    Rig rig;
    rig.put (ObjectType::Program, 10, 0, "Empty");
    rig.put (ObjectType::Program, 11, 300, "After");
    // Set before the run so that the test can tell replacing from keeping: the 500 old bytes must
    // give way to the 20-byte name block.
    rig.at (ObjectType::Program, 10) = objectBytes (500, 1); // an older local copy

    rig.transfer.startRange (ObjectType::Program, 10, 11);
    rig.run();

    // There is no read for id 10: with size 0 the InfoReply already completes the object, and
    // waiting for data would hold up the range.
    EXPECT_EQ (rig.requests(), (std::vector<Request> { info (ObjectType::Program, 10), info (ObjectType::Program, 11),
                                                       read (ObjectType::Program, 11, 0, 300) }));
    EXPECT_EQ (rig.at (ObjectType::Program, 10),
               rig.expectedStored (ObjectType::Program, 10)); // the name block, no body
    EXPECT_EQ (rig.at (ObjectType::Program, 11), rig.expectedStored (ObjectType::Program, 11));
    EXPECT_EQ (rig.transfer.endReason, ObjectTransfer::EndReason::Completed);
}

// Both objects have the same 100 bytes, as both have id 3, so the stored sizes differ by the name
// block alone: 100 against 120. Using one rig for both also shows that a transfer can be started
// again after it has completed.
TEST (TransferRange, AlgorithmsAreStoredWithoutTheNameBlockAndSetupsWithIt)
{
    Rig rig;
    rig.put (ObjectType::Algorithm, 3, 100, "Alg");
    rig.put (ObjectType::Setup, 3, 100, "Setup");
    rig.transfer.startRange (ObjectType::Algorithm, 3, 3);
    rig.run();
    rig.transfer.startRange (ObjectType::Setup, 3, 3);
    rig.run();
    EXPECT_EQ (rig.at (ObjectType::Algorithm, 3).getSize(), 100u);
    EXPECT_EQ (rig.at (ObjectType::Algorithm, 3), rig.expectedStored (ObjectType::Algorithm, 3));
    EXPECT_EQ (rig.at (ObjectType::Setup, 3).getSize(), 120u);
    EXPECT_EQ (rig.at (ObjectType::Setup, 3), rig.expectedStored (ObjectType::Setup, 3));
}

TEST (TransferRange, NameBytesOutsideThePrintableRangeReadAsSpaces)
{
    Rig rig;
    rig.transfer.startRange (ObjectType::Program, 1, 1);
    // Size 0, so no data has to follow. The name starts at byte 16 of the message, counted with
    // the F0, and is overwritten by hand below.
    auto reply = infoReply (ObjectType::Program, 1, 0, "");
    reply[16] = 'A';
    reply[17] = 0x13; // below 0x14
    reply[18] = 0x14;
    reply[19] = 'z';
    reply.resize (21); // ends early: the rest of the name is padded
    reply[20] = 0xF7;
    rig.feed (reply);
    // The block has its full 20 bytes although the message carried four name bytes; the missing 16
    // are filled with spaces.
    EXPECT_EQ (rig.transfer.nameBlock.getSize(), 20u);
    const auto* name = static_cast<const juce::uint8*> (rig.transfer.nameBlock.getData());
    EXPECT_EQ (name[0], 'A');
    EXPECT_EQ (name[1], ' ');
    // 0x14 is the lowest value kept as it is, while 0x13 just before it became a space.
    EXPECT_EQ (name[2], 0x14);
    EXPECT_EQ (name[3], 'z');
    for (int i = 4; i < 20; ++i)
        EXPECT_EQ (name[i], ' ') << i;
}

// Runs five ids with the middle one, 4097, refused in different ways. "Not found" means the
// instrument has no such object, so the local copy is emptied to match; the other refusals say
// nothing of the kind, and the copy must stay.
TEST (TransferNack, OnlyNotFoundErasesTheLocalCopyAndEveryRefusalMovesOn)
{
    struct Case
    {
        const char* name;
        int code; // -1: a Nack that carries no code
        bool erased;
    };
    const Case cases[] = {
        { "object not found", NackCode::ObjectNotFound, true },
        { "being edited", NackCode::ObjectBeingEdited, false },
        { "bad checksum", NackCode::BadChecksum, false },
        { "no memory", NackCode::NoMemToProcess, false },
        { "no code", -1, false },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        for (int id = 4096; id <= 4100; ++id)
            rig.put (ObjectType::Program, id, 50);
        rig.refusals[{ ObjectType::Program, 4097 }] = c.code;
        // 77 bytes with another seed, unlike the instrument's 50-byte object, so a kept copy
        // cannot be mistaken for a newly stored one.
        const auto localCopy = objectBytes (77, 3);
        rig.at (ObjectType::Program, 4097) = localCopy;

        rig.transfer.startRange (ObjectType::Program, 4096, 4100);
        rig.run();

        const auto reqs = rig.requests();
        // The refused id is followed straight by the next InfoRequest.
        auto it = std::find (reqs.begin(), reqs.end(), info (ObjectType::Program, 4097));
        ASSERT_NE (it, reqs.end()) << c.name;
        // Looking one past the match is fine because the range goes on to 4100. It also proves
        // that a refused request is not repeated.
        EXPECT_EQ (*(it + 1), info (ObjectType::Program, 4098)) << c.name;
        if (c.erased)
            EXPECT_EQ (rig.at (ObjectType::Program, 4097).getSize(), 0u) << c.name;
        else
        {
            // A kept copy may be out of date, so the problem text has to name the id and say that
            // the copy was kept.
            EXPECT_EQ (rig.at (ObjectType::Program, 4097), localCopy) << c.name;
            EXPECT_TRUE (rig.transfer.problemText.contains ("4097")) << c.name;
            EXPECT_TRUE (rig.transfer.problemText.contains ("kept")) << c.name;
        }
        // The last id of the range arrives complete, and the run counts as Completed in spite of
        // the refusal.
        EXPECT_EQ (rig.at (ObjectType::Program, 4100), rig.expectedStored (ObjectType::Program, 4100)) << c.name;
        EXPECT_EQ (rig.transfer.endReason, ObjectTransfer::EndReason::Completed) << c.name;
    }
}

// A Nack "not found" empties a record, so a stray one could destroy local data. It must match a
// running transfer as well as the type and the id of the outstanding request.
TEST (TransferNack, ANackWhileIdleOrForAnotherObjectChangesNothing)
{
    Rig rig;
    rig.at (ObjectType::Program, 5) = objectBytes (40, 5);
    rig.feed (nack (ObjectType::Program, 5, NackCode::ObjectNotFound));
    EXPECT_TRUE (rig.erased.empty());

    rig.autoAnswer = false;
    rig.transfer.startRange (ObjectType::Program, 5, 6);
    rig.feed (nack (ObjectType::Program, 6, NackCode::ObjectNotFound)); // not the outstanding id
    rig.feed (nack (ObjectType::FxChain, 5, NackCode::ObjectNotFound)); // not the outstanding type
    EXPECT_TRUE (rig.erased.empty());
    EXPECT_EQ (rig.transfer.currentId, 5);
    EXPECT_EQ (rig.wire.size(), 1u);
}

TEST (TransferNack, OnlyANackNamingTheOutstandingRequestIsTaken)
{
    // Stray refusals that name no object (a bare 8-byte Nack, one cut inside its id) and
    // refusals of other objects, while an InfoRequest and then a ReadData wait: none of them
    // skips or erases the object; the matching one does.
    const Bytes strays[] = {
        { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x5A, 0x03, 0xF7 },
        { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x5B, 0x03, 0x00, 0x01, 0xF7 },
        { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x5A, 0x03, 0x00, 0x01, 0x00, 0x00, 0xF7 },
        nack (ObjectType::Program, 4097, NackCode::ObjectNotFound),
        nack (ObjectType::Setup, 4096, NackCode::ObjectNotFound),
    };
    // The second pass feeds an InfoReply first, so the outstanding request is a ReadData and sent
    // is 2 in place of 1.
    for (bool whileReading : { false, true })
    {
        Rig rig;
        rig.autoAnswer = false;
        rig.at (ObjectType::Program, 4096) = objectBytes (40, 1);
        rig.transfer.startRange (ObjectType::Program, 4096, 4097);
        if (whileReading)
            rig.feed (infoReply (ObjectType::Program, 4096, 3000, "Wanted"));
        const auto sent = rig.wire.size();
        for (const auto& stray : strays)
            rig.feed (stray);
        EXPECT_EQ (rig.wire.size(), sent) << whileReading;
        EXPECT_EQ (rig.transfer.currentId, 4096) << whileReading;
        EXPECT_EQ (rig.at (ObjectType::Program, 4096), objectBytes (40, 1)) << whileReading;
        EXPECT_EQ (rig.transfer.counts.refused, 0) << whileReading;

        // The matching refusal counts in both states. While reading it also ends an object whose
        // InfoReply had already been accepted.
        rig.feed (nack (ObjectType::Program, 4096, NackCode::ObjectNotFound));
        EXPECT_EQ (rig.transfer.currentId, 4097) << whileReading;
        EXPECT_EQ (rig.at (ObjectType::Program, 4096).getSize(), 0u) << whileReading;
        EXPECT_EQ (rig.requests().back(), info (ObjectType::Program, 4097)) << whileReading;
    }
}

// Brings each way an object can fail to be stored into one range and checks the text made from it.
// Neighbouring ids with the same outcome are joined, as in 11-12 and 17-8192.
TEST (TransferSummary, TheAccountListsEveryIdThatWasNotStoredAndWhy)
{
    Rig rig;
    for (int id : { 10, 11, 12, 13, 14, 15, 16, 8193 })
        rig.put (ObjectType::Program, id, 30);
    rig.refusals[{ ObjectType::Program, 11 }] = NackCode::ObjectBeingEdited;
    rig.refusals[{ ObjectType::Program, 12 }] = NackCode::BadChecksum;
    rig.refusals[{ ObjectType::Program, 13 }] = NackCode::ObjectNotFound;
    rig.distort = [] (const Request& r, std::vector<Bytes> replies)
    {
        // The reply announces 34 bytes where 30 were asked for. As this happens on every attempt,
        // the object is given up in the end and counted as incomplete, which the summary calls
        // skipped.
        if (r.op == 0x00 && r.id == 15) // announces more than it carries, every time
            return std::vector<Bytes> { dataReply (ObjectType::Program, 15, 0, r.length + 4, objectBytes (30, 0)) };
        return replies;
    };
    // 17..8192 are not on the instrument (erased); 8193 has no record here (dropped).
    rig.transfer.startRange (ObjectType::Program, 10, 8193);
    rig.run();
    ASSERT_EQ (rig.transfer.endReason, ObjectTransfer::EndReason::Completed);
    // 11 and 12 were refused, 13 was reported missing, 15 stayed incomplete and 8193 had no
    // record, which leaves three of the eight objects put on the instrument.
    EXPECT_EQ (rig.transfer.counts.stored, 3); // 10, 14, 16
    EXPECT_EQ (rig.transfer.counts.incomplete, 1);
    EXPECT_FALSE (rig.transfer.everythingStored());
    const auto lines = juce::StringArray::fromLines (rig.transfer.summaryText());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_TRUE (lines[0].startsWith ("ID# 10-8193: 3 stored, ")) << lines[0];
    // Only 11 and 12 count here. Refusals with "not found" (13 and 17 to 8192) are listed as
    // emptied on the third line.
    EXPECT_TRUE (lines[0].contains ("2 refused")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("1 skipped")) << lines[0];
    EXPECT_EQ (lines[1], "Not stored: 11-12 refused; 15 skipped; 8193 dropped");
    // The copies emptied because the instrument lacks them are listed too.
    EXPECT_EQ (lines[2], "Emptied here (not on the instrument): 13; 17-8192");

    // A clean range says only what it stored.
    Rig clean;
    clean.put (ObjectType::Setup, 5, 10);
    clean.transfer.startRange (ObjectType::Setup, 5, 5);
    clean.run();
    EXPECT_TRUE (clean.transfer.everythingStored());
    EXPECT_EQ (clean.transfer.summaryText(), "ID# 5: 1 stored");
}

// Walks one transfer through its states (idle, waiting for info, waiting for data) and offers
// wrong replies in each. The number of buffers in wire shows whether one was taken, because an
// accepted reply would have brought a new request.
TEST (TransferMatching, RepliesThatDoNotAnswerTheOutstandingRequestChangeNothing)
{
    Rig rig;
    rig.autoAnswer = false;
    rig.put (ObjectType::Program, 20, 3000, "Mine");
    const auto local = objectBytes (99, 9);
    rig.at (ObjectType::Program, 20) = local;
    rig.at (ObjectType::Program, 33) = local;

    // While idle, an unsolicited info and data pair does not make the plug-in ask or store.
    rig.feed (infoReply (ObjectType::Program, 33, 10, "Intruder"));
    rig.feed (dataReply (ObjectType::Program, 33, 0, 10, objectBytes (10, 0)));
    EXPECT_TRUE (rig.wire.empty());
    EXPECT_EQ (rig.at (ObjectType::Program, 33), local);

    rig.transfer.startRange (ObjectType::Program, 20, 20);
    ASSERT_EQ (rig.requests().back(), info (ObjectType::Program, 20));
    rig.feed (infoReply (ObjectType::Program, 21, 10, "Other id"));
    rig.feed (infoReply (ObjectType::Setup, 20, 10, "Other type"));
    rig.feed (dataReply (ObjectType::Program, 20, 0, 10, objectBytes (10, 0))); // data before its info
    // Still just the first InfoRequest. The data reply had the right type and id, but no data had
    // been asked for yet.
    EXPECT_EQ (rig.wire.size(), 1u);

    rig.feed (infoReply (ObjectType::Program, 20, 3000, "Mine"));
    ASSERT_EQ (rig.requests().back(), read (ObjectType::Program, 20, 0, 2048));
    // Taking this as new would start the object over and send the read at offset 0 a second time.
    rig.feed (infoReply (ObjectType::Program, 20, 3000, "Mine"));                    // duplicate info
    rig.feed (dataReply (ObjectType::Program, 20, 2048, 952, objectBytes (952, 0))); // offset not asked for
    rig.feed (dataReply (ObjectType::Program, 19, 0, 2048, objectBytes (2048, 0)));  // another id
    EXPECT_EQ (rig.wire.size(), 2u);

    // Other commands and operations: edit data, Ack, operation 04.
    rig.feed ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x10, 0xF7 });
    // These name the right object, yet their operations do not answer a ReadData, so a match of
    // type and id is not enough.
    rig.feed (transferHead (0x02, ObjectType::Program, 20));
    rig.feed (transferHead (0x04, ObjectType::Program, 20));
    EXPECT_EQ (rig.wire.size(), 2u);
    EXPECT_EQ (rig.at (ObjectType::Program, 20), local);
    EXPECT_TRUE (rig.transfer.isActive());

    // The real answers still complete the object (0x5B replies count like 0x5A).
    const auto& body = rig.instrument[{ ObjectType::Program, 20 }].second;
    auto first = dataReply (ObjectType::Program, 20, 0, 2048, juce::MemoryBlock (body.getData(), 2048));
    // Byte 5, counted with the F0, is the command byte.
    first[5] = 0x5B;
    rig.feed (first);
    // The rest after the first chunk: 3000 - 2048 = 952 bytes from offset 2048.
    rig.feed (dataReply (ObjectType::Program, 20, 2048, 952,
                         juce::MemoryBlock (static_cast<const char*> (body.getData()) + 2048, 952)));
    EXPECT_EQ (rig.at (ObjectType::Program, 20), rig.expectedStored (ObjectType::Program, 20));
    EXPECT_FALSE (rig.transfer.isActive());
}

// The repeat of each reply arrives when the transfer is already waiting for something else: the
// next chunk, the next object or, after id 4, nothing at all. Id 4 is not on the instrument, so a
// repeated Nack is covered too.
TEST (TransferMatching, EveryReplySentTwiceGivesTheSameResultAsOnce)
{
    Rig rig;
    for (int id = 1; id <= 3; ++id)
        rig.put (ObjectType::FxChain, id, 2500 * id);
    rig.distort = [] (const Request&, std::vector<Bytes> replies)
    {
        replies.push_back (replies.front());
        return replies;
    };
    rig.transfer.startRange (ObjectType::FxChain, 1, 4);
    rig.run();
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ (rig.at (ObjectType::FxChain, id), rig.expectedStored (ObjectType::FxChain, id)) << id;
    // InfoRequest and reads for each id: 2500 bytes need 2 reads, 5000 need 3 and 7500 need 4,
    // then comes the single InfoRequest for id 4, 13 in all.
    EXPECT_EQ (rig.requests().size(), 1u + 2 + 1 + 3 + 1 + 4 + 1); // no request is sent twice
    EXPECT_EQ (rig.transfer.endReason, ObjectTransfer::EndReason::Completed);
}

TEST (TransferMatching, RepliesAfterCancelChangeNothing)
{
    Rig rig;
    rig.autoAnswer = false;
    rig.put (ObjectType::Program, 4096, 100);
    rig.transfer.startRange (ObjectType::Program, 4096, 4100);
    rig.transfer.cancel();
    EXPECT_FALSE (rig.transfer.isActive());
    EXPECT_EQ (rig.transfer.endReason, ObjectTransfer::EndReason::Cancelled);

    rig.feed (infoReply (ObjectType::Program, 4096, 100, "Late"));
    rig.feed (dataReply (ObjectType::Program, 4096, 0, 100, objectBytes (100, 0)));
    rig.feed (nack (ObjectType::Program, 4096, NackCode::ObjectNotFound));
    EXPECT_EQ (rig.wire.size(), 1u);
    // This holds because the test has not called at(), which would have created a record.
    EXPECT_TRUE (rig.stores.empty());
    EXPECT_TRUE (rig.erased.empty());
    // cancel() does not call onEnded, unlike an ending that the transfer reaches itself.
    EXPECT_EQ (rig.endedCalls, 0);
}

// Distorts the first chunk of object 50 and leaves the second one (952 bytes) alone. Object 51
// then shows that giving up on one object does not stop the range.
TEST (TransferChunks, ChunksOfTheWrongSizeAreNeverCopiedPastTheirEndAndIncompleteObjectsAreNotStored)
{
    struct Case
    {
        const char* name;
        int extraBytes;  // added to (or, negative, cut from) the chunk's data
        int lengthDelta; // added to the length the reply announces
        bool alwaysBad;  // every answer for the object distorted, or only the first
        bool stored;
    };
    const Case cases[] = {
        { "oversized chunk is cut to the length asked for", 40, 0, true, true },
        { "short chunk once, then whole", -100, 0, false, true },
        { "short chunk always", -100, 0, true, false },
        { "announced length not asked for, always", 0, 5, true, false },
        { "empty chunk always", -2048, 0, true, false },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.put (ObjectType::Program, 50, 3000, "Target");
        rig.put (ObjectType::Program, 51, 10, "Next");
        const auto local = objectBytes (64, 4);
        rig.at (ObjectType::Program, 50) = local;
        int distorted = 0;
        rig.distort = [&] (const Request& r, std::vector<Bytes> replies)
        {
            // Lets all replies but those for the first chunk of object 50 through unchanged, and
            // those too once a case that is bad a single time has had its turn.
            if (r.op != 0x00 || r.id != 50 || r.offset != 0 || (! c.alwaysBad && distorted > 0))
                return replies;
            ++distorted;
            const auto& body = rig.instrument[{ ObjectType::Program, 50 }].second;
            // Worked out for a request of 2048: +40 takes 2088 bytes of the object and then 40
            // others, 2128 in all; -100 leaves 1948; -2048 leaves none. The upper limit of 3000
            // keeps the copy inside the body.
            juce::MemoryBlock chunk (body.getData(), (size_t) juce::jlimit (0, 3000, r.length + c.extraBytes));
            if (c.extraBytes > 0)
                chunk.append (objectBytes (c.extraBytes, 1).getData(), (size_t) c.extraBytes);
            // Apart from lengthDelta, the reply announces the length asked for, whatever the chunk
            // really holds. The transfer therefore has to compare the data with the announcement
            // as well as with its request.
            return std::vector<Bytes> { dataReply (ObjectType::Program, 50, 0, r.length + c.lengthDelta, chunk) };
        };
        rig.transfer.startRange (ObjectType::Program, 50, 51);
        rig.run();

        if (c.stored)
            EXPECT_EQ (rig.at (ObjectType::Program, 50), rig.expectedStored (ObjectType::Program, 50)) << c.name;
        else
        {
            EXPECT_EQ (rig.at (ObjectType::Program, 50), local) << c.name;
            // Each failed attempt is one distorted reply, so this proves that the chunk was asked
            // for again up to the limit and no further.
            EXPECT_EQ (distorted, ObjectTransfer::maxAttempts) << c.name;
            EXPECT_EQ (rig.transfer.counts.incomplete, 1) << c.name;
        }
        EXPECT_EQ (rig.at (ObjectType::Program, 51), rig.expectedStored (ObjectType::Program, 51)) << c.name;
        EXPECT_EQ (rig.transfer.endReason, ObjectTransfer::EndReason::Completed) << c.name;
    }
}

// The second InfoRequest comes without the clock moving or tick() being called: a reply that is
// too short is answered with the same request at once and does not wait for the time-out.
TEST (TransferChunks, ShortRepliesAreAskedForAgain)
{
    Rig rig;
    rig.put (ObjectType::Program, 8, 30, "Short");
    bool shortened = false;
    rig.distort = [&] (const Request& r, std::vector<Bytes> replies)
    {
        if (shortened)
            return replies;
        shortened = true;
        auto m = replies.front();
        m.resize (r.op == 0x20 ? 14 : 18); // an InfoReply under 16 bytes, a DataReply under 21
        m.back() = 0xF7;
        return std::vector<Bytes> { m };
    };
    rig.transfer.startRange (ObjectType::Program, 8, 8);
    rig.run();
    EXPECT_EQ (rig.requests(), (std::vector<Request> { info (ObjectType::Program, 8), info (ObjectType::Program, 8),
                                                       read (ObjectType::Program, 8, 0, 30) }));
    EXPECT_EQ (rig.at (ObjectType::Program, 8), rig.expectedStored (ObjectType::Program, 8));
}

// Follows one InfoRequest through its attempts. The steps fit a maxAttempts of 3: the first send,
// two repeats after one time-out each, and an ending at the third time-out. Another value would
// need a different number of steps here.
TEST (TransferTimeout, AnUnansweredRequestIsSentAgainThenTheTransferEndsCleanly)
{
    Rig rig;
    rig.autoAnswer = false;
    rig.at (ObjectType::Program, 4096) = objectBytes (10, 1);
    rig.transfer.startRange (ObjectType::Program, 4096, 4098);
    ASSERT_EQ (rig.wire.size(), 1u);

    // One millisecond short of the limit, to pin down the edge: the request is repeated when
    // exactly replyTimeoutMs have passed. The argument of tick() is the time of the link's last
    // activity, and 0 stands for a link that has been silent since before the request.
    rig.clock += ObjectTransfer::replyTimeoutMs - 1;
    rig.transfer.tick (0);
    EXPECT_EQ (rig.wire.size(), 1u) << "not yet silent long enough";
    rig.clock += 1;
    rig.transfer.tick (0);
    ASSERT_EQ (rig.wire.size(), 2u);
    EXPECT_EQ (rig.wire[1], rig.wire[0]) << "the same request again";

    rig.clock += ObjectTransfer::replyTimeoutMs;
    rig.transfer.tick (0);
    EXPECT_EQ (rig.wire.size(), (size_t) ObjectTransfer::maxAttempts);
    EXPECT_TRUE (rig.transfer.isActive());

    rig.clock += ObjectTransfer::replyTimeoutMs;
    rig.transfer.tick (0);
    EXPECT_EQ (rig.wire.size(), (size_t) ObjectTransfer::maxAttempts);
    EXPECT_FALSE (rig.transfer.isActive());
    // A silent instrument ends the whole range and not just this object: 4097 is not tried. The
    // local copy stays as it was, and onEnded is called.
    EXPECT_EQ (rig.transfer.endReason, ObjectTransfer::EndReason::NoReply);
    EXPECT_TRUE (rig.transfer.problemText.contains ("No reply"));
    EXPECT_EQ (rig.endedCalls, 1);
    EXPECT_EQ (rig.at (ObjectType::Program, 4096), objectBytes (10, 1));

    // A reply that turns up now is too late to change anything.
    rig.feed (infoReply (ObjectType::Program, 4096, 5, "Late"));
    EXPECT_EQ (rig.wire.size(), (size_t) ObjectTransfer::maxAttempts);
}

TEST (TransferTimeout, ALongReplyStillArrivingOnASlowLinkIsNotTimedOut)
{
    Rig rig;
    rig.autoAnswer = false;
    rig.put (ObjectType::Program, 1, 2048, "Slow");
    rig.transfer.startRange (ObjectType::Program, 1, 1);
    rig.feed (infoReply (ObjectType::Program, 1, 2048, "Slow"));
    ASSERT_EQ (rig.wire.size(), 2u);

    // 2362 bytes at 3125 bytes per second take about 760 ms; make it far slower: a byte
    // every 100 ms for 10 s, as a busy link might deliver them.
    for (int i = 0; i < 100; ++i)
    {
        rig.clock += 100;
        // Reports activity at this very moment, which starts the silent time anew on each step.
        rig.transfer.tick (rig.clock);
    }
    // The loop covers 10000 ms, so this also relies on longestWaitMs being greater than that.
    EXPECT_EQ (rig.wire.size(), 2u) << "no retry while bytes keep coming";
    rig.autoAnswer = true;
    // The InfoRequest was answered by hand, so run() has to start with the ReadData at index 1.
    rig.answered = 1;
    rig.run();
    EXPECT_EQ (rig.at (ObjectType::Program, 1), rig.expectedStored (ObjectType::Program, 1));

    // A link that never falls silent (another stream of messages) still ends the wait.
    Rig busy;
    busy.autoAnswer = false;
    busy.transfer.startRange (ObjectType::Program, 1, 1);
    // Advances in steps of 100 ms and stops before longestWaitMs is reached; the single step after
    // the loop then reaches it, and the request is repeated in spite of the activity.
    for (juce::uint32 t = 0; t + 100 < ObjectTransfer::longestWaitMs; t += 100)
    {
        busy.clock += 100;
        busy.transfer.tick (busy.clock);
    }
    EXPECT_EQ (busy.wire.size(), 1u);
    busy.clock += 100;
    busy.transfer.tick (busy.clock);
    EXPECT_EQ (busy.wire.size(), 2u);

    // After a retry the late first answer is taken and the second is ignored.
    Rig late;
    late.autoAnswer = false;
    late.put (ObjectType::Program, 2, 100);
    late.transfer.startRange (ObjectType::Program, 2, 2);
    late.clock += ObjectTransfer::replyTimeoutMs;
    late.transfer.tick (0);
    ASSERT_EQ (late.wire.size(), 2u);
    // The first reply is taken for the repeated request, as both requests are the same. The second
    // finds the transfer waiting for data and must not bring another read, hence the three
    // requests below.
    late.feed (late.answer (info (ObjectType::Program, 2)).front());
    late.feed (late.answer (info (ObjectType::Program, 2)).front());
    late.feed (late.answer (read (ObjectType::Program, 2, 0, 100)).front());
    EXPECT_EQ (late.requests(), (std::vector<Request> { info (ObjectType::Program, 2), info (ObjectType::Program, 2),
                                                        read (ObjectType::Program, 2, 0, 100) }));
    EXPECT_EQ (late.at (ObjectType::Program, 2), late.expectedStored (ObjectType::Program, 2));
}

TEST (TransferTimeout, ARequestWaitingBehindOtherSendsWaitsForItsReplyOnlyOnceItHasLeft)
{
    // Seconds of other messages ahead of the request on the output: the instrument cannot have
    // answered yet, so no time-out counts, not even the longest wait.
    Rig rig;
    rig.autoAnswer = false;
    rig.put (ObjectType::Program, 4096, 100);
    rig.requestWaiting = true;
    rig.transfer.startRange (ObjectType::Program, 4096, 4096);
    // Three times the longest wait, with tick() called all along, so that each limit would have
    // been passed if the time counted.
    for (juce::uint32 t = 0; t < 3 * ObjectTransfer::longestWaitMs; t += 100)
    {
        rig.clock += 100;
        rig.transfer.tick (0);
    }
    EXPECT_EQ (rig.wire.size(), 1u);
    EXPECT_TRUE (rig.transfer.isActive());
    EXPECT_EQ (rig.transfer.counts.retries, 0);

    // It has left: the usual wait from now on.
    rig.requestWaiting = false;
    // The wait is counted from the last tick() that still found the request waiting, and not from
    // the moment it was handed to the sender; otherwise it would be overdue at once here.
    rig.clock += ObjectTransfer::replyTimeoutMs - 1;
    rig.transfer.tick (0);
    EXPECT_EQ (rig.wire.size(), 1u);
    rig.clock += 1;
    rig.transfer.tick (0);
    EXPECT_EQ (rig.wire.size(), 2u) << "asked again once it has been unanswered for the usual time";

    // And the answer to it is taken.
    rig.autoAnswer = true;
    // Wire holds the same InfoRequest twice. Starting at index 1 answers the repeat and leaves the
    // first one without a reply.
    rig.answered = 1;
    rig.run();
    EXPECT_EQ (rig.at (ObjectType::Program, 4096), rig.expectedStored (ObjectType::Program, 4096));
    EXPECT_EQ (rig.transfer.endReason, ObjectTransfer::EndReason::Completed);
}

// 2100 bytes are read as 2048 + 52. No InfoRequest for 4098 may follow, and the ending is reported
// through onEnded as for a range.
TEST (TransferSingle, ASingleObjectTransferEndsAfterItsObject)
{
    Rig rig;
    rig.put (ObjectType::Setup, 4097, 2100, "One");
    rig.transfer.startSingle (ObjectType::Setup, 4097);
    rig.run();
    EXPECT_EQ (rig.requests(),
               (std::vector<Request> { info (ObjectType::Setup, 4097), read (ObjectType::Setup, 4097, 0, 2048),
                                       read (ObjectType::Setup, 4097, 2048, 52) }));
    EXPECT_EQ (rig.at (ObjectType::Setup, 4097), rig.expectedStored (ObjectType::Setup, 4097));
    EXPECT_FALSE (rig.transfer.isActive());
    EXPECT_EQ (rig.endedCalls, 1);
}

// The object is read in full first: whether there is a record for it is known when the store
// callback returns false. That counts as dropped and is no reason to stop.
TEST (TransferRange, ObjectsWithoutAStoreRecordAreReadAndDropped)
{
    Rig rig;
    rig.put (ObjectType::FxPreset, 2, 300, "Preset");
    rig.transfer.startRange (ObjectType::FxPreset, 2, 2);
    rig.run();
    EXPECT_EQ (rig.requests(),
               (std::vector<Request> { info (ObjectType::FxPreset, 2), read (ObjectType::FxPreset, 2, 0, 300) }));
    EXPECT_TRUE (rig.stores.empty());
    EXPECT_EQ (rig.transfer.counts.dropped, 1);
}

TEST (TransferRobustness, DamagedAndStrayMessagesNeverStoreAPartOrAWrongObject)
{
    // Valid answers interleaved with damaged copies of them (cut short, a header byte changed)
    // and with stray replies: every record ends either untouched, emptied by a refusal, or
    // holding exactly the instrument's object, and the run always ends. (A changed byte inside
    // the packed data cannot be told from the real thing: the instrument's check bytes are not
    // specified, so they are not read.)
    juce::Random random (4816);
    for (int round = 0; round < 200; ++round)
    {
        Rig rig;
        // Sizes from 100 to 5099 bytes, which is one to three chunks.
        for (int id = 1; id <= 4; ++id)
            rig.put (ObjectType::Program, id, 100 + random.nextInt (5000), "R" + juce::String (id));
        rig.distort = [&random] (const Request& r, std::vector<Bytes> replies)
        {
            std::vector<Bytes> out;
            // Up to three bad messages go ahead of the real reply, so the transfer meets them
            // while its request is still open.
            const int noise = random.nextInt (4);
            for (int i = 0; i < noise; ++i)
            {
                auto damaged = replies.front();
                switch (random.nextInt (3))
                {
                case 0:
                    // Keeps between 0 bytes and one less than the full length, so the message is
                    // always cut and may end without its F7.
                    damaged.resize ((size_t) random.nextInt ((int) damaged.size()));
                    break;
                case 1:
                {
                    // Picks one of bytes 5 to 11, the command, operation, type and id part of the
                    // header. A changed operation can turn the reply into a refusal of the
                    // outstanding object, which is why an emptied record is accepted at the end.
                    auto& b = damaged[(size_t) (5 + random.nextInt (7))];
                    // Adds 1 to 255 modulo 256, so the byte is certain to change.
                    b = (b + 1 + random.nextInt (255)) & 0xff;
                    break;
                }
                default:
                    // Well-formed replies that do not fit the request: information about the next
                    // id, or data from one byte further on.
                    damaged = r.op == 0x20 ? infoReply (ObjectType::Program, r.id + 1, 30, "Stray")
                                           : dataReply (ObjectType::Program, r.id, r.offset + 1, 5, objectBytes (5, 0));
                    break;
                }
                // A cut to length 0 would leave no F0 for withoutF0 to take away, so a lone F0 is
                // sent.
                if (damaged.empty())
                    damaged.push_back (0xF0);
                out.push_back (damaged);
            }
            // The real answer comes after the noise, or (sometimes) not at all.
            if (random.nextInt (10) != 0)
                out.push_back (replies.front());
            return out;
        };
        rig.transfer.startRange (ObjectType::Program, 1, 4);
        // run() stops when a real reply was left out. Moving the clock by the longest wait then
        // makes tick() repeat the request or end the transfer. The limit of 200 steps turns a
        // transfer that never ends into a failed assertion, not a hanging test.
        for (int step = 0; step < 200 && rig.transfer.isActive(); ++step)
        {
            rig.run();
            rig.clock += ObjectTransfer::longestWaitMs;
            rig.transfer.tick (0);
        }
        ASSERT_FALSE (rig.transfer.isActive()) << round;
        for (int id = 1; id <= 4; ++id)
        {
            // Asked before at() is used, which would create the record. No entry means that
            // nothing was stored or erased for this id.
            if (! rig.stores.count ({ ObjectType::Program, id }))
                continue;
            const auto& stored = rig.at (ObjectType::Program, id);
            // An empty record is the result of a refusal and is accepted. Anything else must be
            // the complete object with its name, not a part of it or another object's data.
            if (stored.getSize() > 0)
                EXPECT_EQ (stored, rig.expectedStored (ObjectType::Program, id)) << "round " << round << " id " << id;
        }
    }
}
