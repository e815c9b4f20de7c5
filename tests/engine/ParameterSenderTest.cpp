/*
 * Feeds parameter rows to an engine through sendParameterChange and compares what a virtual
 * instrument receives, byte for byte and with due times, against tables. The first tests cover the
 * bytes for each kind of row, the latency added to controllers and the choice of that latency. The
 * others follow program changes through the ports' throttle: a value goes out at once or is stored
 * per channel, and a flush 100 ms after the last restart sends what is still owed. Most tests move
 * the clock by hand, so due times are exact; two run on the real clock and pump the message loop.
 */
#include "MidiLinkFixture.h"
#include "support/ControllerSequence.h"
#include "support/PumpUntil.h"

namespace
{
// Takes the first list by value and appends to that copy. Order counts, because the result is
// compared as the sequence in which messages leave.
std::vector<Bytes> join (std::vector<Bytes> a, const std::vector<Bytes>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

using MakerMessages::channelProgram;

using Rows = AutomationParamTable;
// Channels count from 0, so channel 15 shows up as status 0xBF.
int mixerRow (int channel, int k)
{
    return Rows::mixerRow (channel, k);
}
} // namespace

TEST (ParameterSender, EachRowKindSendsItsMessage)
{
    struct Case
    {
        const char* name;
        // The value is in the row's own units and may be negative, as pan and level are.
        int row, value;
        // An empty list means that the row must send nothing.
        std::vector<Bytes> expected;
    };
    // Signed values travel as 14 bits around 0x40 0x00 (8192): -10 gives 8182, which is 63 * 128 +
    // 118, so 0x3F 0x76. Pan also goes out on controller 10 as value + 63, held at 0 from below:
    // -10 gives 53 (0x35), 64 gives 127, and both -63 and -64 give 0.
    const Case cases[] = {
        { "Level of the 16th channel after an identity reply", 250, -1,
          controllerSequence (0xBF, { 1, 0, 1, 0, 20, 0x3F, 0x7F }) },
        { "Pan -10 on channel 2: controller 10, then the sequence", mixerRow (2, Rows::MixerPan), -10,
          join ({ bytesOf ({ 0xB2, 0x0A, 0x35 }) }, controllerSequence (0xB2, { 1, 0, 1, 0, 22, 0x3F, 0x76 })) },
        { "Pan -64 sends controller 10 with 0", mixerRow (0, Rows::MixerPan), -64,
          join ({ bytesOf ({ 0xB0, 0x0A, 0x00 }) }, controllerSequence (0xB0, { 1, 0, 1, 0, 22, 0x3F, 0x40 })) },
        { "Pan -63 sends controller 10 with 0", mixerRow (0, Rows::MixerPan), -63,
          join ({ bytesOf ({ 0xB0, 0x0A, 0x00 }) }, controllerSequence (0xB0, { 1, 0, 1, 0, 22, 0x3F, 0x41 })) },
        { "Pan 0 is 63 on controller 10", mixerRow (0, Rows::MixerPan), 0,
          join ({ bytesOf ({ 0xB0, 0x0A, 0x3F }) }, controllerSequence (0xB0, { 1, 0, 1, 0, 22, 0x40, 0x00 })) },
        { "Pan 64 sends 127", mixerRow (1, Rows::MixerPan), 64,
          join ({ bytesOf ({ 0xB1, 0x0A, 0x7F }) }, controllerSequence (0xB1, { 1, 0, 1, 0, 22, 0x40, 0x40 })) },
        { "Level -96 on channel 5", mixerRow (5, Rows::MixerLevel), -96,
          controllerSequence (0xB5, { 1, 0, 1, 0, 20, 0x3F, 0x20 }) },
        { "Insert Out", mixerRow (0, Rows::MixerInsertOut), 1,
          controllerSequence (0xB0, { 1, 0, 5, 0, 0, 0x40, 0x01 }) },
        { "Aux 1 Level", mixerRow (3, Rows::MixerAux1Level), 100,
          controllerSequence (0xB3, { 1, 0, 5, 0, 2, 0x40, 0x64 }) },
        { "Aux 2 Level", mixerRow (15, Rows::MixerAux2Level), 120,
          controllerSequence (0xBF, { 1, 0, 5, 0, 3, 0x40, 0x78 }) },
        { "FX Alloc sends nothing", mixerRow (0, Rows::MixerFxAlloc), 1, {} },
        { "AUX 1 Out sends nothing", mixerRow (0, Rows::MixerAux1Out), 1, {} },
        { "AUX 2 Out sends nothing", mixerRow (0, Rows::MixerAux2Out), 1, {} },
        { "Solo sends nothing", mixerRow (0, Rows::MixerSolo), 1, {} },
        { "Mute sends nothing", mixerRow (0, Rows::MixerMute), 1, {} },
        { "an FX chain row sends nothing", mixerRow (0, Rows::MixerInsertChain), 5, {} },
        { "Program of channel 0", mixerRow (0, Rows::MixerProgram), 1000, { channelProgram (0, 1000) } },
        { "Multi 2*128+5",
          AutomationParamTable::RowRfuMulti,
          2 * 128 + 5,
          { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, 0x02, 0x05, 0xF7 }) } },
        { "Playing mode 2", AutomationParamTable::RowPlayingMode, 2,
          controllerSequence (0xB0, { 12, 0, 0, 0, 11, 0x40, 0x02 }) },
        { "controller 74 on channel 3",
          AutomationParamTable::controllerRow (3, 74),
          100,
          { bytesOf ({ 0xB3, 0x4A, 0x64 }) } },
        { "controller value keeps its low 7 bits",
          AutomationParamTable::controllerRow (0, 7),
          130,
          { bytesOf ({ 0xB0, 0x07, 0x02 }) } },
        { "AUX 1 Override sends nothing", AutomationParamTable::RowAux1Override, 7, {} },
        { "AUX 2 Ovr Mod sends nothing", AutomationParamTable::RowAux2OverrideMod, 7, {} },
        { "a row beyond the table sends nothing", 2314, 1, {} },
    };

    // One engine serves the whole table, so whatever a case leaves behind has to be cleared before
    // the next one.
    HeadlessEngine link;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        link.instrument.clearReceived();
        // Without this a case's first message would queue behind the previous case's bytes and
        // miss the 10000 ms start checked below.
        link.ports().resetCable(); // an idle cable for each case
        link.engine->sendParameterChange (c.row, c.value, 0, 0.0);
        EXPECT_EQ (link.instrument.receivedBytes(), c.expected);
        expectBackToBack (link.instrument.received(), 10000.0);
    }
    // These rows add to the count of the last table case, which expects nothing. A case that
    // sends, put at the end of the table, would break the zero check below.
    for (int row = AutomationParamTable::RowAux1Override; row <= AutomationParamTable::RowAux2OverrideMod; ++row)
        link.engine->sendParameterChange (row, 1, 0, 0.0);
    EXPECT_EQ (link.instrument.receivedCount(), 0u);
}

// The delayed and undelayed rows are sent in one run with a latency of 40 ms, undelayed ones
// first, so the received list splits cleanly in two.
TEST (ParameterSender, LatencyDelaysControllersButNotMakerMessages)
{
    HeadlessEngine link;
    auto& e = *link.engine;
    e.sendParameterChange (AutomationParamTable::RowRfuMulti, 3, 40, 48000.0);
    e.sendParameterChange (AutomationParamTable::RowPlayingMode, 1, 40, 48000.0);
    e.sendParameterChange (mixerRow (1, Rows::MixerProgram), 9, 40, 48000.0);
    e.sendParameterChange (256 + 74, 1, 40, 48000.0);
    e.sendParameterChange (mixerRow (0, Rows::MixerLevel), 0, 40, 48000.0);
    const auto got = link.instrument.received();
    // Multi 1, playing mode 7, program 1, controller 1, level 7. The split below at nine messages
    // is 1 + 7 + 1 and relies on this total, hence the fatal check.
    ASSERT_EQ (got.size(), 1u + 7u + 1u + 1u + 7u);
    // The multi, the playing mode and the program at once, one after the other on the cable;
    // the controllers 40 ms later.
    expectBackToBack ({ got.begin(), got.begin() + 9 }, 10000.0);
    expectBackToBack ({ got.begin() + 9, got.end() }, 10040.0);
}

// Only the calculation is tested here: mode, rate code and user list go in, milliseconds come out,
// and nothing is sent.
TEST (ParameterSender, LatencyFollowsModeAndSampleRate)
{
    HeadlessEngine link (false);
    auto& e = *link.engine;
    e.userLatencies = { 5, 6, 7, 8, 9, 10, 11 };
    struct Case
    {
        int mode, rateCode, expected;
    };
    // Modes 0 and 99 use the rate code as index into the user list: code 5 gives 10. Mode 400
    // expects 11, the seventh entry, even with code 3. Modes 401 to 403 expect figures that are
    // not in the list, such as 66 or 20. A rate code of 9 or -1 and mode 404 give 0.
    const Case cases[] = { { 0, 0, 5 },    { 0, 5, 10 },   { 99, 6, 11 },  { 400, 3, 11 },
                           { 401, 0, 66 }, { 401, 5, 20 }, { 402, 1, 64 }, { 403, 3, 64 },
                           { 403, 6, 0 },  { 404, 0, 0 },  { 0, 9, 0 },    { 401, -1, 0 } };
    for (auto& c : cases)
    {
        e.latencyMode = c.mode;
        e.sampleRateCode = c.rateCode;
        EXPECT_EQ (e.parameterLatencyMs(), c.expected) << c.mode << " " << c.rateCode;
    }
    // The list is now too short for the seventh entry that mode 400 gave above, so the answer must
    // be 0.
    e.userLatencies = { 1, 2 };
    e.latencyMode = 400;
    EXPECT_EQ (e.parameterLatencyMs(), 0);
}

// -- the program throttle -----------------------------------------------------------------

struct ProgramThrottle : ::testing::Test
{
    HeadlessEngine link;
    // Start of each test's time scale; the helpers below take milliseconds counted from here.
    double t0 = 10000.0;

    // Sets the clock first, since the throttle judges a change by the time at which it arrives.
    // Latency is 0, so a due time shows the throttle and the cable alone.
    void changeAt (double ms, int channel, int value)
    {
        link.instrument.devices().setClock (t0 + ms);
        link.engine->sendParameterChange (mixerRow (channel, Rows::MixerProgram), value, 0, 0.0);
    }
    // Checks that a flush is due at exactly this moment, then moves the clock there and runs it
    // directly instead of waiting for the timer. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    void flushAt (double ms)
    {
        ASSERT_TRUE (link.ports().isFlushScheduled());
        ASSERT_DOUBLE_EQ (link.ports().flushDueMs(), t0 + ms) << "the flush is due 100 ms after the last restart";
        link.instrument.devices().setClock (t0 + ms);
        link.ports().flushPendingPrograms();
    }
    std::vector<std::pair<double, Bytes>> timeline() const
    {
        std::vector<std::pair<double, Bytes>> out;
        // The lists are compared with exact equality, and 10003.2 - 10000.0 is not exactly 3.2 in
        // a double, so the difference is rounded first.
        for (auto& r : link.instrument.received())
            out.emplace_back (std::round ((r.dueMs - t0) * 1000.0) / 1000.0, r.bytes); // to the microsecond
        return out;
    }
    // Reads the ports' raw flag block, one signed byte per channel, with the channel as offset.
    int flagOf (int channel) { return static_cast<const juce::int8*> (link.ports().pendingFlags.getData())[channel]; }
};

// The change at 0 flags the channel, the one at 20 starts the countdown. Those at 40, 60 and 80
// each replace the stored value and restart it, so the flush falls at 80 + 100 = 180 and 3 and 4
// never leave.
TEST_F (ProgramThrottle, ABurstSendsTheFirstTwoAtOnceAndTheLastAfter100ms)
{
    changeAt (0, 0, 1);
    changeAt (20, 0, 2);
    changeAt (40, 0, 3);
    changeAt (60, 0, 4);
    changeAt (80, 0, 5);
    flushAt (180);
    const std::vector<std::pair<double, Bytes>> expected = { { 0, channelProgram (0, 1) },
                                                             { 20, channelProgram (0, 2) },
                                                             { 180, channelProgram (0, 5) } };
    EXPECT_EQ (timeline(), expected);
    // The flush clears the flag, unlike a lone change, which leaves it set.
    EXPECT_EQ (flagOf (0), 0);
    EXPECT_FALSE (link.ports().isFlushScheduled());
}

TEST_F (ProgramThrottle, ASingleChangeKeepsItsFlagAndTheFlushDoesNotRepeatALaterOne)
{
    changeAt (0, 4, 1000);
    EXPECT_EQ (flagOf (4), 1);
    EXPECT_FALSE (link.ports().isFlushScheduled());
    // The flag is still set a minute later, so this change also starts a countdown, though its
    // value goes out at once.
    changeAt (60000, 4, 1001);
    flushAt (60100);
    const std::vector<std::pair<double, Bytes>> expected = { { 0, channelProgram (4, 1000) },
                                                             { 60000, channelProgram (4, 1001) } };
    EXPECT_EQ (timeline(), expected);
}

TEST_F (ProgramThrottle, AnotherChannelGoesOutAtOnceAndJoinsTheFlush)
{
    changeAt (0, 2, 10);
    changeAt (10, 2, 11); // starts the timer
    changeAt (30, 7, 70); // first change of channel 7: at once, the timer is not restarted
    // Due at 10 + 100; had channel 7 restarted the countdown, it would be 130.
    flushAt (110);
    const std::vector<std::pair<double, Bytes>> expected = {
        { 0, channelProgram (2, 10) }, { 10, channelProgram (2, 11) }, { 30, channelProgram (7, 70) },
        // The flush owes nothing: each channel's last value has gone out already.
    };
    EXPECT_EQ (timeline(), expected);
}

TEST_F (ProgramThrottle, TheFlushSendsAStoredValueThatOnlyAnEarlierBurstSent)
{
    // An arrangement applied twice: the second time every channel is still flagged, the
    // first channel goes out at once and the others are stored. Their values equal what went
    // out a second before, yet the instrument may have changed since: the flush sends them.
    changeAt (0, 0, 42);
    // Sent at the same moment as channel 0, it waits for the cable and is expected 3.2 ms later.
    changeAt (0, 5, 300);
    changeAt (1000, 0, 42);
    changeAt (1000, 5, 300);
    flushAt (1100);
    const std::vector<std::pair<double, Bytes>> expected = { { 0, channelProgram (0, 42) },
                                                             { 3.2, channelProgram (5, 300) },
                                                             { 1000, channelProgram (0, 42) },
                                                             { 1100, channelProgram (5, 300) } };
    EXPECT_EQ (timeline(), expected);
}

TEST_F (ProgramThrottle, ValuesOutsideTheProgramRangeStaySevenBit)
{
    changeAt (0, 1, -1); // below program 1: nothing at all
    // Values above the range are held at 16383, which is 127 * 128 + 127, the largest that two
    // 7-bit bytes carry.
    changeAt (1, 1, 20000);
    changeAt (2, 1, 20001);
    flushAt (102);
    // The first and last bytes frame the message and are skipped; a byte between them with its top
    // bit set would read as a MIDI status byte. Writing i + 1 < size keeps an empty message from
    // wrapping below zero.
    for (auto& [t, bytes] : timeline())
        for (size_t i = 1; i + 1 < bytes.size(); ++i)
            EXPECT_LT (bytes[i], 0x80);
    EXPECT_EQ (timeline().size(), 2u); // the flush does not repeat 16383
    EXPECT_EQ (timeline().back().second, channelProgram (1, 16383));
}

TEST_F (ProgramThrottle, WithNoOutputTheValueIsStoredAndFlushedOnceOneIsOpen)
{
    link.engine->openMidiPort (false, -1);
    changeAt (0, 3, 5);
    changeAt (10, 3, 6);
    EXPECT_EQ (link.instrument.receivedCount(), 0u);
    EXPECT_EQ (flagOf (3), 1);
    link.ports().refreshDeviceList (false);
    // Opening the output does not restart the countdown: the flush is still due at 10 + 100, and
    // it sends 6, which had replaced 5.
    link.engine->openMidiPort (false, 0);
    flushAt (110);
    EXPECT_EQ (timeline(), (std::vector<std::pair<double, Bytes>> { { 110, channelProgram (3, 6) } }));
}

TEST_F (ProgramThrottle, TheTimerFlushesOnTheMessageThread)
{
    link.instrument.devices().useRealClock();
    link.engine->sendParameterChange (mixerRow (0, Rows::MixerProgram), 1, 0, 0.0);
    link.engine->sendParameterChange (mixerRow (0, Rows::MixerProgram), 2, 0, 0.0);
    // Both changes have arrived before the message loop runs, so they are sent within the call
    // itself.
    EXPECT_EQ (link.instrument.receivedCount(), 2u);
    ASSERT_TRUE (PumpUntil::messagesUntil ([this] { return ! link.ports().isFlushScheduled(); }))
        << "the flush never ran";
    // The flush owed the value last sent: it repeats nothing.
    EXPECT_EQ (link.instrument.receivedCount(), 2u);
    EXPECT_EQ (link.instrument.receivedBytes().back(), channelProgram (0, 2));
    EXPECT_FALSE (link.ports().isFlushScheduled());
}

TEST_F (ProgramThrottle, TheLastValueWaitsTheWhole100msAfterTheLastChange)
{
    // Changes 20 ms apart restart the countdown each time; the owed value goes out no sooner
    // than 100 ms after the last of them, however the timer thread counts its sleep.
    link.instrument.devices().useRealClock();
    double lastChange = 0.0;
    for (int n = 1; n <= 8; ++n)
    {
        // Read before the send, so the gap measured at the end can't come out shorter than the
        // real one.
        lastChange = juce::Time::getMillisecondCounterHiRes();
        link.engine->sendParameterChange (mixerRow (0, Rows::MixerProgram), n, 0, 0.0);
        // Runs the message loop between changes, so that a flush firing too early would get its
        // chance to show.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    ASSERT_TRUE (PumpUntil::messagesUntil ([this] { return ! link.ports().isFlushScheduled(); }));
    const auto last = link.instrument.received().back();
    EXPECT_EQ (last.bytes, channelProgram (0, 8));
    // One millisecond of slack for the real clock.
    EXPECT_GE (last.dueMs - lastChange, 99.0);
}

TEST_F (ProgramThrottle, OwedValuesGoOutWhenThePortsAreDestroyed)
{
    changeAt (0, 9, 1);
    changeAt (1, 9, 2);
    changeAt (2, 9, 3);
    // The clock still stands at 2, long before the flush is due, so the stored 3 can only leave
    // through the destruction. The instrument outlives the engine and can still be asked
    // afterwards.
    link.engine.reset();
    EXPECT_EQ (link.instrument.receivedBytes().back(), channelProgram (9, 3));
}
