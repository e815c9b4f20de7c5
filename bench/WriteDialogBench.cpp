#include "engine/ToviraAudioProcessor.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectType.h"
#include "pages/VinfoPclass.h"
#include "pages/WriteRules.h"
#include "pages/WriteSnd.h"
#include "pages/vptGrid.h"
#include "support/HeadlessProcessor.h"
#include "support/SimulatedT4816Objects.h"
#include "widgets/LCD_Comp.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The parameter table and the write dialog: painting a page of the table (15 rows of 7
// cells), opening the popup over the page, placing the write dialog (which scans the user
// positions 4096-8191 for a free one), and a name write with the read-back of a 5 KB program
// against the simulated instrument, next to the time its bytes need on a MIDI cable.

namespace
{
/** Factory program 1 (41 table entries) on channel 0, as the engine holds it once received. */
void putFactoryProgramOnChannel (MidiCntrState& engine)
{
    const auto bytes = engine.objectSet.programBank.store.readableBytes (1);
    {
        const juce::ScopedLock sl (engine.lock);
        engine.objectSet.channelPrograms[0]->programBytes = bytes;
    }
    engine.readProgramStructure (0, 0, 0, 0);
}

void fillUserPrograms (ObjectStore& store)
{
    const auto object = store.readableBytes (1);
    const juce::MemoryBlock body (static_cast<const char*> (object.getData()) + 20, object.getSize() - 20);
    for (int n = WriteRules::firstUserNumber; n <= WriteRules::lastUserNumber; ++n)
        store.replaceObject (n, body, object.getData(), 20);
}

// The page area of a 1028 x 684 editor.
const juce::Rectangle<int> pageArea { 16, 64, 996, 600 };
} // namespace

static void BM_ParameterTablePaint (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    putFactoryProgramOnChannel (processor.engine);
    vptGrid grid (&processor.editorBridge);
    grid.setBounds (84, 56, 810, 540);
    grid.setChannel (0);
    juce::Image canvas (juce::Image::ARGB, 810, 540, true);
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        grid.paintEntireComponent (g, false);
    }
    state.counters["entries"] = grid.entryCount();
    state.counters["rows_shown"] = grid.visibleRows();
}
BENCHMARK (BM_ParameterTablePaint)->Unit (benchmark::kMillisecond);

static void BM_ParameterTablePopupOpen (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    putFactoryProgramOnChannel (processor.engine);
    VinfoPclass popup (&processor.editorBridge);
    popup.setBounds (pageArea);
    juce::Image canvas (juce::Image::ARGB, pageArea.getWidth(), pageArea.getHeight(), true);
    {
        // The panel background is drawn once and kept.
        juce::Graphics g (canvas);
        popup.paintEntireComponent (g, false);
    }
    for (auto _ : state)
    {
        popup.showChannel (0);
        juce::Graphics g (canvas);
        popup.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_ParameterTablePopupOpen)->Unit (benchmark::kMillisecond);

static void BM_WriteDialogPlace (benchmark::State& state)
{
    // Every user position taken: the proposal scans all 4096 of them.
    ToviraAudioProcessor processor;
    fillUserPrograms (processor.engine.objectSet.programBank.store);
    WriteSnd dialog (&processor.editorBridge, WriteRules::programKind, 0, 1);
    for (auto _ : state)
    {
        dialog.place (pageArea, WriteRules::writeNameMode);
        benchmark::DoNotOptimize (dialog.shownNumber());
    }
    state.counters["proposal"] = dialog.shownNumber();
}
BENCHMARK (BM_WriteDialogPlace)->Unit (benchmark::kMillisecond);

static void BM_WriteDialogFreePositionScan (benchmark::State& state)
{
    ToviraAudioProcessor processor;
    auto& store = processor.engine.objectSet.programBank.store;
    fillUserPrograms (store);
    for (auto _ : state)
        benchmark::DoNotOptimize (WriteRules::firstFreePosition (store));
}
BENCHMARK (BM_WriteDialogFreePositionScan)->Unit (benchmark::kMillisecond);

static void BM_WriteDialogNameAndReadBack (benchmark::State& state)
{
    // WRITE of a program name, then the read-back of the 5 KB program the instrument stored,
    // answered at once by the simulated instrument: the plug-in's own time. The 200 ms pause
    // before the request is the dialog's and is left out; the wire time is what the same
    // bytes need at 31,250 baud (3125 bytes per second).
    constexpr int objectSize = 5000;
    constexpr double bytesPerMs = 3.125;
    HeadlessProcessor plugin;
    auto& engine = plugin.engine();
    auto simulated = std::make_unique<SimulatedT4816Objects> (plugin.instrument);
    {
        auto& objects = *simulated;
        juce::MemoryBlock body ((size_t) objectSize);
        for (int i = 0; i < objectSize; ++i)
            static_cast<juce::uint8*> (body.getData())[i] = (juce::uint8) (i * 29);
        objects.put (ObjectType::Program, 4096, "Bench Write", body);
        plugin.instrument.deliverReplies();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        double wall = 0.0, wire = 0.0;
        int words = 0;
        for (auto _ : state)
        {
            WriteSnd dialog (&plugin.processor->editorBridge, WriteRules::programKind, 0, 1);
            dialog.place (pageArea, WriteRules::writeNameMode);
            dialog.display->setNumber (4096);
            plugin.instrument.clearReceived();
            const auto repliedBefore = objects.replyBytes();

            const auto start = std::chrono::steady_clock::now();
            dialog.stsbutClicked (dialog.button (WriteRules::WriteButton), WriteRules::WriteButton);
            dialog.timerCallback();
            while (engine.objectSet.fifo.isActive() || dialog.events.isEmpty())
            {
                plugin.instrument.deliverReplies();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                if (std::chrono::steady_clock::now() - start > std::chrono::seconds (10))
                    break;
            }
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime (seconds);
            wall += seconds;
            words += dialog.events.size();

            size_t sent = 0;
            for (const auto& m : plugin.instrument.receivedBytes())
                sent += m.size();
            wire += (double) (sent + objects.replyBytes() - repliedBefore) / bytesPerMs / 1000.0;
        }
        const double n = (double) state.iterations();
        state.counters["wall_ms"] = wall / n * 1000.0;
        state.counters["wire_ms"] = wire / n * 1000.0;
        state.counters["done_words"] = words / n;
        state.counters["stored"] = engine.objectSet.programBank.store.objectLength (4096);
    }
    plugin.processor.reset(); // before the object memory the instrument answers from
    simulated.reset();
}
BENCHMARK (BM_WriteDialogNameAndReadBack)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (20);
