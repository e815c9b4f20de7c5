/*
 * Follows a ToviraAudioProcessor from construction to destruction: what it tells the host, which
 * defaults it holds, what it takes from the data folder at the start and what it leaves there at
 * the end. Destruction writes the files, so several tests keep the processor in an inner scope and
 * look at the folder after it closes. The temporary home has to outlive every processor for that
 * reason. The file replacement function is also tested by itself.
 */
#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/ToviraAudioProcessor.h"
#include "files/DataFolder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
// GoogleTest builds a new fixture for each test, so no test finds files left by another. The home
// is a member and therefore outlives the processors local to a test body.
class ProcessorTest : public ::testing::Test
{
protected:
    TempHome home;
};
} // namespace

TEST_F (ProcessorTest, AnswersTheHostsQuestions)
{
    ToviraAudioProcessor p;
    EXPECT_EQ (p.getName(), "Veltmore VST");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 64);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getNumberOfChannels(), 2);
    EXPECT_EQ (p.getBus (false, 0)->getNumberOfChannels(), 2);
    EXPECT_EQ (p.parameterCount, 2314);
}

TEST_F (ProcessorTest, ConstructionDefaults)
{
    ToviraAudioProcessor p;
    EXPECT_EQ (p.positionInfo.bpm, 120.0);
    EXPECT_EQ (p.positionInfo.timeSigNumerator, 4);
    EXPECT_EQ (p.positionInfo.timeSigDenominator, 4);
    EXPECT_FALSE (p.positionInfo.isPlaying);
    EXPECT_EQ (p.editorSettings.width, 1028);
    EXPECT_EQ (p.editorSettings.height, 730);
    EXPECT_EQ (p.lastClockPosition, -999.0);
    EXPECT_EQ (p.jumpTolerance, 0.001);

    // The four realtime messages are prepared once.
    EXPECT_TRUE (p.timingClockMessage.isMidiClock());
    EXPECT_TRUE (p.continueMessage.isMidiContinue());
    EXPECT_TRUE (p.stopMessage.isMidiStop());
    EXPECT_TRUE (p.songPositionMessage.isSongPositionPointer());
    EXPECT_EQ (p.songPositionMessage.getSongPositionPointerMidiBeat(), 0);

    // The processor is registered with the engine.
    EXPECT_TRUE (p.engine.hasStateCable (&p));
    EXPECT_EQ (p.engine.playingMode, 1);
    EXPECT_EQ (p.editorSettings.keyboardOctave, 3);
    EXPECT_EQ (p.editorSettings.keyboardVelocity, 100);
    // One entry for each of the sixteen MIDI channels, all starting at 1.
    EXPECT_EQ (p.engine.selectedProgram, juce::Array<int> ({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }));
    for (auto& block : p.engine.copyStructureTables().tables)
        EXPECT_EQ (block.getSize(), 2048u);
}

TEST_F (ProcessorTest, FirstStartHasTheDefaultProgramNames)
{
    ToviraAudioProcessor p;
    // Names are padded with spaces to 24 characters: 3 + 21 here, 7 + 17 and 4 + 20 below. Unnamed
    // programs hold 24 dashes instead.
    EXPECT_EQ (p.getProgramName (0), "EDM" + juce::String::repeatedString (" ", 21));
    EXPECT_EQ (p.getProgramName (1), "Hip Hop" + juce::String::repeatedString (" ", 17));
    EXPECT_EQ (p.getProgramName (2), "Rock" + juce::String::repeatedString (" ", 20));
    for (int i = 3; i < 64; ++i)
        EXPECT_EQ (p.getProgramName (i), "------------------------");
    // The valid indices are 0 to 63; one step outside at either end gives an empty name.
    EXPECT_EQ (p.getProgramName (64), "");
    EXPECT_EQ (p.getProgramName (-1), "");
}

TEST_F (ProcessorTest, PrepareRecordsTheSampleRateCode)
{
    ToviraAudioProcessor p;
    // One processor goes through all the rows, so their order matters: 22050 comes right after
    // 192000, which shows that an unlisted rate sets the code back to 0 and does not keep the 5.
    // The rate is cut to a whole number, so 48000.4 is stored as 48000 and gets code 1.
    const std::pair<double, int> cases[] = { { 44100.0, 0 },  { 48000.0, 1 }, { 48000.4, 1 },
                                             { 88200.0, 2 },  { 96000.0, 3 }, { 176400.0, 4 },
                                             { 192000.0, 5 }, { 22050.0, 0 }, { 0.0, 0 } };
    for (auto [rate, code] : cases)
    {
        p.prepareToPlay (rate, 256);
        EXPECT_EQ (p.engine.sampleRateCode, code) << rate;
        EXPECT_EQ (p.engine.sampleRate, std::floor (rate));
        EXPECT_EQ (p.engine.blockSize, 256);
    }
}

TEST_F (ProcessorTest, ShutdownWritesItsFilesIntoTheDataFolder)
{
    {
        // The closing brace of this scope destroys the processor, and the files are checked after
        // that.
        ToviraAudioProcessor p;
        p.changeProgramName (4, "Live Set");
        // Renaming a program also makes it the current one; nothing else here selects program 4.
        EXPECT_EQ (p.getCurrentProgram(), 4);
    }
    const auto folder = home.dataFolder();
    EXPECT_EQ (folder.getChildFile ("preset.t4816arr").getSize(), 329);
    // The size is fixed whatever the names are: 19200 bytes of bank, which is 300 for each of the
    // 64 programs, and 27 more.
    EXPECT_EQ (folder.getChildFile ("preset bank.t4816arrbank").getSize(), 19227);
    EXPECT_TRUE (folder.getChildFile ("veltipt4816.dat").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("t4816ports.dat").existsAsFile());
    // The object stores received nothing: their caches would hold the embedded library
    // unchanged, so none is written.
    for (auto* cache : { "T_ProgramData.dat", "T_SetupData.dat", "T_FX_Chain_Data.dat" })
        EXPECT_FALSE (folder.getChildFile (cache).exists()) << cache;

    // No temporary file is left beside them (the writers' lock file stays).
    for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        if (f != DataFolder::FolderLock::lockFile())
            EXPECT_FALSE (f.getFileName().startsWith (".")) << f.getFileName();

    // The bank comes back at the next start.
    ToviraAudioProcessor again;
    // A second processor reads the bank while it is constructed. The eight characters of the new
    // name come back padded to 24.
    EXPECT_EQ (again.getProgramName (4), "Live Set" + juce::String::repeatedString (" ", 16));
}

TEST_F (ProcessorTest, ShutdownRecreatesADeletedDataFolder)
{
    {
        ToviraAudioProcessor p;
        // The folder goes while the processor is alive, so only its destruction can bring the
        // folder and the files back.
        home.dataFolder().deleteRecursively();
    }
    EXPECT_EQ (home.dataFolder().getChildFile ("preset bank.t4816arrbank").getSize(), 19227);
    EXPECT_TRUE (home.dataFolder().getChildFile ("veltipt4816.dat").existsAsFile());
}

TEST_F (ProcessorTest, DamagedBankFilesGiveAFullBank)
{
    const auto bankFile = home.dataFolder().getChildFile ("preset bank.t4816arrbank");
    // An empty file, the beginning of a header, a header with too little behind it, and unrelated
    // text.
    const juce::String images[] = { "", "T4816_Plugin_Bank", "T4816_Plugin_BankVersion100short", "not a bank at all" };
    for (auto& image : images)
    {
        bankFile.getParentDirectory().createDirectory();
        // Needed on every pass, because the processor of the pass before wrote a complete bank
        // over the damaged one when it was destroyed.
        bankFile.replaceWithText (image);
        ToviraAudioProcessor p;
        EXPECT_GE (p.engine.plugBank.bank.getSize(), 19200u) << image;
        // The last program is the first to suffer from a bank that is too short, so its name must
        // still have the full 24 characters.
        EXPECT_EQ (p.getProgramName (63).length(), 24) << image;
    }
}

TEST_F (ProcessorTest, AFolderInTheBankFilesPlaceGivesTheDefaultBank)
{
    // A directory of that name exists but cannot be read as a file, so the constructor has to fall
    // back on its built-in names.
    home.dataFolder().getChildFile ("preset bank.t4816arrbank").createDirectory();
    ToviraAudioProcessor p;
    EXPECT_EQ (p.getProgramName (2).trimEnd(), "Rock");
}

TEST (FileReplacement, NeverLeavesAHalfWrittenFile)
{
    TempHome home;
    const auto target = home.home().getChildFile ("sub/dir/file.dat");
    // Neither "sub" nor "dir" exists yet, so the call has to create the parents as well. The
    // length leaves out the closing zero.
    ASSERT_TRUE (DataFolder::replaceFileContent (target, "first", 5));
    EXPECT_EQ (target.loadFileAsString(), "first");
    ASSERT_TRUE (DataFolder::replaceFileContent (target, "second!", 7));
    EXPECT_EQ (target.loadFileAsString(), "second!");
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories |
                                                                  juce::File::ignoreHiddenFiles),
               1);
    // Counts hidden files too, so a leftover temporary file with a leading dot would make this 2.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A folder in the target's place is left alone and reported.
    const auto folder = home.home().getChildFile ("folder");
    folder.createDirectory();
    EXPECT_FALSE (DataFolder::replaceFileContent (folder, "x", 1));
    EXPECT_TRUE (folder.isDirectory());

    // A parent that cannot be created (a file stands there) fails without touching anything.
    const auto blocked = target.getChildFile ("impossible.dat");
    EXPECT_FALSE (DataFolder::replaceFileContent (blocked, "x", 1));
    EXPECT_EQ (target.loadFileAsString(), "second!");
}

TEST (ProcessorInstances, AHundredInstancesComeAndGo)
{
    TempHome home;
    for (int i = 0; i < 100; ++i)
    {
        // Each instance is destroyed at the end of its pass, before the next is built, so the
        // files are read and written again a hundred times. The unchanged sizes below show that
        // nothing is appended.
        auto p = std::make_unique<ToviraAudioProcessor>();
        p->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
    }
    EXPECT_EQ (home.dataFolder().getChildFile ("preset bank.t4816arrbank").getSize(), 19227);
    EXPECT_EQ (home.dataFolder().getChildFile ("preset.t4816arr").getSize(), 329);
}
