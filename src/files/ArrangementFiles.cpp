/*
 * Builds and reads three file layouts in memory (the arrangement library, the VST 2 bank and the
 * VST 2 program), merges two writers' libraries, and makes file names for them. Nothing here
 * touches the disk: bytes come in and go out as blocks, and the functions share no changing state.
 * Writers append fields in file order, so the order of their calls is the layout. Readers check
 * lengths before copying, and answer false with a reason where the input does not fit. The record
 * and image layouts come from PlugBank, and the number fields are read through BlockRead.
 */
#include "files/ArrangementFiles.h"

#include "files/BlockRead.h"
#include "files/PlugBank.h"

#include <map>
#include <string>

namespace ArrangementFiles
{
// Both tags are search keys for the readers below: change a character and files saved earlier are
// no longer recognised.
const char* const bankTag = "T4816_Plugin_Bank";
const char* const arrangementTag = "T4816PluginSettings";

namespace
{
    // The 16 channel programs take two bytes each from here, so they fill bytes 24 to 55 of a
    // record.
    constexpr int recordProgramsOffset = 24;

    // The most significant byte goes first, as VST 2 preset files require whatever the machine's
    // own order: 2314 is written as 0, 0, 9, 10.
    void appendBigEndian32 (juce::MemoryBlock& dest, uint32_t value)
    {
        const juce::uint8 bytes[4] = { (juce::uint8) (value >> 24), (juce::uint8) (value >> 16),
                                       (juce::uint8) (value >> 8), (juce::uint8) value };
        dest.append (bytes, 4);
    }

    // The terminating zero is not written, so a four-letter magic takes exactly four bytes.
    void appendText (juce::MemoryBlock& dest, const char* text)
    {
        dest.append (text, std::strlen (text));
    }

    // The true makes setSize clear the bytes it adds; what the block held before stays.
    void appendZeros (juce::MemoryBlock& dest, size_t count)
    {
        const auto start = dest.getSize();
        dest.setSize (start + count, true);
    }

    /** The common start of both VST 2 preset files: magic, byte size (the file less 8), the
        kind of file, format version 1, the plug-in's identifier and version. */
    void appendPresetHeader (juce::MemoryBlock& dest, uint32_t fileSize, const char* fxMagic)
    {
        appendText (dest, "CcnK");
        // fileSize is the finished file's size, not what dest holds now, so callers work it out
        // before anything is appended. A bank file of 19387 bytes writes 19379 here.
        appendBigEndian32 (dest, fileSize - 8);
        appendText (dest, fxMagic);
        appendBigEndian32 (dest, 1);
        // Together with the fields before it this puts the identifier at bytes 16 to 19, where
        // presetFileOwner looks for it.
        appendText (dest, "T481");
        appendBigEndian32 (dest, 0x00010000);
    }
} // namespace

// 629 is 4 * 128 + 117, so it is written as 117, 4 and eight zeros.
void appendNumberField (juce::MemoryBlock& dest, int value)
{
    const auto v = (uint32_t) juce::jmax (0, value);
    juce::uint8 field[numberFieldSize] {};
    for (int k = 0; k < 4; ++k)
        field[k] = (juce::uint8) ((v >> (7 * k)) & 127);
    // The last group needs no mask: a non-negative int has 31 bits, so at most 7 is left above bit
    // 28.
    field[4] = (juce::uint8) (v >> 28);
    dest.append (field, (size_t) numberFieldSize);
}

// The inverse of appendNumberField: 117, 4, 0, 0, 0 gives 117 + 4 * 128 = 629. A byte above 127
// counts as negative, so 255 in the first byte alone gives -1, which callers must refuse.
int64_t readNumberField (const void* data, size_t size, int64_t position) noexcept
{
    int64_t value = 0;
    // Multiplied rather than shifted, because a signed byte may be negative.
    for (int k = 0; k < 5; ++k)
        value += (int64_t) BlockRead::s8 (data, size, position + k) * ((int64_t) 1 << (7 * k));
    return value;
}

// The tag is compared as bytes, one per character, so the data may hold zeros or any other value
// around it.
int findTag (const juce::String& tag, const juce::MemoryBlock& data, unsigned searchLength)
{
    std::vector<juce::uint8> pattern;
    for (auto p = tag.getCharPointer(); ! p.isEmpty();)
        pattern.push_back ((juce::uint8) (p.getAndAdvance() & 0xff));
    // The size test must come before lastStart is computed: the subtraction is unsigned and would
    // wrap to a huge position for data shorter than the tag.
    if (pattern.size() < 2 || data.getSize() < pattern.size())
        return -1;

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    // Only whole matches count: the last start position leaves room for the whole tag.
    const auto lastStart = data.getSize() - pattern.size();
    const auto positions = (size_t) juce::jmax (1u, searchLength);
    // Both limits hold at once. A 17-byte tag in 20 bytes of data is tried at positions 0 to 3,
    // even with a window of 200.
    for (size_t j = 0; j < positions && j <= lastStart; ++j)
        if (std::memcmp (bytes + j, pattern.data(), pattern.size()) == 0)
            return (int) j;
    return -1;
}

// Walks the image with one position that moves over a length field and then its entry. The default
// library shows the sums: 10 bytes of count and three times 10 + 629 end at 1927, exactly the
// image's size.
bool parseLibraryImage (const void* data, size_t size, Entries& entries, juce::String* problem)
{
    auto refuse = [problem] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;
        return false;
    };
    if (data == nullptr)
        return refuse ("the file is empty");
    const int64_t count = readNumberField (data, size, 0);
    // Tested ahead of the minimum size, so that the 10-byte image of an empty library is reported
    // as empty rather than as too short.
    if (size >= (size_t) numberFieldSize && count == 0)
        return refuse ("it holds no arrangements");
    if (size < 12)
        return refuse ("it is too short to be an arrangement library (" + juce::String ((juce::int64) size) +
                       " bytes)");
    if (count < 0)
        return refuse ("it is not an arrangement library (its entry count reads " + juce::String (count) + ")");

    // Every entry the file describes takes at least its 10-byte length field: a count beyond
    // that is no library (and is never allocated).
    const auto total = (int64_t) size;
    // The 1 taken off is the count field itself: an image of 1927 bytes may claim at most 191
    // entries. This test also bounds the reserve below.
    if (count > total / numberFieldSize - 1)
        return refuse ("it is not an arrangement library (its entry count " + juce::String (count) +
                       " cannot fit in its " + juce::String (total) + " bytes)");

    const auto* bytes = static_cast<const char*> (data);
    // Entries gather in a local list and are moved out only after the last check, so a refusal
    // halfway leaves the caller's list as it was.
    Entries read;
    read.reserve ((size_t) count);
    int64_t position = numberFieldSize;
    for (int64_t i = 0; i < count; ++i)
    {
        const auto number = juce::String (i + 1);
        if (position == total)
        {
            // The entries the count holds beyond the file's end are empty ones: an empty entry
            // is written as the count alone.
            read.emplace_back();
            continue;
        }
        if (position + numberFieldSize > total)
            return refuse ("it is damaged: the length of entry " + number + " is cut short");
        const auto length = readNumberField (data, size, position);
        position += numberFieldSize;
        if (length <= 0)
            return refuse ("it is damaged: entry " + number + "'s length reads " + juce::String (length));
        // Compared with what is left rather than by adding length to position, and before the
        // copy, which would otherwise read past the image.
        if (length > total - position)
            return refuse ("it is damaged: entry " + number + " claims " + juce::String (length) + " bytes where " +
                           juce::String (total - position) + " are left");
        read.emplace_back (bytes + position, (size_t) length);
        position += length;
    }
    if (position != total)
        return refuse ("it is damaged: " + juce::String (total - position) + " bytes follow its last entry");
    entries = std::move (read);
    return true;
}

// Entries of 629, 0 and 629 bytes give the count 3 and two stored entries, 1288 bytes in all;
// parseLibraryImage then returns the two full entries followed by an empty one.
juce::MemoryBlock buildLibraryImage (const Entries& entries)
{
    juce::MemoryBlock image;
    appendNumberField (image, (int) juce::jmin (entries.size(), (size_t) std::numeric_limits<int>::max()));
    for (const auto& entry : entries)
    {
        if (entry.isEmpty())
            continue;
        appendNumberField (image, (int) entry.getSize());
        image.append (entry.getData(), entry.getSize());
    }
    return image;
}

// Counts equal entries instead of just noting them, so duplicates survive. With base A A B, ours A
// C and theirs A A B D, one A and B count as removed and C as added, which gives A D C. Entries
// this writer merely reordered keep the order of theirs.
Entries mergeLibraryEntries (const Entries& base, const Entries& ours, const Entries& theirs)
{
    if (theirs == base)
        return ours;

    // The length is passed along because entries contain zero bytes, at which a plain C string
    // would end.
    auto key = [] (const juce::MemoryBlock& entry)
    { return std::string (static_cast<const char*> (entry.getData()), entry.getSize()); };

    // Added: entries of ours beyond what base held of the same bytes, in our order.
    std::map<std::string, int> unmatchedBase;
    for (const auto& entry : base)
        ++unmatchedBase[key (entry)];
    Entries added;
    for (const auto& entry : ours)
    {
        // An entry base never held gets a count of 0 here and so falls to the added ones.
        auto& left = unmatchedBase[key (entry)];
        if (left > 0)
            --left;
        else
            added.push_back (entry);
    }
    // What is left unmatched of base is what this writer removed.
    auto& removed = unmatchedBase;

    Entries merged;
    for (const auto& entry : theirs)
    {
        // Each removal takes out one copy, the first met in theirs. A removal the other writer has
        // already made finds nothing and has no effect.
        auto found = removed.find (key (entry));
        if (found != removed.end() && found->second > 0)
            --found->second;
        else
            merged.push_back (entry);
    }
    merged.insert (merged.end(), added.begin(), added.end());
    return merged;
}

juce::MemoryBlock makeLibraryEntry (const juce::String& name, const juce::MemoryBlock& payload)
{
    // The header must exist at full size before the rename, which refuses anything shorter, and
    // must be zeroed, since the rename leaves bytes 256 to 299 alone.
    juce::MemoryBlock entry ((size_t) entryHeaderSize, true);
    renameLibraryEntry (entry, name);
    entry.append (payload.getData(), payload.getSize());
    return entry;
}

// Zero bytes are skipped, not taken as the end of the name, so all 256 positions are looked at.
// The array has one place more than that, which leaves a terminating zero even for a full name.
juce::String libraryEntryName (const juce::MemoryBlock& entry)
{
    if (entry.getSize() < (size_t) entryHeaderSize)
        return {};
    const auto* bytes = static_cast<const juce::uint8*> (entry.getData());
    char kept[entryNameSize + 1] {};
    int length = 0;
    for (int i = 0; i < entryNameSize; ++i)
        if (bytes[i] >= 14 && bytes[i] <= 127)
            kept[length++] = (char) bytes[i];
    return juce::String (kept, (size_t) length).trimEnd();
}

bool renameLibraryEntry (juce::MemoryBlock& entry, const juce::String& name)
{
    if (entry.getSize() < (size_t) entryHeaderSize)
        return false;
    auto* bytes = static_cast<juce::uint8*> (entry.getData());
    // Cleared first, so that a shorter name leaves no tail of the longer one before it.
    std::memset (bytes, 0, (size_t) entryNameSize);
    auto text = name.getCharPointer();
    for (int i = 0; i < entryNameSize && ! text.isEmpty(); ++i)
        bytes[i] = (juce::uint8) (text.getAndAdvance() & 0xff);
    return true;
}

juce::MemoryBlock libraryEntryPayload (const juce::MemoryBlock& entry)
{
    if (entry.getSize() <= (size_t) entryHeaderSize)
        return {};
    return { static_cast<const char*> (entry.getData()) + entryHeaderSize, entry.getSize() - entryHeaderSize };
}

std::array<int, 16> payloadChannelPrograms (const juce::MemoryBlock& payload)
{
    std::array<int, 16> programs {};
    juce::MemoryBlock record;
    // The size is capped at 1048576 before it is narrowed to int, so a huge payload cannot turn
    // into a negative size. When the image is refused the programs stay at zero.
    if (PlugBank::readArrangementImage (payload.getData(), (int) juce::jmin (payload.getSize(), (size_t) 1 << 20),
                                        record))
        for (int channel = 0; channel < 16; ++channel)
            programs[(size_t) channel] = BlockRead::u16 (record, recordProgramsOffset + 2 * channel);
    return programs;
}

juce::MemoryBlock defaultLibraryImage()
{
    static const char* const names[] = { "EDM", "Hip Hop", "Rock" };
    Entries entries;
    for (int i = 0; i < (int) std::size (names); ++i)
    {
        // The index picks both the record and its name, so the names must stay in the order of
        // PlugBank's default records.
        auto record = PlugBank::defaultRecord (i);
        std::memset (record.getData(), '-', (size_t) PlugBank::nameSize);
        juce::MemoryBlock payload;
        PlugBank::appendArrangementImage (payload, record);
        entries.push_back (makeLibraryEntry (names[i], payload));
    }
    return buildLibraryImage (entries);
}

// The header is 24 common bytes, the record count, 128 zeros and the chunk size: 24 + 4 + 128 + 4
// = 160, which has to agree with fxbHeaderSize because the size field is computed from it.
juce::MemoryBlock buildBankFile (const juce::MemoryBlock& bankImage)
{
    const auto chunkSize = (uint32_t) bankImage.getSize();
    juce::MemoryBlock file;
    appendPresetHeader (file, (uint32_t) fxbHeaderSize + chunkSize, "FBCh");
    appendBigEndian32 (file, (uint32_t) PlugBank::numRecords);
    appendZeros (file, 128);
    appendBigEndian32 (file, chunkSize);
    file.append (bankImage.getData(), bankImage.getSize());
    return file;
}

namespace
{
    bool fail (juce::String* problem, const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;
        return false;
    }

    /** The plug-in a VST 2 preset file names in its header, when the file has one. */
    juce::String presetFileOwner (const juce::MemoryBlock& file)
    {
        if (file.getSize() < 20 || std::memcmp (file.getData(), "CcnK", 4) != 0)
            return {};
        // The identifier is four characters; named only when it is printable text.
        const auto* id = static_cast<const char*> (file.getData()) + 16;
        for (int i = 0; i < 4; ++i)
            if (id[i] < 33 || id[i] > 126)
                return "?";
        return juce::String (id, 4);
    }

    // Called once the tag search has failed. A preset that carries this plug-in's own identifier
    // but no tag gets the plain last reason.
    juce::String notOursReason (const juce::MemoryBlock& file, const char* what)
    {
        const auto owner = presetFileOwner (file);
        if (owner == "?")
            return juce::String ("it is a VST preset file of another plug-in, not ") + what;
        if (owner.isNotEmpty() && owner != "T481")
            return juce::String ("it is a VST preset file of another plug-in (\"") + owner + "\"), not " + what;
        if (file.isEmpty())
            return "the file is empty";
        return juce::String ("it is not ") + what;
    }
} // namespace

bool findBankImage (const juce::MemoryBlock& file, juce::MemoryBlock& image, juce::String* problem)
{
    const int tag = findTag (bankTag, file, bankTagWindow);
    if (tag < 0)
        return fail (problem, notOursReason (file, "an arrangement bank"));
    if ((size_t) tag + (size_t) PlugBank::bankImageSize > file.getSize())
        return fail (problem, "it is cut short: " + juce::String (file.getSize() - (size_t) tag) + " of the " +
                                  juce::String (PlugBank::bankImageSize) + " bytes of a bank");
    // The image is taken from the tag onwards, tag included: from position 160 in a file of
    // buildBankFile, from 0 in a bare image.
    image.replaceAll (static_cast<const char*> (file.getData()) + tag, (size_t) PlugBank::bankImageSize);
    return true;
}

// The header adds up to 24 + 4 + 28 + 4 = 60 bytes. The size field is the constant fxpFileSize, so
// the image appended last must be 329 bytes for the file to match it.
juce::MemoryBlock buildProgramFile (const juce::MemoryBlock& record)
{
    juce::MemoryBlock file;
    appendPresetHeader (file, (uint32_t) fxpFileSize, "FPCh");
    appendBigEndian32 (file, 2314); // the host parameters the plug-in has
    // 24 dashes in 28 bytes leave four zeros, which end the name.
    char programName[28] {};
    std::memset (programName, '-', (size_t) PlugBank::nameSize);
    file.append (programName, sizeof (programName));
    appendBigEndian32 (file, (uint32_t) PlugBank::arrangementImageSize);
    PlugBank::appendArrangementImage (file, record);
    return file;
}

bool findProgramRecord (const juce::MemoryBlock& file, juce::MemoryBlock& record, juce::String* problem)
{
    const int tag =
        file.getSize() < (size_t) PlugBank::recordSize ? -1 : findTag (arrangementTag, file, programTagWindow);
    if (tag < 0)
    {
        // A file too short to hold a record, and one without the tag: neither is an arrangement.
        const int anywhere = findTag (arrangementTag, file, (unsigned) file.getSize());
        if (anywhere >= 0 && anywhere < (int) programTagWindow)
            return fail (problem, "it is cut short: " + juce::String (file.getSize()) + " bytes");
        return fail (problem, notOursReason (file, "an arrangement program file"));
    }
    // Unlike the bank image, the record starts after the tag's header. With the tag at 60 it
    // covers bytes 89 to 388 of a 389-byte file; a file of 350 bytes would be reported as ending
    // 39 bytes early.
    const auto start = (size_t) tag + (size_t) PlugBank::arrangementHeaderSize;
    if (start + (size_t) PlugBank::recordSize > file.getSize())
        return fail (problem, "it is cut short: the arrangement ends " +
                                  juce::String (start + (size_t) PlugBank::recordSize - file.getSize()) +
                                  " bytes early");
    record.replaceAll (static_cast<const char*> (file.getData()) + start, (size_t) PlugBank::recordSize);
    return true;
}

// No size is passed, so the caller must supply at least count times 300 bytes. Values are
// unsigned, which is why just the upper limit is tested. Channel programs are checked before the
// other fields, and the first fault found ends the search.
juce::String recordsProblem (const void* records, int count, int firstNumber)
{
    struct Field
    {
        int offset;
        bool wide;
        int maximum;
        const char* what;
    };
    // The arrangement fields and the largest value each row takes; the AUX override chains
    // (0 to 65535) and the modulation bytes (0 to 255) cannot be out of range.
    static const Field globals[] = {
        { 56, true, 8191, "multi program" },
        { 58, false, 2, "playing mode" },
        { 61, false, 1, "AUX 1 override switch" },
        { 65, false, 1, "AUX 2 override switch" },
    };
    constexpr int largestProgram = 8191;

    const auto* bytes = static_cast<const juce::uint8*> (records);
    for (int r = 0; r < count; ++r)
    {
        const auto* record = bytes + (size_t) r * PlugBank::recordSize;
        auto outside = [&] (const juce::String& what, int value, int maximum)
        {
            return "arrangement " + juce::String (firstNumber + r) + ": " + what + " " + juce::String (value) +
                   " lies outside 0 to " + juce::String (maximum);
        };
        for (int channel = 0; channel < 16; ++channel)
        {
            // High byte first: 63 and 255 read as 16383, above the limit.
            const int value =
                (record[recordProgramsOffset + 2 * channel] << 8) | record[recordProgramsOffset + 2 * channel + 1];
            if (value > largestProgram)
                return outside ("channel " + juce::String (channel + 1) + "'s program", value, largestProgram);
        }
        for (const auto& field : globals)
        {
            // A wide field spans two bytes in the same order; the others are one byte.
            const int value =
                field.wide ? (record[field.offset] << 8) | record[field.offset + 1] : record[field.offset];
            if (value > field.maximum)
                return outside (field.what, value, field.maximum);
        }
    }
    return {};
}

juce::String legalFileName (const juce::String& name)
{
    juce::String kept;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 32 && c != 127)
            kept += juce::String::charToString (c);
    }
    auto legal = juce::File::createLegalFileName (kept).trim();
    // Dots and spaces are stripped in one loop because removing one can expose the other, as in ".
    // .Rock". Leading dots would hide the file on Unix-like systems, and Windows drops trailing
    // dots and spaces.
    while (legal.startsWithChar ('.') || legal.startsWithChar (' '))
        legal = legal.substring (1);
    while (legal.endsWithChar ('.') || legal.endsWithChar (' '))
        legal = legal.dropLastCharacters (1);
    return legal.isEmpty() ? juce::String ("Untitled") : legal;
}

// "Rock" and "Mix 1.5" both get the extension, since ".5" is too short to count as one; "Rock.fxb"
// stays as chosen, whatever extension was asked for. The extension must bring its own dot.
juce::File withDefaultExtension (const juce::File& chosen, const juce::String& extension)
{
    // The dot is sought in the file name alone, so one in a folder's name is not taken for an
    // extension.
    const auto name = chosen.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    const int extensionLength = dot < 0 ? 0 : name.length() - dot;
    if (extensionLength <= 2)
        return juce::File (chosen.getFullPathName() + extension);
    return chosen;
}
} // namespace ArrangementFiles
