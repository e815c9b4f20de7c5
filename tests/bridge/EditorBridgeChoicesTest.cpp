// A program or setup the user chooses through the editor's door reaches the instrument split
// into its bank and its number in the bank, on the channel it was chosen for: the door takes
// the typed record number, the host's bank and number rows carry it, and the host's
// parameter call sends it.

#include "bridge/EditorBridge.h"
#include "engine/HostParameters.h"
#include "support/HeadlessProcessor.h"
#include "support/MakerMessages.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
using Bytes = MakerMessages::Bytes;

/** A maker message: F0 07 46 02 00, the body, F7. */
Bytes makerMessage (std::initializer_list<int> body)
{
    auto m = MakerMessages::prefix();
    for (int b : body)
        m.push_back ((juce::uint8) b);
    m.push_back (0xF7);
    return m;
}

/** Until the instrument has the message (the host's sends leave through the sender threads). */
bool instrumentReceived (SimulatedT4816& instrument, const Bytes& message)
{
    return PumpUntil::messagesUntil (
        [&]
        {
            const auto got = instrument.receivedBytes();
            return std::find (got.begin(), got.end(), message) != got.end();
        });
}
} // namespace

TEST (EditorBridgeChoices, AChosenProgramOrSetupReachesTheInstrumentAsBankAndNumber)
{
    HeadlessProcessor rig;
    rig.engine().programChangeAutomation = true; // the host's program rows reach the instrument
    auto& bridge = rig.processor->editorBridge;
    rig.pumpMessages();

    constexpr auto bankAndNumber = EditorBridge::ProgramReport::bankAndNumberRows;
    const struct
    {
        const char* name;
        std::function<void()> choose;
        Bytes sent; // channel program: 20 <channel> <bank> <number>; setup: 11 <bank> <number>
    } cases[] = {
        { "the first program on the first channel",
          [&] { bridge.selectProgram (Channel::fromIndex (0), ProgramNumber::fromBank (0, 1), bankAndNumber); },
          makerMessage ({ 0x20, 0x00, 0x00, 0x01 }) },
        { "bank 10 number 93 on the last channel",
          [&] { bridge.selectProgram (Channel::fromIndex (15), ProgramNumber::fromBank (10, 93), bankAndNumber); },
          makerMessage ({ 0x20, 0x0F, 0x0A, 0x5D }) },
        { "the last program (8191) on channel 5",
          [&] { bridge.selectProgram (Channel::fromIndex (4), ProgramNumber::fromId (8191), bankAndNumber); },
          makerMessage ({ 0x20, 0x04, 0x3F, 0x7F }) },
        { "a whole bank's step: bank 1 number 0 on channel 8",
          [&] { bridge.selectProgram (Channel::fromIndex (7), ProgramNumber::fromId (128), bankAndNumber); },
          makerMessage ({ 0x20, 0x07, 0x01, 0x00 }) },
        { "setup bank 1 number 72, committed", [&] { bridge.reportSetupChoice (SetupNumber::fromBank (1, 72), true); },
          makerMessage ({ 0x11, 0x01, 0x48 }) },
        { "setup 300 (bank 2 number 44), committed",
          [&] { bridge.reportSetupChoice (SetupNumber::fromId (300), true); }, makerMessage ({ 0x11, 0x02, 0x2C }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.instrument.clearReceived();
        c.choose();
        EXPECT_TRUE (instrumentReceived (rig.instrument, c.sent));
        // ... and nothing else of its kind: neither half on its own makes a program or setup.
        auto& host = *rig.processor->hostParameters;
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return ! host.hasReportsWaiting() && ! host.hasPendingSends(); }));
        EXPECT_TRUE (PumpUntil::messagesDelivered());
        std::vector<Bytes> sameKind;
        for (auto& m : rig.instrument.receivedBytes())
            if (m.size() > 5 && m[0] == 0xF0 && m[5] == c.sent[5])
                sameKind.push_back (m);
        EXPECT_EQ (sameKind, std::vector<Bytes> { c.sent });
    }
}
