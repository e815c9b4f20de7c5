#pragma once

#include "engine/MIDI_PORTS_Control.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

/** A device layer with one output, for watching where outputs are opened and destroyed.

    It shares plain, unguarded state between its outputs' destructors and its device listing,
    the way the system's MIDI client under JUCE on Linux does (the client that lists devices is
    made and dropped without a lock, and every output's destructor goes through it): the thread
    sanitizer reports a destructor that runs on another thread than the listing. Each
    destruction also records the thread it ran on, and takes closeMs, as stopping a system
    output's send thread takes a while.

    The outputs take what they are handed as the system's do (handOverLeadMs is the system's
    lead), so the ports' feeder thread works for them too. */
class OutputLifetimeDevices final : public MidiDeviceLayer
{
public:
    static constexpr const char* outputName = "Lifetime Out";
    static constexpr const char* outputIdentifier = "lifetime-out";

    explicit OutputLifetimeDevices (int closeMillis = 2) : closeMs (closeMillis) {}

    /** An unlisted output is gone from the system: a refreshed list drops it. */
    void setListed (bool isListed) { listed = isListed; }

    juce::Array<juce::MidiDeviceInfo> inputDevices() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> outputDevices() override
    {
        closesSeen = closes; // unguarded on purpose (see the class note)
        if (! listed)
            return {};
        return { juce::MidiDeviceInfo (outputName, outputIdentifier) };
    }
    std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String&, juce::MidiInputCallback&) override
    {
        return {};
    }
    std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String& identifier) override
    {
        if (identifier != outputIdentifier)
            return {};
        ++opened;
        return std::make_unique<Output> (*this);
    }

    /** Outputs opened so far, and destroyed so far. */
    int openedCount() const { return opened.load(); }
    int destroyedCount() const
    {
        const std::lock_guard<std::mutex> sl (threadsLock);
        return (int) destroyedOn.size();
    }
    /** The threads the outputs were destroyed on, in order. */
    std::vector<std::thread::id> destructionThreads() const
    {
        const std::lock_guard<std::mutex> sl (threadsLock);
        return destroyedOn;
    }
    /** Messages the outputs were handed. */
    long messagesSent() const { return sent.load(); }

private:
    class Output final : public MidiOutputHandle
    {
    public:
        explicit Output (OutputLifetimeDevices& d) : devices (d) {}
        ~Output() override
        {
            ++devices.closes; // unguarded on purpose (see the class note)
            if (devices.closeMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (devices.closeMs));
            const std::lock_guard<std::mutex> sl (devices.threadsLock);
            devices.destroyedOn.push_back (std::this_thread::get_id());
        }
        juce::String getName() const override { return outputName; }
        void sendMessageNow (const juce::MidiMessage&) override { ++devices.sent; }
        void sendBlockOfMessages (const juce::MidiBuffer& buffer, double, double) override
        {
            devices.sent += buffer.getNumEvents();
        }
        double handOverLeadMs() const override { return systemLeadMs; }

    private:
        OutputLifetimeDevices& devices;
    };

    const int closeMs;
    std::atomic<bool> listed { true };
    int closes = 0, closesSeen = 0;
    std::atomic<int> opened { 0 };
    std::atomic<long> sent { 0 };
    mutable std::mutex threadsLock;
    std::vector<std::thread::id> destroyedOn;
};

/** Four threads that send through the ports as the engine's senders do, until destroyed:
    controller values that replace the same row's value still waiting (each thread its own
    channel and a few controllers), and now and then a note that waits whole. */
class FourSenders
{
public:
    explicit FourSenders (MIDI_PORTS_Control& p) : ports (p)
    {
        for (int channel = 0; channel < 4; ++channel)
            threads.emplace_back ([this, channel] { run (channel); });
    }
    ~FourSenders()
    {
        stop = true;
        for (auto& t : threads)
            t.join();
    }
    /** Sends made so far, by all four. */
    long sends() const { return count.load(); }

private:
    void run (int channel)
    {
        for (int i = 0; ! stop; ++i)
        {
            const juce::uint8 controller[] = { (juce::uint8) (0xB0 | channel), (juce::uint8) (1 + i % 8),
                                               (juce::uint8) (i & 0x7F) };
            ports.sendRawBytes (controller, 3, true);
            if (i % 64 == 0)
            {
                const juce::uint8 note[] = { (juce::uint8) (0x90 | channel), 60, 1 };
                ports.sendRawBytes (note, 3);
            }
            ++count;
        }
    }

    MIDI_PORTS_Control& ports;
    std::atomic<bool> stop { false };
    std::atomic<long> count { 0 };
    std::vector<std::thread> threads;
};
