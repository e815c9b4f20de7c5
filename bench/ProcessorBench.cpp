#include "engine/ToviraAudioProcessor.h"
#include "files/DataFolder.h"

#include <benchmark/benchmark.h>

// Construct and destroy one processor with its engine. The first variant starts from an
// empty data folder each time (a first start); the second from the files a previous
// instance left behind.
static void BM_ProcessorLifecycleFirstStart (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        DataFolder::folder().deleteRecursively();
        state.ResumeTiming();
        ToviraAudioProcessor processor;
        benchmark::DoNotOptimize (processor.getNumPrograms());
    }
}
BENCHMARK (BM_ProcessorLifecycleFirstStart)->Unit (benchmark::kMillisecond);

static void BM_ProcessorLifecycleWithFiles (benchmark::State& state)
{
    {
        ToviraAudioProcessor warmUp;
    }
    for (auto _ : state)
    {
        ToviraAudioProcessor processor;
        benchmark::DoNotOptimize (processor.getNumPrograms());
    }
}
BENCHMARK (BM_ProcessorLifecycleWithFiles)->Unit (benchmark::kMillisecond);
