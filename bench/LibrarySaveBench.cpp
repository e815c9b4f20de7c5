#include "files/DataFolder.h"
#include "objects/FactoryBanks.h"
#include "objects/QN6Class.h"

#include <benchmark/benchmark.h>

// Writing a changed store to its cache file when a transfer range ends: the largest store
// (setups, about 14.7 MB) with one received object, written alone or merged over a file
// another instance wrote meanwhile. Runs on the message thread, never on the audio thread.

namespace
{
/** A setup store filled with the library, and one object that alternates between two forms. */
struct SetupStoreWithAChange
{
    QN6Class set;
    juce::MemoryBlock first { 9000, true }, second { 9500, true };
    bool flip = false;

    SetupStoreWithAChange()
    {
        DataFolder::setupCachePath().deleteFile();
        set.loadFactoryBank (ObjectType::Setup);
        for (size_t i = 0; i < second.getSize(); ++i)
            second[i] = (char) (i % 101);
    }

    void receiveOne()
    {
        set.setupBank.store.replaceObject (4100, flip ? first : second, "Received Setup      ", 20);
        flip = ! flip;
    }
};
} // namespace

static void BM_SaveChangedSetupStore (benchmark::State& state)
{
    SetupStoreWithAChange s;
    juce::String problem;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.receiveOne();
        state.ResumeTiming();
        if (! s.set.setupCache.save (s.set.setupBank.store, problem))
            state.SkipWithError (problem.toRawUTF8());
    }
    state.counters["bytesPerSave"] = (double) DataFolder::setupCachePath().getSize();
    state.SetBytesProcessed ((int64_t) state.iterations() * DataFolder::setupCachePath().getSize());
    DataFolder::setupCachePath().deleteFile();
}
BENCHMARK (BM_SaveChangedSetupStore)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_SaveChangedSetupStoreOverAnotherInstancesWrite (benchmark::State& state)
{
    SetupStoreWithAChange mine, other;
    juce::String problem;
    for (auto _ : state)
    {
        state.PauseTiming();
        other.receiveOne();
        other.set.setupCache.save (other.set.setupBank.store, problem);
        mine.receiveOne();
        state.ResumeTiming();
        // The file changed since this instance last wrote it: read, merge, write.
        if (! mine.set.setupCache.save (mine.set.setupBank.store, problem))
            state.SkipWithError (problem.toRawUTF8());
    }
    state.counters["bytesPerSave"] = (double) DataFolder::setupCachePath().getSize();
    DataFolder::setupCachePath().deleteFile();
}
BENCHMARK (BM_SaveChangedSetupStoreOverAnotherInstancesWrite)->Unit (benchmark::kMillisecond)->UseRealTime();
