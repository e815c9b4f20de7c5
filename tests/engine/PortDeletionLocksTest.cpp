// Where an output port is deleted, against the locks the MIDI input thread takes.
// Under JUCE on Linux every port of the process belongs to one sequencer client; its input
// thread delivers each event under the client's lock, and the plug-in's callback then asks its
// ports (MIDI_PORTS_Control's lock) and their send queue (the queue's lock) whether a mode change
// left lately. Deleting a port takes the client's lock as well. So a port deleted while the
// deleting thread holds the ports' or the queue's lock would wait for an input thread that waits
// for that lock: two instances in one host can hang it. Here each output port, as it is
// deleted, does from another thread what the input thread does, and looks whether that gets
// through; every road that closes an output is tried.

#include "engine/MIDI_PORTS_Control.h"
#include "engine/send/PortRegistry.h"
#include "support/TempHome.h"
#include "support/VirtualMidiDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** Two outputs; each port, as it is deleted, runs the probe on another thread and waits for it
    (generously: on a loaded machine the thread may start late). */
class DeletionWatchingDevices final : public MidiDeviceLayer
{
public:
    static constexpr int probeWaitMs = 10000;

    std::function<void()> probe; // what the input thread does; set before a deletion
    std::atomic<bool> firstListed { true };
    std::atomic<int> deletions { 0 }, deletionsUnderALock { 0 };

    ~DeletionWatchingDevices() override { joinProbes(); }

    /** Joins the probes started so far (each gets through once the deletion's caller lets go). */
    void joinProbes()
    {
        std::vector<std::thread> started;
        {
            const std::lock_guard<std::mutex> sl (probesLock);
            started.swap (probes);
        }
        for (auto& t : started)
            t.join();
    }

    juce::Array<juce::MidiDeviceInfo> inputDevices() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> outputDevices() override
    {
        juce::Array<juce::MidiDeviceInfo> listed;
        if (firstListed)
            listed.add (juce::MidiDeviceInfo ("Watch A", "watch-a"));
        listed.add (juce::MidiDeviceInfo ("Watch B", "watch-b"));
        return listed;
    }
    std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String&, juce::MidiInputCallback&) override
    {
        return {};
    }
    std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String& identifier) override
    {
        if (identifier != "watch-a" && identifier != "watch-b")
            return {};
        return std::make_unique<Output> (*this, identifier);
    }

private:
    class Output final : public MidiOutputHandle
    {
    public:
        Output (DeletionWatchingDevices& d, juce::String id) : devices (d), identifier (std::move (id)) {}
        ~Output() override { devices.deleting(); }
        juce::String getName() const override { return identifier; }
        void sendMessageNow (const juce::MidiMessage&) override {}
        void sendBlockOfMessages (const juce::MidiBuffer&, double, double) override {}
        double handOverLeadMs() const override { return systemLeadMs; }

    private:
        DeletionWatchingDevices& devices;
        juce::String identifier;
    };

    void deleting()
    {
        ++deletions;
        if (! probe)
            return;
        auto state = std::make_shared<Done>();
        {
            const std::lock_guard<std::mutex> sl (probesLock);
            probes.emplace_back (
                [state, what = probe]
                {
                    what();
                    const std::lock_guard<std::mutex> doneLock (state->lock);
                    state->done = true;
                    state->changed.notify_all();
                });
        }
        std::unique_lock<std::mutex> doneLock (state->lock);
        if (! state->changed.wait_for (doneLock, std::chrono::milliseconds (probeWaitMs), [&] { return state->done; }))
            ++deletionsUnderALock;
    }

    struct Done
    {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    };
    std::mutex probesLock;
    std::vector<std::thread> probes;
};

struct NoInput final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
};
} // namespace

TEST (PortDeletion, NoOutputPortIsDeletedUnderTheLocksTheInputThreadTakes)
{
    struct Road
    {
        const char* name;
        std::function<void (DeletionWatchingDevices&, std::unique_ptr<MIDI_PORTS_Control>&, NoInput&)> close;
    };
    const Road roads[] = {
        { "the output closed", [] (auto&, auto& ports, auto&) { ports->closeDevice (false, 0); } },
        { "another output chosen", [] (auto&, auto& ports, auto& input) { ports->openDevice (false, 1, input); } },
        { "no output chosen", [] (auto&, auto& ports, auto& input) { ports->openDevice (false, -1, input); } },
        { "the device gone from the list",
          [] (auto& devices, auto& ports, auto&)
          {
              devices.firstListed = false;
              ports->refreshDeviceList (false);
          } },
        { "the instance removed", [] (auto&, auto& ports, auto&) { ports.reset(); } },
    };
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        TempHome home;
        DeletionWatchingDevices devices;
        VirtualMidiDevices::ScopedInstall install (devices);
        NoInput input;
        auto ports = std::make_unique<MIDI_PORTS_Control>();
        ports->refreshDeviceList (false);
        ports->openDevice (false, 0, input);
        ASSERT_TRUE (ports->outputOpen.load());
        // The queue has worked for the device.
        ports->sendRawBytes ("\xB0\x07\x40", 3);
        ports->pumpSends();

        auto* instance = ports.get();
        const auto queue = PortRegistry::find (devices, "watch-a");
        ASSERT_NE (queue, nullptr);
        auto* queueSeen = queue.get();
        devices.probe = [instance, queueSeen]
        {
            instance->instrumentAnswersModeChange();
            queueSeen->modeChangeLeftSince (0.0);
        };
        road.close (devices, ports, input);
        devices.probe = nullptr;
        devices.joinProbes();

        EXPECT_EQ (devices.deletions.load(), 1);
        EXPECT_EQ (devices.deletionsUnderALock.load(), 0)
            << "a port deleted while the ports' or the send queue's lock was held";
        ports.reset();
    }
}
