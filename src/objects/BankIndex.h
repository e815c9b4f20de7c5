#pragma once

#include "files/DataFolder.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** One tagged bank text and where each of its records starts, built once and never changed
    afterwards, so that any number of stores (of any number of plug-in instances) can show the
    same bank at once without a copy of their own.

    The text either lies outside the index (the library embedded in the plug-in's binary,
    which lives as long as the code that reads it) or is owned by it (a cache file, a bank
    built by a test). A store that changes an object keeps its changes beside the index and
    leaves the index as it was. */
class BankIndex
{
public:
    /** Indexes text where it lies; text must stay valid and unchanged while the index lives. */
    static std::shared_ptr<const BankIndex> ofExternalText (int type, const void* text, size_t size, int maxRecord);
    /** Indexes text that the index takes over. */
    static std::shared_ptr<const BankIndex> ofOwnedText (int type, juce::MemoryBlock&& text, int maxRecord);

    const char* text() const noexcept { return data; }
    size_t size() const noexcept { return dataSize; }
    /** True when the text is a copy of the index's own rather than the embedded library. */
    bool ownsText() const noexcept { return ! owned.isEmpty(); }

    /** For every record number 0..recordCount the position of the record's first object byte
        in the text; 0 for a record that was not found. */
    std::vector<int> offsets;
    int foundRecords = 0;

    // The layout of the bank's type, as a store shows it.
    int objectType = 0;
    int recordCount = 0;
    int categoryOffset = 0;
    int subCategoryOffset = 0;
    int spanAdd = 0;
    int spanSubtract = 0;
    int openTagLength = 0;
    int searchKeyLength = 0;
    int searchPos = 0;
    int sourceEnd = 0;
    /** The record tag searched for, with the digits of the last record looked up. */
    char searchKey[16] = {};

    BankIndex() = default;

private:
    void build (int type, const char* source, size_t size, int maxRecord);

    const char* data = nullptr;
    size_t dataSize = 0;
    juce::MemoryBlock owned;

    JUCE_DECLARE_NON_COPYABLE (BankIndex)
};

/** The banks every instance of the plug-in in this process shows: the embedded library's
    index, built on first use by whichever thread comes first and shared by all, and the
    content of a cache file, read once while any store shows it and the file has not changed.
    An entry lives as long as some store holds it: when the last instance goes, what it held
    goes with it, and nothing outlives the plug-in's code. */
namespace SharedBanks
{
/** The index of the embedded library of a bank type (ObjectType::Program, Setup, FxChain);
    nullptr for other types or when the embedded text is no bank of its type. */
std::shared_ptr<const BankIndex> embeddedLibrary (int objectType);

/** The bank in a cache file of objectType; nullptr when the file is missing or is no usable
    bank of the type. A file holding exactly the embedded library gives the library's index.
    stampRead, when given, receives the version of the file the bank was read from. */
std::shared_ptr<const BankIndex> cacheFile (int objectType, const juce::File& file,
                                            DataFolder::FileStamp* stampRead = nullptr);
} // namespace SharedBanks
