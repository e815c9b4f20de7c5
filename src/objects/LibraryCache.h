#pragma once

#include "files/DataFolder.h"

#include <juce_core/juce_core.h>

#include <memory>

class BankIndex;
class ObjectStore;

/** The cache file of one object store (programs, setups or FX chains) in the data folder:
    every object received from the instrument since the factory state, kept across sessions.

    Instances share the file. Each writes only what it changed, over what is on disk now: when
    the file changed since this instance last read or wrote it, the file is read and the
    records this store changed are put over it, under the data folder's lock, so that objects
    another instance received meanwhile stay. A file that cannot be used (damaged, unreadable,
    a special file) is set aside before anything is written in its place, and a store that
    holds exactly the factory library leaves no cache (a newer library then shows through).

    Message thread (and the engine's constructor and destructor). */
class LibraryCache
{
public:
    explicit LibraryCache (int objectType) : type (objectType) {}

    /** The file (under the current HOME). */
    juce::File file() const;

    /** The cache's bank text when the file holds a whole bank of the type; empty otherwise.
        A file that is there but unusable is set aside. Notes the file's version. */
    juce::MemoryBlock read();

    /** The cache as a bank index shared with the other instances of the process (read once
        while the file stays the same); nullptr when there is no usable cache, a file that is
        there but unusable being set aside. Notes the file's version. */
    std::shared_ptr<const BankIndex> readShared();

    /** Sets the file aside (a bank the store could not use after all). */
    void setAside (const juce::String& why);

    /** Writes the store's changes since it was filled or last saved, merged over the file on
        disk. True when nothing needed writing or the write succeeded; otherwise false with
        the reason in problem, and the store keeps its changes for the next attempt.
        lastChance writes even when the folder's lock cannot be had in time (the engine is
        going, and the changes would be lost). */
    bool save (ObjectStore& store, juce::String& problem, bool lastChance = false);

    /** The largest cache file read: the biggest library is under 16 MB. */
    static constexpr int64_t maxFileBytes = (int64_t) 64 << 20;
    /** How long a writer waits for another instance's write to finish. */
    static constexpr int lockTimeoutMs = 10000;

private:
    int type;
    /** The file's version as this instance last read or wrote it. */
    DataFolder::FileStamp synced;

    JUCE_DECLARE_NON_COPYABLE (LibraryCache)
};
