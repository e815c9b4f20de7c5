// Cases tried from outside through the built bundles, as a user meets them: the host setting a row
// back to a value the plug-in reported a moment before (the player's knob on the panel, an
// arrangement's program) or to the one before that, with the window open or closed and the blocks
// on the host's message thread or an audio thread of its own; and arrangements chosen while the
// instrument's device is gone.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::heldValueOf;
using HostScenario::programNumberRow;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::setRow;
using HostScenario::skipped;
using HostScenario::traceChannel;

/** Blocks on an audio thread of the host's own, about every 2 ms of real time, until stopped. */
class AudioThread
{
public:
    AudioThread (HostedInstrument& rig, juce::AudioPluginInstance& plugin)
        : thread (
              [this, &rig, &plugin]
              {
                  while (! stopping.load())
                  {
                      rig.processBlock (plugin);
                      std::this_thread::sleep_for (std::chrono::milliseconds (2));
                  }
              })
    {
    }
    ~AudioThread() { stop(); }
    void stop()
    {
        stopping.store (true);
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

/** The host's message loop and the held clock for ms, and blocks on this thread unless an audio
    thread runs them. */
void run (HostedInstrument& rig, juce::AudioPluginInstance& plugin, bool blocksHere, double ms)
{
    for (double t = 0.0; t < ms; t += 10.0)
    {
        if (blocksHere)
            rig.processBlock (plugin);
        HostedInstrument::runMessages (2);
        rig.advance (10.0);
    }
}

/** Runs the message loop (and the clock) until the host's row shows value: no block on a VST3,
    whose reports reach the host between blocks; on an LV2, which reports only from inside a block,
    blocks here unless an audio thread runs them (blocksHere). */
bool rowShows (HostedInstrument& rig, juce::AudioPluginInstance& plugin, int row, int value, bool blocksHere = true)
{
    const bool lv2 = rig.format() == "LV2";
    for (int i = 0; i < 400; ++i)
    {
        if (rowValue (plugin, row) == value)
            return true;
        if (lv2 && blocksHere)
            rig.processBlock (plugin);
        HostedInstrument::runMessages (2);
        rig.serve();
    }
    return rowValue (plugin, row) == value;
}

// -- 1. The host sets a row back to a value the plug-in reported ----------------------------------

/** One track (window open or closed, blocks on the host's message thread or on an audio thread of
    its own, transport stopped). The host sets channel 1's brightness (controller 74) to 10. Then
    the player turns the knob on the instrument's panel: 30, 40 (and 50 in some cases), one right
    after the other; the plug-in reports each to the host, and the host's row shows the last. Then
    the host's user moves the row back to one of the values the plug-in reported before: the one
    just before the last, or the one before that. That is the host's own word: the instrument must
    get it, and the row must show it once the track has played on. */
void theHostSetsARowBackToAReportedValue (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen, audioThread;
        std::vector<int> sweep;
        int hostSets;
    };
    const Case cases[] = {
        { "window closed, blocks here, back to the value before the last", false, false, { 30, 40 }, 30 },
        { "window open, blocks here, back to the value before the last", true, false, { 30, 40 }, 30 },
        { "window closed, audio thread, back to the value before the last", false, true, { 30, 40 }, 30 },
        { "window open, audio thread, back to the value before the last", true, true, { 30, 40 }, 30 },
        { "window closed, blocks here, back two reports", false, false, { 30, 40, 50 }, 30 },
        { "window open, blocks here, back two reports", true, false, { 30, 40, 50 }, 30 },
        { "window closed, blocks here, back to the host's own before the sweep", false, false, { 30, 40 }, 10 },
        { "window open, audio thread, back to the host's own before the sweep", true, true, { 30, 40 }, 10 },
    };
    const int row = rowOf (0, 74);
    const int rounds = HostScenario::repeats (3, 2);
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        int failures = 0;
        juce::StringArray seen;
        for (int round = 0; round < rounds; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
            if (plugin == nullptr)
                return;
            std::unique_ptr<AudioThread> audio;
            if (c.audioThread)
                audio = std::make_unique<AudioThread> (rig, *plugin);
            setRow (*plugin, row, 10);
            run (rig, *plugin, ! c.audioThread, 200.0);
            rig.settle (c.audioThread ? nullptr : plugin.get());
            // The player's knob, each turn reported before the next.
            bool shown = true;
            for (const int v : c.sweep)
            {
                rig.instrument().inject (Bytes { 0xB0, 74, (juce::uint8) v });
                shown = rowShows (rig, *plugin, row, v, ! c.audioThread) && shown;
            }
            run (rig, *plugin, ! c.audioThread, 100.0);
            const auto before = heldValueOf (rig.model(), 0, "cc 74");
            const auto from = rig.instrument().receivedCount();
            setRow (*plugin, row, c.hostSets);
            run (rig, *plugin, ! c.audioThread, 300.0);
            rig.settle (c.audioThread ? nullptr : plugin.get());
            run (rig, *plugin, ! c.audioThread, 100.0);
            audio.reset();
            const auto held = heldValueOf (rig.model(), 0, "cc 74");
            const auto shows = rowValue (*plugin, row);
            if (! shown || held != juce::String (c.hostSets) || shows != c.hostSets)
            {
                ++failures;
                seen.add ("round " + juce::String (round + 1) + ": the row showed the sweep " +
                          (shown ? "each time" : "not each time") + "; the instrument held " + before +
                          " before the host's word and " + held + " after it; the row shows " + juce::String (shows));
            }
            traceChannel (rig, 0, from, name);
            HostScenario::finish (plugin, editor);
            rig.settle();
        }
        check (failures == 0, name + ": the host set the row to " + juce::String (c.hostSets) + " and it was not " +
                                  "obeyed in " + juce::String (failures) + " of " + juce::String (rounds) +
                                  " rounds (" + seen.joinIntoString ("; ") + ")");
    }
}

// -- 2. The host sets a program row back to an arrangement's program ------------------------------

/** One track. The host chooses arrangement A and then, a moment later, arrangement B, whose
    programs on channel 1 differ; the rows show B's. Then the host's user sets channel 1's Program
    No. row to the number A's arrangement gave it (before any block, once the row shows B's, after
    the host idled, or after a few blocks): the host's own word. The same with A and B restored as
    sessions (presets). The instrument must end on that program on channel 1 and the row must show
    it. */
void theHostSetsAProgramRowBackToTheEarlierArrangements (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen, audioThread;
        int blocksBetween;          // blocks between the two choices
        int blocksBefore;           // blocks between the second choice and the host's row
        bool waitForReport = false; // the host's row shows B's program before the host's word (no block)
        int idleMs = 0;             // the host's message loop alone runs this long before its word
        bool bySessions = false;    // A and B restored as sessions (presets) of those arrangements
    };
    const Case cases[] = {
        { "window closed, blocks here, choices together, row at once", false, false, 0, 0 },
        { "window open, blocks here, choices together, row at once", true, false, 0, 0 },
        { "window closed, blocks here, choices together, row after blocks", false, false, 0, 5 },
        { "window closed, blocks here, a block between, row at once", false, false, 1, 0 },
        { "window open, audio thread, choices together, row at once", true, true, 0, 0 },
        { "window closed, audio thread, choices together, row at once", false, true, 0, 0 },
        { "window closed, blocks here, choices together, row once B's is shown", false, false, 0, 0, true },
        { "window open, blocks here, choices together, row once B's is shown", true, false, 0, 0, true },
        { "window closed, blocks here, a block between, row once B's is shown", false, false, 1, 0, true },
        { "window closed, blocks here, choices together, row after the host idled", false, false, 0, 0, true, 700 },
        { "window closed, blocks here, sessions together, row once B's is shown", false, false, 0, 0, true, 0, true },
        { "window open, blocks here, sessions together, row once B's is shown", true, false, 0, 0, true, 0, true },
    };
    const auto sessions = HostScenario::sessionsOfArrangements (rig, { 1, 2 });
    if (sessions.size() != 2)
        return;
    const int rounds = HostScenario::repeats (3, 2);
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        int failures = 0;
        juce::StringArray seen;
        for (int round = 0; round < rounds; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
            if (plugin == nullptr)
                return;
            // The arrangements' programs on channel 1, as the rows show them.
            const int arrangementA = 1, arrangementB = 2;
            plugin->setCurrentProgram (arrangementA);
            run (rig, *plugin, true, 300.0);
            rig.settle (plugin.get());
            const int programA = rowValue (*plugin, programNumberRow (0));
            plugin->setCurrentProgram (arrangementB);
            run (rig, *plugin, true, 300.0);
            rig.settle (plugin.get());
            const int programB = rowValue (*plugin, programNumberRow (0));
            check (programA != programB, name + ": the arrangements give channel 1 two programs (" +
                                             juce::String (programA) + ", " + juce::String (programB) + ")");
            if (programA == programB)
                return;
            // Another arrangement, so that A and B are both chosen anew.
            plugin->setCurrentProgram (0);
            run (rig, *plugin, true, 300.0);
            rig.settle (plugin.get());
            HostedInstrument::passRealTime (2200);
            run (rig, *plugin, true, 50.0);
            std::unique_ptr<AudioThread> audio;
            if (c.audioThread)
                audio = std::make_unique<AudioThread> (rig, *plugin);
            const auto from = rig.instrument().receivedCount();
            const auto choose = [&] (int k)
            {
                if (c.bySessions)
                    HostScenario::restore (*plugin, sessions[(size_t) k]);
                else
                    plugin->setCurrentProgram (k == 0 ? arrangementA : arrangementB);
            };
            choose (0);
            for (int b = 0; b < c.blocksBetween; ++b)
                rig.processBlock (*plugin);
            choose (1);
            HostedInstrument::runMessages (5);
            const bool shownB =
                ! c.waitForReport || rowShows (rig, *plugin, programNumberRow (0), programB, ! c.audioThread);
            check (shownB, name + ": the host's row shows B's program before the host's word");
            for (int waited = 0; waited < c.idleMs; waited += 10)
                HostedInstrument::runMessages (10);
            for (int b = 0; b < c.blocksBefore; ++b)
            {
                if (! c.audioThread)
                    rig.processBlock (*plugin);
                HostedInstrument::runMessages (2);
            }
            setRow (*plugin, programNumberRow (0), programA);
            run (rig, *plugin, ! c.audioThread, 500.0);
            rig.settle (c.audioThread ? nullptr : plugin.get());
            run (rig, *plugin, ! c.audioThread, 100.0);
            audio.reset();
            rig.settle (plugin.get());
            const auto shows = rowValue (*plugin, programNumberRow (0));
            const auto playsA = HostScenario::plays (rig, 0, programA);
            if (! playsA || shows != programA)
            {
                ++failures;
                seen.add ("round " + juce::String (round + 1) + ": programs sent to channel 1 " +
                          HostScenario::programsSentTo (rig, 0, from).joinIntoString (" ") + "; the instrument " +
                          (playsA ? "plays" : "does not play") + " " + juce::String (programA) + ", held " +
                          rig.programsHeld()[0] + "; the row shows " + juce::String (shows));
            }
            traceChannel (rig, 0, from, name);
            HostScenario::finish (plugin, editor);
            rig.settle();
        }
        check (failures == 0, name +
                                  ": the host set channel 1's program row back to the earlier arrangement's and "
                                  "was not obeyed in " +
                                  juce::String (failures) + " of " + juce::String (rounds) + " rounds (" +
                                  seen.joinIntoString ("; ") + ")");
    }
}

// -- 3. Set away and back while the device is gone ------------------------------------------------

/** The playing mode, setup and programs the instrument holds, and channel 1's brightness. */
juce::String heldSummary (HostedInstrument& rig, bool withBrightness = true)
{
    const auto model = rig.model();
    const auto global = [&] (const std::string& key)
    {
        const auto found = model.global().find (key);
        return found == model.global().end() ? juce::String ("none") : juce::String (found->second);
    };
    return "mode " + global ("playing mode") + ", setup " + global ("setup") + ", programs " +
           rig.programsHeld().joinIntoString (" | ") +
           (withBrightness ? ", brightness " + heldValueOf (model, 0, "cc 74") : juce::String());
}

/** One track (window open or closed). With the instrument there the host puts it in a state S
    (channel 1's brightness and program, or an arrangement, or a session) and the instrument holds
    what S gives. The device is pulled (and the pull noticed); while it is gone the host moves away
    from S (another brightness, program, arrangement or session) and then back to S; in some cases
    the host prepares the track again meanwhile (an LV2 host makes a new instance then). The device
    comes back: the instrument must hold what S gives, as it did before it went, whatever the host
    set in between. */
void setAwayAndBackWhileTheDeviceIsGone (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsByRows (rig, 2);
    if (sessions.size() != 2)
        return;
    enum class What
    {
        brightness,
        program,
        arrangement,
        session,
        programOverBrightness, // S: program 5 with brightness 40; away: program 20
        nothing                // S: program 5 with brightness 40; away: nothing set
    };
    struct Case
    {
        const char* name;
        What what;
        bool windowOpen, prepareAgain;
    };
    const Case cases[] = {
        { "brightness, window closed", What::brightness, false, false },
        { "brightness, window open, prepared again", What::brightness, true, true },
        { "program row, window closed", What::program, false, false },
        { "program row, window closed, prepared again", What::program, false, true },
        { "arrangement, window closed", What::arrangement, false, false },
        { "arrangement, window open", What::arrangement, true, false },
        { "session, window closed", What::session, false, false },
        { "session, window open, prepared again", What::session, true, true },
        { "program over brightness, window closed", What::programOverBrightness, false, false },
        { "program over brightness, window closed, prepared again", What::programOverBrightness, false, true },
        { "program over brightness, window open, prepared again", What::programOverBrightness, true, true },
        { "nothing set, window closed, prepared again", What::nothing, false, true },
    };
    const bool lv2 = rig.format() == "LV2";
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        if (lv2 && c.what == What::arrangement)
            continue; // an LV2 host takes a program choice as a preset (see the README)
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        const auto put = [&] (bool away)
        {
            switch (c.what)
            {
            case What::brightness:
                setRow (*plugin, rowOf (0, 74), away ? 90 : 40);
                break;
            case What::program:
                setRow (*plugin, programNumberRow (0), away ? 20 : 5);
                break;
            case What::arrangement:
                plugin->setCurrentProgram (away ? 2 : 1);
                break;
            case What::session:
                HostScenario::restore (*plugin, sessions[away ? 1 : 0]);
                break;
            case What::programOverBrightness:
            case What::nothing:
                if (! away || c.what == What::programOverBrightness)
                    setRow (*plugin, programNumberRow (0), away ? 20 : 5);
                if (! away)
                {
                    blocksOf (rig, { plugin.get() }, 10);
                    setRow (*plugin, rowOf (0, 74), 40);
                }
                break;
            }
        };
        // S and then away and back with the instrument there: what S gives.
        put (false);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        put (true);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        HostedInstrument::passRealTime (2200);
        put (false);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        HostedInstrument::passRealTime (2200);
        blocksOf (rig, { plugin.get() }, 10);
        // Channel 1's brightness is this track's only where it sets it (an earlier track left one).
        const bool brightness = c.what != What::program && c.what != What::arrangement;
        const auto wanted = heldSummary (rig, brightness);
        rig.instrument().unplug();
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        put (true);
        blocksOf (rig, { plugin.get() }, 20);
        if (c.prepareAgain)
        {
            plugin->releaseResources();
            rig.prepare (*plugin, 44100.0, 512);
            blocksOf (rig, { plugin.get() }, 20);
        }
        put (false);
        blocksOf (rig, { plugin.get() }, 20);
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-20a-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        const auto got = heldSummary (rig, brightness);
        if (HostScenario::tracing())
            traceChannel (rig, 0, from, name);
        check (got == wanted, name + ": once the device is back the instrument holds " + got + "; before it went, on " +
                                  "the state the host came back to, " + wanted +
                                  " (programs sent to channel 1 since: " +
                                  HostScenario::programsSentTo (rig, 0, from).joinIntoString (" ") + ")");
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

const HostScenario::Registration backToReported ("attack20_the_host_sets_a_row_back_to_a_reported_value",
                                                 theHostSetsARowBackToAReportedValue);
const HostScenario::Registration
    backToArrangement ("attack20_the_host_sets_a_program_row_back_to_the_earlier_arrangements",
                       theHostSetsAProgramRowBackToTheEarlierArrangements);
const HostScenario::Registration awayAndBack ("attack20_set_away_and_back_while_the_device_is_gone",
                                              setAwayAndBackWhileTheDeviceIsGone);
} // namespace
