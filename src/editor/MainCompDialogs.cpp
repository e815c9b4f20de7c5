// The shell's dialogs: the MIDI setup window with its latency panel, and the receive panel
// it opens.
#include "editor/AppBar.h"
#include "editor/AppFoot.h"
#include "editor/KeyBrd.h"
#include "editor/MIDI_Setup.h"
#include "editor/MainComp.h"
#include "editor/RecTrn.h"
#include "widgets/DialogFit.h"

void MainComp::midiSetupChanged (int code, int value)
{
    if (midiSetupOpen)
        applyMidiSetup (code, value);
}

void MainComp::showMidiSetup (bool show)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (show)
    {
        if (midiSetupOpen && midiSetup)
            return;
        midiSetupOpen = true;
        auto& window = midiSetup.create();
        addChildComponent (window);
        window.addListener (this);
        window.setSize (getWidth(), getHeight());

        refreshMidiSetupPorts();
        using Switch = EditorBridge::MidiSwitch;
        window.clockBox.isOn = bridge.midiSwitch (Switch::Clock);
        window.thruHostToOutBox.isOn = bridge.midiSwitch (Switch::ThruHostToMidiOut);
        window.thruInToHostBox.isOn = bridge.midiSwitch (Switch::ThruMidiInToHost);
        window.programChangeBox.isOn = bridge.midiSwitch (Switch::ProgramChangeAutomation);
        if (getStatusText().isNotEmpty())
            window.statusLabel.text = getStatusText();

        layoutMidiSetup();
        window.setAlwaysOnTop (false);
        window.setAlwaysOnTop (true);
        window.setVisible (true);
        // Escape closes it as OK does.
        if (window.isShowing())
            window.grabKeyboardFocus();

        window.latencyPanel.loadFrom (bridge.latency());
        window.latencyPanel.addChangeListener (this);
        bridge.sendIdentityRequest();
        updateLitTabs();
        return;
    }

    midiSetupOpen = false;
    bridge.savePortNames();
    if (midiSetup)
    {
        midiSetup->removeListener (this);
        midiSetup->latencyPanel.removeChangeListener (this);
        // Usually closed from inside one of its own callbacks (OK, RECEIVE DATA).
        deleteLater (midiSetup.release());
    }
    updateLitTabs();
    updateConnectHint();
}

void MainComp::applyMidiSetup (int code, int value)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    const bool on = value == 1;
    auto pollAndSave = [this]
    {
        bridge.sendIdentityRequest();
        bridge.saveSettings();
    };
    auto setSwitch = [&] (EditorBridge::MidiSwitch which)
    {
        bridge.setMidiSwitch (which, on);
        pollAndSave();
    };

    switch (code)
    {
    case 201:
        bridge.sendIdentityRequest();
        return;
    case 202:
        setSwitch (EditorBridge::MidiSwitch::ThruHostToMidiOut);
        return;
    case 203:
        showMidiSetup (false);
        bridge.sendIdentityRequest();
        return;
    case 206:
        setSwitch (EditorBridge::MidiSwitch::Clock);
        return;
    case 210:
        setSwitch (EditorBridge::MidiSwitch::ThruMidiInToHost);
        return;
    case 212:
        setSwitch (EditorBridge::MidiSwitch::ProgramChangeAutomation);
        return;
    case 300:
    case 302:
        choosePort (code == 300, value);
        pollAndSave();
        return;
    case 301:
    case 303:
        pollAndSave();
        return;
    case 2012:
    case 2013:
        showMidiSetup (false);
        bridge.saveSettings();
        showTransferPanel (true, code);
        return;
    default:
        return;
    }
}

void MainComp::refreshMidiSetupPorts()
{
    if (! midiSetup)
        return;
    const auto ports = bridge.midiPorts (true);
    if (! ports.available)
        return;
    auto& window = *midiSetup;
    window.fillPortNames (ports.inputNames, ports.inputIds, ports.outputNames, ports.outputIds);
    window.selectedInput = ports.selectedInput + 1;
    window.selectedOutput = ports.selectedOutput + 1;
    window.selectedInput2 = ports.selectedInput2 + 1;
    window.inputOpen = ports.inputOpen;
    window.outputOpen = ports.outputOpen;
    using State = EditorBridge::MidiPortsView::PortState;
    window.goneInput = ports.inputState == State::Gone ? ports.chosenInput : juce::String();
    window.goneOutput = ports.outputState == State::Gone ? ports.chosenOutput : juce::String();
    window.repaint();
}

void MainComp::choosePort (bool isInput, int row)
{
    if (! midiSetup || ! bridge.midiPorts (false).available)
        return;
    auto& window = *midiSetup;
    const auto& names = isInput ? window.inputNames : window.outputNames;
    // A row past the list the window showed names nothing: nothing changes.
    if (! juce::isPositiveAndBelow (row, names.size()))
        return;

    bridge.setSavedPortName (isInput, row == 0 ? juce::String ("NONE") : names[row]);

    // The row names the device the user saw by its identifier; after a hot-plug it may sit
    // elsewhere in the list or be gone. "NONE", or a device that went, closes the port.
    const auto identifier = row > 0 ? window.identifierOfRow (isInput ? 300 : 302, row) : juce::String();
    const bool open = bridge.openPort (isInput, identifier);

    // The user's choice replaces the one whose device went.
    if (isInput)
    {
        window.selectedInput = row;
        window.inputOpen = open;
        window.goneInput = {};
    }
    else
    {
        window.selectedOutput = row;
        window.outputOpen = open;
        window.goneOutput = {};
    }
    window.repaint();
    updateConnectHint();
}

void MainComp::applyLatency (const MIDI_Sync& panel)
{
    bridge.setLatency (panel.latencyMode, panel.userLatencies);
}

void MainComp::showTransferPanel (bool show, int direction)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (show && ! transferPanelOpen)
    {
        auto& panel = transferPanel.create (bridge, direction);
        addChildComponent (panel);
        panel.addChangeListener (this);
        panel.setAlwaysOnTop (false);
        panel.setAlwaysOnTop (true);
        transferPanelOpen = true;
        layoutTransferPanel();
        panel.rememberedRanges = &receiveRanges;
        // The transfer dialog holds the editor while it is open, all but the top bar: a tab
        // leaves the panel (or, while a range is received, says to CANCEL first). The window
        // around the editor is not the dialog's to hold.
        panel.reachableWhileOpen = [this] (const juce::Component* target)
        {
            return outsideTheEditor (target) ||
                   (appBar && target != nullptr && (target == appBar.get() || appBar->isParentOf (target)));
        };
        panel.setVisible (true);
    }
    else if (! show && transferPanelOpen && transferPanel)
    {
        transferPanel->removeChangeListener (this);
        // Closed from its own CLOSE: it goes on a later turn (its destructor ends the
        // receive it held open).
        deleteLater (transferPanel.release());
        // The letter keys play again.
        focusNotePlayer();
    }
    transferPanelOpen = show;
    updateLitTabs();
}

bool MainComp::outsideTheEditor (const juce::Component* target) const
{
    // The editor is the component this one fills (this one, where it stands alone).
    const auto* editor = getParentComponent() != nullptr ? getParentComponent() : this;
    return target != nullptr && target != editor && ! editor->isParentOf (target) &&
           target->getTopLevelComponent() == editor->getTopLevelComponent();
}

juce::Rectangle<int> MainComp::dialogArea() const
{
    // Everything between the top bar and the footer, the side panels included: the tabs stay
    // clickable and the footer's status readable under every dialog.
    return { 0, pageArea().getY(), getWidth(), pageArea().getHeight() };
}

void MainComp::layoutMidiSetup()
{
    if (midiSetupOpen && midiSetup)
        DialogFit::place (*midiSetup, dialogArea(), MIDI_Setup::leastWidth, MIDI_Setup::leastHeight);
}

void MainComp::layoutTransferPanel()
{
    if (transferPanelOpen && transferPanel)
        DialogFit::place (*transferPanel, dialogArea(), RecTrn::leastWidth, RecTrn::leastHeight);
}

void MainComp::raiseDialogs()
{
    // In the order they stack: the parameter table popup over the pages and the keyboard, the
    // write dialog it opens, the receive panel and the MIDI window over all of them, the about
    // overlay over everything.
    // The FX-chain selector lies over the keyboard only where the room above it was too low.
    auto* selector = fxChainSelector.asComponent();
    if (selector != nullptr && keyboard &&
        (! keyboard->isVisible() || ! selector->getBoundsInParent().intersects (keyboard.asComponent()->getBounds())))
        selector = nullptr;
    juce::Component* dialogs[] = { selector,
                                   vptPopupOpen ? vptPopup.asComponent() : nullptr,
                                   writeDialog.asComponent(),
                                   transferPanelOpen ? transferPanel.asComponent() : nullptr,
                                   midiSetupOpen ? midiSetup.asComponent() : nullptr,
                                   aboutPanel.asComponent() };
    for (auto* dialog : dialogs)
    {
        if (dialog == nullptr || ! dialog->isVisible())
            continue;
        dialog->setAlwaysOnTop (true);
        dialog->toFront (false);
    }
}

void MainComp::statusLineChanged (const juce::String& text)
{
    if (midiSetupOpen && midiSetup)
    {
        midiSetup->statusLabel.text = text;
        midiSetup->statusLabel.repaint();
    }
}

bool MainComp::shellDialogChangeMessage (juce::ChangeBroadcaster* source)
{
    if (transferPanel && source == transferPanel.get())
    {
        if (transferPanel->resultCode == RecTrn::closeId)
            showTransferPanel (false, 0);
        return true;
    }
    if (midiSetup && source == &midiSetup->latencyPanel)
    {
        applyLatency (midiSetup->latencyPanel);
        return true;
    }
    return false;
}
