// Seeded random sequences through the built VST3 and LV2: the console host drives the plug-in
// as a DAW does (parameter automation, several points per block, its MIDI in processBlock, the
// instance's removal), states from what it did alone what the instrument must end on, and
// compares that with what the simulated instrument received through the plug-in's device seam.
//
//     veltmore_host_check --scenario host_seeded_sequences <VST3|LV2> <bundle>
//
// runs the seeds VELTMORE_HOST_SEEDS names ("1-5" by default; "7" or "100-400" from the
// command line). Each seed is a new instance, removed at its end; its window is open for
// every other seed, or always or never with VELTMORE_HOST_EDITOR=open or closed. Each seed
// also draws the host's sample rate (44.1 to 96 kHz) and block size (64 to 2048 samples).
//
// The expected side models what a host can see, not the engine: a parameter the host sets
// several times before a block reaches the plug-in once, as its last value, and only when that
// differs from the value the host read before the block (JUCE's VST3 wrapper passes a value only
// when it changed and keeps a block's last point; the LV2 wrapper passes a block's rows in row
// order); so the rows of one block are expected in row order. A controller row means that
// controller on its channel; of the host's MIDI the plug-in passes everything but controllers,
// of which bank select and the modulation wheel. Removal releases every note and pedal.
// While more than the lag (0.15 s of cable, by the host's own count of the bytes it caused)
// waits, continuous values may differ in what a note met, as the driver of the engine's search
// allows; nothing else is excused.

#include "host/HostedInstrument.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace
{
using Bytes = std::vector<juce::uint8>;

constexpr double cableBytesPerMs = 3.125; // 31,250 baud, ten bits a byte
constexpr double lagBytes = 0.15 * cableBytesPerMs * 1000.0;
constexpr int firstControllerRow = 256;

int rowOf (int channel, int controller)
{
    return firstControllerRow + channel * 128 + controller;
}

/** Controllers a row may set that act on nothing but themselves (and the pedals and switches):
    bank select, the (N)RPN numbers and data, the address sequence 110-119 and the channel-mode
    messages mean something only with their neighbours, which the wrappers do not keep. */
const std::vector<int>& rowControllers()
{
    static const std::vector<int> list = []
    {
        std::vector<int> out;
        for (int cc = 1; cc < 110; ++cc)
            if (cc != 6 && cc != 32 && cc != 38 && ! (cc >= 96 && cc <= 101))
                out.push_back (cc);
        return out;
    }();
    return list;
}

bool isPedal (int cc)
{
    return cc >= 64 && cc <= 69;
}

/** What the plug-in hands the instrument of the host's MIDI. */
bool passesThru (const Bytes& m)
{
    if ((m[0] & 0xF0) == 0xB0)
        return m[1] == 0 || m[1] == 1 || m[1] == 32;
    return true;
}

class Sequence
{
public:
    Sequence (HostedInstrument& r, int s) : rig (r), seed (s), random ((std::uint32_t) s * 2654435761u)
    {
        // The host's sample rate and block size, drawn apart from the sequence (which stays as
        // its seed made it): a DAW at 44.1 or 96 kHz, with blocks from 64 to 2048 samples.
        std::mt19937 shape ((std::uint32_t) s * 40503u + 17u);
        static constexpr double rates[] = { 48000.0, 44100.0, 96000.0, 88200.0 };
        static constexpr int sizes[] = { 512, 64, 256, 1024, 2048 };
        sampleRate = rates[shape() % std::size (rates)];
        blockSize = sizes[shape() % std::size (sizes)];
        blockMs = 1000.0 * blockSize / sampleRate;
    }

    /** Runs the seed on a new instance; an empty result when the instrument ends as the host
        said, else what differs and what was done. */
    juce::String run()
    {
        // Each seed is compared on its own: what earlier seeds sent is forgotten.
        rig.instrument().clearReceived();
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return "instance not created: " + rig.error();
        // With the plug-in's window open, as a user has it (VST3 hosts open it before they
        // prepare, LV2 hosts after), or never opened, as on a mixing engineer's machine:
        // VELTMORE_HOST_EDITOR=open|closed, every other seed by default.
        const char* window = std::getenv ("VELTMORE_HOST_EDITOR");
        const bool withEditor = window != nullptr ? juce::String (window) == "open" : seed % 2 == 0;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (withEditor)
            editor = rig.startWithEditor (*plugin, sampleRate, blockSize);
        else
            rig.prepare (*plugin, sampleRate, blockSize);
        rig.processBlock (*plugin, {}, blockSize);
        // What a new instance says first (who the instrument is) goes before the sequence.
        settle (*plugin);
        // Both sides start from what the instrument holds now (what a new instance sends by
        // itself, whose values the rows then show).
        const auto mark = rig.instrument().receivedCount();
        for (const auto& message : rig.instrument().receivedBytes())
            expected.feed (message);
        const int programAtStart = plugin->getCurrentProgram();
        // The rows as the host lists them: the LV2 wrapper puts its own Bypass (the "enabled"
        // port) first, the VST3 wrapper its Bypass and Program after the rows.
        parameters.clear();
        const auto listed = plugin->getParameters();
        for (int i = 0; i < listed.size(); ++i)
            if (listed[i]->getName (64) == "RFU Ch.1")
            {
                for (int j = i; j < listed.size(); ++j)
                    parameters.add (listed[j]);
                break;
            }
        if (parameters.size() < firstControllerRow + 16 * 128)
            return "the host lists " + juce::String (listed.size()) + " parameters, not the rows";
        // VST3 has events for notes, key pressure and system exclusive only: a host's
        // controllers, channel pressure and bend become parameter changes that keep a block's
        // last point (and bend comes back off by one), program changes and system common and
        // real-time messages do not pass at all. A VST3 host sends what it can.
        eventsOnly = rig.format() == "VST3";

        const int blocks = between (60, 200);
        for (int b = 0; b < blocks; ++b)
        {
            const int what = below (100);
            if (what < 35)
                rowBlock (*plugin);
            else if (what < 40)
                rowBurst (*plugin);
            else if (what < 85)
                midiBlock (*plugin);
            else
                emptyBlocks (*plugin, between (1, 40));
        }
        // Removed with what still waits, or once everything left. The close drops the notes
        // that have not started; a note the host made in the last moments may be missing.
        const bool settled = below (2) == 0 || owed > 1500.0;
        if (settled)
            settle (*plugin);
        const int programAtEnd = plugin->getCurrentProgram();
        if (editor != nullptr)
            HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        plugin.reset();
        note ("removed");
        expected.releaseEverything();
        rig.advance (50.0);

        InstrumentModel got;
        const auto received = rig.instrument().receivedBytes();
        for (const auto& message : received)
            got.feed (message);
        if (std::getenv ("VELTMORE_HOST_DUMP") != nullptr)
        {
            std::printf ("expected:\n");
            for (auto& m : expectedStream)
                std::printf ("  %s\n", InstrumentModel::hex (m).c_str());
            std::printf ("received:\n");
            for (auto i = mark; i < received.size(); ++i)
                std::printf ("  %s\n", InstrumentModel::hex (received[i]).c_str());
        }
        InstrumentModel::Options options;
        options.continuousMayDifferInWhatNotesMet = lagged;
        options.notesMayBeDropped = ! settled;
        const auto differences = InstrumentModel::diff (expected, got, options);
        if (differences.empty())
            return {};
        juce::StringArray report;
        report.add ("seed " + juce::String (seed) + " (" + rig.format() + ", " + juce::String (sampleRate) +
                    " Hz, blocks of " + juce::String (blockSize) + ") ends other than the host said:");
        for (size_t i = 0; i < differences.size() && i < 20; ++i)
            report.add ("  " + juce::String (differences[i]));
        if (differences.size() > 20)
            report.add ("  ... and " + juce::String ((int) differences.size() - 20) + " more");
        if (programAtEnd != programAtStart)
            report.add ("  (the plug-in's current program moved from " + juce::String (programAtStart) + " to " +
                        juce::String (programAtEnd) + "; the host chose none)");
        report.add ("what the host did (" + juce::String (trace.size()) + " steps):");
        const int most = std::getenv ("VELTMORE_HOST_DUMP") != nullptr ? trace.size() : 120;
        for (int i = 0; i < trace.size() && i < most; ++i)
            report.add ("  " + trace[i]);
        return report.joinIntoString ("\n");
    }

private:
    int below (int bound) { return bound <= 1 ? 0 : (int) (random() % (std::uint32_t) bound); }
    int between (int low, int high) { return low + below (high - low + 1); }

    /** The host's rows for one block: several parameters, some set several times. */
    void rowBlock (juce::AudioPluginInstance& plugin)
    {
        std::map<int, int> last; // row -> the last raw value the host set before the block
        std::map<int, int> before, setTimes;
        const int changes = between (1, 6);
        juce::StringArray said;
        for (int i = 0; i < changes; ++i)
        {
            // Mostly a few channels and controllers over and over, so values meet notes.
            const int channel = below (3) == 0 ? below (16) : below (3);
            const auto& list = rowControllers();
            const int cc = below (2) == 0 ? list[(size_t) below ((int) list.size())] : (below (2) == 0 ? 64 : 74);
            const int row = rowOf (channel, cc);
            auto* parameter = parameters[row];
            if (parameter == nullptr)
                continue;
            if (before.count (row) == 0)
                before[row] = juce::roundToInt (parameter->getValue() * 127.0f);
            const int points = below (4) == 0 ? between (2, 4) : 1;
            for (int p = 0; p < points; ++p)
            {
                const int value = isPedal (cc) ? (below (2) == 0 ? 0 : 127) : below (128);
                parameter->setValue ((float) value / 127.0f);
                last[row] = value;
                ++setTimes[row];
                said.add ("ch " + juce::String (channel + 1) + " cc " + juce::String (cc) + "=" + juce::String (value));
            }
        }
        // A row moved and set back to where it was within one block is left out: the VST3
        // wrapper passes nothing then, yet its edit controller may already have been handed the
        // point between, so what the instrument holds before is not known to the host.
        for (auto& [row, value] : last)
            if (value == before[row] && setTimes[row] > 1)
            {
                value = (value + 64) % 128;
                parameters[row]->setValue ((float) value / 127.0f);
                said.add ("row " + juce::String (row) + " on to " + juce::String (value));
            }
        note ("rows " + said.joinIntoString (", "));
        // What reaches the plug-in: each row's last point, where it differs, in row order.
        for (const auto& [row, value] : last)
            if (value != before[row])
            {
                const int channel = (row - firstControllerRow) / 128, cc = (row - firstControllerRow) % 128;
                expect ({ (juce::uint8) (0xB0 | channel), (juce::uint8) cc, (juce::uint8) value });
            }
        process (plugin, {});
    }

    /** Many rows in one block (a host restoring automation, a user moving a group of
        faders): a few hundred bytes wait for the cable, short of the lag, so what follows meets
        values that wait and the rule decides which may give way. */
    void rowBurst (juce::AudioPluginInstance& plugin)
    {
        const int channel = below (2) == 0 ? below (16) : below (3);
        const int count = between (20, 120);
        std::map<int, int> last, before;
        for (int i = 0; i < count; ++i)
        {
            const auto& list = rowControllers();
            const int cc = list[(size_t) below ((int) list.size())];
            const int row = rowOf (below (4) == 0 ? below (16) : channel, cc);
            if (before.count (row) != 0)
                continue; // one point per row: the burst is many rows, not many points
            before[row] = juce::roundToInt (parameters[row]->getValue() * 127.0f);
            last[row] = isPedal (cc) ? (below (2) == 0 ? 0 : 127) : below (128);
            parameters[row]->setValue ((float) last[row] / 127.0f);
        }
        note ("a burst of " + juce::String ((int) last.size()) + " rows, mostly channel " + juce::String (channel + 1));
        for (const auto& [row, value] : last)
            if (value != before[row])
            {
                const int ch = (row - firstControllerRow) / 128, cc = (row - firstControllerRow) % 128;
                expect ({ (juce::uint8) (0xB0 | ch), (juce::uint8) cc, (juce::uint8) value });
            }
        process (plugin, {});
    }

    /** One block of the host's MIDI, its messages at rising offsets. */
    void midiBlock (juce::AudioPluginInstance& plugin)
    {
        juce::MidiBuffer midi;
        const int count = between (1, 5);
        std::vector<int> offsets;
        for (int i = 0; i < count; ++i)
            offsets.push_back (below (blockSize));
        std::sort (offsets.begin(), offsets.end());
        juce::StringArray said;
        for (int i = 0; i < count; ++i)
        {
            const auto message = hostMessage();
            midi.addEvent (message.data(), (int) message.size(), offsets[(size_t) i]);
            said.add (juce::String (offsets[(size_t) i]) + ": " + juce::String (InstrumentModel::hex (message)));
            if (passesThru (message))
                expect (message);
        }
        note ("midi " + said.joinIntoString (", "));
        process (plugin, midi);
    }

    Bytes hostMessage()
    {
        const int channel = below (3) == 0 ? below (16) : below (3);
        const auto status = [channel] (int kind) { return (juce::uint8) (kind | channel); };
        const auto byte = [] (int v) { return (juce::uint8) (v & 0x7F); };
        // A sounding key of the channel, for note-offs and key pressure, when there is one.
        const auto soundingKey = [&]() -> int
        {
            std::vector<int> keys;
            for (auto [c, k] : struck)
                if (c == channel)
                    keys.push_back (k);
            return keys.empty() ? -1 : keys[(size_t) below ((int) keys.size())];
        };
        static constexpr int eventKinds[] = { 0, 5, 9, 16, 17 }; // note on, note off, key pressure, ...
        int kind = below (20);
        if (eventsOnly && kind >= 10 && kind != 16 && kind != 17)
            kind = eventKinds[below (5)];
        switch (kind)
        {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        {
            const int key = below (4) == 0 ? below (128) : between (48, 72);
            struck.insert ({ channel, key });
            return { status (0x90), byte (key), byte (between (1, 127)) };
        }
        case 5:
        case 6:
        case 7:
        case 8:
        {
            const int key = soundingKey();
            if (key < 0)
                return { status (0x80), byte (below (128)), 0 };
            struck.erase ({ channel, key });
            // A note-on of velocity 0 ends a note too.
            return below (3) == 0 ? Bytes { status (0x90), byte (key), 0 } : Bytes { status (0x80), byte (key), 64 };
        }
        case 9:
        {
            const int key = soundingKey();
            return { status (0xA0), byte (key < 0 ? below (128) : key), byte (below (128)) };
        }
        case 10:
            return { status (0xD0), byte (below (128)) };
        case 11:
        case 12:
            return { status (0xE0), byte (below (128)), byte (below (128)) };
        case 13:
            return { status (0xB0), 1, byte (below (128)) };
        case 14:
            return { status (0xC0), byte (below (128)) };
        case 15:
            return { status (0xB0), (juce::uint8) (below (2) == 0 ? 0 : 32), byte (below (4)) };
        case 16:
            // A controller the plug-in keeps for its rows: not passed on.
            return { status (0xB0), byte (between (2, 31)), byte (below (128)) };
        case 17:
        {
            // System exclusive of no maker the instrument knows.
            Bytes sysex { 0xF0, 0x7D };
            const int length = below (8) == 0 ? between (20, 120) : between (1, 8);
            for (int i = 0; i < length; ++i)
                sysex.push_back (byte (below (128)));
            sysex.push_back (0xF7);
            return sysex;
        }
        case 18:
        {
            static const juce::uint8 transport[] = { 0xFA, 0xFB, 0xFC };
            return { transport[below (3)] };
        }
        default:
            return { 0xF2, byte (below (128)), byte (below (8)) };
        }
    }

    void emptyBlocks (juce::AudioPluginInstance& plugin, int count)
    {
        note (juce::String (count) + " empty blocks");
        for (int i = 0; i < count; ++i)
            process (plugin, {});
    }

    void process (juce::AudioPluginInstance& plugin, juce::MidiBuffer midi)
    {
        rig.processBlock (plugin, std::move (midi), blockSize);
        rig.advance (blockMs);
        owed = juce::jmax (0.0, owed - blockMs * cableBytesPerMs);
    }

    /** Blocks go on until everything the host caused has reached the instrument: nothing
        arrives for 30 blocks of the held clock and for a while of real time, since some of
        what a new instance sends first (the arrangement it starts with, when a VST3 host sets
        its program) waits for the plug-in's timers on the message thread. */
    void settle (juce::AudioPluginInstance& plugin)
    {
        auto count = rig.instrument().receivedCount();
        int quiet = 0;
        auto quietSince = juce::Time::getMillisecondCounterHiRes();
        rig.advanceUntil (
            [&]
            {
                process (plugin, {});
                HostedInstrument::runMessages (5);
                const auto now = rig.instrument().receivedCount();
                if (now != count)
                {
                    quiet = 0;
                    quietSince = juce::Time::getMillisecondCounterHiRes();
                }
                else
                    ++quiet;
                count = now;
                // Quiet for 30 blocks and at least 300 ms of the held clock (the program
                // throttle's flush and the cable's pace are counted in time, not in blocks).
                return quiet >= juce::jmax (30, (int) (300.0 / blockMs)) &&
                       juce::Time::getMillisecondCounterHiRes() - quietSince > 600.0;
            },
            600000.0);
        owed = 0.0;
    }

    /** A step of the trace, with how many messages the instrument had received by then. */
    void note (const juce::String& step)
    {
        trace.add ("[" + juce::String ((int) rig.instrument().receivedCount()) + "] " + step);
    }

    void expect (const Bytes& message)
    {
        expected.feed (message);
        expectedStream.push_back (message);
        owed += (double) message.size();
        lagged = lagged || owed > lagBytes;
    }

    HostedInstrument& rig;
    const int seed;
    std::mt19937 random;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double blockMs = 1000.0 * 512 / 48000.0;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    InstrumentModel expected;
    std::vector<Bytes> expectedStream;
    std::set<std::pair<int, int>> struck; // (channel, key) the host struck and has not ended
    juce::StringArray trace;
    double owed = 0.0; // bytes of cable the host's messages still occupy, by its own count
    bool lagged = false;
    bool eventsOnly = false;
};

/** The seeds VELTMORE_HOST_SEEDS names: "a-b" or "a". */
std::pair<int, int> seedRange()
{
    const char* text = std::getenv ("VELTMORE_HOST_SEEDS");
    const juce::String range = text != nullptr ? text : "1-5";
    const int first = juce::jmax (1, range.upToFirstOccurrenceOf ("-", false, false).getIntValue());
    const int last = range.contains ("-") ? range.fromFirstOccurrenceOf ("-", false, false).getIntValue() : first;
    return { first, juce::jmax (first, last) };
}

void seededSequences (HostedInstrument& rig)
{
    const auto [first, last] = seedRange();
    int failed = 0;
    for (int seed = first; seed <= last; ++seed)
    {
        const auto report = Sequence (rig, seed).run();
        if (report.isNotEmpty())
        {
            // The first few in full; of the rest the first difference.
            if (++failed <= 3)
                HostScenario::check (false, report);
            else
                HostScenario::check (false, report.upToFirstOccurrenceOf ("\n", false, false) + " " +
                                                report.fromFirstOccurrenceOf ("\n", false, false)
                                                    .upToFirstOccurrenceOf ("\n", false, false)
                                                    .trim());
        }
    }
    std::printf ("seeds %d-%d: %d failed\n", first, last, failed);
}

const HostScenario::Registration seeded ("host_seeded_sequences", seededSequences);
} // namespace
