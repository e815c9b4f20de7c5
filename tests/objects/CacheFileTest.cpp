/*
 * Checks when a program bank cached on disk takes the place of the embedded factory bank, and when
 * the caches are written. An engine loads its banks as it is constructed and has written the
 * changed ones by the time it is destroyed, so the tests put engines in blocks and look at the
 * files after the closing brace. A TempHome has to exist before a cache path is asked for, so that
 * each test, and each row of the first one, starts with no cache.
 */
#include "engine/MidiCntrState.h"
#include "files/DataFolder.h"
#include "objects/FactoryBanks.h"
#include "objects/ObjectTestBanks.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace ObjectTestBanks;

namespace
{
/** A small program bank whose record 5 is named "Cached Program". */
juce::MemoryBlock cachedProgramBank()
{
    return bankText (ObjectType::Program,
                     { { 1, plainObject (300, "Cached One") }, { 5, plainObject (300, "Cached Program") } });
}
} // namespace

TEST (CacheFiles, OnlyAWholeBankOfTheRightTypeReplacesTheLibrary)
{
    const auto valid = cachedProgramBank();
    const auto setupBank = bankText (ObjectType::Setup, { { 5, plainObject (300, "A Setup") } });
    // The cut leaves the opening of the bank whole and takes away its end, so a look at the first
    // bytes alone wouldn't notice it.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() - 100);
    juce::MemoryBlock tagsOnly;
    tagsOnly.append ("Prog*Bank>garbage<Prog*Bank", 27);

    struct Row
    {
        const char* what;
        std::function<void (const juce::File&)> makeCache;
        bool fromCache;
    };
    const Row rows[] = {
        { "no cache", [] (const juce::File&) {}, false },
        { "an empty file", [] (const juce::File& f) { f.create(); }, false },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, false },
        { "garbage", [] (const juce::File& f) { f.replaceWithText ("not a bank at all"); }, false },
        { "a setup bank", [&] (const juce::File& f) { f.replaceWithData (setupBank.getData(), setupBank.getSize()); },
          false },
        { "a truncated bank",
          [&] (const juce::File& f) { f.replaceWithData (truncated.getData(), truncated.getSize()); }, false },
        { "bank tags without records",
          [&] (const juce::File& f) { f.replaceWithData (tagsOnly.getData(), tagsOnly.getSize()); }, false },
        { "a valid bank", [&] (const juce::File& f) { f.replaceWithData (valid.getData(), valid.getSize()); }, true },
    };
    const auto embedded = FactoryBanks::embeddedText (ObjectType::Program);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TempHome home;
        auto cache = DataFolder::programCachePath();
        cache.getParentDirectory().createDirectory();
        row.makeCache (cache);

        QN6Class set;
        set.loadFactoryBank (ObjectType::Program);
        const auto& store = set.programBank.store;
        // The size tells which source won: the small cached bank or the embedded one.
        EXPECT_EQ (store.blobSize(), row.fromCache ? valid.getSize() : embedded.size);
        EXPECT_EQ (store.objectName (1), row.fromCache ? "Cached One          " : "Program 0001        ");
        // The count is the same for either source, although the cached bank gives content only to
        // records 1 and 5.
        EXPECT_EQ (store.foundRecordCount(), 8192);
        // Loading must not count as a change, or each run would write the cache again.
        EXPECT_FALSE (store.changedSinceLoad());
    }
}

TEST (CacheFiles, ReceivedObjectsPersistAndUnchangedStoresWriteNothing)
{
    TempHome home;
    const char name[] = "Received 4096       ";
    {
        MidiCntrState engine;
        EXPECT_EQ (engine.objectSet.programBank.store.objectLength (4096), 0);
        EXPECT_EQ (engine.objectSet.setupBank.store.objectName (1), "Setup 0001          ");
    }
    EXPECT_FALSE (DataFolder::programCachePath().exists()) << "nothing changed, nothing written";
    EXPECT_FALSE (DataFolder::setupCachePath().exists());
    EXPECT_FALSE (DataFolder::fxChainCachePath().exists());

    {
        MidiCntrState engine;
        auto program = toBlock (Gen::makeProgram (Gen::factoryProgramOne()));
        // The object's first 20 bytes are taken off because the name is passed separately; 20 is
        // its padded length without the closing zero.
        program.removeSection (0, 20);
        EXPECT_TRUE (engine.objectSet.programBank.store.replaceObject (4096, program, name, 20));
    }
    ASSERT_TRUE (DataFolder::programCachePath().existsAsFile());
    EXPECT_FALSE (DataFolder::setupCachePath().exists());
    const auto written = DataFolder::programCachePath().getSize();

    {
        MidiCntrState engine;
        EXPECT_EQ (engine.objectSet.programBank.programName (4096), name);
        // Record 4096 was made from factory program one, so both must have the same size to write.
        EXPECT_EQ (engine.objectSet.programBank.programWriteSize (4096),
                   engine.objectSet.programBank.programWriteSize (1));
        EXPECT_EQ (engine.objectSet.programBank.store.objectName (1), "Program 0001        ");
    }
    EXPECT_EQ (DataFolder::programCachePath().getSize(), written) << "the cache round-trips exactly";
}

TEST (CacheFiles, EngineStartsWithTheLibrary)
{
    TempHome home;
    MidiCntrState engine;
    auto& set = engine.objectSet;
    EXPECT_EQ (set.currentSetup, 1);
    // The same start that the factory library gives zone 4 of setup 1; the 3017 bytes of zone 1
    // run from 462 to 3479.
    EXPECT_EQ (set.multi.zoneStarts[3], 8672);
    EXPECT_EQ (set.multi.zones[0]->zoneBytes.getSize(), 3017u);
    EXPECT_EQ (set.keymaps.store.recordCount, 0);
    EXPECT_EQ (set.songs.store.objectLength (1), 0);
    // One more than the 8192 record numbers.
    EXPECT_EQ (set.fxChainBank.store.recordCount, 8193);
}
