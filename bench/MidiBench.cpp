#include "engine/ToviraAudioProcessor.h"
#include "files/DataFolder.h"
#include "objects/SysexPacking.h"

#include <benchmark/benchmark.h>

#include <random>
#include <sys/resource.h>
#include <thread>

namespace
{
juce::MemoryBlock randomBytes (size_t size)
{
    std::mt19937 random (4816);
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random();
    return block;
}

long peakRssKb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/** An output that only counts what reaches it: the cost measured is ours, not a device's. */
class CountingDevices final : public MidiDeviceLayer
{
public:
    juce::Array<juce::MidiDeviceInfo> inputDevices() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> outputDevices() override
    {
        juce::Array<juce::MidiDeviceInfo> list;
        list.add (juce::MidiDeviceInfo ("Bench Out", "bench-out"));
        return list;
    }
    std::unique_ptr<MidiInputHandle> openInputDevice (const juce::String&, juce::MidiInputCallback&) override
    {
        return {};
    }
    std::unique_ptr<MidiOutputHandle> openOutputDevice (const juce::String&) override
    {
        struct Out final : MidiOutputHandle
        {
            explicit Out (std::atomic<long>& c) : count (c) {}
            juce::String getName() const override { return "Bench Out"; }
            void sendMessageNow (const juce::MidiMessage&) override { ++count; }
            void sendBlockOfMessages (const juce::MidiBuffer& b, double, double) override { count += b.getNumEvents(); }
            std::atomic<long>& count;
        };
        return std::make_unique<Out> (messages);
    }
    std::atomic<long> messages { 0 };
};
} // namespace

// One chunk of an object transfer: at most 2048 object bytes per message.
static void BM_Pack2048 (benchmark::State& state)
{
    const auto data = randomBytes (2048);
    juce::MemoryBlock out;
    for (auto _ : state)
    {
        out.reset();
        packBytes7Bit (data.getData(), data.getSize(), out);
        benchmark::DoNotOptimize (out.getData());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * 2048);
}
BENCHMARK (BM_Pack2048);

static void BM_Unpack2048 (benchmark::State& state)
{
    juce::MemoryBlock packed;
    packBytes7Bit (randomBytes (2048).getData(), 2048, packed);
    for (auto _ : state)
    {
        auto data = unpack7Bit (packed);
        benchmark::DoNotOptimize (data.getData());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * 2048);
}
BENCHMARK (BM_Unpack2048);

// 10,000 host parameter changes spread over all 2314 rows with the output open. Argument
// 0: the host calls on the message thread (each change is sent at once); 1: the host
// calls from another thread, as an audio thread does (timed: the calls alone; the sends
// happen on the sender thread and are drained after each round).
static void BM_HostParameterChanges10000 (benchmark::State& state)
{
    CountingDevices devices;
    MidiDeviceLayer::install (&devices);
    DataFolder::replaceFileContent (SettingsFiles::portsFilePath(),
                                    SettingsFiles::encodePortNames ({ "NONE", "Bench Out", "NONE" }));
    const long rssBefore = peakRssKb();
    {
        ToviraAudioProcessor processor;
        processor.engine.programChangeAutomation = true;
        processor.hostParameters->setSendBudget (1.0e12, 1.0e12); // our cost, not the cable's
        auto& params = processor.getParameters();
        const bool fromHostThread = state.range (0) == 1;
        int round = 0;

        for (auto _ : state)
        {
            ++round;
            auto work = [&]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    const int row = (i * 7919) % 2314;
                    params[row]->setValue ((float) ((i + round) % 17) / 16.0f);
                }
            };
            if (fromHostThread)
            {
                std::thread host (work);
                host.join();
                state.PauseTiming();
                processor.hostParameters->sendPending();
                processor.engine.discardQueues();
                state.ResumeTiming();
            }
            else
            {
                work();
                state.PauseTiming();
                processor.engine.discardQueues();
                state.ResumeTiming();
            }
        }
        state.counters["messages_sent"] =
            benchmark::Counter ((double) devices.messages.load(), benchmark::Counter::kAvgIterations);
    }
    state.counters["peak_rss_growth_kb"] = (double) (peakRssKb() - rssBefore);
    MidiDeviceLayer::install (nullptr);
}
BENCHMARK (BM_HostParameterChanges10000)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
