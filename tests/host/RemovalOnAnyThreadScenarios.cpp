// Tracks removed while the instrument floods their input, the removal made on whichever thread
// a host makes it: its message thread, a worker thread of its own, or the thread that ran the
// track's blocks. The flood mixes controllers, programs with their banks, notes, the
// instrument's own system exclusive, clock, the burst it answers a mode change with, and system
// exclusive longer than the plug-in assembles. A removal never hangs the host (each comes back
// well within its limit while the host's message loop runs on), and once every track is gone the
// instrument holds no note and no pedal of theirs.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using HostScenario::check;
using HostScenario::rowOf;
using HostScenario::setRow;
using HostScenario::skipped;

enum class Remover
{
    message, ///< the host's message thread
    worker,  ///< a thread of the host's own, the message loop running meanwhile
    audio    ///< the thread that ran the track's blocks, right after its last block
};

struct Case
{
    const char* name;
    Remover remover;
    bool twoTracks, windowOpen, longSysex;
};

/** The instrument's system exclusive of length bytes (a non-commercial ID), F0 ... F7. */
std::vector<juce::uint8> longDump (int length, int seed)
{
    std::vector<juce::uint8> dump { 0xF0, 0x7D };
    for (int i = 2; i < length - 1; ++i)
        dump.push_back ((juce::uint8) ((i * 7 + seed) & 0x7F));
    dump.push_back (0xF7);
    return dump;
}

/** Removes the track on the case's thread. With the audio thread, that thread plays blocks
    first (the blocks the host's own loop played until then stop), then removes it. The host's
    message loop runs meanwhile, with the other track's blocks. Returns the removal's real time
    in ms; a removal that has not come back in 20 s ends the process as a hang. */
double removeOn (Remover remover, HostedInstrument& rig, std::unique_ptr<juce::AudioPluginInstance>& track,
                 std::unique_ptr<juce::AudioProcessorEditor>& editor, juce::AudioPluginInstance* other)
{
    if (remover == Remover::message)
        return HostScenario::timedRemoval (track, editor);
    // The window is the message thread's: a host closes it there before it lets go of the track.
    if (editor != nullptr)
        HostedInstrument::closeEditor (*track, std::move (editor));
    // JUCE's VST3 hosting switches the component's event buses off in releaseResources, which
    // the VST3 rules keep to the message thread: a VST3 host releases there, and lets go of the
    // instance elsewhere.
    const bool releaseHere = rig.format() == "VST3";
    if (releaseHere && remover != Remover::audio)
        track->releaseResources();
    std::atomic<bool> done { false };
    std::atomic<double> took { 0.0 };
    if (releaseHere && remover == Remover::audio)
    {
        // The audio thread plays its last blocks, the message thread releases, then the audio
        // thread lets go.
        std::thread (
            [&]
            {
                for (int n = 0; n < 5; ++n)
                    rig.processBlock (*track, {}, 128);
            })
            .join();
        track->releaseResources();
    }
    std::thread remover_thread (
        [&, remover]
        {
            if (remover == Remover::audio && ! releaseHere)
                for (int n = 0; n < 5; ++n)
                    rig.processBlock (*track, {}, 128);
            const double start = juce::Time::getMillisecondCounterHiRes();
            if (! releaseHere)
                track->releaseResources();
            track.reset();
            took = juce::Time::getMillisecondCounterHiRes() - start;
            done = true;
        });
    const double start = juce::Time::getMillisecondCounterHiRes();
    while (! done.load())
    {
        if (other != nullptr)
            rig.processBlock (*other, {}, 128);
        HostedInstrument::runMessages (2);
        if (juce::Time::getMillisecondCounterHiRes() - start > 20000.0)
        {
            std::fprintf (stderr, "FAILED: a removal on another thread has not come back in 20 s\n");
            std::fflush (stderr);
            std::_Exit (1);
        }
    }
    remover_thread.join();
    return took.load();
}

void tracksRemovedOnAnyThreadUnderAFlood (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    const std::vector<F> mix { F::controller, F::program, F::bankLsb,         F::noteOn,       F::noteOff,
                               F::clock,      F::nrpnLsb, F::instrumentSysex, F::foreignSysex, F::dataEntry };
    const Case cases[] = {
        { "message thread, one track, window open, long dumps", Remover::message, false, true, true },
        { "worker, one track, window closed, long dumps", Remover::worker, false, false, true },
        { "worker, two tracks, window open", Remover::worker, true, true, false },
        { "audio thread, one track, window closed, long dumps", Remover::audio, false, false, true },
        { "audio thread, two tracks, window open, long dumps", Remover::audio, true, true, true },
        { "message thread, two tracks, window closed, long dumps", Remover::message, true, false, true },
    };
    HostScenario::answerModeChangesWithABurst (rig, 5.0);
    int seed = 7300;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        rig.instrument().answerProgramsAfter (5.0);
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA, c.windowOpen);
        std::unique_ptr<juce::AudioPluginInstance> b;
        if (c.twoTracks)
            b = HostScenario::startPastRestoreWindow (rig, editorB, false);
        if (a == nullptr || (c.twoTracks && b == nullptr))
            return;
        rig.settle (a.get());
        juce::StringArray wrong;
        std::atomic<bool> stopDumps { false };
        std::thread dumps;
        {
            HostScenario::InstrumentFlood flood (rig, ++seed, mix);
            if (c.longSysex)
                dumps = std::thread (
                    [&]
                    {
                        for (int n = 0; ! stopDumps.load(); ++n)
                        {
                            rig.instrument().inject (longDump (n % 2 == 0 ? 70000 : 65537 + n % 5, n));
                            std::this_thread::sleep_for (std::chrono::milliseconds (15));
                        }
                    });
            // The host plays: held keys and the sustain pedal on A, and the playing mode switched
            // twice, which the instrument answers with its burst.
            juce::MidiBuffer keys;
            for (int channel = 0; channel < 3; ++channel)
            {
                const std::vector<juce::uint8> on { (juce::uint8) (0x90 | channel), (juce::uint8) (60 + channel), 100 };
                keys.addEvent (on.data(), 3, channel);
            }
            setRow (*a, rowOf (0, 64), 127);
            rig.processBlock (*a, keys, 128);
            for (int k = 0; k < 40; ++k)
            {
                if (k == 5 || k == 20)
                    HostedInstrument::row (*a, 2305)->setValueNotifyingHost (k == 5 ? 1.0f : 0.0f);
                setRow (*a, rowOf (3, 74), k * 3);
                if (b != nullptr)
                {
                    juce::MidiBuffer note;
                    HostScenario::addShortNote (note, 9, 40 + k % 20, 90, 0, 60);
                    rig.processBlock (*b, note, 128);
                }
                HostScenario::blocksOf (rig, { a.get() }, 1);
            }
            if (const double took = removeOn (c.remover, rig, a, editorA, b.get()); took > HostScenario::removalLimitMs)
                wrong.add ("A's removal took " + juce::String (took, 0) + " ms");
            if (b != nullptr)
            {
                HostScenario::blocksOf (rig, { b.get() }, 20);
                const auto bFrom = rig.instrument().receivedCount();
                setRow (*b, rowOf (5, 71), 99);
                HostScenario::blocksOf (rig, { b.get() }, 40);
                bool arrived = false;
                const auto all = rig.instrument().receivedBytes();
                for (size_t i = bFrom; i < all.size(); ++i)
                    arrived = arrived || all[i] == std::vector<juce::uint8> { 0xB5, 71, 99 };
                if (! arrived)
                    wrong.add ("B's row set after A's removal did not reach the instrument");
                if (const double took = removeOn (c.remover, rig, b, editorB, nullptr);
                    took > HostScenario::removalLimitMs)
                    wrong.add ("B's removal took " + juce::String (took, 0) + " ms");
            }
            stopDumps = true;
            if (dumps.joinable())
                dumps.join();
            flood.stop();
        }
        rig.settle();
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("once all are gone the instrument still holds " + held);

        // A new track on the same ports afterwards gets the instrument's system exclusive whole.
        std::unique_ptr<juce::AudioProcessorEditor> editorC;
        HostScenario::letTheDevicesBeLookedAt (rig, {}, 300);
        auto fresh = HostScenario::startPastRestoreWindow (rig, editorC, false);
        if (fresh != nullptr)
        {
            const auto before = rig.instrument().receivedCount();
            setRow (*fresh, rowOf (6, 74), 33);
            HostScenario::blocksOf (rig, { fresh.get() }, 30);
            bool arrived = false;
            const auto all = rig.instrument().receivedBytes();
            for (size_t i = before; i < all.size(); ++i)
                arrived = arrived || all[i] == std::vector<juce::uint8> { 0xB6, 74, 33 };
            if (! arrived)
                wrong.add ("a new track's row after the removals did not reach the instrument");
            HostScenario::finish (fresh, editorC);
        }
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

const HostScenario::Registration registration ("tracks_removed_on_any_thread_under_a_flood",
                                               tracksRemovedOnAnyThreadUnderAFlood);
} // namespace
