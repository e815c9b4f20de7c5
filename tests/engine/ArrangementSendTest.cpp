// What the instrument receives when the host selects an arrangement: the 16 channel programs,
// through the host-notification road, when "Control Program Change with Automation" is on.

#include "MidiLinkFixture.h"

#include "engine/ToviraAudioProcessor.h"

namespace
{
struct ArrangementLink
{
    TempHome home;
    SimulatedT4816 instrument;
    std::unique_ptr<ToviraAudioProcessor> processor;

    explicit ArrangementLink (bool automation)
    {
        savePortNames (SimulatedT4816::portName, SimulatedT4816::portName);
        processor = std::make_unique<ToviraAudioProcessor>();
        processor->engine.programChangeAutomation = automation;
        instrument.devices().setClock (10000.0);
        instrument.clearReceived();
    }
    ~ArrangementLink() { processor.reset(); }

    void pumpMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (60); }
};

Bytes programMessage (int channel, int value)
{
    return bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, channel, value / 128, value % 128, 0xF7 });
}

bool arrangementSentPosted (ToviraAudioProcessor& p)
{
    const juce::ScopedLock sl (p.engine.lock);
    for (auto w : p.engine.engineEvents)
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
    std::vector<Bytes> expected;
    for (int ch = 0; ch < 16; ++ch)
        expected.push_back (programMessage (ch, edm[ch]));
    // The playing mode row already holds the record's mode, so no mode change goes out.
    EXPECT_EQ (link.instrument.receivedBytes(), expected);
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
