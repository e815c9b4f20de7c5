#include "library/StsFile.h"

#include "engine/DataFolder.h"
#include "library/FileMan.h"

namespace
{
// Far above any real library (ten thousand entries are 6 MB), far below what would hurt.
constexpr int64_t largestLibraryFile = (int64_t) 64 << 20;
} // namespace

StsFile::StsFile (const juce::File& library) : libraryFile (library) {}

bool StsFile::parseLibraryFile (const juce::MemoryBlock& image)
{
    if (! ArrangementFiles::parseLibraryImage (image.getData(), image.getSize(), entries))
        return false;
    modified = true;
    rebuildRows();
    return true;
}

bool StsFile::loadLibraryFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    juce::MemoryBlock image;
    DataFolder::readWholeFile (file, image, largestLibraryFile);
    const bool accepted = parseLibraryFile (image);
    modified = false;
    if (accepted)
        fromDefaultLibrary = file == libraryFile;
    if (file == libraryFile)
    {
        defaultLibraryBytes = image;
        // A library of no entries (as an emptied library is written) reads as empty; anything
        // else that was refused is a damaged file, which is only replaced by the user's edits.
        const bool emptyLibrary =
            image.getSize() <= 12 && ArrangementFiles::readNumberField (image.getData(), image.getSize(), 0) == 0;
        defaultLibraryDamaged = ! accepted && ! emptyLibrary;
    }
    rebuildRows();
    return true;
}

bool StsFile::loadLibrary()
{
    FileMan dialog;
    if (! dialog.chooseFile (openDialog, 9, {}))
        return false;
    lastFileChosen = dialog.chosenFile;
    return loadLibraryFile (dialog.chosenFile);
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
    if (entries.empty())
        return false;
    const auto image = ArrangementFiles::buildLibraryImage (entries);
    if (! DataFolder::replaceFileContent (file, image))
        return false;
    modified = false;
    if (file == libraryFile)
        defaultLibraryBytes = image;
    return true;
}

bool StsFile::writeBackToDefaultLibrary()
{
    if (! fromDefaultLibrary || libraryFile == juce::File() || (defaultLibraryDamaged && ! modified))
        return true;
    // An emptied library is written as a library of no entries, so that it stays empty
    // instead of coming back as it was.
    const auto image = ArrangementFiles::buildLibraryImage (entries);
    return DataFolder::replaceFileContentIfChanged (libraryFile, image, defaultLibraryBytes);
}

void StsFile::addEntry (const juce::String& name, const juce::MemoryBlock& payload)
{
    entries.push_back (ArrangementFiles::makeLibraryEntry (name, payload));
    modified = true;
    rowEntries.add ((int) entries.size() - 1);
    rowCount = (int) entries.size();
    invalidateRows();
}

void StsFile::deleteEntry (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) entries.size()))
        return;
    entries.erase (entries.begin() + index);
    modified = true;
    rebuildRows();
}

void StsFile::deleteAllEntries()
{
    entries.clear();
    modified = true;
    rebuildRows();
}

bool StsFile::renameEntry (int index, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (index, (int) entries.size()) ||
        ! ArrangementFiles::renameLibraryEntry (entries[(size_t) index], name))
        return false;
    modified = true;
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
