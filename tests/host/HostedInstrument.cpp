#include "host/HostedInstrument.h"

#include "engine/DeviceSeam.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>

/** The host's side of the seam: the C callbacks the plug-in calls, backed by a SimulatedT4816,
    and the plug-in's entry points found in its binary. The plug-in calls send and the clock
    from its send queue's thread, the list from its message thread: each piece of state here
    has its own guard, and none is held while the plug-in is called. */
struct HostedInstrument::Seam final : public juce::MidiInputCallback
{
    // The simulated instrument's layer is not installed anywhere: in this process nothing but
    // the seam opens its ports.
    SimulatedT4816 instrument { false };
    void* library = nullptr;
    VeltmoreSeamAttachFn attach = nullptr;
    VeltmoreSeamDeliverFn deliver = nullptr;
    VeltmoreSeamServeFn serveFn = nullptr;
    VeltmoreSeamDetachFn detach = nullptr;
    bool attached = false;

    /** The clock the plug-in reads; held, moved by the rig and by the plug-in's waits. */
    std::atomic<double> clockMs { 0.0 };

    std::mutex outputsLock;
    std::map<std::string, std::unique_ptr<MidiOutputHandle>> outputs;

    /** What the instrument sent, waiting to be handed to the plug-in outside the virtual
        devices' lock (under which their inputs are called). */
    std::mutex pendingLock;
    std::vector<std::vector<juce::uint8>> pending;
    std::unique_ptr<MidiInputHandle> forwarder;
    juce::String forwardedIdentifier;

    ~Seam() override
    {
        forwarder.reset();
        const std::lock_guard<std::mutex> guard (outputsLock);
        outputs.clear();
    }

    VeltmoreDeviceSeam table()
    {
        VeltmoreDeviceSeam t {};
        t.version = VELTMORE_DEVICE_SEAM_VERSION;
        t.context = this;
        t.listPorts = &Seam::listPorts;
        t.send = &Seam::send;
        t.now = [] (void* c) { return static_cast<Seam*> (c)->clockMs.load(); };
        t.waitUntil = [] (void* c, double ms)
        {
            auto& clock = static_cast<Seam*> (c)->clockMs;
            for (double now = clock.load(); now < ms && ! clock.compare_exchange_weak (now, ms);)
            {
            }
        };
        // As the system's outputs: what is not due yet waits in the plug-in's queue.
        t.handOverLeadMs = MidiOutputHandle::systemLeadMs;
        return t;
    }

    static void listPorts (void* context, int outputs, VeltmoreSeamAddPort add, void* sink)
    {
        auto& devices = static_cast<Seam*> (context)->instrument.devices();
        for (auto& device : outputs != 0 ? devices.outputDevices() : devices.inputDevices())
            add (sink, device.name.toRawUTF8(), device.identifier.toRawUTF8());
    }

    static void send (void* context, const char* identifier, const uint8_t* bytes, int size, double dueMs)
    {
        auto& seam = *static_cast<Seam*> (context);
        if (identifier == nullptr || bytes == nullptr || size <= 0)
            return;
        const std::lock_guard<std::mutex> guard (seam.outputsLock);
        auto& output = seam.outputs[identifier];
        if (output == nullptr)
            output = seam.instrument.devices().openOutputDevice (juce::String::fromUTF8 (identifier));
        if (output == nullptr)
            return;
        juce::MidiBuffer message;
        message.addEvent (bytes, size, 0);
        output->sendBlockOfMessages (message, dueMs, 1000.0);
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> guard (pendingLock);
        pending.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
    }

    /** Listens on the instrument's input port as it is listed now (plugged in again, it may
        have another identifier). */
    void followInput()
    {
        const auto identifier = instrument.inputIdentifier();
        if (forwarder != nullptr && identifier == forwardedIdentifier)
            return;
        forwarder.reset();
        forwardedIdentifier = identifier;
        forwarder = instrument.devices().openInputDevice (identifier, *this);
    }

    /** Hands what the instrument sent to the plug-in's input. */
    void flushToPlugin()
    {
        std::vector<std::vector<juce::uint8>> taken;
        {
            const std::lock_guard<std::mutex> guard (pendingLock);
            taken.swap (pending);
        }
        for (auto& bytes : taken)
            if (deliver != nullptr)
                deliver (forwardedIdentifier.toRawUTF8(), bytes.data(), (int) bytes.size());
    }
};

// -- the rig --------------------------------------------------------------------------------

juce::File HostedInstrument::binaryOf (const juce::String& formatName, const juce::File& bundle)
{
    auto folder = bundle;
    if (formatName == "VST3")
    {
        for (auto& arch :
             bundle.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
            folder = arch;
    }
    const auto found = folder.findChildFiles (juce::File::findFiles, false, "*.so");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

bool HostedInstrument::writePortsFile (const juce::String& inputName, const juce::String& outputName)
{
    // The ports file: the input's name, 0F, the output's name, 10, an unused name, 11.
    juce::MemoryBlock block;
    auto put = [&block] (const juce::String& text, juce::uint8 mark)
    {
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

HostedInstrument::HostedInstrument (const juce::String& format, const juce::File& bundle, double startMs)
    : formatName (format), seam (std::make_unique<Seam>())
{
    // The plug-in keeps its files under HOME: a folder of the rig's own, with the ports file.
    previousHome = juce::String::fromUTF8 (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "");
    home = std::make_unique<juce::File> (
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velt-hosted", "", false));
    home->createDirectory();
    setenv ("HOME", home->getFullPathName().toRawUTF8(), 1);
    if (! writePortsFile (SimulatedT4816::portName, SimulatedT4816::portName))
        problem = "cannot write the ports file under " + home->getFullPathName();

    seam->clockMs = startMs;
    seam->instrument.devices().setClock (startMs);
    seam->followInput();

    // The same binary the format's host loads: the system loads a file once per process, so
    // the entry points found here are those of the instances created later.
    const auto binary = binaryOf (formatName, bundle);
    if (problem.isEmpty() && ! binary.existsAsFile())
        problem = "no plug-in binary in " + bundle.getFullPathName();
    if (problem.isEmpty())
    {
        seam->library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (seam->library == nullptr)
            problem = "cannot load " + binary.getFullPathName() + ": " + juce::String (dlerror());
    }
    if (problem.isEmpty())
    {
        seam->attach = reinterpret_cast<VeltmoreSeamAttachFn> (dlsym (seam->library, VELTMORE_SEAM_ATTACH_NAME));
        seam->deliver = reinterpret_cast<VeltmoreSeamDeliverFn> (dlsym (seam->library, VELTMORE_SEAM_DELIVER_NAME));
        seam->serveFn = reinterpret_cast<VeltmoreSeamServeFn> (dlsym (seam->library, VELTMORE_SEAM_SERVE_NAME));
        seam->detach = reinterpret_cast<VeltmoreSeamDetachFn> (dlsym (seam->library, VELTMORE_SEAM_DETACH_NAME));
        if (seam->attach == nullptr || seam->deliver == nullptr || seam->serveFn == nullptr || seam->detach == nullptr)
            problem = "the plug-in binary exports no device seam";
    }
    if (problem.isEmpty())
    {
        const auto table = seam->table();
        seam->attached = seam->attach (&table) == 1;
        if (! seam->attached)
            problem = "the plug-in refused the device seam (an instance alive, or one attached already)";
    }

    formats.addDefaultFormats();
    juce::AudioPluginFormat* pluginFormat = nullptr;
    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat (i)->getName() == formatName)
            pluginFormat = formats.getFormat (i);
    if (problem.isEmpty() && pluginFormat == nullptr)
        problem = "format " + formatName + " not available";
    if (problem.isEmpty())
    {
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
        if (found.size() != 1)
            problem = "expected one plug-in in " + bundle.getFullPathName() + ", found " + juce::String (found.size());
        else
            description = std::make_unique<juce::PluginDescription> (*found[0]);
    }
}

HostedInstrument::~HostedInstrument()
{
    if (seam->attached)
    {
        // The last instance closes its devices on the plug-in's message thread, which may be
        // the host's (run here) or one of the plug-in's own.
        const double until = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (seam->detach() != 1)
        {
            if (juce::Time::getMillisecondCounterHiRes() > until)
            {
                std::fprintf (stderr, "FAILED: the plug-in keeps the hosted instrument's ports open; it stays\n");
                // The plug-in may still call the seam: its side stays alive (and loaded).
                seam.release();
                return;
            }
            runMessages (10);
        }
        seam->attached = false;
    }
    void* library = seam->library;
    seam.reset();
    if (library != nullptr)
        dlclose (library);
    setenv ("HOME", previousHome.toRawUTF8(), 1);
    home->deleteRecursively();
}

std::unique_ptr<juce::AudioPluginInstance> HostedInstrument::createInstance()
{
    if (description == nullptr)
        return {};
    juce::String error;
    auto instance = formats.createPluginInstance (*description, 48000.0, 512, error);
    if (instance == nullptr)
        problem = "instance not created: " + error;
    return instance;
}

void HostedInstrument::prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.enableAllBuses();
    plugin.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
}

void HostedInstrument::processBlock (juce::AudioPluginInstance& plugin, juce::MidiBuffer midi, int numSamples)
{
    juce::AudioBuffer<float> buffer (
        juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), numSamples);
    buffer.clear();
    plugin.processBlock (buffer, midi);
}

void HostedInstrument::runMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

double HostedInstrument::now() const
{
    return seam->clockMs.load();
}

void HostedInstrument::serve()
{
    seam->followInput();
    if (seam->attached)
        seam->serveFn();
    seam->instrument.deliverReplies();
    seam->flushToPlugin();
}

void HostedInstrument::advance (double ms, double stepMs)
{
    stepMs = juce::jmax (0.001, stepMs);
    const double end = now() + juce::jmax (0.0, ms);
    while (now() < end)
    {
        const double next = juce::jmin (end, now() + stepMs);
        seam->clockMs = juce::jmax (seam->clockMs.load(), next);
        seam->instrument.devices().setClock (now());
        serve();
    }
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
        if (pred())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() > realDeadline)
            return false;
        if (now() < end)
            advance (juce::jmin (5.0, end - now()));
        else
            serve();
        if (turn % 8 == 0 || now() >= end)
            runMessages (1);
    }
}

SimulatedT4816& HostedInstrument::instrument()
{
    return seam->instrument;
}

InstrumentModel HostedInstrument::model() const
{
    InstrumentModel model;
    for (auto& message : seam->instrument.receivedBytes())
        model.feed (message);
    return model;
}

int HostedInstrument::deliverToPlugin (const std::vector<juce::uint8>& bytes)
{
    if (! seam->attached)
        return -1;
    seam->flushToPlugin();
    return seam->deliver (seam->instrument.inputIdentifier().toRawUTF8(), bytes.data(), (int) bytes.size());
}

// -- scenarios ------------------------------------------------------------------------------

namespace HostScenario
{
namespace
{
    std::map<juce::String, Run>& registry()
    {
        static std::map<juce::String, Run> scenarios;
        return scenarios;
    }
    int failures = 0;
} // namespace

Registration::Registration (const char* name, Run run)
{
    registry()[name] = std::move (run);
}

void check (bool condition, const juce::String& what)
{
    if (! condition)
    {
        ++failures;
        std::fprintf (stderr, "FAILED: %s\n", what.toRawUTF8());
    }
}

juce::StringArray names()
{
    juce::StringArray list;
    for (auto& [name, run] : registry())
        list.add (name);
    return list;
}

int runNamed (const juce::String& name, const juce::String& formatName, const juce::File& bundle)
{
    const auto found = registry().find (name);
    if (found == registry().end())
    {
        std::fprintf (stderr, "no scenario %s; there are: %s\n", name.toRawUTF8(),
                      names().joinIntoString (", ").toRawUTF8());
        return 2;
    }
    failures = 0;
    {
        HostedInstrument rig (formatName, bundle);
        check (rig.ready(), "the hosted instrument is attached: " + rig.error());
        if (rig.ready())
            found->second (rig);
    }
    std::printf ("%s %s: %s\n", name.toRawUTF8(), formatName.toRawUTF8(),
                 failures == 0 ? "all checks passed" : "checks failed");
    return failures == 0 ? 0 : 1;
}
} // namespace HostScenario
