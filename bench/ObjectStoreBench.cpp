/*
 * Measures how long the object stores take to fill, to replace one object and to index, with plain
 * memory reads and copies as the yardstick. The fill benchmarks walk the same three banks and
 * report throughput over the same byte total, so their rates compare directly. The replacement
 * benchmarks load a bank first and then keep changing that one store, so each pass starts from the
 * state the previous pass left. The cache benchmark writes its files into the data folder before
 * loading and deletes the folder at the end.
 */
#include "engine/MidiCntrState.h"
#include "files/DataFolder.h"
#include "objects/FactoryBanks.h"
#include "objects/QN6Class.h"

#include <benchmark/benchmark.h>

#include <numeric>

// Filling the object stores with the factory library at every plug-in start, measured against
// reading the same 23 MB from memory once.

namespace
{
const int bankTypes[] = { ObjectType::Program, ObjectType::Setup, ObjectType::FxChain };

// Sums the embedded sizes of the three banks. The read, copy and both fill benchmarks use it as
// their bytes per pass, so it must cover the same types as their loops.
size_t libraryBytes()
{
    size_t total = 0;
    for (int type : bankTypes)
        total += FactoryBanks::embeddedText (type).size;
    return total;
}
} // namespace

static void BM_ReadLibraryOnce (benchmark::State& state)
{
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (int type : bankTypes)
        {
            const auto text = FactoryBanks::embeddedText (type);
            const auto* words = static_cast<const uint64_t*> (text.data);
            // Whole 64-bit words are summed and a tail shorter than 8 bytes is left out: a 20-byte
            // text would give 2 words and skip 4 bytes. Unsigned overflow of the sum just wraps.
            for (size_t i = 0; i < text.size / 8; ++i)
                sum += words[i];
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) libraryBytes());
}
BENCHMARK (BM_ReadLibraryOnce)->Unit (benchmark::kMillisecond);

// Compared with the plain read, this adds allocating a new block for each bank, writing to it and
// freeing it again.
static void BM_CopyLibraryIntoFreshBlocks (benchmark::State& state)
{
    for (auto _ : state)
        for (int type : bankTypes)
        {
            const auto text = FactoryBanks::embeddedText (type);
            juce::MemoryBlock copy (text.data, text.size);
            benchmark::DoNotOptimize (copy.getData());
        }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) libraryBytes());
}
BENCHMARK (BM_CopyLibraryIntoFreshBlocks)->Unit (benchmark::kMillisecond);

static void BM_FillStoresFromEmbeddedLibrary (benchmark::State& state)
{
    // The set lives outside the loop, so from the second pass on the banks are loaded into stores
    // that were already filled.
    QN6Class set;
    for (auto _ : state)
        for (int type : bankTypes)
        {
            const auto text = FactoryBanks::embeddedText (type);
            benchmark::DoNotOptimize (set.loadBankText (type, text.data, text.size));
        }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) libraryBytes());
}
BENCHMARK (BM_FillStoresFromEmbeddedLibrary)->Unit (benchmark::kMillisecond);

static void BM_FillStoresFromCacheFiles (benchmark::State& state)
{
    {
        // The source set has its own scope, so it is destroyed once its three blobs are on disk
        // and before the measured set is built.
        QN6Class source;
        for (int type : bankTypes)
        {
            const auto text = FactoryBanks::embeddedText (type);
            source.loadBankText (type, text.data, text.size);
        }
        DataFolder::replaceFileContent (DataFolder::programCachePath(), source.programBank.store.blobCopy());
        DataFolder::replaceFileContent (DataFolder::setupCachePath(), source.setupBank.store.blobCopy());
        DataFolder::replaceFileContent (DataFolder::fxChainCachePath(), source.fxChainBank.store.blobCopy());
    }
    QN6Class set;
    for (auto _ : state)
        for (int type : bankTypes)
            set.loadFactoryBank (type);
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) libraryBytes());
    // Removes the whole data folder, not just the three cache files, so nothing written here
    // remains for a benchmark that runs later.
    DataFolder::folder().deleteRecursively();
}
BENCHMARK (BM_FillStoresFromCacheFiles)->Unit (benchmark::kMillisecond);

static void BM_ReplaceObjectInTheMiddleOfTheSetupStore (benchmark::State& state)
{
    QN6Class set;
    const auto text = FactoryBanks::embeddedText (ObjectType::Setup);
    set.loadBankText (ObjectType::Setup, text.data, text.size);
    // Alternate between a longer and a shorter object so that the tail moves every time.
    juce::MemoryBlock longer (30000, true), shorter (10000, true);
    // Padded with spaces to exactly 20 characters, matching the length passed with it; the
    // terminating zero is not counted.
    const char name[] = "Received Setup      ";
    bool flip = false;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (set.setupBank.store.replaceObject (400, flip ? longer : shorter, name, 20));
        flip = ! flip;
    }
}
BENCHMARK (BM_ReplaceObjectInTheMiddleOfTheSetupStore)->Unit (benchmark::kMicrosecond);

// All twenty engines are alive together until the vector goes out of scope at the end of the pass,
// so the time includes destroying them.
static void BM_ConstructTwentyEngines (benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<MidiCntrState>> engines;
        for (int i = 0; i < 20; ++i)
            engines.push_back (std::make_unique<MidiCntrState>());
        benchmark::DoNotOptimize (engines.back()->objectSet.programBank.store.blobSize());
    }
}
BENCHMARK (BM_ConstructTwentyEngines)->Unit (benchmark::kMillisecond)->Iterations (2);

static void BM_CategoryIndexOfTheFactoryChains (benchmark::State& state)
{
    const auto text = FactoryBanks::embeddedText (ObjectType::FxChain);
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new object is parsed for every pass while the clock is stopped, so the index is never
        // built on top of an earlier one. It is also freed with the clock stopped.
        auto fx = std::make_unique<ObjFXChainClass>();
        fx->store.parseTaggedBank (ObjectType::FxChain, text.data, text.size, 8192);
        state.ResumeTiming();
        fx->buildCategoryIndex();
        benchmark::DoNotOptimize (fx->categoryLists[0].size());
        state.PauseTiming();
        fx.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_CategoryIndexOfTheFactoryChains)->Unit (benchmark::kMillisecond);

// Received objects of 4 to 6 KB stored into the full program store: at records near its start
// (the most bytes behind them), spread across it, and near its end; and near its start once
// every record of the store holds a received object (the most received objects behind them).
// Every store changes the record's size, as objects from an instrument do.
static void BM_StoreReceivedObjectsIntoTheProgramStore (benchmark::State& state)
{
    const int where = (int) state.range (0);
    QN6Class set;
    const auto text = FactoryBanks::embeddedText (ObjectType::Program);
    set.loadBankText (ObjectType::Program, text.data, text.size);
    auto& store = set.programBank.store;

    std::vector<int> records;
    // Record numbers start at 1 and the maximum is included. Records with offset 0 or a negative
    // length are passed over, so the picks below are positions in this list, not record numbers.
    for (int r = 1; r <= QN6Class::maxRecordFor (ObjectType::Program); ++r)
        if (store.recordOffset (r) != 0 && store.objectLength (r) >= 0)
            records.push_back (r);
    const size_t count = records.size();
    const size_t span = juce::jmin<size_t> (200, count);
    std::vector<juce::MemoryBlock> bodies;
    // Sixteen sizes from 4000 to 5965 bytes. With a span of 200, a record comes round again after
    // 200 stores, when the body index has moved on by 200 % 16 = 8, so its new size differs by
    // 1048 bytes from the last one.
    for (int s = 0; s < 16; ++s)
        bodies.emplace_back ((size_t) (4000 + s * 131), true);
    const char name[] = "Received Program    ";
    // Fills every listed record before timing starts. Case 3 then uses the same picks as case 0,
    // so the two differ only in what the store already holds.
    if (where == 3)
        for (size_t r = 0; r < count; ++r)
            store.replaceObject (records[r], bodies[r % bodies.size()], name, 20);

    size_t i = 0;
    for (auto _ : state)
    {
        size_t pick = 0;
        switch (where)
        {
        case 0:
        case 3:
            // Steps of 7 within the first span records: with a span of 200 the picks run 0, 7, 14
            // up to 196, then 3, and reach all 200 before repeating.
            pick = (i * 7) % span;
            break;
        case 1:
            // 997 is prime, so this stride visits every record before repeating unless the count
            // is a multiple of 997.
            pick = (i * 997) % count;
            break;
        default:
            // Mirrors case 0 from the back: the first pick is the last record, the next is count -
            // 8. Since span never exceeds count, the unsigned subtraction cannot wrap.
            pick = count - 1 - (i * 7) % span;
            break;
        }
        benchmark::DoNotOptimize (store.replaceObject (records[pick], bodies[i % bodies.size()], name, 20));
        ++i;
    }
    state.SetItemsProcessed (state.iterations());
    state.counters["records"] = (double) count;
}
BENCHMARK (BM_StoreReceivedObjectsIntoTheProgramStore)
    ->Arg (0)
    ->Arg (1)
    ->Arg (2)
    ->Arg (3)
    ->ArgName ("start_across_end_startoffull")
    ->Unit (benchmark::kMicrosecond);
