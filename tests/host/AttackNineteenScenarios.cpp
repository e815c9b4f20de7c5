// Cases tried from outside through the built bundles, as a user meets them: two tracks on one
// output that set the playing mode or the setup while the instrument's device is gone, each
// after the other; a removed track's program still waiting behind another track's system
// exclusive (alone, or from a burst of restores held at the removal) while the player chooses on
// the panel, and the same program chosen on the panel later; one track's playing mode and another's
// programs owed to the device; two tracks setting one row (mixer, controller, (N)RPN data) while
// the device is gone; tracks with the clock on across a replug; the instrument's burst after a
// playing mode owed to the device.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::answerModeChangesWithABurst;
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
                HostedInstrument::passRealTime (2200);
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
    no answer). In one case the player chooses 40 first (the removed track's waiting program), then
    50: the choice of 40 is the player's all the same (what waits is no track's on the output), so
    B's row shows it. A's removal took no longer than the limit. */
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
        bool sameFirst = false; // the player's first choice is the removed track's waiting program
    };
    const Case cases[] = {
        { "a program row, then removed", false, 1500.0 },
        { "two restores 3 ms apart, then removed", true, 1500.0 },
        { "a program row behind long dumps, then removed", false, 4000.0 },
        { "a program row, then removed, the same program chosen", false, 1500.0, true },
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
        const int firstChoice = c.sameFirst ? 40 : 50;
        const int secondChoice = c.sameFirst ? 50 : c.bySessions ? HostScenario::sessionProgram (1, 0) : 40;
        // On a slow machine the dumps may have left, and the removed track's program with them,
        // before the player chooses: the same program chosen then is the instrument's answer to it
        // (the README's window), not the player's, and the case's premise does not hold.
        const auto sentBefore = programNumbersSentTo (rig, 0, from);
        const bool leftBefore = std::any_of (sentBefore.begin(), sentBefore.end(),
                                             [] (const std::pair<int, double>& p) { return p.first == 40; });
        rig.instrument().chooseOnPanel (0, 0, firstChoice);
        juce::StringArray wrong;
        for (int i = 0; i < 200; ++i)
        {
            rig.processBlock (*b);
            HostedInstrument::runMessages (0);
            rig.advance (10.0);
        }
        if (const int r = rowValue (*b, programNumberRow (0)); r != firstChoice && ! (c.sameFirst && leftBefore))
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
    mode. The same in multi mode with one track's setup row (a setup sets what every channel plays
    too) and the other's program row. */
void oneTracksModeAndAnothersProgramsOwedToTheDevice (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsByRows (rig, 1);
    if (sessions.size() != 1)
        return;
    struct Case
    {
        const char* name;
        bool modeByA, bySession;
        bool setup = false; // in multi mode, the setup row instead of the playing mode row
    };
    const Case cases[] = {
        { "A's mode, B's program row", true, false },
        { "B's mode, A's program row", false, false },
        { "A's mode, B's session", true, true },
        { "B's mode, A's session", false, true },
        { "A's setup, B's program row", true, false, true },
        { "B's setup, A's program row", false, false, true },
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
        if (c.setup)
        {
            auto* setup = HostedInstrument::row (moder, 2313);
            check (setup != nullptr, name + ": the plug-in lists the setup row");
            if (setup == nullptr)
                return;
            // Multi mode on both tracks, the setup row's two values.
            for (auto* p : { a.get(), b.get() })
                if (auto* m = HostedInstrument::row (*p, 2305))
                    m->setValueNotifyingHost (1.0f);
            blocksOf (rig, { a.get(), b.get() }, 30);
            rig.settle (a.get());
            HostedInstrument::passRealTime (2200);
            setup->setValueNotifyingHost (0.5f);
            blocksOf (rig, { a.get(), b.get() }, 30);
            rig.settle (a.get());
            const auto wantedSetup = heldGlobal (rig, "setup");
            setup->setValueNotifyingHost (0.2f);
            blocksOf (rig, { a.get(), b.get() }, 30);
            rig.settle (a.get());
            check (heldGlobal (rig, "setup") != wantedSetup, name + ": the setup row's two values give two setups");
            setRow (programmer, programNumberRow (0), 30);
            blocksOf (rig, { a.get(), b.get() }, 30);
            rig.settle (a.get());
            rig.instrument().unplug();
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            setup->setValueNotifyingHost (0.5f);
            blocksOf (rig, { a.get(), b.get() }, 20);
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            setRow (programmer, programNumberRow (0), 40);
            blocksOf (rig, { a.get(), b.get() }, 20);
            const auto from = rig.instrument().receivedCount();
            rig.instrument().plugIn ("-19p-" + juce::String (++plugIns));
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            blocksOf (rig, { a.get(), b.get() }, 100);
            rig.settle (a.get());
            rig.settle (b.get());
            juce::StringArray wrong;
            if (const auto held = heldGlobal (rig, "setup"); held != wantedSetup)
                wrong.add ("the instrument holds setup " + held + ", not the row's " + wantedSetup);
            if (! HostScenario::plays (rig, 0, 40))
                wrong.add ("channel 1 plays " + rig.programsHeld()[0] + ", not 40");
            traceAll (rig, from, name);
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (b, none);
            HostScenario::finish (a, editor);
            rig.settle();
            continue;
        }
        // Program mode on the instrument, channel 1 on 30.
        mode->setValueNotifyingHost (1.0f);
        blocksOf (rig, { a.get(), b.get() }, 30);
        mode->setValueNotifyingHost (0.0f);
        blocksOf (rig, { a.get(), b.get() }, 30);
        rig.settle (a.get());
        const auto programMode = heldGlobal (rig, "playing mode");
        HostedInstrument::passRealTime (2200);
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

// -- 4. Two tracks set one row while the device is gone ------------------------------------------

/** Channel 1's state as the instrument holds it, with the global keys. */
std::map<std::string, std::string> heldState (HostedInstrument& rig)
{
    const auto model = rig.model();
    std::map<std::string, std::string> all;
    for (const auto& [k, v] : model.channel (0))
        all[k] = v;
    for (const auto& [k, v] : model.global())
        all["global " + k] = v;
    return all;
}

/** Tracks A and B on one output (windows closed). A row of channel 1 (pan and aux 1 level, sent as
    parameter addresses; controller 74 and the volume by controller 7; the data entry of an NRPN or
    RPN both tracks' rows select) is set by each track's host
    while the instrument is there, which gives what the instrument holds for each value; A's row is
    left on the first value, B's on the second (the instrument's). The device is pulled (and the
    pull noticed); one track's host sets its row to the value the other's shows, and a moment later
    the other's host sets its row to the value the first's showed. The device comes back. The
    instrument must end on what the value set last gives it, whichever track opens the device
    first. */
void twoTracksSetOneRowWhileTheDeviceIsGone (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int row;
        float one, other;
        bool aFirst;
        std::vector<std::pair<int, int>> numbers {}; // rows set on both tracks first (an (N)RPN pair)
    };
    const std::vector<std::pair<int, int>> nrpn { { rowOf (0, 99), 1 }, { rowOf (0, 98), 8 } };
    const std::vector<std::pair<int, int>> rpn { { rowOf (0, 101), 0 }, { rowOf (0, 100), 1 } };
    const std::vector<Case> cases {
        { "NRPN 1/8 data, A then B", rowOf (0, 6), 20.0f / 127.0f, 100.0f / 127.0f, true, nrpn },
        { "NRPN 1/8 data, B then A", rowOf (0, 6), 20.0f / 127.0f, 100.0f / 127.0f, false, nrpn },
        { "RPN 0/1 fine data, A then B", rowOf (0, 38), 10.0f / 127.0f, 90.0f / 127.0f, true, rpn },
        { "pan, A then B", 9, 0.1f, 0.9f, true },
        { "pan, B then A", 9, 0.1f, 0.9f, false },
        { "aux 1 level, A then B", 4, 0.3f, 0.7f, true },
        { "aux 1 level, B then A", 4, 0.3f, 0.7f, false },
        { "controller 74, A then B", rowOf (0, 74), 20.0f / 127.0f, 100.0f / 127.0f, true },
        { "controller 74, B then A", rowOf (0, 74), 20.0f / 127.0f, 100.0f / 127.0f, false },
        { "volume by controller 7, A then B", rowOf (0, 7), 30.0f / 127.0f, 90.0f / 127.0f, true },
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
        auto* rowA = HostedInstrument::row (*a, c.row);
        auto* rowB = HostedInstrument::row (*b, c.row);
        check (rowA != nullptr && rowB != nullptr, name + ": the plug-in lists the row");
        if (rowA == nullptr || rowB == nullptr)
            return;
        const auto setTo = [&] (juce::AudioProcessorParameter& row, float value)
        {
            row.setValueNotifyingHost (value);
            blocksOf (rig, { a.get(), b.get() }, 30);
            rig.settle (a.get());
            rig.settle (b.get());
        };
        for (const auto& [numberRow, value] : c.numbers)
        {
            setRow (*a, numberRow, value);
            setRow (*b, numberRow, value);
            blocksOf (rig, { a.get(), b.get() }, 5);
        }
        setTo (*rowB, c.one);
        setTo (*rowA, c.other);
        setTo (*rowA, c.one);
        const auto withOne = heldState (rig);
        setTo (*rowB, c.other);
        const auto withOther = heldState (rig);
        std::vector<std::string> keys;
        for (const auto& [k, v] : withOther)
            if (withOne.count (k) == 0 || withOne.at (k) != v)
                keys.push_back (k);
        check (! keys.empty(), name + ": the row's two values leave the instrument alike");
        rig.instrument().unplug();
        HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        auto* first = c.aFirst ? rowA : rowB;
        auto* second = c.aFirst ? rowB : rowA;
        first->setValueNotifyingHost (c.aFirst ? c.other : c.one);
        blocksOf (rig, { a.get(), b.get() }, 20);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        second->setValueNotifyingHost (c.aFirst ? c.one : c.other);
        blocksOf (rig, { a.get(), b.get() }, 20);
        const auto& expected = c.aFirst ? withOne : withOther;
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-19r-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        blocksOf (rig, { a.get(), b.get() }, 100);
        rig.settle (a.get());
        rig.settle (b.get());
        const auto after = heldState (rig);
        juce::StringArray wrong;
        for (const auto& k : keys)
        {
            const auto found = after.find (k);
            const juce::String got = found == after.end() ? juce::String ("nothing") : juce::String (found->second);
            const juce::String want = expected.count (k) ? juce::String (expected.at (k)) : juce::String ("nothing");
            if (got != want)
                wrong.add (juce::String (k) + " is " + got + ", the value set last gives " + want);
        }
        traceAll (rig, from, name);
        check (wrong.isEmpty(), name + ": once the device is back " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.settle();
    }
}

// -- 5. Tracks with the clock on while the device goes and comes back -----------------------------

/** One, two or three tracks of the plug-in on one output with the clock on (one settings file),
    on the host's one transport at 120 bpm. The transport plays 2 beats; the device is pulled (and
    the pull noticed) and plugged in again (and noticed) while the transport plays on; then the
    transport plays 4 more beats and stops (in one case it stopped while the device was gone and
    starts again for them: one Start or Continue for it). In those 4 beats the instrument must hear the host's
    tempo, 24 clocks a beat (96, within 3), from one track's clock, not one from each, and one Stop
    at the end. */
void tracksWithTheClockOnAcrossAReplug (HostedInstrument& rig)
{
    check (HostedInstrument::writeSettingsWithClockOn(), "the settings file written");
    int plugIns = 0;
    for (const auto& [count, stoppedWhileGone] :
         std::vector<std::pair<int, bool>> { { 1, false }, { 2, false }, { 3, false }, { 2, true } })
    {
        const juce::String name = juce::String (count) + (count == 1 ? " track" : " tracks") +
                                  (stoppedWhileGone ? ", stopped while gone and started again" : "");
        if (skipped (name))
            continue;
        HostedInstrument::MovingHead head;
        head.info.setBpm (120.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setPpqPosition (0.0);
        head.info.setTimeInSamples (0);
        head.info.setIsPlaying (false);
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> tracks;
        for (int i = 0; i < count; ++i)
        {
            auto t = rig.createInstance();
            check (t != nullptr, name + ": instance created: " + rig.error());
            if (t == nullptr)
                return;
            t->setPlayHead (&head);
            rig.prepare (*t, 48000.0, 480);
            tracks.push_back (std::move (t));
        }
        const auto blocks = [&] (int n, bool moveClock)
        {
            for (int b = 0; b < n; ++b)
            {
                for (auto& t : tracks)
                    rig.processBlock (*t, {}, 480);
                HostedInstrument::runMessages (0);
                if (moveClock)
                    rig.advance (10.0);
                else
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                if (head.info.getIsPlaying())
                {
                    head.info.setPpqPosition (*head.info.getPpqPosition() + 0.02);
                    head.info.setTimeInSamples (*head.info.getTimeInSamples() + 480);
                }
            }
        };
        blocks (30, true);
        for (auto& t : tracks)
            rig.settle (t.get());
        head.info.setIsPlaying (true);
        blocks (100, true); // 2 beats
        rig.instrument().unplug();
        blocks (150, false);
        if (stoppedWhileGone)
            head.info.setIsPlaying (false);
        rig.instrument().plugIn ("-19c-" + juce::String (++plugIns));
        blocks (150, false);
        blocks (20, true);
        const auto from = rig.instrument().receivedCount();
        head.info.setIsPlaying (true);
        blocks (200, true); // 4 beats
        head.info.setIsPlaying (false);
        blocks (30, true);
        for (auto& t : tracks)
            rig.settle (t.get());
        int ticks = 0, stops = 0, starts = 0;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].size() == 1 && all[i][0] == 0xF8)
                ++ticks;
            else if (all[i].size() == 1 && all[i][0] == 0xFC)
                ++stops;
            else if (all[i].size() == 1 && (all[i][0] == 0xFA || all[i][0] == 0xFB))
                ++starts;
        check (std::abs (ticks - 96) <= 3 && stops == 1 && (! stoppedWhileGone || starts == 1),
               name + ": after the device came back the instrument heard " + juce::String (ticks) + " clocks, " +
                   juce::String (starts) + " starts and " + juce::String (stops) + " stops for 4 beats played");
        for (auto& t : tracks)
        {
            t->releaseResources();
            t->setPlayHead (nullptr);
            t.reset();
        }
        rig.settle();
    }
}

// -- 6. The instrument's burst after a playing mode owed to the device ----------------------------

/** One track (window open or closed); the instrument never answers programs but answers a change
    of playing mode with its burst of every channel's bank and program, 5 ms or 300 ms later.
    Channel 1 on program 30 and channel 2 on 31 reach the instrument. The device is pulled (and the
    pull noticed); the host switches the playing mode row and then sets channel 2's program 45 (or,
    in other cases, the track sits on a second track's output and that track sets it). The device
    comes back: the mode leaves first, channel 2's 45 behind it, and the instrument's burst reports
    channel 2 on 31 (what it held when the mode came) or on 45. The burst is the instrument's
    answer to the mode, not the player's: channel 2's rows end on 45 and the instrument plays it,
    channel 1's rows stay on 30, and nothing but 45 went to channel 2. 2.5 s later the player
    chooses 31 on channel 2 on the panel: it reaches the rows. */
void theInstrumentsBurstAfterAModeOwedToTheDevice (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        double burstMs;
        bool windowOpen;
    };
    const Case cases[] = {
        { "burst after 5 ms, window closed", 5.0, false },
        { "burst after 5 ms, window open", 5.0, true },
        { "burst after 300 ms, window closed", 300.0, false },
    };
    int plugIns = 0;
    double burstMs = -1.0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        if (burstMs != c.burstMs)
        {
            answerModeChangesWithABurst (rig, c.burstMs);
            burstMs = c.burstMs;
        }
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        auto* mode = HostedInstrument::row (*plugin, 2305);
        check (mode != nullptr, name + ": the plug-in lists the playing mode row");
        if (mode == nullptr)
            return;
        const bool multi = mode->getValue() > 0.5f;
        setRow (*plugin, programNumberRow (0), 30);
        setRow (*plugin, programNumberRow (1), 31);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        rig.instrument().unplug();
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        mode->setValueNotifyingHost (multi ? 0.0f : 1.0f);
        blocksOf (rig, { plugin.get() }, 10);
        setRow (*plugin, programNumberRow (1), 45);
        blocksOf (rig, { plugin.get() }, 10);
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-19b-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const int r = rowValue (*plugin, programNumberRow (0)); r != 30)
            wrong.add ("channel 1's row shows " + juce::String (r) + ", not 30");
        if (const int r = rowValue (*plugin, programNumberRow (1)); r != 45)
            wrong.add ("channel 2's row shows " + juce::String (r) + ", not 45");
        if (! HostScenario::plays (rig, 1, 45))
            wrong.add ("channel 2 plays " + rig.programsHeld()[1]);
        if (const auto sent = programNumbersSentTo (rig, 1, from); sent.size() != 1 || sent[0].first != 45)
            wrong.add ("channel 2 was sent " + listed (sent));
        // Past the two seconds after the mode left, of the instrument's clock and of real time.
        HostedInstrument::passRealTime (2200);
        blocksOf (rig, { plugin.get() }, 250);
        const auto beforeChoice = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (1, 0, 31);
        blocksOf (rig, { plugin.get() }, 50);
        rig.settle (plugin.get());
        if (const int r = rowValue (*plugin, programNumberRow (1)); r != 31)
            wrong.add ("after the player chose 31 on channel 2 its row shows " + juce::String (r));
        if (const auto sent = programNumbersSentTo (rig, 1, beforeChoice); ! sent.empty())
            wrong.add ("channel 2 was sent " + listed (sent) + " after the player's choice");
        traceAll (rig, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 7. The playing mode row and a session, one after the other, while the device is gone ---------

/** One track (window closed), in program mode with the instrument there. The device is pulled (and
    the pull noticed); the host switches the playing mode row to multi mode and then restores a
    session (program mode, channels 1-4 on programs of their own), or restores the session first
    and switches the row after it. The device comes back: the instrument must end in the mode set
    last (and, with the session last, on its programs). The same with the track's setup row set to
    another setup in multi mode before the session. */
void theModeRowAndASessionWhileTheDeviceIsGone (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsByRows (rig, 1);
    if (sessions.size() != 1)
        return;
    struct Case
    {
        const char* name;
        bool sessionLast;
        bool windowOpen;
    };
    const Case cases[] = {
        { "the row, then the session", true, false },
        { "the session, then the row", false, false },
        { "the row, then the session, window open", true, true },
    };
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        auto* mode = HostedInstrument::row (*plugin, 2305);
        check (mode != nullptr, name + ": the plug-in lists the playing mode row");
        if (mode == nullptr)
            return;
        mode->setValueNotifyingHost (1.0f);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        const auto multiMode = heldGlobal (rig, "playing mode");
        mode->setValueNotifyingHost (0.0f);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        const auto programMode = heldGlobal (rig, "playing mode");
        check (multiMode != programMode, name + ": the row's two values give two modes");
        HostedInstrument::passRealTime (2200);
        setRow (*plugin, programNumberRow (0), 70);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        rig.instrument().unplug();
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        const auto setMode = [&]
        {
            mode->setValueNotifyingHost (1.0f);
            blocksOf (rig, { plugin.get() }, 10);
        };
        const auto restoreSession = [&]
        {
            HostScenario::restore (*plugin, sessions[0]);
            blocksOf (rig, { plugin.get() }, 10);
        };
        if (c.sessionLast)
        {
            setMode();
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            restoreSession();
        }
        else
        {
            restoreSession();
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            setMode();
        }
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-19s-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        const auto wantedMode = c.sessionLast ? programMode : multiMode;
        if (const auto m = heldGlobal (rig, "playing mode"); m != wantedMode)
            wrong.add ("the instrument ended in mode " + m + ", the one set last " + wantedMode);
        if (const bool rowMulti = mode->getValue() > 0.5f; rowMulti == c.sessionLast)
            wrong.add (juce::String ("the mode row shows ") + (rowMulti ? "multi" : "program") + " mode");
        if (c.sessionLast && ! HostScenario::plays (rig, 0, HostScenario::sessionProgram (0, 0)))
            wrong.add ("channel 1 plays " + rig.programsHeld()[0] + ", not the session's " +
                       juce::String (HostScenario::sessionProgram (0, 0)));
        traceAll (rig, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 8. What one track owes the device, and another's value set once it is back -----------------

/** How many identity requests the instrument received from the from-th message on. */
int identityRequestsSince (HostedInstrument& rig, size_t from)
{
    int count = 0;
    const auto all = rig.instrument().receivedBytes();
    for (size_t i = from; i < all.size(); ++i)
        if (all[i] == HostedInstrument::identityRequest())
            ++count;
    return count;
}

/** Tracks A and B on one output (windows closed). The device is pulled (and the pull noticed); A's
    host sets a value while it is gone (channel 1's program 40 by its row, controller 74 to 100, or
    the playing mode row to multi mode): A owes it to the device. The device comes back; as soon as
    the first track has opened it again (its identity request reached the instrument), B's host sets
    the same thing to another value (program 50, controller 74 to 20, the playing mode row to
    program mode), later than A's. The instrument must end on B's value, as it would had the device
    stayed, whichever track opened it first: A's older value gives way to it. A few rounds: the
    rounds in which A opened the device first (B's value then follows A's by itself) count as
    rounds that could not show it. */
void whatOneTrackOwesAndAnothersValueOnceBack (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int row;
        float aValue, bValue;
    };
    const std::vector<Case> cases {
        { "channel 1's program", programNumberRow (0), 40.0f / 127.0f, 50.0f / 127.0f },
        { "controller 74", rowOf (0, 74), 100.0f / 127.0f, 20.0f / 127.0f },
        { "the playing mode", 2305, 1.0f, 0.0f },
    };
    const int rounds = HostScenario::repeats (4, 2);
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        int failures = 0, shown = 0;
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
            // What B's value gives, and then A's, with the device there; back on B's for the start.
            rowA->setValueNotifyingHost (c.aValue);
            settleBoth();
            rowA->setValueNotifyingHost (c.bValue);
            settleBoth();
            const auto withB = heldState (rig);
            rowA->setValueNotifyingHost (c.aValue);
            settleBoth();
            const auto withA = heldState (rig);
            rowA->setValueNotifyingHost (c.bValue);
            rowB->setValueNotifyingHost (c.aValue);
            settleBoth();
            HostedInstrument::passRealTime (2200);
            std::vector<std::string> keys;
            for (const auto& [k, v] : withB)
                if (withA.count (k) == 0 || withA.at (k) != v)
                    keys.push_back (k);
            // A new playing mode sets every channel afresh: only the mode itself is B's.
            if (c.row == 2305)
                keys.erase (std::remove_if (keys.begin(), keys.end(),
                                            [] (const std::string& k) { return k != "global playing mode"; }),
                            keys.end());
            check (! keys.empty(), name + ": the two values leave the instrument alike");
            rig.instrument().unplug();
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            rowA->setValueNotifyingHost (c.aValue);
            blocksOf (rig, { a.get(), b.get() }, 20);
            const auto from = rig.instrument().receivedCount();
            rig.instrument().plugIn ("-19o-" + juce::String (++plugIns));
            bool bSet = false;
            int identitiesWhenSet = 0;
            const auto started = juce::Time::getMillisecondCounterHiRes();
            while (juce::Time::getMillisecondCounterHiRes() - started < 2500.0)
            {
                rig.processBlock (*a);
                rig.processBlock (*b);
                HostedInstrument::runMessages (0);
                rig.serve();
                if (! bSet && identityRequestsSince (rig, from) >= 1)
                {
                    rowB->setValueNotifyingHost (c.bValue);
                    rig.processBlock (*b);
                    HostedInstrument::runMessages (0);
                    rig.serve();
                    bSet = true;
                    identitiesWhenSet = identityRequestsSince (rig, from);
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            blocksOf (rig, { a.get(), b.get() }, 100);
            rig.settle (a.get());
            rig.settle (b.get());
            const auto after = heldState (rig);
            juce::StringArray wrong;
            for (const auto& k : keys)
            {
                const auto found = after.find (k);
                const juce::String got = found == after.end() ? juce::String ("nothing") : juce::String (found->second);
                const juce::String want = withB.count (k) ? juce::String (withB.at (k)) : juce::String ("nothing");
                if (got != want)
                    wrong.add (juce::String (k) + " is " + got + ", B's value gives " + want);
            }
            if (identitiesWhenSet < 2)
                ++shown;
            if (! wrong.isEmpty())
            {
                ++failures;
                seen.add ("round " + juce::String (round + 1) + " (" + juce::String (identitiesWhenSet) +
                          " tracks back when B set it): " + wrong.joinIntoString ("; "));
            }
            traceAll (rig, from, name + ", round " + juce::String (round + 1));
            HostScenario::finish (b, none);
            HostScenario::finish (a, editor);
            rig.settle();
        }
        if (tracing())
            std::printf ("%s: B set its value with one track back in %d of %d rounds\n", name.toRawUTF8(), shown,
                         rounds);
        check (failures == 0, name + ": the instrument did not end on the value set last in " +
                                  juce::String (failures) + " of " + juce::String (rounds) + " rounds (" +
                                  seen.joinIntoString ("; ") + ")");
    }
}

// -- 9. Tracks removed under a flood while their output is gone -----------------------------------

/** Tracks A (window open) and B (window closed) on one output, each holding two keys on a channel
    of its own and a sustain pedal down. The instrument's output port alone is pulled (its input
    stays and floods every kind of message); in some cases the pull is noticed first. Meanwhile A's
    window closes and opens twice, then the tracks are removed in the case's order. Each removal
    ends within the limit. The flood stops, the output comes back and a new track C opens it: C's
    row reaches the instrument, and the instrument holds no key and no pedal of A's or B's (their
    releases, owed while the output was gone, went to the track that opened it next). */
void tracksRemovedUnderAFloodWhileTheirOutputIsGone (HostedInstrument& rig)
{
    using HostScenario::FloodMessage;
    struct Case
    {
        const char* name;
        bool noticed;
        bool aFirst;
    };
    const Case cases[] = {
        { "noticed, A removed first", true, true },
        { "noticed, B removed first", true, false },
        { "not yet noticed, A removed first", false, true },
    };
    int seed = 1900, plugIns = 0;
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
        juce::MidiBuffer strikeA, strikeB;
        for (const int key : { 60, 64 })
        {
            strikeA.addEvent (juce::MidiMessage::noteOn (3, key, (juce::uint8) 100), 0);
            strikeB.addEvent (juce::MidiMessage::noteOn (4, key, (juce::uint8) 100), 0);
        }
        strikeA.addEvent (juce::MidiMessage::controllerEvent (3, 64, 127), 1);
        strikeB.addEvent (juce::MidiMessage::controllerEvent (4, 64, 127), 1);
        rig.processBlock (*a, strikeA);
        rig.processBlock (*b, strikeB);
        blocksOf (rig, { a.get(), b.get() }, 20);
        rig.settle (a.get());
        check (HostedInstrument::heldText (rig.model()).isNotEmpty(), name + ": the instrument holds the keys struck");
        rig.instrument().unplug (false, true);
        if (c.noticed)
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        {
            HostScenario::InstrumentFlood flood (
                rig, ++seed,
                { FloodMessage::noteOn, FloodMessage::controller, FloodMessage::bankLsb, FloodMessage::program,
                  FloodMessage::bend, FloodMessage::pressure, FloodMessage::nrpnLsb, FloodMessage::nrpnMsbOne,
                  FloodMessage::dataEntry, FloodMessage::instrumentSysex, FloodMessage::clock, FloodMessage::noteOff,
                  FloodMessage::foreignSysex });
            for (int turn = 0; turn < 2; ++turn)
            {
                blocksOf (rig, { a.get(), b.get() }, 10);
                HostedInstrument::closeEditor (*a, std::move (editorA));
                blocksOf (rig, { a.get(), b.get() }, 10);
                editorA = HostedInstrument::openEditor (*a);
            }
            blocksOf (rig, { a.get(), b.get() }, 10);
            auto& first = c.aFirst ? a : b;
            auto& second = c.aFirst ? b : a;
            auto& firstEditor = c.aFirst ? editorA : none;
            auto& secondEditor = c.aFirst ? none : editorA;
            for (auto* pair : { &first, &second })
            {
                auto& editor = pair == &first ? firstEditor : secondEditor;
                const auto started = juce::Time::getMillisecondCounterHiRes();
                HostScenario::finish (*pair, editor);
                const double took = juce::Time::getMillisecondCounterHiRes() - started;
                check (took < HostScenario::removalLimitMs,
                       name + ": a removal took " + juce::String (took, 0) + " ms under the flood");
                for (int i = 0; i < 10; ++i)
                {
                    if (second != nullptr)
                        rig.processBlock (*second);
                    HostedInstrument::runMessages (1);
                    rig.advance (10.0);
                }
            }
            flood.stop();
        }
        rig.advance (500.0);
        rig.instrument().plugIn ("-19f-" + juce::String (++plugIns));
        std::unique_ptr<juce::AudioProcessorEditor> editorC;
        auto trackC = HostScenario::startPastRestoreWindow (rig, editorC, false);
        if (trackC == nullptr)
            return;
        HostScenario::letTheDevicesBeLookedAt (rig, *trackC);
        const auto from = rig.instrument().receivedCount();
        setRow (*trackC, rowOf (5, 74), 77);
        blocksOf (rig, { trackC.get() }, 50);
        rig.settle (trackC.get());
        juce::StringArray wrong;
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        if (const auto v = HostScenario::heldValueOf (rig.model(), 5, "cc 74"); v != "77")
            wrong.add ("C's controller 74 on channel 6 is " + v + " on the instrument");
        traceAll (rig, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (trackC, editorC);
        rig.settle();
    }
}

// -- 10. A project of two tracks opened while the instrument is off ------------------------------

/** Two sessions made by the host's rows, both in multi mode: the first with channel 1 on program
    40 and channel 5 on 20, the second with channel 1 on 40 and channel 5 on 60. Tracks A and B on one output, in
   program mode (a new track's), get one session each, as a host opens a project: in one case with the instrument there,
   in the others while its device is gone (pulled and the pull noticed, or gone before the tracks were made; it comes
   back after both restores), in either order. The instrument must end in multi mode as the two restores leave it with
   the instrument there, the later session over the earlier: channel 1 on 40 (both sessions') and channel 5 on the later
   session's program, B's 60, or A's 20 where A's session came last. The sessions' one mode, sent again by the second
   track to open the device, sets no channel back behind the later session's programs, and the earlier session, sent
   last, sets none back to its own. */
void aProjectOfTwoTracksOpenedWhileTheInstrumentIsOff (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsSetBy (rig, 2,
                                                       [] (juce::AudioPluginInstance& author, int k)
                                                       {
                                                           if (auto* mode = HostedInstrument::row (author, 2305))
                                                               mode->setValueNotifyingHost (1.0f);
                                                           if (k == 0)
                                                               setRow (author, programNumberRow (0), 40);
                                                           setRow (author, programNumberRow (4), k == 0 ? 20 : 60);
                                                       });
    if (sessions.size() != 2)
        return;
    struct Case
    {
        const char* name;
        bool gone, aFirst;
        bool madeWhileGone = false; // the tracks made while the device is gone, as a project opened
    };
    const Case cases[] = {
        { "the instrument there, A restored first", false, true },
        { "the instrument there, B restored first", false, false },
        { "the device gone, A restored first", true, true },
        { "the device gone, B restored first", true, false },
        { "the tracks made while the device is gone, A restored first", true, true, true },
    };
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        if (c.madeWhileGone)
            rig.instrument().unplug();
        auto a = c.madeWhileGone ? HostScenario::preparedInstance (rig)
                                 : HostScenario::startPastRestoreWindow (rig, editor, false);
        if (a == nullptr)
            return;
        auto b = c.madeWhileGone ? HostScenario::preparedInstance (rig) : HostScenario::anotherTrack (rig);
        if (b == nullptr)
            return;
        for (auto* p : { a.get(), b.get() })
            if (auto* mode = HostedInstrument::row (*p, 2305))
                mode->setValueNotifyingHost (0.0f);
        blocksOf (rig, { a.get(), b.get() }, 30);
        if (! c.madeWhileGone)
            rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        if (c.gone && ! c.madeWhileGone)
        {
            rig.instrument().unplug();
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        }
        auto& first = c.aFirst ? *a : *b;
        auto& second = c.aFirst ? *b : *a;
        HostScenario::restore (first, sessions[c.aFirst ? 0 : 1]);
        blocksOf (rig, { a.get(), b.get() }, 20);
        HostScenario::restore (second, sessions[c.aFirst ? 1 : 0]);
        blocksOf (rig, { a.get(), b.get() }, 20);
        if (c.gone)
        {
            rig.instrument().plugIn ("-19j-" + juce::String (++plugIns));
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        }
        blocksOf (rig, { a.get(), b.get() }, 100);
        rig.settle (a.get());
        rig.settle (b.get());
        juce::StringArray wrong;
        const auto held = rig.programsHeld();
        if (! HostScenario::plays (rig, 0, 40))
            wrong.add ("channel 1 plays " + held[0] + ", not the sessions' 40");
        const int wanted = c.aFirst ? 60 : 20;
        if (! HostScenario::plays (rig, 4, wanted))
            wrong.add ("channel 5 plays " + held[4] + ", not " + (c.aFirst ? "B's 60" : "A's 20") +
                       ", the later session's");
        traceAll (rig, from, name);
        check (wrong.isEmpty(),
               name + ": " + wrong.joinIntoString ("; ") + " (mode " + heldGlobal (rig, "playing mode") + ")");
        HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.settle();
    }
}

// -- 11. A track made and restored while the instrument is off -----------------------------------

/** The instrument's device is gone before the track is made (a project opened with the instrument
    switched off): a new track (window open or closed) gets a session (multi mode, channel 1 on
    program 40, controller 74 of channel 1 at 99) as a host opens a project, and plays. The device
    comes back: the track opens it, and the instrument ends on the session (multi mode, channel 1
    on 40 with controller 74 at 99), as when the project was opened with the instrument on. */
void aTrackMadeAndRestoredWhileTheInstrumentIsOff (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsSetBy (rig, 1,
                                                       [] (juce::AudioPluginInstance& author, int)
                                                       {
                                                           if (auto* mode = HostedInstrument::row (author, 2305))
                                                               mode->setValueNotifyingHost (1.0f);
                                                           setRow (author, programNumberRow (0), 40);
                                                           setRow (author, rowOf (0, 74), 99);
                                                       });
    if (sessions.size() != 1)
        return;
    // What the session gives with the instrument there.
    std::map<std::string, std::string> reference;
    {
        std::unique_ptr<juce::AudioProcessorEditor> none;
        auto t = HostScenario::preparedInstance (rig);
        if (t == nullptr)
            return;
        HostScenario::restore (*t, sessions[0]);
        blocksOf (rig, { t.get() }, 50);
        rig.settle (t.get());
        reference = heldState (rig);
        HostScenario::finish (t, none);
        rig.settle();
    }
    int plugIns = 0;
    for (const bool windowOpen : { false, true })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        // Another state on the instrument first: program mode, channel 1 on 5.
        {
            std::unique_ptr<juce::AudioProcessorEditor> none;
            auto t = HostScenario::preparedInstance (rig);
            if (t == nullptr)
                return;
            if (auto* mode = HostedInstrument::row (*t, 2305))
            {
                mode->setValueNotifyingHost (1.0f);
                blocksOf (rig, { t.get() }, 20);
                mode->setValueNotifyingHost (0.0f);
            }
            setRow (*t, programNumberRow (0), 5);
            setRow (*t, rowOf (0, 74), 10);
            blocksOf (rig, { t.get() }, 50);
            rig.settle (t.get());
            HostScenario::finish (t, none);
            rig.settle();
        }
        rig.instrument().unplug();
        auto plugin = rig.createInstance();
        check (plugin != nullptr, name + ": instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (windowOpen)
            editor = rig.startWithEditor (*plugin);
        else
            rig.prepare (*plugin);
        HostScenario::restore (*plugin, sessions[0]);
        blocksOf (rig, { plugin.get() }, 30);
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-19n-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        const auto after = heldState (rig);
        juce::StringArray wrong;
        for (const std::string key : { "global playing mode", "program", "cc 74" })
        {
            const auto want = reference.count (key) ? juce::String (reference.at (key)) : juce::String ("nothing");
            const auto got = after.count (key) ? juce::String (after.at (key)) : juce::String ("nothing");
            if (got != want)
                wrong.add (juce::String (key) + " is " + got + ", the session gives " + want);
        }
        traceAll (rig, from, name);
        check (wrong.isEmpty(), name + ": once the instrument is on " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 12. A burst of presets and arrangements while the device is gone ----------------------------

/** The playing mode, setup (in multi mode) and every channel's program the instrument holds. */
juce::String arrangementHeld (HostedInstrument& rig)
{
    const auto mode = heldGlobal (rig, "playing mode");
    return "mode " + mode + (mode == "1" ? juce::String() : ", setup " + heldGlobal (rig, "setup")) + ", programs " +
           rig.programsHeld().joinIntoString (" | ");
}

/** Four sessions (program and multi mode in turn, a setup and channels 1-4 on programs of their
    own each) and two arrangements. One track (window open or closed): each alone, with the
    instrument there, gives what the instrument then holds. Then the device is pulled (and the pull
    noticed) and the host applies a burst of them a few milliseconds apart (presets browsed, or
    arrangements chosen, or both), ending on one; the device comes back. The instrument must end
    on what the last one alone gives, as when the burst came with the instrument there. */
void aBurstOfPresetsWhileTheDeviceIsGone (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsOfBothPlayingModes (rig);
    if (sessions.size() != 4)
        return;
    const char* arrangements[] = { "EDM", "Rock" };
    const auto apply = [&] (juce::AudioPluginInstance& plugin, int item)
    {
        if (item < 4)
            plugin.setStateInformation (sessions[(size_t) item].getData(), (int) sessions[(size_t) item].getSize());
        else
            plugin.setCurrentProgram (
                HostedInstrument::programIndexNamed (plugin, arrangements[item - 4], item == 4 ? 0 : 2));
    };
    struct Case
    {
        const char* name;
        bool windowOpen;
        std::vector<int> burst;
    };
    const std::vector<Case> cases {
        { "presets, window closed, ending in multi mode", false, { 0, 1, 2, 3, 0, 1, 2, 3 } },
        { "presets, window open, ending in program mode", true, { 1, 2, 3, 0, 1, 2 } },
        { "a preset, then arrangements, window closed", false, { 1, 5, 4, 5 } },
        { "arrangements, then a preset in multi mode, window closed", false, { 5, 4, 5, 3 } },
    };
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        std::map<int, juce::String> alone;
        for (const int item : { 0, 1, 2, 3, 5, 4 })
        {
            apply (*plugin, item);
            rig.play (*plugin, 400.0);
            rig.settle (plugin.get());
            alone[item] = arrangementHeld (rig);
        }
        // Something else on the instrument before the pull.
        apply (*plugin, c.burst.back() == 0 ? 2 : 0);
        rig.play (*plugin, 400.0);
        rig.settle (plugin.get());
        HostedInstrument::passRealTime (2200);
        rig.instrument().unplug();
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        for (const int item : c.burst)
        {
            apply (*plugin, item);
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (0);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
        blocksOf (rig, { plugin.get() }, 30);
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-19a-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        const auto ended = arrangementHeld (rig);
        traceAll (rig, from, name);
        check (ended == alone[c.burst.back()],
               name + ": the instrument ends on " + ended + "; the last one alone gives " + alone[c.burst.back()]);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 13. Values set while the device is gone, then a prepare at another rate ---------------------

/** One track (window open or closed), in program mode, channel 1's controller 74 at 10 and its pan
    row at 0.2, all heard by the instrument. The device is pulled (and the pull noticed); the host
    sets controller 74 to 99, the pan row to 0.8 and the playing mode row to multi mode, then
    prepares the track again at 44.1 kHz (an LV2 host makes a new instance then and restores the
    old one's state into it; a VST3 host keeps the instance). The device comes back: the instrument
    must end on what the rows show, as it does without the prepare (the reference case). */
void valuesSetWhileGoneThenAPrepareAtAnotherRate (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen, prepareAgain;
    };
    const Case cases[] = {
        { "no prepare, window closed", false, false },
        { "a prepare, window closed", false, true },
        { "a prepare, window open", true, true },
    };
    int plugIns = 0;
    // What the rows' new values give with the instrument there.
    std::map<std::string, std::string> wanted;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        auto* mode = HostedInstrument::row (*plugin, 2305);
        auto* pan = HostedInstrument::row (*plugin, 9);
        check (mode != nullptr && pan != nullptr, name + ": the plug-in lists the rows");
        if (mode == nullptr || pan == nullptr)
            return;
        const auto setAll = [&] (bool edited)
        {
            mode->setValueNotifyingHost (edited ? 1.0f : 0.0f);
            pan->setValueNotifyingHost (edited ? 0.8f : 0.2f);
            setRow (*plugin, rowOf (0, 74), edited ? 99 : 10);
            blocksOf (rig, { plugin.get() }, 30);
        };
        if (wanted.empty())
        {
            setAll (true);
            rig.settle (plugin.get());
            wanted = heldState (rig);
            HostedInstrument::passRealTime (2200);
        }
        setAll (false);
        rig.settle (plugin.get());
        HostedInstrument::passRealTime (2200);
        const auto before = heldState (rig);
        std::vector<std::string> keys;
        for (const auto& [k, v] : wanted)
            if (k.rfind ("global playing", 0) == 0 || k == "pan" || k == "cc 74" ||
                (k.rfind ("addr", 0) == 0 && (before.count (k) == 0 || before.at (k) != v)))
                keys.push_back (k);
        rig.instrument().unplug();
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        setAll (true);
        if (c.prepareAgain)
        {
            plugin->releaseResources();
            rig.prepare (*plugin, 44100.0, 512);
            blocksOf (rig, { plugin.get() }, 20);
        }
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-19q-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        const auto after = heldState (rig);
        juce::StringArray wrong;
        for (const auto& k : keys)
        {
            const auto got = after.count (k) ? juce::String (after.at (k)) : juce::String ("nothing");
            if (got != juce::String (wanted.at (k)))
                wrong.add (juce::String (k) + " is " + got + ", the rows give " + juce::String (wanted.at (k)));
        }
        traceAll (rig, from, name);
        check (wrong.isEmpty(), name + ": once the device is back " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 14. The instrument's reports after a session restored into a track made while it was off ----

/** The instrument answers each channel program it gets 300 ms (or 5 ms) later with its bank and
    program change and, as it reports a program it selected, the program's own brightness
    (controller 74 at 64). The device is gone before a track (window open or closed) is made; the
    host restores a session (channel 1 on program 50, brightness 33) into it, and the device comes
    back: the session's programs leave, and the instrument's reports come after them. They answer
    what was sent and are no knob or choice of the player's: the track's rows stay on the session's
    (program 50, brightness 33), and nothing more goes to channel 1's brightness than the
    session's. */
void theInstrumentsReportsAfterASessionIntoATrackMadeWhileOff (HostedInstrument& rig)
{
    auto answerMs = std::make_shared<std::atomic<double>> (-1.0);
    rig.instrument().addResponder (
        [answerMs] (const SimulatedT4816::Received& r, SimulatedT4816& instrument)
        {
            const auto& m = r.bytes;
            const double after = answerMs->load();
            if (after < 0.0 || ! isMakersProgram (m))
                return;
            const auto channel = (juce::uint8) (m[6] & 15);
            instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, m[7] }, r.dueMs + after);
            instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), m[8] }, r.dueMs + after);
            instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 74, 64 }, r.dueMs + after);
        });
    const auto session = HostScenario::sessionsSetBy (rig, 1,
                                                      [] (juce::AudioPluginInstance& author, int)
                                                      {
                                                          setRow (author, programNumberRow (0), 50);
                                                          setRow (author, rowOf (0, 74), 33);
                                                      });
    if (session.size() != 1)
        return;
    struct Case
    {
        const char* name;
        bool windowOpen;
        double answerMs;
    };
    const Case cases[] = {
        { "window closed, reports after 300 ms", false, 300.0 },
        { "window open, reports after 300 ms", true, 300.0 },
        { "window closed, reports after 5 ms", false, 5.0 },
    };
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        rig.instrument().unplug();
        auto plugin = rig.createInstance();
        check (plugin != nullptr, name + ": instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (c.windowOpen)
            editor = rig.startWithEditor (*plugin);
        else
            rig.prepare (*plugin);
        HostScenario::restore (*plugin, session[0]);
        blocksOf (rig, { plugin.get() }, 30);
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        answerMs->store (c.answerMs);
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-19t-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        blocksOf (rig, { plugin.get() }, 150);
        HostedInstrument::passRealTime (2200);
        blocksOf (rig, { plugin.get() }, 50);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const int r = rowValue (*plugin, rowOf (0, 74)); r != 33)
            wrong.add ("channel 1's brightness row shows " + juce::String (r) + ", the session's 33");
        if (const int r = rowValue (*plugin, programNumberRow (0)); r != 50)
            wrong.add ("channel 1's program row shows " + juce::String (r) + ", the session's 50");
        if (! HostScenario::plays (rig, 0, 50))
            wrong.add ("channel 1 plays " + rig.programsHeld()[0]);
        traceAll (rig, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        answerMs->store (-1.0);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 15. A panel choice right after the host prepares again ---------------------------------------

/** One track (window open or closed) that has played for a while, channel 3 on program 20 (heard
    and past its answer time; the instrument never answers). The host prepares it again (at the same
    rate, or another: an LV2 host makes a new instance then and restores the old one's state into
    it, which sends the instrument nothing new) and plays on; 300 ms or 1 s later the player chooses
    program 77 on channel 3 on the instrument's panel. Nothing was sent that the choice could
    answer: the row shows 77, and nothing goes back to channel 3. */
void aPanelChoiceRightAfterTheHostPreparesAgain (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen;
        double rate;
        double choiceAfterMs;
    };
    const Case cases[] = {
        { "window closed, the same rate, 300 ms after", false, 48000.0, 300.0 },
        { "window open, another rate, 300 ms after", true, 44100.0, 300.0 },
        { "window closed, another rate, 1 s after", false, 96000.0, 1000.0 },
    };
    int choice = 70;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        setRow (*plugin, programNumberRow (2), 20);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        HostedInstrument::passRealTime (2200);
        blocksOf (rig, { plugin.get() }, 250);
        const auto from = rig.instrument().receivedCount();
        plugin->releaseResources();
        rig.prepare (*plugin, c.rate, 512);
        const double blockMs = 512.0 * 1000.0 / c.rate;
        const auto playFor = [&] (double ms)
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            for (double t = 0.0; t < ms; t += blockMs)
            {
                rig.processBlock (*plugin);
                HostedInstrument::runMessages (0);
                rig.advance (blockMs);
                // Real time alike: the plug-in's own threads count it.
                const double behind = t + blockMs - (juce::Time::getMillisecondCounterHiRes() - started);
                if (behind > 0.0)
                    std::this_thread::sleep_for (std::chrono::microseconds ((int) (behind * 1000.0)));
            }
        };
        playFor (c.choiceAfterMs);
        ++choice;
        rig.instrument().chooseOnPanel (2, 0, choice);
        playFor (500.0);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const int r = rowValue (*plugin, programNumberRow (2)); r != choice)
            wrong.add ("channel 3's row shows " + juce::String (r) + ", the player chose " + juce::String (choice));
        if (const auto sent = programNumbersSentTo (rig, 2, from); ! sent.empty())
            wrong.add ("channel 3 was sent " + listed (sent));
        traceAll (rig, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 16. One track's row and another's session while the device is gone --------------------------

/** Tracks A and B on one output (windows closed), channel 1's brightness (controller 74) at 50 and
    pan row at 0.5 on both tracks' rows and on the instrument. The device is pulled (and the pull
    noticed); one track's host sets the brightness to 10 and the pan row to 0.1, and a moment later
    the other's host restores a session with brightness 110 and pan 0.9 (or the session first and
    the rows after). The device comes back: the instrument must end on what was set last. */
void oneTracksRowAndAnothersSessionWhileTheDeviceIsGone (HostedInstrument& rig)
{
    const auto session = HostScenario::sessionsSetBy (rig, 1,
                                                      [] (juce::AudioPluginInstance& author, int)
                                                      {
                                                          setRow (author, rowOf (0, 74), 110);
                                                          if (auto* pan = HostedInstrument::row (author, 9))
                                                              pan->setValueNotifyingHost (0.9f);
                                                      });
    if (session.size() != 1)
        return;
    struct Case
    {
        const char* name;
        bool rowsByA, sessionLast;
    };
    const Case cases[] = {
        { "A's rows, then B's session", true, true },
        { "B's rows, then A's session", false, true },
        { "A's session, then B's rows", false, false },
        { "B's session, then A's rows", true, false },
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
        auto& rower = c.rowsByA ? *a : *b;
        auto& restorer = c.rowsByA ? *b : *a;
        const auto setRows = [&] (juce::AudioPluginInstance& p, int brightness, float pan)
        {
            setRow (p, rowOf (0, 74), brightness);
            if (auto* row = HostedInstrument::row (p, 9))
                row->setValueNotifyingHost (pan);
        };
        // What the session's values and the rows' give, with the instrument there.
        setRows (*a, 110, 0.9f);
        blocksOf (rig, { a.get(), b.get() }, 30);
        rig.settle (a.get());
        const auto withSession = heldState (rig);
        setRows (*a, 10, 0.1f);
        blocksOf (rig, { a.get(), b.get() }, 30);
        rig.settle (a.get());
        const auto withRows = heldState (rig);
        setRows (*a, 50, 0.5f);
        setRows (*b, 50, 0.5f);
        blocksOf (rig, { a.get(), b.get() }, 30);
        rig.settle (a.get());
        rig.settle (b.get());
        std::vector<std::string> keys;
        for (const auto& [k, v] : withSession)
            if (withRows.count (k) != 0 && withRows.at (k) != v)
                keys.push_back (k);
        check (! keys.empty(), name + ": the session's values and the rows' leave the instrument alike");
        rig.instrument().unplug();
        HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        if (c.sessionLast)
        {
            setRows (rower, 10, 0.1f);
            blocksOf (rig, { a.get(), b.get() }, 20);
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            HostScenario::restore (restorer, session[0]);
        }
        else
        {
            HostScenario::restore (restorer, session[0]);
            blocksOf (rig, { a.get(), b.get() }, 20);
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            setRows (rower, 10, 0.1f);
        }
        blocksOf (rig, { a.get(), b.get() }, 20);
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-19u-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        blocksOf (rig, { a.get(), b.get() }, 100);
        rig.settle (a.get());
        rig.settle (b.get());
        const auto& wanted = c.sessionLast ? withSession : withRows;
        const auto after = heldState (rig);
        juce::StringArray wrong;
        for (const auto& k : keys)
        {
            const auto got = after.count (k) ? juce::String (after.at (k)) : juce::String ("nothing");
            if (got != juce::String (wanted.at (k)))
                wrong.add (juce::String (k) + " is " + got + ", what was set last gives " +
                           juce::String (wanted.at (k)));
        }
        traceAll (rig, from, name);
        check (wrong.isEmpty(), name + ": once the device is back " + wrong.joinIntoString ("; "));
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
const HostScenario::Registration mixerWhileGone ("attack19_two_tracks_set_one_row_while_the_device_is_gone",
                                                 twoTracksSetOneRowWhileTheDeviceIsGone);
const HostScenario::Registration clockReplug ("attack19_tracks_with_the_clock_on_across_a_replug",
                                              tracksWithTheClockOnAcrossAReplug);
const HostScenario::Registration burstAfterOwedMode ("attack19_the_instruments_burst_after_a_mode_owed_to_the_device",
                                                     theInstrumentsBurstAfterAModeOwedToTheDevice);
const HostScenario::Registration rowAndSession ("attack19_the_mode_row_and_a_session_while_the_device_is_gone",
                                                theModeRowAndASessionWhileTheDeviceIsGone);
const HostScenario::Registration owedAndOnceBack ("attack19_what_one_track_owes_and_anothers_value_once_back",
                                                  whatOneTrackOwesAndAnothersValueOnceBack);
const HostScenario::Registration floodOutputGone ("attack19_tracks_removed_under_a_flood_while_their_output_is_gone",
                                                  tracksRemovedUnderAFloodWhileTheirOutputIsGone);
const HostScenario::Registration projectWhileOff ("attack19_a_project_of_two_tracks_opened_while_the_instrument_is_off",
                                                  aProjectOfTwoTracksOpenedWhileTheInstrumentIsOff);
const HostScenario::Registration madeWhileOff ("attack19_a_track_made_and_restored_while_the_instrument_is_off",
                                               aTrackMadeAndRestoredWhileTheInstrumentIsOff);
const HostScenario::Registration burstWhileGone ("attack19_a_burst_of_presets_while_the_device_is_gone",
                                                 aBurstOfPresetsWhileTheDeviceIsGone);
const HostScenario::Registration prepareWhileGone ("attack19_values_set_while_gone_then_a_prepare_at_another_rate",
                                                   valuesSetWhileGoneThenAPrepareAtAnotherRate);
const HostScenario::Registration
    reportsAfterOff ("attack19_the_instruments_reports_after_a_session_into_a_track_made_while_off",
                     theInstrumentsReportsAfterASessionIntoATrackMadeWhileOff);
const HostScenario::Registration choiceAfterPrepare ("attack19_a_panel_choice_right_after_the_host_prepares_again",
                                                     aPanelChoiceRightAfterTheHostPreparesAgain);
const HostScenario::Registration
    rowAndSession2 ("attack19_one_tracks_row_and_anothers_session_while_the_device_is_gone",
                    oneTracksRowAndAnothersSessionWhileTheDeviceIsGone);
} // namespace
