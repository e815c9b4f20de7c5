/*
 * Checks how a program's layer count byte decides where its trailing blocks start and how large
 * they are, and how a table row gets its name. Programs are built from a recipe, then placed
 * straight into an edit copy or parsed as a tagged bank into a QN6Class. The bank must be parsed
 * before a size or extraction is asked for, since both find the program by record number.
 */
#include "objects/ObjectTestBanks.h"

#include <gtest/gtest.h>

using namespace ObjectTestBanks;

namespace
{
/** A program with the given layer count byte, a name block of three entries and a table of
    five rows. */
Gen::ProgramRecipe programWithLayerByte (int layerByte)
{
    Gen::ProgramRecipe s;
    s.name = "Layered";
    // A count outside 1..32 can't describe real layer data, so the program gets one layer while
    // layerByte keeps the odd value, as with 0x80.
    s.layers = layerByte >= 1 && layerByte <= 32 ? layerByte : 1;
    s.layerByte = layerByte;
    s.names = { { 28, 127, "Reverb Amount" }, { 29, 0, "Cutoff" }, { 30, 5, "Drive" } };
    s.vpt = { { 1, 28, 10, 28 }, { 1, 29, 0, 74 }, { 1, 30, 1, 0xFF }, { 4, 60, 2, 12 }, { 2, 61, 3, 13 } };
    s.extraBytes = 40;
    return s;
}
} // namespace

TEST (ProgramObject, BlockPositionsFollowTheLayerCount)
{
    // Four bytes, then for each name 8 bytes, its text and one more byte: 4 + 22 + 15 + 14 = 55.
    const int nameBlock = 4 + (8 + 14) + (8 + 7) + (8 + 6);
    struct Row
    {
        const char* what;
        int layerByte;
        int layerEnd; // -1: the program has no blocks
        int writeSize;
        int vptSize;
    };
    // Layer ends follow 250 + 318 * count, so 16 layers give 250 + 5088 = 5338, while 32 give
    // 10425 instead of 10426. A table size of 24 is 4 bytes plus five rows of 4.
    const Row rows[] = {
        { "1 layer", 1, 568, 568 + nameBlock, 24 },
        { "16 layers", 16, 5338, 5338 + nameBlock, 24 },
        { "32 layers end one byte early", 32, 10425, 10425 + nameBlock, 24 },
        // The program itself has one layer: a count of 0 puts the blocks at 250 inside it.
        { "0 layers", 0, 250, 250 + 4, 4 },
        { "33 layers: no blocks", 33, -1, 0, 4 },
        { "0x80 read signed: no blocks, nothing in front of the object", 0x80, -1, 0, 4 },
        { "0xFF", 0xFF, -1, 0, 4 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto program = Gen::makeProgram (programWithLayerByte (row.layerByte));
        EXPECT_EQ (ProgramLayout::layerEnd ((int8_t) row.layerByte), row.layerEnd);

        ObjProgramEditClass edit;
        edit.programBytes = toBlock (program);
        EXPECT_EQ (edit.vptBlockSize(), row.vptSize);
        EXPECT_EQ (ObjProgramEditClass::vptBlockSize (edit), row.vptSize);

        QN6Class set;
        set.programBank.store.parseTaggedBank (ObjectType::Program,
                                               bankText (ObjectType::Program, { { 1, program } }, 3), 8191);
        EXPECT_EQ (set.programBank.programWriteSize (1), row.writeSize);
        juce::MemoryBlock out ("stale", 5);
        set.extractProgramForWrite (1, out);
        // The write size counts from the object's start, the extracted block only from the layer
        // end: 623 - 568 = 55. Without blocks the subtraction would wrongly expect 0 - (-1) = 1
        // byte.
        EXPECT_EQ ((int) out.getSize(), row.writeSize == 0 ? 0 : row.writeSize - row.layerEnd);
        if (row.layerEnd > 250)
        {
            EXPECT_EQ (BlockRead::u16 (out, 0), 0x0102);
            EXPECT_EQ (BlockRead::u16 (out, 2), 3);
        }
    }
}

TEST (ProgramObject, ShortCopiesAndMissingPrograms)
{
    ObjProgramEditClass edit;
    EXPECT_EQ (edit.vptBlockSize(), 4) << "an empty copy has an empty table";
    edit.programBytes.setSize (60, true);
    EXPECT_EQ (edit.vptBlockSize(), 4) << "a copy shorter than 61 bytes uses 250";

    // A damaged count byte makes the name walk long but finite, reading zeros past the end.
    auto damaged = Gen::makeProgram (programWithLayerByte (1));
    // Raises the entry count from 3 to 255. Each entry takes at least 8 bytes, so the block must
    // measure 4 + 2040 or more.
    damaged[568 + 3] = 0xFF;
    edit.programBytes = toBlock (damaged);
    EXPECT_EQ (ProgramLayout::nameBlockSize (edit.programBytes, 568) >= 4 + 255 * 8, true);
    EXPECT_GE (edit.vptBlockSize(), 4);

    QN6Class set;
    set.programBank.store.parseTaggedBank (
        ObjectType::Program,
        bankText (ObjectType::Program, { { 1, Gen::makeProgram (programWithLayerByte (1)) } }, 8192), 8191);
    // Record 2 has a tag but no object, 8192 has a tag but lies above the parse limit of 8191, and
    // 0 and 9000 have no tag at all.
    for (int n : { 0, 2, 8192, 9000 })
    {
        juce::MemoryBlock out ("stale", 5);
        set.extractProgramForWrite (n, out);
        EXPECT_TRUE (out.isEmpty()) << n;
        EXPECT_EQ (set.programBank.programName (n), "") << n;
    }

    // Names keep spaces and lose bytes outside 1..127.
    auto accented = Gen::makeProgram (programWithLayerByte (1));
    // Replaces the first "e" of "Layered". The byte is dropped, not substituted, so the 20 name
    // bytes yield 19 characters.
    accented[3] = 0xE9;
    set.programBank.store.parseTaggedBank (ObjectType::Program, bankText (ObjectType::Program, { { 1, accented } }, 3),
                                           8191);
    EXPECT_EQ (set.programBank.programName (1), "Layred" + juce::String::repeatedString (" ", 13));
}

TEST (ProgramObject, RowNamesSearchTheProgramListFirst)
{
    ProgramStructure s;
    EXPECT_EQ (s.programIds.size(), 39);
    EXPECT_EQ (s.aux2Names.size(), 39);
    EXPECT_EQ (s.entryName (0), "") << "no table yet";

    s.vptCount = 3;
    s.vptUniqueIds.set (0, 28);
    s.vptUniqueIds.set (1, 60);
    s.vptUniqueIds.set (2, 99);
    s.programCount = 1;
    // Id 28 is also put in the insert list below, so only the search order decides which name row
    // 0 gets.
    s.programIds.set (0, 28);
    s.programNames.set (0, "Reverb Amount");
    s.insertCount = 2;
    s.insertIds.set (0, 28);
    s.insertNames.set (0, "Insert Reverb");
    s.insertIds.set (1, 60);
    s.insertNames.set (1, "Insert Mix");
    s.aux2Count = 1;
    s.aux2Ids.set (0, 99);
    s.aux2Names.set (0, "Aux Depth");

    EXPECT_EQ (s.entryName (0), "Reverb Amount") << "the program's own list wins";
    EXPECT_EQ (s.entryName (1), "Insert Mix");
    EXPECT_EQ (s.entryName (2), "Aux Depth");
    EXPECT_EQ (s.entryName (500), "") << "a row past the list has id 0, which nobody names";
    EXPECT_EQ (SubObjProgramCommClass::entryName (s, 1), "Insert Mix");

    ObjProgramEditClass edit;
    EXPECT_EQ (edit.common, &edit.structure);
}
