// Cases tried from outside through the built bundles, as a user meets them: the host bypassing the
// plug-in (its wrapper's Bypass, the VST3 bypass parameter or the LV2 "enabled" port) while it
// automates two (N)RPNs of a channel in turns and steps a third, with its transport running,
// stopped, or stopping while the plug-in is bypassed, and a note let go while bypassed; a bypassed
// track setting an NRPN before another track on the output sets it again; a bypassed track that
// holds keys removed under the instrument's flood; presets browsed while the plug-in is bypassed; blocks of no samples
// (a host flushing its parameters) after each block, carrying rows, note-offs and the transport's starts and stops,
// with the clock on; two NRPNs set between blocks on the host's thread across a release and a
// prepare (the transport turning meanwhile, the block size changed) and across the play head
// taken away and given back; and an instrument that echoes what it receives (a soft thru) while
// the host sets programs, controllers and an NRPN, also pulled and plugged in again while another
// track's system exclusive holds programs back; and an instrument whose answers and panel choices
// carry both halves of the bank (controllers 0 and 32), fast, slow and behind another track's
// traffic.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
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

// -- 1. Two NRPNs automated while the host bypasses the plug-in -----------------------------------

/** One track. A key sounds on channel 16. The host bypasses the plug-in (its wrapper's Bypass) and,
    while it is bypassed, lets go of the key and sets on channel 1 NRPN 1/2 and NRPN 3/4 in turns
    (numbers 99 and 98, data entry 6: even values for 1/2, odd ones for 3/4) and controller 74, and
    steps channel 2's NRPN 5/6 up four times (row 96), one pair per block, or all of it between two
    blocks; then it lets the plug-in play again. Whatever a bypassed plug-in sends or holds back
    meanwhile, once it plays again each parameter ends on the host's last value for it (controller
    74 too), every step has moved its parameter, each data value the instrument heard went with the
    numbers the host set it with, and nothing sounds (at the latest once the track is removed). */
void twoNrpnsWhileTheHostBypassesThePlugin (HostedInstrument& rig)
{
    enum class Transport
    {
        stopped,
        running,
        stopsWhileBypassed // runs until the bypass, stops in the first bypassed block
    };
    struct Case
    {
        const char* name;
        bool windowOpen;
        Transport transport;
        bool allBetweenTwoBlocks; // every row between the same two blocks (the host's order counts)
        bool bypass;              // the control runs the same without the bypass
    };
    const std::vector<Case> cases {
        { "window open, stopped, a pair per block", true, Transport::stopped, false, true },
        { "window closed, running, a pair per block", false, Transport::running, false, true },
        { "window open, stops while bypassed, all between two blocks", true, Transport::stopsWhileBypassed, true,
          true },
        { "window closed, stopped, all between two blocks", false, Transport::stopped, true, true },
        { "control: window open, stopped, a pair per block, not bypassed", true, Transport::stopped, false, false },
    };
    constexpr int channel = 0, stepChannel = 1;
    int caseIndex = -1;
    for (const auto& c : cases)
    {
        ++caseIndex;
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        // LV2 hands a block's rows over in row order, the last point of each: the host's order
        // between two blocks is the VST3's alone.
        if (c.allBetweenTwoBlocks && rig.format() == "LV2")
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
        head.info.setIsPlaying (c.transport != Transport::stopped);
        plugin->setPlayHead (&head);
        int64_t samples = 0;
        const auto block = [&] (juce::MidiBuffer midi = {})
        {
            head.info.setTimeInSamples (samples);
            head.info.setPpqPosition ((double) samples / 24000.0);
            rig.processBlock (*plugin, midi);
            samples += head.info.getIsPlaying() ? 512 : 0;
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        };
        // Channel 2's NRPN 5/6 selected with a value before the bypass; the host steps it while
        // bypassed. Each case's values are its own (a row set to the value it holds passes no
        // wrapper).
        const int base = 20 * caseIndex, stepStart = 40 + caseIndex;
        setRow (*plugin, rowOf (stepChannel, 99), 5);
        setRow (*plugin, rowOf (stepChannel, 98), 6);
        setRow (*plugin, rowOf (stepChannel, 6), stepStart);
        for (int n = 0; n < 20; ++n)
            block();
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        // A key struck before the bypass and let go while bypassed.
        {
            juce::MidiBuffer on;
            const Bytes note { 0x9F, 64, 90 };
            on.addEvent (note.data(), 3, 0);
            block (on);
        }
        if (c.bypass)
            bypass->setValueNotifyingHost (1.0f);
        block();
        if (c.transport == Transport::stopsWhileBypassed)
            head.info.setIsPlaying (false);
        block();
        {
            juce::MidiBuffer off;
            const Bytes note { 0x8F, 64, 0 };
            off.addEvent (note.data(), 3, 0);
            block (off);
        }
        int last12 = -1, last34 = -1, last74 = -1;
        for (int k = 0; k < 8; ++k)
        {
            const bool first = k % 2 == 0;
            const int value = 10 + base + k; // even for 1/2, odd for 3/4
            setRow (*plugin, rowOf (channel, 99), first ? 1 : 3);
            setRow (*plugin, rowOf (channel, 98), first ? 2 : 4);
            setRow (*plugin, rowOf (channel, 6), value);
            setRow (*plugin, rowOf (channel, 74), 30 + base + k);
            if (k < 4)
                setRow (*plugin, rowOf (stepChannel, 96), 1 + caseIndex * 4 + k);
            (first ? last12 : last34) = value;
            last74 = 30 + base + k;
            if (! c.allBetweenTwoBlocks)
                block();
        }
        for (int n = 0; n < 5; ++n)
            block();
        if (c.bypass)
            bypass->setValueNotifyingHost (0.0f);
        for (int n = 0; n < 100; ++n)
            block();
        head.info.setIsPlaying (false);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong;
        if (const auto got = heldValueOf (model, channel, "nrpn 1/2 msb"); got != juce::String (last12))
            wrong.add ("NRPN 1/2 is " + got + ", the host's last " + juce::String (last12));
        if (const auto got = heldValueOf (model, channel, "nrpn 3/4 msb"); got != juce::String (last34))
            wrong.add ("NRPN 3/4 is " + got + ", the host's last " + juce::String (last34));
        if (const auto got = heldValueOf (model, channel, "cc 74"); got != juce::String (last74))
            wrong.add ("controller 74 is " + got + ", the host's last " + juce::String (last74));
        if (const auto got = heldValueOf (model, stepChannel, "nrpn 5/6 msb"); got != juce::String (stepStart + 4))
            wrong.add ("channel 2's NRPN 5/6 is " + got + ", four steps up from " + juce::String (stepStart) +
                       " make " + juce::String (stepStart + 4));
        if (const auto misplaced = misplacedData (rig, channel, from); misplaced.isNotEmpty())
            wrong.add (misplaced);
        if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held + " (the host let go of its key while bypassed)");
        traceChannel (rig, channel, from, name);
        traceChannel (rig, stepChannel, from, name + ", channel 2");
        traceChannel (rig, 15, from, name + ", channel 16");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        plugin->setPlayHead (nullptr);
        HostScenario::finish (plugin, editor);
        rig.settle();
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            check (false, name + ": after the removal the instrument still holds " + held);
    }
}

// -- 1b. A bypassed track's parameter set before another track's --------------------------------

/** Tracks A and B on one output, their transports running. The host bypasses A; A sets channel 1's
    NRPN 1/2 to 20 and controller 74 to 20 in a block, then B sets both to 31 (window open on A, or
    closed); A plays again. The instrument ends on B's values, set after A's. */
void aBypassedTracksParameterSetBeforeAnotherTracks (HostedInstrument& rig)
{
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (a == nullptr)
            return;
        auto b = rig.createInstance();
        check (b != nullptr, name + ": instance created: " + rig.error());
        if (b == nullptr)
            return;
        rig.prepare (*b);
        rig.play (*b, 200.0);
        HostedInstrument::MovingHead head;
        head.info.setBpm (120.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setPpqPosition (0.0);
        head.info.setTimeInSamples (0);
        head.info.setIsPlaying (true);
        a->setPlayHead (&head);
        b->setPlayHead (&head);
        auto* bypass = a->getBypassParameter();
        check (bypass != nullptr, name + ": the host finds A's bypass");
        if (bypass == nullptr)
            return;
        blocksOf (rig, { a.get(), b.get() }, 10);
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        bypass->setValueNotifyingHost (1.0f);
        blocksOf (rig, { a.get(), b.get() }, 3);
        const auto setOn = [&] (juce::AudioPluginInstance& plugin, int value)
        {
            setRow (plugin, rowOf (0, 99), 1);
            setRow (plugin, rowOf (0, 98), 2);
            setRow (plugin, rowOf (0, 6), value);
            setRow (plugin, rowOf (0, 74), value);
        };
        setOn (*a, 20);
        blocksOf (rig, { a.get(), b.get() }, 10);
        setOn (*b, 31);
        blocksOf (rig, { a.get(), b.get() }, 10);
        bypass->setValueNotifyingHost (0.0f);
        blocksOf (rig, { a.get(), b.get() }, 100);
        head.info.setIsPlaying (false);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        const auto model = rig.model();
        juce::StringArray wrong;
        if (const auto got = heldValueOf (model, 0, "nrpn 1/2 msb"); got != "31")
            wrong.add ("NRPN 1/2 is " + got + ", B's 31 set after A's 20 (heard " +
                       HostScenario::channelTraffic (rig, 0, from) + ")");
        if (const auto got = heldValueOf (model, 0, "cc 74"); got != "31")
            wrong.add ("controller 74 is " + got + ", B's 31 set after A's 20");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        a->setPlayHead (nullptr);
        b->setPlayHead (nullptr);
        HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.settle();
    }
}

// -- 2. Zero-sample blocks between the host's blocks --------------------------------------------

/** One track with the clock on (window open or closed). The host plays blocks of 512 samples and
    after each one a block of no samples (a host flushing its parameters) that carries what it set
    since: NRPN 1/2 and NRPN 3/4 of channel 1 in turns with their data (even values for 1/2, odd
    ones for 3/4), controller 74, and now and then the note-off of a key the block before struck;
    its transport runs throughout, or starts and stops in the empty blocks. At the end each
    parameter holds the host's last value, each data value went with its own numbers, nothing
    sounds, and the instrument heard about 24 clock ticks a beat the transport ran. */
void zeroSampleBlocksBetweenTheHostsBlocks (HostedInstrument& rig)
{
    check (HostedInstrument::writeSettingsWithClockOn(), "the settings file written");
    struct Case
    {
        const char* name;
        bool windowOpen;
        bool startsAndStops;
    };
    const std::vector<Case> cases {
        { "window open, running", true, false },
        { "window closed, running", false, false },
        { "window open, starts and stops in the empty blocks", true, true },
        { "window closed, starts and stops in the empty blocks", false, true },
    };
    constexpr int channel = 0;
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
        HostedInstrument::MovingHead head;
        head.info.setBpm (120.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setPpqPosition (0.0);
        head.info.setTimeInSamples (0);
        head.info.setIsPlaying (false);
        plugin->setPlayHead (&head);
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        int64_t samples = 0, playedSamples = 0;
        const auto place = [&]
        {
            head.info.setTimeInSamples (samples);
            head.info.setPpqPosition ((double) samples / 24000.0);
        };
        head.info.setIsPlaying (true);
        const int base = 20 * caseIndex;
        int last12 = -1, last34 = -1, last74 = -1;
        for (int k = 0; k < 120; ++k)
        {
            juce::MidiBuffer full, empty;
            const auto key = (juce::uint8) (40 + k % 40);
            if (k % 3 == 0)
            {
                const Bytes on { 0x9F, key, 90 };
                full.addEvent (on.data(), 3, 100);
            }
            place();
            rig.processBlock (*plugin, full);
            if (head.info.getIsPlaying())
            {
                samples += 512;
                playedSamples += 512;
            }
            HostedInstrument::runMessages (0);
            const bool first = k % 2 == 0;
            const int value = (10 + base + k % 20 * 2 + (first ? 0 : 1)) % 128;
            setRow (*plugin, rowOf (channel, 99), first ? 1 : 3);
            setRow (*plugin, rowOf (channel, 98), first ? 2 : 4);
            setRow (*plugin, rowOf (channel, 6), value);
            setRow (*plugin, rowOf (channel, 74), (30 + base + k) % 128);
            (first ? last12 : last34) = value;
            last74 = (30 + base + k) % 128;
            if (k % 3 == 0)
            {
                const Bytes off { 0x8F, key, 0 };
                empty.addEvent (off.data(), 3, 0);
            }
            if (c.startsAndStops && k % 9 == 4)
                head.info.setIsPlaying (! head.info.getIsPlaying());
            place();
            juce::AudioBuffer<float> none (2, 0);
            plugin->processBlock (none, empty);
            HostedInstrument::runMessages (0);
            rig.advance (512.0 / 48.0);
        }
        head.info.setIsPlaying (false);
        place();
        for (int n = 0; n < 100; ++n)
            blocksOf (rig, { plugin.get() }, 1);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong;
        if (const auto got = heldValueOf (model, channel, "nrpn 1/2 msb"); got != juce::String (last12))
            wrong.add ("NRPN 1/2 is " + got + ", the host's last " + juce::String (last12));
        if (const auto got = heldValueOf (model, channel, "nrpn 3/4 msb"); got != juce::String (last34))
            wrong.add ("NRPN 3/4 is " + got + ", the host's last " + juce::String (last34));
        if (const auto got = heldValueOf (model, channel, "cc 74"); got != juce::String (last74))
            wrong.add ("controller 74 is " + got + ", the host's last " + juce::String (last74));
        if (const auto misplaced = misplacedData (rig, channel, from); misplaced.isNotEmpty())
            wrong.add (misplaced);
        if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        int ticks = 0;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            ticks += all[i].size() == 1 && all[i][0] == 0xF8 ? 1 : 0;
        const double beats = (double) playedSamples / 24000.0;
        if (std::abs (ticks - beats * 24.0) > 6.0 + beats)
            wrong.add (juce::String (ticks) + " clock ticks for " + juce::String (beats, 2) + " beats played");
        if (tracing())
            std::fprintf (stderr, "%s: %d ticks for %.2f beats\n", c.name, ticks, beats);
        traceChannel (rig, channel, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        plugin->setPlayHead (nullptr);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 3. Two NRPNs between blocks across a release, a prepare and the play head removed -----------

/** One track on a host that runs its blocks on its message thread (window open or closed). Between
    blocks the host sets NRPN 1/2 and NRPN 3/4 of channels 1-3 in turns (even values for 1/2, odd
    ones for 3/4); its transport runs and stops, it releases the instance and prepares it again
    (with the transport stopped or running meanwhile, at another block size), it takes its play
    head away and gives it back, each between two blocks with rows set on both sides. Each data
    value the instrument hears goes with the numbers the host set it with, and each parameter ends
    on the host's last value. */
void twoNrpnsAcrossAReleaseAPrepareAndThePlayHeadRemoved (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool windowOpen;
    };
    const std::vector<Case> cases { { "window open", true }, { "window closed", false } };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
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
        std::map<std::pair<int, int>, int> last;
        int64_t samples = 0;
        int step = 0, blockSize = 512;
        const auto setPair = [&]
        {
            const int parameter = step % 2;
            for (int channel = 0; channel < 3; ++channel)
            {
                const int value = (step * 2 + channel * 40 + parameter) % 128; // parity: the parameter
                setRow (*plugin, rowOf (channel, 99), parameter == 0 ? 1 : 3);
                setRow (*plugin, rowOf (channel, 98), parameter == 0 ? 2 : 4);
                setRow (*plugin, rowOf (channel, 6), value);
                last[{ channel, parameter }] = value;
            }
            ++step;
        };
        // An LV2 host hands over each row's last value with the next block it runs (JUCE's LV2
        // hosting makes a new instance at a prepare): there only the last pair set before a block
        // can reach the plug-in, and the host sets no other.
        const bool lastPerBlock = rig.format() == "LV2";
        const auto setPairInGap = [&]
        {
            if (! lastPerBlock)
                setPair();
        };
        const auto block = [&]
        {
            head.info.setTimeInSamples (samples);
            head.info.setPpqPosition ((double) samples / 24000.0);
            rig.processBlock (*plugin, {}, blockSize);
            samples += head.info.getIsPlaying() ? blockSize : 0;
            HostedInstrument::runMessages (0);
            rig.advance ((double) blockSize / 48.0);
        };
        for (int round = 0; round < 12; ++round)
        {
            const bool playing = round % 4 < 2; // each kind of gap with the transport running and stopped
            head.info.setIsPlaying (playing);
            for (int n = 0; n < 4; ++n)
            {
                setPair();
                block();
            }
            switch (round % 4)
            {
            case 0:
            case 2:
                // A release and a prepare between two blocks, rows set on both sides of each, the
                // transport stopping (or starting) while the instance is released.
                setPairInGap();
                plugin->releaseResources();
                setPairInGap();
                head.info.setIsPlaying (! playing);
                setPairInGap();
                blockSize = blockSize == 512 ? 256 : 512;
                rig.prepare (*plugin, 48000.0, blockSize);
                setPair();
                block();
                break;
            case 1:
            case 3:
                // The play head taken away between two blocks and given back a few blocks later.
                setPairInGap();
                plugin->setPlayHead (nullptr);
                setPair();
                block();
                setPair();
                block();
                setPairInGap();
                plugin->setPlayHead (&head);
                setPair();
                block();
                break;
            default:
                break;
            }
        }
        head.info.setIsPlaying (false);
        for (int n = 0; n < 100; ++n)
            block();
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong;
        for (int channel = 0; channel < 3; ++channel)
        {
            for (int parameter = 0; parameter < 2; ++parameter)
            {
                const std::string key = parameter == 0 ? "nrpn 1/2 msb" : "nrpn 3/4 msb";
                if (const auto got = heldValueOf (model, channel, key);
                    got != juce::String (last[{ channel, parameter }]))
                    wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " is " + got +
                               ", the host's last " + juce::String (last[{ channel, parameter }]));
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

// -- 4. An instrument that echoes what it receives -----------------------------------------------

/** One track (window open or closed). The instrument's MIDI echo is on (a soft thru): it sends back
    to the plug-in, 5 ms later, every channel message it receives, or every message, system
    exclusive too; it answers programs after 5 ms as well. The host sets channels 1-3 to programs
    of their own by the rows, sweeps controller 74 of channel 1, sets an NRPN, and plays notes; then
    it sets each of them once more and stops. Nothing ping-pongs: once the host is done the
    instrument hears nothing more, it ends on the host's last values, and the rows show them. */
void anInstrumentThatEchoesWhatItReceives (HostedInstrument& rig)
{
    auto echo = std::make_shared<int> (0); // 0: off, 1: channel messages, 2: everything
    auto echoed = std::make_shared<std::atomic<int>> (0);
    rig.instrument().addResponder (
        [echo, echoed] (const SimulatedT4816::Received& m, SimulatedT4816& instrument)
        {
            if (*echo == 0 || m.bytes.empty())
                return;
            if (*echo == 2 || m.bytes[0] < 0xF0)
            {
                instrument.queueReplyAt (m.bytes, m.dueMs + 5.0);
                echoed->fetch_add (1);
            }
        });
    struct Case
    {
        const char* name;
        bool windowOpen;
        int echo;
    };
    const std::vector<Case> cases {
        { "window open, channel messages echoed", true, 1 },
        { "window closed, everything echoed", false, 2 },
    };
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
        rig.settle (plugin.get());
        rig.instrument().answerProgramsAfter (5.0);
        *echo = c.echo;
        echoed->store (0);
        const auto from = rig.instrument().receivedCount();
        const int base = caseIndex * 10;
        for (int k = 0; k < 40; ++k)
        {
            if (k % 10 == 0)
                for (int channel = 0; channel < 3; ++channel)
                    setRow (*plugin, programNumberRow (channel), 20 + base + k / 10 + channel * 3);
            setRow (*plugin, rowOf (0, 74), (k * 3 + base) % 128);
            if (k % 8 == 0)
            {
                setRow (*plugin, rowOf (1, 99), 1);
                setRow (*plugin, rowOf (1, 98), 2);
                setRow (*plugin, rowOf (1, 6), 50 + base + k / 8);
            }
            juce::MidiBuffer midi;
            const Bytes on { 0x92, (juce::uint8) (48 + k % 12), 90 }, off { 0x82, (juce::uint8) (48 + k % 12), 0 };
            midi.addEvent (on.data(), 3, 0);
            midi.addEvent (off.data(), 3, 300);
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        // Each once more, a moment later.
        for (int channel = 0; channel < 3; ++channel)
            setRow (*plugin, programNumberRow (channel), 90 + base / 10 + channel);
        setRow (*plugin, rowOf (0, 74), 100 + base / 10);
        setRow (*plugin, rowOf (1, 6), 110 + base / 10);
        blocksOf (rig, { plugin.get() }, 300);
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { plugin.get() }, 100);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto restFrom = rig.instrument().receivedCount();
        blocksOf (rig, { plugin.get() }, 300);
        juce::StringArray wrong;
        if (echoed->load() < 100)
            wrong.add ("the instrument echoed only " + juce::String (echoed->load()) + " messages");
        if (const auto more = rig.instrument().receivedCount() - restFrom; more > 0)
            wrong.add ("at rest the instrument still heard " + juce::String ((int) more) + " messages");
        const auto model = rig.model();
        for (int channel = 0; channel < 3; ++channel)
        {
            const int wanted = 90 + base / 10 + channel;
            if (! rig.programsHeld()[channel].endsWith (" " + juce::String (wanted)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the host's last " + juce::String (wanted));
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != wanted)
                wrong.add ("channel " + juce::String (channel + 1) + "'s program row is " + juce::String (r) +
                           ", the host's last " + juce::String (wanted));
        }
        if (const auto got = heldValueOf (model, 0, "cc 74"); got != juce::String (100 + base / 10))
            wrong.add ("controller 74 is " + got + ", the host's last " + juce::String (100 + base / 10));
        if (const int r = rowValue (*plugin, rowOf (0, 74)); r != 100 + base / 10)
            wrong.add ("controller 74's row is " + juce::String (r));
        if (const auto got = heldValueOf (model, 1, "nrpn 1/2 msb"); got != juce::String (110 + base / 10))
            wrong.add ("channel 2's NRPN 1/2 is " + got + ", the host's last " + juce::String (110 + base / 10));
        if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        if (tracing())
            std::fprintf (stderr, "%s: the instrument heard %d messages\n", c.name,
                          (int) (rig.instrument().receivedCount() - from));
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        *echo = 0;
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 4b. An echoing instrument pulled and plugged in again ---------------------------------------

/** Tracks A (window open or closed) and B on one output. The instrument echoes every message it
    receives (system exclusive too, the identity request among it) 5 ms later and answers programs
    after 5 ms. A sets channels 1-2 to programs; B plays 1.5 s of system exclusive, A sets them
    again behind it, and the output is pulled with them waiting and comes back; then A sets channel
    1 once more. Nothing ping-pongs (at rest the instrument hears nothing, and it was asked who it is
    a handful of times at most), and it ends on A's last programs, which A's rows show. */
void anEchoingInstrumentPulledAndPluggedIn (HostedInstrument& rig)
{
    auto echo = std::make_shared<bool> (false);
    rig.instrument().addResponder (
        [echo] (const SimulatedT4816::Received& m, SimulatedT4816& instrument)
        {
            if (*echo && ! m.bytes.empty())
                instrument.queueReplyAt (m.bytes, m.dueMs + 5.0);
        });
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
        auto b = rig.createInstance();
        check (b != nullptr, name + ": instance created: " + rig.error());
        if (b == nullptr)
            return;
        rig.prepare (*b);
        rig.play (*b, 200.0);
        rig.settle (a.get());
        rig.settle (b.get());
        rig.instrument().answerProgramsAfter (5.0);
        *echo = true;
        const auto from = rig.instrument().receivedCount();
        const int base = caseIndex * 20;
        const auto setPrograms = [&] (int first)
        {
            for (int channel = 0; channel < 2; ++channel)
                setRow (*a, programNumberRow (channel), first + channel);
        };
        setPrograms (10 + base);
        blocksOf (rig, { a.get(), b.get() }, 20);
        rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
        blocksOf (rig, { a.get(), b.get() }, 2);
        setPrograms (12 + base);
        blocksOf (rig, { a.get(), b.get() }, 10);
        rig.instrument().unplug();
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        rig.instrument().plugIn ("-echo" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        blocksOf (rig, { a.get(), b.get() }, 50);
        setRow (*a, programNumberRow (0), 16 + base);
        blocksOf (rig, { a.get(), b.get() }, 300);
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { a.get(), b.get() }, 100);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        const auto restFrom = rig.instrument().receivedCount();
        blocksOf (rig, { a.get(), b.get() }, 300);
        juce::StringArray wrong;
        if (const auto more = rig.instrument().receivedCount() - restFrom; more > 0)
            wrong.add ("at rest the instrument still heard " + juce::String ((int) more) + " messages");
        int requests = 0;
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            requests += all[i] == HostedInstrument::identityRequest() ? 1 : 0;
        if (requests > 6)
            wrong.add ("the instrument was asked who it is " + juce::String (requests) + " times");
        const int wanted[] = { 16 + base, 13 + base };
        for (int channel = 0; channel < 2; ++channel)
        {
            if (! rig.programsHeld()[channel].endsWith (" " + juce::String (wanted[channel])))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", A's last " + juce::String (wanted[channel]));
            if (const int r = rowValue (*a, programNumberRow (channel)); r != wanted[channel])
                wrong.add ("A's channel " + juce::String (channel + 1) + " row is " + juce::String (r) + ", A's last " +
                           juce::String (wanted[channel]));
        }
        if (tracing())
            std::fprintf (stderr, "%s: %d identity requests, %d messages\n", name.toRawUTF8(), requests,
                          (int) (all.size() - from));
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        *echo = false;
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.settle();
    }
}

// -- 5. A bypassed track removed under the instrument's flood ------------------------------------

/** Tracks A and B on one output (or A alone); the instrument floods the plug-ins' inputs (clock,
    its system exclusive, notes, controllers, programs). A holds keys on channels 1-4 and is
    bypassed; the host lets go of two of them while A is bypassed, opens and closes A's window,
    and removes A. The removal is quick (2.5 s at most on a loaded machine), B's row set after it
    arrives, and nothing A played sounds once it is gone. */
void aBypassedTrackRemovedUnderAFlood (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    const std::vector<F> mix { F::clock, F::instrumentSysex, F::noteOn, F::noteOff, F::controller, F::program };
    int seed = 70;
    for (const bool second : { false, true })
    {
        const juce::String name = second ? "beside another track" : "alone";
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editor);
        if (a == nullptr)
            return;
        std::unique_ptr<juce::AudioPluginInstance> b;
        if (second)
        {
            b = rig.createInstance();
            check (b != nullptr, name + ": instance created: " + rig.error());
            if (b == nullptr)
                return;
            rig.prepare (*b);
            rig.play (*b, 200.0);
        }
        rig.settle (a.get());
        auto* bypass = a->getBypassParameter();
        check (bypass != nullptr, name + ": the host finds A's bypass");
        if (bypass == nullptr)
            return;
        juce::StringArray wrong;
        {
            HostScenario::InstrumentFlood flood (rig, ++seed, mix);
            juce::MidiBuffer keys;
            for (int channel = 0; channel < 4; ++channel)
            {
                const Bytes on { (juce::uint8) (0x90 | channel), (juce::uint8) (60 + channel), 100 };
                keys.addEvent (on.data(), 3, channel);
            }
            rig.processBlock (*a, keys);
            blocksOf (rig, { a.get(), b.get() }, 10);
            bypass->setValueNotifyingHost (1.0f);
            blocksOf (rig, { a.get(), b.get() }, 3);
            juce::MidiBuffer release;
            for (int channel = 0; channel < 2; ++channel)
            {
                const Bytes off { (juce::uint8) (0x80 | channel), (juce::uint8) (60 + channel), 0 };
                release.addEvent (off.data(), 3, channel);
            }
            rig.processBlock (*a, release);
            blocksOf (rig, { a.get(), b.get() }, 5);
            HostedInstrument::closeEditor (*a, std::move (editor));
            blocksOf (rig, { a.get(), b.get() }, 5);
            editor = HostedInstrument::openEditor (*a);
            blocksOf (rig, { a.get(), b.get() }, 5);
            const double t0 = juce::Time::getMillisecondCounterHiRes();
            HostScenario::finish (a, editor);
            if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > 2500.0)
                wrong.add ("the removal took " + juce::String (took, 0) + " ms");
            if (b != nullptr)
            {
                setRow (*b, rowOf (5, 74), 77);
                blocksOf (rig, { b.get() }, 30);
            }
            flood.stop();
        }
        if (b != nullptr)
        {
            check (rig.settle (b.get()), name + ": B comes to rest");
            if (const auto got = heldValueOf (rig.model(), 5, "cc 74"); got != "77")
                wrong.add ("B's controller 74 of channel 6 is " + got + ", B set 77");
            HostScenario::finish (b, none);
        }
        rig.settle();
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 6. Presets browsed while the plug-in is bypassed ---------------------------------------------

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

/** One track (window open or closed); the instrument answers programs after 5 ms. The host bypasses
    the plug-in and restores the sessions one after another 1-20 ms apart on its message thread,
    with bypassed blocks between, and lets it play again once the burst is over (or keeps it
    bypassed). The instrument ends on the last session's programs, its controller 74 and NRPN
    value, the rows show them, and nothing more goes out. */
void presetsBrowsedWhileThePluginIsBypassed (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 5);
    if (sessions.size() != 5)
        return;
    struct Case
    {
        const char* name;
        bool windowOpen, playsAgain;
        int seed;
    };
    const std::vector<Case> cases {
        { "window open, plays again", true, true, 1 },
        { "window closed, stays bypassed", false, false, 2 },
    };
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
        bypass->setValueNotifyingHost (1.0f);
        blocksOf (rig, { plugin.get() }, 3);
        juce::Random random (c.seed);
        int last = 0;
        for (int n = 0; n < 30; ++n)
        {
            last = random.nextInt (5);
            plugin->setStateInformation (sessions[(size_t) last].getData(), (int) sessions[(size_t) last].getSize());
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (1.0 + random.nextInt (20));
        }
        const int k = last;
        blocksOf (rig, { plugin.get() }, 50);
        if (c.playsAgain)
            bypass->setValueNotifyingHost (0.0f);
        blocksOf (rig, { plugin.get() }, 250);
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { plugin.get() }, 100);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong;
        for (int channel = 0; channel < 4; ++channel)
        {
            const int wanted = 10 + k * 7 + channel;
            if (! rig.programsHeld()[channel].endsWith (" " + juce::String (wanted)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the last session's " + juce::String (wanted));
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != wanted)
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) +
                           ", the last session's " + juce::String (wanted));
        }
        if (const auto got = heldValueOf (model, 0, "cc 74"); got != juce::String (20 + k * 13))
            wrong.add ("controller 74 of channel 1 is " + got + ", the last session's " + juce::String (20 + k * 13));
        if (const auto got = heldValueOf (model, 1, "nrpn 1/2 msb"); got != juce::String (60 + k * 5))
            wrong.add ("channel 2's NRPN 1/2 is " + got + ", the last session's " + juce::String (60 + k * 5));
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { plugin.get() }, 200);
        if (const auto more = rig.instrument().receivedCount() - quietFrom; more > 0)
            wrong.add ("at rest the instrument still heard " + juce::String ((int) more) + " messages");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 7. Answers that carry both halves of the bank ------------------------------------------------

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

/** Tracks A (window open or closed) and, in some cases, B on one output. The instrument answers
    each program with both halves of its bank (controller 0 with 0, controller 32 with the bank,
    then the program change), after 5 ms or 1.2 s, and the player's panel choices come the same
    way. A sets channels 1-3 to bank 1 programs (behind 1.5 s of B's system exclusive, or not);
    before channel 1's answer the player chooses channel 1's program on the panel (the same one:
    no choice), and then another program on channel 4. A's rows end on its own programs for 1-3
    and on the player's for 4; nothing goes to channel 4 after the choice, nor to 1-3 after A's
    last; at rest nothing more goes out. */
void answersThatCarryBothHalvesOfTheBank (HostedInstrument& rig)
{
    auto answerMs = std::make_shared<double> (-1.0);
    rig.instrument().addResponder (
        [answerMs] (const SimulatedT4816::Received& m, SimulatedT4816& instrument)
        {
            if (*answerMs < 0.0 || ! isMakersProgram (m.bytes))
                return;
            const auto channel = (juce::uint8) (m.bytes[6] & 15);
            instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 0, 0 }, m.dueMs + *answerMs);
            instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, m.bytes[7] }, m.dueMs + *answerMs);
            instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), m.bytes[8] }, m.dueMs + *answerMs);
        });
    const auto choose = [&rig] (int channel, int bank, int number)
    {
        rig.instrument().inject (Bytes { (juce::uint8) (0xB0 | channel), 0, 0 });
        rig.instrument().inject (Bytes { (juce::uint8) (0xB0 | channel), 32, (juce::uint8) bank });
        rig.instrument().inject (Bytes { (juce::uint8) (0xC0 | channel), (juce::uint8) number });
    };
    struct Case
    {
        const char* name;
        double answer;
        bool windowOpen, behindTraffic;
    };
    const std::vector<Case> cases {
        { "answers after 5 ms, window open", 5.0, true, false },
        { "answers after 1.2 s behind another track's traffic, window open", 1200.0, true, true },
        { "answers after 5 ms behind another track's traffic, window closed", 5.0, false, true },
    };
    int caseIndex = -1;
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
        rig.settle (a.get());
        *answerMs = c.answer;
        const auto from = rig.instrument().receivedCount();
        if (b != nullptr)
        {
            rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
            blocksOf (rig, { a.get(), b.get() }, 2);
        }
        const int first = 30 + caseIndex * 5;
        for (int channel = 0; channel < 3; ++channel)
        {
            auto* bankRow = HostedInstrument::row (*a, channel * 16 + 14);
            check (bankRow != nullptr, name + ": the plug-in lists the bank row");
            if (bankRow != nullptr)
                bankRow->setValueNotifyingHost (1.0f / 63.0f);
            setRow (*a, programNumberRow (channel), first + channel);
        }
        blocksOf (rig, { a.get(), b.get() }, 3);
        // The player picks channel 1's program on the panel as it leaves (before its answer).
        rig.advanceUntil ([&] { return programsSentTo (rig, 0, from).contains ("1/" + juce::String (first)); }, 3000.0);
        choose (0, 1, first);
        blocksOf (rig, { a.get(), b.get() }, 20);
        const auto choiceFrom = rig.instrument().receivedCount();
        choose (3, 2, 77);
        blocksOf (rig, { a.get(), b.get() }, 300);
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { a.get(), b.get() }, 100);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        if (b != nullptr)
            rig.settle (b.get());
        juce::StringArray wrong;
        for (int channel = 0; channel < 3; ++channel)
        {
            if (const auto sent = programsSentTo (rig, channel, from);
                sent.size() != 1 || sent[0] != "1/" + juce::String (first + channel))
                wrong.add ("channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", ") +
                           ", A asked for 1/" + juce::String (first + channel) + " once");
            if (const int r = rowValue (*a, programNumberRow (channel)); r != first + channel)
                wrong.add ("A's channel " + juce::String (channel + 1) + " row is " + juce::String (r));
        }
        if (const auto sent = programsSentTo (rig, 3, choiceFrom); ! sent.isEmpty())
            wrong.add ("after the player's choice channel 4 was sent " + sent.joinIntoString (", "));
        if (const int r = rowValue (*a, programNumberRow (3)); r != 77)
            wrong.add ("A's channel 4 row is " + juce::String (r) + ", the player chose 77");
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { a.get(), b.get() }, 200);
        if (const auto more = rig.instrument().receivedCount() - quietFrom; more > 0)
            wrong.add ("at rest the instrument still heard " + juce::String ((int) more) + " messages");
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        *answerMs = -1.0;
        HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.settle();
    }
}

const HostScenario::Registration bypassed ("attack15_two_nrpns_while_the_host_bypasses_the_plugin",
                                           twoNrpnsWhileTheHostBypassesThePlugin);
const HostScenario::Registration
    bypassedBeforeAnother ("attack15_a_bypassed_tracks_parameter_set_before_another_tracks",
                           aBypassedTracksParameterSetBeforeAnotherTracks);
const HostScenario::Registration echoes ("attack15_an_instrument_that_echoes_what_it_receives",
                                         anInstrumentThatEchoesWhatItReceives);
const HostScenario::Registration bypassedRemoved ("attack15_a_bypassed_track_removed_under_a_flood",
                                                  aBypassedTrackRemovedUnderAFlood);
const HostScenario::Registration echoReplugged ("attack15_an_echoing_instrument_pulled_and_plugged_in",
                                                anEchoingInstrumentPulledAndPluggedIn);
const HostScenario::Registration presetsBypassed ("attack15_presets_browsed_while_the_plugin_is_bypassed",
                                                  presetsBrowsedWhileThePluginIsBypassed);
const HostScenario::Registration bothBankHalves ("attack15_answers_that_carry_both_halves_of_the_bank",
                                                 answersThatCarryBothHalvesOfTheBank);
const HostScenario::Registration zeroSamples ("attack15_zero_sample_blocks_between_the_hosts_blocks",
                                              zeroSampleBlocksBetweenTheHostsBlocks);
const HostScenario::Registration
    releaseAndPrepare ("attack15_two_nrpns_across_a_release_a_prepare_and_the_play_head_removed",
                       twoNrpnsAcrossAReleaseAPrepareAndThePlayHeadRemoved);
} // namespace
