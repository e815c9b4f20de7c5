// Cases tried from outside through the built bundles, as a user meets them: presets browsed by
// restores while the instrument's output is gone, and the instrument plugged in again; one of two
// tracks on one output removed while its programs wait behind the other's system exclusive, with
// the player's panel choices and the instrument's answers (fast, slow, never) between; the output
// pulled from under two tracks while programs wait, the player choosing on the panel meanwhile,
// just after an arrangement was chosen, and while notes and a pedal are held; a track removed
// while the last restore of a burst is held back, or right after its output was pulled; tracks
// removed and added under the instrument's flood while its input is pulled; two tracks' 14-bit
// data on the same channels; and three tracks on one output, one removed and put on each round.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;
using HostScenario::isMakersProgram;
using HostScenario::letTheDevicesBeLookedAt;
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

/** With the trace on: when the host's system exclusive reached the instrument, against a moment. */
void traceDumps (HostedInstrument& rig, size_t from, double momentMs)
{
    if (! tracing())
        return;
    const auto all = rig.instrument().received();
    double first = -1.0, last = -1.0;
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].bytes.size() > 100 && all[i].bytes[1] == 0x7D)
        {
            first = first < 0.0 ? all[i].dueMs : first;
            last = all[i].dueMs;
        }
    std::fprintf (stderr, "dumps %.1f to %.1f, the moment %.1f\n", first, last, momentMs);
}

/** What the instrument plays on channels 1-4 and controller 74 of channel 1 against session k,
    or empty when it plays the session. */
juce::StringArray notOnSession (HostedInstrument& rig, int k)
{
    juce::StringArray wrong;
    const auto model = rig.model();
    for (int channel = 0; channel < 4; ++channel)
    {
        const auto& held = model.channel (channel);
        const auto found = held.find ("program");
        const juce::String program = found == held.end() ? juce::String ("none") : juce::String (found->second);
        if (! program.endsWith (" " + juce::String (sessionProgram (k, channel))))
            wrong.add ("channel " + juce::String (channel + 1) + " plays " + program + ", the session " +
                       juce::String (sessionProgram (k, channel)));
    }
    const auto& held = model.channel (0);
    const auto found = held.find ("cc 74");
    const juce::String brightness = found == held.end() ? juce::String ("none") : juce::String (found->second);
    if (brightness != juce::String (sessionBrightness (k)))
        wrong.add ("channel 1 cc 74 is " + brightness + ", the session " + juce::String (sessionBrightness (k)));
    return wrong;
}

// -- 1. Presets browsed while the output is gone ------------------------------------------------

/** A track on session 0 (settled). The instrument's output is pulled and noticed; the host then
    browses sessions 1-5 (from its message thread with blocks between, 1-20 ms apart or 300 ms
    apart), or sets session 5's rows itself, and the output comes back. The instrument ends on session 5:
    its programs and its controller 74; no program reaches it twice after it came back. */
void restoresWhileTheOutputIsGone (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 6);
    if (sessions.size() != 6)
        return;
    struct Case
    {
        const char* name;
        double apartMs;
        bool byRows, editorOpen;
    };
    const std::vector<Case> cases {
        { "a burst from the message thread, the window open", 0.0, false, true },
        { "a burst from the message thread, the window closed", 0.0, false, false },
        { "300 ms apart from the message thread, the window open", 300.0, false, true },
        { "no restore: session 5's rows set by the host, the window open", 0.0, true, true },
    };
    int plugIns = 0;
    for (const auto& c : cases)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.editorOpen);
        if (plugin == nullptr)
            return;
        plugin->setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
        rig.play (*plugin, 400.0);
        rig.settle (plugin.get());
        check (notOnSession (rig, 0).isEmpty(),
               juce::String (c.name) + ": session 0 first: " + notOnSession (rig, 0).joinIntoString ("; "));

        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, *plugin);
        juce::Random random (7);
        for (int k = 1; k < 6; ++k)
        {
            const auto& s = sessions[(size_t) k];
            if (c.byRows && k == 5)
            {
                for (int channel = 0; channel < 4; ++channel)
                    setRow (*plugin, programNumberRow (channel), sessionProgram (k, channel));
                setRow (*plugin, rowOf (0, 74), sessionBrightness (k));
            }
            else if (! c.byRows)
                plugin->setStateInformation (s.getData(), (int) s.getSize());
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (c.apartMs > 0.0 ? c.apartMs : (double) random.nextInt ({ 1, 21 }));
        }
        rig.play (*plugin, 300.0);
        const auto beforePlugIn = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-again" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, *plugin);
        rig.play (*plugin, 2000.0);
        check (rig.settle (plugin.get()), juce::String (c.name) + ": the plug-in comes to rest");
        traceChannel (rig, 0, beforePlugIn, c.name);
        juce::StringArray wrong = notOnSession (rig, 5);
        for (int channel = 0; channel < 4; ++channel)
            if (const auto sent = programsSentTo (rig, channel, beforePlugIn); sent.size() > 1)
                wrong.add ("channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", ") +
                           " after the output came back");
        check (wrong.isEmpty(), juce::String (c.name) + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 2. One of two tracks leaves while its programs wait --------------------------------------

/** Two tracks on one output (A's window open). A sends 1.5 s of system exclusive; B then sets
    the Program No. rows of channels 1-3 (5, 9, 12), which wait behind it. 300 ms later the player
    chooses program 40 on channel 2 of the panel; at 500 ms B is removed (or, as the control,
    stays). The instrument answers each program after 5 ms, 1.2 s or never. The instrument ends on
    B's 5 and 12 on channels 1 and 3 and on the player's 40 on channel 2, with no program for
    channel 2 after the player's choice; the answers to B's programs move none of A's rows (A's
    channels 1 and 3 stay on their first program) and nothing goes back to the instrument for
    them; A's channel 2 row shows the player's 40. */
void oneOfTwoTracksLeavesWithProgramsBehindTheOthersDumps (HostedInstrument& rig)
{
    struct Case
    {
        double answerMs;
        bool removeB;
    };
    const std::vector<Case> cases {
        { 5.0, true }, { 1200.0, true }, { SimulatedT4816::neverAnswers, true }, { 5.0, false }, { 1200.0, false },
    };
    for (const auto& c : cases)
    {
        const juce::String name = juce::String (c.removeB ? "B removed" : "B stays") + ", answers " +
                                  (c.answerMs < 0.0 ? juce::String ("never") : juce::String (c.answerMs) + " ms");
        rig.instrument().answerProgramsAfter (c.answerMs);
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
        // Past the two seconds after JUCE's LV2 hosting restored its state into B.
        HostedInstrument::passRealTime (2100);
        rig.settle (b.get());
        const int aFirst1 = rowValue (*a, programNumberRow (0)), aFirst3 = rowValue (*a, programNumberRow (2));
        const auto from = rig.instrument().receivedCount();

        rig.processBlock (*a, HostScenario::dumpsFor (1500.0));
        setRow (*b, programNumberRow (0), 5);
        setRow (*b, programNumberRow (1), 9);
        setRow (*b, programNumberRow (2), 12);
        rig.processBlock (*b);
        double panelAt = -1.0;
        for (int t = 0; t < 3000; t += 10)
        {
            if (t == 300)
            {
                rig.instrument().chooseOnPanel (1, 0, 40);
                panelAt = rig.now();
            }
            if (t == 500 && c.removeB)
                HostScenario::finish (b, editorB);
            rig.processBlock (*a);
            if (b != nullptr)
                rig.processBlock (*b);
            HostedInstrument::runMessages (2);
            rig.advance (10.0);
        }
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        traceChannel (rig, 1, from, name + ", channel 2");
        traceDumps (rig, from, panelAt);
        juce::StringArray wrong;
        const auto held = rig.programsHeld();
        const juce::StringArray want { "5", "40", "12" };
        // The player's choice on the panel is the instrument's own: channel 2 plays it unless a
        // program reached the channel after it (checked below).
        for (int channel : { 0, 2 })
            if (! held[channel].endsWith (" " + want[channel]))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + held[channel] + ", wanted " +
                           want[channel]);
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i].bytes; all[i].dueMs > panelAt && ((isMakersProgram (m) && (m[6] & 15) == 1) ||
                                                                         (m.size() == 2 && m[0] == 0xC1)))
                wrong.add ("after the player's choice channel 2 got " + juce::String (InstrumentModel::hex (m)) +
                           " at " + juce::String (all[i].dueMs - panelAt, 1) + " ms");
        for (int channel : { 0, 2 })
        {
            const auto sent = programsSentTo (rig, channel, from);
            if (sent.size() != 1)
                wrong.add ("channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", "));
        }
        if (const int r = rowValue (*a, programNumberRow (0)); r != aFirst1)
            wrong.add ("A's channel 1 row moved to " + juce::String (r) + " (an answer taken for a choice)");
        if (const int r = rowValue (*a, programNumberRow (2)); r != aFirst3)
            wrong.add ("A's channel 3 row moved to " + juce::String (r) + " (an answer taken for a choice)");
        if (const int r = rowValue (*a, programNumberRow (1)); r != 40)
            wrong.add ("A's channel 2 row is " + juce::String (r) + ", the player chose 40");
        if (b != nullptr)
            if (const int r = rowValue (*b, programNumberRow (1)); r != 40)
                wrong.add ("B's channel 2 row is " + juce::String (r) + ", the player chose 40");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, editorB);
        HostScenario::finish (a, editorA);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 3. The output pulled from under two tracks while programs wait ----------------------------

/** Two tracks on one output (A's window open), or A alone doing B's part too. A sends 1.5 s of
    system exclusive and B sets the Program No. rows of channels 1-3 (5, 9, 12) behind it; 200 ms later the instrument's
   output is pulled. While it is gone the player chooses 40 on channel 2 (the input stays), B sets channel 3 to 20 and A
   sets channel 4 to 30. The output comes back. The instrument answers each program after 5 ms. It ends on 5, 40, 20 and
   30 on channels 1-4, never gets a program for channel 2 after the player's choice, and the rows of both tracks show 40
   on channel 2. */
void theOutputPulledFromUnderTwoTracksWhileProgramsWait (HostedInstrument& rig)
{
    int plugIns = 0;
    struct Case
    {
        const char* name;
        bool oneTrack, bWindow;
    };
    int k = -1; // each case asks for other programs than the one before (the instrument keeps them)
    for (const auto& c : { Case { "B's window closed", false, false }, Case { "B's window open", false, true },
                           Case { "one track does all", true, false } })
    {
        ++k;
        const juce::String name = c.name;
        rig.instrument().answerProgramsAfter (5.0);
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        std::unique_ptr<juce::AudioPluginInstance> b;
        if (! c.oneTrack)
        {
            b = rig.createInstance();
            check (b != nullptr, "instance created: " + rig.error());
            if (b == nullptr)
                return;
            if (c.bWindow)
                editorB = rig.startWithEditor (*b);
            else
                rig.prepare (*b);
            rig.play (*b, 200.0);
            // Past the two seconds after JUCE's LV2 hosting restored its state into B.
            HostedInstrument::passRealTime (2100);
        }
        auto& setter = c.oneTrack ? *a : *b;
        auto blocks = [&]
        {
            rig.processBlock (*a);
            if (b != nullptr)
                rig.processBlock (*b);
        };
        rig.settle (&setter);
        const auto from = rig.instrument().receivedCount();
        rig.processBlock (*a, HostScenario::dumpsFor (1500.0));
        setRow (setter, programNumberRow (0), 5 + k);
        setRow (setter, programNumberRow (1), 9 + k);
        setRow (setter, programNumberRow (2), 12 + k);
        rig.processBlock (setter);
        for (int t = 0; t < 200; t += 10)
        {
            blocks();
            HostedInstrument::runMessages (2);
            rig.advance (10.0);
        }
        rig.instrument().unplug (false, true);
        for (int turn = 0; turn < 10; ++turn)
        {
            blocks();
            HostedInstrument::runMessages (150);
        }
        const double panelAt = rig.now();
        rig.instrument().chooseOnPanel (1, 0, 40 + k);
        for (int turn = 0; turn < 3; ++turn)
        {
            blocks();
            HostedInstrument::runMessages (20);
            rig.advance (10.0);
        }
        setRow (setter, programNumberRow (2), 20 + k);
        setRow (*a, programNumberRow (3), 30 + k);
        blocks();
        rig.instrument().plugIn ("-again" + juce::String (++plugIns));
        for (int turn = 0; turn < 10; ++turn)
        {
            blocks();
            HostedInstrument::runMessages (150);
        }
        for (int t = 0; t < 3000; t += 10)
        {
            blocks();
            HostedInstrument::runMessages (2);
            rig.advance (10.0);
        }
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (&setter);
        for (int channel = 0; channel < 4; ++channel)
            traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1));
        traceDumps (rig, from, panelAt);
        juce::StringArray wrong;
        const auto held = rig.programsHeld();
        const juce::StringArray want { juce::String (5 + k), juce::String (40 + k), juce::String (20 + k),
                                       juce::String (30 + k) };
        // Channel 2 plays the player's choice unless a program reached it after (checked below).
        for (int channel : { 0, 2, 3 })
            if (! held[channel].endsWith (" " + want[channel]))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + held[channel] + ", wanted " +
                           want[channel] + " (sent " + programsSentTo (rig, channel, from).joinIntoString (", ") + ")");
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i].bytes; all[i].dueMs > panelAt && ((isMakersProgram (m) && (m[6] & 15) == 1) ||
                                                                         (m.size() == 2 && m[0] == 0xC1)))
                wrong.add ("after the player's choice channel 2 got " + juce::String (InstrumentModel::hex (m)));
        if (const int r = rowValue (setter, programNumberRow (0)); r != 5 + k)
            wrong.add ("the setter's channel 1 row is " + juce::String (r));
        for (auto* plugin : { a.get(), b.get() })
            if (plugin != nullptr)
                if (const int r = rowValue (*plugin, programNumberRow (1)); r != 40 + k)
                    wrong.add (juce::String (plugin == a.get() ? "A" : "B") + "'s channel 2 row is " +
                               juce::String (r) + ", the player chose " + juce::String (40 + k));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, editorB);
        HostScenario::finish (a, editorA);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 4. Removal under a flood with the input pulled ------------------------------------------

/** The instrument floods the plug-in's input (notes, controllers, bank and program, its own and
    foreign system exclusive, clock) while two tracks play on its ports, A with its window open.
    Three rounds: the instrument's input is pulled (the flood goes on into nothing) and noticed,
    A's window closes and opens again, the input comes back and is noticed, and B is removed and
    a new B put on at once, still under the flood. Each removal is over within a second of real
    time, and once the flood stops and both are gone, a new track's note and program reach the
    instrument. */
void removalUnderAFloodWithTheInputPulled (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    auto a = rig.createInstance();
    check (a != nullptr, "instance created: " + rig.error());
    if (a == nullptr)
        return;
    auto editorA = rig.startWithEditor (*a);
    auto b = rig.createInstance();
    check (b != nullptr, "instance created: " + rig.error());
    if (b == nullptr)
        return;
    rig.prepare (*b);
    std::unique_ptr<juce::AudioProcessorEditor> editorB;
    juce::StringArray slow;
    auto removeTimed = [&slow] (std::unique_ptr<juce::AudioPluginInstance>& plugin,
                                std::unique_ptr<juce::AudioProcessorEditor>& editor, const juce::String& what)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        plugin->releaseResources();
        if (editor != nullptr)
            HostedInstrument::closeEditor (*plugin, std::move (editor));
        const double closed = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        const double took = juce::Time::getMillisecondCounterHiRes() - closed;
        if (took > HostScenario::removalLimitMs)
            slow.add (what + " took " + juce::String (took, 0) + " ms (the window's close " +
                      juce::String (closed - start, 0) + " ms before)");
    };
    {
        HostScenario::InstrumentFlood flood (rig, 9,
                                             { F::noteOn, F::noteOff, F::controller, F::bankLsb, F::program,
                                               F::instrumentSysex, F::clock, F::foreignSysex, F::pressure });
        for (int round = 0; round < 3; ++round)
        {
            rig.play (*a, 200.0);
            rig.play (*b, 100.0);
            rig.instrument().unplug (true, false);
            letTheDevicesBeLookedAt (rig, *a, 900);
            HostedInstrument::closeEditor (*a, std::move (editorA));
            rig.processBlock (*b);
            editorA = HostedInstrument::openEditor (*a);
            rig.instrument().plugIn ("-in" + juce::String (round));
            letTheDevicesBeLookedAt (rig, *b, 900);
            rig.play (*a, 100.0);
            removeTimed (b, editorB, "round " + juce::String (round) + ": B's removal");
            b = rig.createInstance();
            check (b != nullptr, "instance created: " + rig.error());
            if (b == nullptr)
                break;
            if (round == 1)
                editorB = rig.startWithEditor (*b);
            else
                rig.prepare (*b);
        }
        check (flood.delivered() > 1000, "the flood reached the plug-in (" + juce::String (flood.delivered()) + ")");
        if (b != nullptr)
            removeTimed (b, editorB, "the last B's removal");
        removeTimed (a, editorA, "A's removal");
        flood.stop();
    }
    check (slow.isEmpty(), slow.joinIntoString ("; "));
    rig.settle();
    auto c = rig.createInstance();
    check (c != nullptr, "instance created: " + rig.error());
    if (c == nullptr)
        return;
    auto editorC = rig.startWithEditor (*c);
    rig.play (*c, 200.0);
    const auto from = rig.instrument().receivedCount();
    juce::MidiBuffer midi;
    const Bytes on { 0x92, 60, 90 }, off { 0x82, 60, 0 };
    midi.addEvent (on.data(), 3, 0);
    midi.addEvent (off.data(), 3, 100);
    rig.processBlock (*c, midi);
    setRow (*c, programNumberRow (5), 33);
    rig.play (*c, 500.0);
    rig.settle (c.get());
    check (rig.heardInARow ({ on, off }), "the new track's note reached the instrument");
    check (programsSentTo (rig, 5, from) == juce::StringArray ({ "33" }),
           "the new track's program reached the instrument: " + programsSentTo (rig, 5, from).joinIntoString (", "));
    HostScenario::finish (c, editorC);
}

// -- 5. Removal while the last restore of a burst is held -------------------------------------

/** A track on session 0 (settled) browses sessions 1-5 10 ms apart (the burst holds them back)
    and is removed 20-150 ms after the last restore, the last track on the output or beside
    another that plays on. The instrument ends on session 5, and the removal is quick. */
void removalWhileTheLastRestoreIsHeld (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 6);
    if (sessions.size() != 6)
        return;
    for (const bool beside : { false, true })
        for (const double afterMs : { 20.0, 50.0, 90.0, 150.0 })
        {
            const juce::String name = juce::String (beside ? "beside another track" : "the last track") + ", removed " +
                                      juce::String (afterMs, 0) + " ms after the last restore";
            std::unique_ptr<juce::AudioProcessorEditor> editor, otherEditor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
            if (plugin == nullptr)
                return;
            std::unique_ptr<juce::AudioPluginInstance> other;
            if (beside)
            {
                other = rig.createInstance();
                check (other != nullptr, "instance created: " + rig.error());
                if (other == nullptr)
                    return;
                rig.prepare (*other);
            }
            plugin->setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
            rig.play (*plugin, 400.0);
            rig.settle (plugin.get());
            const auto from = rig.instrument().receivedCount();
            for (int k = 1; k < 6; ++k)
            {
                plugin->setStateInformation (sessions[(size_t) k].getData(), (int) sessions[(size_t) k].getSize());
                rig.processBlock (*plugin);
                if (other != nullptr)
                    rig.processBlock (*other);
                HostedInstrument::runMessages (1);
                rig.advance (10.0);
            }
            for (double t = 0.0; t < afterMs; t += 10.0)
            {
                rig.processBlock (*plugin);
                if (other != nullptr)
                    rig.processBlock (*other);
                HostedInstrument::runMessages (1);
                rig.advance (juce::jmin (10.0, afterMs - t));
            }
            plugin->releaseResources();
            HostedInstrument::closeEditor (*plugin, std::move (editor));
            const double start = juce::Time::getMillisecondCounterHiRes();
            plugin.reset();
            const double took = juce::Time::getMillisecondCounterHiRes() - start;
            if (other != nullptr)
                rig.play (*other, 1500.0);
            check (rig.settle (other.get()), name + ": the plug-in comes to rest");
            traceChannel (rig, 0, from, name);
            auto wrong = notOnSession (rig, 5);
            if (took > HostScenario::removalLimitMs)
                wrong.add ("the removal took " + juce::String (took, 0) + " ms");
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (other, otherEditor);
            rig.settle();
        }
}

// -- 6. Notes and pedals across a pulled output -----------------------------------------------

/** Two tracks on one output. A holds keys 60 and 64 and the sustain pedal (its row) on channel 1,
    heard by the instrument; then A sends 1.5 s of system exclusive, and B strikes keys 50 and 55
    on channel 2 behind it. The output is pulled; while it is gone A lets its keys and the pedal
    go and B its keys (or, in the second case, they let go only after it is back). The output
    comes back, and B plays one more note on channel 2. Nothing sounds on the instrument at the
    end, no pedal is down, and B's last note reached it. */
void notesAndPedalsAcrossAPulledOutput (HostedInstrument& rig)
{
    int plugIns = 0;
    for (const bool releaseWhileGone : { true, false })
    {
        const juce::String name = releaseWhileGone ? "released while the output is gone" : "released once it is back";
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
        rig.settle (b.get());
        auto notes = [] (std::initializer_list<Bytes> messages)
        {
            juce::MidiBuffer midi;
            int at = 0;
            for (const auto& m : messages)
                midi.addEvent (m.data(), (int) m.size(), at++ * 10);
            return midi;
        };
        auto blocks = [&] (int count)
        {
            for (int n = 0; n < count; ++n)
            {
                rig.processBlock (*a);
                rig.processBlock (*b);
                HostedInstrument::runMessages (2);
                rig.advance (10.0);
            }
        };
        auto release = [&]
        {
            rig.processBlock (*a, notes ({ { 0x80, 60, 0 }, { 0x80, 64, 0 } }));
            setRow (*a, rowOf (0, 64), 0);
            rig.processBlock (*a);
            rig.processBlock (*b, notes ({ { 0x81, 50, 0 }, { 0x81, 55, 0 } }));
        };
        setRow (*a, rowOf (0, 64), 127);
        rig.processBlock (*a, notes ({ { 0x90, 60, 100 }, { 0x90, 64, 100 } }));
        blocks (20);
        rig.processBlock (*a, HostScenario::dumpsFor (1500.0));
        rig.processBlock (*b, notes ({ { 0x91, 50, 100 }, { 0x91, 55, 100 } }));
        blocks (20);
        const auto heldBefore = HostedInstrument::heldText (rig.model());
        rig.instrument().unplug (false, true);
        for (int turn = 0; turn < 10; ++turn)
        {
            rig.processBlock (*a);
            rig.processBlock (*b);
            HostedInstrument::runMessages (150);
        }
        if (releaseWhileGone)
            release();
        blocks (5);
        rig.instrument().plugIn ("-notes" + juce::String (++plugIns));
        for (int turn = 0; turn < 10; ++turn)
        {
            rig.processBlock (*a);
            rig.processBlock (*b);
            HostedInstrument::runMessages (150);
        }
        if (! releaseWhileGone)
            release();
        blocks (50);
        const Bytes on { 0x91, 70, 90 }, off { 0x81, 70, 0 };
        rig.processBlock (*b, notes ({ on, off }));
        blocks (100);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        juce::StringArray wrong;
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held + " (before the pull: " + heldBefore + ")");
        if (! rig.heardInARow ({ on, off }))
            wrong.add ("B's last note did not reach the instrument");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        traceChannel (rig, 0, 0, name + ", channel 1");
        HostScenario::finish (b, editorB);
        HostScenario::finish (a, editorA);
        rig.settle();
    }
}

// -- 7. An arrangement chosen just before the output is pulled ---------------------------------

/** A track with its window open on arrangement 4 (settled) chooses arrangement 7 (its mode,
    setup, 16 programs and rows take several of the cable's 100 ms windows) and the output's device is
    pulled 5, 30, 80 or 300 ms later, noticed, and plugged in again. The instrument ends on
    arrangement 7's programs, as it does when nothing is pulled. */
void anArrangementChosenJustBeforeTheOutputIsPulled (HostedInstrument& rig)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
    if (plugin == nullptr)
        return;
    std::map<int, juce::StringArray> wanted;
    for (const int arrangement : { 7, 4 })
    {
        plugin->setCurrentProgram (arrangement);
        rig.play (*plugin, 600.0);
        rig.settle (plugin.get());
        wanted[arrangement] = rig.programsHeld();
    }
    int plugIns = 0;
    for (const double pullAfterMs : { 5.0, 30.0, 80.0, 300.0 })
    {
        const juce::String name = "pulled " + juce::String (pullAfterMs, 0) + " ms after the choice";
        const auto from = rig.instrument().receivedCount();
        plugin->setCurrentProgram (7);
        for (double t = 0.0; t < pullAfterMs; t += 5.0)
        {
            rig.processBlock (*plugin, {}, 240);
            HostedInstrument::runMessages (1);
            rig.advance (5.0);
        }
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, *plugin);
        rig.instrument().plugIn ("-arr" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, *plugin);
        rig.play (*plugin, 1000.0);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        if (tracing())
        {
            std::fprintf (stderr, "-- %s, all\n", name.toRawUTF8());
            const auto all = rig.instrument().received();
            for (size_t i = from; i < all.size(); ++i)
                std::fprintf (stderr, "%10.1f %s\n", all[i].dueMs, InstrumentModel::hex (all[i].bytes).c_str());
        }
        if (const auto held = rig.programsHeld(); held != wanted[7])
        {
            juce::StringArray differ;
            for (int channel = 0; channel < 16; ++channel)
                if (held[channel] != wanted[7][channel])
                    differ.add ("channel " + juce::String (channel + 1) + " plays " + held[channel] + ", wanted " +
                                wanted[7][channel]);
            check (false, name + ": " + juce::String (differ.size()) +
                              " channels off arrangement 7: " + differ.joinIntoString ("; "));
        }
        plugin->setCurrentProgram (4);
        rig.play (*plugin, 600.0);
        rig.settle (plugin.get());
    }
    HostScenario::finish (plugin, editor);
}

// -- 8. Two tracks set (N)RPN data on the same channels of one output --------------------------

/** Two tracks on one output set 14-bit data on the same channels 1-8 in every block: A on NRPN
    1/1-1/3, B on RPN 0/1-0/3, the parameter switching from block to block, each value tagged with
    its parameter (tag * 20 + 0-19); A strikes a note on channel 9 every eighth block. Far more
    than the cable carries, so values give way. Every data entry the instrument gets lands on the
    parameter its value was set for (the groups of the two tracks never split each other), every
    parameter ends on the value last set for it, each note arrives under 0.5 s after its block,
    and the queue empties soon after the host stops. */
void twoTracksSetDataOnTheSameChannels (HostedInstrument& rig)
{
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
    rig.settle (b.get());
    rig.instrument().clearReceived();
    juce::Random random (5);
    std::map<std::string, int> last[8]; // the key's last value per channel ("nrpn 1/2 msb", ...)
    std::map<int, double> noteMadeAt;   // key -> the held clock when its block ran
    const double blockMs = 512.0 / 48.0;
    for (int block = 0; block < 300; ++block)
    {
        for (int track = 0; track < 2; ++track)
        {
            auto& plugin = track == 0 ? *a : *b;
            for (int channel = 0; channel < 8; ++channel)
            {
                const int parameter = random.nextInt (3);
                const int tag = track * 3 + parameter;
                const std::string name =
                    track == 0 ? "nrpn 1/" + std::to_string (parameter + 1) : "rpn 0/" + std::to_string (parameter + 1);
                setRow (plugin, rowOf (channel, track == 0 ? 99 : 101), track == 0 ? 1 : 0);
                setRow (plugin, rowOf (channel, track == 0 ? 98 : 100), parameter + 1);
                const int msb = tag * 20 + random.nextInt (20);
                setRow (plugin, rowOf (channel, 6), msb);
                last[channel][name + " msb"] = msb;
                if (random.nextInt (3) == 0)
                {
                    const int lsb = tag * 20 + random.nextInt (20);
                    setRow (plugin, rowOf (channel, 38), lsb);
                    last[channel][name + " lsb"] = lsb;
                }
            }
            juce::MidiBuffer midi;
            if (track == 0 && block % 8 == 0)
            {
                const auto key = (juce::uint8) (40 + (block / 8) % 40);
                const Bytes on { 0x98, key, 100 }, off { 0x88, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 200);
                noteMadeAt[key] = rig.now();
            }
            rig.processBlock (plugin, midi);
        }
        HostedInstrument::runMessages (1);
        rig.advance (blockMs, blockMs / 4.0);
    }
    const double stoppedAt = rig.now();
    check (rig.settle (a.get()), "the plug-in comes to rest");
    const double restAt = rig.now();
    juce::StringArray wrong;
    // Each data entry against the pair the instrument had selected on its channel.
    int nrpnOf[16] {}, rpnOf[16] {};
    bool rpnSelected[16] {};
    std::map<int, int> notesSeen;
    for (const auto& r : rig.instrument().received())
    {
        const auto& m = r.bytes;
        if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && (m[0] & 15) == 8 && m[2] > 0)
        {
            if (const auto made = noteMadeAt.find (m[1]); made != noteMadeAt.end() && r.dueMs - made->second > 500.0)
                if (wrong.size() < 8)
                    wrong.add ("the note " + juce::String (m[1]) + " came " + juce::String (r.dueMs - made->second, 0) +
                               " ms after its block");
            ++notesSeen[m[1]];
            continue;
        }
        if (m.size() != 3 || (m[0] & 0xF0) != 0xB0 || (m[0] & 15) >= 8)
            continue;
        const int c = m[0] & 15;
        switch (m[1])
        {
        case 98:
            nrpnOf[c] = m[2];
            rpnSelected[c] = false;
            break;
        case 99:
            rpnSelected[c] = false;
            break;
        case 100:
            rpnOf[c] = m[2];
            rpnSelected[c] = true;
            break;
        case 101:
            rpnSelected[c] = true;
            break;
        case 6:
        case 38:
        {
            const int tag = rpnSelected[c] ? 3 + rpnOf[c] - 1 : nrpnOf[c] - 1;
            if (m[2] / 20 != tag && wrong.size() < 8)
                wrong.add ("channel " + juce::String (c + 1) + " cc " + juce::String (m[1]) + " " +
                           juce::String (m[2]) + " (set for tag " + juce::String (m[2] / 20) + ") lands on tag " +
                           juce::String (tag) + " at " + juce::String (r.dueMs, 1));
            break;
        }
        default:
            break;
        }
    }
    if ((int) notesSeen.size() != (int) noteMadeAt.size())
        wrong.add (juce::String ((int) notesSeen.size()) + " of " + juce::String ((int) noteMadeAt.size()) +
                   " keys reached the instrument");
    const auto model = rig.model();
    for (int channel = 0; channel < 8; ++channel)
        for (const auto& [key, value] : last[channel])
        {
            const auto found = model.channel (channel).find (key);
            const juce::String held =
                found == model.channel (channel).end() ? juce::String ("nothing") : juce::String (found->second);
            if (held != juce::String (value) && wrong.size() < 12)
                wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " is " + held +
                           ", last set " + juce::String (value));
        }
    if (restAt - stoppedAt > 30000.0)
        wrong.add ("the queue took " + juce::String ((restAt - stoppedAt) / 1000.0, 1) + " s to empty");
    if (tracing())
        std::fprintf (stderr, "received %d messages, rest %.0f ms after the host stopped\n",
                      (int) rig.instrument().receivedCount(), restAt - stoppedAt);
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    HostScenario::finish (b, editorB);
    HostScenario::finish (a, editorA);
}

// -- 9. Removal with notes sounding, the output just pulled --------------------------------------

/** The last track on the output holds notes and the sustain pedal on channel 1 (heard by the
    instrument) with 1.5 s of its system exclusive waiting, under the instrument's flood or not;
    the output's device is pulled and the track removed at once (before the devices are looked at
    again) or after it was noticed. The removal is over within a second of real time; once the
    device is back a new track's note reaches the instrument. */
void removalWithNotesSoundingTheOutputJustPulled (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    int plugIns = 0;
    for (const bool flooded : { false, true })
        for (const bool noticed : { false, true })
        {
            const juce::String name = juce::String (flooded ? "flooded" : "quiet") +
                                      (noticed ? ", removed once the pull was noticed" : ", removed at once");
            std::unique_ptr<HostScenario::InstrumentFlood> flood;
            if (flooded)
                flood = std::make_unique<HostScenario::InstrumentFlood> (
                    rig, 3, std::vector<F> { F::noteOn, F::noteOff, F::controller, F::program, F::foreignSysex });
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
            if (plugin == nullptr)
                return;
            setRow (*plugin, rowOf (0, 64), 127);
            juce::MidiBuffer midi;
            const Bytes on1 { 0x90, 60, 100 }, on2 { 0x90, 67, 100 };
            midi.addEvent (on1.data(), 3, 0);
            midi.addEvent (on2.data(), 3, 1);
            rig.processBlock (*plugin, midi);
            rig.play (*plugin, 100.0);
            rig.processBlock (*plugin, HostScenario::dumpsFor (1500.0));
            rig.play (*plugin, 50.0);
            rig.instrument().unplug (false, true);
            if (noticed)
                letTheDevicesBeLookedAt (rig, *plugin);
            plugin->releaseResources();
            HostedInstrument::closeEditor (*plugin, std::move (editor));
            const double start = juce::Time::getMillisecondCounterHiRes();
            plugin.reset();
            const double took = juce::Time::getMillisecondCounterHiRes() - start;
            if (flood != nullptr)
                flood->stop();
            check (took < 1000.0, name + ": the removal took " + juce::String (took, 0) + " ms");
            rig.instrument().plugIn ("-rm" + juce::String (++plugIns));
            HostedInstrument::runMessages (1600);
            auto next = rig.createInstance();
            check (next != nullptr, "instance created: " + rig.error());
            if (next == nullptr)
                return;
            rig.prepare (*next);
            rig.play (*next, 200.0);
            juce::MidiBuffer note;
            const Bytes on { 0x93, 72, 90 }, off { 0x83, 72, 0 };
            note.addEvent (on.data(), 3, 0);
            note.addEvent (off.data(), 3, 100);
            rig.processBlock (*next, note);
            rig.play (*next, 300.0);
            rig.settle (next.get());
            check (rig.heardInARow ({ on, off }), name + ": the next track's note reached the instrument");
            std::unique_ptr<juce::AudioProcessorEditor> none;
            HostScenario::finish (next, none);
            rig.settle();
        }
}

// -- 10. Three tracks on one output, one removed and put on again each round -------------------

/** Three tracks on one output, each on four channels of its own (the first with its window
    open), behind 300 ms of the first track's system exclusive now and then. Each round every
    track sets new programs on its channels by the rows and strikes a note on each, released
    50 ms later; at the round's end one of the tracks is removed and a new one put on in its
    place, which takes over its channels (after the last round none). The instrument ends on the last programs each
   channel was given, and no note sounds. */
void threeTracksOneRemovedEachRound (HostedInstrument& rig)
{
    std::unique_ptr<juce::AudioProcessorEditor> editors[3];
    std::unique_ptr<juce::AudioPluginInstance> tracks[3];
    tracks[0] = HostScenario::startPastRestoreWindow (rig, editors[0]);
    if (tracks[0] == nullptr)
        return;
    for (int t = 1; t < 3; ++t)
    {
        tracks[t] = rig.createInstance();
        check (tracks[t] != nullptr, "instance created: " + rig.error());
        if (tracks[t] == nullptr)
            return;
        rig.prepare (*tracks[t]);
    }
    int lastProgram[12] {};
    juce::StringArray slow;
    for (int round = 0; round < 12; ++round)
    {
        for (int t = 0; t < 3; ++t)
        {
            juce::MidiBuffer midi;
            if (t == 0 && round % 3 == 1)
                midi = HostScenario::dumpsFor (300.0);
            for (int c = t * 4; c < t * 4 + 4; ++c)
            {
                lastProgram[c] = (round * 7 + c * 3) % 100 + 2;
                setRow (*tracks[t], programNumberRow (c), lastProgram[c]);
                const Bytes on { (juce::uint8) (0x90 | c), (juce::uint8) (48 + round), 100 };
                midi.addEvent (on.data(), 3, 100 + c);
            }
            rig.processBlock (*tracks[t], midi);
        }
        for (int step = 0; step < 5; ++step)
        {
            for (auto& track : tracks)
                rig.processBlock (*track);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        for (int t = 0; t < 3; ++t)
        {
            juce::MidiBuffer midi;
            for (int c = t * 4; c < t * 4 + 4; ++c)
            {
                const Bytes off { (juce::uint8) (0x80 | c), (juce::uint8) (48 + round), 0 };
                midi.addEvent (off.data(), 3, 0);
            }
            rig.processBlock (*tracks[t], midi);
        }
        for (int step = 0; step < 10; ++step)
        {
            for (auto& track : tracks)
                rig.processBlock (*track);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        const int leaving = round % 3;
        tracks[leaving]->releaseResources();
        if (editors[leaving] != nullptr)
            HostedInstrument::closeEditor (*tracks[leaving], std::move (editors[leaving]));
        const double start = juce::Time::getMillisecondCounterHiRes();
        tracks[leaving].reset();
        if (const double took = juce::Time::getMillisecondCounterHiRes() - start; took > HostScenario::removalLimitMs)
            slow.add ("round " + juce::String (round) + ": " + juce::String (took, 0) + " ms");
        // After the last round the track stays removed: JUCE's LV2 hosting restores a new
        // instance's starting state at its prepare, a session that sets every channel.
        if (round == 11)
            break;
        tracks[leaving] = rig.createInstance();
        check (tracks[leaving] != nullptr, "instance created: " + rig.error());
        if (tracks[leaving] == nullptr)
            return;
        if (leaving == 0)
            editors[0] = rig.startWithEditor (*tracks[0]);
        else
            rig.prepare (*tracks[leaving]);
    }
    for (int step = 0; step < 200; ++step)
    {
        for (auto& track : tracks)
            if (track != nullptr)
                rig.processBlock (*track);
        HostedInstrument::runMessages (1);
        rig.advance (10.0);
    }
    check (rig.settle (tracks[0] != nullptr ? tracks[0].get() : tracks[1].get()), "the plug-in comes to rest");
    juce::StringArray wrong;
    const auto held = rig.programsHeld();
    for (int c = 0; c < 12; ++c)
        if (! held[c].endsWith (" " + juce::String (lastProgram[c])))
        {
            wrong.add ("channel " + juce::String (c + 1) + " plays " + held[c] + ", last given " +
                       juce::String (lastProgram[c]));
            traceChannel (rig, c, 0, "channel " + juce::String (c + 1));
        }
    if (const auto sounding = HostedInstrument::heldText (rig.model()); sounding.isNotEmpty())
        wrong.add ("the instrument still holds " + sounding);
    if (! slow.isEmpty())
        wrong.add ("slow removals: " + slow.joinIntoString (", "));
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    for (int t = 0; t < 3; ++t)
        HostScenario::finish (tracks[t], editors[t]);
}

const HostScenario::Registration restoresGone ("attack9_restores_while_the_output_is_gone",
                                               restoresWhileTheOutputIsGone);
const HostScenario::Registration oneLeaves ("attack9_one_of_two_tracks_leaves_with_programs_behind_the_others_dumps",
                                            oneOfTwoTracksLeavesWithProgramsBehindTheOthersDumps);
const HostScenario::Registration pulledTwo ("attack9_the_output_pulled_from_under_two_tracks_while_programs_wait",
                                            theOutputPulledFromUnderTwoTracksWhileProgramsWait);
const HostScenario::Registration floodPulled ("attack9_removal_under_a_flood_with_the_input_pulled",
                                              removalUnderAFloodWithTheInputPulled);
const HostScenario::Registration heldRemoval ("attack9_removal_while_the_last_restore_is_held",
                                              removalWhileTheLastRestoreIsHeld);
const HostScenario::Registration notesPulled ("attack9_notes_and_pedals_across_a_pulled_output",
                                              notesAndPedalsAcrossAPulledOutput);
const HostScenario::Registration arrangementPulled ("attack9_an_arrangement_chosen_just_before_the_output_is_pulled",
                                                    anArrangementChosenJustBeforeTheOutputIsPulled);
const HostScenario::Registration twoTracksData ("attack9_two_tracks_set_data_on_the_same_channels",
                                                twoTracksSetDataOnTheSameChannels);
const HostScenario::Registration removalPulled ("attack9_removal_with_notes_sounding_the_output_just_pulled",
                                                removalWithNotesSoundingTheOutputJustPulled);
const HostScenario::Registration threeTracks ("attack9_three_tracks_one_removed_each_round",
                                              threeTracksOneRemovedEachRound);
} // namespace
