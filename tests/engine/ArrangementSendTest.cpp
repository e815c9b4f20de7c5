// What the instrument receives when the host selects an arrangement: the 16 channel programs,
// through the host-notification road, when "Control Program Change with Automation" is on.

#include "MidiLinkFixture.h"

#include "support/ControllerSequence.h"
#include "support/HeadlessProcessor.h"
#include "support/NextPluginFormat.h"
#include "support/PumpUntil.h"

#include <functional>
#include <memory>

namespace
{
struct ArrangementLink : HeadlessProcessor
{
    explicit ArrangementLink (bool automation)
    {
        processor->engine.programChangeAutomation = automation;
        instrument.clearReceived();
    }

    /** Runs the message loop until the host has been told and what it sends back has gone
        out (the host parameters' sender is a thread of its own). */
    void pumpMessages()
    {
        HeadlessProcessor::pumpMessages (60);
        PumpUntil::messagesUntil (
            [this] {
                return processor->engine.pendingHostParameterPairs().empty() &&
                       ! processor->hostParameters->hasPendingSends();
            });
    }
};

using MakerMessages::channelProgram;

bool arrangementSentPosted (ToviraAudioProcessor& p)
{
    const juce::ScopedLock sl (p.engine.lock);
    for (auto w : p.engine.pendingEngineEvents())
        if (EngineEvent::code (w) == EngineEventCode::ArrangementSent)
            return true;
    return false;
}
} // namespace

TEST (ArrangementSend, SelectingAProgramSendsItsSixteenChannelPrograms)
{
    ArrangementLink link (true);
    link.processor->setCurrentProgram (0); // "EDM"
    link.pumpMessages();

    const int edm[16] = { 42, 542, 631, 600, 521, 1373, 508, 507, 1267, 937, 1501, 1502, 1503, 1469, 1228, 1346 };
    // The record's playing mode goes out first (the instrument may have been switched on its
    // front panel), then the programs.
    auto expected = controllerSequence (0xB0, { 12, 0, 0, 0, 11, 0x40, 0x01 });
    for (int ch = 0; ch < 16; ++ch)
        expected.push_back (channelProgram (ch, edm[ch]));
    EXPECT_EQ (link.instrument.receivedBytes(), expected);
    // The instrument already played in program mode: its input is not muted.
    EXPECT_FALSE (link.processor->engine.modeChangePending.load());
    EXPECT_TRUE (arrangementSentPosted (*link.processor));
}

TEST (ArrangementSend, WithoutProgramChangeAutomationNothingReachesTheInstrument)
{
    ArrangementLink link (false);
    link.processor->setCurrentProgram (1);
    link.pumpMessages();
    EXPECT_TRUE (link.instrument.receivedBytes().empty());
    EXPECT_TRUE (arrangementSentPosted (*link.processor)); // the editor still refreshes
    EXPECT_EQ (link.processor->engine.paramValue[AutomationParamTable::programRow (0)], 54); // "Hip Hop" channel 1
}

TEST (ArrangementSend, AMultiModeArrangementSwitchesTheInstrumentAndMutesOnlyWhileItSwitches)
{
    ArrangementLink link (true);
    auto& engine = link.processor->engine;
    auto record = engine.plugBank.getRecord (0);
    auto* bytes = static_cast<juce::uint8*> (record.getData());
    bytes[56] = 0x03;
    bytes[57] = 0x03; // multi 771
    bytes[58] = 2;
    engine.plugBank.setRecord (5, record);

    link.processor->setCurrentProgram (5);
    link.pumpMessages();
    auto expected = controllerSequence (0xB0, { 12, 0, 0, 0, 11, 0x40, 0x02 });
    expected.push_back (bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, 0x06, 0x03, 0xF7 }));
    const auto got = link.instrument.receivedBytes();
    ASSERT_GE (got.size(), expected.size());
    EXPECT_EQ (std::vector<Bytes> (got.begin(), got.begin() + (long) expected.size()), expected);
    EXPECT_EQ (got.size(), expected.size() + 16); // and the sixteen programs
    EXPECT_EQ (engine.playingMode, 2);
    EXPECT_EQ (engine.currentValue (AutomationParamTable::RowRfuMulti), 771);
    EXPECT_TRUE (engine.modeChangePending.load()); // the instrument changes mode

    // Back in program mode once the instrument has settled: the mode goes out, the input
    // stays open because the mode does not change.
    link.processor->setCurrentProgram (0);
    EXPECT_EQ (engine.playingMode, 1);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return ! engine.modeChangePending.load(); }));
    // The throttle's 100 ms pass (on the held clock), so the next arrangement is a burst's first.
    link.instrument.devices().advanceClock (200.0);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return ! engine.ports->isFlushScheduled(); }));
    link.instrument.clearReceived();
    link.processor->setCurrentProgram (1);
    link.pumpMessages();
    EXPECT_FALSE (engine.modeChangePending.load());
    // The programs the throttle still held for the previous arrangement leave first (a held
    // program never passes a message for every channel), then the mode.
    auto received = link.instrument.receivedBytes();
    auto first = std::find_if (received.begin(), received.end(),
                               [] (const Bytes& b) { return ! (b.size() == 10 && b[0] == 0xF0 && b[5] == 0x20); });
    ASSERT_NE (first, received.end());
    EXPECT_EQ (*first, controllerSequence (0xB0, { 12, 0, 0, 0, 11, 0x40, 0x01 }).front());
}

TEST (ArrangementSend, ProgramZeroNeverReachesTheInstrument)
{
    ArrangementLink link (true);
    auto& engine = link.processor->engine;
    auto isProgramZero = [] (const Bytes& b) { return b.size() == 10 && b[5] == 0x20 && b[7] == 0 && b[8] == 0; };
    auto anyProgramZero = [&]
    {
        for (auto& b : link.instrument.receivedBytes())
            if (isProgramZero (b))
                return true;
        return false;
    };

    // A damaged bank: channel 4's program field holds 0.
    auto record = engine.plugBank.getRecord (0);
    static_cast<juce::uint8*> (record.getData())[24 + 2 * 4] = 0;
    static_cast<juce::uint8*> (record.getData())[25 + 2 * 4] = 0;
    engine.plugBank.setRecord (7, record);
    link.processor->setCurrentProgram (7);
    link.pumpMessages();
    EXPECT_FALSE (anyProgramZero());
    EXPECT_EQ (link.instrument.receivedCount(), 7u + 15u); // the mode and the other fifteen programs

    // Bank 0, program change 0 from the instrument, and the host moving Program No. to 0 in bank 0.
    link.instrument.inject (juce::MidiMessage::controllerEvent (2, 32, 0));
    link.instrument.inject (juce::MidiMessage::programChange (2, 0));
    link.pumpMessages();
    const int bankRow = AutomationParamTable::programBankRow (9),
              numberRow = AutomationParamTable::programNumberRow (9);
    auto& bank = *link.processor->getParameters()[bankRow];
    auto& number = *link.processor->getParameters()[numberRow];
    bank.setValue (0.0f);
    number.setValue (0.0f);
    link.processor->hostParameters->sendPending (false);
    link.pumpMessages();
    EXPECT_FALSE (anyProgramZero());
    EXPECT_NE (engine.selectedProgram[1], 0);

    // The road the rows take inside the engine refuses it too.
    engine.applyParameterChange (AutomationParamTable::programRow (3), 0, true);
    engine.sendParameterChange (AutomationParamTable::programRow (3), 0, 0, 0.0);
    link.pumpMessages();
    EXPECT_FALSE (anyProgramZero());
}

// A new instance holds the starting state and the instrument hears nothing from it until the
// host, the user or a session asks, whenever the host starts it. A VST3 instance names no
// current program until then: the framework's VST3 wrapper passes a host's choice on only when
// it differs from the current one, so a first choice of the first program ("EDM") must differ.
TEST (ArrangementSend, ANewInstanceSendsNothingAndTakesTheHostsFirstChoiceOfAnyProgram)
{
    const int edm[16] = { 42, 542, 631, 600, 521, 1373, 508, 507, 1267, 937, 1501, 1502, 1503, 1469, 1228, 1346 };
    auto edmSent = controllerSequence (0xB0, { 12, 0, 0, 0, 11, 0x40, 0x01 });
    for (int ch = 0; ch < 16; ++ch)
        edmSent.push_back (channelProgram (ch, edm[ch]));

    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType format;
        int programBeforeChoice;
    };
    const Case cases[] = {
        { "VST3", juce::AudioProcessor::wrapperType_VST3, -1 },
        { "LV2", juce::AudioProcessor::wrapperType_LV2, 0 },
        { "Standalone", juce::AudioProcessor::wrapperType_Standalone, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<ArrangementLink> link;
        {
            const NextPluginFormat format (c.format);
            link = std::make_unique<ArrangementLink> (true);
        }
        auto& processor = *link->processor;
        std::vector<int> startRows;
        for (int row = 0; row < processor.engine.paramValue.size(); ++row)
            startRows.push_back (processor.engine.currentValue (row));

        // Started, restarted and run: the starting state stays and nothing leaves.
        for (const double rate : { 48000.0, 44100.0 })
        {
            processor.prepareToPlay (rate, 512);
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            juce::MidiBuffer midi;
            processor.processBlock (audio, midi);
            link->pumpMessages();
            processor.releaseResources();
        }
        EXPECT_TRUE (link->instrument.receivedBytes().empty());
        std::vector<int> rows;
        for (int row = 0; row < processor.engine.paramValue.size(); ++row)
            rows.push_back (processor.engine.currentValue (row));
        EXPECT_EQ (rows, startRows);
        EXPECT_EQ (processor.getCurrentProgram(), c.programBeforeChoice);

        // The host's first choice, of the first program, is in effect like any other.
        processor.setCurrentProgram (0);
        link->pumpMessages();
        EXPECT_EQ (link->instrument.receivedBytes(), edmSent);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.engine.currentValue (AutomationParamTable::programRow (0)), 42);
    }
}

// A VST3 instance whose state was restored names the session's arrangement, also when the state
// came before the host first started it; so does a state saved before any choice.
TEST (ArrangementSend, AVst3InstanceNamesTheProgramItsStateRestored)
{
    for (const int savedProgram : { -1, 2 })
    {
        SCOPED_TRACE (savedProgram);
        const NextPluginFormat format (juce::AudioProcessor::wrapperType_VST3);
        ArrangementLink source (true), target (true);
        if (savedProgram >= 0)
            source.processor->setCurrentProgram (savedProgram);
        juce::MemoryBlock image;
        source.processor->getStateInformation (image);
        target.processor->setStateInformation (image.getData(), (int) image.getSize());
        target.processor->prepareToPlay (48000.0, 512);
        target.pumpMessages();
        EXPECT_EQ (target.processor->getCurrentProgram(), juce::jmax (0, savedProgram));
        target.processor->releaseResources();
    }
}
