// Reopens the MIDI output port every 150 ms while four threads send through it, with the
// message thread (here the main thread) looking at the device list in between, as the
// device watcher does. Built with the thread sanitizer: an output destroyed on a sending
// thread or on the ports' feeder thread races with the listing (see OutputLifetimeDevices)
// and ends the run with a report.

#include "support/OutputLifetimeDevices.h"
#include "support/VirtualMidiDevices.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
struct NoInput final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
};
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3.0;
    juce::ScopedJuceInitialiser_GUI juce;
    OutputLifetimeDevices devices;
    VirtualMidiDevices::ScopedInstall install (devices);
    NoInput callback;
    int reopens = 0, failures = 0;
    {
        MIDI_PORTS_Control ports;
        ports.refreshDeviceList (false);
        ports.openDevice (false, 0, callback);
        FourSenders senders (ports);
        const double start = juce::Time::getMillisecondCounterHiRes();
        double nextReopen = start + 150.0;
        for (double now = start; now < start + seconds * 1000.0; now = juce::Time::getMillisecondCounterHiRes())
        {
            if (now >= nextReopen)
            {
                ports.openDevice (false, 0, callback);
                if (! ports.outputOpen.load())
                    ++failures;
                ++reopens;
                nextReopen += 150.0;
            }
            ports.refreshDeviceList (false);
            juce::Thread::sleep (1);
        }
        std::printf ("%ld sends, %ld messages handed to the outputs\n", senders.sends(), devices.messagesSent());
    }
    const auto threads = devices.destructionThreads();
    const auto elsewhere =
        std::count_if (threads.begin(), threads.end(), [] (auto id) { return id != std::this_thread::get_id(); });
    std::printf ("%d reopens, %d outputs opened, %d destroyed, %ld of them off the message thread\n", reopens,
                 devices.openedCount(), devices.destroyedCount(), (long) elsewhere);
    if (failures > 0 || devices.destroyedCount() != devices.openedCount() || elsewhere > 0 || reopens == 0)
        return 1;
    return 0;
}
