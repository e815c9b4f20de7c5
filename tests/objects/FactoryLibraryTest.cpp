/*
 * Compares the embedded factory banks with known figures, with the generator's output and with
 * each other. One object set is loaded for the whole suite, and the tests then go from counts and
 * sizes, through a few objects read field by field, to a walk over the non-empty objects and a
 * search for references that lead nowhere. Throughout, an object of 20 bytes or less counts as
 * empty. Most positions are byte offsets into an object, so a change of layout shows up here as a
 * wrong number.
 */
#include "files/PlugBank.h"
#include "objects/FactoryBanks.h"
#include "objects/ObjectTestBanks.h"
#include "parameters/AutomationParamTable.h"

#include <gtest/gtest.h>

#include <set>

using namespace ObjectTestBanks;

namespace
{
/** The object set filled from the embedded library alone, shared by the suite. */
class FactoryLibrary : public ::testing::Test
{
protected:
    // Loads once because the three texts come to about 23 million bytes. They go to loadBankText
    // directly, since loadFactoryBank would take a valid program cache from disk instead. The
    // tests share the result, so one that changed a store would affect those after it.
    static void SetUpTestSuite()
    {
        library = std::make_unique<QN6Class>();
        for (int type : { ObjectType::Program, ObjectType::Setup, ObjectType::FxChain })
        {
            const auto text = FactoryBanks::embeddedText (type);
            EXPECT_TRUE (library->loadBankText (type, text.data, text.size));
        }
    }
    // Frees the set when the suite ends and not at program exit, when the order of destruction
    // between files isn't fixed.
    static void TearDownTestSuite() { library.reset(); }

    static std::unique_ptr<QN6Class> library;
};
std::unique_ptr<QN6Class> FactoryLibrary::library;

// present counts the records whose tag was found, nonEmpty those with content; the other fields
// describe only the non-empty ones.
struct LibraryCounts
{
    int present = 0, nonEmpty = 0, lowest = 0, highest = 0, largest = 0;
};

LibraryCounts count (const ObjectStore& store)
{
    LibraryCounts c;
    for (int n = 1; n <= 8192; ++n)
    {
        // An offset of 0 means that the record's tag wasn't found, which is different from a
        // record that is there but empty.
        if (store.recordOffset (n) != 0)
            ++c.present;
        const int length = store.objectLength (n);
        if (length > 20)
        {
            ++c.nonEmpty;
            // Record numbers start at 1, so 0 can stand for "none yet": the first hit is kept,
            // while highest moves on with each one.
            c.lowest = c.lowest == 0 ? n : c.lowest;
            c.highest = n;
            c.largest = std::max (c.largest, length);
        }
    }
    return c;
}
} // namespace

TEST_F (FactoryLibrary, EmbeddedBanksHaveTheInstrumentsRecordCountsAndSizes)
{
    auto& set = *library;
    struct Row
    {
        const char* what;
        const ObjectStore& store;
        size_t textSize;
        int nonEmpty, lowest, highest, largest;
    };
    const Row rows[] = {
        { "programs", set.programBank.store, 5972824, 1544, 1, 2047, 11950 },
        { "setups", set.setupBank.store, 14714543, 775, 1, 2047, 41334 },
        { "FX chains", set.fxChainBank.store, 2317682, 2790, 1, 4085, 1241 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (row.store.blobSize(), row.textSize);
        const auto c = count (row.store);
        EXPECT_EQ (c.present, 8192) << "every record tag is present";
        EXPECT_EQ (c.nonEmpty, row.nonEmpty);
        EXPECT_EQ (c.lowest, row.lowest);
        EXPECT_EQ (c.highest, row.highest);
        EXPECT_EQ (c.largest, row.largest);
    }
    // Setups sit at 1..771 and 2044..2047.
    EXPECT_GT (set.setupBank.store.objectLength (771), 1000);
    // 771 setups and the four at the top make the 775 of the table.
    EXPECT_EQ (set.setupBank.store.objectLength (772), 0);
    EXPECT_GT (set.setupBank.store.objectLength (2044), 1000);

    // Every program category code is used; names are placeholders.
    std::set<int> categories;
    for (int n = 1; n <= 2047; ++n)
        if (set.programBank.store.objectLength (n) > 20)
            categories.insert (set.programBank.store.objectByte (n, 30));
    EXPECT_EQ (categories.size(), 15u);
    EXPECT_EQ (set.programBank.programName (1), "Program 0001        ");
    EXPECT_EQ (set.programBank.store.objectCategoryName (1), "PIANO");
    EXPECT_EQ (set.setupBank.store.objectName (1), "Setup 0001          ");
    EXPECT_EQ (set.fxChainBank.store.objectName (39), "FX Chain 0039       ");
}

TEST_F (FactoryLibrary, TheEmbeddedBanksAreTheGeneratorsOutput)
{
    const auto generated = Gen::makeFactoryLibrary();
    const std::pair<int, const Gen::Bytes*> banks[] = { { ObjectType::Program, &generated.programs },
                                                        { ObjectType::Setup, &generated.setups },
                                                        { ObjectType::FxChain, &generated.fxChains } };
    for (const auto& [type, bytes] : banks)
    {
        const auto text = FactoryBanks::embeddedText (type);
        // The sizes must agree before memcmp runs, or it would read past the end of the shorter
        // text. A change to the generator fails in this test until the embedded banks are made
        // from it again.
        ASSERT_EQ (bytes->size(), text.size) << type;
        EXPECT_EQ (std::memcmp (bytes->data(), text.data, text.size), 0) << type;
    }
}

TEST_F (FactoryLibrary, ProgramOneSetupOneAndChain39AreTheCitedCases)
{
    auto& set = *library;

    // Program 1: 16 layers, names at 5338 (19 entries, the first id 28 "Reverb Amount"), 41 rows.
    ObjProgramEditClass edit;
    edit.programBytes = set.programBank.store.objectBytesAt (1);
    ASSERT_GT (edit.programBytes.getSize(), 5338u);
    EXPECT_EQ (BlockRead::u8 (edit.programBytes, 60), 16);
    // The name block opens with 0x0102 and its count. The first entry has its id at +6, its text
    // length at +10 and the text itself from +12.
    EXPECT_EQ (BlockRead::u16 (edit.programBytes, 5338), 0x0102);
    EXPECT_EQ (BlockRead::u16 (edit.programBytes, 5340), 19);
    EXPECT_EQ (BlockRead::u16 (edit.programBytes, 5338 + 6), 28);
    EXPECT_EQ (bytesToText (edit.programBytes, 5338 + 12, BlockRead::u16 (edit.programBytes, 5338 + 10)),
               "Reverb Amount");
    // A head of 4 bytes and 41 rows of 4 bytes make 168.
    EXPECT_EQ (edit.vptBlockSize(), 4 + 4 * 41);
    // The table begins where the name block ends, and its first row lies behind the 4-byte head:
    // 1, 28, 10, 28.
    const int table = 5338 + ProgramLayout::nameBlockSize (edit.programBytes, 5338);
    EXPECT_EQ (BlockRead::u8 (edit.programBytes, table + 4), 1);
    EXPECT_EQ (BlockRead::u8 (edit.programBytes, table + 5), 28);
    EXPECT_EQ (BlockRead::u8 (edit.programBytes, table + 6), 10);
    EXPECT_EQ (BlockRead::u8 (edit.programBytes, table + 7), 28);
    // The size to write stops at the table and leaves it out, which is why the walk over all
    // programs adds vptBlockSize to it.
    EXPECT_EQ (set.programBank.programWriteSize (1), table);
    juce::MemoryBlock names;
    set.extractProgramForWrite (1, names);
    EXPECT_EQ ((int) names.getSize(), table - 5338);

    // A 32-layer program puts its names at 10425.
    ObjProgramEditClass wide;
    wide.programBytes = set.programBank.store.objectBytesAt (2);
    EXPECT_EQ (BlockRead::u8 (wide.programBytes, 60), 32);
    // The position of the names depends on the number of layers: 5338 with 16, 10425 with 32.
    EXPECT_EQ (BlockRead::u16 (wide.programBytes, 10425), 0x0102);

    // Setup 1: zones at 462, 3479, 5595 and 8672, the last ending at 12369.
    ObjMultiClass multi;
    set.setupBank.fetchSetup (1, multi);
    EXPECT_EQ (multi.zoneStarts[0], 462);
    EXPECT_EQ (multi.zoneStarts[1], 3479);
    EXPECT_EQ (multi.zoneStarts[2], 5595);
    EXPECT_EQ (multi.zoneStarts[3], 8672);
    EXPECT_EQ (multi.zoneStarts[3] + multi.zoneSizes[3], 12369);
    // Zones lie end to end, so a size is the distance between two starts: 5595 - 3479 = 2116.
    EXPECT_EQ (multi.zones[1]->zoneBytes.getSize(), 2116u);
    EXPECT_EQ (multi.zones[2]->firstListValue (0), 100);
    EXPECT_EQ (BlockRead::s16 (multi.zones[3]->zoneBytes, multi.zones[3]->tailFieldPos), 4) << "zone 4 plays program 4";

    // Chain 39: effects 332, 250, 312 and 161; Compressor, Phaser and Guitar.
    const auto chain = set.fxChainBank.measureChain (39);
    ASSERT_EQ (chain.effectCount, 4);
    EXPECT_EQ (chain.slotEffectIds[0], 332);
    EXPECT_EQ (chain.slotEffectIds[1], 250);
    EXPECT_EQ (chain.slotEffectIds[2], 312);
    EXPECT_EQ (chain.slotEffectIds[3], 161);
    // The category lists are filled by this call, so it has to come before they are read. The loop
    // then checks the lists without chain 39 as well as the three with it.
    set.fxChainBank.buildCategoryIndex();
    for (int list = 0; list < ObjFXChainClass::numCategories; ++list)
    {
        const bool expected =
            list == ObjFXChainClass::Compressor || list == ObjFXChainClass::Phaser || list == ObjFXChainClass::Guitar;
        EXPECT_EQ (set.fxChainBank.categoryLists[(size_t) list].contains (39), expected)
            << ObjFXChainClass::categoryName (list);
    }
    EXPECT_TRUE (set.fxChainBank.categoryLists[ObjFXChainClass::Echo].isEmpty());
    EXPECT_TRUE (set.fxChainBank.categoryLists[ObjFXChainClass::Drums].isEmpty());
    EXPECT_GT (set.fxChainBank.categoryLists[ObjFXChainClass::Reverb].size(), 100);
}

TEST_F (FactoryLibrary, EveryFactoryObjectWalksCleanly)
{
    auto& set = *library;
    for (int n = 1; n <= 2047; ++n)
    {
        if (set.programBank.store.objectLength (n) <= 20)
            continue;
        ObjProgramEditClass edit;
        edit.programBytes = set.programBank.store.objectBytesAt (n);
        // Everything up to the table plus the table itself must fit in the object; a wrong length
        // field inside would push the sum past its end.
        const int size = set.programBank.programWriteSize (n) + edit.vptBlockSize();
        ASSERT_LE (size, (int) edit.programBytes.getSize()) << "program " << n;
        // 20 bytes are the 4-byte head and at least four rows.
        ASSERT_GE (edit.vptBlockSize(), 20) << "program " << n;
    }
    ObjMultiClass multi;
    for (int n = 1; n <= 2047; ++n)
    {
        const int length = set.setupBank.store.objectLength (n);
        if (length <= 20)
            continue;
        set.setupBank.fetchSetup (n, multi);
        // Byte 67 holds the number of zones. It is checked to be at least 1 before zones - 1 is
        // used as an index.
        const int zones = BlockRead::u8 (multi.setupBytes, 67);
        ASSERT_GE (zones, 1);
        ASSERT_LE (multi.zoneStarts[zones - 1] + multi.zoneSizes[zones - 1], length) << "setup " << n;
        for (int z = 0; z < zones; ++z)
            ASSERT_GE (multi.zones[z]->zoneBytes.getSize(), 1000u) << "setup " << n << " zone " << z;
    }
    for (int n = 1; n <= 4085; ++n)
    {
        const int length = set.fxChainBank.store.objectLength (n);
        if (length <= 20)
            continue;
        const auto chain = set.fxChainBank.measureChain (n);
        if (chain.effectsEnd == 0)
            continue;
        // Right after the last effect the same 0x0102 must follow that opens a program's name
        // block; an effect measured wrongly would end somewhere else.
        const auto block = set.fxChainBank.store.copyObjectRange (n, chain.effectsEnd, 4);
        ASSERT_EQ (BlockRead::u16 (block, 0), 0x0102) << "chain " << n;
    }
}

// Follows three kinds of reference: from arrangements to programs and setups, from setup zones to
// programs, and from programs to FX chains. Misses are collected and reported together at the end,
// so a single run shows them all.
TEST_F (FactoryLibrary, EveryObjectTheFactoryDataNamesIsInTheLibrary)
{
    auto& set = *library;
    const auto holds = [] (const ObjectStore& store, int n) { return store.objectLength (n) > 20; };
    std::vector<std::string> missing;
    const auto check = [&] (bool held, const std::string& what)
    {
        if (! held)
            missing.push_back (what);
    };

    // The arrangements of the default bank (the default library's three among them): the
    // program of each channel and the multi they name.
    PlugBank bank;
    bank.buildDefaultBank();
    for (int index = 0; index < PlugBank::numRecords; ++index)
    {
        const auto name =
            std::to_string (index + 1) + " \"" + bank.getArrangementName (index).trimEnd().toStdString() + "\"";
        juce::Array<int> values;
        // Starts from zeros for each arrangement, so a value that one of them doesn't set can't be
        // left over from the one before.
        values.insertMultiple (0, 0, AutomationParamTable::numRows);
        bank.applyArrangement (bank.getRecord (index), values);
        for (int channel = 0; channel < 16; ++channel)
        {
            // Program 0 isn't excused here: each of the 16 channels must name a program that
            // exists. A setup number below 1, by contrast, is passed over as naming none.
            const int program = values[AutomationParamTable::programRow (channel)];
            check (holds (set.programBank.store, program), "arrangement " + name + " channel " +
                                                               std::to_string (channel + 1) + ": program " +
                                                               std::to_string (program));
        }
        const int multi = values[AutomationParamTable::RowRfuMulti];
        if (multi >= 1)
            check (holds (set.setupBank.store, multi), "arrangement " + name + ": setup " + std::to_string (multi));
    }

    // The program of every zone of every setup.
    ObjMultiClass multi;
    for (int n = 1; n <= 2047; ++n)
    {
        if (! holds (set.setupBank.store, n))
            continue;
        set.setupBank.fetchSetup (n, multi);
        // The count comes from the data, so it is limited to 16 before it is used to index the
        // zones.
        const int zones = juce::jmin (16, BlockRead::u8 (multi.setupBytes, 67));
        for (int z = 0; z < zones; ++z)
        {
            const auto& zone = *multi.zones[z];
            const int program = BlockRead::s16 (zone.zoneBytes, zone.tailFieldPos);
            check (holds (set.programBank.store, program), "setup " + std::to_string (n) + " zone " +
                                                               std::to_string (z + 1) + ": program " +
                                                               std::to_string (program));
        }
    }

    // The FX chains of every program (0: none).
    for (int n = 1; n <= 2047; ++n)
    {
        if (! holds (set.programBank.store, n))
            continue;
        // A program names up to three chains, in two-byte fields 12 bytes apart.
        for (int position : { 109, 121, 133 })
        {
            const int chain = BlockRead::u16 (set.programBank.store.copyObjectRange (n, position, 2), 0);
            if (chain != 0)
                check (holds (set.fxChainBank.store, chain),
                       "program " + std::to_string (n) + ": FX chain " + std::to_string (chain));
        }
    }

    std::string list;
    for (const auto& m : missing)
        list += "\n  " + m;
    EXPECT_TRUE (missing.empty()) << missing.size() << " named objects are missing:" << list;
}
