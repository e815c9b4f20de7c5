#include "objects/LibraryCache.h"

#include "objects/BankIndex.h"
#include "objects/FactoryBanks.h"
#include "objects/ObjectStore.h"
#include "objects/QN6Class.h"

#include <cstring>

juce::File LibraryCache::file() const
{
    switch (type)
    {
    case ObjectType::Program:
        return DataFolder::programCachePath();
    case ObjectType::Setup:
        return DataFolder::setupCachePath();
    case ObjectType::FxChain:
        return DataFolder::fxChainCachePath();
    default:
        return {};
    }
}

juce::MemoryBlock LibraryCache::read()
{
    const auto f = file();
    if (f == juce::File())
        return {};
    juce::MemoryBlock text;
    const auto result = DataFolder::readFile (f, text, maxFileBytes);
    synced = DataFolder::FileStamp::of (f);
    switch (result)
    {
    case DataFolder::ReadResult::Missing:
        return {};
    case DataFolder::ReadResult::Read:
        // An empty file holds nothing to recover (a first start that was cut short).
        if (text.isEmpty() || QN6Class::isBankOfType (type, text.getData(), text.getSize()))
            return text;
        setAside ("damaged");
        return {};
    case DataFolder::ReadResult::NotRegular:
    case DataFolder::ReadResult::TooLarge:
    case DataFolder::ReadResult::Unreadable:
        setAside ("unreadable");
        return {};
    }
    return {};
}

std::shared_ptr<const BankIndex> LibraryCache::readShared()
{
    const auto f = file();
    if (f == juce::File())
        return nullptr;
    DataFolder::FileStamp stamp;
    if (auto index = SharedBanks::cacheFile (type, f, &stamp))
    {
        synced = stamp;
        return index;
    }
    // Missing or unusable: the plain read notes the version and sets an unusable file aside; a
    // bank of the type in which no record was found is set aside too.
    if (! read().isEmpty())
        setAside ("damaged");
    return nullptr;
}

void LibraryCache::setAside (const juce::String& why)
{
    const auto f = file();
    DataFolder::setAside (f, why);
    synced = DataFolder::FileStamp::of (f);
}

bool LibraryCache::save (ObjectStore& store, juce::String& problem, bool lastChance)
{
    const auto changes = store.changedRecords();
    if (changes.ids.empty())
        return true;
    const auto target = file();
    if (target == juce::File())
        return true;

    const DataFolder::FolderLock folderLock (lockTimeoutMs);
    if (! folderLock.isLocked() && ! lastChance && DataFolder::folder().isDirectory())
    {
        problem = "Could not save \"" + target.getFileName() + "\": " + folderLock.problem();
        return false;
    }

    // Another instance wrote the file since this one read or wrote it: its records stay, and
    // the records this store changed go over them.
    juce::MemoryBlock result;
    bool merged = false;
    auto mergeOver = [&] (const void* text, size_t size)
    {
        ObjectStore other;
        other.parseTaggedBank (type, text, size, QN6Class::maxRecordFor (type));
        bool placed = other.foundRecordCount() > 0;
        for (size_t i = 0; placed && i < changes.ids.size(); ++i)
        {
            const int id = changes.ids[i];
            placed = other.replaceObject (id, store.recordContent (id), nullptr, 0);
        }
        if (placed)
        {
            result = other.blobCopy();
            merged = true;
        }
        return placed;
    };
    const auto onDisk = DataFolder::FileStamp::of (target);
    if (! onDisk.exists && synced.exists)
    {
        // Removed since: another instance brought the store back to the library (or the user
        // deleted the file), and the library is what the file stands for now.
        const auto library = FactoryBanks::embeddedText (type);
        if (library.data != nullptr)
            mergeOver (library.data, library.size);
    }
    else if (onDisk.exists && onDisk != synced)
    {
        juce::MemoryBlock disk;
        const auto readResult = DataFolder::readFile (target, disk, maxFileBytes);
        if (readResult == DataFolder::ReadResult::Read && QN6Class::isBankOfType (type, disk.getData(), disk.getSize()))
        {
            if (! mergeOver (disk.getData(), disk.getSize()))
                DataFolder::setAside (target, "unmerged"); // a bank of another layout: kept whole
        }
        else if (readResult == DataFolder::ReadResult::Read)
        {
            if (! disk.isEmpty())
                DataFolder::setAside (target, "damaged");
        }
        else if (readResult != DataFolder::ReadResult::Missing)
            DataFolder::setAside (target, "unreadable");
    }
    if (! merged)
        result = store.blobCopy();

    // A library no instance changed is the embedded one: no cache, so that a newer library
    // in a later version of the plug-in is what the user sees.
    const auto library = FactoryBanks::embeddedText (type);
    const bool isLibrary = result.isEmpty() || (result.getSize() == library.size && library.data != nullptr &&
                                                std::memcmp (result.getData(), library.data, library.size) == 0);
    const auto real = DataFolder::resolvedTarget (target);
    if (isLibrary && ! target.isSymbolicLink())
    {
        if (real.existsAsFile() && ! real.deleteFile())
        {
            problem = "Could not remove \"" + target.getFileName() + "\"";
            return false;
        }
    }
    else
    {
        juce::String why;
        if (! DataFolder::replaceFileContent (target, result, &why))
        {
            problem = why;
            return false;
        }
    }

    synced = DataFolder::FileStamp::of (target);
    // What other instances stored is now in this store too (unless it changed meanwhile, when
    // the merged file is read again at the next save).
    if (store.forgetSavedChanges (changes) && merged)
        store.parseTaggedBank (type, result, QN6Class::maxRecordFor (type));
    return true;
}
