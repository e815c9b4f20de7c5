// Cases tried from outside through the built bundles, as a user meets them: a host that restores
// a session whose levels the rows already hold (the same preset applied again, or the next
// preset of a burst sharing them), two tracks on one output asking for the same program while
// the instrument answers late and the player uses the panel, and lone data entries of 14 bits
// beside the host's notes when the cable lags.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::channel1ProgramNumber;
using HostScenario::channel1ProgramsSent;
using HostScenario::channelTraffic;
using HostScenario::check;
using HostScenario::programNumberRow;
using HostScenario::restore;
using HostScenario::rowOf;
using HostScenario::setRow;
using HostScenario::tracing;

juce::String heldValue (const InstrumentModel& model, int channel, const std::string& key)
{
    const auto& held = model.channel (channel);
    const auto found = held.find (key);
    return found == held.end() ? juce::String ("(the program's own)") : juce::String (found->second);
}

/** A session of an arrangement with the host's own level (controller 7), pan (controller 10)
    and a sound controller (74) set on channel 1 after it. */
juce::MemoryBlock sessionWithLevels (HostedInstrument& rig, int arrangement, int level, int pan, int brightness)
{
    juce::MemoryBlock session;
    auto author = rig.createInstance();
    check (author != nullptr, "instance created: " + rig.error());
    if (author == nullptr)
        return session;
    rig.prepare (*author);
    author->setCurrentProgram (arrangement);
    rig.play (*author, 300.0);
    rig.settle (author.get());
    setRow (*author, rowOf (0, 7), level);
    setRow (*author, rowOf (0, 10), pan);
    setRow (*author, rowOf (0, 74), brightness);
    rig.play (*author, 300.0);
    rig.settle (author.get());
    author->getStateInformation (session);
    author->releaseResources();
    return session;
}

/** What the instrument holds on channel 1 for the level, pan and controller 74, against what the
    session says. */
void checkLevels (HostedInstrument& rig, const juce::String& when, int level, int pan, int brightness)
{
    const auto model = rig.model();
    const auto got7 = heldValue (model, 0, "cc 7"), gotPan = heldValue (model, 0, "pan"),
               got74 = heldValue (model, 0, "cc 74");
    check (got7 == juce::String (level), when + ": the instrument's level on channel 1 is " + got7 +
                                             ", where the session (and the host's row) says " + juce::String (level));
    check (gotPan == "cc10 " + juce::String (pan), when + ": the instrument's pan on channel 1 is " + gotPan +
                                                       ", where the session says cc10 " + juce::String (pan));
    check (got74 == juce::String (brightness),
           when + ": controller 74 on channel 1 is " + got74 + ", where the session says " + juce::String (brightness));
}

/** The user applies the same preset twice (a host applies a preset as a state restore; clicking
    it again restores it again). Each restore sends the session's programs, which set the
    channel's level and pan back to the program's own; the host's level and pan of the session
    must follow them the second time as the first, since the instrument no longer holds them. */
void theSameSessionRestoredTwice (HostedInstrument& rig)
{
    const auto session = sessionWithLevels (rig, 2, 90, 30, 20);
    if (session.isEmpty())
        return;
    auto plugin = rig.createInstance();
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    restore (*plugin, session);
    check (rig.settle (plugin.get()), "the first restore reaches the instrument");
    checkLevels (rig, "after the first restore", 90, 30, 20);
    const auto from = rig.instrument().receivedCount();
    // Well past any burst: a restore of its own, as a user makes one.
    rig.play (*plugin, 500.0);
    restore (*plugin, session);
    check (rig.settle (plugin.get()), "the second restore reaches the instrument");
    if (tracing())
        std::fprintf (stderr, "channel 1 after the second restore: %s\n", channelTraffic (rig, 0, from).toRawUTF8());
    checkLevels (rig, "after the second restore", 90, 30, 20);
    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
}

/** Presets browsed by restores a few milliseconds apart, the second and third sharing the host's
    level and pan on channel 1 (different arrangements): the second waits whole and gives way
    to the third, which sends its programs (setting level and pan back) and must then send the
    level and pan it holds, which the instrument no longer has. */
void aSessionThatGivesWaySharesItsLevelsWithTheNext (HostedInstrument& rig)
{
    const auto first = sessionWithLevels (rig, 9, 50, 100, 60);
    const auto second = sessionWithLevels (rig, 5, 90, 30, 20);
    const auto third = sessionWithLevels (rig, 12, 90, 30, 20);
    if (first.isEmpty() || second.isEmpty() || third.isEmpty())
        return;
    for (const bool withinBurst : { false, true })
    {
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        restore (*plugin, first);
        check (rig.settle (plugin.get()), "the first session reaches the instrument");
        rig.play (*plugin, 500.0);
        restore (*plugin, second);
        if (withinBurst)
        {
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (5.0);
            restore (*plugin, third);
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (5.0);
        }
        else
        {
            check (rig.settle (plugin.get()), "the second session reaches the instrument");
            rig.play (*plugin, 500.0);
            restore (*plugin, third);
        }
        check (rig.settle (plugin.get()), "the last session reaches the instrument");
        checkLevels (rig, withinBurst ? "a burst of three restores" : "three restores apart", 90, 30, 20);
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        plugin.reset();
        rig.settle();
    }
}

/** Two tracks on one output choose programs of channel 1 by their rows, one after another, some
    the same program as the other track's: the instrument answers each program it gets, in the
    order the cable took them, after a short or a long while. No answer is a choice: nothing
    goes back to the instrument, and each track's row keeps what its host set. Then the player
    chooses on the panel, and both tracks follow. */
void twoTracksAskForTheSameProgram (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<char, int>> sends; // (track 'a' or 'b', program) in order
        int rowA, rowB;                          // what each track's row ends on
    };
    const std::vector<Case> cases {
        { "a 5, b 9, b 5", { { 'a', 5 }, { 'b', 9 }, { 'b', 5 } }, 5, 5 },
        { "a 5, b 5, b 9", { { 'a', 5 }, { 'b', 5 }, { 'b', 9 } }, 5, 9 },
        { "b 5, a 9, a 5", { { 'b', 5 }, { 'a', 9 }, { 'a', 5 } }, 5, 5 },
        { "a 5, b 5, a 9, b 9", { { 'a', 5 }, { 'b', 5 }, { 'a', 9 }, { 'b', 9 } }, 9, 9 },
        { "a 5, b 9, a 9, b 5", { { 'a', 5 }, { 'b', 9 }, { 'a', 9 }, { 'b', 5 } }, 9, 5 },
        { "a 5, a 9, b 5, b 9, a 5", { { 'a', 5 }, { 'a', 9 }, { 'b', 5 }, { 'b', 9 }, { 'a', 5 } }, 5, 9 },
    };
    for (const double answerMs : { 5.0, 1200.0 })
        for (const double gapMs : { 150.0, 400.0 })
            for (const auto& c : cases)
            {
                const auto name = juce::String (c.name) + " (answers after " + juce::String (answerMs) + " ms, sends " +
                                  juce::String (gapMs) + " ms apart)";
                rig.instrument().answerProgramsAfter (answerMs);
                std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
                auto a = HostScenario::startPastRestoreWindow (rig, editorA);
                auto b = HostScenario::startPastRestoreWindow (rig, editorB);
                if (a == nullptr || b == nullptr)
                    return;
                const auto playBoth = [&] (double ms)
                {
                    for (double passed = 0.0; passed < ms; passed += 10.0)
                    {
                        rig.processBlock (*a);
                        rig.processBlock (*b);
                        HostedInstrument::runMessages (1);
                        rig.advance (10.0);
                    }
                };
                // Both start elsewhere, so that every send is a change of the row.
                setRow (*a, programNumberRow (0), 20);
                setRow (*b, programNumberRow (0), 21);
                playBoth (answerMs + 2500.0);
                rig.settle (a.get());
                const auto from = rig.instrument().receivedCount();
                juce::StringArray wanted;
                for (const auto& [track, program] : c.sends)
                {
                    setRow (track == 'a' ? *a : *b, programNumberRow (0), program);
                    wanted.add (juce::String (program));
                    playBoth (gapMs);
                }
                playBoth (answerMs + 2500.0);
                rig.settle (a.get());
                juce::StringArray wrong;
                if (const auto sent = channel1ProgramsSent (rig, from); sent != wanted)
                    wrong.add ("the instrument was sent " + sent.joinIntoString (", ") + ", wanted " +
                               wanted.joinIntoString (", "));
                if (const int row = channel1ProgramNumber (*a); row != c.rowA)
                    wrong.add ("the first track's row is " + juce::String (row) + ", wanted " + juce::String (c.rowA));
                if (const int row = channel1ProgramNumber (*b); row != c.rowB)
                    wrong.add ("the second track's row is " + juce::String (row) + ", wanted " + juce::String (c.rowB));
                const auto beforeChoice = rig.instrument().receivedCount();
                rig.instrument().chooseOnPanel (0, 0, 33);
                playBoth (1000.0);
                rig.settle (a.get());
                if (const auto sent = channel1ProgramsSent (rig, beforeChoice); ! sent.isEmpty())
                    wrong.add ("after the panel's 33 the instrument was sent " + sent.joinIntoString (", "));
                if (const int row = channel1ProgramNumber (*a); row != 33)
                    wrong.add ("after the panel's 33 the first track's row is " + juce::String (row));
                if (const int row = channel1ProgramNumber (*b); row != 33)
                    wrong.add ("after the panel's 33 the second track's row is " + juce::String (row));
                check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
                HostScenario::finish (b, editorB);
                HostScenario::finish (a, editorA);
                rig.settle();
            }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** The host's rows of channel 1: data entries set with no (N)RPN pair ever selected, with
    something between them that a lone data entry may not give way across (a reset of all
    controllers, (N)RPN numbers set alone, a group, a program), while pedal strokes and a sound
    controller on the other channels (held clock: nothing leaves) fill the queue far past its
    message bound, so that the older values of each key give way to their last. Channel 1 must
    end on what the host's own order leaves it on. Each row of channel 1 is set in a block of
    its own, so that every wrapper hands them over in the host's order. */
void loneDataEntriesPastTheBound (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> channelOne; // (controller row, value) in order
    };
    const std::vector<Case> cases {
        { "6, reset, 6", { { 6, 10 }, { 121, 1 }, { 6, 20 } } },
        { "6 38, reset, 6", { { 6, 10 }, { 38, 3 }, { 121, 1 }, { 6, 20 } } },
        { "6 38, reset, 38", { { 6, 10 }, { 38, 3 }, { 121, 1 }, { 38, 9 } } },
        { "6 38, 6", { { 6, 10 }, { 38, 3 }, { 6, 20 } } },
        { "38, 6 38, reset, 6 38", { { 38, 4 }, { 6, 10 }, { 38, 3 }, { 121, 1 }, { 6, 20 }, { 38, 7 } } },
        { "6, reset, 6, reset, 6", { { 6, 10 }, { 121, 1 }, { 6, 20 }, { 121, 0 }, { 6, 30 } } },
    };
    constexpr int fillBlocks = 2300;
    for (const auto& c : cases)
    {
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        rig.settle (plugin.get());
        rig.instrument().clearReceived();
        InstrumentModel said;
        for (const auto& [controller, value] : c.channelOne)
        {
            setRow (*plugin, rowOf (0, controller), value);
            rig.processBlock (*plugin);
            said.feed (Bytes { 0xB0, (juce::uint8) controller, (juce::uint8) value });
        }
        for (int n = 0; n < fillBlocks; ++n)
        {
            for (int channel = 1; channel < 16; ++channel)
            {
                setRow (*plugin, rowOf (channel, 74), (n + channel) % 128);
                setRow (*plugin, rowOf (channel, 64), n % 2 == 0 ? 127 : 0);
            }
            rig.processBlock (*plugin);
            if (n % 50 == 0)
                HostedInstrument::runMessages (1);
        }
        const auto queued = rig.instrument().receivedCount();
        rig.advance (60000.0, 20.0);
        check (rig.settle (plugin.get()), juce::String (c.name) + ": the plug-in comes to rest");
        const auto got = rig.model();
        juce::StringArray wrong;
        for (const auto& [key, value] : said.channel (0))
        {
            const auto found = got.channel (0).find (key);
            const juce::String held =
                found == got.channel (0).end() ? juce::String ("nothing") : juce::String (found->second);
            if (held != juce::String (value))
                wrong.add (juce::String (key) + " is " + held + ", the host left " + juce::String (value));
        }
        if (tracing())
            std::fprintf (stderr, "%s: %d received before the clock moved, %d in all; channel 1 heard %s\n", c.name,
                          (int) queued, (int) rig.instrument().receivedCount(), channelTraffic (rig, 0).toRawUTF8());
        check (wrong.isEmpty(), juce::String (c.name) + ": channel 1 " + wrong.joinIntoString ("; "));
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        plugin.reset();
        rig.settle();
    }
}

/** A project loaded into a new track (a state restore into a new instance) whose session holds
    the level and pan a new instance's rows start with, set by the user on top of the program
    (moved away and back, so the instrument heard them): the restore sends the programs, which
    set level and pan back to the program's own, and the instrument must then get the session's. */
void aSessionWithTheStartingLevelsIntoANewTrack (HostedInstrument& rig)
{
    int level = -1, pan = -1;
    {
        auto fresh = rig.createInstance();
        if (fresh == nullptr)
            return;
        level = juce::roundToInt (HostedInstrument::row (*fresh, rowOf (0, 7))->getValue() * 127.0f);
        pan = juce::roundToInt (HostedInstrument::row (*fresh, rowOf (0, 10))->getValue() * 127.0f);
    }
    juce::MemoryBlock session;
    {
        auto author = rig.createInstance();
        if (author == nullptr)
            return;
        rig.prepare (*author);
        author->setCurrentProgram (2);
        rig.play (*author, 300.0);
        rig.settle (author.get());
        setRow (*author, rowOf (0, 7), (level + 40) % 128);
        setRow (*author, rowOf (0, 10), (pan + 40) % 128);
        rig.play (*author, 300.0);
        setRow (*author, rowOf (0, 7), level);
        setRow (*author, rowOf (0, 10), pan);
        setRow (*author, rowOf (0, 74), 20);
        rig.play (*author, 300.0);
        rig.settle (author.get());
        checkLevels (rig, "the author's instrument", level, pan, 20);
        author->getStateInformation (session);
        author->releaseResources();
    }
    auto plugin = rig.createInstance();
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    restore (*plugin, session);
    check (rig.settle (plugin.get()), "the session reaches the instrument");
    checkLevels (rig,
                 "the session restored into a new track (rows starting at level " + juce::String (level) + ", pan " +
                     juce::String (pan) + ")",
                 level, pan, 20);
    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
}

/** The host's data entry rows of channel 1, never with a pair selected, both halves moved in
    every block (and now and then only one), with a note in each block, behind system exclusive
    that keeps the cable seconds behind (the notes lag, so values may give way across them): every
    note arrives, and the channel ends on the host's last value of both halves. */
void fourteenBitLoneDataAcrossLaggingNotes (HostedInstrument& rig)
{
    for (const double backlogMs : { 600.0, 2500.0 })
    {
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        rig.settle (plugin.get());
        rig.instrument().clearReceived();
        rig.processBlock (*plugin, HostScenario::dumpsFor (backlogMs));
        const double blockMs = 512.0 / 48.0;
        int msb = -1, lsb = -1, notes = 0;
        for (int block = 0; block < 120; ++block)
        {
            const int m = (block * 5 + 3) % 128, l = (block * 11 + 7) % 128;
            if (block % 7 != 3)
            {
                setRow (*plugin, rowOf (0, 6), m);
                msb = m;
            }
            if (block % 5 != 2)
            {
                setRow (*plugin, rowOf (0, 38), l);
                lsb = l;
            }
            juce::MidiBuffer midi;
            const auto key = (juce::uint8) (48 + block % 24);
            const Bytes on { 0x90, key, 100 }, off { 0x80, key, 0 };
            midi.addEvent (on.data(), 3, 10);
            midi.addEvent (off.data(), 3, 400);
            ++notes;
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (blockMs, blockMs / 4.0);
        }
        check (rig.settle (plugin.get()), "the plug-in comes to rest");
        int arrived = 0;
        for (const auto& m : rig.instrument().receivedBytes())
            if (m.size() == 3 && m[0] == 0x90 && m[2] != 0)
                ++arrived;
        const auto model = rig.model();
        const auto got = heldValue (model, 0, "unselected msb") + "/" + heldValue (model, 0, "unselected lsb");
        const juce::String name = "behind " + juce::String (backlogMs) + " ms of cable: ";
        check (arrived == notes, name + juce::String (arrived) + " of " + juce::String (notes) + " notes arrived");
        check (got == juce::String (msb) + "/" + juce::String (lsb), name + "channel 1's data entry ends on " + got +
                                                                         ", the host left " + juce::String (msb) + "/" +
                                                                         juce::String (lsb));
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        plugin.reset();
        rig.settle();
    }
}

/** One track chooses a program of channel 1; the instrument answers it at once. A moment later
    (well within two seconds) the player chooses the same program on the panel. That is a choice:
    the other track, whose row showed another program, must follow it as it follows any other
    panel choice (the answer to the first track's send came already, and the instrument answers
    each program once). */
void aPanelChoiceOfAProgramAnotherTrackGotAnswered (HostedInstrument& rig)
{
    for (const double answerMs : { 5.0, 300.0 })
        for (const double choiceAfterMs : { 400.0, 1700.0 })
        {
            const auto name = "answers after " + juce::String (answerMs) + " ms, the panel's choice " +
                              juce::String (choiceAfterMs) + " ms after the send";
            rig.instrument().answerProgramsAfter (answerMs);
            std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
            auto a = HostScenario::startPastRestoreWindow (rig, editorA);
            auto b = HostScenario::startPastRestoreWindow (rig, editorB);
            if (a == nullptr || b == nullptr)
                return;
            const auto playBoth = [&] (double ms)
            {
                for (double passed = 0.0; passed < ms; passed += 10.0)
                {
                    rig.processBlock (*a);
                    rig.processBlock (*b);
                    HostedInstrument::runMessages (1);
                    rig.advance (10.0);
                }
            };
            setRow (*a, programNumberRow (0), 20);
            setRow (*b, programNumberRow (0), 21);
            playBoth (2500.0);
            rig.settle (a.get());
            setRow (*a, programNumberRow (0), 5);
            playBoth (choiceAfterMs);
            const auto beforeChoice = rig.instrument().receivedCount();
            rig.instrument().chooseOnPanel (0, 0, 5);
            playBoth (2500.0);
            rig.settle (a.get());
            juce::StringArray wrong;
            if (const auto sent = channel1ProgramsSent (rig, beforeChoice); ! sent.isEmpty())
                wrong.add ("after the panel's 5 the instrument was sent " + sent.joinIntoString (", "));
            if (const int row = channel1ProgramNumber (*a); row != 5)
                wrong.add ("the first track's row is " + juce::String (row));
            if (const int row = channel1ProgramNumber (*b); row != 5)
                wrong.add ("the second track's row is " + juce::String (row) + " where the player chose 5");
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (b, editorB);
            HostScenario::finish (a, editorA);
            rig.settle();
        }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

const HostScenario::Registration sameTwice ("attack6_the_same_session_restored_twice", theSameSessionRestoredTwice);
const HostScenario::Registration sharesLevels ("attack6_a_session_that_gives_way_shares_its_levels_with_the_next",
                                               aSessionThatGivesWaySharesItsLevelsWithTheNext);
const HostScenario::Registration sameProgram ("attack6_two_tracks_ask_for_the_same_program",
                                              twoTracksAskForTheSameProgram);
const HostScenario::Registration pastTheBound ("attack6_lone_data_entries_past_the_bound", loneDataEntriesPastTheBound);
const HostScenario::Registration newTrackLevels ("attack6_a_session_with_the_starting_levels_into_a_new_track",
                                                 aSessionWithTheStartingLevelsIntoANewTrack);
const HostScenario::Registration lagging ("attack6_fourteen_bit_lone_data_across_lagging_notes",
                                          fourteenBitLoneDataAcrossLaggingNotes);
const HostScenario::Registration panelAfterAnswer ("attack6_a_panel_choice_of_a_program_another_track_got_answered",
                                                   aPanelChoiceOfAProgramAnotherTrackGotAnswered);
} // namespace
