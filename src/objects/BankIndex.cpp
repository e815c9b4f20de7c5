#include "objects/BankIndex.h"

#include "files/DataFolder.h"
#include "objects/FactoryBankTags.h"
#include "objects/FactoryBanks.h"
#include "objects/LibraryCache.h"
#include "objects/QN6Class.h"

#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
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

// Notes every record open tag of the type (the prefix and four digits) in text order, in one
// pass over the text: the marker byte is looked for 64 bytes at a time.
void findTags (const char* src, size_t size, const char* prefix, std::vector<TagHit>& hits)
{
    const char marker = prefix[FactoryBankTags::prefixLength - 1];
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8 (marker);
    for (; i + 64 <= size; i += 64)
    {
        const auto* in = reinterpret_cast<const __m128i*> (src + i);
        const __m128i a = _mm_loadu_si128 (in), b = _mm_loadu_si128 (in + 1);
        const __m128i c = _mm_loadu_si128 (in + 2), d = _mm_loadu_si128 (in + 3);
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
    for (const char* p = src + i;
         (p = static_cast<const char*> (std::memchr (p, marker, (size_t) (src + size - p)))) != nullptr; ++p)
        noteTag (src, size, (size_t) (p - src), prefix, hits);
}
} // namespace

std::shared_ptr<const BankIndex> BankIndex::ofExternalText (int type, const void* text, size_t size, int maxRecord)
{
    auto index = std::make_shared<BankIndex>();
    index->build (type, static_cast<const char*> (text), size, maxRecord);
    return index;
}

std::shared_ptr<const BankIndex> BankIndex::ofOwnedText (int type, juce::MemoryBlock&& text, int maxRecord)
{
    auto index = std::make_shared<BankIndex>();
    index->owned = std::move (text);
    index->build (type, static_cast<const char*> (index->owned.getData()), index->owned.getSize(), maxRecord);
    return index;
}

void BankIndex::build (int type, const char* source, size_t size, int maxRecord)
{
    recordCount = juce::jlimit (0, 9998, maxRecord + 1);
    offsets.assign ((size_t) recordCount + 1, 0);
    objectType = type;
    foundRecords = 0;
    data = nullptr;
    dataSize = 0;

    const auto* tags = FactoryBankTags::forType (type);
    if (tags == nullptr)
        return; // every layout field stays 0, and the search key empty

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
        spanSubtract = 28;
        openTagLength = 14;
    }

    searchKeyLength = FactoryBankTags::recordTagLength;
    std::memcpy (searchKey, tags->recordPrefix, FactoryBankTags::prefixLength);

    // Offsets are 32-bit: a text beyond that is not a bank of ours.
    if (source == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max() - 64)
        return;
    data = source;
    dataSize = size;
    sourceEnd = (int) size;

    std::vector<TagHit> hits;
    hits.reserve ((size_t) recordCount + 16);
    findTags (source, size, tags->recordPrefix, hits);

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

    char* key = searchKey + FactoryBankTags::prefixLength;
    for (int r = 1; r <= recordCount; ++r)
    {
        FactoryBankTags::writeRecordDigits (key, r);
        // The search for each record resumes behind the last record found: a record standing
        // in front of a lower-numbered one is not found, and a record that is missing leaves
        // the search where it was.
        int h = firstHit[(size_t) r];
        while (h >= 0 && hits[(size_t) h].position < searchPos)
            h = nextHit[(size_t) h];
        if (h >= 0)
        {
            const int position = hits[(size_t) h].position + openTagLength;
            offsets[(size_t) r] = position;
            searchPos = position;
            ++foundRecords;
        }
    }
}

// -- the process's shared banks -----------------------------------------------------------------

namespace SharedBanks
{
namespace
{
    struct Entry
    {
        int objectType = 0;
        juce::String path; // empty for the embedded library
        DataFolder::FileStamp stamp;
        std::weak_ptr<const BankIndex> index;
    };

    // Function-local, so that they are made on first use by whichever thread comes first and go
    // with the plug-in's code; the entries only point at banks that stores keep alive.
    std::mutex& registryLock()
    {
        static std::mutex lock;
        return lock;
    }

    std::vector<Entry>& registry()
    {
        static std::vector<Entry> entries;
        return entries;
    }

    Entry* find (int objectType, const juce::String& path)
    {
        for (auto& e : registry())
            if (e.objectType == objectType && e.path == path)
                return &e;
        return nullptr;
    }

    Entry& findOrAdd (int objectType, const juce::String& path)
    {
        if (auto* e = find (objectType, path))
            return *e;
        // Entries whose banks are gone make room first.
        auto& entries = registry();
        entries.erase (
            std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.index.expired(); }),
            entries.end());
        entries.push_back ({ objectType, path, {}, {} });
        return entries.back();
    }

    bool usable (int objectType, const BankIndex& index)
    {
        return QN6Class::isBankOfType (objectType, index.text(), index.size()) && index.foundRecords > 0;
    }

    std::shared_ptr<const BankIndex> embeddedUnlocked (int objectType)
    {
        auto& entry = findOrAdd (objectType, {});
        if (auto index = entry.index.lock())
            return index;
        const auto text = FactoryBanks::embeddedText (objectType);
        if (text.data == nullptr || ! QN6Class::isBankOfType (objectType, text.data, text.size))
            return nullptr;
        auto index = BankIndex::ofExternalText (objectType, text.data, text.size, QN6Class::maxRecordFor (objectType));
        if (index->foundRecords == 0)
            return nullptr;
        entry.index = index;
        return index;
    }
} // namespace

std::shared_ptr<const BankIndex> embeddedLibrary (int objectType)
{
    const std::lock_guard<std::mutex> sl (registryLock());
    return embeddedUnlocked (objectType);
}

std::shared_ptr<const BankIndex> cacheFile (int objectType, const juce::File& file, DataFolder::FileStamp* stampRead)
{
    if (FactoryBankTags::forType (objectType) == nullptr || ! file.existsAsFile())
        return nullptr;
    const auto path = file.getFullPathName();
    // Taken before the read: a file replaced meanwhile then reads as changed since, never the
    // other way round.
    const auto stamp = DataFolder::FileStamp::of (file);
    if (stampRead != nullptr)
        *stampRead = stamp;

    // One lock for the look-up and the read, so that instances starting together read the
    // file once; the others wait for it and share what it read.
    const std::lock_guard<std::mutex> sl (registryLock());
    if (auto* entry = find (objectType, path))
        if (entry->stamp == stamp)
            if (auto index = entry->index.lock())
                return index;

    juce::MemoryBlock content;
    if (! DataFolder::readWholeFile (file, content, LibraryCache::maxFileBytes) ||
        ! QN6Class::isBankOfType (objectType, content.getData(), content.getSize()))
        return nullptr;

    // A cache that holds exactly the embedded library (a store written back unchanged) is
    // shown from the library: no copy of its own.
    const auto library = FactoryBanks::embeddedText (objectType);
    if (content.getSize() == library.size && std::memcmp (content.getData(), library.data, library.size) == 0)
        if (auto index = embeddedUnlocked (objectType))
            return index;

    auto index = BankIndex::ofOwnedText (objectType, std::move (content), QN6Class::maxRecordFor (objectType));
    if (! usable (objectType, *index))
        return nullptr;
    auto& entry = findOrAdd (objectType, path);
    entry.stamp = stamp;
    entry.index = index;
    return index;
}
} // namespace SharedBanks
