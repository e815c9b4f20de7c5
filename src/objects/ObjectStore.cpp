/*
 * Keeps a bank's text as a row of adjoining pieces, with a table of record offsets into it, so
 * that replacing a record does not move the bytes of the others. showBank and parseTaggedBank put
 * a whole bank in place; reads find a record through its offset and the next one's and copy it
 * out. replaceObject exchanges the pieces, shifts later offsets and marks the record, and
 * changedRecords and forgetSavedChanges frame a save. Public methods lock guard, shared for reads
 * and exclusive for changes; helpers named Unlocked need it held already, as a thread must not
 * lock a std::shared_mutex twice.
 */
#include "objects/ObjectStore.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// Results of a copy are never larger than this: every range an instrument object asks for
// is far smaller, and a damaged size must not turn into a giant allocation.
constexpr int64_t maxCopySize = (int64_t) 64 << 20;
} // namespace

// -- unlocked helpers ------------------------------------------------------------------------

int ObjectStore::offsetAt (int index) const noexcept
{
    // An index outside the table reads as 0, the same as an absent record, so callers may ask for
    // n + 1 at the last record.
    return juce::isPositiveAndBelow (index, offsets.size()) ? offsets.getUnchecked (index) : 0;
}

int ObjectStore::lengthUnlocked (int n) const noexcept
{
    // Record 0 and records that were not found have no object: reading them from the start
    // of the block would show the bank's first bytes as an object.
    const int start = n >= 1 ? offsetAt (n) : 0;
    if (start == 0)
        return 0;
    // The distance to the next record, corrected by the bank's two layout values. With offsets
    // 1000 and 1300, spanAdd 0 and spanSubtract 40 the length is 260. When the next record is
    // absent its offset counts as 0 and the result here is -1040, so callers must expect negative
    // lengths.
    return (int) ((int64_t) offsetAt (n + 1) + spanAdd - ((int64_t) start + spanSubtract));
}

void ObjectStore::shiftOffsetsUnlocked (int first, int delta) noexcept
{
    // Records that were not found keep their 0: they stay absent.
    for (int i = first; i < offsets.size(); ++i)
        if (offsets.getUnchecked (i) != 0)
            offsets.getReference (i) += delta;
}

// The plain distance between two offsets, without the layout correction. The minimum-size tests of
// several reads use it; an absent successor makes it negative, which fails those tests.
int ObjectStore::rawSpanUnlocked (int n) const noexcept
{
    const int start = n >= 1 ? offsetAt (n) : 0;
    if (start == 0)
        return 0;
    return offsetAt (n + 1) - start;
}

// The destination must have room for length bytes. If the text ends earlier, the rest of the
// destination is left as it was, so callers clamp the range or clear the buffer first.
void ObjectStore::copyTextUnlocked (int64_t start, int64_t length, void* destination) const noexcept
{
    // The first piece that ends after start, then piece by piece.
    auto piece = std::upper_bound (pieces.begin(), pieces.end(), start,
                                   [] (int64_t position, const Piece& p) { return position < p.start + p.size; });
    auto* out = static_cast<char*> (destination);
    while (length > 0 && piece != pieces.end())
    {
        // Greater than 0 at most for the first piece; start then moves to each following piece's
        // beginning.
        const int64_t from = start - piece->start;
        const int64_t count = std::min (length, piece->size - from);
        std::memcpy (out, piece->data + from, (size_t) count);
        out += count;
        start += count;
        length -= count;
        ++piece;
    }
}

// Returns exactly length bytes, with zeros where the range lies outside the text: start 90 and
// length 20 in a text of 100 bytes give 10 bytes of text and 10 zeros. The length must not be
// negative, as it becomes an unsigned size.
juce::MemoryBlock ObjectStore::copyZeroFilledUnlocked (int64_t start, int length) const
{
    juce::MemoryBlock out ((size_t) length, true);
    const int64_t from = std::max ((int64_t) 0, start);
    const int64_t to = std::min (textSize, start + length);
    if (to > from)
        copyTextUnlocked (from, to - from, static_cast<char*> (out.getData()) + (from - start));
    return out;
}

juce::MemoryBlock ObjectStore::joinedTextUnlocked() const
{
    if (textSize <= 0)
        return {};
    juce::MemoryBlock text ((size_t) textSize, false);
    copyTextUnlocked (0, textSize, text.getData());
    return text;
}

// Needs the exclusive lock and a range inside the text. Example: pieces of 100 and 50 bytes, with
// 30 bytes from 90 replaced by 5. Both pieces are touched; 90 bytes of the first stay, the 5 new
// ones follow, then the last 30 of the second. The starts become 0, 90 and 95 and the text is 125
// bytes long.
void ObjectStore::replaceTextUnlocked (int64_t start, int64_t length, std::shared_ptr<const juce::MemoryBlock> block)
{
    // The pieces that overlap [start, end) give way to the new block; what they hold before
    // start and after end stays as pieces of their own. Nothing behind the range moves: the
    // pieces after it only have their start positions renumbered.
    const int64_t end = start + length;
    const auto first =
        (size_t) (std::upper_bound (pieces.begin(), pieces.end(), start,
                                    [] (int64_t position, const Piece& p) { return position < p.start + p.size; }) -
                  pieces.begin());
    size_t last = first;
    while (last < pieces.size() && pieces[last].start < end)
        ++last;
    if (length == 0 && first < pieces.size() && pieces[first].start < start)
        last = first + 1; // an insertion inside a piece splits it

    // At most three pieces result: the rest before the range, the new block and the rest behind
    // it. They are put together here first, because the slots they are read from are overwritten
    // below.
    Piece replacement[3];
    int count = 0;
    if (first < last && pieces[first].start < start)
    {
        const auto& p = pieces[first];
        replacement[count++] = { p.block, p.data, p.start, start - p.start };
    }
    // Empty content adds no piece. Pieces of size 0 are kept out of the list, and the record's
    // bytes simply go.
    if (block != nullptr && block->getSize() > 0)
        replacement[count++] = { block, static_cast<const char*> (block->getData()), start,
                                 (int64_t) block->getSize() };
    if (first < last)
    {
        // May be the same piece that gave the front rest; both rests then share its block, which
        // lives as long as one of them refers to it.
        const auto& p = pieces[last - 1];
        const int64_t pieceEnd = p.start + p.size;
        if (pieceEnd > end)
            replacement[count++] = { p.block, p.data + (end - p.start), end, pieceEnd - end };
    }

    // Reuse the slots of the pieces replaced, then insert or erase the difference.
    const size_t replaced = last - first;
    for (size_t k = 0; k < std::min (replaced, (size_t) count); ++k)
        pieces[first + k] = std::move (replacement[k]);
    if ((size_t) count > replaced)
        pieces.insert (pieces.begin() + (std::ptrdiff_t) last, std::make_move_iterator (replacement + replaced),
                       std::make_move_iterator (replacement + count));
    else if ((size_t) count < replaced)
        pieces.erase (pieces.begin() + (std::ptrdiff_t) (first + (size_t) count),
                      pieces.begin() + (std::ptrdiff_t) last);

    // Numbering goes on from the end of the last untouched piece, so the pieces adjoin without
    // gaps, which the binary searches rely on.
    int64_t position = first > 0 ? pieces[first - 1].start + pieces[first - 1].size : 0;
    for (size_t k = first; k < pieces.size(); ++k)
    {
        pieces[k].start = position;
        position += pieces[k].size;
    }
    textSize = position;
}

// -- reads -------------------------------------------------------------------------------------

int ObjectStore::objectLength (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return lengthUnlocked (n);
}

juce::uint8 ObjectStore::objectByteUnlocked (int n, int position) const noexcept
{
    // A record with a raw span below 50 reads as if it had no bytes, the same limit as in
    // readableBytes.
    if (rawSpanUnlocked (n) < 50 || position < 0 || position >= lengthUnlocked (n))
        return 0;
    const int64_t at = (int64_t) offsetAt (n) + position;
    if (at < 0 || at >= textSize)
        return 0;
    juce::uint8 byte = 0;
    copyTextUnlocked (at, 1, &byte);
    return byte;
}

juce::uint8 ObjectStore::objectByte (int n, int position) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return objectByteUnlocked (n, position);
}

juce::MemoryBlock ObjectStore::readableBytes (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    const int length = lengthUnlocked (n);
    if (rawSpanUnlocked (n) < 50 || length <= 0)
        return {};
    return copyZeroFilledUnlocked (offsetAt (n), length);
}

// Differs from readableBytes in its limit: the corrected length must be at least 24, and the raw
// span is not tested.
juce::MemoryBlock ObjectStore::objectBytesAt (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    const int length = lengthUnlocked (n);
    if (length < 24)
        return {};
    return copyZeroFilledUnlocked (offsetAt (n), length);
}

// The range is held against the end of the whole text, not of the record. One that passes the end
// of the text gives an empty block, not a shortened one.
juce::MemoryBlock ObjectStore::copyObjectRange (int n, int position, int size) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    if (rawSpanUnlocked (n) < 20 || position < 0 || size < 0)
        return {};
    // Added in 64 bits, so a large position or size cannot overflow before the comparison.
    const int64_t start = (int64_t) offsetAt (n) + position;
    if (start + size > textSize)
        return {};
    juce::MemoryBlock out ((size_t) size, false);
    copyTextUnlocked (start, size, out.getData());
    return out;
}

// Takes the name from the first 20 bytes of the record. Bytes of 0 and above 127 are left out and
// do not end the name: 'A', 0, 'B' gives "AB".
juce::String ObjectStore::objectName (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    if (lengthUnlocked (n) < 25)
        return {};
    const int64_t start = offsetAt (n);
    if (start + 20 > textSize)
        return {};
    juce::uint8 bytes[20];
    copyTextUnlocked (start, 20, bytes);
    juce::String name;
    for (auto b : bytes)
        if (b >= 1 && b <= 127)
            name += (juce::juce_wchar) b;
    return name;
}

juce::String ObjectStore::objectCategoryName (int n) const
{
    // One lock for the length, the byte and the store's layout fields, so that a replacement
    // on another thread cannot come between them.
    std::shared_lock<std::shared_mutex> read (guard);
    if (objectType != ObjectType::Program || lengthUnlocked (n) < 24)
        return {};
    // The byte is taken as signed, so 0xFF becomes -1 and is shown as the number "-1".
    return programCategoryName ((int) (juce::int8) objectByteUnlocked (n, categoryOffset));
}

int ObjectStore::foundRecordCount() const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return foundRecords;
}

juce::MemoryBlock ObjectStore::blobCopy() const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return joinedTextUnlocked();
}

size_t ObjectStore::blobSize() const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return (size_t) textSize;
}

int ObjectStore::recordOffset (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    // juce::Array gives 0 for an index out of range, which reads like an absent record.
    return offsets[n];
}

juce::Array<int> ObjectStore::recordOffsets() const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return offsets;
}

// The bank as it was put in place; records replaced since then are in the pieces and not in this
// index.
std::shared_ptr<const BankIndex> ObjectStore::sharedBank() const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return bank;
}

// Counts the bytes of replaced records still in use. The text of the bank itself has no block in
// its piece and is left out.
size_t ObjectStore::ownBytes() const
{
    std::shared_lock<std::shared_mutex> read (guard);
    size_t total = 0;
    for (auto& p : pieces)
        if (p.block != nullptr)
            total += (size_t) p.size;
    return total;
}

// -- changes -------------------------------------------------------------------------------------

void ObjectStore::shiftObjectOffsets (int first, int delta)
{
    std::unique_lock<std::shared_mutex> write (guard);
    if (! juce::isPositiveAndBelow (first, offsets.size()))
        return;
    shiftOffsetsUnlocked (first, delta);
}

// Exchanges the content of an existing record for head followed by body; it cannot add a record.
// True means that the record now holds these bytes, even if it held them before; false means that
// the store is unchanged.
bool ObjectStore::replaceObject (int n, const juce::MemoryBlock& body, const void* head, size_t headLength)
{
    if (head == nullptr)
        headLength = 0;
    const size_t contentSize = headLength + body.getSize();
    if (contentSize > (size_t) std::numeric_limits<int>::max() / 2)
        return false;

    // The new object is put together before the lock is taken; the store's change under the
    // lock is a few pieces and the offsets behind the record, wherever it lies.
    std::shared_ptr<juce::MemoryBlock> content;
    if (contentSize > 0)
    {
        content = std::make_shared<juce::MemoryBlock> (contentSize, false);
        auto* bytes = static_cast<char*> (content->getData());
        if (headLength > 0)
            std::memcpy (bytes, head, headLength);
        if (body.getSize() > 0)
            std::memcpy (bytes + headLength, body.getData(), body.getSize());
    }

    std::unique_lock<std::shared_mutex> write (guard);
    if (n < 1 || n >= offsets.size() || offsets.getUnchecked (n) == 0)
        return false;

    // Only a record whose successor was found has a known extent. Storing into the highest
    // record, or one whose successor is absent, would leave the old bytes in place and the new
    // ones unreadable, and the cache would keep growing with them.
    const int oldLength = lengthUnlocked (n);
    if (oldLength < 0)
        return false;

    const int64_t start = offsets.getUnchecked (n);
    // Offsets are ints, so the text must stay within their range. The old length is not deducted,
    // which makes the test slightly stricter than the final size needs.
    if (start + oldLength > textSize || textSize + (int64_t) contentSize > std::numeric_limits<int>::max())
        return false;

    // The same bytes again (an object received twice, an erase of an empty record) change
    // nothing: no cache is written for them.
    if ((int64_t) contentSize == oldLength)
    {
        const auto old = copyZeroFilledUnlocked (start, oldLength);
        // The size is tested first because content is null for an empty object.
        if (contentSize == 0 || std::memcmp (old.getData(), content->getData(), contentSize) == 0)
            return true;
    }

    // The record's own offset stays and those behind it move. Growing from 260 to 300 bytes gives
    // 40: a next record at 1300 goes to 1340, from which the length works out as 300.
    const int64_t delta = (int64_t) contentSize - oldLength;
    replaceTextUnlocked (start, oldLength, std::move (content));
    if (delta != 0)
        shiftOffsetsUnlocked (n + 1, (int) delta);

    // The flags have no entries until the first change after a bank was put in place.
    if ((size_t) n >= changedFlags.size())
        changedFlags.resize ((size_t) offsets.size(), false);
    changedFlags[(size_t) n] = true;
    ++changeCount;
    return true;
}

// The ids and the mark are taken under one lock, so the mark stands for exactly these changes.
ObjectStore::ChangedRecords ObjectStore::changedRecords() const
{
    std::shared_lock<std::shared_mutex> read (guard);
    ChangedRecords list;
    list.mark = changeCount.load();
    for (size_t i = 0; i < changedFlags.size(); ++i)
        if (changedFlags[i])
            list.ids.push_back ((int) i);
    return list;
}

bool ObjectStore::forgetSavedChanges (const ChangedRecords& saved)
{
    std::unique_lock<std::shared_mutex> write (guard);
    // A record replaced while the save was running has raised the count, say from 3 to 4. All
    // flags then stay, and the next save writes the earlier records again along with the new one.
    if (changeCount.load() != saved.mark)
        return false;
    changedFlags.assign (changedFlags.size(), false);
    changeCount = 0;
    return true;
}

// Accepts any length above 0, unlike readableBytes and objectBytesAt, so that a save carries over
// short records too.
juce::MemoryBlock ObjectStore::recordContent (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    const int length = lengthUnlocked (n);
    if (length <= 0)
        return {};
    return copyZeroFilledUnlocked (offsetAt (n), length);
}

// Everything is reset first, so a null bank leaves an empty store of type 0. Change marks go as
// well: changes not saved by then are lost.
void ObjectStore::showBankUnlocked (std::shared_ptr<const BankIndex> shown)
{
    bank = std::move (shown);
    pieces.clear();
    textSize = 0;
    offsets.clearQuick();
    changeCount = 0;
    changedFlags.clear();
    foundRecords = 0;
    objectType = recordCount = categoryOffset = subCategoryOffset = spanAdd = spanSubtract = openTagLength = 0;
    searchKeyLength = searchPos = sourceEnd = 0;
    searchKey.reset();
    if (bank == nullptr)
        return;

    objectType = bank->objectType;
    recordCount = bank->recordCount;
    categoryOffset = bank->categoryOffset;
    subCategoryOffset = bank->subCategoryOffset;
    spanAdd = bank->spanAdd;
    spanSubtract = bank->spanSubtract;
    openTagLength = bank->openTagLength;
    searchKeyLength = bank->searchKeyLength;
    searchPos = bank->searchPos;
    sourceEnd = bank->sourceEnd;
    foundRecords = bank->foundRecords;
    if (searchKeyLength > 0)
        searchKey.replaceAll (bank->searchKey, (size_t) juce::jmin (searchKeyLength, (int) sizeof (bank->searchKey)));
    offsets.addArray (bank->offsets.data(), (int) bank->offsets.size());
    if (bank->text() != nullptr && bank->size() > 0)
    {
        // One piece covers the whole text. Its null block says that the bytes belong to the bank,
        // which the bank member keeps alive for as long as pieces point into it.
        pieces.push_back ({ nullptr, bank->text(), 0, (int64_t) bank->size() });
        textSize = (int64_t) bank->size();
    }
}

void ObjectStore::showBank (std::shared_ptr<const BankIndex> shown)
{
    std::unique_lock<std::shared_mutex> write (guard);
    showBankUnlocked (std::move (shown));
}

void ObjectStore::parseTaggedBank (int type, const void* source, size_t size, int maxRecord)
{
    // Offsets are 32-bit: a text beyond that is not a bank of ours, and is not copied.
    juce::MemoryBlock text;
    if (source != nullptr && size > 0 && size <= (size_t) std::numeric_limits<int>::max() - 64)
        text.append (source, size);
    // The text is indexed before the lock is taken, so readers wait only while the finished bank
    // is put in place.
    auto parsed = BankIndex::ofOwnedText (type, std::move (text), maxRecord);
    std::unique_lock<std::shared_mutex> write (guard);
    showBankUnlocked (std::move (parsed));
}

// -- free helpers ----------------------------------------------------------------------------------

juce::String programCategoryName (int code)
{
    static const char* const names[] = { "-----------", "PIANO",         "E. PIANO",    "CLAV",         "ORGAN",
                                         "STRINGS",     "PAD",           "SYNTH",       "BRASS / WIND", "ENSEMBLE",
                                         "HYBRID",      "GUITAR / BASS", "DRUM / PERC", "MISC",         "FM" };
    // Codes 0 to 14 have a label; others are shown as their number, so 20 gives "20".
    if (juce::isPositiveAndBelow (code, (int) std::size (names)))
        return names[code];
    return juce::String (code);
}

// The result has the full size asked for, with zeros outside the source. Position -2 and size 5
// give two zeros and then source bytes 0 to 2. An empty source or a size out of range gives an
// empty block instead.
juce::MemoryBlock copyByteRange (const juce::MemoryBlock& source, int position, int size)
{
    if (source.isEmpty() || size <= 0 || size > maxCopySize)
        return {};
    juce::MemoryBlock out ((size_t) size, true);
    const int64_t from = juce::jmax ((int64_t) 0, (int64_t) position);
    const int64_t to = juce::jmin ((int64_t) source.getSize(), (int64_t) position + size);
    if (to > from)
        std::memcpy (static_cast<char*> (out.getData()) + (from - position),
                     static_cast<const char*> (source.getData()) + from, (size_t) (to - from));
    return out;
}

juce::String bytesToText (const juce::MemoryBlock& source, int position, int count)
{
    if (count <= 0)
        return {};
    // A first byte below 15, read as signed and so including 0x80 and above, is skipped, and the
    // end moves along with the start. With position 10 and count 5, a 3 at byte 10 makes the range
    // 11 to 15; an 'A' there leaves it at 10 to 14.
    const int64_t start = (int64_t) position + (BlockRead::s8 (source, position) < 15 ? 1 : 0);
    const int64_t from = juce::jmax ((int64_t) 0, start);
    const int64_t to = juce::jmin ((int64_t) source.getSize(), start + count);
    juce::String text;
    auto* bytes = static_cast<const juce::uint8*> (source.getData());
    for (int64_t i = from; i < to; ++i)
        if (bytes[i] >= 1 && bytes[i] <= 127)
            text += (juce::juce_wchar) bytes[i];
    return text;
}
