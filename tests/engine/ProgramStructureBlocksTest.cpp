/*
 * Checks how ProgramBlocks finds and reads the lists behind a program's layers. The layer count in
 * byte 60 gives the position of the name block, and the VPT starts where the name block ends, so
 * an error in the first shifts the second. The results go into a ProgramStructure that is not
 * cleared beforehand: a part that cannot be read leaves the earlier list standing. Programs come
 * from generator recipes, and some are then patched or cut to make their counts disagree with
 * their data.
 */
#include "engine/ProgramStructure.h"
#include "objects/ObjectTestBanks.h"

#include <gtest/gtest.h>

namespace Gen = FactoryBankGenerator;
using Gen::NameEntry;
using Gen::ProgramRecipe;

namespace
{
// The number in each name equals its id, so a shifted read shows up: 19 names from 28 end with
// "Param 46".
std::vector<NameEntry> namesCountingFrom (int firstId, int count)
{
    std::vector<NameEntry> names;
    for (int i = 0; i < count; ++i)
        names.push_back ({ firstId + i, 0, "Param " + std::to_string (firstId + i) });
    return names;
}

// Ids and values start at different numbers, 28 and 10, so a reader that swaps the two columns is
// caught.
std::vector<Gen::VptRow> vptOf (int count)
{
    std::vector<Gen::VptRow> vpt;
    for (int i = 0; i < count; ++i)
        vpt.push_back ({ 1, 28 + i, 10 + i, 28 + i });
    return vpt;
}

juce::MemoryBlock program (const ProgramRecipe& recipe)
{
    return ObjectTestBanks::toBlock (Gen::makeProgram (recipe));
}

juce::MemoryBlock nameBlock (const std::vector<NameEntry>& entries)
{
    return ObjectTestBanks::toBlock (Gen::makeNameBlock (entries));
}
// Leaves what s already holds, so calling it twice on one structure shows which lists a bad
// program keeps.
void readLists (ProgramStructure& s, const juce::MemoryBlock& bytes)
{
    ObjProgramEditClass copy;
    copy.programBytes = bytes;
    ProgramBlocks::readProgramLists (s, copy);
}
} // namespace

TEST (ProgramStructureBlocks, SixteenLayerProgramHasItsListsBehindTheLayers)
{
    ProgramRecipe recipe;
    recipe.layers = 16;
    recipe.names = namesCountingFrom (28, 19);
    recipe.names[0].name = "Reverb Amount";
    recipe.vpt = vptOf (41);
    const auto bytes = program (recipe);

    // 250 bytes of header and 16 layers of 318 bytes: 250 + 5088 = 5338.
    EXPECT_EQ (ProgramBlocks::trailingBlockPosition (bytes), 5338);
    ProgramStructure s;
    readLists (s, bytes);
    EXPECT_EQ (s.programCount, 19);
    EXPECT_EQ (s.programIds[0], 28);
    EXPECT_EQ (s.programNames[0], "Reverb Amount");
    EXPECT_EQ (s.programNames[18], "Param 46");
    EXPECT_EQ (s.vptCount, 41);
    EXPECT_EQ (s.vptSubSystems[0], 1);
    EXPECT_EQ (s.vptUniqueIds[0], 28);
    EXPECT_EQ (s.vptValues[0], 10);
    EXPECT_EQ (s.vptAssigned[0], 28);
    EXPECT_EQ (s.entryName (0), "Reverb Amount");
    // Names from the count up to entry 38 are blank; the list keeps its 39 entries.
    EXPECT_EQ (s.programNames.size(), 39);
    EXPECT_TRUE (s.programNames[19].isEmpty());
}

// The position is 250 + 318 for each layer, so 31 layers give 10108. For 32 the sum would be
// 10426, but the expected place is 10425. A block of 60 bytes ends at byte 59, has no layer count
// and is treated as having no layers, which gives 250.
TEST (ProgramStructureBlocks, TrailingBlockPositionByLayerCount)
{
    struct Case
    {
        const char* name;
        size_t size;
        int layerByte;
        int expected;
    } cases[] = {
        { "one layer", 600, 1, 568 },
        { "thirty-one layers", 11000, 31, 10108 },
        { "thirty-two layers sit one byte early", 11000, 32, 10425 },
        { "copy too short for byte 60", 60, 0, 250 },
        { "a damaged layer count has no blocks", 600, 0xFF, -1 },
        { "more than 32 layers is damaged too", 11000, 33, -1 },
    };
    for (auto& c : cases)
    {
        juce::MemoryBlock b (c.size, true);
        // Byte 60 exists only from a size of 61 on.
        if (c.size > 60)
            b[60] = (char) c.layerByte;
        EXPECT_EQ (ProgramBlocks::trailingBlockPosition (b), c.expected) << c.name;
    }
}

TEST (ProgramStructureBlocks, ThirtyTwoLayerProgramIsReadFrom10425)
{
    ProgramRecipe recipe;
    recipe.layers = 32;
    recipe.names = namesCountingFrom (5, 3);
    recipe.vpt = vptOf (4);
    ProgramStructure s;
    readLists (s, program (recipe));
    EXPECT_EQ (s.programCount, 3);
    // The ids are 5, 6 and 7. Reading from 10426 would be one byte off and garble both lists.
    EXPECT_EQ (s.programNames[2], "Param 7");
    EXPECT_EQ (s.vptCount, 4);
}

TEST (ProgramStructureBlocks, UnreadablePartsKeepTheEarlierLists)
{
    ProgramRecipe first;
    first.names = namesCountingFrom (40, 2);
    first.vpt = vptOf (5);
    ProgramStructure s;
    readLists (s, program (first));
    ASSERT_EQ (s.programCount, 2);
    ASSERT_EQ (s.vptCount, 5);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int programCount, vptCount;
    };
    // Its six VPT rows are good, yet the count stays at 5: a name block without entries stops the
    // reading before the VPT is reached.
    ProgramRecipe noNames;
    noNames.vpt = vptOf (6);
    ProgramRecipe shortVpt;
    shortVpt.names = namesCountingFrom (60, 2);
    // Three rows are too few to replace a table, while the four of the 32-layer test are read.
    shortVpt.vpt = vptOf (3);
    const Case cases[] = {
        { "empty copy", {}, 2, 5 },
        { "name block without entries", program (noNames), 2, 5 },
        { "VPT of three entries keeps the old table", program (shortVpt), 2, 5 },
    };
    for (auto& c : cases)
    {
        // A fresh copy for each case, so that none sees what the one before it changed.
        ProgramStructure t = s;
        readLists (t, c.bytes);
        EXPECT_EQ (t.programCount, c.programCount) << c.name;
        EXPECT_EQ (t.vptCount, c.vptCount) << c.name;
    }
    // The short VPT still replaced the names.
    ProgramStructure t = s;
    readLists (t, program (shortVpt));
    // Both programs have two names, so the count cannot tell them apart; the first id can, 60
    // against the earlier 40.
    EXPECT_EQ (t.programIds[0], 60);
}

TEST (ProgramStructureBlocks, CountsFromTheDataStopAtItsEnd)
{
    ProgramRecipe recipe;
    recipe.names = namesCountingFrom (1, 3);
    recipe.vpt = vptOf (5);
    auto bytes = program (recipe);
    const int t = ProgramBlocks::trailingBlockPosition (bytes);

    // High byte of the name count set: the block walk follows the low byte (3 entries), the
    // entry reader must not invent 256 more entries out of zeros.
    auto claimsMore = bytes;
    // The count is a big-endian word at t + 2, so this turns 3 into 256 + 3 = 259.
    claimsMore[(size_t) t + 2] = 1;
    ProgramStructure s;
    readLists (s, claimsMore);
    EXPECT_EQ (s.programCount, 3);
    EXPECT_EQ (s.vptCount, 5);

    // A VPT that claims 65535 entries in a program that ends after five.
    auto hugeVpt = bytes;
    const int vptAt = t + ProgramLayout::nameBlockSize (bytes, t);
    hugeVpt[(size_t) vptAt + 2] = (char) 0xFF;
    hugeVpt[(size_t) vptAt + 3] = (char) 0xFF;
    // Cuts the program right after the fifth row: 4 bytes of head and count, then 5 rows of 4
    // bytes.
    hugeVpt.setSize ((size_t) vptAt + 4 + 4 * 5, true);
    ProgramStructure h;
    readLists (h, hugeVpt);
    EXPECT_EQ (h.vptCount, 5);
    EXPECT_EQ (h.vptUniqueIds.size(), 39);

    // Every cut of the program, anywhere: no read outside, counts within what is present.
    for (size_t cut = 0; cut <= bytes.getSize(); ++cut)
    {
        juce::MemoryBlock part (bytes.getData(), cut);
        ProgramStructure p;
        readLists (p, part);
        EXPECT_LE (p.programCount, 3) << cut;
        EXPECT_LE (p.vptCount, 5) << cut;
        EXPECT_GE (p.programNames.size(), 39);
    }
}

TEST (ProgramStructureBlocks, ChainListSizes)
{
    ProgramStructure s;
    // Starts above zero so that the 0 expected after the first read proves the list was emptied.
    // The steps build on each other: the last one expects the single entry read before it.
    s.insertCount = 7;
    // One entry with a seven-byte text (six characters and the closing zero) is a 19-byte
    // list: it empties the path.
    ProgramBlocks::readChainList (nameBlock ({ { 9, 0, "Seven!" } }), s.insertCount, s.insertIds, s.insertNames);
    EXPECT_EQ (s.insertCount, 0);
    // Eight bytes make a 20-byte list, which is read.
    ProgramBlocks::readChainList (nameBlock ({ { 9, 0, "Chorus1" } }), s.insertCount, s.insertIds, s.insertNames);
    EXPECT_EQ (s.insertCount, 1);
    EXPECT_EQ (s.insertNames[0], "Chorus1");
    // Under ten bytes: the path keeps its list.
    ProgramBlocks::readChainList (juce::MemoryBlock (9, true), s.insertCount, s.insertIds, s.insertNames);
    EXPECT_EQ (s.insertCount, 1);
}
