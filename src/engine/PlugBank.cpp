/*
 * Keeps the arrangement bank as one flat block of fixed-size records and converts it to and from
 * tagged images. Names are read and written in place by byte offset, so both directions first
 * check that the whole record lies inside the block. Loading copies the whole records an image
 * holds, then relies on the same filling step that completes any short bank.
 */
#include "engine/PlugBank.h"

namespace
{
void writeName (uint8_t* record, const juce::String& name)
{
    // Spaces pad a short name; one of 24 bytes or more fills the field with no terminating zero.
    std::memset (record, ' ', PlugBank::nameSize);
    auto utf8 = name.toRawUTF8();
    for (int i = 0; i < PlugBank::nameSize && utf8[i] != 0; ++i)
        record[i] = (uint8_t) utf8[i];
}

void blankRecord (uint8_t* record)
{
    std::memset (record, 0, PlugBank::recordSize);
    writeName (record, juce::String::repeatedString ("-", PlugBank::nameSize));
    // Sets the odd bytes 25, 27 and so on up to 55; the even bytes between them stay 0.
    for (int channel = 0; channel < 16; ++channel)
        record[25 + channel * 2] = 1;
}
} // namespace

juce::String PlugBank::getArrangementName (int index) const
{
    if (! juce::isPositiveAndBelow (index, numRecords) || (size_t) (index + 1) * recordSize > bank.getSize())
        return {};
    auto* name = static_cast<const char*> (bank.getData()) + index * recordSize;
    // The length is capped at the field because a full name has no terminator; padding spaces stay
    // in the result.
    return juce::String (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (name + strnlen (name, nameSize)));
}

void PlugBank::renameArrangement (int index, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (index, numRecords) || (size_t) (index + 1) * recordSize > bank.getSize())
        return;
    writeName (static_cast<uint8_t*> (bank.getData()) + index * recordSize, name);
}

void PlugBank::buildDefaultBank()
{
    bank.setSize ((size_t) numRecords * recordSize, true);
    auto* data = static_cast<uint8_t*> (bank.getData());
    for (int i = 0; i < numRecords; ++i)
        blankRecord (data + i * recordSize);
    writeName (data, "EDM");
    writeName (data + recordSize, "Hip Hop");
    writeName (data + 2 * recordSize, "Rock");
}

void PlugBank::ensureFullBank()
{
    // Division drops a partial record: 1000 bytes count as 3, and record 3 is blanked over the 100
    // left over.
    auto held = bank.getSize() / recordSize;
    if (held >= (size_t) numRecords)
        return;
    bank.setSize ((size_t) numRecords * recordSize, true);
    auto* data = static_cast<uint8_t*> (bank.getData());
    for (auto i = held; i < (size_t) numRecords; ++i)
        blankRecord (data + i * recordSize);
}

namespace
{
constexpr char bankTag[] = "T4816_Plugin_Bank";
constexpr char arrangementTag[] = "T4816PluginSettings";
constexpr char versionTag[] = "Version100";
} // namespace

void PlugBank::appendBankImage (juce::MemoryBlock& dest) const
{
    dest.append (bankTag, sizeof (bankTag) - 1);
    dest.append (versionTag, sizeof (versionTag) - 1);
    // Padding a copy leaves the bank unchanged; records it lacks go out as zeros, without dashes.
    juce::MemoryBlock records (bank);
    records.setSize ((size_t) numRecords * recordSize, true);
    dest.append (records.getData(), records.getSize());
}

bool PlugBank::loadBankImage (const void* data, int size)
{
    constexpr int header = (int) sizeof (bankTag) - 1 + (int) sizeof (versionTag) - 1;
    // A rejected image leaves the bank untouched. Only the tag is compared; the version bytes are
    // skipped.
    if (data == nullptr || size < header || std::memcmp (data, bankTag, sizeof (bankTag) - 1) != 0)
        return false;

    // Whole records only, at most 64; a short image keeps the remaining records blank.
    const int records = juce::jmin ((size - header) / recordSize, numRecords);
    bank.setSize ((size_t) records * recordSize);
    if (records > 0)
        std::memcpy (bank.getData(), static_cast<const char*> (data) + header, (size_t) records * recordSize);
    ensureFullBank();
    return true;
}

void PlugBank::appendArrangementImage (juce::MemoryBlock& dest, const juce::MemoryBlock& record)
{
    dest.append (arrangementTag, sizeof (arrangementTag) - 1);
    dest.append (versionTag, sizeof (versionTag) - 1);
    juce::MemoryBlock whole (record);
    whole.setSize ((size_t) recordSize, true);
    dest.append (whole.getData(), whole.getSize());
}
