/*
 * Routes MIDI between a test and the users of the device layer through one State, which the layer
 * and each open handle share, so a handle can outlive the layer. Input goes from deliver or
 * deliverPartial to the callbacks that openInputDevice registered, under the state's lock, until
 * their handles are destroyed. Output goes from a handle to its own copy of the port's receiver,
 * either at once or through a player thread, as chosen when the port is opened. Open devices are
 * recorded apart from the listed ports, so editing the lists leaves open handles working. The
 * clock is either the real one or a held value that waitUntil moves on.
 */
#include "support/VirtualMidiDevices.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>
#include <vector>

// JUCE's own byte assembler, which its Linux MIDI input thread runs once for every input of
// a process: the model of the system's input uses the very same code.
#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

struct VirtualMidiDevices::State
{
    struct Port
    {
        juce::String name, identifier;
        Receiver receiver;
        bool refused = false;
    };

    // One entry per open, so two opens of the same device give two entries with equal identifiers.
    // The identifier is the one used at opening: after changeInput the entry keeps the old one,
    // and deliver must still be called with that.
    struct OpenInput
    {
        juce::String identifier;
        juce::MidiInputCallback* callback;
        const void* handle;
    };

    juce::CriticalSection lock;
    std::vector<Port> inputs, outputs;
    // Every open input, in the order opened: the callback and the handle that owns it.
    std::vector<OpenInput> openInputs;
    // 0 means deliver passes messages whole and leaves the assembler unused.
    int systemPieceBytes = 0;
    juce::MidiDataConcatenator assembler { 2048 };
    // Counts the output handles alive per identifier. A key exists only while its count is above
    // zero, which lets isOutputOpen test for the key alone.
    std::map<juce::String, int> openOutputs;
    // Successful opens per identifier, inputs and outputs together. Closing never lowers it.
    std::map<juce::String, int> opens;
    // The clock is read without the lock: a reader may hold locks of its own (the engine's output
    // queue reads it under the queue's lock) while a delivery here, under this lock, calls into
    // the engine, which takes them.
    std::atomic<bool> clockHeld { false };
    // Means something only while clockHeld is true. It keeps its last value after useRealClock,
    // but advanceClock starts again from the real time in that case.
    std::atomic<double> clockMs { 0.0 };
    // Messages the timed outputs hold and have not played (or dropped) yet.
    std::atomic<int> timedListed { 0 };
    bool outputsInTime = false;
    // Set and copied under the lock but called without it.
    std::function<void()> waitHook;

    // Returns the first port with that identifier, or null. Call it with the lock held and use the
    // pointer only until the lock is released, since adding or removing ports can move the
    // vector's elements.
    Port* find (std::vector<Port>& list, const juce::String& identifier)
    {
        for (auto& p : list)
            if (p.identifier == identifier)
                return &p;
        return nullptr;
    }

    double now() { return clockHeld.load() ? clockMs.load() : juce::Time::getMillisecondCounterHiRes(); }
};

namespace
{
class VirtualInput final : public MidiInputHandle
{
public:
    VirtualInput (std::shared_ptr<VirtualMidiDevices::State> s, juce::String id, juce::String n)
        : state (std::move (s)), identifier (std::move (id)), name (std::move (n))
    {
    }
    ~VirtualInput() override
    {
        // Once this returns no delivery reaches the callback any more.
        const juce::ScopedLock sl (state->lock);
        auto& open = state->openInputs;
        // Matched by handle and not by identifier, so closing one of two opens on a device leaves
        // the other receiving.
        open.erase (std::remove_if (open.begin(), open.end(), [this] (auto& o) { return o.handle == this; }),
                    open.end());
    }
    juce::String getName() const override { return name; }

private:
    std::shared_ptr<VirtualMidiDevices::State> state;
    juce::String identifier, name;
};

/** What every open virtual output is: a device's name and identifier, counted open while it
    lives, and the receiver its messages reach. */
class OpenVirtualOutput : public MidiOutputHandle
{
public:
    OpenVirtualOutput (std::shared_ptr<VirtualMidiDevices::State> s, juce::String id, juce::String n,
                       VirtualMidiDevices::Receiver r)
        : state (std::move (s)), identifier (std::move (id)), name (std::move (n)), receiver (std::move (r))
    {
    }
    ~OpenVirtualOutput() override
    {
        const juce::ScopedLock sl (state->lock);
        // With two handles open the first close takes the count from 2 to 1 and keeps the key; the
        // second reaches 0 and erases it.
        if (--state->openOutputs[identifier] <= 0)
            state->openOutputs.erase (identifier);
    }
    juce::String getName() const override { return name; }

protected:
    std::shared_ptr<VirtualMidiDevices::State> state;
    juce::String identifier, name;
    VirtualMidiDevices::Receiver receiver;
};

class VirtualOutput final : public OpenVirtualOutput
{
public:
    using OpenVirtualOutput::OpenVirtualOutput;

    void sendMessageNow (const juce::MidiMessage& m) override
    {
        if (receiver)
            receiver (m, state->now());
    }

    // Hands over the whole buffer before returning, however far ahead the messages are due.
    // Nothing waits here; the receiver learns the timing only from the due time it is given.
    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double start, double rate) override
    {
        if (! receiver)
            return;
        for (const auto metadata : buffer)
            receiver (metadata.getMessage(), start + metadata.samplePosition * 1000.0 / rate);
    }
};
/** A port that queues and plays as JUCE's MidiOutput does (see playOutputsInTime). */
class TimedVirtualOutput final : public OpenVirtualOutput, private juce::Thread
{
public:
    TimedVirtualOutput (std::shared_ptr<VirtualMidiDevices::State> s, juce::String id, juce::String n,
                        VirtualMidiDevices::Receiver r)
        : OpenVirtualOutput (std::move (s), std::move (id), std::move (n), std::move (r)), juce::Thread (
                                                                                               "virtual MIDI out")
    {
        // Started in the constructor body, when the receiver, the list and its lock already exist,
        // because run may use them immediately.
        startThread (juce::Thread::Priority::high);
    }
    // The player stops before the device counts as closed.
    ~TimedVirtualOutput() override { stopThread (5000); }
    void sendMessageNow (const juce::MidiMessage& m) override
    {
        // The plug-in's feeder sends each message at its time on the layer's clock and stamps it
        // with the time the cable took it (on a clock held still, several leave at one reading).
        if (receiver)
            receiver (m, m.getTimeStamp() > 0.0 ? m.getTimeStamp() : state->now());
    }
    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double start, double rate) override
    {
        for (const auto metadata : buffer)
        {
            // Sample positions become milliseconds after start: with start 5000 and a rate of
            // 48000, position 480 is due at 5010.
            const double due = start + metadata.samplePosition * 1000.0 / rate;
            auto* m = new Pending { juce::MidiMessage (metadata.data, metadata.numBytes, due), nullptr };
            // Counted before the message is listed. The other way round, the player could take it
            // and lower the count first, and the total would briefly be too low.
            ++state->timedListed;
            // Taken anew for each message, so the player can take due messages while a long block
            // is still being listed.
            const juce::ScopedLock sl (lock);
            // Only a strictly later head is displaced, and the walk below passes equal times, so
            // messages due together keep the order they were sent in. With 10, 20, 20 listed, a
            // new 20 goes last and a 5 becomes the head.
            if (first == nullptr || first->message.getTimeStamp() > due)
            {
                m->next = first;
                first = m;
            }
            else
            {
                auto* at = first;
                while (at->next != nullptr && at->next->message.getTimeStamp() <= due)
                    at = at->next;
                m->next = at->next;
                at->next = m;
            }
        }
        // Wakes the player, which may be sleeping towards a later message or through its idle
        // wait. One call is enough for the block, as the player looks at the head again after
        // waking.
        notify();
    }
    double handOverLeadMs() const override { return systemLeadMs; }

private:
    // A list node that owns its message. The list owns the node until run takes it off to play it
    // or deletes it at the end.
    struct Pending
    {
        juce::MidiMessage message;
        Pending* next;
    };

    // The player thread: takes the head once it is due, plays it, and otherwise sleeps until the
    // head's time or a notify. It compares with the real clock even when the layer's clock is
    // held, so setClock and advanceClock do not release messages here.
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<Pending> taken;
            // The longest sleep with an empty list; a new block ends it early.
            int waitMs = 500;
            {
                const juce::ScopedLock sl (lock);
                if (first != nullptr)
                {
                    const double ahead = first->message.getTimeStamp() - juce::Time::getMillisecondCounterHiRes();
                    if (ahead <= 0.0)
                    {
                        // Ownership passes to taken before the head moves on. The node is still
                        // alive at that point, so reading its next pointer is valid.
                        taken.reset (first);
                        first = first->next;
                    }
                    else
                        waitMs = juce::jmax (1, (int) ahead);
                }
            }
            if (taken != nullptr)
            {
                // Called after the list's lock is released, so a slow receiver does not block a
                // sender that is adding messages.
                if (receiver)
                    receiver (taken->message, taken->message.getTimeStamp());
                // Lowered after the receiver has returned, so a count of zero means that every
                // listed message has been fully handled or dropped, not merely taken off the list.
                --state->timedListed;
                continue;
            }
            wait (waitMs);
        }
        const juce::ScopedLock sl (lock);
        while (first != nullptr)
        {
            // The exchange moves the head to the next node and returns the old one for deletion.
            // These messages never reach the receiver, but they must leave the count or
            // messagesWaitingToPlay would go on including them.
            delete std::exchange (first, first->next);
            --state->timedListed;
        }
    }

    juce::CriticalSection lock;
    Pending* first = nullptr;
};
} // namespace

VirtualMidiDevices::VirtualMidiDevices() : state (std::make_shared<State>()) {}

int VirtualMidiDevices::messagesWaitingToPlay() const
{
    // The total over all outputs playing in time, including a message whose receiver is running at
    // this moment.
    return state->timedListed.load();
}
VirtualMidiDevices::~VirtualMidiDevices() = default;

void VirtualMidiDevices::addInput (const juce::String& name, const juce::String& identifier)
{
    const juce::ScopedLock sl (state->lock);
    state->inputs.push_back ({ name, identifier, {}, false });
}

void VirtualMidiDevices::addOutput (const juce::String& name, const juce::String& identifier, Receiver receiver)
{
    const juce::ScopedLock sl (state->lock);
    state->outputs.push_back ({ name, identifier, std::move (receiver), false });
}

void VirtualMidiDevices::removeInput (const juce::String& identifier)
{
    const juce::ScopedLock sl (state->lock);
    auto& list = state->inputs;
    // Removes every port with the identifier, whereas find, and so opening or changing a port,
    // uses only the first.
    list.erase (std::remove_if (list.begin(), list.end(), [&] (auto& p) { return p.identifier == identifier; }),
                list.end());
}

void VirtualMidiDevices::removeOutput (const juce::String& identifier)
{
    const juce::ScopedLock sl (state->lock);
    auto& list = state->outputs;
    list.erase (std::remove_if (list.begin(), list.end(), [&] (auto& p) { return p.identifier == identifier; }),
                list.end());
}

void VirtualMidiDevices::changeInput (const juce::String& identifier, const juce::String& newName,
                                      const juce::String& newIdentifier)
{
    const juce::ScopedLock sl (state->lock);
    if (auto* p = state->find (state->inputs, identifier))
    {
        p->name = newName;
        p->identifier = newIdentifier;
    }
}

void VirtualMidiDevices::changeOutput (const juce::String& identifier, const juce::String& newName,
                                       const juce::String& newIdentifier)
{
    const juce::ScopedLock sl (state->lock);
    if (auto* p = state->find (state->outputs, identifier))
    {
        p->name = newName;
        p->identifier = newIdentifier;
    }
}

// Applies to an input and an output alike if both carry the identifier. It is checked only on
// opening, so handles already open are unaffected.
void VirtualMidiDevices::setRefused (const juce::String& identifier, bool refused)
{
    const juce::ScopedLock sl (state->lock);
    if (auto* p = state->find (state->inputs, identifier))
        p->refused = refused;
    if (auto* p = state->find (state->outputs, identifier))
        p->refused = refused;
}

namespace
{
/** Hands what the assembler makes of one event to the port the event was meant for. */
struct EventTarget
{
    void handleIncomingMidiMessage (juce::MidiInputCallback* port, const juce::MidiMessage& message)
    {
        port->handleIncomingMidiMessage (nullptr, message);
    }
    void handlePartialSysexMessage (juce::MidiInputCallback* port, const juce::uint8* data, int size, double time)
    {
        port->handlePartialSysexMessage (nullptr, data, size, time);
    }
};
} // namespace

bool VirtualMidiDevices::deliver (const juce::String& identifier, const juce::MidiMessage& message)
{
    // The lock is held during the call so that a device closed on another thread never
    // receives a message after its handle is gone.
    const juce::ScopedLock sl (state->lock);
    // The callbacks are copied out first because one of them may open or close an input on this
    // same thread. The lock is re-entrant and would let it, and that would invalidate an iteration
    // over openInputs.
    std::vector<juce::MidiInputCallback*> ports;
    for (auto& o : state->openInputs)
        if (o.identifier == identifier)
            ports.push_back (o.callback);
    if (ports.empty())
        return false;

    if (state->systemPieceBytes <= 0)
    {
        for (auto* port : ports)
            port->handleIncomingMidiMessage (nullptr, message);
        return true;
    }

    EventTarget target;
    const auto* bytes = message.getRawData();
    const int size = message.getRawDataSize();
    // Each piece goes to all ports before the next piece is cut. Ten bytes with a piece size of 4
    // go as 4, 4 and 2; with two ports open the assembler sees the first four bytes twice before
    // it sees the fifth.
    for (int start = 0; start < size; start += state->systemPieceBytes)
    {
        const int piece = juce::jmin (state->systemPieceBytes, size - start);
        for (auto* port : ports)
            state->assembler.pushMidiData (bytes + start, piece, 0.0, port, target);
    }
    return true;
}

void VirtualMidiDevices::modelSystemInput (int pieceBytes)
{
    const juce::ScopedLock sl (state->lock);
    // Negative sizes count as off. The reset discards a message left half assembled, which would
    // otherwise run into the first bytes delivered under the new setting.
    state->systemPieceBytes = juce::jmax (0, pieceBytes);
    state->assembler.reset();
}

bool VirtualMidiDevices::deliverPartial (const juce::String& identifier, const juce::uint8* data, int numBytesSoFar)
{
    const juce::ScopedLock sl (state->lock);
    bool any = false;
    for (auto& o : state->openInputs)
        if (o.identifier == identifier)
        {
            // Goes straight to the callback, past the assembler, whatever modelSystemInput is set
            // to. The time passed is the held clock's, or 0 while the real clock runs.
            o.callback->handlePartialSysexMessage (nullptr, data, numBytesSoFar,
                                                   state->clockHeld.load() ? state->clockMs.load() : 0.0);
            any = true;
        }
    return any;
}

bool VirtualMidiDevices::isInputOpen (const juce::String& identifier) const
{
    return openInputs (identifier) > 0;
}

int VirtualMidiDevices::openInputs (const juce::String& identifier) const
{
    const juce::ScopedLock sl (state->lock);
    return (int) std::count_if (state->openInputs.begin(), state->openInputs.end(),
                                [&] (auto& o) { return o.identifier == identifier; });
}

bool VirtualMidiDevices::isOutputOpen (const juce::String& identifier) const
{
    const juce::ScopedLock sl (state->lock);
    return state->openOutputs.count (identifier) > 0;
}

int VirtualMidiDevices::openCount (const juce::String& identifier) const
{
    const juce::ScopedLock sl (state->lock);
    // Looked up with find because indexing the map would add an entry for an identifier that was
    // never opened.
    auto it = state->opens.find (identifier);
    return it == state->opens.end() ? 0 : it->second;
}

void VirtualMidiDevices::setClock (double ms)
{
    const juce::ScopedLock sl (state->lock);
    state->clockHeld = true;
    state->clockMs = ms;
}

void VirtualMidiDevices::advanceClock (double ms)
{
    const juce::ScopedLock sl (state->lock);
    // A running clock is first stopped at the present real time: at 12000.5, advancing by 20
    // leaves it held at 12020.5.
    if (! state->clockHeld)
    {
        state->clockHeld = true;
        state->clockMs = juce::Time::getMillisecondCounterHiRes();
    }
    // The load and the store are separate steps; the lock keeps another change of the clock from
    // falling between them.
    state->clockMs = state->clockMs.load() + ms;
}

void VirtualMidiDevices::playOutputsInTime (bool inTime)
{
    const juce::ScopedLock sl (state->lock);
    state->outputsInTime = inTime;
}

// Takes one of three ways: a held clock without a hook jumps to ms, a running clock leaves the
// wait to the base class, and a held clock with a hook moves in steps. A hook is ignored while the
// real clock runs.
void VirtualMidiDevices::waitUntil (double ms)
{
    std::function<void()> hook;
    {
        const juce::ScopedLock sl (state->lock);
        if (state->clockHeld && state->waitHook == nullptr)
        {
            // A time already past does not turn the clock back: held at 100, waiting until 80
            // leaves it at 100.
            state->clockMs = juce::jmax (state->clockMs.load(), ms);
            return;
        }
        if (state->clockHeld)
            hook = state->waitHook;
    }
    if (hook == nullptr)
    {
        MidiDeviceLayer::waitUntil (ms);
        return;
    }
    // A millisecond at a time, the hook called after each, outside the lock (it may deliver to
    // an input, which takes it).
    while (state->clockMs.load() < ms)
    {
        {
            const juce::ScopedLock sl (state->lock);
            // The last step is shortened to end exactly on ms: from 10.5 to 12 the clock reads
            // 11.5, then 12, and the hook runs twice. If ms is already reached, it does not run at
            // all.
            state->clockMs = juce::jmin (ms, state->clockMs.load() + 1.0);
        }
        hook();
    }
}

void VirtualMidiDevices::whileWaiting (std::function<void()> hook)
{
    const juce::ScopedLock sl (state->lock);
    state->waitHook = std::move (hook);
}

void VirtualMidiDevices::useRealClock()
{
    const juce::ScopedLock sl (state->lock);
    state->clockHeld = false;
}

double VirtualMidiDevices::millisecondCounter()
{
    // On the real clock this gives whole milliseconds, unlike millisecondCounterHiRes. A held
    // clock gives both the same value, fraction included.
    return state->clockHeld.load() ? state->clockMs.load() : (double) juce::Time::getMillisecondCounter();
}

double VirtualMidiDevices::millisecondCounterHiRes()
{
    return state->now();
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiDevices::inputDevices()
{
    const juce::ScopedLock sl (state->lock);
    juce::Array<juce::MidiDeviceInfo> devices;
    for (auto& p : state->inputs)
        devices.add ({ p.name, p.identifier });
    return devices;
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiDevices::outputDevices()
{
    const juce::ScopedLock sl (state->lock);
    juce::Array<juce::MidiDeviceInfo> devices;
    for (auto& p : state->outputs)
        devices.add ({ p.name, p.identifier });
    return devices;
}

std::unique_ptr<MidiInputHandle> VirtualMidiDevices::openInputDevice (const juce::String& identifier,
                                                                      juce::MidiInputCallback& callback)
{
    const juce::ScopedLock sl (state->lock);
    auto* port = state->find (state->inputs, identifier);
    // An unknown or refused port gives a null handle and is not counted as an open.
    if (port == nullptr || port->refused)
        return {};
    auto handle = std::make_unique<VirtualInput> (state, identifier, port->name);
    // The handle has to exist first, since its address is the key by which its destructor finds
    // this entry again. The callback is not owned and must outlive the handle.
    state->openInputs.push_back ({ identifier, &callback, handle.get() });
    ++state->opens[identifier];
    return handle;
}

std::unique_ptr<MidiOutputHandle> VirtualMidiDevices::openOutputDevice (const juce::String& identifier)
{
    const juce::ScopedLock sl (state->lock);
    auto* port = state->find (state->outputs, identifier);
    if (port == nullptr || port->refused)
        return {};
    // Counted here and taken back by the handle's destructor, so each handle made below must match
    // exactly one increment.
    ++state->openOutputs[identifier];
    ++state->opens[identifier];
    if (state->outputsInTime)
        return std::make_unique<TimedVirtualOutput> (state, identifier, port->name, port->receiver);
    return std::make_unique<VirtualOutput> (state, identifier, port->name, port->receiver);
}
