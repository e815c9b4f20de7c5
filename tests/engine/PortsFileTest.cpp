/*
 * Pins down the bytes of the ports file, in which 0x0F closes the input name, 0x10 the output name
 * and 0x11 a third one. Some tests put a file in place, build a MidiCntrState and look at the
 * names it took and at what became of the file. The others call the encoder and decoder directly.
 * An engine reads or creates the file while it is being constructed, so the temporary home and any
 * prepared file have to come first.
 */
#include "engine/MidiCntrState.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
// Test tables hold plain std types: they outlive JUCE's leak detectors.
using Bytes = std::string;

// Takes numbers so that a zero byte can stand inside a name; a plain string literal would end
// there when turned into a std::string.
Bytes bytes (std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back ((char) v);
    return b;
}

// Passes the length explicitly, so zero bytes in the middle are compared too.
juce::MemoryBlock block (const Bytes& b)
{
    return juce::MemoryBlock (b.data(), b.size());
}

juce::MemoryBlock threeNones()
{
    return block (bytes ({ 0x4E, 0x4F, 0x4E, 0x45, 0x0F, 0x4E, 0x4F, 0x4E, 0x45, 0x10, 0x4E, 0x4F, 0x4E, 0x45, 0x11 }));
}

struct ReadCase
{
    // Also becomes the test's name in the suite, so it may hold only letters and digits.
    const char* name;
    Bytes file;
    std::string input, output;
    // True if the start is expected to leave other bytes in the file than it found.
    bool rewritten;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of its members.
void PrintTo (const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class PortsFileRead : public ::testing::TestWithParam<ReadCase>
{
protected:
    TempHome home;
};
} // namespace

TEST (PortsFile, FirstStartWritesThreeNones)
{
    TempHome home;
    MidiCntrState engine;
    juce::MemoryBlock written;
    SettingsFiles::portsFilePath().loadFileAsData (written);
    EXPECT_EQ (written, threeNones());
    EXPECT_EQ (engine.savedPortNames(), juce::StringArray ({ "NONE", "NONE", "NONE" }));
    EXPECT_FALSE (engine.ports->inputOpen.load());
    EXPECT_FALSE (engine.ports->outputOpen.load());
}

TEST_P (PortsFileRead, ReadsEntriesAtStart)
{
    const auto& c = GetParam();
    const auto file = SettingsFiles::portsFilePath();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (c.file.data(), c.file.size());

    MidiCntrState engine;
    EXPECT_EQ (engine.savedPortNames()[0], juce::String::fromUTF8 (c.input.c_str()));
    EXPECT_EQ (engine.savedPortNames()[1], juce::String::fromUTF8 (c.output.c_str()));
    EXPECT_EQ (engine.savedPortNames()[2], "NONE");

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    // Checks both ways: a case marked false fails if the start changes even one byte.
    EXPECT_EQ (after != block (c.file), c.rewritten);
}

// The input name runs to the last 0x0F before the 0x10, so AB 0F CD 0F EF 10 gives "AB\x0FCD" and
// "EF". That literal is written in two pieces because C++ would read \x0FCD as one hexadecimal
// escape. Only the two-byte file is rewritten; the longer malformed ones give NONE and keep their
// bytes.
INSTANTIATE_TEST_SUITE_P (
    Cases, PortsFileRead,
    ::testing::Values (
        ReadCase { "twoNames", "ABC" + bytes ({ 0x0F }) + "XYZ" + bytes ({ 0x10 }), "ABC", "XYZ", false },
        ReadCase { "twoBytesIsRewritten", bytes ({ 0x41, 0x0F }), "NONE", "NONE", true },
        ReadCase { "noOutputMarkIsIgnored", "ABC" + bytes ({ 0x0F }) + "XYZ", "NONE", "NONE", false },
        ReadCase { "inputMarkFirstIsIgnored", bytes ({ 0x0F }) + "XYZ" + bytes ({ 0x10 }), "NONE", "NONE", false },
        ReadCase { "emptyOutput", "ABC" + bytes ({ 0x0F, 0x10 }), "ABC", "", false },
        ReadCase { "twoInputMarks", "AB" + bytes ({ 0x0F }) + "CD" + bytes ({ 0x0F }) + "EF" + bytes ({ 0x10 }),
                   "AB\x0F"
                   "CD",
                   "EF", false },
        ReadCase { "outputMarkBeforeInputMark", "AB" + bytes ({ 0x10 }) + "CD" + bytes ({ 0x0F }), "NONE", "NONE",
                   false },
        ReadCase { "zeroByteEndsAName", "AB" + bytes ({ 0x00, 0x43, 0x0F }) + "XY" + bytes ({ 0x10 }), "AB", "XY",
                   false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PortsFile, NonAsciiNamesSurviveTheRoundTrip)
{
    const juce::StringArray names { juce::String::fromUTF8 ("Gerät MIDI 1 – Ausgang"),
                                    juce::String::fromUTF8 ("ポート 2"), "NONE" };
    // Starts with other names than the expected ones, so a decoder that stores nothing cannot
    // pass.
    juce::StringArray back { "NONE", "NONE", "NONE" };
    ASSERT_TRUE (SettingsFiles::decodePortNames (SettingsFiles::encodePortNames (names), back));
    EXPECT_EQ (back, names);
}

TEST (PortsFile, AsciiNamesAreOneBytePerCharacter)
{
    EXPECT_EQ (SettingsFiles::encodePortNames ({ "NONE", "NONE", "NONE" }), threeNones());
}

TEST (PortsFile, SavedNamesReachTheFileWhenTheSetupWindowCloses)
{
    TempHome home;
    MidiCntrState engine;
    engine.setSavedPortName (0, "In A");
    engine.setSavedPortName (1, "Out B");
    engine.loadPortsFile (1);
    juce::StringArray back { "NONE", "NONE", "NONE" };
    juce::MemoryBlock data;
    SettingsFiles::portsFilePath().loadFileAsData (data);
    ASSERT_TRUE (SettingsFiles::decodePortNames (data, back));
    EXPECT_EQ (back[0], "In A");
    EXPECT_EQ (back[1], "Out B");
}
