// The footer and the MIDI window follow the instrument's link: unplugged, plugged in again,
// unplugged in the middle of a receive, no MIDI device at all, and answering while a restored
// session switches its playing mode.

#include "editor/AppBar.h"
#include "editor/AppFoot.h"
#include "editor/EditorRig.h"
#include "editor/MIDI_Setup.h"
#include "editor/RecTrn.h"
#include "objects/ObjectType.h"
#include "objects/QN6Class.h"
#include "pages/ChMixerComp.h"
#include "pages/MixButt.h"
#include "pages/MixerRules.h"
#include "pages/Mixer_Channel.h"
#include "pages/NameSlot.h"
#include "pages/PrgSelClass.h"
#include "parameters/AutomationParamTable.h"
#include "support/OnScreenEditor.h"
#include "support/PumpUntil.h"
#include "support/Screenshots.h"
#include "support/SimulatedT4816Objects.h"
#include "widgets/LCD_Comp.h"
#include "widgets/ProgBar.h"

#include <thread>

namespace
{
struct InstrumentLink : EditorRig
{
    const juce::String onLine = juce::String (SimulatedT4816::portName) + ": ON-LINE";
    const juce::String goneHint = "The instrument's port " + juce::String (SimulatedT4816::portName) +
                                  " is gone: it comes back by itself when the port returns";

    bool footerReads (const juce::String& text)
    {
        return PumpUntil::messagesUntil ([&] { return main().getStatusText() == text; });
    }

    /** The instrument answers whatever it was asked until the footer is on-line. */
    bool answeredOnLine()
    {
        return PumpUntil::messagesUntil (
            [&]
            {
                rig.instrument.deliverReplies();
                return main().getStatusText() == onLine;
            });
    }

    /** The port name a row of the MIDI window shows ("" for NONE). */
    static juce::String shownPort (const MIDI_Setup& window, bool input)
    {
        const int row = input ? window.selectedInput : window.selectedOutput;
        const auto& names = input ? window.inputNames : window.outputNames;
        return row > 0 ? names[row] : juce::String();
    }
};
} // namespace

TEST_F (InstrumentLink, TheFooterAndTheMidiWindowFollowTheCable)
{
    open();
    rig.instrument.deliverReplies();
    ASSERT_TRUE (footerReads (onLine));

    // Pulled: the ports were chosen, the instrument went. The footer says so, and that
    // nothing needs picking; the MIDI window names the chosen device as gone, not NONE.
    rig.instrument.unplug();
    rig.instrument.devices().checkDeviceList();
    EXPECT_TRUE (footerReads ("OFF-LINE"));
    EXPECT_EQ (main().appFoot->hintText, goneHint);

    main().showMidiSetup (true);
    auto& window = *main().midiSetup;
    pump (5);
    EXPECT_EQ (shownPort (window, true), "");
    EXPECT_FALSE (window.inputOpen);
    EXPECT_EQ (window.portBoxText (true), juce::String (SimulatedT4816::portName) + " (gone)");
    EXPECT_EQ (window.portBoxText (false), juce::String (SimulatedT4816::portName) + " (gone)");
    main().showPage (PageCommand::AboutOverlay, false);
    EXPECT_TRUE (Screenshots::save (*editor, "34-midi-window-port-gone").existsAsFile());

    // Plugged in again with the window open: the ports are the instrument's again, the
    // instrument is asked who it is, and its answer puts the footer on-line.
    rig.instrument.clearReceived();
    rig.instrument.plugIn ("-again");
    rig.instrument.devices().checkDeviceList();
    pump (5);
    EXPECT_EQ (shownPort (window, true), SimulatedT4816::portName);
    EXPECT_EQ (shownPort (window, false), SimulatedT4816::portName);
    EXPECT_TRUE (window.inputOpen);
    EXPECT_TRUE (window.outputOpen);
    EXPECT_EQ (window.portBoxText (true), SimulatedT4816::portName);
    EXPECT_EQ (rig.instrument.deliverReplies(), 1);
    EXPECT_TRUE (footerReads (onLine));
    EXPECT_TRUE (main().appFoot->hintText.isEmpty()) << main().appFoot->hintText;

    // The port file still names the instrument after the window closes.
    main().showMidiSetup (false);
    pump (5);
    EXPECT_EQ (engine().savedPortNames()[0], SimulatedT4816::portName);
    EXPECT_EQ (engine().savedPortNames()[1], SimulatedT4816::portName);
}

TEST_F (InstrumentLink, TheAnswerToTheFirstPollIsHeardWhileARestoredSessionSwitchesTheMode)
{
    // The order that left the footer OFF-LINE at one start in eighteen: the editor polls, the
    // host restores a session from its own thread, the session's playing mode reaches the
    // instrument on the message thread, and the instrument's answer to the poll arrives
    // inside the mute that follows a mode change.
    engine().programChangeAutomation = true;
    engine().storeValue (AutomationParamTable::RowPlayingMode, 2);
    juce::MemoryBlock session;
    rig.processor->getStateInformation (session);
    engine().storeValue (AutomationParamTable::RowPlayingMode, 1);
    engine().playingMode = 1;

    open();
    ASSERT_TRUE (footerReads ("OFF-LINE"));
    std::thread host ([&] { rig.processor->setStateInformation (session.getData(), (int) session.getSize()); });
    host.join();
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return engine().modeChangePending.load(); }));

    EXPECT_EQ (rig.instrument.deliverReplies(), 1);
    EXPECT_TRUE (footerReads (onLine));
}

TEST_F (InstrumentLink, OnePortPulledIsNamedAndAChoiceOfNoneIsNotCalledGone)
{
    open();
    ASSERT_TRUE (answeredOnLine());
    const juce::String name (SimulatedT4816::portName);
    struct Case
    {
        const char* what;
        bool input, output;
        juce::String hint;
    };
    const Case cases[] = {
        { "input pulled", true, false,
          "The MIDI In port " + name + " is gone: it comes back by itself when the port returns" },
        { "output pulled", false, true,
          "The MIDI Out port " + name + " is gone: it comes back by itself when the port returns" },
        { "both pulled", true, true, goneHint },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.instrument.unplug (c.input, c.output);
        rig.instrument.devices().checkDeviceList();
        ASSERT_TRUE (footerReads ("OFF-LINE"));
        EXPECT_EQ (main().appFoot->hintText, c.hint);
        rig.instrument.plugIn();
        rig.instrument.devices().checkDeviceList();
        ASSERT_TRUE (answeredOnLine());
        EXPECT_TRUE (main().appFoot->hintText.isEmpty()) << main().appFoot->hintText;
    }

    // The user set the output to NONE, then the instrument went: the output was not chosen,
    // and the input is gone.
    main().showMidiSetup (true);
    main().applyMidiSetup (302, 0);
    rig.instrument.unplug();
    rig.instrument.devices().checkDeviceList();
    ASSERT_TRUE (footerReads ("OFF-LINE"));
    EXPECT_EQ (main().appFoot->hintText,
               "The MIDI In port " + name + " is gone: it comes back by itself when the port returns");
}

namespace
{
/** The editor on the desktop, the instrument holding programs 4096-4111. */
struct UnpluggedReceive : OnScreenEditor
{
    SimulatedT4816Objects objects { rig.instrument };
    static constexpr int first = 4096, last = 4111;

    UnpluggedReceive()
    {
        for (int id = first; id <= last; ++id)
            objects.put (ObjectType::Program, id, "Program " + juce::String (id), 3000);
    }

    FIFO_Class& mailbox() { return engine().objectSet.fifo; }

    /** Lets the instrument answer until the condition holds. A range of programs takes a few
        seconds in a debug build with the editor on screen, and several times as long on a
        busy machine: the limit only ends a transfer that has stopped. */
    bool answerUntil (const std::function<bool()>& done)
    {
        return PumpUntil::messagesUntil (
            [&]
            {
                rig.instrument.deliverReplies();
                return done();
            },
            transferLimitMs);
    }
    static constexpr int transferLimitMs = 120000;

    /** RECEIVE DATA in the MIDI window, then Programs, the range typed and START. */
    ProgBar& startReceive (int from = first, int to = last)
    {
        clickCentre (*main().appBar->tab (AppBar::midiRole));
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return main().midiSetupOpen && main().midiSetup; }));
        clickCentre (main().midiSetup->receiveButton);
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return main().transferPanelOpen && main().transferPanel; }));
        auto& panel = *main().transferPanel;
        clickCentre (*panel.buttons[1]);
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return panel.dialog != nullptr; }));
        auto& dialog = *panel.dialog;
        dialog.fromField().setText (juce::String (from), false);
        dialog.toField().setText (juce::String (to), false);
        clickCentre (dialog.startButton());
        pump (5);
        return dialog;
    }
};
} // namespace

TEST_F (UnpluggedReceive, TheDialogSaysTheInstrumentWentAndOffersStartAgainWhenItIsBack)
{
    auto& m = showOnDesktop();
    rig.instrument.deliverReplies();
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.getStatusText().endsWith ("ON-LINE"); }));
    auto& dialog = startReceive();
    ASSERT_TRUE (mailbox().isActive());

    // Four programs in, the instrument is pulled while it sends the fifth: part of a reply
    // reaches the input and the rest never comes.
    ASSERT_TRUE (answerUntil ([&] { return mailbox().currentId >= first + 4; }));
    const juce::uint8 piece[] = { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x5A, 0x02, 0x00, 0x11, 0x00, 0x20 };
    rig.instrument.devices().deliverPartial (rig.instrument.inputIdentifier(), piece, (int) sizeof (piece));
    rig.instrument.clearReceived();
    rig.instrument.unplug();
    rig.instrument.devices().checkDeviceList();

    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return ! mailbox().isActive() && dialog.waitingForInstrument(); }));
    // However long it stays away, nothing else is asked and the dialog keeps its story.
    rig.instrument.devices().advanceClock (20000);
    pump (300);
    EXPECT_EQ (rig.instrument.receivedCount(), 0u);
    const auto status = dialog.statusLabel().getText();
    const auto detail = dialog.detailLabel().getText();
    EXPECT_EQ (status, "The instrument went away at ID#: 4100 - transfer stopped");
    EXPECT_TRUE (detail.contains ("ID# 4096-4111 (stopped: the instrument went away): 4 stored")) << detail;
    EXPECT_TRUE (detail.contains ("comes back by itself")) << detail;
    EXPECT_FALSE ((status + detail).contains ("could not be read")) << status << " / " << detail;
    EXPECT_FALSE ((status + detail).contains ("broken")) << status << " / " << detail;
    EXPECT_FALSE (dialog.startButton().isVisible());
    EXPECT_TRUE (dialog.cancelButton().isVisible());
    EXPECT_TRUE (m.appFoot->hintText.contains ("is gone: it comes back by itself")) << m.appFoot->hintText;
    for (int id = first; id < first + 4; ++id)
        EXPECT_EQ (engine().objectSet.programBank.store.objectBytesAt (id),
                   objects.storedForm (ObjectType::Program, id))
            << id;
    EXPECT_TRUE (Screenshots::save (*editor, "34-receive-instrument-gone").existsAsFile());
    Screenshots::Gallery footer (1100, juce::Colour (0xff191919));
    footer.add (*m.appFoot, "the footer while the instrument is away");
    EXPECT_TRUE (footer.save ("34-footer-instrument-gone").existsAsFile());

    // Back: the same dialog offers START again, from the program that did not arrive.
    rig.instrument.plugIn();
    rig.instrument.devices().checkDeviceList();
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return dialog.startButton().isVisible(); }));
    EXPECT_FALSE (dialog.waitingForInstrument());
    EXPECT_EQ (dialog.statusLabel().getText(), "The instrument is back: START receives from ID# 4100");
    EXPECT_EQ (dialog.fromField().getText(), "4100");
    EXPECT_EQ (dialog.toField().getText(), "4111");
    EXPECT_TRUE (dialog.fromField().isEnabled());
    EXPECT_EQ (main().transferPanel->dialog.get(), &dialog);
    EXPECT_TRUE (Screenshots::save (*editor, "34-receive-instrument-back").existsAsFile());

    // START through the mouse: the rest arrives and the range closes as a clean one does.
    auto& panel = *main().transferPanel;
    clickCentre (dialog.startButton());
    ASSERT_TRUE (mailbox().isActive());
    ASSERT_TRUE (answerUntil ([&] { return panel.dialog == nullptr; }));
    EXPECT_TRUE (panel.accountLabel.getText().startsWith ("Programs ID# 4100-4111: 12 stored"))
        << panel.accountLabel.getText();
    for (int id = first; id <= last; ++id)
        EXPECT_EQ (engine().objectSet.programBank.store.objectBytesAt (id),
                   objects.storedForm (ObjectType::Program, id))
            << id;
}

TEST_F (UnpluggedReceive, AReceiveStartedWhileTheInstrumentIsAwayIsRefusedAndAsksNothing)
{
    auto& m = showOnDesktop();
    rig.instrument.unplug();
    rig.instrument.devices().checkDeviceList();
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.getStatusText() == "OFF-LINE"; }));
    rig.instrument.clearReceived();
    auto& dialog = startReceive();
    EXPECT_FALSE (mailbox().isActive());
    EXPECT_EQ (dialog.statusLabel().getText(), "The instrument's MIDI port is gone: START when it is back");
    EXPECT_TRUE (dialog.startButton().isVisible());
    EXPECT_EQ (objects.requests().size(), 0u);
}

namespace
{
/** The instrument holds programs 1-16 under names the factory bank does not use. */
struct ReceivedNames : UnpluggedReceive
{
    static juce::String receivedName (int id) { return "Concert Grand " + juce::String (id).paddedLeft ('0', 2); }

    ReceivedNames()
    {
        for (int id = 1; id <= 16; ++id)
            objects.put (ObjectType::Program, id, receivedName (id), 3000);
    }

    /** What a channel button of the mixer header says: its number and its two name lines. */
    static juce::String buttonText (const NameSlot& button)
    {
        return button.numberText + " " + button.nameLine1 + "|" + button.nameLine2;
    }
    static juce::String expectedButtonText (int program, const juce::String& name)
    {
        // A stored name fills its 20 bytes with spaces.
        const auto lines = MixerRules::splitProgramName (name.paddedRight (' ', 20));
        return MixerRules::programNumberText (program) + " " + lines.line1 + "|" + lines.line2;
    }

    /** The category label of a strip as the received program's byte 30 gives it. */
    juce::String receivedCategory (int id) const
    {
        const auto stored = objects.storedForm (ObjectType::Program, id);
        return programCategoryName ((int) (juce::int8) stored[30]);
    }

    /** Every strip of the mixer names the program its channel plays as the store now holds it. */
    bool everyStripNamesTheReceivedProgram()
    {
        auto& page = *main().mixerPage.get();
        for (int c = 0; c < 16; ++c)
        {
            const int program = engine().currentValue (AutomationParamTable::programRow (c));
            if (buttonText (*page.header->buttons[c]) != expectedButtonText (program, receivedName (program)) ||
                page.strips[c]->categoryLabel->categoryText != receivedCategory (program))
                return false;
        }
        return true;
    }
};
} // namespace

TEST_F (ReceivedNames, EveryViewThatNamesAReceivedProgramFollowsTheReceiveWithoutReopening)
{
    auto& m = showOnDesktop();
    rig.instrument.deliverReplies();
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.getStatusText().endsWith ("ON-LINE"); }));
    ASSERT_TRUE (m.mixerOpen);
    // Every channel plays program 1, under the factory bank's name before the receive.
    for (int c = 0; c < 16; ++c)
        ASSERT_EQ (engine().currentValue (AutomationParamTable::programRow (c)), 1) << c;
    auto& page = *m.mixerPage.get();
    ASSERT_NE (buttonText (*page.header->buttons[0]), expectedButtonText (1, receivedName (1)));

    // RECEIVE DATA, Programs 1 to 16, START: the instrument answers until the range closes.
    startReceive (1, 16);
    auto& panel = *m.transferPanel;
    ASSERT_TRUE (answerUntil ([&] { return panel.dialog == nullptr; }));
    ASSERT_TRUE (panel.accountLabel.getText().startsWith ("Programs ID# 1-16: 16 stored"))
        << panel.accountLabel.getText();
    for (int id = 1; id <= 16; ++id)
        ASSERT_EQ (engine().objectSet.programBank.store.objectName (id).trimEnd(), receivedName (id));

    // Back on the mixer (the editor stays open): every strip header and category label names
    // the received program.
    clickCentre (*m.appBar->tab (AppBar::mixerRole));
    if (m.transferPanelOpen || m.midiSetupOpen)
        clickCentre (*m.appBar->tab (AppBar::mixerRole));
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return ! m.transferPanelOpen && ! m.midiSetupOpen && m.mixerOpen; }));
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return everyStripNamesTheReceivedProgram(); }))
        << buttonText (*page.header->buttons[0]) << " / " << page.strips[0]->categoryLabel->categoryText;
    EXPECT_TRUE (Screenshots::save (*editor, "views-mixer-after-receive").existsAsFile());

    // The program page of channel 1 in program mode: the header row above it, its display and
    // its chooser's list all name the received program.
    m.selectPlayMode (1);
    pressTab (AppBar::programRole);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.programOpen && m.programPage; }));
    auto& program = *m.programPage.get();
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return program.display->number == 1; }));
    EXPECT_EQ (program.display->name.trimEnd(), receivedName (1));
    EXPECT_EQ (buttonText (*page.header->buttons[0]), expectedButtonText (1, receivedName (1)));
    EXPECT_TRUE (Screenshots::save (*editor, "views-program-page-after-receive").existsAsFile());

    // A second receive while the program page is open: programs 1-16 change again under it, and
    // the page, the header above it and the list follow at once.
    for (int id = 1; id <= 16; ++id)
        objects.put (ObjectType::Program, id, "Upright " + juce::String (id), 2800);
    startReceive (1, 16);
    auto& again = *m.transferPanel;
    ASSERT_TRUE (answerUntil ([&] { return again.dialog == nullptr; }));
    m.showMidiSetup (false);
    pressTab (AppBar::programRole);
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return program.display->name.trimEnd() == "Upright 1"; }))
        << program.display->name;
    EXPECT_TRUE (PumpUntil::messagesUntil (
        [&] { return buttonText (*page.header->buttons[0]) == expectedButtonText (1, "Upright 1"); }))
        << buttonText (*page.header->buttons[0]);
}

namespace
{
/** A first start on a system that lists no MIDI device at all. */
struct NoDevice : OnScreenEditor
{
    NoDevice() : OnScreenEditor (false) {}
};

struct MenuSeen
{
    MenuSeen() : previous (MIDI_Setup::presentMenu)
    {
        MIDI_Setup::presentMenu = [this] (const juce::PopupMenu& menu)
        {
            items.clear();
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                items.push_back ({ it.getItem().text, it.getItem().isEnabled });
            return 0;
        };
    }
    ~MenuSeen() { MIDI_Setup::presentMenu = previous; }
    std::function<int (const juce::PopupMenu&)> previous;
    std::vector<std::pair<juce::String, bool>> items;
};
} // namespace

TEST_F (NoDevice, TheBoxesAndTheFooterSayThatNoDeviceWasFound)
{
    rig.instrument.unplug();
    rig.instrument.devices().checkDeviceList();
    auto& m = showOnDesktop();
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.appFoot->hintText.startsWith ("No MIDI device found"); }))
        << m.appFoot->hintText;
    EXPECT_EQ (m.appFoot->hintText, "No MIDI device found: connect the instrument, then click MIDI and pick its ports");
    Screenshots::Gallery footer (1100, juce::Colour (0xff191919));
    footer.add (*m.appFoot, "the footer on a system without MIDI devices");
    EXPECT_TRUE (footer.save ("34-footer-no-device").existsAsFile());

    // A click on either box opens a menu that says so, with nothing to pick.
    MenuSeen menu;
    clickCentre (*m.appBar->tab (AppBar::midiRole));
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.midiSetupOpen && m.midiSetup; }));
    auto& window = *m.midiSetup;
    for (int boxY : { window.panelArea.getY() + 60, window.panelArea.getY() + 110 })
    {
        SCOPED_TRACE (boxY);
        menu.items.clear();
        click (window, { window.panelArea.getX() + 100, boxY + 12 });
        pump (10);
        ASSERT_EQ (menu.items.size(), 1u);
        EXPECT_EQ (menu.items[0].first, MIDI_Setup::noDeviceText);
        EXPECT_FALSE (menu.items[0].second);
    }
    EXPECT_FALSE (engine().ports->inputOpen.load());

    // The menu as it shows on the screen, beside the window it opened from.
    {
        juce::Image shown;
        const auto counting = MIDI_Setup::presentMenu;
        MIDI_Setup::presentMenu = [&] (const juce::PopupMenu& popup)
        {
            const auto box = window.getScreenBounds().getTopLeft() +
                             juce::Point<int> (window.panelArea.getX() + 20, window.panelArea.getY() + 84);
            juce::PopupMenu shownMenu (popup);
            shownMenu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ box.x, box.y, 290, 1 }));
            auto* desktop = &juce::Desktop::getInstance();
            juce::Component* menuWindow = nullptr;
            PumpUntil::messagesUntil (
                [&]
                {
                    for (int i = 0; i < desktop->getNumComponents(); ++i)
                        if (auto* c = desktop->getComponent (i); c != editor.get() && c->isShowing())
                            menuWindow = c;
                    return menuWindow != nullptr;
                },
                3000);
            if (menuWindow != nullptr)
                shown = Screenshots::paint (*menuWindow);
            juce::PopupMenu::dismissAllActiveMenus();
            return 0;
        };
        click (window, { window.panelArea.getX() + 100, window.panelArea.getY() + 72 });
        MIDI_Setup::presentMenu = counting;
        pump (20);
        Screenshots::Gallery sheet (1300);
        sheet.add (*editor, "the MIDI window with no MIDI device");
        if (shown.isValid())
            sheet.add (shown.rescaled (shown.getWidth() * 2, shown.getHeight() * 2), "the In box's menu (2x)");
        EXPECT_TRUE (shown.isValid());
        EXPECT_TRUE (sheet.save ("34-midi-window-no-device").existsAsFile());
    }

    // A device is plugged in while the window is open: the menus list it, and the advice is
    // to pick the ports.
    rig.instrument.plugIn();
    rig.instrument.devices().checkDeviceList();
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return window.inputNames.size() == 2; }));
    EXPECT_EQ (m.appFoot->hintText, "No MIDI port chosen: click MIDI and pick the In and Out ports");
    click (window, { window.panelArea.getX() + 100, window.panelArea.getY() + 72 });
    pump (10);
    ASSERT_EQ (menu.items.size(), 2u);
    EXPECT_EQ (menu.items[1].first, SimulatedT4816::portName);
    EXPECT_TRUE (menu.items[1].second);
}
