// The instrument comes and goes: its ports leave the system's device lists when it is
// unplugged and come back, maybe under new identifiers, when it is plugged in again.

#include "MidiLinkFixture.h"
#include "objects/FIFO_Class.h"
#include "objects/ObjectType.h"
#include "support/MakerMessages.h"
#include "support/PumpUntil.h"
#include "support/SimulatedT4816Objects.h"

namespace
{
int eventsOf (MidiCntrState& engine, int code)
{
    int n = 0;
    for (auto e : engine.pendingEngineEvents())
        n += EngineEvent::code (e) == code ? 1 : 0;
    return n;
}

int identityRequests (const SimulatedT4816& instrument)
{
    int n = 0;
    for (const auto& b : instrument.receivedBytes())
        n += b == bytesOf ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }) ? 1 : 0;
    return n;
}
} // namespace

TEST (InstrumentPlug, AGoneDeviceShowsOffLineAndTheSavedOneComesBackOnLine)
{
    struct Case
    {
        const char* name;
        bool input, output;
        const char* newIdentifier; // appended to the identifier when it comes back
    };
    const Case cases[] = {
        { "output pulled", false, true, "" },
        { "input pulled", true, false, "" },
        { "cable pulled", true, true, "" },
        { "back on another USB socket", true, true, "-b" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HeadlessEngine link;
        auto& engine = *link.engine;
        auto& devices = link.instrument.devices();
        engine.takeEngineEvents();
        link.instrument.clearReceived();

        // While nothing changes nothing happens.
        EXPECT_FALSE (devices.checkDeviceList());
        EXPECT_TRUE (engine.pendingEngineEvents().isEmpty());

        link.instrument.unplug (c.input, c.output);
        EXPECT_TRUE (devices.checkDeviceList());
        EXPECT_EQ (engine.ports->inputOpen.load(), ! c.input);
        EXPECT_EQ (engine.ports->outputOpen.load(), ! c.output);
        EXPECT_EQ (eventsOf (engine, EngineEventCode::InstrumentOffline), 1);
        EXPECT_EQ (link.instrument.receivedCount(), 0u);
        // The port file still names the instrument: the choice is the user's, not the cable's.
        EXPECT_EQ (engine.savedPortNames()[0], SimulatedT4816::portName);
        EXPECT_EQ (engine.savedPortNames()[1], SimulatedT4816::portName);
        EXPECT_FALSE (devices.checkDeviceList());
        EXPECT_EQ (eventsOf (engine, EngineEventCode::InstrumentOffline), 1);

        engine.takeEngineEvents();
        link.instrument.plugIn (c.newIdentifier);
        EXPECT_TRUE (devices.checkDeviceList());
        EXPECT_TRUE (engine.ports->inputOpen.load());
        EXPECT_TRUE (engine.ports->outputOpen.load());
        EXPECT_EQ (engine.ports->selectedEntry (true)->deviceName, SimulatedT4816::portName);
        EXPECT_EQ (engine.ports->selectedEntry (false)->deviceName, SimulatedT4816::portName);
        EXPECT_EQ (identityRequests (link.instrument), 1);

        // The instrument answers through the reopened input.
        engine.connectedDeviceName = {};
        EXPECT_EQ (link.instrument.deliverReplies(), 1);
        EXPECT_EQ (eventsOf (engine, EngineEventCode::InstrumentOnline), 1);
        EXPECT_EQ (engine.deviceNameForDisplay(), "VELTMORE T4816");

        // Other devices coming and going change nothing on the instrument's link; the editor
        // only hears that the lists changed.
        link.instrument.clearReceived();
        engine.takeEngineEvents();
        devices.addInput ("A new keyboard", "kbd");
        EXPECT_TRUE (devices.checkDeviceList());
        EXPECT_EQ (link.instrument.receivedCount(), 0u);
        EXPECT_EQ (engine.pendingEngineEvents().size(), 1);
        EXPECT_EQ (eventsOf (engine, EngineEventCode::DevicesChanged), 1);
        EXPECT_TRUE (engine.ports->inputOpen.load());
    }
}

TEST (InstrumentPlug, ADeviceOfAnotherNameOrAPortSetToNoneIsNotOpened)
{
    HeadlessEngine link;
    auto& engine = *link.engine;
    auto& devices = link.instrument.devices();
    link.instrument.unplug();
    devices.checkDeviceList();

    // The user chose NONE for the input meanwhile.
    engine.setSavedPortName (0, "NONE");
    devices.addInput ("Another synth", "other");
    devices.checkDeviceList();
    EXPECT_FALSE (engine.ports->inputOpen.load());
    EXPECT_FALSE (engine.ports->outputOpen.load());

    link.instrument.plugIn();
    link.instrument.clearReceived();
    devices.checkDeviceList();
    EXPECT_FALSE (engine.ports->inputOpen.load());
    EXPECT_TRUE (engine.ports->outputOpen.load());
    EXPECT_EQ (identityRequests (link.instrument), 1);
}

TEST (InstrumentPlug, TheWatchNoticesWithoutAnyoneAsking)
{
    // Nobody calls checkDeviceList: the layer's own low-rate look at the list finds the
    // change on the message thread.
    HeadlessEngine link;
    auto& engine = *link.engine;
    engine.takeEngineEvents();
    link.instrument.unplug();
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return ! engine.ports->outputOpen.load(); }));
    EXPECT_EQ (eventsOf (engine, EngineEventCode::InstrumentOffline), 1);

    link.instrument.clearReceived();
    link.instrument.plugIn();
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return identityRequests (link.instrument) == 1; }));
    EXPECT_TRUE (engine.ports->inputOpen.load());
}

TEST (InstrumentPlug, TheIdentityReplyIsHeardDuringThePlayingModeMute)
{
    // At start the editor asks who the instrument is, and the session's playing mode goes out
    // just after: the instrument's answer arrives inside the 2000 ms in which its re-sent state
    // is ignored. The answer is not part of that state; the editor must go on-line.
    HeadlessEngine link;
    auto& engine = *link.engine;
    engine.takeEngineEvents();
    engine.sendIdentityRequest();
    engine.sendPlayingMode (2);
    ASSERT_TRUE (engine.modeChangePending.load());
    EXPECT_EQ (link.instrument.deliverReplies(), 1);
    const auto events = engine.pendingEngineEvents();
    ASSERT_FALSE (events.isEmpty());
    EXPECT_EQ (EngineEvent::code (events.getLast()), EngineEventCode::InstrumentOnline);
    EXPECT_EQ (engine.deviceNameForDisplay(), "VELTMORE T4816");

    // What the instrument re-sends while it switches is still ignored.
    engine.takeEngineEvents();
    link.instrument.inject (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_TRUE (engine.pendingEngineEvents().isEmpty());
}

TEST (InstrumentPlug, AReceiveStopsWhenAPortOfTheInstrumentGoesAndNotForOtherDevices)
{
    struct Case
    {
        const char* name;
        bool input, output;
        bool stops;
    };
    const Case cases[] = {
        { "another device plugged in", false, false, false },
        { "output pulled", false, true, true },
        { "input pulled", true, false, true },
        { "cable pulled", true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HeadlessEngine link;
        SimulatedT4816Objects objects { link.instrument };
        auto& engine = *link.engine;
        auto& fifo = engine.objectSet.fifo;
        fifo.startRangeTransfer (ObjectType::Program, 4096, 4111);
        ASSERT_TRUE (fifo.isActive());

        if (c.input || c.output)
            link.instrument.unplug (c.input, c.output);
        else
            link.instrument.devices().addInput ("A new keyboard", "kbd");
        EXPECT_TRUE (link.instrument.devices().checkDeviceList());

        EXPECT_EQ (fifo.isActive(), ! c.stops);
        EXPECT_EQ (engine.transferActive.load(), ! c.stops);
        if (! c.stops)
            continue;
        EXPECT_EQ (fifo.endReason, ObjectTransfer::EndReason::LinkLost);
        EXPECT_EQ (fifo.problemText, "The instrument went away at ID#: 4096 - transfer stopped");
        EXPECT_TRUE (fifo.summaryText().startsWith ("ID# 4096-4111 (stopped: the instrument went away): "))
            << fifo.summaryText();
    }
}

// A program picked while the instrument is unplugged is owed to it: when it is back, the
// program reaches it before any later message of its channel, whatever happened while it was
// gone (a key played into nothing, the throttle's flush running out), and a later program of
// the channel stands in for it.
TEST (InstrumentPlug, AProgramPickedWhileUnpluggedReachesTheInstrumentBeforeTheNextNote)
{
    struct Case
    {
        const char* name;
        std::vector<int> picks;
        bool flushWhileGone, keyWhileGone;
    };
    const Case cases[] = {
        { "one pick", { 37 }, false, false },
        { "one pick and a key played while gone", { 37 }, false, true },
        { "a burst whose flush ran while gone", { 35, 36, 37 }, true, false },
        { "a burst, its flush and a key played while gone", { 35, 36, 37 }, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HeadlessEngine link;
        auto& engine = *link.engine;
        auto& devices = link.instrument.devices();
        link.instrument.unplug();
        EXPECT_TRUE (devices.checkDeviceList());

        for (int program : c.picks)
            engine.ports->sendChannelProgram (0, program);
        if (c.flushWhileGone)
            engine.ports->flushPendingPrograms();
        if (c.keyWhileGone)
        {
            engine.sendNoteOn (0, 60, 100);
            engine.sendNoteOff (0, 60);
        }

        link.instrument.clearReceived();
        link.instrument.plugIn();
        EXPECT_TRUE (devices.checkDeviceList());
        // Held for the throttle's flush at the latest; the next note takes it first.
        EXPECT_TRUE (engine.ports->isFlushScheduled());
        engine.sendNoteOn (0, 62, 100);
        engine.ports->flushPendingPrograms();
        engine.ports->pumpSends();
        auto received = link.instrument.receivedBytes();
        const auto identityRequest = bytesOf ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 });
        received.erase (std::remove (received.begin(), received.end(), identityRequest), received.end());
        EXPECT_EQ (received,
                   (std::vector<Bytes> { MakerMessages::channelProgram (0, 37), bytesOf ({ 0x90, 62, 100 }) }));
    }
}
