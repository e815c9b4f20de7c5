// A host that drives the plug-in for a long time with its editor closed: what waits for the
// editor stays bounded, and no thread stalls the others.

#include "support/HeadlessProcessor.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
/** Fails a test that hangs: when the guarded scope has not ended within limitSeconds the
    whole test program stops with a message, rather than waiting for ever. */
class Watchdog
{
public:
    Watchdog (const char* what, int limitSeconds)
        : thread (
              [this, what, limitSeconds]
              {
                  std::unique_lock<std::mutex> lock (mutex);
                  if (! ended.wait_for (lock, std::chrono::seconds (limitSeconds), [this] { return done; }))
                  {
                      std::fprintf (stderr, "Watchdog: \"%s\" did not finish within %d s (threads stalled)\n", what,
                                    limitSeconds);
                      std::fflush (stderr);
                      std::abort();
                  }
              })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        ended.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};

struct QueueSizes
{
    int events = 0, arrangementNotices = 0, parameterWords = 0, hostPairs = 0;
};

QueueSizes queueSizes (MidiCntrState& engine)
{
    QueueSizes q;
    const auto events = engine.pendingEngineEvents();
    q.events = events.size();
    for (auto e : events)
        q.arrangementNotices += EngineEvent::code (e) == EngineEventCode::ArrangementSent ? 1 : 0;
    q.parameterWords = engine.pendingParameterWords().size();
    q.hostPairs = (int) engine.pendingHostParameterPairs().size();
    return q;
}

/** The host's audio blocks of 256 samples, each carrying program changes on channels 1-16 in
    turn, one a sample. */
struct ProgramChangeBlocks
{
    static constexpr int changesPerBlock = 50;

    explicit ProgramChangeBlocks (ToviraAudioProcessor& p) : processor (p) {}

    /** One block whose k-th change selects program (first + k) % 128. */
    void play (int first)
    {
        hostMidi.clear();
        for (int k = 0; k < changesPerBlock; ++k)
            hostMidi.addEvent (juce::MidiMessage::programChange (1 + k % 16, (first + k) % 128), k);
        audio.clear();
        processor.processBlock (audio, hostMidi);
    }

    ToviraAudioProcessor& processor;
    juce::AudioBuffer<float> audio { 2, 256 };
    juce::MidiBuffer hostMidi;
};

void expectBounded (MidiCntrState& engine, int changes)
{
    const auto q = queueSizes (engine);
    const int bound = MidiCntrState::maxQueuedEvents;
    EXPECT_LE (q.events, bound) << "after " << changes;
    EXPECT_LE (q.arrangementNotices, 1) << "after " << changes;
    EXPECT_LE (q.parameterWords, bound) << "after " << changes;
    EXPECT_LE (q.hostPairs, bound) << "after " << changes;
}
} // namespace

/** A plug-in with no editor, playing blocks of 256 at 48 kHz, that follows the program changes
    in the host's MIDI. */
struct LongSession : ::testing::Test
{
    LongSession()
    {
        engine.programChangeAutomation = true;
        processor.prepareToPlay (48000.0, 256);
    }
    ~LongSession() override { processor.releaseResources(); }

    HeadlessProcessor rig;
    ToviraAudioProcessor& processor = *rig.processor;
    MidiCntrState& engine = rig.engine();
};

TEST_F (LongSession, FortyThousandProgramChangesWithNoEditorLeaveTheQueuesBounded)
{
    constexpr int total = 40000, batch = 5000;
    Watchdog watchdog ("40,000 program changes", 600);
    ProgramChangeBlocks blocks (processor);
    for (int done = 0; done < total; done += batch)
    {
        // Half of them as the host's program calls, half as program changes in its MIDI.
        for (int i = 0; i < batch / 2; ++i)
            processor.setCurrentProgram ((done + i) % PlugBank::numRecords);
        for (int i = 0; i < batch / 2; i += ProgramChangeBlocks::changesPerBlock)
            blocks.play (i);
        rig.pumpMessages (5);
        expectBounded (engine, done + batch);
    }
    PumpUntil::sleepUntil ([&] { return queueSizes (engine).events > 0; });
    expectBounded (engine, total);
}

TEST_F (LongSession, TheMidiOutThreadTheParameterSenderAndTheMessageThreadNeverStallEachOther)
{
    // The three threads that once stalled one another for minutes: the MIDI-out thread posting
    // the host's program changes to the engine (engine lock), the parameter sender draining the
    // host's automation (send lock, then engine lock) and the message thread reporting queued
    // values to the host, whose answer drains on the message thread (send lock). A host thread
    // changing programs keeps the engine's queues full meanwhile. A stall ends the run by the
    // watchdog.
    Watchdog watchdog ("the three-thread run", 240);

    std::atomic<int> running { 3 };
    std::thread audio (
        [&]
        {
            ProgramChangeBlocks blocks (processor);
            for (int block = 0; block < 400; ++block)
            {
                blocks.play (block);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            --running;
        });
    std::thread automation (
        [&]
        {
            // Every mixer row of every channel: levels and pans that are sent, program numbers
            // that go through the throttle, FX chain rows whose refusal is reported back.
            const auto& parameters = processor.getParameters();
            for (int i = 0; i < 20000; ++i)
                parameters[(i * 37) % 256]->setValue ((float) (i % 100) / 100.0f);
            --running;
        });
    std::thread programs (
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                processor.setCurrentProgram (i % PlugBank::numRecords);
            --running;
        });

    const bool finished = PumpUntil::messagesUntil ([&] { return running.load() == 0; }, 230000);
    audio.join();
    automation.join();
    programs.join();
    EXPECT_TRUE (finished);
    rig.pumpMessages (50);
    expectBounded (engine, 2000);
}
