/*
 * Checks the rules behind the channel program page against a small crafted store, without building
 * the page itself. A program is put on a channel of a headless engine, the bridge hands over the
 * controllers its table assigns, and the rules turn them into a list of controls whose rows,
 * places and styles are compared. The program display reads the store directly, and the chooser's
 * filters need no engine.
 */
#include "pages/ProgramPageRules.h"

#include "pages/ProgramPageFixture.h"
#include "support/BridgeOverEngine.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

using namespace ProgramPageFixture;
namespace Rules = ProgramPageRules;

namespace
{
// Google Test builds a new fixture for each test, so a store replaced in one test does not reach
// the next. The members are initialised before the constructor's body runs, which is why the body
// can already load the store through engine().
class ProgramPageRulesTest : public ::testing::Test
{
protected:
    ProgramPageRulesTest() { loadCraftedStore (engine()); }

    // Replaces the whole store and leaves every channel on unusedNumber, so a test has to call
    // select() afterwards, not before.
    void useStore (std::vector<Gen::Record> records) { loadPrograms (engine(), std::move (records)); }

    MidiCntrState& engine() { return *rig.engine; }
    EditorBridge& bridge() { return door.bridge; }

    /** Puts a program on a channel as the editor does, which also reads its structure. */
    void select (int program, int channel) { engine().selectChannelProgram (program, channel); }

    // Must stay declared before door, whose initialiser dereferences rig.engine.
    HeadlessEngine rig { false };
    BridgeOverEngine door { *rig.engine };
};
} // namespace

TEST_F (ProgramPageRulesTest, TheDisplayReadsEachKindOfProgram)
{
    // Channels count from 0 but are shown from 1, so 15 reads "Ch. 16". The record too short for
    // its category still gives its name, with category and sub category 0; a missing record gives
    // an empty name as well.
    const struct
    {
        const char* name;
        int program, channel;
        int category, sub;
        const char* programName;
        const char* categoryName;
        const char* channelText;
        const char* architecture;
    } cases[] = {
        { "factory synth", Numbers::synth, 0, 1, 2, "Grand Piano", "PIANO", "Ch. 1", "ZEMA" },
        { "FM on the last channel", Numbers::fm, 15, 14, 1, "FM Bells", "FM", "Ch. 16", "ZEMA" },
        { "first user number", Numbers::user, 3, 7, 2, "User Lead", "SYNTH", "Ch. 4", "ZEMA" },
        { "user FM", Numbers::userFm, 1, 14, 0, "User FM", "FM", "Ch. 2", "ZEMA" },
        { "organ", Numbers::organ, 2, 4, 1, "Tonewheel", "ORGAN", "Ch. 3", "TW5" },
        { "record under 50 bytes", Numbers::shortRecord, 0, 0, 0, "Stub", "-----------", "Ch. 1", "ZEMA" },
        { "no record at all", unusedNumber, 0, 0, 0, "", "-----------", "Ch. 1", "ZEMA" },
    };
    for (const auto& c : cases)
    {
        const auto d = Rules::describeProgram (engine().objectSet.programBank.store, c.channel, c.program);
        EXPECT_EQ (d.number, c.program) << c.name;
        EXPECT_EQ (d.category, c.category) << c.name;
        EXPECT_EQ (d.subCategory, c.sub) << c.name;
        EXPECT_EQ (d.name.trimEnd(), juce::String (c.programName)) << c.name;
        EXPECT_EQ (d.categoryName, juce::String (c.categoryName)) << c.name;
        EXPECT_EQ (d.channelText, juce::String (c.channelText)) << c.name;
        EXPECT_EQ (d.architecture, juce::String (c.architecture)) << c.name;
        EXPECT_EQ (d.organ, juce::String (c.architecture) == "TW5") << c.name;
    }
}

TEST_F (ProgramPageRulesTest, ASynthPanelBindsTheChannelsRowsAndPlacesAssignedControllersOnTheGrid)
{
    // Has to come before buildQuickControls, because the assigned controllers come from the
    // structure read here.
    select (Numbers::synth, 2);
    const auto panel = Rules::buildQuickControls (engine(), bridge().assignedControls (Channel::fromIndex (2)), false);
    ASSERT_EQ (panel.controls.size(), 12u); // seven mixer controls and five controllers

    // Mixer rows lie 16 to a channel: on channel index 2, Level is 2 * 16 + 10 = 42, Pan 2 * 16 +
    // 9 = 41 and Insert 2 * 16 + 0 = 32.
    const auto& level = panel.controls[0];
    EXPECT_EQ (level.label, "Level");
    EXPECT_EQ (level.row, 42);
    EXPECT_EQ (level.nameKind, 15);
    EXPECT_EQ (level.style, 4);
    EXPECT_EQ (panel.controls[1].label, "Pan");
    EXPECT_EQ (panel.controls[1].row, 41);
    EXPECT_TRUE (panel.controls[1].knobLit);
    EXPECT_EQ (panel.controls[2].row, 32) << "Insert";
    EXPECT_EQ (panel.controls[2].style, 0);

    // The program's own controllers follow the seven mixer controls in table order. Their rows
    // start at 256 with 128 to a channel: 256 + 2 * 128 + 74 = 586.
    const auto& first = panel.controls[7];
    EXPECT_EQ (first.row, 586) << "controller 74 of channel 2";
    EXPECT_EQ (juce::Rectangle<int> (first.x, first.y, first.width, first.height),
               juce::Rectangle<int> (20, 230, 74, 80));
    EXPECT_EQ (first.nameKind, 17);
    EXPECT_EQ (first.label, "P74");
    EXPECT_TRUE (first.reportsPointer);

    // Controller 64 takes the switch style 13 and is lower than a knob, yet fills a normal grid
    // place: 20 + 88 = 108.
    const auto& sustain = panel.controls[8];
    EXPECT_EQ (sustain.row, 256 + 2 * 128 + 64);
    EXPECT_EQ (sustain.style, 13);
    EXPECT_EQ (sustain.height, 50);
    EXPECT_EQ (sustain.x, 108);

    EXPECT_EQ (panel.controls[9].row, 256 + 2 * 128 + 12) << "a drawbar controller is a plain knob on a synth";
    EXPECT_EQ (panel.controls[9].style, 3);
    EXPECT_EQ (panel.controls[10].row, 256 + 2 * 128 + 3);
    EXPECT_EQ (panel.controls[11].row, 256 + 2 * 128 + 6);
}

TEST_F (ProgramPageRulesTest, TheGridHoldsFortyThreeControllersAndDropsTheRest)
{
    // Both counts give 7 + 43 = 50 controls. The last one is controller 53 on row 309 each time,
    // so with 44 it is the last of the table, 54, that is dropped. Its place fits eleven columns:
    // index 42 is row 3, column 9, and 230 + 3 * 90 = 500.
    for (int count : { 43, 44 })
    {
        auto records = craftedRecords();
        records.push_back ({ 20, Gen::makeProgram (program ("Many", 7, 0, plainControllers (count))) });
        useStore (records);
        select (20, 0);
        const auto panel =
            Rules::buildQuickControls (engine(), bridge().assignedControls (Channel::fromIndex (0)), false);
        ASSERT_EQ (panel.controls.size(), 50u) << count;
        const auto& last = panel.controls.back();
        EXPECT_EQ (juce::Point<int> (last.x, last.y), juce::Point<int> (20 + 88 * 9, 500)) << count;
        EXPECT_EQ (last.row, 256 + plainControllers (43).back()) << count;
    }
}

TEST_F (ProgramPageRulesTest, AnOrganPanelHasDrawbarsSwitchesAndTwentyFiveFurtherControllers)
{
    auto records = craftedRecords();
    // 26 plain controllers are one more than the panel takes. After the insertion below,
    // controllers[1] is 1, controllers[25] is 35 and controllers[26], which is 36, finds no place.
    auto controllers = plainControllers (26);
    controllers.insert (controllers.begin(), 12); // a drawbar's own controller: no second control
    records.push_back ({ 21, Gen::makeProgram (program ("Big Organ", 4, 1, controllers, true)) });
    useStore (records);
    select (21, 5);

    const auto panel = Rules::buildQuickControls (engine(), bridge().assignedControls (Channel::fromIndex (5)), true);
    // 7 mixer controls, 9 drawbars, 9 switches and 25 further controllers. The drawbars and
    // switches are all present although the program assigns just one of their controllers, 12.
    ASSERT_EQ (panel.controls.size(), 50u);
    EXPECT_EQ (panel.firstSwitchControl, 16);
    EXPECT_EQ (panel.controls[0].row, 5 * 16 + 10);
    EXPECT_EQ (juce::Point<int> (panel.controls[0].x, panel.controls[0].y), juce::Point<int> (10, 200));

    const char* handles[] = { "drawbar_brown.png", "drawbar_brown.png", "drawbar_white.png",
                              "drawbar_white.png", "drawbar_black.png", "drawbar_white.png",
                              "drawbar_black.png", "drawbar_black.png", "drawbar_white.png" };
    const int drawbarControllers[] = { 12, 13, 22, 23, 24, 25, 26, 27, 28 };
    for (int i = 0; i < 9; ++i)
    {
        const auto& bar = panel.controls[(size_t) (7 + i)];
        EXPECT_EQ (bar.style, 77);
        EXPECT_EQ (bar.row, 256 + 5 * 128 + drawbarControllers[i]);
        EXPECT_EQ (juce::Rectangle<int> (bar.x, bar.y, bar.width, bar.height),
                   juce::Rectangle<int> (360 + 66 * i, 212, 35, 178));
        EXPECT_STREQ (bar.handleImage, handles[i]);
    }
    const int switchControllers[] = { 80, 81, 82, 83, 85, 86, 87, 89, 90 };
    for (int i = 0; i < 9; ++i)
    {
        // Switches follow the drawbars at index 7 + 9 = 16, one above each drawbar at the same 66
        // pixel step.
        const auto& sw = panel.controls[(size_t) (16 + i)];
        EXPECT_EQ (sw.style, 13);
        EXPECT_EQ (sw.switchColourMode, 1);
        EXPECT_EQ (sw.row, 256 + 5 * 128 + switchControllers[i]);
        EXPECT_EQ (juce::Point<int> (sw.x, sw.y), juce::Point<int> (350 + 66 * i, 130));
    }

    // Controller 12 is skipped; the first 25 plain ones fill positions 25 to 49.
    EXPECT_EQ (panel.controls[25].row, 256 + 5 * 128 + controllers[1]);
    EXPECT_EQ (juce::Point<int> (panel.controls[25].x, panel.controls[25].y), juce::Point<int> (372, 36));
    EXPECT_EQ (juce::Point<int> (panel.controls[31].x, panel.controls[31].y), juce::Point<int> (312, 416));
    // Index 49 is 18 places after index 31; with seven to a row that is two rows down, column 4.
    EXPECT_EQ (juce::Point<int> (panel.controls[49].x, panel.controls[49].y), juce::Point<int> (312 + 92 * 4, 588));
    EXPECT_EQ (panel.controls[49].row, 256 + 5 * 128 + controllers[25]);
}

TEST_F (ProgramPageRulesTest, AssignedControllersComeByKindOneFourTwoThree)
{
    auto s = program ("Blocks", 7, 0, {});
    // The sub systems are mixed on purpose, so table order cannot pass for the expected order.
    // Kind 1 gives 10 and 11, kind 4 (sub system 3) gives 30, kind 2 (sub system 4) gives 40 and
    // kind 3 (sub system 2) gives 20.
    const struct
    {
        int subSystem, controller;
    } rows[] = { { 2, 20 }, { 1, 10 }, { 3, 30 }, { 4, 40 }, { 1, 11 } };
    int id = 28;
    for (auto r : rows)
    {
        s.names.push_back ({ id, 0, "x" });
        s.vpt.push_back ({ r.subSystem, r.subSystem == 1 ? id : 60, 1, r.controller });
        ++id;
    }
    auto records = craftedRecords();
    records.push_back ({ 22, Gen::makeProgram (s) });
    useStore (records);
    select (22, 4);
    // Kind k is the structure's block k - 1; the blocks hold sub systems 1, 4, 2 and 3.
    EXPECT_EQ (Rules::assignedControllers (bridge().structureTables(), 4), juce::Array<int> ({ 10, 11, 30, 40, 20 }));
    // Channel indices end at 15, so 16 yields an empty list.
    EXPECT_TRUE (Rules::assignedControllers (bridge().structureTables(), 16).isEmpty());
}

// A plain TEST needs a suite name other than the fixture's, since Google Test does not let TEST
// and TEST_F share one.
TEST (ProgramPageRules, ChooserButtonsAskForTheirFilters)
{
    // Reused by the calls below, so its fields mean something only after a call that returned
    // true. Category buttons carry the category plus 100: 114 asks for 14.
    Rules::FilterChoice f;
    ASSERT_TRUE (Rules::filterForBankButton (0, f));
    EXPECT_EQ (f.mode, 1);
    EXPECT_EQ (f.argument, 0);
    ASSERT_TRUE (Rules::filterForBankButton (1, f));
    EXPECT_EQ (f.argument, 1);
    ASSERT_TRUE (Rules::filterForBankButton (200, f));
    EXPECT_EQ (f.mode, 4);
    EXPECT_FALSE (Rules::filterForBankButton (150, f));
    EXPECT_EQ (Rules::filterForCategoryButton (114).mode, 2);
    EXPECT_EQ (Rules::filterForCategoryButton (114).argument, 14);
}
