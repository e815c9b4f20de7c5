/*
 * Times the editor's drawing against one store of factory programs, parsed on first use and shared
 * by the list and menu benchmarks. The two whole-editor benchmarks run the same paintEditorSized()
 * and differ in what they do to JUCE's image cache beforehand. The others isolate one part each: a
 * panel, filtering the list, painting the list, and the program menu. The menu benchmark also
 * drives the JUCE message loop itself, because its window appears asynchronously. Setup is kept
 * outside the timed loops or under paused timing, except where building the widgets is part of the
 * cost being measured.
 */
#include "objects/FactoryBanks.h"
#include "objects/ObjectStore.h"
#include "objects/QN6Class.h"
#include "parameters/ObjectNameSource.h"
#include "parameters/ValueChoiceMenu.h"
#include "widgets/FeelAndLook.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsCont.h"
#include "widgets/StsGrid.h"
#include "widgets/ValueMenuPresenter.h"

#include <benchmark/benchmark.h>

// The editor's drawing costs: a whole editor's pictures painted with nothing decoded yet and
// again with everything decoded, the brushed-metal panels, the object list over the factory
// programs, and the value menu of every program name up to its window.

namespace
{
const ObjectStore& factoryPrograms()
{
    // The lambda runs once, on the first call, and the static then owns the store until the
    // process exits, so grids may keep the address they are given.
    static const auto store = []
    {
        auto s = std::make_unique<ObjectStore>();
        const auto text = FactoryBanks::embeddedText (ObjectType::Program);
        s->parseTaggedBank (ObjectType::Program, text.data, text.size, QN6Class::maxRecordFor (ObjectType::Program));
        return s;
    }();
    return *store;
}

/** One editor's worth of skin: the top bar, the mixer panel, an object list, an LCD and a row
    of knobs and faders, painted into one 1028 x 768 picture. */
void paintEditorSized (juce::Graphics& g)
{
    // Painter, grid, LCD and knobs are built anew on each call, so their construction and the
    // grid's filtering count towards the time of every pass.
    FeelAndLook look;
    look.drawBackground (g, 1028, 64, juce::Colours::black);
    {
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin (16, 64);
        look.drawBackground (g, 984, 678, juce::Colour (0x44000000));
    }
    StsGrid grid (&factoryPrograms());
    grid.setColumnWidths ({ 50, 180, 0, 0 });
    grid.setBounds (0, 0, 278, 360);
    grid.setFilter (GridNonEmpty, 0);
    LCD_Comp lcd (0, 240, 140);
    lcd.setContent (12, 4, 2, "Organ", "ORGAN", "Ch. 1", "Tonewheel");
    {
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin (40, 100);
        grid.paintEntireComponent (g, false);
        // Origins add up within one saved state: (40, 100) then (320, 0) puts the LCD at (360,
        // 100).
        g.setOrigin (320, 0);
        lcd.paintEntireComponent (g, false);
    }
    for (int i = 0; i < 8; ++i)
    {
        StsCont knob;
        knob.configure (i, "KNOB", 0, 0, 60, 80, 0, 127, i % 2 == 0 ? StyleKnob : StyleFader);
        knob.setValue (i * 16, juce::String (i * 16));
        juce::Graphics::ScopedSaveState s (g);
        // Two rows of four: i = 5 lands at (660, 500). The state saved in each pass undoes the
        // shift, or the offsets would accumulate.
        g.setOrigin (600 + 60 * (i % 4), 300 + 200 * (i / 4));
        knob.paintEntireComponent (g, false);
    }
}
} // namespace

static void BM_EditorPaintColdImageCache (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 1028, 768, true);
    // Parses the bank now, so that the first timed pass does not pay for it.
    factoryPrograms();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Drops only images that nothing else still references; the widgets of the previous pass
        // are already gone by now.
        juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();
        juce::Graphics g (target);
        paintEditorSized (g);
    }
}
BENCHMARK (BM_EditorPaintColdImageCache)->Unit (benchmark::kMillisecond);

static void BM_EditorPaintWarmImageCache (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 1028, 768, true);
    factoryPrograms();
    // An hour, so that no picture expires between passes. The setting is process-wide and stays in
    // force for the benchmarks that run afterwards.
    juce::ImageCache::setCacheTimeout (60 * 60 * 1000);
    {
        // An untimed pass that fills the cache before measuring starts.
        juce::Graphics g (target);
        paintEditorSized (g);
    }
    for (auto _ : state)
    {
        juce::Graphics g (target);
        paintEditorSized (g);
    }
}
BENCHMARK (BM_EditorPaintWarmImageCache)->Unit (benchmark::kMillisecond);

/** A panel composed anew (a fresh painter each time) or drawn from the painter's kept copy. */
static void BM_DrawBackground (benchmark::State& state)
{
    const int w = (int) state.range (0), h = (int) state.range (1);
    const bool kept = state.range (2) != 0;
    juce::Image target (juce::Image::ARGB, w, h, true);
    FeelAndLook look;
    for (auto _ : state)
    {
        juce::Graphics g (target);
        // The kept painter has drawn nothing before the loop, so its first pass still composes the
        // panel.
        if (kept)
            look.drawBackground (g, w, h, juce::Colours::black);
        else
        {
            FeelAndLook fresh;
            fresh.drawBackground (g, w, h, juce::Colours::black);
        }
    }
}
BENCHMARK (BM_DrawBackground)
    ->Args ({ 1028, 64, 0 })
    ->Args ({ 1028, 64, 1 })
    ->Args ({ 984, 678, 0 })
    ->Args ({ 984, 678, 1 })
    ->Unit (benchmark::kMicrosecond);

static void BM_ObjectListFilterFactoryPrograms (benchmark::State& state)
{
    StsGrid grid (&factoryPrograms());
    grid.setColumnWidths ({ 50, 180, 0, 0 });
    const int mode = (int) state.range (0), argument = (int) state.range (1);
    for (auto _ : state)
    {
        grid.setFilter (mode, argument);
        benchmark::DoNotOptimize (grid.visibleCount);
    }
    state.counters["listed"] = grid.visibleCount;
}
BENCHMARK (BM_ObjectListFilterFactoryPrograms)
    ->Args ({ GridAll, 0 })
    ->Args ({ GridNonEmpty, 0 })
    ->Args ({ GridBank, 0 })
    ->Args ({ GridCategory, 1 })
    ->Unit (benchmark::kMillisecond);

static void BM_ObjectListPaintFifteenRows (benchmark::State& state)
{
    StsGrid grid (&factoryPrograms());
    grid.setColumnWidths ({ 50, 180, 0, 0 });
    grid.setBounds (0, 0, 278, 15 * 34);
    grid.setFilter (GridNonEmpty, 0);
    grid.selectObject (5, false);
    juce::Image target (juce::Image::ARGB, 278, 15 * 34, true);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        grid.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_ObjectListPaintFifteenRows)->Unit (benchmark::kMillisecond);

/** The value menu of every program number with its name, built and shown until its window
    is on the screen. */
static void BM_ProgramValueMenuUntilShown (benchmark::State& state)
{
    struct ProgramNames : ObjectNameSource
    {
        juce::String objectName (ObjectList, int record) const override
        {
            return factoryPrograms().objectName (record);
        }
    } names;
    const auto look = createPopupMenuLook();
    auto& desktop = juce::Desktop::getInstance();
    // The menu's window is recognised by the desktop holding more components than this.
    const int windowsBefore = desktop.getNumComponents();
    bool shown = true;
    for (auto _ : state)
    {
        const auto model = buildValueMenu (names, 2100, 1, 8191);
        auto menu = toPopupMenu (model);
        menu.setLookAndFeel (look.get());
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 100, 100, 10, 10 }));
        const auto start = juce::Time::getMillisecondCounter();
        while (desktop.getNumComponents() <= windowsBefore && juce::Time::getMillisecondCounter() - start < 20000)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        // One pass that times out leaves this false for good, so the counter reads 1 only if every
        // pass saw its window.
        shown = shown && desktop.getNumComponents() > windowsBefore;
        state.PauseTiming();
        juce::PopupMenu::dismissAllActiveMenus();
        // Closing is asynchronous too. A window left over would end the next pass's wait at once.
        // Both waits share the 20 s counted from start.
        while (desktop.getNumComponents() > windowsBefore && juce::Time::getMillisecondCounter() - start < 20000)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        state.ResumeTiming();
    }
    state.counters["items"] = 8191;
    state.counters["shown"] = shown ? 1 : 0;
}
BENCHMARK (BM_ProgramValueMenuUntilShown)->Unit (benchmark::kMillisecond)->Iterations (3);
