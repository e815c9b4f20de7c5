// Cases tried from outside through the built bundles, as a user meets them: programs set on six
// channels by three roads in a seeded order (the host's rows, its own MIDI program changes on LV2,
// and the player on the instrument's panel), by one track or two, while another track's system
// exclusive makes them wait, the device is pulled and comes back, and the instrument answers every
// program it gets, fast or slow; the host's program changes waiting behind its dumps across the
// player's choices; 14-bit data on every channel in every block, half of the channels with a pair
// selected and switching between two parameters, half with no pair at all, beside notes and the
// host's bank and program changes; one key struck by three tracks on one output as they leave, by
// turns behind dumps, under a pedal and across a pulled output; bursts of restores and arrangement
// choices between sessions in program mode and in multi mode; and sessions saved after every block
// while the instrument floods every kind of message but programs, the window turning.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::isMakersProgram;
using HostScenario::letTheDevicesBeLookedAt;
using HostScenario::programNumberRow;
using HostScenario::programNumbersSentTo;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::setRow;
using HostScenario::skipped;
using HostScenario::traceChannel;
using HostScenario::tracing;

// -- 1. Three roads choose programs while answers come fast or slow ------------------------------

/** Track A (window open or closed) and track B on one output; the instrument answers every program
    it gets (the maker's message and the host's program changes alike) after 5 ms or 1.3 s. In a
    seeded order, 40 steps a few blocks apart choose a program on one of channels 1-6: A's host
    sets the channel's Program No. row, or (LV2) plays bank select 0 and a program change in A's
    MIDI, or the player chooses a program on the panel; now and then B's host sends 300-900 ms of
    system exclusive, so that what A sends waits; in some cases the device is pulled for nine steps
    (only rows then) and comes back, in two B's host takes half of the rows' and MIDI's steps (the
    setting track's row then shows a row's program; a panel choice shows in both tracks' rows). Each
    step's number is its own. Then: the instrument got no program for a channel the host did not
    send it (no panel choice went back), and those the host sent in the host's order; a channel
    whose last step was a row plays that program and the row shows it; one whose last step was the
    panel's shows it in the row, and nothing went to the channel after the choice; one whose last
    step was the host's MIDI got that program change last. At rest nothing more goes out. */
void threeRoadsChooseProgramsWhileAnswersComeFastOrSlow (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen;
        double answerMs;
        int seed;
        bool pulled, bothChoose;
    };
    const std::vector<Case> cases {
        { "window open, answers after 5 ms", true, 5.0, 1701, false, false },
        { "window closed, answers after 1.3 s", false, 1300.0, 1702, false, false },
        { "window open, answers after 1.3 s", true, 1300.0, 1703, false, false },
        { "window closed, answers after 5 ms", false, 5.0, 1704, false, false },
        { "window open, answers after 1.3 s, the device pulled and back", true, 1300.0, 1705, true, false },
        { "window closed, answers after 5 ms, the device pulled and back", false, 5.0, 1706, true, false },
        { "both tracks choose, answers after 1.3 s", true, 1300.0, 1707, false, true },
        { "both tracks choose, answers after 5 ms, the device pulled and back", false, 5.0, 1708, true, true },
    };
    int plugIns = 0;
    const auto answerMs = HostScenario::answerProgramChangesInTheirBank (rig);
    const bool midiRoad = rig.format() == "LV2"; // a VST3 host carries no program change as an event
    int caseIndex = -1;
    for (const auto& c : cases)
    {
        ++caseIndex;
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (a == nullptr)
            return;
        auto b = HostScenario::anotherTrack (rig);
        if (b == nullptr)
            return;
        rig.settle (a.get());
        rig.instrument().answerProgramsAfter (c.answerMs);
        answerMs->store (c.answerMs);
        const auto from = rig.instrument().receivedCount();
        juce::Random random (c.seed);
        enum Road
        {
            row,
            midi,
            panel
        };
        struct Step
        {
            Road road;
            int number;
            bool byB;
            size_t heardBefore; // how many messages the instrument had heard when the step came
        };
        std::map<int, std::vector<Step>> steps; // channel -> its steps in order
        juce::StringArray log;
        bool gone = false;
        for (int k = 0; k < 40; ++k)
        {
            if (c.pulled && (k == 14 || k == 23))
            {
                gone = k == 14;
                if (gone)
                    rig.instrument().unplug();
                else
                    rig.instrument().plugIn ("-17-" + juce::String (++plugIns));
                letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
                log.add (gone ? "pulled" : "back");
            }
            const int channel = random.nextInt (6);
            const int number = 3 + (caseIndex % 2) * 60 + k; // each step's own
            auto road = (Road) random.nextInt (3);
            if ((road == midi && ! midiRoad) ||
                (gone && road != row)) // no panel while gone; the host's MIDI then is lost
                road = row;
            const bool byB = c.bothChoose && road != panel && random.nextBool();
            steps[channel].push_back ({ road, number, byB, rig.instrument().receivedCount() });
            log.add (juce::String (k) + ": ch" + juce::String (channel + 1) + " " + (byB ? "B " : "") +
                     (road == row    ? "row"
                      : road == midi ? "midi"
                                     : "panel") +
                     " " + juce::String (number) + " at " + juce::String (rig.now(), 0) +
                     (c.bothChoose ? " (B's row " + juce::String (rowValue (*b, programNumberRow (channel))) + ")"
                                   : juce::String()));
            juce::MidiBuffer midiA;
            if (road == row)
                setRow (byB ? *b : *a, programNumberRow (channel), number);
            else if (road == midi)
            {
                const Bytes bank0 { (juce::uint8) (0xB0 | channel), 0, 0 },
                    bank32 { (juce::uint8) (0xB0 | channel), 32, 0 },
                    pc { (juce::uint8) (0xC0 | channel), (juce::uint8) number };
                midiA.addEvent (bank0.data(), 3, 10);
                midiA.addEvent (bank32.data(), 3, 11);
                midiA.addEvent (pc.data(), 2, 12);
            }
            else
                rig.instrument().chooseOnPanel (channel, 0, number);
            rig.processBlock (*a, byB ? juce::MidiBuffer() : midiA);
            auto midiB = random.nextInt (5) == 0 ? HostScenario::dumpsFor (300.0 + 100.0 * random.nextInt (7))
                                                 : juce::MidiBuffer();
            if (byB)
                midiB.addEvents (midiA, 0, -1, 0);
            rig.processBlock (*b, midiB);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
            blocksOf (rig, { a.get(), b.get() }, 2 + random.nextInt (12));
        }
        blocksOf (rig, { a.get(), b.get() }, 400);
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { a.get(), b.get() }, 100);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        juce::StringArray wrong;
        for (const auto& [channel, list] : steps)
        {
            const auto sent = programNumbersSentTo (rig, channel, from);
            juce::StringArray sentText;
            for (const auto& s : sent)
                sentText.add (juce::String (s.first));
            // What the host sent the channel, in its order; the instrument's must be a part of it.
            std::vector<int> hostSent;
            for (const auto& s : list)
                if (s.road != panel)
                    hostSent.push_back (s.number);
            size_t at = 0;
            for (const auto& s : sent)
            {
                const auto found = std::find (hostSent.begin() + (long) at, hostSent.end(), s.first);
                if (found == hostSent.end())
                {
                    const bool everHost = std::find (hostSent.begin(), hostSent.end(), s.first) != hostSent.end();
                    wrong.add ("channel " + juce::String (channel + 1) + " got " + juce::String (s.first) +
                               (everHost ? " out of the host's order" : ", which the host never sent it") + " (got " +
                               sentText.joinIntoString (", ") + ")");
                    break;
                }
                at = (size_t) (found - hostSent.begin()) + 1;
            }
            const auto& last = list.back();
            const int r = rowValue (last.byB ? *b : *a, programNumberRow (channel));
            const int rB = rowValue (*b, programNumberRow (channel));
            if (last.road == row)
            {
                if (! HostScenario::plays (rig, channel, last.number))
                    wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                               ", the host's last row " + juce::String (last.number));
                if (r != last.number)
                    wrong.add ("channel " + juce::String (channel + 1) + "'s row shows " + juce::String (r) +
                               ", the host's last " + juce::String (last.number));
            }
            else if (last.road == panel)
            {
                // The host's own program changes still waiting pass through as played; its rows'
                // programs give way to the player's choice.
                std::vector<int> midiSent;
                for (const auto& s : list)
                    if (s.road == midi)
                        midiSent.push_back (s.number);
                juce::StringArray t;
                bool midiAfter = false;
                for (const auto& s : programNumbersSentTo (rig, channel, last.heardBefore))
                    if (std::find (midiSent.begin(), midiSent.end(), s.first) != midiSent.end())
                        midiAfter = true;
                    else
                        t.add (juce::String (s.first) + " at " + juce::String (s.second, 0));
                if (! t.isEmpty())
                    wrong.add ("channel " + juce::String (channel + 1) + " was sent " + t.joinIntoString (", ") +
                               " after the player's last choice " + juce::String (last.number));
                if (! midiAfter && r != last.number)
                    wrong.add ("channel " + juce::String (channel + 1) + "'s row shows " + juce::String (r) +
                               ", the player's last choice " + juce::String (last.number));
                if (c.bothChoose && ! midiAfter && rB != last.number)
                    wrong.add ("B's channel " + juce::String (channel + 1) + " row shows " + juce::String (rB) +
                               ", the player's last choice " + juce::String (last.number));
            }
            else if (sent.empty() || sent.back().first != last.number)
                wrong.add ("channel " + juce::String (channel + 1) + " got " + sentText.joinIntoString (", ") +
                           ", the host's last program change " + juce::String (last.number));
            traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1));
        }
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { a.get(), b.get() }, 200);
        if (const auto more = rig.instrument().receivedCount() - quietFrom; more > 0)
            wrong.add ("at rest the instrument still heard " + juce::String ((int) more) + " messages");
        if (tracing())
            std::fprintf (stderr, "%s steps: %s\n", name.toRawUTF8(), log.joinIntoString ("; ").toRawUTF8());
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        answerMs->store (-1.0);
        HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.settle();
    }
}

// -- 2. Paired and lone 14-bit data on every channel beside programs and notes --------------------

/** One track (window open or closed). In every block of 128 samples for 4 s of held clock, on
    channels 1-8 the host selects NRPN 1/2 and NRPN 3/4 in turns (an even high half for 1/2, an odd
    one for 3/4) and sets data entry 6 and 38; on channels 9-16, whose numbers it never sets, it
    sets data entry 6 and 38 alone. Every 8th block it plays a short note on one channel, every
    25th block it sets one channel's program: by the Program No. row, or (LV2, every other time) by
    bank select and a program change in its MIDI. Then quiet. Every note arrives, under 0.5 s after
    the host played it; every data value of channels 1-8 went with the numbers the host set it with;
    each parameter ends on the host's last 14-bit value (channels 1-8: both NRPNs; 9-16: the value
    with no pair selected); each channel plays its last program; the last message reaches the
    instrument within 1.5 s of the host's last block (the queue stays short). */
void pairedAndLoneFourteenBitDataBesideProgramsAndNotes (HostedInstrument& rig)
{
    const bool midiRoad = rig.format() == "LV2";
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        const int shift = windowOpen ? 0 : 2; // each case's values its own (even)
        const auto low = [] (int high) { return (high * 5 + 3) % 128; };
        std::map<int, std::vector<double>> madeAt; // channel * 128 + key -> times the host played it
        std::vector<int> last12 (16, -1), last34 (16, -1), lastLone (16, -1), lastProgram (16, -1);
        int block = 0, programs = 0;
        const double start = rig.now();
        while (rig.now() - start < 4000.0)
        {
            juce::MidiBuffer midi;
            const bool first = block % 2 == 0;
            for (int channel = 0; channel < 16; ++channel)
            {
                int high = (10 + shift + block * 2 + channel * 6) % 128;
                if (channel < 8)
                {
                    high += first ? 0 : 1;
                    setRow (*plugin, rowOf (channel, 99), first ? 1 : 3);
                    setRow (*plugin, rowOf (channel, 98), first ? 2 : 4);
                    (first ? last12 : last34)[(size_t) channel] = high;
                }
                else
                    lastLone[(size_t) channel] = high;
                setRow (*plugin, rowOf (channel, 6), high);
                setRow (*plugin, rowOf (channel, 38), low (high));
            }
            if (block % 25 == 12)
            {
                const int channel = (block / 25 * 5) % 16, number = 20 + (block / 25) % 100;
                if (midiRoad && programs % 2 == 1)
                {
                    const Bytes bank0 { (juce::uint8) (0xB0 | channel), 0, 0 },
                        bank32 { (juce::uint8) (0xB0 | channel), 32, 0 },
                        pc { (juce::uint8) (0xC0 | channel), (juce::uint8) number };
                    midi.addEvent (bank0.data(), 3, 40);
                    midi.addEvent (bank32.data(), 3, 41);
                    midi.addEvent (pc.data(), 2, 42);
                }
                else
                    setRow (*plugin, programNumberRow (channel), number);
                lastProgram[(size_t) channel] = number;
                ++programs;
            }
            if (block % 8 == 3)
            {
                const int channel = (block / 8 * 3) % 16;
                const auto key = (juce::uint8) (36 + (block / 8) % 48);
                const Bytes on { (juce::uint8) (0x90 | channel), key, 90 },
                    off { (juce::uint8) (0x80 | channel), key, 0 };
                midi.addEvent (on.data(), 3, 60);
                midi.addEvent (off.data(), 3, 110);
                madeAt[channel * 128 + key].push_back (rig.now());
            }
            rig.processBlock (*plugin, midi, 128);
            HostedInstrument::runMessages (0);
            rig.advance (128.0 / 48.0);
            ++block;
        }
        const double lastBlockAt = rig.now();
        blocksOf (rig, { plugin.get() }, 300);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        const auto all = rig.instrument().received();
        std::map<int, size_t> heardOf;
        double worst = 0.0, lastAt = 0.0;
        int misplaced = 0;
        juce::String firstMisplaced;
        std::vector<int> n99 (16, -1), n98 (16, -1);
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            lastAt = std::max (lastAt, all[i].dueMs);
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0)
            {
                const int id = (m[0] & 15) * 128 + m[1];
                auto& times = madeAt[id];
                const size_t n = heardOf[id]++;
                if (n < times.size())
                    worst = std::max (worst, all[i].dueMs - times[n]);
            }
            if (m.size() == 3 && (m[0] & 0xF0) == 0xB0 && (m[0] & 15) < 8)
            {
                const int channel = m[0] & 15;
                if (m[1] == 99)
                    n99[(size_t) channel] = m[2];
                else if (m[1] == 98)
                    n98[(size_t) channel] = m[2];
                else if (m[1] == 6)
                {
                    const bool to12 = n99[(size_t) channel] == 1 && n98[(size_t) channel] == 2,
                               to34 = n99[(size_t) channel] == 3 && n98[(size_t) channel] == 4;
                    if ((m[2] % 2 == 0 && ! to12) || (m[2] % 2 == 1 && ! to34))
                        if (++misplaced == 1)
                            firstMisplaced = "channel " + juce::String (channel + 1) + " data " + juce::String (m[2]) +
                                             " with numbers " + juce::String (n99[(size_t) channel]) + "/" +
                                             juce::String (n98[(size_t) channel]) + " at " +
                                             juce::String (all[i].dueMs, 0);
                }
            }
        }
        int notesHeard = 0, notesMade = 0;
        for (const auto& [id, times] : madeAt)
        {
            notesMade += (int) times.size();
            notesHeard += (int) heardOf[id];
        }
        if (notesHeard != notesMade)
            wrong.add (juce::String (notesHeard) + " of " + juce::String (notesMade) + " notes arrived");
        if (worst > 500.0)
            wrong.add ("a note arrived " + juce::String (worst, 0) + " ms after the host played it");
        if (misplaced > 0)
            wrong.add (juce::String (misplaced) +
                       " data values went with numbers the host never set them with, first " + firstMisplaced);
        if (lastAt - lastBlockAt > 1500.0)
            wrong.add ("the last message came " + juce::String (lastAt - lastBlockAt, 0) +
                       " ms after the host's last block");
        const auto model = rig.model();
        const auto value = [&model] (int channel, const std::string& key)
        {
            return HostScenario::heldValueOf (model, channel, key + " msb", "-") + "/" +
                   HostScenario::heldValueOf (model, channel, key + " lsb", "-");
        };
        const auto want = [&low] (int high) { return juce::String (high) + "/" + juce::String (low (high)); };
        for (int channel = 0; channel < 16; ++channel)
        {
            const auto ch = "channel " + juce::String (channel + 1);
            if (channel < 8)
            {
                if (const auto got = value (channel, "nrpn 1/2"); got != want (last12[(size_t) channel]))
                    wrong.add (ch + " NRPN 1/2 ends on " + got + ", the host's last " +
                               want (last12[(size_t) channel]));
                if (const auto got = value (channel, "nrpn 3/4"); got != want (last34[(size_t) channel]))
                    wrong.add (ch + " NRPN 3/4 ends on " + got + ", the host's last " +
                               want (last34[(size_t) channel]));
            }
            else if (const auto got = value (channel, "unselected"); got != want (lastLone[(size_t) channel]))
                wrong.add (ch + " data ends on " + got + ", the host's last " + want (lastLone[(size_t) channel]));
            if (lastProgram[(size_t) channel] >= 0 &&
                ! HostScenario::plays (rig, channel, lastProgram[(size_t) channel]))
                wrong.add (ch + " plays " + rig.programsHeld()[channel] + ", the host set " +
                           juce::String (lastProgram[(size_t) channel]));
        }
        if (tracing())
            std::fprintf (stderr, "%s: %d blocks, worst note %.0f ms, last message %.0f ms after the last block\n",
                          name.toRawUTF8(), block, worst, lastAt - lastBlockAt);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        std::unique_ptr<juce::AudioProcessorEditor> none;
        HostScenario::finish (plugin, windowOpen ? editor : none);
        if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
            check (false, name + ": the removal took " + juce::String (took, 0) + " ms");
        rig.settle();
    }
}

// -- 3. One key struck by three tracks as they leave ---------------------------------------------

/** Three tracks on one output (A's window open), each striking key 60 of channel 1 and holding it.
    Case by case: the tracks leave one after another, the last one lets go; B's strike waits behind
    1.5 s of B's own system exclusive when A leaves; A lifts its sustain pedal over a release of its
    own when it leaves; the output is pulled while all three hold the key, A leaves while it is gone
    and B once it is back (what sounded when the device went is let go once it is back, and the two
    that stay strike the key again). While any track that stays holds the key, the instrument
    sounds it; once the last lets go, nothing sounds or is held. Each removal is quick. */
void oneKeyStruckByThreeTracksAsTheyLeave (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool bWaitsBehindDumps, aPedal, pulled;
    };
    const std::vector<Case> cases {
        { "one after another", false, false, false },
        { "B's strike waits behind its dumps", true, false, false },
        { "A's pedal over its own release", false, true, false },
        { "the output pulled, A leaves while it is gone", false, false, true },
        { "B's strike waits when the output is pulled", true, false, true },
    };
    constexpr int channel = 0, key = 60;
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = HostScenario::anotherTrack (rig);
        auto t3 = HostScenario::anotherTrack (rig);
        if (b == nullptr || t3 == nullptr)
            return;
        juce::StringArray wrong;
        const auto sounding = [&rig] { return rig.model().sounding().count (std::make_pair (0, 60)) != 0; };
        const auto noteOn = [] (int sample = 5)
        {
            juce::MidiBuffer midi;
            const Bytes on { (juce::uint8) (0x90 | channel), (juce::uint8) key, 100 };
            midi.addEvent (on.data(), 3, sample);
            return midi;
        };
        const auto noteOff = []
        {
            juce::MidiBuffer midi;
            const Bytes off { (juce::uint8) (0x80 | channel), (juce::uint8) key, 0 };
            midi.addEvent (off.data(), 3, 5);
            return midi;
        };
        const auto removal = [&] (std::unique_ptr<juce::AudioPluginInstance>& track,
                                  std::unique_ptr<juce::AudioProcessorEditor>& editor, const juce::String& which)
        {
            const double t0 = juce::Time::getMillisecondCounterHiRes();
            HostScenario::finish (track, editor);
            if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
                wrong.add (which + "'s removal took " + juce::String (took, 0) + " ms");
        };
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        if (c.aPedal)
        {
            setRow (*a, rowOf (channel, 64), 127);
            blocksOf (rig, { a.get(), b.get(), t3.get() }, 5);
        }
        rig.processBlock (*a, noteOn());
        blocksOf (rig, { a.get(), b.get(), t3.get() }, 5);
        if (c.aPedal)
        {
            // A lets go of its key under its pedal and strikes it again: the pedal holds the first.
            rig.processBlock (*a, noteOff());
            blocksOf (rig, { a.get(), b.get(), t3.get() }, 3);
            rig.processBlock (*a, noteOn());
            blocksOf (rig, { a.get(), b.get(), t3.get() }, 3);
        }
        rig.processBlock (*t3, noteOn());
        blocksOf (rig, { a.get(), b.get(), t3.get() }, 5);
        if (c.bWaitsBehindDumps)
        {
            auto midi = HostScenario::dumpsFor (1500.0);
            midi.addEvents (noteOn (400), 0, -1, 0);
            rig.processBlock (*b, midi);
        }
        else
            rig.processBlock (*b, noteOn());
        blocksOf (rig, { a.get(), b.get(), t3.get() }, 5);
        if (! sounding())
            wrong.add ("the key does not sound once struck");
        if (c.pulled)
        {
            rig.instrument().unplug();
            letTheDevicesBeLookedAt (rig, { a.get(), b.get(), t3.get() });
            removal (a, editorA, "A");
            blocksOf (rig, { b.get(), t3.get() }, 20);
            rig.instrument().plugIn ("-17-" + juce::String (++plugIns));
            letTheDevicesBeLookedAt (rig, { b.get(), t3.get() });
            blocksOf (rig, { b.get(), t3.get() }, 200);
            // What sounded when the device went was let go once it came back; the players strike
            // the key again.
            if (sounding())
                wrong.add ("the key still sounds once the device is back");
            rig.processBlock (*b, noteOn());
            rig.processBlock (*t3, noteOn (30));
            blocksOf (rig, { b.get(), t3.get() }, 5);
        }
        else
        {
            removal (a, editorA, "A");
            blocksOf (rig, { b.get(), t3.get() }, 20);
        }
        if (! rig.advanceUntil ([&] { return sounding(); }, 3000.0))
            wrong.add ("after A left the key does not sound while B and the third track hold it (" +
                       HostedInstrument::heldText (rig.model()) + ")");
        blocksOf (rig, { b.get(), t3.get() }, 200); // what waited drains
        if (! sounding())
            wrong.add (
                "after A left and what waited went out the key does not sound while B and the third track hold it (" +
                HostedInstrument::heldText (rig.model()) + ")");
        removal (b, none, "B");
        blocksOf (rig, { t3.get() }, 100);
        if (! sounding())
            wrong.add ("after B left the key does not sound while the third track holds it (" +
                       HostedInstrument::heldText (rig.model()) + ")");
        rig.processBlock (*t3, noteOff());
        blocksOf (rig, { t3.get() }, 100);
        rig.settle (t3.get());
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("once the last track let go the instrument holds " + held);
        traceChannel (rig, channel, from, name);
        removal (t3, none, "the third track");
        rig.settle();
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("at the end the instrument holds " + held);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 4. Bursts of arrangements of both playing modes ------------------------------------------

/** What the instrument holds that an arrangement sets: the playing mode, the setup (in multi mode:
    one in program mode sends none, and the instrument keeps the one it had) and each channel's
    program. */
juce::String arrangementHeld (HostedInstrument& rig)
{
    const auto model = rig.model();
    const auto global = [&model] (const std::string& key)
    {
        const auto found = model.global().find (key);
        return found == model.global().end() ? juce::String ("none") : juce::String (found->second);
    };
    const auto mode = global ("playing mode");
    return "mode " + mode + (mode == "1" ? juce::String() : ", setup " + global ("setup")) + ", programs " +
           rig.programsHeld().joinIntoString (" | ");
}

/** What the host was told of some rows, in order: the value, the thread it came on and the step
    of the burst it came in (traced when the rows end wrong). */
struct RowHistory final : juce::AudioProcessorParameter::Listener
{
    RowHistory (juce::AudioPluginInstance& p, const juce::Array<int>& rowsToWatch) : plugin (p)
    {
        for (const int r : rowsToWatch)
            if (auto* parameter = HostedInstrument::row (plugin, r))
            {
                rowOfIndex[parameter->getParameterIndex()] = r;
                parameter->addListener (this);
            }
    }
    ~RowHistory() override
    {
        for (const auto& [index, r] : rowOfIndex)
            if (auto* parameter = HostedInstrument::row (plugin, r))
                parameter->removeListener (this);
    }
    void parameterValueChanged (int index, float value) override
    {
        const juce::ScopedLock sl (lock);
        const bool hostThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        told[rowOfIndex[index]].add (juce::String (value, 3) + (hostThread ? " host" : " other") + " @" +
                                     juce::String (step.load()));
    }
    void parameterGestureChanged (int, bool) override {}
    juce::String of (int r)
    {
        const juce::ScopedLock sl (lock);
        const auto& all = told[r];
        return all.joinIntoString (", ", juce::jmax (0, all.size() - 20));
    }
    juce::AudioPluginInstance& plugin;
    std::map<int, int> rowOfIndex;
    std::map<int, juce::StringArray> told;
    juce::CriticalSection lock;
    std::atomic<int> step { -1 };
};

/** Four sessions made by the host's rows, in program mode and multi mode in turns, each with its
    own setup (Multi Program row) and programs on channels 1-4, and two factory arrangements. Each
    alone, restored or chosen and played to rest, leaves the instrument holding its mode, setup and
    programs (in multi mode, its setup), and the Playing Mode row showing that mode. Then, case by
    case, one track (window open or closed) makes a burst ending on one of them: 16 restores 2-6 ms
    apart cycling through the sessions, or 24 choices of the two arrangements with a session in
    multi mode restored in front; the instrument answers programs after 5 ms or not at all. After
    each burst the instrument holds what the last one left alone, the last message came within 1.5 s
    of the burst's end, and the rows show the last one's. */
void burstsOfArrangementsOfBothPlayingModes (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsOfBothPlayingModes (rig);
    if (sessions.size() != 4)
        return;
    const char* arrangements[] = { "EDM", "Rock" };
    struct Case
    {
        const char* name;
        bool windowOpen, restores;
        int last; // 0-3: a session, 4-5: an arrangement
        double answerMs;
    };
    const std::vector<Case> cases {
        { "restores, window open, ending in multi mode", true, true, 3, 5.0 },
        { "restores, window closed, ending in program mode", false, true, 2, SimulatedT4816::neverAnswers },
        { "restores, window closed, ending in multi mode", false, true, 1, 5.0 },
        { "choices after a multi session, window open", true, false, 5, 5.0 },
        { "choices after a multi session, window closed", false, false, 4, SimulatedT4816::neverAnswers },
    };
    const auto apply = [&] (juce::AudioPluginInstance& plugin, int item)
    {
        if (item < 4)
            plugin.setStateInformation (sessions[(size_t) item].getData(), (int) sessions[(size_t) item].getSize());
        else
            plugin.setCurrentProgram (
                HostedInstrument::programIndexNamed (plugin, arrangements[item - 4], item == 4 ? 0 : 2));
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.instrument().answerProgramsAfter (c.answerMs);
        // Each alone: what the instrument then holds, and the rows.
        std::vector<juce::String> alone (6);
        std::vector<std::vector<float>> rowsAlone (6);
        // Rock before EDM: a session names the first arrangement current, and a VST3 wrapper hands
        // no choice of the current one on.
        juce::StringArray wrongAlone;
        for (const int item : { 0, 1, 2, 3, 5, 4 })
        {
            apply (*plugin, item);
            rig.play (*plugin, 400.0);
            rig.settle (plugin.get());
            alone[(size_t) item] = arrangementHeld (rig);
            rowsAlone[(size_t) item] = HostedInstrument::readRows (*plugin, HostedInstrument::arrangementRows());
            // The Playing Mode row shows the mode the instrument plays (0 program mode, 1 multi
            // mode): the burst below is judged by these rows.
            const float modeRow = rowsAlone[(size_t) item][(size_t) HostedInstrument::arrangementRows().indexOf (2305)];
            const auto model = rig.model();
            const auto playing = model.global().find ("playing mode");
            const bool multi = playing != model.global().end() && juce::String (playing->second) == "2";
            if (multi != (modeRow > 0.5f))
                wrongAlone.add ("item " + juce::String (item) + " alone: the instrument plays " +
                                (multi ? "multi" : "program") + " mode, the Playing Mode row shows " +
                                juce::String (modeRow, 3));
            if (tracing())
                std::fprintf (stderr, "%s: %d alone: %s; mode row %.3f\n", name.toRawUTF8(), item,
                              alone[(size_t) item].toRawUTF8(), modeRow);
        }
        juce::StringArray wrong (wrongAlone);
        for (size_t k = 1; k < alone.size(); ++k)
            if (alone[k] == alone[k - 1])
                wrong.add ("items " + juce::String ((int) k - 1) + " and " + juce::String ((int) k) +
                           " leave the instrument alike");
        const auto from = rig.instrument().receivedCount();
        std::unique_ptr<RowHistory> history;
        if (tracing())
            history = std::make_unique<RowHistory> (*plugin, HostedInstrument::arrangementRows());
        juce::Random random (1700 + c.last);
        if (! c.restores)
        {
            apply (*plugin, 1); // a session in multi mode in front
            rig.processBlock (*plugin);
            rig.advance (3.0);
        }
        const int count = c.restores ? 16 : 24;
        for (int n = 0; n < count; ++n)
        {
            const int item = c.restores ? (c.last + 1 + n) % 4 : 4 + (c.last - 4 + 1 + n) % 2; // the last is c.last
            if (history != nullptr)
                history->step = n;
            apply (*plugin, item);
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (0);
            rig.advance (2.0 + random.nextInt (5));
        }
        const double burstEnd = rig.now();
        if (history != nullptr)
            history->step = count;
        blocksOf (rig, { plugin.get() }, 300);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        if (const auto held = arrangementHeld (rig); held != alone[(size_t) c.last])
            wrong.add ("the instrument holds " + held + ", not what the last alone left: " + alone[(size_t) c.last]);
        const auto rowsAfter = HostedInstrument::readRows (*plugin, HostedInstrument::arrangementRows());
        if (const auto d = HostedInstrument::differing (rowsAfter, rowsAlone[(size_t) c.last],
                                                        HostedInstrument::arrangementRows());
            d.isNotEmpty())
            wrong.add ("the rows differ from the last one's: " + d);
        const auto all = rig.instrument().received();
        double lastAt = burstEnd;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].bytes != HostedInstrument::identityRequest())
                lastAt = std::max (lastAt, all[i].dueMs);
        if (lastAt - burstEnd > 1500.0)
            wrong.add ("the last message came " + juce::String (lastAt - burstEnd, 0) + " ms after the burst");
        if (tracing())
            std::fprintf (stderr, "%s: %d messages, the last %.0f ms after the burst\n", name.toRawUTF8(),
                          (int) (all.size() - from), lastAt - burstEnd);
        traceChannel (rig, 0, from, name + ", channel 1");
        if (history != nullptr && ! wrong.isEmpty())
            for (int channel = 0; channel < 16; ++channel)
            {
                const auto sent = programNumbersSentTo (rig, channel, from);
                juce::String text;
                for (size_t i = sent.size() > 4 ? sent.size() - 4 : 0; i < sent.size(); ++i)
                    text << " " << sent[i].first << " at " << juce::String (sent[i].second, 1);
                std::fprintf (stderr, "channel %d's last programs:%s\n", channel + 1, text.toRawUTF8());
            }
        if (history != nullptr)
        {
            const auto rows = HostedInstrument::arrangementRows();
            std::vector<int> off;
            for (int i = 0; i < rows.size(); ++i)
                if (std::abs (rowsAfter[(size_t) i] - rowsAlone[(size_t) c.last][(size_t) i]) > 1.0e-6f)
                    off.push_back (i);
            for (const int i : off)
                std::fprintf (stderr, "row %d holds %.3f, the last alone %.3f; told: %s\n", rows[i],
                              rowsAfter[(size_t) i], rowsAlone[(size_t) c.last][(size_t) i],
                              history->of (rows[i]).toRawUTF8());
            if (! off.empty())
            {
                // Channels 1 and 2's program halves and the playing mode, which the instrument hears of.
                for (const int r : { 14, 15, 30, 31, 2305 })
                    std::fprintf (stderr, "row %d told: %s\n", r, history->of (r).toRawUTF8());
                history->step = 1000;
                blocksOf (rig, { plugin.get() }, 100);
                rig.settle (plugin.get());
                const auto later = HostedInstrument::readRows (*plugin, rows);
                for (const int i : off)
                    std::fprintf (stderr, "row %d a second later: %.3f; told: %s\n", rows[i], later[(size_t) i],
                                  history->of (rows[i]).toRawUTF8());
            }
            history.reset();
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        HostScenario::finish (plugin, c.windowOpen ? editor : none);
        rig.settle();
    }
}

// -- 5. Sessions saved while the instrument floods -------------------------------------------------

/** Tracks A and B on one output. The instrument floods the plug-in's input with everything but
    programs (notes, controllers, bend, pressure, NRPN halves and data, its own and foreign system
    exclusive, clock); meanwhile the host saves A's and B's sessions after every block (an autosave,
    on its message thread as JUCE's hosting wants), A's window opens and closes every few blocks,
    A's host automates controller 74 and NRPN 1/2 of channel 3 and B's sends system exclusive now
    and then. Then the flood stops, A's session is saved once more and restored into a new track C:
    C's rows are A's.
    A is then removed under a second flood, B goes on; every removal is quick and nothing crashes. */
void sessionsSavedWhileTheInstrumentFloods (HostedInstrument& rig)
{
    using HostScenario::FloodMessage;
    const std::vector<FloodMessage> mix {
        FloodMessage::noteOn,       FloodMessage::controller,      FloodMessage::bend,    FloodMessage::noteOff,
        FloodMessage::pressure,     FloodMessage::nrpnMsbOne,      FloodMessage::nrpnLsb, FloodMessage::dataEntry,
        FloodMessage::foreignSysex, FloodMessage::instrumentSysex, FloodMessage::clock
    };
    juce::Array<int> rows;
    for (int channel = 0; channel < 16; ++channel)
        for (const int cc : { 1, 6, 7, 10, 38, 74, 98, 99 })
            rows.add (rowOf (channel, cc));
    for (int n = 0; n < 16; ++n)
        rows.add (programNumberRow (n));
    for (const bool windowStartsOpen : { true, false })
    {
        const juce::String name = windowStartsOpen ? "window first open" : "window first closed";
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA, windowStartsOpen);
        if (a == nullptr)
            return;
        auto b = HostScenario::anotherTrack (rig);
        if (b == nullptr)
            return;
        juce::StringArray wrong;
        std::atomic<int> saves { 0 };
        std::atomic<size_t> emptySaves { 0 };
        std::vector<int> floodsLast (16 * 128, -1); // each controller's last value from the flood
        {
            HostScenario::InstrumentFlood flood (rig, windowStartsOpen ? 171 : 172, mix);
            for (int k = 0; k < 120; ++k)
            {
                if (k % 15 == 7)
                {
                    if (editorA != nullptr)
                        HostedInstrument::closeEditor (*a, std::move (editorA));
                    else
                        editorA = HostedInstrument::openEditor (*a);
                }
                setRow (*a, rowOf (2, 74), (k * 7) % 128);
                setRow (*a, rowOf (2, 99), 1);
                setRow (*a, rowOf (2, 98), 2);
                setRow (*a, rowOf (2, 6), (k * 3) % 128);
                rig.processBlock (*a);
                rig.processBlock (*b, k % 20 == 10 ? HostScenario::dumpsFor (200.0) : juce::MidiBuffer());
                for (auto* track : { a.get(), b.get() })
                {
                    juce::MemoryBlock state;
                    track->getStateInformation (state);
                    if (state.getSize() == 0)
                        emptySaves.fetch_add (1);
                    saves.fetch_add (1);
                }
                HostedInstrument::runMessages (2);
                rig.advance (10.0);
            }
            flood.stop();
            for (int channel = 0; channel < 16; ++channel)
                for (int cc = 0; cc < 128; ++cc)
                    floodsLast[(size_t) (channel * 128 + cc)] = flood.lastController (channel, cc);
        }
        check (saves.load() > 10, name + ": the host saved " + juce::String (saves.load()) + " times");
        if (emptySaves.load() > 0)
            wrong.add (juce::String ((int) emptySaves.load()) + " saves came out empty");
        blocksOf (rig, { a.get(), b.get() }, 100);
        rig.settle (a.get());
        // What the flood left in the plug-in's input is taken, and the host has heard of it (with
        // the window closed the reports reach the host's side of a VST3 through its own timer).
        rig.advanceUntil ([&rig] { return rig.instrumentBacklog() == 0; });
        for (int tries = 0; tries < 20; ++tries)
        {
            const auto before = HostedInstrument::readRows (*a, rows);
            blocksOf (rig, { a.get(), b.get() }, 20);
            HostedInstrument::runMessages (50);
            if (HostedInstrument::readRows (*a, rows) == before)
                break;
        }
        // The last save into a new track. A's rows at rest: the save holds what the plug-in had
        // taken from the flood, and a report of it still on its way to the host's side (the
        // plug-in's own thread tells it, late on a busy machine) shows in A's rows by now. Where
        // A's rows still moved between the save and that look (a busy machine starved the
        // plug-in's threads longer than the wait above), A was not at rest when saved: the save
        // is taken again, at most three times.
        // JUCE 7.0.5's LV2 wrapper drops a value the plug-in reports while it hands the host's own
        // values of a block to the plug-in (one flag, set for the hand-over, silences both): a row
        // the flood set last while A's host automated may then stand at its earlier value on the
        // host's side alone. Such a row is no fault of the session when the session holds what the
        // flood set last and the host automated no other value into it (README, "What it does not
        // do"); every other difference is.
        const juce::Array<int> automated { rowOf (2, 74), rowOf (2, 99), rowOf (2, 98), rowOf (2, 6) };
        auto reportTheHostMissed = [&] (int row, float restored)
        {
            const int index = row - rowOf (0, 0);
            return rig.format() == "LV2" && juce::isPositiveAndBelow (index, 16 * 128) && ! automated.contains (row) &&
                   floodsLast[(size_t) index] >= 0 &&
                   juce::roundToInt (restored * 127.0f) == floodsLast[(size_t) index];
        };
        juce::String restoredOther;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto rowsAtSave = HostedInstrument::readRows (*a, rows);
            juce::MemoryBlock last;
            a->getStateInformation (last);
            auto c = HostScenario::preparedInstance (rig);
            if (c == nullptr)
                return;
            c->setStateInformation (last.getData(), (int) last.getSize());
            blocksOf (rig, { a.get(), b.get(), c.get() }, 50);
            rig.settle (c.get());
            rig.settle (a.get());
            const auto rowsA = HostedInstrument::readRows (*a, rows);
            auto rowsC = HostedInstrument::readRows (*c, rows);
            HostScenario::finish (c, none);
            for (int i = 0; i < rows.size(); ++i)
                if (rowsC[(size_t) i] != rowsA[(size_t) i] && reportTheHostMissed (rows[i], rowsC[(size_t) i]))
                {
                    if (tracing())
                        std::fprintf (stderr, "%s: row %d restores %.4f, the flood's last; A's host shows %.4f\n",
                                      name.toRawUTF8(), rows[i], rowsC[(size_t) i], rowsA[(size_t) i]);
                    rowsC[(size_t) i] = rowsA[(size_t) i];
                }
            restoredOther = HostedInstrument::differing (rowsC, rowsA, rows);
            if (restoredOther.isEmpty() || HostedInstrument::differing (rowsAtSave, rowsA, rows).isEmpty())
                break;
            if (tracing())
                std::fprintf (stderr, "%s: A's rows moved after the save (%s), saving again\n", name.toRawUTF8(),
                              HostedInstrument::differing (rowsAtSave, rowsA, rows).toRawUTF8());
        }
        if (restoredOther.isNotEmpty())
            wrong.add ("the session saved restores other rows than A's: " + restoredOther);
        {
            HostScenario::InstrumentFlood flood (rig, windowStartsOpen ? 173 : 174, mix);
            blocksOf (rig, { a.get(), b.get() }, 20);
            const double t0 = juce::Time::getMillisecondCounterHiRes();
            HostScenario::finish (a, editorA);
            if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
                wrong.add ("A's removal under the flood took " + juce::String (took, 0) + " ms");
            blocksOf (rig, { b.get() }, 20);
            flood.stop();
        }
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (b, none);
        if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
            wrong.add ("B's removal took " + juce::String (took, 0) + " ms");
        rig.settle();
        if (tracing())
            std::fprintf (stderr, "%s: %d saves\n", name.toRawUTF8(), saves.load());
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 6. The host's program changes waiting across panel choices -----------------------------------

/** Tracks A (window open) and B (window open or closed) on one output; the instrument answers every
    program it gets, the host's program changes too, after 1.3 s. B's host plays 1 s of system
    exclusive and, case by case, on channel 2 behind it: bank select 0 and program change 23, the
    player choosing 25 on the panel while it waits; the same around two choices, 25 and 27, with 30
    in B's MIDI after them, or around one; or first B's Program No. row 21 (waiting too), then 23 in
    its MIDI and the player's 25, or the player's 25 and 27 and then 30. The program changes leave
    after the choices (the host's MIDI passes through as played); once they left, and before their
    answers come, the player chooses 42. Likewise B's row program 21 leaving ahead of the dumps and
    its next, 22, waiting behind them when the player chooses 25. Then everything rests. Both
    tracks' rows show 42, the player's last choice (the answers are no choices), and nothing went to
    channel 2 after it. The cases with program changes in the host's MIDI run on LV2 alone: a VST3
    host carries no program change as an event. */
void theHostsProgramChangesWaitingAcrossPanelChoices (HostedInstrument& rig)
{
    const auto answerMs = HostScenario::answerProgramChangesInTheirBank (rig);
    answerMs->store (1300.0);
    rig.instrument().answerProgramsAfter (1300.0);
    constexpr int channel = 1;
    enum What
    {
        rowOfB,
        midiOfB,
        panel
    };
    struct Event
    {
        int atBlock; // 10 ms blocks after the dumps
        What what;
        int number;
    };
    struct Case
    {
        const char* name;
        bool bWindowOpen;
        std::vector<Event> events;
        int programChanges;
    };
    const std::vector<Event> one { { 0, midiOfB, 23 }, { 20, panel, 25 } };
    const std::vector<Event> several {
        { 1, rowOfB, 21 }, { 13, midiOfB, 23 }, { 36, panel, 25 }, { 57, panel, 27 }, { 83, midiOfB, 30 }
    };
    const std::vector<Event> noRow { { 13, midiOfB, 23 }, { 36, panel, 25 }, { 57, panel, 27 }, { 83, midiOfB, 30 } };
    const std::vector<Event> rowAndOne { { 1, rowOfB, 21 }, { 13, midiOfB, 23 }, { 36, panel, 25 } };
    const std::vector<Event> twoAndOneChoice { { 13, midiOfB, 23 }, { 36, panel, 25 }, { 83, midiOfB, 30 } };
    const std::vector<Event> rowGoneNextWaits { { 0, rowOfB, 21 }, { 1, rowOfB, 22 }, { 20, panel, 25 } };
    const std::vector<Case> cases {
        { "a row's program gone, the next waiting, B's window open", true, rowGoneNextWaits, 1 },
        { "a row's program gone, the next waiting, B's window closed", false, rowGoneNextWaits, 1 },
        { "one program change, B's window open", true, one, 1 },
        { "one program change, B's window closed", false, one, 1 },
        { "two program changes around two choices, B's window closed", false, noRow, 2 },
        { "two program changes around one choice, B's window closed", false, twoAndOneChoice, 2 },
        { "a row and one program change, B's window closed", false, rowAndOne, 1 },
        { "a row and two program changes, B's window closed", false, several, 2 },
        { "a row and two program changes, B's window open", true, several, 2 },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        const bool byMidi =
            std::any_of (c.events.begin(), c.events.end(), [] (const Event& e) { return e.what == midiOfB; });
        if (skipped (name) || (byMidi && rig.format() != "LV2")) // a VST3 host carries no program change as an event
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = HostScenario::startPastRestoreWindow (rig, editorB, c.bWindowOpen);
        if (b == nullptr)
            return;
        rig.settle (a.get());
        rig.settle (b.get());
        const auto from = rig.instrument().receivedCount();
        juce::StringArray wrong;
        size_t next = 0;
        for (int block = 0; next < c.events.size() || block < 1; ++block)
        {
            auto midi = block == 0 ? HostScenario::dumpsFor (1000.0) : juce::MidiBuffer();
            for (; next < c.events.size() && c.events[next].atBlock == block; ++next)
            {
                const auto& e = c.events[next];
                if (e.what == rowOfB)
                    setRow (*b, programNumberRow (channel), e.number);
                else if (e.what == panel)
                {
                    // The player's choice, as the instrument announces it.
                    const bool heard =
                        rig.instrument().inject (Bytes { (juce::uint8) (0xB0 | channel), 32, 0 }) &&
                        rig.instrument().inject (Bytes { (juce::uint8) (0xC0 | channel), (juce::uint8) e.number });
                    if (! heard)
                        wrong.add ("the plug-in's input was closed when the player chose " + juce::String (e.number));
                }
                else
                {
                    const Bytes bank0 { (juce::uint8) (0xB0 | channel), 0, 0 },
                        bank32 { (juce::uint8) (0xB0 | channel), 32, 0 },
                        pc { (juce::uint8) (0xC0 | channel), (juce::uint8) e.number };
                    midi.addEvent (bank0.data(), 3, 100);
                    midi.addEvent (bank32.data(), 3, 101);
                    midi.addEvent (pc.data(), 2, 102);
                }
            }
            rig.processBlock (*b, midi);
            rig.processBlock (*a);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        const bool left = rig.advanceUntil (
            [&] { return (int) programNumbersSentTo (rig, channel, from).size() >= c.programChanges; }, 5000.0);
        check (left, name + ": the program changes left");
        blocksOf (rig, { a.get(), b.get() }, 30);
        const auto rowsNow = [&] (const char* when)
        {
            if (tracing())
                std::fprintf (stderr, "%s, %s at %.0f: A's row %d, B's row %d\n", name.toRawUTF8(), when, rig.now(),
                              rowValue (*a, programNumberRow (channel)), rowValue (*b, programNumberRow (channel)));
        };
        rowsNow ("before the last choice");
        const auto choiceFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (channel, 0, 42);
        blocksOf (rig, { a.get(), b.get() }, 30);
        rowsNow ("after the last choice");
        blocksOf (rig, { a.get(), b.get() }, 270);
        rowsNow ("later");
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { a.get(), b.get() }, 100);
        rig.settle (a.get());
        rig.settle (b.get());
        for (auto [track, which] : { std::pair { a.get(), "A" }, std::pair { b.get(), "B" } })
            if (const int r = rowValue (*track, programNumberRow (channel)); r != 42)
                wrong.add (juce::String (which) + "'s channel 2 row shows " + juce::String (r) +
                           ", the player's last choice 42");
        if (const auto after = programNumbersSentTo (rig, channel, choiceFrom); ! after.empty())
            wrong.add ("channel 2 was sent " + juce::String ((int) after.size()) +
                       " programs after the player's last choice");
        traceChannel (rig, channel, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, editorB);
        HostScenario::finish (a, editorA);
        rig.settle();
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
    answerMs->store (-1.0);
}

// -- 7. Panel choices with one window of two closed --------------------------------------------------

/** Tracks A and B on one output, each window open, closed after it was open, or never opened, case
    by case. The player chooses program 25 on channel 2 on the panel, then 42 300 ms later, then
    turns a knob (controller 74 to 99). Both tracks' rows show 42 and 99, and nothing goes to the
    instrument for the choices. */
void panelChoicesWithOneWindowOfTwoClosed (HostedInstrument& rig)
{
    enum Window
    {
        open,
        closedAfterOpen,
        neverOpened
    };
    struct Case
    {
        const char* name;
        Window a, b;
    };
    const std::vector<Case> cases {
        { "A open, B closed after it was open", open, closedAfterOpen },
        { "A open, B never opened", open, neverOpened },
        { "A closed after it was open, B open", closedAfterOpen, open },
        { "both closed after they were open", closedAfterOpen, closedAfterOpen },
        { "both open", open, open },
        { "A never opened, B closed after it was open", neverOpened, closedAfterOpen },
    };
    constexpr int channel = 1;
    const auto track = [&rig] (Window w, std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        if (w == neverOpened)
            return HostScenario::anotherTrack (rig);
        return HostScenario::startPastRestoreWindow (rig, editor, w == open);
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = track (c.a, editorA);
        auto b = track (c.b, editorB);
        if (a == nullptr || b == nullptr)
            return;
        rig.settle (a.get());
        rig.settle (b.get());
        const auto from = rig.instrument().receivedCount();
        juce::StringArray wrong;
        for (const int number : { 25, 42 })
        {
            const bool heard = rig.instrument().inject (Bytes { (juce::uint8) (0xB0 | channel), 32, 0 }) &&
                               rig.instrument().inject (Bytes { (juce::uint8) (0xC0 | channel), (juce::uint8) number });
            if (! heard)
                wrong.add ("the plug-in's input was closed when the player chose " + juce::String (number));
            blocksOf (rig, { a.get(), b.get() }, 30);
        }
        // Then a knob on the panel: controller 74 of the channel.
        if (! rig.instrument().inject (Bytes { (juce::uint8) (0xB0 | channel), 74, 99 }))
            wrong.add ("the plug-in's input was closed when the player turned the knob");
        blocksOf (rig, { a.get(), b.get() }, 100);
        rig.settle (a.get());
        rig.settle (b.get());
        for (auto [t, which] : { std::pair { a.get(), "A" }, std::pair { b.get(), "B" } })
            if (const int r = rowValue (*t, rowOf (channel, 74)); r != 99)
                wrong.add (juce::String (which) + "'s channel 2 controller 74 row shows " + juce::String (r) +
                           ", the player's knob 99");
        for (auto [t, which] : { std::pair { a.get(), "A" }, std::pair { b.get(), "B" } })
            if (const int r = rowValue (*t, programNumberRow (channel)); r != 42)
                wrong.add (juce::String (which) + "'s channel 2 row shows " + juce::String (r) +
                           ", the player's last choice 42");
        if (const auto sent = programNumbersSentTo (rig, channel, from); ! sent.empty())
            wrong.add ("channel 2 was sent " + juce::String ((int) sent.size()) + " programs for the player's choices");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, editorB);
        HostScenario::finish (a, editorA);
        rig.settle();
    }
}

const HostScenario::Registration threeRoads ("attack17_three_roads_choose_programs_while_answers_come_fast_or_slow",
                                             threeRoadsChooseProgramsWhileAnswersComeFastOrSlow);
const HostScenario::Registration pairedAndLone ("attack17_paired_and_lone_fourteen_bit_data_beside_programs_and_notes",
                                                pairedAndLoneFourteenBitDataBesideProgramsAndNotes);
const HostScenario::Registration oneKey ("attack17_one_key_struck_by_three_tracks_as_they_leave",
                                         oneKeyStruckByThreeTracksAsTheyLeave);
const HostScenario::Registration bothModes ("attack17_bursts_of_arrangements_of_both_playing_modes",
                                            burstsOfArrangementsOfBothPlayingModes);
const HostScenario::Registration savedUnderAFlood ("attack17_sessions_saved_while_the_instrument_floods",
                                                   sessionsSavedWhileTheInstrumentFloods);
const HostScenario::Registration
    programChangesAcrossChoices ("attack17_the_hosts_program_changes_waiting_across_panel_choices",
                                 theHostsProgramChangesWaitingAcrossPanelChoices);
const HostScenario::Registration oneWindowOfTwo ("attack17_panel_choices_with_one_window_of_two_closed",
                                                 panelChoicesWithOneWindowOfTwoClosed);
} // namespace
