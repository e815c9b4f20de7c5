// More cases tried from outside through the built bundles, as a user meets them: the same
// program chosen twice while the instrument's answers are slow, two tracks choosing one channel's
// program, program changes not automated, (N)RPN rows set from the host's own thread and in
// blocks of any size, and an instance removed while the instrument floods its input.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::channel1ProgramNumber;
using HostScenario::channel1ProgramsSent;
using HostScenario::channelTraffic;
using HostScenario::check;
using HostScenario::dumpsFor;
using HostScenario::finish;
using HostScenario::programNumberRow;
using HostScenario::rowOf;
using HostScenario::setRow;
using HostScenario::startPastRestoreWindow;

juce::MidiBuffer programBlock (int number)
{
    juce::MidiBuffer block;
    const Bytes bankHigh { 0xB0, 0, 0 }, bankLow { 0xB0, 32, 0 }, program { 0xC0, (juce::uint8) number };
    block.addEvent (bankHigh.data(), 3, 0);
    block.addEvent (bankLow.data(), 3, 0);
    block.addEvent (program.data(), 2, 0);
    return block;
}

/** The host chooses 5, 9 and 5 again for channel 1, half a second apart (by its Program No. row,
    or by its own MIDI), while the instrument answers each program after a moment or after
    1.2 s (two answers of 5 then owed at once), with nothing waiting or behind 1.5 s of system
    exclusive. The instrument is sent those three (behind the system exclusive, the last alone: the
    waiting ones give way) and nothing more and ends on 5, and a row that
    the host set says 5; a panel choice of 9 afterwards reaches the row and is not sent back. */
void theSameProgramTwiceWithSlowAnswers (HostedInstrument& rig)
{
    struct Case
    {
        bool byRow;
        double answerMs, waitingMs;
    };
    for (const Case c : { Case { true, 5.0, 0.0 }, Case { true, 1200.0, 0.0 }, Case { true, 1200.0, 1500.0 },
                          Case { false, 1200.0, 0.0 }, Case { false, 1200.0, 1500.0 } })
    {
        const juce::String name = juce::String (c.byRow ? "by the row" : "by the host's MIDI") + ", answers after " +
                                  juce::String (c.answerMs) + " ms, " + juce::String (c.waitingMs) + " ms waiting";
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        rig.instrument().clearReceived();
        if (c.waitingMs > 0.0)
            rig.processBlock (*plugin, dumpsFor (c.waitingMs));
        for (const int number : { 5, 9, 5 })
        {
            if (c.byRow)
            {
                setRow (*plugin, programNumberRow (0), number);
                rig.processBlock (*plugin);
            }
            else
                rig.processBlock (*plugin, programBlock (number));
            rig.play (*plugin, 500.0);
        }
        rig.play (*plugin, c.waitingMs + 3000.0);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        // Behind the system exclusive the waiting programs may give way to the last one.
        const auto sent = channel1ProgramsSent (rig);
        if (sent != juce::StringArray ({ "5", "9", "5" }) && (c.waitingMs <= 0.0 || sent != juce::StringArray ("5")))
            wrong.add ("the instrument was sent " + sent.joinIntoString (", ") + ", wanted 5, 9, 5" +
                       (c.waitingMs > 0.0 ? " or 5 alone" : ""));
        if (const auto held = rig.programsHeld()[0]; ! held.endsWith (" 5"))
            wrong.add ("the instrument plays " + held);
        if (c.byRow)
            if (const int row = channel1ProgramNumber (*plugin); row != 5)
                wrong.add ("the host's row is " + juce::String (row));
        const size_t before = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (0, 0, 9);
        rig.play (*plugin, 1000.0);
        rig.settle (plugin.get());
        if (const auto sent = channel1ProgramsSent (rig, before); ! sent.isEmpty())
            wrong.add ("after the panel's 9 the instrument was sent " + sent.joinIntoString (", "));
        if (const int row = channel1ProgramNumber (*plugin); row != 9)
            wrong.add ("after the panel's 9 the host's row is " + juce::String (row));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** Two tracks on one output choose channel 1's program 0.3 s apart (5, then 9); the instrument
    answers each after 1.2 s. Each answer is no choice: each track's row keeps its own program and
    nothing goes back. Then the player chooses 12 on the panel past the answers: both tracks'
    rows show it, nothing is sent. */
void twoTracksChooseOneChannel (HostedInstrument& rig)
{
    rig.instrument().answerProgramsAfter (1200.0);
    std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
    auto a = startPastRestoreWindow (rig, editorA);
    auto b = startPastRestoreWindow (rig, editorB);
    if (a == nullptr || b == nullptr)
        return;
    rig.instrument().clearReceived();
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
    setRow (*a, programNumberRow (0), 5);
    playBoth (300.0);
    setRow (*b, programNumberRow (0), 9);
    playBoth (3000.0);
    rig.settle (a.get());
    juce::StringArray wrong;
    if (const auto sent = channel1ProgramsSent (rig); sent != juce::StringArray ({ "5", "9" }))
        wrong.add ("the instrument was sent " + sent.joinIntoString (", ") + ", wanted 5, 9");
    if (const int row = channel1ProgramNumber (*a); row != 5)
        wrong.add ("the first track's row is " + juce::String (row));
    if (const int row = channel1ProgramNumber (*b); row != 9)
        wrong.add ("the second track's row is " + juce::String (row));
    const size_t before = rig.instrument().receivedCount();
    rig.instrument().chooseOnPanel (0, 0, 12);
    playBoth (1000.0);
    rig.settle (a.get());
    if (const auto sent = channel1ProgramsSent (rig, before); ! sent.isEmpty())
        wrong.add ("after the panel's 12 the instrument was sent " + sent.joinIntoString (", "));
    if (const int row = channel1ProgramNumber (*a); row != 12)
        wrong.add ("after the panel's 12 the first track's row is " + juce::String (row));
    if (const int row = channel1ProgramNumber (*b); row != 12)
        wrong.add ("after the panel's 12 the second track's row is " + juce::String (row));
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    finish (b, editorB);
    finish (a, editorA);
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** (N)RPN rows a host sets on its own thread before its first block (a DAW loading a project
    that sets its automation's start values while the track is prepared and the transport
    stands), 10 ms apart, with the plug-in's first send held by a slow device or not: a number row
    selects, each data-entry and step row is sent at once with the pair last set. Every parameter
    ends on its own data, and the channel ends with the host's last pair selected. VST3 only: an
    LV2 host hands values over with its blocks, and a VST3 host that has begun its blocks hands
    the processor each row's last value per block (JUCE's hosting). */
void nrpnRowsFromTheHostsThread (HostedInstrument& rig)
{
    struct Step
    {
        std::vector<std::pair<int, int>> rows;
    };
    const std::vector<Step> steps {
        { { { 101, 0 }, { 100, 0 }, { 6, 2 } } },             // RPN 0/0 = 2
        { { { 99, 1 }, { 98, 2 }, { 6, 10 } } },              // NRPN 1/2 = 10
        { { { 101, 0 }, { 100, 1 }, { 6, 64 }, { 38, 5 } } }, // RPN 0/1 = 64/5
        { { { 99, 3 }, { 98, 4 }, { 6, 20 } } },              // NRPN 3/4 = 20
        { { { 100, 0 }, { 6, 3 } } },                         // RPN 0/0 = 3
        { { { 96, 1 } } },                                    // RPN 0/0 steps up: 4
        { { { 99, 5 }, { 98, 6 }, { 6, 30 }, { 38, 40 } } },  // NRPN 5/6 = 30/40
        { { { 97, 1 } } },                                    // NRPN 5/6 steps down: 29
        { { { 99, 1 }, { 98, 2 }, { 6, 11 }, { 38, 12 } } },  // NRPN 1/2 = 11/12
    };
    const std::vector<std::pair<std::string, std::string>> end {
        { "rpn 0/0 msb", "4" },   { "nrpn 1/2 msb", "11" }, { "nrpn 1/2 lsb", "12" },
        { "rpn 0/1 msb", "64" },  { "rpn 0/1 lsb", "5" },   { "nrpn 3/4 msb", "20" },
        { "nrpn 5/6 msb", "29" }, { "nrpn 5/6 lsb", "40" }, { "selected", "nrpn 1/2" },
    };
    for (const bool backlog : { false, true })
    {
        const juce::String name = backlog ? "behind a backlog" : "nothing waiting";
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        const int channel = 2;
        const size_t heardBefore = rig.instrument().receivedCount();
        if (backlog)
            rig.holdNextSend();
        for (const auto& step : steps)
        {
            for (auto [cc, value] : step.rows)
                setRow (*plugin, rowOf (channel, cc), value);
            HostedInstrument::runMessages (10);
        }
        if (backlog)
            rig.releaseSend();
        rig.play (*plugin, 200.0);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        const auto& held = model.channel (channel);
        juce::StringArray wrong;
        for (const auto& [key, value] : end)
        {
            const auto found = held.find (key);
            const std::string got = found == held.end() ? "nothing" : found->second;
            if (got != value)
                wrong.add (juce::String (key) + " holds " + juce::String (got) + ", the host left " +
                           juce::String (value));
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; ") + " (the channel got " +
                                    channelTraffic (rig, channel, heardBefore) + ")");
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        plugin.reset();
    }
}

/** A host whose blocks are short (16 and 32 samples) or long (4096) selects another NRPN of one
    channel and sets its data in each block, 24 blocks in a row with no turn of its message loop
    between (the sender thread wakes when it can), beside a note in every third block. Each
    parameter ends on the data set with its numbers, every note arrives, and the channel ends
    with the last pair selected. */
void dataGroupsInBlocksOfAnySize (HostedInstrument& rig)
{
    for (const int blockSize : { 16, 32, 4096 })
    {
        const juce::String name = juce::String (blockSize) + "-sample blocks";
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (rig.format() == "VST3")
            editor = HostedInstrument::openEditor (*plugin);
        rig.prepare (*plugin, 48000.0, blockSize);
        if (rig.format() != "VST3")
            editor = HostedInstrument::openEditor (*plugin);
        rig.play (*plugin, 100.0);
        rig.settle (plugin.get());
        rig.instrument().clearReceived();
        const int channel = 3;
        const double blockMs = blockSize / 48.0;
        int notes = 0;
        for (int n = 0; n < 24; ++n)
        {
            setRow (*plugin, rowOf (channel, 99), 1 + n % 3);
            setRow (*plugin, rowOf (channel, 98), 10 + n);
            setRow (*plugin, rowOf (channel, 6), 40 + n);
            juce::MidiBuffer midi;
            if (n % 3 == 0)
            {
                const Bytes on { 0x93, (juce::uint8) (60 + n), 100 }, off { 0x83, (juce::uint8) (60 + n), 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, blockSize - 1);
                ++notes;
            }
            rig.processBlock (*plugin, midi);
            rig.advance (blockMs, blockMs);
        }
        rig.play (*plugin, 300.0);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        const auto& held = model.channel (channel);
        juce::StringArray wrong;
        for (int n = 0; n < 24; ++n)
        {
            const std::string key = "nrpn " + std::to_string (1 + n % 3) + "/" + std::to_string (10 + n) + " msb";
            const auto found = held.find (key);
            const std::string got = found == held.end() ? "nothing" : found->second;
            if (got != std::to_string (40 + n))
                wrong.add (juce::String (key) + " holds " + juce::String (got) + ", the host set " +
                           juce::String (40 + n));
        }
        if (const auto s = held.find ("selected"); s == held.end() || s->second != "nrpn 3/33")
            wrong.add ("selected: " + juce::String (s == held.end() ? "nothing" : s->second) +
                       ", the host left nrpn 3/33");
        int arrived = 0;
        for (const auto& m : rig.instrument().receivedBytes())
            arrived += m.size() == 3 && m[0] == 0x93 && m[2] != 0 ? 1 : 0;
        if (arrived != notes)
            wrong.add (juce::String (arrived) + " of " + juce::String (notes) + " notes arrived");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        plugin->releaseResources();
        if (editor != nullptr)
            HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin.reset();
    }
}

/** The instrument floods every kind of message (notes, controllers, (N)RPN, programs with bank,
    bend, pressure, system exclusive, clock) into the plug-in's input from a thread of its own,
    while the host plays, sets rows and opens and closes the editor; then the instance is
    removed, still under the flood. Five instances one after another: each removal is done in
    well under the seconds a stuck wait would take, nothing crashes, and the next instance opens
    the input and plays. */
void removalUnderAMixedFlood (HostedInstrument& rig)
{
    for (int round = 0; round < 5; ++round)
    {
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        using F = HostScenario::FloodMessage;
        HostScenario::InstrumentFlood flood (rig, round + 1,
                                             { F::noteOn, F::noteOff, F::controller, F::bankLsb, F::program, F::bend,
                                               F::pressure, F::nrpnMsbOne, F::dataEntry, F::instrumentSysex, F::clock,
                                               F::foreignSysex });
        for (int turn = 0; turn < 6; ++turn)
        {
            if (std::getenv ("VELTMORE_ATTACK_TRACE") != nullptr)
                std::fprintf (stderr, "round %d turn %d, %d delivered\n", round, turn, flood.delivered());
            setRow (*plugin, rowOf (turn, 74), 10 * turn);
            rig.play (*plugin, 60.0);
            HostedInstrument::closeEditor (*plugin, std::move (editor));
            rig.play (*plugin, 30.0);
            editor = HostedInstrument::openEditor (*plugin);
        }
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        const double start = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        const double tookMs = juce::Time::getMillisecondCounterHiRes() - start;
        flood.stop();
        check (flood.delivered() > 1000, "round " + juce::String (round) + ": the flood reached the plug-in (" +
                                             juce::String (flood.delivered()) + " messages)");
        // A stuck wait for an input thread takes seconds; the removal itself a moment.
        check (tookMs < 5000.0, "round " + juce::String (round) + ": the removal took " +
                                    juce::String (tookMs / 1000.0, 2) + " s under the flood");
    }
    // The output is free and plays for a new instance.
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    rig.prepare (*plugin);
    rig.play (*plugin, 100.0);
    rig.settle (plugin.get());
    rig.instrument().clearReceived();
    juce::MidiBuffer midi;
    const Bytes on { 0x90, 64, 99 };
    midi.addEvent (on.data(), 3, 0);
    rig.processBlock (*plugin, midi);
    rig.play (*plugin, 100.0);
    check (rig.heardInARow ({ on }), "a note after the removals reaches the instrument");
    plugin->releaseResources();
    plugin.reset();
}

bool writeProgramChangeAutomation (bool on)
{
    auto fields = HostScenario::firstStartSettings();
    fields.set (47, on ? "1" : "0");
    return HostScenario::writeSettingsFile (fields);
}

/** A sequencer track plays channel 1 program changes (bank select and program change, as the
    host's MIDI): two 0.5 s apart, twelve 0.1 s apart with a note after each, forty 20 ms apart
    with a note after each, with nothing waiting: each leaves as it comes. The instrument answers
    each with the same program change after 1.2 s (a program takes its time to load) or after
    5 ms. The answers are no choices: the instrument is sent the host's programs and nothing
    more, and ends on the last, and an answer writes no row (the README: a program change from
    the instrument within two seconds of a program of that value leaving for it, by any road),
    so the host's Program No. row does not move while the answers come. With program changes
    automated and not (the MIDI window's switch). */
void answersToTheHostsProgramChangesWriteNoRow (HostedInstrument& rig)
{
    // The simulated instrument answers the maker's channel program message; a program change is
    // answered the same way here.
    auto changeAnswerMs = std::make_shared<double> (-1.0);
    rig.instrument().addResponder (
        [changeAnswerMs] (const SimulatedT4816::Received& m, SimulatedT4816& instrument)
        {
            if (*changeAnswerMs >= 0.0 && m.bytes.size() == 2 && (m.bytes[0] & 0xF0) == 0xC0)
            {
                const auto channel = (juce::uint8) (m.bytes[0] & 15);
                instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, 0 }, m.dueMs + *changeAnswerMs);
                instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), m.bytes[1] }, m.dueMs + *changeAnswerMs);
            }
        });
    struct Case
    {
        int changes;
        double answerMs, spacingMs;
        bool notes;
        int first = 1;
        bool automated = true;
    };
    for (const auto [changes, answerMs, spacingMs, notes, first, automated] :
         { Case { 2, 1200.0, 500.0, false, 5 }, Case { 12, 1200.0, 100.0, true, 5 }, Case { 40, 5.0, 20.0, true, 5 },
           Case { 2, 1200.0, 500.0, false, 5, false } })
    {
        const juce::String name = juce::String (changes) + " changes " + juce::String (spacingMs) + " ms apart" +
                                  (notes ? " with notes" : "") + ", answers after " + juce::String (answerMs) + " ms" +
                                  (automated ? "" : ", program changes not automated");
        check (writeProgramChangeAutomation (automated), "settings written");
        rig.instrument().answerProgramsAfter (answerMs);
        *changeAnswerMs = answerMs;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        rig.instrument().clearReceived();
        juce::StringArray played;
        juce::Array<int> rowsSeen { channel1ProgramNumber (*plugin) };
        const auto look = [&]
        {
            if (const int row = channel1ProgramNumber (*plugin); rowsSeen.getLast() != row)
                rowsSeen.add (row);
        };
        for (int number = first; number < first + changes; ++number)
        {
            auto block = programBlock (number);
            const Bytes on { 0x90, (juce::uint8) (40 + number), 100 }, off { 0x80, (juce::uint8) (40 + number), 0 };
            if (notes)
            {
                block.addEvent (on.data(), 3, 10);
                block.addEvent (off.data(), 3, 400);
            }
            rig.processBlock (*plugin, block);
            played.add (juce::String (number));
            for (double passed = 0.0; passed < spacingMs; passed += 10.0)
            {
                rig.play (*plugin, 10.0);
                look();
            }
        }
        for (int turn = 0; turn < 300; ++turn)
        {
            rig.play (*plugin, 10.0);
            look();
        }
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const auto sent = channel1ProgramsSent (rig); sent != played)
            wrong.add ("the instrument was sent " + juce::String (sent.size()) +
                       " programs: " + sent.joinIntoString (", "));
        if (const auto held = rig.programsHeld()[0]; ! held.endsWith (" " + juce::String (first + changes - 1)))
            wrong.add ("the instrument plays " + held);
        if (rowsSeen.size() > 1)
        {
            juce::StringArray seen;
            for (auto r : rowsSeen)
                seen.add (juce::String (r));
            wrong.add ("the host's row went " + seen.joinIntoString (", ") + " (the answers taken for choices)");
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
    *changeAnswerMs = -1.0;
    check (writeProgramChangeAutomation (true), "settings written");
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** The host's MIDI track selects channel 1's program 5 (bank select and program change); half a
    second later the host's automation sets the channel's Program No. row to 9. The instrument
    answers each program after 1.2 s, so the answer to 5 comes after 9 left. Neither answer is a
    choice: the instrument is sent 5 and 9 and plays 9, and the host's row ends on 9 (a row left
    on 5 would be saved with the session and sent back at its next restore). */
void aProgramByMidiThenByTheRow (HostedInstrument& rig)
{
    auto changeAnswerMs = std::make_shared<double> (1200.0);
    rig.instrument().addResponder (
        [changeAnswerMs] (const SimulatedT4816::Received& m, SimulatedT4816& instrument)
        {
            if (*changeAnswerMs >= 0.0 && m.bytes.size() == 2 && (m.bytes[0] & 0xF0) == 0xC0)
            {
                const auto channel = (juce::uint8) (m.bytes[0] & 15);
                instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, 0 }, m.dueMs + *changeAnswerMs);
                instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), m.bytes[1] }, m.dueMs + *changeAnswerMs);
            }
        });
    rig.instrument().answerProgramsAfter (1200.0);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = startPastRestoreWindow (rig, editor);
    if (plugin != nullptr)
    {
        rig.instrument().clearReceived();
        rig.processBlock (*plugin, programBlock (5));
        rig.play (*plugin, 500.0);
        setRow (*plugin, programNumberRow (0), 9);
        rig.processBlock (*plugin);
        juce::Array<int> rowsSeen { channel1ProgramNumber (*plugin) };
        for (int turn = 0; turn < 400; ++turn)
        {
            rig.play (*plugin, 10.0);
            if (const int row = channel1ProgramNumber (*plugin); rowsSeen.getLast() != row)
                rowsSeen.add (row);
        }
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const auto sent = channel1ProgramsSent (rig); sent != juce::StringArray ({ "5", "9" }))
            wrong.add ("the instrument was sent " + sent.joinIntoString (", ") + ", wanted 5, 9");
        if (const auto held = rig.programsHeld()[0]; ! held.endsWith (" 9"))
            wrong.add ("the instrument plays " + held);
        if (const int row = channel1ProgramNumber (*plugin); row != 9)
        {
            juce::StringArray seen;
            for (auto r : rowsSeen)
                seen.add (juce::String (r));
            wrong.add ("the host's row went " + seen.joinIntoString (", ") + " and ends on " + juce::String (row) +
                       " while the instrument plays 9");
        }
        check (wrong.isEmpty(), wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
    *changeAnswerMs = -1.0;
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** A track whose window the host never opened (a DAW's project playing): the player chooses
    programs on the instrument's panel. Each reaches the host's row, nothing is sent back, and the
    plug-in asks the host for nothing off the host's message thread (JUCE's VST3 hosting asserts
    when a restart is asked there). */
void panelChoicesWithTheWindowClosed (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    rig.prepare (*plugin);
    rig.play (*plugin, 200.0);
    HostedInstrument::passRealTime (2100);
    rig.settle (plugin.get());
    juce::StringArray wrong;
    for (const int number : { 9, 14 })
    {
        const size_t before = rig.instrument().receivedCount();
        if (std::getenv ("VELTMORE_ATTACK_TRACE") != nullptr)
            std::fprintf (stderr, "the panel chooses %d\n", number);
        rig.instrument().chooseOnPanel (0, 0, number);
        rig.play (*plugin, 500.0);
        rig.settle (plugin.get());
        if (const auto sent = channel1ProgramsSent (rig, before); ! sent.isEmpty())
            wrong.add ("after the panel's " + juce::String (number) + " the instrument was sent " +
                       sent.joinIntoString (", "));
        if (const int row = channel1ProgramNumber (*plugin); row != number)
            wrong.add ("after the panel's " + juce::String (number) + " the host's row is " + juce::String (row));
    }
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    plugin->releaseResources();
    plugin.reset();
}

/** The host sets channel 1's program to 5; the instrument's output is pulled out and plugged in
    again before its answer comes (1.2 s later), and the host sets 9 while it is out. The answer
    to 5 is no choice: the instrument plays 9 (sent when the output opened again), the host's row
    says 9, and nothing more is sent. */
void anOutputReplugedBetweenAProgramAndItsAnswer (HostedInstrument& rig)
{
    rig.instrument().answerProgramsAfter (1200.0);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = startPastRestoreWindow (rig, editor);
    if (plugin == nullptr)
        return;
    rig.instrument().clearReceived();
    setRow (*plugin, programNumberRow (0), 5);
    rig.play (*plugin, 100.0);
    const size_t beforeUnplug = rig.instrument().receivedCount();
    rig.instrument().unplug (false, true);
    // The devices are looked at every 750 ms of real time.
    for (int turn = 0; turn < 10; ++turn)
    {
        rig.processBlock (*plugin);
        HostedInstrument::runMessages (150);
    }
    setRow (*plugin, programNumberRow (0), 9);
    rig.processBlock (*plugin);
    rig.instrument().plugIn ("-again");
    for (int turn = 0; turn < 10; ++turn)
    {
        rig.processBlock (*plugin);
        HostedInstrument::runMessages (150);
    }
    rig.play (*plugin, 4000.0);
    rig.settle (plugin.get());
    juce::StringArray wrong;
    if (const auto sent = channel1ProgramsSent (rig); sent != juce::StringArray ({ "5", "9" }))
        wrong.add ("the instrument was sent " + sent.joinIntoString (", ") + ", wanted 5, 9");
    if (const auto held = rig.programsHeld()[0]; ! held.endsWith (" 9"))
        wrong.add ("the instrument plays " + held);
    if (const int row = channel1ProgramNumber (*plugin); row != 9)
        wrong.add ("the host's row is " + juce::String (row));
    const auto received = rig.instrument().receivedBytes();
    check (std::find (received.begin() + (std::ptrdiff_t) beforeUnplug, received.end(),
                      HostedInstrument::identityRequest()) != received.end(),
           "the output was opened again (the instrument was asked who it is)");
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    finish (plugin, editor);
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** The host moves data entry 6 and 38 of a selected NRPN on all 16 channels in every block of
    64 samples (a host at its smallest latency), with a note every 40 blocks on channel 1, for
    0.8 s (the cable carries a small part of it from the first block): many more hand-overs than with the usual blocks.
   Each note reaches the instrument within half a second of its block and every channel ends on the host's last 14-bit
   value. */
void fourteenBitDataInSmallBlocks (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (rig.format() == "VST3")
        editor = HostedInstrument::openEditor (*plugin);
    rig.prepare (*plugin, 48000.0, 64);
    if (rig.format() != "VST3")
        editor = HostedInstrument::openEditor (*plugin);
    rig.play (*plugin, 100.0);
    for (int channel = 0; channel < 16; ++channel)
    {
        setRow (*plugin, rowOf (channel, 99), 1);
        setRow (*plugin, rowOf (channel, 98), channel + 1);
    }
    rig.play (*plugin, 20.0);
    rig.settle (plugin.get());
    const double blockMs = 64.0 / 48.0;
    std::vector<double> struck;
    int last6[16] {}, last38[16] {};
    for (int block = 0; block < 600; ++block)
    {
        for (int channel = 0; channel < 16; ++channel)
        {
            last6[channel] = (block * 3 + channel * 11 + 1) % 128;
            last38[channel] = (block * 7 + channel * 5 + 2) % 128;
            setRow (*plugin, rowOf (channel, 6), last6[channel]);
            setRow (*plugin, rowOf (channel, 38), last38[channel]);
        }
        juce::MidiBuffer midi;
        if (block % 40 == 0)
        {
            const auto key = (juce::uint8) (48 + (block / 40) % 24);
            const Bytes on { 0x90, key, 100 }, off { 0x80, key, 0 };
            midi.addEvent (on.data(), 3, 0);
            midi.addEvent (off.data(), 3, 60);
            struck.push_back (rig.now());
        }
        rig.processBlock (*plugin, midi);
        rig.advance (blockMs, blockMs);
        if (block % 50 == 0)
            HostedInstrument::runMessages (1);
    }
    check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");
    std::vector<double> arrivals;
    for (const auto& message : rig.instrument().received())
        if (message.bytes.size() == 3 && message.bytes[0] == 0x90 && message.bytes[2] != 0)
            arrivals.push_back (message.dueMs);
    juce::StringArray wrong;
    if (arrivals.size() != struck.size())
        wrong.add (juce::String ((int) arrivals.size()) + " of " + juce::String ((int) struck.size()) +
                   " notes arrived");
    double latest = 0.0;
    for (size_t i = 0; i < juce::jmin (arrivals.size(), struck.size()); ++i)
        latest = juce::jmax (latest, arrivals[i] - struck[i]);
    if (latest > 500.0)
        wrong.add ("a note arrived " + juce::String (latest / 1000.0, 3) + " s after its block");
    const auto model = rig.model();
    for (int channel = 0; channel < 16; ++channel)
    {
        const std::string parameter = "nrpn 1/" + std::to_string (channel + 1);
        const auto& held = model.channel (channel);
        const auto msb = held.find (parameter + " msb"), lsb = held.find (parameter + " lsb");
        const juce::String got = juce::String (msb == held.end() ? "none" : msb->second) + "/" +
                                 juce::String (lsb == held.end() ? "none" : lsb->second);
        if (const juce::String said = juce::String (last6[channel]) + "/" + juce::String (last38[channel]); got != said)
            wrong.add ("channel " + juce::String (channel + 1) + " holds " + got + ", the host left " + said);
    }
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    plugin->releaseResources();
    if (editor != nullptr)
        HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin.reset();
}

/** A session restored (a project reopened, a preset applied) while 1.5 s of the host's system
    exclusive still waits, or an arrangement chosen behind it; the instrument answers each
    program it gets after 1.2 s, well past two seconds after the restore. The answers are no
    choices: the rows stay the session's and nothing is sent back after the session's programs. */
void aSessionBehindWaitingTrafficIsAnswered (HostedInstrument& rig)
{
    juce::MemoryBlock session;
    {
        auto author = rig.createInstance();
        check (author != nullptr, "instance created: " + rig.error());
        if (author == nullptr)
            return;
        rig.prepare (*author);
        rig.play (*author, 100.0);
        for (int channel = 0; channel < 16; ++channel)
            setRow (*author, 16 * channel + 15, 20 + channel * 3);
        rig.play (*author, 300.0);
        rig.settle (author.get());
        author->getStateInformation (session);
        author->releaseResources();
    }
    for (const bool restore : { true, false })
    {
        const juce::String name = restore ? "a session restored" : "an arrangement chosen";
        rig.instrument().answerProgramsAfter (1200.0);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        rig.processBlock (*plugin, dumpsFor (1500.0));
        const size_t before = rig.instrument().receivedCount();
        if (restore)
            plugin->setStateInformation (session.getData(), (int) session.getSize());
        else
            plugin->setCurrentProgram (9);
        const auto channelProgramsSent = [&]
        {
            int count = 0;
            const auto received = rig.instrument().receivedBytes();
            for (size_t i = before; i < received.size(); ++i)
                count += received[i].size() == 10 && received[i][0] == 0xF0 && received[i][5] == 0x20 ? 1 : 0;
            return count;
        };
        // The programs leave behind the system exclusive; the rows are the session's from then.
        for (int turn = 0; turn < 500 && channelProgramsSent() < 16; ++turn)
            rig.play (*plugin, 10.0);
        rig.play (*plugin, 100.0);
        const auto rows = HostedInstrument::readRows (*plugin, HostedInstrument::arrangementRows());
        const auto held = rig.programsHeld();
        rig.play (*plugin, 4000.0);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const int sent = channelProgramsSent(); sent != 16)
            wrong.add ("the instrument was sent " + juce::String (sent) + " channel programs, wanted 16");
        if (rig.programsHeld() != held)
            wrong.add ("the instrument went from " + held.joinIntoString (" ") + " to " +
                       rig.programsHeld().joinIntoString (" "));
        const auto after = HostedInstrument::readRows (*plugin, HostedInstrument::arrangementRows());
        if (const auto d = HostedInstrument::differing (after, rows, HostedInstrument::arrangementRows());
            d.isNotEmpty())
            wrong.add ("the answers moved the rows: " + d);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

const HostScenario::Registration sameTwice ("attack2_the_same_program_twice_with_slow_answers",
                                            theSameProgramTwiceWithSlowAnswers);
const HostScenario::Registration twoTracks ("attack2_two_tracks_choose_one_channel", twoTracksChooseOneChannel);
const HostScenario::Registration hostThread ("attack2_nrpn_rows_from_the_hosts_thread", nrpnRowsFromTheHostsThread);
const HostScenario::Registration anySize ("attack2_data_groups_in_blocks_of_any_size", dataGroupsInBlocksOfAnySize);
const HostScenario::Registration removal ("attack2_removal_under_a_mixed_flood", removalUnderAMixedFlood);
} // namespace

namespace
{
const HostScenario::Registration noteByNote ("attack2_answers_to_the_hosts_program_changes_write_no_row",
                                             answersToTheHostsProgramChangesWriteNoRow);
const HostScenario::Registration replug ("attack2_an_output_replugged_between_a_program_and_its_answer",
                                         anOutputReplugedBetweenAProgramAndItsAnswer);
const HostScenario::Registration smallBlocks ("attack2_fourteen_bit_data_in_small_blocks",
                                              fourteenBitDataInSmallBlocks);
const HostScenario::Registration panelClosed ("attack2_panel_choices_with_the_window_closed",
                                              panelChoicesWithTheWindowClosed);
const HostScenario::Registration mixedRoads ("attack2_a_program_by_midi_then_by_the_row", aProgramByMidiThenByTheRow);
const HostScenario::Registration sessionAnswered ("attack2_a_session_behind_waiting_traffic_is_answered",
                                                  aSessionBehindWaitingTrafficIsAnswered);
} // namespace
