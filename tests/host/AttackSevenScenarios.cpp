// Cases tried from outside through the built bundles, as a user meets them: an instrument that
// answers each channel's programs after its own delay (at once, late, never, or behind seconds
// of the host's system exclusive) while the player uses the panel on some channels; 14-bit data
// entries on many channels whose (N)RPN pair changes from block to block, beside lone data
// entries, notes and programs; presets browsed by restores from a worker thread or between
// blocks with notes and automation going on; and two tracks on one output under the
// instrument's flood, one removed while the other's window opens and closes.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::channelTraffic;
using HostScenario::check;
using HostScenario::isMakersProgram;
using HostScenario::programNumberRow;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::setRow;
using HostScenario::tracing;

/** The programs the instrument received per channel (the maker's channel program message as
    "n", a program change as "pc n"), from the from-th message on. */
std::map<int, juce::StringArray> programsSent (HostedInstrument& rig, size_t from = 0)
{
    std::map<int, juce::StringArray> sent;
    const auto received = rig.instrument().receivedBytes();
    for (size_t i = from; i < received.size(); ++i)
        if (const auto& m = received[i]; isMakersProgram (m))
            sent[m[6] & 15].add (juce::String (m[7] * 128 + m[8]));
        else if (m.size() == 2 && (m[0] & 0xF0) == 0xC0)
            sent[m[0] & 15].add ("pc " + juce::String (m[1]));
    return sent;
}

juce::String heldValue (const InstrumentModel& model, int channel, const std::string& key)
{
    const auto& held = model.channel (channel);
    const auto found = held.find (key);
    return found == held.end() ? juce::String ("none") : juce::String (found->second);
}

// -- 1. The instrument's answers, channel by channel -----------------------------------------

/** How the instrument answers each channel: the maker's channel program message and the host's
    own program changes, after a delay of the channel's own (negative: never), with the bank the
    channel last heard. Set per case; the responder stays with the rig. */
struct ChannelAnswers
{
    std::mutex lock;
    double delayMs[16] {};
    int bank[16] {};

    void setAll (double ms)
    {
        const std::lock_guard<std::mutex> held (lock);
        for (auto& d : delayMs)
            d = ms;
        for (auto& b : bank)
            b = 0;
    }

    void install (HostedInstrument& rig)
    {
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.instrument().addResponder (
            [this] (const SimulatedT4816::Received& r, SimulatedT4816& instrument)
            {
                const auto& m = r.bytes;
                int channel = -1, number = -1;
                double delay = -1.0;
                int answerBank = 0;
                {
                    const std::lock_guard<std::mutex> held (lock);
                    if (isMakersProgram (m))
                    {
                        channel = m[6] & 15;
                        bank[channel] = m[7] & 0x7F;
                        number = m[8] & 0x7F;
                    }
                    else if (m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] == 32)
                        bank[m[0] & 15] = m[2] & 0x7F;
                    else if (m.size() == 2 && (m[0] & 0xF0) == 0xC0)
                    {
                        channel = m[0] & 15;
                        number = m[1] & 0x7F;
                    }
                    if (channel < 0)
                        return;
                    delay = delayMs[channel];
                    answerBank = bank[channel];
                }
                if (delay < 0.0)
                    return;
                instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, (juce::uint8) answerBank },
                                         r.dueMs + delay);
                instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), (juce::uint8) number }, r.dueMs + delay);
            });
    }
};

/** One instance, one channel per case, all at once: the host asks for programs by its rows or
    by its own MIDI, the instrument answers each channel after its own delay, 1.5 s of the
    host's system exclusive goes out at 300 ms (what the host sets after it waits), and the
    player chooses on the panel now and then. Per channel: the programs the instrument got, in
    order (no answer and no panel choice is sent back), and the row it ends on (an answer is no
    choice; a panel choice reaches the row, and a program of the host's still waiting gives way
    to it). */
void answersChannelByChannel (HostedInstrument& rig)
{
    enum class Kind
    {
        row,
        midi,
        panel
    };
    struct Step
    {
        double atMs;
        Kind kind;
        int program;
    };
    struct Case
    {
        const char* name;
        double answerMs; // negative: never
        std::vector<Step> steps;
        juce::StringArray sent;          // what the instrument must get for the channel, in order
        int rowEnd;                      // the Program No. row at the end (-1: not checked)
        juce::StringArray mayInstead {}; // also right: a program given way to the next one
    };
    const std::vector<Case> cases {
        { "answered at once; the next program waits behind the dumps; the panel chooses the first again",
          5.0,
          { { 0, Kind::row, 5 }, { 400, Kind::row, 9 }, { 1000, Kind::panel, 5 } },
          { "5" },
          5 },
        { "answered late; the next program waits behind the dumps while the first's answer comes",
          1200.0,
          { { 0, Kind::row, 5 }, { 400, Kind::row, 9 } },
          { "5", "9" },
          9 },
        { "never answered; the panel chooses another; the host asks for the first again",
          -1.0,
          { { 0, Kind::row, 5 }, { 1000, Kind::panel, 9 }, { 2600, Kind::row, 5 } },
          { "5", "5" },
          5 },
        { "waits behind the dumps; the panel chooses the same program meanwhile",
          5.0,
          { { 400, Kind::row, 5 }, { 1000, Kind::panel, 5 } },
          { "5" },
          5 },
        { "leaves behind the dumps; the panel chooses another before the late answer",
          1200.0,
          { { 400, Kind::row, 5 }, { 2300, Kind::panel, 12 } },
          { "5" },
          12 },
        { "two programs before the dumps, answered late; the panel chooses the first between the answers",
          1200.0,
          { { 0, Kind::row, 5 }, { 100, Kind::row, 9 }, { 1260, Kind::panel, 5 } },
          { "5", "9" },
          5,
          { "9" } },
        { "the host's MIDI program, answered at once; the panel chooses another",
          5.0,
          { { 0, Kind::midi, 7 }, { 1000, Kind::panel, 20 } },
          { "pc 7" },
          20 },
        { "the host's MIDI program behind the dumps, answered late",
          1200.0,
          { { 400, Kind::midi, 7 } },
          { "pc 7" },
          -1 },
        { "a sweep by the row before the dumps, answered late; then one behind them",
          1200.0,
          { { 0, Kind::row, 30 }, { 110, Kind::row, 31 }, { 220, Kind::row, 32 }, { 400, Kind::row, 30 } },
          { "30", "31", "32", "30" },
          30 },
        { "the panel chooses while the host's row waits behind the dumps, then the host again",
          1200.0,
          { { 400, Kind::row, 44 }, { 900, Kind::panel, 45 }, { 3000, Kind::row, 46 } },
          { "46" },
          46 },
        { "the host's MIDI program, then its row, both answered late",
          1200.0,
          { { 0, Kind::midi, 7 }, { 250, Kind::row, 9 } },
          { "pc 7", "9" },
          9 },
        { "the host's row, then its MIDI program, both answered late",
          1200.0,
          { { 0, Kind::row, 9 }, { 250, Kind::midi, 7 } },
          { "9", "pc 7" },
          -1 },
    };
    ChannelAnswers answers;
    answers.install (rig);
    for (const bool editorOpen : { true, false })
    {
        answers.setAll (-1.0);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, editorOpen);
        if (plugin == nullptr)
            return;
        // Every channel starts on a program none of the cases asks for, so that each row set is
        // a change.
        for (size_t c = 0; c < cases.size(); ++c)
            setRow (*plugin, programNumberRow ((int) c), 100);
        rig.play (*plugin, 3000.0);
        rig.settle (plugin.get());
        {
            const std::lock_guard<std::mutex> held (answers.lock);
            for (size_t c = 0; c < cases.size(); ++c)
                answers.delayMs[c] = cases[c].answerMs;
        }
        const auto from = rig.instrument().receivedCount();
        const double startMs = rig.now();
        std::vector<size_t> next (cases.size(), 0);
        bool dumpsSent = false;
        for (double t = 0.0; t < 6000.0; t += 10.0)
        {
            juce::MidiBuffer midi;
            if (! dumpsSent && t >= 300.0)
            {
                midi = HostScenario::dumpsFor (1500.0);
                dumpsSent = true;
            }
            for (size_t c = 0; c < cases.size(); ++c)
                for (; next[c] < cases[c].steps.size() && cases[c].steps[next[c]].atMs <= t; ++next[c])
                {
                    const auto& step = cases[c].steps[next[c]];
                    if (step.kind == Kind::row)
                        setRow (*plugin, programNumberRow ((int) c), step.program);
                    else if (step.kind == Kind::panel)
                        rig.instrument().chooseOnPanel ((int) c, 0, step.program);
                    else
                    {
                        const Bytes bankHigh { (juce::uint8) (0xB0 | c), 0, 0 },
                            bankLow { (juce::uint8) (0xB0 | c), 32, 0 },
                            program { (juce::uint8) (0xC0 | c), (juce::uint8) step.program };
                        midi.addEvent (bankHigh.data(), 3, 5);
                        midi.addEvent (bankLow.data(), 3, 5);
                        midi.addEvent (program.data(), 2, 5);
                    }
                }
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        check (rig.settle (plugin.get()), "the plug-in comes to rest");
        const auto sent = programsSent (rig, from);
        for (size_t c = 0; c < cases.size(); ++c)
        {
            const auto& k = cases[c];
            juce::StringArray wrong;
            const auto got = sent.count ((int) c) != 0 ? sent.at ((int) c) : juce::StringArray();
            if (got != k.sent && (k.mayInstead.isEmpty() || got != k.mayInstead))
                wrong.add ("the instrument was sent " + got.joinIntoString (", ") + ", wanted " +
                           k.sent.joinIntoString (", "));
            if (const int row = rowValue (*plugin, programNumberRow ((int) c)); k.rowEnd >= 0 && row != k.rowEnd)
                wrong.add ("the row ends on " + juce::String (row) + ", wanted " + juce::String (k.rowEnd));
            check (wrong.isEmpty(), juce::String (editorOpen ? "window open" : "window closed") + ", channel " +
                                        juce::String ((int) c + 1) + " (" + k.name +
                                        "): " + wrong.joinIntoString ("; "));
            if (tracing())
            {
                juce::String line;
                const auto all = rig.instrument().received();
                for (size_t i = from; i < all.size(); ++i)
                    if (const auto& m = all[i].bytes;
                        (isMakersProgram (m) && (m[6] & 15) == (int) c) || (m[0] < 0xF0 && (m[0] & 15) == (int) c))
                        line << juce::String (all[i].dueMs - startMs, 1) << ":"
                             << juce::String::toHexString (m.data(), (int) m.size()) << " | ";
                std::fprintf (stderr, "channel %d: %s\n", (int) c + 1, line.toRawUTF8());
            }
        }
        answers.setAll (-1.0);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

/** The host's program 5 leaves and is answered (at once, or after 300 ms); the host's next
    program, 9, waits behind 4 s of its system exclusive. Meanwhile the player chooses a program
    on the panel: 5 again (its one answer came already, or it left more than two seconds ago, so
    this is a choice), or 12 (never sent). Either way the choice is the last program asked for on
    the channel: the waiting 9 gives way and never leaves, the row shows the choice, and nothing
    goes back to the instrument. (An instrument that never answers: its 5 within two seconds of
    the send is the answer still owed, which changes nothing.) */
void aPanelChoiceOfAnAnsweredProgramWhileAnotherWaits (HostedInstrument& rig)
{
    struct Case
    {
        double answerMs, panelAtMs; // answerMs negative: never answered
        int panelProgram;
        bool aChoice = true; // false: the panel's program is still owed as the answer to the 5
    };
    const std::vector<Case> cases {
        { 5.0, 1000.0, 5 },   { 5.0, 1900.0, 5 },         { 5.0, 2600.0, 5 },    { 300.0, 1000.0, 5 },
        { 300.0, 2600.0, 5 }, { 5.0, 1000.0, 12 },        { 300.0, 1000.0, 12 }, { -1.0, 2600.0, 5 },
        { -1.0, 1000.0, 12 }, { -1.0, 1000.0, 5, false },
    };
    ChannelAnswers answers;
    answers.install (rig);
    for (const auto& k : cases)
    {
        const auto name = "answered after " + juce::String (k.answerMs) + " ms, the panel's " +
                          juce::String (k.panelProgram) + " at " + juce::String (k.panelAtMs) + " ms";
        answers.setAll (-1.0);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        setRow (*plugin, programNumberRow (0), 100);
        rig.play (*plugin, 3000.0);
        rig.settle (plugin.get());
        answers.setAll (k.answerMs);
        const auto from = rig.instrument().receivedCount();
        bool panelDone = false;
        for (double t = 0.0; t < 6500.0; t += 10.0)
        {
            juce::MidiBuffer midi;
            if (t == 0.0)
                setRow (*plugin, programNumberRow (0), 5);
            if (t == 300.0)
                midi = HostScenario::dumpsFor (4000.0);
            if (t == 400.0)
                setRow (*plugin, programNumberRow (0), 9);
            if (! panelDone && t >= k.panelAtMs)
            {
                rig.instrument().chooseOnPanel (0, 0, k.panelProgram);
                panelDone = true;
            }
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        const auto sent = programsSent (rig, from);
        const auto got = sent.count (0) != 0 ? sent.at (0) : juce::StringArray();
        const juce::StringArray wantedSent = k.aChoice ? juce::StringArray ("5") : juce::StringArray ("5", "9");
        if (got != wantedSent)
            wrong.add ("the instrument was sent " + got.joinIntoString (", ") + ", wanted " +
                       wantedSent.joinIntoString (", "));
        if (const int row = rowValue (*plugin, programNumberRow (0)); row != (k.aChoice ? k.panelProgram : 9))
            wrong.add ("the row ends on " + juce::String (row) + ", the player chose " + juce::String (k.panelProgram));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        answers.setAll (-1.0);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 2. 14-bit data entries on many channels ---------------------------------------------------

/** The parameters the host selects on a channel: NRPN 1/1-1/3 (tags 0-2) and RPN 0/1-0/3 (tags
    3-5). Each data value the host sets carries its parameter's tag (value / 20), so a value that
    reaches the instrument with other numbers in front of it shows. */
struct Pair
{
    bool rpn;
    int number;
    int tag() const { return (rpn ? 3 : 0) + number - 1; }
    std::string key() const { return (rpn ? "rpn 0/" : "nrpn 1/") + std::to_string (number); }
};

/** Follows the instrument's stream channel by channel as a receiver does and counts the data
    entries (6, 38) that reach a parameter other than the one their tag names, or a parameter on
    a channel where the host selected none. */
struct PairFollower
{
    int nrpn[16][2], rpn[16][2];
    bool rpnSelected[16] {}, anySelected[16] {};
    juce::StringArray wrong;

    PairFollower()
    {
        for (int c = 0; c < 16; ++c)
            nrpn[c][0] = nrpn[c][1] = rpn[c][0] = rpn[c][1] = -1;
    }

    void feed (const Bytes& m, size_t index, const std::function<bool (int)>& tagged)
    {
        if (m.size() != 3 || (m[0] & 0xF0) != 0xB0)
            return;
        const int c = m[0] & 15, cc = m[1], v = m[2];
        if (cc == 99 || cc == 98)
        {
            nrpn[c][cc == 99 ? 0 : 1] = v;
            rpnSelected[c] = false;
            anySelected[c] = true;
        }
        else if (cc == 101 || cc == 100)
        {
            rpn[c][cc == 101 ? 0 : 1] = v;
            rpnSelected[c] = true;
            anySelected[c] = true;
        }
        else if (cc == 6 || cc == 38)
        {
            if (! tagged (c))
            {
                if (anySelected[c] && wrong.size() < 8)
                    wrong.add ("message " + juce::String ((int) index) + ": a lone data entry of channel " +
                               juce::String (c + 1) + " goes to a selected parameter");
                return;
            }
            int tag = -1;
            if (anySelected[c] && ! rpnSelected[c] && nrpn[c][0] == 1 && nrpn[c][1] >= 1 && nrpn[c][1] <= 3)
                tag = nrpn[c][1] - 1;
            else if (anySelected[c] && rpnSelected[c] && rpn[c][0] == 0 && rpn[c][1] >= 1 && rpn[c][1] <= 3)
                tag = 3 + rpn[c][1] - 1;
            if (tag != v / 20 && wrong.size() < 8)
                wrong.add ("message " + juce::String ((int) index) + ": channel " + juce::String (c + 1) + "'s cc " +
                           juce::String (cc) + " " + juce::String (v) + " (set for tag " + juce::String (v / 20) +
                           ") reaches tag " + juce::String (tag));
        }
    }
};

/** Channels 1-8 switch their (N)RPN pair between six parameters from block to block (a number
    row changed, sometimes none) and set both data halves, or one, each value tagged with its
    parameter; channels 9-12 set lone data entries (no pair ever selected); channels 1-2 and 13-16 get a
    program row now and then. Every channel strikes notes. The host sets far more than the
    cable carries, so the queue lets values give way: every note arrives under 0.5 s after its
    block, every data value reaches the instrument behind the numbers the host had set when it
    set it, every parameter ends on its last value, the lone data on the host's last, the
    programs on the host's last, and the queue is empty soon after the host stops. */
void fourteenBitPairsSwitchingOnManyChannels (HostedInstrument& rig)
{
    for (const int seed : { 1, 2, 3 })
    {
        juce::Random random (seed);
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        rig.settle (plugin.get());
        rig.instrument().clearReceived();
        const double blockMs = 512.0 / 48.0;
        Pair selected[8];
        int row98[8], row100[8];
        std::map<std::string, int> lastMsb[8], lastLsb[8];
        int loneMsb[4] {}, loneLsb[4] {}, program[4] {}, pairProgram[2] {};
        for (int c = 0; c < 8; ++c)
        {
            // First selection: NRPN 1/1, its high number set once for good.
            setRow (*plugin, rowOf (c, 99), 1);
            setRow (*plugin, rowOf (c, 98), 1);
            selected[c] = { false, 1 };
            row98[c] = 1;
            row100[c] = 0;
        }
        for (int c = 0; c < 4; ++c)
            program[c] = rowValue (*plugin, programNumberRow (12 + c));
        for (int c = 0; c < 2; ++c)
            pairProgram[c] = rowValue (*plugin, programNumberRow (c));
        struct Struck
        {
            int channel, key;
            double madeMs;
        };
        std::vector<Struck> struck;
        const int blocks = 300;
        for (int block = 0; block < blocks; ++block)
        {
            for (int c = 0; c < 8; ++c)
            {
                // A group carries data entry 6 as its row holds it: a new pair gets its own high
                // half every time, the low half when the host moves it.
                const bool newPair = random.nextInt (3) != 0;
                if (newPair)
                {
                    // Another pair, by a number row that changes.
                    Pair p { random.nextBool(), 1 + random.nextInt (3) };
                    if (p.rpn && p.number == row100[c])
                        p.number = p.number % 3 + 1;
                    if (! p.rpn && p.number == row98[c])
                        p.number = p.number % 3 + 1;
                    if (p.rpn)
                    {
                        setRow (*plugin, rowOf (c, 100), p.number);
                        row100[c] = p.number;
                    }
                    else
                    {
                        setRow (*plugin, rowOf (c, 98), p.number);
                        row98[c] = p.number;
                    }
                    selected[c] = p;
                }
                const int halves = random.nextInt (newPair ? 3 : 4); // 0, 1: both; 2: msb; 3: lsb
                const int tag = selected[c].tag();
                if (halves != 3)
                {
                    const int v = tag * 20 + (block + c) % 20;
                    setRow (*plugin, rowOf (c, 6), v);
                    lastMsb[c][selected[c].key()] = v;
                }
                if (halves != 2)
                {
                    const int v = tag * 20 + (block * 7 + c) % 20;
                    setRow (*plugin, rowOf (c, 38), v);
                    lastLsb[c][selected[c].key()] = v;
                }
            }
            // A program between the groups of channels 1 and 2 now and then.
            if (block % 50 == 25)
                for (int c = 0; c < 2; ++c)
                {
                    pairProgram[c] = (pairProgram[c] + 3 + c) % 100;
                    setRow (*plugin, programNumberRow (c), pairProgram[c]);
                }
            for (int c = 0; c < 4; ++c)
            {
                loneMsb[c] = (block * 3 + c) % 128;
                loneLsb[c] = (block * 5 + c * 9) % 128;
                setRow (*plugin, rowOf (8 + c, 6), loneMsb[c]);
                setRow (*plugin, rowOf (8 + c, 38), loneLsb[c]);
                if (block % 40 == 17 + c)
                {
                    program[c] = (program[c] + 1 + c) % 100;
                    setRow (*plugin, programNumberRow (12 + c), program[c]);
                }
            }
            juce::MidiBuffer midi;
            if (block % 6 == 0)
            {
                const int channel = (block / 6) % 16, key = 40 + (block / 6) % 30;
                const Bytes on { (juce::uint8) (0x90 | channel), (juce::uint8) key, 100 },
                    off { (juce::uint8) (0x80 | channel), (juce::uint8) key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 300);
                struck.push_back ({ channel, key, rig.now() });
            }
            rig.processBlock (*plugin, midi);
            if (block % 4 == 0)
                HostedInstrument::runMessages (1);
            rig.advance (blockMs, blockMs / 4.0);
        }
        const double stoppedMs = rig.now();
        check (rig.settle (plugin.get()), "the plug-in comes to rest");
        const auto received = rig.instrument().received();
        const juce::String name = "seed " + juce::String (seed) + ": ";

        // Notes near their time, in the order struck.
        std::vector<double> arrivals;
        double lastArrival = 0.0;
        PairFollower follower;
        for (size_t i = 0; i < received.size(); ++i)
        {
            const auto& m = received[i].bytes;
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] != 0)
                arrivals.push_back (received[i].dueMs);
            follower.feed (m, i, [] (int c) { return c < 8; });
            lastArrival = received[i].dueMs;
        }
        check (arrivals.size() == struck.size(), name + juce::String ((int) arrivals.size()) + " of " +
                                                     juce::String ((int) struck.size()) + " notes arrive");
        int lateOnes = 0;
        double latest = 0.0;
        for (size_t i = 0; i < juce::jmin (arrivals.size(), struck.size()); ++i)
        {
            latest = juce::jmax (latest, arrivals[i] - struck[i].madeMs);
            lateOnes += arrivals[i] - struck[i].madeMs > 500.0 ? 1 : 0;
        }
        check (lateOnes == 0, name + juce::String (lateOnes) + " notes arrive more than 0.5 s after their block, the " +
                                  "latest after " + juce::String (latest / 1000.0, 3) + " s");
        check (lastArrival - stoppedMs < 1000.0, name + "the queue still sent " +
                                                     juce::String ((lastArrival - stoppedMs) / 1000.0, 2) +
                                                     " s after the host stopped");
        check (follower.wrong.isEmpty(), name + follower.wrong.joinIntoString ("; "));

        const auto model = rig.model();
        juce::StringArray wrong;
        for (int c = 0; c < 8; ++c)
        {
            for (const auto& [key, v] : lastMsb[c])
                if (const auto got = heldValue (model, c, key + " msb"); got != juce::String (v))
                    wrong.add ("channel " + juce::String (c + 1) + " " + key + " msb " + got + ", host " +
                               juce::String (v));
            for (const auto& [key, v] : lastLsb[c])
                if (const auto got = heldValue (model, c, key + " lsb"); got != juce::String (v))
                    wrong.add ("channel " + juce::String (c + 1) + " " + key + " lsb " + got + ", host " +
                               juce::String (v));
        }
        for (int c = 0; c < 4; ++c)
        {
            const auto got =
                heldValue (model, 8 + c, "unselected msb") + "/" + heldValue (model, 8 + c, "unselected lsb");
            if (got != juce::String (loneMsb[c]) + "/" + juce::String (loneLsb[c]))
                wrong.add ("channel " + juce::String (9 + c) + " lone data " + got + ", host " +
                           juce::String (loneMsb[c]) + "/" + juce::String (loneLsb[c]));
        }
        const auto held = rig.programsHeld();
        for (int c = 0; c < 4; ++c)
            if (const int row = rowValue (*plugin, programNumberRow (12 + c)); row != program[c])
                wrong.add ("channel " + juce::String (13 + c) + "'s program row " + juce::String (row) + ", host " +
                           juce::String (program[c]));
        for (int c = 0; c < 2; ++c)
            if (const int row = rowValue (*plugin, programNumberRow (c)); row != pairProgram[c])
                wrong.add ("channel " + juce::String (c + 1) + "'s program row " + juce::String (row) + ", host " +
                           juce::String (pairProgram[c]));
        check (wrong.isEmpty(), name + wrong.joinIntoString ("; "));
        if (tracing())
            std::fprintf (stderr, "%s%d messages, programs held %s\n", name.toRawUTF8(), (int) received.size(),
                          held.joinIntoString (" ").toRawUTF8());
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        plugin.reset();
        rig.settle();
    }
}

// -- 3. Presets browsed by restores -----------------------------------------------------------

struct Preset
{
    juce::MemoryBlock state;
    juce::StringArray programs; // as the instrument held them when the preset was saved
    int level, pan;             // channel 1's, by controller
};

/** A preset: an arrangement chosen, then channel 1's level and pan set by the host. */
Preset makePreset (HostedInstrument& rig, int arrangement, int level, int pan)
{
    Preset preset { {}, {}, level, pan };
    auto author = rig.createInstance();
    check (author != nullptr, "instance created: " + rig.error());
    if (author == nullptr)
        return preset;
    rig.prepare (*author);
    author->setCurrentProgram (arrangement);
    rig.play (*author, 300.0);
    rig.settle (author.get());
    setRow (*author, rowOf (0, 7), level);
    setRow (*author, rowOf (0, 10), pan);
    rig.play (*author, 300.0);
    rig.settle (author.get());
    preset.programs = rig.programsHeld();
    author->getStateInformation (preset.state);
    author->releaseResources();
    return preset;
}

/** The host browses presets: restore after restore, from a worker thread every 1-20 ms of real
    time while the host's blocks run (the held clock moving 10 ms a block), or from the message
    thread between blocks 1-20 ms of clock apart; with notes and automation of channel 16 going
    on, or none. The instrument ends on the last preset restored (each channel's program,
    channel 1's level and pan), what waits stays small (the instrument is quiet soon after the
    last restore), and the removal afterwards is quick. */
void presetsBrowsedFromAnyThread (HostedInstrument& rig)
{
    std::vector<Preset> presets;
    const int arrangements[] = { 2, 5, 9, 12, 7 };
    for (int i = 0; i < 5; ++i)
        presets.push_back (makePreset (rig, arrangements[i], 30 + 20 * i, 100 - 17 * i));
    for (const auto& p : presets)
        if (p.state.isEmpty())
            return;
    for (const bool worker : { true, false })
        for (const int traffic : { 0, 1, 2 })
        {
            const bool automation = traffic >= 1, notes = traffic == 2;
            const juce::String name = juce::String (worker ? "from a worker thread" : "between blocks") +
                                      (notes        ? ", with notes and automation"
                                       : automation ? ", with automation"
                                                    : ", nothing else");
            auto plugin = rig.createInstance();
            if (plugin == nullptr)
                return;
            auto editor = rig.startWithEditor (*plugin);
            rig.settle (plugin.get());
            juce::Random random (worker ? 11 : 12);
            std::atomic<int> last { -1 };
            std::atomic<bool> done { false };
            const int restores = 120;
            std::thread browser;
            if (worker)
                browser = std::thread (
                    [&]
                    {
                        juce::Random r (99);
                        for (int n = 0; n < restores; ++n)
                        {
                            const int which = r.nextInt (5);
                            const auto& s = presets[(size_t) which].state;
                            plugin->setStateInformation (s.getData(), (int) s.getSize());
                            last = which;
                            std::this_thread::sleep_for (std::chrono::milliseconds (1 + r.nextInt (20)));
                        }
                        done = true;
                    });
            int block = 0, n = 0;
            double nextRestoreMs = rig.now(), longestBlockMs = 0.0, longestMessagesMs = 0.0;
            while (worker ? ! done.load() : n < restores)
            {
                if (! worker && rig.now() >= nextRestoreMs)
                {
                    const int which = random.nextInt (5);
                    const auto& s = presets[(size_t) which].state;
                    plugin->setStateInformation (s.getData(), (int) s.getSize());
                    last = which;
                    ++n;
                    nextRestoreMs = rig.now() + 1 + random.nextInt (20);
                }
                juce::MidiBuffer midi;
                if (automation)
                    setRow (*plugin, rowOf (15, 1), block % 128);
                if (notes && block % 8 == 0)
                {
                    const Bytes on { 0x9F, (juce::uint8) (50 + block % 12), 90 },
                        off { 0x8F, (juce::uint8) (50 + block % 12), 0 };
                    midi.addEvent (on.data(), 3, 0);
                    midi.addEvent (off.data(), 3, 100);
                }
                // Blocks of 128 samples, so that restores 1-20 ms apart fall between blocks.
                const double blockStart = juce::Time::getMillisecondCounterHiRes();
                rig.processBlock (*plugin, midi, 128);
                longestBlockMs = juce::jmax (longestBlockMs, juce::Time::getMillisecondCounterHiRes() - blockStart);
                const double messagesStart = juce::Time::getMillisecondCounterHiRes();
                HostedInstrument::runMessages (1);
                longestMessagesMs =
                    juce::jmax (longestMessagesMs, juce::Time::getMillisecondCounterHiRes() - messagesStart);
                rig.advance (128.0 / 48.0);
                ++block;
            }
            if (browser.joinable())
                browser.join();
            const double stoppedMs = rig.now();
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
            const auto received = rig.instrument().received();
            const double lastArrival = received.empty() ? stoppedMs : received.back().dueMs;
            const auto& wanted = presets[(size_t) last.load()];
            juce::StringArray wrong;
            if (const auto held = rig.programsHeld(); held != wanted.programs)
                wrong.add ("the instrument holds programs " + held.joinIntoString (" ") + ", preset " +
                           juce::String (last.load()) + " has " + wanted.programs.joinIntoString (" "));
            const auto model = rig.model();
            if (const auto got = heldValue (model, 0, "cc 7"); got != juce::String (wanted.level))
                wrong.add ("channel 1's level " + got + ", the preset's " + juce::String (wanted.level));
            if (const auto got = heldValue (model, 0, "pan"); got != "cc10 " + juce::String (wanted.pan))
                wrong.add ("channel 1's pan " + got + ", the preset's cc10 " + juce::String (wanted.pan));
            // A session a note waits behind stays, so with notes the queue may hold more.
            if (! notes && lastArrival - stoppedMs > 3000.0)
                wrong.add ("the queue still sent " + juce::String ((lastArrival - stoppedMs) / 1000.0, 2) +
                           " s after the last restore");
            // The row ends on the host's last automation or the last session's value, whichever
            // came last; the instrument on the row.
            if (const int row = rowValue (*plugin, rowOf (15, 1));
                automation && heldValue (model, 15, "cc 1") != juce::String (row))
                wrong.add ("channel 16's cc 1 " + heldValue (model, 15, "cc 1") + ", the row's " + juce::String (row));
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            if (tracing())
                std::fprintf (stderr,
                              "%s: %d blocks, %d messages, the last preset %d, quiet %.2f s after it; the longest "
                              "block %.1f ms, message turn %.1f ms\n",
                              name.toRawUTF8(), block, (int) received.size(), last.load(),
                              (lastArrival - stoppedMs) / 1000.0, longestBlockMs, longestMessagesMs);
            HostedInstrument::closeEditor (*plugin, std::move (editor));
            plugin->releaseResources();
            const double start = juce::Time::getMillisecondCounterHiRes();
            plugin.reset();
            const double tookMs = juce::Time::getMillisecondCounterHiRes() - start;
            check (tookMs < 2000.0, name + ": the removal took " + juce::String (tookMs / 1000.0, 2) + " s");
            rig.settle();
        }
}

/** Two tracks on one output: a worker thread restores presets into the first every 1-20 ms while
    the host chooses arrangements on the second every few blocks, both tracks playing. Then,
    without a pause, one last word: the second track's arrangement, or a restore into the first
    on the host's thread. The instrument ends on that last word (each channel's program, and
    with a restore channel 1's level and pan), since whatever of the other track still waits
    leaves before it. */
void twoTracksRestoreAndChooseOnOneOutput (HostedInstrument& rig)
{
    std::vector<Preset> presets;
    const int arrangements[] = { 2, 5, 9, 12, 7 };
    for (int i = 0; i < 5; ++i)
        presets.push_back (makePreset (rig, arrangements[i], 30 + 20 * i, 100 - 17 * i));
    for (const auto& p : presets)
        if (p.state.isEmpty())
            return;
    for (const bool lastIsRestore : { false, true })
        for (const int last : { 1, 3 })
        {
            const juce::String name = juce::String (lastIsRestore ? "the last word a restore of preset "
                                                                  : "the last word arrangement of preset ") +
                                      juce::String (last);
            std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
            auto a = HostScenario::startPastRestoreWindow (rig, editorA);
            auto b = HostScenario::startPastRestoreWindow (rig, editorB);
            if (a == nullptr || b == nullptr)
                return;
            HostedInstrument::closeEditor (*b, std::move (editorB));
            std::atomic<bool> done { false };
            std::thread browser (
                [&]
                {
                    juce::Random r (last * 7 + (lastIsRestore ? 1 : 0));
                    for (int n = 0; n < 80; ++n)
                    {
                        const auto& st = presets[(size_t) r.nextInt (5)].state;
                        a->setStateInformation (st.getData(), (int) st.getSize());
                        std::this_thread::sleep_for (std::chrono::milliseconds (1 + r.nextInt (20)));
                    }
                    done = true;
                });
            juce::Random random (last);
            for (int block = 0; ! done.load(); ++block)
            {
                if (block % 5 == 0)
                    b->setCurrentProgram (arrangements[random.nextInt (5)]);
                rig.processBlock (*a, {}, 128);
                rig.processBlock (*b, {}, 128);
                HostedInstrument::runMessages (1);
                rig.advance (128.0 / 48.0);
            }
            browser.join();
            if (lastIsRestore)
                a->setStateInformation (presets[(size_t) last].state.getData(),
                                        (int) presets[(size_t) last].state.getSize());
            else
                b->setCurrentProgram (arrangements[last]);
            for (int block = 0; block < 200; ++block)
            {
                rig.processBlock (*a, {}, 128);
                rig.processBlock (*b, {}, 128);
                HostedInstrument::runMessages (1);
                rig.advance (128.0 / 48.0);
            }
            check (rig.settle (a.get()), name + ": the plug-in comes to rest");
            juce::StringArray wrong;
            const auto& wanted = presets[(size_t) last];
            if (const auto held = rig.programsHeld(); held != wanted.programs)
                wrong.add ("the instrument holds programs " + held.joinIntoString (" ") + ", wanted " +
                           wanted.programs.joinIntoString (" "));
            if (lastIsRestore)
            {
                const auto model = rig.model();
                if (const auto got = heldValue (model, 0, "cc 7"); got != juce::String (wanted.level))
                    wrong.add ("channel 1's level " + got + ", the preset's " + juce::String (wanted.level));
                if (const auto got = heldValue (model, 0, "pan"); got != "cc10 " + juce::String (wanted.pan))
                    wrong.add ("channel 1's pan " + got + ", the preset's cc10 " + juce::String (wanted.pan));
            }
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (b, editorB);
            HostScenario::finish (a, editorA);
            rig.settle();
        }
}

// -- 4. Removal under the instrument's flood, two tracks on one output -----------------------

/** Two tracks on one output while the instrument floods notes, its system exclusive, clock,
    panel programs and controllers: the first track's window opens and closes, then one track is
    removed (the first, or the second while the first's window turns). Nothing the flood brought
    is sent back (no program goes to the instrument: the host asked for none), the removal is
    quick, and the remaining track still works: its row reaches the instrument, and a panel
    choice after the flood reaches its row with nothing sent back. */
void removalUnderAFloodBesideAnotherTrack (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    for (const bool removeFirst : { true, false })
    {
        const juce::String name = removeFirst ? "the first track removed" : "the second track removed";
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        auto b = HostScenario::startPastRestoreWindow (rig, editorB);
        if (a == nullptr || b == nullptr)
            return;
        HostedInstrument::closeEditor (*b, std::move (editorB));
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        const double startMs = rig.now();
        double tookMs = 0.0, removedAtMs = 0.0, stoppedAtMs = 0.0;
        {
            std::vector<F> mix { F::noteOn,     F::instrumentSysex, F::program,      F::clock,
                                 F::controller, F::noteOff,         F::foreignSysex, F::bankLsb };
            // VELTMORE_ATTACK7_MIX=<digits> narrows the mix to those of its kinds (by index), to
            // find which message a fault follows.
            if (const char* only = std::getenv ("VELTMORE_ATTACK7_MIX"))
            {
                std::vector<F> picked;
                for (const char* c = only; *c != 0; ++c)
                    picked.push_back (mix[(size_t) (*c - '0')]);
                mix = picked;
            }
            HostScenario::InstrumentFlood flood (rig, removeFirst ? 21 : 22, mix);
            const auto playBoth = [&] (double ms)
            {
                for (double passed = 0.0; passed < ms; passed += 10.0)
                {
                    if (a != nullptr)
                        rig.processBlock (*a);
                    if (b != nullptr)
                        rig.processBlock (*b);
                    HostedInstrument::runMessages (1);
                    rig.advance (10.0);
                }
            };
            for (int turn = 0; turn < 4; ++turn)
            {
                playBoth (40.0);
                HostedInstrument::closeEditor (*a, std::move (editorA));
                playBoth (20.0);
                editorA = HostedInstrument::openEditor (*a);
            }
            auto& gone = removeFirst ? a : b;
            if (removeFirst)
                HostedInstrument::closeEditor (*a, std::move (editorA));
            gone->releaseResources();
            const double start = juce::Time::getMillisecondCounterHiRes();
            gone.reset();
            tookMs = juce::Time::getMillisecondCounterHiRes() - start;
            removedAtMs = rig.now() - startMs;
            if (! removeFirst)
            {
                HostedInstrument::closeEditor (*a, std::move (editorA));
                playBoth (20.0);
                editorA = HostedInstrument::openEditor (*a);
            }
            playBoth (200.0);
            flood.stop();
            stoppedAtMs = rig.now() - startMs;
            check (flood.delivered() > 1000,
                   name + ": the flood reached the plug-in (" + juce::String (flood.delivered()) + " messages)");
        }
        check (tookMs < 2000.0,
               name + ": the removal took " + juce::String (tookMs / 1000.0, 2) + " s under the flood");
        auto& kept = removeFirst ? b : a;
        auto& keptEditor = removeFirst ? editorB : editorA;
        // Past the two seconds in which an instrument's program may still be an answer.
        rig.play (*kept, 2500.0);
        check (rig.settle (kept.get()), name + ": the plug-in comes to rest after the flood");
        if (tracing())
        {
            const auto all = rig.instrument().received();
            std::fprintf (stderr, "%s: removed at %.1f, the flood stopped at %.1f ms\n", name.toRawUTF8(), removedAtMs,
                          stoppedAtMs);
            for (size_t i = from; i < all.size(); ++i)
                if (isMakersProgram (all[i].bytes) || (all[i].bytes.size() == 2 && (all[i].bytes[0] & 0xF0) == 0xC0))
                    std::fprintf (
                        stderr, "  %.1f ms: %s\n", all[i].dueMs - startMs,
                        juce::String::toHexString (all[i].bytes.data(), (int) all[i].bytes.size()).toRawUTF8());
        }
        juce::StringArray wrong;
        if (const auto sent = programsSent (rig, from); ! sent.empty())
            for (const auto& [channel, programs] : sent)
                wrong.add ("channel " + juce::String (channel + 1) + " was sent programs " +
                           programs.joinIntoString (", "));
        const auto before = rig.instrument().receivedCount();
        setRow (*kept, rowOf (3, 74), 77);
        rig.play (*kept, 200.0);
        rig.settle (kept.get());
        if (heldValue (rig.model(), 3, "cc 74") != "77")
            wrong.add ("the kept track's cc 74 on channel 4 does not reach the instrument (" +
                       channelTraffic (rig, 3, before) + ")");
        const auto beforeChoice = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (5, 0, 61);
        rig.play (*kept, 500.0);
        rig.settle (kept.get());
        if (const int row = rowValue (*kept, programNumberRow (5)); row != 61)
            wrong.add ("the panel's 61 on channel 6 leaves the kept track's row on " + juce::String (row));
        if (const auto sent = programsSent (rig, beforeChoice); ! sent.empty())
            wrong.add ("the panel's choice was sent back");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (kept, keptEditor);
        rig.settle();
    }
}

/** The instrument's panel announces a program as a bank select (controller 32) and a program
    change; under a flood the two may come apart, or a bank select come alone. Whatever the
    instrument says, the plug-in sends nothing back for it: with the window open, closed, or
    closed and opened again between the instrument's messages, on one track or beside a second
    whose window stays closed. The row ends on what the instrument announced. */
void panelMessagesWhileTheWindowTurns (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> messages; // from the instrument, on channel 5
        int bankEnd, programEnd;     // the rows at the end (-1: not checked)
    };
    const std::vector<Case> cases {
        { "bank 2 and program 68", { { 0xB4, 32, 2 }, { 0xC4, 68 } }, 2, 68 },
        { "bank 2 alone", { { 0xB4, 32, 2 } }, -1, -1 },
        { "bank 1, then program 40 later", { { 0xB4, 32, 1 }, {}, { 0xC4, 40 } }, 1, 40 },
        { "program 33 alone", { { 0xC4, 33 } }, -1, 33 },
        { "bank 2 and program 68, bank 0 alone", { { 0xB4, 32, 2 }, { 0xC4, 68 }, {}, { 0xB4, 32, 0 } }, -1, 68 },
    };
    const int bankRow = 4 * 16 + 14;
    for (const int way : { 0, 1, 2, 3 })
        for (const auto& k : cases)
        {
            const juce::String name =
                juce::String (way == 0   ? "window open"
                              : way == 1 ? "window closed"
                              : way == 2 ? "window closed and opened between"
                                         : "window closed and opened between, beside a second track") +
                ", " + k.name;
            std::unique_ptr<juce::AudioProcessorEditor> editor, otherEditor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
            std::unique_ptr<juce::AudioPluginInstance> other;
            if (way == 3)
            {
                other = HostScenario::startPastRestoreWindow (rig, otherEditor);
                HostedInstrument::closeEditor (*other, std::move (otherEditor));
            }
            if (plugin == nullptr)
                return;
            const auto playAll = [&] (double ms)
            {
                for (double passed = 0.0; passed < ms; passed += 10.0)
                {
                    rig.processBlock (*plugin);
                    if (other != nullptr)
                        rig.processBlock (*other);
                    HostedInstrument::runMessages (1);
                    rig.advance (10.0);
                }
            };
            if (way == 1)
                HostedInstrument::closeEditor (*plugin, std::move (editor));
            playAll (100.0);
            rig.settle (plugin.get());
            const auto from = rig.instrument().receivedCount();
            for (const auto& m : k.messages)
            {
                if (m.empty())
                {
                    if (way >= 2)
                    {
                        HostedInstrument::closeEditor (*plugin, std::move (editor));
                        playAll (20.0);
                        editor = HostedInstrument::openEditor (*plugin);
                    }
                    playAll (50.0);
                    continue;
                }
                rig.deliverToPlugin (m);
                HostedInstrument::runMessages (1);
            }
            if (way >= 2)
            {
                HostedInstrument::closeEditor (*plugin, std::move (editor));
                playAll (20.0);
                editor = HostedInstrument::openEditor (*plugin);
            }
            playAll (2500.0);
            rig.settle (plugin.get());
            juce::StringArray wrong;
            for (const auto& [channel, programs] : programsSent (rig, from))
                wrong.add ("channel " + juce::String (channel + 1) + " was sent programs " +
                           programs.joinIntoString (", "));
            if (const int row = rowValue (*plugin, bankRow, 63); k.bankEnd >= 0 && row != k.bankEnd)
                wrong.add ("the bank row ends on " + juce::String (row) + ", the instrument said " +
                           juce::String (k.bankEnd));
            if (const int row = rowValue (*plugin, programNumberRow (4)); k.programEnd >= 0 && row != k.programEnd)
                wrong.add ("the program row ends on " + juce::String (row) + ", the instrument said " +
                           juce::String (k.programEnd));
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            if (other != nullptr)
                HostScenario::finish (other, otherEditor);
            HostScenario::finish (plugin, editor);
            rig.settle();
        }
}

/** The player (or a USB instrument's sequencer) runs through programs on the panel fast: a bank
    select and a program change on one or several channels every few tenths of a millisecond,
    the host's blocks running between them, the window open or closed. Nothing goes back to the
    instrument, and each channel's rows end on the last program announced. */
void rapidPanelPrograms (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int channels;    // channels 1..n take turns
        int perBlock;    // choices between two blocks
        bool changeBank; // the bank moves as well
        int choices;
    };
    const std::vector<Case> cases {
        { "one channel, one choice a block", 1, 1, false, 60 },
        { "one channel, five choices a block", 1, 5, false, 60 },
        { "one channel, banks too, three a block", 1, 3, true, 60 },
        { "eight channels, banks too, eight a block", 8, 8, true, 160 },
        { "sixteen channels, two a block", 16, 2, true, 160 },
        { "sixteen channels, one a block", 16, 1, true, 160 },
        { "sixteen channels, sixteen a block", 16, 16, true, 160 },
        { "two channels, two a block", 2, 2, true, 40 },
    };
    for (const bool windowOpen : { true, false })
        for (const auto& k : cases)
        {
            const juce::String name = juce::String (windowOpen ? "window open, " : "window closed, ") + k.name;
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
            if (plugin == nullptr)
                return;
            if (! windowOpen)
                HostedInstrument::closeEditor (*plugin, std::move (editor));
            rig.play (*plugin, 100.0);
            rig.settle (plugin.get());
            const auto from = rig.instrument().receivedCount();
            int lastBank[16], lastProgram[16];
            for (int c = 0; c < 16; ++c)
                lastBank[c] = lastProgram[c] = -1;
            for (int n = 0; n < k.choices; ++n)
            {
                const int c = n % k.channels;
                const int bank = k.changeBank ? (n / k.channels) % 3 : 0, program = (10 + n * 7) % 128;
                rig.deliverToPlugin ({ (juce::uint8) (0xB0 | c), 32, (juce::uint8) bank });
                rig.deliverToPlugin ({ (juce::uint8) (0xC0 | c), (juce::uint8) program });
                lastBank[c] = bank;
                lastProgram[c] = program;
                if (n % k.perBlock == k.perBlock - 1)
                {
                    rig.processBlock (*plugin);
                    HostedInstrument::runMessages (1);
                    rig.advance (1.0);
                }
            }
            rig.play (*plugin, 2500.0);
            rig.settle (plugin.get());
            juce::StringArray wrong;
            for (const auto& [channel, programs] : programsSent (rig, from))
                wrong.add ("channel " + juce::String (channel + 1) + " was sent programs " +
                           programs.joinIntoString (", "));
            for (int c = 0; c < k.channels; ++c)
            {
                const int bank = rowValue (*plugin, c * 16 + 14, 63), number = rowValue (*plugin, programNumberRow (c));
                if (bank != lastBank[c] || number != lastProgram[c])
                    wrong.add ("channel " + juce::String (c + 1) + "'s rows end on bank " + juce::String (bank) +
                               " number " + juce::String (number) + ", the panel's last bank " +
                               juce::String (lastBank[c]) + " number " + juce::String (lastProgram[c]));
            }
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (plugin, editor);
            rig.settle();
        }
}

/** Choices on one channel a second apart (no rush), the window open: the host's row (sent, and
    answered at once) and the player's panel in turn. Each panel choice reaches the rows, whatever
    the channel played before, and nothing is sent back for it; each host row is sent. (Bank 0
    program 0 is no program of the Program row, which ignores a value below 1: left out.) */
void panelAndHostChoicesInTurn (HostedInstrument& rig)
{
    struct Step
    {
        bool panel;
        int bank, number;
    };
    struct Case
    {
        const char* name;
        int channel;
        std::vector<Step> steps;
        int sends;              // programs the instrument must get (the host's rows)
        bool fromStart = false; // the channel as a new instance has it (not set by the host first)
        bool atOnce = false;    // and the first step right after the start (no 2.5 s of play first)
    };
    const std::vector<Case> cases {
        { "the panel's 2/17, then 0/1", 1, { { true, 2, 17 }, { true, 0, 1 } }, 0 },
        { "the panel's 0/5, then 1/0", 1, { { true, 0, 5 }, { true, 1, 0 } }, 0 },
        { "the panel's 0/5, then 0/1", 1, { { true, 0, 5 }, { true, 0, 1 } }, 0 },
        { "the panel's 2/5, then 1/1", 1, { { true, 2, 5 }, { true, 1, 1 } }, 0 },
        { "the panel's 2/40, then 0/1 on channel 5", 4, { { true, 2, 40 }, { true, 0, 1 } }, 0 },
        { "the host's 0/5, the panel's 0/9, the panel's 0/5",
          2,
          { { false, 0, 5 }, { true, 0, 9 }, { true, 0, 5 } },
          1 },
        { "the host's 0/5, the panel's 1/9, the panel's 0/5",
          2,
          { { false, 0, 5 }, { true, 1, 9 }, { true, 0, 5 } },
          1 },
        { "the host's 0/5, the panel's 0/9, the host's 0/5",
          2,
          { { false, 0, 5 }, { true, 0, 9 }, { false, 0, 5 } },
          2 },
        { "the panel's 0/9, the host's 0/5, the panel's 0/9",
          2,
          { { true, 0, 9 }, { false, 0, 5 }, { true, 0, 9 } },
          1 },
        { "from the start, the panel's 2/17, then 0/1", 1, { { true, 2, 17 }, { true, 0, 1 } }, 0, true },
        { "from the start, the panel's 2/17, then 0/2", 1, { { true, 2, 17 }, { true, 0, 2 } }, 0, true },
        { "right after the start, the panel's 2/17, then 0/1", 1, { { true, 2, 17 }, { true, 0, 1 } }, 0, true, true },
        { "right after the start, the panel's 2/17, then 0/2", 1, { { true, 2, 17 }, { true, 0, 2 } }, 0, true, true },
    };
    rig.instrument().answerProgramsAfter (5.0);
    for (const auto& k : cases)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        // The channel starts on a program none of the steps names, told by the host (bank 3,
        // number 100), or as a new instance has it.
        const auto startRows = juce::String (rowValue (*plugin, k.channel * 16 + 14, 63)) + "/" +
                               juce::String (rowValue (*plugin, programNumberRow (k.channel)));
        if (! k.fromStart)
        {
            HostedInstrument::row (*plugin, k.channel * 16 + 14)->setValueNotifyingHost (3.0f / 63.0f);
            setRow (*plugin, programNumberRow (k.channel), 100);
        }
        if (! k.atOnce)
        {
            rig.play (*plugin, 2500.0);
            rig.settle (plugin.get());
        }
        const auto from = rig.instrument().receivedCount();
        juce::StringArray seen, wrong;
        for (const auto& step : k.steps)
        {
            if (step.panel)
                rig.instrument().chooseOnPanel (k.channel, step.bank, step.number);
            else
            {
                HostedInstrument::row (*plugin, k.channel * 16 + 14)->setValueNotifyingHost ((float) step.bank / 63.0f);
                setRow (*plugin, programNumberRow (k.channel), step.number);
            }
            rig.play (*plugin, 1000.0);
            const auto rows = juce::String (rowValue (*plugin, k.channel * 16 + 14, 63)) + "/" +
                              juce::String (rowValue (*plugin, programNumberRow (k.channel)));
            seen.add (rows);
            if (rows != juce::String (step.bank) + "/" + juce::String (step.number))
                wrong.add ("the rows (bank/number) went " + seen.joinIntoString (" then "));
        }
        const auto sent = programsSent (rig, from);
        const auto got = sent.count (k.channel) != 0 ? sent.at (k.channel) : juce::StringArray();
        if (got.size() != k.sends || sent.size() > (got.isEmpty() ? 0u : 1u))
            wrong.add ("the instrument was sent " + juce::String (got.size()) + " programs (" +
                       got.joinIntoString (", ") + "), wanted " + juce::String (k.sends));
        check (wrong.isEmpty(),
               juce::String (k.name) + " (rows at the start " + startRows + "): " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

const HostScenario::Registration inTurn ("attack7_panel_and_host_choices_in_turn", panelAndHostChoicesInTurn);
const HostScenario::Registration rapidPanel ("attack7_rapid_panel_programs", rapidPanelPrograms);
const HostScenario::Registration panelTurns ("attack7_panel_messages_while_the_window_turns",
                                             panelMessagesWhileTheWindowTurns);
const HostScenario::Registration answers ("attack7_answers_channel_by_channel", answersChannelByChannel);
const HostScenario::Registration answeredAgain ("attack7_a_panel_choice_of_an_answered_program_while_another_waits",
                                                aPanelChoiceOfAnAnsweredProgramWhileAnotherWaits);
const HostScenario::Registration pairs ("attack7_fourteen_bit_pairs_switching_on_many_channels",
                                        fourteenBitPairsSwitchingOnManyChannels);
const HostScenario::Registration presets ("attack7_presets_browsed_from_any_thread", presetsBrowsedFromAnyThread);
const HostScenario::Registration twoTracksRestore ("attack7_two_tracks_restore_and_choose_on_one_output",
                                                   twoTracksRestoreAndChooseOnOneOutput);
const HostScenario::Registration flood ("attack7_removal_under_a_flood_beside_another_track",
                                        removalUnderAFloodBesideAnotherTrack);
} // namespace
