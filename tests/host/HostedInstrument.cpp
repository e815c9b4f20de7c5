/*
 * Loads a built VST3 or LV2 plug-in into this process and ties it to a simulated instrument
 * through entry points looked up in the plug-in's own binary. The constructor prepares HOME and
 * the ports file, loads the binary, attaches the seam and then looks up the plug-in's description,
 * in that order, because the seam must be attached before an instance exists. After that two kinds
 * of time run side by side: a held clock that advance moves while it serves the outputs, and real
 * time, which runMessages spends in the message loop; play, settle and advanceUntil mix the two.
 * The HostScenario part keeps named checks in a registry and counts their failures, and runNamed
 * builds one rig for each run.
 */
#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include "support/SeamInstrument.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>

/** The seam's host side and the loaded binary that holds the plug-in's side. */
struct HostedInstrument::Seam
{
    explicit Seam (double startMs) : far (startMs) {}
    SeamInstrument far;
    // Null until dlopen succeeds. It is closed by the destructor, after far is destroyed.
    void* library = nullptr;
};

// -- the rig --------------------------------------------------------------------------------

juce::File HostedInstrument::binaryOf (const juce::String& formatName, const juce::File& bundle)
{
    // An LV2 binary lies directly in the bundle, so the bundle itself is the folder to search
    // unless the format is VST3.
    auto folder = bundle;
    if (formatName == "VST3")
    {
        // When several folders match, the last one listed is used; when none does, the search
        // below stays at the bundle's top level.
        for (auto& arch :
             bundle.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
            folder = arch;
    }
    // Not recursive. Without a match the result is an empty File, which the constructor turns into
    // an error through existsAsFile.
    const auto found = folder.findChildFiles (juce::File::findFiles, false, "*.so");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

// JUCE takes the home directory from HOME at the time of the call, so HOME must already name the
// rig's folder when this runs.
bool HostedInstrument::writePortsFile (const juce::String& inputName, const juce::String& outputName)
{
    // The ports file: the input's name, 0F, the output's name, 10, an unused name, 11.
    juce::MemoryBlock block;
    auto put = [&block] (const juce::String& text, juce::uint8 mark)
    {
        // The byte count leaves out the terminating zero, so the mark follows the last character
        // of the name directly.
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        block.append (&mark, 1);
    };
    put (inputName, 0x0F);
    put (outputName, 0x10);
    put ("NONE", 0x11);
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Tovira T4816");
    return folder.createDirectory() &&
           folder.getChildFile ("t4816ports.dat").replaceWithData (block.getData(), block.getSize());
}

juce::File HostedInstrument::newPrivateFolder (const juce::String& prefix)
{
    // Made and claimed in one step (mkdtemp): a name found free and then created, as
    // getNonexistentChildFile does, can be found free by two host processes that ctest starts
    // at once; they then share one home, and the first to end deletes it with the other's ports
    // file and data folder inside.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp replaces the six X characters inside the string itself, so pattern must be writable
    // and holds the real path afterwards.
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (pattern.c_str()));
}

// A step that can fail runs only while problem is empty, so error() reports the first failure and
// later steps do not work on half-built state. The object is constructed either way; callers have
// to ask ready().
HostedInstrument::HostedInstrument (const juce::String& format, const juce::File& bundle, double startMs)
    : formatName (format), seam (std::make_unique<Seam> (startMs))
{
    // The plug-in keeps its files under HOME: a folder of the rig's own, with the ports file.
    previousHome = juce::String::fromUTF8 (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "");
    home = std::make_unique<juce::File> (newPrivateFolder ("velt-hosted"));
    if (*home == juce::File())
        problem = "cannot make a home folder under " +
                  juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
    else
        setenv ("HOME", home->getFullPathName().toRawUTF8(), 1);
    if (problem.isEmpty() && ! writePortsFile (SimulatedT4816::portName, SimulatedT4816::portName))
        problem = "cannot write the ports file under " + home->getFullPathName();

    // The same binary the format's host loads: the system loads a file once per process, so
    // the entry points found here are those of the instances created later.
    const auto binary = binaryOf (formatName, bundle);
    if (problem.isEmpty() && ! binary.existsAsFile())
        problem = "no plug-in binary in " + bundle.getFullPathName();
    if (problem.isEmpty())
    {
        // RTLD_NOW resolves the binary's symbols here, so an unresolved one gives an error text
        // now instead of ending the process at a later call. RTLD_LOCAL keeps its symbols out of
        // the lookup of libraries loaded later.
        seam->library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (seam->library == nullptr)
            problem = "cannot load " + binary.getFullPathName() + ": " + juce::String (dlerror());
    }
    if (problem.isEmpty())
    {
        // dlsym gives null for a name the binary does not export, so the four pointers are tested
        // together before they are handed to the seam.
        SeamInstrument::EntryPoints entry;
        entry.attach = reinterpret_cast<VeltmoreSeamAttachFn> (dlsym (seam->library, VELTMORE_SEAM_ATTACH_NAME));
        entry.deliver = reinterpret_cast<VeltmoreSeamDeliverFn> (dlsym (seam->library, VELTMORE_SEAM_DELIVER_NAME));
        entry.serve = reinterpret_cast<VeltmoreSeamServeFn> (dlsym (seam->library, VELTMORE_SEAM_SERVE_NAME));
        entry.detach = reinterpret_cast<VeltmoreSeamDetachFn> (dlsym (seam->library, VELTMORE_SEAM_DETACH_NAME));
        if (! entry.complete())
            problem = "the plug-in binary exports no device seam";
        else if (! seam->far.attach (entry))
            problem = "the plug-in refused the device seam (an instance alive, or one attached already)";
    }

    formats.addDefaultFormats();
    // Points into formats, which keeps ownership. It stays null when no registered format has the
    // requested name.
    juce::AudioPluginFormat* pluginFormat = nullptr;
    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat (i)->getName() == formatName)
            pluginFormat = formats.getFormat (i);
    if (problem.isEmpty() && pluginFormat == nullptr)
        problem = "format " + formatName + " not available";
    if (problem.isEmpty())
    {
        // A VST3 is identified by its bundle path; for LV2 this is replaced by the URI once the
        // search path has been scanned.
        auto identifier = bundle.getFullPathName();
        if (formatName == "LV2")
        {
            // LV2 plug-ins are found by URI among the bundles of a search path.
            pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                                 true, false);
            identifier = VELTMORE_LV2_URI;
        }
        juce::OwnedArray<juce::PluginDescription> found;
        pluginFormat->findAllTypesForFile (found, identifier);
        // The description is copied because found deletes its entries at the end of this block. On
        // a failure it stays null, which is what createInstance tests.
        if (found.size() != 1)
            problem = "expected one plug-in in " + bundle.getFullPathName() + ", found " + juce::String (found.size());
        else
            description = std::make_unique<juce::PluginDescription> (*found[0]);
    }
}

HostedInstrument::~HostedInstrument()
{
    // When the constructor failed before attaching there is nothing to detach, and the wait is
    // skipped.
    if (seam->far.attached())
    {
        // The last instance closes its devices on the plug-in's message thread, which may be
        // the host's (run here) or one of the plug-in's own.
        const double until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        // detach fails for as long as the plug-in has devices open. Each failed try runs the
        // message loop for 10 ms, which lets a close that was posted to this thread happen;
        // without it the wait could only time out.
        while (! seam->far.detach())
        {
            if (juce::Time::getMillisecondCounterHiRes() > until)
            {
                std::fprintf (stderr, "FAILED: the plug-in keeps the hosted instrument's ports open; it stays\n");
                // The plug-in may still call the seam: its side stays alive (and loaded).
                seam.release();
                // Leaving here skips the rest: HOME still names the rig's folder and the folder
                // stays on disk, as the plug-in may still be using them.
                return;
            }
            runMessages (10);
        }
    }
    // Copied out first, since resetting the seam destroys the struct that holds the handle. The
    // host side was given function pointers into this library, so it has to go before the code is
    // unloaded.
    void* library = seam->library;
    seam.reset();
    if (library != nullptr)
        dlclose (library);
    setenv ("HOME", previousHome.toRawUTF8(), 1);
    // An empty File means that no folder was made, so there is none to delete.
    if (*home != juce::File())
        home->deleteRecursively();
}

std::unique_ptr<juce::AudioPluginInstance> HostedInstrument::createInstance()
{
    // problem already holds the constructor's reason in this case and is left as it is.
    if (description == nullptr)
        return {};
    juce::String error;
    // 48000 Hz and 512 samples are only starting values; prepare sets the ones the check wants.
    auto instance = formats.createPluginInstance (*description, 48000.0, 512, error);
    // ready() looks at this same text, and nothing clears it, so one failed creation leaves the
    // rig not ready from then on.
    if (instance == nullptr)
        problem = "instance not created: " + error;
    return instance;
}

namespace juce
{
// The message loop's one step (juce_events): dispatches what is pending, or returns false.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Runs the message loop until everything queued so far, and whatever the X server still sends
    back for it, has run: a marker is posted and the loop runs until it has been seen, a few
    times over, each after a short pause for late X events. */
void HostedInstrument::drainMessageQueue()
{
    // Needs the message thread. Calls posted to the queue run in the order they came, so once a
    // marker has run, what was posted before it has run too. Three passes also catch calls that
    // were posted while an earlier pass was running.
    auto* mm = juce::MessageManager::getInstance();
    for (int pass = 0; pass < 3; ++pass)
    {
        mm->runDispatchLoopUntil (30);
        // Shared with the posted call, which may run after this pass has given up waiting; a plain
        // local variable would be gone by then.
        auto seen = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([seen] { seen->store (true); });
        // At most 500 turns of 10 ms, so a blocked queue holds up one pass for about 5 s and not
        // for ever.
        for (int i = 0; i < 500 && ! seen->load(); ++i)
            mm->runDispatchLoopUntil (10);
    }
    // The last turn of the loop may have taken an X event late and queued its call: whatever is
    // pending now runs before this returns, and nothing is taken after it (a view the caller
    // then removes leaves no call behind).
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

void HostedInstrument::prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    // JUCE's LV2 hosting makes the open editor's view anew at prepareToPlay, and its X11
    // embedding answers the view's configure events with asynchronous calls that do not survive
    // the view: on a busy machine they can still wait when the prepare comes, so they run first.
    if (formatName == "LV2" && plugin.getActiveEditor() != nullptr)
        drainMessageQueue();
    // Buses, rate and block size are settled before prepareToPlay, which sets the plug-in up for
    // them. The block size given here is also the upper limit that processBlock applies to later
    // blocks.
    plugin.enableAllBuses();
    plugin.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
}

// Row 14 is looked for as "p0014", alone or after a colon, as in "prefix:p0014". The position in
// the list is used only when no parameter carries an ID of that kind. If there are such IDs but
// not this one, the result is null, because a position could then belong to another parameter.
juce::AudioProcessorParameter* HostedInstrument::row (juce::AudioPluginInstance& plugin, int row)
{
    const auto& parameters = plugin.getParameters();
    const auto id = juce::String::formatted ("p%04d", row);
    bool anyRowId = false;
    for (auto* parameter : parameters)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        {
            const auto parameterId = hosted->getParameterID();
            if (parameterId == id || parameterId.endsWith (":" + id))
                return parameter;
            // Without a colon the whole ID is kept, so bare and prefixed row IDs both pass this
            // test, while a numeric hash does not.
            anyRowId = anyRowId || parameterId.fromLastOccurrenceOf (":", false, false).startsWith ("p");
        }
    // juce::Array gives a null pointer for an index outside its range, so a row past the end is
    // also reported as null.
    return anyRowId ? nullptr : parameters[row];
}

std::unique_ptr<juce::AudioProcessorEditor> HostedInstrument::openEditor (juce::AudioPluginInstance& plugin)
{
    // createEditorIfNeeded returns the editor that is already open, if there is one. Call this
    // only with none open, or two owners would delete the same object.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return editor;
    editor->setVisible (true);
    // The editor needs a native window of its own, because no parent component here would give it
    // one.
    editor->addToDesktop (0);
    // JUCE's X11 embedding answers the configure events of a window just shown with
    // asynchronous calls that do not survive the view (an LV2 host remakes it at every
    // prepareToPlay): they all run here.
    runMessages (20);
    drainMessageQueue();
    return editor;
}

void HostedInstrument::closeEditor (juce::AudioPluginInstance& plugin,
                                    std::unique_ptr<juce::AudioProcessorEditor> editor)
{
    // The editor is taken by value, so the caller's pointer is already empty whatever happens
    // here.
    if (editor == nullptr)
        return;
    // The order matters: calls waiting for the view run while it still exists, then the plug-in
    // forgets its active editor, then the editor is deleted. JUCE asserts in the editor's
    // destructor if the processor still lists it. The last drain runs what the deletion itself
    // posted.
    runMessages (150);
    drainMessageQueue();
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    drainMessageQueue();
}

std::unique_ptr<juce::AudioProcessorEditor> HostedInstrument::startWithEditor (juce::AudioPluginInstance& plugin,
                                                                               double sampleRate, int blockSize)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (formatName == "VST3")
        editor = openEditor (plugin);
    prepare (plugin, sampleRate, blockSize);
    // Reached by LV2, and by a VST3 whose first try gave no editor. The result is still null for a
    // plug-in without one, though it has been prepared.
    if (editor == nullptr)
        editor = openEditor (plugin);
    return editor;
}

void HostedInstrument::processBlock (juce::AudioPluginInstance& plugin, juce::MidiBuffer midi, int numSamples)
{
    // An instance that was not prepared yet may report a block size of 0, and 512 stands in for
    // it.
    const int prepared = plugin.getBlockSize() > 0 ? plugin.getBlockSize() : 512;
    if (numSamples <= 0)
        numSamples = prepared;
    // For an instance prepared for 512, a request for 1024 counts as a failed check and 512
    // samples are processed, so the scenario can go on.
    HostScenario::check (numSamples <= prepared, "a block of " + juce::String (numSamples) +
                                                     " samples for an instance prepared for " +
                                                     juce::String (prepared));
    numSamples = juce::jmin (numSamples, prepared);
    // JUCE passes inputs and outputs in one buffer, so it needs as many channels as the larger
    // side: 2 in and 6 out take 6.
    juce::AudioBuffer<float> buffer (
        juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), numSamples);
    // A new AudioBuffer holds undefined samples; clearing it is what makes the input silent.
    buffer.clear();
    plugin.processBlock (buffer, midi);
}

void HostedInstrument::runMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

void HostedInstrument::passRealTime (int ms)
{
    // JUCE allows the dispatch loop on the message thread only, so a call from another thread just
    // sleeps and no messages run on its account.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        runMessages (ms);
    else
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

double HostedInstrument::now() const
{
    return seam->far.now();
}

void HostedInstrument::holdNextSend()
{
    seam->far.holdNextSend();
}

void HostedInstrument::releaseSend()
{
    seam->far.releaseSend();
}

void HostedInstrument::serve()
{
    // The result is dropped here; settle calls the seam directly because it needs that value.
    seam->far.serve();
}

size_t HostedInstrument::instrumentBacklog()
{
    return seam->far.waitingForPlugin();
}

void HostedInstrument::play (juce::AudioPluginInstance& plugin, double ms)
{
    // Whole steps of 10 ms: 200 gives 20 blocks, 25 gives 3 and moves the clock by 30. The message
    // loop runs between the block and the clock, so what the block posted can be handed over
    // before the outputs are served.
    for (double passed = 0.0; passed < ms; passed += 10.0)
    {
        processBlock (plugin);
        runMessages (2);
        advance (10.0);
    }
}

int HostedInstrument::programIndexNamed (juce::AudioPluginInstance& plugin, const juce::String& name, int otherwise)
{
    // Only the listed name is trimmed, so name must come without surrounding spaces. When a name
    // occurs twice, the lower index is returned.
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i).trim() == name)
            return i;
    return otherwise;
}

juce::Array<int> HostedInstrument::arrangementRows()
{
    juce::Array<int> rows;
    // Channels have 16 rows each: the first gives 11, 14 and 15, the last 251, 254 and 255. With
    // the 8 rows added below the list has 56.
    for (int channel = 0; channel < 16; ++channel)
        rows.addArray ({ channel * 16 + 11, channel * 16 + 14, channel * 16 + 15 });
    for (int row = 2304; row < 2312; ++row)
        rows.add (row);
    return rows;
}

const std::vector<juce::uint8>& HostedInstrument::identityRequest()
{
    // Static, so the returned reference stays valid after the call.
    static const std::vector<juce::uint8> request { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 };
    return request;
}

bool HostedInstrument::writeSettingsWithClockOn()
{
    auto fields = HostScenario::firstStartSettings();
    fields.set (43, "1");
    fields.set (47, "1");
    return HostScenario::writeSettingsFile (fields);
}

bool HostedInstrument::heardInARow (const std::vector<std::vector<juce::uint8>>& run)
{
    // Held in a local so that both ends of the search belong to the same sequence. Whole messages
    // are compared: A, B is found in C, A, B but not in A, C, B. An empty run counts as heard once
    // anything at all has arrived.
    const auto all = instrument().receivedBytes();
    return std::search (all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

juce::String HostedInstrument::heldText (const InstrumentModel& model)
{
    // Channels are counted from 0 in the model and from 1 in the text: key 60 on channel 0 reads
    // "sounding 1/60". A pedal never mentioned counts as up, just like one whose value is "0".
    juce::StringArray lines;
    for (auto [channel, key] : model.sounding())
        lines.add ("sounding " + juce::String (channel + 1) + "/" + juce::String (key));
    for (int channel = 0; channel < 16; ++channel)
        for (int pedal = 64; pedal <= 69; ++pedal)
            if (auto found = model.channel (channel).find ("cc " + std::to_string (pedal));
                found != model.channel (channel).end() && found->second != "0")
                lines.add ("channel " + juce::String (channel + 1) + " cc " + juce::String (pedal) + " = " +
                           juce::String (found->second));
    return lines.joinIntoString ("; ");
}

void HostedInstrument::advance (double ms, double stepMs)
{
    // The lower bound keeps the loop moving: a step of zero or less would never reach end.
    stepMs = juce::jmax (0.001, stepMs);
    const double end = now() + juce::jmax (0.0, ms);
    while (now() < end)
    {
        // The last step is cut to land exactly on end: 2.5 ms in steps of 1 stops at 1, 2 and 2.5.
        const double next = juce::jmin (end, now() + stepMs);
        seam->far.setClock (next);
        serve();
    }
    // One more pass at the final reading. With ms at zero or below the loop does not run, and this
    // is the only service.
    serve();
}

bool HostedInstrument::advanceUntil (const std::function<bool()>& pred, double limitMs)
{
    // The held clock moves by at most limitMs. The plug-in's own threads (its message thread,
    // which hands some sends over) get a moment of real time now and then, and all the real
    // time they need up to a deadline that a loaded machine does not reach.
    const double end = now() + limitMs;
    const double realDeadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    for (int turn = 0;; ++turn)
    {
        // Tested before the clock moves, so a condition that already holds costs no time, and
        // before the deadline, so a late success still counts.
        if (pred())
            return true;
        // The only way to false. Reaching limitMs merely stops the clock; serving goes on until 20
        // s of real time are over, so a wait that fails takes that long.
        if (juce::Time::getMillisecondCounterHiRes() > realDeadline)
            return false;
        // Pieces of at most 5 ms: a limit of 12 is walked as 5, 5 and 2, with pred asked between
        // them.
        if (now() < end)
            advance (juce::jmin (5.0, end - now()));
        else
            serve();
        // While the clock still moves, every eighth turn gives the message loop 1 ms; once it
        // stands at the limit every turn does, since only real time can help then.
        if (turn % 8 == 0 || now() >= end)
            runMessages (1);
    }
}

bool HostedInstrument::settle (juce::AudioPluginInstance* plugin, double quietMs)
{
    const double realDeadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    size_t seen = instrument().receivedCount();
    double quietSince = now();
    int quietTurns = 0;
    while (juce::Time::getMillisecondCounterHiRes() < realDeadline)
    {
        if (plugin != nullptr)
            processBlock (*plugin);
        runMessages (1);
        seam->far.setClock (now() + 5.0);
        // A result of zero or more counts as something still waiting in the plug-in's output,
        // which breaks the quiet even if nothing arrived in this turn.
        const bool waiting = seam->far.serve() >= 0.0;
        const size_t count = instrument().receivedCount();
        if (waiting || count != seen)
        {
            seen = count;
            quietSince = now();
            // Both measures start again together. At 5 ms a turn the default 300 ms needs 60 quiet
            // turns, so the clock decides; with quietMs at 50 it would need 10, and the 25 turns
            // decide.
            quietTurns = 0;
        }
        else if (++quietTurns >= 25 && now() - quietSince >= quietMs)
            return true;
    }
    return false;
}

SimulatedT4816& HostedInstrument::instrument()
{
    return seam->far.instrument;
}

InstrumentModel HostedInstrument::model() const
{
    // Built anew from the whole received list at each call, so the result is a snapshot that later
    // messages do not change.
    InstrumentModel model;
    for (auto& message : seam->far.instrument.receivedBytes())
        model.feed (message);
    return model;
}

int HostedInstrument::deliverToPlugin (const std::vector<juce::uint8>& bytes)
{
    // What the instrument had waiting goes first, so these bytes do not overtake its earlier
    // replies.
    seam->far.flushToPlugin();
    return seam->far.deliver (bytes);
}

// -- scenarios ------------------------------------------------------------------------------

namespace HostScenario
{
namespace
{
    // Registrations are static objects in several source files, whose order of construction is not
    // fixed. A static inside a function is built at its first use, so the map exists whichever
    // registration comes first.
    std::map<juce::String, Run>& registry()
    {
        static std::map<juce::String, Run> scenarios;
        return scenarios;
    }
    // Belongs to the current run: runNamed sets it to 0 before the scenario starts. It is a plain
    // int, so check must not be called from two threads at once.
    int failures = 0;
} // namespace

Registration::Registration (const char* name, Run run)
{
    // A second registration under the same name replaces the first.
    registry()[name] = std::move (run);
}

void check (bool condition, const juce::String& what)
{
    // Only counts and prints; the scenario goes on. A caller that cannot continue after a failure
    // has to return by itself.
    if (! condition)
    {
        ++failures;
        std::fprintf (stderr, "FAILED: %s\n", what.toRawUTF8());
    }
}

int repeats (int full, int share)
{
    // An unset variable gives an empty string and so the share. With full 200 and share 20, "50"
    // gives 50, "500" gives 200, "0" gives 1 and "abc" gives 20.
    const juce::String count (std::getenv ("VELTMORE_HOST_REPEATS"));
    if (count == "full")
        return full;
    return juce::jlimit (1, full,
                         count.containsOnly ("0123456789") && count.isNotEmpty() ? count.getIntValue() : share);
}

juce::StringArray names()
{
    juce::StringArray list;
    for (auto& [name, run] : registry())
        list.add (name);
    return list;
}

// Returns 2 for an unknown name, 1 when a check failed and 0 otherwise.
int runNamed (const juce::String& name, const juce::String& formatName, const juce::File& bundle, bool busy)
{
    const auto found = registry().find (name);
    if (found == registry().end())
    {
        std::fprintf (stderr, "no scenario %s; there are: %s\n", name.toRawUTF8(),
                      names().joinIntoString (", ").toRawUTF8());
        return 2;
    }
    failures = 0;
    std::atomic<bool> stopSpinning { false };
    std::vector<std::thread> spinners;
    // hardware_concurrency may return 0 when the count is unknown, hence at least one thread.
    for (unsigned i = 0; busy && i < juce::jmax (1u, std::thread::hardware_concurrency()); ++i)
        spinners.emplace_back (
            [&stopSpinning]
            {
                // volatile keeps the compiler from dropping the counting, so the thread really
                // loads its core.
                volatile unsigned long long turns = 0;
                while (! stopSpinning.load (std::memory_order_relaxed))
                    turns = turns + 1;
            });
    {
        // The inner block ends the rig's life while the spinners still run, so detaching and
        // closing happen under load too.
        HostedInstrument rig (formatName, bundle);
        check (rig.ready(), "the hosted instrument is attached: " + rig.error());
        if (rig.ready())
            found->second (rig);
    }
    stopSpinning = true;
    // A thread that is still joinable when it is destroyed ends the process, so each is joined
    // before the vector goes.
    for (auto& spinner : spinners)
        spinner.join();
    std::printf ("%s %s%s: %s\n", name.toRawUTF8(), formatName.toRawUTF8(), busy ? " (every core busy)" : "",
                 failures == 0 ? "all checks passed" : "checks failed");
    return failures == 0 ? 0 : 1;
}
std::unique_ptr<juce::AudioPluginInstance> startPastRestoreWindow (HostedInstrument& rig,
                                                                   std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return {};
    editor = rig.startWithEditor (*plugin);
    rig.play (*plugin, 200.0);
    // The window is measured in real time, so playing on the held clock does not get past it. 2100
    // ms leaves 100 ms beyond the two seconds.
    HostedInstrument::passRealTime (2100);
    return plugin;
}

std::unique_ptr<juce::AudioPluginInstance>
startPastRestoreWindow (HostedInstrument& rig, std::unique_ptr<juce::AudioProcessorEditor>& editor, bool windowOpen)
{
    auto plugin = startPastRestoreWindow (rig, editor);
    if (plugin != nullptr && ! windowOpen)
    {
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        rig.play (*plugin, 100.0);
    }
    return plugin;
}

void finish (std::unique_ptr<juce::AudioPluginInstance>& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (plugin == nullptr)
        return;
    // The editor refers to its processor, so it has to be closed before the instance is deleted.
    plugin->releaseResources();
    if (editor != nullptr)
        HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin.reset();
}

juce::MidiBuffer dumpsFor (double ms)
{
    juce::MidiBuffer block;
    // A MIDI cable carries 31250 bits a second at 10 bits a byte, which is 3.125 bytes a
    // millisecond. 1600 ms is 5000 bytes and so 10 messages; 50 ms rounds to none and gives an
    // empty block.
    const int messages = juce::roundToInt (ms * 3.125 / 500.0);
    for (int n = 0; n < messages; ++n)
    {
        std::vector<juce::uint8> sysex { 0xF0, 0x7D };
        // 497 data bytes between a start of two and one end byte make 500. The mask keeps them
        // below 0x80, as a higher byte would break off the message, and n shifts the pattern so
        // that neighbouring messages differ.
        for (int i = 2; i < 499; ++i)
            sysex.push_back ((juce::uint8) ((i + n) & 0x7F));
        sysex.push_back (0xF7);
        block.addEvent (sysex.data(), (int) sysex.size(), 0);
    }
    return block;
}
} // namespace HostScenario

std::vector<float> HostedInstrument::readRows (juce::AudioPluginInstance& plugin, const juce::Array<int>& rows)
{
    std::vector<float> values;
    // Host values lie between 0 and 1, so -1 cannot be mistaken for one.
    for (int r : rows)
        values.push_back (row (plugin, r) != nullptr ? row (plugin, r)->getValue() : -1.0f);
    return values;
}

std::vector<float> HostedInstrument::readRowsOnceTold (juce::AudioPluginInstance& plugin, const juce::Array<int>& rows,
                                                       const std::function<bool (const std::vector<float>&)>& done)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    const double realDeadline = start + 20000.0;
    // Read once before the loop: when done is already satisfied, no block is processed and no
    // message runs.
    auto values = readRows (plugin, rows);
    int turns = 0;
    for (; ! done (values) && juce::Time::getMillisecondCounterHiRes() < realDeadline; ++turns)
    {
        processBlock (plugin);
        runMessages (2);
        serve();
        values = readRows (plugin, rows);
    }
    // With VELTMORE_ATTACK_TRACE set: how long the host's side took to hold what was asked.
    if (turns > 0 && std::getenv ("VELTMORE_ATTACK_TRACE") != nullptr)
        std::fprintf (stderr, "rows told after %d more blocks, %.0f ms\n", turns,
                      juce::Time::getMillisecondCounterHiRes() - start);
    return values;
}

std::vector<float> HostedInstrument::readRowsOnceTold (juce::AudioPluginInstance& plugin, const juce::Array<int>& rows,
                                                       const std::vector<float>& wanted)
{
    // Equal here means within the tolerance of differing, and wanted must be in the order of rows.
    return readRowsOnceTold (plugin, rows,
                             [&] (const std::vector<float>& got) { return differing (got, wanted, rows).isEmpty(); });
}

juce::String HostedInstrument::differing (const std::vector<float>& got, const std::vector<float>& wanted,
                                          const juce::Array<int>& rows)
{
    int count = 0, first = -1;
    float gotFirst = 0.0f, wantedFirst = 0.0f;
    // Only the length both lists share is compared. The counter rises only for a value that
    // differs, so the details kept are those of the first. Rows 11 and 14 with 0.5, 0.2 against
    // 0.5, 0.3 give "1 rows, the first row 14 (0.2000 where 0.3000)".
    for (size_t i = 0; i < juce::jmin (got.size(), wanted.size()); ++i)
        if (std::abs (got[i] - wanted[i]) > 1.0e-6f && count++ == 0)
        {
            first = rows[(int) i];
            gotFirst = got[i];
            wantedFirst = wanted[i];
        }
    return count == 0 ? juce::String()
                      : juce::String (count) + " rows, the first row " + juce::String (first) + " (" +
                            juce::String (gotFirst, 4) + " where " + juce::String (wantedFirst, 4) + ")";
}

juce::StringArray HostedInstrument::programsHeld()
{
    const auto held = model();
    juce::StringArray programs;
    for (int channel = 0; channel < 16; ++channel)
    {
        const auto& values = held.channel (channel);
        const auto found = values.find ("program");
        // A channel without a program still gets an entry, so the index in the list is the
        // channel.
        programs.add (found != values.end() ? juce::String (found->second) : juce::String ("none"));
    }
    return programs;
}
