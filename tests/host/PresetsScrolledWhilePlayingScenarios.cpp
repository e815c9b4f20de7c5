// Presets scrolled while the host plays, through the built bundles: the host applies a preset
// as a state restore, one every 1-40 ms (a held arrow key in its preset list), while its blocks
// (10 ms each) play a short note on channel 16 every 100 ms and automate a row. What a player
// expects: the loop keeps time (a note waits for the cable no longer than the preset it plays
// behind takes), none is lost, and the instrument ends on the last preset with the rows set
// after it, (N)RPN parameters on what the last preset and the host said; removing the track
// right after is quick.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace
{
using HostScenario::bytesFrom;
using HostScenario::check;
using HostScenario::differences;
using HostScenario::heldByKey;
using HostScenario::rowOf;
using HostScenario::setRow;

/** What the sessions of a case differ in. */
enum class Differ
{
    programs,         ///< every channel's program, controllers 71 and 74
    nrpnSameNumbers,  ///< data entries 6 and 38 of one (N)RPN per channel, its numbers fixed
    nrpnOtherNumbers, ///< the (N)RPN numbers each channel selects by turns, and their data
    channelModeRows,  ///< controllers 120-127 of every channel
    everyRow,         ///< every controller row of every channel but the steps
};

const char* nameOf (Differ d)
{
    switch (d)
    {
    case Differ::programs:
        return "programs";
    case Differ::nrpnSameNumbers:
        return "(N)RPN data";
    case Differ::nrpnOtherNumbers:
        return "(N)RPN numbers and data";
    case Differ::channelModeRows:
        return "channel-mode rows";
    case Differ::everyRow:
        return "every row";
    }
    return "?";
}

constexpr int sessionCount = 6;
constexpr int noteChannel = 15;      // channel 16
constexpr int automatedChannel = 14; // channel 15's modulation wheel
constexpr int finalBrightness = 99;  // channel 1's controller 74 set after the last preset
constexpr int finalAutomated = 33;   // channel 15's modulation set after the last preset
constexpr int finalData = 77;        // channel 1's data entry set after the last preset

void setSession (juce::AudioPluginInstance& author, Differ d, int k)
{
    setRow (author, rowOf (0, 74), 20 + k * 13);
    const int pair = k / 2;
    switch (d)
    {
    case Differ::programs:
        for (int ch = 0; ch < 16; ++ch)
        {
            setRow (author, HostScenario::programNumberRow (ch), (10 + k * 7 + ch) % 100);
            setRow (author, rowOf (ch, 71), (k * 11 + ch) % 128);
        }
        return;
    case Differ::nrpnSameNumbers:
    case Differ::nrpnOtherNumbers:
        for (int ch = 0; ch < 14; ++ch)
        {
            const bool rpn = ch >= 10;
            const int other = d == Differ::nrpnOtherNumbers ? (k % 2) * 30 : 0;
            setRow (author, rowOf (ch, rpn ? 101 : 99), rpn ? 0 : 1);
            setRow (author, rowOf (ch, rpn ? 100 : 98), rpn ? (ch - 10 + (other > 0 ? 2 : 0)) : 8 + ch + other);
            setRow (author, rowOf (ch, 6), (10 + pair * 23 + ch + k) % 128);
            setRow (author, rowOf (ch, 38), (pair * 9 + ch * 3 + k) % 128);
        }
        return;
    case Differ::channelModeRows:
        for (int ch = 0; ch < 14; ++ch)
            for (int cc = 120; cc < 128; ++cc)
                setRow (author, rowOf (ch, cc), (cc * 5 + k * 17 + ch) % 128);
        return;
    case Differ::everyRow:
        for (int ch = 0; ch < 14; ++ch)
        {
            for (int cc : { 99, 98 })
                setRow (author, rowOf (ch, cc), (cc + ch) % 16);
            for (int cc = 0; cc < 128; ++cc)
            {
                if (cc == 96 || cc == 97 || (cc >= 98 && cc <= 101) || cc == 74 || cc == 0 || cc == 32)
                    continue;
                int value = cc == 6 || cc == 38 ? (cc + pair * 17 + ch) % 128 : (cc * 7 + k * 13 + ch * 5) % 128;
                if (cc >= 64 && cc <= 69)
                    value = 64 + value % 64;
                setRow (author, rowOf (ch, cc), value);
            }
        }
        return;
    }
}

/** The rows the host sets right after the last preset. */
void setRowsAfterTheLast (juce::AudioPluginInstance& plugin, Differ d)
{
    setRow (plugin, rowOf (0, 74), finalBrightness);
    setRow (plugin, rowOf (automatedChannel, 1), finalAutomated);
    if (d == Differ::nrpnSameNumbers || d == Differ::nrpnOtherNumbers)
        setRow (plugin, rowOf (0, 6), finalData);
}

/** Where the host's restore calls run. */
enum class RestoreOn
{
    hostsThread, ///< the thread that runs the blocks (the host's message thread here)
    worker,      ///< a thread of the host's own
};

struct Case
{
    Differ differ;
    int gapFrom, gapTo; // ms of the instrument's clock between restores
    RestoreOn on;
    bool removedAtOnce; // the track removed right after the rows set after the last preset
    bool secondTrack;   // the notes played by another track on the same output
};

void presetsScrolledWhileTheHostPlays (HostedInstrument& rig, const std::vector<Case>& cases)
{
    std::map<Differ, std::vector<juce::MemoryBlock>> sessionsOf;
    for (const auto& c : cases)
    {
        const juce::String name =
            juce::String (nameOf (c.differ)) + ", restores " + juce::String (c.gapFrom) + "-" + juce::String (c.gapTo) +
            " ms apart" + (c.on == RestoreOn::worker ? " from a worker" : "") +
            (c.secondTrack ? ", the notes on a second track" : "") + (c.removedAtOnce ? ", removed at once" : "");
        if (HostScenario::skipped (name))
            continue;
        auto& sessions = sessionsOf[c.differ];
        if (sessions.empty())
            sessions = HostScenario::sessionsSetBy (
                rig, sessionCount, [d = c.differ] (juce::AudioPluginInstance& a, int k) { setSession (a, d, k); });
        if (sessions.size() != (size_t) sessionCount)
            return;

        // What the last two presets restored one after the other, slowly, and the rows set after
        // them leave.
        std::map<std::string, std::string> wanted;
        double oneRestoreMs = 0.0;
        std::vector<juce::String> programOf ((size_t) sessionCount);
        std::set<std::string> leftToThePrograms;
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, false);
            if (plugin == nullptr)
                return;
            // Every preset in turn, slowly: the program each leaves on the notes' channel.
            for (int k = 0; k < sessionCount - 1; ++k)
            {
                HostScenario::restore (*plugin, sessions[(size_t) k]);
                rig.play (*plugin, 200.0);
                rig.settle (plugin.get());
                programOf[(size_t) k] = HostScenario::heldValueOf (rig.model(), noteChannel, "program");
            }
            const auto before = rig.instrument().receivedCount();
            HostScenario::restore (*plugin, sessions[sessionCount - 1]);
            rig.play (*plugin, 200.0);
            rig.settle (plugin.get());
            oneRestoreMs = (double) bytesFrom (rig, before) * 10.0 / 31.25;
            programOf[sessionCount - 1] = HostScenario::heldValueOf (rig.model(), noteChannel, "program");
            setRowsAfterTheLast (*plugin, c.differ);
            rig.play (*plugin, 200.0);
            rig.settle (plugin.get());
            wanted = heldByKey (rig.model());
            // A controller a channel's program gives a value: the plug-in leaves it to the
            // program, which the simulated instrument does not play out, so its row and what
            // the instrument was sent may differ in both runs; no part of this comparison.
            for (int ch = 0; ch < 16; ++ch)
                for (int cc = 0; cc < 120; ++cc)
                {
                    const auto key = "ch " + std::to_string (ch + 1) + " cc " + std::to_string (cc);
                    if (auto found = wanted.find (key);
                        found != wanted.end() &&
                        found->second != std::to_string (HostScenario::rowValue (*plugin, rowOf (ch, cc))))
                        leftToThePrograms.insert (key);
                }
            HostScenario::finish (plugin, editor);
            rig.settle();
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, false);
        if (plugin == nullptr)
            return;
        std::unique_ptr<juce::AudioPluginInstance> player;
        if (c.secondTrack)
            player = HostScenario::anotherTrack (rig);
        HostScenario::restore (*plugin, sessions[0]);
        rig.play (*plugin, 200.0);
        rig.settle (plugin.get());
        // The instrument's whole history stays in its model: a key the burst leaves alone holds
        // what the reference left, which is what it wants.
        const auto from = rig.instrument().receivedCount();
        const auto fedBefore = rig.model().messagesFed();

        const auto restore = [&] (const juce::MemoryBlock& session)
        {
            if (c.on == RestoreOn::worker)
            {
                std::atomic<bool> restored { false };
                std::thread worker (
                    [&]
                    {
                        HostScenario::restore (*plugin, session);
                        restored = true;
                    });
                while (! restored.load())
                    HostedInstrument::runMessages (1);
                worker.join();
            }
            else
                HostScenario::restore (*plugin, session);
        };

        juce::Random gaps (17);
        const double start = rig.now();
        double nextRestore = start;
        std::map<int, double> playedAt;
        std::vector<std::pair<double, int>> restoredAt; // (clock, session) of every restore
        std::map<int, size_t> restoresBefore;           // a note's key: how many restores came before it
        int block = 0, n = 0, restores = 0;
        double lastRestoreAt = start;
        bool lastDone = false;
        while (! lastDone)
        {
            const double now = rig.now();
            if (now >= nextRestore)
            {
                const int k = ++n % sessionCount;
                restore (sessions[(size_t) k]);
                ++restores;
                restoredAt.push_back ({ now, k });
                lastRestoreAt = now;
                if (now - start >= 3000.0 && k == sessionCount - 1)
                    lastDone = true;
                nextRestore = now + gaps.nextInt ({ c.gapFrom, c.gapTo + 1 });
            }
            if (lastDone)
                break;
            setRow (*plugin, rowOf (automatedChannel, 1), (block * 3) % 128);
            juce::MidiBuffer midi;
            if (block % 10 == 0)
            {
                const int key = 20 + (block / 10) % 100;
                HostScenario::addShortNote (midi, noteChannel, key, 90, 0, 240);
                playedAt[key] = rig.now();
                restoresBefore[key] = restoredAt.size();
            }
            if (player != nullptr)
            {
                rig.processBlock (*player, midi, 480);
                rig.processBlock (*plugin, {}, 480);
            }
            else
                rig.processBlock (*plugin, midi, 480);
            ++block;
            HostedInstrument::runMessages (0);
            rig.advance (10.0, 1.0);
        }
        setRowsAfterTheLast (*plugin, c.differ);
        rig.processBlock (*plugin, {}, 480);
        if (c.removedAtOnce)
        {
            const double took = HostScenario::timedRemoval (plugin, editor);
            check (took < HostScenario::removalLimitMs,
                   name + ": the removal right after the last preset took " + juce::String (took, 0) + " ms");
            if (player != nullptr)
                rig.play (*player, 200.0);
            rig.settle (player.get());
        }
        else
        {
            rig.play (*plugin, 300.0);
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        }

        // Every note came, each no later than the cable takes for a preset or two behind it.
        double mostLate = 0.0;
        int lateKey = -1;
        std::set<int> heard;
        std::map<int, double> arrivedAt;
        const auto received = rig.instrument().received();
        for (size_t i = from; i < received.size(); ++i)
            if (const auto& r = received[i]; r.bytes.size() == 3 && r.bytes[0] == 0x90 + noteChannel && r.bytes[2] > 0)
                if (auto found = playedAt.find (r.bytes[1]);
                    found != playedAt.end() && heard.insert (r.bytes[1]).second)
                {
                    arrivedAt[r.bytes[1]] = r.dueMs;
                    if (r.dueMs - found->second > mostLate)
                    {
                        mostLate = r.dueMs - found->second;
                        lateKey = r.bytes[1];
                    }
                }
        std::fprintf (stderr, "%s: %d restores, %d notes, %d heard, the latest %.0f ms (key %d); one restore %.0f ms\n",
                      name.toRawUTF8(), restores, (int) playedAt.size(), (int) heard.size(), mostLate, lateKey,
                      oneRestoreMs);
        juce::StringArray missing;
        for (const auto& [key, at] : playedAt)
            if (! heard.count (key))
                missing.add ("key " + juce::String (key) + " played " + juce::String (lastRestoreAt - at, 0) +
                             " ms before the last preset");
        // A removal right after the last preset cuts what still waits for the cable beyond its
        // second (notes that never started among it): only its speed and that nothing is left
        // sounding are owed then.
        if (c.removedAtOnce)
        {
            check (HostedInstrument::heldText (rig.model()).isEmpty(),
                   name + ": the instrument still holds " + HostedInstrument::heldText (rig.model()));
            if (player != nullptr)
            {
                std::unique_ptr<juce::AudioProcessorEditor> none;
                HostScenario::finish (player, none);
            }
            rig.settle();
            continue;
        }
        check (heard.size() == playedAt.size(),
               name + ": " + juce::String ((int) heard.size()) + " of the " + juce::String ((int) playedAt.size()) +
                   " notes reached the instrument (missing " + missing.joinIntoString (", ") + ")");
        const double allowedMs = 2.0 * oneRestoreMs + 500.0;
        check (mostLate <= allowedMs, name + ": a note came " + juce::String (mostLate, 0) +
                                          " ms late, where one preset takes " + juce::String (oneRestoreMs, 0) +
                                          " ms of cable");

        // A note meets the program of the preset restored before it was played, or of one
        // restored after it before it reached the instrument; never one that preset replaced.
        std::set<juce::String> distinct (programOf.begin(), programOf.end());
        if (distinct.size() == (size_t) sessionCount && restoredAt.size() > 0)
        {
            juce::StringArray wrongNotes;
            int checked = 0;
            const auto model = rig.model();
            std::set<int> seen;
            for (const auto& note : model.notes())
            {
                if (note.channel != noteChannel || note.order <= fedBefore || ! restoresBefore.count (note.key) ||
                    ! seen.insert (note.key).second)
                    continue;
                const auto r = restoresBefore[note.key];
                if (r == 0)
                    continue;
                std::set<juce::String> allowed;
                for (size_t i = r - 1; i < restoredAt.size() && restoredAt[i].first <= arrivedAt[note.key]; ++i)
                    allowed.insert (programOf[(size_t) restoredAt[i].second]);
                const auto met = note.met.count ("program") ? juce::String (note.met.at ("program")) : "nothing";
                ++checked;
                if (! allowed.count (met))
                    wrongNotes.add ("key " + juce::String (note.key) + " played at " +
                                    juce::String (playedAt[note.key], 0) + " after preset " +
                                    juce::String (restoredAt[r - 1].second) + " (" +
                                    programOf[(size_t) restoredAt[r - 1].second] + ") met " + met + " at " +
                                    juce::String (arrivedAt[note.key], 0));
            }
            if (HostScenario::tracing() && ! wrongNotes.isEmpty())
                for (const auto& note : model.notes())
                    if (note.channel == noteChannel && note.order > fedBefore)
                    {
                        // What reached the instrument in the 60 ms up to the first note.
                        std::fprintf (stderr, "-- %s: up to key %d\n", name.toRawUTF8(), note.key);
                        for (size_t i = from; i < received.size(); ++i)
                            if (received[i].dueMs >= arrivedAt[note.key] - 60.0 &&
                                received[i].dueMs <= arrivedAt[note.key] + 1.0)
                                std::fprintf (stderr, "%10.1f %s\n", received[i].dueMs,
                                              InstrumentModel::hex (received[i].bytes).c_str());
                        break;
                    }
            juce::StringArray firstFew;
            for (int i = 0; i < wrongNotes.size() && i < 4; ++i)
                firstFew.add (wrongNotes[i]);
            check (wrongNotes.isEmpty(),
                   name + ": " + juce::String (wrongNotes.size()) + " of " + juce::String (checked) +
                       " notes met a program the preset before them had replaced: " + firstFew.joinIntoString ("; "));
        }

        auto got = heldByKey (rig.model());
        for (const auto& key : leftToThePrograms)
        {
            wanted.erase (key);
            got.erase (key);
        }
        const auto wrong = differences (wanted, got);
        juce::StringArray firstFew;
        for (int i = 0; i < wrong.size() && i < 8; ++i)
            firstFew.add (wrong[i]);
        check (wrong.isEmpty(), name +
                                    ": the instrument ends elsewhere than the last two presets and the rows after "
                                    "them leave it (" +
                                    juce::String (wrong.size()) + " keys): " + firstFew.joinIntoString ("; "));
        if (HostScenario::tracing())
            HostScenario::traceChannel (rig, 0, from, name);
        if (plugin != nullptr)
            HostScenario::finish (plugin, editor);
        if (player != nullptr)
        {
            std::unique_ptr<juce::AudioProcessorEditor> none;
            HostScenario::finish (player, none);
        }
        rig.settle();
    }
}

std::vector<Case> casesOf (std::initializer_list<Differ> kinds, RestoreOn on, bool removedAtOnce, bool secondTrack)
{
    std::vector<Case> out;
    for (auto d : kinds)
        for (auto [from, to] : { std::pair { 1, 20 }, std::pair { 30, 40 } })
            out.push_back ({ d, from, to, on, removedAtOnce, secondTrack });
    return out;
}

const HostScenario::Registration
    scrolled ("presets_scrolled_while_the_host_plays",
              [] (HostedInstrument& rig)
              {
                  presetsScrolledWhileTheHostPlays (
                      rig, casesOf ({ Differ::nrpnSameNumbers, Differ::channelModeRows, Differ::everyRow },
                                    RestoreOn::hostsThread, false, false));
              });
// Presets of other programs: every note played during the scroll must meet a preset's program.
const HostScenario::Registration scrolledPrograms (
    "presets_of_other_programs_scrolled_while_the_host_plays", [] (HostedInstrument& rig)
    { presetsScrolledWhileTheHostPlays (rig, casesOf ({ Differ::programs }, RestoreOn::hostsThread, false, false)); });
// Presets that select other NRPNs by turns, the host's data entry set right after the last.
const HostScenario::Registration scrolledNrpns ("presets_of_other_nrpns_scrolled_while_the_host_plays",
                                                [] (HostedInstrument& rig)
                                                {
                                                    presetsScrolledWhileTheHostPlays (
                                                        rig, casesOf ({ Differ::nrpnOtherNumbers },
                                                                      RestoreOn::hostsThread, false, false));
                                                });
const HostScenario::Registration scrolledFromAWorker ("presets_scrolled_from_a_worker_while_the_host_plays",
                                                      [] (HostedInstrument& rig)
                                                      {
                                                          presetsScrolledWhileTheHostPlays (
                                                              rig,
                                                              casesOf ({ Differ::nrpnSameNumbers, Differ::everyRow },
                                                                       RestoreOn::worker, false, false));
                                                      });
const HostScenario::Registration scrolledBesideAPlayer ("presets_scrolled_while_another_track_plays",
                                                        [] (HostedInstrument& rig)
                                                        {
                                                            presetsScrolledWhileTheHostPlays (
                                                                rig,
                                                                casesOf ({ Differ::nrpnSameNumbers, Differ::everyRow },
                                                                         RestoreOn::hostsThread, false, true));
                                                        });
const HostScenario::Registration scrolledThenRemoved ("presets_scrolled_while_the_host_plays_then_removed",
                                                      [] (HostedInstrument& rig)
                                                      {
                                                          presetsScrolledWhileTheHostPlays (
                                                              rig,
                                                              casesOf ({ Differ::nrpnSameNumbers, Differ::everyRow },
                                                                       RestoreOn::hostsThread, true, false));
                                                      });
} // namespace

namespace
{
/** Two presets that select another NRPN on channel 1 (1/8 with data 60/22, 1/38 with data
    61/23), restored by turns gapMs apart while the cable is behind (the host's own system
    exclusive ahead of them, or the presets themselves), ending on the second; right after it the
    host sets channel 1's data entry row to 77, which goes to the parameter the last preset
    selects. The parameter of the preset before keeps that preset's data: the host's data entry
    never lands on it. */
void hostDataRightAfterTheLastOfPresetsThatSelectOtherNrpns (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsSetBy (rig, 2,
                                                       [] (juce::AudioPluginInstance& author, int k)
                                                       {
                                                           setRow (author, rowOf (0, 99), 1);
                                                           setRow (author, rowOf (0, 98), k == 0 ? 8 : 38);
                                                           setRow (author, rowOf (0, 6), 60 + k);
                                                           setRow (author, rowOf (0, 38), 22 + k);
                                                       });
    if (sessions.size() != 2)
        return;
    struct Case
    {
        int rounds;
        double gapMs;
        double dumpsMs; // the host's system exclusive ahead of the presets, in ms of cable
    };
    for (const Case c : { Case { 1, 5.0, 300.0 }, Case { 1, 35.0, 300.0 }, Case { 12, 5.0, 0.0 },
                          Case { 12, 35.0, 0.0 }, Case { 12, 35.0, 300.0 } })
    {
        const juce::String name = juce::String (c.rounds) + " rounds " + juce::String (c.gapMs, 0) + " ms apart" +
                                  (c.dumpsMs > 0.0 ? ", " + juce::String (c.dumpsMs, 0) + " ms of dumps ahead" : "");
        if (HostScenario::skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, false);
        if (plugin == nullptr)
            return;
        for (int k : { 0, 1 })
        {
            HostScenario::restore (*plugin, sessions[(size_t) k]);
            rig.play (*plugin, 200.0);
            rig.settle (plugin.get());
        }
        const auto from = rig.instrument().receivedCount();
        if (c.dumpsMs > 0.0)
            rig.processBlock (*plugin, HostScenario::dumpsFor (c.dumpsMs));
        for (int n = 0; n < c.rounds; ++n)
            for (int k : { 0, 1 })
            {
                HostScenario::restore (*plugin, sessions[(size_t) k]);
                rig.processBlock (*plugin);
                HostedInstrument::runMessages (0);
                rig.advance (c.gapMs);
            }
        setRow (*plugin, rowOf (0, 6), finalData);
        rig.processBlock (*plugin);
        rig.play (*plugin, 300.0);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        const auto first = HostScenario::heldValueOf (model, 0, "nrpn 1/8 msb");
        const auto last = HostScenario::heldValueOf (model, 0, "nrpn 1/38 msb");
        const auto selected = HostScenario::heldValueOf (model, 0, "selected");
        check (first == "60" && last == juce::String (finalData) && selected == "nrpn 1/38",
               name + ": channel 1 holds NRPN 1/8 at " + first + " (the first preset's 60), NRPN 1/38 at " + last +
                   " (the host's " + juce::String (finalData) + "), selected " + selected + "; channel 1 heard " +
                   HostScenario::channelTraffic (rig, 0, from));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

const HostScenario::Registration
    hostDataAfterPresets ("host_data_right_after_the_last_of_presets_that_select_other_nrpns",
                          hostDataRightAfterTheLastOfPresetsThatSelectOtherNrpns);
} // namespace
