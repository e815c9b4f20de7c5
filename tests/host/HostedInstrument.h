#pragma once

// The simulated T4816 reachable from the built plug-in in our console host: the host loads a
// VST3 or LV2 bundle as a DAW does, and the plug-in inside it reaches this process's
// SimulatedT4816 through the hosted device seam (src/engine/DeviceSeam.h) instead of MIDI
// hardware. The clock the plug-in stamps and paces its sends with is the instrument's, held
// still and moved by the check, so what reaches the instrument does not depend on the
// machine's speed.
//
// A check, as a DAW drives the plug-in:
//
//     HostedInstrument rig ("VST3", bundle);        // before the first instance
//     auto plugin = rig.createInstance();
//     rig.prepare (*plugin);                        // buses, prepareToPlay
//     plugin->getParameters()[row]->setValueNotifyingHost (0.5f);
//     rig.processBlock (*plugin);                   // the host's audio thread
//     rig.advance (100.0);                          // 100 ms on the held clock, outputs served
//     rig.instrument().receivedBytes();             // what arrived, in order
//     rig.model().channel (0);                      // what the instrument now holds
//     plugin.reset();                               // every instance before the rig
//
// The rig points HOME at a temporary folder of its own (never shared with another host
// process running at the same time) and writes the ports file naming the
// instrument's ports there, so every instance opens them when it starts.

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/InstrumentModel.h"
#include "support/SimulatedT4816.h"

#include <functional>
#include <memory>
#include <vector>

class HostedInstrument
{
public:
    /** Loads the plug-in binary of the bundle (format "VST3" or "LV2"), attaches the seam with
        the clock held at startMs, and finds the plug-in in the bundle. ready() says whether all
        of it worked, error() why not. */
    HostedInstrument (const juce::String& formatName, const juce::File& bundle, double startMs = 10000.0);
    /** Detaches the seam: every instance must be gone by then (the rig waits for the plug-in to
        close its devices, and when it never does, keeps the instrument alive rather than pull
        it from under the plug-in). */
    ~HostedInstrument();

    bool ready() const { return error().isEmpty(); }
    juce::String error() const { return problem; }
    const juce::String& format() const { return formatName; }

    // -- the plug-in, as a DAW handles it -----------------------------------------------------
    /** A new instance (null and a reason in error() when it fails). */
    std::unique_ptr<juce::AudioPluginInstance> createInstance();
    /** Enables the buses and calls prepareToPlay (stereo in and out). */
    void prepare (juce::AudioPluginInstance& plugin, double sampleRate = 48000.0, int blockSize = 512);
    /** The host parameter of one of the plug-in's 2314 rows, found by its ID (an LV2 host lists
        a parameter of its own first; VST3 IDs are hashes, and the rows come first in order). */
    static juce::AudioProcessorParameter* row (juce::AudioPluginInstance& plugin, int row);
    /** The host values of those rows, in order (-1 for a row the plug-in does not list). */
    static std::vector<float> readRows (juce::AudioPluginInstance& plugin, const juce::Array<int>& rows);
    /** The host values of those rows once they hold what done asks of them, or as they stand
        after 20 s of real time. The plug-in tells the host of its rows from its message thread,
        in short passes (with its window open a VST3's or LV2's messages run only in the host's
        loop, and an LV2 host reads what it was told only with a block): how soon the host's
        side has them depends on the machine, not on the held clock. So the host processes
        blocks and runs its loop meanwhile, as a DAW does, with the held clock still. */
    std::vector<float> readRowsOnceTold (juce::AudioPluginInstance& plugin, const juce::Array<int>& rows,
                                         const std::function<bool (const std::vector<float>&)>& done);
    /** The same, until the rows hold wanted. */
    std::vector<float> readRowsOnceTold (juce::AudioPluginInstance& plugin, const juce::Array<int>& rows,
                                         const std::vector<float>& wanted);
    /** The rows whose values differ, by index in rows: "n rows, the first row r (got where wanted)"
        (empty when none). */
    static juce::String differing (const std::vector<float>& got, const std::vector<float>& wanted,
                                   const juce::Array<int>& rows);
    /** Each channel's program as the instrument holds it ("none" where it was told none). */
    juce::StringArray programsHeld();
    /** Opens the editor as a host does (shown on the desktop; the calls a just-shown window
        queued have run). With it open a VST3 plug-in's messages run on this thread. */
    static std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& plugin);
    static void closeEditor (juce::AudioPluginInstance& plugin, std::unique_ptr<juce::AudioProcessorEditor> editor);
    /** Puts a new instance on a track with its window open: prepares it and opens the editor,
        in the order that keeps JUCE's hosting sound. A VST3 editor opens first (with it open the
        plug-in's messages run on this thread, where JUCE's VST3 hosting wants what the first
        prepare tells it); an LV2 one after the prepare (JUCE's LV2 host remakes an open editor's
        view at every prepare, and X events still queued for the old view crash its embedding).
        Close it with closeEditor before the instance goes. */
    std::unique_ptr<juce::AudioProcessorEditor> startWithEditor (juce::AudioPluginInstance& plugin,
                                                                 double sampleRate = 48000.0, int blockSize = 512);
    /** One block of silence with the host's MIDI: the audio thread's call. The block is as long
        as the instance was prepared for unless numSamples says less. A host never hands over
        more than that: JUCE's VST3 wrapper copies the host's block into a scratch buffer sized
        by the prepared figure (a longer block writes past it and corrupts the heap), and its LV2
        wrapper asserts and reallocates on the audio thread. A longer block is a failed check
        and is cut to the prepared size. */
    void processBlock (juce::AudioPluginInstance& plugin, juce::MidiBuffer midi = {}, int numSamples = 0);
    /** Runs the host's message loop for a moment (what the plug-in posted to it runs). */
    static void runMessages (int ms = 10);
    /** Lets ms of real time pass with the held clock still. On the message thread its loop runs
        meanwhile, as a host's does: the plug-in's timers (the end of the answer window after a
        restore is looked for there) run in it, so a window ends as long after it started as it
        would in a host, however busy the machine. */
    static void passRealTime (int ms);
    /** Runs the host as a DAW that plays: blocks on the audio thread, its message loop, and the
        held clock moved on with the outputs served, for ms of held clock. */
    void play (juce::AudioPluginInstance& plugin, double ms);
    /** The index of the program the host lists under this name, or otherwise. */
    static int programIndexNamed (juce::AudioPluginInstance& plugin, const juce::String& name, int otherwise);
    /** The rows an arrangement sets: each channel's Program, Program Bank and Program No. rows,
        and the multi, playing mode and aux override rows (2304 to 2311). The other rows keep
        what the programs chosen before left in them, so they depend on the way the instance
        came. */
    static juce::Array<int> arrangementRows();
    /** The universal identity request the plug-in asks the instrument who it is with. */
    static const std::vector<juce::uint8>& identityRequest();

    /** A play head the check moves: the host's transport as the plug-in reads it. */
    struct MovingHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };
    /** Writes the settings file under HOME with the clock switched on (field 43), the rest as
        at a first start. */
    static bool writeSettingsWithClockOn();
    /** What the instrument still holds on: the notes sounding and the pedals 64-69 down
        (empty when none). */
    static juce::String heldText (const InstrumentModel& model);
    /** Runs the message loop until everything queued so far, and whatever the X server still
        sends back for it, has run (a hosted editor's asynchronous calls among it). */
    static void drainMessageQueue();
    /** Whether the instrument heard these messages one right after another. */
    bool heardInARow (const std::vector<std::vector<juce::uint8>>& run);

    // -- the clock and the cable --------------------------------------------------------------
    double now() const;
    /** Moves the held clock by ms in steps of stepMs; after each step the plug-in's outputs are
        served (what is due reaches the instrument) and the instrument's replies are delivered
        to the plug-in. */
    void advance (double ms, double stepMs = 1.0);
    /** A device slow to take a message: the plug-in's next send from another thread than this
        one (its sender threads') waits until releaseSend, or 5 s. */
    void holdNextSend();
    void releaseSend();
    /** Serves the outputs at the clock's reading now and delivers the instrument's replies. */
    void serve();
    /** How many messages the instrument sent that the plug-in's input has not taken yet. */
    size_t instrumentBacklog();
    /** Advances until pred is true or limitMs of held clock has passed, running the host's
        message loop now and then (the plug-in's own threads may still have to hand a block
        over). True when pred became true. */
    bool advanceUntil (const std::function<bool()>& pred, double limitMs = 5000.0);

    /** Runs until the plug-in has nothing more for the instrument: nothing waits in its output
        queue and nothing new has arrived for quietMs of held clock and 25 turns of the message
        loop (which gives the plug-in's own threads their turn); false when that has not come
        within 20 s of real time. With a plug-in given, a block is processed at each turn (an
        LV2 host hands parameter values over only while it processes). */
    bool settle (juce::AudioPluginInstance* plugin = nullptr, double quietMs = 300.0);

    // -- the instrument -----------------------------------------------------------------------
    SimulatedT4816& instrument();
    /** What the instrument holds after everything it received, in order. */
    InstrumentModel model() const;
    /** Sends bytes from the instrument to the plug-in's input (whole messages). Returns how many
        messages were handed over, or -1 when no input is open. */
    int deliverToPlugin (const std::vector<juce::uint8>& bytes);

    /** The binary inside a bundle: X.vst3/Contents/<arch>-linux/X.so or the .so of an .lv2. */
    static juce::File binaryOf (const juce::String& formatName, const juce::File& bundle);
    /** A new empty folder in the temporary folder, named prefix-XXXXXX, that no other process
        holds (none when it cannot be made). */
    static juce::File newPrivateFolder (const juce::String& prefix);
    /** Writes the ports file in the data folder under HOME naming these ports. */
    static bool writePortsFile (const juce::String& inputName, const juce::String& outputName);

    struct Seam;

private:
    juce::String formatName, problem;
    std::unique_ptr<juce::File> home;
    juce::String previousHome;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::PluginDescription> description;
    std::unique_ptr<Seam> seam;
};

/** A named check run by `veltmore_host_check --scenario <name> <VST3|LV2> <bundle> [--busy]`.
    A scenario registers itself from its own file with a static HostScenario::Registration
    (HostScenarios.cpp shows one); the file goes into veltmore_host_check's sources and the name
    into VELTMORE_HOST_SCENARIOS (tests/host/CMakeLists.txt), which makes a ctest of it for
    each format (host_scenario_<name>_<VST3|LV2>). */
namespace HostScenario
{
using Run = std::function<void (HostedInstrument& rig)>;
struct Registration
{
    Registration (const char* name, Run run);
};
/** Fails the scenario (printed, counted) when condition is false. */
void check (bool condition, const juce::String& what);
/** How many times a scenario repeats what can only show a race by chance: the full count when
    VELTMORE_HOST_REPEATS=full (the race run: scripts/test-races.sh, ctest label "race"), the
    suite's share otherwise, so that each test stays well inside its limit on a busy machine
    (VELTMORE_HOST_REPEATS=N: N, at most the full count). */
int repeats (int full, int share);
/** Runs the scenario of that name; the process's exit status. With busy, a thread per core
    spins for as long as it runs: what a scenario checks must not depend on the machine's
    speed. */
int runNamed (const juce::String& name, const juce::String& formatName, const juce::File& bundle, bool busy = false);
juce::StringArray names();

/** The host's system exclusive, about ms of cable in messages of 500 bytes (a manufacturer ID
    for non-commercial use: the instrument ignores them), all at the block's start. */
juce::MidiBuffer dumpsFor (double ms);
/** A new instance on a track with its window open, past the two seconds after JUCE's LV2
    hosting restores its state into it (the instrument's program changes in them are taken as
    answers to what went before). */
std::unique_ptr<juce::AudioPluginInstance> startPastRestoreWindow (HostedInstrument& rig,
                                                                   std::unique_ptr<juce::AudioProcessorEditor>& editor);
/** The same, its window then closed again and the track played on for 100 ms when windowOpen is
    false (editor is then empty). */
std::unique_ptr<juce::AudioPluginInstance>
startPastRestoreWindow (HostedInstrument& rig, std::unique_ptr<juce::AudioProcessorEditor>& editor, bool windowOpen);
/** The host takes the instance down: released, its window closed (when open), deleted. */
void finish (std::unique_ptr<juce::AudioPluginInstance>& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor);
} // namespace HostScenario
