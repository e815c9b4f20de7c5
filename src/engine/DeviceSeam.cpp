#define VELTMORE_DEVICE_SEAM_EXPORTS 1
#include "engine/DeviceSeam.h"

#include "engine/InstanceCounter.h"
#include "engine/MidiDeviceLayer.h"
#include "engine/send/PortRegistry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

// The layer that stands in for MIDI hardware when a test host drives the built plug-in: the
// host's table of C callbacks behind a MidiDeviceLayer. See DeviceSeam.h.

namespace
{
class SeamLayer;

/** One open input: registered with the layer until destroyed. */
class SeamInput final : public MidiInputHandle
{
public:
    SeamInput (SeamLayer& l, juce::String id, juce::String n, juce::MidiInputCallback& c);
    ~SeamInput() override;
    juce::String getName() const override { return name; }

    SeamLayer& layer;
    const juce::String identifier, name;
    juce::MidiInputCallback& callback;
};

class SeamOutput final : public MidiOutputHandle
{
public:
    SeamOutput (SeamLayer& l, juce::String id, juce::String n);
    ~SeamOutput() override;
    juce::String getName() const override { return name; }
    void sendMessageNow (const juce::MidiMessage& message) override;
    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs, double samplesPerSecond) override;
    double handOverLeadMs() const override;

private:
    void send (const juce::uint8* bytes, int size, double dueMs);

    SeamLayer& layer;
    const juce::String identifier, name;
    const std::string identifierUtf8;
};

class SeamLayer final : public MidiDeviceLayer
{
public:
    explicit SeamLayer (const VeltmoreDeviceSeam& t) : table (t) {}

    juce::Array<juce::MidiDeviceInfo> inputDevices() override { return list (0); }
    juce::Array<juce::MidiDeviceInfo> outputDevices() override { return list (1); }

    std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String& identifier,
                                                      juce::MidiInputCallback& callback) override
    {
        const auto name = nameOf (inputDevices(), identifier);
        if (name.isEmpty())
            return {};
        return std::make_unique<SeamInput> (*this, identifier, name, callback);
    }

    std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String& identifier) override
    {
        const auto name = nameOf (outputDevices(), identifier);
        if (name.isEmpty())
            return {};
        return std::make_unique<SeamOutput> (*this, identifier, name);
    }

    double millisecondCounter() override { return std::floor (table.now (table.context)); }
    double millisecondCounterHiRes() override { return table.now (table.context); }
    void waitUntil (double ms) override
    {
        if (table.waitUntil != nullptr)
            table.waitUntil (table.context, ms);
        else
            MidiDeviceLayer::waitUntil (ms);
    }

    /** Hands each whole message in the bytes to every input open on the identifier. */
    int deliver (const juce::String& identifier, const juce::uint8* bytes, int size)
    {
        // Held while the callbacks run: a port closed on another thread is never called once
        // its handle is gone (the system's input does the same under its own lock).
        const juce::ScopedLock sl (inputLock);
        std::vector<juce::MidiInputCallback*> ports;
        for (auto* input : inputs)
            if (input->identifier == identifier)
                ports.push_back (&input->callback);
        if (ports.empty())
            return -1;
        // JUCE stamps what an input receives in seconds on the millisecond clock.
        const double stamp = millisecondCounterHiRes() * 0.001;
        int handed = 0;
        forEachWholeMessage (bytes, size,
                             [&] (const juce::uint8* data, int length)
                             {
                                 const juce::MidiMessage message (data, length, stamp);
                                 for (auto* port : ports)
                                     port->handleIncomingMidiMessage (nullptr, message);
                                 ++handed;
                             });
        return handed;
    }

    /** The whole messages in the bytes, as a MIDI cable's receiver reads them. */
    template <typename Use> static void forEachWholeMessage (const juce::uint8* bytes, int size, Use&& use)
    {
        std::vector<juce::uint8> sysex;
        int i = 0;
        while (i < size)
        {
            const juce::uint8 status = bytes[i];
            if (status < 0x80 || status == 0xF7)
            {
                ++i; // a data byte with no status to belong to, or an end with no start
                continue;
            }
            if (status == 0xF0)
            {
                sysex.assign (1, status);
                int at = i + 1;
                bool ended = false;
                for (; at < size; ++at)
                {
                    const juce::uint8 b = bytes[at];
                    if (b < 0x80)
                        sysex.push_back (b);
                    else if (b >= 0xF8)
                        use (bytes + at, 1); // real-time bytes may come between a message's bytes
                    else
                    {
                        ended = b == 0xF7;
                        break;
                    }
                }
                if (ended)
                {
                    sysex.push_back (0xF7);
                    use (sysex.data(), (int) sysex.size());
                    ++at;
                }
                // Otherwise another status cut it short (read next) or the bytes ran out.
                i = at;
                continue;
            }
            const int length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
            int at = i + 1;
            while (at < i + length && at < size && bytes[at] < 0x80)
                ++at;
            if (at == i + length)
                use (bytes + i, length);
            i = at; // a message cut short by another status is dropped
        }
    }

    void addInput (SeamInput& input)
    {
        const juce::ScopedLock sl (inputLock);
        inputs.push_back (&input);
    }
    void removeInput (SeamInput& input)
    {
        const juce::ScopedLock sl (inputLock);
        inputs.erase (std::remove (inputs.begin(), inputs.end(), &input), inputs.end());
    }
    int openInputs() const
    {
        const juce::ScopedLock sl (inputLock);
        return (int) inputs.size();
    }

    const VeltmoreDeviceSeam table;
    std::atomic<int> openOutputs { 0 };

private:
    juce::Array<juce::MidiDeviceInfo> list (int outputs)
    {
        juce::Array<juce::MidiDeviceInfo> devices;
        table.listPorts (
            table.context, outputs,
            [] (void* sink, const char* name, const char* identifier)
            {
                // A port without a name or identifier cannot be chosen or opened.
                if (name != nullptr && identifier != nullptr && *name != 0 && *identifier != 0)
                    static_cast<juce::Array<juce::MidiDeviceInfo>*> (sink)->add (
                        { juce::String::fromUTF8 (name), juce::String::fromUTF8 (identifier) });
            },
            &devices);
        return devices;
    }

    static juce::String nameOf (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
    {
        for (auto& d : devices)
            if (d.identifier == identifier)
                return d.name;
        return {};
    }

    juce::CriticalSection inputLock;
    std::vector<SeamInput*> inputs;
};

SeamInput::SeamInput (SeamLayer& l, juce::String id, juce::String n, juce::MidiInputCallback& c)
    : layer (l), identifier (std::move (id)), name (std::move (n)), callback (c)
{
    layer.addInput (*this);
}

SeamInput::~SeamInput()
{
    layer.removeInput (*this);
}

SeamOutput::SeamOutput (SeamLayer& l, juce::String id, juce::String n)
    : layer (l), identifier (std::move (id)), name (std::move (n)), identifierUtf8 (identifier.toStdString())
{
    ++layer.openOutputs;
}

SeamOutput::~SeamOutput()
{
    --layer.openOutputs;
}

void SeamOutput::send (const juce::uint8* bytes, int size, double dueMs)
{
    layer.table.send (layer.table.context, identifierUtf8.c_str(), bytes, size, dueMs);
}

void SeamOutput::sendMessageNow (const juce::MidiMessage& message)
{
    // The send queue stamps each message with the time the cable takes it (several leave at
    // one reading of a clock held still); an unstamped one is due now.
    const double stamp = message.getTimeStamp();
    send (message.getRawData(), message.getRawDataSize(), stamp > 0.0 ? stamp : layer.millisecondCounterHiRes());
}

void SeamOutput::sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs, double samplesPerSecond)
{
    for (const auto metadata : buffer)
        send (metadata.data, metadata.numBytes, startMs + metadata.samplePosition * 1000.0 / samplesPerSecond);
}

double SeamOutput::handOverLeadMs() const
{
    return layer.table.handOverLeadMs;
}

} // namespace

namespace DeviceSeam
{
struct ServedWorks
{
    static juce::CriticalSection& lock()
    {
        static juce::CriticalSection instance;
        return instance;
    }
    static std::vector<ServedWork*>& all()
    {
        static std::vector<ServedWork*> instance;
        return instance;
    }
    static void runAll()
    {
        // Held while the work runs, so a work being destroyed waits for it to end.
        const juce::ScopedLock sl (lock());
        for (auto* served : all())
            served->work();
    }
};

ServedWork::ServedWork (std::function<void()> w) : work (std::move (w))
{
    const juce::ScopedLock sl (ServedWorks::lock());
    ServedWorks::all().push_back (this);
}

ServedWork::~ServedWork()
{
    const juce::ScopedLock sl (ServedWorks::lock());
    auto& all = ServedWorks::all();
    all.erase (std::remove (all.begin(), all.end(), this), all.end());
}
} // namespace DeviceSeam

namespace
{
/** The attached layer; changed on the message thread only, while no instance is alive. */
std::atomic<SeamLayer*> attachedLayer { nullptr };
MidiDeviceLayer* layerBefore = nullptr;
} // namespace

extern "C"
{
    int veltmore_device_seam_attach (const VeltmoreDeviceSeam* seam)
    {
        if (seam == nullptr || seam->version != VELTMORE_DEVICE_SEAM_VERSION || seam->listPorts == nullptr ||
            seam->send == nullptr || seam->now == nullptr)
            return 0;
        if (attachedLayer.load() != nullptr || InstanceCounter::live() > 0)
            return 0;
        auto* layer = new SeamLayer (*seam);
        layerBefore = MidiDeviceLayer::installed();
        attachedLayer.store (layer);
        MidiDeviceLayer::install (layer);
        return 1;
    }

    int veltmore_device_seam_deliver (const char* inputIdentifier, const uint8_t* bytes, int size)
    {
        auto* layer = attachedLayer.load();
        if (layer == nullptr || inputIdentifier == nullptr || (bytes == nullptr && size > 0))
            return -1;
        return layer->deliver (juce::String::fromUTF8 (inputIdentifier), bytes, juce::jmax (0, size));
    }

    double veltmore_device_seam_serve (void)
    {
        auto* layer = attachedLayer.load();
        if (layer == nullptr)
            return -1.0;
        DeviceSeam::ServedWorks::runAll();
        double next = -1.0;
        for (auto& queue : PortRegistry::openOn (*layer))
        {
            const double due = queue->pump();
            if (due >= 0.0 && (next < 0.0 || due < next))
                next = due;
        }
        return next;
    }

    int veltmore_device_seam_detach (void)
    {
        auto* layer = attachedLayer.load();
        if (layer == nullptr)
            return 1;
        if (InstanceCounter::live() > 0 || layer->openOutputs.load() > 0 || layer->openInputs() > 0)
            return 0;
        MidiDeviceLayer::install (layerBefore);
        attachedLayer.store (nullptr);
        delete layer;
        return 1;
    }
}
