/*
 * Checks how a setup record is split into a 462-byte common part and its zones, and how values are
 * read from both. Most tests build setups from recipes, store them as records 1, 2 and so on, and
 * let fetchSetup fill an ObjMultiClass whose offsets, sizes and lists are then compared. The
 * sub-block and common part tests skip the bank and set single bytes by hand. Where one multi is
 * fetched into repeatedly, the order matters: each fetch must replace what the one before left
 * behind.
 */
#include "objects/ObjectTestBanks.h"

#include <gtest/gtest.h>

using namespace ObjectTestBanks;

namespace
{
Gen::SetupRecipe setupOfZones (std::vector<size_t> sizes, const std::string& name = "Zoned")
{
    Gen::SetupRecipe s;
    s.name = name;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        Gen::ZoneRecipe z;
        z.program = (int) i + 10;
        z.firstEntries = (int) i % 3;
        z.secondEntries = 1;
        // Varying this kind changes the sub-block's length from zone to zone (10, 12, then 21
        // bytes), so the fields behind it can't be found at one fixed offset.
        z.subBlockKinds[2] = (int) i % 5;
        s.zones.push_back (z);
    }
    // Moved only after the loop, which still needs sizes.size() to know how many zones to make.
    s.zoneSizes = std::move (sizes);
    return s;
}

/** A setup store holding the given setups as records 1, 2, ... */
void fillSetups (ObjSetupBankClass& bank, const std::vector<Gen::Bytes>& setups)
{
    std::vector<Gen::Record> records;
    for (size_t i = 0; i < setups.size(); ++i)
        records.push_back ({ (int) i + 1, setups[i] });
    bank.store.parseTaggedBank (ObjectType::Setup, bankText (ObjectType::Setup, records, (int) setups.size() + 1),
                                8191);
}
} // namespace

TEST (SetupObject, ZoneLayoutFollowsTheWalk)
{
    ObjSetupBankClass bank;
    fillSetups (bank, { Gen::makeSetup (setupOfZones ({ 1200, 2500, 1001 })) });
    ObjMultiClass multi;
    bank.fetchSetup (1, multi);

    EXPECT_TRUE (multi.common.formFlag);
    EXPECT_TRUE (multi.common.longForm);
    EXPECT_EQ (multi.common.commonBytes.getSize(), 462u);
    EXPECT_EQ (multi.zoneStarts.size(), 16);
    // Each zone starts where the one before ends, the first right after the common part: 462 +
    // 1200 = 1662, and 1662 + 2500 = 4162.
    const int starts[] = { 462, 1662, 4162 };
    const int sizes[] = { 1200, 2500, 1001 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (multi.zoneStarts[i], starts[i]);
        EXPECT_EQ (multi.zoneSizes[i], sizes[i]);
        EXPECT_EQ ((int) multi.zones[i]->zoneBytes.getSize(), sizes[i]);
        EXPECT_EQ (BlockRead::s16 (multi.zones[i]->zoneBytes, multi.zones[i]->tailFieldPos), i + 10);
        EXPECT_EQ (multi.zones[i]->firstListCount, i % 3);
        EXPECT_EQ (multi.zones[i]->secondListCount, 1);
    }
    // Zone 2 has two first-list entries and one second-list entry.
    const auto& zone = *multi.zones[2];
    // The index holds the entry in its tens and the field in its last digit: 12 is field 2 of
    // entry 1, and 20 would be entry 2, which a list of two doesn't have.
    EXPECT_EQ (zone.firstListValue (0), 100);
    EXPECT_EQ (zone.firstListValue (10), 101);
    EXPECT_EQ (zone.firstListValue (12), 201);
    EXPECT_EQ (zone.firstListValue (13), -6);
    EXPECT_EQ (zone.firstListValue (17), 11);
    EXPECT_EQ (zone.firstListValue (11), 0);
    EXPECT_EQ (zone.firstListValue (20), 0) << "an entry at the list's count";
    EXPECT_EQ (zone.secondListValue (0), 300);
    EXPECT_EQ (zone.secondListValue (3), -12);
    EXPECT_EQ (zone.secondListValue (8), zone.secondListValue (19));
    // The tens don't select an entry in this list: it has a single one, yet index 10 still gives a
    // value.
    EXPECT_EQ (zone.secondListValue (10), 6);
    EXPECT_EQ (zone.secondListValue (1), 0);
    EXPECT_EQ (zone.secondListValue (100), 0);
}

TEST (SetupObject, FlaggedTailGroupIsRotated)
{
    auto recipe = setupOfZones ({ 1500 });
    recipe.zones[0].rotatedTail = true;
    ObjSetupBankClass bank;
    fillSetups (bank, { Gen::makeSetup (recipe) });
    ObjMultiClass multi;
    bank.fetchSetup (1, multi);

    const auto& zone = *multi.zones[0];
    const int tail = zone.tailFieldPos - 45;
    const uint8_t expected[] = { 0x00, 0x07, 0x6E, 0xFF, 0x00, 0x0A, 0x40, 0xFF, 0x00, 0x01, 0x00, 0xFF };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (BlockRead::u8 (zone.zoneBytes, tail + 54 + i), expected[i]) << i;
    EXPECT_EQ (multi.zoneSizes[0], 1500) << "the rotation changes no size";
    // Zone 0 begins at 462 in the record, so this is the byte that reads 0x07 in the fetched zone.
    // It is still 1 here because the rotation works on the multi's own copy.
    auto stored = bank.store.objectBytesAt (1);
    EXPECT_EQ (BlockRead::u8 (stored, 462 + tail + 55), 1) << "the store itself is never changed";
}

TEST (SetupObject, SubBlockKindsAndTheCompactTail)
{
    // Kinds 0..4 take 10, 12, 21, 39, 9 bytes; any other kind 6.
    juce::MemoryBlock zone (1200, true);
    auto* b = static_cast<juce::uint8*> (zone.getData());
    // The sizes are 6, 12, 21, 39, 9, 6, 10 and 6, together 109, so the walk that starts at 51
    // must end at 160.
    const int kinds[] = { 7, 1, 2, 3, 4, 9, 0, 5 };
    int t = 51;
    for (int kind : kinds)
    {
        b[t + 6] = (juce::uint8) kind;
        t += Gen::subBlockSize (kind);
    }
    EXPECT_EQ (walkZone (zone, 0, 157).afterSubBlocks, t);

    // The compact form: T + 46 is 1, the tail follows from four offset bytes.
    b[t + 46] = 1;
    b[t + 56] = 3;         // A = T + 3
    // Each offset byte is looked up from the position the earlier ones led to, so changing one
    // moves all that follow. With T = 160, A is 163, E is 165 and F is 169.
    b[t + 3 + 62] = 2;     // E
    b[t + 3 + 2 + 68] = 4; // F
    b[t + 3 + 2 + 4 + 78] = 5;
    // With T = 160 this is 169 + 5 + 74 = 248.
    EXPECT_EQ (walkZone (zone, 0, 157).tail, t + 3 + 2 + 4 + 5 + 74);
}

TEST (SetupObject, ShortAndDamagedSetupsReadNothingStale)
{
    ObjSetupBankClass bank;
    auto longSetup = Gen::makeSetup (setupOfZones ({ 1200, 1300 }));
    Gen::Bytes shortSetup (800, 0);
    // Claims two zones, so it is the record's length and not its zone count that must prevent a
    // layout.
    shortSetup[67] = 2;
    auto manyZones = Gen::makeSetup (setupOfZones ({ 1100, 1100, 1100 }));
    manyZones[67] = 40;
    auto hugeCounts = Gen::makeSetup (setupOfZones ({ 1100 }));
    for (int i = 40; i < 44; ++i)
        hugeCounts[462 + (size_t) i] = 0xFF;
    fillSetups (bank, { longSetup, shortSetup, manyZones, hugeCounts, Gen::Bytes (300, 1) });

    ObjMultiClass multi;
    bank.fetchSetup (1, multi);
    // The zeros expected after the next fetch only prove something if a real layout was there
    // before.
    ASSERT_EQ (multi.zoneStarts[1], 1662);

    // A setup under 1000 bytes: no layout, and no zone keeps the previous setup's lists.
    bank.fetchSetup (2, multi);
    EXPECT_EQ (multi.zoneStarts[1], 0);
    EXPECT_EQ (multi.zoneSizes[1], 0);
    EXPECT_TRUE (multi.zones[0]->zoneBytes.isEmpty());
    EXPECT_EQ (multi.zones[0]->firstListCount, 0);
    EXPECT_EQ (multi.zones[1]->tailFieldPos, 0);
    EXPECT_EQ (multi.zones[1]->firstListValue (0), 0);

    // A zone count of 40 walks 16 zones at most.
    bank.fetchSetup (3, multi);
    EXPECT_EQ (multi.zoneStarts.size(), 16);
    EXPECT_EQ (multi.zoneSizes[2], 1100);
    EXPECT_GT (multi.zoneStarts[15], 0);

    // 32-bit counts of 0xFFFFFFFF: the walks stop at the end of the data.
    bank.fetchSetup (4, multi);
    EXPECT_EQ (multi.zones[0]->firstListCount, std::numeric_limits<int>::max());
    // The count is held at the largest int. This index means entry 214748364, which is below that
    // count, so the 0 has to come from the end of the data.
    EXPECT_EQ (multi.zones[0]->firstListValue (std::numeric_limits<int>::max()), 0);

    // A record too short for a common part gives zeros, not bytes from outside it.
    bank.fetchSetup (5, multi);
    EXPECT_EQ (multi.common.commonBytes.getSize(), 462u);
    EXPECT_EQ (BlockRead::u8 (multi.common.commonBytes, 299), 1);
    EXPECT_EQ (BlockRead::u8 (multi.common.commonBytes, 300), 0);

    // An absent record empties the multi's bytes.
    bank.fetchSetup (50, multi);
    EXPECT_TRUE (multi.setupBytes.isEmpty());
    EXPECT_TRUE (multi.common.commonBytes.isEmpty());

    // A zone block under 1000 bytes handed over by edit data has no lists.
    subObjZone zone;
    // A valid zone goes first so that the short one has a position to reset. The 999 bytes are
    // kept all the same; only the layout is dropped.
    zone.parseZone (toBlock (Gen::makeZone (Gen::zoneOfSize (Gen::ZoneRecipe(), 1100))));
    EXPECT_GT (zone.tailFieldPos, 0);
    zone.parseZone (juce::MemoryBlock (999, true));
    EXPECT_EQ (zone.tailFieldPos, 0);
    EXPECT_EQ (zone.zoneBytes.getSize(), 999u);
}

TEST (SetupObject, CommonPartValues)
{
    subObjMltCommon common;
    common.formFlag = true;
    common.commonBytes.setSize (462, true);
    auto* b = static_cast<juce::uint8*> (common.commonBytes.getData());
    b[91] = 4;
    EXPECT_EQ (common.parameterValue (3005), 0) << "byte 75 is 0";
    b[75] = 3;
    // The value is the sum of bytes 91 and 75, 4 + 3, but a 0 in byte 75 makes the whole value 0,
    // not 4.
    EXPECT_EQ (common.parameterValue (3005), 7);
    b[102 + 4] = 0xFF;
    b[102 + 5] = 0xFE;
    // Two bytes, high byte first and signed: 0xFFFE is -2.
    EXPECT_EQ (common.parameterValue (3302), -2);
    b[294] = 0x01;
    b[295] = 0x02;
    EXPECT_EQ (common.parameterValue (3162), 258);
    // Above 127 on purpose: a signed read would give -56.
    b[313] = 200;
    EXPECT_EQ (common.parameterValue (3175), 200);
    for (int id : { 3016, 3163, 2999, 3500, -1 })
        EXPECT_EQ (common.parameterValue (id), 0) << id;

    // Bytes 75 and 91 still hold 3 and 4, so a result of 11 shows that this form takes other bytes
    // for the same id: 2 + 9.
    common.formFlag = false;
    b[52 + 5] = 2;
    b[68 + 5] = 9;
    EXPECT_EQ (common.parameterValue (3005), 11);
    b[217] = 42;
    EXPECT_EQ (common.parameterValue (3167), 42);

    common.commonBytes.setSize (100);
    EXPECT_EQ (common.parameterValue (3175), 0) << "past the end reads 0";
}
