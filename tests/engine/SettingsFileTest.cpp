/*
 * Checks how the engine's settings file is split, joined, loaded and saved. The first tests call
 * the split and join functions on plain strings; the rest put bytes on disk, build a
 * MidiCntrState, and compare its settings, the values it derives from them and the file. Building
 * the engine loads the file, or writes 55 defaults if there is none, and memory then holds 87
 * fields. Destroying the engine saves all 87, so whether a test reads the file before or after
 * that point decides what it sees.
 */
#include "engine/MidiCntrState.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
juce::String fileText (const juce::File& f)
{
    // Reads raw bytes and passes their count, so the text needs no terminator and line ends arrive
    // as stored. The load result is dropped: a file that cannot be read gives an empty string, and
    // the caller's comparison fails.
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
}

struct SplitCase
{
    const char* name;
    const char* text;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SplitCase. Without it, a failing case would not be shown by its name.
void PrintTo (const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsSplit : public ::testing::TestWithParam<SplitCase>
{
};
} // namespace

TEST_P (SettingsSplit, ReadsTheFieldsBetweenTheMarkers)
{
    const auto& c = GetParam();
    juce::StringArray expected;
    for (auto& e : c.expected)
        expected.add (e);
    EXPECT_EQ (SettingsFiles::splitSettingsFields (juce::String::fromUTF8 (c.text)), expected);
}

// A field runs from "^|" to "|^"; text outside such a pair is skipped, so "xyz" and " junk "
// vanish while 5, 6 and 7 remain. A lone bar is ordinary text, and a field that is never closed
// yields nothing. The names become test names, so they must be unique and use only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P (Reader, SettingsSplit,
                          ::testing::Values (SplitCase { "empty", "", {} },
                                             SplitCase {
                                                 "junkAroundFields", "xyz^|5|^ junk ^|6|^ ^|7|^", { "5", "6", "7" } },
                                             SplitCase { "emptyFields", "^|1|^^||^^|-1|^", { "1", "", "-1" } },
                                             SplitCase { "singleBarStays", "^|a|b|^", { "a|b" } },
                                             SplitCase { "caretFieldIsLost", "^|^x|^^|y|^", { "", "", "y" } },
                                             SplitCase { "unclosedField", "^|abc", {} },
                                             SplitCase { "trailingLineEnd", "^|a|^\r\n", { "a" } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SettingsFile, JoinWritesEachFieldBetweenMarkers)
{
    EXPECT_EQ (SettingsFiles::joinSettingsFields ({ "1", "", "-1" }), "^|1|^^||^^|-1|^");
    EXPECT_EQ (SettingsFiles::joinSettingsFields ({}), "");
}

class SettingsFileOnDisk : public ::testing::Test
{
protected:
    // As a fixture member it outlives an engine local to the test body, so the save made by the
    // engine's destructor still finds this folder.
    TempHome home;
    juce::File file() const { return home.dataFolder().getChildFile ("veltipt4816.dat"); }

    void write (const std::string& bytes)
    {
        // A test may write before any engine has run, so the folder might not exist yet. The whole
        // file is replaced; with zero bytes JUCE deletes it instead.
        file().getParentDirectory().createDirectory();
        file().replaceWithData (bytes.data(), bytes.size());
    }
};

TEST_F (SettingsFileOnDisk, FirstStartWritesTheDefaultsAndRepairsTheStartFields)
{
    MidiCntrState engine;

    // The file written by the first load holds the 55 defaults (290 bytes).
    const auto text = fileText (file());
    // These are fields 0 to 9; the latency block follows at field 10.
    EXPECT_TRUE (text.startsWith ("^|1.0.2 - 0 3 8|^^|-1|^^|-1|^^|-1|^^|100|^^|0|^^||^^||^^|1|^^|0|^"));
    // Four marker characters per field make 55 * 4 = 220 bytes, leaving 70 for the values.
    EXPECT_EQ (file().getSize(), 290);
    EXPECT_EQ (SettingsFiles::splitSettingsFields (text).size(), 55);

    ASSERT_EQ (engine.settings.size(), 87);
    const char* latencyBlock[] = { "333", "0", "0", "0", "0", "0", "0", "402", "0" };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (engine.settings[SettingsField::LatencyBlockMarker + i], latencyBlock[i]) << "field " << 10 + i;
    EXPECT_EQ (engine.settings[SettingsField::MidiChannel], "1");
    EXPECT_EQ (engine.midiChannel, 1);
    EXPECT_TRUE (engine.thruHostToMidiOut.load());
    EXPECT_TRUE (engine.programChangeAutomation.load());
    EXPECT_FALSE (engine.clockEnabled.load());
    EXPECT_EQ (engine.userLatencies.toArray(), juce::Array<int> ({ 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (engine.latencyMode.load(), 0);
}

TEST_F (SettingsFileOnDisk, ShutdownWritesAll87Fields)
{
    {
        // The scope ends the engine first, because its destructor does the save that is read
        // below.
        MidiCntrState engine;
    }
    const auto fields = SettingsFiles::splitSettingsFields (fileText (file()));
    ASSERT_EQ (fields.size(), 87);
    // Fields 55 to 86, 32 in all, have no stored default and are filled with "0".
    for (int i = 55; i < 87; ++i)
        EXPECT_EQ (fields[i], "0");
    EXPECT_EQ (fields[10], "333");
}

TEST_F (SettingsFileOnDisk, ShortOrDamagedFilesGiveTheDefaults)
{
    // Two fields are too few to be accepted; the next test shows that three are enough. The last
    // text needs its explicit length of 9, since a plain C string would end at the zero byte after
    // two.
    for (auto text : { std::string(), std::string ("^|a|^^|b|^"), std::string ("garbage without markers"),
                       std::string ("\xff\xfe\x00\x01^|\xc3|^", 9) })
    {
        write (text);
        MidiCntrState engine;
        EXPECT_EQ (engine.settings[SettingsField::Version], "1.0.2 - 0 3 8") << text;
        EXPECT_EQ (engine.settings.size(), 87);
    }
}

// Missing fields become "0", not their defaults: both flags checked at the end are true after a
// first start but false here.
TEST_F (SettingsFileOnDisk, ThreeFieldsArePaddedWithZeros)
{
    write ("^|a|^^|b|^^|c|^");
    MidiCntrState engine;
    EXPECT_EQ (engine.settings[0], "a");
    EXPECT_EQ (engine.settings[2], "c");
    EXPECT_EQ (engine.settings[3], "0");
    EXPECT_FALSE (engine.thruHostToMidiOut.load());
    EXPECT_FALSE (engine.programChangeAutomation.load());
}

TEST_F (SettingsFileOnDisk, SixtyFieldsKeepTheFirst55)
{
    // Every field is "7" so that kept and refilled ones can be told apart: index 54 still reads
    // "7", while the surplus 55 to 59 are dropped and read "0".
    juce::StringArray fields;
    for (int i = 0; i < 60; ++i)
        fields.add ("7");
    fields.set (SettingsField::LatencyBlockMarker, "333");
    fields.set (SettingsField::LatencyMode, "401");
    write (SettingsFiles::joinSettingsFields (fields).toStdString());
    MidiCntrState engine;
    ASSERT_EQ (engine.settings.size(), 87);
    EXPECT_EQ (engine.settings[54], "7");
    EXPECT_EQ (engine.settings[55], "0");
    // A stored latency block is kept; outside Logic the mode is 0.
    EXPECT_EQ (engine.settings[SettingsField::LatencyMode], "401");
    EXPECT_EQ (engine.latencyMode.load(), 0);
    EXPECT_EQ (engine.userLatencies[0], 7);
    // Channel 7 is valid and kept in the file; the engine still starts on channel 1.
    EXPECT_EQ (engine.settings[SettingsField::MidiChannel], "7");
    EXPECT_EQ (engine.midiChannel, 1);
}

TEST_F (SettingsFileOnDisk, SaveWithTheFileMissingKeepsTheUsersChoices)
{
    MidiCntrState engine;
    // The clock is off by default, so a "1" found after the save can only have come from memory.
    engine.settings.set (SettingsField::ClockEnabled, "1");
    file().deleteFile();
    engine.settingsFileIo (1);
    EXPECT_EQ (SettingsFiles::splitSettingsFields (fileText (file()))[SettingsField::ClockEnabled], "1");
    EXPECT_EQ (engine.settings[SettingsField::ClockEnabled], "1");
}

TEST_F (SettingsFileOnDisk, AFolderInTheFilesPlaceGivesTheDefaultsAndIsLeftAlone)
{
    file().createDirectory();
    MidiCntrState engine;
    EXPECT_EQ (engine.settings[SettingsField::Version], "1.0.2 - 0 3 8");
    EXPECT_TRUE (file().isDirectory());
}

TEST_F (SettingsFileOnDisk, FieldsSurviveASaveAndLoad)
{
    {
        MidiCntrState engine;
        // Fields 6 and 7 are empty by default, so what the second engine reads must come from the
        // save. A bar survives unchanged, but a line feed comes back as CR LF.
        engine.settings.set (6, "a|b");
        engine.settings.set (7, "line1\nline2");
        engine.settingsFileIo (1);
    }
    MidiCntrState engine;
    EXPECT_EQ (engine.settings[6], "a|b");
    EXPECT_EQ (engine.settings[7], "line1\r\nline2");
}

TEST_F (SettingsFileOnDisk, StoredLatenciesAreHeldToWhatTheMidiWindowOffers)
{
    // The file comes from outside (edited by hand, or left by another version): each user
    // latency is taken within the slider's 0 to 1000 ms, and the stored text is kept.
    struct Case
    {
        const char* stored;
        int taken;
    };
    // Numbers beyond the range land on the nearer end, even 99999999999999, which does not fit an
    // int. Leading spaces are skipped and reading stops at the first non-digit, so "40ms" gives
    // 40; text with no leading number gives 0.
    const Case cases[] = {
        { "0", 0 },       { "1", 1 },       { "250", 250 },       { "999", 999 },
        { "1000", 1000 }, { "1001", 1000 }, { "60000", 1000 },    { "2147483647", 1000 },
        { "-1", 0 },      { "-5000", 0 },   { "-2147483647", 0 }, { "99999999999999", 1000 },
        { " 40", 40 },    { "40ms", 40 },   { "a minute", 0 },    { "", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        juce::StringArray fields;
        for (int i = 0; i < 55; ++i)
            fields.add ("0");
        fields.set (SettingsField::LatencyBlockMarker, "333");
        for (int field = SettingsField::FirstUserLatency; field <= SettingsField::LastUserLatency; ++field)
            fields.set (field, c.stored);
        fields.set (SettingsField::LatencyMode, "402");
        // This entry lies outside the loop's range and is set separately, so that all seven hold
        // the same text.
        fields.set (SettingsField::UserLatencyAnyRate, c.stored);
        write (SettingsFiles::joinSettingsFields (fields).toStdString());
        MidiCntrState engine;
        for (int entry = 0; entry < LatencyEntries::count; ++entry)
            EXPECT_EQ (engine.userLatencies[entry], c.taken) << "entry " << entry;
        // Outside Logic the mode is 0: the user entry of the current rate is what the sender adds.
        for (int code = 0; code < 6; ++code)
        {
            engine.sampleRateCode = code;
            EXPECT_EQ (engine.parameterLatencyMs(), c.taken) << "rate code " << code;
        }
        // With all entries alike, the expected value is the same whichever one this mode picks.
        engine.latencyMode = 400;
        EXPECT_EQ (engine.parameterLatencyMs(), c.taken);
        EXPECT_EQ (engine.settings[SettingsField::FirstUserLatency], c.stored);
        EXPECT_EQ (engine.settings[SettingsField::UserLatencyAnyRate], c.stored);
    }
}
