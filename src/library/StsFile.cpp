#include "library/StsFile.h"

#include "engine/DataFolder.h"
#include "library/FileMan.h"

namespace
{
// Far above any real library (ten thousand entries are 6 MB), far below what would hurt.
constexpr int64_t largestLibraryFile = (int64_t) 64 << 20;

/** A count of 0: what an emptied library is written as, not damage. */
bool isEmptyLibrary (const juce::MemoryBlock& image)
{
    return image.getSize() >= (size_t) ArrangementFiles::numberFieldSize &&
           ArrangementFiles::readNumberField (image.getData(), image.getSize(), 0) == 0;
}
} // namespace

StsFile::StsFile (const juce::File& library) : libraryFile (library), sourceFile (library) {}

bool StsFile::parseLibraryFile (const juce::MemoryBlock& image)
{
    if (! ArrangementFiles::parseLibraryImage (image.getData(), image.getSize(), entries))
        return false;
    modified = true;
    changedSinceRead = true;
    rebuildRows();
    return true;
}

bool StsFile::loadLibraryFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    lastProblem.clear();
    juce::MemoryBlock image;
    const auto read = DataFolder::readFile (file, image, largestLibraryFile);
    const bool accepted = read == DataFolder::ReadResult::Read && parseLibraryFile (image);
    modified = false;
    if (accepted)
    {
        sourceFile = file;
        baseEntries = entries;
        changedSinceRead = false;
    }
    else if (read != DataFolder::ReadResult::Read)
        lastProblem = DataFolder::describe (read, file);
    else if (isEmptyLibrary (image))
        lastProblem = "it holds no arrangements";
    else
        lastProblem =
            image.getSize() < 12
                ? juce::String ("it is too short to be an arrangement library (" + juce::String (image.getSize()) +
                                " bytes)")
                : juce::String ("it is not an arrangement library (its entry count reads " +
                                juce::String (ArrangementFiles::readNumberField (image.getData(), image.getSize(), 0)) +
                                ")");
    rebuildRows();
    return true;
}

bool StsFile::loadLibrary()
{
    FileMan dialog;
    if (! dialog.chooseFile (openDialog, 9, {}))
        return false;
    lastFileChosen = dialog.chosenFile;
    return loadLibraryFile (dialog.chosenFile) && lastProblem.isEmpty();
}

bool StsFile::saveLibrary()
{
    lastWriteFailed = false;
    FileMan dialog;
    if (! dialog.chooseFile (saveDialog, 109, "Untitled"))
        return false;
    lastFileChosen = dialog.chosenFile;
    const bool written = writeLibraryFile (dialog.chosenFile);
    lastWriteFailed = ! written && ! entries.empty();
    return written;
}

bool StsFile::writeLibraryFile (const juce::File& file)
{
    lastProblem.clear();
    if (entries.empty())
        return false;
    const auto image = ArrangementFiles::buildLibraryImage (entries);
    if (! DataFolder::replaceFileContent (file, image, &lastProblem))
        return false;
    modified = false;
    sourceFile = file;
    baseEntries = entries;
    changedSinceRead = false;
    return true;
}

bool StsFile::writeBack()
{
    lastProblem.clear();
    if (! changedSinceRead || sourceFile == juce::File())
        return true;

    // Another view (of this process or another) may have written the file since this one read
    // it: its changes stay, this view's go over them.
    const DataFolder::FolderLock folderLock (2000);
    if (! folderLock.isLocked())
    {
        lastProblem = "Could not write \"" + sourceFile.getFileName() + "\": " + folderLock.problem();
        return false;
    }
    juce::MemoryBlock disk;
    ArrangementFiles::Entries theirs;
    const auto read = DataFolder::readFile (sourceFile, disk, largestLibraryFile);
    if (read == DataFolder::ReadResult::Read && ! disk.isEmpty() && ! isEmptyLibrary (disk) &&
        ! ArrangementFiles::parseLibraryImage (disk.getData(), disk.getSize(), theirs))
    {
        // Not a library any more: its bytes are kept aside, ours are written whole.
        DataFolder::setAside (sourceFile, "damaged");
        theirs = baseEntries;
    }
    else if (read != DataFolder::ReadResult::Read && read != DataFolder::ReadResult::Missing)
    {
        DataFolder::setAside (sourceFile, "unreadable");
        theirs = baseEntries;
    }

    auto merged = ArrangementFiles::mergeLibraryEntries (baseEntries, entries, theirs);
    if (! DataFolder::replaceFileContent (sourceFile, ArrangementFiles::buildLibraryImage (merged), &lastProblem))
        return false;
    const bool grew = merged != entries;
    baseEntries = merged;
    entries = std::move (merged);
    changedSinceRead = false;
    modified = false;
    if (grew)
        rebuildRows();
    return true;
}

void StsFile::changed()
{
    modified = true;
    changedSinceRead = true;
}

void StsFile::addEntry (const juce::String& name, const juce::MemoryBlock& payload)
{
    entries.push_back (ArrangementFiles::makeLibraryEntry (name, payload));
    changed();
    rowEntries.add ((int) entries.size() - 1);
    rowCount = (int) entries.size();
    invalidateRows();
}

void StsFile::deleteEntry (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) entries.size()))
        return;
    entries.erase (entries.begin() + index);
    changed();
    rebuildRows();
}

void StsFile::deleteAllEntries()
{
    entries.clear();
    changed();
    rebuildRows();
}

bool StsFile::renameEntry (int index, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (index, (int) entries.size()) ||
        ! ArrangementFiles::renameLibraryEntry (entries[(size_t) index], name))
        return false;
    changed();
    invalidateRows();
    return true;
}

void StsFile::rebuildRows()
{
    stopTimer();
    selectedRow = -1;
    selectedEntry = -1;
    firstVisibleRow = 0;
    scrollPosition = 0;
    lastScrollPosition = 0;
    rowEntries.clearQuick();
    for (int i = 0; i < (int) entries.size(); ++i)
        rowEntries.add (i);
    rowCount = (int) entries.size();
    invalidateRows();
}

juce::String StsFile::rowName (int row) const
{
    const int entry = rowEntries[row];
    if (! juce::isPositiveAndBelow (entry, (int) entries.size()))
        return {};
    return ArrangementFiles::libraryEntryName (entries[(size_t) entry]);
}

void StsFile::rowSelected (int row)
{
    selectedEntry = rowEntries[row];
}
