#pragma once

#include "engine/ArrangementFiles.h"
#include "library/ArrangementRowList.h"

/** The entries of one arrangement library in memory, listed as numbered, named rows, with the
    reading and writing of library files.

    The list knows where its entries came from: `fromDefaultLibrary` is true while they are
    those of its own library file (or the built-in library that stands in for a missing one),
    and false once another file was loaded. Only such a list may be written back over its
    library file when the view closes (writeBackToDefaultLibrary). */
class StsFile : public ArrangementRowList
{
public:
    explicit StsFile (const juce::File& library);

    /** Loads a library file. An empty path, a missing file and a folder give false and change
        nothing; otherwise the entries are replaced by a well-formed image (a damaged one is
        refused and leaves them), the selection is cleared and the result is true. */
    bool loadLibraryFile (const juce::File& file);
    /** The open dialog; true when a file was chosen and loaded. */
    bool loadLibrary();
    /** Replaces the entries by those of an image; false when the image was refused. */
    bool parseLibraryFile (const juce::MemoryBlock& image);

    /** The save dialog; true when a file was chosen and written. A failed write keeps
        `modified` set and leaves lastWriteFailed for the owner to report. */
    bool saveLibrary();
    /** Writes all entries as a library file through a temporary file: a failure leaves the old
        file whole and `modified` as it was (false). An empty list writes nothing (false). */
    bool writeLibraryFile (const juce::File& file);

    /** On leaving the view: writes the entries over the library file when they came from it
        and changed since, an emptied list included. True when nothing was to be
        written or the write succeeded. */
    bool writeBackToDefaultLibrary();

    void addEntry (const juce::String& name, const juce::MemoryBlock& payload);
    /** Removes one entry, or all, and rebuilds the rows. */
    void deleteEntry (int index);
    void deleteAllEntries();
    /** Renames an entry of at least 300 bytes (false otherwise). */
    bool renameEntry (int index, const juce::String& name);

    /** One row per entry in order; no selection; back at the top. */
    void rebuildRows();

    const juce::File libraryFile;
    ArrangementFiles::Entries entries;
    juce::Array<int> rowEntries;
    int selectedEntry = -1;
    bool modified = false;
    bool fromDefaultLibrary = true;
    bool lastWriteFailed = false;
    juce::File lastFileChosen;

protected:
    juce::String rowName (int row) const override;
    void rowSelected (int row) override;
    int selectedIndex() const override { return selectedEntry; }

private:
    /** The entries changed since they were read from or written to the library file (the
        built-in library standing in for a missing file counts as a change). */
    bool differsFromDefaultLibrary = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsFile)
};
