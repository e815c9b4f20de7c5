#pragma once

#include "files/BlockRead.h"
#include "objects/BankIndex.h"
#include "objects/ObjectType.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <vector>

/** The objects of one object type, as the instrument sent them: the whole tagged bank text
    of the type in one block (`blob`) and, for every record number, the position in that
    block of the record's first object byte (`offsets`). The record number is the
    instrument's object id.

    The text is not copied into each store: a store shows a bank index (BankIndex) that any
    number of stores share, the factory library's pointing straight into the plug-in's
    read-only data. A received object goes into a block of its own, and the store's text is
    the shared text with those blocks in place of the objects they replace (a list of pieces),
    so storing an object costs the same wherever its record lies and no other store sees it.

    Reads and replacements are safe against each other: the MIDI input thread and host
    threads read while the message thread stores received objects. The pieces, the offsets
    and their lock are private; every operation takes the lock (shared for reads, exclusive
    for changes), and code outside reads the text through withBlob() or a copy. */
class ObjectStore
{
public:
    ObjectStore() = default;

    // -- fields -----------------------------------------------------------------------------
    int objectType = 0;
    int sourceEnd = 0;
    juce::MemoryBlock searchKey;
    int searchKeyLength = 0;
    int searchPos = 0;
    int recordCount = 0;
    int categoryOffset = 0;
    int subCategoryOffset = 0;
    int spanAdd = 0;
    int spanSubtract = 0;
    int openTagLength = 0;

    // -- reads --------------------------------------------------------------------------------
    /** Bytes between the record's inner tags (programs, setups, FX chains) or record tags:
        0 for an empty slot or an absent record; negative for the highest record and for any
        record whose successor is absent, which therefore read as empty. */
    int objectLength (int n) const;

    /** Byte of record n, 0 outside the object (and for objects with a raw span under 50). */
    juce::uint8 objectByte (int n, int position) const;

    /** A copy of the bytes of object n that objectByte() reads (empty when its raw span is
        under 50): walkers read one consistent copy instead of locking for every byte. */
    juce::MemoryBlock readableBytes (int n) const;

    /** A copy of object n; empty when its length is under 24. */
    juce::MemoryBlock objectBytesAt (int n) const;

    /** size bytes at position of record n; empty when the record's raw span is under 20 or
        the range leaves the block. */
    juce::MemoryBlock copyObjectRange (int n, int position, int size) const;

    /** The 20-byte name at the start of object n (characters 1..127, spaces kept). */
    juce::String objectName (int n) const;

    /** The program category text of object n; empty for other stores. */
    juce::String objectCategoryName (int n) const;

    /** Number of records whose open tag was found when the store was filled. */
    int foundRecordCount() const;

    /** A copy of the whole bank text, taken under the read lock. */
    juce::MemoryBlock blobCopy() const;

    /** Size in bytes of the bank text. */
    size_t blobSize() const;

    /** Position in the bank text of record n's first object byte; 0 for an absent record or
        one outside the table. */
    int recordOffset (int n) const;

    /** A copy of the whole offsets table (one entry per record number, 0 where absent). */
    juce::Array<int> recordOffsets() const;

    /** Calls f (const juce::MemoryBlock& blob) with the whole bank text while holding the
        store's read lock. */
    template <typename Function> void withBlob (Function&& f) const
    {
        std::shared_lock<std::shared_mutex> read (guard);
        f (joinedTextUnlocked());
    }

    /** The shared bank the store shows (with its own received objects on top, if any). */
    std::shared_ptr<const BankIndex> sharedBank() const;
    /** Bytes of received objects the store holds of its own (0 while it shows its bank as it is). */
    size_t ownBytes() const;

    // -- changes ------------------------------------------------------------------------------
    /** Adds delta to every non-zero offsets entry from index first on. */
    void shiftObjectOffsets (int first, int delta);

    /** Puts headLength bytes of head followed by body in place of record n's object.
        Returns false and changes nothing for an absent record, a store never filled, and a
        record whose extent is unknown (the highest record, or one whose successor is absent):
        storing there would leave bytes nothing can read back and that grow every cache.
        Bytes equal to the record's own (an object received again, an erase of an empty
        record) are stored without counting as a change. */
    bool replaceObject (int n, const juce::MemoryBlock& body, const void* head, size_t headLength);

    /** Replaces the store's content by a copy of source and locates records 1 to
        maxRecord + 1. */
    void parseTaggedBank (int type, const void* source, size_t size, int maxRecord);
    /** Shows a bank that other stores may show too; nullptr empties the store. */
    void showBank (std::shared_ptr<const BankIndex> bank);
    void parseTaggedBank (int type, const juce::MemoryBlock& source, int maxRecord)
    {
        parseTaggedBank (type, source.getData(), source.getSize(), maxRecord);
    }

    /** True while a replacement has changed the store's bytes since it was filled or its
        changes were last saved. The engine writes a cache file only for a changed store:
        otherwise the file on disk (or the embedded text, when there is none) already holds
        the same bytes. */
    bool changedSinceLoad() const noexcept { return changeCount.load() != 0; }

    /** The records whose bytes changed since the store was filled or last saved, with a mark
        that tells whether anything changed after they were listed. */
    struct ChangedRecords
    {
        std::vector<int> ids;
        int mark = 0;
    };
    ChangedRecords changedRecords() const;

    /** The changes listed in saved reached the disk: they are forgotten, unless the store
        changed again since they were listed (then they stay, and are saved again next time).
        True when they were forgotten. */
    bool forgetSavedChanges (const ChangedRecords& saved);

    /** Record n's bytes as replaceObject() sees them (every byte of its known extent, however
        short); empty for an absent record, one of unknown extent, or an empty one. */
    juce::MemoryBlock recordContent (int n) const;

private:
    /** A run of the store's text: bytes of the shared bank or of one received object. */
    struct Piece
    {
        std::shared_ptr<const juce::MemoryBlock> block; // null for the shared bank's text
        const char* data = nullptr;
        int64_t start = 0; // in the store's text
        int64_t size = 0;
    };

    std::shared_ptr<const BankIndex> bank;
    std::vector<Piece> pieces;
    int64_t textSize = 0;
    juce::Array<int> offsets;
    /** Guards the pieces and offsets: shared for reads, exclusive for changes. */
    mutable std::shared_mutex guard;

    int offsetAt (int index) const noexcept;
    int lengthUnlocked (int n) const noexcept;
    int rawSpanUnlocked (int n) const noexcept;
    void shiftOffsetsUnlocked (int first, int delta) noexcept;
    juce::uint8 objectByteUnlocked (int n, int position) const noexcept;
    /** Copies length bytes of the text from start; the range must lie inside the text. */
    void copyTextUnlocked (int64_t start, int64_t length, void* destination) const noexcept;
    /** length bytes from start, zero-filled where they leave the text. */
    juce::MemoryBlock copyZeroFilledUnlocked (int64_t start, int length) const;
    juce::MemoryBlock joinedTextUnlocked() const;
    void replaceTextUnlocked (int64_t start, int64_t length, std::shared_ptr<const juce::MemoryBlock> block);
    void showBankUnlocked (std::shared_ptr<const BankIndex> bank);

    std::atomic<int> changeCount { 0 };
    /** One flag per record number: its bytes changed since the store was filled or saved. */
    std::vector<bool> changedFlags;
    int foundRecords = 0;

    JUCE_DECLARE_NON_COPYABLE (ObjectStore)
};

/** The program category name of a category code ("PIANO", ...; other codes as numbers). */
juce::String programCategoryName (int code);

/** size bytes of source from position; empty when source is empty. Bytes of the range that
    lie outside source read as 0; nothing outside the block is read. */
juce::MemoryBlock copyByteRange (const juce::MemoryBlock& source, int position, int size);

/** Text of count bytes at position, skipping a leading length or type byte (a byte below 15
    read signed); only bytes 1..127 become characters. Bytes outside source are dropped. */
juce::String bytesToText (const juce::MemoryBlock& source, int position, int count);
