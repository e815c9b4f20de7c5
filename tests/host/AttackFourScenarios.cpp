// Cases tried from outside through the built bundles, as a user meets them: a host sweeping a
// channel's program faster than the instrument answers, (N)RPN data across a host's re-prepare,
// and the instrument's answers beside lone data entries and groups of one channel.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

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

/** What the instrument received on one channel from the message at index from on, as hex. */

/** The simulated instrument answers the maker's channel program message; this has it answer a
    program change from the host's MIDI the same way, after answerMs (negative: never). */
std::shared_ptr<double> answerProgramChanges (HostedInstrument& rig)
{
    auto answerMs = std::make_shared<double> (-1.0);
    rig.instrument().addResponder (
        [answerMs] (const SimulatedT4816::Received& m, SimulatedT4816& instrument)
        {
            if (*answerMs >= 0.0 && m.bytes.size() == 2 && (m.bytes[0] & 0xF0) == 0xC0)
            {
                const auto channel = (juce::uint8) (m.bytes[0] & 15);
                instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, 0 }, m.dueMs + *answerMs);
                instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), m.bytes[1] }, m.dueMs + *answerMs);
            }
        });
    return answerMs;
}

/** A host sweeps channel 1's program faster than the instrument answers: its automation ramps the
    Program No. row through 40 programs, a new one every 20 ms (a lane drawn as a ramp), or its
    MIDI track plays 40 program changes 20 ms apart with a note after each; the instrument
    answers each program after 1.2 s, so some 60 answers are owed at once when the first comes.
    Every program leaves as it comes (nothing waits), the instrument is sent them and nothing
    more, and ends on the last; no answer is a choice: the host's row, once the host has set its
    last value, never moves again. */
void aProgramSweepFasterThanTheAnswers (HostedInstrument& rig)
{
    auto changeAnswerMs = answerProgramChanges (rig);
    for (const bool byRow : { true, false })
    {
        const juce::String name = byRow ? "a ramp of the Program No. row" : "program changes in the host's MIDI";
        rig.instrument().answerProgramsAfter (1200.0);
        *changeAnswerMs = 1200.0;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        rig.instrument().clearReceived();
        juce::StringArray played;
        constexpr int first = 5, count = 40;
        for (int number = first; number < first + count; ++number)
        {
            juce::MidiBuffer block;
            if (byRow)
                setRow (*plugin, programNumberRow (0), number);
            else
            {
                const Bytes bankHigh { 0xB0, 0, 0 }, bankLow { 0xB0, 32, 0 }, program { 0xC0, (juce::uint8) number };
                block.addEvent (bankHigh.data(), 3, 0);
                block.addEvent (bankLow.data(), 3, 0);
                block.addEvent (program.data(), 2, 0);
            }
            const Bytes on { 0x90, (juce::uint8) (40 + number), 100 }, off { 0x80, (juce::uint8) (40 + number), 0 };
            block.addEvent (on.data(), 3, 10);
            block.addEvent (off.data(), 3, 400);
            rig.processBlock (*plugin, block);
            played.add (juce::String (number));
            rig.play (*plugin, 20.0);
        }
        const int last = first + count - 1;
        juce::Array<int> rowsSeen { channel1ProgramNumber (*plugin) };
        for (int turn = 0; turn < 300; ++turn)
        {
            rig.play (*plugin, 10.0);
            if (const int row = channel1ProgramNumber (*plugin); rowsSeen.getLast() != row)
                rowsSeen.add (row);
        }
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const auto sent = channel1ProgramsSent (rig); sent != played)
            wrong.add ("the instrument was sent " + juce::String (sent.size()) + " programs (" +
                       sent.joinIntoString (", ") + "), wanted the host's " + juce::String (played.size()));
        if (const auto held = rig.programsHeld()[0]; ! held.endsWith (" " + juce::String (last)))
            wrong.add ("the instrument plays " + held + ", wanted " + juce::String (last));
        if (byRow && (rowsSeen.size() > 1 || rowsSeen[0] != last))
        {
            juce::StringArray seen;
            for (auto r : rowsSeen)
                seen.add (juce::String (r));
            wrong.add ("after the host's last value (" + juce::String (last) + ") its row went " +
                       seen.joinIntoString (", ") + " (answers taken for the player's choices)");
        }
        else if (! byRow && rowsSeen.size() > 1)
        {
            juce::StringArray seen;
            for (auto r : rowsSeen)
                seen.add (juce::String (r));
            wrong.add ("while the answers came the host's row went " + seen.joinIntoString (", ") +
                       " (answers taken for the player's choices)");
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
    *changeAnswerMs = -1.0;
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** A host selects an RPN on a few channels and, in a later block, an NRPN (or the other way
    round), with no data yet; then it prepares the plug-in again (a sample rate or block size
    changed: JUCE's LV2 hosting makes a new instance and restores the old one's state into it)
    and sets the data entry row; or the host saves the session there and restores it into a new
    instance (a project reopened), which it then automates. The host's rows select the pair it
    set last, so the value must land on that parameter, as it does without the prepare. */
void thePairSetLastSurvivesAPrepare (HostedInstrument& rig)
{
    const int channels[] = { 0, 5, 11 };
    for (const bool nrpnLast : { true, false })
        for (const int way : { 0, 1, 2 })
        {
            const bool reprepare = way == 1, reopen = way == 2;
            const juce::String name = juce::String (nrpnLast ? "the NRPN set last" : "the RPN set last") +
                                      (reprepare ? ", prepared again before the data"
                                       : reopen  ? ", the session restored into a new instance"
                                                 : ", no prepare between");
            auto plugin = rig.createInstance();
            check (plugin != nullptr, "instance created: " + rig.error());
            if (plugin == nullptr)
                return;
            auto editor = rig.startWithEditor (*plugin);
            rig.play (*plugin, 100.0);
            rig.settle (plugin.get());
            const auto selectRpn = [&]
            {
                for (int channel : channels)
                {
                    setRow (*plugin, rowOf (channel, 101), 0);
                    setRow (*plugin, rowOf (channel, 100), channel + 1);
                }
                rig.processBlock (*plugin);
                rig.play (*plugin, 50.0);
            };
            const auto selectNrpn = [&]
            {
                for (int channel : channels)
                {
                    setRow (*plugin, rowOf (channel, 99), 2);
                    setRow (*plugin, rowOf (channel, 98), channel + 1);
                }
                rig.processBlock (*plugin);
                rig.play (*plugin, 50.0);
            };
            if (nrpnLast)
            {
                selectRpn();
                selectNrpn();
            }
            else
            {
                selectNrpn();
                selectRpn();
            }
            rig.settle (plugin.get());
            if (reprepare)
            {
                rig.prepare (*plugin);
                rig.play (*plugin, 50.0);
                rig.settle (plugin.get());
            }
            if (reopen)
            {
                juce::MemoryBlock session;
                plugin->getStateInformation (session);
                finish (plugin, editor);
                plugin = startPastRestoreWindow (rig, editor);
                if (plugin == nullptr)
                    return;
                plugin->setStateInformation (session.getData(), (int) session.getSize());
                rig.play (*plugin, 300.0);
                rig.settle (plugin.get());
            }
            for (int channel : channels)
                setRow (*plugin, rowOf (channel, 6), 50 + channel);
            rig.processBlock (*plugin);
            rig.play (*plugin, 100.0);
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
            const auto model = rig.model();
            juce::StringArray wrong;
            for (int channel : channels)
            {
                const std::string wanted = (nrpnLast ? "nrpn 2/" : "rpn 0/") + std::to_string (channel + 1) + " msb";
                const std::string other = (nrpnLast ? "rpn 0/" : "nrpn 2/") + std::to_string (channel + 1) + " msb";
                const auto& held = model.channel (channel);
                const auto found = held.find (wanted);
                const auto stray = held.find (other);
                if (found == held.end() || found->second != std::to_string (50 + channel))
                    wrong.add ("channel " + juce::String (channel + 1) + " " + wanted + " holds " +
                               (found == held.end() ? juce::String ("nothing") : juce::String (found->second)) +
                               (stray == held.end()
                                    ? juce::String()
                                    : ", " + juce::String (other) + " holds " + juce::String (stray->second)) +
                               ", the host set " + juce::String (50 + channel));
            }
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            finish (plugin, editor);
        }
}

/** The player chooses program 77 on channel 1 of the instrument's panel while the host's own
    program for that channel has not left yet: held by a burst of arrangements (the host steps
    through three arrangements in a moment: the last one's programs wait 100 ms), or owed to the
    output while it is unplugged (the host set the Program No. row meanwhile; the instrument's
    input stays). The player's choice is the last program asked for: the waiting one never leaves
    for channel 1, the host's row shows 77 and keeps it, and nothing is sent back for it. */
void aPanelChoiceReplacesAHeldOrOwedProgram (HostedInstrument& rig)
{
    for (const bool owed : { false, true })
    {
        const juce::String name = owed ? "owed to an unplugged output" : "held by a burst of arrangements";
        rig.instrument().answerProgramsAfter (5.0);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        size_t before = 0;
        if (owed)
        {
            rig.instrument().unplug (false, true);
            // The devices are looked at every 750 ms of real time.
            for (int turn = 0; turn < 10; ++turn)
            {
                rig.processBlock (*plugin);
                HostedInstrument::runMessages (150);
            }
            setRow (*plugin, programNumberRow (0), 9);
            rig.play (*plugin, 100.0);
            before = rig.instrument().receivedCount();
            rig.instrument().chooseOnPanel (0, 0, 77);
            rig.play (*plugin, 100.0);
            rig.instrument().plugIn ("-again");
            for (int turn = 0; turn < 10; ++turn)
            {
                rig.processBlock (*plugin);
                HostedInstrument::runMessages (150);
            }
        }
        else
        {
            plugin->setCurrentProgram (3);
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            plugin->setCurrentProgram (4);
            plugin->setCurrentProgram (5);
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (30.0);
            before = rig.instrument().receivedCount();
            // Arrangement 5's program for channel 1 (1) is held for 100 ms after the burst.
            rig.instrument().chooseOnPanel (0, 0, 77);
        }
        juce::Array<int> rowsSeen;
        for (int turn = 0; turn < 300; ++turn)
        {
            rig.play (*plugin, 10.0);
            if (const int row = channel1ProgramNumber (*plugin); rowsSeen.isEmpty() || rowsSeen.getLast() != row)
                rowsSeen.add (row);
        }
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const auto sent = channel1ProgramsSent (rig, before); ! sent.isEmpty())
            wrong.add ("after the panel's 77 the instrument was sent " + sent.joinIntoString (", ") + " for channel 1");
        if (const int row = channel1ProgramNumber (*plugin); row != 77)
        {
            juce::StringArray seen;
            for (auto r : rowsSeen)
                seen.add (juce::String (r));
            wrong.add ("the host's row went " + seen.joinIntoString (", ") + ", wanted 77");
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** A host moves 14-bit (N)RPN data on all 16 channels in every 512-sample block, far more than
    the cable carries, with a note on channel 1 every 9 blocks and channel 3's Program No. row
    set half way (the maker's channel program message). Two ways of moving the data: data entry
    6 alone in even blocks and 38 alone in odd ones (a group carries 6, and 38 when it changed:
    the half a later group does not set goes along when it gives way), or each block switching
    its channel between NRPN 1/c and 2/c (the MSB number row 99 alternates) with both halves. The
    notes and the program leave within 0.5 s of their block, and every parameter ends on the last
    value the host set for it. */
void fourteenBitTrafficWithAProgramRow (HostedInstrument& rig, bool switching)
{
    {
        const juce::String name = switching ? "two NRPNs a channel, switching every block" : "halves in turn";
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        rig.processBlock (*plugin);
        rig.advance (50.0);
        for (int channel = 0; channel < 16; ++channel)
        {
            setRow (*plugin, rowOf (channel, 99), 1);
            setRow (*plugin, rowOf (channel, 98), channel + 1);
        }
        rig.processBlock (*plugin);
        rig.advance (20.0);
        rig.settle (plugin.get());
        rig.instrument().clearReceived();
        const double blockMs = 512.0 / 48.0;
        const int blocks = 160, programBlock = 80;
        std::vector<double> struck;
        double programMadeMs = 0.0;
        // The last msb and lsb the host set for each channel's NRPN 1/c (index 0) and 2/c (1).
        int lastMsb[16][2] {}, lastLsb[16][2] {};
        for (int block = 0; block < blocks; ++block)
        {
            for (int channel = 0; channel < 16; ++channel)
            {
                const int msb = (block * 3 + channel * 11 + 1) % 128, lsb = (block * 7 + channel * 5 + 2) % 128;
                if (switching)
                {
                    const int which = (block + channel) % 2;
                    setRow (*plugin, rowOf (channel, 99), 1 + which);
                    setRow (*plugin, rowOf (channel, 6), msb);
                    setRow (*plugin, rowOf (channel, 38), lsb);
                    lastMsb[channel][which] = msb;
                    lastLsb[channel][which] = lsb;
                }
                else if (block % 2 == 0)
                {
                    setRow (*plugin, rowOf (channel, 6), msb);
                    lastMsb[channel][0] = msb;
                }
                else
                {
                    setRow (*plugin, rowOf (channel, 38), lsb);
                    lastLsb[channel][0] = lsb;
                }
            }
            if (block == programBlock)
            {
                setRow (*plugin, programNumberRow (2), 9); // channel 3's Program No.
                programMadeMs = rig.now();
            }
            juce::MidiBuffer midi;
            if (block % 9 == 0)
            {
                const auto key = (juce::uint8) (48 + (block / 9) % 24);
                const Bytes on { 0x90, key, 100 }, off { 0x80, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 400);
                struck.push_back (rig.now());
            }
            rig.processBlock (*plugin, midi);
            rig.advance (blockMs, blockMs / 4.0);
        }
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        std::vector<double> arrivals;
        double programArrivedMs = -1.0;
        for (const auto& m : rig.instrument().received())
        {
            if (m.bytes.size() == 3 && m.bytes[0] == 0x90 && m.bytes[2] != 0)
                arrivals.push_back (m.dueMs);
            if (m.bytes.size() == 10 && m.bytes[0] == 0xF0 && m.bytes[5] == 0x20 && (m.bytes[6] & 15) == 2 &&
                m.bytes[8] == 9 && programArrivedMs < 0.0)
                programArrivedMs = m.dueMs;
        }
        juce::StringArray wrong;
        if (arrivals.size() != struck.size())
            wrong.add (juce::String ((int) arrivals.size()) + " of " + juce::String ((int) struck.size()) +
                       " notes arrived");
        double latest = 0.0;
        for (size_t i = 0; i < juce::jmin (arrivals.size(), struck.size()); ++i)
            latest = juce::jmax (latest, arrivals[i] - struck[i]);
        if (latest > 500.0)
            wrong.add ("a note arrived " + juce::String (latest / 1000.0, 3) + " s after its block");
        if (programArrivedMs < 0.0 || programArrivedMs - programMadeMs > 500.0)
            wrong.add (
                "channel 3's program " +
                (programArrivedMs < 0.0
                     ? juce::String ("never left")
                     : "left " + juce::String ((programArrivedMs - programMadeMs) / 1000.0, 3) + " s after its block"));
        const auto model = rig.model();
        for (int channel = 0; channel < 16; ++channel)
            for (int which = 0; which < (switching ? 2 : 1); ++which)
            {
                const std::string parameter = "nrpn " + std::to_string (1 + which) + "/" + std::to_string (channel + 1);
                const auto& held = model.channel (channel);
                const auto msb = held.find (parameter + " msb"), lsb = held.find (parameter + " lsb");
                const juce::String got = juce::String (msb == held.end() ? "none" : msb->second) + "/" +
                                         juce::String (lsb == held.end() ? "none" : lsb->second);
                const juce::String said =
                    juce::String (lastMsb[channel][which]) + "/" + juce::String (lastLsb[channel][which]);
                if (got != said)
                    wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (parameter) + " holds " +
                               got + ", the host left " + said);
            }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
}

/** The names the host shows for the plug-in's rows. */
juce::StringArray hostNames (juce::AudioPluginInstance& plugin)
{
    juce::StringArray names;
    for (auto* parameter : plugin.getParameters())
        names.add (parameter->getName (100));
    return names;
}

/** Channel 1's program (bank x 128 + number) as the host's Program row holds it. */
int channel1Program (juce::AudioPluginInstance& plugin)
{
    auto* parameter = HostedInstrument::row (plugin, 11);
    return parameter == nullptr ? -1 : 1 + juce::roundToInt (parameter->getValue() * 8190.0f);
}

/** The player chooses programs on channel 1 of the instrument's panel while a VST3 track's
    window is closed: one whose parameters name the channel's controller rows (arrangement 1's),
    then, in a second case, one that names none (arrangement 7's) before the window opens. The
    renamed rows wait while no window is open; once it opens, the host shows the names a track
    whose window was open through the same choices shows. A track removed with renames still
    waiting goes quietly. */
void panelRenamesWaitForTheWindow (HostedInstrument& rig)
{
    int renaming = -1, plain = -1;
    for (const int arrangement : { 1, 7 })
    {
        auto author = rig.createInstance();
        check (author != nullptr, "instance created: " + rig.error());
        if (author == nullptr)
            return;
        rig.prepare (*author);
        author->setCurrentProgram (arrangement);
        rig.play (*author, 300.0);
        rig.settle (author.get());
        (arrangement == 1 ? renaming : plain) = channel1Program (*author);
        author->releaseResources();
    }
    check (renaming > 0 && plain > 0 && renaming != plain,
           "the arrangements' channel 1 programs are " + juce::String (renaming) + " and " + juce::String (plain));
    for (const bool back : { false, true })
    {
        const juce::String name = back ? "a renaming choice, then a plain one" : "a renaming choice";
        std::vector<int> choices { renaming };
        if (back)
            choices.push_back (plain);
        const auto choose = [&] (juce::AudioPluginInstance& plugin)
        {
            for (const int program : choices)
            {
                rig.instrument().chooseOnPanel (0, program / 128, program % 128);
                rig.play (plugin, 300.0);
                rig.settle (&plugin);
            }
        };
        juce::StringArray wanted;
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto reference = startPastRestoreWindow (rig, editor);
            if (reference == nullptr)
                return;
            choose (*reference);
            wanted = hostNames (*reference);
            finish (reference, editor);
        }
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        const auto atStart = hostNames (*plugin);
        rig.prepare (*plugin);
        rig.play (*plugin, 200.0);
        HostedInstrument::passRealTime (2100);
        rig.settle (plugin.get());
        choose (*plugin);
        auto editor = HostedInstrument::openEditor (*plugin);
        rig.play (*plugin, 300.0);
        rig.settle (plugin.get());
        const auto names = hostNames (*plugin);
        juce::String firstDifference;
        for (int i = 0; i < juce::jmin (names.size(), wanted.size()) && firstDifference.isEmpty(); ++i)
            if (names[i] != wanted[i])
                firstDifference = "row " + juce::String (i) + " shows \"" + names[i] + "\", wanted \"" + wanted[i] +
                                  "\" (at the start \"" + atStart[i] + "\")";
        check (names.size() == wanted.size() && firstDifference.isEmpty(),
               name + ": once the window opens the host shows the names of the player's program (" + firstDifference +
                   ")");
        if (! back)
            check (wanted != atStart, name + ": the player's program renames rows");
        finish (plugin, editor);
    }
    // Renames still waiting when the host removes the track, its window never opened.
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    rig.prepare (*plugin);
    rig.play (*plugin, 200.0);
    HostedInstrument::passRealTime (2100);
    rig.instrument().chooseOnPanel (0, renaming / 128, renaming % 128);
    rig.play (*plugin, 300.0);
    rig.settle (plugin.get());
    check (channel1Program (*plugin) == renaming, "the player's program reaches the row of a track never opened");
    plugin->releaseResources();
    plugin.reset();
}

/** Two tracks on one output play channel 1: the first track's MIDI selects bank 2, program 5
    (bank select and program change); the second track's automation then sets channel 1's
    Program No. row to 12 (the maker's channel program message, bank 0); then the first track
    plays a program change 7 alone. The instrument plays bank 0's 7 (the last bank chosen on
    the channel was the second track's) and answers with it; every answer (5 ms or 1.2 s later)
    is no choice: the first track's row stays where it was, the second's on 12, and nothing more
    is sent. */
void answersInTheBankAnotherTrackChose (HostedInstrument& rig)
{
    auto changeAnswerMs = HostScenario::answerProgramChangesInTheirBank (rig);
    for (const double answerMs : { 5.0, 1200.0 })
    {
        const juce::String name = "answers after " + juce::String (answerMs) + " ms";
        rig.instrument().answerProgramsAfter (answerMs);
        *changeAnswerMs = answerMs;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = startPastRestoreWindow (rig, editorA);
        auto b = startPastRestoreWindow (rig, editorB);
        if (a == nullptr || b == nullptr)
            return;
        rig.settle (a.get());
        rig.instrument().clearReceived();
        const int rowA = channel1ProgramNumber (*a);
        juce::Array<int> rowsA { rowA }, rowsB { channel1ProgramNumber (*b) };
        const auto playBoth = [&] (double ms, juce::MidiBuffer midiA = {})
        {
            for (double passed = 0.0; passed < ms; passed += 10.0)
            {
                rig.processBlock (*a, std::exchange (midiA, {}));
                rig.processBlock (*b);
                HostedInstrument::runMessages (1);
                rig.advance (10.0);
                if (const int row = channel1ProgramNumber (*a); rowsA.getLast() != row)
                    rowsA.add (row);
                if (const int row = channel1ProgramNumber (*b); rowsB.getLast() != row)
                    rowsB.add (row);
            }
        };
        juce::MidiBuffer first, second;
        const Bytes bankHigh { 0xB0, 0, 0 }, bankLow { 0xB0, 32, 2 }, five { 0xC0, 5 }, seven { 0xC0, 7 };
        first.addEvent (bankHigh.data(), 3, 0);
        first.addEvent (bankLow.data(), 3, 0);
        first.addEvent (five.data(), 2, 0);
        second.addEvent (seven.data(), 2, 0);
        playBoth (500.0, first);
        setRow (*b, programNumberRow (0), 12);
        playBoth (500.0);
        playBoth (3500.0, second);
        rig.settle (a.get());
        juce::StringArray wrong;
        if (const auto sent = channel1ProgramsSent (rig); sent != juce::StringArray ({ "5", "12", "7" }))
            wrong.add ("the instrument was sent " + sent.joinIntoString (", ") + ", wanted 5, 12, 7");
        const auto text = [] (const juce::Array<int>& rows)
        {
            juce::StringArray t;
            for (auto r : rows)
                t.add (juce::String (r));
            return t.joinIntoString (", ");
        };
        if (rowsA.size() > 1)
            wrong.add ("the first track's row went " + text (rowsA) + ", it never set it");
        if (channel1ProgramNumber (*b) != 12 || rowsB.size() > 2)
            wrong.add ("the second track's row went " + text (rowsB) + ", wanted 12 alone");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (b, editorB);
        finish (a, editorA);
    }
    *changeAnswerMs = -1.0;
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** The host sets channel 1's program to bank 1's 9 (its Program row) behind 1.5 s of its own
    system exclusive; while that program waits, the player chooses bank 0's 20 on the panel, so
    the waiting one gives way and never leaves. Later the host's MIDI plays a program change 7
    alone: the instrument plays bank 0's 7 (bank 1 never reached it) and answers with it, 5 ms
    or 1.2 s later. The answer is no choice: the host's rows stay on the player's 20, and the
    instrument is sent the program change and nothing more. */
void anAnswerAfterAWithdrawnProgram (HostedInstrument& rig)
{
    auto changeAnswerMs = HostScenario::answerProgramChangesInTheirBank (rig);
    for (const double answerMs : { 5.0, 1200.0 })
    {
        const juce::String name = "answers after " + juce::String (answerMs) + " ms";
        rig.instrument().answerProgramsAfter (answerMs);
        *changeAnswerMs = answerMs;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        rig.instrument().clearReceived();
        rig.processBlock (*plugin, dumpsFor (1500.0));
        if (auto* program = HostedInstrument::row (*plugin, 11))
            program->setValueNotifyingHost ((float) (128 + 9 - 1) / 8190.0f);
        rig.processBlock (*plugin);
        rig.play (*plugin, 100.0);
        rig.instrument().chooseOnPanel (0, 0, 20);
        rig.play (*plugin, 3000.0);
        rig.settle (plugin.get());
        const int programBefore = channel1Program (*plugin);
        juce::Array<int> rowsSeen { programBefore };
        juce::MidiBuffer seven;
        const Bytes change { 0xC0, 7 };
        seven.addEvent (change.data(), 2, 0);
        rig.processBlock (*plugin, seven);
        for (int turn = 0; turn < 350; ++turn)
        {
            rig.play (*plugin, 10.0);
            if (const int p = channel1Program (*plugin); rowsSeen.getLast() != p)
                rowsSeen.add (p);
        }
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const auto sent = channel1ProgramsSent (rig); sent != juce::StringArray ({ "7" }))
            wrong.add ("the instrument was sent " + sent.joinIntoString (", ") + ", wanted the host's 7 alone");
        if (programBefore != 20 || rowsSeen.size() > 1)
        {
            juce::StringArray seen;
            for (auto r : rowsSeen)
                seen.add (juce::String (r));
            wrong.add ("channel 1's Program row went " + seen.joinIntoString (", ") + ", wanted the player's 20");
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
    *changeAnswerMs = -1.0;
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** A new track moves data entry 6 and 38 on all 16 channels in every 512-sample block with no
    (N)RPN selected (each sets whatever its channel last selected: nothing yet), far more than
    the cable carries, with a note on channel 1 every 9 blocks; half way it selects NRPN 1/c on
    each channel and goes on moving the data. A lone data entry gives way only across no group of
    its channel: the notes leave within 0.5 s of their block, the data the instrument took while
    nothing was selected ends on the host's last value before the selection, and each NRPN on the
    host's last value. */
void loneDataThenAPairInHeavyTraffic (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    rig.processBlock (*plugin);
    rig.advance (50.0);
    rig.settle (plugin.get());
    rig.instrument().clearReceived();
    const double blockMs = 512.0 / 48.0;
    const int blocks = 160, selectBlock = 80;
    std::vector<double> struck;
    int lone6[16] {}, lone38[16] {}, last6[16] {}, last38[16] {};
    for (int block = 0; block < blocks; ++block)
    {
        for (int channel = 0; channel < 16; ++channel)
        {
            const int msb = (block * 3 + channel * 11 + 1) % 128, lsb = (block * 7 + channel * 5 + 2) % 128;
            if (block == selectBlock)
            {
                setRow (*plugin, rowOf (channel, 99), 1);
                setRow (*plugin, rowOf (channel, 98), channel + 1);
            }
            setRow (*plugin, rowOf (channel, 6), msb);
            setRow (*plugin, rowOf (channel, 38), lsb);
            (block < selectBlock ? lone6 : last6)[channel] = msb;
            (block < selectBlock ? lone38 : last38)[channel] = lsb;
        }
        juce::MidiBuffer midi;
        if (block % 9 == 0)
        {
            const auto key = (juce::uint8) (48 + (block / 9) % 24);
            const Bytes on { 0x90, key, 100 }, off { 0x80, key, 0 };
            midi.addEvent (on.data(), 3, 0);
            midi.addEvent (off.data(), 3, 400);
            struck.push_back (rig.now());
        }
        rig.processBlock (*plugin, midi);
        rig.advance (blockMs, blockMs / 4.0);
    }
    check (rig.settle (plugin.get()), "the plug-in comes to rest");
    std::vector<double> arrivals;
    for (const auto& m : rig.instrument().received())
        if (m.bytes.size() == 3 && m.bytes[0] == 0x90 && m.bytes[2] != 0)
            arrivals.push_back (m.dueMs);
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
        for (const bool selected : { false, true })
        {
            const std::string parameter = selected ? "nrpn 1/" + std::to_string (channel + 1) : "unselected";
            const auto& held = model.channel (channel);
            const auto msb = held.find (parameter + " msb"), lsb = held.find (parameter + " lsb");
            const juce::String got = juce::String (msb == held.end() ? "none" : msb->second) + "/" +
                                     juce::String (lsb == held.end() ? "none" : lsb->second);
            const juce::String said = selected ? juce::String (last6[channel]) + "/" + juce::String (last38[channel])
                                               : juce::String (lone6[channel]) + "/" + juce::String (lone38[channel]);
            if (got != said)
                wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (parameter) + " holds " + got +
                           ", the host left " + said);
        }
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    finish (plugin, editor);
}

/** Once its blocks run, a host sets two (N)RPN parameters of a channel on its message thread
    between two blocks (a DAW's control surface or its own dialog: select NRPN 1/2, data 10; select
    RPN 3/4, data 20; both halves of each), nothing waiting, behind a device slow to take the first send or
    behind 1.5 s of the host's system exclusive.
    Through the VST3 the rows reach the plug-in one by one in the host's order (each data row
    leaves at once with the pair set before it) and again, each row's last value, with the next
    block: both parameters get their values. Through the LV2 only the block's hand-over brings
    them (each row's last value): the RPN gets its value. Neither value ever lands on the other
    parameter. */
void twoParametersBetweenBlocks (HostedInstrument& rig)
{
    for (const int way : { 0, 1, 2 })
    {
        const bool backlog = way == 1, dumps = way == 2;
        const juce::String name = backlog ? "behind a slow device"
                                  : dumps ? "behind 1.5 s of system exclusive"
                                          : "nothing waiting";
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        rig.play (*plugin, 100.0);
        rig.settle (plugin.get());
        if (dumps)
            rig.processBlock (*plugin, dumpsFor (1500.0));
        const int channels[] = { 2, 9 };
        const size_t heardBefore = rig.instrument().receivedCount();
        if (backlog)
            rig.holdNextSend();
        for (int channel : channels)
        {
            setRow (*plugin, rowOf (channel, 99), 1);
            setRow (*plugin, rowOf (channel, 98), 2);
            setRow (*plugin, rowOf (channel, 6), 10 + channel);
            setRow (*plugin, rowOf (channel, 38), 11 + channel);
            setRow (*plugin, rowOf (channel, 101), 3);
            setRow (*plugin, rowOf (channel, 100), 4);
            setRow (*plugin, rowOf (channel, 6), 20 + channel);
            setRow (*plugin, rowOf (channel, 38), 21 + channel);
        }
        HostedInstrument::runMessages (10);
        rig.processBlock (*plugin);
        if (backlog)
            rig.releaseSend();
        rig.play (*plugin, 200.0);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong;
        for (int channel : channels)
        {
            const auto& held = model.channel (channel);
            const auto value = [&] (const std::string& parameter)
            {
                const auto msb = held.find (parameter + " msb"), lsb = held.find (parameter + " lsb");
                return juce::String (msb == held.end() ? "none" : msb->second) + "/" +
                       juce::String (lsb == held.end() ? "none" : lsb->second);
            };
            const juce::String nrpn = value ("nrpn 1/2"), rpn = value ("rpn 3/4");
            const juce::String first = juce::String (10 + channel) + "/" + juce::String (11 + channel),
                               second = juce::String (20 + channel) + "/" + juce::String (21 + channel);
            if (rpn != second)
                wrong.add ("channel " + juce::String (channel + 1) + " rpn 3/4 holds " + rpn + ", the host set " +
                           second);
            if (rig.format() == "VST3" ? nrpn != first : nrpn == second)
                wrong.add ("channel " + juce::String (channel + 1) + " nrpn 1/2 holds " + nrpn + ", the host set " +
                           first + " (the channel got " + channelTraffic (rig, channel, heardBefore) + ")");
            if (const auto s = held.find ("selected"); s == held.end() || s->second != "rpn 3/4")
                wrong.add ("channel " + juce::String (channel + 1) + " has " +
                           juce::String (s == held.end() ? "nothing" : s->second) + " selected, the host rpn 3/4");
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
}

bool writeProgramChangeAutomation (bool on)
{
    auto fields = HostScenario::firstStartSettings();
    fields.set (47, on ? "1" : "0");
    return HostScenario::writeSettingsFile (fields);
}

/** With program changes not automated (the MIDI window's switch), the player chooses programs on
    channel 1 of the instrument's panel: with the track's window open or never opened, and once
    while the host's own program for the channel (set by its Program No. row) still waits behind
    1.5 s of its system exclusive. Each choice reaches the host's row, the waiting program never
    leaves, and nothing is sent back to the instrument (the host hands the reported value back
    with its next block: that is no new word of the host's). */
void panelChoicesNotAutomated (HostedInstrument& rig)
{
    check (writeProgramChangeAutomation (false), "settings written");
    rig.instrument().answerProgramsAfter (5.0);
    for (const bool window : { true, false })
    {
        const juce::String name = window ? "window open" : "window never opened";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        if (window)
            plugin = startPastRestoreWindow (rig, editor);
        else
        {
            plugin = rig.createInstance();
            check (plugin != nullptr, "instance created: " + rig.error());
            if (plugin == nullptr)
                return;
            rig.prepare (*plugin);
            rig.play (*plugin, 200.0);
            HostedInstrument::passRealTime (2100);
        }
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        juce::StringArray wrong;
        for (const int number : { 9, 14, 30 })
        {
            const size_t before = rig.instrument().receivedCount();
            if (number == 30)
            {
                rig.processBlock (*plugin, dumpsFor (1500.0));
                setRow (*plugin, programNumberRow (0), 40);
                rig.processBlock (*plugin);
                rig.play (*plugin, 100.0);
            }
            rig.instrument().chooseOnPanel (0, 0, number);
            rig.play (*plugin, number == 30 ? 3000.0 : 600.0);
            rig.settle (plugin.get());
            if (const auto sent = channel1ProgramsSent (rig, before); ! sent.isEmpty())
                wrong.add ("after the panel's " + juce::String (number) + " the instrument was sent " +
                           sent.joinIntoString (", "));
            if (const int row = channel1ProgramNumber (*plugin); row != number)
                wrong.add ("after the panel's " + juce::String (number) + " the host's row is " + juce::String (row));
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
    check (writeProgramChangeAutomation (true), "settings written");
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** The instrument floods the plug-in's input without pause (notes, controllers, (N)RPN, programs
    with bank, bend, pressure, system exclusive, clock) from a thread of its own. A track plays
    with its window opening and closing, and is removed, still under the flood, its window shut
    just before or in the same turn of the message loop; at once a new track is put on with its
    window open (it opens the same input while the removed track's last port may still wait for
    the input thread) and plays, and the next round removes that one. Each removal is done in well
    under the seconds a stuck wait takes, nothing reads freed memory (the address sanitizer build
    is where that shows), and the last track's note reaches the instrument. */
void removalUnderAFloodWhileAnotherTrackOpens (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    HostScenario::InstrumentFlood flood (rig, 7,
                                         { F::noteOn, F::noteOff, F::controller, F::bankLsb, F::program, F::bend,
                                           F::nrpnLsb, F::instrumentSysex, F::clock, F::foreignSysex });
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
    {
        flood.stop();
        return;
    }
    auto editor = rig.startWithEditor (*plugin);
    for (int round = 0; round < 3 && plugin != nullptr; ++round)
    {
        for (int turn = 0; turn < 3; ++turn)
        {
            setRow (*plugin, rowOf (turn, 74), 10 * turn + round);
            rig.play (*plugin, 40.0);
            HostedInstrument::closeEditor (*plugin, std::move (editor));
            rig.play (*plugin, 20.0);
            editor = HostedInstrument::openEditor (*plugin);
        }
        // Odd rounds shut the window in the same turn as the removal.
        if (round % 2 == 0)
            rig.play (*plugin, 20.0);
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        const double start = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        const double tookMs = juce::Time::getMillisecondCounterHiRes() - start;
        check (tookMs < 5000.0, "round " + juce::String (round) + ": the removal took " +
                                    juce::String (tookMs / 1000.0, 2) + " s under the flood");
        plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin != nullptr)
            editor = rig.startWithEditor (*plugin);
    }
    flood.stop();
    check (flood.delivered() > 1000,
           "the flood reached the plug-in (" + juce::String (flood.delivered()) + " messages)");
    if (plugin == nullptr)
        return;
    rig.play (*plugin, 100.0);
    rig.settle (plugin.get());
    rig.instrument().clearReceived();
    juce::MidiBuffer midi;
    const Bytes on { 0x90, 64, 99 };
    midi.addEvent (on.data(), 3, 0);
    rig.processBlock (*plugin, midi);
    rig.play (*plugin, 100.0);
    check (rig.heardInARow ({ on }), "the last track's note reaches the instrument");
    finish (plugin, editor);
}

/** Once its blocks run, a host steps two parameters of a channel on its message thread between
    two blocks: it selects NRPN 1/5 and steps it up (increment row 96), selects RPN 3/6 and steps
    that up (the row set to another value), each parameter set to a value in earlier blocks and
    other parameters selected since; nothing waiting, behind a device slow to take the first send,
    or behind 1.5 s of its system exclusive. Through the VST3 the rows reach the plug-in one by one
    in the host's order: a number row selects and sends nothing, a step is sent at once with the
    pair last set in front of it and never gives way, so each stepped parameter ends one above its
    value and no parameter gets a value the host did not give it. (An LV2 host hands these rows
    over with the next block, each row's last value in row order: the block changed both pairs'
    numbers, so its group and its one step go to the RPN set last. VST3 only.) */
void stepsBetweenBlocks (HostedInstrument& rig)
{
    for (const int way : { 0, 1, 2 })
    {
        const bool backlog = way == 1, dumps = way == 2;
        const juce::String name = backlog ? "behind a slow device"
                                  : dumps ? "behind 1.5 s of system exclusive"
                                          : "nothing waiting";
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        rig.play (*plugin, 100.0);
        const int channel = 4;
        const auto setInBlock = [&] (int high, int highValue, int low, int lowValue, int data)
        {
            setRow (*plugin, rowOf (channel, high), highValue);
            setRow (*plugin, rowOf (channel, low), lowValue);
            setRow (*plugin, rowOf (channel, 6), data);
            rig.play (*plugin, 50.0);
        };
        setInBlock (99, 1, 98, 5, 10);
        setInBlock (101, 3, 100, 6, 20);
        setInBlock (99, 1, 98, 2, 30);
        setInBlock (101, 3, 100, 4, 40);
        rig.settle (plugin.get());
        const size_t heardBefore = rig.instrument().receivedCount();
        if (dumps)
            rig.processBlock (*plugin, dumpsFor (1500.0));
        if (backlog)
            rig.holdNextSend();
        setRow (*plugin, rowOf (channel, 98), 5);
        setRow (*plugin, rowOf (channel, 96), 1);
        setRow (*plugin, rowOf (channel, 100), 6);
        setRow (*plugin, rowOf (channel, 96), 2);
        HostedInstrument::runMessages (10);
        rig.processBlock (*plugin);
        if (backlog)
            rig.releaseSend();
        rig.play (*plugin, 200.0);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        const auto& held = model.channel (channel);
        juce::StringArray wrong;
        for (const auto& [parameter, wanted] : { std::pair<std::string, std::string> { "nrpn 1/5 msb", "11" },
                                                 std::pair<std::string, std::string> { "rpn 3/6 msb", "21" },
                                                 std::pair<std::string, std::string> { "nrpn 1/2 msb", "30" },
                                                 std::pair<std::string, std::string> { "rpn 3/4 msb", "40" } })
        {
            const auto found = held.find (parameter);
            const juce::String got = found == held.end() ? juce::String ("nothing") : juce::String (found->second);
            if (got != juce::String (wanted))
                wrong.add (juce::String (parameter) + " holds " + got + ", wanted " + juce::String (wanted));
        }
        if (std::getenv ("VELTMORE_ATTACK_TRACE") != nullptr)
            std::fprintf (stderr, "%s: %s\n", name.toRawUTF8(), channelTraffic (rig, channel, heardBefore).toRawUTF8());
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; ") + " (the channel got " +
                                    channelTraffic (rig, channel, heardBefore) + ")");
        finish (plugin, editor);
    }
}

const HostScenario::Registration sweep ("attack4_a_program_sweep_faster_than_the_answers",
                                        aProgramSweepFasterThanTheAnswers);
const HostScenario::Registration pairAfterPrepare ("attack4_the_pair_set_last_survives_a_prepare",
                                                   thePairSetLastSurvivesAPrepare);
const HostScenario::Registration heldOrOwed ("attack4_a_panel_choice_replaces_a_held_or_owed_program",
                                             aPanelChoiceReplacesAHeldOrOwedProgram);
const HostScenario::Registration halves ("attack4_fourteen_bit_halves_in_turn_with_a_program_row",
                                         [] (HostedInstrument& rig)
                                         { fourteenBitTrafficWithAProgramRow (rig, false); });
const HostScenario::Registration twoParameters ("attack4_two_nrpns_a_channel_with_a_program_row",
                                                [] (HostedInstrument& rig)
                                                { fourteenBitTrafficWithAProgramRow (rig, true); });
const HostScenario::Registration renames ("attack4_panel_renames_wait_for_the_window", panelRenamesWaitForTheWindow);
const HostScenario::Registration otherBank ("attack4_answers_in_the_bank_another_track_chose",
                                            answersInTheBankAnotherTrackChose);
const HostScenario::Registration withdrawn ("attack4_an_answer_after_a_withdrawn_program",
                                            anAnswerAfterAWithdrawnProgram);
const HostScenario::Registration loneThenPair ("attack4_lone_data_then_a_pair_in_heavy_traffic",
                                               loneDataThenAPairInHeavyTraffic);
const HostScenario::Registration betweenBlocks ("attack4_two_parameters_between_blocks", twoParametersBetweenBlocks);
const HostScenario::Registration notAutomated ("attack4_panel_choices_not_automated", panelChoicesNotAutomated);
const HostScenario::Registration floodAndNewTrack ("attack4_removal_under_a_flood_while_another_track_opens",
                                                   removalUnderAFloodWhileAnotherTrackOpens);
const HostScenario::Registration stepsBetween ("attack4_steps_between_blocks", stepsBetweenBlocks);
} // namespace
