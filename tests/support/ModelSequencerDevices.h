#pragma once

#include "engine/MidiDeviceLayer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTMORE_MODEL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELTMORE_MODEL_ASAN 1
#endif
#if VELTMORE_MODEL_ASAN
#include <sanitizer/asan_interface.h>
#endif

/** The system's MIDI under JUCE on Linux, for machines without a sequencer: one client per
    process (here per layer) that every port holds, one input thread that reads every input
    port of the client and delivers each event under the client's lock, and an end of the
    client, with its last port, that stops that thread with a bounded wait (three seconds) and
    then kills it (juce_linux_Midi.cpp: AlsaClient, its Port, MidiInputThread).
    A killed thread goes on until it reaches a point where the kill takes effect: here it reads
    the client once more (the next event), which is freed by then. The model keeps the freed
    client's memory so that reading it is counted (readsOfAFreedClient) rather than undefined;
    under the address sanitizer the freed client's state is poisoned as well.
    The ports are opened through the plug-in's own port handles (ClientMidiInput,
    ClientMidiOutput), as the system layer opens JUCE's, so their lifetimes are the plug-in's. */
class ModelSequencerDevices final : public MidiDeviceLayer
{
public:
    static constexpr const char* inputName = "Model In";
    static constexpr const char* inputIdentifier = "model-in";
    static constexpr const char* outputName = "Model Out";
    static constexpr const char* outputIdentifier = "model-out";
    /** How long the client's end waits for its input thread before killing it (JUCE's). */
    static constexpr int clientStopWaitMs = 3000;

    ModelSequencerDevices() = default;
    ~ModelSequencerDevices() override
    {
        holdInputThread (false);
        for (auto& client : clients)
            client->waitForTheThreadToGo();
    }

    juce::Array<juce::MidiDeviceInfo> inputDevices() override
    {
        return { juce::MidiDeviceInfo (inputName, inputIdentifier) };
    }
    juce::Array<juce::MidiDeviceInfo> outputDevices() override
    {
        return { juce::MidiDeviceInfo (outputName, outputIdentifier) };
    }
    std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String& identifier,
                                                      juce::MidiInputCallback& callback) override
    {
        if (identifier != inputIdentifier)
            return {};
        return ClientMidiInput<InputPort>::open (lifetimes, callback,
                                                 [this] (juce::MidiInputCallback& relay)
                                                 { return std::make_unique<InputPort> (client(), relay); });
    }
    std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String& identifier) override
    {
        if (identifier != outputIdentifier)
            return {};
        return std::make_unique<ClientMidiOutput<OutputPort>> (lifetimes, std::make_unique<OutputPort> (client()));
    }

    /** The instrument sends: the event waits in the client's buffer for its input thread while
        an input port is connected to the device. */
    void send (const juce::MidiMessage& message)
    {
        const std::lock_guard<std::mutex> sl (clientsLock);
        if (current != nullptr)
            current->receive (message);
    }
    /** The instrument sends a piece of a system-exclusive message (the first starts with F0,
        the last ends with F7), as the sequencer hands a long one over in events of its own.
        The input thread puts the pieces together in the client's one assembler and reports
        each unfinished one to the inputs as partial, the finished one whole (JUCE's
        MidiDataConcatenator). */
    void sendSysexPiece (const juce::uint8* data, int size)
    {
        const std::lock_guard<std::mutex> sl (clientsLock);
        if (current != nullptr && data != nullptr && size > 0)
            current->receivePiece (std::vector<juce::uint8> (data, data + size));
    }
    /** Events waiting in the current client's buffer. */
    int pendingEvents()
    {
        const std::lock_guard<std::mutex> sl (clientsLock);
        return current != nullptr ? current->pendingCount() : 0;
    }

    /** Holds the input thread between two events (a backlog it works through slowly, a busy
        machine) until released. */
    void holdInputThread (bool hold)
    {
        {
            const std::lock_guard<std::mutex> sl (holdLock);
            held = hold;
        }
        holdChanged.notify_all();
    }
    /** True while the input thread stands at the hold. */
    bool inputThreadHeld() const { return threadsAtHold.load() > 0; }

    /** Whether a client is alive now (some port holds it). */
    bool clientAlive()
    {
        const std::lock_guard<std::mutex> sl (clientsLock);
        return current != nullptr;
    }
    /** Whether the input thread of any client made so far still runs. */
    bool anInputThreadRuns()
    {
        const std::lock_guard<std::mutex> sl (clientsLock);
        return std::any_of (clients.begin(), clients.end(), [] (auto& c) { return c->threadRuns(); });
    }
    /** Clients whose end gave up waiting for their input thread and killed it. */
    int threadsKilled() const { return killed.load(); }
    /** Reads of a freed client by its input thread. */
    int readsOfAFreedClient() const { return freedReads.load(); }

private:
    class Client;

    /** AlsaClient::Port for input: the callback is called while enabled. */
    class InputPort
    {
    public:
        InputPort (std::shared_ptr<Client> c, juce::MidiInputCallback& cb) : client (std::move (c)), callback (cb)
        {
            client->addInput (this);
        }
        ~InputPort()
        {
            stop();
            client->removeInput (this);
        }
        void start()
        {
            if (! enabled.exchange (true))
                client->registerCallback();
        }
        void stop()
        {
            if (enabled.exchange (false))
                client->unregisterCallback();
        }
        juce::String getName() const { return inputName; }
        void deliver (const juce::MidiMessage& message)
        {
            if (enabled)
                callback.handleIncomingMidiMessage (nullptr, message);
        }
        void deliverPartial (const juce::uint8* data, int numBytesSoFar)
        {
            if (enabled)
                callback.handlePartialSysexMessage (nullptr, data, numBytesSoFar, 0.0);
        }

    private:
        std::shared_ptr<Client> client;
        juce::MidiInputCallback& callback;
        std::atomic<bool> enabled { false };
    };

    /** AlsaClient::Port for output, with JUCE's send thread reduced to its start and stop. */
    class OutputPort
    {
    public:
        explicit OutputPort (std::shared_ptr<Client> c) : client (std::move (c)) { client->addPort(); }
        ~OutputPort() { client->removePort(); }
        void startBackgroundThread() {}
        void stopBackgroundThread() {}
        juce::String getName() const { return outputName; }
        void sendMessageNow (const juce::MidiMessage&) {}
        void sendBlockOfMessages (const juce::MidiBuffer&, double, double) {}

    private:
        std::shared_ptr<Client> client;
    };

    /** AlsaClient with its MidiInputThread. */
    class Client final : private juce::Thread
    {
    public:
        explicit Client (ModelSequencerDevices& d) : juce::Thread ("JUCE MIDI Input"), devices (d) {}
        ~Client() override
        {
            stopThread (-1);
            poison (false);
        }

        void addPort()
        {
            const juce::ScopedLock sl (callbackLock);
            ++ports;
        }
        void addInput (InputPort* port)
        {
            const juce::ScopedLock sl (callbackLock);
            ++ports;
            inputs.push_back (port);
            ++connected;
        }
        void removeInput (InputPort* port)
        {
            {
                const juce::ScopedLock sl (callbackLock);
                inputs.erase (std::remove (inputs.begin(), inputs.end(), port), inputs.end());
                --connected;
            }
            removePort();
        }
        /** AlsaClient::deletePort, then the reference the port held: the last one ends the client. */
        void removePort()
        {
            {
                const juce::ScopedLock sl (callbackLock);
                if (--ports > 0)
                    return;
            }
            end();
        }
        void registerCallback()
        {
            if (++activeCallbacks == 1)
                startThread();
        }
        void unregisterCallback()
        {
            if (--activeCallbacks == 0)
                signalThreadShouldExit();
        }
        void receive (const juce::MidiMessage& message)
        {
            const std::lock_guard<std::mutex> sl (bufferLock);
            if (connected.load() > 0)
                buffer.push_back ({ message, {} });
        }
        void receivePiece (std::vector<juce::uint8> piece)
        {
            const std::lock_guard<std::mutex> sl (bufferLock);
            if (connected.load() > 0)
                buffer.push_back ({ {}, std::move (piece) });
        }
        int pendingCount()
        {
            const std::lock_guard<std::mutex> sl (bufferLock);
            return (int) buffer.size();
        }
        void waitForTheThreadToGo() { waitForThreadToExit (-1); }
        bool threadRuns() const { return isThreadRunning(); }

    private:
        /** ~AlsaClient: the input thread is stopped (at most three seconds, then killed) and
            the client freed. */
        void end()
        {
            {
                const std::lock_guard<std::mutex> sl (devices.clientsLock);
                if (devices.current.get() == this)
                    devices.current.reset(); // the client lives on in its ports' and the list's hands
            }
            signalThreadShouldExit();
            if (! waitForThreadToExit (clientStopWaitMs))
            {
                ++devices.killed;
                killedHere = true;
            }
            freed = true;
            poison (true);
        }

        /** MidiInputThread::run: polls (100 ms), then drains what is pending without looking
            at threadShouldExit; each event is decoded and delivered under the client's lock. */
        void run() override
        {
            while (! threadShouldExit())
            {
                for (int waited = 0; waited < 100 && pendingCount() == 0; ++waited)
                    sleep (1);
                if (threadShouldExit())
                    break;
                while (pendingCount() > 0)
                {
                    devices.waitWhileHeld();
                    if (! readClient())
                        return;
                    Event event;
                    {
                        const std::lock_guard<std::mutex> sl (bufferLock);
                        if (buffer.empty())
                            break;
                        event = std::move (buffer.front());
                        buffer.pop_front();
                    }
                    const juce::ScopedLock sl (callbackLock);
                    if (event.piece.empty())
                    {
                        for (auto* port : inputs)
                            port->deliver (event.message);
                        continue;
                    }
                    // A piece: the one assembler of the thread puts the message together.
                    if (event.piece.front() == 0xF0)
                        assembly.clear();
                    assembly.insert (assembly.end(), event.piece.begin(), event.piece.end());
                    if (assembly.front() != 0xF0)
                    {
                        assembly.clear();
                        continue;
                    }
                    if (assembly.back() == 0xF7)
                    {
                        const juce::MidiMessage whole (assembly.data(), (int) assembly.size());
                        assembly.clear();
                        for (auto* port : inputs)
                            port->deliver (whole);
                        continue;
                    }
                    for (auto* port : inputs)
                        port->deliverPartial (assembly.data(), (int) assembly.size());
                }
            }
        }

        /** The thread reads the client's sequencer handle: false once a kill has taken effect. */
        bool readClient()
        {
            if (freed)
            {
                ++devices.freedReads;
                volatile auto readFromTheFreedClient = sequencerHandle[0];
                (void) readFromTheFreedClient;
                return ! killedHere;
            }
            return true;
        }

        void poison (bool on)
        {
#if VELTMORE_MODEL_ASAN
            if (on)
                __asan_poison_memory_region (sequencerHandle, sizeof (sequencerHandle));
            else
                __asan_unpoison_memory_region (sequencerHandle, sizeof (sequencerHandle));
#else
            juce::ignoreUnused (on);
#endif
        }

        ModelSequencerDevices& devices;
        juce::CriticalSection callbackLock;
        int ports = 0;                  // under callbackLock
        std::vector<InputPort*> inputs; // under callbackLock
        std::atomic<int> activeCallbacks { 0 }, connected { 0 };
        std::mutex bufferLock;
        /** A whole message, or a piece of a system-exclusive one. */
        struct Event
        {
            juce::MidiMessage message;
            std::vector<juce::uint8> piece;
        };
        std::deque<Event> buffer;          // the events the sequencer holds for the client
        std::vector<juce::uint8> assembly; // the input thread's alone
        std::atomic<bool> freed { false };
        std::atomic<bool> killedHere { false };
        alignas (8) char sequencerHandle[64] = {};
    };

    /** AlsaClient::getInstance: the client alive now, or a new one. */
    std::shared_ptr<Client> client()
    {
        const std::lock_guard<std::mutex> sl (clientsLock);
        if (current == nullptr)
        {
            current = std::make_shared<Client> (*this);
            clients.push_back (current);
        }
        return current;
    }

    void waitWhileHeld()
    {
        std::unique_lock<std::mutex> sl (holdLock);
        if (! held)
            return;
        ++threadsAtHold;
        holdChanged.wait (sl, [this] { return ! held; });
        --threadsAtHold;
    }

    std::mutex clientsLock;
    std::shared_ptr<Client> current;
    std::vector<std::shared_ptr<Client>> clients; // every client made, kept to count reads after their end
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool held = false;
    std::atomic<int> threadsAtHold { 0 }, killed { 0 }, freedReads { 0 };

public:
    /** The plug-in's side of this layer's client (last, so that the ports it keeps go before
        the clients do). */
    PortLifetimes lifetimes;
};
