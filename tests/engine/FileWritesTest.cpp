// An instance writes its settings and arrangement files only when what they hold changed:
// hosts create and destroy instances often (scans, sessions), and a file rewritten for nothing
// costs time and disk, and can undo what another instance wrote meanwhile.

#include "engine/SettingsFiles.h"
#include "engine/ToviraAudioProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
/** Identifies one written version of a file: a rewrite renames a new file into place. */
struct Version
{
    ino_t inode = 0;
    long long modifiedNs = 0;
    bool operator== (const Version& o) const { return inode == o.inode && modifiedNs == o.modifiedNs; }
};

Version versionOf (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { info.st_ino, (long long) info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec };
}

struct Files
{
    Version settings, bank, arrangement;
    static Files now()
    {
        return { versionOf (SettingsFiles::settingsFilePath()), versionOf (ToviraAudioProcessor::arrangementBankPath()),
                 versionOf (ToviraAudioProcessor::lastArrangementPath()) };
    }
};
} // namespace

TEST (FileWrites, AnInstanceRewritesOnlyTheFilesWhoseContentChanged)
{
    struct Row
    {
        const char* change;
        std::function<void (ToviraAudioProcessor&)> apply;
        bool settings, bank, arrangement;
    };
    const Row rows[] = {
        { "nothing", [] (ToviraAudioProcessor&) {}, false, false, false },
        { "a setting", [] (ToviraAudioProcessor& p) { p.engine.settings.set (SettingsField::EditorWidth, "1111"); },
          true, false, false },
        { "an arrangement's name", [] (ToviraAudioProcessor& p) { p.changeProgramName (0, "Renamed"); }, false, true,
          true },
        { "a channel's program",
          [] (ToviraAudioProcessor& p) { p.engine.storeValue (AutomationParamTable::programRow (3), 77); }, false,
          false, true },
    };

    TempHome home;
    {
        ToviraAudioProcessor first; // a first start writes every file
    }
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.change);
        {
            ToviraAudioProcessor settle; // the files as an instance of this session leaves them
        }
        const auto before = Files::now();
        ASSERT_NE (before.settings.inode, 0u);
        ASSERT_NE (before.bank.inode, 0u);
        ASSERT_NE (before.arrangement.inode, 0u);
        {
            ToviraAudioProcessor p;
            row.apply (p);
        }
        const auto after = Files::now();
        EXPECT_EQ (! (after.settings == before.settings), row.settings);
        EXPECT_EQ (! (after.bank == before.bank), row.bank);
        EXPECT_EQ (! (after.arrangement == before.arrangement), row.arrangement);
    }
}

TEST (FileWrites, AFileRemovedOrDamagedSinceItWasReadIsWrittenAgain)
{
    TempHome home;
    {
        ToviraAudioProcessor first;
    }
    {
        ToviraAudioProcessor p;
        ToviraAudioProcessor::lastArrangementPath().deleteFile();
        ToviraAudioProcessor::arrangementBankPath().replaceWithText ("damaged");
    }
    EXPECT_EQ (ToviraAudioProcessor::lastArrangementPath().getSize(), PlugBank::arrangementImageSize);
    EXPECT_EQ (ToviraAudioProcessor::arrangementBankPath().getSize(), PlugBank::bankImageSize);
}
