// The shell's dialogs: the MIDI setup window with its latency panel, and the receive panel
// it opens.
#include "editor/AppFoot.h"
#include "editor/KeyBrd.h"
#include "editor/MIDI_Setup.h"
#include "editor/MainComp.h"
#include "editor/RecTrn.h"
#include "engine/ToviraAudioProcessor.h"
#include "widgets/DialogFit.h"

namespace
{
void fillFromPorts (MIDI_Setup& window, MIDI_PORTS_Control& ports)
{
    ports.refreshDeviceList (true);
    ports.refreshDeviceList (false);
    juce::StringArray inNames, inIds, outNames, outIds;
    for (auto* entry : ports.inputs)
    {
        inNames.add (entry->deviceName);
        inIds.add (entry->deviceIdentifier);
    }
    for (auto* entry : ports.outputs)
    {
        outNames.add (entry->deviceName);
        outIds.add (entry->deviceIdentifier);
    }
    window.fillPortNames (inNames, inIds, outNames, outIds);
}

int indexOfIdentifier (const juce::ReferenceCountedArray<MidiDeviceListEntry>& list, const juce::String& identifier)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.getUnchecked (i)->deviceIdentifier == identifier)
            return i;
    return -1;
}
} // namespace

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
        window.clockBox.isOn = engine.clockEnabled;
        window.thruHostToOutBox.isOn = engine.thruHostToMidiOut;
        window.thruInToHostBox.isOn = engine.thruMidiInToHost;
        window.programChangeBox.isOn = engine.programChangeAutomation;
        if (getStatusText().isNotEmpty())
            window.statusLabel.text = getStatusText();

        layoutMidiSetup();
        window.setAlwaysOnTop (false);
        window.setAlwaysOnTop (true);
        window.setVisible (true);
        // Escape closes it as OK does.
        if (window.isShowing())
            window.grabKeyboardFocus();

        window.latencyPanel.loadFrom (engine);
        window.latencyPanel.addChangeListener (this);
        engine.sendIdentityRequest();
        updateLitTabs();
        return;
    }

    midiSetupOpen = false;
    engine.loadPortsFile (1);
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
        engine.sendIdentityRequest();
        engine.settingsFileIo (1);
    };
    auto setSwitch = [&] (std::atomic<bool>& flag, int field)
    {
        flag = on;
        engine.settings.set (field, on ? "1" : "0");
        pollAndSave();
    };

    switch (code)
    {
    case 201:
        engine.sendIdentityRequest();
        return;
    case 202:
        setSwitch (engine.thruHostToMidiOut, SettingsField::ThruHostToMidiOut);
        return;
    case 203:
        showMidiSetup (false);
        engine.sendIdentityRequest();
        return;
    case 206:
        setSwitch (engine.clockEnabled, SettingsField::ClockEnabled);
        return;
    case 210:
        setSwitch (engine.thruMidiInToHost, SettingsField::ThruMidiInToHost);
        return;
    case 212:
        setSwitch (engine.programChangeAutomation, SettingsField::ProgramChangeAutomation);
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
        engine.settingsFileIo (1);
        showTransferPanel (true, code);
        return;
    default:
        return;
    }
}

void MainComp::refreshMidiSetupPorts()
{
    if (engine.ports == nullptr || ! midiSetup)
        return;
    auto& window = *midiSetup;
    auto& ports = *engine.ports;
    fillFromPorts (window, ports);
    window.selectedInput = ports.selectedInput + 1;
    window.selectedOutput = ports.selectedOutput + 1;
    window.selectedInput2 = ports.selectedInput2 + 1;
    window.inputOpen = ports.inputOpen;
    window.outputOpen = ports.outputOpen;
    window.repaint();
}

void MainComp::choosePort (bool isInput, int row)
{
    if (engine.ports == nullptr || ! midiSetup)
        return;
    auto& ports = *engine.ports;
    auto& window = *midiSetup;
    const auto& names = isInput ? window.inputNames : window.outputNames;
    // A row past the list the window showed names nothing: nothing changes.
    if (! juce::isPositiveAndBelow (row, names.size()))
        return;

    engine.setSavedPortName (isInput ? 0 : 1, row == 0 ? juce::String ("NONE") : names[row]);

    // The row names the device the user saw by its identifier; after a hot-plug it may sit
    // elsewhere in the list or be gone. "NONE", or a device that went, closes the port.
    int index = -1;
    if (row > 0)
    {
        ports.refreshDeviceList (isInput);
        index = indexOfIdentifier (isInput ? ports.inputs : ports.outputs,
                                   window.identifierOfRow (isInput ? 300 : 302, row));
    }
    engine.openMidiPort (isInput, index);

    if (isInput)
    {
        window.selectedInput = row;
        window.inputOpen = ports.inputOpen;
    }
    else
    {
        window.selectedOutput = row;
        window.outputOpen = ports.outputOpen;
    }
    window.repaint();
    updateConnectHint();
}

void MainComp::applyLatency (const MIDI_Sync& panel)
{
    engine.latencyMode = panel.latencyMode;
    for (int i = 0; i < LatencyEntries::count; ++i)
        if (i < panel.userLatencies.size())
            engine.userLatencies.set (i, panel.userLatencies[i]);

    engine.settings.set (SettingsField::LatencyMode, juce::String (panel.latencyMode));
    for (int field = SettingsField::FirstUserLatency; field <= SettingsField::LastUserLatency; ++field)
        engine.settings.set (field, juce::String (engine.userLatencies[field - SettingsField::FirstUserLatency]));
    engine.settings.set (SettingsField::UserLatencyAnyRate, juce::String (engine.userLatencies[6]));
    engine.settingsFileIo (1);
}

void MainComp::showTransferPanel (bool show, int direction)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (show && ! transferPanelOpen)
    {
        auto& panel = transferPanel.create (engine, direction);
        addChildComponent (panel);
        panel.addChangeListener (this);
        panel.setAlwaysOnTop (false);
        panel.setAlwaysOnTop (true);
        transferPanelOpen = true;
        layoutTransferPanel();
        panel.rememberedRanges = &receiveRanges;
        panel.setVisible (true);
    }
    else if (! show && transferPanelOpen && transferPanel)
    {
        transferPanel->removeChangeListener (this);
        // Closed from its own CLOSE: it goes on a later turn (its destructor clears the
        // engine's transfer flag).
        deleteLater (transferPanel.release());
    }
    transferPanelOpen = show;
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
