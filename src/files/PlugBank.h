#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** The 64 arrangements the host sees as programs, and the current arrangement record.

    An arrangement is the set-up of the whole instrument under a 24-character name, kept as a
    300-byte record (16-bit fields big-endian):

      0-23   name, 24 character codes padded with spaces
      24-55  the "Program" row of channel 0..15 (AutomationParamTable::programRow)
      56-57  "RFU Multi" (row 2304)          58     "Playing Mode" (row 2305)
      59-60  "AUX 1 Override" (row 2306)     61, 62 "AUX 1 Ovr On/Off", "AUX 1 Ovr Mod" (2307, 2308)
      63-64  "AUX 2 Override" (row 2309)     65, 66 "AUX 2 Ovr On/Off", "AUX 2 Ovr Mod" (2310, 2311)
      67-299 reserved bytes that nothing interprets; a built record takes them from `current`

    Record i of `bank` lies at byte i x 300. Every operation keeps `bank` at exactly 64 records
    once it has been filled, and holds `lock` while it reads or writes the bank or the current
    record, so that a host thread asking for a state image never sees a record half-written by
    the message thread. The audio thread never touches the bank. */
class PlugBank
{
public:
    static constexpr int numRecords = 64;
    static constexpr int recordSize = 300;
    static constexpr int nameSize = 24;

    static constexpr int bankTagSize = 17;        // "T4816_Plugin_Bank"
    static constexpr int arrangementTagSize = 19; // "T4816PluginSettings"
    static constexpr int versionSize = 10;        // "Version100", never compared on reading
    static constexpr int bankHeaderSize = bankTagSize + versionSize;
    static constexpr int arrangementHeaderSize = arrangementTagSize + versionSize;
    static constexpr int bankImageSize = bankHeaderSize + numRecords * recordSize;  // 19,227
    static constexpr int arrangementImageSize = arrangementHeaderSize + recordSize; // 329

    PlugBank() = default;

    /** The record's name: one character per byte, 0 bytes left out, trailing spaces kept.
        Empty for an index outside the bank. */
    juce::String getArrangementName (int index) const;

    /** Writes name into bytes 0-23 of bank record index (cut or padded to 24 characters). */
    void renameArrangement (int index, const juce::String& name);

    /** Builds the record of the current state into out and into `current`: the name, the 16
        channel programs and rows 2304-2311 from values, the reserved bytes from `current`
        (from bank record index when `current` holds no record yet). The bank is unchanged. */
    void captureArrangement (juce::MemoryBlock& out, const juce::Array<int>& values, const juce::String& name,
                             int index);

    /** Makes record the current record and stores its 24 fields into values: rows
        11 + 16 x channel, then rows 2304-2311; a row the array does not hold is appended.
        A record shorter than 300 bytes reads as if padded with zeros. */
    void applyArrangement (const juce::MemoryBlock& record, juce::Array<int>& values);

    /** A copy of bank record index (300 bytes), or an empty block for an index outside 0..63. */
    juce::MemoryBlock getRecord (int index) const;
    /** Replaces bank record index with the first 300 bytes of record (zero-padded). */
    void setRecord (int index, const juce::MemoryBlock& record);

    /** Empties the bank and fills it with the default arrangements. */
    void buildDefaultBank();
    /** Tops a bank of fewer than 64 records up with the default records of the missing
        places, and cuts a longer bank to 64 records. */
    void ensureFullBank();
    /** Record index of the default bank: "EDM", "Hip Hop", "Rock", then blank records. */
    static juce::MemoryBlock defaultRecord (int index);

    /** Appends the ArrangementBankFile image: the tag, the version, the 64 records. */
    void appendBankImage (juce::MemoryBlock& dest) const;
    /** Loads an ArrangementBankFile image over the start of the bank. An image without the
        tag, or with no byte after the header, changes nothing (false). A short image replaces
        only the leading bytes it carries; bytes beyond the 64th record are ignored. */
    bool loadBankImage (const void* data, int size);

    /** The bank image to write when the file on disk (theirs) changed since this instance read
        or wrote base: each record in which ours differs from base (this instance's change)
        over the record theirs holds, every other record as theirs has it. ours whole when
        theirs is no bank image. */
    static juce::MemoryBlock mergeBankImages (const juce::MemoryBlock& base, const juce::MemoryBlock& ours,
                                              const juce::MemoryBlock& theirs);

    /** Appends the ArrangementFile image of record: the tag, the version, the record. */
    static void appendArrangementImage (juce::MemoryBlock& dest, const juce::MemoryBlock& record);
    /** Takes the record out of an ArrangementFile image. An image without the tag or shorter
        than 329 bytes yields nothing (false); bytes after the record are ignored. */
    static bool readArrangementImage (const void* data, int size, juce::MemoryBlock& record);

    /** The byte that stands for one name character: its code point from 20 to 159, else a space. */
    static juce::uint8 nameByteOf (juce::juce_wchar character) noexcept;

    /** Called (outside the lock, on the calling thread) after a rename, a replaced record
        or a loaded image may have changed the arrangements' names. Set once by the owner. */
    std::function<void()> onNamesChanged;

    /** Slots were edited (renamed by the host or in the library manager, stored, loaded from a
        program file) since the bank was last loaded from or saved to a bank file: a bank load
        asks first. Kept here, not in a view, so that it outlives the view and the window; a
        bank image loaded (host state, bank file) does not set it. */
    std::atomic<bool> editedSinceBankFile { false };

    juce::MemoryBlock bank;
    juce::MemoryBlock current;
    /** Guards bank and current against host threads and the message thread at once. */
    juce::CriticalSection lock;

private:
    static void writeName (juce::uint8* record, const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE (PlugBank)
};
