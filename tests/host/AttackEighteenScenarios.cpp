// Cases tried from outside through the built bundles, as a user meets them: the instrument's
// answers and the player's program choices on its panel while the clock runs from a transport
// that changes tempo, at odd sample rates and block sizes, with the instrument's own real-time
// bytes and keys between a choice's bank select and its program change; a host that prepares
// again at another rate while a key sounds and an answer is owed; programs the instrument never
// answers, chosen again on the panel later, across a restored session and behind another
// track's system exclusive; several tracks on one output removed in one go while the instrument
// floods every kind of message; tracks sharing an output with the clock on; the instrument's own
// burst after a change of playing mode that waited behind another track's system exclusive, and
// after another track's change; a session whose programs the instrument answers with their own
// controllers, restored behind system exclusive or while the device is gone; a track taken down
// while its clock runs the instrument; and the playing mode and mixer rows set while the device
// is gone.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::answerModeChangesWithABurst;
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::isMakersProgram;
using HostScenario::programBankRow;
using HostScenario::programNumberRow;
using HostScenario::programNumbersSentTo;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::setRow;
using HostScenario::skipped;
using HostScenario::traceChannel;
using HostScenario::tracing;

juce::String listed (const std::vector<std::pair<int, double>>& sent)
{
    juce::StringArray text;
    for (const auto& s : sent)
        text.add (juce::String (s.first) + " at " + juce::String (s.second, 0));
    return text.isEmpty() ? juce::String ("nothing") : text.joinIntoString (", ");
}

/** A new instance prepared for rate and blockSize, its window open or not (a VST3 editor opens
    before the prepare, an LV2 one after it, as startWithEditor does), played a moment, then until
    the session JUCE's LV2 hosting restores into it has left (the held clock moves only as the
    blocks go, so it may still wait after the moment), and past the two seconds after it left, in
    which the instrument's program changes answer the session and change no row. */
std::unique_ptr<juce::AudioPluginInstance> startAt (HostedInstrument& rig, double rate, int blockSize, bool windowOpen,
                                                    std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return plugin;
    const bool vst3 = rig.format() == "VST3";
    if (windowOpen && vst3)
        editor = HostedInstrument::openEditor (*plugin);
    rig.prepare (*plugin, rate, blockSize);
    if (windowOpen && ! vst3)
        editor = HostedInstrument::openEditor (*plugin);
    const double blockMs = 1000.0 * blockSize / rate;
    for (double t = 0.0; t < 200.0; t += blockMs)
    {
        rig.processBlock (*plugin);
        HostedInstrument::runMessages (0);
        rig.advance (blockMs);
    }
    // With the window closed an LV2 instance hands the session over on a message thread of its
    // own, which a busy machine may run only after the moment: it gets some real time first.
    HostedInstrument::passRealTime (200);
    check (rig.settle (plugin.get()), "the restored session leaves");
    HostedInstrument::passRealTime (2100);
    return plugin;
}

// -- 1. Answers and panel choices beside the clock at odd rates ----------------------------------

/** One track (window open or closed), prepared at an odd sample rate and block size, its clock on
    and the host's transport playing from beat 0 with the tempo changed every 1.5 s (120, 97.3,
    171.5, 60.25 bpm). For 6 s, about every 300 ms one step: the host sets a Program No. row of
    channels 1-3, or the player chooses a program on the panel on channel 4 or 5 (banks 0-2; the
    instrument's active sensing, its clock and a key of the player's come between the bank select
    and the program change), or the instrument's answer delay changes (5 ms, 1.3 s, 1.5 s, never);
    every 10th block the host plays a short note on channel 6 within the block. Then: no program
    went to channels 4-5 (a choice is never sent back), their rows show the player's last choice
    (bank and number); channels 1-3 play the host's last program and their rows show it, and got
    only programs the host set, in its order; every note arrived, its length what the host's samples
    say at the prepared rate (within 3 ms); each tempo's stretch got 24 clocks a beat (within 2). */
void answersAndPanelChoicesBesideTheClockAtOddRates (HostedInstrument& rig)
{
    check (HostedInstrument::writeSettingsWithClockOn(), "the settings file written");
    struct Case
    {
        const char* name;
        double rate;
        int blockSize;
        bool windowOpen;
        int seed;
    };
    const std::vector<Case> cases {
        { "22050 Hz, blocks of 100, window open", 22050.0, 100, true, 1801 },
        { "96000 Hz, blocks of 1000, window closed", 96000.0, 1000, false, 1802 },
        { "44100 Hz, blocks of 333, window open", 44100.0, 333, true, 1803 },
        { "192000 Hz, blocks of 4096, window closed", 192000.0, 4096, false, 1804 },
        { "88200 Hz, blocks of 61, window closed", 88200.0, 61, false, 1805 },
    };
    const double tempi[] = { 120.0, 97.3, 171.5, 60.25 };
    int caseIndex = -1;
    for (const auto& c : cases)
    {
        ++caseIndex;
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        HostedInstrument::MovingHead head;
        head.info.setBpm (tempi[0]);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setPpqPosition (0.0);
        head.info.setTimeInSamples (0);
        head.info.setIsPlaying (false);
        auto plugin = startAt (rig, c.rate, c.blockSize, c.windowOpen, editor);
        if (plugin == nullptr)
            return;
        plugin->setPlayHead (&head);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        const double blockMs = 1000.0 * c.blockSize / c.rate;
        juce::Random random (c.seed);
        struct Segment
        {
            double startMs, bpm, startPpq;
        };
        std::vector<Segment> segments;
        std::vector<int> hostOrder[3];
        int lastPanelNumber[2] = { -1, -1 }, lastPanelBank[2] = { -1, -1 };
        std::vector<double> notesMadeAt;
        double ppq = 0.0;
        double nextStepAt = rig.now() + 150.0;
        int number = 20 + caseIndex * 20, block = 0;
        juce::StringArray log;
        head.info.setIsPlaying (true);
        const double start = rig.now();
        while (rig.now() - start < 6000.0)
        {
            const auto segment = (size_t) ((rig.now() - start) / 1500.0);
            if (segments.size() <= segment)
            {
                segments.push_back ({ rig.now(), tempi[segment % 4], ppq });
                head.info.setBpm (tempi[segment % 4]);
            }
            juce::MidiBuffer midi;
            if (rig.now() >= nextStepAt)
            {
                nextStepAt = rig.now() + 200.0 + random.nextInt (200);
                const int kind = random.nextInt (5);
                if (kind <= 1)
                {
                    const int channel = random.nextInt (3);
                    number = 20 + (number - 19) % 100;
                    setRow (*plugin, programNumberRow (channel), number);
                    hostOrder[channel].push_back (number);
                    log.add ("row ch" + juce::String (channel + 1) + " " + juce::String (number));
                }
                else if (kind <= 3)
                {
                    const int which = random.nextInt (2), channel = 3 + which;
                    const int bank = random.nextInt (3);
                    number = 20 + (number - 19) % 100;
                    rig.deliverToPlugin ({ (juce::uint8) (0xB0 | channel), 32, (juce::uint8) bank });
                    rig.deliverToPlugin ({ 0xFE });
                    rig.deliverToPlugin ({ 0xF8 });
                    rig.deliverToPlugin ({ (juce::uint8) (0x90 | channel), 64, 100 });
                    rig.deliverToPlugin ({ (juce::uint8) (0xC0 | channel), (juce::uint8) number });
                    rig.deliverToPlugin ({ (juce::uint8) (0x80 | channel), 64, 0 });
                    lastPanelNumber[which] = number;
                    lastPanelBank[which] = bank;
                    log.add ("panel ch" + juce::String (channel + 1) + " " + juce::String (bank) + "/" +
                             juce::String (number));
                }
                else
                {
                    const double delays[] = { 5.0, 1300.0, 1500.0, -1.0 };
                    const double d = delays[random.nextInt (4)];
                    rig.instrument().answerProgramsAfter (d);
                    log.add ("answers " + juce::String (d, 0));
                }
            }
            if (block % 10 == 5)
            {
                const int on = c.blockSize / 5, off = c.blockSize * 4 / 5;
                const auto key = (juce::uint8) (40 + (block / 10) % 40);
                midi.addEvent (Bytes { 0x95, key, 90 }.data(), 3, on);
                midi.addEvent (Bytes { 0x85, key, 0 }.data(), 3, off);
                notesMadeAt.push_back (1000.0 * (off - on) / c.rate);
            }
            head.info.setPpqPosition (ppq);
            head.info.setTimeInSamples ((juce::int64) block * c.blockSize);
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (0);
            rig.advance (blockMs, std::min (1.0, blockMs));
            ppq += c.blockSize * head.info.getBpm().orFallback (120.0) / 60.0 / c.rate;
            ++block;
        }
        const double endMs = rig.now();
        const double endPpq = ppq;
        head.info.setIsPlaying (false);
        head.info.setPpqPosition (ppq);
        rig.processBlock (*plugin);
        for (int n = 0; n < 300; ++n)
        {
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (0);
            rig.advance (10.0);
        }
        HostedInstrument::passRealTime (2100);
        for (int n = 0; n < 50; ++n)
        {
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        for (int which = 0; which < 2; ++which)
        {
            const int channel = 3 + which;
            const auto sent = programNumbersSentTo (rig, channel, from);
            if (! sent.empty())
                wrong.add ("channel " + juce::String (channel + 1) + ", chosen only on the panel, was sent " +
                           listed (sent));
            if (lastPanelNumber[which] >= 0)
            {
                const int n = rowValue (*plugin, programNumberRow (channel)),
                          b = rowValue (*plugin, programBankRow (channel), 63);
                if (n != lastPanelNumber[which] || b != lastPanelBank[which])
                    wrong.add ("channel " + juce::String (channel + 1) + "'s rows (" +
                               HostedInstrument::row (*plugin, programBankRow (channel))->getName (40) + ", " +
                               HostedInstrument::row (*plugin, programNumberRow (channel))->getName (40) + ") show " +
                               juce::String (b) + "/" + juce::String (n) + ", the player's last choice " +
                               juce::String (lastPanelBank[which]) + "/" + juce::String (lastPanelNumber[which]));
            }
        }
        for (int channel = 0; channel < 3; ++channel)
        {
            const auto& order = hostOrder[channel];
            if (order.empty())
                continue;
            const auto sent = programNumbersSentTo (rig, channel, from);
            size_t at = 0;
            for (const auto& s : sent)
            {
                const auto found = std::find (order.begin() + (long) at, order.end(), s.first);
                if (found == order.end())
                {
                    wrong.add ("channel " + juce::String (channel + 1) + " got " + juce::String (s.first) +
                               " out of the host's order (got " + listed (sent) + ")");
                    break;
                }
                at = (size_t) (found - order.begin()) + 1;
            }
            if (! HostScenario::plays (rig, channel, order.back()))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the host's last " + juce::String (order.back()));
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != order.back())
                wrong.add ("channel " + juce::String (channel + 1) + "'s row shows " + juce::String (r) +
                           ", the host's last " + juce::String (order.back()));
        }
        // The notes of channel 6, each on and off in one block.
        const auto all = rig.instrument().received();
        std::vector<double> lengths;
        double onAt = -1.0;
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            if (m.size() == 3 && m[0] == 0x95 && m[2] > 0)
                onAt = all[i].dueMs;
            else if (m.size() == 3 && (m[0] == 0x85 || (m[0] == 0x95 && m[2] == 0)) && onAt >= 0.0)
            {
                lengths.push_back (all[i].dueMs - onAt);
                onAt = -1.0;
            }
        }
        if (lengths.size() != notesMadeAt.size())
            wrong.add (juce::String ((int) lengths.size()) + " of " + juce::String ((int) notesMadeAt.size()) +
                       " notes arrived whole");
        int badLengths = 0;
        juce::String firstBad;
        for (size_t i = 0; i < std::min (lengths.size(), notesMadeAt.size()); ++i)
            if (std::abs (lengths[i] - notesMadeAt[i]) > 3.0 && ++badLengths == 1)
                firstBad = "note " + juce::String ((int) i + 1) + " lasted " + juce::String (lengths[i], 2) +
                           " ms, the host's " + juce::String (notesMadeAt[i], 2);
        if (badLengths > 0)
            wrong.add (juce::String (badLengths) + " notes had another length than the host played, first " + firstBad);
        // The clocks of each tempo's stretch.
        for (size_t s = 0; s < segments.size(); ++s)
        {
            const double t0 = segments[s].startMs, t1 = s + 1 < segments.size() ? segments[s + 1].startMs : endMs;
            const double p0 = segments[s].startPpq, p1 = s + 1 < segments.size() ? segments[s + 1].startPpq : endPpq;
            int ticks = 0;
            for (size_t i = from; i < all.size(); ++i)
                if (all[i].bytes.size() == 1 && all[i].bytes[0] == 0xF8 && all[i].dueMs >= t0 - 0.001 &&
                    all[i].dueMs < t1 - 0.001)
                    ++ticks;
            const double wanted = (p1 - p0) * 24.0;
            if (std::abs (ticks - wanted) > 2.0)
                wrong.add ("the stretch at " + juce::String (segments[s].bpm, 2) + " bpm got " + juce::String (ticks) +
                           " clocks, " + juce::String (wanted, 1) + " for its beats");
        }
        if (tracing())
        {
            std::fprintf (stderr, "%s steps: %s\n", name.toRawUTF8(), log.joinIntoString ("; ").toRawUTF8());
            for (int channel = 0; channel < 5; ++channel)
                traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1));
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
        std::unique_ptr<juce::AudioProcessorEditor> none;
        HostScenario::finish (plugin, c.windowOpen ? editor : none);
        rig.settle();
    }
}

// -- 2. A host that prepares again at another rate ------------------------------------------------

/** One track (window open or closed) at 48 kHz, the instrument answering programs after 1.3 s.
    The host sets channel 1's program and holds a key on channel 2; 100 ms later it prepares again
    at 96 kHz in blocks of 2048 (an LV2 host makes a new instance then), releases the key there and
    a moment later plays a note of 1920 samples on channel 3 in one block; then again at 44.1 kHz in
    blocks of 4410, a note of 2205 samples. Then: channel 1's row shows the host's program and nothing more
    went to channel 1 after it (its answer, late, is no choice); the key is released; each note
    lasts what its samples say at the rate it was played at (within 2 ms). */
void aHostThatPreparesAgainAtAnotherRate (HostedInstrument& rig)
{
    rig.instrument().answerProgramsAfter (1300.0);
    for (const bool windowOpen : { false, true })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        const int program = windowOpen ? 71 : 72;
        setRow (*plugin, programNumberRow (0), program);
        juce::MidiBuffer keyDown;
        keyDown.addEvent (Bytes { 0x91, 60, 100 }.data(), 3, 0);
        rig.processBlock (*plugin, keyDown);
        HostedInstrument::runMessages (1);
        rig.advance (100.0);
        const auto reprepare = [&] (double rate, int blockSize)
        {
            // A VST3 editor stays open across the prepare; JUCE's LV2 hosting remakes the view, so
            // the host closes and opens it around the prepare.
            if (editor != nullptr && rig.format() == "LV2")
                HostedInstrument::closeEditor (*plugin, std::move (editor));
            plugin->releaseResources();
            rig.prepare (*plugin, rate, blockSize);
            if (windowOpen && editor == nullptr)
                editor = HostedInstrument::openEditor (*plugin);
        };
        std::vector<std::pair<double, double>> wanted; // rate, length in ms
        // Each note is played once what the prepare set going has left (an LV2 host's new
        // instance brings the instrument the state restored into it).
        const auto playOn = [&] (int count, double blockMs)
        {
            for (int n = 0; n < count; ++n)
            {
                rig.processBlock (*plugin);
                HostedInstrument::runMessages (0);
                rig.advance (blockMs);
            }
        };
        reprepare (96000.0, 2048);
        {
            juce::MidiBuffer midi;
            midi.addEvent (Bytes { 0x81, 60, 0 }.data(), 3, 0);
            rig.processBlock (*plugin, midi);
            rig.advance (2048.0 / 96.0);
        }
        playOn (30, 2048.0 / 96.0);
        {
            juce::MidiBuffer midi;
            midi.addEvent (Bytes { 0x92, 64, 90 }.data(), 3, 10);
            midi.addEvent (Bytes { 0x82, 64, 0 }.data(), 3, 1930);
            rig.processBlock (*plugin, midi);
            wanted.push_back ({ 96000.0, 1920.0 / 96.0 });
        }
        for (int n = 0; n < 80; ++n)
        {
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (0);
            rig.advance (2048.0 / 96.0);
        }
        reprepare (44100.0, 4410);
        playOn (5, 100.0);
        {
            juce::MidiBuffer midi;
            midi.addEvent (Bytes { 0x92, 65, 90 }.data(), 3, 100);
            midi.addEvent (Bytes { 0x82, 65, 0 }.data(), 3, 2305);
            rig.processBlock (*plugin, midi);
            wanted.push_back ({ 44100.0, 2205.0 / 44.1 });
        }
        for (int n = 0; n < 60; ++n)
        {
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (0);
            rig.advance (100.0);
        }
        HostedInstrument::passRealTime (2100);
        for (int n = 0; n < 30; ++n)
        {
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (100.0);
        }
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        const auto sent = programNumbersSentTo (rig, 0, from);
        // An LV2 host's prepare makes a new instance and restores the state into it, which sends
        // the instrument the session's programs again.
        const bool again = rig.format() == "LV2";
        if (sent.empty() || (! again && sent.size() != 1) ||
            std::any_of (sent.begin(), sent.end(), [program] (const auto& s) { return s.first != program; }))
            wrong.add ("channel 1 got " + listed (sent) + ", the host's " + juce::String (program) +
                       (again ? " alone" : " once"));
        if (const int r = rowValue (*plugin, programNumberRow (0)); r != program)
            wrong.add ("channel 1's row shows " + juce::String (r) + ", the host's " + juce::String (program));
        const auto all = rig.instrument().received();
        std::vector<double> lengths;
        double onAt = -1.0;
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            if (m.size() == 3 && m[0] == 0x92 && m[2] > 0)
                onAt = all[i].dueMs;
            else if (m.size() == 3 && m[0] == 0x82 && onAt >= 0.0)
            {
                lengths.push_back (all[i].dueMs - onAt);
                onAt = -1.0;
            }
        }
        if (lengths.size() != wanted.size())
            wrong.add (juce::String ((int) lengths.size()) + " of " + juce::String ((int) wanted.size()) +
                       " notes arrived whole");
        for (size_t i = 0; i < std::min (lengths.size(), wanted.size()); ++i)
            if (std::abs (lengths[i] - wanted[i].second) > 2.0)
                wrong.add ("the note at " + juce::String (wanted[i].first, 0) + " Hz lasted " +
                           juce::String (lengths[i], 2) + " ms, its samples " + juce::String (wanted[i].second, 2));
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        if (tracing())
        {
            juce::StringArray heard;
            for (size_t i = from; i < all.size(); ++i)
                heard.add (
                    juce::String (all[i].dueMs, 1) + ":" +
                    juce::String::toHexString (all[i].bytes.data(), (int) std::min<size_t> (all[i].bytes.size(), 6)) +
                    (all[i].bytes.size() > 6 ? "..(" + juce::String ((int) all[i].bytes.size()) + ")" : ""));
            std::fprintf (stderr, "%s heard: %s\n", name.toRawUTF8(), heard.joinIntoString (" | ").toRawUTF8());
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

// -- 3. Programs never answered, chosen again on the panel later ----------------------------------

/** One track (window open), channel 1; another track on the output sends system exclusive where a
    case says so. Cases:
    - the instrument never answers; the host sets program A, 2.5 s later program B; 0.5 s later
      the player chooses A on the panel;
    - never answers; the host sets A and at once B; 2.5 s later the player chooses A;
    - never answers; the host sets A; 2.5 s later a session with program B on channel 1 is restored;
      2.5 s after that the player chooses A;
    - answers after 1.4 s; the host sets A; 200 ms later a session with B is restored; 2.5 s later
      the player chooses A;
    - answers after 1.4 s; the other track sends 1.5 s of system exclusive, the host sets A at once
      behind it (its answer comes more than 2 s after the host set it); 4 s later the player
      chooses another program C, and 1 s after it A again.
    Each choice on the panel is the player's: the rows end on the player's last choice, and nothing
    went to channel 1 after the player's first choice. */
void programsNeverAnsweredChosenAgainLater (HostedInstrument& rig)
{
    const auto session = HostScenario::sessionsSetBy (
        rig, 1, [] (juce::AudioPluginInstance& author, int) { setRow (author, programNumberRow (0), 90); });
    if (session.size() != 1)
        return;
    struct Case
    {
        const char* name;
        double answerMs;
        int a;
        std::function<void (HostedInstrument&, juce::AudioPluginInstance&, juce::AudioPluginInstance&)> before;
        std::vector<int> choices;
    };
    const auto wait = [] (HostedInstrument& r, juce::AudioPluginInstance& p, juce::AudioPluginInstance& o, double ms)
    {
        for (double t = 0.0; t < ms; t += 10.0)
        {
            r.processBlock (p);
            r.processBlock (o);
            HostedInstrument::runMessages (0);
            r.advance (10.0);
        }
    };
    const std::vector<Case> cases {
        { "never answered, another program, then the first chosen",
          -1.0,
          40,
          [&] (HostedInstrument& r, juce::AudioPluginInstance& p, juce::AudioPluginInstance& o)
          {
              setRow (p, programNumberRow (0), 40);
              wait (r, p, o, 2500.0);
              setRow (p, programNumberRow (0), 41);
              wait (r, p, o, 500.0);
          },
          { 40 } },
        { "never answered, two at once, the first chosen later",
          -1.0,
          42,
          [&] (HostedInstrument& r, juce::AudioPluginInstance& p, juce::AudioPluginInstance& o)
          {
              setRow (p, programNumberRow (0), 42);
              r.processBlock (p);
              setRow (p, programNumberRow (0), 43);
              wait (r, p, o, 2500.0);
          },
          { 42 } },
        { "never answered, a session restored, then the first chosen",
          -1.0,
          44,
          [&] (HostedInstrument& r, juce::AudioPluginInstance& p, juce::AudioPluginInstance& o)
          {
              setRow (p, programNumberRow (0), 44);
              wait (r, p, o, 2500.0);
              HostScenario::restore (p, session[0]);
              wait (r, p, o, 2500.0);
              // The instrument's messages just after a restore count as answers for about 2 s of
              // real time.
              HostedInstrument::passRealTime (2100);
              wait (r, p, o, 100.0);
          },
          { 44 } },
        { "answered late, a session restored before the answer, then the first chosen",
          1400.0,
          46,
          [&] (HostedInstrument& r, juce::AudioPluginInstance& p, juce::AudioPluginInstance& o)
          {
              setRow (p, programNumberRow (0), 46);
              wait (r, p, o, 200.0);
              HostScenario::restore (p, session[0]);
              wait (r, p, o, 2500.0);
              // The instrument's messages just after a restore count as answers for about 2 s of
              // real time.
              HostedInstrument::passRealTime (2100);
              wait (r, p, o, 100.0);
          },
          { 46 } },
        { "answered late behind another track's dumps, then two choices",
          1400.0,
          48,
          [&] (HostedInstrument& r, juce::AudioPluginInstance& p, juce::AudioPluginInstance& o)
          {
              r.processBlock (o, HostScenario::dumpsFor (1500.0));
              setRow (p, programNumberRow (0), 48);
              wait (r, p, o, 4000.0);
          },
          { 49, 48 } },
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
        auto other = HostScenario::anotherTrack (rig);
        if (other == nullptr)
            return;
        rig.settle (plugin.get());
        rig.instrument().answerProgramsAfter (c.answerMs);
        const auto from = rig.instrument().receivedCount();
        c.before (rig, *plugin, *other);
        const auto beforeChoices = rig.instrument().receivedCount();
        for (const int choice : c.choices)
        {
            rig.instrument().chooseOnPanel (0, 0, choice);
            wait (rig, *plugin, *other, 1000.0);
        }
        wait (rig, *plugin, *other, 2500.0);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        if (const int r = rowValue (*plugin, programNumberRow (0)); r != c.choices.back())
            wrong.add ("channel 1's row shows " + juce::String (r) + ", the player's last choice " +
                       juce::String (c.choices.back()));
        if (const auto after = programNumbersSentTo (rig, 0, beforeChoices); ! after.empty())
            wrong.add ("channel 1 was sent " + listed (after) + " after the player's choice");
        if (tracing())
            traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        std::unique_ptr<juce::AudioProcessorEditor> none;
        HostScenario::finish (other, none);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 4. Several tracks removed in one go under a flood --------------------------------------------

/** Three or four tracks on one output (some windows open), each playing notes, controllers and now
    and then system exclusive, while the instrument floods every kind of message (in one case the
    closed windows open and close three times meanwhile). Then the host
    removes all of them in one go, without running its message loop between (a project closed, or
    tracks deleted together), in the case's order. Each removal ends within the limit; afterwards
    a new track on the output is heard (its row reaches the instrument) while the flood goes on. */
void severalTracksRemovedInOneGoUnderAFlood (HostedInstrument& rig)
{
    using HostScenario::FloodMessage;
    struct Case
    {
        const char* name;
        std::vector<bool> windows;
        std::vector<int> order;
        bool windowsTurn = false;
    };
    const std::vector<Case> cases {
        { "four tracks, two windows open, removed first to last", { true, false, true, false }, { 0, 1, 2, 3 } },
        { "four tracks, two windows open, removed last to first", { true, false, true, false }, { 3, 2, 1, 0 } },
        { "three tracks, windows closed, the middle one first", { false, false, false }, { 1, 0, 2 } },
        { "three tracks, windows open, removed last to first", { true, true, true }, { 2, 1, 0 } },
        { "four tracks, the closed windows opening and closing, removed first to last",
          { true, false, true, false },
          { 0, 1, 2, 3 },
          true },
    };
    int seed = 1850;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> tracks;
        std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
        for (const bool open : c.windows)
        {
            editors.emplace_back();
            auto t = rig.createInstance();
            check (t != nullptr, name + ": instance created: " + rig.error());
            if (t == nullptr)
                return;
            if (open)
                editors.back() = rig.startWithEditor (*t);
            else
                rig.prepare (*t);
            tracks.push_back (std::move (t));
        }
        HostScenario::InstrumentFlood flood (rig, ++seed,
                                             { FloodMessage::noteOn, FloodMessage::controller, FloodMessage::bankLsb,
                                               FloodMessage::program, FloodMessage::bend, FloodMessage::pressure,
                                               FloodMessage::nrpnLsb, FloodMessage::nrpnMsbOne, FloodMessage::dataEntry,
                                               FloodMessage::instrumentSysex, FloodMessage::clock,
                                               FloodMessage::noteOff, FloodMessage::foreignSysex });
        for (int block = 0; block < 100; ++block)
        {
            for (size_t i = 0; i < tracks.size(); ++i)
            {
                juce::MidiBuffer midi;
                const auto ch = (juce::uint8) i;
                const auto key = (juce::uint8) (48 + (block + (int) i) % 24);
                midi.addEvent (Bytes { (juce::uint8) (0x90 | ch), key, 90 }.data(), 3, 10);
                if (block % 3 != 0)
                    midi.addEvent (Bytes { (juce::uint8) (0x80 | ch), key, 0 }.data(), 3, 400);
                if (block % 20 == (int) i)
                    midi.addEvents (HostScenario::dumpsFor (200.0), 0, -1, 0);
                setRow (*tracks[i], rowOf ((int) i, 74), (block * 7 + (int) i) % 128);
                rig.processBlock (*tracks[i], midi);
            }
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        if (c.windowsTurn)
            for (int turn = 0; turn < 3; ++turn)
                for (size_t i = 0; i < tracks.size(); ++i)
                    if (! c.windows[i])
                    {
                        auto e = HostedInstrument::openEditor (*tracks[i]);
                        for (auto& t : tracks)
                            rig.processBlock (*t);
                        HostedInstrument::runMessages (20);
                        rig.advance (10.0);
                        HostedInstrument::closeEditor (*tracks[i], std::move (e));
                    }
        juce::StringArray slow;
        for (const int i : c.order)
        {
            const double t0 = juce::Time::getMillisecondCounterHiRes();
            HostScenario::finish (tracks[(size_t) i], editors[(size_t) i]);
            if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
                slow.add ("track " + juce::String (i + 1) + " took " + juce::String (took, 0) + " ms");
        }
        check (slow.isEmpty(), name + ": removals within the limit: " + slow.joinIntoString (", "));
        HostedInstrument::runMessages (50);
        // The removals were made under the flood; the new track's row is looked for once it has
        // stopped: a program the flood chooses on the row's channel would rightly take the place
        // of the row's value still waiting (the program sets the row to its own).
        flood.stop();
        auto fresh = HostScenario::preparedInstance (rig);
        if (fresh == nullptr)
            return;
        rig.play (*fresh, 300.0);
        const auto from = rig.instrument().receivedCount();
        setRow (*fresh, rowOf (9, 74), 33);
        const auto reached = [&]
        {
            rig.processBlock (*fresh);
            const auto all = rig.instrument().receivedBytes();
            for (size_t i = from; i < all.size(); ++i)
                if (all[i] == Bytes { 0xB9, 74, 33 })
                    return true;
            return false;
        };
        // Held clock runs ahead of a busy machine's threads: the hand-over gets real time too.
        bool heard = rig.advanceUntil (reached, 3000.0);
        for (int turn = 0; turn < 20 && ! heard; ++turn)
        {
            HostedInstrument::runMessages (100);
            heard = rig.advanceUntil (reached, 500.0);
        }
        check (heard, name + ": a new track's row reaches the instrument after the removals");
        std::unique_ptr<juce::AudioProcessorEditor> none;
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (fresh, none);
        if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
            check (false, name + ": the new track's removal took " + juce::String (took, 0) + " ms");
        rig.settle();
    }
}

// -- 5. Two or three tracks on one output with the clock on -------------------------------------

/** Two or three tracks of the plug-in on one output (the clock is a setting of every instance:
    one settings file), all on the host's one transport, as a project with one track for each voice of
    the instrument. The transport plays 4 beats at 120 bpm from beat 0 and stops. The instrument
    must hear the host's tempo: 24 clocks a beat (96, within 2), one Continue (or Start) for the
    start and one Stop for the end; not a clock from each track. The same with one track as the
    reference. */
void tracksOnOneOutputWithTheClockOn (HostedInstrument& rig)
{
    check (HostedInstrument::writeSettingsWithClockOn(), "the settings file written");
    for (const int count : { 1, 2, 3 })
    {
        const juce::String name = juce::String (count) + (count == 1 ? " track" : " tracks");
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
        const auto blocks = [&] (int n)
        {
            for (int b = 0; b < n; ++b)
            {
                for (auto& t : tracks)
                    rig.processBlock (*t, {}, 480);
                HostedInstrument::runMessages (0);
                rig.advance (10.0);
                if (head.info.getIsPlaying())
                {
                    head.info.setPpqPosition (*head.info.getPpqPosition() + 0.02);
                    head.info.setTimeInSamples (*head.info.getTimeInSamples() + 480);
                }
            }
        };
        blocks (30);
        for (auto& t : tracks)
            rig.settle (t.get());
        const auto from = rig.instrument().receivedCount();
        head.info.setIsPlaying (true);
        blocks (200); // 4 beats
        head.info.setIsPlaying (false);
        blocks (30);
        for (auto& t : tracks)
            rig.settle (t.get());
        int ticks = 0, starts = 0, stops = 0;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].size() == 1 && all[i][0] == 0xF8)
                ++ticks;
            else if (all[i].size() == 1 && (all[i][0] == 0xFA || all[i][0] == 0xFB))
                ++starts;
            else if (all[i].size() == 1 && all[i][0] == 0xFC)
                ++stops;
        check (std::abs (ticks - 96) <= 2 && starts == 1 && stops == 1,
               name + ": the instrument heard " + juce::String (ticks) + " clocks, " + juce::String (starts) +
                   " starts and " + juce::String (stops) + " stops for 4 beats played once");
        for (auto& t : tracks)
        {
            t->releaseResources();
            t->setPlayHead (nullptr);
            t.reset();
        }
        rig.settle();
    }
}

// -- 6. The instrument's own burst after a change of playing mode ---------------------------------

/** Tracks A (window open or closed) and B on one output; the instrument never answers programs but
    answers a change of playing mode with its burst 5 ms later. A sets channel 1's program P1 and
    lets it reach the instrument. Then A's host switches the playing mode (its row) and in the next
    block sets channel 1's program P2. In two cases nothing waits; in others B's host has just sent
    3 s of system exclusive, so the change and P2 wait behind it (more than 2 s of real time passes
    meanwhile), or the device is gone and comes back 2 s later; from either playing mode to the
    other. Either way the burst is the instrument's answer to the change, not the player's: A's row
    ends on P2, and channel 1 got P2 alone. */
void theInstrumentsBurstAfterAModeChangeThatWaited (HostedInstrument& rig)
{
    answerModeChangesWithABurst (rig, 5.0);
    struct Case
    {
        const char* name;
        bool windowOpen;
        double dumpsMs;
        float modeFrom;
        bool gone = false;
    };
    const std::vector<Case> cases {
        { "window closed, nothing waits, mode row 0 to 1", false, 0.0, 0.0f },
        { "window closed, nothing waits, mode row 1 to 0", false, 0.0, 1.0f },
        { "window closed, behind another track's dumps, mode row 0 to 1", false, 3000.0, 0.0f },
        { "window closed, behind another track's dumps, mode row 1 to 0", false, 3000.0, 1.0f },
        { "window open, behind another track's dumps, mode row 0 to 1", true, 3000.0, 0.0f },
        { "window open, behind another track's dumps, mode row 1 to 0", true, 3000.0, 1.0f },
        { "window closed, changed while the device is gone, mode row 0 to 1", false, 0.0, 0.0f, true },
    };
    int p1 = 20, plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (a == nullptr)
            return;
        auto b = HostScenario::anotherTrack (rig);
        if (b == nullptr)
            return;
        const int p2 = p1 + 1;
        auto* mode = HostedInstrument::row (*a, 2305);
        check (mode != nullptr, name + ": the plug-in lists the playing mode row");
        if (mode == nullptr)
            return;
        mode->setValueNotifyingHost (c.modeFrom);
        setRow (*a, programNumberRow (0), p1);
        blocksOf (rig, { a.get(), b.get() }, 50);
        HostedInstrument::passRealTime (2200);
        blocksOf (rig, { a.get(), b.get() }, 50);
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        if (c.dumpsMs > 0.0)
        {
            // The dumps are in the output's queue, the first on the cable, before the change.
            rig.processBlock (*b, HostScenario::dumpsFor (c.dumpsMs));
            rig.advanceUntil ([&] { return rig.instrument().receivedCount() > from; }, 500.0);
        }
        if (c.gone)
        {
            rig.instrument().unplug();
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        }
        mode->setValueNotifyingHost (1.0f - c.modeFrom);
        rig.processBlock (*a);
        HostedInstrument::runMessages (1);
        setRow (*a, programNumberRow (0), p2); // in the next block (an LV2 host hands rows over in row order)
        rig.processBlock (*a);
        HostedInstrument::runMessages (1);
        // The host's wall clock runs on while the cable's clock waits, or the device is gone.
        if (c.dumpsMs > 0.0 || c.gone)
            HostedInstrument::passRealTime (2200);
        if (c.gone)
        {
            rig.instrument().plugIn ("-18-" + juce::String (++plugIns));
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        }
        blocksOf (rig, { a.get(), b.get() }, (int) (c.dumpsMs / 10.0) + 100);
        HostedInstrument::passRealTime (2200);
        blocksOf (rig, { a.get(), b.get() }, 50);
        rig.settle (a.get());
        juce::StringArray wrong;
        if (const int r = rowValue (*a, programNumberRow (0)); r != p2)
            wrong.add ("A's channel 1 row shows " + juce::String (r) + ", the host's " + juce::String (p2));
        const auto sent = programNumbersSentTo (rig, 0, from);
        if (sent.size() != 1 || sent[0].first != p2)
            wrong.add ("channel 1 got " + listed (sent) + ", the host's " + juce::String (p2) + " alone");
        if (tracing())
            traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.settle();
        p1 += 10;
    }
}

/** Tracks A and B on one output (windows closed); the instrument answers a change of playing mode
    with its burst 5 ms later and never answers programs. A's host switches the playing mode (its
    row); right after, the host sends 500 ms of system exclusive on one track and sets channel 2's
    program P behind it on a track: B in two cases, A itself in the third. The burst comes while
    P waits: it is the instrument's answer to A's change, not the player's choice, and P must still
    reach the instrument; the setting track's row shows P. */
void anotherTracksModeChangeAndTheInstrumentsBurst (HostedInstrument& rig)
{
    answerModeChangesWithABurst (rig, 5.0);
    struct Case
    {
        const char* name;
        bool dumpsByB, programByB;
    };
    const std::vector<Case> cases {
        { "B's dumps and program behind A's change", true, true },
        { "A's dumps, B's program behind A's change", false, true },
        { "A's dumps and program behind its own change", false, false },
    };
    int p = 60;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> none;
        auto a = HostScenario::startPastRestoreWindow (rig, none, false);
        if (a == nullptr)
            return;
        auto b = HostScenario::anotherTrack (rig);
        if (b == nullptr)
            return;
        auto* mode = HostedInstrument::row (*a, 2305);
        check (mode != nullptr, name + ": the plug-in lists the playing mode row");
        if (mode == nullptr)
            return;
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        mode->setValueNotifyingHost (mode->getValue() < 0.5f ? 1.0f : 0.0f);
        rig.processBlock (*a);
        HostedInstrument::runMessages (1);
        rig.advanceUntil ([&] { return rig.instrument().receivedCount() > from; }, 500.0);
        auto& dumper = c.dumpsByB ? *b : *a;
        auto& setter = c.programByB ? *b : *a;
        rig.processBlock (dumper, HostScenario::dumpsFor (500.0));
        HostedInstrument::runMessages (1);
        setRow (setter, programNumberRow (1), p);
        rig.processBlock (setter);
        HostedInstrument::runMessages (1);
        blocksOf (rig, { a.get(), b.get() }, 150);
        HostedInstrument::passRealTime (2200);
        blocksOf (rig, { a.get(), b.get() }, 50);
        rig.settle (a.get());
        juce::StringArray wrong;
        const auto sent = programNumbersSentTo (rig, 1, from);
        if (sent.size() != 1 || sent[0].first != p)
            wrong.add ("channel 2 got " + listed (sent) + ", the host's " + juce::String (p) + " alone");
        if (const int r = rowValue (setter, programNumberRow (1)); r != p)
            wrong.add ("the setting track's channel 2 row shows " + juce::String (r) + ", the host's " +
                       juce::String (p));
        if (tracing())
            traceChannel (rig, 1, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, none);
        HostScenario::finish (a, none);
        rig.settle();
        p += 3;
    }
}

// -- 7. A session restored behind another track's dumps, its programs answered with controllers ---

/** Tracks A (window closed) and B on one output. The instrument answers each channel program it
    gets 300 ms later with its bank and program change and, as it reports a program it selected,
    the program's own brightness (controller 74 at 64). A session sets channel 1's program 50 and
    brightness 33 over it. A's host restores it: in one case nothing waits; in others B's host
    has just sent 3 s of system exclusive, or A's own host has, so the session waits behind it (more
    than 2 s of real time passes meanwhile); in the last the device is gone when the host restores
    and comes back 2 s later. The instrument gets the program and then 33; its report of the program's
    own 64, coming after, answers what was sent and is no knob of the player's: A's row stays 33. */
void aSessionBehindAnotherTracksDumpsAnsweredWithControllers (HostedInstrument& rig)
{
    auto enabled = std::make_shared<std::atomic<bool>> (false);
    rig.instrument().addResponder (
        [enabled] (const SimulatedT4816::Received& r, SimulatedT4816& instrument)
        {
            const auto& m = r.bytes;
            if (! enabled->load() || ! isMakersProgram (m))
                return;
            const auto channel = (juce::uint8) (m[6] & 15);
            instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, m[7] }, r.dueMs + 300.0);
            instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), m[8] }, r.dueMs + 300.0);
            instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 74, 64 }, r.dueMs + 300.0);
        });
    const auto session = HostScenario::sessionsSetBy (rig, 1,
                                                      [] (juce::AudioPluginInstance& author, int)
                                                      {
                                                          setRow (author, programNumberRow (0), 50);
                                                          setRow (author, rowOf (0, 74), 33);
                                                      });
    if (session.size() != 1)
        return;
    enum Road
    {
        nothingWaits,
        anotherTracksDumps,
        itsOwnDumps,
        outputGone
    };
    const std::pair<Road, const char*> roads[] = { { nothingWaits, "nothing waits" },
                                                   { anotherTracksDumps, "behind another track's dumps" },
                                                   { itsOwnDumps, "behind its own dumps" },
                                                   { outputGone, "restored while the output is gone" } };
    int plugIns = 0;
    for (const auto& [road, caseName] : roads)
    {
        const juce::String name = caseName;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> none;
        auto a = HostScenario::startPastRestoreWindow (rig, none, false);
        if (a == nullptr)
            return;
        auto b = HostScenario::anotherTrack (rig);
        if (b == nullptr)
            return;
        rig.settle (a.get());
        enabled->store (true);
        const auto from = rig.instrument().receivedCount();
        const double dumpsMs = road == anotherTracksDumps || road == itsOwnDumps ? 3000.0 : 0.0;
        if (dumpsMs > 0.0)
        {
            rig.processBlock (road == itsOwnDumps ? *a : *b, HostScenario::dumpsFor (dumpsMs));
            rig.advanceUntil ([&] { return rig.instrument().receivedCount() > from; }, 500.0);
        }
        if (road == outputGone)
        {
            rig.instrument().unplug();
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        }
        HostScenario::restore (*a, session[0]);
        rig.processBlock (*a);
        HostedInstrument::runMessages (1);
        // While the cable carries the dumps, or the device is gone, the host's wall clock runs on;
        // with nothing waiting the answers come 300 ms after the restore.
        if (road != nothingWaits)
            HostedInstrument::passRealTime (2200);
        if (road == outputGone)
        {
            rig.instrument().plugIn ("-18-" + juce::String (++plugIns));
            HostScenario::letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        }
        blocksOf (rig, { a.get(), b.get() }, (int) (dumpsMs / 10.0) + 100);
        HostedInstrument::passRealTime (2200);
        blocksOf (rig, { a.get(), b.get() }, 50);
        rig.settle (a.get());
        juce::StringArray wrong;
        if (const int r = rowValue (*a, rowOf (0, 74)); r != 33)
            wrong.add ("A's channel 1 brightness row shows " + juce::String (r) + ", the session's 33");
        if (const auto held = HostScenario::heldValueOf (rig.model(), 0, "cc 74"); held != "33")
            wrong.add ("the instrument holds brightness " + held + ", the session's 33");
        if (const int r = rowValue (*a, programNumberRow (0)); r != 50)
            wrong.add ("A's channel 1 program row shows " + juce::String (r) + ", the session's 50");
        if (tracing())
            traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        enabled->store (false);
        HostScenario::finish (b, none);
        HostScenario::finish (a, none);
        rig.settle();
    }
}

// -- 8. A track taken down while its clock runs the instrument ------------------------------------

/** One track alone on the output (window open or closed), its clock on and the host's transport
    playing at 120 bpm: the instrument runs on the track's Continue and clocks. Then, mid-play, the host removes the
   track (as a user deletes it or closes the project while it plays). The instrument must not be left running with no
   clock: the last transport message it heard is a Stop. */
void aTrackTakenDownWhileItsClockRuns (HostedInstrument& rig)
{
    check (HostedInstrument::writeSettingsWithClockOn(), "the settings file written");
    for (const bool windowOpen : { false, true })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        HostedInstrument::MovingHead head;
        head.info.setBpm (120.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setPpqPosition (0.0);
        head.info.setTimeInSamples (0);
        head.info.setIsPlaying (false);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = rig.createInstance();
        check (plugin != nullptr, name + ": instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        plugin->setPlayHead (&head);
        if (windowOpen)
            editor = rig.startWithEditor (*plugin);
        else
            rig.prepare (*plugin, 48000.0, 480);
        const auto blocks = [&] (int n)
        {
            for (int b = 0; b < n; ++b)
            {
                rig.processBlock (*plugin, {}, 480);
                HostedInstrument::runMessages (0);
                rig.advance (10.0);
                if (head.info.getIsPlaying())
                {
                    head.info.setPpqPosition (*head.info.getPpqPosition() + 0.02);
                    head.info.setTimeInSamples (*head.info.getTimeInSamples() + 480);
                }
            }
        };
        blocks (30);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        head.info.setIsPlaying (true);
        blocks (150);
        const auto globalTransport = [&rig]
        {
            const auto model = rig.model();
            const auto found = model.global().find ("transport");
            return found == model.global().end() ? juce::String ("nothing") : juce::String (found->second);
        };
        const auto heldWhilePlaying = globalTransport();
        plugin->setPlayHead (nullptr);
        HostScenario::finish (plugin, editor);
        rig.settle();
        juce::String last = "nothing";
        int ticks = 0;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].size() == 1 && all[i][0] == 0xF8)
                ++ticks;
            else if (all[i].size() == 1 && (all[i][0] == 0xFA || all[i][0] == 0xFB || all[i][0] == 0xFC))
                last = all[i][0] == 0xFC ? "a Stop" : "a Continue or Start";
        const auto transport = globalTransport();
        check (ticks > 0 && last == "a Stop", name + ": after " + juce::String (ticks) +
                                                  " clocks the last transport message the instrument heard was " +
                                                  last + " (it holds " + transport + "; while playing it held " +
                                                  heldWhilePlaying + ")");
    }
}

// -- 9. The playing mode changed while the device is gone ----------------------------------------

/** One track (window open or closed). Its host switches the playing mode row to one value and the
    other while the instrument is there, which gives the instrument's mode for each; back on the
    first, the device is pulled, the host switches the row to the other value while it is gone (or
    restores a session made with the row at that value), and the device comes back. A row set while no output is open
   goes out when the next output opens: the instrument ends in the mode the row shows. */
void thePlayingModeChangedWhileTheDeviceIsGone (HostedInstrument& rig)
{
    const auto session = HostScenario::sessionsSetBy (rig, 1,
                                                      [] (juce::AudioPluginInstance& author, int)
                                                      {
                                                          if (auto* row = HostedInstrument::row (author, 2305))
                                                              row->setValueNotifyingHost (1.0f);
                                                      });
    if (session.size() != 1)
        return;
    int plugIns = 0;
    const std::pair<const char*, bool> cases[] = { { "window closed, the row", false },
                                                   { "window open, the row", true },
                                                   { "window closed, a session of the other mode restored", false } };
    for (const auto& [caseName, windowOpen] : cases)
    {
        const juce::String name = caseName;
        if (skipped (name))
            continue;
        const bool bySession = name.contains ("session");
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        auto* mode = HostedInstrument::row (*plugin, 2305);
        check (mode != nullptr, name + ": the plug-in lists the playing mode row");
        if (mode == nullptr)
            return;
        const auto heldMode = [&rig]
        {
            const auto model = rig.model();
            const auto found = model.global().find ("playing mode");
            return found == model.global().end() ? juce::String ("none") : juce::String (found->second);
        };
        const auto setMode = [&] (float value)
        {
            mode->setValueNotifyingHost (value);
            blocksOf (rig, { plugin.get() }, 30);
            rig.settle (plugin.get());
        };
        setMode (1.0f);
        setMode (0.0f);
        const auto m0 = heldMode();
        setMode (1.0f);
        const auto m1 = heldMode();
        setMode (0.0f);
        check (m0 != m1 && heldMode() == m0,
               name + ": the row's two values give the instrument two modes (" + m0 + ", " + m1 + ")");
        rig.instrument().unplug();
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        if (bySession)
            HostScenario::restore (*plugin, session[0]);
        else
            mode->setValueNotifyingHost (1.0f);
        blocksOf (rig, { plugin.get() }, 30);
        rig.instrument().plugIn ("-18m-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        check (heldMode() == m1 && mode->getValue() > 0.5f,
               name + ": after the device came back the instrument is in mode " + heldMode() + ", the row's " + m1);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

/** The same for the setup (multi mode, the setup's number row): set to one setup and another while
    the instrument is there, back on the first, then to the second while the device is gone; once
    it is back the instrument holds the second setup. */
void theSetupChangedWhileTheDeviceIsGone (HostedInstrument& rig)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = HostScenario::startPastRestoreWindow (rig, editor, false);
    if (plugin == nullptr)
        return;
    auto* mode = HostedInstrument::row (*plugin, 2305);
    auto* setup = HostedInstrument::row (*plugin, 2313);
    check (mode != nullptr && setup != nullptr, "the plug-in lists the playing mode and setup number rows");
    if (mode == nullptr || setup == nullptr)
        return;
    const auto heldSetup = [&rig]
    {
        const auto model = rig.model();
        const auto found = model.global().find ("setup");
        return found == model.global().end() ? juce::String ("none") : juce::String (found->second);
    };
    const auto set = [&] (juce::AudioProcessorParameter& row, float value)
    {
        row.setValueNotifyingHost (value);
        blocksOf (rig, { plugin.get() }, 30);
        rig.settle (plugin.get());
    };
    set (*mode, 1.0f);
    HostedInstrument::passRealTime (2200);
    set (*setup, 0.5f);
    const auto second = heldSetup();
    set (*setup, 0.2f);
    const auto first = heldSetup();
    check (first != second,
           "the setup row's two values give the instrument two setups (" + first + ", " + second + ")");
    rig.instrument().unplug();
    HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
    setup->setValueNotifyingHost (0.5f);
    blocksOf (rig, { plugin.get() }, 30);
    rig.instrument().plugIn ("-18s");
    HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
    blocksOf (rig, { plugin.get() }, 100);
    rig.settle (plugin.get());
    check (heldSetup() == second,
           "after the device came back the instrument holds setup " + heldSetup() + ", the row's " + second);
    HostScenario::finish (plugin, editor);
    rig.settle();
}

/** The same for channel 1's mixer rows sent as parameter addresses (pan, aux 1 level): each row set to one value and
   another while the instrument is there gives what the instrument holds for each; back on the first, the row is set to
   the second while the device is gone, and once it is back the instrument holds what the second gave it. */
void mixerRowsSetWhileTheDeviceIsGone (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int row;
        float first, second;
    };
    const std::vector<Case> cases {
        { "pan", 9, 0.1f, 0.9f },
        { "aux 1 level", 4, 0.3f, 0.7f },
    };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = HostScenario::startPastRestoreWindow (rig, editor, false);
    if (plugin == nullptr)
        return;
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        auto* row = HostedInstrument::row (*plugin, c.row);
        check (row != nullptr, name + ": the plug-in lists the row");
        if (row == nullptr)
            continue;
        const auto held = [&rig]
        {
            const auto model = rig.model();
            auto all = model.channel (0);
            for (const auto& [k, v] : model.global())
                all["global " + k] = v;
            return all;
        };
        const auto setTo = [&] (float value)
        {
            row->setValueNotifyingHost (value);
            blocksOf (rig, { plugin.get() }, 30);
            rig.settle (plugin.get());
        };
        const auto heardFrom = rig.instrument().receivedCount();
        setTo (c.second);
        const auto withSecond = held();
        setTo (c.first);
        const auto withFirst = held();
        std::vector<std::string> keys;
        for (const auto& [k, v] : withSecond)
            if (withFirst.count (k) == 0 || withFirst.at (k) != v)
                keys.push_back (k);
        if (keys.empty())
        {
            if (tracing())
            {
                juce::StringArray heard;
                const auto all = rig.instrument().receivedBytes();
                for (size_t i = heardFrom; i < all.size(); ++i)
                    heard.add (juce::String::toHexString (all[i].data(), (int) all[i].size()));
                std::fprintf (stderr, "%s: the row's two values leave the instrument alike (heard %s)\n",
                              name.toRawUTF8(), heard.joinIntoString (", ").toRawUTF8());
            }
            continue;
        }
        rig.instrument().unplug();
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        row->setValueNotifyingHost (c.second);
        blocksOf (rig, { plugin.get() }, 30);
        rig.instrument().plugIn ("-18r-" + juce::String (++plugIns));
        HostScenario::letTheDevicesBeLookedAt (rig, *plugin);
        blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());
        const auto after = held();
        juce::StringArray wrong;
        for (const auto& k : keys)
        {
            const auto found = after.find (k);
            const juce::String got = found == after.end() ? juce::String ("nothing") : juce::String (found->second);
            if (got != juce::String (withSecond.at (k)))
                wrong.add (juce::String (k) + " is " + got + ", set while gone to " + juce::String (withSecond.at (k)) +
                           " (before: " +
                           (withFirst.count (k) ? juce::String (withFirst.at (k)) : juce::String ("nothing")) + ")");
        }
        check (wrong.isEmpty(), name + ": once the device is back " + wrong.joinIntoString ("; "));
    }
    HostScenario::finish (plugin, editor);
    rig.settle();
}

const HostScenario::Registration oddRates ("attack18_answers_and_panel_choices_beside_the_clock_at_odd_rates",
                                           answersAndPanelChoicesBesideTheClockAtOddRates);
const HostScenario::Registration anotherRate ("attack18_a_host_that_prepares_again_at_another_rate",
                                              aHostThatPreparesAgainAtAnotherRate);
const HostScenario::Registration neverAnswered ("attack18_programs_never_answered_chosen_again_later",
                                                programsNeverAnsweredChosenAgainLater);
const HostScenario::Registration inOneGo ("attack18_several_tracks_removed_in_one_go_under_a_flood",
                                          severalTracksRemovedInOneGoUnderAFlood);
const HostScenario::Registration sharedClock ("attack18_tracks_on_one_output_with_the_clock_on",
                                              tracksOnOneOutputWithTheClockOn);
const HostScenario::Registration modeBurst ("attack18_the_instruments_burst_after_a_mode_change_that_waited",
                                            theInstrumentsBurstAfterAModeChangeThatWaited);
const HostScenario::Registration othersBurst ("attack18_another_tracks_mode_change_and_the_instruments_burst",
                                              anotherTracksModeChangeAndTheInstrumentsBurst);
const HostScenario::Registration
    sessionBehindDumps ("attack18_a_session_behind_another_tracks_dumps_answered_with_controllers",
                        aSessionBehindAnotherTracksDumpsAnsweredWithControllers);
const HostScenario::Registration takenDown ("attack18_a_track_taken_down_while_its_clock_runs",
                                            aTrackTakenDownWhileItsClockRuns);
const HostScenario::Registration modeWhileGone ("attack18_the_playing_mode_changed_while_the_device_is_gone",
                                                thePlayingModeChangedWhileTheDeviceIsGone);
const HostScenario::Registration setupWhileGone ("attack18_the_setup_changed_while_the_device_is_gone",
                                                 theSetupChangedWhileTheDeviceIsGone);
const HostScenario::Registration mixerWhileGone ("attack18_mixer_rows_set_while_the_device_is_gone",
                                                 mixerRowsSetWhileTheDeviceIsGone);
} // namespace
