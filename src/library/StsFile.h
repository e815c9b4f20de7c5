#pragma once

#include "files/ArrangementFiles.h"
#include "library/ArrangementRowList.h"

/** The entries of one arrangement library in memory, listed as numbered, named rows, with the
    reading and writing of library files.

    The list belongs to one file at a time: its own library file ("Lib") when it is built, the
    file last loaded or saved afterwards. When the view closes the list is written back to
    that file if it changed since it was read from it or written to it (writeBack), merged
    over what the file holds by then under the file's lock (the data folder's for Lib, the
    file's folder's for a library elsewhere), so that two views (in one process or two) that
    edit the same library both keep their changes; a SAVE into that file merges the same
    way. */
class StsFile : public ArrangementRowList
{
public:
    explicit StsFile (const juce::File& library);

    /** Loads a library file. An empty path, a missing file and a folder give false and change
        nothing; otherwise the entries are replaced by a well-formed image (a damaged one is
        refused, leaves them and puts the reason in lastProblem), the selection is cleared and
        the result is true. A refused file is not taken as the list's file. */
    bool loadLibraryFile (const juce::File& file);
    /** The open dialog; true when a file was chosen and loaded. */
    bool loadLibrary();
    /** Replaces the entries by those of an image; false when the image was refused (the
        reason in problem, when given). */
    bool parseLibraryFile (const juce::MemoryBlock& image, juce::String* problem = nullptr);

    /** Opens the list's own library file (libraryFile) as the view opens. A missing file (or a
        folder in its place) gives the built-in library, an emptied library no entries. A file
        that is there but is no library (damaged, unreadable, a FIFO...) is set aside as
        "NAME.damaged-DATE" and the built-in library stands in; the text returned then says so,
        for the user (empty otherwise). */
    juce::String openLibraryFile();

    /** The save dialog; true when a file was chosen and written. A failed write keeps
        `modified` set and leaves lastWriteFailed and lastProblem for the owner to report. */
    bool saveLibrary();
    /** Writes all entries as a library file through a temporary file, under the lock that
        writeBack takes: a failure leaves the old file whole, `modified` as it was and the reason
        in lastProblem. An empty list writes nothing (false). The list's own file is written as
        writeBack writes it, merged over what other writers put there since; any other file is
        replaced. The written file becomes the list's file. */
    bool writeLibraryFile (const juce::File& file);

    /** On leaving the view: writes the entries back to the list's file when they changed since
        it was read or written (an emptied list included), merged over the file's present
        entries. True when nothing was to be written or the write succeeded; the reason of a
        failure is in lastProblem. */
    bool writeBack();

    /** When writeBack failed and nobody can be asked (the view going with the window, the
        editor or the program): the entries are written to "Rescued NAME DATE.t4816arrlib" in
        the data folder (in the user's documents when the data folder cannot take it), and the
        rescue is noted for the next view that opens. Returns the file, or none when nothing
        could be written. */
    juce::File rescue();
    /** What the next view tells the user of the rescues made since (and forgets them): where
        the first is, and how many more; empty when there were none. */
    static juce::String takeRescueNotices();

    void addEntry (const juce::String& name, const juce::MemoryBlock& payload);
    /** Removes one entry, or all, and rebuilds the rows. */
    void deleteEntry (int index);
    void deleteAllEntries();
    /** Renames an entry of at least 300 bytes (false otherwise). */
    bool renameEntry (int index, const juce::String& name);

    /** One row per entry in order; no selection; back at the top. */
    void rebuildRows();

    /** True while the entries hold changes that writeBack would write. */
    bool hasChangesToWriteBack() const { return changedSinceRead; }

    const juce::File libraryFile;
    /** The file the entries belong to (see the class comment). */
    juce::File sourceFile;
    ArrangementFiles::Entries entries;
    juce::Array<int> rowEntries;
    int selectedEntry = -1;
    bool modified = false;
    bool lastWriteFailed = false;
    juce::File lastFileChosen;
    /** Why the last load was refused or the last write failed. */
    juce::String lastProblem;

protected:
    juce::String rowName (int row) const override;
    void rowSelected (int row) override;
    int selectedIndex() const override { return selectedEntry; }

private:
    void changed();
    /** One write of the entries to file under the file's lock; with mergeOverDisk, over what
        the file holds by then (see writeBack), else replacing it. */
    bool writeUnderLock (const juce::File& file, bool mergeOverDisk);
    void startFromBuiltInLibrary();

    /** The entries as sourceFile held them when they were read or last written. */
    ArrangementFiles::Entries baseEntries;
    /** The entries changed since (the built-in library standing in for a missing file counts
        as a change, so that the default library file is made). */
    bool changedSinceRead = false;
    /** The entries began as the built-in library, the file being missing: another view that
        found no file began from the same entries, which a merge then counts once. */
    bool startedFromBuiltIn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsFile)
};
