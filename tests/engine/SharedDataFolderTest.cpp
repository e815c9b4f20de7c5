// Settings and port names in a data folder that other instances share and that anything may
// have been put into: what one instance changed survives another's save, and a file that
// could not be read is set aside rather than overwritten.

#include "engine/MidiCntrState.h"
#include "files/DataFolder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Reads and splits the file anew at each call, so a test sees what a closed instance wrote, not
// what a live one holds.
juce::StringArray fieldsOnDisk()
{
    return SettingsFiles::splitSettingsFields (SettingsFiles::settingsFilePath().loadFileAsString());
}

juce::StringArray asideCopiesOf (const juce::File& f)
{
    juce::StringArray names;
    // The pattern asks for a dot and later a hyphen after the file's own name, so the file itself
    // is not listed. Subfolders are not searched.
    for (const auto& entry :
         juce::RangedDirectoryIterator (f.getParentDirectory(), false, f.getFileName() + ".*-*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());
    return names;
}
} // namespace

TEST (SharedSettings, EachInstanceWritesOnlyTheFieldsItChanged)
{
    struct Row
    {
        const char* what;
        int fieldA, fieldB;
        const char *valueA, *valueB;
    };
    const Row rows[] = {
        { "different fields", SettingsField::ClockEnabled, SettingsField::EditorWidth, "1", "1234" },
        { "the same field: the last to close", SettingsField::EditorWidth, SettingsField::EditorWidth, "900", "1234" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TempHome home;
        {
            // This instance closes before the next two open, so both of them load the same file.
            MidiCntrState first; // the file as a first start leaves it
        }
        auto a = std::make_unique<MidiCntrState>();
        // Both are open before either changes anything. B still holds the old value of A's field,
        // so a save of everything B holds would undo A's change.
        auto b = std::make_unique<MidiCntrState>();
        a->settings.set (row.fieldA, row.valueA);
        b->settings.set (row.fieldB, row.valueB);
        a.reset();
        // B closes last, so in the second row its 1234 replaces A's 900.
        b.reset();
        const auto fields = fieldsOnDisk();
        if (row.fieldA != row.fieldB)
            EXPECT_EQ (fields[row.fieldA], row.valueA) << "A's change survived B's save";
        EXPECT_EQ (fields[row.fieldB], row.valueB);
        MidiCntrState reopened;
        EXPECT_EQ (reopened.settings[row.fieldB], row.valueB);
    }
}

TEST (SharedSettings, UnreadableFilesAreSetAsideNotOverwritten)
{
    struct Row
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    // Opening a FIFO to read blocks while no writer comes, /dev/zero never reaches an end, and the
    // last file is 7 + 2,097,152 bytes long.
    const Row rows[] = {
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); } },
        { "a link to /dev/zero",
          [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); } },
        { "larger than its reader takes",
          [] (const juce::File& f) { f.replaceWithText ("^|big|^" + juce::String::repeatedString ("x", 2 << 20)); } },
    };
    for (const auto& file : { SettingsFiles::settingsFilePath, SettingsFiles::portsFilePath })
        for (const auto& row : rows)
        {
            TempHome home;
            const auto f = file();
            SCOPED_TRACE (f.getFileName() + ": " + row.what);
            f.getParentDirectory().createDirectory();
            row.make (f);
            // Taken before the engine starts, because afterwards the path names another file. A
            // FIFO and /dev/zero both give 0, so the comparison below says most about the large
            // file.
            const auto sizeBefore = f.getSize();
            {
                // The instance ends with this block, so whatever it writes on closing is there
                // before the folder is searched.
                MidiCntrState engine; // must neither hang nor read for ever
                EXPECT_EQ (engine.settings[SettingsField::Version], "1.0.2 - 0 3 8");
                EXPECT_EQ (engine.savedPortNames()[0], "NONE");
            }
            const auto aside = asideCopiesOf (f);
            ASSERT_EQ (aside.size(), 1);
            EXPECT_TRUE (aside[0].contains (".unreadable-"));
            EXPECT_EQ (f.getSiblingFile (aside[0]).getSize(), sizeBefore);
            struct stat info
            {
            };
            // lstat looks at the path itself and does not follow a link, so a link still in place
            // would fail the check.
            ASSERT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_TRUE (S_ISREG (info.st_mode)) << "a fresh file of ours in its place";
        }
}
