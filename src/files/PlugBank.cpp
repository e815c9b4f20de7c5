#include "files/PlugBank.h"

#include "files/BlockRead.h"
#include "parameters/AutomationParamTable.h"

namespace
{
constexpr char bankTag[] = "T4816_Plugin_Bank";
constexpr char arrangementTag[] = "T4816PluginSettings";
constexpr char versionText[] = "Version100";

static_assert (sizeof (bankTag) - 1 == PlugBank::bankTagSize);
static_assert (sizeof (arrangementTag) - 1 == PlugBank::arrangementTagSize);
static_assert (sizeof (versionText) - 1 == PlugBank::versionSize);

// Record layout: where each field lies and whether it takes two bytes.
struct RecordField
{
    int row;
    int offset;
    bool wide;
};

constexpr RecordField globalFields[] = {
    { AutomationParamTable::RowRfuMulti, 56, true },         { AutomationParamTable::RowPlayingMode, 58, false },
    { AutomationParamTable::RowAux1Override, 59, true },     { AutomationParamTable::RowAux1OverrideOn, 61, false },
    { AutomationParamTable::RowAux1OverrideMod, 62, false }, { AutomationParamTable::RowAux2Override, 63, true },
    { AutomationParamTable::RowAux2OverrideOn, 65, false },  { AutomationParamTable::RowAux2OverrideMod, 66, false },
};

constexpr int programsOffset = 24;

// The reserved bytes that every record of the default bank carries.
constexpr std::pair<int, juce::uint8> defaultReservedBytes[] = {
    { 69, 0x40 },  { 78, 0x6F },  { 79, 0x22 },  { 80, 0x65 },  { 82, 0x1F },  { 84, 0x14 },
    { 191, 0x7F }, { 194, 0x40 }, { 207, 0x02 }, { 210, 0x2D }, { 212, 0x31 },
};

// The three named arrangements of the default bank: their channel programs, channel 0 first.
struct NamedDefault
{
    const char* name;
    int programs[16];
};

constexpr NamedDefault namedDefaults[] = {
    { "EDM", { 42, 542, 631, 600, 521, 1373, 508, 507, 1267, 937, 1501, 1502, 1503, 1469, 1228, 1346 } },
    { "Hip Hop", { 54, 878, 631, 628, 523, 306, 676, 840, 571, 894, 883, 930, 31, 126, 294, 993 } },
    { "Rock", { 14, 59, 867, 841, 845, 161, 681, 112, 53, 884, 883, 952, 966, 429, 277, 606 } },
};

/** A field is written from the row's int32: the high byte is value / 256 (truncated), the low
    byte the value's low 8 bits; a one-byte field takes the low 8 bits. */
void writeField (juce::uint8* record, int offset, bool wide, int value)
{
    if (wide)
    {
        record[offset] = (juce::uint8) (value / 256);
        record[offset + 1] = (juce::uint8) (value & 0xff);
    }
    else
    {
        record[offset] = (juce::uint8) (value & 0xff);
    }
}

int readField (const juce::uint8* record, int offset, bool wide)
{
    const auto size = (size_t) PlugBank::recordSize;
    return wide ? BlockRead::u16 (record, size, offset) : BlockRead::u8 (record, size, offset);
}

/** Stores value at row, appending at the end when the array does not reach the row. The
    engine's value column is read and written on other threads too: its entries are stored
    whole. */
void storeRow (juce::Array<int>& values, int row, int value)
{
    if (juce::isPositiveAndBelow (row, values.size()))
        AutomationParamTable::storeEntry (values, row, value);
    else
        values.add (value);
}

bool hasRecord (const juce::MemoryBlock& bank, int index)
{
    return juce::isPositiveAndBelow (index, PlugBank::numRecords) &&
           (size_t) (index + 1) * PlugBank::recordSize <= bank.getSize();
}

juce::uint8* recordAt (juce::MemoryBlock& bank, int index)
{
    return static_cast<juce::uint8*> (bank.getData()) + (size_t) index * PlugBank::recordSize;
}

const juce::uint8* recordAt (const juce::MemoryBlock& bank, int index)
{
    return static_cast<const juce::uint8*> (bank.getData()) + (size_t) index * PlugBank::recordSize;
}

/** Cuts records to at most 64 whole records and fills the places it lacks with the default
    records of those places. */
void fillToFullBank (juce::MemoryBlock& records)
{
    const auto held = (int) (records.getSize() / PlugBank::recordSize);
    records.setSize ((size_t) juce::jmin (held, PlugBank::numRecords) * PlugBank::recordSize);
    for (int i = held; i < PlugBank::numRecords; ++i)
    {
        const auto record = PlugBank::defaultRecord (i);
        records.append (record.getData(), record.getSize());
    }
}
} // namespace

juce::uint8 PlugBank::nameByteOf (juce::juce_wchar character) noexcept
{
    // The instrument's character set: the codes 20 to 159 stand for themselves.
    return character >= 20 && character <= 159 ? (juce::uint8) character : (juce::uint8) ' ';
}

void PlugBank::writeName (juce::uint8* record, const juce::String& name)
{
    std::memset (record, ' ', nameSize);
    auto text = name.getCharPointer();
    for (int i = 0; i < nameSize && ! text.isEmpty(); ++i)
        record[i] = nameByteOf (text.getAndAdvance());
}

juce::String PlugBank::getArrangementName (int index) const
{
    const juce::ScopedLock sl (lock);
    if (! hasRecord (bank, index))
        return {};

    const auto* record = recordAt (bank, index);
    juce::juce_wchar characters[nameSize + 1] {};
    int length = 0;
    for (int i = 0; i < nameSize; ++i)
        if (record[i] != 0)
            characters[length++] = (juce::juce_wchar) record[i];
    return juce::String (juce::CharPointer_UTF32 (characters), (size_t) length);
}

void PlugBank::renameArrangement (int index, const juce::String& name)
{
    {
        const juce::ScopedLock sl (lock);
        if (! hasRecord (bank, index))
            return;
        writeName (recordAt (bank, index), name);
    }
    editedSinceBankFile = true;
    if (onNamesChanged)
        onNamesChanged();
}

void PlugBank::captureArrangement (juce::MemoryBlock& out, const juce::Array<int>& values, const juce::String& name,
                                   int index)
{
    const juce::ScopedLock sl (lock);
    if (current.getSize() != (size_t) recordSize)
    {
        if (hasRecord (bank, index))
            current.replaceAll (recordAt (bank, index), (size_t) recordSize);
        else
            current = defaultRecord (index);
    }

    auto* record = static_cast<juce::uint8*> (current.getData());
    writeName (record, name);
    for (int channel = 0; channel < 16; ++channel)
        writeField (record, programsOffset + 2 * channel, true,
                    AutomationParamTable::loadEntry (values, AutomationParamTable::programRow (channel)));
    for (const auto& field : globalFields)
        writeField (record, field.offset, field.wide, AutomationParamTable::loadEntry (values, field.row));

    out = current;
}

void PlugBank::applyArrangement (const juce::MemoryBlock& record, juce::Array<int>& values)
{
    juce::uint8 fields[recordSize] {};
    std::memcpy (fields, record.getData(), juce::jmin (record.getSize(), (size_t) recordSize));

    {
        const juce::ScopedLock sl (lock);
        current.replaceAll (fields, (size_t) recordSize);
    }

    for (int channel = 0; channel < 16; ++channel)
        storeRow (values, AutomationParamTable::programRow (channel),
                  readField (fields, programsOffset + 2 * channel, true));
    for (const auto& field : globalFields)
        storeRow (values, field.row, readField (fields, field.offset, field.wide));
}

juce::MemoryBlock PlugBank::getRecord (int index) const
{
    const juce::ScopedLock sl (lock);
    if (! hasRecord (bank, index))
        return {};
    return { recordAt (bank, index), (size_t) recordSize };
}

void PlugBank::setRecord (int index, const juce::MemoryBlock& record)
{
    {
        const juce::ScopedLock sl (lock);
        if (! hasRecord (bank, index))
            return;
        auto* target = recordAt (bank, index);
        std::memset (target, 0, (size_t) recordSize);
        std::memcpy (target, record.getData(), juce::jmin (record.getSize(), (size_t) recordSize));
    }
    editedSinceBankFile = true;
    if (onNamesChanged)
        onNamesChanged();
}

juce::MemoryBlock PlugBank::defaultRecord (int index)
{
    juce::MemoryBlock block ((size_t) recordSize, true);
    auto* record = static_cast<juce::uint8*> (block.getData());
    for (const auto& [offset, value] : defaultReservedBytes)
        record[offset] = value;

    if (juce::isPositiveAndBelow (index, (int) std::size (namedDefaults)))
    {
        const auto& named = namedDefaults[index];
        writeName (record, named.name);
        for (int channel = 0; channel < 16; ++channel)
            writeField (record, programsOffset + 2 * channel, true, named.programs[channel]);
        writeField (record, 56, true, 1); // multi program 1
        record[58] = 1;                   // playing mode 1
        return block;
    }

    // The blank arrangement: program 1 everywhere, no multi, no playing mode, and the
    // factory's AUX 2 override defaults (0x7F00, modulation 64).
    writeName (record, juce::String::repeatedString ("-", nameSize));
    for (int channel = 0; channel < 16; ++channel)
        writeField (record, programsOffset + 2 * channel, true, 1);
    record[63] = 0x7F;
    record[66] = 0x40;
    return block;
}

void PlugBank::buildDefaultBank()
{
    const juce::ScopedLock sl (lock);
    bank.reset();
    fillToFullBank (bank);
}

void PlugBank::ensureFullBank()
{
    const juce::ScopedLock sl (lock);
    fillToFullBank (bank);
}

void PlugBank::appendBankImage (juce::MemoryBlock& dest) const
{
    juce::MemoryBlock records;
    {
        const juce::ScopedLock sl (lock);
        records = bank;
    }
    // The bank always holds 64 records once filled; a bank that was never filled gives the
    // default records rather than bytes from nowhere.
    fillToFullBank (records);

    dest.append (bankTag, (size_t) bankTagSize);
    dest.append (versionText, (size_t) versionSize);
    dest.append (records.getData(), records.getSize());
}

bool PlugBank::loadBankImage (const void* data, int size)
{
    if (data == nullptr || size <= bankHeaderSize || std::memcmp (data, bankTag, (size_t) bankTagSize) != 0)
        return false;

    // Only the 64 records the bank has are taken; a longer image's surplus is ignored
    // rather than kept in a bank that nothing reads beyond its 64th record.
    const auto count = (size_t) juce::jmin (size - bankHeaderSize, numRecords * recordSize);
    {
        const juce::ScopedLock sl (lock);
        ensureFullBank();
        std::memcpy (bank.getData(), static_cast<const char*> (data) + bankHeaderSize, count);
    }
    if (onNamesChanged)
        onNamesChanged();
    return true;
}

juce::MemoryBlock PlugBank::mergeBankImages (const juce::MemoryBlock& base, const juce::MemoryBlock& ours,
                                             const juce::MemoryBlock& theirs)
{
    auto isImage = [] (const juce::MemoryBlock& image)
    {
        return image.getSize() > (size_t) bankHeaderSize &&
               std::memcmp (image.getData(), bankTag, (size_t) bankTagSize) == 0;
    };
    if (! isImage (theirs) || ! isImage (ours))
        return ours;

    // A record counts as present in an image only when the image holds all of its bytes.
    auto record = [] (const juce::MemoryBlock& image, int index) -> const char*
    {
        const auto start = (size_t) bankHeaderSize + (size_t) index * recordSize;
        return start + recordSize <= image.getSize() ? static_cast<const char*> (image.getData()) + start : nullptr;
    };
    juce::MemoryBlock merged (ours);
    for (int i = 0; i < numRecords; ++i)
    {
        const char* mine = record (ours, i);
        const char* old = record (base, i);
        const char* other = record (theirs, i);
        if (mine == nullptr || other == nullptr)
            continue;
        const bool changedHere = old == nullptr || std::memcmp (mine, old, (size_t) recordSize) != 0;
        if (! changedHere)
            std::memcpy (static_cast<char*> (merged.getData()) + bankHeaderSize + (size_t) i * recordSize, other,
                         (size_t) recordSize);
    }
    return merged;
}

void PlugBank::appendArrangementImage (juce::MemoryBlock& dest, const juce::MemoryBlock& record)
{
    juce::uint8 whole[recordSize] {};
    std::memcpy (whole, record.getData(), juce::jmin (record.getSize(), (size_t) recordSize));
    dest.append (arrangementTag, (size_t) arrangementTagSize);
    dest.append (versionText, (size_t) versionSize);
    dest.append (whole, (size_t) recordSize);
}

bool PlugBank::readArrangementImage (const void* data, int size, juce::MemoryBlock& record)
{
    // A short image would leave part of the record unknown: it is refused as a whole rather
    // than applied with invented bytes.
    if (data == nullptr || size < arrangementImageSize ||
        std::memcmp (data, arrangementTag, (size_t) arrangementTagSize) != 0)
        return false;
    record.replaceAll (static_cast<const char*> (data) + arrangementHeaderSize, (size_t) recordSize);
    return true;
}
