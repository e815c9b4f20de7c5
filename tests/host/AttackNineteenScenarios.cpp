// Cases tried from outside through the built bundles, as a user meets them: two tracks on one
// output that set the playing mode or the setup while the instrument's device is gone, each
// after the other; a removed track's program still waiting behind another track's system
// exclusive (alone, or from a burst of restores held at the removal) while the player chooses on
// the panel, and the same program chosen on the panel later.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::isMakersProgram;
using HostScenario::programNumberRow;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::setRow;
using HostScenario::skipped;
using HostScenario::traceChannel;
using HostScenario::tracing;

/** The program numbers the instrument received for a channel from the from-th message on (the
    maker's channel program message and a program change alike), with the time each came. */
std::vector<std::pair<int, double>> programNumbersSentTo (HostedInstrument& rig, int channel, size_t from)
{
    std::vector<std::pair<int, double>> sent;
    const auto all = rig.instrument().received();
    for (size_t i = from; i < all.size(); ++i)
        if (const auto& m = all[i].bytes; isMakersProgram (m) && (m[6] & 15) == channel)
            sent.emplace_back (m[8], all[i].dueMs);
        else if (m.size() == 2 && m[0] == (juce::uint8) (0xC0 | channel))
            sent.emplace_back (m[1], all[i].dueMs);
    return sent;
}

juce::String listed (const std::vector<std::pair<int, double>>& sent)
{
    juce::StringArray text;
    for (const auto& s : sent)
        text.add (juce::String (s.first) + " at " + juce::String (s.second, 0));
    return text.isEmpty() ? juce::String ("nothing") : text.joinIntoString (", ");
}

/** What the instrument holds under a global key ("playing mode", "setup"), or "none". */
juce::String heldGlobal (HostedInstrument& rig, const std::string& key)
{
    const auto model = rig.model();
    const auto found = model.global().find (key);
    return found == model.global().end() ? juce::String ("none") : juce::String (found->second);
}

/** With the trace on: every message the instrument received from the from-th on, in hex with
    the time it came (timing clocks and active sensing left out). */
void traceAll (HostedInstrument& rig, size_t from, const juce::String& what)
{
    if (! tracing())
        return;
    std::printf ("-- %s\n", what.toRawUTF8());
    const auto all = rig.instrument().received();
    for (size_t i = from; i < all.size(); ++i)
    {
        const auto& m = all[i].bytes;
        if (m.size() == 1 && (m[0] == 0xF8 || m[0] == 0xFE))
            continue;
        juce::String hex;
        for (size_t k = 0; k < std::min<size_t> (m.size(), 24); ++k)
            hex << juce::String::toHexString ((int) m[k]).paddedLeft ('0', 2) << " ";
        if (m.size() > 24)
            hex << "... (" << (int) m.size() << " bytes)";
        std::printf ("   %9.1f  %s\n", all[i].dueMs, hex.toRawUTF8());
    }
}

/** Blocks of both tracks, the message loop and the held clock, for ms. */
void playBoth (HostedInstrument& rig, juce::AudioPluginInstance& a, juce::AudioPluginInstance& b, double ms)
{
    for (double t = 0.0; t < ms; t += 10.0)
    {
        rig.processBlock (a);
        rig.processBlock (b);
        HostedInstrument::runMessages (0);
        rig.advance (10.0);
    }
}

// -- 1. Two tracks set the playing mode or the setup while the device is gone --------------------

/** Tracks A and B on one output (windows closed). With the instrument there, A's row of the playing
    mode (or, in multi mode, of the setup number) is set to one value and then B's to the other:
    the instrument holds B's, the last. The device is pulled (and the pull noticed), then one
    track's host sets its row to the value the other's shows, and a moment later the other's host
    sets its row to the value the first's showed: both are owed to the next output. The device
    comes back. The instrument must end on the value set last, as it would had the device stayed:
    the older one gives way to it, whichever track opens the device first. Both orders, a few
    times each (which track notices the device first is the devices' look's, not the host's). */
void twoTracksSetTheModeOrSetupWhileTheDeviceIsGone (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int row;
        std::string key;
        float one, other;
        bool aFirst;
    };
    const std::vector<Case> cases {
        { "the playing mode, A then B while gone", 2305, "playing mode", 0.0f, 1.0f, true },
        { "the playing mode, B then A while gone", 2305, "playing mode", 0.0f, 1.0f, false },
        { "the setup, A then B while gone", 2313, "setup", 0.2f, 0.5f, true },
        { "the setup, B then A while gone", 2313, "setup", 0.2f, 0.5f, false },
    };
    const int rounds = HostScenario::repeats (3, 2);
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        int failures = 0;
        juce::StringArray seen;
        for (int round = 0; round < rounds; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor, none;
            auto a = HostScenario::startPastRestoreWindow (rig, editor, false);
            if (a == nullptr)
                return;
            auto b = HostScenario::anotherTrack (rig);
            if (b == nullptr)
                return;
            auto* rowA = HostedInstrument::row (*a, c.row);
            auto* rowB = HostedInstrument::row (*b, c.row);
            check (rowA != nullptr && rowB != nullptr, name + ": the plug-in lists the row");
            if (rowA == nullptr || rowB == nullptr)
                return;
            const auto settleBoth = [&]
            {
                blocksOf (rig, { a.get(), b.get() }, 30);
                rig.settle (a.get());
                rig.settle (b.get());
            };
            if (c.key == "setup")
            {
                // Multi mode on both tracks first, then past the instrument's burst.
                for (auto* p : { a.get(), b.get() })
                    if (auto* mode = HostedInstrument::row (*p, 2305))
                        mode->setValueNotifyingHost (1.0f);
                settleBoth();
                std::this_thread::sleep_for (std::chrono::milliseconds (2200));
            }
            // Each row moved off and back, so that each value is sent whatever the rows held.
            rowB->setValueNotifyingHost (c.one);
            settleBoth();
            rowA->setValueNotifyingHost (c.other);
            settleBoth();
            rowA->setValueNotifyingHost (c.one);
            settleBoth();
            const auto valueOne = heldGlobal (rig, c.key);
            rowB->setValueNotifyingHost (c.other);
            settleBoth();
            const auto valueOther = heldGlobal (rig, c.key);
            check (valueOne != valueOther, name + ": the row's two values give the instrument two values (" + valueOne +
                                               ", " + valueOther + ")");
            rig.instrument().unplug();
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            // The first setter takes the other track's value, the second the first track's.
            auto* first = c.aFirst ? rowA : rowB;
            auto* second = c.aFirst ? rowB : rowA;
            const float firstValue = c.aFirst ? c.other : c.one;
            const float secondValue = c.aFirst ? c.one : c.other;
            const auto expected = c.aFirst ? valueOne : valueOther;
            first->setValueNotifyingHost (firstValue);
            blocksOf (rig, { a.get(), b.get() }, 20);
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            second->setValueNotifyingHost (secondValue);
            blocksOf (rig, { a.get(), b.get() }, 20);
            const auto from = rig.instrument().receivedCount();
            rig.instrument().plugIn ("-19m-" + juce::String (++plugIns));
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            blocksOf (rig, { a.get(), b.get() }, 100);
            rig.settle (a.get());
            rig.settle (b.get());
            const auto ended = heldGlobal (rig, c.key);
            if (ended != expected)
            {
                ++failures;
                seen.add ("round " + juce::String (round + 1) + " ended on " + ended + ", set last " + expected +
                          ", set first " + (c.aFirst ? valueOther : valueOne));
            }
            traceAll (rig, from, name);
            HostScenario::finish (b, none);
            HostScenario::finish (a, editor);
            rig.settle();
        }
        check (failures == 0, name + ": the value set last while the device was gone is not what the instrument " +
                                  "ends on in " + juce::String (failures) + " of " + juce::String (rounds) +
                                  " rounds (" + seen.joinIntoString ("; ") + ")");
    }
}

// -- 2. A removed track's waiting program and the player's panel -----------------------------------

/** Tracks A (window open) and B (window closed) on one output; the instrument never answers. B's
    host sends 1.5 s of system exclusive; behind it A's host sets channel 1's program 40 (a row), or
    restores two sessions 3 ms apart (the second held back as a burst's, its programs 10-13 on
    channels 1-4), and A is removed at once: what it set still waits behind B's dumps. 200 ms later
    the player chooses program 50 on channel 1 on the instrument's panel, and 2 s later program 40
    (the program the removed track had asked for, never sent). Then: nothing went to channel 1
    after the player's first choice (the removed track's program gave way to it), and B's row shows
    each choice of the player's, the last one 40 (the removed track's program, withdrawn, is owed
    no answer). A's removal took no longer than the limit. */
void aRemovedTracksWaitingProgramAndThePanel (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsByRows (rig, 2);
    if (sessions.size() != 2)
        return;
    struct Case
    {
        const char* name;
        bool bySessions;
        double dumpsMs;
    };
    const Case cases[] = {
        { "a program row, then removed", false, 1500.0 },
        { "two restores 3 ms apart, then removed", true, 1500.0 },
        { "a program row behind long dumps, then removed", false, 4000.0 },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA, true);
        if (a == nullptr)
            return;
        auto b = HostScenario::anotherTrack (rig);
        if (b == nullptr)
            return;
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        setRow (*b, programNumberRow (0), 30);
        playBoth (rig, *a, *b, 300.0);
        rig.settle (b.get());
        const auto from = rig.instrument().receivedCount();
        rig.processBlock (*b, HostScenario::dumpsFor (c.dumpsMs));
        if (c.bySessions)
        {
            HostScenario::restore (*a, sessions[0]);
            rig.processBlock (*a);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
            HostScenario::restore (*a, sessions[1]);
            rig.processBlock (*a);
        }
        else
        {
            setRow (*a, programNumberRow (0), 40);
            rig.processBlock (*a);
            rig.processBlock (*a);
        }
        HostedInstrument::runMessages (5);
        const auto removalStart = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (a, editorA);
        const double removalMs = juce::Time::getMillisecondCounterHiRes() - removalStart;
        check (removalMs < HostScenario::removalLimitMs,
               name + ": A's removal took " + juce::String (removalMs, 0) + " ms");
        for (int i = 0; i < 20; ++i)
        {
            rig.processBlock (*b);
            HostedInstrument::runMessages (0);
            rig.advance (10.0);
        }
        const auto beforeChoice = rig.instrument().receivedCount();
        const int firstChoice = 50, secondChoice = c.bySessions ? HostScenario::sessionProgram (1, 0) : 40;
        rig.instrument().chooseOnPanel (0, 0, firstChoice);
        juce::StringArray wrong;
        for (int i = 0; i < 200; ++i)
        {
            rig.processBlock (*b);
            HostedInstrument::runMessages (0);
            rig.advance (10.0);
        }
        if (const int r = rowValue (*b, programNumberRow (0)); r != firstChoice)
            wrong.add ("B's row shows " + juce::String (r) + " after the player chose " + juce::String (firstChoice));
        rig.instrument().chooseOnPanel (0, 0, secondChoice);
        for (int i = 0; i < 100; ++i)
        {
            rig.processBlock (*b);
            HostedInstrument::runMessages (0);
            rig.advance (10.0);
        }
        rig.advance (c.dumpsMs);
        rig.settle (b.get());
        if (const int r = rowValue (*b, programNumberRow (0)); r != secondChoice)
            wrong.add ("B's row shows " + juce::String (r) + " after the player chose " + juce::String (secondChoice));
        if (const auto after = programNumbersSentTo (rig, 0, beforeChoice); ! after.empty())
            wrong.add ("channel 1 was sent " + listed (after) + " after the player's choice");
        if (tracing())
            traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, none);
        rig.settle();
    }
}

// -- 3. One track's playing mode and another's programs owed to the same device ------------------

/** Tracks A and B on one output (windows closed), both in program mode with the instrument there,
    channel 1 on program 30. The device is pulled (and the pull noticed); one track's host switches
    its playing mode row to multi mode, and then the other's host sets channel 1's program 40 (its
    row), or restores a session (program mode, channels 1-4 on programs of their own). The device
    comes back. A new playing mode sets every channel afresh on the instrument, so the mode set
    while the device was gone must reach it ahead of the programs owed there, whichever track owes
    which and whichever opens the device first: the instrument ends in the mode set last (the row's
    multi mode, or the session's program mode) with channel 1 on the program set after the row's
    mode. */
void oneTracksModeAndAnothersProgramsOwedToTheDevice (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsByRows (rig, 1);
    if (sessions.size() != 1)
        return;
    struct Case
    {
        const char* name;
        bool modeByA, bySession;
    };
    const Case cases[] = {
        { "A's mode, B's program row", true, false },
        { "B's mode, A's program row", false, false },
        { "A's mode, B's session", true, true },
        { "B's mode, A's session", false, true },
    };
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editor, false);
        if (a == nullptr)
            return;
        auto b = HostScenario::anotherTrack (rig);
        if (b == nullptr)
            return;
        auto& moder = c.modeByA ? *a : *b;
        auto& programmer = c.modeByA ? *b : *a;
        auto* mode = HostedInstrument::row (moder, 2305);
        check (mode != nullptr, name + ": the plug-in lists the playing mode row");
        if (mode == nullptr)
            return;
        // Program mode on the instrument, channel 1 on 30.
        mode->setValueNotifyingHost (1.0f);
        blocksOf (rig, { a.get(), b.get() }, 30);
        mode->setValueNotifyingHost (0.0f);
        blocksOf (rig, { a.get(), b.get() }, 30);
        rig.settle (a.get());
        const auto programMode = heldGlobal (rig, "playing mode");
        std::this_thread::sleep_for (std::chrono::milliseconds (2200));
        setRow (programmer, programNumberRow (0), 30);
        blocksOf (rig, { a.get(), b.get() }, 30);
        rig.settle (a.get());
        rig.instrument().unplug();
        HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        mode->setValueNotifyingHost (1.0f);
        blocksOf (rig, { a.get(), b.get() }, 20);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        const int wanted = c.bySession ? HostScenario::sessionProgram (0, 0) : 40;
        if (c.bySession)
            HostScenario::restore (programmer, sessions[0]);
        else
            setRow (programmer, programNumberRow (0), 40);
        blocksOf (rig, { a.get(), b.get() }, 20);
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-19p-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        blocksOf (rig, { a.get(), b.get() }, 100);
        rig.settle (a.get());
        rig.settle (b.get());
        juce::StringArray wrong;
        // A session holds its playing mode too (program mode, here), set after the row's.
        if (const auto m = heldGlobal (rig, "playing mode"); (m == programMode) != c.bySession)
            wrong.add ("the instrument ended in mode " + m +
                       (c.bySession ? ", not the session's " : ", not the row's") +
                       (c.bySession ? programMode : juce::String()));
        if (! HostScenario::plays (rig, 0, wanted))
            wrong.add ("channel 1 plays " + rig.programsHeld()[0] + ", not " + juce::String (wanted));
        traceAll (rig, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.settle();
    }
}

const HostScenario::Registration modeWhileGone ("attack19_two_tracks_set_the_mode_or_setup_while_the_device_is_gone",
                                                twoTracksSetTheModeOrSetupWhileTheDeviceIsGone);
const HostScenario::Registration removedWaiting ("attack19_a_removed_tracks_waiting_program_and_the_panel",
                                                 aRemovedTracksWaitingProgramAndThePanel);
const HostScenario::Registration modeAndPrograms ("attack19_one_tracks_mode_and_anothers_programs_owed_to_the_device",
                                                  oneTracksModeAndAnothersProgramsOwedToTheDevice);
} // namespace
