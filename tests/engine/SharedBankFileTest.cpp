// The arrangement bank file in a data folder that several instances share: what one instance
// renamed survives another's save, and a bank file that could not be read is set aside.

#include "engine/ToviraAudioProcessor.h"
#include "files/DataFolder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// Both instances load before either renames, so B still holds the old name of arrangement 5 when
// it saves. Writing its whole bank would undo A's rename; only changed arrangements may be
// written.
TEST (SharedBankFile, EachInstanceWritesOnlyTheArrangementsItChanged)
{
    struct Row
    {
        const char* what;
        int indexA, indexB;
        const char *nameA, *nameB;
    };
    const Row rows[] = {
        { "different arrangements", 5, 6, "Renamed by A", "Renamed by B" },
        { "the same arrangement: the last to close", 5, 5, "Renamed by A", "Renamed by B" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TempHome home;
        {
            ToviraAudioProcessor first;
        }
        auto a = std::make_unique<ToviraAudioProcessor>();
        auto b = std::make_unique<ToviraAudioProcessor>();
        a->changeProgramName (row.indexA, row.nameA);
        b->changeProgramName (row.indexB, row.nameB);
        // The order of closing matters: A saves first and B last, which is why B's name must win
        // when both renamed arrangement 5.
        a.reset();
        b.reset();

        ToviraAudioProcessor reopened;
        // With equal indexes A's name has been replaced, so only B's is checked.
        if (row.indexA != row.indexB)
            EXPECT_EQ (reopened.getProgramName (row.indexA).trimEnd(), row.nameA) << "A's rename survived B's save";
        EXPECT_EQ (reopened.getProgramName (row.indexB).trimEnd(), row.nameB);
        EXPECT_EQ (reopened.getProgramName (0).trimEnd(), "EDM");
    }
}

TEST (SharedBankFile, AnUnreadableOrDamagedBankIsSetAsideNotOverwritten)
{
    struct Row
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        const char* asideAs;
    };
    // Opening a FIFO for reading normally blocks until a writer appears, so the load must not wait
    // on it. The second file is 2 << 20 = 2097152 characters long. The third can be read but holds
    // no bank, hence the different word in its new name.
    const Row rows[] = {
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); },
          "unreadable" },
        { "larger than a bank can be",
          [] (const juce::File& f) { f.replaceWithText (juce::String::repeatedString ("x", 2 << 20)); }, "unreadable" },
        { "no bank at all", [] (const juce::File& f) { f.replaceWithText ("someone else's notes"); }, "damaged" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TempHome home;
        const auto bank = ToviraAudioProcessor::arrangementBankPath();
        bank.getParentDirectory().createDirectory();
        row.make (bank);
        // Taken before the processor runs, to show later that the file set aside kept its size.
        const auto sizeBefore = bank.getSize();
        {
            ToviraAudioProcessor p;
            EXPECT_EQ (p.getProgramName (0).trimEnd(), "EDM") << "the default bank";
            // The rename gives the closing instance something to save, so a new bank appears at
            // the original path.
            p.changeProgramName (3, "Mine");
        }
        juce::StringArray aside;
        // Matches the bank's name followed by a dot, a word, a hyphen and a suffix, so the bank
        // itself is not counted.
        for (const auto& entry : juce::RangedDirectoryIterator (bank.getParentDirectory(), false,
                                                                bank.getFileName() + ".*-*", juce::File::findFiles))
            aside.add (entry.getFile().getFileName());
        ASSERT_EQ (aside.size(), 1);
        EXPECT_TRUE (aside[0].contains (juce::String (".") + row.asideAs + "-")) << aside[0];
        EXPECT_EQ (bank.getSiblingFile (aside[0]).getSize(), sizeBefore);
        // The new file has the size of a full bank image, not just the one renamed arrangement.
        EXPECT_EQ (bank.getSize(), PlugBank::bankImageSize);
        ToviraAudioProcessor reopened;
        EXPECT_EQ (reopened.getProgramName (3).trimEnd(), "Mine");
    }
}
