// The engine against the simulated T4816 on the virtual ports: what the instrument sends
// arrives through the MIDI input callback, what the engine answers leaves through the output.

#include "MidiLinkFixture.h"
#include "objects/SysexPacking.h"
#include "support/HeadlessProcessor.h"
#include "support/PumpUntil.h"

namespace
{
int onlineEvents (MidiCntrState& engine)
{
    const juce::ScopedLock sl (engine.lock);
    int n = 0;
    for (auto e : engine.pendingEngineEvents())
        n += EngineEvent::code (e) == EngineEventCode::InstrumentOnline ? 1 : 0;
    return n;
}

std::vector<Bytes> controllerMessages (const SimulatedT4816& instrument)
{
    std::vector<Bytes> out;
    for (auto& b : instrument.receivedBytes())
        if (! b.empty() && (b[0] & 0xF0) == 0xB0)
            out.push_back (b);
    return out;
}
} // namespace

TEST (IdentityLink, TheInstrumentIsIdentifiedThroughThePorts)
{
    HeadlessEngine link;
    link.engine->sendIdentityRequest();
    link.instrument.clearReceived();
    ASSERT_EQ (link.instrument.deliverReplies(), 1);

    EXPECT_EQ (link.engine->deviceNameForDisplay(), "VELTMORE T4816");
    EXPECT_EQ (onlineEvents (*link.engine), 1);
    // Being identified changes nothing on the instrument: nothing goes back.
    EXPECT_EQ (link.instrument.receivedCount(), 0u);
}

TEST (IdentityLink, AnUnknownModelAndAnEchoedRequest)
{
    HeadlessEngine link;
    link.instrument.identityReply =
        bytesOf ({ 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x07, 0x46, 0x00, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF7 });
    link.engine->sendIdentityRequest();
    link.instrument.deliverReplies();
    EXPECT_EQ (link.engine->deviceNameForDisplay(), "Connected - Device Unknown");
    EXPECT_EQ (onlineEvents (*link.engine), 1);

    // A MIDI loop brings the engine's own request back: that is no instrument answering.
    link.instrument.clearReceived();
    link.instrument.inject (bytesOf ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }));
    EXPECT_EQ (onlineEvents (*link.engine), 1);
    EXPECT_EQ (link.instrument.receivedCount(), 0u);
    EXPECT_EQ (link.engine->deviceNameForDisplay(), "Connected - Device Unknown");
}

TEST (IdentityLink, SysexSplitAcrossCallbacksIsReadOnce)
{
    HeadlessEngine link;
    // Master data in pieces, as the input thread reports a long message: partial reports
    // while it arrives, then the whole message.
    juce::MemoryBlock entries (128, true);
    entries[3] = 7; // channel 0: program 7
    juce::MemoryBlock packed;
    packBytes7Bit (entries.getData(), entries.getSize(), packed);
    auto message = bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x04, 0, 0, 0, 3, 0, 1 });
    const auto p = bytesOf (packed);
    message.insert (message.end(), p.begin(), p.end());
    message.push_back (0xF7);

    EXPECT_TRUE (link.instrument.injectSplit (message, { 40, 90 }));
    EXPECT_EQ (link.engine->objectSet.master.blocks[3], entries);
    EXPECT_EQ (link.engine->selectedProgram[0], 7);
    EXPECT_EQ (link.engine->pendingSysexSize(), 0);
}

TEST (IdentityLink, IncomingProgramChangesThroughThePort)
{
    HeadlessEngine link;
    auto& e = *link.engine;
    e.programChangeAutomation = false;
    auto hostRows = [&e]
    {
        juce::Array<int> rows, values;
        e.takeHostParameterPairs (rows, values);
        // The program's bank and number (the program also reports the mixer and controller
        // values it changes, and its Program row).
        std::vector<std::pair<int, int>> p;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i] == AutomationParamTable::programBankRow (0) ||
                rows[i] == AutomationParamTable::programNumberRow (0))
                p.emplace_back (rows[i], values[i]);
        return p;
    };
    hostRows();

    link.instrument.inject (bytesOf ({ 0xB0, 32, 1 }));
    link.instrument.inject (bytesOf ({ 0xC0, 4 }));
    EXPECT_EQ (e.selectedProgram[0], 132);
    EXPECT_EQ (hostRows(), (std::vector<std::pair<int, int>> { { AutomationParamTable::programBankRow (0), 1 },
                                                               { AutomationParamTable::programNumberRow (0), 4 } }));

    // Repeated: dropped.
    link.instrument.inject (bytesOf ({ 0xC0, 4 }));
    EXPECT_TRUE (hostRows().empty());

    // The user picks another program on the channel; the instrument's program change to
    // its program again then counts.
    e.selectChannelProgram (9, 0);
    link.instrument.inject (bytesOf ({ 0xC0, 4 }));
    EXPECT_EQ (e.selectedProgram[0], 132);
    EXPECT_EQ (hostRows(), (std::vector<std::pair<int, int>> { { AutomationParamTable::programBankRow (0), 1 },
                                                               { AutomationParamTable::programNumberRow (0), 4 } }));

    // Nothing of this went back to the instrument.
    EXPECT_EQ (link.instrument.receivedCount(), 0u);
}

TEST (IdentityLink, ParameterEditsMergeHeaderBitsAndSendTheWholeByte)
{
    HeadlessEngine link;
    auto& e = *link.engine;
    auto& bytes = e.objectSet.channelPrograms[4]->programBytes;
    bytes.setSize (300, true);

    /** The value the last controller sequence carried (controllers 118 and 119, minus 8192). */
    auto lastValueSent = [&link]
    {
        const auto cc = controllerMessages (link.instrument);
        if (cc.size() < 7)
            return -99999;
        const auto& hi = cc[cc.size() - 2];
        const auto& lo = cc[cc.size() - 1];
        return hi[2] * 128 + lo[2] - 8192;
    };

    struct Case
    {
        const char* name;
        int mode, a110, a111, a112, a113, a114, value;
        int byteIndex, byteBefore, byteAfter, sent;
    } cases[] = {
        { "insert bit by edit mode 2", 2, 1, 0, 5, 0, 0, 1, 108, 0x01, 0x03, 3 },
        { "insert edit with value 0 changes nothing", 2, 1, 0, 5, 0, 0, 0, 108, 0x01, 0x01, 0 },
        { "insert edit mode 4 sends the byte", 4, 1, 0, 5, 0, 0, 1, 108, 0x05, 0x05, 5 },
        { "program bit by edit mode 5", 5, 1, 0, 1, 0, 2, 1, 61, 0x00, 0x10, 16 },
        { "aux 2 level keeps the out bit", 1, 1, 7, 5, 0, 3, 96, 112, 0x85, 0xE0, 0xE0 },
        { "aux 1 out from bit 0 of the value", 2, 1, 3, 5, 0, 2, 1, 111, 0x22, 0xA2, 0xA2 },
        { "aux 1 edit mode 3 sends the byte", 3, 1, 0, 5, 0, 2, 50, 111, 0x22, 0x22, 0x22 },
        { "level edit mode 6 sends the negated value", 6, 1, 0, 1, 0, 19, 12, 80, 0, 0, -12 },
        { "edit mode 0 is sent as it is", 0, 1, 0, 5, 0, 0, 1, 108, 0x00, 0x00, 1 },
        { "another address is sent as it is", 1, 1, 0, 1, 0, 20, -30, 80, 0, 0, -30 },
    };
    for (auto& c : cases)
    {
        bytes[(size_t) c.byteIndex] = (char) c.byteBefore;
        link.instrument.clearReceived();
        e.sendParameterEdit ((juce::uint8) c.mode, (juce::uint8) c.a110, 4, (juce::uint8) c.a111, (juce::uint8) c.a112,
                             (juce::uint8) c.a113, (juce::uint8) c.a114, c.value);
        EXPECT_EQ ((juce::uint8) bytes[(size_t) c.byteIndex], c.byteAfter) << c.name;
        EXPECT_EQ (lastValueSent(), c.sent) << c.name;
        const auto cc = controllerMessages (link.instrument);
        ASSERT_EQ (cc.size(), 7u) << c.name;
        EXPECT_EQ (cc[0], bytesOf ({ 0xB4, 0x6E, c.a110 })) << c.name;
        EXPECT_EQ (cc[4], bytesOf ({ 0xB4, 0x72, c.a114 })) << c.name;
    }
}

TEST (IdentityLink, MasterTuneEditReadsTheMasterWord)
{
    HeadlessEngine link;
    auto& e = *link.engine;
    auto& block3 = e.objectSet.master.blocks[2];
    auto sentFor = [&] (int value)
    {
        link.instrument.clearReceived();
        e.sendParameterEdit (1, 5, 0, 0, 5, 0, 24, value);
        const auto cc = controllerMessages (link.instrument);
        return cc.size() == 7 ? cc[5][2] * 128 + cc[6][2] - 8192 : -99999;
    };
    struct Case
    {
        const char* name;
        int blockSize, word, value, sent;
    } cases[] = {
        { "a word of 350 sends 3", 200, 350, 0, 3 },
        { "a word under 100 sends 120", 200, 50, 0, 120 },
        { "a value other than 0 sends 0", 200, 350, 1, 0 },
        { "a block too short for the word: no word", 24, 0, 0, 120 },
    };
    for (auto& c : cases)
    {
        block3.setSize ((size_t) c.blockSize, true);
        if (c.blockSize >= 25)
        {
            block3[23] = (char) (c.word >> 8);
            block3[24] = (char) (c.word & 0xFF);
        }
        EXPECT_EQ (sentFor (c.value), c.sent) << c.name;
    }
}

TEST (IdentityLink, EditsAreLocalWhileTheOutputIsClosed)
{
    HeadlessEngine link (false);
    auto& e = *link.engine;
    ASSERT_FALSE (e.ports->outputOpen.load());
    auto& bytes = e.objectSet.channelPrograms[0]->programBytes;
    bytes.setSize (200, true);
    e.sendParameterEdit (1, 1, 0, 0, 5, 0, 0, 1);
    EXPECT_EQ ((juce::uint8) bytes[108], 0x01);
    EXPECT_EQ (link.instrument.receivedCount(), 0u);
}

TEST (IdentityLink, ProgramChangeWithAutomationReachesTheRowsAndIsNotSentBack)
{
    // The whole road: the instrument's program change (a choice on its panel), the engine's bank
    // and number rows for the host, the host notification on the message thread and the
    // processor's parameter call. The instrument has the program already: nothing goes back.
    HeadlessProcessor plugin;
    auto& instrument = plugin.instrument;
    auto& e = plugin.engine();
    e.programChangeAutomation = true;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    instrument.clearReceived();

    instrument.inject (bytesOf ({ 0xB3, 32, 1 }));
    instrument.inject (bytesOf ({ 0xC3, 72 })); // channel index 3, program 200
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return e.selectedProgram[3] == 200; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (e.selectedProgram[3], 200);
    const auto sentBack = bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, 0x03, 0x01, 0x48, 0xF7 });
    const auto received = instrument.receivedBytes();
    EXPECT_EQ (std::find (received.begin(), received.end(), sentBack), received.end());

    // With the setting off, nothing goes back.
    e.programChangeAutomation = false;
    instrument.clearReceived();
    instrument.inject (bytesOf ({ 0xC3, 73 }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (e.selectedProgram[3], 201);
    EXPECT_EQ (instrument.receivedCount(), 0u);
}
