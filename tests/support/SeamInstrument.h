#pragma once

#include "engine/DeviceSeam.h"
#include "support/SimulatedT4816.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** A SimulatedT4816 on the far side of the hosted device seam (engine/DeviceSeam.h): the table
    of C callbacks a host attaches to the plug-in, backed by the instrument's virtual ports,
    and the plug-in's entry points (found with dlsym in a loaded bundle, or linked directly in
    the core tests). The instrument's own device layer is installed nowhere: in this process
    only the seam opens its ports.

    The clock the plug-in reads is held and moved by hand (and by the plug-in's waits). The
    plug-in calls send and the clock from its send queue's thread and lists the ports from its
    message thread: each piece of state here has its own guard, and none is held while the
    plug-in is called. What the instrument sends back waits until flushToPlugin, so that it
    never reaches the plug-in from under the virtual devices' lock. */
class SeamInstrument final : private juce::MidiInputCallback
{
public:
    struct EntryPoints
    {
        VeltmoreSeamAttachFn attach = nullptr;
        VeltmoreSeamDeliverFn deliver = nullptr;
        VeltmoreSeamServeFn serve = nullptr;
        VeltmoreSeamDetachFn detach = nullptr;
        bool complete() const { return attach && deliver && serve && detach; }
    };

    explicit SeamInstrument (double startMs = 10000.0);
    ~SeamInstrument() override;

    SimulatedT4816 instrument { false };

    /** The table to attach: version, these callbacks, the given hand-over lead (the system's
        outputs' by default: what is not due waits in the plug-in's queue). */
    VeltmoreDeviceSeam table (double handOverLeadMs = MidiOutputHandle::systemLeadMs);
    /** Attaches the table through the entry points; false when the plug-in refuses it. */
    bool attach (const EntryPoints& entryPoints, double handOverLeadMs = MidiOutputHandle::systemLeadMs);
    /** Detaches; false while the plug-in still has an instance or a port of the seam open. */
    bool detach();
    bool attached() const { return isAttached; }

    double now() const { return clockMs.load(); }
    /** Moves the held clock to ms (never back). */
    void setClock (double ms);
    /** Serves the plug-in's outputs at the clock now, then hands the instrument's replies to the
        plug-in; returns what serve returned (the next due time, negative when nothing waits). */
    double serve();
    /** Hands whatever the instrument sent (replies, injected messages) to the plug-in's input. */
    void flushToPlugin();
    /** Bytes straight to the plug-in's input on the instrument's identifier: the entry point's
        result. */
    int deliver (const std::vector<juce::uint8>& bytes);
    /** How many of the instrument's messages wait for the next flushToPlugin. */
    size_t waitingForPlugin();
    /** A device slow to take a message: the plug-in's next send from a thread other than the
        caller's waits until releaseSend (or 5 s), so the thread that sends it, and whatever it
        holds, is late. */
    void holdNextSend();
    void releaseSend();

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;
    void followInput();
    static void listPorts (void* context, int outputs, VeltmoreSeamAddPort add, void* sink);
    static void send (void* context, const char* identifier, const uint8_t* bytes, int size, double dueMs);

    EntryPoints entry;
    bool isAttached = false;
    std::atomic<double> clockMs { 0.0 };
    std::mutex outputsLock;
    std::map<std::string, std::unique_ptr<MidiOutputHandle>> outputs;
    std::mutex holdLock;
    std::condition_variable holdEnded;
    bool holding = false;
    std::thread::id holdSetBy;
    std::mutex pendingLock;
    std::vector<std::vector<juce::uint8>> pending;
    std::unique_ptr<MidiInputHandle> forwarder;
    juce::String forwardedIdentifier;
};
