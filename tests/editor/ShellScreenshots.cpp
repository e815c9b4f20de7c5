#include "editor/AboutPanel.h"
#include "editor/EditorRig.h"
#include "editor/KeyBrd.h"
#include "editor/MIDI_Setup.h"
#include "editor/RecTrn.h"
#include "objects/transfer/ProgBar.h"
#include "support/Screenshots.h"

namespace
{
struct ShellPictures : EditorRig
{
    void SetUp() override
    {
        rig.instrument.devices().addInput ("USB MIDI 2", "usb-2-in");
        rig.instrument.devices().addOutput ("USB MIDI 2", "usb-2-out");
    }
    void shoot (const char* name)
    {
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
    engine().keyboardVelocity = 100;
    m.keyboard->pad.overlay.mouseDown (mouseAt (m.keyboard->pad.overlay, 5, 120));
    m.keyboard->pad.keys[1]->pressKey (50);
    m.keyboard->modWheel.setWheelValue (90);
    pump (60);
    shoot ("keyboard-key-held");
    m.keyboard->pad.overlay.releaseAll();

    // The instrument answers the window's poll: its status line reads ON-LINE.
    m.showMidiSetup (true);
    rig.instrument.deliverReplies();
    shoot ("midi-window");
    m.showMidiSetup (false);

    m.showTransferPanel (true, 2012);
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
    m.transferPanel->timerCallback();
    m.showTransferPanel (false, 2012);

    editor->setSize (452, 150);
    shoot ("smallest");
    editor->setSize (1233, 1092);
    shoot ("largest");
}
