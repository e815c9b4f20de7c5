// What the instrument receives when the host selects an arrangement: the 16 channel programs,
// through the host-notification road, when "Control Program Change with Automation" is on.

#include "MidiLinkFixture.h"

#include "support/HeadlessProcessor.h"

namespace
{
struct ArrangementLink : HeadlessProcessor
{
    explicit ArrangementLink (bool automation)
    {
        processor->engine.programChangeAutomation = automation;
        instrument.clearReceived();
    }

    void pumpMessages() { HeadlessProcessor::pumpMessages (60); }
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
    std::vector<Bytes> expected;
    for (int ch = 0; ch < 16; ++ch)
        expected.push_back (channelProgram (ch, edm[ch]));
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
