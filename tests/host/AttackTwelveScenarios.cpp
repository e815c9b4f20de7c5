// Cases tried from outside through the built bundles, as a user meets them: two tracks setting the
// same controller while the instrument's output is gone, in both orders on two channels; the
// instrument answering programs while a track's window opens and closes again and again; lone
// 14-bit data entries on all sixteen channels in every block beside notes and programs; presets
// browsed (from a worker or the host's message thread) over automation of a controller the
// sessions set, with one more automation right after the last restore; and a track removed while
// the instrument's device is slow to take a message, under the instrument's flood, alone or beside
// another track.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::anotherTrack;
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::heldValueOf;
using HostScenario::letTheDevicesBeLookedAt;
using HostScenario::plays;
using HostScenario::programNumberRow;
using HostScenario::programsSentTo;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::sessionBrightness;
using HostScenario::sessionProgram;
using HostScenario::sessionsByRows;
using HostScenario::setRow;
using HostScenario::traceChannel;
using HostScenario::tracing;

// -- 1. Two tracks set one controller while the output is gone ---------------------------------

/** Two tracks on one output (A's window open). The output is pulled and noticed. While it is gone
    the host sets controller 74 (and the level, controller 7) of channel 1 on A and then on B, and
    of channel 2 on B and then on A (in some cases A sets channel 1 once more last); then it comes
    back. Whichever track notices the device first, the instrument ends on the value the host set
    last for each channel, as a program set there would. */
void twoTracksSetOneControllerWhileTheOutputIsGone (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int controller;
        bool aAgain, bAfterReturn;
    };
    const std::vector<Case> cases {
        { "controller 74, A then B on channel 1, B then A on channel 2", 74, false, false },
        { "controller 7, A then B on channel 1, B then A on channel 2", 7, false, false },
        { "controller 74, A, B, then A again on channel 1", 74, true, false },
        { "control: controller 74, A while gone, B once it is back", 74, false, true },
    };
    int plugIns = 0, k = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        const int v1 = 10 + k, v2 = 90 + k, v3 = 40 + k;
        k += 3;
        std::unique_ptr<juce::AudioProcessorEditor> editorA;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = anotherTrack (rig);
        if (b == nullptr)
            return;
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        int want1 = 0, want2 = 0;
        setRow (*a, rowOf (0, c.controller), v1);
        setRow (*b, rowOf (1, c.controller), v1 + 1);
        blocksOf (rig, { a.get(), b.get() }, 5);
        if (! c.bAfterReturn)
        {
            setRow (*b, rowOf (0, c.controller), v2);
            setRow (*a, rowOf (1, c.controller), v2 + 1);
            blocksOf (rig, { a.get(), b.get() }, 5);
            want1 = v2;
            want2 = v2 + 1;
        }
        else
            want2 = v1 + 1;
        if (c.aAgain)
        {
            setRow (*a, rowOf (0, c.controller), v3);
            blocksOf (rig, { a.get(), b.get() }, 5);
            want1 = v3;
        }
        rig.instrument().plugIn ("-twelve" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        if (c.bAfterReturn)
        {
            blocksOf (rig, { a.get(), b.get() }, 20);
            setRow (*b, rowOf (0, c.controller), v2);
            want1 = v2;
        }
        blocksOf (rig, { a.get(), b.get() }, 100);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        traceChannel (rig, 0, from, name + ", channel 1");
        traceChannel (rig, 1, from, name + ", channel 2");
        const auto model = rig.model();
        const std::string key = "cc " + std::to_string (c.controller);
        juce::StringArray wrong;
        if (const auto got = heldValueOf (model, 0, key); got != juce::String (want1))
            wrong.add ("channel 1 " + juce::String (key) + " is " + got + ", the host last set " +
                       juce::String (want1) + " (" + HostScenario::channelTraffic (rig, 0, from) + ")");
        if (const auto got = heldValueOf (model, 1, key); got != juce::String (want2))
            wrong.add ("channel 2 " + juce::String (key) + " is " + got + ", the host last set " +
                       juce::String (want2) + " (" + HostScenario::channelTraffic (rig, 1, from) + ")");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        std::unique_ptr<juce::AudioProcessorEditor> none;
        HostScenario::finish (b, none);
        HostScenario::finish (a, editorA);
        rig.settle();
    }
}

// -- 1b. The panel played while the output is gone, over rows set then --------------------------

/** One track (window open or closed); the instrument answers programs after 5 ms. The output is
    pulled (its input stays) and noticed. While it is gone the host sets channel 1's Program No.
    row to 30 and channel 2's controller 74 to 40; then the player chooses 66 on channel 1 and turns
    controller 74 of channel 2 to 99 on the panel (past the quiet spell of any restore). It comes
    back. The rows show the player's 66 and 99, and nothing goes back to the instrument for either:
    no program for channel 1 and no controller 74 for channel 2 (the instrument plays 66 and holds
    99 already). As a control, a third channel's row set while gone (controller 71 to 20) reaches
    it. */
void thePanelPlayedWhileTheOutputIsGone (HostedInstrument& rig)
{
    int plugIns = 0;
    rig.instrument().answerProgramsAfter (5.0);
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        setRow (*plugin, programNumberRow (0), 30);
        setRow (*plugin, rowOf (1, 74), 40);
        setRow (*plugin, rowOf (2, 71), 20);
        blocksOf (rig, { plugin.get() }, 5);
        rig.instrument().chooseOnPanel (0, 0, 66);
        rig.instrument().inject (Bytes { 0xB1, 74, 99 });
        blocksOf (rig, { plugin.get() }, 30);
        letTheDevicesBeLookedAt (rig, { plugin.get() }, 600);
        const auto from = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-panel" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        blocksOf (rig, { plugin.get() }, 100);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        if (const int r = rowValue (*plugin, programNumberRow (0)); r != 66)
            wrong.add ("channel 1's row is " + juce::String (r) + ", the player chose 66");
        if (const int r = rowValue (*plugin, rowOf (1, 74)); r != 99)
            wrong.add ("channel 2's controller 74 row is " + juce::String (r) + ", the player turned it to 99");
        if (const auto sent = programsSentTo (rig, 0, from); ! sent.isEmpty())
            wrong.add ("once back channel 1 was sent " + sent.joinIntoString (", "));
        if (const auto heard = HostScenario::channelTraffic (rig, 1, from); heard.contains ("b14a"))
            wrong.add ("once back channel 2 was sent " + heard);
        if (const auto got = heldValueOf (rig.model(), 2, "cc 71"); got != "20")
            wrong.add ("channel 3 cc 71 is " + got + ", the host set 20 while the output was gone");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

// -- 1c. The host prepares again while answers are owed ------------------------------------------

/** One track (window open or closed); the instrument answers programs 5 ms or 1.2 s after it gets
    them. The host sets channels 1-3 to programs (behind 1.5 s of the track's own system exclusive,
    or not), and 100 ms later prepares the track again (a new sample rate or block size: JUCE's LV2
    hosting makes a new instance and restores the state into it); then it sets channel 3 again. Once
    every answer has come: the instrument plays the programs the host last asked for, the rows show
    them, nothing goes to the instrument for three seconds, and a later panel choice on channel 2
    reaches the rows with nothing sent back. */
void theHostPreparesAgainWhileAnswersAreOwed (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        double answerMs;
        bool dumps, windowOpen;
    };
    const std::vector<Case> cases {
        { "answers after 1.2 s behind dumps, window open", 1200.0, true, true },
        { "answers after 1.2 s, window closed", 1200.0, false, false },
        { "answers after 5 ms behind dumps, window closed", 5.0, true, false },
        { "answers after 1.2 s behind dumps, window closed", 1200.0, true, false },
    };
    int k = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        const int base = 20 + k, again = 70 + k;
        k += 5;
        if (c.dumps)
            rig.processBlock (*plugin, HostScenario::dumpsFor (1500.0));
        for (int channel = 0; channel < 3; ++channel)
            setRow (*plugin, programNumberRow (channel), base + channel);
        blocksOf (rig, { plugin.get() }, 10);
        plugin->releaseResources();
        rig.prepare (*plugin, 44100.0, 256);
        blocksOf (rig, { plugin.get() }, 10);
        setRow (*plugin, programNumberRow (2), again);
        blocksOf (rig, { plugin.get() }, 400);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        const int wanted[] = { base, base + 1, again };
        for (int channel = 0; channel < 3; ++channel)
        {
            if (! plays (rig, channel, wanted[channel]))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the host last asked for " + juce::String (wanted[channel]) + " (sent " +
                           programsSentTo (rig, channel, from).joinIntoString (", ") + ")");
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != wanted[channel])
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) +
                           ", the host set " + juce::String (wanted[channel]));
        }
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { plugin.get() }, 300);
        for (int channel = 0; channel < 3; ++channel)
            if (const auto sent = programsSentTo (rig, channel, quietFrom); ! sent.isEmpty())
                wrong.add ("at rest channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", "));
        HostedInstrument::passRealTime (2100);
        const auto panelFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (1, 0, 101);
        blocksOf (rig, { plugin.get() }, 300);
        rig.settle (plugin.get());
        if (const int row = rowValue (*plugin, programNumberRow (1)); row != 101)
            wrong.add ("after the player chose 101 channel 2's row is " + juce::String (row));
        if (const auto sent = programsSentTo (rig, 1, panelFrom); ! sent.isEmpty())
            wrong.add ("after the player's choice channel 2 was sent " + sent.joinIntoString (", "));
        traceChannel (rig, 2, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 2. Answers while the window opens and closes ------------------------------------------------

/** One track. The instrument answers programs 5 ms or 1.2 s after it gets them. The host sets
    channels 1-8 to programs P, 40 ms later to Q (or chooses an arrangement, then another), while
    the track's window opens and closes every 60-150 ms for three seconds. The instrument ends on
    the last programs asked for, the rows show them, nothing goes to the instrument once it rests,
    and a program the player then chooses on channel 3 reaches the rows with nothing sent back. */
void answersWhileTheWindowOpensAndCloses (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        double answerMs;
        bool arrangements;
    };
    const std::vector<Case> cases {
        { "rows, answers after 1.2 s", 1200.0, false },
        { "rows, answers after 5 ms", 5.0, false },
        { "arrangements, answers after 1.2 s", 1200.0, true },
        { "arrangements, answers after 5 ms", 5.0, true },
    };
    int k = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        const int p = 20 + k, q = 50 + k;
        k += 9;
        if (c.arrangements)
            plugin->setCurrentProgram (3 + (k % 5));
        else
            for (int channel = 0; channel < 8; ++channel)
                setRow (*plugin, programNumberRow (channel), p + channel);
        juce::Random random (k);
        bool secondDone = false;
        const double start = rig.now();
        while (rig.now() - start < 3000.0)
        {
            blocksOf (rig, { plugin.get() }, 1);
            if (! secondDone && rig.now() - start >= 40.0)
            {
                if (c.arrangements)
                    plugin->setCurrentProgram (12 + (k % 5));
                else
                    for (int channel = 0; channel < 8; ++channel)
                        setRow (*plugin, programNumberRow (channel), q + channel);
                secondDone = true;
            }
            if (random.nextInt (8) == 0)
            {
                if (editor != nullptr)
                    HostedInstrument::closeEditor (*plugin, std::move (editor));
                else
                    editor = HostedInstrument::openEditor (*plugin);
            }
        }
        blocksOf (rig, { plugin.get() }, 200);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        std::vector<int> wanted;
        for (int channel = 0; channel < 8; ++channel)
            wanted.push_back (c.arrangements ? rowValue (*plugin, programNumberRow (channel)) : q + channel);
        for (int channel = 0; channel < 8; ++channel)
        {
            if (! plays (rig, channel, wanted[(size_t) channel]))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the host last asked for " + juce::String (wanted[(size_t) channel]) + " (sent " +
                           programsSentTo (rig, channel, from).joinIntoString (", ") + ")");
            if (! c.arrangements && rowValue (*plugin, programNumberRow (channel)) != q + channel)
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " +
                           juce::String (rowValue (*plugin, programNumberRow (channel))));
        }
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { plugin.get() }, 300);
        for (int channel = 0; channel < 8; ++channel)
            if (const auto sent = programsSentTo (rig, channel, quietFrom); ! sent.isEmpty())
                wrong.add ("at rest channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", "));
        HostedInstrument::passRealTime (2100);
        const auto panelFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (2, 0, 111);
        blocksOf (rig, { plugin.get() }, 300);
        rig.settle (plugin.get());
        if (const int row = rowValue (*plugin, programNumberRow (2)); row != 111)
            wrong.add ("after the player chose 111 channel 3's row is " + juce::String (row));
        if (const auto sent = programsSentTo (rig, 2, panelFrom); ! sent.isEmpty())
            wrong.add ("after the player's choice channel 3 was sent " + sent.joinIntoString (", "));
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 3. Lone 14-bit data on sixteen channels beside notes and programs --------------------------

/** One track (window open or closed) whose host never sets the (N)RPN numbers. In every block of
    128 samples, on all sixteen channels, the host sets data entry 6 and 38 (a 14-bit value whose
    low half is drawn from its high half); every tenth block a note on channel (block / 10) % 16;
    every 60th block the Program No. row of a channel. For 4 s of held clock, then quiet. Every
    note arrives under 0.5 s after the host played it; every data entry the instrument heard pairs
    a high half with its own low half, or the one before (a lagging note may meet a half as it
    was); each channel ends on the host's last value; each channel plays its last program. */
void loneFourteenBitDataOnSixteenChannels (HostedInstrument& rig)
{
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        const auto low = [] (int high) { return (high * 37 + 11) % 128; };
        std::map<int, std::vector<double>> madeAt; // key -> times the host played it
        std::vector<int> lastHigh (16, -1), lastProgram (16, -1);
        int block = 0;
        const double start = rig.now();
        while (rig.now() - start < 4000.0)
        {
            juce::MidiBuffer midi;
            for (int channel = 0; channel < 16; ++channel)
            {
                const int high = (block * 5 + channel * 11) % 128;
                setRow (*plugin, rowOf (channel, 6), high);
                setRow (*plugin, rowOf (channel, 38), low (high));
                lastHigh[(size_t) channel] = high;
            }
            if (block % 60 == 30)
            {
                const int channel = (block / 60) % 16, number = 30 + (block / 60) % 90;
                setRow (*plugin, programNumberRow (channel), number);
                lastProgram[(size_t) channel] = number;
            }
            if (block % 10 == 0)
            {
                const int channel = (block / 10) % 16;
                const auto key = (juce::uint8) (36 + (block / 10) % 48);
                const Bytes on { (juce::uint8) (0x90 | channel), key, 90 },
                    off { (juce::uint8) (0x80 | channel), key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 100);
                madeAt[channel * 128 + key].push_back (rig.now());
            }
            rig.processBlock (*plugin, midi, 128);
            HostedInstrument::runMessages (0);
            rig.advance (128.0 / 48.0);
            ++block;
        }
        blocksOf (rig, { plugin.get() }, 200);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        const auto all = rig.instrument().received();
        std::map<int, size_t> heardOf;
        double worst = 0.0;
        int mismatched = 0;
        std::vector<int> high (16, -1), lowSeen (16, -1);
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0)
            {
                const int id = (m[0] & 15) * 128 + m[1];
                auto& times = madeAt[id];
                const size_t n = heardOf[id]++;
                if (n < times.size())
                    worst = std::max (worst, all[i].dueMs - times[n]);
            }
            if (m.size() == 3 && (m[0] & 0xF0) == 0xB0 && (m[1] == 6 || m[1] == 38))
            {
                const int channel = m[0] & 15;
                (m[1] == 6 ? high : lowSeen)[(size_t) channel] = m[2];
                if (m[1] == 38 && high[(size_t) channel] >= 0 && low (high[(size_t) channel]) != m[2])
                    ++mismatched;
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
        if (tracing())
            std::fprintf (stderr, "%s: worst note %.0f ms, %d low halves after another high half\n", name.toRawUTF8(),
                          worst, mismatched);
        const auto model = rig.model();
        for (int channel = 0; channel < 16; ++channel)
        {
            const auto& held = model.channel (channel);
            juce::String got;
            for (const auto& [key, value] : held)
                if (juce::String (key).endsWith (" msb"))
                    got << key << "=" << value << " ";
                else if (juce::String (key).endsWith (" lsb"))
                    got << key << "=" << value << " ";
            const juce::String want =
                juce::String (lastHigh[(size_t) channel]) + "/" + juce::String (low (lastHigh[(size_t) channel]));
            const juce::String end =
                juce::String (high[(size_t) channel]) + "/" + juce::String (lowSeen[(size_t) channel]);
            if (end != want)
                wrong.add ("channel " + juce::String (channel + 1) + " last heard " + end + ", the host's last " +
                           want + " (" + got.trim() + ")");
            if (lastProgram[(size_t) channel] >= 0 && ! plays (rig, channel, lastProgram[(size_t) channel]))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the host set " + juce::String (lastProgram[(size_t) channel]));
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (plugin, editor);
        if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
            check (false, name + ": the removal took " + juce::String (took, 0) + " ms");
        rig.settle();
    }
}

// -- 3b. (N)RPN data set while the output is gone ------------------------------------------------

/** One track (window open or closed). Before the pull, channels 1 and 3 get NRPN 1/2 = 50 (sent).
    The output is pulled and noticed; while it is gone the host sets, each in blocks of its own:
    channel 1 RPN 3/4 = 60 (another parameter than the one sent before); channel 2 NRPN 1/2 =
    70/5 (both halves); channel 3 data entry 55 alone (the pair it selected before); channel 4
    NRPN 1/2 = 70, then RPN 3/4 = 60. It comes back. Each value reaches the parameter the host set
    it for: channel 1's NRPN keeps 50 and its RPN holds 60, channel 2's NRPN 70/5, channel 3's NRPN
    55; channel 4's RPN 60 (its NRPN's 70, a value the rows no longer hold, is reported apart). */
void dataGroupsSetWhileTheOutputIsGone (HostedInstrument& rig)
{
    int plugIns = 0;
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        auto group = [&] (int channel, bool rpn, int first, int second, int msb, int lsb)
        {
            if (first >= 0)
            {
                setRow (*plugin, rowOf (channel, rpn ? 101 : 99), first);
                setRow (*plugin, rowOf (channel, rpn ? 100 : 98), second);
            }
            setRow (*plugin, rowOf (channel, 6), msb);
            if (lsb >= 0)
                setRow (*plugin, rowOf (channel, 38), lsb);
            blocksOf (rig, { plugin.get() }, 3);
        };
        group (0, false, 1, 2, 50, -1);
        group (2, false, 1, 2, 50, -1);
        blocksOf (rig, { plugin.get() }, 50);
        rig.settle (plugin.get());
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        group (0, true, 3, 4, 60, -1);
        group (1, false, 1, 2, 70, 5);
        group (2, false, -1, -1, 55, -1);
        group (3, false, 1, 2, 70, -1);
        group (3, true, 3, 4, 60, -1);
        rig.instrument().plugIn ("-data" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        blocksOf (rig, { plugin.get() }, 100);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong, apart;
        auto expect = [&] (int channel, const std::string& key, const juce::String& want, juce::StringArray& into)
        {
            if (const auto got = heldValueOf (model, channel, key); got != want)
                into.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " is " + got +
                          ", the host set " + want + " (heard " + HostScenario::channelTraffic (rig, channel, from) +
                          ")");
        };
        expect (0, "nrpn 1/2 msb", "50", wrong);
        expect (0, "rpn 3/4 msb", "60", wrong);
        expect (1, "nrpn 1/2 msb", "70", wrong);
        expect (1, "nrpn 1/2 lsb", "5", wrong);
        expect (2, "nrpn 1/2 msb", "55", wrong);
        expect (3, "rpn 3/4 msb", "60", wrong);
        expect (3, "nrpn 1/2 msb", "70", apart);
        if (! apart.isEmpty())
            std::fprintf (stderr, "%s, apart: %s\n", name.toRawUTF8(), apart.joinIntoString ("; ").toRawUTF8());
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 3c. Two NRPNs in turns between blocks as the transport starts and stops -------------------

/** One track (window open or closed). Between blocks, on the thread that runs them, the host
    selects on channels 1-4 NRPN 1/2 in even blocks and NRPN 3/4 in odd ones (numbers 99 and 98) and
    sets both data halves (even high halves for 1/2, odd for 3/4); its transport starts and stops
    every seven blocks; notes on channel 16 every tenth block. Each data entry the instrument hears
    goes to a parameter the host set that value for, and each channel ends on the host's last
    value of both parameters. */
struct TransportCase
{
    const char* name;
    bool windowOpen;
    int transport; // 0: starts and stops every seven blocks, 1: stopped, 2: running
};

void nrpnsInTurns (HostedInstrument& rig, std::initializer_list<TransportCase> cases, int blocks)
{
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        const bool windowOpen = c.windowOpen;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        HostedInstrument::MovingHead head;
        head.info.setBpm (120.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setPpqPosition (0.0);
        head.info.setTimeInSamples (0);
        head.info.setIsPlaying (c.transport == 2);
        plugin->setPlayHead (&head);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        const auto low = [] (int high) { return (high * 3 + 1) % 128; };
        std::map<std::pair<int, int>, std::pair<int, int>> last; // (channel, parameter) -> msb/lsb
        int64_t samples = 0;
        for (int block = 0; block < blocks; ++block)
        {
            const int parameter = block % 2; // 0: NRPN 1/2, 1: NRPN 3/4
            for (int channel = 0; channel < 4; ++channel)
            {
                const int high = (block + channel * 2) % 128;
                setRow (*plugin, rowOf (channel, 99), parameter == 0 ? 1 : 3);
                setRow (*plugin, rowOf (channel, 98), parameter == 0 ? 2 : 4);
                setRow (*plugin, rowOf (channel, 6), high);
                setRow (*plugin, rowOf (channel, 38), low (high));
                last[{ channel, parameter }] = { high, low (high) };
            }
            if (c.transport == 0 && block % 7 == 0)
                head.info.setIsPlaying (! head.info.getIsPlaying());
            head.info.setTimeInSamples (samples);
            head.info.setPpqPosition ((double) samples / 24000.0);
            juce::MidiBuffer midi;
            if (block % 10 == 0)
            {
                const Bytes on { 0x9F, (juce::uint8) (40 + block / 10), 90 },
                    off { 0x8F, (juce::uint8) (40 + block / 10), 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 60);
            }
            rig.processBlock (*plugin, midi, 128);
            samples += head.info.getIsPlaying() ? 128 : 0;
            HostedInstrument::runMessages (0);
            rig.advance (128.0 / 48.0);
        }
        head.info.setIsPlaying (false);
        blocksOf (rig, { plugin.get() }, 200);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        const auto model = rig.model();
        for (int channel = 0; channel < 4; ++channel)
            for (int parameter = 0; parameter < 2; ++parameter)
            {
                const std::string key = parameter == 0 ? "nrpn 1/2" : "nrpn 3/4";
                const auto [high, lo] = last[{ channel, parameter }];
                const juce::String got =
                    heldValueOf (model, channel, key + " msb") + "/" + heldValueOf (model, channel, key + " lsb");
                if (got != juce::String (high) + "/" + juce::String (lo))
                    wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " is " + got +
                               ", the host's last " + juce::String (high) + "/" + juce::String (lo));
            }
        // Each high half heard goes to a parameter the host set it for: even to 1/2, odd to 3/4.
        std::vector<int> n99 (16, -1), n98 (16, -1);
        int misplaced = 0;
        juce::String firstMisplaced;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i]; m.size() == 3 && (m[0] & 0xF0) == 0xB0 && (m[0] & 15) < 4)
            {
                const int channel = m[0] & 15;
                if (m[1] == 99)
                    n99[(size_t) channel] = m[2];
                else if (m[1] == 98)
                    n98[(size_t) channel] = m[2];
                else if (m[1] == 6)
                {
                    const bool evenValue = m[2] % 2 == 0;
                    const bool to12 = n99[(size_t) channel] == 1 && n98[(size_t) channel] == 2;
                    const bool to34 = n99[(size_t) channel] == 3 && n98[(size_t) channel] == 4;
                    if ((evenValue && ! to12) || (! evenValue && ! to34))
                        if (++misplaced == 1)
                            firstMisplaced = "channel " + juce::String (channel + 1) + " heard data " +
                                             juce::String (m[2]) + " with numbers " +
                                             juce::String (n99[(size_t) channel]) + "/" +
                                             juce::String (n98[(size_t) channel]);
                }
            }
        if (misplaced > 0)
            wrong.add (juce::String (misplaced) +
                       " data entries went to a parameter the host never gave them, first: " + firstMisplaced);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        traceChannel (rig, 0, from, name);
        plugin->setPlayHead (nullptr);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

void twoNrpnsInTurnsAsTheTransportStartsAndStops (HostedInstrument& rig)
{
    nrpnsInTurns (rig,
                  { { "window open, starts and stops", true, 0 },
                    { "window closed, starts and stops", false, 0 },
                    { "window closed, stopped throughout", false, 1 },
                    { "window closed, running throughout", false, 2 } },
                  300);
}

/** The suite's share of the above: the blocks at which the transport stops hand over, in row
    order, the rows the host set while the block before ran; their data values go with the
    numbers set with them (eight stops, window open and closed). */
void aDataValueLeavesWithItsNumbersAsTheTransportStops (HostedInstrument& rig)
{
    nrpnsInTurns (rig, { { "window open", true, 0 }, { "window closed", false, 0 } }, 120);
}

// -- 4. Presets over automation of a controller the sessions set --------------------------------

/** One track (window open or closed). Thirty restores of six sessions 1-20 ms apart (from a
    worker thread on VST3, from the host's message thread between blocks on both formats), the last
    of session 5; meanwhile the audio thread automates controller 74 of channel 1 (which every
    session sets) in every block until five restores before the end, plays notes on channel 16,
    and in some cases the host chooses arrangements until ten before the end. In some cases the
    host automates controller 74 once more in the first block after the last restore. The
    instrument ends on session 5's programs, and on its controller 74 or the host's later one;
    every note arrives; removal is quick. */
void presetsOverAutomationOfTheirOwnController (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 6);
    if (sessions.size() != 6)
        return;
    struct Case
    {
        const char* name;
        bool worker, windowOpen, arrangements, automateAfter;
    };
    std::vector<Case> cases {
        { "message thread, window open", false, true, false, false },
        { "message thread, window closed, automation after the last", false, false, false, true },
        { "message thread, window open, arrangements, automation after the last", false, true, true, true },
        { "message thread, window closed, arrangements", false, false, true, false },
    };
    if (rig.format() == "VST3")
        for (const Case c :
             { Case { "worker, window open", true, true, false, false },
               Case { "worker, window closed, automation after the last", true, false, false, true },
               Case { "worker, window open, arrangements, automation after the last", true, true, true, true } })
            cases.push_back (c);
    int seed = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        constexpr int restores = 30;
        std::atomic<int> done { 0 };
        ++seed;
        juce::Random r (seed);
        auto restore = [&] (int n)
        {
            const int which = n == restores - 1 ? 5 : r.nextInt (5);
            const auto& s = sessions[(size_t) which];
            plugin->setStateInformation (s.getData(), (int) s.getSize());
            done = n + 1;
        };
        std::thread browser;
        if (c.worker)
            browser = std::thread (
                [&]
                {
                    for (int n = 0; n < restores; ++n)
                    {
                        restore (n);
                        std::this_thread::sleep_for (std::chrono::milliseconds (1 + r.nextInt (20)));
                    }
                });
        std::map<int, double> noteMadeAt;
        juce::Random random (seed + 100);
        int block = 0, nextRestoreBlock = 0, afterValue = -1;
        while (done.load() < restores)
        {
            juce::MidiBuffer midi;
            if (done.load() < restores - 5)
                setRow (*plugin, rowOf (0, 74), (block * 2) % 128); // even values: 77 is the host's only odd one
            if (block % 5 == 0)
            {
                const auto key = (juce::uint8) (40 + (block / 5) % 40);
                const Bytes on { 0x9F, key, 90 }, off { 0x8F, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 60);
                noteMadeAt[key] = rig.now();
            }
            if (c.arrangements && block % 9 == 4 && done.load() < restores - 10)
                plugin->setCurrentProgram (random.nextInt (10));
            rig.processBlock (*plugin, midi, 128);
            HostedInstrument::runMessages (1);
            if (! c.worker && block >= nextRestoreBlock)
            {
                restore (done.load());
                nextRestoreBlock = block + 1 + r.nextInt (7);
            }
            rig.advance (128.0 / 48.0);
            ++block;
        }
        if (browser.joinable())
            browser.join();
        int rowBefore = -1;
        if (c.automateAfter)
        {
            rowBefore = rowValue (*plugin, rowOf (0, 74));
            afterValue = 77;
            setRow (*plugin, rowOf (0, 74), afterValue);
            rig.processBlock (*plugin, {}, 128);
        }
        const double lastAt = rig.now();
        blocksOf (rig, { plugin.get() }, 300);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const double restAt = rig.now();
        juce::StringArray wrong;
        for (int channel = 0; channel < 4; ++channel)
            if (! plays (rig, channel, sessionProgram (5, channel)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the last session " + juce::String (sessionProgram (5, channel)));
        const int wanted74 = afterValue >= 0 ? afterValue : sessionBrightness (5);
        if (const auto got = heldValueOf (rig.model(), 0, "cc 74"); got != juce::String (wanted74))
            wrong.add ("channel 1 cc 74 is " + got + ", wanted " + juce::String (wanted74) + " (the host's row read " +
                       juce::String (rowBefore) + " before it set 77)");
        if (const int row = rowValue (*plugin, rowOf (0, 74)); row != wanted74)
            wrong.add ("channel 1's cc 74 row is " + juce::String (row) + ", wanted " + juce::String (wanted74));
        std::set<int> seen;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i].bytes; m.size() == 3 && m[0] == 0x9F && m[2] > 0)
                seen.insert (m[1]);
        if (seen.size() != noteMadeAt.size())
            wrong.add (juce::String ((int) seen.size()) + " of " + juce::String ((int) noteMadeAt.size()) +
                       " keys reached the instrument");
        if (restAt - lastAt > 30000.0)
            wrong.add ("the queue took " + juce::String ((restAt - lastAt) / 1000.0, 1) + " s to empty");
        traceChannel (rig, 0, from, name);
        plugin->releaseResources();
        if (editor != nullptr)
            HostedInstrument::closeEditor (*plugin, std::move (editor));
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.settle();
    }
}

// -- 4b. A row set right after the last restore of a burst ---------------------------------------

/** One track (window open or closed), on session 0. The host restores sessions from its message
    thread between blocks, 2-3 blocks apart (one restore alone, or a burst of six ending on session
    5), in some cases automating controller 74 of channel 1 (which every session sets) in the
    blocks between the burst's first restores; then, in the first block after the last restore, it
    sets that row to 77. The instrument ends on 77 over session 5's programs. */
void aRowSetRightAfterTheLastRestoreOfABurst (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 6);
    if (sessions.size() != 6)
        return;
    struct Case
    {
        const char* name;
        bool windowOpen;
        int restores;
        bool automation;
    };
    const std::vector<Case> cases {
        { "one restore, window closed", false, 1, false },
        { "a burst of six, window closed", false, 6, false },
        { "a burst of six over automation, window closed", false, 6, true },
        { "one restore, window open", true, 1, false },
        { "a burst of six, window open", true, 6, false },
        { "a burst of six over automation, window open", true, 6, true },
    };
    for (const auto& c : cases)
        for (int round = 0; round < 3; ++round)
        {
            const juce::String name = juce::String (c.name) + ", round " + juce::String (round + 1);
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
            if (plugin == nullptr)
                return;
            plugin->setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
            blocksOf (rig, { plugin.get() }, 300);
            rig.settle (plugin.get());
            const auto from = rig.instrument().receivedCount();
            for (int n = 0; n < c.restores; ++n)
            {
                const int which = n == c.restores - 1 ? 5 : 1 + n % 4;
                plugin->setStateInformation (sessions[(size_t) which].getData(),
                                             (int) sessions[(size_t) which].getSize());
                for (int b = 0; b < 2 + n % 2; ++b)
                {
                    if (c.automation && n < c.restores - 2)
                        setRow (*plugin, rowOf (0, 74), 2 * (n * 3 + b));
                    rig.processBlock (*plugin, {}, 128);
                    HostedInstrument::runMessages (1);
                    rig.advance (128.0 / 48.0);
                }
            }
            const int rowBefore = rowValue (*plugin, rowOf (0, 74));
            setRow (*plugin, rowOf (0, 74), 77);
            rig.processBlock (*plugin, {}, 128);
            blocksOf (rig, { plugin.get() }, 300);
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
            juce::StringArray wrong;
            for (int channel = 0; channel < 4; ++channel)
                if (! plays (rig, channel, sessionProgram (5, channel)))
                    wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                               ", the last session " + juce::String (sessionProgram (5, channel)));
            if (const auto got = heldValueOf (rig.model(), 0, "cc 74"); got != "77")
                wrong.add ("channel 1 cc 74 is " + got + " (the row read " + juce::String (rowBefore) +
                           " before the host set 77, and reads " + juce::String (rowValue (*plugin, rowOf (0, 74))) +
                           "; channel 1 heard " + HostScenario::channelTraffic (rig, 0, from) + ")");
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (plugin, editor);
            rig.settle();
        }
}

// -- 4d. Another track's session restored while the output is gone ------------------------------

/** Two tracks on one output (A's window open). The output is pulled and noticed; while it is gone
    A sets controller 74 of channel 1 to 5, then B restores session 3 (channels 1-4 on programs of
    their own, controller 74 of channel 1 at 59); it comes back. The instrument ends on the
    session's programs and its controller 74, the value the host set last. As a control, A sets
    its 5 once the output is back, after B's restore while gone: the instrument ends on 5. */
void anotherTracksSessionRestoredWhileTheOutputIsGone (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 4);
    if (sessions.size() != 4)
        return;
    int plugIns = 0;
    for (const bool control : { false, true })
    {
        const juce::String name =
            control ? "control: A's value once the output is back" : "A's value, then B's session";
        std::unique_ptr<juce::AudioProcessorEditor> editorA;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = anotherTrack (rig);
        if (b == nullptr)
            return;
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        if (! control)
        {
            setRow (*a, rowOf (0, 74), 5);
            blocksOf (rig, { a.get(), b.get() }, 5);
        }
        b->setStateInformation (sessions[3].getData(), (int) sessions[3].getSize());
        blocksOf (rig, { a.get(), b.get() }, 5);
        rig.instrument().plugIn ("-session" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        if (control)
        {
            blocksOf (rig, { a.get(), b.get() }, 50);
            setRow (*a, rowOf (0, 74), 5);
        }
        blocksOf (rig, { a.get(), b.get() }, 200);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        juce::StringArray wrong;
        for (int channel = 0; channel < 4; ++channel)
            if (! plays (rig, channel, sessionProgram (3, channel)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", B's session " + juce::String (sessionProgram (3, channel)));
        const juce::String wanted = control ? "5" : juce::String (sessionBrightness (3));
        if (const auto got = heldValueOf (rig.model(), 0, "cc 74"); got != wanted)
            wrong.add ("channel 1 cc 74 is " + got + ", the host last set " + wanted + " (heard " +
                       HostScenario::channelTraffic (rig, 0, from) + ")");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        std::unique_ptr<juce::AudioProcessorEditor> none;
        HostScenario::finish (b, none);
        HostScenario::finish (a, editorA);
        rig.settle();
    }
}

// -- 4c. A row set right after an arrangement choice ---------------------------------------------

/** One track (window open or closed). The host chooses an arrangement (another than the one in
    effect) on its message thread and, in the first block after it, sets controller 74 of channel
    1 to 77 (and, in some rounds, the level, controller 7 of channel 2, to 99). The instrument ends
    on the host's values over the arrangement's programs. Three rounds each. */
void aRowSetRightAfterAnArrangementChoice (HostedInstrument& rig)
{
    for (const bool windowOpen : { false, true })
        for (int round = 0; round < 3; ++round)
        {
            const juce::String name =
                juce::String (windowOpen ? "window open" : "window closed") + ", round " + juce::String (round + 1);
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
            if (plugin == nullptr)
                return;
            plugin->setCurrentProgram (2);
            blocksOf (rig, { plugin.get() }, 300);
            rig.settle (plugin.get());
            const auto from = rig.instrument().receivedCount();
            plugin->setCurrentProgram (5 + round);
            rig.processBlock (*plugin, {}, 128);
            HostedInstrument::runMessages (1);
            setRow (*plugin, rowOf (0, 74), 77);
            if (round > 0)
                setRow (*plugin, rowOf (1, 7), 99);
            rig.processBlock (*plugin, {}, 128);
            blocksOf (rig, { plugin.get() }, 300);
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
            juce::StringArray wrong;
            const auto model = rig.model();
            if (const auto got = heldValueOf (model, 0, "cc 74"); got != "77")
                wrong.add ("channel 1 cc 74 is " + got + " (the row reads " +
                           juce::String (rowValue (*plugin, rowOf (0, 74))) + "; heard " +
                           HostScenario::channelTraffic (rig, 0, from) + ")");
            if (round > 0)
                if (const auto got = heldValueOf (model, 1, "cc 7"); got != "99")
                    wrong.add ("channel 2 cc 7 is " + got + " (the row reads " +
                               juce::String (rowValue (*plugin, rowOf (1, 7))) + ")");
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (plugin, editor);
            rig.settle();
        }
}

// -- 5. Removal while the device is slow to take a message, under a flood -----------------------

/** Track A (window open) holds keys 60 and 64 on channel 1 with the pedal down and has 500 ms of
    its own system exclusive and programs waiting; the device is made slow to take a message (the
    plug-in's next send waits in it for 300 ms, or until the device gives up after 5 s); the
    instrument floods the input (notes, clock, its own and foreign system exclusive, controllers);
    then A is removed, alone or beside track B, which goes on playing. The removal returns within
    1.5 s of the device taking the message again (one of two tracks: within 1.5 s at all); once the
    device takes messages again the instrument hears A's releases (nothing of A's sounds), and B's
    rows and programs stay. */
void removalWhileTheDeviceIsSlowUnderAFlood (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool beside;
        int releaseAfterMs; // -1: never (the device's 5 s)
    };
    const std::vector<Case> cases {
        { "alone, the device takes it after 300 ms", false, 300 },
        { "beside another track, the device takes it after 300 ms", true, 300 },
        { "beside another track, the device gives up after 5 s", true, -1 },
        { "alone, the device gives up after 5 s", false, -1 },
    };
    int seed = 40;
    using F = HostScenario::FloodMessage;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        std::unique_ptr<juce::AudioProcessorEditor> editorA;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        std::unique_ptr<juce::AudioPluginInstance> b;
        if (c.beside)
            b = anotherTrack (rig);
        rig.settle (a.get());
        std::vector<int> bRows;
        if (b != nullptr)
        {
            setRow (*b, programNumberRow (5), 77);
            blocksOf (rig, { a.get(), b.get() }, 10);
            rig.settle (b.get());
            for (int channel = 0; channel < 8; ++channel)
                bRows.push_back (rowValue (*b, programNumberRow (channel)));
        }
        const auto from = rig.instrument().receivedCount();
        {
            juce::MidiBuffer midi;
            const Bytes pedal { 0xB0, 64, 127 }, on1 { 0x90, 60, 100 }, on2 { 0x90, 64, 100 };
            midi.addEvent (pedal.data(), 3, 0);
            midi.addEvent (on1.data(), 3, 1);
            midi.addEvent (on2.data(), 3, 2);
            rig.processBlock (*a, midi);
        }
        blocksOf (rig, { a.get(), b.get() }, 5);
        rig.processBlock (*a, HostScenario::dumpsFor (500.0));
        for (int channel = 8; channel < 12; ++channel)
            setRow (*a, programNumberRow (channel), 40 + channel);
        HostScenario::InstrumentFlood flood (
            rig, ++seed,
            std::vector<F> { F::noteOn, F::noteOff, F::clock, F::foreignSysex, F::instrumentSysex, F::controller });
        rig.holdNextSend();
        blocksOf (rig, { a.get(), b.get() }, 3);
        std::atomic<bool> released { false };
        std::thread releaser;
        if (c.releaseAfterMs >= 0)
            releaser = std::thread (
                [&]
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (c.releaseAfterMs));
                    released = true;
                    rig.releaseSend();
                });
        a->releaseResources();
        HostedInstrument::closeEditor (*a, std::move (editorA));
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        a.reset();
        const double took = juce::Time::getMillisecondCounterHiRes() - t0;
        if (releaser.joinable())
            releaser.join();
        else
            rig.releaseSend();
        blocksOf (rig, { b.get() }, 300);
        flood.stop();
        rig.settle (b.get());
        juce::StringArray wrong;
        const double allowed = c.beside ? 1500.0 : (c.releaseAfterMs >= 0 ? c.releaseAfterMs + 1500.0 : 6500.0);
        if (took > allowed)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        if (tracing())
            std::fprintf (stderr, "%s: the removal took %.0f ms, %d flood messages\n", name.toRawUTF8(), took,
                          flood.delivered());
        const auto model = rig.model();
        if (! c.beside)
        {
            if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
                wrong.add ("the instrument still holds " + held);
        }
        else
        {
            for (int channel = 0; channel < 8; ++channel)
                if (const int r = rowValue (*b, programNumberRow (channel)); r != bRows[(size_t) channel])
                    wrong.add ("B's channel " + juce::String (channel + 1) + " row moved from " +
                               juce::String (bRows[(size_t) channel]) + " to " + juce::String (r));
            if (! plays (rig, 5, 77))
                wrong.add ("channel 6 plays " + rig.programsHeld()[5] + ", B set 77");
        }
        const auto sounding = model.sounding();
        if (sounding.count ({ 0, 60 }) != 0 || sounding.count ({ 0, 64 }) != 0)
            wrong.add ("A's keys still sound");
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        std::unique_ptr<juce::AudioProcessorEditor> none;
        if (b != nullptr)
            HostScenario::finish (b, none);
        rig.settle();
    }
}

// -- 5b. A track removed while the output is gone, beside another -------------------------------

/** Tracks A (window open) and B on one output. A holds keys 60 and 64 on channel 1 and the pedal
    down (heard by the instrument); B holds key 72 on channel 2. The output is pulled and noticed; A
    is removed while it is gone (quickly); it comes back; B goes on playing. The instrument must
    not be left sounding A's keys or with A's pedal down: A's releases were owed to the next output,
    which B opens (B's own key gets its note-off there too, as what sounded when the device went). */
void aTrackRemovedWhileTheOutputIsGone (HostedInstrument& rig)
{
    int plugIns = 0, k = 0;
    struct Case
    {
        const char* name;
        bool pedal, beside;
    };
    for (const auto& c : { Case { "keys only", false, true }, Case { "keys and the pedal", true, true },
                           Case { "keys only, alone, a new track once it is back", false, false } })
    {
        const juce::String name = c.name;
        const bool pedal = c.pedal;
        const auto key1 = (juce::uint8) (60 + k), key2 = (juce::uint8) (64 + k);
        k += 10;
        std::unique_ptr<juce::AudioProcessorEditor> editorA;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        std::unique_ptr<juce::AudioPluginInstance> b;
        if (c.beside)
            b = anotherTrack (rig);
        rig.settle (a.get());
        {
            juce::MidiBuffer midi;
            const Bytes on1 { 0x90, key1, 100 }, on2 { 0x90, key2, 100 };
            if (pedal)
                setRow (*a, rowOf (0, 64), 127); // the host's MIDI passes no pedal: the row sends it
            midi.addEvent (on1.data(), 3, 1);
            midi.addEvent (on2.data(), 3, 2);
            rig.processBlock (*a, midi);
            juce::MidiBuffer other;
            const Bytes on3 { 0x91, 72, 100 };
            other.addEvent (on3.data(), 3, 0);
            if (b != nullptr)
                rig.processBlock (*b, other);
        }
        blocksOf (rig, { a.get(), b.get() }, 20);
        rig.settle (c.beside ? b.get() : a.get());
        const auto from = rig.instrument().receivedCount() > 40 ? rig.instrument().receivedCount() - 40 : 0;
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        a->releaseResources();
        HostedInstrument::closeEditor (*a, std::move (editorA));
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        a.reset();
        const double took = juce::Time::getMillisecondCounterHiRes() - t0;
        rig.instrument().plugIn ("-gone" + juce::String (++plugIns));
        if (b == nullptr)
        {
            b = rig.createInstance();
            check (b != nullptr, "instance created: " + rig.error());
            if (b == nullptr)
                return;
            rig.prepare (*b);
        }
        letTheDevicesBeLookedAt (rig, { b.get() });
        blocksOf (rig, { b.get() }, 100);
        check (rig.settle (b.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        if (took > HostScenario::removalLimitMs)
            wrong.add ("A's removal took " + juce::String (took, 0) + " ms");
        const auto model = rig.model();
        const auto sounding = model.sounding();
        if (sounding.count ({ 0, key1 }) != 0 || sounding.count ({ 0, key2 }) != 0)
            wrong.add ("A's keys still sound: " + HostedInstrument::heldText (model));
        if (pedal && heldValueOf (model, 0, "cc 64") != "0")
            wrong.add ("A's pedal is still down (" + heldValueOf (model, 0, "cc 64") + ")");
        traceChannel (rig, 0, from, name + ", channel 1");
        traceChannel (rig, 1, from, name + ", channel 2");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        std::unique_ptr<juce::AudioProcessorEditor> none;
        HostScenario::finish (b, none);
        rig.settle();
    }
}

// -- 5c. A held note stays held -----------------------------------------------------------------

/** One track (window open or closed, or a second track beside it), the host holds a key for three
    seconds (its note-off not yet played): the instrument hears no note-off for it meanwhile. */
void aHeldNoteStaysHeld (HostedInstrument& rig)
{
    for (const int kind : { 0, 1, 2, 3 })
    {
        const juce::String name = kind == 0   ? "window open"
                                  : kind == 1 ? "window closed"
                                  : kind == 2 ? "a second track"
                                              : "a second track, both tracks settled in turn";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto a = HostScenario::startPastRestoreWindow (rig, editor);
        if (a == nullptr)
            return;
        if (kind == 1)
        {
            HostedInstrument::closeEditor (*a, std::move (editor));
            rig.play (*a, 100.0);
        }
        std::unique_ptr<juce::AudioPluginInstance> b;
        if (kind >= 2)
            b = anotherTrack (rig);
        auto& player = b != nullptr ? *b : *a;
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        juce::MidiBuffer midi;
        const Bytes on { 0x91, 72, 100 };
        midi.addEvent (on.data(), 3, 0);
        rig.processBlock (player, midi);
        if (kind == 3)
        {
            blocksOf (rig, { a.get(), b.get() }, 20);
            rig.settle (a.get());
            rig.settle (b.get());
        }
        blocksOf (rig, { a.get(), b.get() }, 300);
        juce::StringArray wrong;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i].bytes;
                m.size() == 3 && (m[0] == 0x81 || (m[0] == 0x91 && m[2] == 0)) && m[1] == 72)
                wrong.add ("a note-off at " + juce::String (all[i].dueMs - all[from].dueMs, 0) + " ms");
        if (rig.model().sounding().count ({ 1, 72 }) == 0)
            wrong.add ("the key does not sound after three seconds");
        traceChannel (rig, 1, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        juce::MidiBuffer offs;
        const Bytes off { 0x81, 72, 0 };
        offs.addEvent (off.data(), 3, 0);
        rig.processBlock (player, offs);
        blocksOf (rig, { a.get(), b.get() }, 20);
        std::unique_ptr<juce::AudioProcessorEditor> none;
        if (b != nullptr)
            HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.settle();
    }
}

// -- 5d. Removal while the instrument sends long system exclusive in pieces ----------------------

/** The instrument sends long system exclusive messages (2-8 KB, its own dump header and a foreign
    one), each reported in pieces as JUCE's input thread reports a long message, without pause from
    a thread of its own, with clocks and notes between; the track is removed (alone, with its window
    open or closed, or one of two), then a new track is put on while the stream goes on. Each
    removal is over within a second; once the stream stops the new track's note and program reach
    the instrument. */
void removalWhileLongSysexArrivesInPieces (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen, beside;
    };
    const std::vector<Case> cases {
        { "alone, window open", true, false },
        { "alone, window closed", false, false },
        { "one of two, window open", true, true },
    };
    int seed = 70;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto a = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (a == nullptr)
            return;
        std::unique_ptr<juce::AudioPluginInstance> b;
        if (c.beside)
            b = anotherTrack (rig);
        rig.settle (a.get());
        std::atomic<bool> stopping { false };
        std::atomic<int> sent { 0 };
        std::thread stream (
            [&, seed = ++seed]
            {
                juce::Random random (seed);
                for (int n = 0; ! stopping.load(); ++n)
                {
                    const int size = 2000 + random.nextInt (6000);
                    Bytes m ((size_t) size, 0x11);
                    m[0] = 0xF0;
                    m[1] = n % 2 == 0 ? 0x07 : 0x7D;
                    m[2] = 0x46;
                    for (size_t i = 3; i + 1 < m.size(); ++i)
                        m[i] = (juce::uint8) random.nextInt (128);
                    m.back() = 0xF7;
                    std::vector<int> cuts;
                    for (int at = 256; at < size - 1; at += 256 + random.nextInt (512))
                        cuts.push_back (at);
                    if (rig.instrument().injectSplit (m, cuts))
                        ++sent;
                    rig.instrument().inject (Bytes { 0xF8 });
                    rig.instrument().inject (
                        Bytes { (juce::uint8) (0x90 | (n % 16)), (juce::uint8) (36 + n % 48), 100 });
                    if (n % 4 == 3)
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
        blocksOf (rig, { a.get(), b.get() }, 50);
        juce::StringArray wrong;
        a->releaseResources();
        if (editor != nullptr)
            HostedInstrument::closeEditor (*a, std::move (editor));
        double t0 = juce::Time::getMillisecondCounterHiRes();
        a.reset();
        if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        std::unique_ptr<juce::AudioProcessorEditor> editorC;
        auto fresh = rig.createInstance();
        check (fresh != nullptr, "instance created: " + rig.error());
        if (fresh == nullptr)
        {
            stopping = true;
            stream.join();
            return;
        }
        rig.prepare (*fresh);
        blocksOf (rig, { fresh.get(), b.get() }, 50);
        stopping = true;
        stream.join();
        HostedInstrument::passRealTime (2100);
        rig.settle (fresh.get());
        const auto from = rig.instrument().receivedCount();
        juce::MidiBuffer midi;
        const Bytes on { 0x94, 61, 100 }, off { 0x84, 61, 0 };
        midi.addEvent (on.data(), 3, 0);
        midi.addEvent (off.data(), 3, 100);
        rig.processBlock (*fresh, midi);
        setRow (*fresh, programNumberRow (4), 55);
        blocksOf (rig, { fresh.get(), b.get() }, 50);
        check (rig.settle (fresh.get()), name + ": the plug-in comes to rest");
        bool noteHeard = false;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            noteHeard = noteHeard || all[i] == on;
        if (! noteHeard)
            wrong.add ("the new track's note never reached the instrument");
        if (! plays (rig, 4, 55))
            wrong.add ("channel 5 plays " + rig.programsHeld()[4] + ", the new track set 55");
        if (b != nullptr)
        {
            fresh->releaseResources();
            t0 = juce::Time::getMillisecondCounterHiRes();
            fresh.reset();
            if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
                wrong.add ("the new track's removal took " + juce::String (took, 0) + " ms");
        }
        if (tracing())
            std::fprintf (stderr, "%s: %d long messages\n", name.toRawUTF8(), sent.load());
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        std::unique_ptr<juce::AudioProcessorEditor> none;
        if (fresh != nullptr)
            HostScenario::finish (fresh, none);
        if (b != nullptr)
            HostScenario::finish (b, none);
        rig.settle();
    }
}

const HostScenario::Registration oneController ("attack12_two_tracks_set_one_controller_while_the_output_is_gone",
                                                twoTracksSetOneControllerWhileTheOutputIsGone);
const HostScenario::Registration windowTurns ("attack12_answers_while_the_window_opens_and_closes",
                                              answersWhileTheWindowOpensAndCloses);
const HostScenario::Registration loneData ("attack12_lone_fourteen_bit_data_on_sixteen_channels",
                                           loneFourteenBitDataOnSixteenChannels);
const HostScenario::Registration dataWhileGone ("attack12_data_groups_set_while_the_output_is_gone",
                                                dataGroupsSetWhileTheOutputIsGone);
const HostScenario::Registration transportTurns ("attack12_two_nrpns_in_turns_as_the_transport_starts_and_stops",
                                                 twoNrpnsInTurnsAsTheTransportStartsAndStops);
const HostScenario::Registration transportStops ("a_data_value_leaves_with_its_numbers_as_the_transport_stops",
                                                 aDataValueLeavesWithItsNumbersAsTheTransportStops);
const HostScenario::Registration presetsOverAutomation ("attack12_presets_over_automation_of_their_own_controller",
                                                        presetsOverAutomationOfTheirOwnController);
const HostScenario::Registration rowAfterBurst ("attack12_a_row_set_right_after_the_last_restore_of_a_burst",
                                                aRowSetRightAfterTheLastRestoreOfABurst);
const HostScenario::Registration panelWhileGone ("attack12_the_panel_played_while_the_output_is_gone",
                                                 thePanelPlayedWhileTheOutputIsGone);
const HostScenario::Registration removedWhileGone ("attack12_a_track_removed_while_the_output_is_gone",
                                                   aTrackRemovedWhileTheOutputIsGone);
const HostScenario::Registration heldNote ("attack12_a_held_note_stays_held", aHeldNoteStaysHeld);
const HostScenario::Registration preparedWhileOwed ("attack12_the_host_prepares_again_while_answers_are_owed",
                                                    theHostPreparesAgainWhileAnswersAreOwed);
const HostScenario::Registration longSysex ("attack12_removal_while_long_sysex_arrives_in_pieces",
                                            removalWhileLongSysexArrivesInPieces);
const HostScenario::Registration rowAfterArrangement ("attack12_a_row_set_right_after_an_arrangement_choice",
                                                      aRowSetRightAfterAnArrangementChoice);
const HostScenario::Registration sessionWhileGone ("attack12_another_tracks_session_restored_while_the_output_is_gone",
                                                   anotherTracksSessionRestoredWhileTheOutputIsGone);
const HostScenario::Registration slowDevice ("attack12_removal_while_the_device_is_slow_under_a_flood",
                                             removalWhileTheDeviceIsSlowUnderAFlood);
} // namespace
