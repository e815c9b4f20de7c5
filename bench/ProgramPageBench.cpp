#include "engine/ToviraAudioProcessor.h"
#include "pages/PrgSelClass.h"
#include "pages/ProgramPageFixture.h"
#include "selectors/ProgPanel.h"
#include "widgets/StsGrid.h"

#include <benchmark/benchmark.h>

// The channel program page: a refresh for a new program (display, layout of 50 quick
// controls, their values), the panel background for a new category, and a chooser filter over
// the factory program store.

namespace
{
using namespace ProgramPageFixture;

/** Two programs of one category with 43 assigned controllers each (a full synth panel), and
    one of another category, put in front of the factory programs. */
constexpr int fullA = 8100, fullB = 8101, otherCategory = 8102;

struct PageRig
{
    PageRig()
    {
        auto records = craftedRecords();
        records.push_back ({ fullA, Gen::makeProgram (program ("Full A", 7, 0, plainControllers (43))) });
        records.push_back ({ fullB, Gen::makeProgram (program ("Full B", 7, 1, plainControllers (43, 20))) });
        records.push_back ({ otherCategory, Gen::makeProgram (program ("Pad", 6, 0, plainControllers (10))) });
        loadPrograms (processor.engine, records);
        page.openForChannel (0, 0, 0, 1028, 600);
    }

    ToviraAudioProcessor processor;
    PrgSelClass page { processor.editorBridge };
};
} // namespace

static void BM_ProgramPageRefresh (benchmark::State& state)
{
    PageRig rig;
    rig.processor.engine.selectChannelProgram (fullA, 0);
    rig.page.refreshProgram (0, fullA);
    bool flip = false;
    for (auto _ : state)
    {
        // Both programs are of one category: the background is drawn already.
        const int program = (flip = ! flip) ? fullB : fullA;
        rig.page.refreshProgram (0, program);
        benchmark::DoNotOptimize (rig.page.controlCount);
    }
    state.counters["controls"] = rig.page.controlCount;
}
BENCHMARK (BM_ProgramPageRefresh)->Unit (benchmark::kMillisecond);

static void BM_ProgramPanelBackground (benchmark::State& state)
{
    PageRig rig;
    const int before = rig.page.backgroundRenders;
    bool flip = false;
    for (auto _ : state)
    {
        rig.page.panelKind = (flip = ! flip) ? 6 : 7;
        rig.page.renderPanelBackground();
    }
    state.counters["renders"] =
        benchmark::Counter ((double) (rig.page.backgroundRenders - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_ProgramPanelBackground)->Unit (benchmark::kMillisecond);

static void BM_ProgramChooserFilter (benchmark::State& state)
{
    ToviraAudioProcessor processor; // the factory program store
    PrgSelClass page (processor.editorBridge);
    page.openForChannel (0, 0, 0, 1028, 600);
    auto& panel = *page.chooser;
    int code = 1;
    for (auto _ : state)
    {
        auto* button = panel.categoryButton (code);
        page.stsbutClicked (button, button->buttonId);
        benchmark::DoNotOptimize (panel.list->visibleCount);
        code = code % 14 + 1;
    }
}
BENCHMARK (BM_ProgramChooserFilter)->Unit (benchmark::kMillisecond);
