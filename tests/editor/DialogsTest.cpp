/*
 * Drives the MIDI window, its latency panel and the receive panel through an editor on a simulated
 * instrument, and checks what arrives in the engine, the settings, the port-name file and the
 * instrument's input. SetUp opens the editor; the tests then click by calling mouse methods
 * directly and deliver queued messages with dispatchPendingMessages or pump before they look,
 * because a control's change may travel as a queued message. Scoped hooks answer the port and
 * preset menus so that nothing waits for a person. A closing window leaves its owner's pointer at
 * once but is deleted on a later turn of the message loop.
 */
#include "editor/AppBar.h"
#include "editor/EditorRig.h"
#include "editor/KeyBrd.h"
#include "editor/MIDI_Setup.h"
#include "editor/RecTrn.h"
#include "support/MakerMessages.h"
#include "support/PumpUntil.h"
#include "support/SimulatedT4816Objects.h"
#include "widgets/ProgBar.h"

#include <functional>

namespace
{
/** Makes the port menus answer with a fixed item instead of waiting for a person. */
struct ScopedMenuAnswer
{
    explicit ScopedMenuAnswer (int item) : previous (MIDI_Setup::presentMenu)
    {
        // The hook reads answer when a menu is shown, so a test can change it between clicks. It
        // also holds this object's address, so the object must stay in place and outlive any menu
        // call.
        MIDI_Setup::presentMenu = [this] (const juce::PopupMenu& menu)
        {
            ++shown;
            lastMenuSize = menu.getNumItems();
            return answer;
        };
        answer = item;
    }
    ~ScopedMenuAnswer() { MIDI_Setup::presentMenu = previous; }
    std::function<int (const juce::PopupMenu&)> previous;
    int answer = 0, shown = 0, lastMenuSize = 0;
};

// Answers the latency preset menu with one fixed item and puts the former hook back at the end of
// its scope. The tests keep it in a small block around the click and the message delivery that may
// open the menu.
struct ScopedPresetAnswer
{
    explicit ScopedPresetAnswer (int item) : previous (MIDI_Sync::presentMenu)
    {
        MIDI_Sync::presentMenu = [item] (const juce::PopupMenu&) { return item; };
    }
    ~ScopedPresetAnswer() { MIDI_Sync::presentMenu = previous; }
    std::function<int (const juce::PopupMenu&)> previous;
};

// Gives the simulated system a second input and output, so that port lists hold NONE, the
// instrument and one more device.
struct Dialogs : EditorRig
{
    static constexpr const char* otherPort = "USB MIDI 2";

    void SetUp() override
    {
        // The extra ports are added before the editor opens, so a window opened later finds them
        // in its lists.
        rig.instrument.devices().addInput (otherPort, "usb-2-in");
        rig.instrument.devices().addOutput (otherPort, "usb-2-out");
        open();
        pump (5);
    }

    // Opens the MIDI window if it is not open yet. Opening sends an identity request, so repeated
    // calls must not open it again or the request counts in the tests would be off.
    MIDI_Setup& window()
    {
        if (! main().midiSetupOpen)
            main().showMidiSetup (true);
        return *main().midiSetup;
    }

    // Counts identity requests among the bytes received since the last clearReceived(). The match
    // skips bytes[2], the device id, so a request to any device counts.
    int identityRequests()
    {
        int n = 0;
        for (const auto& bytes : rig.instrument.receivedBytes())
            if (bytes.size() == 6 && bytes[0] == 0xF0 && bytes[1] == 0x7E && bytes[3] == 0x06 && bytes[4] == 0x01)
                ++n;
        return n;
    }

    juce::String settingsFileText()
    {
        auto files = rig.home.dataFolder().findChildFiles (juce::File::findFiles, false);
        for (auto& f : files)
            if (f.getFileName().containsIgnoreCase ("setting"))
                return f.loadFileAsString();
        return {};
    }
};
} // namespace

TEST_F (Dialogs, MidiWindowOpensFromTheEngineAndEachOpeningPolls)
{
    // Requests sent while the plug-in started would otherwise be counted along with the one that
    // opening the window sends.
    rig.instrument.clearReceived();
    engine().clockEnabled = true;
    auto& w = window();
    EXPECT_EQ (identityRequests(), 1);
    // Between the top bar and the footer, its panel where it always stood in the editor.
    EXPECT_EQ (w.getBoundsInParent(), main().dialogArea());
    EXPECT_EQ (w.getY() + w.panelArea.getY(), 120);
    EXPECT_EQ (w.getX() + w.panelArea.getX(), 20);
    EXPECT_EQ (w.inputNames, juce::StringArray ({ "NONE", SimulatedT4816::portName, otherPort }));
    EXPECT_EQ (w.outputNames, juce::StringArray ({ "NONE", SimulatedT4816::portName, otherPort }));
    // Index 0 is NONE, so 1 is the simulated instrument.
    EXPECT_EQ (w.selectedInput, 1);
    EXPECT_EQ (w.selectedOutput, 1);
    EXPECT_TRUE (w.inputOpen);
    EXPECT_TRUE (w.clockBox.isOn);
    EXPECT_FALSE (w.thruInToHostBox.isOn);
    EXPECT_EQ (w.statusLabel.text, main().getStatusText());

    // The instrument's answer reaches the window's status line too.
    rig.instrument.deliverReplies();
    pump (30);
    EXPECT_TRUE (w.statusLabel.text.endsWith (": ON-LINE"));

    // OK closes and polls; the window goes on a later turn.
    juce::Component::SafePointer<juce::Component> gone (&w);
    // The click runs inside a child of the window, so deleting the window here would destroy the
    // button during its own mouseDown. That is why the owner's pointer is empty at once while the
    // SafePointer turns null after the pump.
    w.okButton.mouseDown (mouseAt (w.okButton, 5, 5));
    EXPECT_FALSE (main().midiSetupOpen);
    EXPECT_FALSE (main().midiSetup);
    pump (20);
    EXPECT_EQ (gone.getComponent(), nullptr);
    // Nothing was cleared since the opening, so the total is one request for opening and one for
    // closing.
    EXPECT_EQ (identityRequests(), 2);
}

TEST_F (Dialogs, SwitchesReachFlagSettingsFileAndPollOnce)
{
    struct Row
    {
        const char* name;
        Check_But MIDI_Setup::*box;
        std::atomic<bool> MidiCntrState::*flag;
        int field;
    };
    // Each row ties a check box to its engine flag and settings field through member pointers, so
    // one loop can run the same checks on all four switches.
    const Row rows[] = {
        { "clock", &MIDI_Setup::clockBox, &MidiCntrState::clockEnabled, SettingsField::ClockEnabled },
        { "thru host to out", &MIDI_Setup::thruHostToOutBox, &MidiCntrState::thruHostToMidiOut,
          SettingsField::ThruHostToMidiOut },
        { "thru in to host", &MIDI_Setup::thruInToHostBox, &MidiCntrState::thruMidiInToHost,
          SettingsField::ThruMidiInToHost },
        { "program change automation", &MIDI_Setup::programChangeBox, &MidiCntrState::programChangeAutomation,
          SettingsField::ProgramChangeAutomation },
    };
    auto& w = window();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto& box = w.*(row.box);
        EXPECT_EQ (box.isOn, (engine().*(row.flag)).load()) << "the window shows the engine's switch";
        // Two clicks per box test both directions and restore the start value: a box that begins
        // on must store "0" and then "1".
        const bool first = ! box.isOn;
        for (bool wanted : { first, ! first })
        {
            rig.instrument.clearReceived();
            box.mouseDown (mouseAt (box, 5, 5));
            box.mouseUp (mouseAt (box, 5, 5));
            // Delivers the box's queued change message now, so the flag, the setting and the poll
            // can be checked without running the loop.
            box.dispatchPendingMessages();
            EXPECT_EQ ((engine().*(row.flag)).load(), wanted);
            EXPECT_EQ (engine().settings[row.field], wanted ? "1" : "0");
            EXPECT_EQ (identityRequests(), 1);
        }
    }

    // The switch was written to the settings file: a new instance starts with it.
    w.clockBox.mouseDown (mouseAt (w.clockBox, 5, 5));
    w.clockBox.dispatchPendingMessages();
    // The loop left the clock switch as it found it, so this further click leaves it opposite to
    // its value at the start of the test. The value is copied because the engine is about to be
    // destroyed.
    const bool clock = engine().clockEnabled;
    close();
    pump (5);
    // Reset first: assigning the new processor directly would build it while the old one was still
    // alive. The editor has to be closed before that, since close() calls into the processor.
    rig.processor.reset();
    rig.processor = std::make_unique<ToviraAudioProcessor>();
    EXPECT_EQ (rig.processor->engine.clockEnabled.load(), clock);
}

TEST_F (Dialogs, PortChoicesNoneRowsPastTheListAndHotPlugs)
{
    ScopedMenuAnswer menu (0);
    auto& w = window();
    auto& ports = *engine().ports;

    // The output menu: "NONE" closes the output and is remembered.
    menu.answer = 1;
    // The output box is hit 120 below the panel's top and the input box 70 below it. Menu items
    // count from 1, as 0 means a dismissed menu in JUCE, so item 1 is NONE and item 3 is the
    // second device.
    w.mouseDown (mouseAt (w, 200, w.panelArea.getY() + 120));
    EXPECT_EQ (menu.lastMenuSize, 3);
    EXPECT_FALSE (ports.outputOpen);
    EXPECT_FALSE (rig.instrument.devices().isOutputOpen (SimulatedT4816::portIdentifier));
    // Entry 0 of the saved names is the input port, entry 1 the output port.
    EXPECT_EQ (engine().savedPortNames()[1], "NONE");
    EXPECT_EQ (w.selectedOutput, 0);
    EXPECT_FALSE (w.outputOpen);

    // The third row opens the second device.
    menu.answer = 3;
    w.mouseDown (mouseAt (w, 200, w.panelArea.getY() + 120));
    EXPECT_TRUE (rig.instrument.devices().isOutputOpen ("usb-2-out"));
    EXPECT_TRUE (w.outputOpen);
    EXPECT_EQ (engine().savedPortNames()[1], otherPort);

    // A row past the list changes nothing.
    main().applyMidiSetup (302, 7);
    EXPECT_TRUE (rig.instrument.devices().isOutputOpen ("usb-2-out"));
    EXPECT_EQ (engine().savedPortNames()[1], otherPort);

    // A device plugged in before the instrument's row is chosen shifts the device list: the
    // row still opens the device the user saw.
    rig.instrument.devices().removeInput ("usb-2-in");
    rig.instrument.devices().addInput ("A new keyboard", "new-in");
    rig.instrument.devices().addInput (otherPort, "usb-2-in");
    menu.answer = 3; // "USB MIDI 2" as the window listed it
    w.mouseDown (mouseAt (w, 200, w.panelArea.getY() + 70));
    EXPECT_TRUE (rig.instrument.devices().isInputOpen ("usb-2-in"));
    EXPECT_FALSE (rig.instrument.devices().isInputOpen ("new-in"));
    EXPECT_EQ (engine().savedPortNames()[0], otherPort);

    // A click beside the boxes opens no menu.
    const int shownBefore = menu.shown;
    // The first click is right of the input box; the second, at 100, falls between the input box
    // at 70 and the output box at 120.
    w.mouseDown (mouseAt (w, 500, w.panelArea.getY() + 70));
    w.mouseDown (mouseAt (w, 200, w.panelArea.getY() + 100));
    EXPECT_EQ (menu.shown, shownBefore);

    // Closing writes the port-name file.
    main().showMidiSetup (false);
    pump (5);
    const auto portFile = rig.home.dataFolder().findChildFiles (juce::File::findFiles, false, "*ort*");
    ASSERT_FALSE (portFile.isEmpty());
    EXPECT_TRUE (portFile[0].loadFileAsString().contains (otherPort));
}

TEST_F (Dialogs, LatencyPanelShowsAndAppliesTheEngineValues)
{
    struct Row
    {
        const char* name;
        int hostUsesLatency, mode, rateCode;
        std::initializer_list<int> entries;
        const char* rateText;
        bool presetShown, sliderShown;
        const char* preset;
        int slider;
    };
    // Without host latency the rate code picks the entry: code 3 is 96000 Hz and shows entry 3,
    // which is 40. With it, entry 6 applies at whatever rate, so MEDIUM at code 1 holds 9. Of the
    // two presets here, USER keeps the slider visible. Values are held to 0..1000, so 1500 becomes
    // 1000 and -5 becomes 0.
    const Row rows[] = {
        { "96 kHz, no presets", 0, 0, 3, { 0, 0, 0, 40, 0, 0, 0 }, "96000 Hz", false, true, "", 40 },
        { "preset MEDIUM", 1, 402, 1, { 0, 0, 0, 0, 0, 0, 9 }, "48000 Hz", true, false, "MEDIUM", 9 },
        { "preset USER", 1, 400, 0, { 0, 0, 0, 0, 0, 0, 300 }, "44100 Hz", true, true, "USER", 300 },
        { "an entry past the slider", 0, 0, 0, { 1500 }, "44100 Hz", false, true, "", 1000 },
        { "a negative entry", 0, 0, 2, { 0, 0, -5 }, "88200 Hz", false, true, "", 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        engine().hostUsesLatency = row.hostUsesLatency;
        engine().latencyMode = row.mode;
        engine().sampleRateCode = row.rateCode;
        engine().userLatencies = row.entries;
        // A new panel for each row, so visibility or text left by the row before cannot satisfy a
        // check.
        MIDI_Sync panel;
        panel.loadFrom (rig.processor->editorBridge.latency());
        EXPECT_EQ (panel.rateLabel.text, row.rateText);
        EXPECT_EQ (panel.presetLabel.isVisible(), row.presetShown);
        EXPECT_EQ (panel.delaySlider.isVisible(), row.sliderShown);
        EXPECT_EQ (panel.delayLabel.isVisible(), row.sliderShown);
        // Rows without presets carry an empty preset as filler, so the text is compared just where
        // the label is shown.
        if (row.presetShown)
        {
            EXPECT_EQ (panel.presetLabel.text, row.preset);
        }
        EXPECT_EQ ((int) panel.delaySlider.value, row.slider);
    }
}

TEST_F (Dialogs, LatencyEditsReachTheEngineAndTheSettings)
{
    engine().hostUsesLatency = 1;
    engine().latencyMode = 402;
    // Entry 6 starts at 250 so that the zeroing by USER can be seen.
    engine().userLatencies = { 0, 0, 0, 0, 0, 0, 250 };
    auto& w = window();
    auto& panel = w.latencyPanel;

    // "USER" zeroes the user entry and the slider shows what is stored.
    {
        // The preset menu's item numbers are the latency modes themselves: 400 is USER, 402 MEDIUM
        // and 403 LARGE.
        ScopedPresetAnswer answer (400);
        panel.presetLabel.mouseDown (mouseAt (panel.presetLabel, 5, 5));
        panel.presetLabel.dispatchPendingMessages();
    }
    EXPECT_EQ (panel.presetLabel.text, "USER");
    EXPECT_TRUE (panel.delaySlider.isVisible());
    EXPECT_EQ ((int) panel.delaySlider.value, 0);
    // An edit travels in two hops: the control's message updates the panel, then the panel's own
    // message carries the value to the engine. Both must be delivered before the engine is
    // checked.
    panel.dispatchPendingMessages();
    EXPECT_EQ (engine().latencyMode.load(), 400);
    EXPECT_EQ (engine().userLatencies[6], 0);

    // A slider move: into the engine (which the parameter senders read) and the file.
    panel.delaySlider.mouseDown (mouseAt (panel.delaySlider, 100, 9));
    panel.delaySlider.mouseDrag (mouseAt (panel.delaySlider, 100, 9));
    panel.delaySlider.dispatchPendingMessages();
    panel.dispatchPendingMessages();
    // The value under x = 100 depends on the slider's geometry, so it is read back instead of
    // being fixed here. The check above zero shows that the drag moved the slider from the 0 that
    // USER left.
    const int ms = (int) panel.delaySlider.value;
    EXPECT_GT (ms, 0);
    EXPECT_EQ (engine().userLatencies[6], ms);
    EXPECT_EQ (engine().parameterLatencyMs(), ms);
    EXPECT_EQ (engine().settings[SettingsField::UserLatencyAnyRate], juce::String (ms));
    EXPECT_EQ (engine().settings[SettingsField::LatencyMode], "400");

    // "LARGE": the slider goes, the table applies.
    {
        ScopedPresetAnswer answer (403);
        panel.presetLabel.mouseDown (mouseAt (panel.presetLabel, 5, 5));
        panel.presetLabel.dispatchPendingMessages();
    }
    panel.dispatchPendingMessages();
    EXPECT_FALSE (panel.delaySlider.isVisible());
    EXPECT_EQ (engine().latencyMode.load(), 403);
    EXPECT_EQ (engine().settings[SettingsField::LatencyMode], "403");
    // Choosing a table preset hides the slider but keeps the stored user value.
    EXPECT_EQ (engine().settingAsNumber (SettingsField::UserLatencyAnyRate), ms);
}

TEST_F (Dialogs, ReceivePanelOneDialogAtATimeAndTheFlagAlwaysCleared)
{
    auto& w = window();
    // The receive button closes the MIDI window as it opens the panel, so w is not used after this
    // click.
    w.receiveButton.mouseDown (mouseAt (w.receiveButton, 5, 5));
    EXPECT_FALSE (main().midiSetupOpen);
    ASSERT_TRUE (main().transferPanelOpen);
    auto* panel = main().transferPanel.get();
    ASSERT_NE (panel, nullptr);
    main().showTransferPanel (true, 2012);
    EXPECT_EQ (main().transferPanel.get(), panel) << "a second request builds nothing";

    // "Multi": the dialog over the panel, CLOSE hidden, edit data held back.
    panel->stsbutClicked (panel->buttons[2], 155);
    // The dialog is reached through this pointer in the lines below, so the test stops here if it
    // was not built.
    ASSERT_NE (panel->dialog, nullptr);
    EXPECT_TRUE (engine().transferActive);
    EXPECT_FALSE (panel->closeButton().isVisible());
    EXPECT_TRUE (panel->dialog->titleLabel().getText().contains ("Multi"));

    // CANCEL: the dialog goes 200 ms later and the flag clears.
    panel->dialog->cancelButton().mouseDown (mouseAt (panel->dialog->cancelButton(), 5, 5));
    EXPECT_TRUE (panel->isTimerRunning());
    // Called by hand so that the test need not wait out the 200 ms. The dialog goes in this
    // callback and not in CANCEL's own mouse handler, which would otherwise lose its button while
    // running.
    panel->timerCallback();
    EXPECT_EQ (panel->dialog, nullptr);
    EXPECT_FALSE (engine().transferActive);
    EXPECT_TRUE (panel->closeButton().isVisible());

    // A range's end calls CANCEL's listeners as a click would: the dialog closes the same way.
    panel->stsbutClicked (panel->buttons[1], 138);
    panel->dialog->cancelButton().notifyListeners();
    EXPECT_TRUE (panel->isTimerRunning());
    panel->timerCallback();
    EXPECT_EQ (panel->dialog, nullptr);

    // The editor closes while a dialog is open: the flag does not stay set.
    panel->stsbutClicked (panel->buttons[3], 156);
    EXPECT_TRUE (engine().transferActive);
    // The engine belongs to the processor and outlives the editor, so the flag can still be read
    // afterwards. Left set, it would go on holding back edit data with no dialog there to clear
    // it.
    close();
    EXPECT_FALSE (engine().transferActive);
}

TEST_F (Dialogs, ReceivePanelClosesFromItsOwnCloseButton)
{
    main().showTransferPanel (true, 2012);
    auto* panel = main().transferPanel.get();
    juce::Component::SafePointer<juce::Component> gone (panel);
    panel->closeButton().mouseDown (mouseAt (panel->closeButton(), 5, 5));
    // The panel asks to be closed through its own change message. It must survive that call, so
    // the owner lets go of it here and the deletion waits for the pump below.
    panel->dispatchPendingMessages();
    EXPECT_FALSE (main().transferPanelOpen);
    EXPECT_FALSE (main().transferPanel);
    pump (20);
    EXPECT_EQ (gone.getComponent(), nullptr);

    // The bar works again.
    auto* keys = main().appBar->tab (7);
    keys->mouseDown (mouseAt (*keys, 5, 5));
    main().appBar->dispatchPendingMessages();
    EXPECT_TRUE (rig.processor->editorSettings.keyboardVisible);
}

TEST_F (Dialogs, OpeningClosingWindowsAndChoosingPortsChangeNothingOnTheInstrument)
{
    // The instrument answers every identity request; whatever the user opens, closes or
    // chooses here, it must hear nothing but those requests (which ask and change nothing).
    struct Step
    {
        const char* name;
        std::function<void()> act;
    };
    // The order matters, as each step starts from what the one before left: the repaint needs the
    // open window, and the editor must be closed before it is opened again. The lambdas call
    // main() when they run, because the last two steps replace the editor and a stored reference
    // would dangle.
    const Step steps[] = {
        { "MIDI window opened", [this] { main().showMidiSetup (true); } },
        { "MIDI window repainted", [this] { main().midiSetup->repaint(); } },
        { "MIDI window closed by its OK", [this] { main().applyMidiSetup (203, 0); } },
        { "MIDI window opened again", [this] { main().showMidiSetup (true); } },
        { "input port chosen", [this] { main().applyMidiSetup (300, 1); } },
        { "output port chosen", [this] { main().applyMidiSetup (302, 1); } },
        { "output port chosen again", [this] { main().applyMidiSetup (302, 1); } },
        { "MIDI window closed", [this] { main().showMidiSetup (false); } },
        { "about overlay", [this] { main().openAboutOverlay (50); } },
        { "receive panel opened", [this] { main().showTransferPanel (true, 2012); } },
        { "receive panel closed", [this] { main().showTransferPanel (false, 2012); } },
        { "controls page", [this] { main().showControlsPage (true); } },
        { "mixer page", [this] { main().showMixerPage (true); } },
        { "editor closed", [this] { close(); } },
        { "editor opened again", [this] { open(); } },
    };
    // Channels count from 0 here, so 15 is channel 16.
    const int levelRow = AutomationParamTable::mixerRow (15, AutomationParamTable::MixerLevel);
    const int levelBefore = engine().currentValue (levelRow);
    // Lets the start-up traffic and the answers to it run out before the record is cleared, so
    // that none of it is blamed on the first step.
    pump (30);
    rig.instrument.deliverReplies();
    pump (30);
    rig.instrument.clearReceived();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.act();
        pump (30);
        rig.instrument.deliverReplies();
        // The second pump gives the engine time to react to the instrument's answer; a message
        // sent in response to coming on line would be caught here.
        pump (30);
        std::vector<std::vector<juce::uint8>> unrequested;
        for (const auto& bytes : rig.instrument.receivedBytes())
            if (! (bytes.size() == 6 && bytes[0] == 0xF0 && bytes[1] == 0x7E && bytes[3] == 0x06 && bytes[4] == 0x01))
                unrequested.push_back (bytes);
        // The cast makes the first byte print as a hex number instead of a character.
        EXPECT_TRUE (unrequested.empty()) << unrequested.size() << " messages, the first " << std::hex
                                          << (unrequested.empty() ? 0 : (int) unrequested[0][0]);
        rig.instrument.clearReceived();
    }
    EXPECT_EQ (engine().currentValue (levelRow), levelBefore);
}

TEST_F (Dialogs, ReceiveDialogDoubleClickOnStartRangeRememberedAndTheAccountShownAfter)
{
    SimulatedT4816Objects objects { rig.instrument };
    objects.put (ObjectType::Program, 4096, "Grand", 3000);
    objects.put (ObjectType::Program, 4097, "Strings", 2500);
    // JUCE's getComponentAt finds nothing in a component that is not visible, so the clicks below
    // need the editor shown. The about overlay is closed so that it cannot take them.
    editor->setVisible (true);
    main().showPage (PageCommand::AboutOverlay, false);
    main().showTransferPanel (true, 2012);
    auto& panel = *main().transferPanel;
    // Clicks whatever lies on top at the centre of c, as a real mouse would, so a component
    // covering c gets the click instead.
    auto clickCentre = [this] (juce::Component& c)
    {
        const auto p = editor->getLocalArea (&c, c.getLocalBounds()).getCentre();
        auto* hit = editor->getComponentAt (p);
        // Inside the lambda a failed ASSERT leaves just the lambda, and the test goes on after the
        // call.
        ASSERT_NE (hit, nullptr);
        const auto local = hit->getLocalPoint (editor.get(), p).toFloat();
        hit->mouseDown (mouseAt (*hit, local.x, local.y));
        hit->mouseUp (mouseAt (*hit, local.x, local.y));
    };

    // "Programs", a range of two, START clicked twice at the same spot: the transfer runs on.
    clickCentre (*panel.buttons[1]);
    ASSERT_NE (panel.dialog, nullptr);
    auto& dialog = *panel.dialog;
    dialog.fromField().setText ("4096", false);
    dialog.toField().setText ("4097", false);
    // Measured before the first click, because START may move or vanish once the transfer runs and
    // the second click has to land on the same spot.
    const auto startArea = editor->getLocalArea (&dialog.startButton(), dialog.startButton().getLocalBounds());
    clickCentre (dialog.startButton());
    ASSERT_TRUE (engine().objectSet.fifo.isActive());
    // Looked up afresh, as another component may lie there by now. If CANCEL took START's place,
    // the second half of a double click would stop the transfer.
    auto* second = editor->getComponentAt (startArea.getCentre());
    EXPECT_NE (second, &dialog.cancelButton());
    if (second != nullptr)
        second->mouseDown (mouseAt (*second, 1, 1));
    EXPECT_TRUE (engine().objectSet.fifo.isActive());
    EXPECT_FALSE (panel.isTimerRunning());

    // The instrument answers; the range ends cleanly and the dialog closes, leaving the account
    // of what arrived on the panel.
    PumpUntil::messagesUntil (
        [&]
        {
            // Replies are delivered on each check, since an answer can lead the engine to ask for
            // the next object. The panel's timer starts when the range ends, just as after CANCEL.
            rig.instrument.deliverReplies();
            return panel.isTimerRunning();
        });
    // The texts are read before timerCallback(), which removes the dialog that the reference
    // points to.
    ASSERT_TRUE (panel.isTimerRunning()) << dialog.statusLabel().getText() << " / " << dialog.detailLabel().getText();
    panel.timerCallback();
    EXPECT_EQ (panel.dialog, nullptr);
    EXPECT_TRUE (panel.accountLabel.isVisible());
    EXPECT_TRUE (panel.accountLabel.getText().startsWith ("Programs ID# 4096-4097: ")) << panel.accountLabel.getText();
    EXPECT_TRUE (panel.accountLabel.getText().contains ("stored")) << panel.accountLabel.getText();

    // The range comes back for programs, also after the panel was closed and opened again;
    // another kind starts from its usual range.
    main().showTransferPanel (false, 0);
    pump (5);
    main().showTransferPanel (true, 2012);
    // The reopened panel is a new object, so the earlier reference must not be used any more.
    auto& again = *main().transferPanel;
    again.stsbutClicked (again.buttons[1], 138);
    EXPECT_EQ (again.dialog->fromField().getText(), "4096");
    // The end value is the telling one: the usual range seen below also starts at 4096 but ends at
    // 8191.
    EXPECT_EQ (again.dialog->toField().getText(), "4097");
    EXPECT_FALSE (again.accountLabel.isVisible());
    again.dialog->cancelButton().notifyListeners();
    again.timerCallback();
    again.stsbutClicked (again.buttons[2], 155);
    EXPECT_EQ (again.dialog->fromField().getText(), "4096");
    EXPECT_EQ (again.dialog->toField().getText(), "8191");
    main().showTransferPanel (false, 0);
}

TEST_F (Dialogs, TheKeyboardStaysBehindTheMidiWindowAfterAResize)
{
    editor->setVisible (true);
    main().showPage (PageCommand::AboutOverlay, false);
    main().showPage (PageCommand::Keyboard, true);
    auto& w = window();
    // Two different sizes force a new layout each time and end at the default size, so a layout
    // that raised the keyboard would show up below.
    editor->setSize (900, 640);
    editor->setSize (1028, 730);
    // A click where the keys are reaches the window (the veil over the keyboard), not a key.
    auto& keys = *main().keyboard;
    // The keyboard's bounds are relative to the main component, which fills the editor from its
    // origin, so the point can be used in the editor unchanged.
    const auto keyPoint = keys.getBounds().getCentre();
    auto* hit = editor->getComponentAt (keyPoint);
    EXPECT_TRUE (hit == &w || w.isParentOf (hit)) << (hit != nullptr ? typeid (*hit).name() : "nothing");
    const auto& order = main().getChildren();
    // JUCE draws later children in front, so the window needs the higher index.
    EXPECT_GT (order.indexOf (&w), order.indexOf (static_cast<juce::Component*> (&keys)));
}
