/*
 * Walks the open editor through its overlays, keyboard, dialogs and transfer states and saves a
 * picture of each for a person to look at. Saving is nearly all that is checked: a test fails when
 * a picture file is not there afterwards, not when the picture looks wrong. Each test opens one
 * editor and keeps it throughout, so a step that shows something also closes it, or it would stay
 * in the later pictures. Replies from the instrument arrive only where the test delivers them,
 * which lets a transfer be caught half way.
 */
#include "editor/AboutPanel.h"
#include "editor/EditorRig.h"
#include "editor/KeyBrd.h"
#include "editor/MIDI_Setup.h"
#include "editor/RecTrn.h"
#include "support/PumpUntil.h"
#include "support/Screenshots.h"
#include "support/SimulatedT4816Objects.h"
#include "widgets/ProgBar.h"

namespace
{
struct ShellPictures : EditorRig
{
    void SetUp() override
    {
        // A second input and output pair, added before a test body opens the editor.
        rig.instrument.devices().addInput ("USB MIDI 2", "usb-2-in");
        rig.instrument.devices().addOutput ("USB MIDI 2", "usb-2-out");
    }
    void shoot (const char* name)
    {
        // Messages still waiting are run first, so the picture shows the state the last step led
        // to.
        pump (40);
        EXPECT_TRUE (Screenshots::save (*editor, juce::String ("16-") + name).existsAsFile());
    }
};
} // namespace

TEST_F (ShellPictures, EditorChromeDialogsAndSizes)
{
    auto& m = open();
    shoot ("about-overlay");
    m.showPage (PageCommand::AboutOverlay, false);
    rig.instrument.deliverReplies();
    shoot ("online-default-size");

    m.showPage (PageCommand::Keyboard, true);
    rig.processor->editorSettings.keyboardVelocity = 100;
    m.keyboard->pad.overlay.mouseDown (mouseAt (m.keyboard->pad.overlay, 5, 120));
    m.keyboard->pad.keys[1]->pressKey (50);
    m.keyboard->modWheel.setWheelValue (90);
    pump (60);
    shoot ("keyboard-key-held");
    // The held key is let go here, after its picture, so that it does not stay down in the later
    // ones.
    m.keyboard->pad.overlay.releaseAll();

    // The instrument answers the window's poll: its status line reads ON-LINE.
    m.showMidiSetup (true);
    rig.instrument.deliverReplies();
    shoot ("midi-window");
    m.showMidiSetup (false);

    m.showTransferPanel (true, 2012);
    // This click comes first because the lines below use the panel's dialog.
    m.transferPanel->stsbutClicked (m.transferPanel->buttons[1], 138);
    // A running range: the first objects arrive, the bar and the status line follow.
    auto& dialog = *m.transferPanel->dialog;
    dialog.stsbutClicked (&dialog.startButton(), 999);
    for (int i = 0; i < 6; ++i)
    {
        rig.instrument.deliverReplies();
        pump (10);
    }
    shoot ("receive-dialog");
    // The timer's work is done by hand, without waiting for its interval.
    m.transferPanel->timerCallback();
    m.showTransferPanel (false, 2012);

    editor->setSize (452, 150);
    shoot ("smallest");
    editor->setSize (1233, 1092);
    shoot ("largest");
}

TEST_F (ShellPictures, EveryDialogAtTheSmallestDefaultAndLargestSize)
{
    SimulatedT4816Objects objects { rig.instrument };
    // The range typed below, 4096 to 4099, spans four numbers, and only the first two are put
    // here.
    objects.put (ObjectType::Program, 4096, "Grand Piano", 6000);
    objects.put (ObjectType::Program, 4097, "Warm Strings", 5000);
    auto& m = open();
    m.showPage (PageCommand::AboutOverlay, false);
    rig.instrument.deliverReplies();

    const juce::Point<int> sizes[] = { { 452, 150 }, { 560, 300 }, { 786, 594 }, { 1028, 730 }, { 1233, 1092 } };
    for (const auto size : sizes)
    {
        // The size ends the file name, as in 26-keyboard-452x150, so the rounds do not overwrite
        // each other's pictures.
        const auto tag = juce::String (size.x) + "x" + juce::String (size.y);
        auto shootAt = [&] (const char* what)
        {
            pump (40);
            EXPECT_TRUE (Screenshots::save (*editor, juce::String ("26-") + what + "-" + tag).existsAsFile());
        };
        editor->setSize (size.x, size.y);
        m.showPage (PageCommand::MixerPage, true);
        m.showPage (PageCommand::Keyboard, true);
        shootAt ("keyboard");

        m.showMidiSetup (true);
        shootAt ("midi-window");
        m.showMidiSetup (false);

        m.showTransferPanel (true, 2012);
        auto& panel = *m.transferPanel;
        panel.stsbutClicked (panel.buttons[1], 138);
        panel.dialog->fromField().setText ("4096", false);
        panel.dialog->toField().setText ("4099", false);
        shootAt ("receive-dialog");
        // Set anew for each size, as the objects outlive the loop. Held replies need releaseHeld
        // and then another delivery, hence the two deliveries in each turn below.
        objects.faults.holdReplies = 3;
        panel.dialog->stsbutClicked (&panel.dialog->startButton(), 999);
        for (int i = 0; i < 3; ++i)
        {
            rig.instrument.deliverReplies();
            objects.releaseHeld();
            rig.instrument.deliverReplies();
            pump (10);
        }
        shootAt ("receive-progress");
        // The condition itself drives the transfer on, releasing and delivering until the panel's
        // timer runs. Its result is not checked, so the timer is tested again before its callback
        // is called.
        PumpUntil::messagesUntil (
            [&]
            {
                objects.releaseHeld();
                rig.instrument.deliverReplies();
                return panel.isTimerRunning();
            });
        if (panel.isTimerRunning())
            panel.timerCallback();
        shootAt ("receive-account");
        // A range that is no range.
        panel.stsbutClicked (panel.buttons[2], 155);
        panel.dialog->fromField().setText ("abc", false);
        panel.dialog->stsbutClicked (&panel.dialog->startButton(), 999);
        shootAt ("receive-refused");
        panel.dialog->cancelButton().notifyListeners();
        panel.timerCallback();
        m.showTransferPanel (false, 0);

        m.showVptPopup (true, 0);
        shootAt ("parameter-table");
        m.showVptPopup (false, 0);

        m.showFxChainSelector (true, 0, 0, 0);
        shootAt ("fx-chain-selector");
        m.showFxChainSelector (false, 0, 0, 0);

        // The keyboard is hidden for the write dialog's picture; the next round shows it again.
        m.showPage (PageCommand::Keyboard, false);
        m.showWriteDialog (true, 11, 0, 1, 20);
        shootAt ("write-dialog");
        m.showWriteDialog (false, 0, 0, 0, 0);
        pump (5);
    }
}
