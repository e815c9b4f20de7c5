// Everything the engine sends reaches the instrument at a MIDI cable's pace, in the order it
// was sent, however fast and from however many threads it is sent.

#include "MidiLinkFixture.h"
#include "objects/SysexPacking.h"
#include "support/CableWindows.h"

#include <functional>
#include <thread>

namespace
{
constexpr double start = HeadlessEngine::holdClockAt;
constexpr double msPerByte = 1000.0 / CablePacer::cableBytesPerSecond;

/** True when the messages arrived in the order they were handed over (cable order = log order). */
bool sentInOrder (const std::vector<SimulatedT4816::Received>& log)
{
    for (size_t i = 1; i < log.size(); ++i)
        if (log[i].dueMs < log[i - 1].dueMs)
            return false;
    return true;
}
} // namespace

TEST (CablePace, BurstsFromEverySenderLeaveAtTheCablesPaceAndInOrder)
{
    using Rows = AutomationParamTable;
    struct Case
    {
        const char* name;
        std::function<void (MidiCntrState&)> send;
    };
    const Case cases[] = {
        { "200 setup selections",
          [] (MidiCntrState& e)
          {
              for (int i = 0; i < 200; ++i)
                  e.ports->sendSysexPayload (MakerSysex::multiSelectPayload (i + 1));
          } },
        { "120 parameter edits",
          [] (MidiCntrState& e)
          {
              for (int i = 0; i < 120; ++i)
                  e.sendControllerAddress (i % 16, 1, i);
          } },
        { "300 notes and 20 names",
          [] (MidiCntrState& e)
          {
              for (int i = 0; i < 300; ++i)
                  e.sendNoteOn (1 + i % 16, 60, 100);
              for (int i = 0; i < 20; ++i)
                  e.sendObjectName (0x02, 4096 + i, 0, "Name " + juce::String (i));
          } },
        { "level automation with 40 ms latency",
          [] (MidiCntrState& e)
          {
              for (int i = 0; i < 100; ++i)
                  e.sendParameterChange (Rows::mixerRow (i % 16, Rows::MixerLevel), -i % 96, 40, 48000.0);
          } },
        { "program changes on every channel, throttled",
          [] (MidiCntrState& e)
          {
              for (int round = 0; round < 4; ++round)
              {
                  for (int i = 0; i < 48; ++i)
                      e.ports->sendChannelProgram (i % 16, 100 + round * 48 + i);
                  e.ports->flushPendingPrograms();
              }
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HeadlessEngine link;
        link.instrument.clearReceived();
        c.send (*link.engine);
        const auto log = link.instrument.received();
        ASSERT_GT (CableWindows::totalBytes (log), 600u) << "more than two windows' worth";
        EXPECT_LE (CableWindows::worstWindowExcess (log), 0) << "fullest window " << CableWindows::fullestWindow (log);
        EXPECT_TRUE (sentInOrder (log));
        // The cable was idle: the first message leaves at once, and the rest follow back to
        // back, so the whole burst takes the cable's time and no more.
        const double latency = log.front().dueMs - start;
        EXPECT_TRUE (latency == 0.0 || latency == 40.0) << latency;
        const double busy = log.back().dueMs - log.front().dueMs;
        EXPECT_NEAR (busy, (double) (CableWindows::totalBytes (log) - log.back().bytes.size()) * msPerByte, 0.01);
    }
}

TEST (CablePace, TwoThreadsSendingAtOnceShareTheCableAndEachKeepsItsOrder)
{
    HeadlessEngine link;
    link.instrument.clearReceived();
    auto sender = [&link] (int channel)
    {
        for (int i = 0; i < 100; ++i)
            link.engine->sendControllerAddress (channel, 1, i);
    };
    std::thread a (sender, 3), b (sender, 9);
    a.join();
    b.join();

    const auto cable = CableWindows::inCableOrder (link.instrument.received());
    ASSERT_EQ (cable.size(), 2u * 100u * 7u);
    EXPECT_LE (CableWindows::worstWindowExcess (cable), 0);
    // Each thread's sequences arrive whole and in the order it sent them: the value
    // (controllers 118 and 119) of each channel's sequences counts up.
    for (int channel : { 3, 9 })
    {
        std::vector<Bytes> own;
        for (const auto& r : cable)
            if ((r.bytes[0] & 0x0F) == channel)
                own.push_back (r.bytes);
        ASSERT_EQ (own.size(), 700u);
        for (size_t s = 0; s < 100; ++s)
        {
            EXPECT_EQ (own[s * 7][1], 110) << channel << " " << s;
            EXPECT_EQ (own[s * 7 + 6][1], 119) << channel << " " << s;
            EXPECT_EQ ((own[s * 7 + 5][2] * 128 + own[s * 7 + 6][2]) - 8192, (int) s) << channel;
        }
    }
}

TEST (CablePace, ClockMessagesKeepTheirTimeWhileABurstWaitsBehindThem)
{
    HeadlessEngine link;
    auto& ports = link.ports();
    link.instrument.clearReceived();

    // 1,000 bytes of setup selections (about 320 ms of cable), then the clock of a playing
    // host at 20 ms steps, handed over after them.
    for (int i = 0; i < 111; ++i)
        ports.sendSysexPayload (MakerSysex::multiSelectPayload (i + 1));
    const double burstEnd = ports.cableFreeAtMs();
    juce::MidiBuffer clock;
    for (int tick = 0; tick < 10; ++tick)
        clock.addEvent (juce::MidiMessage (0xF8), tick * 20);
    ports.sendBlock (clock, start + 10.0, 1000.0);

    int ticks = 0;
    for (const auto& r : link.instrument.received())
        if (r.bytes == Bytes { 0xF8 })
            EXPECT_DOUBLE_EQ (r.dueMs, start + 10.0 + 20.0 * ticks++);
    EXPECT_EQ (ticks, 10);
    // The clock bytes took their share of the cable: what comes next waits for them too.
    EXPECT_NEAR (ports.cableFreeAtMs(), burstEnd + 10 * msPerByte, 1.0e-9);
}

TEST (CablePace, ANewOutputStartsWithAnIdleCable)
{
    HeadlessEngine link;
    auto& ports = link.ports();
    for (int i = 0; i < 100; ++i)
        ports.sendSysexPayload (MakerSysex::multiSelectPayload (i + 1));
    EXPECT_GT (ports.bytesOwed (start), 800.0);

    // The same port chosen again: a fresh device, nothing on its cable.
    ports.refreshDeviceList (false);
    link.engine->openMidiPort (false, ports.selectedOutput.load());
    ASSERT_TRUE (ports.outputOpen.load());
    link.instrument.clearReceived();
    link.engine->sendIdentityRequest();
    ASSERT_EQ (link.instrument.receivedCount(), 1u);
    EXPECT_DOUBLE_EQ (link.instrument.received()[0].dueMs, start);
}
