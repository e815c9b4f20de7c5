#include "editor/KeyBrd.h"
#include "editor/MainComp.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/EngineTypes.h"
#include "engine/ToviraAudioProcessor.h"
#include "support/MouseEvents.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The editor shell: opening the editor up to its first full paint (the first opening in the
// process decodes the skin, later ones find it decoded), one pass of the message thread over
// a burst of 1,000 parameter words and 1,000 notes from the engine, and a glissando over the
// on-screen keys, each drag step with the repaint of the keys it changed.
//
// The first-opening figure is only a first when nothing opened an editor earlier in the
// process: run this benchmark alone (--benchmark_filter=BM_EditorOpen) for it.

namespace
{
/** Builds the editor and paints it whole once, as a host's first frame does. */
std::unique_ptr<juce::AudioProcessorEditor> openAndPaint (ToviraAudioProcessor& processor, juce::Image& frame)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setVisible (true);
    if (frame.getWidth() != editor->getWidth() || frame.getHeight() != editor->getHeight())
        frame = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (frame);
    editor->paintEntireComponent (g, true);
    return editor;
}

void closeEditor (ToviraAudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

double firstOpenMs = -1.0;
} // namespace

static void BM_EditorOpenToFirstPaint (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    juce::Image frame;
    if (firstOpenMs < 0.0)
    {
        const auto start = std::chrono::steady_clock::now();
        auto editor = openAndPaint (processor, frame);
        firstOpenMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        closeEditor (processor, editor);
    }
    // Every timed opening is a second (or later) one.
    for (auto _ : state)
    {
        auto editor = openAndPaint (processor, frame);
        state.PauseTiming();
        closeEditor (processor, editor);
        state.ResumeTiming();
    }
    state.counters["first_open_ms"] = firstOpenMs;
}
BENCHMARK (BM_EditorOpenToFirstPaint)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_EditorGuiPassThousandWordsAndNotes (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& main = dynamic_cast<ToviraAudioProcessorEditor&> (*editor).getMainComp();
    auto& engine = processor.engine;
    main.drainEngineQueues();

    // The mixer is open (as after opening): the notes light its meters, the mixer rows (the
    // program rows among them) reach its strips, the controller rows are looked at and passed.
    int64_t words = 0, events = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i)
        {
            const int row = i % 2 == 0 ? (i / 2) % AutomationParamTable::firstControllerRow
                                       : AutomationParamTable::firstControllerRow + (i * 37) % 2048;
            engine.postParameterPair (row, (i * 7) % 128);
            const int channel = i % 16;
            const int note = 36 + i % 60, velocity = 1 + i % 127;
            engine.postEngineEvent (EngineEvent::make (i % 2 == 0 ? 0x90 : 0x80, channel, (note << 8) | velocity));
        }
        words += engine.pendingParameterWords().size();
        events += engine.pendingEngineEvents().size();
        state.ResumeTiming();
        main.drainEngineQueues();
    }
    state.counters["words"] = benchmark::Counter ((double) words, benchmark::Counter::kAvgIterations);
    state.counters["notes"] = benchmark::Counter ((double) events, benchmark::Counter::kAvgIterations);
    closeEditor (processor, editor);
}
BENCHMARK (BM_EditorGuiPassThousandWordsAndNotes)->Unit (benchmark::kMillisecond);

static void BM_KeyboardGlissandoDragStep (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    processor.editorSettings.keyboardOctave = 0; // 127 keys play notes 0 to 126
    processor.editorSettings.keyboardVelocity = 100;
    KeyBrd keyboard (processor.editorBridge);
    keyboard.setPanelBounds (558, 996, KeyBrd::panelHeight);
    auto& pad = keyboard.pad;
    auto& overlay = pad.overlay;

    // The repaint the key timers ask for: only the keys whose drawn state is out of date.
    juce::Image keyImage (juce::Image::ARGB, 25, 152, true);
    int64_t repainted = 0;
    const auto repaintChangedKeys = [&]
    {
        for (auto* key : pad.keys)
            if (key->isPressed() != key->drawnPressed)
            {
                juce::Graphics g (keyImage);
                key->paintEntireComponent (g, false);
                ++repainted;
            }
    };

    // Upper zone: every key, black ones included, from left to right and back to the start.
    int next = 0;
    overlay.mouseDown (mouseAt (overlay, (float) pad.keys[0]->hitX + 1.0f, 10.0f));
    repaintChangedKeys();
    for (auto _ : state)
    {
        next = (next + 1) % PianoPad::keyCount;
        overlay.mouseDrag (mouseAt (overlay, (float) pad.keys[next]->hitX + 1.0f, 10.0f));
        repaintChangedKeys();
    }
    overlay.mouseUp (mouseAt (overlay, 0.0f, 10.0f));
    state.counters["keys_repainted_per_step"] =
        benchmark::Counter ((double) repainted, benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_KeyboardGlissandoDragStep)->Unit (benchmark::kMicrosecond);
