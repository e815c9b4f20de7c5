/*
 * Checks the table that AutomationParamTable builds for host parameters: its size, the contents of
 * chosen rows, the repetition across channels, the names derived from codes, and value reads and
 * writes. Rows lie in three blocks: 16 mixer rows for each of 16 channels (0 to 255), 128
 * controller rows for each channel (256 to 2303), then ten global rows (2304 to 2313). Tests that
 * only read share one table built on first use. Tests that write build their own, because a change
 * to the shared one would carry into later tests.
 */
#include "parameters/AutomationParamTable.h"
#include "parameters/ValueTexts.h"

#include <gtest/gtest.h>

namespace
{
// Holds no per-test state, since gtest makes a new fixture object for each test and the table
// lives in a static instead.
struct BuiltTable : ::testing::Test
{
    // Returns a non-const reference to the one shared table, so callers must leave its contents
    // alone; RebuildingGivesTheSameTable uses it as the untouched reference.
    static AutomationParamTable& table()
    {
        // The lambda runs once, on the first call, so the build is done before any test sees the
        // table.
        static AutomationParamTable built = []
        {
            AutomationParamTable t;
            t.buildAutomationParameters();
            return t;
        }();
        return built;
    }
};

// Expected columns for one row. The initialisers are positional, so the field order here must
// match every entry in rowCases.
struct RowCase
{
    // Label shown when a check fails; it is not compared with the table.
    const char* what;
    int row;
    // Position within the row's own block, so it restarts: row 16 is number 0 of the second
    // channel, and row 2304 is number 0 of the globals.
    int number;
    // Decimal digits kept as text, or empty for controller rows. Several rows may share a code, as
    // "216" does for three mixer rows of a channel.
    const char* code;
    int kind;
    int target;
    int nameKind;
    // Zero-based, so "ch16" is 15. Global rows hold 0.
    int channel;
    int min;
    int max;
    // Value straight after the build. It need not lie within min and max: the Program rows start
    // at 0 with a minimum of 1.
    int value;
    int format;
    int flag;
};

// One row of every kind, on several channels, with the block joints.
const RowCase rowCases[] = {
    { "ch1 insert chain", 0, 0, "216", ParamKind::InsertChain, 84, ParamNameKind::Mixer, 0, 0, 8192, 0, 2200, 1 },
    { "ch1 insert out", 1, 1, "201", ParamKind::MixerParam, 83, ParamNameKind::Mixer, 0, 0, 1, 0, 778, 1 },
    { "ch1 fx alloc", 2, 2, "202", ParamKind::MixerParam, 100, ParamNameKind::Mixer, 0, 0, 1, 0, 778, 1 },
    { "ch1 aux1 chain", 3, 3, "216", ParamKind::Aux1Chain, 96, ParamNameKind::Mixer, 0, 0, 8192, 0, 2200, 1 },
    { "ch1 aux1 level", 4, 4, "204", ParamKind::MixerParam, 86, ParamNameKind::Mixer, 0, 0, 100, 0, 782, 1 },
    { "ch1 aux1 out", 5, 5, "205", ParamKind::MixerParam, 95, ParamNameKind::Mixer, 0, 0, 1, 0, 778, 1 },
    { "ch1 aux2 chain", 6, 6, "216", ParamKind::Aux2Chain, 108, ParamNameKind::Mixer, 0, 0, 8192, 0, 2200, 1 },
    { "ch1 aux2 level", 7, 7, "207", ParamKind::MixerParam, 87, ParamNameKind::Mixer, 0, 0, 120, 0, 118, 1 },
    { "ch1 aux2 out", 8, 8, "208", ParamKind::MixerParam, 187, ParamNameKind::Mixer, 0, 0, 1, 0, 778, 1 },
    { "ch1 pan", 9, 9, "209", ParamKind::MixerParam, 58, ParamNameKind::Mixer, 0, -64, 64, 0, 107, 1 },
    { "ch1 level", 10, 10, "210", ParamKind::MixerParam, 55, ParamNameKind::Mixer, 0, -96, 24, 0, 108, 1 },
    { "ch1 program below its minimum", 11, 11, "211", ParamKind::Program, 0, ParamNameKind::Mixer, 0, 1, 8191, 0, 2100,
      1 },
    { "ch1 solo", 12, 12, "212", ParamKind::MixerSwitch, 0, ParamNameKind::Mixer, 0, 0, 1, 0, 778, 1 },
    { "ch1 mute", 13, 13, "213", ParamKind::MixerSwitch, 0, ParamNameKind::Mixer, 0, 0, 1, 0, 778, 1 },
    { "ch1 program bank", 14, 14, "215", ParamKind::ProgramBank, 0, ParamNameKind::Mixer, 0, 0, 63, 0, 744, 1 },
    { "ch1 program no", 15, 15, "217", ParamKind::ProgramNumber, 0, ParamNameKind::Mixer, 0, 0, 127, 0, 2102, 1 },
    { "ch2 insert chain", 16, 0, "216", ParamKind::InsertChain, 84, ParamNameKind::Mixer, 1, 0, 8192, 0, 2200, 1 },
    { "ch16 program", 16 * 15 + 11, 11, "211", ParamKind::Program, 0, ParamNameKind::Mixer, 15, 1, 8191, 0, 2100, 1 },
    { "ch16 program no", 255, 15, "217", ParamKind::ProgramNumber, 0, ParamNameKind::Mixer, 15, 0, 127, 0, 2102, 1 },
    { "ch1 cc0", 256, 0, "", ParamKind::Controller, 0, ParamNameKind::Controller, 0, 0, 127, 0, 0, 0 },
    { "ch1 cc12 drawbar", 268, 12, "", ParamKind::Controller, 12, ParamNameKind::Controller, 0, 0, 127, 0, 0, 1 },
    { "ch1 cc14 panel but not flagged", 270, 14, "", ParamKind::Controller, 14, ParamNameKind::Controller, 0, 0, 127, 0,
      0, 0 },
    { "ch1 cc28 drawbar", 284, 28, "", ParamKind::Controller, 28, ParamNameKind::Controller, 0, 0, 127, 0, 0, 1 },
    { "ch1 cc29", 285, 29, "", ParamKind::Controller, 29, ParamNameKind::Controller, 0, 0, 127, 0, 0, 0 },
    { "ch2 cc32", 256 + 128 + 32, 32, "", ParamKind::Controller, 32, ParamNameKind::Controller, 1, 0, 127, 0, 0, 0 },
    { "ch7 cc13 drawbar", 256 + 6 * 128 + 13, 13, "", ParamKind::Controller, 13, ParamNameKind::Controller, 6, 0, 127,
      0, 0, 1 },
    { "ch16 cc127", 2303, 127, "", ParamKind::Controller, 127, ParamNameKind::Controller, 15, 0, 127, 0, 0, 0 },
    { "rfu multi", 2304, 0, "410", ParamKind::MultiReserved, 84, ParamNameKind::Global, 0, 1, 8191, 1, 2800, 1 },
    { "playing mode", 2305, 1, "400", ParamKind::PlayingMode, 84, ParamNameKind::Global, 0, 1, 2, 1, 400, 1 },
    { "aux1 override", 2306, 2, "402", ParamKind::Aux1Override, 84, ParamNameKind::Global, 0, 0, 65535, 1, 2200, 1 },
    { "aux1 override on", 2307, 3, "403", ParamKind::Aux1OverrideOn, 84, ParamNameKind::Global, 0, 0, 1, 0, 778, 1 },
    { "aux1 override mod", 2308, 4, "404", ParamKind::Aux1OverrideMod, 84, ParamNameKind::Global, 0, 0, 255, 0, 0, 1 },
    { "aux2 override", 2309, 5, "405", ParamKind::Aux2Override, 84, ParamNameKind::Global, 0, 0, 65535, 1, 2200, 1 },
    { "aux2 override on", 2310, 6, "406", ParamKind::Aux2OverrideOn, 84, ParamNameKind::Global, 0, 0, 1, 0, 778, 1 },
    { "aux2 override mod", 2311, 7, "407", ParamKind::Aux2OverrideMod, 84, ParamNameKind::Global, 0, 0, 255, 0, 0, 1 },
    { "multi bank carries 409", 2312, 8, "409", ParamKind::MultiBank, 84, ParamNameKind::Global, 0, 0, 63, 1, 744, 1 },
    { "multi prog carries 408", 2313, 9, "408", ParamKind::MultiProgram, 84, ParamNameKind::Global, 0, 0, 127, 1, 2800,
      1 },
};
} // namespace

// The expected size is 16 * 16 + 16 * 128 + 10 = 2314.
TEST_F (BuiltTable, EveryColumnHasOneEntryPerHostParameter)
{
    auto& t = table();
    // The braced list deduces a single pointer type, so only columns of the same array type can go
    // in it; the text codes need their own check.
    for (auto* column : { &t.paramNumber, &t.paramKind, &t.paramTargetId, &t.paramNameKind, &t.paramChannel,
                          &t.paramMin, &t.paramMax, &t.paramValue, &t.paramFormat })
        EXPECT_EQ (column->size(), 2314);
    EXPECT_EQ (t.paramCode.size(), 2314);
    EXPECT_EQ (t.paramFlag.size(), 2314);

    // The comparison is strict, so max - min is never zero for any row.
    for (int row = 0; row < 2314; ++row)
        EXPECT_LT (t.paramMin[row], t.paramMax[row]) << "row " << row;

    // Reads beyond a column's end give 0 and an empty code.
    EXPECT_EQ (AutomationParamTable::entryOf (t.paramValue, 2314), 0);
    EXPECT_EQ (AutomationParamTable::entryOf (t.paramFormat, -1), 0);
    EXPECT_TRUE (t.codeOf (5000).isEmpty());
}

TEST_F (BuiltTable, RowsOfEveryKindHoldTheirColumns)
{
    const auto& t = table();
    for (const auto& c : rowCases)
    {
        // All cases run through the same expectations, so the label is what tells which row
        // failed.
        SCOPED_TRACE (c.what);
        EXPECT_EQ (t.paramNumber[c.row], c.number);
        EXPECT_EQ (t.paramCode[c.row], juce::String (c.code));
        EXPECT_EQ (t.paramKind[c.row], c.kind);
        EXPECT_EQ (t.paramTargetId[c.row], c.target);
        EXPECT_EQ (t.paramNameKind[c.row], c.nameKind);
        EXPECT_EQ (t.paramChannel[c.row], c.channel);
        EXPECT_EQ (t.paramMin[c.row], c.min);
        EXPECT_EQ (t.paramMax[c.row], c.max);
        EXPECT_EQ (t.paramValue[c.row], c.value);
        EXPECT_EQ (t.paramFormat[c.row], c.format);
        EXPECT_EQ ((int) t.paramFlag[c.row], c.flag);
    }
}

TEST_F (BuiltTable, EveryChannelRepeatsTheMixerAndControllerRows)
{
    const auto& t = table();
    for (int channel = 1; channel < 16; ++channel)
    {
        for (int k = 0; k < 16; ++k)
        {
            // Channel 0 occupies rows 0 to 15, so k itself is the reference row. For channel 15
            // and k 11 the row is 15 * 16 + 11 = 251.
            const int row = AutomationParamTable::mixerRow (channel, k);
            EXPECT_EQ (t.paramChannel[row], channel);
            EXPECT_EQ (t.paramCode[row], t.paramCode[k]);
            EXPECT_EQ (t.paramKind[row], t.paramKind[k]);
            EXPECT_EQ (t.paramMin[row], t.paramMin[k]);
            EXPECT_EQ (t.paramMax[row], t.paramMax[k]);
            EXPECT_EQ (t.paramFormat[row], t.paramFormat[k]);
        }
        for (int controller = 0; controller < 128; ++controller)
        {
            // Controller rows follow the 256 mixer rows: channel 6, controller 13 is 256 + 6 * 128
            // + 13 = 1037.
            const int row = AutomationParamTable::controllerRow (channel, controller);
            EXPECT_EQ (t.paramChannel[row], channel);
            EXPECT_EQ (t.paramNumber[row], controller);
            EXPECT_EQ (t.paramTargetId[row], controller);
            EXPECT_EQ (t.paramFlag[row], t.paramFlag[AutomationParamTable::controllerRow (0, controller)]);
        }
    }
}

TEST_F (BuiltTable, ControlPanelRowsAndDrawbarFlags)
{
    const auto& t = table();
    // Subtracting 256 gives the controller number, so 268 is controller 12 and 346 is controller
    // 90. All entries are below 384 and so belong to the first channel. Order counts: 329 comes
    // before 328.
    const int expected[27] = { 268, 269, 278, 279, 280, 281, 282, 283, 284, 327, 329, 328, 335, 270,
                               273, 274, 259, 265, 336, 337, 338, 339, 341, 342, 343, 345, 346 };
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ (t.controlPanelRows[i], expected[i]) << "entry " << i;

    // Only the nine drawbar controllers are flagged, on every channel.
    for (int channel = 0; channel < 16; ++channel)
    {
        // Counted afresh for each channel, so a surplus on one cannot hide a shortfall on another.
        int flagged = 0;
        for (int controller = 0; controller < 128; ++controller)
            flagged += t.paramFlag[AutomationParamTable::controllerRow (channel, controller)];
        EXPECT_EQ (flagged, 9) << "channel " << channel;
    }
}

TEST_F (BuiltTable, HostNamesComeFromTheCodes)
{
    const auto& t = table();
    const char* mixerNames[16] = { "RFU",  "Insert Out",  "FX Alloc",     "RFU",        "Aux 1 Level", "AUX 1 Out",
                                   "RFU",  "Aux 2 Level", "AUX 2 Out",    "Pan",        "Level",       "Program",
                                   "Solo", "Mute",        "Program Bank", "Program No." };
    for (int k = 0; k < 16; ++k)
    {
        juce::String name;
        // The name depends on the code alone, so k 0, 3 and 6, which all carry "216", all give
        // "RFU".
        mixerParamName (name, t.paramCode[k].getIntValue());
        EXPECT_EQ (name, juce::String (mixerNames[k])) << "k " << k;
    }

    const char* globalNames[10] = { "RFU Multi",     "Playing Mode",   "AUX 1 Override",   "AUX 1 Ovr On/Off",
                                    "AUX 1 Ovr Mod", "AUX 2 Override", "AUX 2 Ovr On/Off", "AUX 2 Ovr Mod",
                                    "Multi Bank No", "Multi Prog No" };
    for (int i = 0; i < 10; ++i)
    {
        // Names take two steps: the code selects a text entry, then paramText turns that into the
        // string. Codes do not follow row order here; row 2312 carries 409 and must read "Multi
        // Bank No", while row 2313 carries 408.
        const int code = t.paramCode[2304 + i].getIntValue();
        EXPECT_EQ (paramText (AutomationParamTable::globalNameEntry (code)), juce::String (globalNames[i]))
            << "row " << 2304 + i;
    }
}

TEST_F (BuiltTable, ValueAccessIgnoresRowsOutsideTheTable)
{
    // A private table, because the stores below would otherwise alter the shared one.
    AutomationParamTable t;
    t.buildAutomationParameters();
    // The first row, a row whose minimum is 1, and the last row. The value -77 is below the
    // minimum of all three, so reading it back shows that storing does not clamp to the range.
    for (int row : { 0, 11, 2313 })
    {
        t.storeValue (row, -77);
        EXPECT_EQ (t.currentValue (row), -77);
        EXPECT_EQ (t.paramValue[row], -77);
    }
    // A copy taken after the valid stores, so it already contains the three -77 entries and any
    // later difference comes from the out-of-range rows.
    const auto before = t.paramValue;
    // Just before the start, the first index past the end, and one far beyond it.
    for (int row : { -1, 2314, 1 << 30 })
    {
        t.storeValue (row, 5);
        EXPECT_EQ (t.currentValue (row), 0);
    }
    EXPECT_EQ (t.paramValue, before);
}

TEST_F (BuiltTable, RebuildingGivesTheSameTable)
{
    AutomationParamTable t;
    t.buildAutomationParameters();
    // Row 100 is channel 6, k 4 (6 * 16 + 4), which starts at 0. If the second build kept old
    // values, 55 would remain; if it appended rows, the size would double to 4628.
    t.paramValue.set (100, 55);
    t.buildAutomationParameters();
    EXPECT_EQ (t.paramValue.size(), 2314);
    EXPECT_EQ (t.paramValue, table().paramValue);
    EXPECT_EQ (t.paramCode, table().paramCode);
}
