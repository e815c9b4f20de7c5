#include "objects/ProgramObject.h"

namespace ProgramLayout
{
int layerEnd (int layerCount) noexcept
{
    if (layerCount < 0 || layerCount > 32)
        return -1;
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
    for (int i = 0; i < count; ++i)
        size += 8 + BlockRead::u8 (bytes, (int64_t) position + size + 7);
    return size;
}
} // namespace ProgramLayout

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
    if (layerEnd < 0)
        return 4;
    const int64_t table = (int64_t) layerEnd + ProgramLayout::nameBlockSize (programBytes, layerEnd);
    const int rows = BlockRead::u16 (programBytes, table + 2);
    return 4 + 4 * rows;
}

// -- ObjProgramBankClass ----------------------------------------------------------------------------

juce::String ObjProgramBankClass::programName (int n) const
{
    const auto bytes = store.readableBytes (n);
    juce::String name;
    for (int i = 0; i < 20; ++i)
        if (const int c = BlockRead::s8 (bytes, i); c >= 1)
            name += (juce::juce_wchar) c;
    return name;
}

int ObjProgramBankClass::programWriteSize (int n) const
{
    const auto bytes = store.readableBytes (n);
    const int layerEnd = layerEndOf (bytes);
    if (layerEnd < 0)
        return 0;
    return layerEnd + ProgramLayout::nameBlockSize (bytes, layerEnd);
}

juce::MemoryBlock ObjProgramBankClass::controllerNameBlock (int n) const
{
    if (store.objectLength (n) <= 20)
        return {};
    const auto bytes = store.readableBytes (n);
    const int layerEnd = layerEndOf (bytes);
    if (layerEnd < 0)
        return {};
    return copyByteRange (bytes, layerEnd, ProgramLayout::nameBlockSize (bytes, layerEnd));
}
