#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

/** The files through which arrangements leave and enter the plug-in, as bytes: arrangement
    libraries (".t4816arrlib"), VST 2 bank files (".fxb") and VST 2 program files (".fxp").

    Library file: a number field with the entry count N, then N times a number field with the
    entry's length L followed by L bytes of entry. An entry is a 300-byte header (the name, one
    byte per character, at most 256, the rest zero) followed by its payload, normally one
    ArrangementFile image (329 bytes, so L = 629).

    Number field: 10 bytes; bytes 0-4 carry the value in 7-bit groups, least significant first
    (byte 4 the bits from 28 up), bytes 5-9 are zero. Readers take bytes 0-4 as signed.

    Every reader here takes untrusted bytes: it never reads past them, and never allocates more
    than the bytes it was given. No GUI here: the file dialogs live in the library manager. */
namespace ArrangementFiles
{
inline constexpr int numberFieldSize = 10;
inline constexpr int entryHeaderSize = 300;
inline constexpr int entryNameSize = 256;
inline constexpr int libraryEntrySize = 629; // header and one ArrangementFile image

inline constexpr int fxbHeaderSize = 160;
inline constexpr int fxbFileSize = 19387;
inline constexpr int fxpHeaderSize = 60;
inline constexpr int fxpFileSize = 389;
inline constexpr unsigned bankTagWindow = 200;    // positions searched for the bank tag
inline constexpr unsigned programTagWindow = 300; // positions searched for the arrangement tag

extern const char* const bankTag;        // "T4816_Plugin_Bank"
extern const char* const arrangementTag; // "T4816PluginSettings"

// ---- number fields ---------------------------------------------------------------------

/** Appends the 10-byte field of value (0 to 2^31 - 1; a negative value is written as 0). */
void appendNumberField (juce::MemoryBlock& dest, int value);

/** The value of the field at position, from the bytes 0-4 present (missing bytes count as 0).
    May be negative or above 2^31 - 1 for damaged data: hence 64 bits. */
int64_t readNumberField (const void* data, size_t size, int64_t position) noexcept;

// ---- tag search ------------------------------------------------------------------------

/** The first position below searchLength (position 0 alone when it is 0) at which the whole tag
    stands in data, or -1. A tag of fewer than 2 characters is never found; a candidate that
    would run past the end of data does not match. */
int findTag (const juce::String& tag, const juce::MemoryBlock& data, unsigned searchLength);

// ---- library files ---------------------------------------------------------------------

using Entries = std::vector<juce::MemoryBlock>;

/** Reads a library image into entries. Refused (false, entries untouched, the reason in
    problem when given: "it is damaged: entry 3 claims 9000 bytes where 120 are left"): an
    image of fewer than 12 bytes, a count of 0 or less, a count that the image could not
    describe (more than one entry per 10 bytes), a cut or non-positive length field, a length
    past the end, and bytes after the last entry. The count may go beyond the entries present
    when the image ends right after the last one: the missing entries are empty ones (which
    is how an empty entry is written). */
bool parseLibraryImage (const void* data, size_t size, Entries& entries, juce::String* problem = nullptr);

/** The library image of entries: the count (empty entries included), then each non-empty
    entry's length field and bytes. An empty entry (only a damaged file gives one) writes
    neither, as every version of the format does: readers give the missing entries at the end
    as empty ones, so an empty entry moves to the end and no entry's bytes are lost. A list of
    no entries is the count 0 alone (10 bytes): readers of every version read it as an empty
    library, where writing nothing would bring the cleared entries back. */
juce::MemoryBlock buildLibraryImage (const Entries& entries);

/** The entries to write over a library file that another writer may have changed since this
    one read it: theirs (what the file holds now) with the entries this writer removed from
    base taken out and the entries it added to base (in its order) appended. ours whole when
    theirs is still base. Entries are compared by their bytes, so a renamed entry counts as
    one removed and one added. */
Entries mergeLibraryEntries (const Entries& base, const Entries& ours, const Entries& theirs);

/** A new entry: a zero header with the name's first 256 characters (low 8 bits of each code),
    then the payload. */
juce::MemoryBlock makeLibraryEntry (const juce::String& name, const juce::MemoryBlock& payload);

/** The entry's name: header bytes 0-255 in order, only those from 14 to 127 kept, trailing
    white space removed; empty for an entry of fewer than 300 bytes. */
juce::String libraryEntryName (const juce::MemoryBlock& entry);

/** Rewrites the name bytes 0-255 of an entry of at least 300 bytes (false otherwise). */
bool renameLibraryEntry (juce::MemoryBlock& entry, const juce::String& name);

/** The bytes after the header; empty for an entry of 300 bytes or fewer. */
juce::MemoryBlock libraryEntryPayload (const juce::MemoryBlock& entry);

/** The 16 channel programs of an entry's payload, or 16 zeros when the payload is not a whole
    ArrangementFile image. */
std::array<int, 16> payloadChannelPrograms (const juce::MemoryBlock& payload);

/** The library used when the default library file cannot be read: "EDM", "Hip Hop" and "Rock",
    each the default arrangement of that name with a name field of 24 dashes (1927 bytes). */
juce::MemoryBlock defaultLibraryImage();

// ---- VST 2 bank and program files --------------------------------------------------------

/** The .fxb file (opaque-chunk bank) around an ArrangementBankFile image of 19,227 bytes. */
juce::MemoryBlock buildBankFile (const juce::MemoryBlock& bankImage);

/** The ArrangementBankFile image inside a bank file (or a bare image): the tag at one of the
    first 200 positions and the whole 19,227-byte image after it; false otherwise, with the
    reason in problem when given ("it is cut short...", "it is no arrangement bank..."). The
    fxID of the VST 2 header is not compared: a bank that another plug-in wrote around our
    image loads. */
bool findBankImage (const juce::MemoryBlock& file, juce::MemoryBlock& image, juce::String* problem = nullptr);

/** The .fxp file (opaque-chunk program) around one 300-byte arrangement record. The program
    name field holds 24 dashes, as the instrument's own files do. */
juce::MemoryBlock buildProgramFile (const juce::MemoryBlock& record);

/** The 300-byte record of a program file: a file of at least 300 bytes with the arrangement
    tag at one of the first 300 positions and the whole record 29 bytes after it; the reason
    in problem otherwise. */
bool findProgramRecord (const juce::MemoryBlock& file, juce::MemoryBlock& record, juce::String* problem = nullptr);

/** Why a set of arrangement records cannot be taken: the first field whose value lies outside
    its row's range ("arrangement 3: channel 1's program 16383 lies outside 0 to 8191"), or
    empty when every record is sound. records holds count records of 300 bytes; a value of 0
    stands for "not set" in every field (the blank arrangements hold it). */
juce::String recordsProblem (const void* records, int count, int firstNumber = 1);

// ---- file names ------------------------------------------------------------------------

/** A file name made from an arrangement name: no path separators or characters file systems
    refuse, no leading or trailing dots or spaces; "Untitled" when nothing is left. */
juce::String legalFileName (const juce::String& name);

/** A chosen save file with the dialog's extension rule applied: when the extension (from the
    last dot, the dot included) has 2 characters or fewer, extension is appended. */
juce::File withDefaultExtension (const juce::File& chosen, const juce::String& extension);
} // namespace ArrangementFiles
