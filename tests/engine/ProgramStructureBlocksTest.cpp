#include "engine/ProgramStructure.h"
#include "engine/ProgramStructureFixtures.h"

#include <gtest/gtest.h>

using namespace ProgramFixtures;

namespace
{
std::vector<NameEntry> namesCountingFrom (int firstId, int count)
{
    std::vector<NameEntry> names;
    for (int i = 0; i < count; ++i)
        names.push_back ({ firstId + i, "Param " + juce::String (firstId + i) });
    return names;
}

std::vector<VptEntry> vptOf (int count)
{
    std::vector<VptEntry> vpt;
    for (int i = 0; i < count; ++i)
        vpt.push_back ({ 1, 28 + i, 10 + i, 28 + i });
    return vpt;
}
} // namespace

TEST (ProgramStructureBlocks, SixteenLayerProgramHasItsListsBehindTheLayers)
{
    ProgramSpec spec;
    spec.layers = 16;
    spec.names = namesCountingFrom (28, 19);
    spec.names[0].name = "Reverb Amount";
    spec.vpt = vptOf (41);
    const auto bytes = program (spec);

    EXPECT_EQ (ProgramBlocks::trailingBlockPosition (bytes), 5338);
    ProgramStructure s;
    ProgramBlocks::readProgramLists (s, bytes);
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
        { "negative layer byte", 600, 0xFF, -68 },
    };
    for (auto& c : cases)
    {
        juce::MemoryBlock b (c.size, true);
        if (c.size > 60)
            b[60] = (char) c.layerByte;
        EXPECT_EQ (ProgramBlocks::trailingBlockPosition (b), c.expected) << c.name;
    }
}

TEST (ProgramStructureBlocks, ThirtyTwoLayerProgramIsReadFrom10425)
{
    ProgramSpec spec;
    spec.layers = 32;
    spec.names = namesCountingFrom (5, 3);
    spec.vpt = vptOf (4);
    ProgramStructure s;
    ProgramBlocks::readProgramLists (s, program (spec));
    EXPECT_EQ (s.programCount, 3);
    EXPECT_EQ (s.programNames[2], "Param 7");
    EXPECT_EQ (s.vptCount, 4);
}

TEST (ProgramStructureBlocks, UnreadablePartsKeepTheEarlierLists)
{
    ProgramSpec first;
    first.names = namesCountingFrom (40, 2);
    first.vpt = vptOf (5);
    ProgramStructure s;
    ProgramBlocks::readProgramLists (s, program (first));
    ASSERT_EQ (s.programCount, 2);
    ASSERT_EQ (s.vptCount, 5);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int programCount, vptCount;
    };
    ProgramSpec noNames;
    noNames.vpt = vptOf (6);
    ProgramSpec shortVpt;
    shortVpt.names = namesCountingFrom (60, 2);
    shortVpt.vpt = vptOf (3);
    const Case cases[] = {
        { "empty copy", {}, 2, 5 },
        { "name block without entries", program (noNames), 2, 5 },
        { "VPT of three entries keeps the old table", program (shortVpt), 2, 5 },
    };
    for (auto& c : cases)
    {
        ProgramStructure t = s;
        ProgramBlocks::readProgramLists (t, c.bytes);
        EXPECT_EQ (t.programCount, c.programCount) << c.name;
        EXPECT_EQ (t.vptCount, c.vptCount) << c.name;
    }
    // The short VPT still replaced the names.
    ProgramStructure t = s;
    ProgramBlocks::readProgramLists (t, program (shortVpt));
    EXPECT_EQ (t.programIds[0], 60);
}

TEST (ProgramStructureBlocks, CountsFromTheDataStopAtItsEnd)
{
    ProgramSpec spec;
    spec.names = namesCountingFrom (1, 3);
    spec.vpt = vptOf (5);
    auto bytes = program (spec);
    const int t = ProgramBlocks::trailingBlockPosition (bytes);

    // High byte of the name count set: the block walk follows the low byte (3 entries), the
    // entry reader must not invent 256 more entries out of zeros.
    auto claimsMore = bytes;
    claimsMore[(size_t) t + 2] = 1;
    ProgramStructure s;
    ProgramBlocks::readProgramLists (s, claimsMore);
    EXPECT_EQ (s.programCount, 3);
    EXPECT_EQ (s.vptCount, 5);

    // A VPT that claims 65535 entries in a program that ends after five.
    auto hugeVpt = bytes;
    const int vptAt = t + ProgramBlocks::paramNameBlockLength (bytes, t);
    hugeVpt[(size_t) vptAt + 2] = (char) 0xFF;
    hugeVpt[(size_t) vptAt + 3] = (char) 0xFF;
    hugeVpt.setSize ((size_t) vptAt + 4 + 4 * 5, true);
    ProgramStructure h;
    ProgramBlocks::readProgramLists (h, hugeVpt);
    EXPECT_EQ (h.vptCount, 5);
    EXPECT_EQ (h.vptUniqueIds.size(), 39);

    // Every cut of the program, anywhere: no read outside, counts within what is present.
    for (size_t cut = 0; cut <= bytes.getSize(); ++cut)
    {
        juce::MemoryBlock part (bytes.getData(), cut);
        ProgramStructure p;
        ProgramBlocks::readProgramLists (p, part);
        EXPECT_LE (p.programCount, 3) << cut;
        EXPECT_LE (p.vptCount, 5) << cut;
        EXPECT_GE (p.programNames.size(), 39);
    }
}

TEST (ProgramStructureBlocks, NameBlockLengthWalksTheLowBytes)
{
    // Text lengths 5 and 300: the walk steps by the low byte of each (5 and 44).
    const auto block = nameBlock ({ { 1, "abcde" }, { 2, juce::String::repeatedString ("x", 300) } });
    EXPECT_EQ (ProgramBlocks::paramNameBlockLength (block, 0), 4 + 13 + 8 + 44);
    EXPECT_EQ (ProgramBlocks::paramNameBlockLength (nameBlock ({}), 0), 4);
    // Entries past the end of the data count 8 bytes each.
    juce::MemoryBlock headOnly (4, true);
    headOnly[3] = 10;
    EXPECT_EQ (ProgramBlocks::paramNameBlockLength (headOnly, 0), 84);
}

TEST (ProgramStructureBlocks, ChainListSizes)
{
    ProgramStructure s;
    s.insertCount = 7;
    // One entry with a seven-byte text is a 19-byte list: it empties the path.
    ProgramBlocks::readChainList (nameBlock ({ { 9, "Seven!!" } }), s.insertCount, s.insertIds, s.insertNames);
    EXPECT_EQ (s.insertCount, 0);
    // Eight bytes make a 20-byte list, which is read.
    ProgramBlocks::readChainList (nameBlock ({ { 9, "Chorus 1" } }), s.insertCount, s.insertIds, s.insertNames);
    EXPECT_EQ (s.insertCount, 1);
    EXPECT_EQ (s.insertNames[0], "Chorus 1");
    // Under ten bytes: the path keeps its list.
    ProgramBlocks::readChainList (juce::MemoryBlock (9, true), s.insertCount, s.insertIds, s.insertNames);
    EXPECT_EQ (s.insertCount, 1);
}

TEST (ProgramStructureBlocks, EntryNameSearchesProgramThenChainsInOrder)
{
    ProgramStructure s;
    s.vptCount = 3;
    s.vptUniqueIds.set (0, 12);
    s.vptUniqueIds.set (1, 13);
    s.vptUniqueIds.set (2, 99);
    s.programCount = 1;
    s.programIds.set (0, 12);
    s.programNames.set (0, "Program name");
    s.insertCount = 2;
    s.insertIds.set (0, 12);
    s.insertNames.set (0, "Insert name");
    s.insertIds.set (1, 13);
    s.insertNames.set (1, "Insert only");
    // aux1 holds 99 beyond its count: not valid.
    s.aux1Ids.set (0, 99);
    s.aux1Names.set (0, "stale");

    EXPECT_EQ (s.entryName (0), "Program name");
    EXPECT_EQ (s.entryName (1), "Insert only");
    EXPECT_EQ (s.entryName (2), "");
    s.vptCount = 0;
    EXPECT_EQ (s.entryName (0), "");
}

TEST (ProgramStructureBlocks, TextSkipsALeadingLengthByteAndDropsHighBytes)
{
    const char raw[] = { 5, 'A', 'b', (char) 0xE9, 'c', 'd' };
    juce::MemoryBlock b (raw, sizeof (raw));
    EXPECT_EQ (ProgramBlocks::textAt (b, 0, 4), "Abc");
    EXPECT_EQ (ProgramBlocks::textAt (b, 1, 3), "Ab");
    EXPECT_EQ (ProgramBlocks::textAt (b, 1, 500), "Abcd");
    EXPECT_EQ (ProgramBlocks::textAt (b, 1, 0), "");
}
