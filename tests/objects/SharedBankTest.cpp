#include "engine/MidiCntrState.h"
#include "files/DataFolder.h"
#include "objects/BankIndex.h"
#include "objects/FactoryBanks.h"
#include "objects/ObjectTestBanks.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace ObjectTestBanks;

namespace
{
/** A received program for record n: 20 name bytes and a body. */
struct Received
{
    juce::MemoryBlock body;
    char name[21];
};

Received receivedProgram (const char* name, size_t bodySize = 480)
{
    Received r { toBlock (plainObject (bodySize, "body")), {} };
    std::snprintf (r.name, sizeof (r.name), "%-20s", name);
    return r;
}

bool store (ObjectStore& s, int n, const Received& r)
{
    return s.replaceObject (n, r.body, r.name, 20);
}
} // namespace

TEST (SharedFactoryLibrary, TwoEnginesShowOneLibraryAndEachItsOwnReceivedObjects)
{
    TempHome home;
    auto first = std::make_unique<MidiCntrState>();
    MidiCntrState second;
    auto& a = first->objectSet.programBank.store;
    auto& b = second.objectSet.programBank.store;

    // One index for both, pointing into the plug-in's own data: no copy of the library.
    ASSERT_NE (a.sharedBank(), nullptr);
    EXPECT_EQ (a.sharedBank(), b.sharedBank());
    EXPECT_EQ (first->objectSet.setupBank.store.sharedBank(), second.objectSet.setupBank.store.sharedBank());
    EXPECT_EQ (first->objectSet.fxChainBank.store.sharedBank(), second.objectSet.fxChainBank.store.sharedBank());
    EXPECT_EQ ((const void*) a.sharedBank()->text(), FactoryBanks::embeddedText (ObjectType::Program).data);
    EXPECT_EQ (a.ownBytes(), 0u);

    // A received object is the receiving store's alone, and costs it the object, not a bank.
    const auto received = receivedProgram ("Only In The First");
    ASSERT_TRUE (store (a, 7, received));
    EXPECT_EQ (a.objectName (7), "Only In The First   ");
    EXPECT_EQ (b.objectName (7), "Program 0007        ");
    EXPECT_EQ (a.ownBytes(), 500u);
    EXPECT_EQ (a.sharedBank(), b.sharedBank());
    EXPECT_EQ (FactoryBanks::embeddedText (ObjectType::Program).size, b.blobSize());

    // Written when its engine goes and loaded by an engine started afterwards, it reaches
    // that engine; the running second engine keeps what it showed.
    const auto written = a.blobCopy();
    first.reset();
    MidiCntrState third;
    EXPECT_EQ (third.objectSet.programBank.store.objectName (7), "Only In The First   ");
    EXPECT_EQ (b.objectName (7), "Program 0007        ");
    EXPECT_EQ (third.objectSet.programBank.store.blobCopy(), written);
}

TEST (SharedFactoryLibrary, ACacheFileIsReadOnceWhileItStaysTheSame)
{
    TempHome home;
    const auto bank = bankText (ObjectType::Program,
                                { { 1, plainObject (300, "Cached One") }, { 5, plainObject (300, "Cached Five") } });
    auto cache = DataFolder::programCachePath();
    cache.getParentDirectory().createDirectory();
    ASSERT_TRUE (cache.replaceWithData (bank.getData(), bank.getSize()));

    MidiCntrState first;
    MidiCntrState second;
    const auto shared = first.objectSet.programBank.store.sharedBank();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (shared, second.objectSet.programBank.store.sharedBank());
    EXPECT_TRUE (shared->ownsText());
    EXPECT_EQ (second.objectSet.programBank.store.objectName (5), "Cached Five         ");

    // A cache written anew is another file: the next engine reads it, not the old copy.
    const auto other = bankText (ObjectType::Program, { { 5, plainObject (300, "Rewritten Five") } });
    ASSERT_TRUE (cache.replaceWithData (other.getData(), other.getSize()));
    MidiCntrState third;
    EXPECT_NE (third.objectSet.programBank.store.sharedBank(), shared);
    EXPECT_EQ (third.objectSet.programBank.store.objectName (5), "Rewritten Five      ");
    EXPECT_EQ (first.objectSet.programBank.store.objectName (5), "Cached Five         ");
}

TEST (SharedFactoryLibrary, FirstUseFromManyThreadsBuildsOneIndexAndItGoesWithItsLastUser)
{
    std::weak_ptr<const BankIndex> gone;
    {
        constexpr int threadCount = 8;
        std::vector<std::shared_ptr<const BankIndex>> got (threadCount);
        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back (
                [&, t]
                {
                    ++ready;
                    while (ready.load() < threadCount)
                        std::this_thread::yield();
                    got[(size_t) t] = SharedBanks::embeddedLibrary (ObjectType::Setup);
                });
        for (auto& t : threads)
            t.join();
        ASSERT_NE (got[0], nullptr);
        for (auto& index : got)
            EXPECT_EQ (index, got[0]);
        // The same records as a store parsing its own copy of the library finds.
        const auto text = FactoryBanks::embeddedText (ObjectType::Setup);
        ObjectStore parsed;
        parsed.parseTaggedBank (ObjectType::Setup, text.data, text.size, QN6Class::maxRecordFor (ObjectType::Setup));
        const auto offsets = parsed.recordOffsets();
        EXPECT_EQ (got[0]->offsets, std::vector<int> (offsets.begin(), offsets.end()));
        gone = got[0];
    }
    // Nothing in the process holds it now: the index (and what it owns) is freed, and the next
    // user builds it again.
    EXPECT_TRUE (gone.expired());
    EXPECT_NE (SharedBanks::embeddedLibrary (ObjectType::Setup), nullptr);
    EXPECT_EQ (SharedBanks::embeddedLibrary (ObjectType::Keymap), nullptr);
}

TEST (SharedFactoryLibrary, ReceivedObjectsAnywhereInAStoreReadAsOneContiguousBank)
{
    // The store's text is pieces of the shared bank and of received objects. Whatever order
    // and sizes objects arrive in, the store must read exactly as one bank text edited in place.
    std::vector<Gen::Record> records;
    for (int n = 1; n <= 60; ++n)
        if (n % 7 != 3)
            records.push_back ({ n, plainObject (100 + (size_t) n * 13, "Object " + std::to_string (n)) });
    const auto text = bankText (ObjectType::Program, records, 64);

    ObjectStore pieces;
    pieces.showBank (BankIndex::ofExternalText (ObjectType::Program, text.getData(), text.getSize(), 8191));
    std::mt19937 random (4816);
    for (int step = 0; step < 400; ++step)
    {
        const int n = 1 + (int) (random() % 62);
        const size_t size = (size_t) (random() % 5 == 0 ? 0 : 20 + random() % 900);
        const auto object = plainObject (size, "Step " + std::to_string (step));
        const auto body =
            toBlock (Gen::Bytes (object.begin() + (std::ptrdiff_t) std::min<size_t> (size, 20), object.end()));

        // The same change on a flat copy parsed from the store's whole text.
        ObjectStore flat;
        flat.parseTaggedBank (ObjectType::Program, pieces.blobCopy(), 8191);
        const bool storedFlat = flat.replaceObject (n, body, object.data(), std::min<size_t> (size, 20));
        ASSERT_EQ (pieces.replaceObject (n, body, object.data(), std::min<size_t> (size, 20)), storedFlat) << step;

        ASSERT_EQ (pieces.blobSize(), flat.blobSize()) << step;
        ASSERT_EQ (pieces.recordOffsets(), flat.recordOffsets()) << step;
        ASSERT_EQ (pieces.blobCopy(), flat.blobCopy()) << step;
        for (int r : { n - 1, n, n + 1 })
        {
            ASSERT_EQ (pieces.objectBytesAt (r), flat.objectBytesAt (r)) << step << " record " << r;
            ASSERT_EQ (pieces.objectName (r), flat.objectName (r)) << step;
            ASSERT_EQ (pieces.objectByte (r, 60), flat.objectByte (r, 60)) << step;
            // A range that runs on over the record's tags into the next record.
            ASSERT_EQ (pieces.copyObjectRange (r, 10, 300), flat.copyObjectRange (r, 10, 300)) << step;
        }
    }
    EXPECT_EQ (pieces.sharedBank()->text(), text.getData()) << "the shared text itself is never written";
    ObjectStore reparsed;
    reparsed.parseTaggedBank (ObjectType::Program, text, 8191);
    EXPECT_EQ (reparsed.objectName (1), "Object 1            ");
}
