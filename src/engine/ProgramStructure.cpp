#include "engine/ProgramStructure.h"

#include <algorithm>

ProgramStructure::ProgramStructure()
{
    for (auto* ids : { &aux1Ids, &aux2Ids, &insertIds, &programIds, &vptUniqueIds, &vptAssigned, &vptSubSystems, &vptValues })
        ids->insertMultiple (0, 0, minimumListSize);
    for (auto* names : { &aux1Names, &aux2Names, &insertNames, &programNames })
        for (int i = 0; i < minimumListSize; ++i)
            names->add ({});
}

juce::String ProgramStructure::entryName (int n) const
{
    if (vptCount <= 0)
        return {};
    const int uniqueId = vptUniqueIds[n];
    const struct
    {
        const juce::Array<int32_t>& ids;
        const juce::StringArray& names;
        int32_t count;
    } lists[] = { { programIds, programNames, programCount },
                  { insertIds, insertNames, insertCount },
                  { aux1Ids, aux1Names, aux1Count },
                  { aux2Ids, aux2Names, aux2Count } };
    for (auto& list : lists)
        for (int i = 0; i < list.count; ++i)
            if (list.ids[i] == uniqueId)
                return list.names[i];
    return {};
}

namespace ProgramBlocks
{
int byteAt (const juce::MemoryBlock& block, int64_t position) noexcept
{
    if (position < 0 || position >= (int64_t) block.getSize())
        return 0;
    return (int) static_cast<const juce::uint8*> (block.getData())[position];
}

int signedByteAt (const juce::MemoryBlock& block, int64_t position) noexcept
{
    return (int) (int8_t) (juce::uint8) byteAt (block, position);
}

int wordAt (const juce::MemoryBlock& block, int64_t position) noexcept
{
    return (byteAt (block, position) << 8) | byteAt (block, position + 1);
}

juce::MemoryBlock copyRange (const juce::MemoryBlock& block, int64_t position, int64_t size)
{
    if (block.isEmpty() || size <= 0)
        return {};
    juce::MemoryBlock out ((size_t) size, true);
    const int64_t available = (int64_t) block.getSize();
    const int64_t first = std::max<int64_t> (position, 0);
    const int64_t last = std::min<int64_t> (position + size, available);
    if (first < last)
        out.copyFrom (static_cast<const char*> (block.getData()) + first, (int) (first - position), (size_t) (last - first));
    return out;
}

int trailingBlockPosition (const juce::MemoryBlock& program) noexcept
{
    if (program.getSize() < 61)
        return headerSize;
    const int layers = signedByteAt (program, 60);
    if (layers == 32)
        return trailingPosition32Layers;
    return headerSize + layerSize * layers;
}

int paramNameBlockLength (const juce::MemoryBlock& data, int64_t position) noexcept
{
    // The instrument's own walk: it counts entries by the low byte of the 16-bit count and
    // steps over each by the low byte of the entry's text length.
    const int entries = byteAt (data, position + 3);
    if (entries == 0)
        return 4;
    int64_t p = 3;
    for (int i = 0; i < entries; ++i)
    {
        if (position + p + 8 >= (int64_t) data.getSize())
        {
            // Past the end every byte reads 0, so each remaining entry is 8 bytes long.
            p += 8 * (int64_t) (entries - i);
            break;
        }
        p += 8 + byteAt (data, position + p + 8);
    }
    return (int) (p + 1);
}

int vptBlockLength (const juce::MemoryBlock& program) noexcept
{
    const int64_t names = trailingBlockPosition (program);
    const int64_t vpt = names + paramNameBlockLength (program, names);
    return 4 + 4 * wordAt (program, vpt + 2);
}

juce::String textAt (const juce::MemoryBlock& block, int position, int count)
{
    if (count <= 0)
        return {};
    int64_t start = position;
    if (signedByteAt (block, position) < 15)
        ++start;
    const int64_t end = std::min<int64_t> (start + count, (int64_t) block.getSize());
    juce::String text;
    for (int64_t i = std::max<int64_t> (start, 0); i < end; ++i)
    {
        const int c = byteAt (block, i);
        if (c >= 1 && c <= 127)
            text += juce::String::charToString ((juce::juce_wchar) c);
    }
    return text;
}

int readNameList (const juce::MemoryBlock& block, juce::Array<int32_t>& ids, juce::StringArray& names)
{
    const int claimed = wordAt (block, 2);
    const int64_t size = (int64_t) block.getSize();
    int count = 0;
    int64_t e = 0;
    // Entries follow the 4-byte head; each is 8 bytes plus its text. The count comes from
    // the instrument (or a file), so the walk ends with the block whatever it claims.
    while (count < claimed && e + 4 < size)
    {
        const int textLength = wordAt (block, e + 10);
        ids.set (count, wordAt (block, e + 6));
        names.set (count, textAt (block, (int) (e + 12), textLength));
        ++count;
        e += 8 + textLength;
    }
    for (int j = count; j < ProgramStructure::minimumListSize; ++j)
        names.set (j, {});
    return count;
}

void readProgramLists (ProgramStructure& s, const juce::MemoryBlock& program)
{
    const int64_t t = trailingBlockPosition (program);
    if (byteAt (program, t + 3) == 0)
        return;

    const int nameLength = paramNameBlockLength (program, t);
    if (nameLength < minimumBlockSize)
        return;
    const auto nameBlock = copyRange (program, t, nameLength);
    s.programCount = 0;
    if ((int) nameBlock.getSize() >= minimumBlockSize)
        s.programCount = readNameList (nameBlock, s.programIds, s.programNames);

    const int vptLength = vptBlockLength (program);
    if (vptLength < minimumBlockSize)
        return;
    // Only the part of the table that the program holds is taken.
    const int64_t vptStart = t + nameLength;
    const int64_t held = std::clamp<int64_t> ((int64_t) program.getSize() - vptStart, 0, vptLength);
    const auto vpt = copyRange (program, vptStart, held);
    s.vptCount = 0;
    if (vpt.getSize() < 6)
        return;
    const int claimed = wordAt (vpt, 2);
    int i = 0;
    for (; i < claimed && 4 + 4 * (int64_t) i < (int64_t) vpt.getSize(); ++i)
    {
        const int64_t e = 4 + 4 * (int64_t) i;
        s.vptSubSystems.set (i, signedByteAt (vpt, e));
        s.vptUniqueIds.set (i, signedByteAt (vpt, e + 1));
        s.vptValues.set (i, signedByteAt (vpt, e + 2));
        s.vptAssigned.set (i, signedByteAt (vpt, e + 3));
    }
    s.vptCount = i;
}

void readChainList (const juce::MemoryBlock& copy, int32_t& count, juce::Array<int32_t>& ids, juce::StringArray& names)
{
    if (copy.getSize() < 10)
        return;
    if (copy.getSize() < (size_t) minimumBlockSize)
    {
        count = 0;
        return;
    }
    count = readNameList (copy, ids, names);
}
} // namespace ProgramBlocks
