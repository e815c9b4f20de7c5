// What the instrument ends up holding when the cable is behind: the host's rows and its own MIDI,
// sent while a backlog waits for the cable, must leave the instrument exactly as it would be had
// every message left in the order the host made it. The queue may drop or merge a waiting value
// only where nothing met it. Each case runs twice on the simulated instrument: once with every
// step carried before the next (the order the host made), once with the steps a few
// milliseconds apart behind a backlog; the two instruments must hold the same.

#include "support/HeadlessProcessor.h"
#include "support/PumpUntil.h"
#include "support/SendPathDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace
{
using Rows = AutomationParamTable;

/** What the instrument holds after a stream of messages, and what each note met. */
struct HeldState
{
    struct Channel
    {
        int bank0 = -1, bank32 = -1;
        std::string program = "none";
        std::map<int, int> controllers;
        std::map<std::vector<int>, int> edits; // parameter address -> value
        std::map<std::string, int> parameters; // (N)RPN number -> data entry
        int bend = -1;
        int nrpn = -1, rpn = -1;
        bool lastWasRpn = false;
    };
    Channel channels[16];
    std::string setup = "none";
    std::vector<std::string> notes;

    explicit HeldState (const std::vector<std::vector<juce::uint8>>& received)
    {
        for (auto& m : received)
            apply (m);
    }

    void programChanged (Channel& c, const std::string& program)
    {
        // A program brings its own level, pan and edits.
        c.program = program;
        c.controllers.erase (7);
        c.controllers.erase (10);
        c.edits.clear();
    }

    void apply (const std::vector<juce::uint8>& m)
    {
        if (m.empty())
            return;
        if (m[0] == 0xF0)
        {
            if (m.size() == 10 && m[1] == 0x07 && m[5] == 0x20)
                programChanged (channels[m[6] & 15], "sysex " + std::to_string (m[7] * 128 + m[8]));
            else if (m.size() == 9 && m[1] == 0x07 && m[5] == 0x11)
            {
                setup = std::to_string (m[6] * 128 + m[7]);
                for (auto& c : channels)
                    programChanged (c, "setup " + setup);
            }
            return;
        }
        if (m.size() < 2 || m[0] < 0x80)
            return;
        auto& c = channels[m[0] & 15];
        const int d1 = m[1], d2 = m.size() > 2 ? m[2] : 0;
        switch (m[0] & 0xF0)
        {
        case 0x90:
            if (d2 > 0)
            {
                std::ostringstream seen;
                seen << "channel " << (m[0] & 15) + 1 << " note " << d1 << ": program " << c.program << " bank "
                     << c.bank0 << "/" << c.bank32 << ", pedal " << (c.controllers.count (64) ? c.controllers[64] : -1)
                     << ", bend " << c.bend << ", wheel " << (c.controllers.count (1) ? c.controllers[1] : -1);
                notes.push_back (seen.str());
            }
            break;
        case 0xC0:
            programChanged (c, "bank " + std::to_string (c.bank0) + "/" + std::to_string (c.bank32) + " number " +
                                   std::to_string (d1));
            break;
        case 0xE0:
            c.bend = d2 * 128 + d1;
            break;
        case 0xB0:
            switch (d1)
            {
            case 0:
                c.bank0 = d2;
                break;
            case 32:
                c.bank32 = d2;
                break;
            case 99:
                c.nrpn = (d2 << 7) | (c.nrpn & 0x7F);
                c.lastWasRpn = false;
                break;
            case 98:
                c.nrpn = (c.nrpn & ~0x7F) | d2;
                c.lastWasRpn = false;
                break;
            case 101:
                c.rpn = (d2 << 7) | (c.rpn & 0x7F);
                c.lastWasRpn = true;
                break;
            case 100:
                c.rpn = (c.rpn & ~0x7F) | d2;
                c.lastWasRpn = true;
                break;
            case 6:
            case 38:
                c.parameters[(c.lastWasRpn ? "rpn " + std::to_string (c.rpn) : "nrpn " + std::to_string (c.nrpn)) +
                             (d1 == 6 ? " msb" : " lsb")] = d2;
                break;
            case 119:
            {
                // A parameter address (110-114) and its value (118, 119).
                std::vector<int> address;
                for (int a = 110; a <= 114; ++a)
                    address.push_back (c.controllers.count (a) ? c.controllers[a] : -1);
                c.edits[address] = (c.controllers.count (118) ? c.controllers[118] : 0) * 128 + d2;
                break;
            }
            default:
                break;
            }
            c.controllers[d1] = d2;
            break;
        default:
            break;
        }
    }

    /** Every difference from another state, one line each; empty when they hold the same. */
    std::string differencesFrom (const HeldState& other) const
    {
        std::ostringstream out;
        for (int n = 0; n < 16; ++n)
        {
            const auto &a = channels[n], &b = other.channels[n];
            const auto where = "channel " + std::to_string (n + 1) + ": ";
            if (a.program != b.program)
                out << where << "program " << a.program << ", expected " << b.program << "\n";
            for (int cc = 0; cc < 128; ++cc)
            {
                if (cc >= 110 && cc != 64 && cc != 1 && cc != 7 && cc != 10 && cc != 0 && cc != 32)
                    continue; // the address controllers are compared as edits
                const int va = a.controllers.count (cc) ? a.controllers.at (cc) : -1;
                const int vb = b.controllers.count (cc) ? b.controllers.at (cc) : -1;
                if (va != vb && cc != 6 && cc != 38 && cc != 98 && cc != 99 && cc != 100 && cc != 101)
                    out << where << "controller " << cc << " = " << va << ", expected " << vb << "\n";
            }
            if (a.edits != b.edits)
                out << where << "parameter edits differ\n";
            if (a.parameters != b.parameters)
            {
                out << where << "(N)RPN parameters:";
                for (auto& [k, v] : a.parameters)
                    out << " " << k << "=" << v;
                out << ", expected";
                for (auto& [k, v] : b.parameters)
                    out << " " << k << "=" << v;
                out << "\n";
            }
            if (a.bend != b.bend)
                out << where << "bend " << a.bend << ", expected " << b.bend << "\n";
        }
        if (setup != other.setup)
            out << "setup " << setup << ", expected " << other.setup << "\n";
        if (notes != other.notes)
        {
            out << "the notes met:\n";
            for (auto& s : notes)
                out << "  " << s << "\n";
            out << "expected:\n";
            for (auto& s : other.notes)
                out << "  " << s << "\n";
        }
        return out.str();
    }
};

/** One thing the host does: a row value from a host thread, or MIDI in an audio block. */
struct Step
{
    int row = -1;
    int value = 0;
    std::vector<std::vector<juce::uint8>> midi; // in one block, at the given offsets
    std::vector<int> offsets;
};

Step row (int r, int v)
{
    return { r, v, {}, {} };
}
Step midi (std::vector<std::vector<juce::uint8>> messages, std::vector<int> offsets = {})
{
    if (offsets.empty())
        offsets.assign (messages.size(), 0);
    return { -1, 0, std::move (messages), std::move (offsets) };
}

int controllerRow (int channel, int controller)
{
    return Rows::controllerRow (channel - 1, controller);
}

/** The plug-in on the simulated instrument, its output playing in time on the real clock, the
    host's MIDI passed through. */
struct Link
{
    Link()
    {
        plugin = std::make_unique<HeadlessProcessor>();
        auto& engine = plugin->processor->engine;
        engine.programChangeAutomation = true;
        engine.thruHostToMidiOut = true;
        engine.clockEnabled = false;
        plugin->instrument.devices().useRealClock();
        plugin->instrument.devices().playOutputsInTime (true);
        engine.openMidiPort (false, engine.ports->selectedOutput.load());
        plugin->processor->prepareToPlay (48000.0, 480);
        settle();
        plugin->instrument.clearReceived();
    }

    ~Link()
    {
        if (plugin->processor != nullptr)
            plugin->processor->releaseResources();
    }

    ToviraAudioProcessor& processor() { return *plugin->processor; }
    MIDI_PORTS_Control& ports() { return *plugin->processor->engine.ports; }

    bool idle()
    {
        return ports().blocksWaiting() == 0 && ! ports().isFlushScheduled() &&
               ports().bytesOwed (ports().nowHiRes()) <= 0.0 && ! processor().hostParameters->hasPendingSends();
    }

    void settle()
    {
        // The output's thread takes a message from the queue before it hands it to the device:
        // on a busy machine the queue can look idle for longer than the cable needs for the
        // message, so it counts as settled once nothing more arrives for a while.
        for (int turn = 0; turn < 100; ++turn)
        {
            ASSERT_TRUE (PumpUntil::messagesUntil (
                [this]
                {
                    processor().midiSender.deliverPending();
                    return idle() && plugin->instrument.devices().messagesWaitingToPlay() == 0;
                }));
            const auto count = plugin->instrument.receivedCount();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            if (plugin->instrument.receivedCount() == count && idle())
                return;
        }
    }

    /** The host's block: the step's MIDI at its offsets, on this (the audio) thread. */
    void block (const Step& step)
    {
        juce::MidiBuffer buffer;
        for (size_t i = 0; i < step.midi.size(); ++i)
            buffer.addEvent (step.midi[i].data(), (int) step.midi[i].size(), step.offsets[i]);
        juce::AudioBuffer<float> audio (2, 480);
        audio.clear();
        processor().processBlock (audio, buffer);
    }

    void run (const Step& step)
    {
        if (step.row >= 0)
        {
            auto& params = *processor().hostParameters;
            const float x = params.normalised (step.row, step.value);
            std::thread ([&] { params.setFromHost (step.row, x); }).join();
        }
        else
            block (step);
    }

    /** About 250 bytes for the cable: the Pan rows of channels 9-16 and two Level rows. */
    void backlog()
    {
        auto& params = *processor().hostParameters;
        std::thread (
            [&]
            {
                for (int channel = 8; channel < 16; ++channel)
                {
                    const int r = Rows::mixerRow (channel, Rows::MixerPan);
                    params.setFromHost (r, params.normalised (r, 20 + channel));
                }
                for (int channel : { 10, 11 })
                {
                    const int r = Rows::mixerRow (channel, Rows::MixerLevel);
                    params.setFromHost (r, params.normalised (r, 90 + channel));
                }
            })
            .join();
    }

    std::unique_ptr<HeadlessProcessor> plugin;
};

struct Case
{
    const char* what;
    std::vector<Step> steps;
};

std::vector<juce::uint8> b (std::initializer_list<int> list)
{
    std::vector<juce::uint8> bytes;
    for (auto v : list)
        bytes.push_back ((juce::uint8) v);
    return bytes;
}

std::vector<Case> cases()
{
    return {
        { "a controller row around the host's own value",
          { row (controllerRow (1, 1), 10), midi ({ b ({ 0xB0, 1, 50 }) }), row (controllerRow (1, 1), 90) } },
        { "a level row around the host's program change",
          { row (controllerRow (4, 7), 10), midi ({ b ({ 0xC3, 5 }) }), row (controllerRow (4, 7), 20) } },
        { "a level row around a Program No. row",
          { row (controllerRow (5, 7), 11), row (Rows::programNumberRow (4), 6), row (controllerRow (5, 7), 21) } },
        { "bank select rows and the host's program changes",
          { row (controllerRow (6, 0), 1), row (controllerRow (6, 32), 0), midi ({ b ({ 0xC5, 5 }) }),
            row (controllerRow (6, 0), 2), midi ({ b ({ 0xC5, 7 }) }) } },
        { "the pedal row between notes",
          { midi ({ b ({ 0x97, 60, 100 }) }), row (controllerRow (8, 64), 127),
            midi ({ b ({ 0x87, 60, 0 }), b ({ 0x97, 62, 100 }) }), row (controllerRow (8, 64), 0),
            midi ({ b ({ 0x87, 62, 0 }) }) } },
        { "two NRPN groups",
          { row (controllerRow (1, 99), 1), row (controllerRow (1, 98), 2), row (controllerRow (1, 6), 10),
            row (controllerRow (1, 99), 3), row (controllerRow (1, 98), 4), row (controllerRow (1, 6), 20) } },
        { "an RPN group and a controller row between notes",
          { row (controllerRow (2, 101), 0), row (controllerRow (2, 100), 0), row (controllerRow (2, 6), 2),
            midi ({ b ({ 0x91, 64, 90 }) }), row (controllerRow (2, 74), 30), midi ({ b ({ 0x81, 64, 0 }) }),
            row (controllerRow (2, 74), 31), row (controllerRow (2, 6), 12) } },
        { "Program rows on one channel between notes",
          { row (Rows::programNumberRow (2), 6), midi ({ b ({ 0x92, 60, 100 }), b ({ 0x82, 60, 0 }) }, { 0, 100 }),
            row (Rows::programNumberRow (2), 9), row (Rows::programNumberRow (2), 12),
            midi ({ b ({ 0x92, 62, 100 }), b ({ 0x82, 62, 0 }) }, { 0, 100 }), row (Rows::programNumberRow (2), 14) } },
        { "a level row many times with nothing between (merged, the last stands)",
          { row (controllerRow (3, 7), 1), row (controllerRow (3, 7), 2), row (controllerRow (3, 7), 3),
            row (controllerRow (3, 7), 4), midi ({ b ({ 0x92, 61, 100 }) }), row (controllerRow (3, 7), 5),
            row (controllerRow (3, 7), 6) } },
        { "the host's bends between notes in one block",
          { midi ({ b ({ 0xE2, 0, 0x60 }), b ({ 0x92, 0x3C, 0x50 }), b ({ 0xE2, 0, 0x40 }), b ({ 0x82, 0x3C, 0x40 }) },
                  { 0, 100, 300, 450 }) } },
    };
}
} // namespace

TEST (SendOrder, WithABacklogTheInstrumentHoldsWhatEveryMessageInOrderLeaves)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.what);
        // The order the host made: each step carried before the next.
        std::vector<std::vector<juce::uint8>> inOrder;
        {
            Link link;
            link.backlog();
            link.settle();
            for (auto& step : c.steps)
            {
                link.run (step);
                link.settle();
            }
            inOrder = link.plugin->instrument.receivedBytes();
        }
        // The same steps a few milliseconds apart while the backlog waits for the cable.
        for (const int apartMs : { 0, 3, 10 })
        {
            Link link;
            link.backlog();
            for (auto& step : c.steps)
            {
                link.run (step);
                if (apartMs > 0)
                    juce::Thread::sleep (apartMs);
            }
            link.settle();
            const HeldState expected (inOrder), held (link.plugin->instrument.receivedBytes());
            if (getenv ("SEND_ORDER_DUMP") != nullptr)
            {
                auto dump = [] (const char* title, const std::vector<std::vector<juce::uint8>>& list)
                {
                    fprintf (stderr, "%s:", title);
                    for (auto& m : list)
                    {
                        fprintf (stderr, " [");
                        for (auto x : m)
                            fprintf (stderr, "%02X", x);
                        fprintf (stderr, "]");
                    }
                    fprintf (stderr, "\n");
                };
                fprintf (stderr, "== %s %d ms\n", c.what, apartMs);
                dump ("in order", inOrder);
                dump ("backlog", link.plugin->instrument.receivedBytes());
            }
            EXPECT_EQ (held.differencesFrom (expected), "") << c.what << ", steps " << apartMs << " ms apart";
        }
    }
}

TEST (SendOrder, TheHostsBendsAndNotesLeaveAtTheirOffsetsInTheHostsOrder)
{
    // One block at 48 kHz: a bend, a note, another bend, the note's release. On the held clock
    // (the output served every millisecond, so a busy machine cannot make them late) each
    // leaves at its own offset from the first.
    SendPathDriver driver;
    const std::vector<std::vector<std::uint8_t>> messages = {
        { 0xE2, 0, 0x60 }, { 0x92, 0x3C, 0x50 }, { 0xE2, 0, 0x40 }, { 0x82, 0x3C, 0x40 }
    };
    driver.run (SendPathDriver::midi (messages, { 0, 100, 300, 450 }));
    driver.settle();
    std::vector<SimulatedT4816::Received> received;
    for (auto& m : driver.instrument().received())
        if (! m.bytes.empty() && (m.bytes[0] & 0x0F) == 2 && m.bytes[0] >= 0x80 && m.bytes[0] < 0xF0)
            received.push_back (m);
    ASSERT_EQ (received.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (std::vector<std::uint8_t> (received[i].bytes.begin(), received[i].bytes.end()), messages[i])
            << "message " << i;
    // 100, 300 and 450 samples are 2.08, 6.25 and 9.38 ms (a message may leave later when the
    // cable is busy, never earlier).
    const double first = received[0].dueMs;
    const double expected[] = { 0.0, 2.083, 6.25, 9.375 };
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR (received[i].dueMs - first, expected[i], 1.0) << "message " << i;
}

TEST (SendOrder, RemovedWithABurstWaitingNoNoteSoundsOnAndEveryChannelGetsItsLastProgram)
{
    // 1,000 of the host's program changes, each with a note on its channel, as fast as the host
    // can hand them over; the plug-in is removed 0.2 s later, with most of them still waiting.
    Link link;
    std::string lastProgram[16];
    for (int i = 0; i < 1000; ++i)
    {
        const int channel = i % 16, number = (i * 7) % 128, note = 36 + i % 48;
        link.run (midi (
            { b ({ 0xC0 | channel, number }), b ({ 0x90 | channel, note, 100 }), b ({ 0x80 | channel, note, 0 }) },
            { 0, 10, 200 }));
        lastProgram[channel] = "bank -1/-1 number " + std::to_string (number);
    }
    link.processor().midiSender.deliverPending();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    ASSERT_GT (link.ports().bytesOwed (link.ports().nowHiRes()), 3000.0) << "the burst should still wait for the cable";

    auto& instrument = link.plugin->instrument;
    link.plugin->processor.reset();
    // What the output still plays has left once the port is closed.
    const HeldState held (instrument.receivedBytes());
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ (held.channels[channel].program, lastProgram[channel]) << "channel " << channel + 1;

    // Every note that went out was released (a note-off, or All Notes Off on its channel).
    std::set<std::pair<int, int>> sounding;
    for (auto& m : instrument.receivedBytes())
    {
        if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0)
            sounding.insert ({ m[0] & 15, m[1] });
        else if (m.size() == 3 && ((m[0] & 0xF0) == 0x80 || (m[0] & 0xF0) == 0x90))
            sounding.erase ({ m[0] & 15, m[1] });
        else if (m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] == 123)
            for (int note = 0; note < 128; ++note)
                sounding.erase ({ m[0] & 15, note });
    }
    EXPECT_TRUE (sounding.empty()) << sounding.size() << " notes left sounding";
}
