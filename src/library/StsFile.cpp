#include "library/StsFile.h"

#include "files/DataFolder.h"
#include "library/FileMan.h"

namespace
{
// Far above any real library (ten thousand entries are 6 MB), far below what would hurt.
constexpr int64_t largestLibraryFile = (int64_t) 64 << 20;
constexpr int64_t largestNoticesFile = (int64_t) 1 << 20;

/** A count of 0: what an emptied library is written as, not damage. */
bool isEmptyLibrary (const juce::MemoryBlock& image)
{
    return image.getSize() >= (size_t) ArrangementFiles::numberFieldSize &&
           ArrangementFiles::readNumberField (image.getData(), image.getSize(), 0) == 0;
}
} // namespace

StsFile::StsFile (const juce::File& library) : libraryFile (library), sourceFile (library) {}

bool StsFile::parseLibraryFile (const juce::MemoryBlock& image, juce::String* problem)
{
    if (! ArrangementFiles::parseLibraryImage (image.getData(), image.getSize(), entries, problem))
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
    juce::String why;
    const auto read = DataFolder::readFile (file, image, largestLibraryFile);
    const bool accepted = read == DataFolder::ReadResult::Read && parseLibraryFile (image, &why);
    modified = false;
    if (accepted)
    {
        sourceFile = file;
        baseEntries = entries;
        changedSinceRead = false;
        startedFromBuiltIn = false;
    }
    else
        lastProblem = read != DataFolder::ReadResult::Read ? DataFolder::describe (read, file) : why;
    rebuildRows();
    return true;
}

void StsFile::startFromBuiltInLibrary()
{
    parseLibraryFile (ArrangementFiles::defaultLibraryImage());
    sourceFile = libraryFile;
    baseEntries.clear();
    startedFromBuiltIn = true;
    modified = false;
    rebuildRows();
}

juce::String StsFile::openLibraryFile()
{
    lastProblem.clear();
    juce::MemoryBlock image;
    const auto read = libraryFile == juce::File() ? DataFolder::ReadResult::Missing
                                                  : DataFolder::readFile (libraryFile, image, largestLibraryFile);
    // A missing file (or a folder in its place) is a first start: the built-in library.
    if (read == DataFolder::ReadResult::Missing)
    {
        startFromBuiltInLibrary();
        return {};
    }
    // An emptied library stays empty.
    if (read == DataFolder::ReadResult::Read && isEmptyLibrary (image) &&
        image.getSize() == (size_t) ArrangementFiles::numberFieldSize)
    {
        entries.clear();
        sourceFile = libraryFile;
        baseEntries.clear();
        changedSinceRead = false;
        modified = false;
        rebuildRows();
        return {};
    }
    juce::String why;
    if (read == DataFolder::ReadResult::Read)
    {
        ArrangementFiles::Entries parsed;
        if (ArrangementFiles::parseLibraryImage (image.getData(), image.getSize(), parsed, &why))
        {
            entries = std::move (parsed);
            sourceFile = libraryFile;
            baseEntries = entries;
            changedSinceRead = false;
            startedFromBuiltIn = false;
            modified = false;
            rebuildRows();
            return {};
        }
    }
    else
        why = DataFolder::describe (read, libraryFile);

    // Damaged, unreadable or no regular file: its bytes are kept aside, as every data file's
    // are, and the built-in library stands in (written to a new file when the view closes).
    const auto aside =
        DataFolder::setAside (libraryFile, read == DataFolder::ReadResult::Read ? "damaged" : "unreadable");
    startFromBuiltInLibrary();
    auto notice = why.substring (0, 1).toUpperCase() + why.substring (1) + ". ";
    if (aside.exists() || aside.isSymbolicLink())
        notice += "It was kept as \"" + aside.getFileName() + "\", and the list starts from the built-in library.";
    else
        notice += "It could not be set aside, so it is left as it is; the list starts from the built-in library.";
    return notice;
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
    // The list's own file (chosen again in the save dialog) may hold what other views wrote
    // back or saved since this one read it: their entries stay, as in a write-back. Another
    // file is replaced, as the user was asked; under the same lock, so that the replacement
    // never falls between another writer's read and write of that file.
    const bool ownFile =
        sourceFile != juce::File() && DataFolder::resolvedTarget (file) == DataFolder::resolvedTarget (sourceFile);
    return writeUnderLock (file, ownFile);
}

bool StsFile::writeBack()
{
    lastProblem.clear();
    if (! changedSinceRead || sourceFile == juce::File())
        return true;
    return writeUnderLock (sourceFile, true);
}

bool StsFile::writeUnderLock (const juce::File& file, bool mergeOverDisk)
{
    // Another view (of this process or another) may have written the file since this one read
    // it: its changes stay, this view's go over them. The lock is the data folder's for its
    // own files, the file's folder's for a library kept elsewhere.
    const DataFolder::FolderLock folderLock (file, 2000);
    if (! folderLock.isLocked())
    {
        lastProblem = "Could not write \"" + file.getFileName() + "\": " + folderLock.problem();
        return false;
    }
    juce::MemoryBlock disk;
    ArrangementFiles::Entries theirs;
    bool haveTheirs = false;
    if (mergeOverDisk)
    {
        const auto read = DataFolder::readFile (file, disk, largestLibraryFile);
        auto setAside = [this, &file] (const char* why)
        {
            // Its bytes are kept aside, ours are written whole; a file that cannot be moved is
            // never written over.
            if (DataFolder::setAside (file, why) != juce::File())
                return true;
            lastProblem =
                "Could not write \"" + file.getFileName() + "\": it is " + why + " and could not be set aside";
            return false;
        };
        if (read == DataFolder::ReadResult::Read && isEmptyLibrary (disk))
            haveTheirs = true;
        else if (read == DataFolder::ReadResult::Read && ! disk.isEmpty())
        {
            haveTheirs = ArrangementFiles::parseLibraryImage (disk.getData(), disk.getSize(), theirs);
            if (! haveTheirs && ! setAside ("damaged"))
                return false;
        }
        else if (read != DataFolder::ReadResult::Read && read != DataFolder::ReadResult::Missing &&
                 ! setAside ("unreadable"))
            return false;
    }

    // The built-in library that stood in for a missing file is what another view that found
    // no file started from too: its entries are counted once.
    ArrangementFiles::Entries builtIn;
    if (haveTheirs && startedFromBuiltIn)
    {
        const auto image = ArrangementFiles::defaultLibraryImage();
        ArrangementFiles::parseLibraryImage (image.getData(), image.getSize(), builtIn);
    }
    auto merged = ! haveTheirs ? entries
                               : ArrangementFiles::mergeLibraryEntries (startedFromBuiltIn ? builtIn : baseEntries,
                                                                        entries, theirs);
    if (! DataFolder::replaceFileContent (file, ArrangementFiles::buildLibraryImage (merged), &lastProblem))
        return false;
    const bool grew = merged != entries;
    sourceFile = file;
    baseEntries = merged;
    entries = std::move (merged);
    changedSinceRead = false;
    startedFromBuiltIn = false;
    modified = false;
    if (grew)
        rebuildRows();
    return true;
}

namespace
{
struct RescueNotice
{
    juce::String original, rescue;
};

/** Rescues whose notice could not be written to the data folder: told to the next view of
    this process at least. */
std::vector<RescueNotice>& unwrittenNotices()
{
    static std::vector<RescueNotice> notices;
    return notices;
}
} // namespace

juce::File StsFile::rescue()
{
    if (entries.empty())
        return {};
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H.%M.%S");
    const auto name = juce::String (DataFolder::rescuePrefix) +
                      ArrangementFiles::legalFileName (sourceFile.getFileNameWithoutExtension()) + " " + stamp;
    const auto image = ArrangementFiles::buildLibraryImage (entries);
    // The data folder first; the user's documents when it cannot take the file.
    for (const auto& folder :
         { DataFolder::folder(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) })
    {
        auto target = folder.getChildFile (name + ".t4816arrlib");
        for (int n = 2; target.exists() || target.isSymbolicLink(); ++n)
            target = folder.getChildFile (name + " " + juce::String (n) + ".t4816arrlib");
        if (! DataFolder::replaceFileContent (target, image))
            continue;

        const juce::String line = sourceFile.getFullPathName() + "\t" + target.getFullPathName() + "\n";
        const DataFolder::FolderLock folderLock (2000);
        juce::MemoryBlock notices;
        DataFolder::readFile (DataFolder::rescueNoticesFile(), notices, largestNoticesFile);
        notices.append (line.toRawUTF8(), line.getNumBytesAsUTF8());
        if (! folderLock.isLocked() || ! DataFolder::replaceFileContent (DataFolder::rescueNoticesFile(), notices))
            unwrittenNotices().push_back ({ sourceFile.getFullPathName(), target.getFullPathName() });
        return target;
    }
    return {};
}

juce::String StsFile::takeRescueNotices()
{
    std::vector<RescueNotice> notices;
    {
        const DataFolder::FolderLock folderLock (2000);
        juce::MemoryBlock text;
        if (DataFolder::readFile (DataFolder::rescueNoticesFile(), text, largestNoticesFile) ==
                DataFolder::ReadResult::Read &&
            DataFolder::rescueNoticesFile().deleteFile())
            for (const auto& line :
                 juce::StringArray::fromLines (DataFolder::textFromBytes (text.getData(), text.getSize())))
                if (line.containsChar ('\t'))
                    notices.push_back ({ line.upToFirstOccurrenceOf ("\t", false, false),
                                         line.fromFirstOccurrenceOf ("\t", false, false) });
    }
    for (auto& n : std::exchange (unwrittenNotices(), {}))
        notices.push_back (std::move (n));
    // Only rescues still there are worth a word.
    std::vector<RescueNotice> kept;
    for (auto& n : notices)
        if (juce::File::isAbsolutePath (n.rescue) && juce::File (n.rescue).existsAsFile())
            kept.push_back (std::move (n));
    if (kept.empty())
        return {};

    const juce::File first (kept.front().rescue);
    const auto where = first.getParentDirectory() == DataFolder::folder()
                           ? "the data folder (" + first.getParentDirectory().getFullPathName() + ")"
                           : first.getParentDirectory().getFullPathName();
    auto text = "The changes to " + juce::File (kept.front().original).getFileName() +
                " that could not be saved when the library closed are in \"" + first.getFileName() + "\" in " + where +
                ".";
    if (kept.size() > 1)
        text += " " + juce::String ((int) kept.size() - 1) + " more rescued list" +
                (kept.size() > 2 ? "s are" : " is") + " beside it.";
    return text + " LOAD it to take them up again.";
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
