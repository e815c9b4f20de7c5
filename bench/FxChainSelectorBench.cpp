#include "engine/ToviraAudioProcessor.h"
#include "objects/ObjFXChainClass.h"
#include "selectors/FxcSelClass.h"
#include "widgets/StsGrid.h"

#include <benchmark/benchmark.h>

// The FX-chain selector over the factory FX chains: opening it as the editor does (a new
// selector, a new list filtered to every chain, the slot's chain highlighted, laid out), the
// list of one effect keyword once the index exists, and building that index the first time.

namespace
{
struct SelectorRig
{
    ToviraAudioProcessor processor;
    MidiCntrState& engine = processor.engine;

    std::unique_ptr<FxcSelClass> open (int chain)
    {
        auto selector = std::make_unique<FxcSelClass> (processor.editorBridge);
        selector->slotKind = FxcSelClass::slotInsert;
        selector->setList (FxcSelClass::makeChainList (processor.editorBridge, FxcSelClass::slotInsert, 0));
        selector->list->setFilter (GridNonEmpty, 0);
        selector->list->selectObject (chain, false);
        selector->list->events.clearQuick();
        selector->openForSlot (0, FxcSelClass::slotInsert, 16, 64, 1028, 646, chain);
        return selector;
    }
};
} // namespace

static void BM_FxChainSelectorOpen (benchmark::State& state)
{
    SelectorRig rig;
    for (auto _ : state)
    {
        auto selector = rig.open (39);
        benchmark::DoNotOptimize (selector->list->visibleCount);
    }
    state.counters["chains"] = rig.open (39)->list->visibleCount;
}
BENCHMARK (BM_FxChainSelectorOpen)->Unit (benchmark::kMillisecond);

static void BM_FxChainKeywordList (benchmark::State& state)
{
    SelectorRig rig;
    auto selector = rig.open (39);
    rig.engine.objectSet.fxChainBank.buildCategoryIndex();
    auto* reverb = selector->categoryButton (101);
    auto* delay = selector->categoryButton (108);
    bool flip = false;
    for (auto _ : state)
    {
        auto* button = (flip = ! flip) ? reverb : delay;
        selector->stsbutClicked (button, button->buttonId);
        benchmark::DoNotOptimize (selector->list->visibleCount);
    }
    state.counters["reverbs"] = rig.engine.objectSet.fxChainBank.categoryLists[ObjFXChainClass::Reverb].size();
}
BENCHMARK (BM_FxChainKeywordList)->Unit (benchmark::kMicrosecond);

static void BM_FxChainCategoryIndexBuild (benchmark::State& state)
{
    SelectorRig rig;
    auto& chains = rig.engine.objectSet.fxChainBank;
    for (auto _ : state)
    {
        chains.indexBuilt = false;
        chains.buildCategoryIndex();
        benchmark::DoNotOptimize (chains.categoryLists[0].size());
    }
}
BENCHMARK (BM_FxChainCategoryIndexBuild)->Unit (benchmark::kMillisecond);
