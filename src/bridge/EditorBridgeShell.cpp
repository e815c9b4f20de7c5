// The editor bridge's entries for the shell: ports, identity, keyboard, latency and the transfer panel.

#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"

namespace
{
// Gives the first match, or -1 when no entry has the identifier; openPort passes that -1 on as the
// index that closes the port.
int indexOfIdentifier (const juce::ReferenceCountedArray<MidiDeviceListEntry>& list, const juce::String& identifier)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.getUnchecked (i)->deviceIdentifier == identifier)
            return i;
    return -1;
}

// Names and identifiers are appended in one pass, so the same index in both arrays means the same
// device.
void listDevices (const juce::ReferenceCountedArray<MidiDeviceListEntry>& list, juce::StringArray& names,
                  juce::StringArray& identifiers)
{
    for (auto* entry : list)
    {
        names.add (entry->deviceName);
        identifiers.add (entry->deviceIdentifier);
    }
}

// Returns the flag itself, not its value, so that midiSwitch reads and setMidiSwitch writes
// through one mapping. ProgramChangeAutomation leaves the switch and is answered by the last
// return, which gives the function a result on every path.
std::atomic<bool>& switchOf (MidiCntrState& engine, EditorBridge::MidiSwitch which)
{
    switch (which)
    {
    case EditorBridge::MidiSwitch::Clock:
        return engine.clockEnabled;
    case EditorBridge::MidiSwitch::ThruHostToMidiOut:
        return engine.thruHostToMidiOut;
    case EditorBridge::MidiSwitch::ThruMidiInToHost:
        return engine.thruMidiInToHost;
    case EditorBridge::MidiSwitch::ProgramChangeAutomation:
        break;
    }
    return engine.programChangeAutomation;
}

// Must pair each switch with the same setting as switchOf does: setMidiSwitch uses both, and a
// mismatch would store one switch's state under another's field.
int settingsFieldOf (EditorBridge::MidiSwitch which)
{
    switch (which)
    {
    case EditorBridge::MidiSwitch::Clock:
        return SettingsField::ClockEnabled;
    case EditorBridge::MidiSwitch::ThruHostToMidiOut:
        return SettingsField::ThruHostToMidiOut;
    case EditorBridge::MidiSwitch::ThruMidiInToHost:
        return SettingsField::ThruMidiInToHost;
    case EditorBridge::MidiSwitch::ProgramChangeAutomation:
        break;
    }
    return SettingsField::ProgramChangeAutomation;
}
} // namespace

// -- ports and identity ----------------------------------------------------------------------------

EditorBridge::MidiPortsView EditorBridge::midiPorts (bool refreshDeviceLists)
{
    checkMessageThread();
    MidiPortsView view;
    // Without ports the view goes back as it was built, before available is set.
    if (engine.ports == nullptr)
        return view;
    // The lists, selections and open flags change on the message thread only: read here
    // without a lock.
    auto& ports = *engine.ports;
    // Refreshing comes before the lists are copied, so the names, the identifiers and the Gone
    // state below all rest on the same device lists.
    if (refreshDeviceLists)
    {
        ports.refreshDeviceList (true);
        ports.refreshDeviceList (false);
    }
    view.available = true;
    listDevices (ports.inputs, view.inputNames, view.inputIds);
    listDevices (ports.outputs, view.outputNames, view.outputIds);
    view.selectedInput = ports.selectedInput;
    view.selectedOutput = ports.selectedOutput;
    view.selectedInput2 = ports.selectedInput2;
    view.inputOpen = ports.inputOpen;
    view.outputOpen = ports.outputOpen;

    // The port file keeps the user's choice while its device is away (see midiDevicesChanged).
    using State = MidiPortsView::PortState;
    const auto& saved = engine.savedPortNames();
    // An open port is Open whatever name is saved. Otherwise the name decides: none gives
    // NotChosen, one still in the list gives NotOpened, and one missing from it gives Gone.
    auto stateOf = [] (bool open, const juce::String& chosen, const juce::StringArray& listed)
    {
        if (open)
            return State::Open;
        if (chosen.isEmpty())
            return State::NotChosen;
        return listed.contains (chosen) ? State::NotOpened : State::Gone;
    };
    for (const bool isInput : { true, false })
    {
        // Slot 0 is the input and slot 1 the output, as in setSavedPortName. This is a copy, so
        // blanking it below leaves the engine's saved name alone.
        auto name = saved[isInput ? 0 : 1];
        // The engine opens no saved name shorter than three characters; "NONE" is no device.
        if (name.length() < 3 || name == "NONE")
            name = {};
        (isInput ? view.chosenInput : view.chosenOutput) = name;
        (isInput ? view.inputState : view.outputState) =
            stateOf (isInput ? view.inputOpen : view.outputOpen, name, isInput ? view.inputNames : view.outputNames);
    }
    return view;
}

bool EditorBridge::openPort (bool isInput, const juce::String& deviceIdentifier)
{
    checkMessageThread();
    if (engine.ports == nullptr)
        return false;
    auto& ports = *engine.ports;
    // The device is looked up by its identifier in the list as it is now: after a hot-plug it
    // may sit elsewhere in the list, or be gone (then the port closes).
    int index = -1;
    // An empty identifier is a request to close: no refresh is needed and the index stays -1.
    if (deviceIdentifier.isNotEmpty())
    {
        ports.refreshDeviceList (isInput);
        index = indexOfIdentifier (isInput ? ports.inputs : ports.outputs, deviceIdentifier);
    }
    engine.openMidiPort (isInput, index);
    // The answer is the port's open flag as it stands after the call, not a result from
    // openMidiPort.
    return isInput ? ports.inputOpen.load() : ports.outputOpen.load();
}

void EditorBridge::setSavedPortName (bool isInput, const juce::String& name)
{
    checkMessageThread();
    // Only the name is handed over here; savePortNames is a separate call, so both names can be
    // set before it.
    engine.setSavedPortName (isInput ? 0 : 1, name);
}

void EditorBridge::savePortNames()
{
    checkMessageThread();
    engine.loadPortsFile (1);
}

void EditorBridge::sendIdentityRequest()
{
    checkMessageThread();
    engine.sendIdentityRequest();
}

juce::String EditorBridge::connectedDeviceName() const
{
    checkMessageThread();
    return engine.deviceNameForDisplay();
}

juce::String EditorBridge::libraryWriteProblem() const
{
    checkMessageThread();
    return engine.libraryWriteProblem();
}

// -- the keyboards ---------------------------------------------------------------------------------
// The engine's note and wheel senders take the channel 1-16, as the keyboards' settings field
// keeps it.

void EditorBridge::sendNoteOn (Channel channel, int key, int velocity)
{
    checkMessageThread();
    engine.sendNoteOn (channel.number(), key, velocity);
}

void EditorBridge::sendNoteOff (Channel channel, int key)
{
    checkMessageThread();
    engine.sendNoteOff (channel.number(), key);
}

void EditorBridge::sendPitchBend (Channel channel, int value)
{
    checkMessageThread();
    engine.sendPitchBend (channel.number(), value, true);
}

void EditorBridge::sendModWheel (Channel channel, int value)
{
    checkMessageThread();
    engine.sendModWheel (channel.number(), value, true);
}

void EditorBridge::setKeyboardVisible (bool visible)
{
    checkMessageThread();
    // This is the editor's own EditorSettings, which lives as long as the plug-in; setSetting
    // below changes the engine's settings instead.
    settings.keyboardVisible = visible;
}

// -- settings and latency --------------------------------------------------------------------------

void EditorBridge::setSetting (int field, const juce::String& value)
{
    checkMessageThread();
    // Sets one field without calling settingsFileIo, so a caller can change several and then call
    // saveSettings once.
    engine.settings.set (field, value);
}

void EditorBridge::saveSettings()
{
    checkMessageThread();
    engine.settingsFileIo (1);
}

EditorBridge::LatencySettings EditorBridge::latency() const
{
    // The fields are read one after another without a lock, and the latencies leave as a copy that
    // later changes do not touch.
    checkMessageThread();
    LatencySettings latency;
    latency.hostUsesLatency = engine.hostUsesLatency;
    latency.latencyMode = engine.latencyMode.load();
    latency.sampleRateCode = engine.sampleRateCode.load();
    latency.userLatencies = engine.userLatencies.toArray();
    return latency;
}

// The engine's live values change first, and the settings are then filled from them. The order
// matters for a short list: with two entries given, only latencies 0 and 1 change, but all the
// fields are rewritten, the others with the values the engine already had.
void EditorBridge::setLatency (int latencyMode, const juce::Array<int>& userLatencies)
{
    checkMessageThread();
    engine.latencyMode = latencyMode;
    // The bound is the engine's count, so surplus entries in the list are ignored.
    for (int i = 0; i < LatencyEntries::count; ++i)
        if (i < userLatencies.size())
            engine.userLatencies.set (i, userLatencies[i]);

    engine.settings.set (SettingsField::LatencyMode, juce::String (latencyMode));
    // The fields are consecutive: FirstUserLatency holds entry 0, the next field entry 1, and so
    // on up to LastUserLatency.
    for (int field = SettingsField::FirstUserLatency; field <= SettingsField::LastUserLatency; ++field)
        engine.settings.set (field, juce::String (engine.userLatencies[field - SettingsField::FirstUserLatency]));
    // Entry 6 has a field of its own and is stored apart from the loop.
    engine.settings.set (SettingsField::UserLatencyAnyRate, juce::String (engine.userLatencies[6]));
    engine.settingsFileIo (1);
}

bool EditorBridge::midiSwitch (MidiSwitch which) const
{
    checkMessageThread();
    return switchOf (engine, which).load();
}

void EditorBridge::setMidiSwitch (MidiSwitch which, bool on)
{
    checkMessageThread();
    // The flag takes effect at once and the setting follows as "1" or "0". Unlike setLatency, this
    // does not call settingsFileIo; that is left to saveSettings.
    switchOf (engine, which) = on;
    engine.settings.set (settingsFieldOf (which), on ? "1" : "0");
}

// -- the transfer panel ----------------------------------------------------------------------------

void EditorBridge::startReceive()
{
    checkMessageThread();
    // The same flag that requestObject raises for a single object.
    engine.transferActive = true;
}

void EditorBridge::endReceive()
{
    checkMessageThread();
    // Clears the flag unconditionally, whereas finishObjectRequest leaves it set while the mailbox
    // is still active.
    engine.transferActive = false;
}
