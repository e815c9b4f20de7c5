/*
 * Fills ObjectStore with tagged banks made in memory and checks how it parses, reads and replaces
 * objects. A bank is one text in which numbered tags enclose the records. Parsing notes where each
 * record found begins, and the length of an object follows from where the next record begins, so a
 * record without a successor can be neither read nor replaced. Replacing rewrites the text and
 * shifts the later offsets, which the tests verify by parsing the result again. The byte and text
 * helpers are tried at their edges, and one test reads from a second thread during replacements.
 */
#include "objects/ObjectTestBanks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ObjectTestBanks;

namespace
{
// A program bank with: 1 a 300-byte program, 2 an empty slot, 3 a 24-byte object, 4 a
// 25-byte object, 5 category 15, 6 category 200 (reads -56), 9 a 2-byte object, and the
// highest record 8192 with bytes between its tags.
std::vector<Gen::Record> smallPrograms()
{
    // Overwrites byte 30, where programs keep their category; it lies behind the 20-byte name, so
    // the name stays whole.
    auto withCategory = [] (int category)
    {
        auto b = plainObject (300, "Categorised");
        b[30] = (uint8_t) category;
        return b;
    };
    return { { 1, plainObject (300, "First Program") },
             { 3, plainObject (24, "Twenty Four Bytes..") },
             { 4, plainObject (25, "Twenty Five Bytes...") },
             { 5, withCategory (15) },
             { 6, withCategory (200) },
             { 7, withCategory (7) },
             { 9, plainObject (2) },
             { 8192, plainObject (100, "Highest") } };
}
} // namespace

TEST (ObjectStoreReads, RecordsAndThresholds)
{
    ObjectStore store;
    fill (store, ObjectType::Program, smallPrograms());

    EXPECT_EQ (store.recordCount, 8192);
    // One entry more than there are records, because the table is indexed by record number and
    // entry 0 stays unused.
    EXPECT_EQ (store.recordOffsets().size(), 8193);
    EXPECT_EQ (store.foundRecordCount(), 8192);
    // An object's length is its raw span plus 20 minus 68, which removes the 48 bytes of tags
    // between neighbours: a span of 348 gives 300, and an empty slot's 48 gives 0.
    EXPECT_EQ (store.spanAdd, 20);
    EXPECT_EQ (store.spanSubtract, 68);
    EXPECT_EQ (store.categoryOffset, 30);

    struct Row
    {
        const char* what;
        int record, length;
        // The size objectBytesAt returns. It differs from length for the 2-byte object, which has
        // a length but yields no bytes, and for the last record, whose length is negative.
        size_t bytesAt;
        const char* name;
        const char* category;
    };
    // The objects of 24 and 25 bytes end before byte 30, so their category reads as 0, shown as
    // dashes.
    const Row rows[] = {
        { "record 0 never has an object", 0, 0, 0, "", "" },
        { "a 300-byte program (byte 30 is 27)", 1, 300, 300, "First Program       ", "27" },
        { "an empty slot", 2, 0, 0, "", "" },
        { "24 bytes: copied, but too short for a name", 3, 24, 24, "", "-----------" },
        { "25 bytes: named", 4, 25, 25, "Twenty Five Bytes...", "-----------" },
        { "category 15 reads as its number", 5, 300, 300, "Categorised         ", "15" },
        { "category 200 reads signed", 6, 300, 300, "Categorised         ", "-56" },
        { "category 7", 7, 300, 300, "Categorised         ", "SYNTH" },
        { "2 bytes", 9, 2, 0, "", "" },
        { "the highest record has no successor", 8192, -1, 0, "", "" },
        { "beyond the table", 9000, 0, 0, "", "" },
        { "negative record", -1, 0, 0, "", "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // For the last record just the sign counts; the -1 in its row is not compared.
        if (row.record == 8192)
            EXPECT_LT (store.objectLength (row.record), 0);
        else
            EXPECT_EQ (store.objectLength (row.record), row.length);
        EXPECT_EQ (store.objectBytesAt (row.record).getSize(), row.bytesAt);
        EXPECT_EQ (store.objectName (row.record), juce::String (row.name));
        EXPECT_EQ (store.objectCategoryName (row.record), juce::String (row.category));
    }

    // objectByte needs a raw span of 50 (2 bytes between inner tags) and stays in the object.
    EXPECT_EQ (store.objectByte (9, 0), 'O');
    EXPECT_EQ (store.objectByte (9, 1), 'b');
    EXPECT_EQ (store.objectByte (9, 2), 0) << "past the object's end";
    EXPECT_EQ (store.objectByte (1, -1), 0) << "in front of the object";
    EXPECT_EQ (store.objectByte (1, 0), 'F');
    EXPECT_EQ (store.objectByte (8192, 0), 0);
}

TEST (ObjectStoreReads, CopyObjectRangeStopsAtTheEndOfTheBlock)
{
    ObjectStore store;
    fill (store, ObjectType::Program, smallPrograms());
    const int start = store.recordOffset (1);
    // Runs to the end of the whole text, far behind object 1: the range is bounded by the block
    // and not by the object. An exact fit is copied, and one byte more gives nothing instead of a
    // shortened copy.
    const int toEnd = (int) store.blobSize() - start;
    EXPECT_EQ (store.copyObjectRange (1, 0, toEnd).getSize(), (size_t) toEnd);
    EXPECT_TRUE (store.copyObjectRange (1, 0, toEnd + 1).isEmpty());
    EXPECT_TRUE (store.copyObjectRange (1, 0, 0).isEmpty());
    EXPECT_TRUE (store.copyObjectRange (1, -5, 10).isEmpty());
    EXPECT_TRUE (store.copyObjectRange (2, 0, 10).getSize() == 10) << "an empty slot still has a raw span of 48";
    EXPECT_TRUE (store.copyObjectRange (8192, 0, 10).isEmpty());
    EXPECT_EQ (store.copyObjectRange (1, 0, 5).toString(), "First");
}

TEST (ObjectStoreReads, OtherStoresAndNeverFilledStores)
{
    ObjectStore setups;
    fill (setups, ObjectType::Setup, { { 1, plainObject (300, "A Setup") } });
    EXPECT_EQ (setups.objectName (1), "A Setup             ");
    EXPECT_EQ (setups.objectCategoryName (1), "") << "only programs have category names";
    // The place of the category depends on the object type: 26 in setups, 30 in programs.
    EXPECT_EQ (setups.categoryOffset, 26);

    // None of these stores has been parsed. Their tables are empty, so reads must give empty
    // results and a replacement must be refused without creating any text.
    QN6Class set;
    for (auto* store : { &set.keymaps.store, &set.songs.store, &set.samples.store, &set.programBank.store })
    {
        EXPECT_EQ (store->recordCount, 0);
        EXPECT_EQ (store->objectLength (1), 0);
        EXPECT_TRUE (store->objectBytesAt (1).isEmpty());
        EXPECT_EQ (store->objectName (1), "");
        EXPECT_FALSE (store->replaceObject (1, juce::MemoryBlock ("abc", 3), nullptr, 0));
        EXPECT_EQ (store->blobSize(), 0u);
    }
    for (auto* edit : set.channelPrograms)
        EXPECT_TRUE (edit->programBytes.isEmpty());
}

TEST (ObjectStoreParse, SearchOrderAndTagDigits)
{
    // Record 12 in front of record 11: 11 is found, 12 is not (the search never goes back).
    Gen::Bytes text;
    // The text is put together by hand because the test needs records out of order.
    auto append = [&text] (const std::string& s) { text.insert (text.end(), s.begin(), s.end()); };
    append ("Prog*Bank>");
    for (int n = 1; n <= 10; ++n)
        append ("Prog*Dat*>" + Gen::fourDigits (n) + "Prog_Dat*><Prog_Dat*<Prog*Dat*" + Gen::fourDigits (n));
    // After 10 the search looks for 11 and passes over 12 to reach it. The search for 12 goes on
    // from there and finds nothing, while 13 still lies ahead.
    append ("Prog*Dat*>0012Prog_Dat*>twelve<Prog_Dat*<Prog*Dat*0012");
    append ("Prog*Dat*>0011Prog_Dat*>eleven<Prog_Dat*<Prog*Dat*0011");
    append ("Prog*Dat*>0013Prog_Dat*><Prog_Dat*<Prog*Dat*0013<Prog*Bank");

    ObjectStore store;
    store.parseTaggedBank (ObjectType::Program, text.data(), text.size(), 8191);
    EXPECT_NE (store.recordOffset (11), 0);
    // An offset of 0 means that the record is absent. Used as a position, it would point at the
    // start of the text, so reads have to check for it first.
    EXPECT_EQ (store.recordOffset (12), 0);
    EXPECT_NE (store.recordOffset (13), 0);
    EXPECT_EQ (store.objectLength (12), 0) << "an absent record has no object";
    EXPECT_TRUE (store.objectBytesAt (12).isEmpty()) << "not the bytes from the start of the text";
    EXPECT_FALSE (store.replaceObject (12, juce::MemoryBlock (30, true), nullptr, 0))
        << "an absent record is not stored";
    EXPECT_LT (store.objectLength (11), 0) << "the successor of 11 is absent";
    EXPECT_TRUE (store.objectBytesAt (11).isEmpty());
    EXPECT_FALSE (store.replaceObject (11, juce::MemoryBlock (30, true), nullptr, 0));
    // Records 1 to 10, 11 and 13.
    EXPECT_EQ (store.foundRecordCount(), 12);

    // Digits: "0007" below 1000, "1000" from there on.
    ObjectStore full;
    fill (full, ObjectType::Program, { { 7, plainObject (30, "Seven") }, { 1000, plainObject (30, "Thousand") } });
    // An opening tag has 24 bytes: ten for "Prog*Dat*>", four digits and ten for "Prog_Dat*>".
    // Going back 24 from the object and taking 14 gives the first part with its number.
    EXPECT_EQ (juce::String ((const char*) full.blobCopy().getData() + full.recordOffset (7) - 24, 14),
               "Prog*Dat*>0007");
    EXPECT_EQ (juce::String ((const char*) full.blobCopy().getData() + full.recordOffset (1000) - 24, 14),
               "Prog*Dat*>1000");
    EXPECT_EQ (full.objectName (1000), "Thousand            ");

    // FX chains search one record more than programs, which never exists.
    ObjectStore chains;
    fill (chains, ObjectType::FxChain, { { 1, plainObject (30, "Chain") } });
    EXPECT_EQ (chains.recordCount, 8193);
    EXPECT_EQ (chains.recordOffset (8193), 0);
    EXPECT_EQ (chains.foundRecordCount(), 8192);
}

TEST (ObjectStoreHelpers, CopyByteRangeAndBytesToTextStayInTheBlock)
{
    // The literal is split because C is a hex digit and would otherwise be drawn into the \x0c
    // escape, as A and B would into \x00. The length is given since the block holds a zero: 1 + 6
    // + 1 + 2 = 10.
    const juce::MemoryBlock block ("\x0c"
                                   "Cutoff\x00"
                                   "AB",
                                   10);
    EXPECT_EQ (bytesToText (block, 0, 7), "Cutoff") << "a leading byte below 15 is a length byte";
    EXPECT_EQ (bytesToText (block, 1, 3), "Cut") << "a byte of 65 and up starts the text";
    EXPECT_EQ (bytesToText (block, 1, 1000), "CutoffAB") << "past the end nothing is read";
    EXPECT_EQ (bytesToText (block, 0, 0), "");
    EXPECT_EQ (bytesToText (block, 500, 10), "");
    // With a start of -20 the 0x0c is no longer the leading byte, so it is not taken for a length
    // and stays in the text.
    EXPECT_EQ (bytesToText (block, -20, 30), "\x0c"
                                             "CutoffAB")
        << "bytes 1..127 are all kept";
    EXPECT_EQ (bytesToText ({}, 0, 5), "");

    // Bytes 8 and 9 exist and the next two do not. The result keeps the requested size and has
    // zeros in their place, as it does for positions in front of the block.
    auto range = copyByteRange (block, 8, 4);
    ASSERT_EQ (range.getSize(), 4u);
    EXPECT_EQ (range[0], 'A');
    EXPECT_EQ (range[1], 'B');
    EXPECT_EQ (range[2], 0);
    EXPECT_EQ (range[3], 0);
    range = copyByteRange (block, -2, 3);
    ASSERT_EQ (range.getSize(), 3u);
    EXPECT_EQ (range[0], 0);
    EXPECT_EQ (range[2], 0x0c);
    EXPECT_TRUE (copyByteRange ({}, 0, 4).isEmpty());
    EXPECT_TRUE (copyByteRange (block, 0, std::numeric_limits<int>::max()).isEmpty()) << "no giant allocation";

    EXPECT_EQ (programCategoryName (0), "-----------");
    EXPECT_EQ (programCategoryName (8), "BRASS / WIND");
    EXPECT_EQ (programCategoryName (14), "FM");
    // A value without a name comes back as its number.
    EXPECT_EQ (programCategoryName (-3), "-3");
}

// -- replacing objects ----------------------------------------------------------------------------

namespace
{
/** Every record's bytes as the store reads them. */
std::vector<Gen::Bytes> allObjects (const ObjectStore& store)
{
    std::vector<Gen::Bytes> out;
    // Starts at 0 so that the index in the result is the record number.
    for (int n = 0; n <= store.recordCount; ++n)
        out.push_back (bytesOf (store.readableBytes (n)));
    return out;
}
} // namespace

TEST (ObjectStoreReplace, ReplacementsReadBackAndSurviveARestart)
{
    struct Row
    {
        const char* what;
        int record;
        // Head and body together: 400 is stored as a 20-byte head and a 380-byte body, and 0 as
        // neither.
        size_t newSize;
        bool stored;
    };
    const Row rows[] = {
        { "longer", 1, 400, true },
        { "shorter", 1, 100, true },
        { "equal", 1, 300, true },
        { "into an empty slot", 2, 120, true },
        { "a received object of 4096", 4096, 500, true },
        { "emptied", 1, 0, true },
        { "the highest record is refused", 8192, 50, false },
        { "record 0 is refused", 0, 50, false },
        { "beyond the table", 9000, 50, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ObjectStore store;
        fill (store, ObjectType::Program, smallPrograms());
        // Taken before the replacement, to show afterwards that the other records kept their
        // bytes.
        const auto before = allObjects (store);
        const auto blobBefore = bytesOf (store.blobCopy());
        // The literal's closing zero is part of these 20 bytes and is stored with them.
        const char head[20] = "Received Name      ";
        const auto body = toBlock (plainObject (row.newSize > 20 ? row.newSize - 20 : 0, "body"));
        const size_t headLength = row.newSize >= 20 ? 20 : 0;

        EXPECT_EQ (store.replaceObject (row.record, body, head, headLength), row.stored);
        EXPECT_EQ (store.changedSinceLoad(), row.stored);
        // A refused replacement must leave the text as it was, byte for byte, and not mark the
        // store as changed.
        if (! row.stored)
        {
            EXPECT_EQ (bytesOf (store.blobCopy()), blobBefore);
            continue;
        }
        Gen::Bytes expected (head, head + headLength);
        const auto bodyBytes = bytesOf (body);
        expected.insert (expected.end(), bodyBytes.begin(), bodyBytes.end());
        EXPECT_EQ (store.objectLength (row.record), (int) expected.size());

        // The blob is still a bank: filling a fresh store from it finds the same objects.
        ObjectStore reparsed;
        reparsed.parseTaggedBank (ObjectType::Program, store.blobCopy(), 8191);
        // The store shifted its offsets by arithmetic, while the fresh one found them by
        // searching. If they agree, the tags are still in place and the shift was right.
        EXPECT_EQ (reparsed.recordOffsets(), store.recordOffsets());
        const auto after = allObjects (reparsed);
        for (int n = 0; n <= store.recordCount; ++n)
        {
            // The emptied record reads back as no bytes. For the others, ADD_FAILURE names the
            // record without printing two whole byte vectors.
            if (n == row.record)
                EXPECT_EQ (after[(size_t) n], expected.size() >= 2 ? expected : Gen::Bytes());
            else if (after[(size_t) n] != before[(size_t) n])
                ADD_FAILURE() << "record " << n << " changed";
        }
    }
}

TEST (ObjectStoreReplace, OffsetsShiftByTheSizeDifference)
{
    ObjectStore store;
    // The text ends with record 20, so the rest of the table has zero entries.
    fill (store, ObjectType::Program, { { 1, plainObject (300) }, { 5, plainObject (300) } }, 20);
    const auto before = store.recordOffsets();
    EXPECT_TRUE (store.replaceObject (1, toBlock (plainObject (400)), nullptr, 0));
    for (int i = 0; i < before.size(); ++i)
    {
        // Record 1 grows from 300 to 400 bytes but begins where it did, so just the records behind
        // it move by 100. A zero entry must stay zero, or an absent record would seem to stand at
        // offset 100.
        if (before[i] == 0 || i <= 1)
            EXPECT_EQ (store.recordOffset (i), before[i]) << i;
        else
            EXPECT_EQ (store.recordOffset (i), before[i] + 100) << i;
    }
    // Records 21.. were never in the text: their entries stay 0, and record 20 (whose
    // successor is absent) is refused.
    EXPECT_EQ (store.recordOffset (21), 0);
    EXPECT_FALSE (store.replaceObject (20, toBlock (plainObject (40)), nullptr, 0));

    // Record numbers outside the table are ignored: record 2 stays at +100 and does not go to
    // +105.
    store.shiftObjectOffsets (-1, 5);
    store.shiftObjectOffsets (99999, 5);
    EXPECT_EQ (store.recordOffset (2), before[2] + 100);
}

TEST (ObjectStoreThreads, ReadsDuringReplacementsSeeWholeObjects)
{
    ObjectStore store;
    fill (store, ObjectType::Program, { { 1, plainObject (3000, "Old") }, { 100, plainObject (2000, "Reader") } });
    // Read before the threads start. Record 100 lies behind record 1, so its place in the text
    // moves with the replacements while its bytes must not change.
    const auto readerBytes = bytesOf (store.objectBytesAt (100));

    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 };
    std::thread reader (
        [&]
        {
            while (! stop)
            {
                if (bytesOf (store.objectBytesAt (100)) != readerBytes)
                    ++badReads;
                if (store.objectName (100) != "Reader              ")
                    ++badReads;
            }
        });
    // The sizes jump between 100 and 9099, starting 100, 1077, 2054, so the text both grows and
    // shrinks under the reader.
    for (int i = 0; i < 300; ++i)
        store.replaceObject (1, toBlock (plainObject ((size_t) (100 + (i * 977) % 9000), "New")), nullptr, 0);
    // Has to come before the join, because the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ (badReads.load(), 0);
}

TEST (ObjectStoreParse, FindsTheSameRecordsAsAPlainForwardSearch)
{
    // The loader finds all tags in one pass; it must give exactly what searching for record
    // 1, 2, 3, ... one after the other, each from behind the last record found, gives.
    auto reference = [] (const std::string& text, int records)
    {
        std::vector<int> offsets ((size_t) records + 1, 0);
        size_t from = 0;
        for (int r = 1; r <= records; ++r)
        {
            // When a record is missing, from stays where it was and the next number is searched
            // from the same place.
            const auto at = text.find ("Prog*Dat*>" + Gen::fourDigits (r), from);
            if (at != std::string::npos)
            {
                // The 24 is added without looking at what follows the digits, so a tag cut off at
                // the end of the text counts too. If from then lies past the end, find reports
                // nothing.
                offsets[(size_t) r] = (int) at + 24;
                from = at + 24;
            }
        }
        return offsets;
    };
    // Fragments that can join into whole, broken and overlapping tags: "Prog*Dat*", ">" and "0001"
    // in a row make a tag for record 1. The zero bytes require that the text is taken by its
    // length.
    const std::string pieces[] = { "Prog*Dat*>",
                                   "Prog*Dat*",
                                   ">",
                                   "*>",
                                   "0001",
                                   "0002",
                                   "0003",
                                   "0004",
                                   "x",
                                   "Prog_Dat*>",
                                   "<Prog*Dat*0002",
                                   "12",
                                   "Prog*Dat*>00",
                                   std::string (61, 'z'),
                                   std::string (3, '\0'),
                                   "Prog*Dat*>0005",
                                   "Prog*Dat*>0003",
                                   "Prog*Dat*>0001" };
    // A fixed seed gives the same 400 texts in every run, so the round number in a failure is
    // enough to find the text again.
    Gen::Random rng (4711);
    for (int round = 0; round < 400; ++round)
    {
        std::string text;
        const int count = rng.between (1, 60);
        for (int i = 0; i < count; ++i)
            text += pieces[(size_t) rng.between (0, (int) std::size (pieces) - 1)];
        ObjectStore store;
        // With 7 as the last argument the store searches records 1 to 8, hence the 8 for the
        // reference.
        store.parseTaggedBank (ObjectType::Program, text.data(), text.size(), 7);
        const auto expected = reference (text, 8);
        for (int r = 0; r <= 8; ++r)
            ASSERT_EQ (store.recordOffset (r), expected[(size_t) r]) << "record " << r << " in round " << round;
        // Parsing must keep the text unchanged, whether or not it found any record in it.
        ASSERT_EQ (std::memcmp (store.blobCopy().getData(), text.data(), text.size()), 0);
    }
}
