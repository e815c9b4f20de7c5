// Cases tried from outside through the built bundles, as a user meets them: a channel asked for a
// program, another and the first again while the instrument answers slowly (or behind the track's
// own system exclusive), the player then choosing on the panel; the instrument's input pulled
// while answers are due; the output pulled (once or twice) from under two tracks while one's
// programs wait behind system exclusive and the other sets the same channel meanwhile; the host
// preparing a track again while the output is gone; a session restored while the output is gone
// and again once it is back; both (N)RPN pairs' numbers changed in one block, steps between
// groups, the host's own (N)RPN controllers beside the rows' groups and its MIDI program changes
// between them, on many channels beside notes; presets browsed from a worker thread while the
// instrument answers slowly, and across a pulled output; the answers to a removed track's
// programs; and a track removed under the instrument's flood with notes, a pedal and its own
// system exclusive waiting, alone or beside another track.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::heldValueOf;
using HostScenario::isMakersProgram;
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

// -- 1. A channel asked there and back while the answers are slow -------------------------------

/** One track. Channel 1's Program No. row goes to P, 30 ms later to Q, 30 ms later to P again;
    channel 2's to R and 30 ms later to S. The instrument answers each program 5 ms or 1.2 s after
    it gets it, and the track's own 1.5 s of system exclusive may wait ahead of the programs. Once
    every answer has come: the instrument plays P and S, channel 1's last program sent is P,
    the rows show P and S, and nothing more goes to the instrument for three seconds (no answer
    taken as a choice and sent back). Then the player chooses Q on channel 1 (the rows show P:
    a real choice) and S again on channel 2 (the rows show it: a repeat): channel 1's row goes to
    Q, channel 2's stays, and nothing goes back to the instrument for either. */
void aChannelAskedThereAndBackWithSlowAnswers (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        double answerMs;
        bool dumpsAhead, windowOpen;
    };
    const std::vector<Case> cases {
        { "answers after 5 ms, window open", 5.0, false, true },
        { "answers after 1.2 s, window open", 1200.0, false, true },
        { "answers after 1.2 s behind the track's dumps, window closed", 1200.0, true, false },
        { "answers after 5 ms behind the track's dumps, window open", 5.0, true, true },
        { "answers after 1.2 s, window closed", 1200.0, false, false },
    };
    int k = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        const int p = 20 + k, q = 40 + k, r = 60 + k, s = 80 + k;
        k += 3;
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        if (c.dumpsAhead)
            rig.processBlock (*plugin, HostScenario::dumpsFor (1500.0));
        setRow (*plugin, programNumberRow (0), p);
        setRow (*plugin, programNumberRow (1), r);
        blocksOf (rig, { plugin.get() }, 3);
        setRow (*plugin, programNumberRow (0), q);
        setRow (*plugin, programNumberRow (1), s);
        blocksOf (rig, { plugin.get() }, 3);
        setRow (*plugin, programNumberRow (0), p);
        blocksOf (rig, { plugin.get() }, 400);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        if (! plays (rig, 0, p) || ! plays (rig, 1, s))
            wrong.add ("the instrument plays " + rig.programsHeld()[0] + " and " + rig.programsHeld()[1] +
                       ", the host asked for " + juce::String (p) + " and " + juce::String (s));
        if (const auto sent = programsSentTo (rig, 0, from);
            sent.isEmpty() || sent[sent.size() - 1] != juce::String (p))
            wrong.add ("channel 1 was sent " + sent.joinIntoString (", ") + ", the host last asked for " +
                       juce::String (p));
        if (rowValue (*plugin, programNumberRow (0)) != p || rowValue (*plugin, programNumberRow (1)) != s)
            wrong.add ("the rows show " + juce::String (rowValue (*plugin, programNumberRow (0))) + " and " +
                       juce::String (rowValue (*plugin, programNumberRow (1))));
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { plugin.get() }, 300);
        for (int channel = 0; channel < 2; ++channel)
            if (const auto sent = programsSentTo (rig, channel, quietFrom); ! sent.isEmpty())
                wrong.add ("with the host quiet channel " + juce::String (channel + 1) + " was sent " +
                           sent.joinIntoString (", "));

        const auto panelFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (0, 0, q);
        blocksOf (rig, { plugin.get() }, 20);
        rig.instrument().chooseOnPanel (1, 0, s);
        blocksOf (rig, { plugin.get() }, 300);
        rig.settle (plugin.get());
        if (const int row = rowValue (*plugin, programNumberRow (0)); row != q)
            wrong.add ("after the player chose " + juce::String (q) + " channel 1's row is " + juce::String (row));
        if (const int row = rowValue (*plugin, programNumberRow (1)); row != s)
            wrong.add ("after the player chose the program it plays channel 2's row is " + juce::String (row));
        for (int channel = 0; channel < 2; ++channel)
            if (const auto sent = programsSentTo (rig, channel, panelFrom); ! sent.isEmpty())
                wrong.add ("after the panel choices channel " + juce::String (channel + 1) + " was sent " +
                           sent.joinIntoString (", "));
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 2. The output pulled twice while programs wait ---------------------------------------------

/** Two tracks on one output (A's window open). B sends 1.5 s of system exclusive; A sets channels
    1-3 to programs that wait behind it; 200 ms later the output is pulled. While it is gone A sets
    channel 1 again and B sets channel 2. It comes back; 300 ms later B sends 1.5 s of system
    exclusive again, A sets channel 3 again behind it and the output is pulled a second time; while
    it is gone the player chooses 66 on channel 1 (the input stays); it comes back. The instrument
    answers programs 5 ms or 1.2 s after it gets them. The instrument ends on B's program on
    channel 2 and A's last on channel 3, gets no program for channel 1 after the player's choice,
    and no channel is sent a program twice after the second return; the player's 66 reaches both
    tracks' channel 1 rows, and no answer moves a row (A's channel 2 keeps A's own program). */
void theOutputPulledTwiceWhileProgramsWait (HostedInstrument& rig)
{
    int plugIns = 0, k = 0;
    for (const double answerMs : { 1200.0, 5.0 })
    {
        const juce::String name = "answers after " + juce::String (answerMs) + " ms";
        const int a1 = 11 + k, a2 = 12 + k, a3 = 13 + k, a1Again = 21 + k, b2 = 22 + k, a3Again = 23 + k;
        k += 30;
        rig.instrument().answerProgramsAfter (answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = rig.createInstance();
        check (b != nullptr, "instance created: " + rig.error());
        if (b == nullptr)
            return;
        rig.prepare (*b);
        rig.play (*b, 200.0);
        HostedInstrument::passRealTime (2100);
        rig.settle (a.get());
        rig.settle (b.get());
        const auto from = rig.instrument().receivedCount();

        rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
        setRow (*a, programNumberRow (0), a1);
        setRow (*a, programNumberRow (1), a2);
        setRow (*a, programNumberRow (2), a3);
        blocksOf (rig, { a.get(), b.get() }, 20);
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        setRow (*a, programNumberRow (0), a1Again);
        setRow (*b, programNumberRow (1), b2);
        blocksOf (rig, { a.get(), b.get() }, 5);
        rig.instrument().plugIn ("-twice" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        blocksOf (rig, { a.get(), b.get() }, 30);

        rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
        setRow (*a, programNumberRow (2), a3Again);
        blocksOf (rig, { a.get(), b.get() }, 10);
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        rig.instrument().chooseOnPanel (0, 0, 66);
        const double panelAt = rig.now();
        blocksOf (rig, { a.get(), b.get() }, 5);
        const auto beforeSecondReturn = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-twice" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        blocksOf (rig, { a.get(), b.get() }, 400);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        for (int channel = 0; channel < 3; ++channel)
            traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1));

        juce::StringArray wrong;
        if (! plays (rig, 1, b2))
            wrong.add ("channel 2 plays " + rig.programsHeld()[1] + ", B last asked for " + juce::String (b2));
        if (! plays (rig, 2, a3Again))
            wrong.add ("channel 3 plays " + rig.programsHeld()[2] + ", A last asked for " + juce::String (a3Again));
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i].bytes; all[i].dueMs >= panelAt && ((isMakersProgram (m) && (m[6] & 15) == 0) ||
                                                                          (m.size() == 2 && m[0] == 0xC0)))
                wrong.add ("after the player's choice channel 1 got " + juce::String (InstrumentModel::hex (m)));
        for (int channel = 0; channel < 3; ++channel)
            if (const auto sent = programsSentTo (rig, channel, beforeSecondReturn); sent.size() > 1)
                wrong.add ("after the second return channel " + juce::String (channel + 1) + " was sent " +
                           sent.joinIntoString (", "));
        if (const int r = rowValue (*a, programNumberRow (0)); r != 66)
            wrong.add ("A's channel 1 row is " + juce::String (r) + ", the player chose 66");
        if (const int r = rowValue (*b, programNumberRow (0)); r != 66)
            wrong.add ("B's channel 1 row is " + juce::String (r) + ", the player chose 66");
        if (const int r = rowValue (*a, programNumberRow (1)); r != a2)
            wrong.add ("A's channel 2 row is " + juce::String (r) + ", A set " + juce::String (a2));
        if (const int r = rowValue (*b, programNumberRow (1)); r != b2)
            wrong.add ("B's channel 2 row is " + juce::String (r) + ", B set " + juce::String (b2));
        if (const int r = rowValue (*a, programNumberRow (2)); r != a3Again)
            wrong.add ("A's channel 3 row is " + juce::String (r) + ", A set " + juce::String (a3Again));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, editorB);
        HostScenario::finish (a, editorA);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 2b. Another track's program set while the output is gone --------------------------------

/** Two tracks on one output (A's window open). A sets channel 2 to 12 (behind 1.5 s of B's system
    exclusive, or alone so that it leaves at once, or not at all); the output is pulled and
    noticed; while it is gone B (or A) sets channel 2 to 22, or B chooses an arrangement; it comes
    back (and, as the control, the same with no pull; with the roles of A and B swapped; and B
    setting it only once the output is back). The instrument ends on 22, the program the host last
    asked for on channel 2, and 12 never follows it. */
void anotherTracksProgramSetWhileTheOutputIsGone (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool aFirst, aWaits, bMovesOn, pull = true, bFirstInstead = false, byArrangement = false, dumpsByA = false,
                                       afterReturn = false;
    };
    const std::vector<Case> cases {
        { "A's 12 waits behind B's dumps, B sets 22 while gone", true, true, true },
        { "A's 12 waits behind B's dumps, A sets 22 while gone", true, true, false },
        { "A's 12 already left, B sets 22 while gone", true, false, true },
        { "A sets nothing before, B sets 22 while gone", false, false, true },
        { "no pull: A's 12 waits behind B's dumps, B sets 22", true, true, true, false },
        { "B's 12 waits behind its own dumps, A sets 22 while gone", true, true, false, true, true },
        { "A's 12 waits behind B's dumps, B chooses arrangement 7 while gone", true, true, true, true, false, true },
        { "A's 12 waits behind A's own dumps, B sets 22 while gone", true, true, true, true, false, false, true },
        { "A's 12 waits behind A's own dumps, B sets 22 once it is back", true, true, true, true, false, false, true,
          true },
    };
    int plugIns = 0, k = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        const int first = 12 + k, next = 22 + k;
        k += 12;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = rig.createInstance();
        check (b != nullptr, "instance created: " + rig.error());
        if (b == nullptr)
            return;
        rig.prepare (*b);
        rig.play (*b, 200.0);
        HostedInstrument::passRealTime (2100);
        rig.settle (a.get());
        rig.settle (b.get());
        const auto from = rig.instrument().receivedCount();
        if (c.aWaits)
            rig.processBlock (c.dumpsByA ? *a : *b, HostScenario::dumpsFor (1500.0));
        if (c.aFirst)
            setRow (c.bFirstInstead ? *b : *a, programNumberRow (1), first);
        blocksOf (rig, { a.get(), b.get() }, 20);
        if (c.pull)
        {
            rig.instrument().unplug (false, true);
            letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        }
        auto moveOn = [&]
        {
            if (c.byArrangement)
                b->setCurrentProgram (7);
            else
                setRow (c.bMovesOn ? *b : *a, programNumberRow (1), next);
            blocksOf (rig, { a.get(), b.get() }, 5);
        };
        if (! c.afterReturn)
            moveOn();
        if (c.pull)
        {
            rig.instrument().plugIn ("-other" + juce::String (++plugIns));
            letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        }
        if (c.afterReturn)
            moveOn();
        blocksOf (rig, { a.get(), b.get() }, 300);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        traceChannel (rig, 1, from, name);
        juce::StringArray wrong;
        // B's rows show the arrangement's program once it has told them.
        const int wanted = c.byArrangement ? rowValue (*b, programNumberRow (1)) : next;
        if (c.byArrangement && wanted == first)
            wrong.add ("arrangement 7 has " + juce::String (first) + " on channel 2: the case shows nothing");
        if (! plays (rig, 1, wanted))
            wrong.add ("channel 2 plays " + rig.programsHeld()[1] + ", the host last asked for " +
                       juce::String (wanted) + " (sent " + programsSentTo (rig, 1, from).joinIntoString (", ") + ")");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, editorB);
        HostScenario::finish (a, editorA);
        rig.settle();
    }
}

// -- 2c. The host prepares again while the output is gone ------------------------------------------

/** One track (window open or closed). The output is pulled and noticed; the host sets channels 1
    and 2 to new programs by their rows (or, with 1.5 s of its own system exclusive ahead, just
    before the pull, so they wait), then prepares the track again at another sample rate (an LV2
    host makes a new instance then and restores the old one's state into it); the output comes
    back. The instrument ends on the host's programs, each sent once after the return, and the
    rows show them. */
void theHostPreparesAgainWhileTheOutputIsGone (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen, beforeThePull;
    };
    const std::vector<Case> cases {
        { "set while gone, window open", true, false },
        { "set while gone, window closed", false, false },
        { "waiting behind its dumps at the pull, window closed", false, true },
    };
    int plugIns = 0, k = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        const int p1 = 33 + k, p2 = 44 + k;
        k += 20;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        auto setPrograms = [&]
        {
            setRow (*plugin, programNumberRow (0), p1);
            setRow (*plugin, programNumberRow (1), p2);
            blocksOf (rig, { plugin.get() }, 5);
        };
        if (c.beforeThePull)
        {
            rig.processBlock (*plugin, HostScenario::dumpsFor (1500.0));
            setPrograms();
        }
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        if (! c.beforeThePull)
            setPrograms();
        plugin->releaseResources();
        if (editor != nullptr)
            HostedInstrument::closeEditor (*plugin, std::move (editor));
        rig.prepare (*plugin, 44100.0, 512);
        if (c.windowOpen)
            editor = HostedInstrument::openEditor (*plugin);
        blocksOf (rig, { plugin.get() }, 5);
        const auto beforeReturn = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-prep" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        blocksOf (rig, { plugin.get() }, 300);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        traceChannel (rig, 0, beforeReturn, name);
        juce::StringArray wrong;
        const int wanted[] = { p1, p2 };
        for (int channel = 0; channel < 2; ++channel)
        {
            if (! plays (rig, channel, wanted[channel]))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the host asked for " + juce::String (wanted[channel]) + " (sent after the return " +
                           programsSentTo (rig, channel, beforeReturn).joinIntoString (", ") + ")");
            else if (const auto sent = programsSentTo (rig, channel, beforeReturn); sent.size() > 1)
                wrong.add ("after the return channel " + juce::String (channel + 1) + " was sent " +
                           sent.joinIntoString (", "));
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != wanted[channel])
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r));
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 3. Both pairs' numbers in one block on many channels ---------------------------------------

/** One track (window open or closed). In every block, on channels 1-10, the host sets both the
    NRPN numbers (99 = 2, 98 = a parameter 1-3) and the RPN numbers (101 = 0, 100 = another 1-3),
    both changed from the block before, in a random order, and then data entry 6 (and now and then
    38) for the pair it set last (on LV2, whose wrapper hands rows over in row order, the RPN),
    tagged with it (pair * 64 + parameter * 16 + 0-15); a note on
    channel 13 every fourth block. Every data entry the instrument gets lands on a parameter it was
    set for; each parameter ends on the host's last value for it; each note comes under 0.5 s after
    its block; the queue empties soon after. */
void bothPairsInOneBlockOnManyChannels (HostedInstrument& rig)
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
        constexpr int channels = 10;
        juce::Random random (windowOpen ? 111 : 112);
        int nrpnParam[channels], rpnParam[channels], msbRow[channels], lsbRow[channels];
        for (int c = 0; c < channels; ++c)
        {
            nrpnParam[c] = rpnParam[c] = 0;
            msbRow[c] = rowValue (*plugin, rowOf (c, 6));
            lsbRow[c] = rowValue (*plugin, rowOf (c, 38));
        }
        std::map<std::string, int> last[channels];
        std::set<std::tuple<int, std::string, int>> setFor; // (channel, key, value)
        std::map<int, double> noteMadeAt;
        const double blockMs = 512.0 / 48.0;
        for (int block = 0; block < 200; ++block)
        {
            for (int c = 0; c < channels; ++c)
            {
                const int n = 1 + (nrpnParam[c] + random.nextInt (2)) % 3; // 1-3, never the one before
                const int r = 1 + (rpnParam[c] + random.nextInt (2)) % 3;
                nrpnParam[c] = n;
                rpnParam[c] = r;
                // An LV2 wrapper hands the rows over in row order, the RPN's (100, 101) after the
                // NRPN's (98, 99): whatever order the host set them in, the RPN's come last there.
                const bool rpnLast = rig.format() == "LV2" || random.nextBool();
                auto setNrpn = [&]
                {
                    setRow (*plugin, rowOf (c, 99), 2);
                    setRow (*plugin, rowOf (c, 98), n);
                };
                auto setRpn = [&]
                {
                    setRow (*plugin, rowOf (c, 101), 0);
                    setRow (*plugin, rowOf (c, 100), r);
                };
                if (rpnLast)
                {
                    setNrpn();
                    setRpn();
                }
                else
                {
                    setRpn();
                    setNrpn();
                }
                const std::string key = rpnLast ? "rpn 0/" + std::to_string (r) : "nrpn 2/" + std::to_string (n);
                const int tag = (rpnLast ? 64 : 0) + (rpnLast ? r : n) * 16;
                int msb = tag + random.nextInt (16);
                if (msb == msbRow[c])
                    msb = tag + (msb - tag + 1) % 16;
                setRow (*plugin, rowOf (c, 6), msb);
                msbRow[c] = msb;
                last[c][key + " msb"] = msb;
                setFor.insert ({ c, key + " msb", msb });
                // The fine half the rows hold goes along with the new parameter's group too.
                setFor.insert ({ c, key + " lsb", lsbRow[c] });
                if (random.nextInt (3) == 0)
                {
                    int lsb = tag + random.nextInt (16);
                    if (lsb == lsbRow[c])
                        lsb = tag + (lsb - tag + 1) % 16;
                    setRow (*plugin, rowOf (c, 38), lsb);
                    lsbRow[c] = lsb;
                    setFor.insert ({ c, key + " lsb", lsb });
                }
                last[c][key + " lsb"] = lsbRow[c];
            }
            juce::MidiBuffer midi;
            if (block % 4 == 0)
            {
                const auto key = (juce::uint8) (30 + (block / 4) % 60);
                const Bytes on { 0x9C, key, 100 }, off { 0x8C, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 200);
                noteMadeAt[key] = rig.now();
            }
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (blockMs, blockMs / 4.0);
        }
        const double stoppedAt = rig.now();
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const double restAt = rig.now();
        juce::StringArray wrong;
        // What the instrument had selected on each channel as it went: the pair whose numbers
        // came last.
        std::string selected[16];
        int nrpnMsb[16] {}, nrpnLsb[16] {}, rpnMsb[16] {}, rpnLsb[16] {};
        bool rpnSelected[16] {};
        const auto all = rig.instrument().received();
        int misplaced = 0;
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && (m[0] & 15) == 12 && m[2] > 0)
            {
                if (const auto made = noteMadeAt.find (m[1]);
                    made != noteMadeAt.end() && all[i].dueMs - made->second > 500.0 && wrong.size() < 6)
                    wrong.add ("the note " + juce::String (m[1]) + " came " +
                               juce::String (all[i].dueMs - made->second, 0) + " ms after its block");
                continue;
            }
            if (m.size() != 3 || (m[0] & 0xF0) != 0xB0 || (m[0] & 15) >= channels)
                continue;
            const int c = m[0] & 15;
            switch (m[1])
            {
            case 99:
                nrpnMsb[c] = m[2];
                rpnSelected[c] = false;
                break;
            case 98:
                nrpnLsb[c] = m[2];
                rpnSelected[c] = false;
                break;
            case 101:
                rpnMsb[c] = m[2];
                rpnSelected[c] = true;
                break;
            case 100:
                rpnLsb[c] = m[2];
                rpnSelected[c] = true;
                break;
            case 6:
            case 38:
            {
                const std::string key =
                    (rpnSelected[c] ? "rpn " + std::to_string (rpnMsb[c]) + "/" + std::to_string (rpnLsb[c])
                                    : "nrpn " + std::to_string (nrpnMsb[c]) + "/" + std::to_string (nrpnLsb[c])) +
                    (m[1] == 6 ? " msb" : " lsb");
                if (setFor.count ({ c, key, m[2] }) == 0 && ++misplaced <= 8)
                    wrong.add ("channel " + juce::String (c + 1) + " got " + juce::String (key) + " = " +
                               juce::String (m[2]) + " at " + juce::String (all[i].dueMs, 1) + ", never set for it");
                break;
            }
            default:
                break;
            }
        }
        if (misplaced > 8)
            wrong.add (juce::String (misplaced) + " misplaced data entries in all");
        const auto model = rig.model();
        int endWrong = 0;
        for (int c = 0; c < channels; ++c)
            for (const auto& [key, value] : last[c])
            {
                const auto& held = model.channel (c);
                const auto found = held.find (key);
                const juce::String got = found == held.end() ? juce::String ("nothing") : juce::String (found->second);
                // The fine half of a parameter the host never set a fine value for goes along with
                // a group; the coarse one must be the host's last.
                if (key.find ("msb") != std::string::npos && got != juce::String (value) && ++endWrong <= 6)
                    wrong.add ("channel " + juce::String (c + 1) + " " + juce::String (key) + " ends " + got +
                               ", the host's last " + juce::String (value));
            }
        if (restAt - stoppedAt > 15000.0)
            wrong.add ("the queue took " + juce::String ((restAt - stoppedAt) / 1000.0, 1) + " s to empty");
        if (tracing())
            std::fprintf (stderr, "%s: rest %.0f ms after the last block\n", name.toRawUTF8(), restAt - stoppedAt);
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 3b. The rows' groups and the host's own (N)RPN MIDI on the same channels -------------------

/** One track (window open or closed), LV2 (a VST3 host carries no controllers as MIDI). On
    channels 1-8, in random blocks, the rows set NRPN 1/1-1/3 and its data entry 6, and the
    host's MIDI in the block plays NRPN 1/4-1/5 numbers and data, or a data entry 6 alone; the
    host's MIDI passes through to the instrument save its controllers other than 0, 1 and 32, so
    none of those reaches it and none may land on a parameter the rows selected. Every value is
    tagged with its parameter (parameter * 20 + 0-19). A note on channel 13 every fourth block.
    Every data entry the instrument gets is one the rows set for that parameter, each of the rows'
    parameters ends on the rows' last value, the notes come under 0.5 s after their block. */
void theRowsAndTheHostsMidiSetDataOnTheSameChannels (HostedInstrument& rig)
{
    if (rig.format() != "LV2")
    {
        std::printf ("the host's controllers reach a VST3 plug-in as rows: nothing to try there\n");
        return;
    }
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        constexpr int channels = 8;
        juce::Random random (windowOpen ? 131 : 132);
        int selected[channels], dataRow[channels], rowsParam[channels];
        for (int c = 0; c < channels; ++c)
        {
            selected[c] = -1;
            rowsParam[c] = rowValue (*plugin, rowOf (c, 98));
            dataRow[c] = rowValue (*plugin, rowOf (c, 6));
        }
        std::map<std::string, int> last[channels];
        std::set<std::tuple<int, std::string, int>> meant; // (channel, key, value)
        std::map<int, double> noteMadeAt;
        const double blockMs = 512.0 / 48.0;
        for (int block = 0; block < 200; ++block)
        {
            juce::MidiBuffer midi;
            for (int c = 0; c < channels; ++c)
            {
                if (random.nextInt (2) == 0)
                {
                    const int p = 1 + random.nextInt (3);
                    int value = p * 20 + random.nextInt (20);
                    if (value == dataRow[c])
                        value = p * 20 + (value - p * 20 + 1) % 20;
                    setRow (*plugin, rowOf (c, 99), 1);
                    setRow (*plugin, rowOf (c, 98), p);
                    setRow (*plugin, rowOf (c, 6), value);
                    dataRow[c] = value;
                    rowsParam[c] = p;
                    selected[c] = p;
                    const std::string key = "nrpn 1/" + std::to_string (p) + " msb";
                    meant.insert ({ c, key, value });
                    last[c][key] = value;
                }
                if (random.nextInt (3) == 0)
                {
                    const int at = 10 + random.nextInt (400);
                    const auto status = (juce::uint8) (0xB0 | c);
                    if (random.nextBool() || selected[c] < 0)
                    {
                        const int q = 4 + random.nextInt (2);
                        const int value = q * 20 + random.nextInt (20);
                        const Bytes msb { status, 99, 1 }, lsb { status, 98, (juce::uint8) q },
                            data { status, 6, (juce::uint8) value };
                        midi.addEvent (msb.data(), 3, at);
                        midi.addEvent (lsb.data(), 3, at + 1);
                        midi.addEvent (data.data(), 3, at + 2);
                        selected[c] = q;
                    }
                    else
                    {
                        const int value = selected[c] * 20 + random.nextInt (20);
                        const Bytes data { status, 6, (juce::uint8) value };
                        midi.addEvent (data.data(), 3, at);
                    }
                }
            }
            if (block % 4 == 0)
            {
                const auto key = (juce::uint8) (30 + (block / 4) % 60);
                const Bytes on { 0x9C, key, 100 }, off { 0x8C, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 200);
                noteMadeAt[key] = rig.now();
            }
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (blockMs, blockMs / 4.0);
        }
        const double stoppedAt = rig.now();
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const double restAt = rig.now();
        juce::StringArray wrong;
        int nrpnMsb[16] {}, nrpnLsb[16] {};
        int misplaced = 0;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && (m[0] & 15) == 12 && m[2] > 0)
            {
                if (const auto made = noteMadeAt.find (m[1]);
                    made != noteMadeAt.end() && all[i].dueMs - made->second > 500.0 && wrong.size() < 6)
                    wrong.add ("the note " + juce::String (m[1]) + " came " +
                               juce::String (all[i].dueMs - made->second, 0) + " ms after its block");
                continue;
            }
            if (m.size() != 3 || (m[0] & 0xF0) != 0xB0 || (m[0] & 15) >= channels)
                continue;
            const int c = m[0] & 15;
            if (m[1] == 99)
                nrpnMsb[c] = m[2];
            else if (m[1] == 98)
                nrpnLsb[c] = m[2];
            else if (m[1] == 6)
            {
                const std::string key =
                    "nrpn " + std::to_string (nrpnMsb[c]) + "/" + std::to_string (nrpnLsb[c]) + " msb";
                if (meant.count ({ c, key, m[2] }) == 0 && ++misplaced <= 8)
                    wrong.add ("channel " + juce::String (c + 1) + " got " + juce::String (key) + " = " +
                               juce::String (m[2]) + " at " + juce::String (all[i].dueMs, 1) + ", never meant for it");
            }
        }
        if (misplaced > 8)
            wrong.add (juce::String (misplaced) + " misplaced data entries in all");
        const auto model = rig.model();
        int endWrong = 0;
        for (int c = 0; c < channels; ++c)
            for (const auto& [key, value] : last[c])
            {
                const auto& held = model.channel (c);
                const auto found = held.find (key);
                const juce::String got = found == held.end() ? juce::String ("nothing") : juce::String (found->second);
                if (got != juce::String (value) && ++endWrong <= 6)
                    wrong.add ("channel " + juce::String (c + 1) + " " + juce::String (key) + " ends " + got +
                               ", the host's last " + juce::String (value));
            }
        if (restAt - stoppedAt > 15000.0)
            wrong.add ("the queue took " + juce::String ((restAt - stoppedAt) / 1000.0, 1) + " s to empty");
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 3d. Steps between groups on many channels beside notes ------------------------------------

/** One track (window open or closed). In every block, on channels 1-10, the host either selects
    NRPN 1/1-1/3 by its number rows and sets its data entry 6, or steps the parameter it selected
    last by the increment row (96) or the decrement row (97), each moved to a new value (two steps
    to a group, or one to nine); a note on channel 13 every fourth block; far more than the cable
    carries. A step never gives way and acts
    on the parameter the host's rows selected: each parameter ends on its last data value moved by
    the steps the host made after it; each note comes under 0.5 s after its block; the queue
    empties soon after. */
void stepsBetweenGroupsOnManyChannels (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen;
        int groupOneIn; // a channel's move is a group one block in this many, a step otherwise
    };
    const std::vector<Case> cases {
        { "window open, two steps to a group", true, 3 },
        { "window closed, two steps to a group", false, 3 },
        { "window open, a step to nine groups", true, -10 },
    };
    for (const auto& kase : cases)
    {
        const bool windowOpen = kase.windowOpen;
        const juce::String name = kase.name;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        constexpr int channels = 10;
        juce::Random random (windowOpen ? 151 : 152);
        const int groupOneIn = kase.groupOneIn;
        int selected[channels], dataRow[channels], upRow[channels], downRow[channels];
        std::map<int, int> value[channels]; // parameter -> the value the host's moves give it
        for (int c = 0; c < channels; ++c)
        {
            selected[c] = 0;
            dataRow[c] = rowValue (*plugin, rowOf (c, 6));
            upRow[c] = rowValue (*plugin, rowOf (c, 96));
            downRow[c] = rowValue (*plugin, rowOf (c, 97));
        }
        std::map<int, double> noteMadeAt;
        const double blockMs = 512.0 / 48.0;
        int steps = 0;
        for (int block = 0; block < 200; ++block)
        {
            for (int c = 0; c < channels; ++c)
            {
                const bool group =
                    groupOneIn > 0 ? random.nextInt (groupOneIn) == 0 : random.nextInt (-groupOneIn) != 0;
                if (selected[c] == 0 || group)
                {
                    const int p = 1 + random.nextInt (3);
                    int v = 30 + random.nextInt (60);
                    if (v == dataRow[c])
                        ++v;
                    setRow (*plugin, rowOf (c, 99), 1);
                    setRow (*plugin, rowOf (c, 98), p);
                    setRow (*plugin, rowOf (c, 6), v);
                    dataRow[c] = v;
                    selected[c] = p;
                    value[c][p] = v;
                }
                else
                {
                    const bool up = random.nextBool();
                    int& row = up ? upRow[c] : downRow[c];
                    row = (row + 1 + random.nextInt (100)) % 128;
                    setRow (*plugin, rowOf (c, up ? 96 : 97), row);
                    value[c][selected[c]] = juce::jlimit (0, 127, value[c][selected[c]] + (up ? 1 : -1));
                    ++steps;
                }
            }
            juce::MidiBuffer midi;
            if (block % 4 == 0)
            {
                const auto key = (juce::uint8) (30 + (block / 4) % 60);
                const Bytes on { 0x9C, key, 100 }, off { 0x8C, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 200);
                noteMadeAt[key] = rig.now();
            }
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (blockMs, blockMs / 4.0);
        }
        const double stoppedAt = rig.now();
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const double restAt = rig.now();
        juce::StringArray wrong;
        const auto all = rig.instrument().received();
        int stepsHeard = 0, lateNotes = 0;
        double latest = 0.0;
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            if (m.size() == 3 && (m[0] & 0xF0) == 0xB0 && (m[0] & 15) < channels && (m[1] == 96 || m[1] == 97))
                ++stepsHeard;
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && (m[0] & 15) == 12 && m[2] > 0)
                if (const auto made = noteMadeAt.find (m[1]); made != noteMadeAt.end())
                {
                    latest = juce::jmax (latest, all[i].dueMs - made->second);
                    lateNotes += all[i].dueMs - made->second > 500.0 ? 1 : 0;
                }
        }
        if (lateNotes > 0)
            wrong.add (juce::String (lateNotes) + " of " + juce::String ((int) noteMadeAt.size()) +
                       " notes came more than 0.5 s after their block, the latest " + juce::String (latest, 0) + " ms");
        if (stepsHeard != steps)
            wrong.add ("the host stepped " + juce::String (steps) + " times, the instrument heard " +
                       juce::String (stepsHeard));
        const auto model = rig.model();
        int endWrong = 0;
        for (int c = 0; c < channels; ++c)
            for (const auto& [p, v] : value[c])
            {
                const auto got = heldValueOf (model, c, "nrpn 1/" + std::to_string (p) + " msb");
                if (got != juce::String (v) && ++endWrong <= 8)
                    wrong.add ("channel " + juce::String (c + 1) + " nrpn 1/" + juce::String (p) + " ends " + got +
                               ", the host's moves give " + juce::String (v));
            }
        if (restAt - stoppedAt > 15000.0)
            wrong.add ("the queue took " + juce::String ((restAt - stoppedAt) / 1000.0, 1) + " s to empty");
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 3e. Data groups beside the host's MIDI program changes ------------------------------------

/** One track (LV2: a VST3 host carries no program changes as MIDI; window open or closed). On
    channels 1-8 the rows set NRPN 1/1-1/3 and its data in every block (tagged with the parameter:
    parameter * 40 + 0-39), and now and then the host's MIDI in the block changes the channel's
    program (a program change at sample 100, after the block's rows); a note on channel 13 every
    fourth block. Every data value reaches the instrument after the program that was in force when
    the host set it and before the next, on its parameter; each parameter ends on the host's last
    value; the notes come under 0.5 s after their block. */
void dataGroupsBesideTheHostsMidiPrograms (HostedInstrument& rig)
{
    if (rig.format() != "LV2")
    {
        std::printf ("a VST3 host carries no program changes as MIDI: nothing to try there\n");
        return;
    }
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        constexpr int channels = 8;
        juce::Random random (windowOpen ? 171 : 172);
        int program[channels], dataRow[channels];
        for (int c = 0; c < channels; ++c)
        {
            program[c] = -1; // the rows' program: no program change yet
            dataRow[c] = rowValue (*plugin, rowOf (c, 6));
        }
        std::map<std::string, int> last[channels];
        std::set<std::tuple<int, int, std::string, int>> setUnder; // (channel, program, key, value)
        std::map<int, double> noteMadeAt;
        const double blockMs = 512.0 / 48.0;
        for (int block = 0; block < 240; ++block)
        {
            juce::MidiBuffer midi;
            for (int c = 0; c < channels; ++c)
            {
                const int p = random.nextInt (3);
                const std::string key = "nrpn 1/" + std::to_string (p + 1) + " msb";
                int value = p * 40 + random.nextInt (40);
                if (value == dataRow[c])
                    value = p * 40 + (value - p * 40 + 1) % 40;
                setRow (*plugin, rowOf (c, 99), 1);
                setRow (*plugin, rowOf (c, 98), p + 1);
                setRow (*plugin, rowOf (c, 6), value);
                dataRow[c] = value;
                last[c][key] = value;
                setUnder.insert ({ c, program[c], key, value });
                if (random.nextInt (30) == 0)
                {
                    int next = random.nextInt (100);
                    if (next == program[c])
                        ++next;
                    const Bytes pc { (juce::uint8) (0xC0 | c), (juce::uint8) next };
                    midi.addEvent (pc.data(), 2, 100);
                    program[c] = next;
                }
            }
            if (block % 4 == 0)
            {
                const auto key = (juce::uint8) (30 + (block / 4) % 60);
                const Bytes on { 0x9C, key, 100 }, off { 0x8C, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 200);
                noteMadeAt[key] = rig.now();
            }
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (blockMs, blockMs / 4.0);
        }
        const double stoppedAt = rig.now();
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const double restAt = rig.now();
        juce::StringArray wrong;
        int programOf[16], nrpnLsb[16] {}, misplaced = 0, lateNotes = 0;
        double latest = 0.0;
        for (int& p : programOf)
            p = -1;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            if (m.size() == 2 && (m[0] & 0xF0) == 0xC0)
            {
                programOf[m[0] & 15] = m[1];
                continue;
            }
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && (m[0] & 15) == 12 && m[2] > 0)
            {
                if (const auto made = noteMadeAt.find (m[1]); made != noteMadeAt.end())
                {
                    latest = juce::jmax (latest, all[i].dueMs - made->second);
                    lateNotes += all[i].dueMs - made->second > 500.0 ? 1 : 0;
                }
                continue;
            }
            if (m.size() != 3 || (m[0] & 0xF0) != 0xB0 || (m[0] & 15) >= channels)
                continue;
            const int c = m[0] & 15;
            if (m[1] == 98)
                nrpnLsb[c] = m[2];
            else if (m[1] == 6)
            {
                const std::string key = "nrpn 1/" + std::to_string (nrpnLsb[c]) + " msb";
                if (setUnder.count ({ c, programOf[c], key, m[2] }) == 0 && ++misplaced <= 8)
                    wrong.add ("channel " + juce::String (c + 1) + " got " + juce::String (key) + " = " +
                               juce::String (m[2]) + " under program " + juce::String (programOf[c]) + " at " +
                               juce::String (all[i].dueMs, 1) + ", never set so");
            }
        }
        if (misplaced > 8)
            wrong.add (juce::String (misplaced) + " misplaced data entries in all");
        if (lateNotes > 0)
            wrong.add (juce::String (lateNotes) + " notes came more than 0.5 s after their block, the latest " +
                       juce::String (latest, 0) + " ms");
        const auto model = rig.model();
        int endWrong = 0;
        for (int c = 0; c < channels; ++c)
        {
            for (const auto& [key, value] : last[c])
                if (const auto got = heldValueOf (model, c, key); got != juce::String (value) && ++endWrong <= 6)
                    wrong.add ("channel " + juce::String (c + 1) + " " + juce::String (key) + " ends " + got +
                               ", the host's last " + juce::String (value));
            if (programOf[c] != program[c])
                wrong.add ("channel " + juce::String (c + 1) + "'s last program change was " +
                           juce::String (programOf[c]) + ", the host's " + juce::String (program[c]));
        }
        if (restAt - stoppedAt > 15000.0)
            wrong.add ("the queue took " + juce::String ((restAt - stoppedAt) / 1000.0, 1) + " s to empty");
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 4. Presets browsed from a worker while the answers are slow --------------------------------

juce::StringArray notOnSession (HostedInstrument& rig, juce::AudioPluginInstance& plugin, int k)
{
    juce::StringArray wrong;
    const auto model = rig.model();
    for (int channel = 0; channel < 4; ++channel)
    {
        if (! plays (rig, channel, sessionProgram (k, channel)))
            wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                       ", the session " + juce::String (sessionProgram (k, channel)));
        if (const int r = rowValue (plugin, programNumberRow (channel)); r != sessionProgram (k, channel))
            wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) + ", the session " +
                       juce::String (sessionProgram (k, channel)));
    }
    const auto& held = model.channel (0);
    const auto found = held.find ("cc 74");
    const juce::String brightness = found == held.end() ? juce::String ("none") : juce::String (found->second);
    if (brightness != juce::String (sessionBrightness (k)))
        wrong.add ("channel 1 cc 74 is " + brightness + ", the session " + juce::String (sessionBrightness (k)));
    return wrong;
}

/** One track (window open or closed); the instrument answers programs 1.2 s (or 5 ms) after it
    gets them. A worker thread restores 40 of six sessions, 1-20 ms apart, while the audio thread
    plays notes and automates controller 1 of channel 16, and (in some cases) the host chooses
    arrangements on its message thread until ten restores before the end. The instrument ends on
    the last session (programs and controller 74) and the rows show its programs, however late the
    answers to the burst's programs come; nothing goes to the instrument for three seconds once it
    rests (no answer sent back); a program the player then chooses on the panel reaches the rows
    and nothing goes back for it; every note arrives; removal is quick. */
void presetsFromAWorkerWhileAnswersAreSlow (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 6);
    if (sessions.size() != 6)
        return;
    struct Case
    {
        const char* name;
        double answerMs;
        bool windowOpen, arrangements;
    };
    const std::vector<Case> cases {
        { "answers after 1.2 s, window open", 1200.0, true, false },
        { "answers after 1.2 s, window closed, arrangements between", 1200.0, false, true },
        { "answers after 5 ms, window closed", 5.0, false, false },
        { "answers after 1.2 s, window open, arrangements between", 1200.0, true, true },
    };
    int seed = 0;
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
        constexpr int restores = 40;
        std::atomic<int> done { 0 }, lastPreset { -1 };
        ++seed;
        std::thread browser (
            [&, seed]
            {
                juce::Random r (seed);
                for (int n = 0; n < restores; ++n)
                {
                    const int which = n == restores - 1 ? 5 : r.nextInt (6);
                    const auto& s = sessions[(size_t) which];
                    plugin->setStateInformation (s.getData(), (int) s.getSize());
                    lastPreset = which;
                    done = n + 1;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1 + r.nextInt (20)));
                }
            });
        std::map<int, double> noteMadeAt;
        juce::Random random (seed + 100);
        int block = 0;
        while (done.load() < restores)
        {
            juce::MidiBuffer midi;
            setRow (*plugin, rowOf (15, 1), block % 128);
            if (block % 5 == 0)
            {
                const auto key = (juce::uint8) (40 + (block / 5) % 40);
                const Bytes on { 0x9F, key, 90 }, off { 0x8F, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 60);
                noteMadeAt[key] = rig.now();
            }
            if (c.arrangements && block % 20 == 7 && done.load() < restores - 10)
                plugin->setCurrentProgram (random.nextInt (10));
            rig.processBlock (*plugin, midi, 128);
            HostedInstrument::runMessages (1);
            rig.advance (128.0 / 48.0);
            ++block;
        }
        browser.join();
        const double lastAt = rig.now();
        blocksOf (rig, { plugin.get() }, 300);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const double restAt = rig.now();
        auto wrong = notOnSession (rig, *plugin, lastPreset.load());
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { plugin.get() }, 300);
        for (int channel = 0; channel < 4; ++channel)
            if (const auto sent = programsSentTo (rig, channel, quietFrom); ! sent.isEmpty())
                wrong.add ("at rest channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", "));
        if (const auto again = notOnSession (rig, *plugin, lastPreset.load()); ! again.isEmpty() && wrong.isEmpty())
            wrong.add ("three seconds later: " + again.joinIntoString ("; "));
        // The player then chooses on the panel: the choice reaches the rows, nothing goes back.
        // Past the two seconds after the last restore in which the instrument's program changes
        // are taken as its answers.
        HostedInstrument::passRealTime (2100);
        const auto panelFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (1, 0, 99);
        blocksOf (rig, { plugin.get() }, 300);
        rig.settle (plugin.get());
        if (const int row = rowValue (*plugin, programNumberRow (1)); row != 99)
            wrong.add ("after the player chose 99 channel 2's row is " + juce::String (row));
        if (const auto sent = programsSentTo (rig, 1, panelFrom); ! sent.isEmpty())
            wrong.add ("after the player's choice channel 2 was sent " + sent.joinIntoString (", "));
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
        const double start = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        if (const double took = juce::Time::getMillisecondCounterHiRes() - start; took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 4d. Presets from a worker across a pulled output -------------------------------------------

/** One track (window open or closed). A worker thread restores sessions 1-20 ms apart: 15 of them,
    then (once the output is pulled and noticed) 15 more, then (once it is back) 10 more ending on
    session 5, while the audio thread plays notes on channel 16. The instrument ends on session 5's
    programs and the rows show them; no channel gets a program twice once it rests; removal is
    quick. (Controller values restored while the output is gone are not resent: not checked.) */
void presetsFromAWorkerAcrossAPulledOutput (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 6);
    if (sessions.size() != 6)
        return;
    int plugIns = 0, seed = 60;
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        std::atomic<int> stage { 0 }, done { 0 };
        std::thread browser (
            [&, s = ++seed]
            {
                juce::Random r (s);
                for (int n = 0; n < 40; ++n)
                {
                    const int wantStage = n < 15 ? 0 : n < 30 ? 1 : 2;
                    while (stage.load() < wantStage)
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                    const int which = n == 39 ? 5 : r.nextInt (5);
                    plugin->setStateInformation (sessions[(size_t) which].getData(),
                                                 (int) sessions[(size_t) which].getSize());
                    done = n + 1;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1 + r.nextInt (20)));
                }
            });
        int block = 0;
        auto playUntil = [&] (int count)
        {
            while (done.load() < count)
            {
                juce::MidiBuffer midi;
                if (block % 5 == 0)
                {
                    const auto key = (juce::uint8) (40 + (block / 5) % 40);
                    const Bytes on { 0x9F, key, 90 }, off { 0x8F, key, 0 };
                    midi.addEvent (on.data(), 3, 0);
                    midi.addEvent (off.data(), 3, 60);
                }
                rig.processBlock (*plugin, midi, 128);
                HostedInstrument::runMessages (1);
                rig.advance (128.0 / 48.0);
                ++block;
            }
        };
        playUntil (15);
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        stage = 1;
        playUntil (30);
        rig.instrument().plugIn ("-worker" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        const auto afterReturn = rig.instrument().receivedCount();
        stage = 2;
        playUntil (40);
        browser.join();
        blocksOf (rig, { plugin.get() }, 300);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        traceChannel (rig, 0, afterReturn, name);
        juce::StringArray wrong;
        for (int channel = 0; channel < 4; ++channel)
        {
            if (! plays (rig, channel, sessionProgram (5, channel)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the last session " + juce::String (sessionProgram (5, channel)));
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != sessionProgram (5, channel))
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r));
        }
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { plugin.get() }, 300);
        for (int channel = 0; channel < 4; ++channel)
            if (const auto sent = programsSentTo (rig, channel, quietFrom); ! sent.isEmpty())
                wrong.add ("at rest channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", "));
        plugin->releaseResources();
        if (editor != nullptr)
            HostedInstrument::closeEditor (*plugin, std::move (editor));
        const double start = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        if (const double took = juce::Time::getMillisecondCounterHiRes() - start; took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.settle();
    }
}

// -- 4b. The session restored again once the output is back -----------------------------------

/** One track (window open or closed) on session 0. The output is pulled and noticed; the host
    restores session 3 (alone, or 1, 2, 3 a few ms apart); the output comes back; then, as the
    README advises, the host restores the last session again (alone, or behind a quick restore of
    another, within 100 ms of it). The instrument ends on session 3: its programs, its controller 74
    and the rows; no channel gets a program twice after the last restore. */
void theSessionRestoredAgainOnceTheOutputIsBack (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 6);
    if (sessions.size() != 6)
        return;
    struct Case
    {
        const char* name;
        bool burstWhileGone, anotherFirstAfter, windowOpen;
    };
    const std::vector<Case> cases {
        { "3 alone while gone, 3 again after, window open", false, false, true },
        { "1, 2, 3 while gone, 3 again after, window open", true, false, true },
        { "3 alone while gone, 5 then 3 quickly after, window closed", false, true, false },
        { "1, 2, 3 while gone, 3 again after, window closed", true, false, false },
    };
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        auto restore = [&] (int k, double thenMs)
        {
            plugin->setStateInformation (sessions[(size_t) k].getData(), (int) sessions[(size_t) k].getSize());
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (thenMs);
        };
        restore (0, 400.0);
        blocksOf (rig, { plugin.get() }, 300);
        rig.settle (plugin.get());
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        if (c.burstWhileGone)
        {
            restore (1, 4.0);
            restore (2, 7.0);
        }
        restore (3, 300.0);
        rig.instrument().plugIn ("-again" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        blocksOf (rig, { plugin.get() }, 300);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        if (c.anotherFirstAfter)
            restore (5, 6.0);
        restore (3, 10.0);
        blocksOf (rig, { plugin.get() }, 400);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        traceChannel (rig, 0, from, name);
        auto wrong = notOnSession (rig, *plugin, 3);
        for (int channel = 0; channel < 4; ++channel)
            if (const auto sent = programsSentTo (rig, channel, from);
                sent.size() > 2 || (! c.anotherFirstAfter && sent.size() > 1))
                wrong.add ("channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", "));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 4c. The input pulled while answers are due --------------------------------------------------

/** One track (window open). The instrument answers after 1.2 s. The host sets channel 1 to P and
    channel 2 to Q; 200 ms later the instrument's input (the plug-in's side that hears it) is
    pulled and noticed, the output stays, so the answers are lost; it comes back. Then the player
    chooses P again on channel 1 (the rows show it: a repeat) and R on channel 2 (a real choice).
    The instrument plays P on channel 1; the rows show P and R; nothing more goes to the instrument
    for channels 1 and 2 after the host's programs. */
void theInputPulledWhileAnswersAreDue (HostedInstrument& rig)
{
    int plugIns = 0, k = 0;
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        const int p = 30 + k, q = 50 + k, r = 70 + k;
        k += 5;
        rig.instrument().answerProgramsAfter (1200.0);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        setRow (*plugin, programNumberRow (0), p);
        setRow (*plugin, programNumberRow (1), q);
        blocksOf (rig, { plugin.get() }, 20);
        rig.instrument().unplug (true, false);
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        blocksOf (rig, { plugin.get() }, 150);
        rig.instrument().plugIn ("-in" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        blocksOf (rig, { plugin.get() }, 300);
        rig.settle (plugin.get());
        const auto afterHost = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (0, 0, p);
        blocksOf (rig, { plugin.get() }, 20);
        rig.instrument().chooseOnPanel (1, 0, r);
        blocksOf (rig, { plugin.get() }, 300);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        traceChannel (rig, 0, from, name);
        juce::StringArray wrong;
        if (! plays (rig, 0, p))
            wrong.add ("channel 1 plays " + rig.programsHeld()[0] + ", the host asked for " + juce::String (p));
        if (const int row = rowValue (*plugin, programNumberRow (0)); row != p)
            wrong.add ("channel 1's row is " + juce::String (row) + ", wanted " + juce::String (p));
        if (const int row = rowValue (*plugin, programNumberRow (1)); row != r)
            wrong.add ("channel 2's row is " + juce::String (row) + ", the player chose " + juce::String (r));
        for (int channel = 0; channel < 2; ++channel)
            if (const auto sent = programsSentTo (rig, channel, afterHost); ! sent.isEmpty())
                wrong.add ("after the panel choices channel " + juce::String (channel + 1) + " was sent " +
                           sent.joinIntoString (", "));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 5. Removal with notes, a pedal and the track's own dumps waiting, under a flood ------------

/** Track A (window open) holds keys 60 and 64 on channel 1 with the pedal (64) down; track B, when
    there, holds 70 on channel 2. A sends 1.5 s of system exclusive; under the instrument's flood
    (notes, clock, its own and foreign system exclusive, "mix" controllers) or not, A's window
    closes and opens twice and A is removed. The removal takes under 1.5 s; once things settle
    the instrument holds nothing of A's (no key of channel 1 sounds, its pedal is up) and B's 70
    still sounds; once B lets go, nothing sounds. */
void removalWithItsOwnDumpsWaitingUnderAFlood (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    struct Case
    {
        const char* name;
        bool withB, flooded;
    };
    const std::vector<Case> cases {
        { "alone, quiet", false, false },
        { "alone, flooded", false, true },
        { "beside B, quiet", true, false },
        { "beside B, flooded", true, true },
    };
    int seed = 30;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        std::unique_ptr<juce::AudioPluginInstance> b;
        if (c.withB)
        {
            b = rig.createInstance();
            check (b != nullptr, "instance created: " + rig.error());
            if (b == nullptr)
                return;
            rig.prepare (*b);
            rig.play (*b, 200.0);
        }
        rig.settle (a.get());
        juce::MidiBuffer holdA;
        const Bytes on60 { 0x90, 60, 100 }, on64 { 0x90, 64, 100 };
        setRow (*a, rowOf (0, 64), 127);
        holdA.addEvent (on60.data(), 3, 10);
        holdA.addEvent (on64.data(), 3, 20);
        rig.processBlock (*a, holdA);
        if (b != nullptr)
        {
            juce::MidiBuffer holdB;
            const Bytes on70 { 0x91, 70, 100 };
            holdB.addEvent (on70.data(), 3, 5);
            rig.processBlock (*b, holdB);
        }
        blocksOf (rig, { a.get(), b.get() }, 20);
        const auto heldBefore = HostedInstrument::heldText (rig.model());
        std::unique_ptr<HostScenario::InstrumentFlood> flood;
        if (c.flooded)
            flood = std::make_unique<HostScenario::InstrumentFlood> (
                rig, ++seed,
                std::vector<F> { F::noteOn, F::noteOff, F::clock, F::instrumentSysex, F::foreignSysex, F::controller,
                                 F::bend, F::pressure });
        rig.processBlock (*a, HostScenario::dumpsFor (1500.0));
        blocksOf (rig, { a.get(), b.get() }, 5);
        for (int turn = 0; turn < 2; ++turn)
        {
            HostedInstrument::closeEditor (*a, std::move (editorA));
            blocksOf (rig, { a.get(), b.get() }, 2);
            editorA = HostedInstrument::openEditor (*a);
            blocksOf (rig, { a.get(), b.get() }, 2);
        }
        a->releaseResources();
        HostedInstrument::closeEditor (*a, std::move (editorA));
        const double start = juce::Time::getMillisecondCounterHiRes();
        a.reset();
        const double took = juce::Time::getMillisecondCounterHiRes() - start;
        if (flood != nullptr)
            flood->stop();
        // The flood's own notes were the instrument's, not the plug-in's: only what the plug-in
        // sent counts, and the model holds only what it received.
        blocksOf (rig, { b.get() }, 300);
        rig.settle (b.get());
        juce::StringArray wrong;
        if (took > HostScenario::removalLimitMs)
            wrong.add ("A's removal took " + juce::String (took, 0) + " ms");
        const auto model = rig.model();
        std::set<std::pair<int, int>> want;
        if (c.withB)
            want.insert ({ 1, 70 });
        if (model.sounding() != want || heldBefore.indexOf ("channel 1 cc 64") < 0 ||
            (model.channel (0).count ("cc 64") != 0 && model.channel (0).at ("cc 64") != "0"))
            wrong.add ("after A's removal the instrument holds " + HostedInstrument::heldText (model) +
                       (c.withB ? juce::String (", wanted 2/70 alone") : juce::String (", wanted nothing")) +
                       " (before: " + heldBefore + ")");
        if (b != nullptr)
        {
            juce::MidiBuffer release;
            const Bytes off70 { 0x81, 70, 0 };
            release.addEvent (off70.data(), 3, 0);
            rig.processBlock (*b, release);
            blocksOf (rig, { b.get() }, 30);
            rig.settle (b.get());
            if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
                wrong.add ("once B let go the instrument holds " + held);
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, editorB);
        rig.settle();
    }
}

// -- 5b. Answers to a removed track's programs ---------------------------------------------------

/** Two tracks on one output; the instrument answers programs 1.2 s after it gets them. A sets
    channels 1-4 to programs of its own (they leave at once); 100 ms later A is removed, under the
    instrument's flood (notes, clock, system exclusive) or not, with B's window open or closed. The
    answers to A's programs come after A is gone: they are answers, not the player's choices, so
    B's channel 1-4 rows stay where they were and B sends the instrument no program for them. */
void answersToARemovedTracksPrograms (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    struct Case
    {
        const char* name;
        bool flooded, bWindowOpen;
    };
    const std::vector<Case> cases {
        { "quiet, B's window closed", false, false },
        { "flooded, B's window closed", true, false },
        { "quiet, B's window open", false, true },
        { "flooded, B's window open", true, true },
    };
    int k = 0, seed = 50;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        rig.instrument().answerProgramsAfter (1200.0);
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto b = HostScenario::startPastRestoreWindow (rig, editorB, c.bWindowOpen);
        if (b == nullptr)
            return;
        auto a = rig.createInstance();
        check (a != nullptr, "instance created: " + rig.error());
        if (a == nullptr)
            return;
        rig.prepare (*a);
        rig.play (*a, 200.0);
        HostedInstrument::passRealTime (2100);
        rig.settle (a.get());
        rig.settle (b.get());
        std::vector<int> bRows;
        for (int channel = 0; channel < 4; ++channel)
            bRows.push_back (rowValue (*b, programNumberRow (channel)));
        std::unique_ptr<HostScenario::InstrumentFlood> flood;
        if (c.flooded)
            flood = std::make_unique<HostScenario::InstrumentFlood> (
                rig, ++seed, std::vector<F> { F::noteOn, F::noteOff, F::clock, F::foreignSysex, F::instrumentSysex });
        const auto from = rig.instrument().receivedCount();
        const int base = 60 + k;
        k += 5;
        for (int channel = 0; channel < 4; ++channel)
            setRow (*a, programNumberRow (channel), base + channel);
        blocksOf (rig, { a.get(), b.get() }, 10);
        HostScenario::finish (a, editorA);
        blocksOf (rig, { b.get() }, 300);
        if (flood != nullptr)
            flood->stop();
        check (rig.settle (b.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        for (int channel = 0; channel < 4; ++channel)
        {
            // A's program leaves once (before its removal or with what waited then), nothing after.
            if (const auto sent = programsSentTo (rig, channel, from);
                sent != juce::StringArray ({ juce::String (base + channel) }))
                wrong.add ("channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", ") +
                           " (A set " + juce::String (base + channel) + ")");
            if (const int r = rowValue (*b, programNumberRow (channel)); r != bRows[(size_t) channel])
                wrong.add ("B's channel " + juce::String (channel + 1) + " row moved from " +
                           juce::String (bRows[(size_t) channel]) + " to " + juce::String (r));
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, editorB);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

const HostScenario::Registration thereAndBack ("attack11_a_channel_asked_there_and_back_with_slow_answers",
                                               aChannelAskedThereAndBackWithSlowAnswers);
const HostScenario::Registration pulledTwice ("attack11_the_output_pulled_twice_while_programs_wait",
                                              theOutputPulledTwiceWhileProgramsWait);
const HostScenario::Registration otherTrack ("attack11_another_tracks_program_set_while_the_output_is_gone",
                                             anotherTracksProgramSetWhileTheOutputIsGone);
const HostScenario::Registration preparedAgain ("attack11_the_host_prepares_again_while_the_output_is_gone",
                                                theHostPreparesAgainWhileTheOutputIsGone);
const HostScenario::Registration bothPairs ("attack11_both_pairs_in_one_block_on_many_channels",
                                            bothPairsInOneBlockOnManyChannels);
const HostScenario::Registration rowsAndMidi ("attack11_the_rows_and_the_hosts_midi_set_data_on_the_same_channels",
                                              theRowsAndTheHostsMidiSetDataOnTheSameChannels);
const HostScenario::Registration stepsBetween ("attack11_steps_between_groups_on_many_channels",
                                               stepsBetweenGroupsOnManyChannels);
const HostScenario::Registration besideMidiPrograms ("attack11_data_groups_beside_the_hosts_midi_programs",
                                                     dataGroupsBesideTheHostsMidiPrograms);
const HostScenario::Registration presetsSlow ("attack11_presets_from_a_worker_while_answers_are_slow",
                                              presetsFromAWorkerWhileAnswersAreSlow);
const HostScenario::Registration workerAcrossPull ("attack11_presets_from_a_worker_across_a_pulled_output",
                                                   presetsFromAWorkerAcrossAPulledOutput);
const HostScenario::Registration restoredAgain ("attack11_the_session_restored_again_once_the_output_is_back",
                                                theSessionRestoredAgainOnceTheOutputIsBack);
const HostScenario::Registration inputPulled ("attack11_the_input_pulled_while_answers_are_due",
                                              theInputPulledWhileAnswersAreDue);
const HostScenario::Registration removedAnswers ("attack11_answers_to_a_removed_tracks_programs",
                                                 answersToARemovedTracksPrograms);
const HostScenario::Registration removalDumps ("attack11_removal_with_its_own_dumps_waiting_under_a_flood",
                                               removalWithItsOwnDumpsWaitingUnderAFlood);
} // namespace
