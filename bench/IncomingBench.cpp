// What the MIDI input thread spends on the instrument's messages, and what a program
// selection costs (16 of them at start-up, one per incoming program change).

#include "engine/MidiCntrState.h"
#include "objects/SysexPacking.h"
#include "support/EngineQueueHelpers.h"
#include "support/MakerMessages.h"

#include <benchmark/benchmark.h>

/** Factory program 1 (16 layers) and program 2 (32 layers) in turn on one channel: the copy,
    the mixer rows and the structure with its three FX chain lists. */
static void BM_SelectFactoryProgramsInTurn (benchmark::State& state)
{
    MidiCntrState engine;
    int program = 1;
    for (auto _ : state)
    {
        program = program == 1 ? 2 : 1;
        engine.selectChannelProgram (program, 0);
    }
}
BENCHMARK (BM_SelectFactoryProgramsInTurn)->Unit (benchmark::kMicrosecond);

/** A controller stream from the instrument: each message changes its row, so each is
    queued for the host and posted to the editor. */
static void BM_IncomingControllerChanges (benchmark::State& state)
{
    MidiCntrState engine;
    int value = 0;
    int n = 0;
    for (auto _ : state)
    {
        value = (value + 1) & 0x7F;
        engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 74, value));
        if (++n % 1024 == 0)
            clearEngineQueues (engine);
    }
}
BENCHMARK (BM_IncomingControllerChanges)->Unit (benchmark::kMicrosecond);

/** Master data with the 16 channel programs, applied and re-applied (programs alternate so
    that every message selects on every channel). */
static void BM_MasterDataReapply (benchmark::State& state)
{
    MidiCntrState engine;
    juce::Array<juce::uint8> messages[2];
    for (int m = 0; m < 2; ++m)
    {
        juce::MemoryBlock entries (128, true);
        for (int channel = 0; channel < 16; ++channel)
            entries[(size_t) (8 * channel + 3)] = (char) (1 + m);
        const auto message = MakerMessages::editData (0x04, 0, 3, 0, 1, entries);
        messages[m].addArray (message.data(), (int) message.size());
    }
    int m = 0;
    for (auto _ : state)
    {
        engine.parseSysexMessage (messages[m]);
        m ^= 1;
        clearEngineQueues (engine);
    }
}
BENCHMARK (BM_MasterDataReapply)->Unit (benchmark::kMillisecond);
