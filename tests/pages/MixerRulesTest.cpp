// The MIXER page's rules: where the strips sit, how a channel's program reads on its button and
// label, which rows show where, and what a control's word asks of the processor.

#include "pages/MixerRules.h"
#include "engine/EngineTypes.h"
#include "engine/MidiCntrState.h"

#include <gtest/gtest.h>

using namespace MixerRules;

TEST (MixerLayout, TheRowOfStripsIsCentredOnceThePageIsWideEnoughForIt)
{
    const struct
    {
        // The margins follow half of the width less 974, rounded down and not below 0: 975 leaves
        // 1 and gives 0, 976 gives 1, and 1201 leaves 227 and gives 113.
        int width, margin;
    } cases[] = { { 420, 0 }, { 972, 0 }, { 973, 0 }, { 975, 0 }, { 976, 1 }, { 996, 11 }, { 1201, 113 } };
    for (auto c : cases)
        EXPECT_EQ (leftMarginFor (c.width), c.margin) << "page width " << c.width;
}

TEST (MixerProgramText, TheNumberLineHasAtLeastFourDigits)
{
    // Shorter numbers are filled with zeros from the left. Four is a minimum and not a limit, so
    // 16383 keeps all five digits.
    EXPECT_EQ (programNumberText (1), "0001");
    EXPECT_EQ (programNumberText (0), "0000");
    EXPECT_EQ (programNumberText (42), "0042");
    EXPECT_EQ (programNumberText (8191), "8191");
    EXPECT_EQ (programNumberText (16383), "16383");
}

TEST (MixerProgramText, NamesBreakAtTheFirstSpaceUnlessTheFirstWordIsShort)
{
    const struct
    {
        // The space at the break is dropped and all others stay. " Leading space" has its first
        // space at 0, which would leave an empty line, so it breaks at the second one and keeps
        // the leading space. When there is no second space, the first one is used even if a line
        // comes out empty.
        const char* name;
        const char* line1;
        const char* line2;
    } cases[] = {
        { "Standard Grand", "Standard", "Grand" },
        { "", "", "" },
        { "Soft Pad!", "Soft Pad!", "" }, // nine characters stay together
        { "NoSpacesAtAllInThisName", "NoSpacesAtAllInThisName", "" },
        { "EP Rhodes Mk1", "EP Rhodes", "Mk1" }, // first word short: break at the second space
        { "Ab Cdefg Hijk", "Ab Cdefg", "Hijk" }, // 14 characters, spaces at 2 and 8
        { "Big Strings", "Big", "Strings" },     // short first word, no second space
        { " Leadingspace", "", "Leadingspace" }, // a space at 0 and no second one
        { " Leading space", " Leading", "space" },
        { "Brass              ", "Brass", "             " }, // trailing spaces kept
    };
    for (auto c : cases)
    {
        auto lines = splitProgramName (c.name);
        EXPECT_EQ (lines.line1, juce::String (c.line1)) << c.name;
        EXPECT_EQ (lines.line2, juce::String (c.line2)) << c.name;
    }
}

TEST (MixerProgramText, TheLabelReadsTheNameBytesAndTheSignedCategoryByte)
{
    // The array starts as zeros, which matters because the copy below brings no terminator: the
    // zero after the eleventh letter is what ends the name.
    juce::uint8 bytes[40] {};
    std::memcpy (bytes, "Grand Piano", 11); // eleven characters, then zeros up to byte 19
    bytes[20] = 'X';                        // beyond the name
    bytes[30] = 5;
    auto label = programLabelOf (bytes, sizeof (bytes));
    EXPECT_EQ (label.name, "Grand Piano");
    EXPECT_EQ (label.categoryCode, 5);

    // Places 3 and 4 held the "nd" of "Grand". Both ends of the upper half, 0x80 and 0xff, are
    // tried, and without them the name closes up to "Gra Piano".
    bytes[3] = 0x80;
    bytes[4] = 0xff;
    // Read as a signed byte, 0xfe is 254 - 256 = -2.
    bytes[30] = 0xfe;
    label = programLabelOf (bytes, sizeof (bytes));
    EXPECT_EQ (label.name, "Gra Piano") << "bytes of 128 and more are dropped without a stand-in";
    EXPECT_EQ (label.categoryCode, -2);

    // With 30 bytes the last index is 29, so the category byte lies just past the end and must not
    // be read.
    EXPECT_EQ (programLabelOf (bytes, 30).categoryCode, 0) << "a copy without byte 30 has category 0";
    // The size also limits the name: ten bytes, less the two dropped ones, leave the eight
    // characters of "Gra Pian".
    EXPECT_EQ (programLabelOf (bytes, 10).name, "Gra Pian");
    // A size of 0 must keep the function from reading through the null pointer.
    EXPECT_EQ (programLabelOf (nullptr, 0).name, "");
}

TEST (MixerRows, EachRowShowsWhereItBelongs)
{
    AutomationParamTable table;
    // The routing asks the table what a row is, so the table has to be filled before the first
    // lookup.
    table.buildAutomationParameters();
    const struct
    {
        int row;
        RowRoute route;
    } cases[] = {
        { AutomationParamTable::programRow (4), RowRoute::channelStrip },
        { AutomationParamTable::mixerRow (4, AutomationParamTable::MixerPan), RowRoute::controlText },
        { AutomationParamTable::mixerRow (15, AutomationParamTable::MixerInsertChain), RowRoute::controlText },
        { AutomationParamTable::mixerRow (2, AutomationParamTable::MixerSolo), RowRoute::nothing },
        { AutomationParamTable::mixerRow (2, AutomationParamTable::MixerMute), RowRoute::nothing },
        { AutomationParamTable::programBankRow (2), RowRoute::nothing },
        { AutomationParamTable::programNumberRow (2), RowRoute::nothing },
        { AutomationParamTable::controllerRow (0, 11), RowRoute::nothing }, // number 11 of a controller row
        { AutomationParamTable::RowPlayingMode, RowRoute::nothing },
        { -1, RowRoute::nothing },
        { 99999, RowRoute::nothing },
    };
    // The last two cases lie below and above the table and must be answered without indexing into
    // it.
    for (auto c : cases)
        EXPECT_EQ (routeOf (table, c.row), c.route) << "row " << c.row;
}

TEST (MixerWords, DragsStepsAndToggleClicksSetTheRowAndFxBoxesAlsoAskForTheChooser)
{
    using K = UiEventKind::Code;
    const struct
    {
        const char* what;
        int kind, k, channel, value;
        // A mixer row is 16 * channel + k: pan on channel 2 is 2 * 16 + 9 = 41, and the insert
        // chain on channel 15 is 240. The slot equals k for the FX boxes and is -1 otherwise. The
        // pointer over box 6 names the slot but sets no row, since hovering must not change a
        // value.
        int row, fxSlot;
    } cases[] = {
        { "pan drag", K::ValueChanged, 9, 2, -20, 41, -1 },
        { "wheel on aux 1 chain", K::ValueCommitted, 3, 5, 8, 83, 3 },
        { "FX alloc click", K::SwitchToggled, 2, 0, 1, 2, -1 },
        { "insert chain wheel", K::ValueCommitted, 0, 15, 12, 240, 0 },
        { "pointer over an FX box", K::PointerEntered, 6, 1, 0, -1, 6 },
        { "menu request", K::ValueMenuRequested, 10, 1, 0, -1, -1 },
        { "a row without a control", K::ValueCommitted, 12, 1, 1, -1, -1 },
    };
    for (auto c : cases)
    {
        // The whole case travels packed in one word, so the -20 of the pan drag also checks that a
        // negative value survives packing and unpacking.
        auto action = actionFor (UiEventWord::make (c.kind, c.k, ParamNameKind::Mixer, c.channel, c.value));
        EXPECT_EQ (action.row, c.row) << c.what;
        // Without a row there is nothing to set, so the value is left open. The channel is
        // expected in every case, because a request for the chooser needs it even when no row is
        // set.
        if (action.row >= 0)
        {
            EXPECT_EQ (action.value, c.value) << c.what;
        }
        EXPECT_EQ (action.fxChainSlot, c.fxSlot) << c.what;
        EXPECT_EQ (action.channel, c.channel) << c.what;
    }
}
