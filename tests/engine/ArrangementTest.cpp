// Arrangements: their names, capturing the current state into a record and applying a record
// to the parameter rows, and the host's program calls over all 64 programs.

#include "engine/ToviraAudioProcessor.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<juce::uint8>;

// Copies the block into a vector, so two records compare byte for byte in one EXPECT_EQ and a
// mismatch prints its bytes.
Bytes toBytes (const juce::MemoryBlock& block)
{
    return { static_cast<const juce::uint8*> (block.getData()),
             static_cast<const juce::uint8*> (block.getData()) + block.getSize() };
}

// Every row has to exist before a test sets it: juce::Array::set() beyond the end appends the
// value instead of placing it at its index. With 2314 zeros, rows up to 2313 keep their own
// places.
juce::Array<int> fullRows()
{
    juce::Array<int> values;
    values.insertMultiple (0, 0, 2314);
    return values;
}

// Counting takes the pending events out of the engine, so a second call sees only what was posted
// since. Tests also call it and ignore the result, to discard earlier events before the step they
// measure.
int countArrangementSent (ToviraAudioProcessor& p)
{
    int n = 0;
    for (auto w : p.engine.takeEngineEvents())
        if (EngineEvent::code (w) == EngineEventCode::ArrangementSent)
            ++n;
    return n;
}
} // namespace

TEST (Arrangement, NamesAreTwentyFourInstrumentCharacters)
{
    struct Case
    {
        const char* name;
        juce::String given;
        juce::String stored;
    };
    // Each stored name is exactly 24 characters. For "Café €" the two characters outside the set
    // become one space each, so "Caf" is followed by 21 spaces in all. The last two cases sit on
    // either side of the limit: 0x14 is 20 and stays, 0x13 is 19 and turns into a space.
    const Case cases[] = {
        { "long name is cut", "Thirty characters long name!!", "Thirty characters long n" },
        { "short name is padded", "Pop", "Pop" + juce::String::repeatedString (" ", 21) },
        { "empty name is spaces", "", juce::String::repeatedString (" ", 24) },
        { "outside the instrument's characters", juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x82\xac"),
          "Caf  " + juce::String::repeatedString (" ", 19) },
        { "control characters from 20 kept", juce::String::charToString (0x14) + "x",
          juce::String::charToString (0x14) + "x" + juce::String::repeatedString (" ", 22) },
        { "below 20 becomes space", juce::String::charToString (0x13) + "x",
          " x" + juce::String::repeatedString (" ", 22) },
    };

    PlugBank bank;
    bank.buildDefaultBank();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bank.renameArrangement (9, c.given);
        EXPECT_EQ (bank.getArrangementName (9), c.stored);
        EXPECT_EQ (bank.getArrangementName (8), "------------------------"); // neighbours untouched
    }

    // A record whose name bytes are all 0 reads as an empty name; capturing it stores spaces.
    auto record = bank.getRecord (10);
    // Only the 24 name bytes are cleared; the rest of the record keeps its default content.
    std::memset (record.getData(), 0, 24);
    bank.setRecord (10, record);
    EXPECT_EQ (bank.getArrangementName (10), "");
    juce::MemoryBlock captured;
    bank.captureArrangement (captured, fullRows(), bank.getArrangementName (10), 10);
    const auto capturedBytes = toBytes (captured);
    EXPECT_EQ (Bytes (capturedBytes.begin(), capturedBytes.begin() + 24), Bytes (24, ' '));

    // Indexes outside the bank are ignored.
    bank.renameArrangement (64, "x");
    bank.renameArrangement (-1, "x");
    EXPECT_EQ (bank.getArrangementName (64), "");
    EXPECT_EQ (bank.getArrangementName (-1), "");
}

TEST (Arrangement, CaptureThenApplyGivesBackEveryRow)
{
    PlugBank bank;
    bank.buildDefaultBank();
    auto values = fullRows();
    // Every channel gets a different value, so swapped channels would show. 65535 fills both bytes
    // of its field, which proves that the field is read back unsigned.
    for (int ch = 0; ch < 16; ++ch)
        values.set (AutomationParamTable::programRow (ch), ch == 0 ? 65535 : 8000 + ch);
    // The values expose the width and byte order of each field from byte 56 on: 1234 is stored as
    // 04 D2, high byte first, 200 takes one byte, and 32512 is stored as 7F 00. Together the eight
    // fields end at byte 66.
    const int globals[] = { 1234, 2, 0xABCD, 1, 200, 32512, 255, 64 };
    for (int k = 0; k < 8; ++k)
        values.set (AutomationParamTable::RowRfuMulti + k, globals[k]);

    juce::MemoryBlock record;
    bank.captureArrangement (record, values, "Live", 4);
    ASSERT_EQ (record.getSize(), 300u);
    const auto bytes = toBytes (record);
    EXPECT_EQ (bytes[24], 0xFF);
    EXPECT_EQ (bytes[25], 0xFF);
    EXPECT_EQ (Bytes (bytes.begin() + 56, bytes.begin() + 67),
               (Bytes { 0x04, 0xD2, 2, 0xAB, 0xCD, 1, 200, 0x7F, 0x00, 255, 64 }));
    // The reserved bytes of the first capture come from the bank record of the index.
    const auto bankRecord = toBytes (bank.getRecord (4));
    EXPECT_EQ (Bytes (bytes.begin() + 67, bytes.end()), Bytes (bankRecord.begin() + 67, bankRecord.end()));
    // Capturing also makes the captured record the bank's current one.
    EXPECT_EQ (toBytes (bank.current), bytes);

    // Starting from zeros, the lists can only be equal if applying writes all 24 rows of the
    // record and leaves every other row alone.
    auto restored = fullRows();
    bank.applyArrangement (record, restored);
    EXPECT_EQ (restored, values);

    // Applied to an empty list: the 16 programs, then rows 2304 to 2311, in that order.
    juce::Array<int> empty;
    // The list grows here because set() appends beyond the end, so the positions show the order of
    // writing and not the row numbers.
    bank.applyArrangement (record, empty);
    ASSERT_EQ (empty.size(), 24);
    EXPECT_EQ (empty[0], 65535);
    EXPECT_EQ (empty[15], 8015);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (empty[16 + k], globals[k]);
}

TEST (Arrangement, ReservedBytesFollowTheLastAppliedRecord)
{
    PlugBank bank;
    bank.buildDefaultBank();
    // Bytes 150 and 299 lie in the reserved part, from byte 67 on, which no parameter row carries.
    // They can reach a later capture only through the record that was applied last.
    juce::MemoryBlock odd (300, true);
    static_cast<juce::uint8*> (odd.getData())[150] = 0x99;
    static_cast<juce::uint8*> (odd.getData())[299] = 0x77;
    auto values = fullRows();
    bank.applyArrangement (odd, values);

    juce::MemoryBlock captured;
    // Index 0 would supply the reserved bytes if nothing had been applied before; here the applied
    // record takes precedence.
    bank.captureArrangement (captured, values, "Next", 0);
    const auto bytes = toBytes (captured);
    EXPECT_EQ (bytes[150], 0x99);
    EXPECT_EQ (bytes[299], 0x77);
    EXPECT_EQ (bytes[69], 0x00);                                                     // not from bank record 0
    EXPECT_EQ (toBytes (bank.getRecord (0)), toBytes (PlugBank::defaultRecord (0))); // bank unchanged

    // A short record applies as if padded with zeros.
    juce::MemoryBlock shortRecord (30, true);
    // Bytes 24 and 25 are channel 1's program, high byte first, so 0 and 9 give 9. The 30 bytes
    // end after channel 3, and the other fields come from the padding.
    static_cast<juce::uint8*> (shortRecord.getData())[25] = 9;
    bank.applyArrangement (shortRecord, values);
    EXPECT_EQ (values[AutomationParamTable::programRow (0)], 9);
    EXPECT_EQ (values[27], 0);
    EXPECT_EQ (bank.current.getSize(), 300u);
}

class ArrangementPrograms : public ::testing::Test
{
protected:
    // The fixture builds this before the test body and destroys it after, so a processor local to
    // the body lives entirely within its lifetime.
    TempHome home;
};

TEST_F (ArrangementPrograms, EveryProgramAppliesAndSendsItsRecord)
{
    ToviraAudioProcessor processor;
    // A reference, so each check below reads the rows as the latest program change left them.
    auto& values = processor.engine.paramValue;
    values.set (AutomationParamTable::RowRfuMulti, 77);
    countArrangementSent (processor);

    for (int index = 0; index < 64; ++index)
    {
        SCOPED_TRACE (index);
        const auto record = toBytes (processor.engine.plugBank.getRecord (index));
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), index);
        // The expected value is rebuilt from the record's two bytes, high byte first: 2 and 9 give
        // 2 * 256 + 9 = 521.
        for (int ch = 0; ch < 16; ++ch)
            EXPECT_EQ (values[AutomationParamTable::programRow (ch)],
                       record[(size_t) (24 + 2 * ch)] * 256 + record[(size_t) (25 + 2 * ch)]);
        // Named records play in mode 1; the blank ones have no mode, which counts as mode 1.
        EXPECT_EQ (values[AutomationParamTable::RowPlayingMode], 1);
        EXPECT_EQ (processor.engine.playingMode, 1);
        // No instrument is linked, so none changes mode and nothing is muted.
        EXPECT_FALSE (processor.engine.modeChangePending.load());
        // Blank records carry values other than zero here, so the rows must move from 0 to 0x7F00
        // and 0x40 when the loop goes from index 2 to 3.
        EXPECT_EQ (values[AutomationParamTable::RowAux2Override], index < 3 ? 0 : 0x7F00);
        EXPECT_EQ (values[AutomationParamTable::RowAux2OverrideMod], index < 3 ? 0 : 0x40);
        // The previous pass emptied the events, so 1 means that this selection posted exactly one.
        EXPECT_EQ (countArrangementSent (processor), 1);
        EXPECT_EQ (toBytes (processor.engine.plugBank.current), record);
        EXPECT_EQ (processor.getProgramName (index).length(), 24);
    }

    // Out of range: nothing changes.
    processor.setCurrentProgram (64);
    processor.setCurrentProgram (-1);
    // 63 is the last program the loop selected.
    EXPECT_EQ (processor.getCurrentProgram(), 63);
    EXPECT_EQ (countArrangementSent (processor), 0);
    EXPECT_EQ (processor.getProgramName (64), "");
}

TEST_F (ArrangementPrograms, MultiModeArrangementAppliesTheMultiRow)
{
    ToviraAudioProcessor processor;
    auto record = processor.engine.plugBank.getRecord (5);
    auto* bytes = static_cast<juce::uint8*> (record.getData());
    bytes[56] = 0x02;
    bytes[57] = 0x05; // multi 517
    bytes[58] = 2;
    processor.engine.plugBank.setRecord (5, record);

    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.engine.paramValue[AutomationParamTable::RowPlayingMode], 2);
    EXPECT_EQ (processor.engine.playingMode, 2);
    EXPECT_EQ (processor.engine.paramValue[AutomationParamTable::RowRfuMulti], 517);

    // A mode beyond 1 and 2 is held to the nearest of them: the row shows the mode sent.
    bytes[58] = 7;
    processor.engine.plugBank.setRecord (6, record);
    // Program 1 first brings the mode back to 1. Otherwise the 2 expected below could be left over
    // from program 5 and would not prove that 7 was limited to 2.
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.engine.playingMode, 1);
    processor.setCurrentProgram (6);
    EXPECT_EQ (processor.engine.paramValue[AutomationParamTable::RowPlayingMode], 2);
    EXPECT_EQ (processor.engine.playingMode, 2);
}

TEST_F (ArrangementPrograms, RenamingMakesTheProgramCurrentWithoutApplyingIt)
{
    ToviraAudioProcessor processor;
    processor.setCurrentProgram (0);
    countArrangementSent (processor);
    // A copy and not a reference, so the comparison after the rename can reveal a changed row.
    const auto before = processor.engine.paramValue;

    processor.changeProgramName (2, "Jazz Trio");
    EXPECT_EQ (processor.getProgramName (2), "Jazz Trio" + juce::String::repeatedString (" ", 15));
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (processor.engine.paramValue, before);
    EXPECT_EQ (countArrangementSent (processor), 0);

    // An index outside the bank must not move the current program either.
    processor.changeProgramName (99, "Nowhere");
    EXPECT_EQ (processor.getCurrentProgram(), 2);
}
