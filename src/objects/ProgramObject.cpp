/*
 * Finds its way through the bytes of a program, whose blocks lie one behind another with no table
 * of positions. The layer count gives the end of the layers, the controller-name block starts
 * there, and its measured size leads to the parameter table, so a change to one step moves what
 * follows. The store-based reads first take a copy through readableBytes() and then do this
 * arithmetic on the copy, without holding the store's lock. The list readers fill the arrays of
 * ProgramStructure, which entryName() later searches.
 */
#include "objects/ProgramObject.h"

namespace ProgramLayout
{
int layerEnd (int layerCount) noexcept
{
    if (layerCount < 0 || layerCount > 32)
        return -1;
    // The formula would give 10426 for 32 layers, one byte more than the position used, so the
    // full program needs its own case.
    return layerCount == 32 ? 10425 : 250 + 318 * layerCount;
}

int nameBlockSize (const juce::MemoryBlock& bytes, int position) noexcept
{
    if (position < 0)
        return 4;
    // The walk takes the entry count from byte 3 and each name length from the low byte of
    // its length field only, as the instrument does: at most 255 entries of at most 263 bytes.
    const int count = BlockRead::u8 (bytes, (int64_t) position + 3);
    int size = 4;
    // Each length is found at the running size, so entries can only be measured in order: two
    // names of 5 and 0 bytes give 4 + 13 + 8 = 25.
    for (int i = 0; i < count; ++i)
        size += 8 + BlockRead::u8 (bytes, (int64_t) position + size + 7);
    return size;
}
} // namespace ProgramLayout

namespace ProgramBlocks
{
int trailingBlockPosition (const juce::MemoryBlock& program) noexcept
{
    if (program.getSize() < 61)
        return ProgramLayout::layerEnd (0);
    return ProgramLayout::layerEnd (BlockRead::s8 (program, 60));
}

int readNameList (const juce::MemoryBlock& block, juce::Array<int>& ids, juce::StringArray& names)
{
    const int claimed = BlockRead::u16 (block, 2);
    const int64_t size = (int64_t) block.getSize();
    int count = 0;
    int64_t e = 0;
    // Entries follow the 4-byte head, each 8 bytes and its text: (0, id, value, text length).
    while (count < claimed && e + 4 < size)
    {
        // e leaves out the 4-byte head, so the entry itself starts at e + 4 and its text at e +
        // 12.
        const int textLength = BlockRead::u16 (block, e + 10);
        ids.set (count, BlockRead::u16 (block, e + 6));
        names.set (count, bytesToText (block, (int) (e + 12), textLength));
        ++count;
        e += 8 + textLength;
    }
    // Blanking removes names left by a longer list read earlier; the old ids stay, hidden by the
    // returned count.
    for (int j = count; j < minimumListSize; ++j)
        names.set (j, {});
    return count;
}

void readChainList (const juce::MemoryBlock& copy, int& count, juce::Array<int>& ids, juce::StringArray& names)
{
    if (copy.getSize() < 10)
        return;
    if (copy.getSize() < (size_t) minimumBlockSize)
    {
        // Only the count is reset: the old ids and names remain in the arrays but are no longer
        // valid entries.
        count = 0;
        return;
    }
    count = readNameList (copy, ids, names);
}
} // namespace ProgramBlocks

namespace
{
// The layer count is byte 60; a copy too short to hold it reads 0 layers.
int layerEndOf (const juce::MemoryBlock& program)
{
    return ProgramLayout::layerEnd (BlockRead::s8 (program, 60));
}
} // namespace

// -- ProgramStructure ---------------------------------------------------------------------------

ProgramStructure::ProgramStructure()
{
    for (auto* ids :
         { &aux1Ids, &aux2Ids, &insertIds, &programIds, &vptUniqueIds, &vptAssigned, &vptSubSystems, &vptValues })
        ids->insertMultiple (0, 0, 39);
    for (auto* names : { &aux1Names, &aux2Names, &insertNames, &programNames })
        for (int i = 0; i < 39; ++i)
            names->add ({});
    scratch.setSize (100, true);
}

juce::String ProgramStructure::entryName (int row) const
{
    if (vptCount <= 0)
        return {};
    const int key = vptUniqueIds[row];
    const struct
    {
        int count;
        const juce::Array<int>& ids;
        const juce::StringArray& names;
    } lists[] = { { programCount, programIds, programNames },
                  { insertCount, insertIds, insertNames },
                  { aux1Count, aux1Ids, aux1Names },
                  { aux2Count, aux2Ids, aux2Names } };
    // The order decides when several lists hold the same id: the program's own name wins over
    // those of the chains.
    for (const auto& list : lists)
        for (int i = 0; i < list.count; ++i)
            if (list.ids[i] == key)
                return list.names[i];
    return {};
}

// -- ObjProgramEditClass -------------------------------------------------------------------------

int ObjProgramEditClass::vptBlockSize() const
{
    const int layerEnd = layerEndOf (programBytes);
    // 4 is the size of a table without rows, below the 20 bytes that mark a usable one.
    if (layerEnd < 0)
        return 4;
    // With 2 layers and an empty name block the table starts at 886 + 4 = 890; a row count of 5 at
    // byte 892 then gives 24 bytes.
    const int64_t table = (int64_t) layerEnd + ProgramLayout::nameBlockSize (programBytes, layerEnd);
    const int rows = BlockRead::u16 (programBytes, table + 2);
    return 4 + 4 * rows;
}

// -- ObjProgramBankClass ----------------------------------------------------------------------------

namespace ProgramRecords
{
juce::String programName (const ObjectStore& programs, int n)
{
    const auto bytes = programs.readableBytes (n);
    juce::String name;
    // Zero bytes and those from 0x80 up, negative when read signed, are dropped, so the result can
    // be shorter than 20 characters.
    for (int i = 0; i < 20; ++i)
        if (const int c = BlockRead::s8 (bytes, i); c >= 1)
            name += (juce::juce_wchar) c;
    return name;
}

int programWriteSize (const ObjectStore& programs, int n)
{
    const auto bytes = programs.readableBytes (n);
    const int layerEnd = layerEndOf (bytes);
    if (layerEnd < 0)
        return 0;
    return layerEnd + ProgramLayout::nameBlockSize (bytes, layerEnd);
}

juce::MemoryBlock controllerNameBlock (const ObjectStore& programs, int n)
{
    // The highest record has a negative length and stops here, even if its bytes could be read.
    if (programs.objectLength (n) <= 20)
        return {};
    const auto bytes = programs.readableBytes (n);
    const int layerEnd = layerEndOf (bytes);
    if (layerEnd < 0)
        return {};
    return copyByteRange (bytes, layerEnd, ProgramLayout::nameBlockSize (bytes, layerEnd));
}
} // namespace ProgramRecords

juce::String ObjProgramBankClass::programName (int n) const
{
    return ProgramRecords::programName (store, n);
}

int ObjProgramBankClass::programWriteSize (int n) const
{
    return ProgramRecords::programWriteSize (store, n);
}

juce::MemoryBlock ObjProgramBankClass::controllerNameBlock (int n) const
{
    return ProgramRecords::controllerNameBlock (store, n);
}
