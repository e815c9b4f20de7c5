// Cases tried from outside through the built bundles, as a user meets them: the host's bypass
// switched at every block (by the host between blocks, or by another of its threads at any moment)
// with the clock on and the transport starting and stopping, while two NRPNs of a channel take
// 14-bit values in turns, a pedal and keys are held across the switches, and controller 74 sweeps;
// the output alone pulled (the input stays) while programs wait behind another track's system
// exclusive, the instrument's slow answers arriving while the output is gone and the player
// choosing on the panel meanwhile; three tracks pulled and plugged in with a panel choice as their
// owed programs leave; presets browsed (from a worker thread on VST3) while the bypass switches;
// a seeded mix of what a host does between blocks on its own thread (blocks of any size or none,
// transport, bypass, release and prepare, the play head taken away); 14-bit data on fifteen
// channels beside the host's own bank and program changes; (N)RPN rows, steps and program rows
// set on a thread of the host's other than its message thread (or on its audio thread) while the
// blocks run on an audio thread, the transport standing, running or turning; and three tracks
// removed one by one under the instrument's flood, one of them behind long dumps of its own.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::heldValueOf;
using HostScenario::letTheDevicesBeLookedAt;
using HostScenario::programNumberRow;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::setRow;
using HostScenario::skipped;
using HostScenario::traceChannel;
using HostScenario::tracing;

juce::MidiBuffer oneMessage (const Bytes& m, int sample = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (m.data(), (int) m.size(), sample);
    return midi;
}

bool isMakersProgram (const Bytes& m)
{
    return m.size() == 10 && m[0] == 0xF0 && m[1] == 0x07 && m[2] == 0x46 && m[5] == 0x20 && m[9] == 0xF7;
}

/** The programs the instrument received for a channel from the from-th message on, as bank/number
    (a program change as "pc n"). */
juce::StringArray programsSentTo (HostedInstrument& rig, int channel, size_t from)
{
    juce::StringArray sent;
    const auto received = rig.instrument().receivedBytes();
    for (size_t i = from; i < received.size(); ++i)
        if (const auto& m = received[i]; isMakersProgram (m) && (m[6] & 15) == channel)
            sent.add (juce::String (m[7]) + "/" + juce::String (m[8]));
        else if (m.size() == 2 && m[0] == (juce::uint8) (0xC0 | channel))
            sent.add ("pc " + juce::String (m[1]));
    return sent;
}

/** Each data entry 6 the instrument heard on channel from the from-th message on went with the
    numbers the host set that value with: even values with NRPN 1/2, odd ones with NRPN 3/4. The
    first one that did not, or empty. */
juce::String misplacedData (HostedInstrument& rig, int channel, size_t from)
{
    int n99 = -1, n98 = -1, misplaced = 0;
    juce::String first;
    const auto all = rig.instrument().receivedBytes();
    for (size_t i = from; i < all.size(); ++i)
        if (const auto& m = all[i]; m.size() == 3 && m[0] == (juce::uint8) (0xB0 | channel))
        {
            if (m[1] == 99)
                n99 = m[2];
            else if (m[1] == 98)
                n98 = m[2];
            else if (m[1] == 6)
            {
                const bool to12 = n99 == 1 && n98 == 2, to34 = n99 == 3 && n98 == 4;
                if ((m[2] % 2 == 0 && ! to12) || (m[2] % 2 == 1 && ! to34))
                    if (++misplaced == 1)
                        first = "data " + juce::String (m[2]) + " with numbers " + juce::String (n99) + "/" +
                                juce::String (n98);
            }
        }
    return misplaced == 0
               ? juce::String()
               : juce::String (misplaced) + " data entries with numbers the host never set them with, first " + first;
}

// -- 1. The bypass switched at every block -------------------------------------------------------

/** One track with the clock on (window open or closed). The host switches the plug-in's bypass at
    every block: itself between blocks, or from another of its threads every millisecond or so,
    whatever the block is doing. Meanwhile, one block after another, it sets channel 1's NRPN 1/2
    and NRPN 3/4 in turns with 14-bit values (data entry 6 even for 1/2, odd for 3/4, and 38),
    sweeps controller 74 of channel 1, holds the sustain pedal of channel 16 (its row) across a
    stretch of blocks, and strikes a key on channel 16 every third block, letting it go two blocks
    later; its transport runs throughout or starts and stops every thirteen blocks. Since a
    bypassed block sends as any other, once the host is done: each NRPN holds the host's last
    14-bit value, each data value went with its own numbers, controller 74 is the host's last,
    every key struck reached the instrument and nothing sounds or is held, and the instrument heard
    about 24 clock ticks a beat the transport ran. */
void theBypassSwitchedAtEveryBlock (HostedInstrument& rig)
{
    check (HostedInstrument::writeSettingsWithClockOn(), "the settings file written");
    struct Case
    {
        const char* name;
        bool windowOpen, fromAnotherThread, startsAndStops;
    };
    const std::vector<Case> cases {
        { "between blocks, window open, starts and stops", true, false, true },
        { "between blocks, window closed, running", false, false, false },
        { "another thread, window open, running", true, true, false },
        { "another thread, window closed, starts and stops", false, true, true },
    };
    constexpr int channel = 0, keyChannel = 15, blocks = 160;
    int caseIndex = -1;
    for (const auto& c : cases)
    {
        ++caseIndex;
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        auto* bypass = plugin->getBypassParameter();
        check (bypass != nullptr, name + ": the host finds the plug-in's bypass");
        if (bypass == nullptr)
            return;
        HostedInstrument::MovingHead head;
        head.info.setBpm (120.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setPpqPosition (0.0);
        head.info.setTimeInSamples (0);
        head.info.setIsPlaying (false);
        plugin->setPlayHead (&head);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        std::atomic<bool> stopFlipping { false };
        std::unique_ptr<std::thread> flipper;
        if (c.fromAnotherThread)
            flipper = std::make_unique<std::thread> (
                [&]
                {
                    bool on = false;
                    while (! stopFlipping.load())
                    {
                        on = ! on;
                        bypass->setValueNotifyingHost (on ? 1.0f : 0.0f);
                        std::this_thread::sleep_for (std::chrono::microseconds (700));
                    }
                });
        head.info.setIsPlaying (true);
        int64_t samples = 0, playedSamples = 0;
        const int base = 8 * caseIndex; // even: a value's parity names its pair
        const auto low = [] (int high) { return (high * 5 + 3) % 128; };
        int last12 = -1, last34 = -1, last12Low = -1, last34Low = -1, last74 = -1, struck = 0;
        for (int k = 0; k < blocks; ++k)
        {
            if (! c.fromAnotherThread)
                bypass->setValueNotifyingHost (k % 2 == 0 ? 1.0f : 0.0f);
            const bool first = k % 2 == 0;
            const int value = (10 + base + (k % 50) * 2 + (first ? 0 : 1)) % 128;
            setRow (*plugin, rowOf (channel, 99), first ? 1 : 3);
            setRow (*plugin, rowOf (channel, 98), first ? 2 : 4);
            setRow (*plugin, rowOf (channel, 6), value);
            setRow (*plugin, rowOf (channel, 38), low (value));
            (first ? last12 : last34) = value;
            (first ? last12Low : last34Low) = low (value);
            last74 = (30 + base + k) % 128;
            setRow (*plugin, rowOf (channel, 74), last74);
            if (k == 20)
                setRow (*plugin, rowOf (keyChannel, 64), 127);
            if (k == 97)
                setRow (*plugin, rowOf (keyChannel, 64), 0);
            juce::MidiBuffer midi;
            if (k % 3 == 0 && k < blocks - 3)
            {
                const Bytes on { (juce::uint8) (0x90 | keyChannel), (juce::uint8) (40 + k % 40), 90 };
                midi.addEvent (on.data(), 3, (k * 37) % 512);
                ++struck;
            }
            if (k % 3 == 2 && k >= 2)
            {
                const Bytes off { (juce::uint8) (0x80 | keyChannel), (juce::uint8) (40 + (k - 2) % 40), 0 };
                midi.addEvent (off.data(), 3, (k * 53) % 512);
            }
            if (c.startsAndStops && k % 13 == 6)
                head.info.setIsPlaying (! head.info.getIsPlaying());
            head.info.setTimeInSamples (samples);
            head.info.setPpqPosition ((double) samples / 24000.0);
            rig.processBlock (*plugin, midi);
            if (head.info.getIsPlaying())
            {
                samples += 512;
                playedSamples += 512;
            }
            HostedInstrument::runMessages (0);
            rig.advance (512.0 / 48.0);
        }
        if (flipper != nullptr)
        {
            stopFlipping = true;
            flipper->join();
        }
        head.info.setIsPlaying (false);
        bypass->setValueNotifyingHost (0.0f);
        blocksOf (rig, { plugin.get() }, 100);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong;
        const auto fourteen = [&] (const std::string& key)
        { return heldValueOf (model, channel, key + " msb") + "/" + heldValueOf (model, channel, key + " lsb"); };
        if (const auto got = fourteen ("nrpn 1/2"); got != juce::String (last12) + "/" + juce::String (last12Low))
            wrong.add ("NRPN 1/2 is " + got + ", the host's last " + juce::String (last12) + "/" +
                       juce::String (last12Low));
        if (const auto got = fourteen ("nrpn 3/4"); got != juce::String (last34) + "/" + juce::String (last34Low))
            wrong.add ("NRPN 3/4 is " + got + ", the host's last " + juce::String (last34) + "/" +
                       juce::String (last34Low));
        if (const auto got = heldValueOf (model, channel, "cc 74"); got != juce::String (last74))
            wrong.add ("controller 74 is " + got + ", the host's last " + juce::String (last74));
        if (const auto misplaced = misplacedData (rig, channel, from); misplaced.isNotEmpty())
            wrong.add (misplaced);
        if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        int ticks = 0, noteOns = 0, pedalDowns = 0;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i];
            ticks += m.size() == 1 && m[0] == 0xF8 ? 1 : 0;
            noteOns += m.size() == 3 && m[0] == (juce::uint8) (0x90 | keyChannel) && m[2] > 0 ? 1 : 0;
            pedalDowns +=
                m.size() == 3 && m[0] == (juce::uint8) (0xB0 | keyChannel) && m[1] == 64 && m[2] >= 64 ? 1 : 0;
        }
        if (noteOns != struck)
            wrong.add ("the instrument heard " + juce::String (noteOns) + " of the host's " + juce::String (struck) +
                       " keys");
        if (pedalDowns != 1)
            wrong.add ("the pedal went down " + juce::String (pedalDowns) + " times, the host pressed it once");
        const double beats = (double) playedSamples / 24000.0;
        if (std::abs (ticks - beats * 24.0) > 6.0 + beats)
            wrong.add (juce::String (ticks) + " clock ticks for " + juce::String (beats, 2) + " beats played");
        if (tracing())
            std::fprintf (stderr, "%s: %d ticks for %.2f beats, %d of %d keys\n", c.name, ticks, beats, noteOns,
                          struck);
        traceChannel (rig, channel, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        plugin->setPlayHead (nullptr);
        HostScenario::finish (plugin, editor);
        rig.settle();
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            check (false, name + ": after the removal the instrument still holds " + held);
    }
}

// -- 2. The output alone pulled while slow answers are due ---------------------------------------

/** Tracks A (window open or closed) and B on one output; the instrument answers programs after
    1.2 s (or 5 ms). A sets channels 1-3 to programs 20-22, which leave. B plays 1.5 s of system
    exclusive and A sets channels 1 and 2 to 30 and 31 behind it. The output alone is pulled (the
    input stays), so the answers to 20-22 arrive while it is gone; then the player chooses 50 on
    channel 2's panel, and the output comes back. The answers are no choices: channel 1's 30 and
    channel 3's 22 stay what A asked for last, and 30 leaves once the output is back; the player's
    50 is channel 2's last program, so A's 31 never leaves and nothing goes to channel 2 after the
    choice. A's rows show 30, 50 and 22, and at rest nothing more goes out. */
void theOutputAlonePulledWhileSlowAnswersAreDue (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen;
        double answerMs;
    };
    const std::vector<Case> cases {
        { "window open, answers after 1.2 s", true, 1200.0 },
        { "window closed, answers after 1.2 s", false, 1200.0 },
        { "window open, answers after 5 ms", true, 5.0 },
    };
    int plugIns = 0, caseIndex = -1;
    for (const auto& c : cases)
    {
        ++caseIndex;
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (a == nullptr)
            return;
        auto b = rig.createInstance();
        check (b != nullptr, name + ": instance created: " + rig.error());
        if (b == nullptr)
            return;
        rig.prepare (*b);
        rig.play (*b, 200.0);
        rig.settle (a.get());
        rig.settle (b.get());
        rig.instrument().answerProgramsAfter (c.answerMs);
        const auto from = rig.instrument().receivedCount();
        const int shift = caseIndex; // each case's programs its own
        for (int channel = 0; channel < 3; ++channel)
            setRow (*a, programNumberRow (channel), 20 + channel + shift);
        blocksOf (rig, { a.get(), b.get() }, 10);
        rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
        blocksOf (rig, { a.get(), b.get() }, 2);
        setRow (*a, programNumberRow (0), 30 + shift);
        setRow (*a, programNumberRow (1), 31 + shift);
        blocksOf (rig, { a.get(), b.get() }, 10);
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        blocksOf (rig, { a.get(), b.get() }, 150); // the answers to 20-22 come in meanwhile
        const auto choiceFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (1, 0, 50 + shift);
        blocksOf (rig, { a.get(), b.get() }, 20);
        rig.instrument().plugIn ("-alone" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        blocksOf (rig, { a.get(), b.get() }, 300);
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { a.get(), b.get() }, 100);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        juce::StringArray wrong;
        const auto sent1 = programsSentTo (rig, 0, from), sent2 = programsSentTo (rig, 1, from),
                   sent3 = programsSentTo (rig, 2, from);
        if (sent1.isEmpty() || sent1[sent1.size() - 1] != "0/" + juce::String (30 + shift))
            wrong.add ("channel 1 was sent " + sent1.joinIntoString (", ") + ", A's last " + juce::String (30 + shift));
        if (sent3.size() != 1 || sent3[0] != "0/" + juce::String (22 + shift))
            wrong.add ("channel 3 was sent " + sent3.joinIntoString (", ") + ", A asked for " +
                       juce::String (22 + shift) + " once");
        if (sent2.contains ("0/" + juce::String (31 + shift)))
            wrong.add ("channel 2 was sent " + sent2.joinIntoString (", ") + ": A's 31 left after the player's choice");
        if (const auto after = programsSentTo (rig, 1, choiceFrom); ! after.isEmpty())
            wrong.add ("after the player's choice channel 2 was sent " + after.joinIntoString (", "));
        const int wanted[] = { 30 + shift, 50 + shift, 22 + shift };
        for (int channel = 0; channel < 3; ++channel)
            if (const int r = rowValue (*a, programNumberRow (channel)); r != wanted[channel])
                wrong.add ("A's channel " + juce::String (channel + 1) + " row is " + juce::String (r) + ", not " +
                           juce::String (wanted[channel]));
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { a.get(), b.get() }, 200);
        if (const auto more = rig.instrument().receivedCount() - quietFrom; more > 0)
            wrong.add ("at rest the instrument still heard " + juce::String ((int) more) + " messages");
        traceChannel (rig, 0, from, name + ", channel 1");
        traceChannel (rig, 1, from, name + ", channel 2");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.settle();
    }
}

// -- 3. Presets browsed while the bypass switches at every block ---------------------------------

/** Sessions made by the host's rows: channels 1-4 on programs of their own, controller 74 of
    channel 1 and channel 2's NRPN 1/2 set. */
std::vector<juce::MemoryBlock> sessionsByRows (HostedInstrument& rig, int count)
{
    std::vector<juce::MemoryBlock> sessions;
    auto author = rig.createInstance();
    check (author != nullptr, "instance created: " + rig.error());
    if (author == nullptr)
        return sessions;
    rig.prepare (*author);
    for (int k = 0; k < count; ++k)
    {
        for (int channel = 0; channel < 4; ++channel)
            setRow (*author, programNumberRow (channel), 10 + k * 7 + channel);
        setRow (*author, rowOf (0, 74), 20 + k * 13);
        setRow (*author, rowOf (1, 99), 1);
        setRow (*author, rowOf (1, 98), 2);
        setRow (*author, rowOf (1, 6), 60 + k * 5);
        rig.play (*author, 300.0);
        rig.settle (author.get());
        sessions.emplace_back();
        author->getStateInformation (sessions.back());
    }
    author->releaseResources();
    author.reset();
    rig.settle();
    return sessions;
}

/** One track (window open or closed); the instrument answers programs after 5 ms. The host restores
    thirty sessions 1-20 ms apart (from a worker thread on VST3, on its message thread between
    blocks on both), the last of them session 4, while it switches the bypass at every block,
    automates controller 74 of channel 6 (and once more after the last restore), moves the modulation wheel of
    channel 7 in its MIDI and plays notes on channel 16. The instrument ends on session 4's
    programs, controller 74 and NRPN value, on the host's last controller 74 of channel 6 and
    wheel of channel 7; every key struck reached it; the rows show session 4's programs; at rest
    nothing more goes out, and the removal is quick. */
void presetsBrowsedWhileTheBypassSwitches (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 5);
    if (sessions.size() != 5)
        return;
    struct Case
    {
        const char* name;
        bool worker, windowOpen;
        int seed;
    };
    std::vector<Case> cases {
        { "message thread, window open", false, true, 3 },
        { "message thread, window closed", false, false, 4 },
    };
    if (rig.format() == "VST3")
        cases.push_back ({ "worker, window closed", true, false, 5 });
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        auto* bypass = plugin->getBypassParameter();
        check (bypass != nullptr, name + ": the host finds the plug-in's bypass");
        if (bypass == nullptr)
            return;
        rig.instrument().answerProgramsAfter (5.0);
        const auto from = rig.instrument().receivedCount();
        constexpr int restores = 30, lastSession = 4;
        juce::Random random (c.seed);
        std::vector<int> order;
        for (int n = 0; n < restores - 1; ++n)
            order.push_back (random.nextInt (4));
        order.push_back (lastSession);
        std::atomic<int> restored { 0 };
        const auto restore = [&] (int n)
        {
            const auto& s = sessions[(size_t) order[(size_t) n]];
            plugin->setStateInformation (s.getData(), (int) s.getSize());
            restored.fetch_add (1);
        };
        std::unique_ptr<std::thread> worker;
        if (c.worker)
            worker = std::make_unique<std::thread> (
                [&, seed = c.seed]
                {
                    juce::Random gaps (seed * 31);
                    for (int n = 0; n < restores; ++n)
                    {
                        restore (n);
                        std::this_thread::sleep_for (std::chrono::milliseconds (1 + gaps.nextInt (20)));
                    }
                });
        int struck = 0, lastWheel = -1, last74 = -1, k = 0;
        while (restored.load() < restores)
        {
            if (! c.worker)
                restore (restored.load());
            bypass->setValueNotifyingHost (k % 2 == 0 ? 1.0f : 0.0f);
            last74 = (k * 9 + 5) % 128;
            setRow (*plugin, rowOf (5, 74), last74);
            juce::MidiBuffer midi;
            lastWheel = (k * 11 + 2) % 128;
            const Bytes wheel { 0xB6, 1, (juce::uint8) lastWheel };
            midi.addEvent (wheel.data(), 3, 10);
            if (k % 2 == 0)
            {
                const Bytes on { 0x9F, (juce::uint8) (50 + k % 30), 80 }, off { 0x8F, (juce::uint8) (50 + k % 30), 0 };
                midi.addEvent (on.data(), 3, 20);
                midi.addEvent (off.data(), 3, 400);
                ++struck;
            }
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (c.worker ? 10.0 : 1.0 + random.nextInt (20));
            ++k;
        }
        if (worker != nullptr)
            worker->join();
        // The host's automation and wheel once more after the last restore (a restore from a worker
        // may have come after the loop's last, and a session holds channel 6's row too).
        for (int n = 0; n < 40; ++n, ++k)
        {
            bypass->setValueNotifyingHost (k % 2 == 0 ? 1.0f : 0.0f);
            juce::MidiBuffer midi;
            if (n == 0)
            {
                last74 = (k * 9 + 5) % 128;
                setRow (*plugin, rowOf (5, 74), last74);
                lastWheel = (k * 11 + 2) % 128;
                const Bytes wheel { 0xB6, 1, (juce::uint8) lastWheel };
                midi.addEvent (wheel.data(), 3, 10);
            }
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        bypass->setValueNotifyingHost (0.0f);
        blocksOf (rig, { plugin.get() }, 250);
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { plugin.get() }, 100);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong;
        for (int channel = 0; channel < 4; ++channel)
        {
            const int wanted = 10 + lastSession * 7 + channel;
            if (! rig.programsHeld()[channel].endsWith (" " + juce::String (wanted)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the last session's " + juce::String (wanted));
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != wanted)
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) +
                           ", the last session's " + juce::String (wanted));
        }
        if (const auto got = heldValueOf (model, 0, "cc 74"); got != juce::String (20 + lastSession * 13))
            wrong.add ("controller 74 of channel 1 is " + got + ", the last session's " +
                       juce::String (20 + lastSession * 13));
        if (const auto got = heldValueOf (model, 1, "nrpn 1/2 msb"); got != juce::String (60 + lastSession * 5))
            wrong.add ("channel 2's NRPN 1/2 is " + got + ", the last session's " +
                       juce::String (60 + lastSession * 5));
        if (const auto got = heldValueOf (model, 5, "cc 74"); got != juce::String (last74))
            wrong.add ("controller 74 of channel 6 is " + got + ", the host's last " + juce::String (last74));
        if (const auto got = heldValueOf (model, 6, "cc 1"); got != juce::String (lastWheel))
            wrong.add ("the wheel of channel 7 is " + got + ", the host's last " + juce::String (lastWheel));
        int noteOns = 0;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            noteOns += all[i].size() == 3 && all[i][0] == 0x9F && all[i][2] > 0 ? 1 : 0;
        if (noteOns != struck)
            wrong.add ("the instrument heard " + juce::String (noteOns) + " of the host's " + juce::String (struck) +
                       " keys");
        if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { plugin.get() }, 200);
        if (const auto more = rig.instrument().receivedCount() - quietFrom; more > 0)
            wrong.add ("at rest the instrument still heard " + juce::String ((int) more) + " messages");
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (plugin, editor);
        if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > 1500.0)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.settle();
    }
}

// -- 4. A seeded mix of what a host does between blocks on its own thread ------------------------

/** One track whose host runs its blocks on its message thread (window open or closed). A seeded
    sequence of what a host does there, one step at a time: sets a channel's (1-3) NRPN 1/2 or
    NRPN 3/4 with a 14-bit value (numbers, then data entries 6 and 38: 6 even for 1/2, odd for 3/4;
    one pair per channel between two blocks), runs a block of any size the instance was prepared
    for or of no samples (striking a key on channel 16 now and then and letting go of it some
    blocks later), starts or stops the transport, switches the bypass, releases and prepares the
    instance again at another block size, takes the play head away or gives it back, or lets time
    pass without a block. Each parameter ends on the host's last value, each data value went with
    its own numbers, every key struck reached the instrument, and nothing sounds. */
void aSeededMixOfBlocksOnTheHostsThread (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen;
        int seed;
    };
    const std::vector<Case> cases {
        { "seed 1, window open", true, 1 },    { "seed 2, window closed", false, 2 },
        { "seed 3, window open", true, 3 },    { "seed 4, window closed", false, 4 },
        { "seed 5, window closed", false, 5 }, { "seed 6, window open", true, 6 },
    };
    constexpr int keyChannel = 15, steps = 400;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        auto* bypass = plugin->getBypassParameter();
        check (bypass != nullptr, name + ": the host finds the plug-in's bypass");
        if (bypass == nullptr)
            return;
        HostedInstrument::MovingHead head;
        head.info.setBpm (120.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setPpqPosition (0.0);
        head.info.setTimeInSamples (0);
        head.info.setIsPlaying (false);
        plugin->setPlayHead (&head);
        bool headGiven = true, bypassed = false;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        juce::Random random (c.seed);
        const auto low = [] (int high) { return (high * 5 + 3) % 128; };
        std::map<std::pair<int, int>, int> last; // (channel, pair) -> data entry 6
        bool dirty[3] = { false, false, false };
        int64_t samples = 0;
        int blockSize = 512, struck = 0, counter = 0;
        std::vector<int> sounding; // keys struck and not yet let go
        juce::StringArray log;
        bool closing = false; // the host strikes no more keys
        const auto block = [&] (int numSamples)
        {
            juce::MidiBuffer midi;
            if (numSamples > 0 && ! closing && random.nextInt (4) == 0)
            {
                const int key = 30 + (struck % 60);
                const Bytes on { (juce::uint8) (0x90 | keyChannel), (juce::uint8) key, 90 };
                midi.addEvent (on.data(), 3, random.nextInt (numSamples));
                sounding.push_back (key);
                ++struck;
            }
            else if (! sounding.empty() && random.nextInt (3) == 0)
            {
                const Bytes off { (juce::uint8) (0x80 | keyChannel), (juce::uint8) sounding.front(), 0 };
                midi.addEvent (off.data(), 3, numSamples > 0 ? numSamples - 1 : 0);
                sounding.erase (sounding.begin());
            }
            head.info.setTimeInSamples (samples);
            head.info.setPpqPosition ((double) samples / 24000.0);
            if (numSamples == 0)
            {
                juce::AudioBuffer<float> none (2, 0);
                plugin->processBlock (none, midi);
            }
            else
                rig.processBlock (*plugin, midi, numSamples);
            samples += head.info.getIsPlaying() ? numSamples : 0;
            for (auto& d : dirty)
                d = false;
            HostedInstrument::runMessages (0);
            rig.advance ((double) juce::jmax (numSamples, 16) / 48.0);
        };
        for (int step = 0; step < steps; ++step)
        {
            const int r = random.nextInt (100);
            if (r < 40)
            {
                const int channel = random.nextInt (3);
                if (dirty[channel])
                    continue;
                const int pair = random.nextInt (2);
                const int value = ((counter++ * 2) % 120) + pair; // parity: the pair
                setRow (*plugin, rowOf (channel, 99), pair == 0 ? 1 : 3);
                setRow (*plugin, rowOf (channel, 98), pair == 0 ? 2 : 4);
                setRow (*plugin, rowOf (channel, 6), value);
                setRow (*plugin, rowOf (channel, 38), low (value));
                last[{ channel, pair }] = value;
                dirty[channel] = true;
                log.add ("set " + juce::String (channel + 1) + ":" + juce::String (pair) + "=" + juce::String (value));
            }
            else if (r < 65)
            {
                const int n = 1 + random.nextInt (blockSize);
                block (n);
                log.add ("block " + juce::String (n));
            }
            else if (r < 72)
            {
                block (0);
                log.add ("block 0");
            }
            else if (r < 80)
            {
                head.info.setIsPlaying (! head.info.getIsPlaying());
                log.add (head.info.getIsPlaying() ? "start" : "stop");
            }
            else if (r < 88)
            {
                bypassed = ! bypassed;
                bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
                log.add (bypassed ? "bypass" : "unbypass");
            }
            else if (r < 92)
            {
                // An LV2 host hands rows over only with a block, and its prepare makes a new
                // instance from the old one's state: the host lets a block run first.
                if (rig.format() == "LV2")
                    block (blockSize);
                plugin->releaseResources();
                blockSize = blockSize == 512 ? 256 : 512;
                rig.prepare (*plugin, 48000.0, blockSize);
                log.add ("release and prepare " + juce::String (blockSize));
            }
            else if (r < 96)
            {
                headGiven = ! headGiven;
                plugin->setPlayHead (headGiven ? &head : nullptr);
                log.add (headGiven ? "head given" : "head taken");
            }
            else
            {
                HostedInstrument::runMessages (5);
                rig.advance (20.0);
                log.add ("wait");
            }
        }
        closing = true;
        for (const int key : sounding)
        {
            const Bytes off { (juce::uint8) (0x80 | keyChannel), (juce::uint8) key, 0 };
            juce::MidiBuffer midi;
            midi.addEvent (off.data(), 3, 0);
            rig.processBlock (*plugin, midi);
        }
        sounding.clear();
        head.info.setIsPlaying (false);
        plugin->setPlayHead (&head);
        bypass->setValueNotifyingHost (0.0f);
        for (int n = 0; n < 100; ++n)
            block (blockSize);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong;
        for (int channel = 0; channel < 3; ++channel)
        {
            for (int pair = 0; pair < 2; ++pair)
            {
                const auto found = last.find ({ channel, pair });
                if (found == last.end())
                    continue;
                const std::string key = pair == 0 ? "nrpn 1/2" : "nrpn 3/4";
                const juce::String got =
                    heldValueOf (model, channel, key + " msb") + "/" + heldValueOf (model, channel, key + " lsb");
                const juce::String wanted = juce::String (found->second) + "/" + juce::String (low (found->second));
                if (got != wanted)
                    wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " is " + got +
                               ", the host's last " + wanted);
            }
            if (const auto misplaced = misplacedData (rig, channel, from); misplaced.isNotEmpty())
                wrong.add ("channel " + juce::String (channel + 1) + ": " + misplaced);
        }
        int noteOns = 0;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            noteOns += all[i].size() == 3 && all[i][0] == (juce::uint8) (0x90 | keyChannel) && all[i][2] > 0 ? 1 : 0;
        if (noteOns != struck)
            wrong.add ("the instrument heard " + juce::String (noteOns) + " of the host's " + juce::String (struck) +
                       " keys");
        if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        if (tracing() || ! wrong.isEmpty())
            std::fprintf (stderr, "%s steps: %s\n", c.name, log.joinIntoString (", ").toRawUTF8());
        for (int channel : { 0, 1, 2, keyChannel })
            traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        plugin->setPlayHead (nullptr);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 5. 14-bit data on fifteen channels beside the host's programs --------------------------------

/** One track (window open, or closed with the bypass switched every seven blocks). For three
    seconds, in every block, channels 1-15 each get NRPN 1/2 or NRPN 3/4 in turns with a 14-bit
    value (6 even for 1/2, odd for 3/4, and 38), far more than the cable carries; every 100 ms the
    host's MIDI selects a bank and a program on one channel after another, and every third block
    strikes a key on channel 16, let go two blocks later. The programs stop half a second before the
    data. Every note and program reaches the instrument, none more than 0.5 s after its block; each
    data value went with its own numbers; each channel ends on the host's last values; and the
    plug-in comes to rest soon after. */
void fourteenBitDataOnFifteenChannelsBesideTheHostsPrograms (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen, bypassSwitches;
    };
    const std::vector<Case> cases {
        { "window open", true, false },
        { "window closed, bypass switched every seven blocks", false, true },
    };
    constexpr int channels = 15, keyChannel = 15, blocks = 300;
    int caseIndex = -1;
    for (const auto& c : cases)
    {
        ++caseIndex;
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        auto* bypass = plugin->getBypassParameter();
        check (bypass != nullptr, name + ": the host finds the plug-in's bypass");
        if (bypass == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        const auto low = [] (int high) { return (high * 5 + 3) % 128; };
        std::vector<int> last12 (channels, -1), last34 (channels, -1);
        std::vector<double> struckAt, programAt;
        std::vector<Bytes> programs;
        for (int k = 0; k < blocks; ++k)
        {
            if (c.bypassSwitches && k % 7 == 0)
                bypass->setValueNotifyingHost ((k / 7) % 2 == 0 ? 1.0f : 0.0f);
            const int pair = k % 2;
            for (int channel = 0; channel < channels; ++channel)
            {
                const int value = (caseIndex * 2 + k * 2 + channel * 6) % 126 + pair;
                setRow (*plugin, rowOf (channel, 99), pair == 0 ? 1 : 3);
                setRow (*plugin, rowOf (channel, 98), pair == 0 ? 2 : 4);
                setRow (*plugin, rowOf (channel, 6), value);
                setRow (*plugin, rowOf (channel, 38), low (value));
                (pair == 0 ? last12 : last34)[(size_t) channel] = value;
            }
            juce::MidiBuffer midi;
            const double now = rig.now();
            if (k % 10 == 5 && k < blocks - 50)
            {
                const int channel = (k / 10) % channels;
                const Bytes bank { (juce::uint8) (0xB0 | channel), 0, 0 },
                    bankLow { (juce::uint8) (0xB0 | channel), 32, 1 },
                    program { (juce::uint8) (0xC0 | channel), (juce::uint8) (k / 10) };
                midi.addEvent (bank.data(), 3, 0);
                midi.addEvent (bankLow.data(), 3, 0);
                midi.addEvent (program.data(), 2, 0);
                programs.push_back (program);
                programAt.push_back (now);
            }
            if (k % 3 == 0 && k < blocks - 3)
            {
                const Bytes on { (juce::uint8) (0x90 | keyChannel), (juce::uint8) (40 + k % 40), 90 };
                midi.addEvent (on.data(), 3, 0);
                struckAt.push_back (now);
            }
            if (k % 3 == 2)
            {
                const Bytes off { (juce::uint8) (0x80 | keyChannel), (juce::uint8) (40 + (k - 2) % 40), 0 };
                midi.addEvent (off.data(), 3, 0);
            }
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (0);
            rig.advance (10.0);
        }
        bypass->setValueNotifyingHost (0.0f);
        const double endMs = rig.now();
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        std::vector<double> noteArrivals, programArrivals;
        double lastArrival = 0.0;
        for (const auto& m : rig.instrument().received())
        {
            lastArrival = juce::jmax (lastArrival, m.dueMs);
            if (m.bytes.size() == 3 && m.bytes[0] == (juce::uint8) (0x90 | keyChannel) && m.bytes[2] > 0)
                noteArrivals.push_back (m.dueMs);
            if (m.bytes.size() == 2 && (m.bytes[0] & 0xF0) == 0xC0 && (m.bytes[0] & 15) < channels)
                programArrivals.push_back (m.dueMs);
        }
        // Only what arrived since this case began counts.
        const auto since = [] (std::vector<double>& v, size_t keep)
        {
            if (v.size() > keep)
                v.erase (v.begin(), v.end() - (long) keep);
        };
        since (noteArrivals, struckAt.size());
        since (programArrivals, programAt.size());
        const auto lateness =
            [&] (const std::vector<double>& arrived, const std::vector<double>& made, const juce::String& what)
        {
            if (arrived.size() != made.size())
            {
                wrong.add (juce::String ((int) arrived.size()) + " of " + juce::String ((int) made.size()) + " " +
                           what + " arrived");
                return;
            }
            double latest = 0.0;
            for (size_t i = 0; i < made.size(); ++i)
                latest = juce::jmax (latest, arrived[i] - made[i]);
            if (latest > 500.0)
                wrong.add (what + " up to " + juce::String (latest / 1000.0, 2) + " s late");
            if (tracing())
                std::fprintf (stderr, "%s: %s at most %.0f ms late\n", c.name, what.toRawUTF8(), latest);
        };
        lateness (noteArrivals, struckAt, "notes");
        lateness (programArrivals, programAt, "programs");
        if (lastArrival - endMs > 1500.0)
            wrong.add ("the instrument still heard the plug-in " + juce::String ((lastArrival - endMs) / 1000.0, 2) +
                       " s after the host's last block");
        const auto model = rig.model();
        for (int channel = 0; channel < channels; ++channel)
        {
            for (int pair = 0; pair < 2; ++pair)
            {
                const int value = (pair == 0 ? last12 : last34)[(size_t) channel];
                const std::string key = pair == 0 ? "nrpn 1/2" : "nrpn 3/4";
                const juce::String got =
                    heldValueOf (model, channel, key + " msb") + "/" + heldValueOf (model, channel, key + " lsb");
                if (got != juce::String (value) + "/" + juce::String (low (value)))
                    wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " is " + got +
                               ", the host's last " + juce::String (value) + "/" + juce::String (low (value)));
            }
            if (const auto misplaced = misplacedData (rig, channel, from); misplaced.isNotEmpty())
                wrong.add ("channel " + juce::String (channel + 1) + ": " + misplaced);
        }
        if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 6. Rows from a third thread while blocks run on an audio thread -----------------------------

/** The host's transport as an audio thread reads it while another thread moves it. */
struct SharedHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        const auto at = samples.load();
        info.setTimeInSamples (at);
        info.setPpqPosition ((double) at / 24000.0);
        info.setIsPlaying (playing.load());
        return info;
    }
    std::atomic<bool> playing { false };
    std::atomic<int64_t> samples { 0 };
};

/** One track (window open or closed) whose blocks run on an audio thread of the host's, one block
    every millisecond or two. A third thread of the host's (a control surface, say) sets channel
    1-4's NRPN 1/2 and NRPN 3/4 in turns with 14-bit values (numbers, then data entries 6 and 38: 6
    even for 1/2, odd for 3/4), all four rows of a pair between two blocks (in some cases the audio
    thread sets them before its block, in others the host's message thread); the transport runs,
    or stands, or the message thread starts and stops it every 20-60 ms and in some cases now and
    then switches the bypass. Each data
    value the instrument hears goes with its own numbers, and each parameter ends on the host's
    last value. */
void rowsFromAThirdThreadWhileBlocksRunOnAnAudioThread (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen;
        int seed;
        int transport; // 0: starts and stops, 1: stopped, 2: running
        bool bypassSwitches;
        bool onTheAudioThread = false;   // the audio thread sets the rows before its block
        bool onTheMessageThread = false; // the message thread sets them, between two blocks
    };
    const std::vector<Case> cases {
        { "window open, starts and stops, bypass switched", true, 11, 0, true },
        { "window closed, starts and stops, bypass switched", false, 12, 0, true },
        { "window open, stopped", true, 13, 1, false },
        { "window closed, stopped", false, 14, 1, false },
        { "window open, running", true, 15, 2, false },
        { "window closed, running", false, 16, 2, false },
        { "on the audio thread, window open, stopped", true, 17, 1, false, true },
        { "on the audio thread, window closed, stopped", false, 18, 1, false, true },
        { "on the audio thread, window closed, starts and stops", false, 19, 0, false, true },
        { "message thread, window closed, stopped", false, 20, 1, false, false, true },
        { "message thread, window open, starts and stops, bypass switched", true, 21, 0, true, false, true },
        { "message thread, window open, stopped", true, 22, 1, false, false, true },
        { "message thread, window closed, starts and stops, no bypass", false, 23, 0, false, false, true },
        { "message thread, window open, starts and stops, no bypass", true, 24, 0, false, false, true },
        { "message thread, window open, running, bypass switched", true, 25, 2, true, false, true },
    };
    constexpr int channels = 4, rounds = 240;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        auto* bypass = plugin->getBypassParameter();
        check (bypass != nullptr, name + ": the host finds the plug-in's bypass");
        if (bypass == nullptr)
            return;
        SharedHead head;
        head.playing = c.transport == 2;
        plugin->setPlayHead (&head);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        const auto low = [] (int high) { return (high * 5 + 3) % 128; };
        std::mutex betweenBlocks; // the third thread sets a pair's rows between two blocks
        std::atomic<bool> quit { false }, automationDone { false };
        std::map<std::pair<int, int>, int> last;
        const auto setStep = [&] (int k)
        {
            const int channel = k % channels, pair = (k / channels) % 2;
            const int value = (k * 2) % 126 + pair;
            setRow (*plugin, rowOf (channel, 99), pair == 0 ? 1 : 3);
            setRow (*plugin, rowOf (channel, 98), pair == 0 ? 2 : 4);
            setRow (*plugin, rowOf (channel, 6), value);
            setRow (*plugin, rowOf (channel, 38), low (value));
            last[{ channel, pair }] = value;
        };
        std::atomic<int> stepForTheAudioThread { -1 }, stepForTheMessageThread { -1 };
        std::thread audio (
            [&]
            {
                while (! quit.load())
                {
                    {
                        const std::lock_guard<std::mutex> lock (betweenBlocks);
                        if (const int k = stepForTheAudioThread.load(); k >= 0)
                        {
                            setStep (k);
                            stepForTheAudioThread = -1;
                        }
                        rig.processBlock (*plugin);
                        if (head.playing.load())
                            head.samples += 512;
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (1200));
                }
            });
        std::thread automation (
            [&]
            {
                juce::Random random (c.seed * 7);
                for (int k = 0; k < rounds; ++k)
                {
                    if (c.onTheAudioThread || c.onTheMessageThread)
                    {
                        auto& handOver = c.onTheAudioThread ? stepForTheAudioThread : stepForTheMessageThread;
                        handOver = k;
                        while (handOver.load() >= 0)
                            std::this_thread::sleep_for (std::chrono::microseconds (200));
                    }
                    else
                    {
                        const std::lock_guard<std::mutex> lock (betweenBlocks);
                        setStep (k);
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (500 + random.nextInt (3000)));
                }
                automationDone = true;
            });
        juce::Random random (c.seed);
        bool bypassed = false;
        while (! automationDone.load())
        {
            if (c.transport == 0)
                head.playing = ! head.playing.load();
            if (c.bypassSwitches && random.nextInt (3) == 0)
            {
                bypassed = ! bypassed;
                bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
            }
            for (int waited = 0, until = 20 + random.nextInt (40); waited < until; waited += 5)
            {
                if (const int k = stepForTheMessageThread.load(); k >= 0)
                {
                    const std::lock_guard<std::mutex> lock (betweenBlocks);
                    setStep (k);
                    stepForTheMessageThread = -1;
                }
                HostedInstrument::runMessages (5);
                rig.advance (5.0);
            }
        }
        automation.join();
        head.playing = false;
        bypass->setValueNotifyingHost (0.0f);
        for (int n = 0; n < 50; ++n)
        {
            HostedInstrument::runMessages (5);
            rig.advance (10.0);
        }
        quit = true;
        audio.join();
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong;
        for (int channel = 0; channel < channels; ++channel)
        {
            for (int pair = 0; pair < 2; ++pair)
            {
                const int value = last[{ channel, pair }];
                const std::string key = pair == 0 ? "nrpn 1/2" : "nrpn 3/4";
                const juce::String got =
                    heldValueOf (model, channel, key + " msb") + "/" + heldValueOf (model, channel, key + " lsb");
                if (got != juce::String (value) + "/" + juce::String (low (value)))
                    wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " is " + got +
                               ", the host's last " + juce::String (value) + "/" + juce::String (low (value)));
            }
            if (const auto misplaced = misplacedData (rig, channel, from); misplaced.isNotEmpty())
                wrong.add ("channel " + juce::String (channel + 1) + ": " + misplaced);
        }
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        plugin->setPlayHead (nullptr);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 7. Three tracks pulled and plugged in, a panel choice as their owed programs go out ----------

/** Tracks A, B and C (A's window open or closed) and D on one output; the instrument answers
    programs after 1.2 s. A, B and C set channels 1-2, 3-4 and 5-6 to programs that leave, D plays
    1.5 s of system exclusive, and A, B and C set their channels again behind it. Both ports are
    pulled with those waiting; while the instrument is gone A, B and C set their first channel once
    more. It comes back, and as the owed programs start to leave the player chooses a program on
    channel 4's panel (B's second channel), and then the answers to the programs sent before the
    pull are due. Each channel ends on what its track asked for last, channel 4 on the player's
    choice; nothing goes to channel 4 after the choice, every track's rows show it, and at rest
    nothing more goes out. */
void threeTracksPulledAndPluggedIn (HostedInstrument& rig)
{
    int plugIns = 0, caseIndex = -1;
    for (const bool windowOpen : { true, false })
    {
        ++caseIndex;
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (a == nullptr)
            return;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> others;
        for (int n = 0; n < 3; ++n)
        {
            others.push_back (rig.createInstance());
            check (others.back() != nullptr, name + ": instance created: " + rig.error());
            if (others.back() == nullptr)
                return;
            rig.prepare (*others.back());
            rig.play (*others.back(), 200.0);
        }
        auto& b = *others[0];
        auto& cc = *others[1];
        auto& d = *others[2];
        juce::AudioPluginInstance* tracks[] = { a.get(), &b, &cc };
        const auto all = [&] (int count) { blocksOf (rig, { a.get(), &b, &cc, &d }, count); };
        for (auto* t : tracks)
            rig.settle (t);
        rig.settle (&d);
        rig.instrument().answerProgramsAfter (1200.0);
        const auto from = rig.instrument().receivedCount();
        const int shift = caseIndex * 3;
        int wanted[6] {};
        for (int t = 0; t < 3; ++t)
            for (int k = 0; k < 2; ++k)
                setRow (*tracks[t], programNumberRow (t * 2 + k), wanted[t * 2 + k] = 20 + t * 2 + k + shift);
        all (10);
        rig.processBlock (d, HostScenario::dumpsFor (1500.0));
        all (2);
        for (int t = 0; t < 3; ++t)
            for (int k = 0; k < 2; ++k)
                setRow (*tracks[t], programNumberRow (t * 2 + k), wanted[t * 2 + k] = 40 + t * 2 + k + shift);
        all (10);
        rig.instrument().unplug();
        letTheDevicesBeLookedAt (rig, { a.get(), &b, &cc, &d });
        all (5);
        for (int t = 0; t < 3; ++t)
            setRow (*tracks[t], programNumberRow (t * 2), wanted[t * 2] = 60 + t * 2 + shift);
        all (5);
        rig.instrument().plugIn ("-three" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), &b, &cc, &d });
        // The player's choice as the owed programs start to leave.
        rig.advanceUntil (
            [&] { return ! programsSentTo (rig, 0, from).isEmpty() && programsSentTo (rig, 0, from).size() >= 2; },
            2000.0);
        const auto choiceFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (3, 0, 90 + shift);
        wanted[3] = 90 + shift;
        all (300);
        HostedInstrument::passRealTime (2100);
        all (100);
        for (auto* t : tracks)
            check (rig.settle (t), name + ": the plug-in comes to rest");
        rig.settle (&d);
        juce::StringArray wrong;
        for (int channel = 0; channel < 6; ++channel)
        {
            const auto sent = programsSentTo (rig, channel, from);
            if (channel != 3 && (sent.isEmpty() || sent[sent.size() - 1] != "0/" + juce::String (wanted[channel])))
                wrong.add ("channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", ") +
                           ", its track's last " + juce::String (wanted[channel]));
            if (const int r = rowValue (*tracks[channel / 2], programNumberRow (channel)); r != wanted[channel])
                wrong.add ("the row of channel " + juce::String (channel + 1) + " is " + juce::String (r) + ", not " +
                           juce::String (wanted[channel]) + " (sent " + sent.joinIntoString (", ") + ")");
        }
        if (const auto after = programsSentTo (rig, 3, choiceFrom); ! after.isEmpty())
            wrong.add ("after the player's choice channel 4 was sent " + after.joinIntoString (", "));
        const auto quietFrom = rig.instrument().receivedCount();
        all (200);
        if (const auto more = rig.instrument().receivedCount() - quietFrom; more > 0)
            wrong.add ("at rest the instrument still heard " + juce::String ((int) more) + " messages");
        for (int channel : { 0, 3 })
            traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        for (auto& o : others)
            HostScenario::finish (o, none);
        HostScenario::finish (a, editor);
        rig.settle();
    }
}

// -- 8. Steps from the host's other threads while blocks run on an audio thread ------------------

/** One track (window open or closed) whose blocks run on an audio thread of the host's. Channel 2's
    NRPN 5/6 is selected with a value; then the host steps it up 24 times (row 96, a new value
    each time, 20 ms apart), from a third thread of its own, from the audio thread before a block,
    or from its message thread; the transport stands, runs, or starts or stops before each step.
    Each step moves the parameter once:
    the instrument hears 24 increments and ends 24 up. */
void stepsFromTheHostsOtherThreads (HostedInstrument& rig)
{
    enum class From
    {
        thirdThread,
        audioThread,
        messageThread
    };
    struct Case
    {
        const char* name;
        bool windowOpen;
        From from;
        bool running;
        bool turning = false; // the transport starts or stops before each step
    };
    const std::vector<Case> cases {
        { "third thread, window closed, stopped", false, From::thirdThread, false },
        { "third thread, window open, stopped", true, From::thirdThread, false },
        { "audio thread, window closed, stopped", false, From::audioThread, false },
        { "third thread, window closed, running", false, From::thirdThread, true },
        { "audio thread, window open, running", true, From::audioThread, true },
        { "message thread, window closed, stopped", false, From::messageThread, false },
        { "message thread, window closed, starts and stops", false, From::messageThread, false, true },
        { "message thread, window open, starts and stops", true, From::messageThread, false, true },
    };
    constexpr int channel = 1, steps = 24;
    int caseIndex = -1;
    for (const auto& c : cases)
    {
        ++caseIndex;
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        SharedHead head;
        head.playing = c.running;
        plugin->setPlayHead (&head);
        const int start = 30 + caseIndex * 3;
        setRow (*plugin, rowOf (channel, 99), 5);
        setRow (*plugin, rowOf (channel, 98), 6);
        setRow (*plugin, rowOf (channel, 6), start);
        blocksOf (rig, { plugin.get() }, 20);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        std::mutex betweenBlocks;
        std::atomic<bool> quit { false };
        std::atomic<int> stepForTheAudioThread { -1 };
        const auto step = [&] (int k) { setRow (*plugin, rowOf (channel, 96), 1 + (caseIndex % 4) * 25 + k); };
        std::thread audio (
            [&]
            {
                while (! quit.load())
                {
                    {
                        const std::lock_guard<std::mutex> lock (betweenBlocks);
                        if (const int k = stepForTheAudioThread.load(); k >= 0)
                        {
                            step (k);
                            stepForTheAudioThread = -1;
                        }
                        rig.processBlock (*plugin);
                        if (head.playing.load())
                            head.samples += 512;
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (1200));
                }
            });
        for (int k = 0; k < steps; ++k)
        {
            if (c.turning)
                head.playing = ! head.playing.load();
            if (c.from == From::audioThread)
            {
                stepForTheAudioThread = k;
                while (stepForTheAudioThread.load() >= 0)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
            else if (c.from == From::thirdThread)
            {
                std::thread third (
                    [&]
                    {
                        const std::lock_guard<std::mutex> lock (betweenBlocks);
                        step (k);
                    });
                third.join();
            }
            else
            {
                const std::lock_guard<std::mutex> lock (betweenBlocks);
                step (k);
            }
            for (int waited = 0; waited < 20; waited += 5)
            {
                HostedInstrument::runMessages (5);
                rig.advance (5.0);
            }
        }
        for (int n = 0; n < 50; ++n)
        {
            HostedInstrument::runMessages (5);
            rig.advance (10.0);
        }
        quit = true;
        audio.join();
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        int increments = 0;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            increments += all[i].size() == 3 && all[i][0] == (juce::uint8) (0xB0 | channel) && all[i][1] == 96 ? 1 : 0;
        if (increments != steps)
            wrong.add ("the instrument heard " + juce::String (increments) + " increments, the host stepped " +
                       juce::String (steps) + " times");
        if (const auto got = heldValueOf (rig.model(), channel, "nrpn 5/6 msb"); got != juce::String (start + steps))
            wrong.add ("NRPN 5/6 is " + got + ", " + juce::String (steps) + " up from " + juce::String (start) +
                       " is " + juce::String (start + steps));
        traceChannel (rig, channel, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        plugin->setPlayHead (nullptr);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 9. Three tracks removed one by one under a flood, one behind its own long dumps -------------

/** Tracks A (window opening and closing), B and C on one output, while the instrument floods their
    inputs (clock, its system exclusive, notes, controllers, the foreign system exclusive). B holds
    keys on channels 1-3 and the sustain pedal of channel 1 (its row), and then plays 10 s of system
    exclusive of its own, which waits; C's transport runs with rows moving. B is removed (its
    releases behind what it sent), then A with its window open, then C, the last on the output, in
    the order given by the case; or C first. Each removal is quick, and once all are gone nothing
    any of them played sounds or is held on the instrument. */
void threeTracksRemovedOneByOneUnderAFlood (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    const std::vector<F> mix { F::clock, F::instrumentSysex, F::noteOn, F::noteOff, F::controller, F::foreignSysex };
    struct Case
    {
        const char* name;
        const char* order; // the tracks in the order they are removed
    };
    const std::vector<Case> cases { { "B, A, C", "BAC" }, { "C, B, A", "CBA" }, { "A, C, B", "ACB" } };
    int seed = 160;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
        std::unique_ptr<juce::AudioPluginInstance> a = HostScenario::startPastRestoreWindow (rig, editorA), b, cc;
        if (a == nullptr)
            return;
        for (auto* t : { &b, &cc })
        {
            *t = rig.createInstance();
            check (*t != nullptr, name + ": instance created: " + rig.error());
            if (*t == nullptr)
                return;
            rig.prepare (**t);
            rig.play (**t, 200.0);
        }
        rig.settle (a.get());
        SharedHead head;
        head.playing = true;
        cc->setPlayHead (&head);
        juce::StringArray wrong;
        {
            HostScenario::InstrumentFlood flood (rig, ++seed, mix);
            juce::MidiBuffer keys;
            for (int channel = 0; channel < 3; ++channel)
            {
                const Bytes on { (juce::uint8) (0x90 | channel), (juce::uint8) (60 + channel), 100 };
                keys.addEvent (on.data(), 3, channel);
            }
            setRow (*b, rowOf (0, 64), 127);
            rig.processBlock (*b, keys);
            blocksOf (rig, { a.get(), b.get(), cc.get() }, 10);
            rig.processBlock (*b, HostScenario::dumpsFor (10000.0));
            for (int k = 0; k < 30; ++k)
            {
                setRow (*cc, rowOf (4, 74), k * 4);
                blocksOf (rig, { a.get(), b.get(), cc.get() }, 1);
                head.samples += 512;
                if (k % 5 == 0)
                {
                    if (editorA != nullptr)
                        HostedInstrument::closeEditor (*a, std::move (editorA));
                    else
                        editorA = HostedInstrument::openEditor (*a);
                }
            }
            if (editorA == nullptr)
                editorA = HostedInstrument::openEditor (*a);
            for (const char which : std::string (c.order))
            {
                const double t0 = juce::Time::getMillisecondCounterHiRes();
                if (which == 'A')
                    HostScenario::finish (a, editorA);
                else if (which == 'B')
                    HostScenario::finish (b, none);
                else
                {
                    cc->setPlayHead (nullptr);
                    HostScenario::finish (cc, none);
                }
                if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > 1500.0)
                    wrong.add (juce::String::charToString ((juce::juce_wchar) which) + "'s removal took " +
                               juce::String (took, 0) + " ms");
                blocksOf (rig, { a.get(), b.get(), cc.get() }, 5);
            }
            flood.stop();
        }
        rig.settle();
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("once all are gone the instrument still holds " + held);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 10. Program rows from a third thread while the transport stands ----------------------------

/** One track (window open or closed) whose blocks run on an audio thread of the host's, the
    transport standing; the instrument answers programs after 5 ms, or behind 1.5 s of another
    track's system exclusive. A third thread of the host's sets channels 1-4's program rows to new
    programs twelve times, 30 ms apart. No program goes to the instrument twice in a row for one
    request, none after the host's last, and the instrument and the rows end on the host's last
    programs. */
void programRowsFromAThirdThreadWhileTheTransportStands (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen, behindTraffic;
    };
    const std::vector<Case> cases {
        { "window closed", false, false },
        { "window open", true, false },
        { "window closed, behind another track's traffic", false, true },
    };
    constexpr int channels = 4, rounds = 12;
    int caseIndex = -1;
    for (const auto& c : cases)
    {
        ++caseIndex;
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        std::unique_ptr<juce::AudioPluginInstance> b;
        if (c.behindTraffic)
        {
            b = rig.createInstance();
            check (b != nullptr, name + ": instance created: " + rig.error());
            if (b == nullptr)
                return;
            rig.prepare (*b);
            rig.play (*b, 200.0);
        }
        SharedHead head;
        plugin->setPlayHead (&head);
        rig.settle (plugin.get());
        rig.instrument().answerProgramsAfter (5.0);
        const auto from = rig.instrument().receivedCount();
        if (b != nullptr)
            rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
        std::mutex betweenBlocks;
        std::atomic<bool> quit { false };
        std::thread audio (
            [&]
            {
                while (! quit.load())
                {
                    {
                        const std::lock_guard<std::mutex> lock (betweenBlocks);
                        rig.processBlock (*plugin);
                        if (b != nullptr)
                            rig.processBlock (*b);
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (1200));
                }
            });
        int wanted[channels] {};
        for (int k = 0; k < rounds; ++k)
        {
            std::thread third (
                [&]
                {
                    const std::lock_guard<std::mutex> lock (betweenBlocks);
                    for (int channel = 0; channel < channels; ++channel)
                        setRow (*plugin, programNumberRow (channel),
                                wanted[channel] = 10 + caseIndex * 30 + k * 2 + channel % 2);
                });
            third.join();
            for (int waited = 0; waited < 30; waited += 5)
            {
                HostedInstrument::runMessages (5);
                rig.advance (5.0);
            }
        }
        for (int n = 0; n < 300; ++n)
        {
            HostedInstrument::runMessages (2);
            rig.advance (10.0);
        }
        HostedInstrument::passRealTime (2100);
        for (int n = 0; n < 50; ++n)
        {
            HostedInstrument::runMessages (2);
            rig.advance (10.0);
        }
        quit = true;
        audio.join();
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        for (int channel = 0; channel < channels; ++channel)
        {
            const auto sent = programsSentTo (rig, channel, from);
            int twice = 0;
            for (int i = 1; i < sent.size(); ++i)
                twice += sent[i] == sent[i - 1] ? 1 : 0;
            if (twice > 0)
                wrong.add ("channel " + juce::String (channel + 1) + " was sent a program twice in a row " +
                           juce::String (twice) + " times (" + sent.joinIntoString (", ") + ")");
            if (sent.isEmpty() || sent[sent.size() - 1] != "0/" + juce::String (wanted[channel]))
                wrong.add ("channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", ") +
                           ", the host's last " + juce::String (wanted[channel]));
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != wanted[channel])
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r));
        }
        if (tracing())
        {
            const auto all = rig.instrument().received();
            for (size_t i = from; i < all.size(); ++i)
                if (isMakersProgram (all[i].bytes) && (all[i].bytes[6] & 15) == 0)
                    std::fprintf (stderr, "%10.1f program %d/%d to channel 1\n", all[i].dueMs, all[i].bytes[7],
                                  all[i].bytes[8]);
        }
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        plugin->setPlayHead (nullptr);
        HostScenario::finish (b, none);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

const HostScenario::Registration everyBlock ("attack16_the_bypass_switched_at_every_block",
                                             theBypassSwitchedAtEveryBlock);
const HostScenario::Registration outputAlone ("attack16_the_output_alone_pulled_while_slow_answers_are_due",
                                              theOutputAlonePulledWhileSlowAnswersAreDue);
const HostScenario::Registration presetsSwitching ("attack16_presets_browsed_while_the_bypass_switches",
                                                   presetsBrowsedWhileTheBypassSwitches);
const HostScenario::Registration seededMix ("attack16_a_seeded_mix_of_blocks_on_the_hosts_thread",
                                            aSeededMixOfBlocksOnTheHostsThread);
const HostScenario::Registration
    fifteenChannels ("attack16_fourteen_bit_data_on_fifteen_channels_beside_the_hosts_programs",
                     fourteenBitDataOnFifteenChannelsBesideTheHostsPrograms);
const HostScenario::Registration thirdThread ("attack16_rows_from_a_third_thread_while_blocks_run_on_an_audio_thread",
                                              rowsFromAThirdThreadWhileBlocksRunOnAnAudioThread);
const HostScenario::Registration threeTracks ("attack16_three_tracks_pulled_and_plugged_in",
                                              threeTracksPulledAndPluggedIn);
const HostScenario::Registration stepsOtherThreads ("attack16_steps_from_the_hosts_other_threads",
                                                    stepsFromTheHostsOtherThreads);
const HostScenario::Registration threeRemoved ("attack16_three_tracks_removed_one_by_one_under_a_flood",
                                               threeTracksRemovedOneByOneUnderAFlood);
const HostScenario::Registration
    programRowsThird ("attack16_program_rows_from_a_third_thread_while_the_transport_stands",
                      programRowsFromAThirdThreadWhileTheTransportStands);
} // namespace
