#include "engine/EngineQueues.h"
#include "engine/ToviraAudioProcessor.h"

#include <benchmark/benchmark.h>

// A host that changes programs for a long time with the editor closed: nothing drains the
// editor's queues. Each iteration is one batch of 5,000 program changes on the same instance,
// so the batches run one after another as in a long session; the counters give the first
// and the last batch's time and what waits in the queue at the end. A queue that grows, or a
// compaction that costs more as it grows, shows as a last batch slower than the first.
static void BM_ProgramChangesWithNoEditor (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    processor.engine.programChangeAutomation = true;
    constexpr int batch = 5000;
    int done = 0;
    double firstMs = 0.0, lastMs = 0.0;
    for (auto _ : state)
    {
        const double start = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < batch; ++i)
            processor.setCurrentProgram ((done + i) % PlugBank::numRecords);
        lastMs = juce::Time::getMillisecondCounterHiRes() - start;
        if (done == 0)
            firstMs = lastMs;
        done += batch;
    }
    state.counters["changes"] = done;
    state.counters["first_batch_ms"] = firstMs;
    state.counters["last_batch_ms"] = lastMs;
    state.counters["queued_events"] = processor.engine.pendingEngineEvents().size();
}
BENCHMARK (BM_ProgramChangesWithNoEditor)->Iterations (8)->Unit (benchmark::kMillisecond);

// The queue alone: words appended with nobody draining, the arrangement notices of program
// changes among the host's notes. The time per word stays flat however many are appended.
static void BM_EngineQueueAppendsWithNobodyDraining (benchmark::State& state)
{
    EngineQueues queues;
    const auto notice = EngineEvent::make (EngineEventCode::ArrangementSent, 0, 0);
    int n = 0;
    for (auto _ : state)
    {
        queues.addEngineEvent (n % 3 == 0 ? notice : EngineEvent::make (0x90, n % 16, (60 << 8) | 100));
        ++n;
    }
    state.counters["queued"] = queues.engineEvents().size();
}
BENCHMARK (BM_EngineQueueAppendsWithNobodyDraining)->Iterations (200000);
