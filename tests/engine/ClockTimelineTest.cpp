// The instrument's clock and transport follow the host: timing clocks 24 per quarter note,
// Stop, Song Position Pointer and Continue at the right samples, whatever the host's block
// sizes, tempo or position.

#include "AudioBlockRig.h"

#include <gtest/gtest.h>

#include "support/TempHome.h"

using namespace blockrig;

namespace
{
std::vector<TimedMessage> withClocks (std::vector<TimedMessage> transport, const std::vector<juce::int64>& clocks)
{
    // Clocks follow the transport messages of their sample, as the clock pass adds them.
    for (auto c : clocks)
    {
        auto at =
            std::find_if (transport.begin(), transport.end(), [c] (const TimedMessage& m) { return m.sample > c; });
        transport.insert (at, { c, clockByte });
    }
    return transport;
}

std::vector<juce::int64> everyThousand (juce::int64 first, juce::int64 last)
{
    std::vector<juce::int64> r;
    for (auto s = first; s <= last; s += 1000)
        r.push_back (s);
    return r;
}
} // namespace

class ClockTimeline : public ::testing::Test
{
protected:
    TempHome home;
};

TEST_F (ClockTimeline, StartAfterStopWaitsForTheNextSixteenth)
{
    Rig rig (48000.0, 512);
    rig.head.info.setBpm (120.0);
    rig.stopAt (1.1);            // samples 0..511: the first pass, stopped at 1.1
    for (int b = 0; b < 10; ++b) // samples 512..5631
        rig.play (512);
    rig.stopAt (*rig.head.info.getPpqPosition()); // 1.1 + 5120 / 24000 beats

    // 48000 Hz at 120 bpm: 24000 samples per beat, a clock every 1000. From 1.1 the first
    // clock is beat 1.125 (600 samples in), Continue at beat 1.25 (3600 samples in).
    const auto expected = withClocks (
        { { 0, stopBytes }, { 0, spp (5) }, { 4112, continueBytes }, { 5632, stopBytes }, { 5632, spp (6) } },
        { 1112, 2112, 3112, 4112, 5112 });
    EXPECT_EQ (rig.sent(), expected);
}

TEST_F (ClockTimeline, LoopEndStopsOnceAndTheJumpBackResumes)
{
    Rig rig (48000.0, 500);
    rig.head.info.setBpm (120.0);
    rig.head.info.setIsLooping (true);
    rig.head.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 4.0, 8.0 });
    rig.stopAt (4.0, 500);
    for (int b = 0; b < 192; ++b) // beats 4 to 8: 96000 samples from sample 500
        rig.play (500);
    rig.head.info.setPpqPosition (4.0); // the host jumps back to the loop start
    for (int b = 0; b < 10; ++b)
        rig.play (500);

    const auto sent = rig.sent();
    // The loop-end Stop at the first sample at most one clock (1000 samples) before beat 8;
    // after the jump only the Song Position Pointer, then Continue right at beat 4.
    const std::vector<TimedMessage> transport { { 0, stopBytes },     { 0, spp (16) },     { 500, continueBytes },
                                                { 95500, stopBytes }, { 96500, spp (16) }, { 96500, continueBytes } };
    EXPECT_EQ (transportOnly (sent), transport);

    auto clocks = everyThousand (500, 96499);
    const auto after = everyThousand (96500, 96500 + 4999);
    clocks.insert (clocks.end(), after.begin(), after.end());
    EXPECT_EQ (sent, withClocks (transport, clocks));
}

TEST_F (ClockTimeline, ChangingBlockSizesAreNotJumps)
{
    Rig rig (48000.0, 512);
    rig.head.info.setBpm (120.0);
    rig.stopAt (0.0);
    // Hosts split blocks at automation points and loop ends; some blocks are larger than
    // the size given at preparation.
    const int sizes[] = { 512, 64, 1000, 37, 2048, 1, 300, 777, 4096, 128 };
    juce::int64 played = 0;
    for (int round = 0; round < 60; ++round)
        for (int n : sizes)
        {
            rig.play (n);
            played += n;
        }

    const auto sent = rig.sent();
    EXPECT_EQ (transportOnly (sent),
               (std::vector<TimedMessage> { { 0, stopBytes }, { 0, spp (0) }, { 512, continueBytes } }));
    EXPECT_EQ (clockSamples (sent), everyThousand (512, 512 + played - 1));
}

TEST_F (ClockTimeline, JumpWhilePlayingStopsPointsAndContinuesOnTheSixteenth)
{
    Rig rig (48000.0, 512);
    rig.head.info.setBpm (120.0);
    rig.stopAt (0.0);
    for (int b = 0; b < 4; ++b) // samples 512..2559
        rig.play (512);
    rig.head.info.setPpqPosition (10.3);
    for (int b = 0; b < 12; ++b) // from sample 2560
        rig.play (512);

    const auto sent = rig.sent();
    // From 10.3: Song Position Pointer 42 (ceil 41.2), Continue at beat 10.5 (4800 samples
    // on), clocks from beat 10.3333 (800 samples on).
    EXPECT_EQ (transportOnly (sent), (std::vector<TimedMessage> { { 0, stopBytes },
                                                                  { 0, spp (0) },
                                                                  { 512, continueBytes },
                                                                  { 2560, stopBytes },
                                                                  { 2560, spp (42) },
                                                                  { 2560 + 4800, continueBytes } }));
    auto clocks = everyThousand (512, 2559);
    const auto after = everyThousand (2560 + 800, 2560 + 12 * 512 - 1);
    clocks.insert (clocks.end(), after.begin(), after.end());
    EXPECT_EQ (clockSamples (sent), clocks);
}

TEST_F (ClockTimeline, CountInPointsAtTheStartAndContinuesAtBeatZero)
{
    Rig rig (48000.0, 512);
    rig.head.info.setBpm (120.0);
    rig.stopAt (-2.0);
    for (int b = 0; b < 100; ++b)
        rig.play (512);

    // Song position 0, not a wrapped 14-bit value; Continue where the song starts.
    EXPECT_EQ (transportOnly (rig.sent()),
               (std::vector<TimedMessage> { { 0, stopBytes }, { 0, spp (0) }, { 512 + 48000, continueBytes } }));
}

TEST_F (ClockTimeline, LatencyDelaysEveryMessageAlike)
{
    Rig rig (48000.0, 512);
    rig.processor->engine.latencyMode = 402; // "MEDIUM": 64 ms at 48000 Hz
    rig.head.info.setBpm (120.0);
    rig.stopAt (1.1);
    for (int b = 0; b < 10; ++b)
        rig.play (512);

    const auto expected =
        withClocks ({ { 0, stopBytes }, { 0, spp (5) }, { 4112, continueBytes } }, { 1112, 2112, 3112, 4112, 5112 });
    EXPECT_EQ (rig.sent (64.0), expected);
}

TEST_F (ClockTimeline, TempoChangeKeepsTheTransportRunning)
{
    Rig rig (48000.0, 512);
    rig.head.info.setBpm (120.0);
    rig.stopAt (0.0);
    for (int b = 0; b < 20; ++b)
        rig.play (512);
    rig.head.info.setBpm (90.0);
    for (int b = 0; b < 20; ++b)
        rig.play (512);

    const auto sent = rig.sent();
    EXPECT_EQ (transportOnly (sent).size(), 3u);
    // At 90 bpm a clock every 1333.33 samples: the gaps after the change.
    const auto clocks = clockSamples (sent);
    ASSERT_GT (clocks.size(), 12u);
    const auto gap = clocks[clocks.size() - 1] - clocks[clocks.size() - 2];
    EXPECT_TRUE (gap == 1333 || gap == 1334) << gap;
}

TEST_F (ClockTimeline, ClockSwitchedOffDropsTheBlockAndAllLaterClocks)
{
    Rig rig (48000.0, 512);
    rig.head.info.setBpm (120.0);
    rig.stopAt (0.0);
    rig.play (512);
    EXPECT_FALSE (rig.sent().empty());

    rig.processor->engine.clockEnabled = false;
    for (int b = 0; b < 20; ++b)
        rig.play (512);
    rig.stopAt (3.0);
    EXPECT_TRUE (rig.sent().empty());
}

TEST_F (ClockTimeline, NoPlayHeadCountsAsStopped)
{
    Rig rig (48000.0, 512);
    rig.head.available = false;
    for (int b = 0; b < 5; ++b)
        rig.block (512);
    EXPECT_EQ (rig.sent(), (std::vector<TimedMessage> { { 0, stopBytes }, { 0, spp (0) } }));
}

TEST_F (ClockTimeline, DegenerateTempoAndRateNeverFail)
{
    struct Case
    {
        const char* name;
        double bpm;
    };
    const Case cases[] = { { "tempo 0", 0.0 },
                           { "negative tempo", -120.0 },
                           { "infinite tempo", std::numeric_limits<double>::infinity() },
                           { "not a number", std::numeric_limits<double>::quiet_NaN() },
                           { "a clock on every sample or faster", 48000.0 * 3.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (48000.0, 512);
        rig.head.info.setBpm (c.bpm);
        rig.stopAt (0.0);
        for (int b = 0; b < 8; ++b)
        {
            rig.head.info.setIsPlaying (true);
            rig.block (512);
        }
        rig.stopAt (0.0);
        const auto sent = rig.sent();
        EXPECT_TRUE (clockSamples (sent).empty());
        // Stop and position at the start, Continue at once, Stop at the end: nothing spurious.
        EXPECT_EQ (
            transportOnly (sent),
            (std::vector<TimedMessage> {
                { 0, stopBytes }, { 0, spp (0) }, { 512, continueBytes }, { 4608, stopBytes }, { 4608, spp (0) } }));
    }

    // A block before the host has given any rate: nothing is sent, nothing fails.
    TempHome again;
    RecordingDevices recorder;
    MidiDeviceLayer::install (&recorder.devices);
    {
        ToviraAudioProcessor processor;
        processor.engine.ports->refreshDeviceList (false);
        processor.engine.openMidiPort (false, 0);
        processor.engine.sampleRate = 0.0;
        processor.engine.clockEnabled = true;
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        processor.engine.thruHostToMidiOut = true;
        processor.processBlock (buffer, midi);
        processor.midiSender.deliverPending();
        const auto sent = recorder.take();
        ASSERT_EQ (sent.size(), 1u); // the thru note, due at once
        EXPECT_EQ (sent[0].bytes, bytes ({ 0x90, 60, 100 }));
    }
    MidiDeviceLayer::install (nullptr);
}

// The clock must not drift against the host tempo: at 44100 Hz and 120 bpm a clock lies every
// 918.75 samples, which no whole number of samples matches. Over ten minutes of playing in
// 512-sample blocks every clock stays within one sample of its exact time.
TEST_F (ClockTimeline, NoDriftOverTenMinutes)
{
    Rig rig (44100.0, 512);
    rig.head.info.setBpm (120.0);
    rig.stopAt (0.0);
    juce::int64 played = 0;
    while (played < 44100LL * 600)
    {
        rig.play (512);
        played += 512;
    }

    const auto clocks = clockSamples (rig.sent());
    ASSERT_EQ ((juce::int64) clocks.size(), (juce::int64) std::floor ((double) (played - 1) / 918.75) + 1);
    double worst = 0.0;
    for (size_t k = 0; k < clocks.size(); ++k)
        worst = std::max (worst, std::abs ((double) (clocks[k] - 512) - (double) k * 918.75));
    EXPECT_LT (worst, 1.0);
    const double lastErrorMs =
        ((double) (clocks.back() - 512) - (double) (clocks.size() - 1) * 918.75) * 1000.0 / 44100.0;
    RecordProperty ("worst_clock_error_samples", juce::String (worst, 3).toStdString());
    std::cout << "[ drift ] 10 min at 44100 Hz, 120 bpm: worst clock error " << worst << " samples, last clock "
              << lastErrorMs << " ms off (919-sample rounding would be "
              << (double) (clocks.size() - 1) * 0.25 * 1000.0 / 44100.0 << " ms)\n";
}

TEST_F (ClockTimeline, OutputOpenedWhileTheHostPlaysStartsWithPositionAndContinue)
{
    Rig rig (48000.0, 512);
    rig.head.info.setBpm (120.0);
    rig.head.info.setPpqPosition (2.1);
    for (int b = 0; b < 10; ++b)
        rig.play (512);

    // No Stop (nothing was running), the position, and a Continue at the next sixteenth
    // (beat 2.25, 3600 samples in) so that a sequencer waiting for it starts.
    EXPECT_EQ (transportOnly (rig.sent()), (std::vector<TimedMessage> { { 0, spp (9) }, { 3600, continueBytes } }));
}

TEST_F (ClockTimeline, ClosedOutputLeavesTheClockStateAlone)
{
    Rig rig (48000.0, 512);
    rig.head.info.setBpm (120.0);
    rig.stopAt (0.0);
    rig.play (512);
    auto& ports = *rig.processor->engine.ports;
    ports.closeDevice (false, ports.selectedOutput.load());
    for (int b = 0; b < 5; ++b)
        rig.play (512);
    EXPECT_EQ (transportOnly (rig.sent()),
               (std::vector<TimedMessage> { { 0, stopBytes }, { 0, spp (0) }, { 512, continueBytes } }));

    // Reopened later in the song: the pass sees the jump, stops, points and continues.
    rig.processor->engine.ports->refreshDeviceList (false);
    rig.processor->engine.openMidiPort (false, 0);
    rig.play (512);
    const double beat = 6.0 * 512 / 24000.0; // where this block starts: 0.128
    EXPECT_EQ (transportOnly (rig.sent()),
               (std::vector<TimedMessage> { { 3584, stopBytes }, { 3584, spp ((int) std::ceil (4 * beat)) } }));
}

TEST_F (ClockTimeline, ClockSamplesMatchASampleBySampleWalkAtAnyTempoAndBlockSize)
{
    // The clock pass places a block's clocks from its start and tempo; each clock must still fall
    // on the very sample where walking the block sample by sample crosses the 24-per-beat grid.
    struct Case
    {
        double rate, bpm, startPpq;
    };
    const Case cases[] = {
        { 48000.0, 120.0, 0.0 },  { 44100.0, 137.31, 3.999999 },  { 96000.0, 61.7, 17.25 },
        { 22050.0, 999.0, 0.01 }, { 88200.0, 33.333, 1.0 / 3.0 },
    };
    juce::Random random (4816);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bpm) + " bpm");
        Rig rig (c.rate, 2048);
        rig.head.info.setBpm (c.bpm);
        rig.stopAt (c.startPpq);
        rig.sent();

        const double bps = c.bpm / 60.0 / rig.rate();
        juce::int64 last = (juce::int64) std::ceil (c.startPpq * 24.0 - 1.0e-6) - 1;
        std::vector<juce::int64> expected;
        juce::int64 sample = rig.samplesDone;
        for (int b = 0; b < 60; ++b)
        {
            const int n = 1 + random.nextInt (2048);
            const double ppq = *rig.head.info.getPpqPosition();
            for (int i = 0; i < n; ++i)
                if (const auto tick = (juce::int64) std::floor ((ppq + i * bps) * 24.0 + 1.0e-6); tick > last)
                {
                    expected.push_back (sample + i);
                    last = tick;
                }
            rig.play (n);
            sample += n;
        }
        EXPECT_EQ (clockSamples (rig.sent()), expected);
    }
}
