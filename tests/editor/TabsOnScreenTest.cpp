// What the top bar's tabs say and do while dialogs lie over the editor, driven through the
// editor's native window like the user's mouse and keys: a lit tab means its panel is on
// screen, a tab or Escape leaves the receive panel unless a transfer runs, the lamps on
// PROGRAM and MULT show the instrument's playing mode on every page, a knob on the scaled
// CONTROLS page turns one unit per screen pixel, the program chooser keeps clear of the
// keyboard panel, and Escape leaves the library window.

#include "editor/AppBar.h"
#include "editor/KeyBrd.h"
#include "editor/MIDI_Setup.h"
#include "editor/RecTrn.h"
#include "engine/HostParameters.h"
#include "library/Lib_Manager_Comp.h"
#include "pages/ChMixerComp.h"
#include "pages/MixButt.h"
#include "pages/PrgSelClass.h"
#include "pages/VinfoPclass.h"
#include "pages/WriteRules.h"
#include "pages/WriteSnd.h"
#include "pages/kontrols.h"
#include "parameters/AutomationParamTable.h"
#include "selectors/ProgPanel.h"
#include "support/OnScreenEditor.h"
#include "support/PumpUntil.h"
#include "support/Screenshots.h"
#include "support/SimulatedT4816Objects.h"
#include "widgets/LCD_Comp.h"
#include "widgets/ProgBar.h"
#include "widgets/StsCont.h"
#include "widgets/StsGrid.h"

#include <functional>
#include <set>
#include <string>

namespace
{
using Names = std::set<std::string>;

struct TabsOnScreen : OnScreenEditor
{
    MainComp& show()
    {
        showOnDesktop();
        return main();
    }

    void pressEscape()
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        peer->handleKeyUpOrDown (false);
        pump (20);
    }

    /** A press at one point of a component, a drag by (dx, dy) screen pixels, the release. */
    void drag (juce::Component& target, juce::Point<int> at, int dx, int dy)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto start = peer->getComponent().getLocalPoint (&target, at).toFloat();
        const auto end = start + juce::Point<float> ((float) dx, (float) dy);
        using Source = juce::MouseInputSource::InputSourceType;
        const auto button = juce::ModifierKeys::leftButtonModifier;
        auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (Source::mouse, start, button, 1.0f, 0.0f, time);
        for (int step = 1; step <= 5; ++step)
            peer->handleMouseEvent (Source::mouse, start + (end - start) * ((float) step / 5.0f), button, 1.0f, 0.0f,
                                    time += 10);
        peer->handleMouseEvent (Source::mouse, end, juce::ModifierKeys(), 0.0f, 0.0f, time + 10);
        pump (20);
    }

    /** The pointer moved onto the centre of a component, no button held. */
    void moveOver (juce::Component& target)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = peer->getComponent().getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 0.0f, 0.0f,
                                juce::Time::currentTimeMillis());
        pump (20);
    }

    Names litTabs()
    {
        Names lit;
        for (auto* tab : main().appBar->tabs)
            if (tab->lit)
                lit.insert (tab->text.toStdString());
        return lit;
    }

    Names lampsOn()
    {
        Names on;
        for (auto* tab : main().appBar->tabs)
            if (tab->lamp == StsBut::Lamp::on)
                on.insert (tab->text.toStdString());
        return on;
    }

    void openReceivePanel()
    {
        pressTab (AppBar::midiRole);
        ASSERT_TRUE (main().midiSetupOpen);
        clickCentre (main().midiSetup->receiveButton);
        ASSERT_TRUE (PumpUntil::messagesUntil ([this] { return main().transferPanelOpen && ! main().midiSetupOpen; }));
    }

    /** The receive panel's "Programs": the transfer dialog with its range fields. */
    ProgBar& openProgramsDialog()
    {
        auto& panel = *main().transferPanel;
        clickCentre (*panel.buttons[1]);
        pump (20);
        EXPECT_NE (panel.dialog, nullptr);
        return *panel.dialog;
    }

    /** The part of the editor a component covers (its scale applied). */
    juce::Rectangle<int> onEditor (juce::Component& c) { return main().getLocalArea (&c, c.getLocalBounds()); }
    juce::Rectangle<int> keyboardPanel() { return main().keyboard.asComponent()->getBoundsInParent(); }

    /** The channel messages the instrument received up to a marker sent now behind them (a
        modulation wheel move of 5, left out), so that whatever a click sent has arrived. */
    std::vector<std::vector<int>> channelMessagesSoFar()
    {
        auto& m = main();
        const auto marker = std::vector<int> { 0xB0 + m.bridge.keyboardChannel().index(), 1, 5 };
        m.bridge.sendModWheel (m.bridge.keyboardChannel(), 5);
        std::vector<std::vector<int>> received;
        PumpUntil::messagesUntil (
            [&]
            {
                for (auto& message : takeChannelMessages())
                    received.push_back (message);
                return ! received.empty() && received.back() == marker;
            });
        EXPECT_FALSE (received.empty()) << "the marker never arrived";
        if (! received.empty() && received.back() == marker)
            received.pop_back();
        return received;
    }

    void shoot (const char* name) { EXPECT_TRUE (Screenshots::save (*editor, name).existsAsFile()) << name; }
};
} // namespace

TEST_F (TabsOnScreen, KeysIsLitOnlyWhileTheKeyboardIsOnScreen)
{
    auto& m = show();
    pressTab (AppBar::keysRole);
    ASSERT_TRUE (litTabs().count ("KEYS"));

    // The receive panel lies over the keyboard: KEYS goes dark with it.
    openReceivePanel();
    EXPECT_EQ (litTabs(), Names {}) << "the MIDI window is gone; the panel hides the page and the keys";
    EXPECT_TRUE (m.keyboard->isVisible());
    EXPECT_EQ (m.dialogOverKeyboard(), m.transferPanel.asComponent());
    shoot ("34-keys-unlit-under-the-receive-panel");

    // Escape leaves the panel: the keys are on screen again, and lit.
    pressEscape();
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return ! m.transferPanelOpen; }));
    EXPECT_EQ (litTabs(), (Names { "MIXER", "KEYS" }));

    // The parameter table popup of the program page covers them too.
    clickCentre (*m.mixerPage->header->buttons[2]);
    pump (30);
    ASSERT_TRUE (m.programOpen);
    clickCentre (*m.programPage->parameterTableButton);
    pump (20);
    ASSERT_TRUE (m.vptPopupOpen);
    EXPECT_EQ (litTabs(), Names { "PROGRAM" });

    // The dark KEYS shows the keys: the popup closes rather than the keyboard hiding.
    pressTab (AppBar::keysRole);
    EXPECT_FALSE (m.vptPopupOpen);
    EXPECT_TRUE (m.bridge.editorSettings().keyboardVisible);
    EXPECT_TRUE (m.keyboard->isVisible());
    EXPECT_EQ (litTabs(), (Names { "PROGRAM", "KEYS" }));

    // Lit, it hides them.
    pressTab (AppBar::keysRole);
    EXPECT_FALSE (m.keyboard->isVisible());
    EXPECT_EQ (litTabs(), Names { "PROGRAM" });
}

TEST_F (TabsOnScreen, TheReceivePanelGivesWayToATabOrEscapeUnlessATransferRuns)
{
    SimulatedT4816Objects objects { rig.instrument };
    objects.put (ObjectType::Program, 4096, "Grand", 3000);
    objects.put (ObjectType::Program, 4097, "Strings", 2500);
    auto& m = show();

    // Before START: a tab closes the panel and opens its page.
    openReceivePanel();
    openProgramsDialog();
    pressTab (AppBar::controlsRole);
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return ! m.transferPanelOpen; }));
    EXPECT_TRUE (m.controlsOpen);
    EXPECT_EQ (litTabs(), Names { "CONTROLS" });
    EXPECT_FALSE (engine().objectSet.fifo.isActive()) << "the receive the dialog held open ended with it";

    // Escape in a range field leaves the panel as well.
    openReceivePanel();
    auto& fields = openProgramsDialog();
    clickCentre (fields.fromField());
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return fields.fromField().hasKeyboardFocus (false); }));
    pressEscape();
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return ! m.transferPanelOpen; }));

    // While a range is received, neither a tab nor Escape leaves: the dialog says to CANCEL.
    openReceivePanel();
    auto& panel = *m.transferPanel;
    auto& dialog = openProgramsDialog();
    dialog.fromField().setText ("4096", false);
    dialog.toField().setText ("4097", false);
    clickCentre (dialog.startButton());
    ASSERT_TRUE (engine().objectSet.fifo.isActive());
    ASSERT_TRUE (panel.transferRunning());
    pressTab (AppBar::mixerRole);
    EXPECT_TRUE (m.transferPanelOpen);
    EXPECT_TRUE (m.controlsOpen) << "the page under the panel stays";
    EXPECT_EQ (dialog.detailLabel().getText(), RecTrn::cancelFirstText);
    shoot ("34-receive-panel-asks-to-cancel-first");
    dialog.detailLabel().setText ({}, juce::dontSendNotification);
    pressEscape();
    EXPECT_TRUE (m.transferPanelOpen);
    EXPECT_EQ (dialog.detailLabel().getText(), RecTrn::cancelFirstText);

    // CANCEL, then the account on the panel: a tab leaves again.
    clickCentre (dialog.cancelButton());
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return panel.dialog == nullptr; }));
    EXPECT_TRUE (panel.accountLabel.isVisible());
    pressTab (AppBar::mixerRole);
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return ! m.transferPanelOpen; }));
    EXPECT_TRUE (m.mixerOpen);
    EXPECT_EQ (litTabs(), Names { "MIXER" });
}

TEST_F (TabsOnScreen, TheLampsShowThePlayingModeOnEveryPage)
{
    auto& m = show();
    const int modeRow = AutomationParamTable::RowPlayingMode;
    struct Step
    {
        const char* name;
        std::function<void()> act;
        Names lit, lamps;
    };
    const Step steps[] = {
        { "MULT: multi mode goes out", [&] { pressTab (AppBar::multRole); }, { "MULT" }, { "MULT" } },
        { "MIXER: the page, not the mode, changed", [&] { pressTab (AppBar::mixerRole); }, { "MIXER" }, { "MULT" } },
        { "a strip's program name opens its program page, still in multi mode",
          [&]
          {
              clickCentre (*m.mixerPage->header->buttons[3]);
              pump (30);
          },
          { "PROGRAM" },
          { "MULT" } },
        { "CONTROLS", [&] { pressTab (AppBar::controlsRole); }, { "CONTROLS" }, { "MULT" } },
        { "PROGRAM: program mode goes out", [&] { pressTab (AppBar::programRole); }, { "PROGRAM" }, { "PROGRAM" } },
        { "MIXER again", [&] { pressTab (AppBar::mixerRole); }, { "MIXER" }, { "PROGRAM" } },
        { "the host automates the mode",
          [&]
          {
              rig.processor->getParameters()[modeRow]->setValueNotifyingHost (
                  rig.processor->hostParameters->normalised (modeRow, 2));
              PumpUntil::messagesUntil ([&] { return ! m.bridge.programMode(); });
              pump (50);
          },
          {},
          { "MULT" } },
    };
    for (const auto& step : steps)
    {
        step.act();
        if (! step.lit.empty())
            EXPECT_EQ (litTabs(), step.lit) << step.name;
        EXPECT_EQ (lampsOn(), step.lamps) << step.name;
        // The lamps follow what the engine sent last, nothing else.
        EXPECT_EQ (lampsOn().count ("PROGRAM") == 1, m.bridge.programMode()) << step.name;
        if (std::string (step.name).rfind ("MIXER:", 0) == 0)
            shoot ("34-mode-lamp-on-mixer-in-multi-mode");
    }
}

TEST_F (TabsOnScreen, AKnobOnTheScaledControlsPageTurnsOneUnitPerScreenPixel)
{
    auto& m = show();
    pressTab (AppBar::controlsRole);
    auto& page = *m.controlsPage;
    // At the editor's usual size the page is drawn smaller to fit; the keyboard lies over it.
    pressTab (AppBar::keysRole);
    ASSERT_LT (page.fitScale(), 0.9f);
    for (const int knobIndex : { 2, 6 })
    {
        SCOPED_TRACE (knobIndex);

        auto& knob = *page.knobs[(size_t) knobIndex];
        const int start = knob.value;
        // Up and right turn it up; from the upper half, down and left turn it down.
        const int sign = start <= 63 ? 1 : -1;
        drag (knob, knob.getLocalBounds().getCentre(), 15 * sign, -15 * sign);
        EXPECT_EQ (knob.reportedValue, start + 30 * sign) << "15 pixels right and 15 up";
        PumpUntil::messagesUntil ([&] { return knob.value == start + 30 * sign; });
        EXPECT_EQ (knob.value, start + 30 * sign);
    }
}

TEST_F (TabsOnScreen, TheProgramChooserKeepsClearOfTheKeyboard)
{
    auto& m = show();
    pressTab (AppBar::keysRole);
    pressTab (AppBar::programRole);
    auto& page = *m.programPage;
    clickCentre (*page.display);
    pump (20);
    ASSERT_TRUE (page.chooserOpen);
    auto& chooser = *page.chooser;

    const auto keys = keyboardPanel();
    EXPECT_FALSE (onEditor (*chooser.closeButton).intersects (keys)) << onEditor (*chooser.closeButton).toString();
    EXPECT_FALSE (onEditor (*chooser.list).intersects (keys)) << onEditor (*chooser.list).toString();
    EXPECT_FALSE (onEditor (chooser).intersects (keys));
    for (auto* group : { &chooser.bankButtons, &chooser.categoryButtons, &chooser.keypadButtons })
        for (auto* b : *group)
            if (b->isVisible())
                EXPECT_FALSE (onEditor (*b).intersects (keys)) << b->text;
    // The display over the chooser stays over it, clear of the category buttons.
    for (auto* b : chooser.categoryButtons)
        if (b->isVisible())
            EXPECT_FALSE (onEditor (*page.display).intersects (onEditor (*b))) << b->text;
    shoot ("34-chooser-with-the-keyboard-shown");

    // The keys hidden, it takes the whole page again; shown, it fits above them again.
    pressTab (AppBar::keysRole);
    EXPECT_EQ (onEditor (chooser), onEditor (page));
    pressTab (AppBar::keysRole);
    EXPECT_FALSE (onEditor (chooser).intersects (keyboardPanel()));

    // Its CLOSE, clicked where it shows, closes it.
    clickCentre (*chooser.closeButton);
    pump (20);
    EXPECT_FALSE (page.chooserOpen);
}

TEST_F (TabsOnScreen, AChooserTooLargeForTheRoomAboveTheKeysHasThemStepAsideWhileItIsOpen)
{
    // Opened in the small editor, or opened where it fits and the editor made small under it:
    // either way the keys step aside (KEYS dark) while it is open, its CLOSE takes the click
    // where it is drawn, and the keys come back when it closes.
    struct Case
    {
        const char* what;
        juce::Point<int> openedAt, closedAt;
    };
    const Case cases[] = { { "opened at 560 x 300", { 560, 300 }, { 560, 300 } },
                           { "opened at 786 x 594, the editor then 560 x 300", { 786, 594 }, { 560, 300 } } };
    auto& m = show();
    pressTab (AppBar::keysRole);
    pressTab (AppBar::programRole);
    auto& page = *m.programPage;
    auto& chooser = *page.chooser;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor->setSize (c.openedAt.x, c.openedAt.y);
        pump (20);
        ASSERT_TRUE (litTabs().count ("KEYS"));
        // At 786 x 594 the display shows above the keys and takes the click; at 560 x 300 they
        // lie over it, and the chooser opens as that click would open it.
        if (c.openedAt.y > 500)
            clickCentre (*page.display);
        else
            page.toggleChooser();
        pump (20);
        ASSERT_TRUE (page.chooserOpen);
        editor->setSize (c.closedAt.x, c.closedAt.y);
        pump (20);

        EXPECT_FALSE (litTabs().count ("KEYS")) << "the keys are not on screen";
        EXPECT_TRUE (m.bridge.editorSettings().keyboardVisible) << "they come back when it closes";
        const auto close = onEditor (*chooser.closeButton);
        EXPECT_TRUE (m.getLocalBounds().contains (close)) << close.toString();
        EXPECT_EQ (m.getComponentAt (close.getCentre()), chooser.closeButton.get());
        if (std::string (c.what).find ("then") == std::string::npos)
            shoot ("chooser-560x300-the-keys-step-aside");

        // Its CLOSE, clicked where it is drawn: no note, the chooser closed, the keys back.
        channelMessagesSoFar();
        clickCentre (*chooser.closeButton);
        pump (20);
        EXPECT_FALSE (page.chooserOpen);
        EXPECT_TRUE (channelMessagesSoFar().empty()) << "the click played a key";
        EXPECT_TRUE (m.keyboard->isVisible());
        EXPECT_TRUE (litTabs().count ("KEYS"));
        auto* hit = m.getComponentAt (keyboardPanel().getCentre());
        EXPECT_TRUE (hit == m.keyboard.asComponent() || m.keyboard->isParentOf (hit))
            << "the keys are in front of the page again";
    }

    // Open in the small editor, then made large: the chooser fits above the keys, which come
    // back while it stays open; a dark KEYS with the chooser over them closes it.
    page.toggleChooser();
    pump (20);
    ASSERT_TRUE (page.chooserOpen);
    ASSERT_FALSE (litTabs().count ("KEYS"));
    editor->setSize (786, 594);
    pump (20);
    EXPECT_TRUE (page.chooserOpen);
    EXPECT_TRUE (litTabs().count ("KEYS"));
    EXPECT_FALSE (onEditor (chooser).intersects (keyboardPanel()));
    editor->setSize (560, 300);
    pump (20);
    ASSERT_FALSE (litTabs().count ("KEYS"));
    pressTab (AppBar::keysRole);
    EXPECT_FALSE (page.chooserOpen);
    EXPECT_TRUE (litTabs().count ("KEYS"));
    EXPECT_TRUE (m.keyboard->isVisible());
}

TEST_F (TabsOnScreen, TheProgramPageShowsNoStrayCaptionWhereAClosedDialogWas)
{
    // What the screen shows of the page after the chooser or the SEND dialog closed is what
    // the page paints afresh: no caption of a knob left behind where the dialog was.
    auto& m = show();
    pressTab (AppBar::programRole);
    auto& page = *m.programPage;
    auto hoverAKnob = [&]
    {
        juce::Component* knob = nullptr;
        for (int i = 0; i < page.controlCount && knob == nullptr; ++i)
            if (auto* c = page.controls[i]; c->isVisible() && c->reportsPointer)
                knob = c;
        ASSERT_NE (knob, nullptr);
        auto* peer = knob->getPeer();
        ASSERT_NE (peer, nullptr);
        // The display's pointer may cross into the window meanwhile (the X server's crossing and
        // motion events for a window shown, moved or covered), which the framework takes as the
        // mouse moved off the knob: the pointer is put on the knob again until its caption shows,
        // looked at as soon as the move is taken, before the loop runs again.
        const auto centre = peer->getComponent().getLocalPoint (knob, knob->getLocalBounds().getCentre()).toFloat();
        ASSERT_TRUE (PumpUntil::messagesUntil (
            [&]
            {
                if (page.hoverLabel->text.isNotEmpty())
                    return true;
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, juce::ModifierKeys(),
                                        0.0f, 0.0f, juce::Time::currentTimeMillis());
                return page.hoverLabel->text.isNotEmpty();
            }));
    };
    juce::Rectangle<int> differing;

    // The chooser, opened with the pointer on a knob, closed with its CLOSE.
    ASSERT_NO_FATAL_FAILURE (hoverAKnob());
    clickCentre (*page.display);
    pump (20);
    ASSERT_TRUE (page.chooserOpen);
    EXPECT_TRUE (Screenshots::screenMatchesFreshPaint (page, 3000, &differing)) << differing.toString();
    clickCentre (*page.chooser->closeButton);
    pump (20);
    ASSERT_FALSE (page.chooserOpen);
    EXPECT_TRUE (Screenshots::screenMatchesFreshPaint (page, 3000, &differing))
        << "after the chooser: " << differing.toString();

    // PARAMETERS, SEND (the popup gives way to the write dialog), and the dialog's CANCEL.
    ASSERT_NO_FATAL_FAILURE (hoverAKnob());
    clickCentre (*page.parameterTableButton);
    pump (20);
    ASSERT_TRUE (m.vptPopupOpen);
    clickCentre (*m.vptPopup->buttons[0]);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.writeDialog.get() != nullptr; }));
    pump (20);
    clickCentre (*m.writeDialog->button (WriteRules::CancelButton));
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.writeDialog.get() == nullptr; }));
    ASSERT_FALSE (m.vptPopupOpen);
    pump (20);
    EXPECT_TRUE (Screenshots::screenMatchesFreshPaint (page, 3000, &differing))
        << "after the SEND dialog: " << differing.toString();
}

TEST_F (TabsOnScreen, EscapeClosesTheLibraryWindowAsDoneDoes)
{
    auto& m = show();
    for (const bool libraryView : { false, true })
    {
        SCOPED_TRACE (libraryView ? "LIBRARY view" : "PRESET BANK view");
        clickCentre (*m.appBar->settingsButton);
        ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.libraryWindow.get() != nullptr; }));
        auto& window = *m.libraryWindow.get();
        if (libraryView)
        {
            clickCentre (*window.content->button (Lib_Manager_Comp::libraryId));
            pump (20);
        }
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        peer->handleKeyUpOrDown (false);
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return m.libraryWindow.get() == nullptr; }));
    }
}

// A double click on PROGRAM or MULT is one choice: the playing mode goes out once, the mode of
// the tab clicked, and the tab's page shows.
TEST_F (TabsOnScreen, ADoubleClickOnProgramOrMultSendsThePlayingModeOnce)
{
    auto& m = show();
    struct Case
    {
        const char* name;
        int from, role;
        int mode;
        const char* lit;
    };
    const Case cases[] = {
        { "PROGRAM", AppBar::multRole, AppBar::programRole, 1, "PROGRAM" },
        { "MULT", AppBar::programRole, AppBar::multRole, 2, "MULT" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pressTab (c.from);
        pump (400); // past the throttle's burst and a double click's time
        channelMessagesSoFar();

        auto& tab = *m.appBar->tab (c.role);
        doubleClick (tab, tab.getLocalBounds().getCentre());
        pump (400);
        // The playing mode's address ends on controller 0x72 = 11; its value follows on 0x77.
        std::vector<int> modesSent;
        bool inModeAddress = false;
        for (const auto& message : channelMessagesSoFar())
        {
            if (message.size() == 3 && (message[0] & 0xF0) == 0xB0 && message[1] == 0x72)
                inModeAddress = message[2] == 11;
            else if (inModeAddress && message.size() == 3 && message[1] == 0x77)
            {
                modesSent.push_back (message[2]);
                inModeAddress = false;
            }
        }
        EXPECT_EQ (modesSent.size(), 1u);
        EXPECT_EQ (m.bridge.rowValue (AutomationParamTable::RowPlayingMode), c.mode);
        EXPECT_EQ (litTabs(), Names { c.lit });
    }
}
