// Two and three instances' ports on one MIDI output, each with two threads sending controllers,
// program changes through the program throttle, playing modes and flushes, while the message
// thread (here the main thread) removes one instance and adds another every 200 ms. Built with
// the thread sanitizer: an instance that called into another while holding its own lock (the
// throttle asking the other instance to send what it owes) ends the run with a lock-order
// report, and a removed instance's ports touched after they are gone with a use report.

#include "support/OutputLifetimeDevices.h"
#include "support/VirtualMidiDevices.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
struct NoInput final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
};

/** One instance's ports with two sending threads (the host's and the audio thread's). */
class SendingInstance
{
public:
    explicit SendingInstance (juce::MidiInputCallback& callback)
    {
        ports.refreshDeviceList (false);
        ports.openDevice (false, 0, callback);
        for (int thread = 0; thread < 2; ++thread)
            threads.emplace_back ([this, thread] { run (thread); });
    }
    ~SendingInstance()
    {
        stop = true;
        for (auto& t : threads)
            t.join();
    }
    long sends() const { return count.load(); }

private:
    void run (int thread)
    {
        for (int i = 0; ! stop; ++i)
        {
            const int channel = (i + thread * 5) & 15;
            const juce::uint8 controller[] = { (juce::uint8) (0xB0 | channel), 1, (juce::uint8) (i & 0x7F) };
            ports.sendRawBytes (controller, 3);
            if (i % 8 == thread)
                ports.sendChannelProgram (channel, (i * 37) & 0x3FFF);
            if (i % 97 == 0)
            {
                juce::MidiBuffer mode;
                for (const int cc : { 110, 111, 112, 113, 114, 118, 119 })
                    mode.addEvent (juce::MidiMessage::controllerEvent (1, cc, cc == 110 ? 12 : (i & 1) + 1), 0);
                ports.sendPlayingModeSequence (mode);
            }
            if (i % 211 == 0)
                ports.flushPendingPrograms();
            ++count;
            if (i % 64 == 0)
                std::this_thread::yield();
        }
    }

    MIDI_PORTS_Control ports;
    std::atomic<bool> stop { false };
    std::atomic<long> count { 0 };
    std::vector<std::thread> threads;
};
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3.0;
    juce::ScopedJuceInitialiser_GUI juce;
    OutputLifetimeDevices devices;
    VirtualMidiDevices::ScopedInstall install (devices);
    NoInput callback;
    long sends = 0;
    int removals = 0;
    {
        std::vector<std::unique_ptr<SendingInstance>> instances;
        instances.push_back (std::make_unique<SendingInstance> (callback));
        instances.push_back (std::make_unique<SendingInstance> (callback));
        const double start = juce::Time::getMillisecondCounterHiRes();
        double next = start + 200.0;
        for (double now = start; now < start + seconds * 1000.0; now = juce::Time::getMillisecondCounterHiRes())
        {
            if (now >= next)
            {
                // Three on the output for a while, then the oldest removed: two and three in turn.
                if (instances.size() < 3)
                    instances.push_back (std::make_unique<SendingInstance> (callback));
                else
                {
                    sends += instances.front()->sends();
                    instances.erase (instances.begin());
                    ++removals;
                }
                next += 200.0;
            }
            // The throttle's timers and the last sender's close run on the message thread.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        for (auto& instance : instances)
            sends += instance->sends();
    }
    std::printf ("%ld sends, %d removals, %d outputs opened, %d destroyed\n", sends, removals, devices.openedCount(),
                 devices.destroyedCount());
    return removals > 0 && devices.destroyedCount() == devices.openedCount() ? 0 : 1;
}
