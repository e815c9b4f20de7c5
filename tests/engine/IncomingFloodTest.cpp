// A flood from the instrument's port, far faster than a MIDI cable carries it, must not keep
// the editor and the host waiting: the MIDI input thread holds the engine lock for one
// message's work at a time, so a thread that asks for the lock gets it after that message.

#include "engine/MidiCntrState.h"
#include "support/HeadlessEngine.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** Delivers program changes through the instrument's port on a thread of its own, as fast as
    the port takes them, cycling through the channels and 100 programs; counts the messages
    the engine has handled. */
struct ProgramChangeFlood
{
    explicit ProgramChangeFlood (VirtualMidiDevices& d) : devices (d)
    {
        thread = std::thread ([this] { run(); });
    }
    ~ProgramChangeFlood() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        const auto id = juce::String (SimulatedT4816::portIdentifier);
        for (int n = 0; running; ++n)
        {
            devices.deliver (id, juce::MidiMessage::programChange (n % 16 + 1, 1 + (n / 16) % 100));
            ++handled;
        }
    }

    VirtualMidiDevices& devices;
    std::atomic<bool> running { true };
    std::atomic<long> handled { 0 };
    std::thread thread;
};
} // namespace

TEST (IncomingFlood, TheEditorsDrainWaitsForOneMessageAtATime)
{
    // Each program change selects a program: the object and its FX chains' name lists are
    // read and the channel's structure rebuilt. While the editor's drain waits for the lock,
    // the input thread finishes the message in hand and no more.
    HeadlessEngine headless;
    auto& engine = *headless.engine;
    ProgramChangeFlood flood (headless.instrument.devices());
    ASSERT_TRUE (PumpUntil::sleepUntil ([&flood] { return flood.handled.load() > 50; }));

    std::vector<long> passedDuringWait;
    juce::Array<int32_t> events;
    juce::Array<uint64_t> words;
    for (int i = 0; i < 101; ++i)
    {
        const long before = flood.handled.load();
        engine.takeEditorQueues (events, words);
        passedDuringWait.push_back (flood.handled.load() - before);
        juce::Thread::sleep (1);
    }
    flood.stop();

    // A loaded machine may stop this thread between its reads of the count; the median is
    // what a drain waits for.
    std::nth_element (passedDuringWait.begin(), passedDuringWait.begin() + 50, passedDuringWait.end());
    EXPECT_LE (passedDuringWait[50], 2);

    // Once the flood is over every channel plays the last program it was sent.
    const long total = flood.handled.load();
    for (int channel = 0; channel < 16; ++channel)
    {
        long last = -1;
        for (long n = total - 1; n >= 0 && last < 0; --n)
            if (n % 16 == channel)
                last = n;
        if (last >= 0)
            EXPECT_EQ (engine.selectedProgram[channel], 1 + (int) (last / 16) % 100) << "channel " << channel;
    }
}
