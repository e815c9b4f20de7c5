// The end of the system's MIDI client during a flood from the instrument. JUCE's MIDI code on
// Linux serves all ports of a process with one sequencer client and reads every input on one
// thread; the client goes with its last port and stops that thread then, for at most three
// seconds, under the lock the thread delivers each event under. There is no sequencer on the
// test machines, so the client is modelled here as JUCE's code has it (juce_linux_Midi.cpp:
// AlsaClient, its Port and MidiInputThread), and the ports are opened and closed as the
// plug-in's system layer does it (MidiDeviceLayer.cpp) when an instance is removed: the
// input first, then the output.

#include "engine/MidiDeviceLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
/** JUCE's client, as far as its input thread and its end go; the plug-in's side of each
    delivery (the system layer's relay) tells lifetimes which thread delivers. */
struct ModelClient final : private juce::Thread
{
    explicit ModelClient (PortLifetimes& l) : juce::Thread ("JUCE MIDI Input"), lifetimes (l)
    {
        // The instrument floods the input: a burst every millisecond while it is connected.
        flood = std::thread (
            [this]
            {
                while (! floodEnds)
                {
                    if (connected)
                        pending += 20;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
    }

    ~ModelClient() override
    {
        floodEnds = true;
        flood.join();
        stopThread (-1);
    }

    void startInput()
    {
        {
            const juce::ScopedLock sl (callbackLock);
            ++ports;
        }
        connected = true;
        callbackEnabled = true;
        startThread();
    }

    void openOutput()
    {
        const juce::ScopedLock sl (callbackLock);
        ++ports;
    }

    /** MidiInputThread::run: polls for 100 ms, then drains whatever is pending without looking
        at threadShouldExit; each event is delivered under the client's lock. */
    void run() override
    {
        while (! threadShouldExit())
        {
            for (int waited = 0; waited < 100 && pending.load() == 0 && ! threadShouldExit(); ++waited)
                sleep (1);
            if (threadShouldExit())
                break;
            while (pending.load() > 0)
            {
                --pending;
                const juce::ScopedLock sl (callbackLock);
                if (callbackEnabled)
                {
                    lifetimes.delivering();
                    // A plug-in busy with the flood: the events pile up in the client's buffer.
                    std::this_thread::sleep_for (std::chrono::microseconds (300));
                }
                else
                    std::this_thread::sleep_for (std::chrono::microseconds (20)); // decoded, dropped
            }
        }
    }

    /** MidiInput::stop: the callback is off, and with no input left the thread is told to end. */
    void stopInput()
    {
        callbackEnabled = false;
        signalThreadShouldExit();
    }

    /** AlsaClient::deletePort: under the lock; the last port ends the client there, stopping
        the input thread with a three-second limit (then killed, in JUCE). */
    void deletePort (bool isInput)
    {
        const juce::ScopedLock sl (callbackLock);
        if (isInput)
            connected = false;
        if (--ports > 0)
            return;
        signalThreadShouldExit();
        stopTimedOut = ! waitForThreadToExit (3000);
    }

    bool inputThreadRunning() const { return isThreadRunning(); }

    PortLifetimes& lifetimes;
    juce::CriticalSection callbackLock;
    int ports = 0; // under callbackLock
    std::atomic<bool> callbackEnabled { false }, connected { false }, stopTimedOut { false }, floodEnds { false };
    std::atomic<int> pending { 0 }; // events in the client's buffer
    std::thread flood;
};
} // namespace

TEST (PortLifetimes, TheClientsEndDuringAFloodNeverWaitsForItsInputThread)
{
    // With what piled up drained or not: the removal comes at once after the input closed,
    // as when nothing waits for the cable, or after a short drain of the output's queue.
    for (int outputCloseDelayMs : { 0, 5, 40 })
    {
        SCOPED_TRACE ("output closed " + std::to_string (outputCloseDelayMs) + " ms after the input");
        PortLifetimes lifetimes;
        ModelClient client (lifetimes);
        client.startInput();
        lifetimes.opened();
        client.openOutput();
        lifetimes.opened();

        // The flood, until the plug-in is removed with a backlog in the client's buffer.
        for (int waited = 0; waited < 5000 && client.pending.load() < 2000; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_GE (client.pending.load(), 2000);

        // The removal, as SystemMidiInput's and SystemMidiOutput's ends do it.
        client.stopInput();
        lifetimes.beforeClose();
        client.deletePort (true);
        lifetimes.closed();
        std::this_thread::sleep_for (std::chrono::milliseconds (outputCloseDelayMs));
        lifetimes.beforeClose();
        client.deletePort (false);
        lifetimes.closed();

        EXPECT_FALSE (client.stopTimedOut.load()) << "the client's end waited out its limit for the input thread, "
                                                     "which JUCE then kills";
        EXPECT_FALSE (client.inputThreadRunning());
    }
}
