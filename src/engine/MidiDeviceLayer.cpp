#include "engine/MidiDeviceLayer.h"

#include <atomic>
#include <map>

namespace
{
/** The system's ports of this process: on Linux they share one client (see PortLifetimes). */
PortLifetimes& systemPorts()
{
    static PortLifetimes ports;
    return ports;
}

class SystemMidiDevices final : public MidiDeviceLayer
{
public:
    juce::Array<juce::MidiDeviceInfo> inputDevices() override
    {
        return sequencerPresent() ? juce::MidiInput::getAvailableDevices() : juce::Array<juce::MidiDeviceInfo>();
    }
    juce::Array<juce::MidiDeviceInfo> outputDevices() override
    {
        return sequencerPresent() ? juce::MidiOutput::getAvailableDevices() : juce::Array<juce::MidiDeviceInfo>();
    }

    /** On Linux a machine without the sound system's sequencer device lists no MIDI devices;
        asking ALSA anyway prints an error to the host's log at every look at the list. */
    static bool sequencerPresent()
    {
#if JUCE_LINUX
        return juce::File ("/dev/snd/seq").exists();
#else
        return true;
#endif
    }

    std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String& identifier,
                                                      juce::MidiInputCallback& callback) override
    {
        return ClientMidiInput<juce::MidiInput>::open (systemPorts(), callback,
                                                       [&identifier] (juce::MidiInputCallback& relay)
                                                       { return juce::MidiInput::openDevice (identifier, &relay); });
    }

    std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String& identifier) override
    {
        if (auto out = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<ClientMidiOutput<juce::MidiOutput>> (systemPorts(), std::move (out));
        return {};
    }
};

juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (auto& d : devices)
        names.add (d.name);
    return names;
}

std::atomic<MidiDeviceLayer*> installedLayer { nullptr };
} // namespace

// -- port lifetimes ----------------------------------------------------------------------------

/** Looks at the input thread now and then while a port is kept, on the message thread. */
struct PortLifetimes::Keeper final : private juce::Timer
{
    explicit Keeper (PortLifetimes& l) : lifetimes (l) {}
    ~Keeper() override { stopTimer(); }
    void start() { startTimer (keeperLookMs); }
    void timerCallback() override
    {
        ++lifetimes.looks;
        if (lifetimes.releaseKept (false))
            stopTimer();
    }
    PortLifetimes& lifetimes;
};

PortLifetimes::PortLifetimes() : keeper (std::make_unique<Keeper> (*this)) {}

PortLifetimes::~PortLifetimes()
{
    keeper.reset();
    if (! releaseKept (true))
    {
        // The thread still reads the client: its ports stay, unfreed.
        const std::lock_guard<std::mutex> sl (lock);
        for (auto& port : kept)
            new std::shared_ptr<void> (std::move (port));
        kept.clear();
    }
}

void PortLifetimes::opened()
{
    const std::lock_guard<std::mutex> sl (lock);
    ++open;
}

int PortLifetimes::keptPorts() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) kept.size();
}

void PortLifetimes::destroy (std::shared_ptr<void> port)
{
    port.reset();
    const std::lock_guard<std::mutex> sl (lock);
    // The client, and its thread with it, goes with the last port.
    if (--open == 0)
        inputThread.store (nullptr);
}

void PortLifetimes::close (std::shared_ptr<void> port)
{
    {
        const std::lock_guard<std::mutex> closeLock (closing);
        juce::Thread* thread = nullptr;
        {
            const std::lock_guard<std::mutex> sl (lock);
            // Ports already kept hold the client too: this one is the last the removal sees.
            if (open - (int) kept.size() == 1)
                thread = inputThread.load();
        }
        if (thread == nullptr || thread == juce::Thread::getCurrentThread() ||
            thread->waitForThreadToExit (lastPortWaitMs))
        {
            destroy (std::move (port));
            return;
        }
        const std::lock_guard<std::mutex> sl (lock);
        kept.push_back (std::move (port));
    }
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        keeper->start();
    else
        releaseKept (true); // no message loop to look later: the thread is waited for here
}

bool PortLifetimes::releaseKept (bool waitForTheThread)
{
    const std::lock_guard<std::mutex> closeLock (closing);
    std::vector<std::shared_ptr<void>> ports;
    juce::Thread* thread = nullptr;
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (kept.empty())
            return true;
        // A port that is not kept holds the client alive: the kept ones may go now.
        if (open == (int) kept.size())
            thread = inputThread.load();
    }
    // The kept ports hold the client, so the thread (the client's member) is still there.
    if (thread != nullptr &&
        (waitForTheThread ? ! thread->waitForThreadToExit (unloadWaitMs) : thread->isThreadRunning()))
        return false;
    {
        const std::lock_guard<std::mutex> sl (lock);
        ports.swap (kept);
    }
    for (auto& port : ports)
        destroy (std::move (port));
    return true;
}

// -- shared inputs ----------------------------------------------------------------------------

/** One open device and the callbacks that share it. The device's thread calls in here; every
    callback is called under the lock, so a handle that takes its callback out (under the
    same lock) is sure that it is not called any more once that returns. */
struct MidiDeviceLayer::SharedInput final : public juce::MidiInputCallback
{
    ~SharedInput() override
    {
        // Closed before the members go: the device's thread may still be inside a call.
        device.reset();
    }

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        const juce::ScopedLock sl (lock);
        forEachCallback ([&] (juce::MidiInputCallback& c) { c.handleIncomingMidiMessage (source, message); });
    }

    void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int numBytesSoFar,
                                    double timestamp) override
    {
        const juce::ScopedLock sl (lock);
        forEachCallback ([&] (juce::MidiInputCallback& c)
                         { c.handlePartialSysexMessage (source, data, numBytesSoFar, timestamp); });
    }

    template <typename Call> void forEachCallback (Call&& call)
    {
        // A callback that holds two handles for a moment (a port opened again before its old
        // handle goes) still hears each message once.
        for (int i = 0; i < callbacks.size(); ++i)
            if (callbacks.indexOf (callbacks.getUnchecked (i)) == i)
                call (*callbacks.getUnchecked (i));
    }

    juce::CriticalSection lock;
    juce::Array<juce::MidiInputCallback*> callbacks;
    std::unique_ptr<MidiInputHandle> device;
};

struct MidiDeviceLayer::SharedInputs
{
    juce::CriticalSection lock;
    std::map<juce::String, std::weak_ptr<SharedInput>> open;
};

namespace
{
class SharedInputHandle final : public MidiInputHandle
{
public:
    SharedInputHandle (std::shared_ptr<MidiDeviceLayer::SharedInput> in, juce::MidiInputCallback& c)
        : input (std::move (in)), callback (&c), name (input->device->getName())
    {
    }
    ~SharedInputHandle() override
    {
        {
            const juce::ScopedLock sl (input->lock);
            input->callbacks.removeFirstMatchingValue (callback);
        }
        // The last handle closes the device, outside the lock its thread calls in under.
        input.reset();
    }
    juce::String getName() const override { return name; }

private:
    std::shared_ptr<MidiDeviceLayer::SharedInput> input;
    juce::MidiInputCallback* callback;
    juce::String name;
};
} // namespace

// -- the device-list watch --------------------------------------------------------------------

struct MidiDeviceLayer::DeviceWatch final : private juce::Timer
{
    explicit DeviceWatch (MidiDeviceLayer& l) : layer (l) {}
    ~DeviceWatch() override { stopTimer(); }

    void start() { startTimer (deviceCheckMs); }
    void stop() { stopTimer(); }
    void timerCallback() override { layer.checkDeviceList(); }

    MidiDeviceLayer& layer;
    /** Guards the listeners; held while they are called. */
    juce::CriticalSection lock;
    juce::Array<MidiDeviceListListener*> listeners;
    /** Guards the last look at the list. */
    juce::CriticalSection lookLock;
    juce::Array<juce::MidiDeviceInfo> lastInputs, lastOutputs;
    bool looked = false;
};

MidiDeviceLayer::MidiDeviceLayer()
    : sharedInputs (std::make_shared<SharedInputs>()), deviceWatch (std::make_unique<DeviceWatch> (*this))
{
}

MidiDeviceLayer::~MidiDeviceLayer() = default;

std::unique_ptr<MidiInputHandle> MidiDeviceLayer::openSharedInput (const juce::String& identifier,
                                                                   juce::MidiInputCallback& callback)
{
    const juce::ScopedLock sl (sharedInputs->lock);
    auto input = sharedInputs->open[identifier].lock();
    if (input == nullptr)
    {
        input = std::make_shared<SharedInput>();
        input->device = openInputDevice (identifier, *input);
        if (input->device == nullptr)
        {
            sharedInputs->open.erase (identifier);
            return {};
        }
        sharedInputs->open[identifier] = input;
    }
    {
        const juce::ScopedLock inputLock (input->lock);
        input->callbacks.add (&callback);
    }
    return std::make_unique<SharedInputHandle> (std::move (input), callback);
}

int MidiDeviceLayer::sharedInputUsers (const juce::String& identifier) const
{
    const juce::ScopedLock sl (sharedInputs->lock);
    const auto it = sharedInputs->open.find (identifier);
    if (it == sharedInputs->open.end())
        return 0;
    const auto input = it->second.lock();
    if (input == nullptr)
        return 0;
    const juce::ScopedLock inputLock (input->lock);
    return input->callbacks.size();
}

void MidiDeviceLayer::addDeviceListListener (MidiDeviceListListener* listener)
{
    if (listener == nullptr)
        return;
    {
        // The first look is taken now, so a device that goes before the first tick is noticed.
        const juce::ScopedLock sl (deviceWatch->lookLock);
        if (! deviceWatch->looked)
        {
            deviceWatch->lastInputs = inputDevices();
            deviceWatch->lastOutputs = outputDevices();
            deviceWatch->looked = true;
        }
    }
    const juce::ScopedLock sl (deviceWatch->lock);
    deviceWatch->listeners.addIfNotAlreadyThere (listener);
    if (deviceWatch->listeners.size() == 1)
        deviceWatch->start();
}

void MidiDeviceLayer::removeDeviceListListener (MidiDeviceListListener* listener)
{
    const juce::ScopedLock sl (deviceWatch->lock);
    deviceWatch->listeners.removeAllInstancesOf (listener);
    if (deviceWatch->listeners.isEmpty())
        deviceWatch->stop();
}

bool MidiDeviceLayer::checkDeviceList()
{
    auto ins = inputDevices();
    auto outs = outputDevices();
    {
        const juce::ScopedLock sl (deviceWatch->lookLock);
        const bool same = deviceWatch->looked && ins == deviceWatch->lastInputs && outs == deviceWatch->lastOutputs;
        const bool first = ! deviceWatch->looked;
        deviceWatch->lastInputs.swapWith (ins);
        deviceWatch->lastOutputs.swapWith (outs);
        deviceWatch->looked = true;
        if (same || first)
            return false;
    }
    const juce::ScopedLock sl (deviceWatch->lock);
    auto& listeners = deviceWatch->listeners;
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->midiDevicesChanged();
    return true;
}

juce::StringArray MidiDeviceLayer::inputNames()
{
    return namesOf (inputDevices());
}
juce::StringArray MidiDeviceLayer::outputNames()
{
    return namesOf (outputDevices());
}

std::unique_ptr<MidiInputHandle> MidiDeviceLayer::openInput (int index, juce::MidiInputCallback& callback)
{
    const auto devices = inputDevices();
    if (! juce::isPositiveAndBelow (index, devices.size()))
        return {};
    return openInputDevice (devices.getReference (index).identifier, callback);
}

std::unique_ptr<MidiOutputHandle> MidiDeviceLayer::openOutput (int index)
{
    const auto devices = outputDevices();
    if (! juce::isPositiveAndBelow (index, devices.size()))
        return {};
    return openOutputDevice (devices.getReference (index).identifier);
}

MidiDeviceLayer& MidiDeviceLayer::current()
{
    if (auto* layer = installedLayer.load())
        return *layer;
    static SystemMidiDevices system;
    return system;
}

MidiDeviceLayer* MidiDeviceLayer::installed()
{
    return installedLayer.load();
}

void MidiDeviceLayer::install (MidiDeviceLayer* layer)
{
    installedLayer.store (layer);
}

void MidiDeviceLayer::waitUntil (double ms)
{
    for (double now = millisecondCounterHiRes(); now < ms; now = millisecondCounterHiRes())
        juce::Thread::sleep (juce::jlimit (1, 50, (int) std::ceil (ms - now)));
}
