// The end of the system's MIDI client when an instance is removed during a flood from the
// instrument. JUCE's MIDI code on Linux serves all ports of a process with one sequencer client
// and reads every input on one thread; the client goes with its last port and stops that thread
// then, for at most three seconds, then kills it. There is no sequencer on the test machines:
// the client is modelled as JUCE's code has it (support/ModelSequencerDevices.h), behind the
// plug-in's own port handles, and the plug-in's ports (MIDI_PORTS_Control) open and close it as
// in the product.

#include "engine/MIDI_PORTS_Control.h"
#include "support/ModelSequencerDevices.h"
#include "support/PumpUntil.h"
#include "support/TempHome.h"
#include "support/VirtualMidiDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
struct CountingCallback final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++messages; }
    std::atomic<int> messages { 0 };
};

/** The instrument sends every kind of message, as fast as it can, until destroyed. */
struct InstrumentFlood
{
    explicit InstrumentFlood (ModelSequencerDevices& d) : devices (d)
    {
        thread = std::thread (
            [this]
            {
                for (int n = 0; ! stop; ++n)
                {
                    const int channel = 1 + n % 16;
                    const juce::MidiMessage kinds[] = {
                        juce::MidiMessage::noteOn (channel, n % 128, (juce::uint8) 100),
                        juce::MidiMessage::controllerEvent (channel, n % 120, n % 128),
                        juce::MidiMessage::programChange (channel, n % 128),
                        juce::MidiMessage::pitchWheel (channel, n % 16384),
                        juce::MidiMessage::midiClock(),
                    };
                    devices.send (kinds[n % 5]);
                    if (n % 64 == 0)
                        std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            });
    }
    ~InstrumentFlood()
    {
        stop = true;
        thread.join();
    }
    ModelSequencerDevices& devices;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

TEST (PortLifetimes, ARemovalDuringAFloodNeverFreesTheClientUnderItsInputThread)
{
    // The input thread still works through what piled up when the instance goes: it stands
    // between two events for as long as the case says, past the client's three seconds or not.
    struct Case
    {
        const char* name;
        bool threadHeldThroughTheRemoval; // a backlog the thread is slow to get through
        int outputCloseDelayMs;           // the output goes this long after the input
    };
    const Case cases[] = {
        { "a backlog the input thread is still in when the output goes", true, 0 },
        { "the flood drained at its pace, the output going at once", false, 0 },
        { "the flood drained at its pace, the output going 40 ms later", false, 40 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempHome home;
        ModelSequencerDevices devices;
        VirtualMidiDevices::ScopedInstall install (devices);
        CountingCallback callback;
        auto ports = std::make_unique<MIDI_PORTS_Control>();
        ports->refreshDeviceList (true);
        ports->refreshDeviceList (false);
        ports->openDevice (true, 0, callback);
        ports->openDevice (false, 0, callback);
        ASSERT_TRUE (ports->outputOpen.load());
        {
            InstrumentFlood flood (devices);
            ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return callback.messages.load() > 100; }));
            if (c.threadHeldThroughTheRemoval)
            {
                devices.holdInputThread (true);
                ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return devices.inputThreadHeld(); }));
                ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return devices.pendingEvents() > 1000; }));
            }
            // The removal: the input first, then the output, as the ports' end does it.
            ports->closeDevice (true, 0);
            std::this_thread::sleep_for (std::chrono::milliseconds (c.outputCloseDelayMs));
            ports.reset();
        }
        if (c.threadHeldThroughTheRemoval)
        {
            // The removal went on while the thread still reads the client: the client stays,
            // however often the keeper looks while the thread is slow.
            const int looks = devices.lifetimes.keeperLooks();
            EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return devices.lifetimes.keeperLooks() >= looks + 3; }));
            EXPECT_TRUE (devices.clientAlive()) << "the client was freed with its input thread running";
            EXPECT_EQ (devices.lifetimes.keptPorts(), 1);
            devices.holdInputThread (false);
        }
        // Once the thread has drained what piled up and ended, the client goes.
        EXPECT_TRUE (
            PumpUntil::messagesUntil ([&] { return ! devices.clientAlive() && ! devices.anInputThreadRuns(); }, 30000))
            << "the client outlived its input thread";
        EXPECT_EQ (devices.lifetimes.keptPorts(), 0);
        EXPECT_EQ (devices.threadsKilled(), 0) << "the client's end waited out its limit for the input thread, "
                                                  "which JUCE then kills";
        EXPECT_EQ (devices.readsOfAFreedClient(), 0) << "the input thread read the client after it was freed";
    }
}
