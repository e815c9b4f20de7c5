#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/EngineTypes.h"
#include "engine/ToviraAudioProcessor.h"
#include "pages/ChMixerComp.h"
#include "pages/kontrols.h"
#include "widgets/FeelAndLook.h"

#include <benchmark/benchmark.h>

// The MIXER and CONTROLS pages: building the mixer (176 controls and its picture),
// refreshing its 16 strips, routing a burst of parameter words to it, and a full repaint of
// each page at the default editor size.

static void BM_MixerBuild (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    // The editor holds the process's skin painter while its pages come and go, so a page
    // built again finds the panel pictures decoded.
    SharedSkin skin;
    for (auto _ : state)
    {
        ChMixerComp page (&processor.editorBridge);
        benchmark::DoNotOptimize (page.strips.size());
    }
}
BENCHMARK (BM_MixerBuild)->Unit (benchmark::kMillisecond);

static void BM_MixerRefreshAllStrips (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    ChMixerComp page (&processor.editorBridge);
    page.layoutStrips (16, 64, 996, 646);
    for (auto _ : state)
        page.refreshAllStrips();
}
BENCHMARK (BM_MixerRefreshAllStrips)->Unit (benchmark::kMillisecond);

static void BM_MixerRouteThousandWords (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& main = dynamic_cast<ToviraAudioProcessorEditor&> (*editor).getMainComp();
    EngineNews news;
    for (int i = 0; i < 1000; ++i)
    {
        // Every mixer row of every channel, the program rows among them.
        const int row = i % 256;
        news.rows.add ({ row, (i * 7) % 64 });
    }
    for (auto _ : state)
        main.mixerEngineUpdate (news);
    processor.editorBeingDeleted (editor.get());
}
BENCHMARK (BM_MixerRouteThousandWords)->Unit (benchmark::kMillisecond);

template <typename Page> static void paintWhole (benchmark::State& state, Page& page)
{
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, true);
    }
}

static void BM_MixerFullRepaint (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    ChMixerComp page (&processor.editorBridge);
    page.layoutStrips (16, 64, 996, 646);
    page.setVisible (true);
    page.refreshAllStrips();
    paintWhole (state, page);
}
BENCHMARK (BM_MixerFullRepaint)->Unit (benchmark::kMillisecond);

static void BM_ControlsFullRepaint (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    kontrols page (&processor.editorBridge);
    page.layoutControls (16, 64, 996, 646);
    page.setVisible (true);
    page.refreshAllChannels();
    paintWhole (state, page);
}
BENCHMARK (BM_ControlsFullRepaint)->Unit (benchmark::kMillisecond);

// The same page with everything drawn again each time: its first paint after a resize, or a
// repaint with every control changed.
static void BM_ControlsRedrawAll (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    kontrols page (&processor.editorBridge);
    page.layoutControls (16, 64, (int) state.range (0), (int) state.range (1));
    page.setVisible (true);
    page.refreshAllChannels();
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    for (auto _ : state)
    {
        page.content().repaint();
        juce::Graphics g (image);
        page.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_ControlsRedrawAll)->Args ({ 996, 646 })->Args ({ 996, 900 })->Unit (benchmark::kMillisecond);
