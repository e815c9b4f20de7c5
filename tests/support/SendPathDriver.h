#pragma once

#include "bridge/EditorBridge.h"
#include "engine/MidiCntrState.h"
#include "engine/ToviraAudioProcessor.h"
#include "engine/send/PortQueue.h"
#include "support/InstrumentModel.h"
#include "support/SimulatedT4816.h"
#include "support/SimulatedT4816Objects.h"
#include "support/TempHome.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

/** Where a random sequence takes its choices from: a seeded generator for the suite, the
    fuzzer's bytes for libFuzzer. */
class ChoiceSource
{
public:
    virtual ~ChoiceSource() = default;
    /** A number from 0 to bound - 1 (0 when bound is 1 or less). */
    virtual int below (int bound) = 0;
    /** True when the source has nothing more to give (the fuzzer's bytes are used up). */
    virtual bool exhausted() const { return false; }
    int between (int low, int high) { return low + below (high - low + 1); }
    bool chance (int percent) { return below (100) < percent; }
};

class SeededChoices final : public ChoiceSource
{
public:
    explicit SeededChoices (std::uint32_t seed) : generator (seed) {}
    int below (int bound) override { return bound <= 1 ? 0 : (int) (generator() % (std::uint32_t) bound); }

private:
    std::mt19937 generator;
};

class ByteChoices final : public ChoiceSource
{
public:
    ByteChoices (const std::uint8_t* data, std::size_t size) : bytes (data), count (size) {}
    int below (int bound) override
    {
        if (bound <= 1)
            return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < (bound > 256 ? 2 : 1); ++i)
            v = (v << 8) | (at < count ? bytes[at++] : 0u);
        return (int) (v % (std::uint32_t) bound);
    }
    bool exhausted() const override { return at >= count; }

private:
    const std::uint8_t* bytes;
    std::size_t count, at = 0;
};

/** Drives the real plug-in (one or more ToviraAudioProcessor instances on one simulated T4816,
    through the host's parameters, processBlock, programs and state, and the ports as the MIDI
    window uses them) and states, independently of the engine, what the host said: every action
    feeds the expected model the messages its meaning is, in the order the host made them. What
    the instrument received feeds a second model; the two are compared (InstrumentModel::diff).

    The clock: when the ports can be served by hand (MIDI_PORTS_Control::pumpSends), the layer's
    clock is held and moved by the driver, and after each step it serves the output: everything is
    deterministic and nothing waits in real time. Without it, the real clock and the engine's own
    threads carry the sends, and settle() waits until everything has left. */
class SendPathDriver
{
public:
    /** One thing the host (or the user) does. */
    struct Action
    {
        enum Kind
        {
            parameter,   // a host parameter set to a raw value (on this thread or another)
            hostMidi,    // one block of the host's MIDI
            step,        // the clock moves on and the output is served
            stall,       // the clock moves on and nobody serves the output
            backlog,     // the Pan rows of channels 9-16 and two Level rows, about 250 bytes
            overflow,    // many (N)RPN data values at once, from a host thread
            arrangement, // the host selects one of the 64 arrangements
            restore, // the host restores the session it saved last (at the start, or a save); row > 0: the one saved
                     // under that slot
            save, // the host saves the instance's session (its state), to restore later; row > 0: also under that slot
            portSwitch,  // the output switched to NONE and back, as the MIDI window does
            removal,     // the instance is removed
            editor,      // the editor plays (its keyboard and wheels through EditorBridge): midi[0]
            transport,   // instance 0's host transport: value 0 stops, 1 plays on, 2 jumps by row sixteenths
            joins,       // the output switched to NONE and back value times at once (senders join and leave)
            transfer,    // the editor receives programs row..row + value - 1 from the instrument
            vanish,      // the instrument's device leaves the system's lists and is back after ms
            otherDevice, // the output switched to another device, the editor plays there, and back after ms
            answers,     // the instrument answers each channel program after value ms from now on (< 0: never)
            panel        // the instrument's player chooses program value on channel row on its panel
        };
        Kind kind = step;
        int instance = 0;
        int row = 0, value = 0;
        bool otherThread = false;
        std::vector<std::vector<std::uint8_t>> midi;
        std::vector<int> offsets;
        double ms = 0.0;
    };

    explicit SendPathDriver (int instances = 1);
    ~SendPathDriver();

    /** True when the ports can be served by hand and the clock is held (see the class note). */
    static bool servesOnHeldClock();

    // -- actions --------------------------------------------------------------------------
    void run (const Action& action);
    void runAll (const std::vector<Action>& actions);
    /** Everything sent has reached the instrument (the host's hand-overs, the throttle, the
        cable). */
    void settle();
    /** Settles, then removes every instance still there. */
    void finish();

    /** Whether the random sequences draw what still finds open faults of the engine: the host's
        system exclusive beyond 1 KB (more than the close's second carries; at a port switch the
        releases behind it are lost, and under load not always the same ones). Set
        VELTMORE_SEND_STILL_OPEN=1 to draw it (up to 16 KB). */
    static bool drawsStillOpenKinds();
    /** A random sequence of up to count actions for this many instances. */
    static std::vector<Action> randomActions (ChoiceSource& choices, int count, int instances);
    /** What a random sequence's draws seldom reach, drawn at its end: the queue past its bound
        with a pedal, a program and notes waiting, and every instance removed with what waits. */
    static void appendSeldomReached (ChoiceSource& choices, std::vector<Action>& out, std::vector<bool>& removed);
    /** Draws how the instrument answers the programs it is sent (after 5 ms to 1.5 s, or never)
        and a few choices on its panel, and puts them into a sequence (see the definition). */
    static void drawInstrumentsPart (ChoiceSource& choices, std::vector<Action>& actions);
    /** Draws, after everything else, what the sequences' own draws never reach and puts it into
        the sequence (see the definition): the player choosing on the panel a program a host's
        rows sent, the instrument answering the host's own program changes too, and a host
        scrolling through presets (a burst of different sessions restored while notes play, a
        note right after the last). */
    /** True where VELTMORE_SEND_DRAWS=wide asks for the wider draws (off by default). */
    static bool wideDraws();
    static void drawPresetsAndChoices (ChoiceSource& choices, std::vector<Action>& actions, int instances);
    /** The first program of the panel's choices: a bank no host row, arrangement or session of
        the sequences sets, so a choice is never the answer to a program sent, save to a
        program change of the host's MIDI (see choiceTakenForAnswer). */
    static constexpr int firstPanelProgram = 40 * 128;
    static std::string describe (const Action& action);

    // -- helpers for scripted actions -----------------------------------------------------
    static Action setRow (int row, int value, int instance = 0, bool otherThread = false);
    static Action midi (std::vector<std::vector<std::uint8_t>> messages, std::vector<int> offsets = {},
                        int instance = 0);
    static Action of (Action::Kind kind, int instance = 0, double ms = 0.0, int value = 0);
    /** The editor sends one message: a note-on or note-off, the wheel (controller 1) or a bend. */
    static Action editor (std::vector<std::uint8_t> message, int instance = 0);

    // -- what happened --------------------------------------------------------------------
    const InstrumentModel& expected() const { return expectedModel; }
    /** What the instrument received since the driver started, as a model. */
    InstrumentModel got() const;
    /** What the comparison allows, per key and per moment, from the driver's own account: a
        note of a key may be missing only as often as the queues report dropping one; a note may
        have met another value of a continuous key only when, while it waited, more than the lag
        of cable waited on the driver's ideal cable and the host set that key meanwhile; a value
        may end otherwise only when a close reports cutting it. Everything else is compared. */
    InstrumentModel::Options options() const;
    std::vector<std::string> differences() const;
    /** Every action run, one line each. */
    const std::vector<std::string>& trace() const { return lines; }

    /** The receives the editor started: each ends, and one that no port switch or removal
        of its instance went through stores every program as the instrument holds it. */
    std::vector<std::string> transferDifferences() const;
    /** The programs the instrument holds for a receive: ids firstReceivable on. */
    static constexpr int firstReceivable = 4096, receivableCount = 6;

    /** The clock's runs as the host's play head made them against those the instrument counted:
        from each Start or Continue to the Stop after it, the same number of runs and of ticks
        within one (runs a port switch or removal went through are not counted). */
    std::vector<std::string> clockDifferences() const;

    SimulatedT4816& instrument() { return *simulated; }
    int instances() const { return (int) processors.size(); }
    ToviraAudioProcessor* processor (int instance) const;
    /** The most bytes any instance's ports owed the cable after an action. */
    double mostBytesOwed() const { return mostOwed; }
    /** The received messages from the first one at or after fromMs: the most bytes in any
        window of windowMs, not counting the window's last message. */
    std::size_t fullestWindowBytes (double fromMs, double windowMs) const;
    /** The layer's clock now. */
    double now();
    /** Serves the outputs at the layer's now (pumpSends where it exists; else nothing: the
        engine's threads do it). */
    void serveOutputs();

    /** The cable runs this many times faster than a MIDI cable while the real clock carries the
        sends, so a sequence takes less real time (1 on the held clock). */
    static constexpr double realClockCableSpeedup = 4.0;

    /** A MIDI cable: 31,250 baud, ten bits a byte. */
    static constexpr double cableBytesPerSecond = 3125.0;
    /** The lag rule as the README states it: while more than this much cable waits, a
        continuous value may give way across notes. */
    static constexpr double lagSeconds = 0.15;
    /** How long after a program change reached it the instrument's answer to it may come, as
        the README states it: a choice on the panel of the same program within this window
        cannot be told from that answer. */
    static constexpr double answerWindowMs = 2000.0;

private:
    void expect (const std::uint8_t* data, std::size_t size);
    void expect (std::initializer_list<int> bytes);
    void feedExpected (const std::uint8_t* data, std::size_t size);
    /** Says the messages held for their time up to ms (see expect). */
    void sayLaterUpTo (double ms);
    void settleOutputs();
    struct Later
    {
        double ms;
        int instance;
        std::vector<std::uint8_t> bytes;
        double handedMs; // when the host handed it over (its block's start)
    };
    // While a message held for its time is said: when the host handed it over (else negative).
    double sayingHandedMs = -1.0;
    std::vector<Later> later;
    void expectAddress (int channel, const int address[5], int value);
    /** What setting a row sends, by the driver's own table (the value before, the bank a number
        goes with, the setup's halves), and the table afterwards as the row leaves it. */
    void expectRow (int instance, int row, int value, bool inBlockHandOver = false);
    void expectRowMessages (int instance, int row, int value, bool inBlockHandOver);
    /** A row sent again as it stands (a session's value), whatever it held before: a mixer row
        its address (the pan with controller 10), a controller row its controller, an (N)RPN
        number row selects and a data row leaves with its pair, as rows set off the audio
        thread do. */
    void expectResent (int instance, int row, int value);
    /** What a session restore sends, from the driver's table and the saved one alone (see the
        README: the playing mode, the setup in multi mode, the programs, then the rows the
        programs do not bring and the restore changed), and the table it leaves. */
    void expectSession (int instance, const std::vector<int>& session, const std::array<int, 16>& pairs);
    /** The pair each channel of an instance selects now, as a session keeps it (0 none yet, 1
        NRPN, 2 RPN). */
    std::array<int, 16> pairsSelected (int instance);
    /** An (N)RPN number row (98-101) as the driver's table keeps it: which pair, and its value. */
    static void noteNumberRow (std::array<int, 5>& numbers, int cc, int value);
    /** The pair a data entry, increment or decrement leaves with: the numbers last selected. */
    void expectSelectedPair (int channel, const std::array<int, 5>& numbers);
    /** The groups of the instance's (N)RPN rows set in a block's hand-over, as its next block
        sends them. */
    void expectChangedGroups (int instance);
    void expectRemoval (int instance);
    /** Keeps every output queue an instance used, to read what it reports having dropped. */
    void noteQueues();
    /** What the close of the queue (the last sender left it) did not send: on removal all of it
        is lost, on a port switch what it carried reaches the next port. */
    void takeCloseRecord (const std::shared_ptr<PortQueue>& queue, bool carriedIsLost);
    std::shared_ptr<PortQueue> queueOf (int instance) const;
    /** Whether a note made at madeMs that reached the instrument at gotMs waited at a moment when
        more than the lag of cable waited, by the driver's own cable: every expected message on an
        ideal cable, nothing given way, what the program throttle may hold kept off it until its
        flush (so never less than what really waited). */
    bool lagged (double madeMs, double gotMs) const;
    /** The earliest moment a message still waiting at atMs on the ideal cable was made. */
    double waitingSince (double atMs) const;
    bool idle();
    void open (ToviraAudioProcessor& processor);

    /** The instrument's memory, answering the editor's receives. */
    std::unique_ptr<SimulatedT4816Objects> objectMemory;
    /** Its replies, handed to the plug-in's input as the clock is served (identity replies are
        not: the link's state is no part of what the host said). */
    juce::CriticalSection repliesLock;
    std::vector<std::vector<juce::uint8>> repliesWaiting;
    struct Receive
    {
        int instance = 0, from = 0, to = 0;
        bool disturbed = false, ended = false;
        std::string outcome; // what went wrong, once ended ("" when it did what it should)
    };
    std::vector<Receive> receives;
    juce::uint32 lastTransferTickMs = 0;
    /** Hands the instrument's replies over, checks the running receives' time-outs as the
        transfer's timer does (every 100 ms) and notes those that ended. */
    void serveTransfers();
    /** Whether a receive runs (on the instance, or on any when instance is -1). */
    bool transfersRunning (int instance = -1) const;

    /** Instance 0's host transport, once an action moved it: what the clock pass of each of its
        blocks owes the instrument, by the host's play head alone (see README, the clock). */
    struct Head;
    std::unique_ptr<Head> head;
    /** The clock messages of the block about to run (sample offset, bytes), and the head moved on. */
    std::vector<std::pair<int, std::vector<std::uint8_t>>> clockOfBlock (int samples);

    std::unique_ptr<TempHome> home;
    std::unique_ptr<SimulatedT4816> simulated;

    // -- the driver's own table -------------------------------------------------------------
    // What every instance's 2314 rows hold by what the driver did alone: the rows a new
    // instance starts with, each row the host set, the programs an arrangement brings and the
    // rows a session puts back. The expected side reads this, never the engine's rows.
    /** Engines on no port, one per instance, never driven by the host: the constants of the
        format (the rows a new instance starts with: program 1 of bank 1 on every channel, each
        row's default; each row's kind) and the factory library's programs, looked up as the
        model selects them. Each follows its instance's channel programs as the model says they
        were chosen (arrangements, sessions), its rows copied from the driver's table first, so
        that it tells what a program brings to a channel's rows (its header's mixer values, the
        controllers its parameter table assigns; a program without a table of its own keeps the
        one before it) and which values a session's programs give. */
    std::vector<std::unique_ptr<MidiCntrState>> programLookups;
    std::vector<int> startRows;
    std::vector<std::vector<int>> rowsSaid;         // per instance
    std::vector<std::array<int, 16>> programChosen; // per instance: the program each channel took
    std::vector<int> savedRows;                     // the rows the saved session holds
    std::array<int, 16> savedPairs {};              // the pair each channel selected when it was saved
    // Sessions saved under a slot (a save with row > 0), as a host keeps presets: a restore with
    // that row brings back that one (a burst of them is a host scrolling through its presets).
    struct SavedSession
    {
        juce::MemoryBlock state;
        std::vector<int> rows;
        std::array<int, 16> pairs {};
    };
    std::map<int, SavedSession> sessionSlots;
    // When each restore was said (on the layer's clock): while the cable is behind, a session
    // still waiting whole gives way to the next one across notes, so a note between may meet
    // the newer one.
    std::vector<double> restoresSaidMs;
    std::vector<std::string> startDifferences; // an instance that did not start as the format says
    int rowKind (int row) const;
    /** A channel's mixer and controller rows. */
    static std::vector<int> rowsOfChannel (int channel);
    /** A channel selects a program in the instance's lookup engine, with the rows the driver's
        table holds: keepRows false (an arrangement) takes what the program brings into the
        table; true (a session) leaves the rows as they are. Nothing when the channel has that
        program already (the engine selects it again without touching anything). */
    void selectProgram (int instance, int channel, int program, bool keepRows);
    std::vector<std::unique_ptr<ToviraAudioProcessor>> processors;
    EditorSettings editorSettings;
    std::vector<std::unique_ptr<EditorBridge>> bridges;    // one per instance, gone before it
    std::map<std::pair<int, int>, int> pedalOwner;         // (channel, 64-69) off 0 -> the instance that set it
    std::map<std::pair<int, int>, std::set<int>> struckBy; // (channel, key) -> who struck it since it ended
    // (instance, channel) -> which (N)RPN pair the host's rows set last (1 NRPN, 2 RPN) and the
    // rows 99, 98, 101, 100 as the host set them
    std::map<std::pair<int, int>, std::array<int, 5>> groupNumbers;
    // (instance, channel) -> what the (N)RPN rows set in a block's hand-over changed: 1 NRPN
    // numbers, 2 RPN numbers, 4 data entry 6, 8 data entry 38; sent as groups when the block runs
    std::map<std::pair<int, int>, int> groupChanges;
    // instances whose blocks have run on the driver's thread: rows it sets then are the
    // hand-over of the next block, as a plug-in wrapper's are
    std::set<int> blocksRun;
    int currentInstance = 0;
    juce::MemoryBlock savedSession;
    InstrumentModel expectedModel;
    // Everything fed to the expected model, in its order (an empty message: every note and
    // pedal released), so that it can be fed again without the programs a choice on the
    // instrument's panel took the place of.
    struct Said
    {
        std::vector<std::uint8_t> bytes;
        double ms = 0.0;
        double handedMs = -1.0; // see Later
    };
    std::vector<Said> saidLog;
    void releaseEverythingExpected();
    /** Whether a maker channel program for the channel waits in an instance's output queue. */
    bool programWaitsForChannel (int channel) const;
    /** The player chose a program on the panel while programs for the channel waited: those
        that never reached the instrument are no longer expected. */
    void forgetProgramsGivenWay (int channel);
    // The host's program changes that passed through to the instrument, in the order said
    // (instance, channel, number): each is owed the instrument's answer, as the plug-in's own
    // channel programs are.
    struct HostProgramChange
    {
        int instance = 0, channel = 0, number = 0;
    };
    std::vector<HostProgramChange> hostProgramChanges;
    // Per channel, the first of the instrument's received messages whose answer may still be
    // owed: the answers before it were taken (by a choice taken for one, or by the answer to a
    // channel program that left after them).
    std::array<std::size_t, 16> answersSettledBefore {};
    // How long after a channel program arrives the instrument answers it (negative: never).
    double programAnswerMs = SimulatedT4816::neverAnswers;
    // Whether the instrument answers the host's program changes too (the answers action's row 1).
    bool answersHostProgramChanges = false;
    /** Per instance, whether its plug-in takes the player's choice of program on the channel's
        panel for the instrument's answer to one of the host's program changes, and so changes
        no row for it (see the definition). Settles the answers the plug-in settles with it. */
    std::vector<bool> choiceTakenForAnswer (int channel, int program);
    std::vector<std::string> lines;
    double mostOwed = 0.0;
    // When the message being expected was made, on the layer's clock.
    double madeMs = 0.0;
    struct Made
    {
        double ms, leaveMs, waitingBytes, bytes;
    };
    std::vector<Made> made; // every expected message on the ideal cable
    double idealCableFreeMs = 0.0;
    // The program throttle as the README states it: an instance's channel programs, playing
    // mode and setup (by row or arrangement) may wait unsent until 100 ms after its last such
    // change, counted as waiting but not yet on the cable. The ideal cable holds them that
    // long, so that it never owes less than the real one did (a held burst leaves late, and
    // what was made meanwhile waits behind it).
    static constexpr double throttleFlushMs = 100.0;
    bool throttledFeed = false;                           // the message being expected is one of them
    std::map<int, std::vector<std::size_t>> throttleHeld; // instance -> its held messages (indexes into made)
    std::map<int, double> throttleFlushAtMs;              // instance -> when they leave at the latest
    double throttleHeldBytes = 0.0;
    /** Puts on the ideal cable, at their flush, the held messages whose flush came by ms. */
    void releaseThrottledUpTo (double ms);
    /** Expects a message the throttle may hold (see throttleHeld). */
    void expectThrottled (std::initializer_list<int> bytes);
    std::vector<std::shared_ptr<PortQueue>> queuesSeen;
    // What closes cut: (channel or -1, key) of each value, and the channels (-1: all) whose
    // program or setup was cut with what it brings.
    std::set<std::pair<int, std::string>> cutKeys;
    std::set<int> cutPrograms;

    // -- what a program's bytes give its channel ------------------------------------------
    // Read here from the program's object as the library holds it, never through the engine's
    // own reading of it: a program's header holds the channel's level (byte 80, signed), pan
    // (83, signed), Insert Out (108, bit 0), the Insert chain (109-110), AUX 1 and AUX 2 (111
    // and 112: bits 0-6 the level, bit 7 the out switch) and the AUX chains (121-122, 133-134),
    // all big-endian. A number the library holds no object for (shorter than 21 bytes) gives
    // no known mixer, and its rows read as zeros, as an empty header does.
    struct ProgramMixer
    {
        bool known = false;
        std::map<int, int> rows; // mixer row number within the channel -> value
    };
    ProgramMixer programMixer (int instance, int program) const;
    /** What the program a channel plays gives a row: a mixer row from the program's bytes, a
        controller from the parameter table of the instance's lookup engine. */
    bool programGives (int instance, int row, int& value) const;
    /** The host's view of each living instance's mixer rows that a program gives, against the
        driver's table (one line each where they part). */
    std::vector<std::string> mixerRowDifferences() const;

    // -- the order of a last close ---------------------------------------------------------
    /** When the last sender leaves an output, what the instrument heard sounding (notes,
        pedals and switches off 0) is released right after the message under way, ahead of
        everything that waited: from receivedBefore (what the instrument had got when the close
        began) on, the rest of an address sequence under way may come first, then the releases,
        and nothing else until nothing sounds. Clock ticks keep their own time beside them. */
    void checkReleasesLeadTheClose (std::size_t receivedBefore, const std::string& what);
    std::vector<std::string> closeOrderDifferences;

    // -- another device ---------------------------------------------------------------------
    /** A second synthesizer on the system (listed from the first switch to it on): what it
        received, and what differed from what an instance played while its output was there. */
    juce::CriticalSection otherLock;
    std::vector<std::vector<std::uint8_t>> otherReceived;
    bool otherListed = false;
    std::vector<std::string> otherDeviceDifferences;
    static int outputIndexOf (ToviraAudioProcessor& processor, const juce::String& name);
};
