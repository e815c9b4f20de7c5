#include "engine/MidiCntrState.h"
#include "support/HeadlessEngine.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

/** An engine fed directly through its MIDI input callback, as the input thread feeds it. */
class IncomingMidi : public ::testing::Test
{
protected:
    void SetUp() override { drain(); }

    void send (const Bytes& bytes)
    {
        engine->handleIncomingMidiMessage (nullptr, juce::MidiMessage (bytes.data(), (int) bytes.size()));
    }

    struct Drained
    {
        std::vector<int32_t> events;
        std::vector<std::pair<int, int>> gui;  // (row, value) of the parameter words
        std::vector<std::pair<int, int>> host; // (row, value) queued for the host
        std::vector<Bytes> hostMidi;
    };

    Drained drain()
    {
        Drained d;
        const juce::ScopedLock sl (engine->lock);
        for (auto e : engine->pendingEngineEvents())
            d.events.push_back (e);
        for (auto w : engine->pendingParameterWords())
            d.gui.emplace_back (UiEventWord::index (w), UiEventWord::value (w));
        d.host = engine->pendingHostParameterPairs();
        for (const auto m : engine->pendingHostMidi())
            d.hostMidi.emplace_back (m.data, m.data + m.numBytes);
        engine->discardQueues();
        engine->discardHostMidi();
        return d;
    }

    static int32_t word (int code, int channel, int data) { return EngineEvent::make (code, channel, data); }

    HeadlessEngine headless { false };
    MidiCntrState* const engine = headless.engine.get();
};

using Pairs = std::vector<std::pair<int, int>>;

/** The reports of channels' Program Bank and Program No. rows among pairs (a selected
    program also reports the mixer and controller rows it changes). */
Pairs programReports (const Pairs& pairs)
{
    Pairs out;
    for (auto& pair : pairs)
        if (pair.first < AutomationParamTable::firstControllerRow &&
            (pair.first % 16 == AutomationParamTable::MixerProgramBank ||
             pair.first % 16 == AutomationParamTable::MixerProgramNumber))
            out.push_back (pair);
    return out;
}
} // namespace

TEST_F (IncomingMidi, ChannelMessagesBecomeEventsAndRows)
{
    struct Case
    {
        const char* name;
        Bytes message;
        std::vector<int32_t> events;
        Pairs gui, host;
    } cases[] = {
        { "note on", { 0x92, 60, 100 }, { word (0x90, 2, (60 << 8) | 100) }, {}, {} },
        { "note on with velocity 0 is a note off", { 0x92, 60, 0 }, { word (0x80, 2, 60 << 8) }, {}, {} },
        { "note off", { 0x85, 61, 64 }, { word (0x80, 5, 61 << 8) }, {}, {} },
        { "all notes off posts nothing", { 0xB0, 123, 0 }, {}, {}, {} },
        { "controller 7 on channel 2", { 0xB1, 7, 90 }, {}, { { 256 + 128 + 7, 90 } }, { { 256 + 128 + 7, 90 } } },
        { "modulation wheel: row, then an event",
          { 0xB4, 1, 33 },
          { word (0xB0, 4, (1 << 8) | 33) },
          { { AutomationParamTable::controllerRow (4, 1), 33 } },
          { { AutomationParamTable::controllerRow (4, 1), 33 } } },
        { "bank select MSB is ignored", { 0xB0, 0, 5 }, {}, {}, {} },
        { "bank select LSB is only remembered", { 0xB0, 32, 5 }, {}, {}, {} },
        { "pitch bend", { 0xE3, 0x01, 0x40 }, { word (0xE0, 3, 0x40 * 128 + 1) }, {}, {} },
        { "channel pressure is neither", { 0xD0, 20 }, {}, {}, {} },
        { "polyphonic pressure is neither", { 0xA0, 60, 20 }, {}, {}, {} },
    };
    for (auto& c : cases)
    {
        send (c.message);
        const auto d = drain();
        EXPECT_EQ (d.events, c.events) << c.name;
        EXPECT_EQ (d.gui, c.gui) << c.name;
        EXPECT_EQ (d.host, c.host) << c.name;
    }
}

TEST_F (IncomingMidi, ControllerValueThatMatchesTheRowIsDropped)
{
    send ({ 0xB0, 74, 50 });
    EXPECT_EQ (engine->paramValue[AutomationParamTable::controllerRow (0, 74)], 50);
    drain();
    send ({ 0xB0, 74, 50 });
    auto d = drain();
    EXPECT_TRUE (d.gui.empty());
    EXPECT_TRUE (d.host.empty());
    // The modulation wheel still posts its event when the row does not change.
    send ({ 0xB0, 1, 0 });
    d = drain();
    EXPECT_TRUE (d.gui.empty());
    EXPECT_EQ (d.events, std::vector<int32_t> { word (0xB0, 0, 1 << 8) });
}

TEST_F (IncomingMidi, ThruToTheHostPassesNotesProgramsAndBankControllers)
{
    engine->thruMidiInToHost = true;
    struct Case
    {
        const char* name;
        Bytes message;
        bool toHost;
        bool tracked;
    } cases[] = {
        { "note on", { 0x90, 60, 100 }, true, true },      { "note off", { 0x80, 60, 0 }, true, true },
        { "controller 0", { 0xB0, 0, 1 }, true, false },   { "controller 1", { 0xB0, 1, 9 }, true, true },
        { "controller 32", { 0xB0, 32, 1 }, true, false }, { "controller 7", { 0xB0, 7, 99 }, false, true },
        { "pitch bend", { 0xE0, 0, 0x50 }, false, true },  { "timing clock", { 0xF8 }, false, false },
    };
    for (auto& c : cases)
    {
        send (c.message);
        const auto d = drain();
        EXPECT_EQ (d.hostMidi.size(), c.toHost ? 1u : 0u) << c.name;
        if (c.toHost && ! d.hostMidi.empty())
            EXPECT_EQ (d.hostMidi[0], c.message) << c.name;
        EXPECT_EQ (! d.events.empty() || ! d.gui.empty(), c.tracked) << c.name;
    }
    // With the thru off, nothing reaches the host.
    engine->thruMidiInToHost = false;
    send ({ 0x90, 60, 100 });
    EXPECT_TRUE (drain().hostMidi.empty());
}

TEST_F (IncomingMidi, ProgramChangeWithoutAutomationSelectsAndReports)
{
    engine->programChangeAutomation = false;
    // Channel index 3: bank select LSB 2, program change 5 = program 261.
    send ({ 0xB3, 32, 2 });
    send ({ 0xC3, 5 });
    auto d = drain();
    EXPECT_EQ (programReports (d.host), (Pairs { { AutomationParamTable::programBankRow (3), 2 },
                                                 { AutomationParamTable::programNumberRow (3), 5 } }));
    // The program's own mixer settings reach the host too.
    EXPECT_GT (d.host.size(), 2u);
    EXPECT_EQ (d.gui, (Pairs { { AutomationParamTable::programRow (3), 261 } }));
    EXPECT_EQ (engine->selectedProgram[3], 261);
    EXPECT_EQ (engine->paramValue[AutomationParamTable::programRow (3)], 261);

    // The same program again is dropped before anything is touched.
    send ({ 0xC3, 5 });
    d = drain();
    EXPECT_TRUE (d.host.empty() && d.gui.empty());

    // A different program on another channel; then program 0 with no bank select, which is
    // also the starting value of the channel's last program: ignored.
    send ({ 0xC0, 0 });
    d = drain();
    EXPECT_TRUE (d.host.empty() && d.gui.empty());
    EXPECT_EQ (engine->selectedProgram[0], 1);
}

TEST_F (IncomingMidi, ProgramChangeWithAutomationGoesThroughTheParameterChange)
{
    engine->programChangeAutomation = true;
    send ({ 0xB1, 32, 1 });
    send ({ 0xC1, 72 }); // program 200 = bank 1, number 72
    const auto d = drain();
    // The host hears bank and number (their report sends the instrument nothing: it plays the
    // program already); the editor's pages hear the Program row at once.
    EXPECT_EQ (programReports (d.host), (Pairs { { AutomationParamTable::programBankRow (1), 1 },
                                                 { AutomationParamTable::programNumberRow (1), 72 } }));
    EXPECT_EQ (d.gui, (Pairs { { AutomationParamTable::programRow (1), 200 } }));
    EXPECT_EQ (engine->selectedProgram[1], 200);
    EXPECT_EQ (engine->paramValue[AutomationParamTable::programBankRow (1)], 1);
    EXPECT_EQ (engine->paramValue[AutomationParamTable::programNumberRow (1)], 72);
}

TEST_F (IncomingMidi, AProgramBeyondTheLastBankTheRowsHoldChangesNoRow)
{
    // The player's choice at the ends of what a bank select and a program change name: within
    // the rows' banks the rows take it, beyond bank 63 they keep the program they had, so a
    // session captured afterwards never holds a program nobody named.
    const struct
    {
        const char* name;
        int bank, number;
        bool taken;
    } cases[] = {
        { "bank 0, number 127", 0, 127, true },      { "bank 63, number 127 (the last the rows hold)", 63, 127, true },
        { "bank 64, number 0", 64, 0, false },       { "bank 100, number 5", 100, 5, false },
        { "bank 127, number 127", 127, 127, false },
    };
    for (const bool automation : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (automation ? ", automation on" : ", automation off"));
            engine->programChangeAutomation = automation;
            send ({ 0xB4, 32, 0 });
            send ({ 0xC4, 9 }); // channel 5 plays program 9
            drain();
            send ({ 0xB4, 32, (juce::uint8) c.bank });
            send ({ 0xC4, (juce::uint8) c.number });
            const auto d = drain();
            const int program = c.taken ? c.bank * 128 + c.number : 9;
            EXPECT_EQ (engine->paramValue[AutomationParamTable::programRow (4)], program);
            EXPECT_EQ (engine->paramValue[AutomationParamTable::programBankRow (4)], program / 128);
            EXPECT_EQ (engine->paramValue[AutomationParamTable::programNumberRow (4)], program % 128);
            EXPECT_EQ (engine->selectedProgram[4], program);
            EXPECT_EQ (programReports (d.host).empty(), ! c.taken);
        }
}

TEST_F (IncomingMidi, AfterAProgramChosenHereItsAnnouncementCountsForNothing)
{
    // With automation on a program change that counts is reported, and the host's answer sends
    // it back to the instrument. The instrument announces a program it was sent as it does one
    // chosen on its panel: that announcement repeats the channel's program, while the program
    // the instrument had before, or any other, is a choice on its panel.
    engine->programChangeAutomation = true;
    const struct
    {
        const char* name;
        int instrumentSends;
        bool counts;
    } cases[] = {
        { "the program chosen here, as the instrument announces it", 30, false },
        { "the instrument's own last program again", 20, true },
        { "another program", 40, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        send ({ 0xB2, 32, 0 });
        send ({ 0xC2, 20 }); // the instrument plays program 20
        drain();
        engine->selectChannelProgram (30, 2); // the user chooses 30 in the editor
        engine->queueProgramHalves (2, 30);
        drain();

        send ({ 0xC2, (juce::uint8) c.instrumentSends });
        const auto d = drain();
        EXPECT_EQ (! programReports (d.host).empty(), c.counts);
        EXPECT_EQ (engine->selectedProgram[2], c.counts ? c.instrumentSends : 30);
    }
}

TEST_F (IncomingMidi, ProgramChangeAlreadyOnTheRowSelectsButReportsNothing)
{
    engine->programChangeAutomation = false;
    engine->paramValue.set (AutomationParamTable::programRow (2), 7);
    send ({ 0xC2, 7 });
    const auto d = drain();
    EXPECT_TRUE (programReports (d.host).empty());
    // The editor is told all the same: its pages show the player's choice whatever the row held.
    EXPECT_EQ (d.gui, (Pairs { { AutomationParamTable::programRow (2), 7 } }));
    EXPECT_EQ (engine->selectedProgram[2], 7);
}

TEST_F (IncomingMidi, ModeChangeMutesTheInputFor2000Ms)
{
    engine->thruMidiInToHost = true;
    const double armed = juce::Time::getMillisecondCounterHiRes();
    engine->armModeChangeMute();
    send ({ 0x90, 60, 100 });
    send ({ 0xB0, 7, 1 });
    auto d = drain();
    EXPECT_TRUE (d.events.empty() && d.gui.empty() && d.hostMidi.empty());

    // The mute ends on the message thread's timer, 2000 ms after the change (a loaded machine
    // may run the loop past the check, never the timer early).
    const auto sinceArmed = [armed] { return juce::Time::getMillisecondCounterHiRes() - armed; };
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    if (sinceArmed() < 1900.0)
    {
        EXPECT_TRUE (engine->modeChangePending.load());
        send ({ 0x90, 61, 100 });
        EXPECT_TRUE (drain().events.empty());
    }
    ASSERT_TRUE (PumpUntil::messagesUntil ([this] { return ! engine->modeChangePending.load(); }));
    EXPECT_GE (sinceArmed(), 1990.0);
    send ({ 0x90, 62, 100 });
    d = drain();
    EXPECT_EQ (d.events.size(), 1u);
    EXPECT_EQ (d.hostMidi.size(), 1u);
}

TEST_F (IncomingMidi, SysexIsAssembledAndHandedOverOnce)
{
    // A T4816 identity reply in one message.
    const Bytes reply { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x07, 0x46, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF7 };
    send (reply);
    EXPECT_EQ (engine->deviceNameForDisplay(), "VELTMORE T4816");
    EXPECT_EQ (engine->pendingSysexSize(), 0);
    auto d = drain();
    EXPECT_EQ (std::count (d.events.begin(), d.events.end(), word (EngineEventCode::InstrumentOnline, 0, 0)), 1);

    // The same reply in two pieces, with a clock byte between them that is not part of it.
    engine->connectedDeviceName = {};
    send (Bytes (reply.begin(), reply.begin() + 7));
    EXPECT_NE (engine->pendingSysexSize(), 0);
    send ({ 0xF8 });
    send (Bytes (reply.begin() + 7, reply.end()));
    EXPECT_EQ (engine->deviceNameForDisplay(), "VELTMORE T4816");
    EXPECT_EQ (engine->pendingSysexSize(), 0);

    // A continuation with nothing started is dropped; a partial report with an empty buffer
    // does nothing.
    drain();
    engine->connectedDeviceName = {};
    send (Bytes (reply.begin() + 7, reply.end()));
    engine->handlePartialSysexMessage (nullptr, reply.data(), 5, 0.0);
    EXPECT_TRUE (engine->deviceNameForDisplay().isEmpty());
    EXPECT_TRUE (drain().events.empty());
}

TEST_F (IncomingMidi, PartialReportHandsOverWhatWasAssembled)
{
    const Bytes head { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x07, 0x46, 0x00, 0x02 };
    send (head);
    ASSERT_EQ (engine->pendingSysexSize(), (int) head.size());
    engine->handlePartialSysexMessage (nullptr, head.data(), (int) head.size(), 0.0);
    EXPECT_EQ (engine->pendingSysexSize(), 0);
    // The unfinished reply still names the instrument (it holds bytes 6 and 8).
    EXPECT_EQ (engine->deviceNameForDisplay(), "VELTMORE T4816");
}

TEST_F (IncomingMidi, EndlessUnfinishedSysexIsDropped)
{
    Bytes start (100, 0x11);
    start[0] = 0xF0;
    send (start);
    Bytes piece (1000, 0x22);
    for (int i = 0; i < 100; ++i)
        send (piece);
    EXPECT_LE (engine->pendingSysexSize(), MidiCntrState::maxSysexAssembly);
}

TEST (IncomingMidiPort, AnEndlessSysexFromThePortMakesTheInputResynchronise)
{
    // The device keeps assembling a message that never ends and reports it in ever longer
    // pieces; once a report passes the engine's cap the input is reopened (which empties the
    // device's assembler) and the link goes on with the next whole message.
    HeadlessEngine headless;
    auto& engine = *headless.engine;
    auto& devices = headless.instrument.devices();
    const auto id = juce::String (SimulatedT4816::portIdentifier);
    ASSERT_TRUE (devices.isInputOpen (id));
    const int opensBefore = devices.openCount (id);

    Bytes endless ((size_t) MidiCntrState::maxSysexAssembly + 4096, 0x55);
    endless[0] = 0xF0;
    for (int soFar = 4096; soFar <= (int) endless.size(); soFar += 4096)
        ASSERT_TRUE (devices.deliverPartial (id, endless.data(), soFar));
    EXPECT_EQ (engine.pendingSysexSize(), 0);
    PumpUntil::messagesUntil ([&] { return devices.openCount (id) > opensBefore; });
    EXPECT_EQ (devices.openCount (id), opensBefore + 1);
    EXPECT_TRUE (devices.isInputOpen (id));
    EXPECT_TRUE (engine.ports->inputOpen.load());
    EXPECT_EQ (engine.inputResyncCount(), 1);

    // Reports below the cap do not reopen anything; the next whole reply is understood.
    ASSERT_TRUE (devices.deliverPartial (id, endless.data(), 100));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (devices.openCount (id), opensBefore + 1);
    engine.connectedDeviceName = {};
    ASSERT_TRUE (headless.instrument.inject (headless.instrument.identityReply));
    EXPECT_EQ (engine.deviceNameForDisplay(), "VELTMORE T4816");
}
