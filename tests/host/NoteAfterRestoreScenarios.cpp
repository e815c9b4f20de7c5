// A note the host plays right after it restored a session meets the session's programs: a host
// applies a preset as a state restore and the user plays at once, so the first note after a
// preset change must sound with the preset's program, not the one before. The restore may hand
// the instrument the session later, on the plug-in's message thread; the notes of a block
// processed after the restore call returned still leave behind its programs, whichever thread
// the host restored on.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <thread>

namespace
{
using HostScenario::check;

/** Where the host's restore call runs. */
enum class RestoreOn
{
    hostsThread,   ///< the thread that runs the blocks, the plug-in's window closed (not its message thread)
    worker,        ///< a thread of its own, the window closed
    messageThread, ///< the window open: the host's thread is then the plug-in's message thread too
};

/** Two sessions of channel 1's program, 5 and 6. Restored by turns 12 times each, gapMs of held
    clock apart: each restore (on the thread the case names) is followed at once by a block with
    a short note on channel 1, then blocks play until the next restore. Every note must reach the
    instrument after the program of the restore before it. */
void aNoteRightAfterARestoreLeavesBehindItsProgram (HostedInstrument& rig, bool fromWorker)
{
    const auto sessions =
        HostScenario::sessionsSetBy (rig, 2,
                                     [] (juce::AudioPluginInstance& author, int k)
                                     { HostScenario::setRow (author, HostScenario::programNumberRow (0), 5 + k); });
    if (sessions.size() != 2)
        return;

    struct Case
    {
        const char* name;
        RestoreOn on;
        double gapMs;
    };
    const Case cases[] = {
        { "on the host's thread, 60 ms apart", RestoreOn::hostsThread, 60.0 },
        { "on the host's thread, 250 ms apart", RestoreOn::hostsThread, 250.0 },
        { "on a worker, 60 ms apart", RestoreOn::worker, 60.0 },
        { "on a worker, 250 ms apart", RestoreOn::worker, 250.0 },
        { "on the message thread, 60 ms apart", RestoreOn::messageThread, 60.0 },
        { "on the message thread, 250 ms apart", RestoreOn::messageThread, 250.0 },
    };
    constexpr int rounds = 12;
    constexpr int firstKey = 40;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if ((c.on == RestoreOn::worker) != fromWorker || HostScenario::skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.on == RestoreOn::messageThread);
        if (plugin == nullptr)
            return;
        const auto restore = [&] (int k)
        {
            if (c.on == RestoreOn::worker)
            {
                // The host's message loop runs meanwhile: JUCE's VST3 hosting locks it for the
                // restore.
                std::atomic<bool> restored { false };
                std::thread worker (
                    [&]
                    {
                        HostScenario::restore (*plugin, sessions[(size_t) k]);
                        restored = true;
                    });
                while (! restored.load())
                    HostedInstrument::runMessages (1);
                worker.join();
            }
            else
                HostScenario::restore (*plugin, sessions[(size_t) k]);
        };

        const auto programOnChannel1 = [] (const std::vector<juce::uint8>& m)
        {
            return HostScenario::isMakersProgram (m) && (m[6] & 15) == 0 ? "sysex " + juce::String (m[7] * 128 + m[8])
                                                                         : juce::String();
        };
        // The program each session leaves on channel 1, as the instrument names it.
        juce::String programOf[2];
        for (int k : { 0, 1 })
        {
            restore (k);
            HostScenario::blocksOf (rig, { plugin.get() }, 30);
            rig.settle (plugin.get());
            programOf[k] = HostScenario::heldValueOf (rig.model(), 0, "program");
        }
        check (programOf[0] != programOf[1],
               name + ": the sessions leave channel 1 on " + programOf[0] + " and " + programOf[1]);

        const auto from = rig.instrument().receivedCount();
        for (int n = 0; n < 2 * rounds; ++n)
        {
            const auto restoredAt = rig.instrument().receivedCount();
            restore (n % 2);
            juce::MidiBuffer note;
            HostScenario::addShortNote (note, 0, firstKey + n, 100, 0, 64);
            rig.processBlock (*plugin, note);
            // The next restore once gapMs have passed and this one's program has reached the
            // instrument: the plug-in's message thread, which brings the session there, may come
            // round late on a loaded machine, and two restores it finds waiting go out as one.
            const auto programArrived = [&]
            {
                const auto received = rig.instrument().receivedBytes();
                for (size_t i = restoredAt; i < received.size(); ++i)
                    if (programOnChannel1 (received[i]) == programOf[n % 2])
                        return true;
                return false;
            };
            for (double played = 0.0; played < c.gapMs || (played < 30000.0 && ! programArrived()); played += 10.0)
            {
                HostedInstrument::runMessages (1);
                rig.advance (10.0);
                rig.processBlock (*plugin);
            }
        }
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");

        // The order the instrument heard channel 1's programs and the notes in: the program of
        // the restore before a note must be among those that came since the note before (another
        // may follow it ahead of the note).
        juce::StringArray wrong, since;
        int heard = 0;
        const auto received = rig.instrument().receivedBytes();
        for (size_t i = from; i < received.size(); ++i)
        {
            const auto& m = received[i];
            if (const auto program = programOnChannel1 (m); program.isNotEmpty())
                since.add (program);
            else if (m.size() == 3 && m[0] == 0x90 && m[2] > 0 && m[1] >= firstKey && m[1] < firstKey + 2 * rounds)
            {
                ++heard;
                const int n = m[1] - firstKey;
                if (! since.contains (programOf[n % 2]))
                    wrong.add ("note " + juce::String (n + 1) + " came before its restore's " + programOf[n % 2] +
                               " (programs since the note before: " +
                               (since.isEmpty() ? juce::String ("none") : since.joinIntoString (", ")) + ")");
                since.clear();
            }
        }
        HostScenario::traceChannel (rig, 0, from, name);
        check (heard == 2 * rounds, name + ": " + juce::String (heard) + " of the " + juce::String (2 * rounds) +
                                        " notes reached the instrument");
        check (wrong.isEmpty(), name + ": " + juce::String (wrong.size()) + " of " + juce::String (2 * rounds) +
                                    " notes left ahead of their restore's program: " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

const HostScenario::Registration onTheHostsThreads ("a_note_right_after_a_restore_leaves_behind_its_program",
                                                    [] (HostedInstrument& rig)
                                                    { aNoteRightAfterARestoreLeavesBehindItsProgram (rig, false); });
// JUCE's VST3 and LV2 hosting assert that a state restore comes on the host's message thread: the
// worker's cases trip the host's own assertion, so they are a test of their own that allows it.
const HostScenario::Registration onAWorker ("a_note_right_after_a_restore_on_a_worker_leaves_behind_its_program",
                                            [] (HostedInstrument& rig)
                                            { aNoteRightAfterARestoreLeavesBehindItsProgram (rig, true); });
} // namespace
