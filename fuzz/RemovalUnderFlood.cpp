// The plug-in removed while the instrument floods every kind of message and the editor opens
// and closes, on the system's MIDI as JUCE has it on Linux (one client per process, one input
// thread for all its inputs, the client's end killing that thread after three seconds), as
// modelled by support/ModelSequencerDevices.h since the test machines have no sequencer.
// Built with the address sanitizer: an input thread that reads its client after the client was
// freed ends the run with a report (the model poisons a freed client's memory) or is counted.
// In every other round the input thread is slow through the removal (a backlog on a busy
// machine: it stands between two events until the removal is done).
// The flood is either a mix of every kind of message, or system-exclusive messages longer than
// the plug-in assembles, in pieces, each of which past the limit has the plug-in reopen its
// input on the message thread. The removal is the message thread's in half the rounds, and a
// thread of the host's in the others (JUCE's LV2 wrapper on Linux deletes the plug-in from the
// host's cleanup, on whatever thread that comes), while the message thread goes on with its
// work, reopening the input among it: a removal that frees what the input thread or the
// reopening still uses ends the run with a report.

#include "engine/ToviraAudioProcessor.h"
#include "support/HeadlessEngine.h"
#include "support/ModelSequencerDevices.h"
#include "support/PumpUntil.h"
#include "support/TempHome.h"
#include "support/VirtualMidiDevices.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
/** Everything the instrument may send, over and over, until stopped. */
void floodMix (ModelSequencerDevices& devices, std::atomic<bool>& stop)
{
    const juce::uint8 dump[] = { 0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x01, 0x02, 0x03, 0xF7 };
    for (int n = 0; ! stop.load(); ++n)
    {
        const int channel = 1 + n % 16;
        switch (n % 9)
        {
        case 0:
            devices.send (juce::MidiMessage::noteOn (channel, n % 128, (juce::uint8) (1 + n % 127)));
            break;
        case 1:
            devices.send (juce::MidiMessage::noteOff (channel, (n + 127) % 128));
            break;
        case 2:
            devices.send (juce::MidiMessage::controllerEvent (channel, n % 128, n % 128));
            break;
        case 3:
            devices.send (juce::MidiMessage::programChange (channel, n % 128));
            break;
        case 4:
            devices.send (juce::MidiMessage::pitchWheel (channel, n % 16384));
            break;
        case 5:
            devices.send (juce::MidiMessage::channelPressureChange (channel, n % 128));
            break;
        case 6:
            devices.send (juce::MidiMessage::aftertouchChange (channel, n % 128, n % 128));
            break;
        case 7:
            devices.send (juce::MidiMessage::midiClock());
            break;
        default:
            devices.send (juce::MidiMessage::createSysExMessage (dump + 1, (int) sizeof (dump) - 2));
            break;
        }
        if (n % 32 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
}

/** System-exclusive messages longer than the plug-in assembles, in the pieces the system hands
    them over in, over and over, until stopped. */
void floodLongSysex (ModelSequencerDevices& devices, std::atomic<bool>& stop)
{
    constexpr int pieceBytes = 2048;
    constexpr int messageBytes = MidiCntrState::maxSysexAssembly + 4 * pieceBytes;
    std::vector<juce::uint8> piece ((size_t) pieceBytes, 0x35);
    for (int n = 0; ! stop.load(); ++n)
    {
        for (int sent = 0; sent < messageBytes && ! stop.load(); sent += pieceBytes)
        {
            piece.front() = sent == 0 ? 0xF0 : (juce::uint8) (n & 0x7F);
            piece.back() = sent + pieceBytes >= messageBytes ? 0xF7 : (juce::uint8) (sent & 0x7F);
            devices.sendSysexPiece (piece.data(), pieceBytes);
            if (sent % (4 * pieceBytes) == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    }
}

/** What each round does: whether the input thread is slow through the removal, the flood, and
    on which thread the plug-in is removed. Under long messages the input thread keeps its
    pace (it reopens its input all the time, so it never stands at the hold), and the host's
    thread removes in four rounds of six, where the input thread, the reopening and the removal
    meet most. */
struct RoundKind
{
    bool slowThread, longSysex, onHostThread;
    explicit RoundKind (int round)
    {
        static constexpr bool kinds[10][3] = {
            { true, false, false }, { false, false, false }, { true, false, true }, { false, false, true },
            { false, true, false }, { false, true, false },  { false, true, true }, { false, true, true },
            { false, true, true },  { false, true, true },
        };
        const auto& kind = kinds[round % 10];
        slowThread = kind[0];
        longSysex = kind[1];
        onHostThread = kind[2];
    }
};

/** One instance's life, ended by its removal: false when the client outlived its input thread
    (or the plug-in opened no port). */
bool oneRemoval (ModelSequencerDevices& devices, int round)
{
    const RoundKind kind (round);
    const bool slowThread = kind.slowThread;
    auto processor = std::make_unique<ToviraAudioProcessor>();
    processor->prepareToPlay (48000.0, 256);
    if (! PumpUntil::messagesUntil ([&] { return devices.clientAlive(); }))
    {
        std::printf ("round %d: the plug-in opened no port of the instrument\n", round);
        return false;
    }
    std::atomic<bool> stop { false };
    std::thread instrument (
        [&]
        {
            if (kind.longSysex)
                floodLongSysex (devices, stop);
            else
                floodMix (devices, stop);
        });

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    for (int turn = 0; turn < 6; ++turn)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        editor->setVisible (true);
        for (int block = 0; block < 8; ++block)
        {
            audio.clear();
            processor->processBlock (audio, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    if (slowThread)
    {
        devices.holdInputThread (true);
        if (! PumpUntil::messagesUntil ([&] { return devices.inputThreadHeld(); }, 10000))
        {
            std::printf ("round %d: the input thread never reached the hold (nothing delivered)\n", round);
            stop = true;
            instrument.join();
            devices.holdInputThread (false);
            return false;
        }
    }
    if (kind.onHostThread)
    {
        // The host's thread removes it while the message thread goes on with its work.
        std::atomic<bool> removed { false };
        std::thread host (
            [&]
            {
                processor->releaseResources();
                processor.reset();
                removed = true;
            });
        PumpUntil::messagesUntil ([&] { return removed.load(); }, 60000);
        host.join();
    }
    else
    {
        processor->releaseResources();
        processor.reset(); // the removal
    }
    std::printf ("round %d: %s flood, removed on the %s thread with the input thread %s, %d port(s) kept\n", round,
                 kind.longSysex ? "long system-exclusive" : "mixed", kind.onHostThread ? "host's" : "message",
                 slowThread ? "slow" : "at its pace", devices.lifetimes.keptPorts());
    stop = true;
    instrument.join();
    if (slowThread)
    {
        // The host goes on with its work while the thread is slow: the keeper looks meanwhile.
        const int looks = devices.lifetimes.keeperLooks();
        PumpUntil::messagesUntil ([&] { return devices.lifetimes.keeperLooks() >= looks + 3; });
    }
    devices.holdInputThread (false);
    const bool ended = PumpUntil::messagesUntil ([&] { return ! devices.clientAlive(); }, 30000);
    if (! ended)
        std::printf ("round %d: the client outlived its input thread\n", round);
    return ended;
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi (argv[1]) : 10;
    TempHome runHome;
    juce::ScopedJuceInitialiser_GUI juce;
    int failures = 0;
    {
        ModelSequencerDevices devices;
        VirtualMidiDevices::ScopedInstall install (devices);
        writePortNames (ModelSequencerDevices::inputName, ModelSequencerDevices::outputName);
        for (int round = 0; round < rounds; ++round)
        {
            const int killedBefore = devices.threadsKilled(), readsBefore = devices.readsOfAFreedClient();
            const bool ended = oneRemoval (devices, round);
            const int killed = devices.threadsKilled() - killedBefore;
            const int reads = devices.readsOfAFreedClient() - readsBefore;
            if (! ended || killed != 0 || reads != 0)
            {
                std::printf ("round %d: %d input threads killed, %d reads of a freed client\n", round, killed, reads);
                ++failures;
            }
        }
    }
    juce::DeletedAtShutdown::deleteAll();
    std::printf ("%d passed, %d failed\n", rounds - failures, failures);
    return failures == 0 ? 0 : 1;
}
