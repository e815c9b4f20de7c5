// Cases tried from outside through the built bundles, as a user meets them: sessions saved in the
// middle of a burst of presets, in a duplicated track, in a track with a history of its own, and
// reopened; the player's choices and parameter edits on the instrument's panel (at the edges of the
// banks, beyond the last one, (N)RPN numbers, data and steps, a flood of every controller) that must
// not go back; six tracks' project opened on one output while answers come late; and what a host or
// a file hands over that makes no sense: values that are not numbers, events outside their block,
// a play head or a rate that makes no sense, broken and system messages in the host's MIDI, rows
// set alone that the instrument never gets (Program, Multi), a multi-mode project reopened, session
// images whose rows, arrangement index or record are out of range, and settings files whose latency
// or editor size the editor never offers.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::heldValueOf;
using HostScenario::notOnSession;
using HostScenario::plays;
using HostScenario::programNumberRow;
using HostScenario::programsSentTo;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::sessionBrightness;
using HostScenario::sessionProgram;
using HostScenario::setRow;
using HostScenario::skipped;
using HostScenario::timedRemoval;
using HostScenario::traceChannel;

/** The controllers of the (N)RPN rows: numbers, data entry and steps. */
bool isParameterController (const Bytes& m)
{
    if (m.size() != 3 || (m[0] & 0xF0) != 0xB0)
        return false;
    for (const int cc : { 6, 38, 96, 97, 98, 99, 100, 101 })
        if (m[1] == cc)
            return true;
    return false;
}

// -- 1. A session saved within a burst of presets, reopened in a new track ----------------------

/** One track (window open or closed; the instrument answering its programs after 5 ms, 1.2 s or
    never). The host browses presets: ten restores of five sessions 1-4 ms apart, ending on session
    4 (VST3: in one case then an arrangement chosen at once). Within the burst's hold, or 50 ms
    after it, the host saves the project (getState on its message thread). The track plays on and
    the instrument ends on the last restore (or the arrangement); the track is removed. The saved
    image is then reopened in a new track while the instrument was told nothing else since: its
    image is the last session's byte for byte (where no arrangement followed), the new track's
    save gives it back the same, and the instrument is brought to the same programs and brightness. */
void aSessionSavedWithinABurstReopens (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsByRows (rig, 5);
    if (sessions.size() != 5)
        return;
    struct Case
    {
        const char* name;
        bool windowOpen;
        double answerMs;
        double saveAfterMs;
        bool arrangementAfter;
    };
    const Case cases[] = {
        { "window open, saved at once, never answered", true, SimulatedT4816::neverAnswers, 0.0, false },
        { "window closed, saved at once, answers after 1.2 s", false, 1200.0, 0.0, false },
        { "window closed, saved 50 ms in, answers after 5 ms", false, 5.0, 50.0, false },
        { "window open, saved 50 ms in, answers after 1.2 s", true, 1200.0, 50.0, false },
        { "window closed, an arrangement at once, saved at once", false, 1200.0, 0.0, true },
        { "window open, an arrangement at once, saved 50 ms in", true, 5.0, 50.0, true },
    };
    const bool vst3 = rig.format() == "VST3";
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name) || (c.arrangementAfter && ! vst3))
            continue;
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        juce::Random random (7);
        const int order[] = { 1, 3, 0, 2, 1, 0, 3, 2, 1, 4 };
        for (const int k : order)
        {
            HostScenario::restore (*plugin, sessions[(size_t) k]);
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (1.0 + random.nextInt (4));
        }
        if (c.arrangementAfter)
            plugin->setCurrentProgram (9);
        for (double t = 0.0; t < c.saveAfterMs; t += 10.0)
        {
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        juce::StringArray wrong;
        if (! c.arrangementAfter && saved != sessions[4])
            wrong.add ("the saved image (" + juce::String ((int) saved.getSize()) +
                       " bytes) is not the last restored session's (" + juce::String ((int) sessions[4].getSize()) +
                       " bytes)");
        blocksOf (rig, { plugin.get() }, 400);
        rig.settle (plugin.get());
        const auto heldBefore = rig.programsHeld();
        const auto brightnessBefore = heldValueOf (rig.model(), 0, "cc 74");
        if (! c.arrangementAfter)
            if (const auto off = notOnSession (rig, plugin.get(), 4); ! off.isEmpty())
                wrong.add ("after the burst: " + off.joinIntoString ("; "));
        if (const double took = timedRemoval (plugin, editor); took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        rig.settle();

        // The project reopened: a new track, the saved image restored into it.
        rig.instrument().clearReceived();
        auto reopened = HostScenario::preparedInstance (rig);
        if (reopened == nullptr)
            return;
        HostScenario::restore (*reopened, saved);
        blocksOf (rig, { reopened.get() }, 300);
        rig.settle (reopened.get());
        juce::MemoryBlock again;
        reopened->getStateInformation (again);
        if (again != saved)
            wrong.add ("the reopened track saves " + juce::String ((int) again.getSize()) + " bytes unlike the " +
                       juce::String ((int) saved.getSize()) + " it was given");
        const auto heldAfter = rig.programsHeld();
        for (int channel = 0; channel < 16; ++channel)
            if (heldAfter[channel] != heldBefore[channel])
                wrong.add ("reopened, channel " + juce::String (channel + 1) + " plays " + heldAfter[channel] +
                           ", before " + heldBefore[channel]);
        if (const auto b = heldValueOf (rig.model(), 0, "cc 74"); b != brightnessBefore)
            wrong.add ("reopened, channel 1 cc 74 is " + b + ", before " + brightnessBefore);
        traceChannel (rig, 0, 0, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        reopened->releaseResources();
        reopened.reset();
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 2. A track duplicated while answers come late and the panel is played ----------------------

/** Track A (window open or closed) sets channels 1-4's programs and channel 1's brightness by its
    rows; the instrument answers programs after 5 ms, 1.2 s or never. Past the answers, the player
    chooses program 77 on channel 2 on the panel: A's rows show it, nothing goes back. The host
    duplicates A: a new track B on the same output, A's session restored into it; B's programs go
    out and are answered. Neither track takes those answers for the player's: their rows keep A's
    programs and 77, and no program leaves but B's restore's own. Past that, the player chooses 88
    on channel 3: both tracks' rows show it, nothing goes back. A is removed under the instrument's
    flood (quickly); B plays on with its rows. B's session, reopened in a third track with the
    instrument told nothing else since, brings it to A's programs with 77 and 88. */
void aTrackDuplicatedWhileAnswersComeLate (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen;
        double answerMs;
    };
    const Case cases[] = {
        { "A's window open, answers after 1.2 s", true, 1200.0 },
        { "A's window closed, answers after 1.2 s", false, 1200.0 },
        { "A's window closed, answers after 5 ms", false, 5.0 },
        { "A's window open, never answered", true, SimulatedT4816::neverAnswers },
    };
    const int programs[4] = { 21, 34, 45, 56 };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA, c.windowOpen);
        if (a == nullptr)
            return;
        for (int channel = 0; channel < 4; ++channel)
            setRow (*a, programNumberRow (channel), programs[channel]);
        setRow (*a, rowOf (0, 74), 50);
        blocksOf (rig, { a.get() }, 300);
        rig.settle (a.get());
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { a.get() }, 20);
        juce::StringArray wrong;
        auto expected = [&] (int channel) { return channel == 1 ? 77 : channel == 2 ? 88 : programs[channel]; };

        auto from = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (1, 0, 77);
        blocksOf (rig, { a.get() }, 100);
        rig.settle (a.get());
        if (const int r = rowValue (*a, programNumberRow (1)); r != 77)
            wrong.add ("the player chose 77 on channel 2 and A's row shows " + juce::String (r));
        if (const auto sent = programsSentTo (rig, 1, from); ! sent.isEmpty())
            wrong.add ("for the player's 77 channel 2 was sent " + sent.joinIntoString (", "));

        // The host duplicates the track.
        juce::MemoryBlock session;
        a->getStateInformation (session);
        auto b = HostScenario::preparedInstance (rig);
        if (b == nullptr)
            return;
        // JUCE's LV2 hosting restores a new instance's starting state into the one it makes at the
        // prepare, which sends it: the duplicate's own session comes after.
        blocksOf (rig, { a.get(), b.get() }, 20);
        rig.settle (b.get());
        from = rig.instrument().receivedCount();
        HostScenario::restore (*b, session);
        blocksOf (rig, { a.get(), b.get() }, 400);
        rig.settle (b.get());
        for (int channel = 0; channel < 4; ++channel)
        {
            const int want = channel == 1 ? 77 : programs[channel];
            const auto sent = programsSentTo (rig, channel, from);
            if (sent.size() != 1 || sent[0] != juce::String (want))
                wrong.add ("the duplicate sent channel " + juce::String (channel + 1) + " " +
                           (sent.isEmpty() ? juce::String ("nothing") : sent.joinIntoString (", ")) + ", wanted " +
                           juce::String (want));
            for (auto* track : { a.get(), b.get() })
                if (const int r = rowValue (*track, programNumberRow (channel)); r != want)
                    wrong.add (juce::String (track == a.get() ? "A" : "B") + "'s channel " +
                               juce::String (channel + 1) + " row is " + juce::String (r) + " after the duplicate, " +
                               "wanted " + juce::String (want));
        }

        // The player chooses once more, past the two seconds after B's session left.
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { a.get(), b.get() }, 20);
        from = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (2, 0, 88);
        blocksOf (rig, { a.get(), b.get() }, 100);
        rig.settle (b.get());
        for (auto* track : { a.get(), b.get() })
            if (const int r = rowValue (*track, programNumberRow (2)); r != 88)
                wrong.add ("the player chose 88 on channel 3 and " + juce::String (track == a.get() ? "A" : "B") +
                           "'s row shows " + juce::String (r));
        if (const auto sent = programsSentTo (rig, 2, from); ! sent.isEmpty())
            wrong.add ("for the player's 88 channel 3 was sent " + sent.joinIntoString (", "));

        // A is removed under the instrument's flood; B plays on.
        double took = 0.0;
        {
            using F = HostScenario::FloodMessage;
            HostScenario::InstrumentFlood flood (rig, 2101,
                                                 { F::noteOn, F::controller, F::bend, F::noteOff, F::pressure, F::clock,
                                                   F::instrumentSysex, F::foreignSysex });
            blocksOf (rig, { a.get(), b.get() }, 10);
            took = timedRemoval (a, c.windowOpen ? editorA : none);
            blocksOf (rig, { b.get() }, 20);
            flood.stop();
        }
        if (took > HostScenario::removalLimitMs)
            wrong.add ("A's removal under the flood took " + juce::String (took, 0) + " ms");
        blocksOf (rig, { b.get() }, 100);
        rig.settle (b.get());
        for (int channel = 0; channel < 4; ++channel)
            if (const int r = rowValue (*b, programNumberRow (channel)); r != expected (channel))
                wrong.add ("after A went, B's channel " + juce::String (channel + 1) + " row is " + juce::String (r) +
                           ", wanted " + juce::String (expected (channel)));

        // B's session reopened in a third track.
        juce::MemoryBlock sessionB;
        b->getStateInformation (sessionB);
        b->releaseResources();
        b.reset();
        rig.settle();
        rig.instrument().clearReceived();
        auto reopened = HostScenario::preparedInstance (rig);
        if (reopened == nullptr)
            return;
        HostScenario::restore (*reopened, sessionB);
        blocksOf (rig, { reopened.get() }, 300);
        rig.settle (reopened.get());
        for (int channel = 0; channel < 4; ++channel)
            if (! plays (rig, channel, expected (channel)))
                wrong.add ("reopened, channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", wanted " + juce::String (expected (channel)));
        if (const auto bright = heldValueOf (rig.model(), 0, "cc 74"); bright != "50")
            wrong.add ("reopened, channel 1 cc 74 is " + bright + ", wanted 50");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        reopened->releaseResources();
        reopened.reset();
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 3. (N)RPN edits on the instrument's panel --------------------------------------------------

/** One track (the window open, its blocks on the host's thread; LV2 also with the window closed).
    The player edits parameters on the instrument's panel: on channels 1-4 the instrument reports
    NRPN 1/n with both data halves (99, 98, 6, 38), another parameter every few edits, about every
    20 ms for two seconds, while the host plays notes on channel 16 and automates channel 9's
    brightness. The plug-in takes the edits into the host's rows (the rows show the last edit of
    each channel) and sends none of them back: no (N)RPN controller reaches the instrument on those
    channels, nor any program. With steps, the player steps the parameter selected with the panel's
    increment and decrement buttons on one parameter per channel instead of setting data (96 and 97
    with 1), VST3 with the window closed too: no step goes back either, or the instrument's
    parameter would move twice. */
void panelParameterEditsAreNotSentBack (HostedInstrument& rig, bool steps)
{
    struct Case
    {
        const char* name;
        bool windowOpen;
    };
    const Case cases[] = { { "window open", true }, { "window closed", false } };
    const bool vst3 = rig.format() == "VST3";
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        // A VST3 host handing back a value the plug-in reported after newer ones, with its window
        // closed, is a known limit (see the README): the edits run through the VST3 with the window
        // open alone. The steps keep one parameter selected per channel and step by 1: no value
        // there moves on.
        if (skipped (name) || (vst3 && ! c.windowOpen && ! steps))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        int last[4][4] {};
        for (int step = 0; step < 100; ++step)
        {
            for (int channel = 0; channel < 4; ++channel)
            {
                const auto status = (juce::uint8) (0xB0 | channel);
                const int values[4] = { 1, steps ? 1 + channel : 1 + (step / 5 + channel) % 8,
                                        (step * 5 + channel * 11) % 128, (step * 3 + channel) % 128 };
                rig.instrument().inject (Bytes { status, 99, (juce::uint8) values[0] });
                rig.instrument().inject (Bytes { status, 98, (juce::uint8) values[1] });
                for (int i = 0; i < 4; ++i)
                    last[channel][i] = values[i];
                if (steps)
                {
                    // The panel's increment and decrement buttons: steps, their value the count.
                    rig.instrument().inject (Bytes { status, (juce::uint8) (step % 3 == 0 ? 97 : 96), 1 });
                    continue;
                }
                rig.instrument().inject (Bytes { status, 6, (juce::uint8) values[2] });
                rig.instrument().inject (Bytes { status, 38, (juce::uint8) values[3] });
            }
            juce::MidiBuffer midi;
            if (step % 4 == 0)
            {
                const auto key = (juce::uint8) (50 + step % 20);
                const Bytes on { 0x9F, key, 90 }, off { 0x8F, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 200);
            }
            setRow (*plugin, rowOf (8, 74), (step * 9) % 128);
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (2);
            rig.advance (10.0);
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (2);
            rig.advance (10.0);
        }
        blocksOf (rig, { plugin.get() }, 200);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        const auto all = rig.instrument().receivedBytes();
        for (int channel = 0; channel < 4; ++channel)
        {
            juce::StringArray back;
            for (size_t i = from; i < all.size(); ++i)
                if (isParameterController (all[i]) && (all[i][0] & 15) == channel)
                    back.add (juce::String::toHexString (all[i].data(), 3));
            if (! back.isEmpty())
                wrong.add ("channel " + juce::String (channel + 1) + " was sent " + juce::String (back.size()) +
                           " (N)RPN controllers back (" + back.joinIntoString (", ").substring (0, 120) + ")");
            if (const auto sent = programsSentTo (rig, channel, from); ! sent.isEmpty())
                wrong.add ("channel " + juce::String (channel + 1) + " was sent programs " +
                           sent.joinIntoString (", "));
            const int ccs[4] = { 99, 98, 6, 38 };
            for (int i = 0; i < (steps ? 2 : 4); ++i)
                if (const int r = rowValue (*plugin, rowOf (channel, ccs[i])); r != last[channel][i])
                    wrong.add ("channel " + juce::String (channel + 1) + " cc " + juce::String (ccs[i]) +
                               " row shows " + juce::String (r) + ", the panel's last " +
                               juce::String (last[channel][i]));
        }
        if (const auto held = heldValueOf (rig.model(), 8, "cc 74"); held != juce::String ((99 * 9) % 128))
            wrong.add ("channel 9 cc 74 is " + held + ", the host's last " + juce::String ((99 * 9) % 128));
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 4. Panel choices at the edges of the banks -------------------------------------------------

/** One track (window open or closed). The player chooses on the panel, past the two seconds that
    follow the track's start, a program at an edge of what a bank select and a program change can
    name: number 127 of bank 0, number 0 of bank 1, the last of bank 63 (the last bank the rows
    hold); or (beyond) the first of bank 64 and one far beyond. Nothing goes back to the instrument
    for any of them (no program, no bank select). Within the rows' banks they show the choice; and
    the track's session, saved then and reopened in a new track with the instrument told nothing
    else since, brings it to what the rows showed. */
void panelChoicesAtTheEdgesOfTheBanks (HostedInstrument& rig, bool beyond)
{
    struct Choice
    {
        int bank, number;
    };
    const std::vector<Choice> choices = beyond ? std::vector<Choice> { { 64, 0 }, { 100, 5 } }
                                               : std::vector<Choice> { { 0, 127 }, { 1, 0 }, { 63, 127 }, { 2, 3 } };
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        juce::StringArray wrong;
        for (const auto& choice : choices)
        {
            const juce::String what = juce::String (choice.bank) + "/" + juce::String (choice.number);
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
            if (plugin == nullptr)
                return;
            blocksOf (rig, { plugin.get() }, 20);
            rig.settle (plugin.get());
            const auto from = rig.instrument().receivedCount();
            rig.instrument().chooseOnPanel (1, choice.bank, choice.number);
            blocksOf (rig, { plugin.get() }, 100);
            rig.settle (plugin.get());
            const auto all = rig.instrument().receivedBytes();
            juce::StringArray back;
            for (size_t i = from; i < all.size(); ++i)
                if (const auto& m = all[i]; (HostScenario::isMakersProgram (m) && (m[6] & 15) == 1) ||
                                            (! m.empty() && m[0] < 0xF0 && (m[0] & 15) == 1))
                    back.add (InstrumentModel::hex (m));
            if (! back.isEmpty())
                wrong.add ("for the player's " + what + " the instrument was sent " + back.joinIntoString (", "));
            const int bankRow = rowValue (*plugin, HostScenario::programBankRow (1), 63);
            const int numberRow = rowValue (*plugin, programNumberRow (1));
            const bool showable = choice.bank <= 63;
            if (showable && (bankRow != choice.bank || numberRow != choice.number))
                wrong.add ("the player chose " + what + " and the rows show " + juce::String (bankRow) + "/" +
                           juce::String (numberRow));
            juce::MemoryBlock session;
            plugin->getStateInformation (session);
            HostScenario::finish (plugin, editor);
            rig.settle();
            rig.instrument().clearReceived();
            auto reopened = HostScenario::preparedInstance (rig);
            if (reopened == nullptr)
                return;
            HostScenario::restore (*reopened, session);
            blocksOf (rig, { reopened.get() }, 100);
            rig.settle (reopened.get());
            // What the rows showed is what the session holds (JUCE's LV2 hosting sends the new
            // track's starting programs first, at its prepare).
            const auto sent = programsSentTo (rig, 1, 0, true);
            const auto shown = juce::String (bankRow) + "/" + juce::String (numberRow);
            if (sent.isEmpty() || sent[sent.size() - 1] != (showable ? what : shown))
                wrong.add ("the player chose " + what + ", the rows showed " + shown + ", and the session saved then " +
                           "reopened sends channel 2 " +
                           (sent.isEmpty() ? juce::String ("nothing") : sent.joinIntoString (", ")));
            reopened->releaseResources();
            reopened.reset();
            rig.settle();
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 5. The host's events placed outside their block -------------------------------------------

/** One track (window open). A careless host places some of its MIDI outside the block it hands
    over: at a sample past the block's end (just past, three blocks past, or seconds past) or
    before its start. In every block it strikes a key at such a position and releases it 10
    samples later, beside a key struck and released inside the block on another channel, for 60
    blocks of 512 samples. Every strike and release reaches the instrument, each release after its
    strike, every one within 0.5 s of the block that carried it, and no key is left sounding. */
void theHostsEventsOutsideTheirBlock (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int offset;
    };
    const Case cases[] = {
        { "just past the end", 520 }, { "three blocks past", 1600 },       { "seconds past", 200000 },
        { "before the start", -300 }, { "far before the start", -100000 },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, true);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        std::map<std::pair<int, int>, double> madeAt; // (status, key) -> the block's time
        for (int block = 0; block < 60; ++block)
        {
            juce::MidiBuffer midi;
            const auto key = (juce::uint8) (40 + block % 40);
            const Bytes on { 0x92, key, 100 }, off { 0x82, key, 0 }, inOn { 0x93, key, 90 }, inOff { 0x83, key, 0 };
            midi.addEvent (on.data(), 3, c.offset);
            midi.addEvent (off.data(), 3, c.offset + 10);
            midi.addEvent (inOn.data(), 3, 100);
            midi.addEvent (inOff.data(), 3, 300);
            for (const int status : { 0x92, 0x82, 0x93, 0x83 })
                madeAt[{ status, key }] = rig.now();
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (512.0 / 48.0);
        }
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        std::map<std::pair<int, int>, double> arrived;
        std::map<std::pair<int, int>, int> order;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i].bytes;
                m.size() == 3 && (m[0] == 0x92 || m[0] == 0x82 || m[0] == 0x93 || m[0] == 0x83))
            {
                arrived.emplace (std::make_pair ((int) m[0], (int) m[1]), all[i].dueMs);
                order.emplace (std::make_pair ((int) m[0], (int) m[1]), (int) i);
            }
        int missing = 0, late = 0, reversed = 0;
        double latest = 0.0;
        for (const auto& [what, at] : madeAt)
        {
            const auto found = arrived.find (what);
            if (found == arrived.end())
            {
                ++missing;
                continue;
            }
            latest = juce::jmax (latest, found->second - at);
            if (found->second - at > 500.0)
                ++late;
            if ((what.first & 0xF0) == 0x80)
                if (const auto strike = order.find ({ what.first | 0x10, what.second });
                    strike != order.end() && strike->second > order[what])
                    ++reversed;
        }
        if (missing > 0)
            wrong.add (juce::String (missing) + " of " + juce::String ((int) madeAt.size()) + " strikes and releases " +
                       "never arrived");
        if (late > 0)
            wrong.add (juce::String (late) + " arrived more than 0.5 s after their block (the latest " +
                       juce::String (latest, 0) + " ms)");
        if (reversed > 0)
            wrong.add (juce::String (reversed) + " releases came before their strikes");
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 6. A host value that is not a number -------------------------------------------------------

/** One track (window open or closed). A host's automation curve yields a value that is not a number
    for one row at a time: a controller, the channel's Program, Program Bank and Program No. rows,
    its pan and level, an NRPN number and data entry, the playing mode and the multi. Each row first
    holds a value of the host's, then gets the bad one, then the track plays on. Nothing crashes, the
    instrument gets nothing for it, and the track's session is what it was before (the plug-in
    keeps the row's value). */
void aHostValueThatIsNotANumber (HostedInstrument& rig)
{
    struct Row
    {
        const char* name;
        int row;
        float good;
    };
    const Row rows[] = {
        { "channel 1 brightness", rowOf (0, 74), 40.0f / 127.0f },
        { "channel 2 Program", 1 * 16 + 11, 300.0f / 8190.0f },
        { "channel 2 Program Bank", HostScenario::programBankRow (1), 2.0f / 63.0f },
        { "channel 2 Program No.", programNumberRow (1), 9.0f / 127.0f },
        { "channel 3 pan", 2 * 16 + 9, 0.25f },
        { "channel 3 level", 2 * 16 + 10, 0.5f },
        { "channel 4 NRPN high half", rowOf (3, 99), 1.0f / 127.0f },
        { "channel 4 data entry", rowOf (3, 6), 33.0f / 127.0f },
        { "the playing mode", 2305, 1.0f },
        { "the multi", 2304, 20.0f / 8190.0f },
    };
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        juce::StringArray wrong;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        for (const auto& r : rows)
        {
            auto* parameter = HostedInstrument::row (*plugin, r.row);
            if (parameter == nullptr)
            {
                wrong.add (juce::String (r.name) + " is not listed");
                continue;
            }
            parameter->setValueNotifyingHost (r.good);
            blocksOf (rig, { plugin.get() }, 30);
            rig.settle (plugin.get());
            juce::MemoryBlock before, after;
            plugin->getStateInformation (before);
            const auto from = rig.instrument().receivedCount();
            parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
            blocksOf (rig, { plugin.get() }, 30);
            rig.settle (plugin.get());
            plugin->getStateInformation (after);
            juce::StringArray sent;
            const auto all = rig.instrument().receivedBytes();
            for (size_t i = from; i < all.size(); ++i)
                if (const auto& m = all[i]; ! m.empty() && m[0] != 0xF8 && m[0] != 0xFE)
                    sent.add (InstrumentModel::hex (m));
            if (! sent.isEmpty())
                wrong.add (juce::String (r.name) + ": the instrument was sent " +
                           sent.joinIntoString (", ").substring (0, 200));
            if (after != before)
                wrong.add (juce::String (r.name) + ": the session changed");
        }
        // The session saved after it all, reopened in a new track with the instrument told nothing
        // else since: channel 2 on the host's last program (bank 2, number 9), channel 1's
        // brightness the host's 40.
        juce::MemoryBlock session;
        plugin->getStateInformation (session);
        HostScenario::finish (plugin, editor);
        rig.settle();
        rig.instrument().clearReceived();
        auto reopened = HostScenario::preparedInstance (rig);
        if (reopened == nullptr)
            return;
        HostScenario::restore (*reopened, session);
        blocksOf (rig, { reopened.get() }, 100);
        rig.settle (reopened.get());
        if (const auto sent = programsSentTo (rig, 1, 0, true); sent.isEmpty() || sent[sent.size() - 1] != "2/9")
            wrong.add ("reopened, channel 2 was sent " +
                       (sent.isEmpty() ? juce::String ("no program") : sent.joinIntoString (", ")) +
                       ", the host's last 2/9");
        if (const auto b = heldValueOf (rig.model(), 0, "cc 74"); b != "40")
            wrong.add ("reopened, channel 1 cc 74 is " + b + ", the host's last 40");
        if (HostScenario::tracing())
            for (const auto& m : rig.instrument().receivedBytes())
                std::fprintf (stderr, "reopened: %s\n", InstrumentModel::hex (m).c_str());
        reopened->releaseResources();
        reopened.reset();
        rig.settle();
        check (wrong.isEmpty(), name + ", a value that is not a number: " + wrong.joinIntoString ("; "));
    }
}

// -- 7. The host's program rows at their ends ---------------------------------------------------

/** One track (window open), channel 2 on program 5/5 by the host's Program Bank and Program No.
    rows. The host then moves channel 2's program rows: the bank row alone (to 2), the bank row to
    0 and the number row to 0 (bank 0, number 0, which names no program of the stores) in either
    order, the Program row alone (to 2/44, its lowest or its highest value), or (for contrast) bank 2 and then
    number 7. The host saves the project and reopens it in a new track, with the instrument told
    nothing else since: the instrument is brought back to the program it played when the project
    was saved, and the reopened track's rows show it. */
void programRowsAtTheirEnds (HostedInstrument& rig)
{
    struct Step
    {
        int row;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const int bank = HostScenario::programBankRow (1), number = programNumberRow (1), program = 1 * 16 + 11;
    const Case cases[] = {
        { "bank 2, then number 7", { { bank, 2.0f / 63.0f }, { number, 7.0f / 127.0f } } },
        { "the bank row alone", { { bank, 2.0f / 63.0f } } },
        { "bank 0, then number 0", { { bank, 0.0f }, { number, 0.0f } } },
        { "number 0, then bank 0", { { number, 0.0f }, { bank, 0.0f } } },
        { "the Program row alone to 2/44", { { program, 299.0f / 8190.0f } } },
        { "the Program row alone at its lowest", { { program, 0.0f } } },
        { "the Program row alone at its highest", { { program, 1.0f } } },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, true);
        if (plugin == nullptr)
            return;
        HostedInstrument::row (*plugin, bank)->setValueNotifyingHost (5.0f / 63.0f);
        setRow (*plugin, number, 5);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        for (const auto& step : c.steps)
        {
            HostedInstrument::row (*plugin, step.row)->setValueNotifyingHost (step.value);
            blocksOf (rig, { plugin.get() }, 30);
        }
        rig.settle (plugin.get());
        const auto played = rig.programsHeld()[1];
        const auto shown =
            juce::String (rowValue (*plugin, bank, 63)) + "/" + juce::String (rowValue (*plugin, number));
        juce::MemoryBlock session;
        plugin->getStateInformation (session);
        HostScenario::finish (plugin, editor);
        rig.settle();
        rig.instrument().clearReceived();
        auto reopened = HostScenario::preparedInstance (rig);
        if (reopened == nullptr)
            return;
        HostScenario::restore (*reopened, session);
        blocksOf (rig, { reopened.get() }, 100);
        rig.settle (reopened.get());
        juce::StringArray wrong;
        const auto playsNow = rig.programsHeld()[1];
        const auto showsNow =
            juce::String (rowValue (*reopened, bank, 63)) + "/" + juce::String (rowValue (*reopened, number));
        if (playsNow != played)
            wrong.add ("saved while the instrument played " + played + " on channel 2 (the rows showing " + shown +
                       "), reopened it plays " + playsNow + " (the rows showing " + showsNow + ")");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        reopened->releaseResources();
        reopened.reset();
        rig.settle();
    }
}

// -- 8. The host's setup rows -------------------------------------------------------------------

/** What the instrument holds under a global key ("playing mode", "setup"), or "none". */
juce::String heldGlobal (HostedInstrument& rig, const std::string& key)
{
    const auto model = rig.model();
    const auto found = model.global().find (key);
    return found == model.global().end() ? juce::String ("none") : juce::String (found->second);
}

/** One track (window open), in multi mode on setup 3/7 by the host's playing mode and setup bank and
    number rows. The host then moves the setup rows: the Multi row alone (to 500, or its highest), or
    (for contrast) the setup bank to 1 and the number to 2. The host saves the project and reopens it
    in a new track, with the instrument told nothing else since: the instrument is brought back to
    the playing mode and setup it had when the project was saved (with channelPrograms, the setup
    3/7 alone or 1/2 chosen after it: and every channel to the program it played, the setup's). */
void setupRowsSavedAndReopened (HostedInstrument& rig, bool channelPrograms)
{
    struct Step
    {
        int row;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const int multi = 2304, mode = 2305, multiBank = 2312, multiNumber = 2313;
    const std::vector<Case> cases =
        channelPrograms ? std::vector<Case> { { "setup bank 1, then number 2",
                                                { { multiBank, 1.0f / 63.0f }, { multiNumber, 2.0f / 127.0f } } },
                                              { "setup 3/7 alone", {} } }
                        : std::vector<Case> { { "setup bank 1, then number 2",
                                                { { multiBank, 1.0f / 63.0f }, { multiNumber, 2.0f / 127.0f } } },
                                              { "the Multi row alone to 500", { { multi, 499.0f / 8190.0f } } },
                                              { "the Multi row alone at its highest", { { multi, 1.0f } } } };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, true);
        if (plugin == nullptr)
            return;
        HostedInstrument::row (*plugin, mode)->setValueNotifyingHost (1.0f);
        blocksOf (rig, { plugin.get() }, 30);
        HostedInstrument::row (*plugin, multiBank)->setValueNotifyingHost (3.0f / 63.0f);
        blocksOf (rig, { plugin.get() }, 10);
        HostedInstrument::row (*plugin, multiNumber)->setValueNotifyingHost (7.0f / 127.0f);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { plugin.get() }, 20);
        for (const auto& step : c.steps)
        {
            HostedInstrument::row (*plugin, step.row)->setValueNotifyingHost (step.value);
            blocksOf (rig, { plugin.get() }, 30);
        }
        rig.settle (plugin.get());
        const auto setup = heldGlobal (rig, "setup"), playingMode = heldGlobal (rig, "playing mode");
        const auto programs = rig.programsHeld();
        juce::MemoryBlock session;
        plugin->getStateInformation (session);
        HostScenario::finish (plugin, editor);
        rig.settle();
        rig.instrument().clearReceived();
        auto reopened = HostScenario::preparedInstance (rig);
        if (reopened == nullptr)
            return;
        HostScenario::restore (*reopened, session);
        blocksOf (rig, { reopened.get() }, 100);
        rig.settle (reopened.get());
        juce::StringArray wrong;
        if (const auto now = heldGlobal (rig, "setup"); now != setup)
            wrong.add ("saved on setup " + setup + ", reopened on " + now);
        if (const auto now = heldGlobal (rig, "playing mode"); now != playingMode)
            wrong.add ("saved in playing mode " + playingMode + ", reopened in " + now);
        const auto programsNow = rig.programsHeld();
        juce::StringArray channels;
        for (int channel = 0; channel < 16; ++channel)
            if (programsNow[channel] != programs[channel])
                channels.add (juce::String (channel + 1));
        if (channelPrograms && ! channels.isEmpty())
            wrong.add ("channels " + channels.joinIntoString (", ") + " played " + programs[0] + " and the like when " +
                       "saved, reopened " + programsNow[0] + " and the like");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        reopened->releaseResources();
        reopened.reset();
        rig.settle();
    }
}

// -- 9. Broken and system messages in the host's MIDI ------------------------------------------

/** Whether bytes are one whole MIDI message: a status byte, then as many data bytes as it takes
    (system exclusive: F0, data bytes, F7). */
bool wellFormed (const Bytes& m)
{
    if (m.empty() || m[0] < 0x80)
        return false;
    if (m[0] == 0xF0)
    {
        if (m.size() < 2 || m.back() != 0xF7)
            return false;
        for (size_t i = 1; i + 1 < m.size(); ++i)
            if (m[i] >= 0x80)
                return false;
        return true;
    }
    static const int lengths[8] = { 3, 3, 3, 3, 2, 2, 3, 0 };
    int length = lengths[(m[0] >> 4) & 7];
    if (m[0] >= 0xF0)
        length = m[0] == 0xF2 ? 3 : (m[0] == 0xF1 || m[0] == 0xF3) ? 2 : 1;
    if ((int) m.size() != length)
        return false;
    for (size_t i = 1; i < m.size(); ++i)
        if (m[i] >= 0x80)
            return false;
    return true;
}

/** One track (window open), LV2 (a VST3 host hands over typed events, not bytes: JUCE's VST3
    hosting cannot even make events of broken bytes). The host's MIDI carries, between ordinary notes
    on channel 1, broken messages (a note-on cut after its status or its key, data bytes with no
    status, a system exclusive with no end, an end with no start, a controller or bend cut short); or
    (system) messages a sequencer may carry that are no channel's: undefined statuses, a tune
    request and a system reset. Nothing broken reaches the instrument (every message it gets is
    whole), the host's real-time messages pass as the host sent them (each system reset: the
    host's own word to the instrument), every note of the host's reaches it in order, and nothing
    crashes. */
void brokenOrSystemMessagesInTheHostsMidi (HostedInstrument& rig, bool system)
{
    if (rig.format() != "LV2")
        return;
    const std::vector<Bytes> odd =
        system ? std::vector<Bytes> { { 0xF4 }, { 0xF6 }, { 0xFF }, { 0xF9 }, { 0xFD } }
               : std::vector<Bytes> {
                     { 0x90 },       { 0x91, 60 }, { 0x3C, 0x40 }, { 0xF0, 0x7D, 0x01, 0x02 }, { 0xF7 }, { 0xF5, 0x01 },
                     { 0xE0, 0x00 }, { 0xC0 },     { 0xB0, 0x07 },
                 };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = HostScenario::startPastRestoreWindow (rig, editor, true);
    if (plugin == nullptr)
        return;
    rig.settle (plugin.get());
    const auto from = rig.instrument().receivedCount();
    juce::StringArray wrong;
    int notes = 0;
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        const auto key = (juce::uint8) (48 + block % 24);
        const Bytes on { 0x90, key, 100 }, off { 0x80, key, 0 };
        midi.addEvent (on.data(), 3, 10);
        const auto& bad = odd[(size_t) block % odd.size()];
        midi.addEvent (bad.data(), (int) bad.size(), 100);
        midi.addEvent (off.data(), 3, 200);
        ++notes;
        rig.processBlock (*plugin, midi);
        HostedInstrument::runMessages (1);
        rig.advance (512.0 / 48.0);
    }
    blocksOf (rig, { plugin.get() }, 50);
    rig.settle (plugin.get());
    const auto all = rig.instrument().receivedBytes();
    juce::StringArray broken, resets;
    int strikes = 0, lastKey = -1, outOfOrder = 0;
    for (size_t i = from; i < all.size(); ++i)
    {
        const auto& m = all[i];
        if (! wellFormed (m))
            broken.add (InstrumentModel::hex (m));
        if (m.size() == 1 && m[0] == 0xFF)
            resets.add ("FF");
        if (m.size() == 3 && m[0] == 0x90 && m[2] > 0)
        {
            if (lastKey >= 0 && m[1] != 48 + (lastKey - 48 + 1) % 24)
                ++outOfOrder;
            lastKey = m[1];
            ++strikes;
        }
    }
    if (! broken.isEmpty())
        wrong.add ("the instrument got broken messages: " + broken.joinIntoString (", "));
    int resetsSent = 0;
    for (int block = 0; block < 40; ++block)
        if (const auto& bad = odd[(size_t) block % odd.size()]; bad.size() == 1 && bad[0] == 0xFF)
            ++resetsSent;
    if (resets.size() != resetsSent)
        wrong.add ("the instrument got " + juce::String (resets.size()) + " of the host's " +
                   juce::String (resetsSent) + " system resets");
    if (strikes != notes || outOfOrder > 0)
        wrong.add (juce::String (strikes) + " of " + juce::String (notes) + " strikes arrived, " +
                   juce::String (outOfOrder) + " out of order");
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    HostScenario::finish (plugin, editor);
    rig.settle();
}

// -- 10. A play head that makes no sense ----------------------------------------------------------

/** The clock switched on, one track per case. The host's transport plays for a second with a tempo
    or position that makes no sense (no tempo, a tempo that is not a number, below zero, absurdly
    high or low; a position that is not a number, below zero, or astronomically far), then for a
    second at 120 bpm from beat 0, then stops. Nothing crashes or hangs; in the bad second the
    instrument gets no more clock than a cable carries (a tick is a byte: at most about 3,200) and
    only well-formed song positions; in the good second it counts 120 bpm's ticks (48, give or take
    a few) from a start or continue; it ends stopped; the removal is quick. */
void aPlayHeadThatMakesNoSense (HostedInstrument& rig)
{
    check (HostedInstrument::writeSettingsWithClockOn(), "the settings file written");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        double bpm, ppq, ppqStep;
    };
    const Case cases[] = {
        { "tempo 0", 0.0, 0.0, 0.0 },
        { "tempo not a number", nan, 0.0, 0.02 },
        { "tempo below zero", -120.0, 0.0, -0.02 },
        { "tempo a billion", 1.0e9, 0.0, 1.0e5 },
        { "tempo a billionth", 1.0e-9, 0.0, 0.0 },
        { "position not a number", 120.0, nan, 0.0 },
        { "position below zero", 120.0, -4.0, 0.02 },
        { "position astronomically far", 120.0, 1.0e15, 0.02 },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        HostedInstrument::MovingHead head;
        head.info.setBpm (c.bpm);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setPpqPosition (c.ppq);
        head.info.setTimeInSamples (0);
        head.info.setIsPlaying (false);
        plugin->setPlayHead (&head);
        rig.prepare (*plugin, 48000.0, 480);
        blocksOf (rig, { plugin.get() }, 10);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        head.info.setIsPlaying (true);
        double ppq = c.ppq;
        const double started = juce::Time::getMillisecondCounterHiRes();
        for (int block = 0; block < 100; ++block)
        {
            rig.processBlock (*plugin, {}, 480);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
            ppq += c.ppqStep;
            head.info.setPpqPosition (ppq);
            head.info.setTimeInSamples ((block + 1) * 480);
        }
        const auto goodFrom = rig.instrument().receivedCount();
        head.info.setIsPlaying (false);
        rig.processBlock (*plugin, {}, 480);
        rig.advance (10.0);
        head.info.setBpm (120.0);
        head.info.setPpqPosition (0.0);
        head.info.setIsPlaying (true);
        for (int block = 0; block < 100; ++block)
        {
            rig.processBlock (*plugin, {}, 480);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
            head.info.setPpqPosition ((block + 1) * 0.02);
            head.info.setTimeInSamples ((block + 101) * 480);
        }
        head.info.setIsPlaying (false);
        rig.processBlock (*plugin, {}, 480);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        const auto all = rig.instrument().receivedBytes();
        int badTicks = 0, goodTicks = 0, brokenPositions = 0;
        bool startedAgain = false, stoppedLast = false;
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i];
            const bool good = i >= goodFrom;
            if (m.size() == 1 && m[0] == 0xF8)
                ++(good ? goodTicks : badTicks);
            if (m[0] == 0xF2 && (m.size() != 3 || m[1] > 0x7F || m[2] > 0x7F))
                ++brokenPositions;
            if (good && m.size() == 1 && (m[0] == 0xFA || m[0] == 0xFB))
            {
                startedAgain = true;
                goodTicks = 0;
            }
            if (m.size() == 1 && (m[0] == 0xFA || m[0] == 0xFB || m[0] == 0xFC))
                stoppedLast = m[0] == 0xFC;
        }
        if (badTicks > 3200)
            wrong.add (juce::String (badTicks) + " clock ticks in the bad second");
        if (brokenPositions > 0)
            wrong.add (juce::String (brokenPositions) + " broken song positions");
        if (! startedAgain || goodTicks < 44 || goodTicks > 52)
            wrong.add ("at 120 bpm " + juce::String (goodTicks) + " ticks " +
                       (startedAgain ? "after the start" : "with no start"));
        if (! stoppedLast)
            wrong.add ("the instrument's transport is not left stopped");
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
        const double removing = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        if (const double took = juce::Time::getMillisecondCounterHiRes() - removing;
            took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        if (juce::Time::getMillisecondCounterHiRes() - started > 60000.0)
            wrong.add ("the case took over a minute");
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 11. A host that prepares with a rate that makes no sense -------------------------------------

/** One track per case, its window open. The host prepares it with a sample rate that makes no sense
    (0, below zero, not a number, a billion), then plays notes on channel 1 in
    blocks of 480 samples for a second of held clock, moves a controller row in every block, and
    removes it (the rates JUCE's VST3 hosting refuses through the LV2 alone). Nothing crashes or hangs; every note and
   the row's last value reach the instrument within a second of held clock after the last block; the removal is quick.
 */
void aRateThatMakesNoSense (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        double rate;
    };
    // JUCE's VST3 hosting asserts on a rate not above zero (the VST3 rules forbid one): those run
    // through the LV2 alone.
    const Case cases[] = {
        { "rate 0", 0.0 },
        { "rate below zero", -48000.0 },
        { "rate not a number", std::numeric_limits<double>::quiet_NaN() },
        { "rate a billion", 1.0e9 },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name) || (rig.format() == "VST3" && ! (c.rate > 0.0)))
            continue;
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        rig.prepare (*plugin, c.rate, 480);
        blocksOf (rig, { plugin.get() }, 10);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        int notes = 0;
        for (int block = 0; block < 100; ++block)
        {
            juce::MidiBuffer midi;
            if (block % 5 == 0)
            {
                const auto key = (juce::uint8) (50 + block / 5);
                const Bytes on { 0x90, key, 100 }, off { 0x80, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 400);
                ++notes;
            }
            setRow (*plugin, rowOf (0, 74), block);
            rig.processBlock (*plugin, midi, 480);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        const double lastBlock = rig.now();
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        int strikes = 0;
        double latest = 0.0;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].bytes.size() == 3 && all[i].bytes[0] == 0x90)
            {
                ++strikes;
                latest = juce::jmax (latest, all[i].dueMs);
            }
        if (strikes != notes)
            wrong.add (juce::String (strikes) + " of " + juce::String (notes) + " notes arrived");
        else if (latest > lastBlock + 1000.0)
            wrong.add ("the last note came " + juce::String (latest - lastBlock, 0) + " ms after the last block");
        if (const auto b = heldValueOf (rig.model(), 0, "cc 74"); b != "99")
            wrong.add ("channel 1 cc 74 is " + b + ", the host's last 99");
        plugin->releaseResources();
        const double removing = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        if (const double took = juce::Time::getMillisecondCounterHiRes() - removing;
            took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 12. Sessions reopened in a track with a history of its own ------------------------------------

/** Three sessions of an author track (window open), each made a way of its own: multi mode with
    setup 3/7, an NRPN 1/2 with both data halves on channel 3 and channel 1's level; the player's
    program 77 on channel 2 and brightness knob on the panel; an RPN 0/0 step up on channel 4 and
    channel 5's pan. Each is restored into a track with a history of its own (another mode, other
    programs, an NRPN selected, the panel played, an arrangement chosen on VST3) and into a new
    track: both then save it back byte for byte (nothing of a track's own history stays behind a
    restore), and the track with a history brings the instrument to what the new one does. */
void sessionsReopenedInATrackWithAHistory (HostedInstrument& rig)
{
    std::vector<juce::MemoryBlock> sessions;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto author = HostScenario::startPastRestoreWindow (rig, editor, true);
        if (author == nullptr)
            return;
        const auto save = [&]
        {
            blocksOf (rig, { author.get() }, 50);
            rig.settle (author.get());
            sessions.emplace_back();
            author->getStateInformation (sessions.back());
        };
        HostedInstrument::row (*author, 2305)->setValueNotifyingHost (1.0f);
        blocksOf (rig, { author.get() }, 10);
        HostedInstrument::row (*author, 2312)->setValueNotifyingHost (3.0f / 63.0f);
        blocksOf (rig, { author.get() }, 10);
        setRow (*author, 2313, 7);
        setRow (*author, rowOf (2, 99), 1);
        setRow (*author, rowOf (2, 98), 2);
        setRow (*author, rowOf (2, 6), 40);
        setRow (*author, rowOf (2, 38), 5);
        HostedInstrument::row (*author, 0 * 16 + 10)->setValueNotifyingHost (0.3f);
        save();
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { author.get() }, 20);
        rig.instrument().chooseOnPanel (1, 0, 77);
        rig.instrument().inject (Bytes { 0xB0, 74, 99 });
        save();
        setRow (*author, rowOf (3, 101), 0);
        setRow (*author, rowOf (3, 100), 0);
        setRow (*author, rowOf (3, 96), 1);
        HostedInstrument::row (*author, 4 * 16 + 9)->setValueNotifyingHost (0.8f);
        save();
        HostScenario::finish (author, editor);
        rig.settle();
    }
    const bool vst3 = rig.format() == "VST3";
    juce::StringArray wrong;
    for (size_t k = 0; k < sessions.size(); ++k)
    {
        const juce::String name = "session " + juce::String ((int) k + 1);
        if (skipped (name))
            continue;
        // A track with a history of its own.
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto track = HostScenario::startPastRestoreWindow (rig, editor, true);
        if (track == nullptr)
            return;
        if (vst3)
            track->setCurrentProgram (9);
        blocksOf (rig, { track.get() }, 30);
        HostedInstrument::row (*track, 2305)->setValueNotifyingHost (k == 0 ? 0.0f : 1.0f);
        setRow (*track, programNumberRow (5), 33);
        setRow (*track, rowOf (2, 99), 5);
        setRow (*track, rowOf (2, 98), 6);
        setRow (*track, rowOf (2, 6), 70);
        blocksOf (rig, { track.get() }, 30);
        rig.settle (track.get());
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { track.get() }, 20);
        rig.instrument().chooseOnPanel (4, 1, 12);
        blocksOf (rig, { track.get() }, 30);
        rig.settle (track.get());

        rig.instrument().clearReceived();
        HostScenario::restore (*track, sessions[k]);
        blocksOf (rig, { track.get() }, 200);
        rig.settle (track.get());
        juce::MemoryBlock back;
        track->getStateInformation (back);
        if (back != sessions[k])
            wrong.add (name + ": the track with a history saves " + juce::String ((int) back.getSize()) +
                       " bytes other than the " + juce::String ((int) sessions[k].getSize()) + " it was given");
        const auto heldByTrack = rig.programsHeld();
        HostScenario::finish (track, editor);
        rig.settle();

        rig.instrument().clearReceived();
        auto fresh = HostScenario::preparedInstance (rig);
        if (fresh == nullptr)
            return;
        HostScenario::restore (*fresh, sessions[k]);
        blocksOf (rig, { fresh.get() }, 200);
        rig.settle (fresh.get());
        juce::MemoryBlock backFresh;
        fresh->getStateInformation (backFresh);
        if (backFresh != sessions[k])
            wrong.add (name + ": a new track saves other bytes than it was given");
        const auto heldByFresh = rig.programsHeld();
        for (int channel = 0; channel < 16; ++channel)
            if (heldByTrack[channel] != heldByFresh[channel])
                wrong.add (name + ": channel " + juce::String (channel + 1) + " plays " + heldByTrack[channel] +
                           " restored into the track with a history, " + heldByFresh[channel] + " into a new one");
        fresh->releaseResources();
        fresh.reset();
        rig.settle();
    }
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
}

// -- 13. The maker's program message in the host's own MIDI --------------------------------------

/** One track (window open or closed). The host's MIDI carries the maker's channel program message
    itself (a sequencer track replaying a recorded program select): channel 1, bank 1, number 20,
    alone or behind a second of the host's system exclusive. The instrument plays it and answers it
    after 5 ms, 1.2 s or never. The answer is no choice of the player's to send back: nothing
    but the host's own message reaches the instrument for channel 1, and once it rests the rows show
    either the program the instrument plays or the one they showed before (never a third). A
    player's choice of 2/30 on the panel afterwards reaches the rows, and nothing goes back. */
void theMakersProgramMessageInTheHostsMidi (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen, behindDumps;
        double answerMs;
    };
    const Case cases[] = {
        { "window open, alone, answers after 5 ms", true, false, 5.0 },
        { "window closed, behind dumps, answers after 1.2 s", false, true, 1200.0 },
        { "window open, behind dumps, never answered", true, true, SimulatedT4816::neverAnswers },
        { "window closed, alone, answers after 1.2 s", false, false, 1200.0 },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto before = juce::String (rowValue (*plugin, HostScenario::programBankRow (0), 63)) + "/" +
                            juce::String (rowValue (*plugin, programNumberRow (0)));
        const auto from = rig.instrument().receivedCount();
        juce::MidiBuffer midi = c.behindDumps ? HostScenario::dumpsFor (1000.0) : juce::MidiBuffer();
        const Bytes select { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, 0x00, 0x01, 20, 0xF7 };
        midi.addEvent (select.data(), (int) select.size(), 10);
        rig.processBlock (*plugin, midi);
        blocksOf (rig, { plugin.get() }, 400);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        const auto sent = programsSentTo (rig, 0, from, true);
        if (sent.size() != 1 || sent[0] != "1/20")
            wrong.add ("channel 1 was sent " +
                       (sent.isEmpty() ? juce::String ("nothing") : sent.joinIntoString (", ")) +
                       ", the host's 1/20 alone");
        const auto shown = juce::String (rowValue (*plugin, HostScenario::programBankRow (0), 63)) + "/" +
                           juce::String (rowValue (*plugin, programNumberRow (0)));
        if (shown != "1/20" && shown != before)
            wrong.add ("the rows show " + shown + ", neither the 1/20 played nor the " + before + " before");
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { plugin.get() }, 20);
        const auto panelFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (0, 2, 30);
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        const auto chosen = juce::String (rowValue (*plugin, HostScenario::programBankRow (0), 63)) + "/" +
                            juce::String (rowValue (*plugin, programNumberRow (0)));
        if (chosen != "2/30")
            wrong.add ("after the player chose 2/30 the rows show " + chosen);
        if (const auto back = programsSentTo (rig, 0, panelFrom, true); ! back.isEmpty())
            wrong.add ("for the player's 2/30 channel 1 was sent " + back.joinIntoString (", "));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 14. A settings file with a latency the MIDI window never offers ------------------------------

/** Writes the settings file under HOME as at a first start, with the latency block written and the
    user's latency for every sample rate set to ms. */
bool writeSettingsWithLatency (int ms, const juce::String& width = "0", const juce::String& height = "0")
{
    auto fields = HostScenario::firstStartSettings();
    fields.set (10, "333");
    for (int field = 11; field <= 16; ++field)
        fields.set (field, juce::String (ms));
    fields.set (17, "0");
    fields.set (18, juce::String (ms));
    fields.set (6, width);
    fields.set (7, height);
    fields.set (47, "1"); // program changes automated, as at a first start
    return HostScenario::writeSettingsFile (fields);
}

/** The settings file (a file from outside: edited by hand, or left by another version) holds a user
    latency the MIDI window's slider never offers (it runs 0 to 1000 ms): far beyond it, below zero,
    or the largest number the field takes. A new track (window open) plays notes on channel 1 and
    moves a controller row for a second, then is removed. Every note and the row's last value reach
    the instrument no later than the slider's longest latency allows (1 s after the host played
    them, give or take half a second), and the removal is quick. */
void aLatencyTheMidiWindowNeverOffers (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int ms;
    };
    const Case cases[] = {
        { "a minute", 60000 },
        { "below zero", -5000 },
        { "the largest", 2147483647 },
        { "the lowest", -2147483647 },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        check (writeSettingsWithLatency (c.ms), "the settings file written");
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, true);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        std::map<int, double> playedAt;
        for (int block = 0; block < 100; ++block)
        {
            juce::MidiBuffer midi;
            if (block % 5 == 0)
            {
                const auto key = (juce::uint8) (50 + block / 5);
                const Bytes on { 0x90, key, 100 }, off { 0x80, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 200);
                playedAt[key] = rig.now();
            }
            setRow (*plugin, rowOf (0, 74), block);
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        const double lastBlock = rig.now();
        blocksOf (rig, { plugin.get() }, 200);
        juce::StringArray wrong;
        int arrived = 0, late = 0;
        double latest = 0.0;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i].bytes; m.size() == 3 && m[0] == 0x90 && playedAt.count (m[1]) > 0)
            {
                ++arrived;
                const double lag = all[i].dueMs - playedAt[m[1]];
                latest = juce::jmax (latest, lag);
                late += lag > 1500.0 ? 1 : 0;
            }
        if (arrived != (int) playedAt.size())
            wrong.add (juce::String (arrived) + " of " + juce::String ((int) playedAt.size()) +
                       " notes arrived within 2 s of the last block");
        if (late > 0)
            wrong.add (juce::String (late) + " notes came over 1.5 s late (the latest " + juce::String (latest, 0) +
                       " ms)");
        if (const auto b = heldValueOf (rig.model(), 0, "cc 74"); b != "99")
            wrong.add ("2 s after the last block channel 1 cc 74 is " + b + ", the host's last 99");
        juce::ignoreUnused (lastBlock);
        const double removing = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (plugin, editor);
        if (const double took = juce::Time::getMillisecondCounterHiRes() - removing;
            took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    writeSettingsWithLatency (0);
}

// -- 15. A settings file with an editor size no screen has -----------------------------------------

/** The settings file holds an editor size no screen has (huge, below zero, zero, the largest
    number, text). A track opens its window, plays a moment and is removed. Nothing crashes; the
    window opens no smaller than the least size (452 x 150) and no larger than a screen could hold
    (16384 either way); the removal is quick. */
void anEditorSizeNoScreenHas (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        const char *width, *height;
    };
    const Case cases[] = {
        { "huge", "100000", "100000" }, { "below zero", "-800", "-600" },
        { "zero", "0", "0" },           { "the largest", "2147483647", "2147483647" },
        { "text", "wide", "tall" },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        check (writeSettingsWithLatency (0, c.width, c.height), "the settings file written");
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        check (editor != nullptr, name + ": the editor opens");
        juce::StringArray wrong;
        if (editor != nullptr)
        {
            const int w = editor->getWidth(), h = editor->getHeight();
            if (w < 452 || h < 150 || w > 16384 || h > 16384)
                wrong.add ("the window opens " + juce::String (w) + " x " + juce::String (h));
        }
        blocksOf (rig, { plugin.get() }, 20);
        const double removing = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (plugin, editor);
        if (const double took = juce::Time::getMillisecondCounterHiRes() - removing;
            took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    writeSettingsWithLatency (0);
}

// -- 16. A session whose rows hold values out of their ranges -------------------------------------

/** VST3. A session image (from outside: another version, a damaged project, a hand-made preset) whose row
    block holds a value out of a row's range, one row per case: a controller at 1000 or below zero,
    a Program row past the last program, a Program No. row at 200, the playing mode at 7, a level
    far past its top. Restored into a new track, it sends the instrument nothing that the row's
    range cannot hold: the instrument ends on the row's nearest end or on what it had (never a
    wrapped value such as 1000's low seven bits), and the track's rows read within 0..1. */
void aSessionWithRowsOutOfRange (HostedInstrument& rig)
{
    // An LV2 host keeps the state as text of its own; the image is made through the VST3.
    if (rig.format() != "VST3")
        return;
    juce::MemoryBlock base;
    {
        auto author = HostScenario::preparedInstance (rig);
        if (author == nullptr)
            return;
        setRow (*author, rowOf (0, 74), 40);
        blocksOf (rig, { author.get() }, 30);
        rig.settle (author.get());
        author->getStateInformation (base);
        author->releaseResources();
        author.reset();
        rig.settle();
    }
    // JUCE's VST3 hosting wraps the plug-in's own image in its XML (base64, "IComponent").
    auto xml = juce::AudioProcessor::getXmlFromBinary (base.getData(), (int) base.getSize());
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock plugin;
    if (component == nullptr || ! plugin.fromBase64Encoding (component->getAllSubText().trim()))
    {
        check (false, "the host's image holds the plug-in's");
        return;
    }
    constexpr size_t bankSize = 19227, rowsAt = bankSize + 330;
    if (plugin.getSize() < rowsAt + 4 * 2314)
    {
        check (false, "the session holds its row block (" + juce::String ((int) plugin.getSize()) + " bytes)");
        return;
    }
    struct Case
    {
        const char* name;
        int row, value;
        juce::String key;  // what the instrument holds for it
        int channel;       // -1: a global key
        juce::String ends; // the acceptable ends, comma separated ("" for none checked)
    };
    const Case cases[] = {
        { "channel 1 brightness at 1000", rowOf (0, 74), 1000, "cc 74", 0, "127,40" },
        // Held to 0, the row's starting value, which a restore does not send (see the README).
        { "channel 1 brightness below zero", rowOf (0, 74), -5, "cc 74", 0, "0,40,none" },
        { "channel 2 Program past the last", 1 * 16 + 11, 99999, "program", 1, "sysex 8191,sysex 1" },
        { "channel 2 Program No. at 200", programNumberRow (1), 200, "program", 1, "sysex 127,sysex 1" },
        { "the playing mode at 7", 2305, 7, "playing mode", -1, "1,2,none" },
        { "channel 3 level far past its top", 2 * 16 + 10, 5000, "", 2, "" },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        juce::MemoryBlock image (plugin);
        auto* bytes = static_cast<juce::uint8*> (image.getData()) + rowsAt + 4 * (size_t) c.row;
        const auto v = (juce::uint32) c.value;
        bytes[0] = (juce::uint8) (v >> 24);
        bytes[1] = (juce::uint8) (v >> 16);
        bytes[2] = (juce::uint8) (v >> 8);
        bytes[3] = (juce::uint8) v;
        component->deleteAllTextElements();
        component->addTextElement (image.toBase64Encoding());
        juce::MemoryBlock session;
        juce::AudioProcessor::copyXmlToBinary (*xml, session);
        rig.instrument().clearReceived();
        auto track = HostScenario::preparedInstance (rig);
        if (track == nullptr)
            return;
        HostScenario::restore (*track, session);
        blocksOf (rig, { track.get() }, 100);
        rig.settle (track.get());
        juce::StringArray wrong;
        if (c.key.isNotEmpty())
        {
            const auto model = rig.model();
            juce::String held = "none";
            const auto& map = c.channel < 0 ? model.global() : model.channel (c.channel);
            if (const auto found = map.find (c.key.toStdString()); found != map.end())
                held = found->second;
            if (! juce::StringArray::fromTokens (c.ends, ",", {}).contains (held))
                wrong.add ("the instrument holds " + c.key + " " + held + ", none of " + c.ends);
        }
        if (auto* parameter = HostedInstrument::row (*track, c.row))
            if (const float x = parameter->getValue(); ! (x >= 0.0f && x <= 1.0f))
                wrong.add ("the row reads " + juce::String (x));
        if (HostScenario::tracing())
            for (const auto& m : rig.instrument().receivedBytes())
                if (m[0] != 0xF0 || m.size() < 12)
                    std::fprintf (stderr, "%s: %s\n", c.name, InstrumentModel::hex (m).c_str());
        track->releaseResources();
        track.reset();
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 17. A project of six tracks opened on one output ---------------------------------------------

/** Six tracks on one output (windows closed), each past its start. The host opens a project: it
    restores into the six tracks, 1 ms apart, six sessions that each set channels 1-4 to programs of
    their own and channel 1's brightness; the instrument answers programs after 5 ms, 1.2 s or never.
    Every track's rows keep its own session's programs (the answers to the others' programs, late or
    soon, are no player's choices), the instrument ends on the last restored session, nothing more
    reaches it once it rests, and a choice the player then makes on the panel reaches every track. */
void aProjectOfSixTracksOpened (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsByRows (rig, 6);
    if (sessions.size() != 6)
        return;
    struct Case
    {
        const char* name;
        double answerMs;
    };
    const Case cases[] = {
        { "answers after 1.2 s", 1200.0 },
        { "answers after 5 ms", 5.0 },
        { "never answered", SimulatedT4816::neverAnswers },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> tracks;
        for (int t = 0; t < 6; ++t)
        {
            tracks.push_back (HostScenario::preparedInstance (rig));
            if (tracks.back() == nullptr)
                return;
            rig.play (*tracks.back(), 100.0);
        }
        HostedInstrument::passRealTime (2100);
        const auto everyBlock = [&] (int count)
        {
            for (int n = 0; n < count; ++n)
            {
                for (auto& t : tracks)
                    rig.processBlock (*t);
                HostedInstrument::runMessages (1);
                rig.advance (10.0);
            }
        };
        everyBlock (20);
        for (auto& t : tracks)
            rig.settle (t.get());
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            HostScenario::restore (*tracks[t], sessions[t]);
            rig.advance (1.0);
        }
        everyBlock (400);
        for (auto& t : tracks)
            rig.settle (t.get());
        juce::StringArray wrong;
        for (size_t t = 0; t < tracks.size(); ++t)
            for (int channel = 0; channel < 4; ++channel)
                if (const int r = rowValue (*tracks[t], programNumberRow (channel));
                    r != sessionProgram ((int) t, channel))
                    wrong.add ("track " + juce::String ((int) t + 1) + "'s channel " + juce::String (channel + 1) +
                               " row is " + juce::String (r) + ", its session's " +
                               juce::String (sessionProgram ((int) t, channel)));
        if (const auto off = notOnSession (rig, nullptr, 5); ! off.isEmpty())
            wrong.add ("the instrument: " + off.joinIntoString ("; "));
        const auto restFrom = rig.instrument().receivedCount();
        everyBlock (200);
        for (int channel = 0; channel < 4; ++channel)
            if (const auto sent = programsSentTo (rig, channel, restFrom); ! sent.isEmpty())
                wrong.add ("at rest channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", "));
        HostedInstrument::passRealTime (2100);
        everyBlock (20);
        const auto panelFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (2, 0, 99);
        everyBlock (100);
        for (auto& t : tracks)
            rig.settle (t.get());
        for (size_t t = 0; t < tracks.size(); ++t)
            if (const int r = rowValue (*tracks[t], programNumberRow (2)); r != 99)
                wrong.add ("after the player chose 99 on channel 3 track " + juce::String ((int) t + 1) +
                           "'s row shows " + juce::String (r));
        if (const auto sent = programsSentTo (rig, 2, panelFrom); ! sent.isEmpty())
            wrong.add ("for the player's 99 channel 3 was sent " + sent.joinIntoString (", "));
        const double removing = juce::Time::getMillisecondCounterHiRes();
        for (auto& t : tracks)
        {
            t->releaseResources();
            t.reset();
        }
        if (const double took = juce::Time::getMillisecondCounterHiRes() - removing;
            took > 6 * HostScenario::removalLimitMs)
            wrong.add ("removing the six tracks took " + juce::String (took, 0) + " ms");
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 18. Notes and values with the longest latency the MIDI window offers --------------------------

/** The user's latency at 0, 500 or 1000 ms (the MIDI window's slider runs 0 to 1000). A track (window
    open) plays, in every block of 10 ms, channel 1's brightness row set to a value of its own and a
    short note after it, with no more traffic than the cable carries at ease. Every note meets the
    brightness the host set before it (nothing waits for the cable, so no value gives way across a
    note), comes the latency after its block (give or take 0.5 s), and the instrument ends on the
    host's last value. (At 1000 ms a second of the host's traffic waits for its time in the queue:
    counted as cable waiting, it lets values give way across notes.) */
void notesAndValuesWithTheLongestLatency (HostedInstrument& rig)
{
    for (const int latency : { 0, 500, 1000 })
    {
        const juce::String name = "latency " + juce::String (latency) + " ms";
        if (skipped (name))
            continue;
        check (writeSettingsWithLatency (latency), "the settings file written");
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, true);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto notesBefore = rig.model().notes().size();
        const auto from = rig.instrument().receivedCount();
        std::map<int, std::pair<int, double>> setBefore; // key -> (brightness, block time)
        for (int block = 0; block < 60; ++block)
        {
            const int value = (block * 2 + 1) % 128;
            setRow (*plugin, rowOf (0, 74), value);
            juce::MidiBuffer midi;
            const auto key = (juce::uint8) (40 + block);
            const Bytes on { 0x90, key, 100 }, off { 0x80, key, 0 };
            midi.addEvent (on.data(), 3, 50);
            midi.addEvent (off.data(), 3, 300);
            setBefore[key] = { value, rig.now() };
            rig.processBlock (*plugin, midi, 480);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        blocksOf (rig, { plugin.get() }, 200);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        const auto model = rig.model();
        int met = 0, mismatched = 0, late = 0;
        juce::String first;
        const auto struck = [&setBefore] (int key) { return setBefore.count (key) > 0; };
        for (const auto& [key, got] : HostScenario::notesMeeting (model, notesBefore, 0, struck, "cc 74"))
        {
            ++met;
            if (got != juce::String (setBefore[key].first))
            {
                if (mismatched++ == 0)
                    first = "key " + juce::String (key) + " met " + got + ", the host set " +
                            juce::String (setBefore[key].first) + " before it";
            }
        }
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i].bytes; m.size() == 3 && m[0] == 0x90 && setBefore.count (m[1]) > 0)
                if (std::abs (all[i].dueMs - setBefore[m[1]].second - latency) > 500.0)
                    ++late;
        if (met != (int) setBefore.size())
            wrong.add (juce::String (met) + " of " + juce::String ((int) setBefore.size()) + " notes arrived");
        if (mismatched > 0)
            wrong.add (juce::String (mismatched) + " notes met another brightness than the host set before them (" +
                       first + ")");
        if (late > 0)
            wrong.add (juce::String (late) + " notes came more than 0.5 s off the latency after their block");
        if (const auto b = heldValueOf (model, 0, "cc 74"); b != juce::String ((59 * 2 + 1) % 128))
            wrong.add ("channel 1 cc 74 ends " + b);
        traceChannel (rig, 0, from, name);
        HostScenario::finish (plugin, editor);
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    writeSettingsWithLatency (0);
}

// -- 19. Program answers with the longest latency ---------------------------------------------------

/** The user's latency at 1000 ms; the instrument answers programs 1.2 s after it gets them (so 2.2 s
    after the host set them). A track (window open or closed) sets channel 1's program row to 10, 20
    and 30, 300 ms apart. The answers are no player's choices: the rows show 30 from the host's last
    setting on and are never told 10 or 20 after it, nothing goes back, and the instrument ends on 30.
    Then the player chooses 40 on the panel: the rows show it. */
void programAnswersWithTheLongestLatency (HostedInstrument& rig)
{
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        check (writeSettingsWithLatency (1000), "the settings file written");
        rig.instrument().answerProgramsAfter (1200.0);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        juce::StringArray wrong, shownAfter;
        for (const int program : { 10, 20, 30 })
        {
            setRow (*plugin, programNumberRow (0), program);
            blocksOf (rig, { plugin.get() }, 30);
        }
        for (int block = 0; block < 500; ++block)
        {
            blocksOf (rig, { plugin.get() }, 1);
            if (const int r = rowValue (*plugin, programNumberRow (0));
                r != 30 && ! shownAfter.contains (juce::String (r)))
                shownAfter.add (juce::String (r));
        }
        rig.settle (plugin.get());
        if (! shownAfter.isEmpty())
            wrong.add ("after the host set 30 the row showed " + shownAfter.joinIntoString (", "));
        const auto sent = programsSentTo (rig, 0, from);
        if (sent.joinIntoString (",") != "10,20,30" && sent.joinIntoString (",") != "10,30" &&
            sent.joinIntoString (",") != "30")
            wrong.add ("channel 1 was sent " + sent.joinIntoString (", "));
        if (! plays (rig, 0, 30))
            wrong.add ("the instrument plays " + rig.programsHeld()[0]);
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { plugin.get() }, 20);
        const auto panelFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (0, 0, 40);
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        if (const int r = rowValue (*plugin, programNumberRow (0)); r != 40)
            wrong.add ("after the player chose 40 the row shows " + juce::String (r));
        if (const auto back = programsSentTo (rig, 0, panelFrom); ! back.isEmpty())
            wrong.add ("for the player's 40 channel 1 was sent " + back.joinIntoString (", "));
        HostScenario::finish (plugin, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    writeSettingsWithLatency (0);
}

// -- 20. Removal with the longest latency ------------------------------------------------------------

/** The user's latency at 1000 ms. A track (window open or closed) strikes keys on channel 1 and puts
    the sustain pedal down, releases some of the keys, and is removed 200 ms to 1.5 s later (what the
    host played still waiting for its time, or partly gone out). The instrument holds no key and no
    pedal afterwards, and the removal is quick; then (a second track of the same output) nothing of
    the removed track's comes late. */
void removalWithTheLongestLatency (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen;
        int removeAfterBlocks;
    };
    const Case cases[] = {
        { "window open, removed after 200 ms", true, 20 },
        { "window closed, removed after 200 ms", false, 20 },
        { "window open, removed after 1.2 s", true, 120 },
        { "window closed, removed after 1.5 s", false, 150 },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        check (writeSettingsWithLatency (1000), "the settings file written");
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        {
            juce::MidiBuffer midi;
            const Bytes pedal { 0xB0, 64, 127 };
            midi.addEvent (pedal.data(), 3, 0);
            for (int k = 0; k < 6; ++k)
            {
                const Bytes on { 0x90, (juce::uint8) (60 + k), 100 };
                midi.addEvent (on.data(), 3, 10 + k);
            }
            rig.processBlock (*plugin, midi);
        }
        blocksOf (rig, { plugin.get() }, 5);
        {
            juce::MidiBuffer midi;
            for (int k = 0; k < 3; ++k)
            {
                const Bytes off { 0x80, (juce::uint8) (60 + k), 0 };
                midi.addEvent (off.data(), 3, 10 + k);
            }
            rig.processBlock (*plugin, midi);
        }
        blocksOf (rig, { plugin.get() }, c.removeAfterBlocks);
        juce::StringArray wrong;
        const double removing = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (plugin, editor);
        if (const double took = juce::Time::getMillisecondCounterHiRes() - removing;
            took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        rig.advance (3000.0, 10.0);
        rig.settle();
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        auto next = HostScenario::anotherTrack (rig);
        if (next == nullptr)
            return;
        const auto from = rig.instrument().receivedCount();
        blocksOf (rig, { next.get() }, 200);
        rig.settle (next.get());
        if (const auto late = HostScenario::channelTraffic (rig, 0, from); late.isNotEmpty())
            wrong.add ("the next track's output got the removed track's " + late);
        next->releaseResources();
        next.reset();
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    writeSettingsWithLatency (0);
}

// -- 21. The panel's flood of every controller while the window opens and closes ------------------

/** One track, LV2 (a VST3 host handing back the values the plug-in reported after newer ones, with
    the window closed, is a known limit: see the README). The instrument floods the plug-in's input
    with every controller below 120 (the (N)RPN numbers and data among them), bend, pressure, notes
    and its own system exclusive for two seconds while the track's window opens and closes every few
    blocks and the host plays nothing. Nothing goes back to the instrument but the plug-in's identity
    requests: none of the rows the flood moved, no (N)RPN group. Then the host removes the track
    under a second flood, quickly. */
void thePanelsFloodWhileTheWindowTurns (HostedInstrument& rig)
{
    if (rig.format() != "LV2")
        return;
    using F = HostScenario::FloodMessage;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = HostScenario::startPastRestoreWindow (rig, editor, true);
    if (plugin == nullptr)
        return;
    rig.settle (plugin.get());
    const auto from = rig.instrument().receivedCount();
    {
        HostScenario::InstrumentFlood flood (rig, 2121,
                                             { F::controller, F::nrpnMsbOne, F::nrpnLsb, F::dataEntry, F::bend,
                                               F::pressure, F::noteOn, F::noteOff, F::instrumentSysex });
        for (int block = 0; block < 200; ++block)
        {
            if (block % 17 == 8)
            {
                if (editor != nullptr)
                    HostedInstrument::closeEditor (*plugin, std::move (editor));
                else
                    editor = HostedInstrument::openEditor (*plugin);
            }
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        flood.stop();
    }
    blocksOf (rig, { plugin.get() }, 100);
    rig.settle (plugin.get());
    juce::StringArray wrong, back;
    const auto all = rig.instrument().receivedBytes();
    for (size_t i = from; i < all.size(); ++i)
        if (const auto& m = all[i]; ! m.empty() && m != HostedInstrument::identityRequest() && m[0] != 0xFE)
            back.add (InstrumentModel::hex (m));
    if (! back.isEmpty())
        wrong.add (juce::String (back.size()) + " messages went back to the instrument (" +
                   back.joinIntoString (", ").substring (0, 300) + ")");
    double took = 0.0;
    {
        HostScenario::InstrumentFlood flood (rig, 2122, { F::controller, F::dataEntry, F::noteOn, F::noteOff });
        blocksOf (rig, { plugin.get() }, 10);
        const double removing = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (plugin, editor);
        took = juce::Time::getMillisecondCounterHiRes() - removing;
        flood.stop();
    }
    if (took > HostScenario::removalLimitMs)
        wrong.add ("the removal under the flood took " + juce::String (took, 0) + " ms");
    rig.settle();
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
}

// -- 22. A session whose arrangement record or index makes no sense ---------------------------------

/** VST3 (the image is made through JUCE's VST3 hosting, whose wrapping the check undoes). A session
    image whose current arrangement index is far out of the 64 (1000, below zero), or whose current
    arrangement record is all ones or all zeros (a damaged project), restored into a new track: nothing
    crashes, the instrument gets only whole messages, no program past bank 63 and no playing mode
    but 1 or 2, the host's current program is one of the 64, and the track saves an image it can
    restore again. */
void aSessionWhoseArrangementMakesNoSense (HostedInstrument& rig)
{
    if (rig.format() != "VST3")
        return;
    juce::MemoryBlock base;
    {
        auto author = HostScenario::preparedInstance (rig);
        if (author == nullptr)
            return;
        author->setCurrentProgram (3);
        blocksOf (rig, { author.get() }, 30);
        rig.settle (author.get());
        author->getStateInformation (base);
        author->releaseResources();
        author.reset();
        rig.settle();
    }
    auto xml = juce::AudioProcessor::getXmlFromBinary (base.getData(), (int) base.getSize());
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock plugin;
    if (component == nullptr || ! plugin.fromBase64Encoding (component->getAllSubText().trim()))
    {
        check (false, "the host's image holds the plug-in's");
        return;
    }
    constexpr size_t bankSize = 19227, indexAt = bankSize + 22, recordAt = bankSize + 26;
    struct Case
    {
        const char* name;
        int index;      // -2: left alone
        int fillRecord; // -1: left alone
    };
    const Case cases[] = {
        { "index 1000", 1000, -1 },
        { "index below zero", -1, -1 },
        { "record all ones", -2, 0xFF },
        { "record all zeros", -2, 0x00 },
        { "index 64, record all ones", 64, 0xFF },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        juce::MemoryBlock image (plugin);
        auto* bytes = static_cast<juce::uint8*> (image.getData());
        if (c.index != -2)
        {
            const auto v = (juce::uint32) c.index;
            bytes[indexAt] = (juce::uint8) (v >> 24);
            bytes[indexAt + 1] = (juce::uint8) (v >> 16);
            bytes[indexAt + 2] = (juce::uint8) (v >> 8);
            bytes[indexAt + 3] = (juce::uint8) v;
        }
        if (c.fillRecord >= 0)
            std::fill (bytes + recordAt, bytes + recordAt + 300, (juce::uint8) c.fillRecord);
        component->deleteAllTextElements();
        component->addTextElement (image.toBase64Encoding());
        juce::MemoryBlock session;
        juce::AudioProcessor::copyXmlToBinary (*xml, session);
        rig.instrument().clearReceived();
        auto track = HostScenario::preparedInstance (rig);
        if (track == nullptr)
            return;
        HostScenario::restore (*track, session);
        blocksOf (rig, { track.get() }, 100);
        rig.settle (track.get());
        juce::StringArray wrong;
        for (const auto& m : rig.instrument().receivedBytes())
        {
            if (! wellFormed (m))
                wrong.add ("a broken message " + InstrumentModel::hex (m));
            else if (HostScenario::isMakersProgram (m) && m[7] > 63)
                wrong.add ("a program past bank 63: " + InstrumentModel::hex (m));
        }
        if (const auto mode = heldGlobal (rig, "playing mode"); mode != "1" && mode != "2" && mode != "none")
            wrong.add ("the playing mode " + mode);
        if (const int current = track->getCurrentProgram(); current < 0 || current > 63)
            wrong.add ("the current program is " + juce::String (current));
        juce::MemoryBlock again;
        track->getStateInformation (again);
        auto second = HostScenario::preparedInstance (rig);
        if (second == nullptr)
            return;
        HostScenario::restore (*second, again);
        blocksOf (rig, { second.get() }, 50);
        juce::MemoryBlock third;
        second->getStateInformation (third);
        if (third != again)
            wrong.add ("its image, restored again, saves other bytes");
        second->releaseResources();
        second.reset();
        track->releaseResources();
        track.reset();
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; ").substring (0, 600));
    }
}

// -- 23. An instrument that never says who it is -------------------------------------------------

/** The instrument on the plug-in's ports never answers the identity request (another device on the
    port, or one switched off behind a live interface). A track (window open or closed) plays for
    six seconds of real time: the plug-in asks again now and then, but no more than a few times a
    second (the requests must not crowd the cable), and the host's notes still reach the port. */
void anInstrumentThatNeverSaysWhoItIs (HostedInstrument& rig)
{
    rig.instrument().answerIdentity = false;
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        const auto from = rig.instrument().receivedCount();
        const double started = juce::Time::getMillisecondCounterHiRes();
        int notes = 0;
        while (juce::Time::getMillisecondCounterHiRes() - started < 6000.0)
        {
            juce::MidiBuffer midi;
            const auto key = (juce::uint8) (40 + notes % 40);
            const Bytes on { 0x90, key, 100 }, off { 0x80, key, 0 };
            midi.addEvent (on.data(), 3, 0);
            midi.addEvent (off.data(), 3, 100);
            ++notes;
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (50);
            rig.advance (50.0);
        }
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        rig.settle (plugin.get());
        int requests = 0, strikes = 0;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
        {
            requests += all[i] == HostedInstrument::identityRequest() ? 1 : 0;
            strikes += all[i].size() == 3 && all[i][0] == 0x90 ? 1 : 0;
        }
        juce::StringArray wrong;
        if (requests > 5 * seconds)
            wrong.add (juce::String (requests) + " identity requests in " + juce::String (seconds, 1) + " s");
        if (strikes != notes)
            wrong.add (juce::String (strikes) + " of " + juce::String (notes) + " notes arrived");
        if (HostScenario::tracing())
            std::fprintf (stderr, "%s: %d identity requests in %.1f s\n", name.toRawUTF8(), requests, seconds);
        HostScenario::finish (plugin, editor);
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    rig.instrument().answerIdentity = true;
}

// -- 24. Two tracks at two sample rates on one output ----------------------------------------------

/** Two tracks on one output, prepared by two hosts' engines at 44.1 kHz (blocks of 441) and 96 kHz
    (blocks of 960), each 10 ms a block. In every block each strikes a key on its own channel at the
    block's start and releases it half a block later, and moves its channel's brightness row. Every
    strike and release arrives, in order, within 0.5 s of its block, and each channel ends on its
    track's last brightness. */
void twoTracksAtTwoRates (HostedInstrument& rig)
{
    auto a = rig.createInstance();
    auto b = rig.createInstance();
    check (a != nullptr && b != nullptr, "instances created: " + rig.error());
    if (a == nullptr || b == nullptr)
        return;
    rig.prepare (*a, 44100.0, 441);
    rig.prepare (*b, 96000.0, 960);
    blocksOf (rig, { a.get(), b.get() }, 20);
    HostedInstrument::passRealTime (2100);
    blocksOf (rig, { a.get(), b.get() }, 10);
    rig.settle (a.get());
    const auto from = rig.instrument().receivedCount();
    std::map<std::pair<int, int>, double> madeAt; // (status, key) -> block time
    for (int block = 0; block < 100; ++block)
    {
        const auto key = (juce::uint8) (30 + block % 60);
        for (int t = 0; t < 2; ++t)
        {
            auto& track = t == 0 ? *a : *b;
            const int samples = t == 0 ? 441 : 960;
            const auto on = (juce::uint8) (0x90 | t), off = (juce::uint8) (0x80 | t);
            const Bytes strike { on, key, 100 }, release { off, key, 0 };
            juce::MidiBuffer midi;
            midi.addEvent (strike.data(), 3, 0);
            midi.addEvent (release.data(), 3, samples / 2);
            madeAt[{ on, key }] = rig.now();
            madeAt[{ off, key }] = rig.now();
            setRow (track, rowOf (t, 74), block);
            rig.processBlock (track, midi, samples);
        }
        HostedInstrument::runMessages (1);
        rig.advance (10.0);
    }
    blocksOf (rig, { a.get(), b.get() }, 100);
    rig.settle (a.get());
    rig.settle (b.get());
    juce::StringArray wrong;
    std::map<std::pair<int, int>, std::pair<double, size_t>> arrived;
    const auto all = rig.instrument().received();
    for (size_t i = from; i < all.size(); ++i)
        if (const auto& m = all[i].bytes; m.size() == 3 && (m[0] & 0xE0) == 0x80 && (m[0] & 15) < 2)
            arrived[{ (int) m[0], (int) m[1] }] = { all[i].dueMs, i };
    int missing = 0, late = 0, reversed = 0;
    for (const auto& [what, at] : madeAt)
    {
        const auto found = arrived.find (what);
        if (found == arrived.end())
        {
            ++missing;
            continue;
        }
        late += found->second.first - at > 500.0 ? 1 : 0;
        if ((what.first & 0xF0) == 0x80)
            if (const auto strike = arrived.find ({ what.first | 0x10, what.second });
                strike != arrived.end() && strike->second.second > found->second.second)
                ++reversed;
    }
    if (missing > 0 || late > 0 || reversed > 0)
        wrong.add (juce::String (missing) + " strikes and releases missing, " + juce::String (late) + " late, " +
                   juce::String (reversed) + " releases before their strikes");
    for (int t = 0; t < 2; ++t)
        if (const auto v = heldValueOf (rig.model(), t, "cc 74"); v != "99")
            wrong.add ("channel " + juce::String (t + 1) + " cc 74 ends " + v);
    for (auto* track : { &a, &b })
    {
        (*track)->releaseResources();
        track->reset();
    }
    rig.settle();
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
}

const HostScenario::Registration savedWithinABurst ("attack21_a_session_saved_within_a_burst_reopens",
                                                    aSessionSavedWithinABurstReopens);
const HostScenario::Registration duplicated ("attack21_a_track_duplicated_while_answers_come_late",
                                             aTrackDuplicatedWhileAnswersComeLate);
const HostScenario::Registration panelEdits ("attack21_panel_parameter_edits_are_not_sent_back",
                                             [] (HostedInstrument& rig)
                                             { panelParameterEditsAreNotSentBack (rig, false); });
const HostScenario::Registration panelSteps ("attack21_panel_parameter_steps_are_not_sent_back",
                                             [] (HostedInstrument& rig)
                                             { panelParameterEditsAreNotSentBack (rig, true); });
const HostScenario::Registration panelEdges ("attack21_panel_choices_at_the_edges_of_the_banks",
                                             [] (HostedInstrument& rig)
                                             { panelChoicesAtTheEdgesOfTheBanks (rig, false); });
const HostScenario::Registration panelBeyond ("attack21_a_panel_choice_beyond_the_last_bank", [] (HostedInstrument& rig)
                                              { panelChoicesAtTheEdgesOfTheBanks (rig, true); });
const HostScenario::Registration outsideTheBlock ("attack21_the_hosts_events_outside_their_block",
                                                  theHostsEventsOutsideTheirBlock);
const HostScenario::Registration notANumber ("attack21_a_host_value_that_is_not_a_number", aHostValueThatIsNotANumber);
const HostScenario::Registration programEnds ("attack21_program_rows_at_their_ends", programRowsAtTheirEnds);
const HostScenario::Registration setupRows ("attack21_setup_rows_saved_and_reopened",
                                            [] (HostedInstrument& rig) { setupRowsSavedAndReopened (rig, false); });
const HostScenario::Registration multiProject ("attack21_a_multi_mode_project_reopened",
                                               [] (HostedInstrument& rig) { setupRowsSavedAndReopened (rig, true); });
const HostScenario::Registration brokenMidi ("attack21_broken_messages_in_the_hosts_midi", [] (HostedInstrument& rig)
                                             { brokenOrSystemMessagesInTheHostsMidi (rig, false); });
const HostScenario::Registration systemMidi ("attack21_system_messages_in_the_hosts_midi", [] (HostedInstrument& rig)
                                             { brokenOrSystemMessagesInTheHostsMidi (rig, true); });
const HostScenario::Registration nonsenseHead ("attack21_a_play_head_that_makes_no_sense", aPlayHeadThatMakesNoSense);
const HostScenario::Registration nonsenseRate ("attack21_a_rate_that_makes_no_sense", aRateThatMakesNoSense);
const HostScenario::Registration withAHistory ("attack21_sessions_reopened_in_a_track_with_a_history",
                                               sessionsReopenedInATrackWithAHistory);
const HostScenario::Registration makersInMidi ("attack21_the_makers_program_message_in_the_hosts_midi",
                                               theMakersProgramMessageInTheHostsMidi);
const HostScenario::Registration oddLatency ("attack21_a_latency_the_midi_window_never_offers",
                                             aLatencyTheMidiWindowNeverOffers);
const HostScenario::Registration oddSize ("attack21_an_editor_size_no_screen_has", anEditorSizeNoScreenHas);
const HostScenario::Registration outOfRange ("attack21_a_session_whose_rows_are_out_of_range",
                                             aSessionWithRowsOutOfRange);
const HostScenario::Registration sixTracks ("attack21_a_project_of_six_tracks_opened_on_one_output",
                                            aProjectOfSixTracksOpened);
const HostScenario::Registration longestLatency ("attack21_notes_and_values_with_the_longest_latency",
                                                 notesAndValuesWithTheLongestLatency);
const HostScenario::Registration answersLatency ("attack21_program_answers_with_the_longest_latency",
                                                 programAnswersWithTheLongestLatency);
const HostScenario::Registration removalLatency ("attack21_removal_with_the_longest_latency",
                                                 removalWithTheLongestLatency);
const HostScenario::Registration panelFlood ("attack21_the_panels_flood_while_the_window_turns",
                                             thePanelsFloodWhileTheWindowTurns);
const HostScenario::Registration oddArrangement ("attack21_a_session_whose_arrangement_makes_no_sense",
                                                 aSessionWhoseArrangementMakesNoSense);
const HostScenario::Registration noIdentity ("attack21_an_instrument_that_never_says_who_it_is",
                                             anInstrumentThatNeverSaysWhoItIs);
const HostScenario::Registration twoRates ("attack21_two_tracks_at_two_rates_on_one_output", twoTracksAtTwoRates);
} // namespace
