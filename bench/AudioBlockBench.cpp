// Time per audio block: the clock running and 100 host MIDI events per block passed through to
// the instrument, against the same block with the clock, thru and output off. Arguments: the
// block size, and 1 for the busy block or 0 for the idle one. (The allocation count of the same
// workload is checked by the test AudioBlockAllocation: zero once prepared.)

#include "engine/ToviraAudioProcessor.h"

#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
/** One output that takes whatever it is handed and lets it go. */
class DiscardingOutput : public MidiOutputHandle
{
public:
    juce::String getName() const override { return "Bench Out"; }
    void sendMessageNow (const juce::MidiMessage&) override {}
    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double, double) override
    {
        received += buffer.getNumEvents();
    }
    std::atomic<int> received { 0 };
};

class BenchDevices : public MidiDeviceLayer
{
public:
    juce::Array<juce::MidiDeviceInfo> inputDevices() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> outputDevices() override
    {
        return { juce::MidiDeviceInfo ("Bench Out", "bench-out") };
    }
    std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String&, juce::MidiInputCallback&) override
    {
        return nullptr;
    }
    std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String&) override
    {
        return std::make_unique<DiscardingOutput>();
    }
};

class BenchPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

juce::MidiBuffer hostEvents (int blockSize)
{
    juce::MidiBuffer midi;
    for (int e = 0; e < 100; ++e)
    {
        const int offset = e * blockSize / 100;
        const int channel = 1 + e % 16;
        switch (e % 5)
        {
        case 0:
            midi.addEvent (juce::MidiMessage::noteOn (channel, 40 + e % 40, (juce::uint8) 100), offset);
            break;
        case 1:
            midi.addEvent (juce::MidiMessage::noteOff (channel, 40 + e % 40), offset);
            break;
        case 2:
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, e), offset);
            break;
        case 3:
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 7, e), offset);
            break;
        default:
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + e), offset);
            break;
        }
    }
    return midi;
}
} // namespace

static void BM_ProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const bool busy = state.range (1) != 0;

    TempHome home;
    BenchDevices devices;
    MidiDeviceLayer::install (&devices);
    auto processor = std::make_unique<ToviraAudioProcessor>();
    BenchPlayHead head;
    processor->setPlayHead (&head);
    auto& engine = processor->engine;
    engine.clockEnabled = busy;
    engine.thruHostToMidiOut = busy;
    if (busy)
    {
        engine.ports->refreshDeviceList (false);
        engine.openMidiPort (false, 0);
    }
    processor->setRateAndBufferSizeDetails (48000.0, blockSize);
    processor->prepareToPlay (48000.0, blockSize);
    head.info.setBpm (128.0);
    head.info.setIsPlaying (busy);

    const auto events = busy ? hostEvents (blockSize) : juce::MidiBuffer();
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    juce::AudioBuffer<float> audio (2, blockSize);
    double ppq = 0.0;
    const double beatsPerBlock = blockSize * 128.0 / 60.0 / 48000.0;

    int iteration = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The sender's thread drains the rings about once a millisecond; the benchmark runs
        // blocks faster than real time, so it drains them here, outside the timing.
        if (++iteration % 16 == 0)
            processor->midiSender.deliverPending();
        head.info.setPpqPosition (ppq);
        ppq += beatsPerBlock;
        midi.clear();
        midi.addEvents (events, 0, -1, 0);
        state.ResumeTiming();

        processor->processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.getNumEvents());
    }
    state.counters["dropped"] = (double) processor->midiSender.droppedMessages.load();
    processor.reset();
    MidiDeviceLayer::install (nullptr);
}
BENCHMARK (BM_ProcessBlock)
    ->ArgsProduct ({ { 64, 512 }, { 0, 1 } })
    ->ArgNames ({ "block", "busy" })
    ->Unit (benchmark::kMicrosecond);

// The clock pass and thru on against both off, side by side in one run: three instances get the
// same 100 host events and the same running transport every block; the first sends clocks and
// passes the events through to the instrument, the second only sends clocks, the third does
// neither. Only processBlock is timed, as wall time per block; the figures are the medians over
// all blocks.
static void BM_ClockAndThruAgainstBothOff (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);

    TempHome home;
    BenchDevices devices;
    MidiDeviceLayer::install (&devices);
    constexpr int count = 3;
    std::unique_ptr<ToviraAudioProcessor> processors[count];
    BenchPlayHead heads[count];
    for (int k = 0; k < count; ++k)
    {
        processors[k] = std::make_unique<ToviraAudioProcessor>();
        auto& p = *processors[k];
        p.setPlayHead (&heads[k]);
        p.engine.clockEnabled = k <= 1;
        p.engine.thruHostToMidiOut = k == 0;
        p.engine.ports->refreshDeviceList (false);
        p.engine.openMidiPort (false, 0);
        p.setRateAndBufferSizeDetails (48000.0, blockSize);
        p.prepareToPlay (48000.0, blockSize);
        heads[k].info.setBpm (128.0);
        heads[k].info.setIsPlaying (true);
    }

    const auto events = hostEvents (blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    juce::AudioBuffer<float> audio (2, blockSize);
    double ppq = 0.0;
    const double beatsPerBlock = blockSize * 128.0 / 60.0 / 48000.0;
    std::vector<double> times[count];
    for (auto& t : times)
        t.reserve (1 << 20);

    int iteration = 0;
    for (auto _ : state)
    {
        double total = 0.0;
        for (int k = 0; k < count; ++k)
        {
            auto& p = *processors[k];
            if (iteration % 16 == 0)
                p.midiSender.deliverPending();
            heads[k].info.setPpqPosition (ppq);
            midi.clear();
            midi.addEvents (events, 0, -1, 0);
            const auto start = std::chrono::steady_clock::now();
            p.processBlock (audio, midi);
            const double us =
                std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
            times[k].push_back (us);
            total += us;
            benchmark::DoNotOptimize (midi.getNumEvents());
        }
        ppq += beatsPerBlock;
        ++iteration;
        state.SetIterationTime (total * 1e-6);
    }
    auto median = [] (std::vector<double>& v)
    {
        if (v.empty())
            return 0.0;
        std::nth_element (v.begin(), v.begin() + (std::ptrdiff_t) (v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double on = median (times[0]), clockOnly = median (times[1]), off = median (times[2]);
    state.counters["on_us"] = on;
    state.counters["clock_only_us"] = clockOnly;
    state.counters["off_us"] = off;
    state.counters["on_over_off"] = off > 0.0 ? on / off : 0.0;
    state.counters["clock_only_over_off"] = off > 0.0 ? clockOnly / off : 0.0;
    state.counters["dropped"] = (double) processors[0]->midiSender.droppedMessages.load();
    for (auto& p : processors)
        p.reset();
    MidiDeviceLayer::install (nullptr);
}
BENCHMARK (BM_ClockAndThruAgainstBothOff)
    ->Arg (64)
    ->Arg (512)
    ->ArgName ("block")
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
