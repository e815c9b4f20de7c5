#pragma once

// An engine linked to a simulated T4816 with an object memory, for the transfer tests.

#include "engine/MidiLinkFixture.h"
#include "support/SimulatedT4816Objects.h"

#include <thread>

using Request = SimulatedT4816Objects::Request;

inline void pumpUntil (const std::function<bool()>& done, int maxMs = 5000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! done() && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** An engine linked to a simulated instrument with an object memory. The instrument's
    replies reach the mailbox as the engine's input thread hands them over: without their F0,
    after noting the link's activity. */
struct TransferRig
{
    LinkedEngine link;
    SimulatedT4816Objects objects { link.instrument };
    /** When true the replies are handed over from a thread of their own, as a MIDI input
        thread would; otherwise on the thread that caused them. */
    bool fromInputThread = false;

    TransferRig()
    {
        objects.deliverTo = [this] (const SimulatedT4816Objects::Bytes& reply) {
            auto handOver = [this, reply] {
                auto& fifo = engine().objectSet.fifo;
                fifo.noteLinkActivity();
                fifo.pushMessage (reply.data() + 1, reply.size() - 1);
            };
            if (fromInputThread)
                std::thread (handOver).join();
            else
                handOver();
        };
    }

    ~TransferRig() { objects.deliverTo = nullptr; }

    MidiCntrState& engine() { return *link.engine; }
    FIFO_Class& fifo() { return engine().objectSet.fifo; }
    ObjectStore& programs() { return engine().objectSet.programBank.store; }
    ObjectStore& storeOf (int type) { return *engine().objectSet.storeFor (type); }

    /** Runs until the transfer is no longer active (or the time-out of the test). */
    void runToEnd() { pumpUntil ([this] { return ! fifo().isActive(); }); }

    /** Moves the device clock on and lets the mailbox look at it. */
    void silence (double ms)
    {
        link.instrument.devices().advanceClock (ms);
        fifo().checkTimeout();
    }
};

inline juce::MemoryBlock recordOf (ObjectStore& store, int id)
{
    return store.objectBytesAt (id);
}
