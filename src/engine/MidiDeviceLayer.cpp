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

class SystemMidiInput final : public MidiInputHandle
{
public:
    /** Opens the device for callback; null when it is gone or refused. */
    static std::unique_ptr<MidiInputHandle> open (const juce::String& identifier, juce::MidiInputCallback& callback)
    {
        auto handle = std::unique_ptr<SystemMidiInput> (new SystemMidiInput (callback));
        handle->input = juce::MidiInput::openDevice (identifier, &handle->relay);
        if (handle->input == nullptr)
            return {};
        systemPorts().opened();
        handle->input->start();
        return handle;
    }
    ~SystemMidiInput() override
    {
        if (input == nullptr)
            return;
        input->stop();
        systemPorts().beforeClose();
        input.reset();
        systemPorts().closed();
    }
    juce::String getName() const override { return input->getName(); }

private:
    /** Hands every call on, and tells the system's ports which thread reads the inputs. */
    struct Relay final : juce::MidiInputCallback
    {
        explicit Relay (juce::MidiInputCallback& c) : callback (c) {}
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
        {
            systemPorts().delivering();
            callback.handleIncomingMidiMessage (source, message);
        }
        void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int numBytesSoFar,
                                        double timestamp) override
        {
            systemPorts().delivering();
            callback.handlePartialSysexMessage (source, data, numBytesSoFar, timestamp);
        }
        juce::MidiInputCallback& callback;
    };

    explicit SystemMidiInput (juce::MidiInputCallback& callback) : relay (callback) {}

    Relay relay;
    std::unique_ptr<juce::MidiInput> input;
};

class SystemMidiOutput final : public MidiOutputHandle
{
public:
    explicit SystemMidiOutput (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out))
    {
        systemPorts().opened();
        output->startBackgroundThread();
    }
    ~SystemMidiOutput() override
    {
        output->stopBackgroundThread();
        systemPorts().beforeClose();
        output.reset();
        systemPorts().closed();
    }
    juce::String getName() const override { return output->getName(); }
    void sendMessageNow (const juce::MidiMessage& m) override { output->sendMessageNow (m); }
    void sendBlockOfMessages (const juce::MidiBuffer& b, double start, double rate) override
    {
        output->sendBlockOfMessages (b, start, rate);
    }
    double handOverLeadMs() const override { return systemLeadMs; }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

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
        return SystemMidiInput::open (identifier, callback);
    }

    std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String& identifier) override
    {
        if (auto out = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<SystemMidiOutput> (std::move (out));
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
