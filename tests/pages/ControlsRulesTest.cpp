// The CONTROLS page's binding of its 27 controls to controller rows, and where a row's value
// shows for the selected channel and for the others.

#include "pages/ControlsRules.h"
#include "engine/EngineTypes.h"
#include "parameters/AutomationParamTable.h"

#include <gtest/gtest.h>

using namespace ControlsRules;

namespace
{
struct ControlsTable : ::testing::Test
{
    // The table has to be built before any lookup, since both rowOf and placementOf are handed it
    // to resolve rows.
    void SetUp() override { table.buildAutomationParameters(); }
    AutomationParamTable table;
    static int row (int channel, int controller) { return AutomationParamTable::controllerRow (channel, controller); }
};
} // namespace

TEST_F (ControlsTable, EveryEntryBindsItsControllerOnTheChosenChannel)
{
    // Entries form one run across the control types: 0 is a fader, 9 the first knob and 26 the
    // last switch. The second argument picks the channel whose row is returned.
    EXPECT_EQ (rowOf (table, 0, 0), row (0, 12)) << "fader 0 is drawbar controller 12";
    EXPECT_EQ (rowOf (table, 9, 9), row (9, 71)) << "knob 0 is controller 71";
    EXPECT_EQ (rowOf (table, 26, 15), row (15, 90)) << "switch 8 is controller 90";
    // The indices just outside 0 to 26 give -1 instead of a row.
    EXPECT_EQ (rowOf (table, 27, 0), -1);
    EXPECT_EQ (rowOf (table, -1, 0), -1);
}

// The two halves of a placement are independent: entries depend on the selected channel, the strip
// position does not. With channel 3 selected, controller 12 on channel 5 matches no entry, yet
// still lands on strip 5, slot 0.
TEST_F (ControlsTable, AValueShowsOnTheControlsOfTheSelectedChannelAndOnEveryChannelsBars)
{
    const struct
    {
        const char* what;
        int row, selected;
        // Uses the same entry numbers as rowOf; an empty list means that no control of the
        // selected channel shows the row.
        juce::Array<int> entries;
        // Both are -1 when the row has no place on a channel strip, as with the knobs and the
        // switch here.
        int stripChannel, stripSlot;
    } cases[] = {
        { "fader of the selected channel", row (3, 13), 3, { 1 }, 3, 1 },
        { "fader of another channel", row (5, 12), 3, {}, 5, 0 },
        { "knob of the selected channel", row (3, 71), 3, { 9 }, -1, -1 },
        { "knob of another channel", row (4, 71), 3, {}, -1, -1 },
        { "switch 5 of the selected channel", row (0, 85), 0, { 22 }, -1, -1 },
        { "controller 1 is not on the page", row (3, 1), 3, {}, -1, -1 },
        { "a mixer row", AutomationParamTable::mixerRow (3, 9), 3, {}, -1, -1 },
        { "beyond the table", 99999, 0, {}, -1, -1 },
    };
    for (const auto& c : cases)
    {
        auto placement = placementOf (table, c.row, c.selected);
        EXPECT_EQ (placement.entries, c.entries) << c.what;
        EXPECT_EQ (placement.stripChannel, c.stripChannel) << c.what;
        EXPECT_EQ (placement.stripSlot, c.stripSlot) << c.what;
    }
}

TEST (ControlsWords, DragsTogglesAndWheelStepsSetValuesPointerWordsShowTheName)
{
    // A menu request is the one kind listed that neither sets a value nor touches the name, so it
    // must come out as ignore.
    const struct
    {
        int kind;
        WordEffect effect;
    } cases[] = {
        { UiEventKind::ValueChanged, WordEffect::setValue },   { UiEventKind::SwitchToggled, WordEffect::setValue },
        { UiEventKind::ValueCommitted, WordEffect::setValue }, { UiEventKind::PointerEntered, WordEffect::showName },
        { UiEventKind::PointerLeft, WordEffect::clearName },   { UiEventKind::ValueMenuRequested, WordEffect::ignore },
    };
    for (auto c : cases)
        EXPECT_EQ (effectOf (UiEventWord::make (c.kind, 300, 17, 0, 5)), c.effect) << "kind " << c.kind;
}
