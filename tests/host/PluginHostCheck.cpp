// Loads a built plug-in bundle as a host does and checks what a host relies on:
// audio passes unchanged, MIDI is accepted, state moves into a second instance and the
// editor opens and closes. Usage: veltmore_host_check <VST3|LV2> <bundle> <rounds>
// With the simulated instrument behind the plug-in's ports (HostedInstrument.h):
//        veltmore_host_check --scenario <name> <VST3|LV2> <bundle> [--busy]

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "host/HostedInstrument.h"
#include "support/ValidatorThread.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <vector>

namespace
{
int failures = 0;

void check (bool condition, const juce::String& what)
{
    if (! condition)
    {
        ++failures;
        std::fprintf (stderr, "FAILED: %s\n", what.toRawUTF8());
    }
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& formats,
                                                 const juce::PluginDescription& description)
{
    juce::String error;
    auto instance = formats.createPluginInstance (description, 48000.0, 512, error);
    check (instance != nullptr, "instance created: " + error);
    return instance;
}

void processSomeBlocks (juce::AudioPluginInstance& plugin)
{
    plugin.enableAllBuses();
    plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);

    juce::Random random (1234);
    for (int blockSize : { 512, 64, 1, 333, 512 })
    {
        juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), blockSize);
        juce::AudioBuffer<float> original (2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                original.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, original, c, 0, blockSize);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), juce::jmin (blockSize - 1, 10));
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), blockSize - 1);
        plugin.processBlock (buffer, midi);

        bool same = true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                same = same && buffer.getSample (c, i) == original.getSample (c, i);
        check (same, "audio passes unchanged at block size " + juce::String (blockSize));
    }
    plugin.releaseResources();
}

/** One short block: an LV2 host and plug-in exchange parameter values only while processing. */
void processOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), 64);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

/** Runs the message loop until the plug-in has told the host what its rows hold: no
    parameter has changed for 250 ms and 25 turns of the loop (up to 10 s). A busy machine may
    stop this process for longer than 250 ms, when nothing could change; each turn of the loop
    gives the plug-in's reports their chance. */
void runUntilTheReportsSettle (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    std::vector<float> seen;
    double quietSince = juce::Time::getMillisecondCounterHiRes();
    int quietTurns = 0;
    const double deadline = quietSince + 10000.0;
    for (;;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        std::vector<float> now;
        for (auto* parameter : parameters)
            now.push_back (parameter->getValue());
        const double time = juce::Time::getMillisecondCounterHiRes();
        if (now != seen)
        {
            seen = std::move (now);
            quietSince = time;
            quietTurns = 0;
        }
        else if ((++quietTurns >= 25 && time - quietSince >= 250.0) || time >= deadline)
            return;
    }
}

/** What a strict plug-in validator does to the state: get it, set every parameter to a
    random value, set the state, and expect every parameter back as it was. */
void validatorStateRoundTrip (juce::AudioPluginInstance& plugin, int round)
{
    // The plug-in's own 2314 rows come first; a format may add parameters of its own after
    // them (VST3 its MIDI controller mapping, LV2 its latency), which hold no state.
    const auto& all = plugin.getParameters();
    check (all.size() >= 2314, "2314 parameters, got " + juce::String (all.size()));
    juce::Array<juce::AudioProcessorParameter*> parameters;
    for (int i = 0; i < juce::jmin (2314, all.size()); ++i)
        parameters.add (all[i]);

    plugin.enableAllBuses();
    plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);

    // Some settings that are stored in no arrangement.
    juce::Random random (4816 + round);
    for (int n = 0; n < 40; ++n)
        parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
    plugin.setCurrentProgram (1 + round % 3);
    runUntilTheReportsSettle (parameters);
    processOneBlock (plugin);

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    std::vector<float> original;
    for (auto* parameter : parameters)
        original.push_back (parameter->getValue());
    const int program = plugin.getCurrentProgram();

    for (auto* parameter : parameters)
        parameter->setValue (random.nextFloat());
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    runUntilTheReportsSettle (parameters);
    processOneBlock (plugin);

    int differing = 0;
    juce::String first;
    // A host keeps the value it set, the plug-in the nearest of its steps: they agree within
    // half a step.
    auto tolerance = [] (const juce::AudioProcessorParameter& p)
    {
        // Rows declared continuous still hold whole numbers: the controllers' 128 steps at most.
        const int steps = p.getNumSteps();
        return (steps > 1 && steps <= 65536 ? 0.5f / (float) (steps - 1) : 0.5f / 127.0f) + 1.0e-6f;
    };
    for (int i = 0; i < parameters.size(); ++i)
        if (std::abs (parameters[i]->getValue() - original[(size_t) i]) > tolerance (*parameters[i]))
        {
            if (differing++ == 0)
                first = parameters[i]->getName (40) + ": " + juce::String (parameters[i]->getValue()) + " against " +
                        juce::String (original[(size_t) i]);
        }
    check (differing == 0,
           "every parameter comes back with the state; " + juce::String (differing) + " did not, the first " + first);
    check (plugin.getCurrentProgram() == program, "the current program comes back with the state");
    plugin.releaseResources();
}

/** A strict validator's state test, one parameter at a time, as it runs it: on a thread of its
    own, with the state calls made on the message thread. For every row: read the state, read
    the parameter, set it to a random value through the host, at once load the saved state, and
    read the parameter again, which must be within 0.1 of what it read before. It runs after
    the validator's other tests have set every parameter to random values. */
void validatorStatePerRow (juce::AudioPluginInstance& plugin)
{
    const auto& all = plugin.getParameters();
    juce::Array<juce::AudioProcessorParameter*> parameters;
    for (int i = 0; i < juce::jmin (2314, all.size()); ++i)
        parameters.add (all[i]);

    // Its earlier tests leave every parameter at a random value, set while audio runs.
    juce::Random random (2314);
    plugin.prepareToPlay (48000.0, 512);
    for (int block = 0; block < 4; ++block)
    {
        for (auto* parameter : parameters)
            parameter->setValue (random.nextFloat());
        processOneBlock (plugin);
    }
    plugin.releaseResources();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    int differing = 0;
    juce::String firstFew;
    ValidatorThread::run (
        [&]
        {
            for (auto* parameter : parameters)
            {
                juce::MemoryBlock state;
                ValidatorThread::onMessageThread ([&] { plugin.getStateInformation (state); });
                const float before = parameter->getValue();
                parameter->setValue (random.nextFloat());
                ValidatorThread::onMessageThread (
                    [&] { plugin.setStateInformation (state.getData(), (int) state.getSize()); });
                const float after = parameter->getValue();
                if (std::abs (after - before) > 0.1f && differing++ < 8)
                    firstFew << parameter->getName (40) << " " << before << " -> " << after << "; ";
            }
        });
    check (differing == 0, "every parameter reads its saved value at once after the state is loaded; " +
                               juce::String (differing) + " of " + juce::String (parameters.size()) +
                               " did not: " + firstFew);
}

/** A host that sets a channel's Program Bank and Program No. reads the channel's Program row
    as the program the plug-in now plays (bank x 128 + number), without reloading anything. */
void hostReadsTheProgramRowItChanged (juce::AudioPluginInstance& plugin)
{
    const auto& parameters = plugin.getParameters();
    if (parameters.size() < 2314)
        return;
    // A row's normalised value for a whole value counted from the row's minimum: the number
    // rows run 0..127 and the program rows 1..8191; the bank rows are listed to the host, which
    // knows their steps.
    auto x = [&] (int row, int steps)
    {
        const int span = row % 16 == 15 ? 127 : row % 16 == 11 ? 8190 : parameters[row]->getNumSteps() - 1;
        return (float) steps / (float) span;
    };
    struct Step
    {
        int channel, bank, number;
    };
    for (auto step : { Step { 2, 2, 44 }, Step { 2, 31, 127 }, Step { 9, 0, 5 } })
    {
        const int programRow = step.channel * 16 + 11, bankRow = programRow + 3, numberRow = programRow + 4;
        parameters[bankRow]->setValue (x (bankRow, step.bank));
        parameters[numberRow]->setValue (x (numberRow, step.number));
        // The plug-in tells the host of the Program row on its message thread: waited for, up
        // to a deadline that a loaded machine does not reach.
        const int program = step.bank * 128 + step.number;
        auto readsTheProgram = [&]
        { return std::abs (parameters[programRow]->getValue() - x (programRow, program - 1)) < 1.0e-5f; };
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (! readsTheProgram() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        const float read = parameters[programRow]->getValue();
        check (readsTheProgram(), "the host reads program " + juce::String (program) + " on channel " +
                                      juce::String (step.channel + 1) + " after setting its bank and number, got " +
                                      parameters[programRow]->getText (read, 40));
    }
}

/** The plug-in's own 2314 rows (a format adds parameters of its own after them). */
juce::Array<juce::AudioProcessorParameter*> rowParameters (juce::AudioPluginInstance& plugin)
{
    const auto& all = plugin.getParameters();
    juce::Array<juce::AudioProcessorParameter*> rows;
    for (int i = 0; i < juce::jmin (2314, all.size()); ++i)
        rows.add (all[i]);
    return rows;
}

/** Starts a new instance as a host does when the plug-in is put on a track: buses, the
    processing details, activation and a first block. */
void startOnTrack (juce::AudioPluginInstance& plugin)
{
    plugin.enableAllBuses();
    plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    processOneBlock (plugin);
}

/** What an instance's arrangement rows (HostedInstrument::arrangementRows) read, as value and text. */
std::vector<std::pair<float, juce::String>> readArrangementRows (juce::AudioPluginInstance& plugin)
{
    const auto rows = rowParameters (plugin);
    std::vector<std::pair<float, juce::String>> read;
    for (int row : HostedInstrument::arrangementRows())
        if (row < rows.size())
            read.emplace_back (rows[row]->getValue(),
                               rows[row]->getName (40) + ": " + rows[row]->getText (rows[row]->getValue(), 40));
    return read;
}

/** The rows that read differently, as "count rows, the first name: text against text"; empty
    when they all agree. */
juce::String differingRows (const std::vector<std::pair<float, juce::String>>& a,
                            const std::vector<std::pair<float, juce::String>>& b)
{
    int differing = 0;
    juce::String first;
    for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        if (std::abs (a[i].first - b[i].first) > 1.0e-6f && differing++ == 0)
            first = a[i].second + " against " + b[i].second.fromFirstOccurrenceOf (": ", false, false);
    if (a.size() != b.size())
        return "a different number of rows";
    return differing == 0 ? juce::String() : juce::String (differing) + " rows, the first " + first;
}

/** The host's choice of a program on a new instance puts it into effect like any later choice:
    an instance that is put on a track and given its first program (the one the host's list
    names as current) holds that arrangement as one that came from another program does, and
    the state the host saves then holds it too. */
void hostsFirstProgramChoiceTakesEffect (juce::AudioPluginFormatManager& formats,
                                         const juce::PluginDescription& description)
{
    auto reference = load (formats, description);
    auto fresh = load (formats, description);
    auto neverStarted = load (formats, description);
    if (reference == nullptr || fresh == nullptr || neverStarted == nullptr)
        return;
    startOnTrack (*reference);
    startOnTrack (*fresh);
    const auto referenceRows = rowParameters (*reference), freshRows = rowParameters (*fresh);

    // Put on a track, a new instance keeps its starting state: the rows read as those of one
    // the host never started.
    runUntilTheReportsSettle (freshRows);
    processOneBlock (*fresh);
    const auto differingAtStart = differingRows (readArrangementRows (*fresh), readArrangementRows (*neverStarted));
    check (differingAtStart.isEmpty(),
           "a new instance started on a track keeps its starting state; differing: " + differingAtStart);

    reference->setCurrentProgram (2);
    runUntilTheReportsSettle (referenceRows);
    reference->setCurrentProgram (0);
    runUntilTheReportsSettle (referenceRows);
    check (fresh->getCurrentProgram() == 0, "a new instance names its first program as current");
    fresh->setCurrentProgram (0);
    runUntilTheReportsSettle (freshRows);
    processOneBlock (*fresh);
    const auto edm = readArrangementRows (*reference);
    const auto differing = differingRows (readArrangementRows (*fresh), edm);
    check (differing.isEmpty(), "the first program chosen on a new instance is in effect; differing: " + differing);

    // What the host saves now is put back into the other instance: it names and holds the
    // same arrangement.
    juce::MemoryBlock state;
    fresh->getStateInformation (state);
    reference->setStateInformation (state.getData(), (int) state.getSize());
    runUntilTheReportsSettle (referenceRows);
    processOneBlock (*reference);
    check (reference->getCurrentProgram() == 0, "the saved state names the first program");
    const auto differingAfterRestore = differingRows (readArrangementRows (*reference), edm);
    check (differingAfterRestore.isEmpty(),
           "the state saved after the first program chosen on a new instance holds that program; differing: " +
               differingAfterRestore);
    reference->releaseResources();
    fresh->releaseResources();
}

juce::StringArray parameterNames (juce::AudioPluginInstance& plugin)
{
    juce::StringArray names;
    for (auto* parameter : plugin.getParameters())
        names.add (parameter->getName (100));
    return names;
}

/** Selecting an arrangement whose programs assign other controllers renames the controller
    rows: the host is told, and shows the new names. */
void hostSeesCurrentNames (juce::AudioPluginInstance& plugin)
{
    // The names reach the host on its message loop, later on a busy machine: the first
    // arrangement's are read once they have stood still for a while, the second's once they
    // came (or after 10 s).
    const auto settledNames = [&plugin]
    {
        auto names = parameterNames (plugin);
        for (int quiet = 0, turns = 0; quiet < 15 && turns < 500; ++turns)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            auto now = parameterNames (plugin);
            quiet = now == names ? quiet + 1 : 0;
            names = std::move (now);
        }
        return names;
    };
    plugin.setCurrentProgram (0);
    const auto before = settledNames();
    plugin.setCurrentProgram (1);
    auto after = parameterNames (plugin);
    for (int turns = 0; after == before && turns < 500; ++turns)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        after = parameterNames (plugin);
    }
    int renamed = 0;
    for (int i = 0; i < juce::jmin (before.size(), after.size()); ++i)
        renamed += before[i] != after[i] ? 1 : 0;
    check (renamed > 0, "the host sees the controller rows renamed by another arrangement");
}

std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& plugin)
{
    check (plugin.hasEditor(), "has an editor");
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    check (editor != nullptr, "editor created");
    if (editor == nullptr)
        return editor;
    editor->setVisible (true);
    editor->addToDesktop (0);
    // JUCE's LV2 host destroys and makes anew the editor's embedded view at every prepareToPlay,
    // and its X11 embedding answers the configure events of a window just shown with
    // asynchronous calls that do not survive the view: they all run here, before the blocks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    HostedInstrument::drainMessageQueue();
    check (editor->getWidth() >= 452 && editor->getHeight() >= 150, "editor has a usable size");
    return editor;
}

void closeEditor (juce::AudioPluginInstance& plugin, std::unique_ptr<juce::AudioProcessorEditor> editor)
{
    if (editor == nullptr)
        return;
    // JUCE's embedding of a hosted LV2 editor answers X configure events with asynchronous
    // calls that do not survive the editor: run every call already queued before the editor
    // goes, since on a busy machine a fixed wait can end just after one was queued.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    HostedInstrument::drainMessageQueue();
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    HostedInstrument::drainMessageQueue();
}

/** A host that makes and removes instances one after another, as when a user tries presets
    on track after track or a host scans and rebuilds its project: each instance is given a
    program (which renames the controller rows) before it is started and again while it runs,
    and is destroyed at once, with no editor open, so that the plug-in's own message thread is
    still telling the host of its renamed rows while the host builds or takes down the
    instance's controller. Any use of a controller half built or half taken down crashes. */
void createAndDestroy (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description, int cycles)
{
    for (int cycle = 0; cycle < cycles && failures == 0; ++cycle)
    {
        auto plugin = load (formats, description);
        if (plugin == nullptr)
            return;
        plugin->setCurrentProgram (cycle % 5);
        if (cycle % 3 != 0)
        {
            plugin->enableAllBuses();
            plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
            plugin->prepareToPlay (48000.0, 512);
            juce::AudioBuffer<float> buffer (juce::jmax (2, plugin->getTotalNumOutputChannels()), 64);
            buffer.clear();
            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);
            plugin->setCurrentProgram ((cycle + 2) % 5);
            // Now and then the host's own loop turns before the instance goes.
            if (cycle % 4 == 1)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (cycle % 7);
            plugin->releaseResources();
        }
        plugin.reset();
    }
    // What the last instances left for the host's loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

/** Has X errors reported and passed over, as every host does: a console program gets Xlib's
    default handler, which ends the process, and JUCE installs its own only in a standalone app.
    An editor embedded in the host's window asks the server about that window (its parent, its
    tree) from its own connection; one the host has just destroyed answers BadWindow, a race
    every host meets when it closes an editor. Xlib's handler is one for the process, so it
    covers the plug-in's connection too. */
void passOverXErrors()
{
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;
    struct ErrorEvent
    {
        int type;
        void* display;
        unsigned long resourceid, serial;
        unsigned char error_code, request_code, minor_code;
    };
    using Handler = int (*) (void*, ErrorEvent*);
    using SetHandler = Handler (*) (Handler);
    if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")); set != nullptr)
        set (
            [] (void*, ErrorEvent* e)
            {
                std::fprintf (stderr, "X error %d (request %d) on resource 0x%lx passed over\n", (int) e->error_code,
                              (int) e->request_code, e->resourceid);
                return 0;
            });
}
} // namespace

int main (int argc, char** argv)
{
    passOverXErrors();
    // A crash prints where it happened, so that a rare failure in a test run can be traced.
    juce::SystemStats::setApplicationCrashHandler (
        [] (void*)
        {
            std::fprintf (stderr, "crashed:\n%s\n", juce::SystemStats::getStackBacktrace().toRawUTF8());
            std::fflush (stderr);
            std::_Exit (139);
        });
    if (argc >= 5 && juce::String (argv[1]) == "--scenario")
    {
        const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));
        juce::ScopedJuceInitialiser_GUI juce;
        return HostScenario::runNamed (argv[2], argv[3], bundle, argc >= 6 && juce::String (argv[5]) == "--busy");
    }
    if (argc < 4)
    {
        std::fprintf (stderr,
                      "usage: %s <VST3|LV2> <bundle> <rounds> [cycles <count> [<home folder>]]\n"
                      "       %s --scenario <name> <VST3|LV2> <bundle> [--busy]\n",
                      argv[0], argv[0]);
        return 2;
    }
    const juce::String formatName (argv[1]);
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const int rounds = juce::jmax (1, juce::String (argv[3]).getIntValue());
    // "cycles <count>": instances made and destroyed one after another instead of the rounds;
    // a home folder given after it is shared with other host processes (one data folder).
    const bool cyclesOnly = argc >= 5 && juce::String (argv[4]) == "cycles";
    const int cycles = cyclesOnly && argc >= 6 ? juce::jmax (1, juce::String (argv[5]).getIntValue()) : 0;
    const bool sharedHome = cyclesOnly && argc >= 7;

    // The plug-in keeps its files in the home folder: keep the user's out of this.
    auto home = sharedHome ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[6])
                           : HostedInstrument::newPrivateFolder ("velt-host");
    if (home == juce::File())
    {
        std::fprintf (stderr, "FAILED: no home folder of its own could be made\n");
        return 1;
    }
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();

        juce::AudioPluginFormat* format = nullptr;
        for (int i = 0; i < formats.getNumFormats(); ++i)
            if (formats.getFormat (i)->getName() == formatName)
                format = formats.getFormat (i);
        check (format != nullptr, "format " + formatName + " available");

        juce::OwnedArray<juce::PluginDescription> found;
        if (format != nullptr)
        {
            auto identifier = bundle.getFullPathName();
            if (formatName == "LV2")
            {
                // LV2 plug-ins are found by URI among the bundles of a search path.
                format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                               true, false);
                identifier = VELTMORE_LV2_URI;
            }
            const double scanStart = juce::Time::getMillisecondCounterHiRes();
            format->findAllTypesForFile (found, identifier);
            // Reported for people reading the log (what a host pays to scan the bundle); no
            // check depends on it.
            std::printf ("%s: scan %.1f ms\n", formatName.toRawUTF8(),
                         juce::Time::getMillisecondCounterHiRes() - scanStart);
        }
        check (found.size() == 1, "one plug-in found in " + bundle.getFullPathName());

        if (found.size() == 1)
        {
            const auto& description = *found[0];
            check (description.name == "Veltmore VST", "name is Veltmore VST, got " + description.name);

            if (cyclesOnly)
                createAndDestroy (formats, description, cycles);
            for (int round = 0; round < rounds && failures == 0 && ! cyclesOnly; ++round)
            {
                const double createStart = juce::Time::getMillisecondCounterHiRes();
                auto first = load (formats, description);
                const double createdFirst = juce::Time::getMillisecondCounterHiRes();
                auto second = load (formats, description);
                if (round == 0)
                    std::printf ("%s: create %.1f ms, second instance %.1f ms\n", formatName.toRawUTF8(),
                                 createdFirst - createStart, juce::Time::getMillisecondCounterHiRes() - createdFirst);
                if (first == nullptr || second == nullptr)
                    break;

                check (first->acceptsMidi() && first->producesMidi(), "MIDI in and out");
                check (first->getNumPrograms() == 64, "64 programs");
                // With an editor open the plug-in's messages run on the host's message
                // thread (a VST3 on Linux attaches to the host's run loop through its view),
                // as when a user works with the plug-in's window open. Without one they run on
                // a thread of the plug-in's own, from which JUCE's VST3 wrapper tells the host
                // of renamed rows, and JUCE's hosting asserts.
                auto editor = openEditor (*first);
                processSomeBlocks (*first);

                first->changeProgramName (5, "Round " + juce::String (round));
                juce::MemoryBlock state, restored;
                first->getStateInformation (state);
                second->setStateInformation (state.getData(), (int) state.getSize());
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                second->getStateInformation (restored);
                check (state.getSize() > 0 && state == restored, "state round-trips into a second instance");
                // LV2 declares its parameters' names once, in its bundle; VST3 renames them.
                // JUCE's LV2 host keeps parameter values in its control ports, which a state
                // restore does not bring back in step with the plug-in: only the state's bytes
                // are compared there (above).
                if (formatName == "VST3")
                {
                    validatorStateRoundTrip (*second, round);
                    // With the editor open, as the validator's later tests find it.
                    if (round == 0)
                        validatorStatePerRow (*first);
                    hostSeesCurrentNames (*first);
                    hostReadsTheProgramRowItChanged (*first);
                    if (round == 0)
                        hostsFirstProgramChoiceTakesEffect (formats, description);
                }

                closeEditor (*first, std::move (editor));
            }
        }
    }
    if (! sharedHome)
        home.deleteRecursively();
    result = failures == 0 ? 0 : 1;
    std::printf ("%s: %s\n", formatName.toRawUTF8(), result == 0 ? "all checks passed" : "checks failed");
    return result;
}
