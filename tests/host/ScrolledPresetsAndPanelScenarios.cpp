// Presets scrolled while the host plays, of kinds mixed in one session (programs, pedals and
// switches, channel-mode controllers, NRPN and RPN numbers with their data), and what the host
// sets right after the last: (N)RPN numbers of its own with data, only the low half of a number,
// an RPN in place of the preset's NRPN, a pedal. The host's data entry lands on the parameter its
// own numbers select and nowhere else; a note played during the scroll is late by no more than a
// preset's cable and half a second and meets the program of a preset restored before it (or a
// later one); the instrument ends holding what a lone restore of the last preset and the host's
// rows leave. A removal right after a scroll or a restore (on the message thread, or a worker of
// the host's, while the instrument floods or sends long system exclusive) is quick and leaves
// nothing sounding. The instrument's panel: a choice once a scroll has arrived reaches the rows
// with nothing sent back, and the open editor's mixer strip shows a chosen program as a window
// opened afresh on it does, whoever chose it.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

namespace
{
using HostScenario::check;
using HostScenario::differences;
using HostScenario::heldByKey;
using HostScenario::rowOf;
using HostScenario::setRow;

/** What the host sets on channel 1 right after the last preset: a row and its value, in order. */
using Rows = std::vector<std::pair<int, int>>;

struct HostsNumbers
{
    const char* name;
    Rows rows;
    const char* key;      // the model's key of the parameter the host's numbers select
    const char* selected; // what the instrument should then have selected
};

const std::vector<HostsNumbers>& hostsNumbers()
{
    static const std::vector<HostsNumbers> all {
        { "the host's own NRPN 2/5", { { 99, 2 }, { 98, 5 }, { 6, 77 } }, "nrpn 2/5 msb", "nrpn 2/5" },
        { "the host's low half 50 alone", { { 98, 50 }, { 6, 77 } }, "nrpn 1/50 msb", "nrpn 1/50" },
        { "the host's RPN 0/1", { { 101, 0 }, { 100, 1 }, { 6, 77 } }, "rpn 0/1 msb", "rpn 0/1" },
        { "the host's data alone", { { 6, 77 } }, "nrpn 1/38 msb", "nrpn 1/38" },
    };
    return all;
}

// -- 1. The host's own (N)RPN numbers right after presets that select other NRPNs ---------------

/** Two presets that select another NRPN on channel 1 (1/8 with data 60/22, 1/38 with data 61/23),
    restored by turns gapMs apart while the cable is behind (the host's own system exclusive
    ahead of them, or the presets themselves), ending on the second. Right after it the host
    sets channel 1's numbers of its own (both halves, the low half alone, an RPN) and data entry
    77, in the block of the last restore or the next. Before the rounds NRPN 1/38 holds 40 (a third
    preset's). The data lands on the parameter the host's numbers select; NRPN 1/8 keeps 60 and
    NRPN 1/38 takes the last preset's 61 unless the host's numbers select it. */
void theHostsOwnNumbersRightAfterPresetsThatSelectOtherNrpns (HostedInstrument& rig)
{
    // Session 2 gives NRPN 1/38 other data (40/30) before the rounds, so the last preset's must
    // arrive to show.
    const auto sessions = HostScenario::sessionsSetBy (rig, 3,
                                                       [] (juce::AudioPluginInstance& author, int k)
                                                       {
                                                           setRow (author, rowOf (0, 99), 1);
                                                           setRow (author, rowOf (0, 98), k == 0 ? 8 : 38);
                                                           setRow (author, rowOf (0, 6), k == 2 ? 40 : 60 + k);
                                                           setRow (author, rowOf (0, 38), k == 2 ? 30 : 22 + k);
                                                       });
    if (sessions.size() != 3)
        return;
    struct Timing
    {
        int rounds;
        double gapMs;
        double dumpsMs; // the host's system exclusive ahead of the presets, in ms of cable
        bool sameBlock; // the host's rows in the block of the last restore
    };
    for (const auto& numbers : hostsNumbers())
        for (const Timing t :
             { Timing { 1, 5.0, 300.0, false }, Timing { 1, 5.0, 300.0, true }, Timing { 12, 5.0, 0.0, false },
               Timing { 12, 35.0, 300.0, false }, Timing { 12, 5.0, 0.0, true } })
        {
            const juce::String name =
                juce::String (numbers.name) + ", " + juce::String (t.rounds) + " rounds " + juce::String (t.gapMs, 0) +
                " ms apart" + (t.dumpsMs > 0.0 ? ", " + juce::String (t.dumpsMs, 0) + " ms of dumps ahead" : "") +
                (t.sameBlock ? ", in the last restore's block" : "");
            if (HostScenario::skipped (name))
                continue;
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, false);
            if (plugin == nullptr)
                return;
            for (int k : { 0, 2 })
            {
                HostScenario::restore (*plugin, sessions[(size_t) k]);
                rig.play (*plugin, 200.0);
                rig.settle (plugin.get());
            }
            const auto from = rig.instrument().receivedCount();
            if (t.dumpsMs > 0.0)
                rig.processBlock (*plugin, HostScenario::dumpsFor (t.dumpsMs));
            for (int n = 0; n < t.rounds; ++n)
                for (int k : { 0, 1 })
                {
                    HostScenario::restore (*plugin, sessions[(size_t) k]);
                    const bool last = n == t.rounds - 1 && k == 1;
                    if (last && t.sameBlock)
                        break;
                    rig.processBlock (*plugin);
                    HostedInstrument::runMessages (0);
                    rig.advance (t.gapMs);
                }
            for (auto [cc, value] : numbers.rows)
                setRow (*plugin, rowOf (0, cc), value);
            rig.processBlock (*plugin);
            rig.play (*plugin, 300.0);
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
            const auto model = rig.model();
            const juce::String key (numbers.key);
            const auto hosts = HostScenario::heldValueOf (model, 0, numbers.key);
            const auto first = HostScenario::heldValueOf (model, 0, "nrpn 1/8 msb");
            const auto last = HostScenario::heldValueOf (model, 0, "nrpn 1/38 msb");
            const auto selected = HostScenario::heldValueOf (model, 0, "selected");
            const auto lastFine = HostScenario::heldValueOf (model, 0, "nrpn 1/38 lsb");
            const juce::String wantLast = key == "nrpn 1/38 msb" ? "77" : "61";
            check (hosts == "77" && first == "60" && last == wantLast && selected == numbers.selected &&
                       (key == "nrpn 1/38 msb" || lastFine == "23"),
                   name + ": channel 1 holds " + key + " at " + hosts + " (wanted the host's 77), NRPN 1/8 at " +
                       first + " (wanted 60), NRPN 1/38 at " + last + "/" + lastFine + " (wanted " + wantLast +
                       (key == "nrpn 1/38 msb" ? juce::String() : "/23") + "), selected " + selected + " (wanted " +
                       numbers.selected + "); channel 1 heard " + HostScenario::channelTraffic (rig, 0, from));
            HostScenario::finish (plugin, editor);
            rig.settle();
        }
}

const HostScenario::Registration hostsOwnNumbers ("the_hosts_own_numbers_right_after_presets_that_select_other_nrpns",
                                                  theHostsOwnNumbersRightAfterPresetsThatSelectOtherNrpns);

// -- 2. Presets of programs, pedals and (N)RPNs scrolled while the host plays --------------------

constexpr int sessionCount = 6;
constexpr int noteChannel = 15; // channel 16

/** What the sessions of a case differ in. */
struct Mix
{
    const char* name;
    bool programs;            ///< every channel's program
    bool pedals;              ///< pedals and switches 64-69 up or down by turns on channels 1-14
    bool nrpns;               ///< channels 1-10 select NRPN 1/(8 + channel + 10 (k % 3)), 11-14 RPN 0/(k % 3)
    bool channelMode = false; ///< controllers 120-127 of channels 1-14
};

/** Session k: what the mix holds, each (N)RPN with data of its own; channel 16's program always
    differs (the notes' channel). */
void setMixedSession (juce::AudioPluginInstance& author, const Mix& mix, int k)
{
    for (int ch = mix.programs ? 0 : 15; ch < 16; ++ch)
        setRow (author, HostScenario::programNumberRow (ch), (10 + k * 7 + ch) % 100);
    for (int ch = 0; ch < 14; ++ch)
    {
        if (mix.pedals)
            for (int cc = 64; cc <= 69; ++cc)
                setRow (author, rowOf (ch, cc), (k + cc + ch) % 2 == 0 ? 127 : 0);
        if (mix.channelMode)
            for (int cc = 120; cc < 128; ++cc)
                setRow (author, rowOf (ch, cc), (cc * 5 + k * 17 + ch) % 128);
        if (! mix.nrpns)
            continue;
        const bool rpn = ch >= 10;
        setRow (author, rowOf (ch, rpn ? 101 : 99), rpn ? 0 : 1);
        setRow (author, rowOf (ch, rpn ? 100 : 98), rpn ? k % 3 : 8 + ch + 10 * (k % 3));
        setRow (author, rowOf (ch, 6), (10 + k * 13 + ch) % 128);
        setRow (author, rowOf (ch, 38), (k * 5 + ch * 3) % 128);
    }
}

enum class End
{
    hostsNumbers,     ///< the host sets NRPN numbers of its own and data on channel 1, a pedal on 2
    removedOnMessage, ///< the track removed on the message thread right after the last preset
    removedOnWorker,  ///< removed from a worker while the instrument sends long system exclusive
};

const Rows rowsAfterTheLast { { 99, 3 }, { 98, 9 }, { 6, 77 }, { 38, 11 } };

void setRowsAfterTheLast (juce::AudioPluginInstance& plugin)
{
    for (auto [cc, value] : rowsAfterTheLast)
        setRow (plugin, rowOf (0, cc), value);
    setRow (plugin, rowOf (1, 64), 127);
    setRow (plugin, rowOf (1, 66), 0);
}

void mixedPresetsScrolledWhileTheHostPlays (HostedInstrument& rig, std::initializer_list<Mix> mixes,
                                            std::initializer_list<End> ends)
{
    for (const Mix& mix : mixes)
        for (const End end : ends)
            for (auto [gapFrom, gapTo] : { std::pair { 1, 20 }, std::pair { 30, 40 } })
            {
                const juce::String name =
                    juce::String (mix.name) + ", restores " + juce::String (gapFrom) + "-" + juce::String (gapTo) +
                    " ms apart, " +
                    (end == End::hostsNumbers       ? "the host's numbers and data after"
                     : end == End::removedOnMessage ? "removed at once"
                                                    : "removed at once from a worker under long dumps");
                if (HostScenario::skipped (name))
                    continue;
                const auto sessions = HostScenario::sessionsSetBy (
                    rig, sessionCount, [&mix] (juce::AudioPluginInstance& a, int k) { setMixedSession (a, mix, k); });
                if (sessions.size() != (size_t) sessionCount)
                    return;

                // Every preset restored alone, slowly: the program each leaves on the notes' channel;
                // then the last and the host's rows after it.
                std::map<std::string, std::string> wanted;
                std::set<std::string> leftToThePrograms;
                double oneRestoreMs = 0.0;
                std::vector<juce::String> programOf ((size_t) sessionCount);
                {
                    std::unique_ptr<juce::AudioProcessorEditor> editor;
                    auto plugin = HostScenario::startPastRestoreWindow (rig, editor, false);
                    if (plugin == nullptr)
                        return;
                    for (int k = 0; k < sessionCount; ++k)
                    {
                        const auto before = rig.instrument().receivedCount();
                        HostScenario::restore (*plugin, sessions[(size_t) k]);
                        rig.play (*plugin, 200.0);
                        rig.settle (plugin.get());
                        programOf[(size_t) k] = HostScenario::heldValueOf (rig.model(), noteChannel, "program");
                        size_t bytes = 0;
                        const auto received = rig.instrument().receivedBytes();
                        for (size_t i = before; i < received.size(); ++i)
                            bytes += received[i].size();
                        oneRestoreMs = std::max (oneRestoreMs, (double) bytes * 10.0 / 31.25);
                    }
                    setRowsAfterTheLast (*plugin);
                    rig.play (*plugin, 200.0);
                    rig.settle (plugin.get());
                    wanted = heldByKey (rig.model());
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
                HostScenario::restore (*plugin, sessions[0]);
                rig.play (*plugin, 200.0);
                rig.settle (plugin.get());
                const auto from = rig.instrument().receivedCount();
                const auto fedBefore = rig.model().messagesFed();

                juce::Random gaps (23);
                const double start = rig.now();
                double nextRestore = start;
                std::map<int, double> playedAt;
                std::vector<std::pair<double, int>> restoredAt;
                std::map<int, size_t> restoresBefore;
                int block = 0, n = 0;
                for (;;)
                {
                    const double now = rig.now();
                    if (now >= nextRestore)
                    {
                        const int k = ++n % sessionCount;
                        HostScenario::restore (*plugin, sessions[(size_t) k]);
                        restoredAt.push_back ({ now, k });
                        if (now - start >= 2500.0 && k == sessionCount - 1)
                            break;
                        nextRestore = now + gaps.nextInt ({ gapFrom, gapTo + 1 });
                    }
                    juce::MidiBuffer midi;
                    if (block % 10 == 0)
                    {
                        const int key = 20 + (block / 10) % 100;
                        HostScenario::addShortNote (midi, noteChannel, key, 90, 0, 240);
                        playedAt[key] = rig.now();
                        restoresBefore[key] = restoredAt.size();
                    }
                    rig.processBlock (*plugin, midi, 480);
                    ++block;
                    HostedInstrument::runMessages (0);
                    rig.advance (10.0, 1.0);
                }

                if (end != End::hostsNumbers)
                {
                    rig.processBlock (*plugin, {}, 480);
                    double took = 0.0;
                    if (end == End::removedOnMessage)
                        took = HostScenario::timedRemoval (plugin, editor);
                    else
                    {
                        std::vector<juce::uint8> dump { 0xF0, 0x7D };
                        for (int i = 0; i < 6000; ++i)
                            dump.push_back ((juce::uint8) (i & 0x7F));
                        dump.push_back (0xF7);
                        std::atomic<bool> stop { false };
                        std::thread sender (
                            [&]
                            {
                                while (! stop.load())
                                {
                                    rig.deliverToPlugin (dump);
                                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                                }
                            });
                        std::atomic<bool> removed { false };
                        const double t0 = juce::Time::getMillisecondCounterHiRes();
                        // A VST3 host releases on its message thread (JUCE's hosting wants it there)
                        // and lets go of the instance elsewhere.
                        const bool releaseHere = rig.format() == "VST3";
                        if (releaseHere)
                            plugin->releaseResources();
                        std::thread remover (
                            [&]
                            {
                                if (! releaseHere)
                                    plugin->releaseResources();
                                plugin.reset();
                                removed = true;
                            });
                        while (! removed.load() && juce::Time::getMillisecondCounterHiRes() - t0 < 20000.0)
                            HostedInstrument::runMessages (1);
                        took = juce::Time::getMillisecondCounterHiRes() - t0;
                        if (! removed.load())
                        {
                            std::fprintf (stderr, "%s: the removal hangs\n", name.toRawUTF8());
                            std::_Exit (3);
                        }
                        remover.join();
                        stop = true;
                        sender.join();
                    }
                    check (took < HostScenario::removalLimitMs,
                           name + ": the removal took " + juce::String (took, 0) + " ms (at most " +
                               juce::String (HostScenario::removalLimitMs, 0) + ")");
                    rig.settle();
                    check (HostedInstrument::heldText (rig.model()).isEmpty(),
                           name + ": after the removal the instrument still holds " +
                               HostedInstrument::heldText (rig.model()));
                    continue;
                }

                setRowsAfterTheLast (*plugin);
                rig.processBlock (*plugin, {}, 480);
                rig.play (*plugin, 300.0);
                check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");

                // Every note came, none later than a preset's cable and half a second behind it.
                std::map<int, double> arrivedAt;
                double mostLate = 0.0;
                int lateKey = -1;
                const auto received = rig.instrument().received();
                for (size_t i = from; i < received.size(); ++i)
                    if (const auto& r = received[i];
                        r.bytes.size() == 3 && r.bytes[0] == 0x90 + noteChannel && r.bytes[2] > 0)
                        if (auto found = playedAt.find (r.bytes[1]);
                            found != playedAt.end() && ! arrivedAt.count (r.bytes[1]))
                        {
                            arrivedAt[r.bytes[1]] = r.dueMs;
                            if (r.dueMs - found->second > mostLate)
                            {
                                mostLate = r.dueMs - found->second;
                                lateKey = r.bytes[1];
                            }
                        }
                // What reached the instrument between the latest note's play and its arrival.
                juce::String between;
                if (lateKey >= 0)
                {
                    size_t bytes = 0, messages = 0;
                    for (size_t i = from; i < received.size(); ++i)
                        if (received[i].dueMs >= playedAt[lateKey] && received[i].dueMs < arrivedAt[lateKey])
                        {
                            bytes += received[i].bytes.size();
                            ++messages;
                        }
                    between = " (key " + juce::String (lateKey) + ", played at " +
                              juce::String (playedAt[lateKey] - start, 0) + " ms into the scroll, behind " +
                              juce::String ((int) messages) + " messages, " + juce::String ((int) bytes) + " bytes)";
                }
                std::fprintf (stderr, "%s: %d restores, %d notes, %d heard, the latest %.0f ms; one restore %.0f ms\n",
                              name.toRawUTF8(), (int) restoredAt.size(), (int) playedAt.size(), (int) arrivedAt.size(),
                              mostLate, oneRestoreMs);
                check (arrivedAt.size() == playedAt.size(), name + ": " + juce::String ((int) arrivedAt.size()) +
                                                                " of the " + juce::String ((int) playedAt.size()) +
                                                                " notes reached the instrument");
                check (mostLate <= oneRestoreMs + 500.0, name + ": a note came " + juce::String (mostLate, 0) +
                                                             " ms late" + between + ", where one preset takes " +
                                                             juce::String (oneRestoreMs, 0) +
                                                             " ms of cable (allowed: that and 500 ms)");

                // A note meets the program of the preset restored before it, or of a later one.
                std::set<juce::String> distinct (programOf.begin(), programOf.end());
                check (distinct.size() == (size_t) sessionCount, name + ": the presets' programs on channel 16 differ");
                juce::StringArray wrongNotes;
                std::set<int> seen;
                const auto model = rig.model();
                for (const auto& note : model.notes())
                {
                    if (note.channel != noteChannel || note.order <= fedBefore || ! restoresBefore.count (note.key) ||
                        ! seen.insert (note.key).second || restoresBefore[note.key] == 0)
                        continue;
                    const auto r = restoresBefore[note.key];
                    std::set<juce::String> allowed;
                    for (size_t i = r - 1; i < restoredAt.size() && restoredAt[i].first <= arrivedAt[note.key]; ++i)
                        allowed.insert (programOf[(size_t) restoredAt[i].second]);
                    const auto met = note.met.count ("program") ? juce::String (note.met.at ("program")) : "nothing";
                    if (! allowed.count (met))
                        wrongNotes.add ("key " + juce::String (note.key) + " after preset " +
                                        juce::String (restoredAt[r - 1].second) + " (program " +
                                        programOf[(size_t) restoredAt[r - 1].second] + ") met " + met);
                }
                check (wrongNotes.isEmpty(), name + ": " + juce::String (wrongNotes.size()) +
                                                 " notes met a program the preset before them had replaced: " +
                                                 wrongNotes.joinIntoString ("; ").substring (0, 600));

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
                                            ": the instrument ends elsewhere than a lone restore of the last preset "
                                            "and the host's rows after it leave it (" +
                                            juce::String (wrong.size()) + " keys): " + firstFew.joinIntoString ("; "));
                if (HostScenario::tracing())
                    HostScenario::traceChannel (rig, 0, from, name);
                HostScenario::finish (plugin, editor);
                rig.settle();
            }
}

// Pedals and switches lifted and pressed by turns: the notes must keep their time.
const HostScenario::Registration pedalsScrolled ("presets_of_pedals_and_programs_scrolled_while_the_host_plays",
                                                 [] (HostedInstrument& rig)
                                                 {
                                                     mixedPresetsScrolledWhileTheHostPlays (
                                                         rig,
                                                         { Mix { "programs and pedals", true, true, false },
                                                           Mix { "pedals", false, true, false } },
                                                         { End::hostsNumbers });
                                                 });
// Presets of other (N)RPN numbers and data, the host's own numbers and data right after the last.
const HostScenario::Registration nrpnsScrolled ("presets_of_nrpns_and_programs_scrolled_then_the_hosts_own_numbers",
                                                [] (HostedInstrument& rig)
                                                {
                                                    mixedPresetsScrolledWhileTheHostPlays (
                                                        rig,
                                                        { Mix { "programs and (N)RPNs", true, false, true },
                                                          Mix { "(N)RPNs", false, false, true } },
                                                        { End::hostsNumbers });
                                                });
// Channel-mode controllers (sound and notes off, reset, local, mono and poly) on the other
// channels: the notes on channel 16 keep their time and meet their presets' programs.
const HostScenario::Registration
    channelModeScrolled ("presets_of_channel_mode_controllers_and_programs_scrolled_while_the_host_plays",
                         [] (HostedInstrument& rig)
                         {
                             mixedPresetsScrolledWhileTheHostPlays (
                                 rig,
                                 { Mix { "programs and channel-mode controllers", true, false, false, true },
                                   Mix { "programs, pedals and channel-mode controllers", true, true, false, true } },
                                 { End::hostsNumbers });
                         });
const HostScenario::Registration mixedScrolledThenRemoved (
    "presets_of_programs_pedals_and_nrpns_scrolled_then_removed",
    [] (HostedInstrument& rig)
    {
        mixedPresetsScrolledWhileTheHostPlays (rig, { Mix { "programs, pedals and (N)RPNs", true, true, true } },
                                               { End::removedOnMessage, End::removedOnWorker });
    });
} // namespace

namespace
{
using HostScenario::check;
using HostScenario::rowOf;
using HostScenario::setRow;

// -- 3. Choices on the panel once a scroll of presets has reached the instrument ----------------

/** The host scrolls six presets of other programs on every channel, one every 5 ms for a second
    while its notes play on channel 16 (window open or closed). Once the last has reached the
    instrument and the two seconds after it have passed, the player chooses on the panel, a
    millisecond apart, program 120 of bank 0 on channels 2, 14 and 16 (and, with again, once more
    a moment later on other programs: 121, 122, 123) while the notes play on. Each choice reaches
    the channel's Program Bank and Program No. rows, and no program goes back to the instrument. */
void panelChoicesOnceAScrollOfPresetsHasArrived (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsSetBy (rig, 6,
                                                       [] (juce::AudioPluginInstance& author, int k)
                                                       {
                                                           for (int ch = 0; ch < 16; ++ch)
                                                               setRow (author, HostScenario::programNumberRow (ch),
                                                                       (10 + k * 7 + ch) % 100);
                                                       });
    if (sessions.size() != 6)
        return;
    struct Case
    {
        bool windowOpen, again;
    };
    for (const Case c : { Case { true, false }, Case { false, false }, Case { true, true } })
    {
        const juce::String name =
            juce::String ("window ") + (c.windowOpen ? "open" : "closed") + (c.again ? ", chosen twice" : "");
        if (HostScenario::skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        HostScenario::restore (*plugin, sessions[0]);
        rig.play (*plugin, 200.0);
        rig.settle (plugin.get());
        int block = 0;
        const auto playBlock = [&]
        {
            juce::MidiBuffer midi;
            if (block % 10 == 0)
                HostScenario::addShortNote (midi, 15, 40 + (block / 10) % 40, 90, 0, 240);
            rig.processBlock (*plugin, midi, 480);
            ++block;
            HostedInstrument::runMessages (0);
            rig.advance (5.0, 1.0);
        };
        // Restores 5 ms apart for a second, the last of session 5 (203 % 6).
        for (int n = 1; n <= 203; ++n)
        {
            HostScenario::restore (*plugin, sessions[(size_t) (n % 6)]);
            if (n < 203)
                playBlock();
        }
        check (rig.settle (plugin.get()), name + ": the scroll comes to rest");
        HostedInstrument::passRealTime (2100);
        for (int i = 0; i < 40; ++i)
            playBlock();
        const auto fromChoice = rig.instrument().receivedCount();
        const int channels[] = { 1, 13, 15 };
        juce::StringArray wrong;
        for (int round = 0; round < (c.again ? 2 : 1); ++round)
        {
            for (int i = 0; i < 3; ++i)
            {
                rig.instrument().chooseOnPanel (channels[i], 0, 120 + round * (i + 1));
                rig.advance (1.0);
            }
            for (int i = 0; i < 100; ++i)
                playBlock();
        }
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        HostScenario::blocksOf (rig, { plugin.get() }, 20);
        for (int i = 0; i < 3; ++i)
        {
            const int ch = channels[i], want = c.again ? 120 + (i + 1) : 120;
            const auto sent = HostScenario::programsSentTo (rig, ch, fromChoice, true);
            const int row = HostScenario::rowValue (*plugin, HostScenario::programNumberRow (ch));
            const int bank = HostScenario::rowValue (*plugin, HostScenario::programBankRow (ch), 63);
            if (! sent.isEmpty() || row != want || bank != 0)
                wrong.add ("channel " + juce::String (ch + 1) + ": sent " +
                           (sent.isEmpty() ? juce::String ("no program") : sent.joinIntoString (", ")) +
                           " (wanted none), its Program Bank/No. rows show " + juce::String (bank) + "/" +
                           juce::String (row) + " (wanted 0/" + juce::String (want) + ")");
        }
        check (wrong.isEmpty(), name + ": after the player's choices " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

const HostScenario::Registration panelChoiceAfterScroll ("panel_choices_once_a_scroll_of_presets_has_arrived",
                                                         panelChoicesOnceAScrollOfPresetsHasArrived);
} // namespace

namespace
{
using HostScenario::check;
using HostScenario::rowOf;
using HostScenario::setRow;

// -- 4. A track removed right after a restore, before the host's loop has run --------------------

/** A track (window open or closed) plays a held note and a sustain pedal, then the host restores
    a session into it on its message thread and removes it at once, before its message loop has
    run again (on the message thread, or a worker of its own), while the
    instrument floods the input (controllers, programs, its own system exclusive) or sends system
    exclusive longer than the plug-in assembles, in pieces. Eight times a case. Nothing crashes or
    hangs: each removal comes back within the removal limit; once the track is gone the
    instrument holds no note and no pedal of it; and a new track then still reaches the
    instrument with a row. */
void removedRightAfterARestore (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsSetBy (rig, 2,
                                                       [] (juce::AudioPluginInstance& author, int k)
                                                       {
                                                           for (int ch = 0; ch < 16; ++ch)
                                                               setRow (author, HostScenario::programNumberRow (ch),
                                                                       (30 + k * 9 + ch) % 100);
                                                           setRow (author, rowOf (0, 99), 1);
                                                           setRow (author, rowOf (0, 98), 8 + 30 * k);
                                                           setRow (author, rowOf (0, 6), 40 + k);
                                                       });
    if (sessions.size() != 2)
        return;
    struct Case
    {
        const char* name;
        bool removeOnWorker, windowOpen, longSysex;
    };
    const Case cases[] = {
        { "removed on the message thread, window open, flood", false, true, false },
        { "removed on the message thread, window closed, long dumps", false, false, true },
        { "removed on a worker, window closed, flood", true, false, false },
        { "removed on a worker, window open, long dumps", true, true, true },
        { "removed on a worker, window open, flood", true, true, false },
    };
    using F = HostScenario::FloodMessage;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (HostScenario::skipped (name))
            continue;
        for (int round = 0; round < 8; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
            if (plugin == nullptr)
                return;
            juce::MidiBuffer midi;
            const juce::uint8 on[] { 0x92, 60, 100 }, pedal[] { 0xB2, 64, 127 };
            midi.addEvent (on, 3, 0);
            midi.addEvent (pedal, 3, 1);
            rig.processBlock (*plugin, midi);
            rig.play (*plugin, 50.0);

            std::unique_ptr<HostScenario::InstrumentFlood> flood;
            std::atomic<bool> stopDumps { false };
            std::thread dumps;
            if (c.longSysex)
                dumps = std::thread (
                    [&]
                    {
                        std::vector<juce::uint8> dump { 0xF0, 0x7D };
                        for (int i = 0; i < 9000; ++i)
                            dump.push_back ((juce::uint8) ((i * 3) & 0x7F));
                        dump.push_back (0xF7);
                        while (! stopDumps.load())
                        {
                            rig.instrument().injectSplit (dump, { 100, 2000, 5000, 8000 });
                            std::this_thread::sleep_for (std::chrono::milliseconds (2));
                        }
                    });
            else
                flood = std::make_unique<HostScenario::InstrumentFlood> (
                    rig, 31 + round,
                    std::vector<F> { F::controller, F::program, F::bankLsb, F::instrumentSysex, F::noteOn, F::noteOff,
                                     F::nrpnLsb, F::dataEntry });
            rig.processBlock (*plugin);
            // JUCE's hosting takes state calls on the message thread only (its VST3 hosting locks
            // it for them, its LV2 hosting asserts): a host restores there.
            HostScenario::restore (*plugin, sessions[(size_t) (round % 2)]);

            const double start = juce::Time::getMillisecondCounterHiRes();
            double took = 0.0;
            if (! c.removeOnWorker)
            {
                HostScenario::finish (plugin, editor);
                took = juce::Time::getMillisecondCounterHiRes() - start;
            }
            else
            {
                if (editor != nullptr)
                    HostedInstrument::closeEditor (*plugin, std::move (editor));
                const bool releaseHere = rig.format() == "VST3";
                if (releaseHere)
                    plugin->releaseResources();
                std::atomic<bool> done { false };
                std::thread remover (
                    [&]
                    {
                        if (! releaseHere)
                            plugin->releaseResources();
                        plugin.reset();
                        done = true;
                    });
                while (! done.load())
                {
                    HostedInstrument::runMessages (1);
                    if (juce::Time::getMillisecondCounterHiRes() - start > 20000.0)
                    {
                        std::fprintf (stderr, "FAILED: %s: a removal has not come back in 20 s\n", name.toRawUTF8());
                        std::fflush (stderr);
                        std::_Exit (1);
                    }
                }
                remover.join();
                took = juce::Time::getMillisecondCounterHiRes() - start;
            }
            if (flood != nullptr)
                flood->stop();
            stopDumps = true;
            if (dumps.joinable())
                dumps.join();
            HostedInstrument::runMessages (20);
            rig.settle();
            check (took < HostScenario::removalLimitMs,
                   name + ", round " + juce::String (round) + ": the removal took " + juce::String (took, 0) +
                       " ms (at most " + juce::String (HostScenario::removalLimitMs, 0) + ")");
            const auto held = HostedInstrument::heldText (rig.model());
            check (held.isEmpty(),
                   name + ", round " + juce::String (round) + ": once the track is gone the instrument holds " + held);
        }
        // A new track still reaches the instrument.
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, false);
        if (plugin == nullptr)
            return;
        const auto from = rig.instrument().receivedCount();
        setRow (*plugin, rowOf (4, 74), 91);
        rig.play (*plugin, 200.0);
        rig.settle (plugin.get());
        const auto traffic = HostScenario::channelTraffic (rig, 4, from);
        check (traffic.containsIgnoreCase ("b4 4a 5b"),
               name + ": a new track's brightness 91 on channel 5 reached the instrument as " +
                   (traffic.isEmpty() ? juce::String ("nothing") : traffic) + " (wanted b4 4a 5b)");
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

const HostScenario::Registration
    removedAfterRestore ("a_track_removed_right_after_a_restore_under_the_instruments_traffic",
                         removedRightAfterARestore);
} // namespace

namespace
{
using HostScenario::check;
using HostScenario::rowOf;
using HostScenario::setRow;

// -- 5. The open editor's page follows the panel's program ---------------------------------------

/** What the X server shows of the host's window with the plug-in's editor in it. */
juce::Image windowPixels (juce::AudioProcessorEditor& editor)
{
    if (auto* peer = editor.getPeer())
        return juce::createSnapshotOfNativeWindow (peer->getNativeHandle());
    return {};
}

/** How many pixels two pictures of the same size differ in within channel 1's mixer strip (the
    editor at its first-start size: the strip's column, its program display at the top down to
    its category at the foot); -1 when the sizes differ. Channel 1 plays no note, so its level
    meter stands still. */
int pixelsDiffering (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return -1;
    int n = 0;
    for (int y = 60; y < juce::jmin (a.getHeight(), 712); ++y)
        for (int x = 25; x < juce::jmin (a.getWidth(), 87); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++n;
    return n;
}

void savePicture (const juce::Image& image, const juce::String& name)
{
    if (! HostScenario::tracing() || ! image.isValid())
        return;
    juce::File file (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".png"));
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::fprintf (stderr, "picture: %s\n", file.getFullPathName().toRawUTF8());
}

/** With the editor open on the page it opens with (the MIXER), channel 1's program is chosen:
    by the host's row, or by the player on the panel (the host's row on another program before).
    Within a second of real time channel 1's strip (the program's number, name, insert and aux FX
    chains and category) shows what a window opened afresh on that program shows, whoever chose
    it, with notes playing on channel 16 or silent; nothing goes back to the instrument for the
    player's choice. */
void theOpenEditorFollowsTheChosenProgram (HostedInstrument& rig, bool compareRoads)
{
    juce::Image byTheHost;
    for (const bool notes : { false, true })
        for (const bool onPanel : { false, true })
        {
            const juce::String name = juce::String (onPanel ? "chosen on the panel" : "chosen by the host's row") +
                                      (notes ? ", notes playing" : ", silent");
            if (HostScenario::skipped (name))
                continue;
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, true);
            if (plugin == nullptr || editor == nullptr)
                return;
            int block = 0;
            const auto blocks = [&] (int count)
            {
                for (int i = 0; i < count; ++i)
                {
                    juce::MidiBuffer midi;
                    if (notes && block % 10 == 0)
                        HostScenario::addShortNote (midi, 15, 60, 90, 0, 240);
                    rig.processBlock (*plugin, midi, 480);
                    ++block;
                    HostedInstrument::runMessages (1);
                    rig.advance (10.0);
                }
            };
            // Past the two seconds of held clock in which the instrument's program change of the
            // number just sent is taken for its answer.
            const auto steady = [&]
            {
                blocks (230);
                rig.settle (plugin.get());
                HostedInstrument::passRealTime (400);
                HostedInstrument::drainMessageQueue();
                return windowPixels (*editor);
            };
            const auto before = steady();
            if (onPanel)
            {
                setRow (*plugin, HostScenario::programNumberRow (0), 55);
                steady();
            }
            const auto from = rig.instrument().receivedCount();
            if (onPanel)
                rig.instrument().chooseOnPanel (0, 0, 40);
            else
                setRow (*plugin, HostScenario::programNumberRow (0), 40);
            blocks (5);
            const double chosenAt = juce::Time::getMillisecondCounterHiRes();
            juce::Image shown;
            while (juce::Time::getMillisecondCounterHiRes() - chosenAt < 1000.0)
            {
                blocks (1);
                HostedInstrument::drainMessageQueue();
            }
            shown = windowPixels (*editor);
            const auto row = HostScenario::rowValue (*plugin, HostScenario::programNumberRow (0));
            const auto sent = HostScenario::programsSentTo (rig, 0, from, true);
            // The window closed and opened again on channel 1's program 40: a page built afresh.
            HostedInstrument::closeEditor (*plugin, std::move (editor));
            blocks (20);
            editor = HostedInstrument::openEditor (*plugin);
            if (editor == nullptr)
                return;
            const auto afresh = steady();
            const auto tag = juce::String (onPanel ? "panel" : "host") + (notes ? "-notes" : "-silent");
            savePicture (before, "veltmore-before-" + tag);
            savePicture (shown, "veltmore-chosen-40-" + tag);
            savePicture (afresh, "veltmore-reopened-40-" + tag);
            if (compareRoads)
            {
                // The same program on the same instrument, whoever chose it.
                if (! onPanel)
                    byTheHost = afresh;
                else
                    check (pixelsDiffering (byTheHost, afresh) == 0,
                           name + ": channel 1's mixer strip on program 40 differs in " +
                               juce::String (pixelsDiffering (byTheHost, afresh)) +
                               " pixels from the strip the host's choice of 40 left (wanted 0; with "
                               "VELTMORE_ATTACK_TRACE=1 the pictures veltmore-reopened-40-host-* and -panel-* are "
                               "saved)");
                HostScenario::finish (plugin, editor);
                rig.settle();
                continue;
            }
            const int differing = pixelsDiffering (shown, afresh);
            check (differing == 0 && row == 40,
                   name +
                       ": a second after program 40 was chosen, channel 1's mixer strip differs from what a window "
                       "opened afresh on it shows in " +
                       juce::String (differing) + " pixels (wanted 0; it differs from the strip before the choice in " +
                       juce::String (pixelsDiffering (before, shown)) +
                       "; with VELTMORE_ATTACK_TRACE=1 the pictures are saved); channel 1's row shows " +
                       juce::String (row) + " (wanted 40)");
            if (onPanel)
                check (sent.isEmpty(),
                       name + ": for the player's 40 the instrument was sent " + sent.joinIntoString (", "));
            HostScenario::finish (plugin, editor);
            rig.settle();
        }
}

const HostScenario::Registration openEditorFollows ("the_open_editor_follows_the_chosen_program",
                                                    [] (HostedInstrument& rig)
                                                    { theOpenEditorFollowsTheChosenProgram (rig, false); });
// The strip a program chosen on the panel leaves against the one the host's choice of it leaves
// (in a first start's data folder the host's 40 shows the name and FX chains the strips start
// with; the panel's 40 shows a blank name, no insert or aux FX chain and no category).
const HostScenario::Registration programAlikeOnTheMixer ("a_program_shows_alike_on_the_mixer_whoever_chose_it",
                                                         [] (HostedInstrument& rig)
                                                         { theOpenEditorFollowsTheChosenProgram (rig, true); });
} // namespace
