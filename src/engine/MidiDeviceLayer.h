#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** An open MIDI input: delivers to the callback given when it was opened until destroyed. */
class MidiInputHandle
{
public:
    virtual ~MidiInputHandle() = default;
    virtual juce::String getName() const = 0;
};

/** An open MIDI output. */
class MidiOutputHandle
{
public:
    virtual ~MidiOutputHandle() = default;
    virtual juce::String getName() const = 0;
    /** Sends one message now. */
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    /** Hands a block to the device's send thread; each event goes out at
        millisecondCounterToStartAt + its time stamp / samplesPerSecondForBuffer seconds. */
    virtual void sendBlockOfMessages (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt,
                                      double samplesPerSecondForBuffer) = 0;
    /** How long before its due time a message is handed to this output. The system's output
        keeps what it is handed in one list sorted by time until it plays it, and every
        message handed over is inserted into that list from its head: it is handed only what
        is due within this lead, so the list stays short and the rest waits with the sender,
        where a newer value can still replace it. Negative: the output takes every message at
        once with its due time (nothing waits with the sender). */
    virtual double handOverLeadMs() const { return -1.0; }
    /** What the system's outputs are handed ahead of time (see handOverLeadMs). */
    static constexpr double systemLeadMs = 40.0;
};

/** When the last port of a process may close. JUCE's MIDI code on Linux serves every port of
    a process with one sequencer client, and reads all its inputs on one thread. The client goes
    with the last port, and stops its input thread then, for at most three seconds, while
    that thread may still have events to drain (they piled up during a flood from the
    instrument while a callback was busy). When the three seconds pass the thread is killed,
    and it goes on to read the freed client (its sequencer handle, its lock, its own sysex
    buffer) until it reaches a point where the kill takes effect.
    A stopped input delivers nothing more, and once no input is started the input thread ends
    by itself, within its poll interval (100 ms) after it has drained what is pending. So the
    last port is destroyed only once that thread has ended: the client's end then has nothing
    to wait for and frees nothing the thread still uses. When the thread has not ended within
    lastPortWaitMs the removal goes on and the port is kept, closed to the removal's eyes but
    alive, until the thread has ended; the keeper destroys it then on the message thread (where
    ports are opened and closed and devices listed, since JUCE's client is made and dropped
    there without a lock). The thread is known from the calls it makes (delivering). One per
    client (process). */
class PortLifetimes
{
public:
    PortLifetimes();
    /** At the end of the process, or when the library is unloaded: a kept port goes once the
        input thread has ended (at most unloadWaitMs); past that it is left unfreed, since the
        thread still reads the client. */
    ~PortLifetimes();

    void opened();
    /** Called on the input thread with each message it delivers: notes the thread. */
    void delivering() noexcept
    {
        if (inputThread.load (std::memory_order_relaxed) == nullptr)
            inputThread.store (juce::Thread::getCurrentThread());
    }
    /** Destroys a port: an input already stopped, or an output whose send thread is stopped.
        When it is the last port of the client and the input thread still runs, waits for that
        thread at most lastPortWaitMs, then keeps the port until the thread has ended. */
    void close (std::shared_ptr<void> port);

    /** Ports kept now for an input thread that had not ended when they were closed. */
    int keptPorts() const;
    /** How often the keeper has looked at the input thread so far. */
    int keeperLooks() const { return looks.load(); }

    /** How long a removal waits for the input thread before it leaves the last port to the
        keeper: two of its poll intervals, what it takes to end when nothing piled up. */
    static constexpr int lastPortWaitMs = 250;
    /** How often the keeper looks at the input thread. */
    static constexpr int keeperLookMs = 10;
    static constexpr int unloadWaitMs = 10000;

private:
    struct Keeper;
    /** Destroys the kept ports when the input thread has ended, or when a port of the client
        that is not kept holds the client anyway. True when nothing is kept any more. */
    bool releaseKept (bool waitForTheThread);
    void destroy (std::shared_ptr<void> port);

    /** One close (or release of kept ports) at a time: each decides on the count it sees. */
    std::mutex closing;
    mutable std::mutex lock;
    int open = 0;
    std::atomic<juce::Thread*> inputThread { nullptr };
    std::vector<std::shared_ptr<void>> kept; // under lock
    std::atomic<int> looks { 0 };
    std::unique_ptr<Keeper> keeper;
};

/** An input of a client whose ports share one input thread (see PortLifetimes), opened through
    a function that gives the port, as juce::MidiInput::openDevice does: Input has start(),
    stop() and getName(). The port and the callback it calls go together, so a kept port never
    calls one that is gone. */
template <typename Input> class ClientMidiInput final : public MidiInputHandle
{
public:
    using OpenPort = std::function<std::unique_ptr<Input> (juce::MidiInputCallback&)>;

    /** Opens and starts the port; null when openPort gives none. */
    static std::unique_ptr<MidiInputHandle> open (PortLifetimes& lifetimes, juce::MidiInputCallback& callback,
                                                  const OpenPort& openPort)
    {
        auto opened = std::make_shared<Open> (lifetimes, callback);
        opened->port = openPort (opened->relay);
        if (opened->port == nullptr)
            return {};
        lifetimes.opened();
        opened->port->start();
        return std::unique_ptr<MidiInputHandle> (new ClientMidiInput (lifetimes, std::move (opened)));
    }
    ~ClientMidiInput() override
    {
        opened->port->stop();
        lifetimes.close (std::move (opened));
    }
    juce::String getName() const override { return opened->port->getName(); }

private:
    /** Hands every call on, and tells the lifetimes which thread reads the inputs. */
    struct Relay final : juce::MidiInputCallback
    {
        Relay (PortLifetimes& l, juce::MidiInputCallback& c) : lifetimes (l), callback (c) {}
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
        {
            lifetimes.delivering();
            callback.handleIncomingMidiMessage (source, message);
        }
        void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int numBytesSoFar,
                                        double timestamp) override
        {
            lifetimes.delivering();
            callback.handlePartialSysexMessage (source, data, numBytesSoFar, timestamp);
        }
        PortLifetimes& lifetimes;
        juce::MidiInputCallback& callback;
    };
    struct Open
    {
        Open (PortLifetimes& l, juce::MidiInputCallback& c) : relay (l, c) {}
        ~Open() { port.reset(); } // before the relay it calls
        Relay relay;
        std::unique_ptr<Input> port;
    };

    ClientMidiInput (PortLifetimes& l, std::shared_ptr<Open> o) : lifetimes (l), opened (std::move (o)) {}

    PortLifetimes& lifetimes;
    std::shared_ptr<Open> opened;
};

/** An output of such a client: Output has startBackgroundThread(), stopBackgroundThread(),
    getName(), sendMessageNow() and sendBlockOfMessages(), as juce::MidiOutput. */
template <typename Output> class ClientMidiOutput final : public MidiOutputHandle
{
public:
    ClientMidiOutput (PortLifetimes& l, std::unique_ptr<Output> out) : lifetimes (l), output (std::move (out))
    {
        lifetimes.opened();
        output->startBackgroundThread();
    }
    ~ClientMidiOutput() override
    {
        output->stopBackgroundThread();
        lifetimes.close (std::shared_ptr<Output> (std::move (output)));
    }
    juce::String getName() const override { return output->getName(); }
    void sendMessageNow (const juce::MidiMessage& m) override { output->sendMessageNow (m); }
    void sendBlockOfMessages (const juce::MidiBuffer& b, double start, double rate) override
    {
        output->sendBlockOfMessages (b, start, rate);
    }
    double handOverLeadMs() const override { return systemLeadMs; }

private:
    PortLifetimes& lifetimes;
    std::unique_ptr<Output> output;
};

/** Told on the message thread that the devices the system lists have changed. */
class MidiDeviceListListener
{
public:
    virtual ~MidiDeviceListListener() = default;
    virtual void midiDevicesChanged() = 0;
};

/** The one way the plug-in reaches MIDI devices. The product uses the system's devices
    through JUCE; tests install an in-process virtual device pair. The layer also owns the
    millisecond clock that time stamps outgoing blocks, so that a test can run a timeline
    without waiting for real time to pass.

    Inputs are shared. On Linux JUCE reads every input of a process on one thread with one
    system-exclusive assembler, and the system hands a long message over in pieces to each
    port connected to the device; two inputs of one process on one device interleave those
    pieces and both receive garbage. So a device is opened once per process (per layer)
    however many plug-in instances chose it, and each whole message it delivers is handed to
    every one of them (openSharedInput).

    The layer also watches the device list for the instances that want to know when a device
    comes or goes: a cheap look at the list now and then on the message thread, which tells
    the listeners only when the list differs from the last look. */
class MidiDeviceLayer
{
public:
    MidiDeviceLayer();
    virtual ~MidiDeviceLayer();

    /** The devices the system lists now, each as a name and a unique identifier. */
    virtual juce::Array<juce::MidiDeviceInfo> inputDevices() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> outputDevices() = 0;

    /** Opens and starts the input with that identifier; null when it is gone or refused. */
    virtual std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String& identifier,
                                                              juce::MidiInputCallback& callback) = 0;
    /** Opens the output with that identifier and starts its send thread; null when that fails. */
    virtual std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String& identifier) = 0;

    /** The millisecond counter that outgoing blocks are stamped with
        (juce::Time::getMillisecondCounter and its high-resolution form in the product). */
    virtual double millisecondCounter() { return (double) juce::Time::getMillisecondCounter(); }
    virtual double millisecondCounterHiRes() { return juce::Time::getMillisecondCounterHiRes(); }
    /** Waits until the clock reads ms (a closing port waiting for the cable): sleeps on the
        system's clock; a test layer whose clock stands still moves it there instead. */
    virtual void waitUntil (double ms);

    /** Opens the input with that identifier for callback, shared with every other caller
        that has it open: the device is opened by the first and closed when the last handle
        goes. Each message the device delivers reaches every callback once, in the order the
        handles were opened; once a handle is destroyed its callback is not called again.
        Null when the device is gone or refused. */
    std::unique_ptr<MidiInputHandle> openSharedInput (const juce::String& identifier,
                                                      juce::MidiInputCallback& callback);
    /** How many handles share the open input of that identifier (0 when it is not open). */
    int sharedInputUsers (const juce::String& identifier) const;

    /** Listeners are told (message thread) when the listed devices change. While any is
        registered the list is looked at every deviceCheckMs; nothing else happens while it
        stays the same. A listener is never called after its removal returned. */
    void addDeviceListListener (MidiDeviceListListener* listener);
    void removeDeviceListListener (MidiDeviceListListener* listener);
    /** Looks at the device list now and tells the listeners when it differs from the last
        look (the watcher's timer does this; tests call it to skip the wait). True when it
        differed. */
    bool checkDeviceList();
    static constexpr int deviceCheckMs = 750;

    /** Names of the devices listed now, in the system's order. */
    juce::StringArray inputNames();
    juce::StringArray outputNames();

    /** Opens the device at index of the current list; null for an index outside it. */
    std::unique_ptr<MidiInputHandle> openInput (int index, juce::MidiInputCallback& callback);
    std::unique_ptr<MidiOutputHandle> openOutput (int index);

    /** The layer used by new port objects: the system's devices unless a test installed another. */
    static MidiDeviceLayer& current();
    /** Installs a layer for new port objects (tests); null restores the system's devices. */
    static void install (MidiDeviceLayer* layer);
    /** The installed layer, or null while the system's devices are used. */
    static MidiDeviceLayer* installed();

    struct SharedInput;
    struct SharedInputs;
    struct DeviceWatch;

private:
    std::shared_ptr<SharedInputs> sharedInputs;
    std::unique_ptr<DeviceWatch> deviceWatch;

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceLayer)
};
