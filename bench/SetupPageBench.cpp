#include "engine/ToviraAudioProcessor.h"
#include "selectors/SetupPageFixture.h"
#include "selectors/StpSelClass.h"
#include "selectors/ZonesArray.h"
#include "widgets/StsGrid.h"

#include <benchmark/benchmark.h>

// The setup page: showing a chosen setup (loading it into the multi under the engine lock,
// its zone layout, the sixteen rows of the zone view), and painting the zone view.

namespace
{
using namespace SetupPageFixture;

struct SetupPageRig
{
    SetupPageRig()
    {
        loadCraftedSetups (processor.engine);
        page.list->tag = SetupPageRules::pageCode;
        page.openSelector (16, 64, 996, 646);
    }

    ToviraAudioProcessor processor;
    StpSelClass page { processor.editorBridge };
};
} // namespace

static void BM_SetupPageShowSetup (benchmark::State& state)
{
    SetupPageRig rig;
    auto& engine = rig.processor.engine;
    auto& bridge = rig.processor.editorBridge;
    bool flip = false;
    for (auto _ : state)
    {
        // Sixteen zones, then four: every row changes each time.
        const int setup = (flip = ! flip) ? sixteenZoneSetup : mixedSetup;
        const auto view = SetupPageRules::selectSetup (bridge, setup, false, true);
        rig.page.showSetup (*view);
        engine.discardQueues();
        benchmark::DoNotOptimize (rig.page.zones->zoneCount);
    }
}
BENCHMARK (BM_SetupPageShowSetup)->Unit (benchmark::kMillisecond);

static void BM_SetupZoneViewPaint (benchmark::State& state)
{
    SetupPageRig rig;
    const auto view = SetupPageRules::selectSetup (rig.processor.editorBridge, sixteenZoneSetup, false, true);
    rig.page.showSetup (*view);
    auto& zones = *rig.page.zones;
    juce::Image image (juce::Image::ARGB, zones.getWidth(), zones.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        zones.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_SetupZoneViewPaint)->Unit (benchmark::kMillisecond);
