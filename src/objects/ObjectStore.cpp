#include "objects/ObjectStore.h"

#include "objects/FactoryBankTags.h"

#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Results of a copy are never larger than this: every range an instrument object asks for
// is far smaller, and a damaged size must not turn into a giant allocation.
constexpr int64_t maxCopySize = (int64_t) 64 << 20;

struct TagHit
{
    int position; // of the tag's first character
    int number;   // its four digits
};

void noteTag (const char* src, size_t size, size_t last, const char* prefix, std::vector<TagHit>& hits)
{
    // last is the position of the prefix's last character (">").
    constexpr size_t prefixLength = FactoryBankTags::prefixLength;
    if (last + 1 < prefixLength || last + 5 > size)
        return;
    const char* tag = src + last + 1 - prefixLength;
    if (std::memcmp (tag, prefix, prefixLength) != 0)
        return;
    int number = 0;
    for (size_t i = 1; i <= 4; ++i)
    {
        const char c = src[last + i];
        if (c < '0' || c > '9')
            return;
        number = number * 10 + (c - '0');
    }
    hits.push_back ({ (int) (tag - src), number });
}

// Copies the bank text into the store's block and, in the same pass, notes every record open
// tag of the type (the prefix and four digits) in text order. One pass over the text: the
// library is filled at every plug-in start.
void copyAndFindTags (char* dst, const char* src, size_t size, const char* prefix, std::vector<TagHit>& hits)
{
    const char marker = prefix[FactoryBankTags::prefixLength - 1];
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8 (marker);
    for (; i + 64 <= size; i += 64)
    {
        const auto* in = reinterpret_cast<const __m128i*> (src + i);
        auto* out = reinterpret_cast<__m128i*> (dst + i);
        const __m128i a = _mm_loadu_si128 (in), b = _mm_loadu_si128 (in + 1);
        const __m128i c = _mm_loadu_si128 (in + 2), d = _mm_loadu_si128 (in + 3);
        _mm_storeu_si128 (out, a);
        _mm_storeu_si128 (out + 1, b);
        _mm_storeu_si128 (out + 2, c);
        _mm_storeu_si128 (out + 3, d);
        const __m128i any = _mm_or_si128 (_mm_or_si128 (_mm_cmpeq_epi8 (a, wanted), _mm_cmpeq_epi8 (b, wanted)),
                                          _mm_or_si128 (_mm_cmpeq_epi8 (c, wanted), _mm_cmpeq_epi8 (d, wanted)));
        if (_mm_movemask_epi8 (any) == 0)
            continue;
        const uint64_t mask = (uint64_t) (unsigned) _mm_movemask_epi8 (_mm_cmpeq_epi8 (a, wanted)) |
                              ((uint64_t) (unsigned) _mm_movemask_epi8 (_mm_cmpeq_epi8 (b, wanted)) << 16) |
                              ((uint64_t) (unsigned) _mm_movemask_epi8 (_mm_cmpeq_epi8 (c, wanted)) << 32) |
                              ((uint64_t) (unsigned) _mm_movemask_epi8 (_mm_cmpeq_epi8 (d, wanted)) << 48);
        for (uint64_t m = mask; m != 0; m &= m - 1)
            noteTag (src, size, i + (size_t) __builtin_ctzll (m), prefix, hits);
    }
#endif
    std::memcpy (dst + i, src + i, size - i);
    for (const char* p = src + i;
         (p = static_cast<const char*> (std::memchr (p, marker, (size_t) (src + size - p)))) != nullptr; ++p)
        noteTag (src, size, (size_t) (p - src), prefix, hits);
}
} // namespace

// -- unlocked helpers ------------------------------------------------------------------------

int ObjectStore::offsetAt (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, offsets.size()) ? offsets.getUnchecked (index) : 0;
}

int ObjectStore::lengthUnlocked (int n) const noexcept
{
    // Record 0 and records that were not found have no object: reading them from the start
    // of the block would show the bank's first bytes as an object.
    const int start = n >= 1 ? offsetAt (n) : 0;
    if (start == 0)
        return 0;
    return (int) ((int64_t) offsetAt (n + 1) + spanAdd - ((int64_t) start + spanSubtract));
}

void ObjectStore::shiftOffsetsUnlocked (int first, int delta) noexcept
{
    // Records that were not found keep their 0: they stay absent.
    for (int i = first; i < offsets.size(); ++i)
        if (offsets.getUnchecked (i) != 0)
            offsets.getReference (i) += delta;
}

int ObjectStore::rawSpanUnlocked (int n) const noexcept
{
    const int start = n >= 1 ? offsetAt (n) : 0;
    if (start == 0)
        return 0;
    return offsetAt (n + 1) - start;
}

// -- reads -------------------------------------------------------------------------------------

int ObjectStore::objectLength (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return lengthUnlocked (n);
}

juce::uint8 ObjectStore::objectByteUnlocked (int n, int position) const noexcept
{
    if (rawSpanUnlocked (n) < 50 || position < 0 || position >= lengthUnlocked (n))
        return 0;
    return (juce::uint8) BlockRead::u8 (blob, (int64_t) offsetAt (n) + position);
}

juce::uint8 ObjectStore::objectByte (int n, int position) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return objectByteUnlocked (n, position);
}

namespace
{
juce::MemoryBlock copyZeroFilled (const juce::MemoryBlock& blob, int64_t start, int length)
{
    juce::MemoryBlock out ((size_t) length, true);
    const int64_t available = juce::jlimit ((int64_t) 0, (int64_t) length, (int64_t) blob.getSize() - start);
    if (available > 0)
        std::memcpy (out.getData(), static_cast<const char*> (blob.getData()) + start, (size_t) available);
    return out;
}
} // namespace

juce::MemoryBlock ObjectStore::readableBytes (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    const int length = lengthUnlocked (n);
    if (rawSpanUnlocked (n) < 50 || length <= 0)
        return {};
    return copyZeroFilled (blob, offsetAt (n), length);
}

juce::MemoryBlock ObjectStore::objectBytesAt (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    const int length = lengthUnlocked (n);
    if (length < 24)
        return {};
    return copyZeroFilled (blob, offsetAt (n), length);
}

juce::MemoryBlock ObjectStore::copyObjectRange (int n, int position, int size) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    if (rawSpanUnlocked (n) < 20 || position < 0 || size < 0)
        return {};
    const int64_t start = (int64_t) offsetAt (n) + position;
    if (start + size > (int64_t) blob.getSize())
        return {};
    return juce::MemoryBlock (static_cast<const char*> (blob.getData()) + start, (size_t) size);
}

juce::String ObjectStore::objectName (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    if (lengthUnlocked (n) < 25)
        return {};
    const int64_t start = offsetAt (n);
    if (start + 20 > (int64_t) blob.getSize())
        return {};
    juce::String name;
    auto* bytes = static_cast<const juce::uint8*> (blob.getData()) + start;
    for (int i = 0; i < 20; ++i)
        if (bytes[i] >= 1 && bytes[i] <= 127)
            name += (juce::juce_wchar) bytes[i];
    return name;
}

juce::String ObjectStore::objectCategoryName (int n) const
{
    // One lock for the length, the byte and the store's layout fields, so that a replacement
    // on another thread cannot come between them.
    std::shared_lock<std::shared_mutex> read (guard);
    if (objectType != ObjectType::Program || lengthUnlocked (n) < 24)
        return {};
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
    return blob;
}

size_t ObjectStore::blobSize() const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return blob.getSize();
}

int ObjectStore::recordOffset (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return offsets[n];
}

juce::Array<int> ObjectStore::recordOffsets() const
{
    std::shared_lock<std::shared_mutex> read (guard);
    return offsets;
}

// -- changes -------------------------------------------------------------------------------------

void ObjectStore::shiftObjectOffsets (int first, int delta)
{
    std::unique_lock<std::shared_mutex> write (guard);
    if (! juce::isPositiveAndBelow (first, offsets.size()))
        return;
    shiftOffsetsUnlocked (first, delta);
}

bool ObjectStore::replaceObject (int n, const juce::MemoryBlock& body, const void* head, size_t headLength)
{
    if (head == nullptr)
        headLength = 0;
    const size_t contentSize = headLength + body.getSize();
    if (contentSize > (size_t) std::numeric_limits<int>::max() / 2)
        return false;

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
    const int64_t oldSize = (int64_t) blob.getSize();
    if (start + oldLength > oldSize || (int64_t) oldSize + (int64_t) contentSize > std::numeric_limits<int>::max())
        return false;

    // The same bytes again (an object received twice, an erase of an empty record) change
    // nothing: no cache is written for them.
    if ((int64_t) contentSize == oldLength)
    {
        const auto* old = static_cast<const char*> (blob.getData()) + start;
        if ((headLength == 0 || std::memcmp (old, head, headLength) == 0) &&
            (body.getSize() == 0 || std::memcmp (old + headLength, body.getData(), body.getSize()) == 0))
            return true;
    }

    const int64_t delta = (int64_t) contentSize - oldLength;
    const int64_t tailStart = start + oldLength;
    const int64_t tailSize = oldSize - tailStart;
    if (delta > 0)
        blob.setSize ((size_t) (oldSize + delta), false);
    auto* bytes = static_cast<char*> (blob.getData());
    if (delta != 0 && tailSize > 0)
        std::memmove (bytes + tailStart + delta, bytes + tailStart, (size_t) tailSize);
    if (delta < 0)
        blob.setSize ((size_t) (oldSize + delta), false);
    bytes = static_cast<char*> (blob.getData());
    if (headLength > 0)
        std::memcpy (bytes + start, head, headLength);
    if (body.getSize() > 0)
        std::memcpy (bytes + start + headLength, body.getData(), body.getSize());

    if (delta != 0)
        shiftOffsetsUnlocked (n + 1, (int) delta);

    if ((size_t) n >= changedFlags.size())
        changedFlags.resize ((size_t) offsets.size(), false);
    changedFlags[(size_t) n] = true;
    ++changeCount;
    return true;
}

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
    if (changeCount.load() != saved.mark)
        return false;
    changedFlags.assign (changedFlags.size(), false);
    changeCount = 0;
    return true;
}

juce::MemoryBlock ObjectStore::recordContent (int n) const
{
    std::shared_lock<std::shared_mutex> read (guard);
    const int length = lengthUnlocked (n);
    if (length <= 0)
        return {};
    return copyZeroFilled (blob, offsetAt (n), length);
}

void ObjectStore::parseTaggedBank (int type, const void* source, size_t size, int maxRecord)
{
    std::unique_lock<std::shared_mutex> write (guard);

    blob.reset();
    offsets.clearQuick();
    foundRecords = 0;
    changeCount = 0;
    changedFlags.clear();
    recordCount = juce::jlimit (0, 9998, maxRecord + 1);
    offsets.insertMultiple (0, 0, recordCount + 1);
    objectType = type;
    spanAdd = 0;

    const auto* tags = FactoryBankTags::forType (type);
    if (tags == nullptr)
    {
        categoryOffset = subCategoryOffset = spanSubtract = openTagLength = 0;
        searchKey.reset();
        searchKeyLength = searchPos = sourceEnd = 0;
        return;
    }

    if (FactoryBankTags::hasInnerTags (*tags))
    {
        categoryOffset = type == ObjectType::Program ? 30 : 26;
        subCategoryOffset = type == ObjectType::Program ? 31 : 26;
        spanAdd = 20;
        spanSubtract = 68;
        openTagLength = 24;
    }
    else
    {
        categoryOffset = subCategoryOffset = 50;
        spanAdd = 0;
        spanSubtract = 28;
        openTagLength = 14;
    }

    searchKeyLength = FactoryBankTags::recordTagLength;
    searchKey.setSize ((size_t) searchKeyLength);
    auto* key = static_cast<char*> (searchKey.getData());
    std::memcpy (key, tags->recordPrefix, FactoryBankTags::prefixLength);

    // Offsets are 32-bit: a text beyond that is not a bank of ours.
    if (source == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max() - 64)
    {
        searchPos = sourceEnd = 0;
        return;
    }
    blob.setSize (size, false);
    std::vector<TagHit> hits;
    hits.reserve ((size_t) recordCount + 16);
    copyAndFindTags (static_cast<char*> (blob.getData()), static_cast<const char*> (source), size, tags->recordPrefix,
                     hits);
    searchPos = 0;
    sourceEnd = (int) blob.getSize();

    // For each record number the tags carrying it, in text order.
    std::vector<int> firstHit (10000, -1), nextHit (hits.size(), -1), lastHit (10000, -1);
    for (int h = 0; h < (int) hits.size(); ++h)
    {
        const int number = hits[(size_t) h].number;
        if (lastHit[(size_t) number] < 0)
            firstHit[(size_t) number] = h;
        else
            nextHit[(size_t) lastHit[(size_t) number]] = h;
        lastHit[(size_t) number] = h;
    }

    for (int r = 1; r <= recordCount; ++r)
    {
        FactoryBankTags::writeRecordDigits (key + FactoryBankTags::prefixLength, r);
        // The search for each record resumes behind the last record found: a record standing
        // in front of a lower-numbered one is not found, and a record that is missing leaves
        // the search where it was.
        int h = firstHit[(size_t) r];
        while (h >= 0 && hits[(size_t) h].position < searchPos)
            h = nextHit[(size_t) h];
        if (h >= 0)
        {
            const int position = hits[(size_t) h].position + openTagLength;
            offsets.set (r, position);
            searchPos = position;
            ++foundRecords;
        }
    }
}

// -- free helpers ----------------------------------------------------------------------------------

juce::String programCategoryName (int code)
{
    static const char* const names[] = { "-----------", "PIANO",         "E. PIANO",    "CLAV",         "ORGAN",
                                         "STRINGS",     "PAD",           "SYNTH",       "BRASS / WIND", "ENSEMBLE",
                                         "HYBRID",      "GUITAR / BASS", "DRUM / PERC", "MISC",         "FM" };
    if (juce::isPositiveAndBelow (code, (int) std::size (names)))
        return names[code];
    return juce::String (code);
}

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
