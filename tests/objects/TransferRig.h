#pragma once

// An engine linked to a simulated T4816 with an object memory, for the transfer tests.

#include "engine/MidiLinkFixture.h"
#include "support/SimulatedT4816Objects.h"

#include <atomic>
#include <chrono>
#include <thread>

using Request = SimulatedT4816Objects::Request;

inline void pumpUntil (const std::function<bool()>& done, int maxMs = 5000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! done() && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** An engine linked to a simulated instrument with an object memory. */
struct TransferRig
{
    /** How the instrument's replies reach the mailbox. */
    enum class Intake
    {
        /** Handed to the mailbox (without F0, after noting the link's activity) on the thread
            that caused them, as the engine's intake would. */
        Direct,
        /** The same from a thread of their own, as the MIDI input thread would. */
        DirectFromThread,
        /** Through the virtual input port and the engine's own intake and dispatcher, from a
            thread that delivers the instrument's outbox; the engine's transfer flag is left
            to the product, which sets it while a transfer runs. */
        Engine
    };

    HeadlessEngine link;
    SimulatedT4816Objects objects { link.instrument };
    Intake intake;
    std::atomic<bool> stopInput { false };
    std::thread inputThread;

    explicit TransferRig (Intake how = Intake::Direct) : intake (how)
    {
        if (intake == Intake::Engine)
        {
            inputThread = std::thread (
                [this]
                {
                    while (! stopInput)
                    {
                        link.instrument.deliverReplies();
                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                    }
                });
            return;
        }
        objects.deliverTo = [this] (const SimulatedT4816Objects::Bytes& reply)
        {
            auto handOver = [this, reply]
            {
                auto& fifo = engine().objectSet.fifo;
                fifo.noteLinkActivity();
                fifo.pushMessage (reply.data() + 1, reply.size() - 1);
            };
            if (intake == Intake::DirectFromThread)
                std::thread (handOver).join();
            else
                handOver();
        };
    }

    ~TransferRig()
    {
        stopInput = true;
        if (inputThread.joinable())
            inputThread.join();
        objects.deliverTo = nullptr;
    }

    MidiCntrState& engine() { return *link.engine; }
    FIFO_Class& fifo() { return engine().objectSet.fifo; }
    ObjectStore& programs() { return engine().objectSet.programBank.store; }
    ObjectStore& storeOf (int type) { return *engine().objectSet.storeFor (type); }

    /** Runs until the transfer is no longer active (or the time-out of the test). */
    void runToEnd()
    {
        pumpUntil ([this] { return ! fifo().isActive(); });
    }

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
