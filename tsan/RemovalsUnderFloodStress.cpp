// Plug-in instances removed while the instrument floods them, on the system's MIDI as JUCE has
// it on Linux (one client per process whose input thread delivers every event under the
// client's lock, and a port's deletion takes that lock too), as modelled by
// support/ModelSequencerDevices.h since the test machines have no sequencer.
// Round after round two instances share the instrument's ports: each plays from an audio
// thread, the host automates the first's rows from a thread of its own, and the second restores
// sessions from a worker thread (each restore sends the playing mode, which the instrument
// answers with its state). Meanwhile the instrument sends everything it may: notes,
// controllers, programs, its state dumps, and system-exclusive messages longer than the plug-in
// assembles, which have it reopen its input on the message thread. Then both are removed under
// the flood, each on a thread of the host's or on the message thread in turn; the last one on
// the output closes the device. Built with the thread sanitizer: a lock taken in two orders
// (the input thread holds the client's lock and asks the send queue whether a mode change left
// lately; a removal that held the queue's lock while it deleted the port would take them the
// other way round), a data race, or a removal that frees what another thread still uses ends
// the run with a report.

#include "engine/ToviraAudioProcessor.h"
#include "support/HeadlessEngine.h"
#include "support/ModelSequencerDevices.h"
#include "support/PumpUntil.h"
#include "support/TempHome.h"
#include "support/VirtualMidiDevices.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** Everything the instrument sends, over and over, until stopped: its answers to a change of
    mode (controllers, programs and its state as system-exclusive dumps) among the player's
    notes, and now and then a message longer than the plug-in assembles, in pieces. */
void flood (ModelSequencerDevices& devices, std::atomic<bool>& stop)
{
    const juce::uint8 dump[] = { 0x07, 0x46, 0x02, 0x00, 0x10, 0x01, 0x02, 0x03 };
    constexpr int pieceBytes = 4096;
    std::vector<juce::uint8> piece ((size_t) pieceBytes, 0x21);
    for (int n = 0; ! stop.load(); ++n)
    {
        const int channel = 1 + n % 16;
        switch (n % 6)
        {
        case 0:
            devices.send (juce::MidiMessage::noteOn (channel, n % 128, (juce::uint8) (1 + n % 127)));
            break;
        case 1:
            devices.send (juce::MidiMessage::controllerEvent (channel, 7, n % 128));
            break;
        case 2:
            devices.send (juce::MidiMessage::controllerEvent (channel, 32, n % 4));
            devices.send (juce::MidiMessage::programChange (channel, n % 128));
            break;
        case 3:
            devices.send (juce::MidiMessage::createSysExMessage (dump, (int) sizeof (dump)));
            break;
        case 4:
            devices.send (juce::MidiMessage::noteOff (channel, (n + 127) % 128));
            break;
        default:
            if (n % 60 == 5)
                for (int sent = 0; sent <= MidiCntrState::maxSysexAssembly && ! stop.load(); sent += pieceBytes)
                {
                    piece.front() = sent == 0 ? 0xF0 : 0x22;
                    devices.sendSysexPiece (piece.data(), pieceBytes);
                }
            break;
        }
        if (n % 16 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}

/** One instance with the threads a host gives it. */
struct Instance
{
    std::unique_ptr<ToviraAudioProcessor> processor = std::make_unique<ToviraAudioProcessor>();
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, hostChanges { 0 }, restores { 0 };
    std::thread audio, host;
    juce::MemoryBlock session;

    void start (int index, bool restoresSessions)
    {
        processor->enableAllBuses();
        processor->setPlayConfigDetails (2, 2, 48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        if (restoresSessions)
            processor->getStateInformation (session);

        audio = std::thread (
            [this, index]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                juce::Random random (300 + index);
                while (! stop)
                {
                    buffer.clear();
                    midi.clear();
                    const int channel = 1 + random.nextInt (16);
                    midi.addEvent (juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 90), 0);
                    midi.addEvent (juce::MidiMessage::noteOff (channel, 60), 200);
                    processor->processBlock (buffer, midi);
                    ++blocks;
                    std::this_thread::sleep_for (std::chrono::microseconds (1500));
                }
            });

        host = std::thread (
            [this, index, restoresSessions]
            {
                juce::Random random (400 + index);
                const auto& parameters = processor->getParameters();
                while (! stop)
                {
                    if (restoresSessions)
                    {
                        processor->setStateInformation (session.getData(), (int) session.getSize());
                        ++restores;
                    }
                    else
                    {
                        for (int n = 0; n < 16 && ! stop; ++n)
                            parameters[random.nextInt (64)]->setValue (random.nextFloat());
                        ++hostChanges;
                    }
                    std::this_thread::sleep_for (std::chrono::microseconds (500 + random.nextInt (1500)));
                }
            });
    }

    void stopThreads()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
        if (host.joinable())
            host.join();
    }

    ~Instance() { stopThreads(); }
};

/** The host removes the instance: on a thread of its own, while the message thread goes on with
    its work, or on the message thread. */
void remove (Instance& instance, bool onHostThread)
{
    instance.stopThreads();
    if (! onHostThread)
    {
        instance.processor->releaseResources();
        instance.processor.reset();
        return;
    }
    std::atomic<bool> removed { false };
    std::thread host (
        [&]
        {
            instance.processor->releaseResources();
            instance.processor.reset();
            removed = true;
        });
    PumpUntil::messagesUntil ([&] { return removed.load(); }, 120000);
    host.join();
}

void runMessages (double ms)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3.0;
    TempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    long blocks = 0, hostChanges = 0, restores = 0;
    int rounds = 0;
    {
        ModelSequencerDevices devices;
        VirtualMidiDevices::ScopedInstall install (devices);
        writePortNames (ModelSequencerDevices::inputName, ModelSequencerDevices::outputName);
        const double end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        for (; rounds < 2 || juce::Time::getMillisecondCounterHiRes() < end; ++rounds)
        {
            std::vector<std::unique_ptr<Instance>> instances;
            for (int i = 0; i < 2; ++i)
                instances.push_back (std::make_unique<Instance>());
            for (int i = 0; i < 2; ++i)
                instances[(size_t) i]->start (i, i == 1);
            if (! PumpUntil::messagesUntil ([&] { return devices.clientAlive(); }))
            {
                std::printf ("round %d: the plug-in opened no port of the instrument\n", rounds);
                return 1;
            }
            std::atomic<bool> stop { false };
            std::thread instrument ([&] { flood (devices, stop); });
            runMessages (300.0);
            for (auto& instance : instances)
            {
                blocks += instance->blocks.load();
                hostChanges += instance->hostChanges.load();
                restores += instance->restores.load();
            }
            // The player's one removed first, then the one restoring sessions, the last on the
            // output; each on the host's thread or the message thread by turns.
            remove (*instances[0], rounds % 2 == 0);
            remove (*instances[1], rounds % 2 == 1);
            stop = true;
            instrument.join();
            PumpUntil::messagesUntil ([&] { return ! devices.clientAlive(); }, 30000);
        }
        PumpUntil::messagesUntil ([&] { return ! devices.anInputThreadRuns(); }, 30000);
        std::printf ("%d rounds: %ld blocks, %ld host changes, %ld restores; %d input threads killed, %d reads of "
                     "a freed client\n",
                     rounds, blocks, hostChanges, restores, devices.threadsKilled(), devices.readsOfAFreedClient());
        if (blocks == 0 || hostChanges == 0 || restores == 0 || devices.threadsKilled() != 0 ||
            devices.readsOfAFreedClient() != 0)
            return 1;
    }
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
