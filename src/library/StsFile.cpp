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
    differsFromDefaultLibrary = true;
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
        differsFromDefaultLibrary = false;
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
        differsFromDefaultLibrary = false;
    return true;
}

bool StsFile::writeBackToDefaultLibrary()
{
    // A library file the list was read from and that nothing changed since (a damaged one
    // included) stays as it is.
    if (! fromDefaultLibrary || ! differsFromDefaultLibrary || libraryFile == juce::File())
        return true;
    // An emptied library is written as a library of no entries, so that it stays empty
    // instead of coming back as it was.
    if (! DataFolder::replaceFileContent (libraryFile, ArrangementFiles::buildLibraryImage (entries)))
        return false;
    differsFromDefaultLibrary = false;
    return true;
}

void StsFile::addEntry (const juce::String& name, const juce::MemoryBlock& payload)
{
    entries.push_back (ArrangementFiles::makeLibraryEntry (name, payload));
    modified = true;
    differsFromDefaultLibrary = true;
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
    differsFromDefaultLibrary = true;
    rebuildRows();
}

void StsFile::deleteAllEntries()
{
    entries.clear();
    modified = true;
    differsFromDefaultLibrary = true;
    rebuildRows();
}

bool StsFile::renameEntry (int index, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (index, (int) entries.size()) ||
        ! ArrangementFiles::renameLibraryEntry (entries[(size_t) index], name))
        return false;
    modified = true;
    differsFromDefaultLibrary = true;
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
