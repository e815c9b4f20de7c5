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
