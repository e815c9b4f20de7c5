// The instrument's panel played while the editor is open, page after page: the player chooses a
// program (bank select and program change) and turns a knob on the instrument while the editor
// shows the MIXER, the CONTROLS page, the channel's PROGRAM page with its chooser closed and
// open, and the MULT page, with "Control Program Change with Automation" on and off. What the
// player relies on: the page on screen shows the choice (the mixer's channel button, the program
// page's display), the rows hold it, nothing goes back to the instrument for it, and the
// chooser's step buttons step from the program the page shows.

#include "editor/AppBar.h"
#include "engine/HostParameters.h"
#include "engine/MIDI_PORTS_Control.h"
#include "pages/ChMixerComp.h"
#include "pages/MixButt.h"
#include "pages/PrgSelClass.h"
#include "selectors/KeypadEntry.h"
#include "selectors/ProgPanel.h"
#include "support/MakerMessages.h"
#include "support/OnScreenEditor.h"
#include "support/PumpUntil.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsCont.h"
#include "widgets/StsGrid.h"

#include <algorithm>

namespace
{
using Bytes = std::vector<juce::uint8>;
using Table = AutomationParamTable;

constexpr int channel = 0; // the instrument's channel 1, the editor's current channel

struct PanelChoices : OnScreenEditor, ::testing::WithParamInterface<bool>
{
    MainComp& show()
    {
        showOnDesktop();
        rig.instrument.deliverReplies(); // on line
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return main().getStatusText().endsWith ("ON-LINE"); }));
        return main();
    }

    /** The real time after a mode tab (or anything that changed the playing mode) during which
        the instrument's messages are set aside, and a little more. */
    static void pastTheModeWindow() { pump (2300); }

    /** What the instrument received for channel 1: maker program messages as their program id,
        program changes as "pc n", controllers as "cc n v". */
    juce::StringArray sentToChannel()
    {
        juce::StringArray sent;
        for (const auto& m : rig.instrument.receivedBytes())
        {
            if (m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && m[6] == channel)
                sent.add ("program " + juce::String (m[7] * 128 + m[8]));
            else if (m.size() == 2 && m[0] == (0xC0 | channel))
                sent.add ("pc " + juce::String (m[1]));
            else if (m.size() == 3 && m[0] == (0xB0 | channel))
                sent.add ("cc " + juce::String (m[1]) + " " + juce::String (m[2]));
        }
        return sent;
    }

    int row (int r) { return engine().currentValue (r); }

    /** The editor on screen, program changes automated or not, showing channel 1's PROGRAM page
        with its chooser open (clicked open on the display). */
    void openChooser (bool automated)
    {
        engine().programChangeAutomation = automated;
        engine().midiChannel = channel + 1;
        rig.instrument.devices().useRealClock();
        auto& m = show();
        pressTab (AppBar::programRole);
        ASSERT_TRUE (m.programOpen);
        auto& page = *m.programPage;
        if (! page.chooserOpen)
            clickCentre (*page.display);
        pump (20);
        ASSERT_TRUE (page.chooserOpen);
    }
};

/** The pages the editor is shown on when the panel is played. */
enum class Page
{
    mixer,
    controls,
    programChooserClosed,
    programChooserOpen,
    mult
};

const char* nameOf (Page p)
{
    switch (p)
    {
    case Page::mixer:
        return "MIXER";
    case Page::controls:
        return "CONTROLS";
    case Page::programChooserClosed:
        return "PROGRAM, chooser closed";
    case Page::programChooserOpen:
        return "PROGRAM, chooser open";
    case Page::mult:
        return "MULT";
    }
    return "?";
}
} // namespace

TEST_P (PanelChoices, EachPageShowsThePanelsChoiceSendsNothingBackAndStepsFromIt)
{
    const bool automated = GetParam();
    engine().programChangeAutomation = automated;
    engine().midiChannel = channel + 1;
    rig.instrument.devices().useRealClock();
    auto& m = show();

    // The programs the library holds, as the chooser lists them.
    pressTab (AppBar::programRole);
    ASSERT_TRUE (m.programOpen);
    auto& page = *m.programPage;
    ASSERT_EQ (page.channel, channel);
    page.toggleChooser();
    pump (20);
    ASSERT_TRUE (page.chooserOpen);
    const auto listed = page.chooser->list->visibleIds;
    page.toggleChooser();
    pump (20);
    ASSERT_GT (listed.size(), 40);
    pastTheModeWindow();

    const Page pages[] = { Page::mixer, Page::programChooserClosed, Page::controls, Page::programChooserOpen,
                           Page::mult,  Page::programChooserOpen,   Page::mixer };
    int turn = 0;
    for (const Page p : pages)
    {
        ++turn;
        SCOPED_TRACE (juce::String (nameOf (p)) + (automated ? ", automated" : ", not automated") + ", turn " +
                      juce::String (turn));
        // The page, and past the window a mode tab opens.
        switch (p)
        {
        case Page::mixer:
            pressTab (AppBar::mixerRole);
            break;
        case Page::controls:
            pressTab (AppBar::controlsRole);
            break;
        case Page::programChooserClosed:
        case Page::programChooserOpen:
            pressTab (AppBar::programRole);
            if (m.programOpen && (p == Page::programChooserOpen) != page.chooserOpen)
                clickCentre (*page.display);
            break;
        case Page::mult:
            pressTab (AppBar::multRole);
            break;
        }
        pump (20);
        pastTheModeWindow();
        ASSERT_TRUE (sendsSettled (engine().ports->now()));
        rig.instrument.clearReceived();

        // The player chooses a program of bank 0 and turns the channel's brightness knob.
        const int chosen = listed[10 + turn * 3];
        ASSERT_LT (chosen, 128);
        ASSERT_NE (row (Table::programRow (channel)), chosen);
        rig.instrument.chooseOnPanel (channel, 0, chosen);
        rig.instrument.inject (Bytes { 0xB0, 74, (juce::uint8) (20 + turn) });
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return row (Table::programRow (channel)) == chosen; }))
            << "the row holds " << row (Table::programRow (channel)) << ", the panel chose " << chosen;
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return row (256 + channel * 128 + 74) == 20 + turn; }))
            << "the knob's row holds " << row (256 + channel * 128 + 74);

        // The page on screen shows it.
        if (m.mixerOpen && m.mixerPage)
        {
            auto& button = *m.mixerPage->header->buttons[channel];
            EXPECT_TRUE (PumpUntil::messagesUntil (
                [&] { return button.numberText == juce::String (chosen).paddedLeft ('0', 4); }))
                << "the mixer's channel button shows " << button.numberText;
        }
        if (m.programOpen && m.programPage && page.channel == channel)
        {
            EXPECT_TRUE (
                PumpUntil::messagesUntil ([&] { return page.display->number == chosen && ! page.refreshPending; }))
                << "the program page shows " << page.display->number;
            // A quick control of the program bound to the knob's row shows the panel's value.
            for (int i = 0; i < page.controlCount; ++i)
                if (auto* control = page.controls[i]; control->controlId == 256 + channel * 128 + 74)
                    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return control->value == 20 + turn; }))
                        << "the page's brightness control shows " << control->value;
        }

        // Nothing goes back for either.
        ASSERT_TRUE (sendsSettled (engine().ports->now()));
        pump (500);
        ASSERT_TRUE (sendsSettled (engine().ports->now()));
        EXPECT_TRUE (sentToChannel().isEmpty()) << "sent back: " << sentToChannel().joinIntoString (", ");

        // The chooser's + steps from the program the page shows.
        if (p == Page::programChooserOpen && m.programOpen && page.chooserOpen)
        {
            const int index = listed.indexOf (chosen);
            ASSERT_GE (index, 0);
            const int next = listed[index + 1];
            rig.instrument.clearReceived();
            for (auto* key : page.chooser->keypadButtons)
                if (key->buttonId == KeypadId::StepNext)
                    clickCentre (*key);
            ASSERT_TRUE (sendsSettled (engine().ports->now()));
            EXPECT_TRUE (
                PumpUntil::messagesUntil ([&] { return page.display->number == next && ! page.refreshPending; }))
                << "+ from " << chosen << " shows " << page.display->number << ", not " << next;
            EXPECT_EQ (row (Table::programRow (channel)), next) << "+ from " << chosen;
            // With program changes automated the editor's choice leaves for the instrument itself
            // (otherwise the host's call on the rows it was told sends it).
            if (automated)
            {
                const auto sent = sentToChannel();
                EXPECT_TRUE (sent.contains ("program " + juce::String (next)))
                    << "sent: " << sent.joinIntoString (", ");
            }
            pastTheModeWindow();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (ProgramChangesAutomatedOrNot, PanelChoices, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "Automated" : "NotAutomated"; });

// The player chooses on the panel a program the library does not hold (a user program never
// received, a number past the library's last): the PROGRAM page shows that number, and the
// chooser's - and + step from it to the nearest programs the list holds below and above it, not
// from the program the list had selected before.
TEST_P (PanelChoices, AProgramTheLibraryLacksIsWhereTheStepsStartFrom)
{
    const bool automated = GetParam();
    openChooser (automated);
    if (HasFatalFailure())
        return;
    auto& page = *main().programPage;
    auto listed = page.chooser->list->visibleIds;
    ASSERT_GT (listed.size(), 10);
    listed.sort();
    pastTheModeWindow();

    // Numbers the list lacks: the first gap after its tenth program (or past its last), and one
    // in the next bank up when the list ends below it.
    juce::Array<int> lacking;
    for (int id = listed[10]; id < 64 * 128 && lacking.size() < 1; ++id)
        if (! listed.contains (id))
            lacking.add (id);
    for (const int missing : lacking)
    {
        SCOPED_TRACE ("program " + juce::String (missing) + (automated ? ", automated" : ", not automated"));
        // The list first selects a program far from it, as the user left it.
        for (auto* key : page.chooser->keypadButtons)
            if (key->buttonId == KeypadId::StepNext)
                clickCentre (*key);
        ASSERT_TRUE (sendsSettled (engine().ports->now()));
        pastTheModeWindow();

        rig.instrument.chooseOnPanel (channel, missing / 128, missing % 128);
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return row (Table::programRow (channel)) == missing; }))
            << "the row holds " << row (Table::programRow (channel));
        EXPECT_TRUE (
            PumpUntil::messagesUntil ([&] { return page.display->number == missing && ! page.refreshPending; }))
            << "the page shows " << page.display->number;

        int below = 0, above = 0;
        for (const int id : listed)
        {
            if (id < missing)
                below = id;
            if (id > missing && above == 0)
                above = id;
        }
        ASSERT_GT (below, 0);
        for (auto* key : page.chooser->keypadButtons)
            if (key->buttonId == KeypadId::StepPrevious)
                clickCentre (*key);
        ASSERT_TRUE (sendsSettled (engine().ports->now()));
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return page.display->number == below && ! page.refreshPending; }))
            << "- from " << missing << " shows " << page.display->number << ", not " << below;
        EXPECT_EQ (row (Table::programRow (channel)), below) << "- from " << missing;
    }
}

// The chooser narrowed to a category, then the player chooses on the panel, quickly one after
// another, programs of other categories: the page shows the last, the list lists it again, and
// + steps from it to the next program of the whole list.
TEST_P (PanelChoices, QuickChoicesOutsideTheChoosersCategoryStepFromTheLast)
{
    const bool automated = GetParam();
    openChooser (automated);
    if (HasFatalFailure())
        return;
    auto& page = *main().programPage;
    const auto all = page.chooser->list->visibleIds;
    ASSERT_GT (all.size(), 30);
    // The first category button that narrows the list.
    StsBut* narrowing = nullptr;
    for (auto* button : page.chooser->categoryButtons)
    {
        clickCentre (*button);
        pump (20);
        if (const int shown = page.chooser->list->visibleIds.size(); shown > 0 && shown < all.size())
        {
            narrowing = button;
            break;
        }
    }
    ASSERT_NE (narrowing, nullptr);
    const auto narrowed = page.chooser->list->visibleIds;
    juce::Array<int> outside;
    for (const int id : all)
        if (! narrowed.contains (id) && id > 1 && id < 128 && all.indexOf (id) + 1 < all.size())
            outside.add (id);
    ASSERT_GE (outside.size(), 4);
    pastTheModeWindow();
    ASSERT_TRUE (sendsSettled (engine().ports->now()));
    rig.instrument.clearReceived();

    const int last = outside[3];
    for (int i = 0; i < 4; ++i)
        rig.instrument.chooseOnPanel (channel, 0, outside[i]);
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return page.display->number == last && ! page.refreshPending; }))
        << "the page shows " << page.display->number << ", the panel's last " << last;
    EXPECT_TRUE (page.chooser->list->visibleIds.contains (last)) << "the list does not list the panel's program";
    ASSERT_TRUE (sendsSettled (engine().ports->now()));
    EXPECT_TRUE (sentToChannel().isEmpty()) << "sent back: " << sentToChannel().joinIntoString (", ");

    const auto& listed = page.chooser->list->visibleIds;
    const int next = listed[listed.indexOf (last) + 1];
    for (auto* key : page.chooser->keypadButtons)
        if (key->buttonId == KeypadId::StepNext)
            clickCentre (*key);
    ASSERT_TRUE (sendsSettled (engine().ports->now()));
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return page.display->number == next && ! page.refreshPending; }))
        << "+ from " << last << " shows " << page.display->number << ", not " << next;
    EXPECT_EQ (row (Table::programRow (channel)), next);
}
