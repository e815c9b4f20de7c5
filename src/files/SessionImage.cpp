/*
 * Turns one session's state into a tagged big-endian block and back. appendTo adds to whatever
 * dest already holds, while readFrom expects data to point at the tag itself. Reading checks the
 * tag, version and row count before it assigns any member, then treats the pairs after the rows as
 * optional.
 */
#include "files/SessionImage.h"

#include <algorithm>
#include <cstring>

namespace
{
const char sessionTag[SessionImage::tagSize + 1] = "T4816PluginSession";
constexpr int recordSize = 300;
const char pairsTag[5] = "Pair";
constexpr size_t pairsTagSize = 4, channels = 16;

void appendWord (juce::MemoryBlock& dest, juce::uint32 word)
{
    const juce::uint8 bytes[4] = { (juce::uint8) (word >> 24), (juce::uint8) (word >> 16), (juce::uint8) (word >> 8),
                                   (juce::uint8) word };
    dest.append (bytes, 4);
}

juce::uint32 wordAt (const juce::uint8* p) noexcept
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}
} // namespace

void SessionImage::appendTo (juce::MemoryBlock& dest) const
{
    // Zeros fill up a short or empty record, so the row count and rows after it keep their fixed
    // offsets.
    juce::uint8 whole[recordSize] {};
    std::memcpy (whole, record.getData(), juce::jmin (record.getSize(), (size_t) recordSize));

    dest.append (sessionTag, (size_t) tagSize);
    appendWord (dest, (juce::uint32) formatVersion);
    appendWord (dest, (juce::uint32) arrangement);
    dest.append (whole, (size_t) recordSize);
    appendWord (dest, (juce::uint32) values.size());
    for (auto value : values)
        appendWord (dest, (juce::uint32) value);
    // Any other count writes no pairs, and readFrom then leaves pairsSelected empty.
    if (pairsSelected.size() == channels)
    {
        dest.append (pairsTag, pairsTagSize);
        for (auto kind : pairsSelected)
        {
            const auto byte = (juce::uint8) juce::jlimit (0, 2, kind);
            dest.append (&byte, 1);
        }
    }
}

bool SessionImage::readFrom (const void* data, size_t size, int maxRows)
{
    if (data == nullptr || size < (size_t) headerSize || std::memcmp (data, sessionTag, (size_t) tagSize) != 0)
        return false;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (wordAt (bytes + tagSize) != (juce::uint32) formatVersion)
        return false;
    const auto rows = wordAt (bytes + headerSize - 4);
    // Dividing the bytes left avoids multiplying an unchecked count: 4 x rows could wrap where
    // size_t has 32 bits. A negative maxRows counts as 0.
    if (rows > (juce::uint32) juce::jmax (0, maxRows) || (size - (size_t) headerSize) / 4 < (size_t) rows)
        return false;

    // Nothing below can fail, so a refused block leaves the members as they were.
    arrangement = (int) wordAt (bytes + tagSize + 4);
    record.replaceAll (bytes + tagSize + 8, (size_t) recordSize);
    values.resize ((size_t) rows);
    for (size_t row = 0; row < values.size(); ++row)
        values[row] = (int) wordAt (bytes + headerSize + 4 * row);
    pairsSelected.clear();
    const size_t pairsAt = (size_t) headerSize + 4 * (size_t) rows;
    // The subtraction cannot wrap, since the row check proved that size reaches pairsAt.
    if (size - pairsAt >= pairsTagSize + channels && std::memcmp (bytes + pairsAt, pairsTag, pairsTagSize) == 0)
    {
        const auto* kinds = bytes + pairsAt + pairsTagSize;
        // One byte above 2 drops all sixteen pairs, but the rows stay loaded.
        if (std::all_of (kinds, kinds + channels, [] (juce::uint8 kind) { return kind <= 2; }))
            pairsSelected.assign (kinds, kinds + channels);
    }
    return true;
}
