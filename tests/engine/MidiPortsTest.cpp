#include "MidiLinkFixture.h"

#include "support/OutputLifetimeDevices.h"
#include "support/PumpUntil.h"

#include <algorithm>

namespace
{
struct NullCallback final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++messages; }
    int messages = 0;
};
} // namespace

TEST (MidiPorts, SavedPortsOpenByNameAtStartAndReachTheInstrument)
{
    HeadlessEngine link;
    auto& ports = link.ports();
    EXPECT_TRUE (ports.inputOpen.load());
    EXPECT_TRUE (ports.outputOpen.load());
    EXPECT_EQ (ports.selectedInput.load(), 0);
    EXPECT_EQ (ports.selectedOutput.load(), 0);
    EXPECT_EQ (ports.outputNames, juce::StringArray (SimulatedT4816::portName));

    link.engine->sendIdentityRequest();
    ASSERT_EQ (link.instrument.receivedCount(), 1u);
    EXPECT_EQ (link.instrument.received()[0].bytes, bytesOf ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }));
    EXPECT_DOUBLE_EQ (link.instrument.received()[0].dueMs, 10000.0);
    EXPECT_EQ (link.instrument.pendingReplies(), 1u); // the identity reply waits in the outbox
}

TEST (MidiPorts, MissingNoneShortAndCaseChangedNamesOpenNothing)
{
    for (const char* name : { "NONE", "VE", "", "veltmore t4816", "Some Other Port" })
    {
        SCOPED_TRACE (name);
        TempHome home;
        SimulatedT4816 instrument;
        writePortNames (name, name);
        MidiCntrState engine;
        EXPECT_FALSE (engine.ports->inputOpen.load());
        EXPECT_FALSE (engine.ports->outputOpen.load());
        EXPECT_EQ (engine.ports->selectedOutput.load(), -1);
        engine.sendIdentityRequest(); // nothing open: nothing sent, nothing reported
        EXPECT_EQ (instrument.receivedCount(), 0u);
        EXPECT_EQ (instrument.devices().openCount (SimulatedT4816::portIdentifier), 0);
    }
}

TEST (MidiPorts, NonAsciiPortNameSurvivesTheFileAndOpens)
{
    TempHome home;
    SimulatedT4816 instrument;
    const auto name = juce::String (juce::CharPointer_UTF8 ("Synth \xc3\xa9tage \xe2\x86\x92 MIDI 1"));
    instrument.devices().addOutput (name, "virtual-utf8", [] (const juce::MidiMessage&, double) {});
    writePortNames ("NONE", name);
    MidiCntrState engine;
    ASSERT_TRUE (engine.ports->outputOpen.load());
    EXPECT_EQ (engine.ports->outputs[engine.ports->selectedOutput]->deviceName, name);
}

TEST (MidiPorts, ChoosingNoneClosesThePortAndSendsNothing)
{
    HeadlessEngine link;
    link.engine->openMidiPort (false, -1); // the setup window's "NONE"
    link.engine->openMidiPort (true, -1);
    EXPECT_FALSE (link.ports().outputOpen.load());
    EXPECT_FALSE (link.ports().inputOpen.load());
    EXPECT_FALSE (link.instrument.devices().isOutputOpen (SimulatedT4816::portIdentifier));
    EXPECT_FALSE (link.instrument.devices().isInputOpen (SimulatedT4816::portIdentifier));
    link.engine->sendNoteOn (1, 60, 100);
    link.ports().sendRawBytes ("\x90\x3c\x40", 3);
    EXPECT_EQ (link.instrument.receivedCount(), 0u);
    EXPECT_FALSE (link.instrument.inject (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
}

TEST (MidiPorts, RefreshKeepsUnchangedEntriesAndDropsRenamedDevices)
{
    HeadlessEngine link;
    auto& ports = link.ports();
    auto& devices = link.instrument.devices();
    auto before = ports.outputs[0];

    // The same list: nothing changes, the open device stays.
    ports.refreshDeviceList (false);
    EXPECT_EQ (ports.outputs[0], before);
    EXPECT_TRUE (ports.outputOpen.load());

    // A new device listed in front: the open entry is kept and moves with its device.
    devices.addOutput ("Another", "virtual-other");
    devices.removeOutput (SimulatedT4816::portIdentifier);
    devices.addOutput (SimulatedT4816::portName, SimulatedT4816::portIdentifier,
                       [&] (const juce::MidiMessage& m, double t) { juce::ignoreUnused (m, t); });
    ports.refreshDeviceList (false);
    ASSERT_EQ (ports.outputs.size(), 2);
    EXPECT_EQ (ports.outputs[1], before);
    EXPECT_EQ (ports.selectedOutput.load(), 1);
    EXPECT_TRUE (ports.outputOpen.load());

    // The same name with a new identifier is another device: the old entry goes, and with
    // it the open output, so no sender reaches the vanished device.
    devices.changeOutput (SimulatedT4816::portIdentifier, SimulatedT4816::portName, "virtual-t4816-b");
    ports.refreshDeviceList (false);
    ASSERT_EQ (ports.outputs.size(), 2);
    EXPECT_NE (ports.outputs[1], before);
    EXPECT_EQ (ports.outputs[1]->openOutput, nullptr);
    EXPECT_FALSE (ports.outputOpen.load());
    EXPECT_EQ (ports.selectedOutput.load(), -1);
    before = nullptr; // the last holder of the dropped entry lets go: its device closes
    EXPECT_FALSE (devices.isOutputOpen (SimulatedT4816::portIdentifier));
    link.engine->sendNoteOn (1, 60, 100);
    EXPECT_EQ (link.instrument.receivedCount(), 0u);
}

TEST (MidiPorts, OpeningFailuresLeaveThePortClosed)
{
    TempHome home;
    VirtualMidiDevices devices;
    VirtualMidiDevices::ScopedInstall install (devices);
    devices.addInput ("In A", "a");
    devices.addInput ("In B", "b");
    devices.setRefused ("b", true);
    MIDI_PORTS_Control ports;
    NullCallback callback;
    ports.refreshDeviceList (true);

    ports.openDevice (true, 5, callback); // outside the list: names still refilled
    EXPECT_EQ (ports.inputNames, juce::StringArray ("In A", "In B"));
    EXPECT_FALSE (ports.inputOpen.load());

    ports.openDevice (true, 1, callback); // refused by the system
    EXPECT_FALSE (ports.inputOpen.load());
    EXPECT_EQ (ports.selectedInput.load(), -1);

    ports.openDevice (true, 0, callback);
    EXPECT_TRUE (ports.inputOpen.load());
    EXPECT_TRUE (devices.deliver ("a", juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1)));
    EXPECT_EQ (callback.messages, 1);

    // Opening the open entry again keeps the device open, once, and each message still
    // arrives once.
    ports.openDevice (true, 0, callback);
    EXPECT_EQ (devices.openInputs ("a"), 1);
    EXPECT_TRUE (devices.deliver ("a", juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1)));
    EXPECT_EQ (callback.messages, 2);

    // Closing: an index outside the list or an entry with nothing open does nothing.
    ports.closeDevice (true, 7);
    ports.closeDevice (true, 1);
    EXPECT_TRUE (ports.inputOpen.load());
    ports.closeDevice (true, 0);
    EXPECT_FALSE (ports.inputOpen.load());
    EXPECT_FALSE (devices.deliver ("a", juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1)));
}

TEST (MidiPorts, OpeningAnotherInputClosesTheFirstSoMessagesArriveOnce)
{
    TempHome home;
    VirtualMidiDevices devices;
    VirtualMidiDevices::ScopedInstall install (devices);
    devices.addInput ("In A", "a");
    devices.addInput ("In B", "b");
    MIDI_PORTS_Control ports;
    NullCallback callback;
    ports.refreshDeviceList (true);
    ports.openDevice (true, 0, callback);
    ports.openDevice (true, 1, callback);
    EXPECT_FALSE (devices.isInputOpen ("a"));
    EXPECT_TRUE (devices.isInputOpen ("b"));
    EXPECT_EQ (ports.selectedInput.load(), 1);
}

TEST (MidiPorts, OutputsAreDestroyedOnTheMessageThreadWhileSendersSend)
{
    // Closing an output stops its send thread and goes through the system's MIDI client,
    // which the message thread uses unguarded to list devices: every output the ports open
    // is destroyed on the message thread (here the test's), however it goes (reopened,
    // closed, dropped from the list, the ports destroyed) and whoever was sending through it.
    TempHome home;
    OutputLifetimeDevices devices (1);
    VirtualMidiDevices::ScopedInstall install (devices);
    const auto messageThread = std::this_thread::get_id();
    NullCallback callback;
    {
        MIDI_PORTS_Control ports;
        ports.refreshDeviceList (false);
        ports.openDevice (false, 0, callback);
        ASSERT_TRUE (ports.outputOpen.load());
        FourSenders senders (ports);
        for (int round = 0; round < 30; ++round)
        {
            // The senders are busy with the output before it goes.
            const long before = senders.sends();
            ASSERT_TRUE (PumpUntil::sleepUntil ([&] { return senders.sends() >= before + 200; }));
            switch (round % 3)
            {
            case 0:
                break;
            case 1:
                ports.closeDevice (false, 0);
                break;
            default:
                devices.setListed (false);
                ports.refreshDeviceList (false);
                EXPECT_FALSE (ports.outputOpen.load());
                // Gone with its device, not when the dropped entry's last holder lets go.
                EXPECT_EQ (devices.destroyedCount(), devices.openedCount());
                devices.setListed (true);
                ports.refreshDeviceList (false);
                break;
            }
            ports.openDevice (false, 0, callback);
            ASSERT_TRUE (ports.outputOpen.load());
        }
        EXPECT_GT (devices.messagesSent(), 0);
    }
    EXPECT_EQ (devices.openedCount(), 31);
    EXPECT_EQ (devices.destroyedCount(), devices.openedCount());
    const auto threads = devices.destructionThreads();
    EXPECT_EQ (std::count (threads.begin(), threads.end(), messageThread), (long) threads.size())
        << "outputs destroyed on another thread than the message thread";
}

TEST (SimulatedInstrument, DeliversSplitSysexAsPartialCallbacksThenTheWholeMessage)
{
    struct Recorder final : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            whole.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        }
        void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int n, double) override
        {
            partial.push_back (n);
        }
        std::vector<Bytes> whole;
        std::vector<int> partial;
    };

    TempHome home;
    SimulatedT4816 instrument;
    MIDI_PORTS_Control ports;
    Recorder recorder;
    ports.refreshDeviceList (true);
    ports.openDevice (true, 0, recorder);

    const auto message = bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x5A, 0x05, 0x00, 0x0A, 0x01, 0x01, 0x00, 0xF7 });
    EXPECT_TRUE (instrument.injectSplit (message, { 3, 9 }));
    EXPECT_EQ (recorder.partial, (std::vector<int> { 3, 9 }));
    ASSERT_EQ (recorder.whole.size(), 1u);
    EXPECT_EQ (recorder.whole[0], message);
}
