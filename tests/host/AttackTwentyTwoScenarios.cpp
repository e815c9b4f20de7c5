// Cases tried from outside through the built bundles, as a user meets them: the MIDI latency changed
// under waiting traffic by a host that prepares again at another rate (the user's latency is kept per
// rate), and two tracks with two latencies on one output; the instrument's answers to programs, early,
// late or never, behind the host's dumps, with the player choosing programs on the panel between (the
// host's own program again, in another bank, while arrangements wait); two parameters of every channel
// selected in turns with 14-bit data, steps and lone data beside notes and programs; presets browsed
// while the panel floods the input, with the sessions' own rows automated between the restores, and
// arrangements chosen in any order; the instrument's burst after a mode change that waited for its
// latency; tracks removed under a flood; and the project saved after all of it, reopened in a new track.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <chrono>
#include <iostream>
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
using HostScenario::setRow;
using HostScenario::skipped;
using HostScenario::traceChannel;

/** Writes the settings file under HOME as at a first start, the latency block written with the
    user's latency of each sample rate code (0: any rate not listed, 44100 among them; 1: 48000;
    ...) taken from byCode (codes past its end get 0). */
bool writeSettingsWithLatencies (std::initializer_list<int> byCode)
{
    auto fields = HostScenario::firstStartSettings();
    fields.set (6, "0");
    fields.set (7, "0");
    fields.set (10, "333");
    int code = 0;
    for (const int ms : byCode)
        fields.set (11 + code++, juce::String (ms));
    fields.set (17, "0");
    fields.set (18, "0");
    fields.set (47, "1"); // program changes automated, as at a first start
    return HostScenario::writeSettingsFile (fields);
}

/** A case's name for the instrument's answers to programs: after answerMs, or never. */
juce::String answersAfter (double answerMs)
{
    return answerMs < 0.0 ? juce::String ("never") : juce::String (answerMs, 0) + " ms";
}

/** A case's name for its track's window. */
const char* windowState (bool windowOpen)
{
    return windowOpen ? ", window open" : ", window closed";
}

/** One case on one track (window open or closed), the instrument answering programs after
    answerMs: the track is started past its restore window and settled; play runs the case on it
    (from: how many messages the instrument had received by then) and returns what went wrong.
    Then the track is taken down, the instrument answers programs no more, and the case fails with
    what went wrong. False when the instance cannot be made. */
bool oneTrackCase (HostedInstrument& rig, const juce::String& name, bool windowOpen, double answerMs,
                   const std::function<juce::StringArray (juce::AudioPluginInstance& plugin, size_t from)>& play)
{
    rig.instrument().answerProgramsAfter (answerMs);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
    if (plugin == nullptr)
        return false;
    rig.settle (plugin.get());
    const auto wrong = play (*plugin, rig.instrument().receivedCount());
    HostScenario::finish (plugin, editor);
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
    rig.settle();
    check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    return true;
}

/** A track plays count blocks and settles; then 2.1 s of real time pass, past the answer window a
    restore or an arrangement may have opened, and it plays 10 blocks more. */
void playPastTheAnswerWindow (HostedInstrument& rig, juce::AudioPluginInstance& plugin, int count)
{
    blocksOf (rig, { &plugin }, count);
    rig.settle (&plugin);
    HostedInstrument::passRealTime (2100);
    blocksOf (rig, { &plugin }, 10);
}

/** The programs the instrument is sent for its first channels (1 up to channels) while the tracks
    play 300 blocks more at rest: a line for each channel sent any. */
juce::StringArray programsSentAtRest (HostedInstrument& rig, std::initializer_list<juce::AudioPluginInstance*> tracks,
                                      int channels)
{
    juce::StringArray sent;
    const auto quietFrom = rig.instrument().receivedCount();
    blocksOf (rig, tracks, 300);
    for (int channel = 0; channel < channels; ++channel)
        if (const auto programs = programsSentTo (rig, channel, quietFrom); ! programs.isEmpty())
            sent.add ("at rest channel " + juce::String (channel + 1) + " was sent " + programs.joinIntoString (", "));
    return sent;
}

/** The host removes a track (who names it): a removal that takes longer than removalLimitMs is
    added to wrong. */
void removeInTime (std::unique_ptr<juce::AudioPluginInstance>& plugin,
                   std::unique_ptr<juce::AudioProcessorEditor>& editor, const juce::String& who,
                   juce::StringArray& wrong)
{
    if (const double took = HostScenario::timedRemoval (plugin, editor); took > HostScenario::removalLimitMs)
        wrong.add (who + "'s removal took " + juce::String (took, 0) + " ms");
}

/** A's window turns twice (opened when closed, closed when open), both tracks playing 5 blocks
    after each turn. */
void turnTheWindowTwice (HostedInstrument& rig, std::unique_ptr<juce::AudioPluginInstance>& a,
                         std::unique_ptr<juce::AudioProcessorEditor>& editorA, juce::AudioPluginInstance& b)
{
    for (int turn = 0; turn < 2; ++turn)
    {
        if (editorA != nullptr)
            HostedInstrument::closeEditor (*a, std::move (editorA));
        else
            editorA = HostedInstrument::openEditor (*a);
        blocksOf (rig, { a.get(), &b }, 5);
    }
}

// -- 1. The latency changed under waiting traffic -----------------------------------------------

/** The user's latency differs by rate (the MIDI window keeps one per rate): 48 kHz has from, 44.1
    kHz has to. A track (window open or closed) plays at 48 kHz, in every 10 ms block, channel 1's
    brightness set to a value of its own and a short note after it, and sets channel 2's program
    once; then the host prepares again at 44.1 kHz while what it played still waits for its time
    (a DAW switching its device), and plays on the same way, setting channel 2's program again.
    Channel 3's program is set in the last block before the prepare. Nothing ever waits for the
    cable (a fraction of it is used), so every note arrives and meets the brightness the host set
    before it (or, held back more than 150 ms past its time behind what the longer latency holds, a
    newer one, never an older one); the instrument ends on the host's last brightness and programs,
    and the rows show them. */
void theLatencyChangesWithTheRate (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int from, to;
        bool windowOpen;
    };
    const Case cases[] = {
        { "1000 ms to 0, window open", 1000, 0, true },
        { "1000 ms to 0, window closed", 1000, 0, false },
        { "0 to 1000 ms, window open", 0, 1000, true },
        { "1000 ms to 300 ms, window closed", 1000, 300, false },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        check (writeSettingsWithLatencies ({ c.to, c.from }), "the settings file written");
        const auto played = [&] (juce::AudioPluginInstance& plugin, size_t from)
        {
            const auto notesBefore = rig.model().notes().size();
            std::map<int, int> setBefore; // key -> brightness set before it
            std::map<int, double> dueAt;  // key -> its block's time plus the latency then
            int lastValue = -1;
            const auto playPhase = [&] (int phase, int samples, int program)
            {
                for (int block = 0; block < 40; ++block)
                {
                    lastValue = 10 + phase * 40 + block; // rising: a later value is a larger one
                    setRow (plugin, rowOf (0, 74), lastValue);
                    if (block == 5)
                        setRow (plugin, programNumberRow (1), program);
                    if (phase == 0 && block == 39)
                        setRow (plugin, programNumberRow (2), 55); // still waiting for its time at the prepare
                    juce::MidiBuffer midi;
                    const auto key = (juce::uint8) (20 + phase * 40 + block);
                    HostScenario::addShortNote (midi, 0, key, 100, 40, 300);
                    setBefore[key] = lastValue;
                    dueAt[key] = rig.now() + (phase == 0 ? c.from : c.to);
                    rig.processBlock (plugin, midi, samples);
                    HostedInstrument::runMessages (1);
                    rig.advance (10.0);
                }
            };
            playPhase (0, 480, 33);
            // The host switches its device: released, prepared again at the other rate, while what
            // it played still waits for its time.
            plugin.releaseResources();
            rig.prepare (plugin, 44100.0, 512);
            playPhase (1, 441, 44);
            blocksOf (rig, { &plugin }, 250);
            rig.settle (&plugin);

            juce::StringArray wrong;
            const auto model = rig.model();
            std::map<int, double> arrived;
            const auto all = rig.instrument().received();
            for (size_t i = from; i < all.size(); ++i)
                if (const auto& m = all[i].bytes; m.size() == 3 && m[0] == 0x90 && arrived.count (m[1]) == 0)
                    arrived[m[1]] = all[i].dueMs;
            // A note on time meets the value the host set before it; one the queue held back may meet
            // a newer one (the values gave way across it so that it catches up), never an older one.
            int met = 0, mismatched = 0, late = 0;
            juce::String first;
            const auto struck = [&setBefore] (int key) { return setBefore.count (key) > 0; };
            for (const auto& [key, value] : HostScenario::notesMeeting (model, notesBefore, 0, struck, "cc 74", "-1"))
            {
                ++met;
                const int got = value.getIntValue(), wanted = setBefore[key];
                const bool heldBack = arrived.count (key) > 0 && arrived[key] - dueAt[key] > 150.0;
                late += heldBack ? 1 : 0;
                if ((heldBack ? got < wanted : got != wanted) && mismatched++ == 0)
                    first = "key " + juce::String (key) + " met " + juce::String (got) + ", the host set " +
                            juce::String (wanted) + " before it, arriving " +
                            juce::String (arrived[key] - dueAt[key], 0) + " ms after its time";
            }
            if (HostScenario::tracing())
                std::cout << "   " << late << " notes held back more than 150 ms" << std::endl;
            if (met != (int) setBefore.size())
                wrong.add (juce::String (met) + " of " + juce::String ((int) setBefore.size()) + " notes arrived");
            if (mismatched > 0)
                wrong.add (juce::String (mismatched) + " notes met another brightness than the host set before them (" +
                           first + ")");
            if (const auto b = heldValueOf (model, 0, "cc 74"); b != juce::String (lastValue))
                wrong.add ("channel 1 cc 74 ends " + b + ", the host's last " + juce::String (lastValue));
            if (! plays (rig, 1, 44))
                wrong.add ("channel 2 plays " + rig.programsHeld()[1] + " (sent " +
                           programsSentTo (rig, 1, from).joinIntoString (", ") + "), the host's last 44");
            if (const int r = rowValue (plugin, programNumberRow (1)); r != 44)
                wrong.add ("channel 2's program row shows " + juce::String (r));
            if (! plays (rig, 2, 55) || rowValue (plugin, programNumberRow (2)) != 55)
                wrong.add ("channel 3 plays " + rig.programsHeld()[2] + ", its row shows " +
                           juce::String (rowValue (plugin, programNumberRow (2))) + ", the host's 55");
            if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
                wrong.add ("the instrument still holds " + held);
            traceChannel (rig, 0, from, name);
            return wrong;
        };
        if (! oneTrackCase (rig, name, c.windowOpen, 5.0, played))
            return;
    }
    writeSettingsWithLatencies ({ 0 });
}

// -- 2. Answers behind the host's dumps, the panel played between ------------------------------

/** The player's choices on the panel and the programs the instrument received, in the order the
    instrument met them: what each channel plays now (-1 where nothing chose a program). */
struct PanelLog
{
    struct Choice
    {
        int channel, number;
        size_t at; // how many messages the instrument had received when the player chose
    };
    std::vector<Choice> choices;

    void choose (HostedInstrument& rig, int channel, int number)
    {
        choices.push_back ({ channel, number, rig.instrument().receivedCount() });
        rig.instrument().chooseOnPanel (channel, 0, number);
    }

    int playing (HostedInstrument& rig, int channel, size_t from) const
    {
        int now = -1;
        size_t at = from;
        const auto all = rig.instrument().receivedBytes();
        auto nextChoice = choices.begin();
        for (size_t i = from; i <= all.size(); ++i)
        {
            for (; nextChoice != choices.end() && nextChoice->at <= i; ++nextChoice)
                if (nextChoice->at >= at && nextChoice->channel == channel)
                    now = nextChoice->number;
            if (i == all.size())
                break;
            const auto& m = all[i];
            if (HostScenario::isMakersProgram (m) && (m[6] & 15) == channel)
                now = m[8];
            else if (m.size() == 2 && m[0] == (juce::uint8) (0xC0 | channel))
                now = m[1];
        }
        return now;
    }

    /** The programs the instrument received for a channel after the player's first choice there
        of another program than hostsWaiting: nothing goes back for a choice, and what the host set
        before it and still waited gives way. (The host's waiting program chosen on the panel is
        taken as its answer, come early, and the host's program leaves: the instrument plays it
        either way.) */
    juce::StringArray sentAfterChoices (HostedInstrument& rig, int channel, int hostsWaiting) const
    {
        for (const auto& c : choices)
            if (c.channel == channel && c.number != hostsWaiting)
                return programsSentTo (rig, channel, c.at);
        return {};
    }
};

/** The instrument answers each program it is sent after 5 ms, after 1.2 s, or never. A track
    (window open or closed) sends about 1.5 s of system exclusive dumps and then sets channels 1-3's
    programs (10, 11, 12), which wait behind them. While they wait the player chooses on the panel:
    channel 1's waiting program itself, another one, or another one and channel 2's waiting program
    and a program of channel 4, which the host never set. Once the host's programs have left (their
    answers still owed after 1.2 s), the player chooses channel 3's program 70. The answers are no
    choices and nothing goes back to the instrument for a choice: after the player's first choice on
    a channel of another program than the host's waiting one the instrument is sent no program for
    it, and every channel's row shows what the instrument plays. */
void answersBehindDumpsAndPanelChoices (HostedInstrument& rig)
{
    struct Variant
    {
        const char* name;
        std::vector<std::pair<int, int>> whileWaiting; // (channel, program) chosen on the panel
    };
    const Variant variants[] = {
        { "the waiting program chosen", { { 0, 10 } } },
        { "another program chosen", { { 0, 50 } } },
        { "another, a waiting one and an untouched channel's", { { 0, 50 }, { 1, 11 }, { 3, 60 } } },
    };
    int index = 0;
    for (const double answerMs : { 5.0, 1200.0, SimulatedT4816::neverAnswers })
        for (const auto& v : variants)
        {
            const bool windowOpen = (index++ % 2) == 0;
            const juce::String name =
                juce::String ("answers ") + answersAfter (answerMs) + ", " + v.name + windowState (windowOpen);
            if (skipped (name))
                continue;
            const auto played = [&] (juce::AudioPluginInstance& plugin, size_t from)
            {
                rig.processBlock (plugin, HostScenario::dumpsFor (1500.0));
                blocksOf (rig, { &plugin }, 2);
                setRow (plugin, programNumberRow (0), 10);
                setRow (plugin, programNumberRow (1), 11);
                setRow (plugin, programNumberRow (2), 12);
                blocksOf (rig, { &plugin }, 30);
                PanelLog panel;
                for (const auto& [channel, number] : v.whileWaiting)
                {
                    panel.choose (rig, channel, number);
                    blocksOf (rig, { &plugin }, 3);
                }
                blocksOf (rig, { &plugin }, 170);
                // The host's programs have left; with the late answers theirs are still owed.
                panel.choose (rig, 2, 70);
                blocksOf (rig, { &plugin }, 300);
                rig.settle (&plugin);

                juce::StringArray wrong;
                for (int channel = 0; channel < 4; ++channel)
                {
                    const auto back = panel.sentAfterChoices (rig, channel, channel < 3 ? 10 + channel : -1);
                    if (! back.isEmpty())
                        wrong.add ("after the player's choice channel " + juce::String (channel + 1) + " was sent " +
                                   back.joinIntoString (", "));
                    const int playing = panel.playing (rig, channel, from);
                    if (playing < 0)
                        continue;
                    if (const int r = rowValue (plugin, programNumberRow (channel)); r != playing)
                        wrong.add ("channel " + juce::String (channel + 1) + " plays " + juce::String (playing) +
                                   ", its row shows " + juce::String (r) + " (sent " +
                                   programsSentTo (rig, channel, from).joinIntoString (", ") + ")");
                }
                for (int channel = 0; channel < 3; ++channel)
                    traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1));
                return wrong;
            };
            if (! oneTrackCase (rig, name, windowOpen, answerMs, played))
                return;
        }
}

// -- 3. NRPNs and RPNs in turns, with steps, lone data, notes and programs ----------------------

/** The latency 0 or 500 ms; one track (window open or closed). In every 10 ms block for 3 s, on
    channels 1-8 the host selects in turns two NRPNs and two RPNs of the channel (each turn changes
    the numbers of the pair it selects) and sets 14-bit data (6 and 38) with them; now and then, on
    channels 1 and 2, a block steps the parameter selected (96) instead. On channels 11-13, whose
    numbers it never sets, it sets data entry 6 and 38 alone. Channel 10 plays a short note every 6th
    block, channel 9's program row moves every 40th, and channel 1's program is set once. Much more
    than the cable carries: groups give way. Every note arrives within 0.5 s of its time (the
    latency after its block); the last message comes within 1.5 s of the host's last block and its
    latency (the queue stays short); every data entry lands on a parameter the host set that value
    for; each parameter ends on the host's last value with the steps after it; channels 9 and 1
    play their last programs. Across a prepare (acrossAPrepare), the host prepares again half way at a
    rate with another latency (a DAW switching its device while the traffic waits; an LV2 host makes
    a new instance). */
void nrpnsAndRpnsInTurnsWithStepsAndLoneData (HostedInstrument& rig, bool acrossAPrepare)
{
    struct Case
    {
        const char* name;
        int latency;
        bool windowOpen;
        int latencyAfterPrepare = -1; // >= 0: half way the host prepares again at 44.1 kHz, which has this
    };
    const Case cases[] = {
        { "latency 0, window open", 0, true },
        { "latency 500 ms, window closed", 500, false },
        { "latency 1000 ms, then a prepare at 44.1 kHz with none, window closed", 1000, false, 0 },
        { "latency 0, then a prepare at 44.1 kHz with 800 ms, window open", 0, true, 800 },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if ((c.latencyAfterPrepare >= 0) != acrossAPrepare || skipped (name))
            continue;
        check (writeSettingsWithLatencies ({ juce::jmax (0, c.latencyAfterPrepare), c.latency }),
               "the settings file written");
        // The instrument answers no programs in this scenario, as at its start.
        const auto played = [&] (juce::AudioPluginInstance& plugin, size_t from)
        {
            int latency = c.latency, samples = 512;

            // The host's own account: each parameter's 14-bit value, and which parameters each data
            // value was set for.
            std::map<std::string, std::pair<int, int>> expected[16];
            std::map<int, std::set<std::string>> setFor[16][2]; // [channel][6 or 38] value -> parameters
            std::string selected[16];
            std::map<int, double> noteDue;
            int steps[16] {}, turns[16][2] {}, lastProgram8 = -1;
            double lastBlockMs = 0.0;
            constexpr int blocks = 300;
            for (int block = 0; block < blocks; ++block)
            {
                if (block == blocks / 2 && c.latencyAfterPrepare >= 0)
                {
                    // The host switches its device while the traffic waits.
                    plugin.releaseResources();
                    rig.prepare (plugin, 44100.0, 512);
                    latency = c.latencyAfterPrepare;
                    samples = 441;
                }
                for (int channel = 0; channel < 8; ++channel)
                {
                    if (channel < 2 && block % 10 == 7 && ! selected[channel].empty())
                    {
                        setRow (plugin, rowOf (channel, 96), 1 + steps[channel]++ % 2);
                        auto& value = expected[channel][selected[channel]];
                        value.first = juce::jmin (127, value.first + 1);
                        continue;
                    }
                    const bool nrpn = block % 2 == 0;
                    const int variant = turns[channel][nrpn ? 0 : 1]++ % 2; // each turn changes the numbers
                    if (nrpn)
                    {
                        setRow (plugin, rowOf (channel, 99), 1);
                        setRow (plugin, rowOf (channel, 98), channel + 1 + 20 * variant);
                        selected[channel] = "nrpn 1/" + std::to_string (channel + 1 + 20 * variant);
                    }
                    else
                    {
                        setRow (plugin, rowOf (channel, 101), 0);
                        setRow (plugin, rowOf (channel, 100), 1 + variant);
                        selected[channel] = "rpn 0/" + std::to_string (1 + variant);
                    }
                    const int msb = (block * 5 + channel * 3 + 1) % 128, lsb = (block * 11 + channel * 7 + 2) % 128;
                    setRow (plugin, rowOf (channel, 6), msb);
                    setRow (plugin, rowOf (channel, 38), lsb);
                    expected[channel][selected[channel]] = { msb, lsb };
                    setFor[channel][0][msb].insert (selected[channel]);
                    setFor[channel][1][lsb].insert (selected[channel]);
                }
                for (int channel = 10; channel < 13; ++channel)
                {
                    const int msb = (block * 3 + channel + 1) % 128, lsb = (block * 7 + channel) % 128;
                    setRow (plugin, rowOf (channel, 6), msb);
                    setRow (plugin, rowOf (channel, 38), lsb);
                    expected[channel]["unselected"] = { msb, lsb };
                }
                if (block % 40 == 3)
                    setRow (plugin, programNumberRow (8), lastProgram8 = 20 + block / 40);
                if (block == 150)
                    setRow (plugin, programNumberRow (0), 77);
                juce::MidiBuffer midi;
                if (block % 6 == 0)
                {
                    const auto key = (juce::uint8) (30 + block / 6);
                    HostScenario::addShortNote (midi, 9, key, 100, 20, 400);
                    noteDue[key] = rig.now() + latency;
                }
                lastBlockMs = rig.now();
                rig.processBlock (plugin, midi, samples);
                HostedInstrument::runMessages (1);
                rig.advance (10.0);
            }
            blocksOf (rig, { &plugin }, 300);
            rig.settle (&plugin);

            juce::StringArray wrong;
            const auto all = rig.instrument().received();
            int arrived = 0, late = 0, strays = 0;
            double latest = 0.0, lastMs = 0.0;
            juce::String firstStray;
            int nrpn[16][2], rpn[16][2];
            bool rpnSelected[16] {}, anySelected[16] {};
            for (int channel = 0; channel < 16; ++channel)
                nrpn[channel][0] = nrpn[channel][1] = rpn[channel][0] = rpn[channel][1] = -1;
            for (size_t i = 0; i < all.size(); ++i)
            {
                const auto& m = all[i].bytes;
                if (i >= from && ! m.empty() && m[0] != 0xF8)
                    lastMs = juce::jmax (lastMs, all[i].dueMs);
                if (m.size() != 3)
                    continue;
                const int channel = m[0] & 15;
                if (i >= from && m[0] == 0x99 && m[2] != 0 && noteDue.count (m[1]) > 0)
                {
                    ++arrived;
                    latest = juce::jmax (latest, all[i].dueMs - noteDue[m[1]]);
                    late += all[i].dueMs - noteDue[m[1]] >
                                    500.0 + juce::jmax (0, c.latency - juce::jmax (0, c.latencyAfterPrepare))
                                ? 1
                                : 0;
                }
                if ((m[0] & 0xF0) != 0xB0)
                    continue;
                if (m[1] == 99 || m[1] == 98)
                {
                    nrpn[channel][m[1] == 99 ? 0 : 1] = m[2];
                    rpnSelected[channel] = false;
                    anySelected[channel] = true;
                }
                else if (m[1] == 101 || m[1] == 100)
                {
                    rpn[channel][m[1] == 101 ? 0 : 1] = m[2];
                    rpnSelected[channel] = true;
                    anySelected[channel] = true;
                }
                else if ((m[1] == 6 || m[1] == 38) && i >= from && channel < 8)
                {
                    const std::string on =
                        ! anySelected[channel] ? std::string ("unselected")
                        : rpnSelected[channel]
                            ? "rpn " + std::to_string (rpn[channel][0]) + "/" + std::to_string (rpn[channel][1])
                            : "nrpn " + std::to_string (nrpn[channel][0]) + "/" + std::to_string (nrpn[channel][1]);
                    const auto& wanted = setFor[channel][m[1] == 6 ? 0 : 1];
                    const auto found = wanted.find (m[2]);
                    if (found == wanted.end() || found->second.count (on) == 0)
                        if (strays++ == 0)
                            firstStray = "channel " + juce::String (channel + 1) + "'s data entry " +
                                         juce::String (m[1]) + " = " + juce::String (m[2]) + " landed on " +
                                         juce::String (on);
                }
            }
            if (arrived != (int) noteDue.size())
                wrong.add (juce::String (arrived) + " of " + juce::String ((int) noteDue.size()) + " notes arrived");
            // (After a prepare that shortens the latency, what the host plays waits behind what the
            // longer one still holds: everything leaves in order.)
            const int allowedLate = 500 + juce::jmax (0, c.latency - juce::jmax (0, c.latencyAfterPrepare));
            if (late > 0)
                wrong.add (juce::String (late) + " notes more than " + juce::String (allowedLate) +
                           " ms after their time, the latest " + juce::String (latest, 0) + " ms");
            if (lastMs - (lastBlockMs + latency) > 1500.0)
                wrong.add ("the last message came " + juce::String (lastMs - lastBlockMs - latency, 0) +
                           " ms after the host's last block and its latency");
            if (strays > 0)
                wrong.add (juce::String (strays) +
                           " data entries landed on another parameter than the host set them for (" + firstStray + ")");
            const auto model = rig.model();
            int off = 0;
            juce::String firstOff;
            for (int channel = 0; channel < 16; ++channel)
                for (const auto& [parameter, value] : expected[channel])
                {
                    const auto got = heldValueOf (model, channel, parameter + " msb") + "/" +
                                     heldValueOf (model, channel, parameter + " lsb");
                    if (got != juce::String (value.first) + "/" + juce::String (value.second) && off++ == 0)
                        firstOff = "channel " + juce::String (channel + 1) + " " + juce::String (parameter) +
                                   " holds " + got + ", the host's " + juce::String (value.first) + "/" +
                                   juce::String (value.second);
                }
            if (off > 0)
                wrong.add (juce::String (off) + " parameters end off the host's last value (" + firstOff + ")");
            if (! plays (rig, 8, lastProgram8))
                wrong.add ("channel 9 plays " + rig.programsHeld()[8] + ", the host's last " +
                           juce::String (lastProgram8));
            if (! plays (rig, 0, 77))
                wrong.add ("channel 1 plays " + rig.programsHeld()[0] + ", the host's 77");
            if (HostScenario::tracing())
                std::cout << "   " << name << ": notes at most " << latest << " ms after their time" << std::endl;
            traceChannel (rig, 0, from, name + ", channel 1");
            return wrong;
        };
        if (! oneTrackCase (rig, name, c.windowOpen, SimulatedT4816::neverAnswers, played))
            return;
    }
    writeSettingsWithLatencies ({ 0 });
}

// -- 4. Presets browsed while the panel floods, the track removed under the flood ---------------

/** Tracks A and B on one output (B's window open). The instrument answers programs after 1.2 s and
    its panel floods the plug-ins' input (programs with their banks, controllers, notes, NRPN halves
    and data, its own system exclusive, clock). Meanwhile the host browses A's presets: 30 restores
    of five sessions, 1-20 ms apart, from a worker thread (fromWorker) or from the message thread
    between blocks, while A's
    host automates channel 16's modulation every block. The flood stops with the last restore. The
    instrument ends on the last session (programs and brightness) and A's rows show its programs;
    once at rest nothing goes to the instrument for channels 1-4 for three seconds. Then the flood
    starts again, A's window (open or closed) turns twice and A is removed under it, quickly; a row
    B sets then reaches the instrument, and B's removal is quick too. */
void presetsBrowsedUnderThePanelsFloodThenRemoved (HostedInstrument& rig, bool fromWorker)
{
    using F = HostScenario::FloodMessage;
    const auto sessions = HostScenario::sessionsByRows (rig, 5);
    if (sessions.size() != 5)
        return;
    struct Case
    {
        const char* name;
        bool fromWorker, windowOpen;
    };
    const Case cases[] = {
        { "from a worker, A's window open", true, true },
        { "from a worker, A's window closed", true, false },
        { "from the message thread, A's window open", false, true },
        { "from the message thread, A's window closed", false, false },
    };
    const std::vector<F> mix { F::program,    F::bankLsb,   F::controller,      F::noteOn, F::noteOff, F::nrpnLsb,
                               F::nrpnMsbOne, F::dataEntry, F::instrumentSysex, F::clock,  F::pressure };
    int seed = 2200;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (c.fromWorker != fromWorker || skipped (name))
            continue;
        rig.instrument().answerProgramsAfter (1200.0);
        std::unique_ptr<juce::AudioProcessorEditor> editorB, editorA;
        auto b = HostScenario::startPastRestoreWindow (rig, editorB, true);
        auto a = HostScenario::startPastRestoreWindow (rig, editorA, c.windowOpen);
        if (a == nullptr || b == nullptr)
            return;
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        constexpr int restores = 30;
        std::atomic<int> done { 0 }, last { -1 };
        auto flood = std::make_unique<HostScenario::InstrumentFlood> (rig, ++seed, mix);
        const auto restoreOne = [&] (juce::Random& r, int n)
        {
            const int which = n == restores - 1 ? 3 : r.nextInt (5);
            HostScenario::restore (*a, sessions[(size_t) which]);
            last = which;
            done = n + 1;
        };
        std::thread browser;
        if (c.fromWorker)
            browser = std::thread (
                [&, seed]
                {
                    juce::Random r (seed);
                    for (int n = 0; n < restores; ++n)
                    {
                        restoreOne (r, n);
                        std::this_thread::sleep_for (std::chrono::milliseconds (1 + r.nextInt (20)));
                    }
                });
        juce::Random r (seed);
        int block = 0, nextRestoreBlock = 0;
        while (done.load() < restores)
        {
            if (! c.fromWorker && block >= nextRestoreBlock)
            {
                restoreOne (r, done.load());
                nextRestoreBlock = block + 1 + r.nextInt (8); // 2.7-21 ms of clock apart
            }
            setRow (*a, rowOf (15, 1), block % 128);
            rig.processBlock (*a, {}, 128);
            rig.processBlock (*b, {}, 128);
            HostedInstrument::runMessages (1);
            rig.advance (128.0 / 48.0);
            ++block;
        }
        if (browser.joinable())
            browser.join();
        flood->stop();
        flood.reset();
        blocksOf (rig, { a.get(), b.get() }, 300);
        rig.settle (a.get());
        auto wrong = notOnSession (rig, a.get(), last.load());
        wrong.addArray (programsSentAtRest (rig, { a.get(), b.get() }, 4));
        if (const auto again = notOnSession (rig, a.get(), last.load()); ! again.isEmpty() && wrong.isEmpty())
            wrong.add ("three seconds later: " + again.joinIntoString ("; "));
        traceChannel (rig, 0, from, name);

        // A removed under the flood, its window turning first.
        flood = std::make_unique<HostScenario::InstrumentFlood> (rig, ++seed, mix);
        turnTheWindowTwice (rig, a, editorA, *b);
        removeInTime (a, editorA, "A", wrong);
        blocksOf (rig, { b.get() }, 20);
        const auto bFrom = rig.instrument().receivedCount();
        setRow (*b, rowOf (5, 71), 99);
        blocksOf (rig, { b.get() }, 50);
        flood->stop();
        flood.reset();
        rig.settle (b.get());
        bool arrived = false;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = bFrom; i < all.size(); ++i)
            arrived = arrived || all[i] == Bytes { 0xB5, 71, 99 };
        if (! arrived)
            wrong.add ("B's row set after A's removal did not reach the instrument");
        removeInTime (b, editorB, "B", wrong);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 5. The project saved after all of it, reopened in a new track ------------------------------

/** The user's latency 500 ms at 48 kHz, 0 at 44.1 kHz; the instrument answers programs after 1.2 s.
    Track A (window open or closed) plays while the host chooses arrangements in an order of its
    own, sets channels 5-6's programs, channel 1's brightness, channel 3's NRPN 2/5 with 14-bit data
    and a step, and channel 2's pan; then (past the instrument's answers) the player chooses program
    55 on channel 7 and turns channel 8's controller 71 to 33 on the panel. The host saves the
    project. A new track B (at 44.1 kHz, its own rows and programs set first) opens it: every one of
    B's 2314 rows holds what A's held, the host's current arrangement is A's (VST3), and the instrument
    ends on A's programs and values (channels 1-8's programs, the brightness, the pan, the NRPN, the
    panel's controller). */
void aProjectSavedAfterEverythingReopensExactly (HostedInstrument& rig)
{
    for (const bool windowOpen : { false, true })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        check (writeSettingsWithLatencies ({ 0, 500 }), "the settings file written");
        rig.instrument().answerProgramsAfter (1200.0);
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA, windowOpen);
        if (a == nullptr)
            return;
        rig.settle (a.get());
        juce::Random r (windowOpen ? 2251 : 2252);
        for (int choice = 0; choice < 6; ++choice)
        {
            a->setCurrentProgram (r.nextInt (juce::jmax (1, a->getNumPrograms())));
            blocksOf (rig, { a.get() }, 3 + r.nextInt (20));
        }
        setRow (*a, programNumberRow (4), 41);
        setRow (*a, programNumberRow (5), 42);
        setRow (*a, rowOf (0, 74), 87);
        setRow (*a, rowOf (2, 99), 2);
        setRow (*a, rowOf (2, 98), 5);
        setRow (*a, rowOf (2, 6), 64);
        setRow (*a, rowOf (2, 38), 9);
        blocksOf (rig, { a.get() }, 5);
        setRow (*a, rowOf (2, 96), 1);
        setRow (*a, rowOf (1, 10), 23);
        playPastTheAnswerWindow (rig, *a, 300);
        rig.instrument().chooseOnPanel (6, 0, 55);
        rig.instrument().inject (Bytes { 0xB7, 71, 33 });
        blocksOf (rig, { a.get() }, 100);
        rig.settle (a.get());

        juce::StringArray wrong;
        if (const int r7 = rowValue (*a, programNumberRow (6)); r7 != 55)
            wrong.add ("A's channel 7 program row shows " + juce::String (r7) + " after the player chose 55");
        juce::Array<int> all;
        for (int row = 0; row < 2314; ++row)
            all.add (row);
        const auto rowsA = HostedInstrument::readRows (*a, all);
        const int programA = a->getCurrentProgram();
        juce::MemoryBlock project;
        a->getStateInformation (project);
        const auto modelA = rig.model();
        const auto programsA = rig.programsHeld();
        HostScenario::finish (a, editorA);
        rig.settle();

        // The new track has a history of its own before the project opens in it.
        auto b = rig.createInstance();
        check (b != nullptr, "instance created: " + rig.error());
        if (b == nullptr)
            return;
        rig.prepare (*b, 44100.0, 512);
        if (windowOpen)
            editorB = HostedInstrument::openEditor (*b);
        blocksOf (rig, { b.get() }, 20);
        for (int channel = 0; channel < 8; ++channel)
            setRow (*b, programNumberRow (channel), 100 + channel);
        setRow (*b, rowOf (0, 74), 3);
        setRow (*b, rowOf (7, 71), 4);
        playPastTheAnswerWindow (rig, *b, 100);
        const auto from = rig.instrument().receivedCount();
        HostScenario::restore (*b, project);
        blocksOf (rig, { b.get() }, 300);
        rig.settle (b.get());

        if (const auto d = HostedInstrument::differing (HostedInstrument::readRows (*b, all), rowsA, all);
            d.isNotEmpty())
            wrong.add ("B's rows differ from A's: " + d);
        // (JUCE's LV2 hosting keeps the index of the preset it applied last itself.)
        if (rig.format() == "VST3" && b->getCurrentProgram() != programA)
            wrong.add ("B's current arrangement is " + juce::String (b->getCurrentProgram()) + ", A's " +
                       juce::String (programA));
        const auto programsB = rig.programsHeld();
        for (int channel = 0; channel < 8; ++channel)
            if (programsB[channel] != programsA[channel] && ! (channel == 6 && plays (rig, 6, 55)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + programsB[channel] + ", A's " +
                           programsA[channel]);
        if (! plays (rig, 6, 55))
            wrong.add ("channel 7 plays " + programsB[6] + ", the player's 55 that A's row showed");
        const auto modelB = rig.model();
        for (const auto& [channel, key] : std::vector<std::pair<int, std::string>> {
                 { 0, "cc 74" }, { 1, "pan" }, { 2, "nrpn 2/5 msb" }, { 2, "nrpn 2/5 lsb" } })
            if (heldValueOf (modelB, channel, key) != heldValueOf (modelA, channel, key))
                wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " is " +
                           heldValueOf (modelB, channel, key) + ", with A " + heldValueOf (modelA, channel, key));
        if (const auto v = heldValueOf (modelB, 7, "cc 71"); v != "33")
            wrong.add ("channel 8 cc 71 is " + v + ", the panel's 33 that A's row held");
        for (int channel = 0; channel < 8; ++channel)
            traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1) + " as B opens");
        HostScenario::finish (b, editorB);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    writeSettingsWithLatencies ({ 0 });
}

// -- 6. Two tracks with two latencies on one output -----------------------------------------------

/** Two tracks on one output whose rates have two latencies (A at 48 kHz with from, B at 44.1 kHz
    with to). In every 10 ms block each strikes a short note on its own channel (A channel 2, B
    channel 3) after moving that channel's controller 71, and in turns they move channel 1's
    brightness and, every 20th block, channel 1's program row (each its own row of the same
    instrument channel). Every note arrives and meets the value its track set before it (or, held
    back more than 150 ms past its time, a newer one, never an older one); channel 1 ends on the
    brightness and program set last; nothing is left sounding. */
void twoTracksWithTwoLatencies (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int latencyA, latencyB;
    };
    const Case cases[] = { { "A 1000 ms, B 0", 1000, 0 }, { "A 0, B 700 ms", 0, 700 } };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        check (writeSettingsWithLatencies ({ c.latencyB, c.latencyA }), "the settings file written");
        rig.instrument().answerProgramsAfter (5.0);
        std::unique_ptr<juce::AudioProcessorEditor> editorA;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA, true);
        auto b = rig.createInstance();
        check (b != nullptr, "instance created: " + rig.error());
        if (a == nullptr || b == nullptr)
            return;
        rig.prepare (*b, 44100.0, 512);
        blocksOf (rig, { a.get() }, 1);
        rig.processBlock (*b, {}, 441);
        HostedInstrument::passRealTime (2100);
        rig.settle (a.get());
        const auto notesBefore = rig.model().notes().size();
        const auto from = rig.instrument().receivedCount();
        std::map<int, int> setBefore[16];
        std::map<int, double> dueAt[16];
        int lastBrightness = -1, lastProgram = -1;
        for (int block = 0; block < 80; ++block)
        {
            for (const bool isA : { true, false })
            {
                auto& track = isA ? *a : *b;
                const int channel = isA ? 1 : 2;
                const int value = 10 + block;
                setRow (track, rowOf (channel, 71), value);
                if ((block % 2 == 0) == isA)
                    setRow (track, rowOf (0, 74), lastBrightness = 20 + block);
                if (block % 20 == (isA ? 3 : 13))
                    setRow (track, programNumberRow (0), lastProgram = 30 + block);
                juce::MidiBuffer midi;
                const auto key = (juce::uint8) (30 + block);
                HostScenario::addShortNote (midi, channel, key, 100, 30, 300);
                setBefore[channel][key] = value;
                dueAt[channel][key] = rig.now() + (isA ? c.latencyA : c.latencyB);
                rig.processBlock (track, midi, isA ? 480 : 441);
            }
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        for (int block = 0; block < 250; ++block)
        {
            rig.processBlock (*a, {}, 480);
            rig.processBlock (*b, {}, 441);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        rig.settle (a.get());

        juce::StringArray wrong;
        std::map<int, double> arrived[16];
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i].bytes; m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0)
                if (arrived[m[0] & 15].count (m[1]) == 0)
                    arrived[m[0] & 15][m[1]] = all[i].dueMs;
        const auto model = rig.model();
        int met = 0, mismatched = 0;
        double latest = 0.0;
        juce::String first;
        for (size_t i = notesBefore; i < model.notes().size(); ++i)
        {
            const auto& n = model.notes()[i];
            if (n.channel < 1 || n.channel > 2 || setBefore[n.channel].count (n.key) == 0)
                continue;
            ++met;
            const int wanted = setBefore[n.channel][n.key];
            const auto it = n.met.find ("cc 71");
            const int got = it == n.met.end() ? -1 : juce::String (it->second).getIntValue();
            const double lateBy = arrived[n.channel][n.key] - dueAt[n.channel][n.key];
            latest = juce::jmax (latest, lateBy);
            if ((lateBy > 150.0 ? got < wanted : got != wanted) && mismatched++ == 0)
                first = "channel " + juce::String (n.channel + 1) + " key " + juce::String (n.key) + " met " +
                        juce::String (got) + ", its track set " + juce::String (wanted) + " before it, arriving " +
                        juce::String (lateBy, 0) + " ms after its time";
        }
        if (met != 160)
            wrong.add (juce::String (met) + " of 160 notes arrived");
        if (mismatched > 0)
            wrong.add (juce::String (mismatched) + " notes met another value than their track set before them (" +
                       first + ")");
        if (const auto v = heldValueOf (model, 0, "cc 74"); v != juce::String (lastBrightness))
            wrong.add ("channel 1 cc 74 ends " + v + ", set last " + juce::String (lastBrightness));
        if (! plays (rig, 0, lastProgram))
            wrong.add ("channel 1 plays " + rig.programsHeld()[0] + ", set last " + juce::String (lastProgram) +
                       " (sent " + programsSentTo (rig, 0, from).joinIntoString (", ") + ")");
        if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        if (HostScenario::tracing())
            std::cout << "   " << name << ": notes at most " << latest << " ms after their time" << std::endl;
        traceChannel (rig, 0, from, name + ", channel 1");
        b->releaseResources();
        b.reset();
        HostScenario::finish (a, editorA);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    writeSettingsWithLatencies ({ 0 });
}

// -- 7. The host's program chosen again on the panel after another choice ---------------------

/** The instrument answers programs after 5 ms, after 1.2 s, or never. A track (window open or
    closed) sets channel 1's program to 10, which leaves at once. Then, case by case: 300 ms later the
    player chooses 30 on the panel, and 300 ms after that 10 again (before the late answer comes, or
    where none comes); or the host sends 1.5 s of system exclusive and sets 20, which waits behind
    it, and 400 ms later the player chooses 10 again. The player's last choice is what the
    instrument plays: the row shows it in the end, nothing goes back to the instrument for a choice,
    and the host's 20, set before the player's choice and still waiting, gives way to it. */
void theHostsProgramChosenAgainAfterAnotherChoice (HostedInstrument& rig)
{
    for (const bool behindDumps : { false, true })
        for (const double answerMs : { 5.0, 1200.0, SimulatedT4816::neverAnswers })
            for (const bool windowOpen : { true, false })
            {
                const juce::String name =
                    juce::String (behindDumps ? "the host's next program waits, " : "another choice between, ") +
                    "answers " + answersAfter (answerMs) + windowState (windowOpen);
                if (skipped (name))
                    continue;
                const auto played = [&] (juce::AudioPluginInstance& plugin, size_t from)
                {
                    setRow (plugin, programNumberRow (0), 10);
                    blocksOf (rig, { &plugin }, 10);
                    PanelLog panel;
                    if (behindDumps)
                    {
                        rig.processBlock (plugin, HostScenario::dumpsFor (1500.0));
                        blocksOf (rig, { &plugin }, 2);
                        setRow (plugin, programNumberRow (0), 20);
                        blocksOf (rig, { &plugin }, 40);
                    }
                    else
                    {
                        blocksOf (rig, { &plugin }, 20);
                        panel.choose (rig, 0, 30);
                        blocksOf (rig, { &plugin }, 30);
                    }
                    panel.choose (rig, 0, 10);
                    blocksOf (rig, { &plugin }, 400);
                    rig.settle (&plugin);
                    juce::StringArray wrong;
                    if (const auto back = programsSentTo (rig, 0, panel.choices.front().at); ! back.isEmpty())
                        wrong.add ("after the player's choices channel 1 was sent " + back.joinIntoString (", "));
                    const int playing = panel.playing (rig, 0, from);
                    if (const int r = rowValue (plugin, programNumberRow (0)); r != playing)
                        wrong.add ("the instrument plays " + juce::String (playing) + ", the row shows " +
                                   juce::String (r));
                    traceChannel (rig, 0, from, name);
                    return wrong;
                };
                if (! oneTrackCase (rig, name, windowOpen, answerMs, played))
                    return;
            }
}

// -- 8. Arrangements in any order with a latency and late answers ------------------------------

/** The user's latency 500 ms; the instrument answers programs after 1.2 s; one track (window open
    or closed). What arrangement 7 alone leaves (chosen after arrangement 1 and played to rest) is
    taken first: the programs the instrument plays and the host's arrangement rows. Then, from
    arrangement 1 again, the host chooses 24 arrangements in an order of its own 1-20 ms of clock
    apart, a session restored among them, ending on arrangement 7 (its notes going on, channel 16's
    modulation automated). The instrument ends on what arrangement 7 alone left, the rows show it,
    and nothing goes to the instrument once at rest. */
void arrangementsInAnyOrderWithALatency (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsOfArrangements (rig, { 3, 11 });
    if (sessions.size() != 2)
        return;
    for (const bool windowOpen : { false, true })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        check (writeSettingsWithLatencies ({ 500, 500 }), "the settings file written");
        rig.instrument().answerProgramsAfter (1200.0);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        const auto choose = [&] (int arrangement)
        {
            plugin->setCurrentProgram (arrangement);
            playPastTheAnswerWindow (rig, *plugin, 300);
        };
        constexpr int last = 7;
        choose (1);
        choose (last);
        const auto rowsAlone = HostedInstrument::readRows (*plugin, HostedInstrument::arrangementRows());
        const auto programsAlone = rig.programsHeld();
        choose (1);
        check (rig.programsHeld() != programsAlone, name + ": arrangements 1 and 7 differ in their programs");
        const auto from = rig.instrument().receivedCount();
        juce::Random r (windowOpen ? 2281 : 2282);
        for (int n = 0; n < 24; ++n)
        {
            if (n == 11)
                HostScenario::restore (*plugin, sessions[(size_t) r.nextInt (2)]);
            else
                plugin->setCurrentProgram (n == 23 ? last : r.nextInt (16));
            const int blocks = 1 + r.nextInt (8);
            for (int block = 0; block < blocks; ++block)
            {
                juce::MidiBuffer midi;
                const auto key = (juce::uint8) (40 + (n * 3 + block) % 40);
                HostScenario::addShortNote (midi, 15, key, 90, 0, 60);
                setRow (*plugin, rowOf (15, 1), (n * 8 + block) % 128);
                rig.processBlock (*plugin, midi, 128);
                HostedInstrument::runMessages (1);
                rig.advance (128.0 / 48.0);
            }
        }
        blocksOf (rig, { plugin.get() }, 400);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const auto d =
                HostedInstrument::differing (HostedInstrument::readRows (*plugin, HostedInstrument::arrangementRows()),
                                             rowsAlone, HostedInstrument::arrangementRows());
            d.isNotEmpty())
            wrong.add ("the arrangement rows differ from arrangement 7's alone: " + d);
        const auto programs = rig.programsHeld();
        for (int channel = 0; channel < 16; ++channel)
            if (programs[channel] != programsAlone[channel])
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + programs[channel] +
                           ", arrangement 7 alone " + programsAlone[channel]);
        wrong.addArray (programsSentAtRest (rig, { plugin.get() }, 16));
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        traceChannel (rig, 0, from, name);
        HostScenario::finish (plugin, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    writeSettingsWithLatencies ({ 0 });
}

// -- 9. The instrument's burst after a mode change that waited for its latency -----------------

/** Blocks of one track in real time: 10 ms of held clock a block and as much of the host's wall
    clock, as a DAW plays. */
void blocksInRealTime (HostedInstrument& rig, juce::AudioPluginInstance& plugin, int count)
{
    for (int n = 0; n < count; ++n)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        rig.processBlock (plugin);
        HostedInstrument::runMessages (1);
        rig.advance (10.0);
        const double left = 10.0 - (juce::Time::getMillisecondCounterHiRes() - start);
        if (left > 0.0)
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (left * 1000.0)));
    }
}

/** The user's latency 1000 ms (or 600 ms); the instrument never answers programs but answers a change
    of playing mode with its burst (every channel's bank and program) 1.5 s (or 5 ms) after the change
    reached it. A track (window open or closed) sets channel 1's program P1 and lets it settle; then
    its host switches the playing mode (its row) and in the next block sets channel 1's program P2,
    the track playing on in real time. The burst is the instrument's answer to the change, which left
    for it the latency after the host set it: channel 1's row ends on P2, the instrument plays P2,
    and channel 1 got P2 alone. */
void theBurstAfterAModeChangeThatWaitedForItsLatency (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int latency;
        double burstMs;
        bool windowOpen;
    };
    const Case cases[] = {
        { "latency 1000 ms, burst after 1.5 s, window closed", 1000, 1500.0, false },
        { "latency 1000 ms, burst after 1.5 s, window open", 1000, 1500.0, true },
        { "latency 600 ms, burst after 1.8 s, window closed", 600, 1800.0, false },
        { "latency 1000 ms, burst after 5 ms, window closed", 1000, 5.0, false },
    };
    int p1 = 20;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        check (writeSettingsWithLatencies ({ c.latency, c.latency }), "the settings file written");
        HostScenario::answerModeChangesWithABurst (rig, c.burstMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        auto* mode = HostedInstrument::row (*plugin, 2305);
        check (mode != nullptr, name + ": the plug-in lists the playing mode row");
        if (mode == nullptr)
            return;
        const int p2 = p1 + 1;
        const float modeFrom = mode->getValue() > 0.5f ? 1.0f : 0.0f;
        setRow (*plugin, programNumberRow (0), p1);
        blocksOf (rig, { plugin.get() }, 150);
        HostedInstrument::passRealTime (2200);
        blocksOf (rig, { plugin.get() }, 50);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        mode->setValueNotifyingHost (1.0f - modeFrom);
        blocksInRealTime (rig, *plugin, 1);
        setRow (*plugin, programNumberRow (0), p2);
        blocksInRealTime (rig, *plugin, 500);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const int r = rowValue (*plugin, programNumberRow (0)); r != p2)
            wrong.add ("channel 1's row shows " + juce::String (r) + ", the host's " + juce::String (p2));
        if (! plays (rig, 0, p2))
            wrong.add ("channel 1 plays " + rig.programsHeld()[0]);
        if (const auto sent = programsSentTo (rig, 0, from); sent.joinIntoString (",") != juce::String (p2))
            wrong.add ("channel 1 was sent " + sent.joinIntoString (", "));
        traceChannel (rig, 0, from, name);
        HostScenario::finish (plugin, editor);
        rig.settle();
        p1 += 2;
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    writeSettingsWithLatencies ({ 0 });
}

// -- 10. A track removed under a flood while its latency holds its traffic ----------------------

/** The user's latency 1000 ms. Tracks A (window open or closed) and B (window open) on one output.
    A holds keys 60-63 on channel 1 with the pedal down, releases two of them, and sets channel 1's
    brightness; B holds key 70 on channel 2. The instrument floods the input with every kind of
    message while A's window turns twice; A is removed 300 ms after its last block, what it played
    still waiting for its time. A's removal is quick; once at rest nothing of channel 1 sounds or is
    held and B's 70 still sounds; B then releases it and sets a row, which arrive; B's removal is
    quick and nothing is left sounding. */
void removalUnderAFloodWithALatency (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    const std::vector<F> mix { F::noteOn,      F::noteOff, F::controller, F::program,   F::bankLsb,         F::bend,
                               F::pressure,    F::nrpnLsb, F::nrpnMsbOne, F::dataEntry, F::instrumentSysex, F::clock,
                               F::foreignSysex };
    int seed = 2290;
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "A's window open" : "A's window closed";
        if (skipped (name))
            continue;
        check (writeSettingsWithLatencies ({ 1000, 1000 }), "the settings file written");
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto b = HostScenario::startPastRestoreWindow (rig, editorB, true);
        auto a = HostScenario::startPastRestoreWindow (rig, editorA, windowOpen);
        if (a == nullptr || b == nullptr)
            return;
        rig.settle (a.get());
        {
            juce::MidiBuffer midi;
            const Bytes on { 0x91, 70, 100 };
            midi.addEvent (on.data(), 3, 0);
            rig.processBlock (*b, midi);
        }
        {
            juce::MidiBuffer midi;
            const Bytes pedal { 0xB0, 64, 127 };
            midi.addEvent (pedal.data(), 3, 0);
            for (int k = 0; k < 4; ++k)
            {
                const Bytes on { 0x90, (juce::uint8) (60 + k), 100 };
                midi.addEvent (on.data(), 3, 5 + k);
            }
            rig.processBlock (*a, midi);
        }
        blocksOf (rig, { a.get(), b.get() }, 5);
        setRow (*a, rowOf (0, 74), 66);
        {
            juce::MidiBuffer midi;
            for (int k = 0; k < 2; ++k)
            {
                const Bytes off { 0x80, (juce::uint8) (60 + k), 0 };
                midi.addEvent (off.data(), 3, 5 + k);
            }
            rig.processBlock (*a, midi);
        }
        HostScenario::InstrumentFlood flood (rig, ++seed, mix);
        turnTheWindowTwice (rig, a, editorA, *b);
        blocksOf (rig, { b.get() }, 30);
        juce::StringArray wrong;
        removeInTime (a, editorA, "A", wrong);
        blocksOf (rig, { b.get() }, 50);
        flood.stop();
        blocksOf (rig, { b.get() }, 300);
        rig.settle (b.get());
        const auto model = rig.model();
        const auto held = HostedInstrument::heldText (model);
        if (held.contains ("sounding 1/") || held.contains ("channel 1 "))
            wrong.add ("after A's removal the instrument holds " + held);
        bool b70 = false;
        for (const auto& n : model.sounding())
            b70 = b70 || (n.first == 1 && n.second == 70);
        if (! b70)
            wrong.add ("B's key 70 no longer sounds after A's removal (" + held + ")");
        const auto bFrom = rig.instrument().receivedCount();
        {
            juce::MidiBuffer midi;
            const Bytes off { 0x81, 70, 0 };
            midi.addEvent (off.data(), 3, 0);
            rig.processBlock (*b, midi);
        }
        setRow (*b, rowOf (1, 71), 77);
        blocksOf (rig, { b.get() }, 200);
        rig.settle (b.get());
        for (const auto& n : rig.model().sounding())
            if (n.first == 1 && n.second == 70)
                wrong.add ("B's release of 70 did not arrive");
        if (heldValueOf (rig.model(), 1, "cc 71") != "77")
            wrong.add ("B's row set after A's removal did not arrive");
        removeInTime (b, editorB, "B", wrong);
        rig.settle();
        if (const auto left = HostedInstrument::heldText (rig.model()); left.isNotEmpty())
            wrong.add ("at the end the instrument still holds " + left);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
    writeSettingsWithLatencies ({ 0 });
}

// -- 11. The session's own rows automated between restores --------------------------------------

/** One track (window open or closed); the instrument answers programs after 5 ms or 1.2 s; the latency
    0 or 500 ms. The host browses presets on its message thread: 30 restores of five sessions 1-20 ms
    of clock apart, and before each, in the block ahead of it, its automation moves the very rows the
    sessions hold (channel 1's brightness and program, channel 3's program), sometimes with no
    clock or message loop between that block and the restore. The last restore comes with no
    automation after it. The instrument
    ends on the last session (programs and brightness), the rows show its programs, and nothing goes
    to the instrument for channels 1-4 once at rest. */
void theSessionsOwnRowsAutomatedBetweenRestores (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsByRows (rig, 5);
    if (sessions.size() != 5)
        return;
    struct Case
    {
        const char* name;
        bool windowOpen;
        double answerMs;
        int latency;
    };
    const Case cases[] = {
        { "window open, answers 5 ms", true, 5.0, 0 },
        { "window closed, answers 1.2 s", false, 1200.0, 0 },
        { "window closed, answers 5 ms, latency 500 ms", false, 5.0, 500 },
        { "window open, answers 1.2 s, latency 500 ms", true, 1200.0, 500 },
    };
    int seed = 2310;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        check (writeSettingsWithLatencies ({ c.latency, c.latency }), "the settings file written");
        const auto played = [&] (juce::AudioPluginInstance& plugin, size_t from)
        {
            juce::Random r (++seed);
            int last = -1;
            for (int n = 0; n < 30; ++n)
            {
                setRow (plugin, rowOf (0, 74), 1 + r.nextInt (126));
                setRow (plugin, programNumberRow (0), 90 + r.nextInt (30));
                if (r.nextBool())
                    setRow (plugin, programNumberRow (2), 90 + r.nextInt (30));
                // The automation reaches the plug-in with the block ahead of the restore (an LV2 host hands
                // its rows over with a block only, so one set right before a restore comes after it).
                rig.processBlock (plugin, {}, 128);
                if (r.nextBool())
                {
                    HostedInstrument::runMessages (1);
                    rig.advance (128.0 / 48.0);
                }
                last = n == 29 ? 2 : r.nextInt (5);
                HostScenario::restore (plugin, sessions[(size_t) last]);
                const int blocks = 1 + r.nextInt (8);
                for (int block = 0; block < blocks; ++block)
                {
                    rig.processBlock (plugin, {}, 128);
                    HostedInstrument::runMessages (1);
                    rig.advance (128.0 / 48.0);
                }
            }
            blocksOf (rig, { &plugin }, 400);
            rig.settle (&plugin);
            auto wrong = notOnSession (rig, &plugin, last);
            wrong.addArray (programsSentAtRest (rig, { &plugin }, 4));
            if (const auto again = notOnSession (rig, &plugin, last); ! again.isEmpty() && wrong.isEmpty())
                wrong.add ("three seconds later: " + again.joinIntoString ("; "));
            traceChannel (rig, 0, from, name);
            return wrong;
        };
        if (! oneTrackCase (rig, name, c.windowOpen, c.answerMs, played))
            return;
    }
    writeSettingsWithLatencies ({ 0 });
}

// -- 12. The panel played while the host's arrangements wait or are answered ------------------

/** The instrument answers programs after 5 ms, 1.2 s or never; one track (window open or closed).
    The host chooses arrangement 3 and, 40 ms later, arrangement 9, whose programs are held back
    with the burst; while they wait (or, case by case, once they have left and their answers are
    owed) the player chooses program 99 on channel 5's panel and, on channel 6, the program
    arrangement 9 gives it. Every channel's row shows what the instrument plays in the end, and
    after the player's choice of 99 channel 5 is sent no program. */
void thePanelPlayedWhileArrangementsWait (HostedInstrument& rig)
{
    for (const bool whileHeld : { true, false })
        for (const double answerMs : { 5.0, 1200.0, SimulatedT4816::neverAnswers })
        {
            const bool windowOpen = answerMs != 1200.0;
            const juce::String name = juce::String (whileHeld ? "while held, " : "once gone, ") + "answers " +
                                      answersAfter (answerMs) + windowState (windowOpen);
            if (skipped (name))
                continue;
            const auto played = [&] (juce::AudioPluginInstance& plugin, size_t from)
            {
                plugin.setCurrentProgram (3);
                blocksOf (rig, { &plugin }, 4);
                plugin.setCurrentProgram (9);
                blocksOf (rig, { &plugin }, whileHeld ? 3 : 40);
                const int sixth = rowValue (plugin, programNumberRow (5));
                PanelLog panel;
                panel.choose (rig, 4, 99);
                blocksOf (rig, { &plugin }, 2);
                panel.choose (rig, 5, sixth);
                blocksOf (rig, { &plugin }, 400);
                rig.settle (&plugin);
                juce::StringArray wrong;
                if (const auto back = programsSentTo (rig, 4, panel.choices.front().at); ! back.isEmpty())
                    wrong.add ("after the player's 99 channel 5 was sent " + back.joinIntoString (", "));
                for (int channel = 0; channel < 8; ++channel)
                {
                    const int playing = panel.playing (rig, channel, from);
                    if (playing < 0)
                        continue;
                    if (const int r = rowValue (plugin, programNumberRow (channel)); r != playing)
                        wrong.add ("channel " + juce::String (channel + 1) + " plays " + juce::String (playing) +
                                   ", its row shows " + juce::String (r));
                }
                traceChannel (rig, 4, from, name + ", channel 5");
                return wrong;
            };
            if (! oneTrackCase (rig, name, windowOpen, answerMs, played))
                return;
        }
}

// -- 13. The host's program number chosen on the panel in another bank -------------------------

/** The instrument answers programs after 5 ms, 1.2 s or never; one track (window open or closed). The
    host sets channel 1 to bank 0 (or 1), program 10, which leaves at once. 300 ms later, before a
    late answer comes, the player chooses program 10 of the other bank on the panel: no answer to
    the host's program, which the instrument gives in the bank it was sent. The instrument plays
    the player's bank and program (or a program sent after it): the rows show it. */
void theHostsNumberChosenInAnotherBank (HostedInstrument& rig)
{
    for (const int hostBank : { 0, 1 })
        for (const double answerMs : { 5.0, 1200.0, SimulatedT4816::neverAnswers })
        {
            const bool windowOpen = hostBank == 0;
            const juce::String name = "host bank " + juce::String (hostBank) + ", answers " + answersAfter (answerMs) +
                                      windowState (windowOpen);
            if (skipped (name))
                continue;
            const auto played = [&] (juce::AudioPluginInstance& plugin, size_t from)
            {
                setRow (plugin, HostScenario::programBankRow (0), hostBank);
                setRow (plugin, programNumberRow (0), 10);
                blocksOf (rig, { &plugin }, 30);
                const auto choiceAt = rig.instrument().receivedCount();
                rig.instrument().chooseOnPanel (0, 1 - hostBank, 10);
                blocksOf (rig, { &plugin }, 400);
                rig.settle (&plugin);
                // What the instrument plays: the player's choice, or a program it received after it.
                juce::String playing = juce::String (1 - hostBank) + "/10";
                const auto all = rig.instrument().receivedBytes();
                for (size_t i = choiceAt; i < all.size(); ++i)
                    if (HostScenario::isMakersProgram (all[i]) && (all[i][6] & 15) == 0)
                        playing = juce::String (all[i][7]) + "/" + juce::String (all[i][8]);
                const juce::String rows = juce::String (rowValue (plugin, HostScenario::programBankRow (0), 63)) + "/" +
                                          juce::String (rowValue (plugin, programNumberRow (0)));
                juce::StringArray wrong;
                if (rows != playing)
                    wrong.add ("the instrument plays " + playing + ", the rows show " + rows + " (sent " +
                               programsSentTo (rig, 0, from, true).joinIntoString (", ") + ")");
                traceChannel (rig, 0, from, name);
                return wrong;
            };
            if (! oneTrackCase (rig, name, windowOpen, answerMs, played))
                return;
        }
}

// -- 14. A late answer after the player chose the same program ----------------------------------

/** The instrument answers programs after 1.2 s (or 5 ms); one track (window open or closed). The host
    sets channel 1's program 10, which leaves at once; 300 ms later the player chooses 10 on the panel
    too (before the late answer); 100 ms after that the host sets 20, which leaves at once, or waits
    behind 1.5 s of its system exclusive, while the answer to its 10 comes. The host's 20 is the last
    program asked for: it reaches the instrument, which plays it, and the row shows 20. */
void aLateAnswerAfterThePlayersSameChoice (HostedInstrument& rig)
{
    for (const bool behindDumps : { true, false })
        for (const double answerMs : { 1200.0, 5.0 })
            for (const bool windowOpen : { true, false })
            {
                const juce::String name = juce::String (behindDumps ? "20 behind dumps" : "20 at once") + ", answers " +
                                          answersAfter (answerMs) + windowState (windowOpen);
                if (skipped (name))
                    continue;
                const auto played = [&] (juce::AudioPluginInstance& plugin, size_t from)
                {
                    setRow (plugin, programNumberRow (0), 10);
                    blocksOf (rig, { &plugin }, 30);
                    PanelLog panel;
                    panel.choose (rig, 0, 10);
                    blocksOf (rig, { &plugin }, 10);
                    if (behindDumps)
                    {
                        rig.processBlock (plugin, HostScenario::dumpsFor (1500.0));
                        blocksOf (rig, { &plugin }, 2);
                    }
                    setRow (plugin, programNumberRow (0), 20);
                    blocksOf (rig, { &plugin }, 400);
                    rig.settle (&plugin);
                    juce::StringArray wrong;
                    const int playing = panel.playing (rig, 0, from);
                    if (playing != 20)
                        wrong.add ("the instrument plays " + juce::String (playing) + " (sent " +
                                   programsSentTo (rig, 0, from).joinIntoString (", ") + "), the host's last 20");
                    if (const int r = rowValue (plugin, programNumberRow (0)); r != 20)
                        wrong.add ("the row shows " + juce::String (r));
                    traceChannel (rig, 0, from, name);
                    return wrong;
                };
                if (! oneTrackCase (rig, name, windowOpen, answerMs, played))
                    return;
            }
}

} // namespace

namespace
{
const HostScenario::Registration registrations[] = {
    { "attack22_the_latency_changes_with_the_rate_while_traffic_waits", theLatencyChangesWithTheRate },
    { "attack22_answers_behind_dumps_and_panel_choices", answersBehindDumpsAndPanelChoices },
    { "attack22_nrpns_and_rpns_in_turns_with_steps_and_lone_data",
      [] (HostedInstrument& rig) { nrpnsAndRpnsInTurnsWithStepsAndLoneData (rig, false); } },
    { "attack22_nrpns_and_rpns_in_turns_across_a_prepare_at_another_rate",
      [] (HostedInstrument& rig) { nrpnsAndRpnsInTurnsWithStepsAndLoneData (rig, true); } },
    { "attack22_presets_browsed_under_the_panels_flood_then_removed",
      [] (HostedInstrument& rig) { presetsBrowsedUnderThePanelsFloodThenRemoved (rig, false); } },
    { "attack22_a_project_saved_after_everything_reopens_exactly", aProjectSavedAfterEverythingReopensExactly },
    { "attack22_two_tracks_with_two_latencies_on_one_output", twoTracksWithTwoLatencies },
    { "attack22_the_hosts_program_chosen_again_after_another_panel_choice",
      theHostsProgramChosenAgainAfterAnotherChoice },
    { "attack22_arrangements_in_any_order_with_a_latency_and_late_answers", arrangementsInAnyOrderWithALatency },
    { "attack22_the_instruments_burst_after_a_mode_change_with_a_latency",
      theBurstAfterAModeChangeThatWaitedForItsLatency },
    { "attack22_removal_under_a_flood_with_a_latency", removalUnderAFloodWithALatency },
    { "attack22_the_sessions_own_rows_automated_between_restores", theSessionsOwnRowsAutomatedBetweenRestores },
    { "attack22_the_panel_played_while_arrangements_wait", thePanelPlayedWhileArrangementsWait },
    { "attack22_the_hosts_number_chosen_on_the_panel_in_another_bank", theHostsNumberChosenInAnotherBank },
    { "attack22_a_late_answer_after_the_players_same_choice", aLateAnswerAfterThePlayersSameChoice },
    { "attack22_presets_from_a_worker_under_the_panels_flood_then_removed",
      [] (HostedInstrument& rig) { presetsBrowsedUnderThePanelsFloodThenRemoved (rig, true); } },
};
} // namespace
