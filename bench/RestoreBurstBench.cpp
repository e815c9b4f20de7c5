// A host applying presets as state restores, one every millisecond for a minute of the
// instrument's clock (held, moved by the benchmark; the output served as the clock moves):
// two sessions that differ in arrangement and in the levels and controllers set over it, by
// turns, ending on the second. Reported: the most the output's queue owed in bytes (the
// queue's bound is 256 KB or 65,536 messages), the process's resident memory
// before and after, the real time the restores took, and the time of the removal after them.

#include "support/HeadlessProcessor.h"
#include "support/ScrolledPresets.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>

namespace
{
using Rows = AutomationParamTable;

double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0.0;
}

juce::MemoryBlock sessionOver (ToviraAudioProcessor& processor, int arrangement, int shift)
{
    processor.setCurrentProgram (arrangement);
    for (int ch = 0; ch < 16; ++ch)
    {
        const auto set = [&] (int row, int value)
        { processor.getParameters()[row]->setValue (processor.hostParameters->normalised (row, value)); };
        set (Rows::mixerRow (ch, Rows::MixerLevel), -3 - ch - shift);
        for (int cc : { 71, 74 })
            set (Rows::controllerRow (ch, cc), (cc * 3 + ch + shift) % 128);
    }
    juce::MemoryBlock image;
    processor.getStateInformation (image);
    return image;
}
} // namespace

static void BM_SessionRestoresEveryMillisecondForAMinute (benchmark::State& state)
{
    const int restores = (int) state.range (0) * 1000;
    double mostBytes = 0.0, rssBefore = 0.0, rssAfter = 0.0, restoreMs = 0.0, removalMs = 0.0;
    for (auto _ : state)
    {
        HeadlessProcessor plugin;
        auto& processor = *plugin.processor;
        auto& devices = plugin.instrument.devices();
        processor.engine.programChangeAutomation = true;
        const auto first = sessionOver (processor, 3, 0), second = sessionOver (processor, 8, 20);
        plugin.pumpMessages (20);
        rssBefore = residentMegabytes();

        auto& ports = *processor.engine.ports;
        const double start = juce::Time::getMillisecondCounterHiRes();
        for (int n = 0; n < restores; ++n)
        {
            const auto& session = (restores - 1 - n) % 2 == 0 ? second : first;
            processor.setStateInformation (session.getData(), (int) session.getSize());
            devices.advanceClock (1.0);
            if (ports.isFlushScheduled() && ports.flushDueMs() <= ports.now())
                ports.flushPendingPrograms();
            ports.pumpSends();
            mostBytes = juce::jmax (mostBytes, ports.bytesOwed (ports.nowHiRes()));
            if (n % 100 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        }
        restoreMs = juce::Time::getMillisecondCounterHiRes() - start;
        rssAfter = residentMegabytes();
        // The instrument catches up: 100 ms for the flush, then the cable's time for what waits.
        for (int step = 0; step < 2000 && (ports.isFlushScheduled() || ports.blocksWaiting() > 0); ++step)
        {
            devices.advanceClock (5.0);
            if (ports.isFlushScheduled() && ports.flushDueMs() <= ports.now())
                ports.flushPendingPrograms();
            ports.pumpSends();
        }

        const double removal = juce::Time::getMillisecondCounterHiRes();
        plugin.processor.reset();
        removalMs = juce::Time::getMillisecondCounterHiRes() - removal;
    }
    state.counters["most_owed_bytes"] = mostBytes;
    state.counters["rss_before_mb"] = rssBefore;
    state.counters["rss_after_mb"] = rssAfter;
    state.counters["restores_real_ms"] = restoreMs;
    state.counters["removal_ms"] = removalMs;
}
BENCHMARK (BM_SessionRestoresEveryMillisecondForAMinute)->Arg (60)->Unit (benchmark::kSecond)->Iterations (1);

// Presets scrolled while the host plays: a session restored every 30-40 ms (a held arrow key in a
// host's preset list) for 3 s, or every 1-20 ms for 10 s, while the host's blocks (10 ms each)
// play a note on channel 16 every 100 ms, on the instrument's held clock. Six sessions in turn,
// ending on the last; they differ (range 1) in their programs and controllers 71 and 74, in the
// (N)RPN rows of every channel (the data entries by pairs of sessions), or in every controller
// row of every channel but the steps (channel-mode controllers, RPN and NRPN numbers, data entry
// among them; the pedals and switches pressed). Reported: the notes' lateness (most, ms of the
// instrument's clock from the block that played one to its arrival), how long after the last
// restore the instrument got the last of the sessions' messages (on the last session), the most
// the output's queue owed in bytes (the bound is 256 KB or 65,536 messages), the process's
// resident memory at the end of the burst, and the real time of the track's removal: right after
// the last restore (removed_at_once 1: the notes still waiting then are cut, and the figures of
// lateness are of those that came), or once the instrument caught up (0).
static void BM_PresetsScrolledWhileNotesPlay (benchmark::State& state)
{
    const bool everyMillisecond = state.range (0) == 1;
    const int kind = (int) state.range (1);
    const bool removedAtOnce = state.range (2) == 1;
    double rss = 0.0, removalMs = 0.0;
    ScrolledPresets::Run run;
    ScrolledPresets::Figures figures;
    for (auto _ : state)
    {
        HeadlessProcessor plugin;
        run = ScrolledPresets::scroll (plugin, kind, everyMillisecond, ! removedAtOnce);
        rss = residentMegabytes();
        const double removal = juce::Time::getMillisecondCounterHiRes();
        plugin.processor.reset();
        removalMs = juce::Time::getMillisecondCounterHiRes() - removal;
        // What reached the instrument, the removal's close among it.
        figures = ScrolledPresets::figuresOf (run, plugin.instrument.received());
    }
    state.counters["restores"] = run.restores;
    state.counters["note_late_max_ms"] = figures.mostLateMs;
    state.counters["notes_lost"] = figures.notesLost;
    state.counters["last_restore_to_instrument_ms"] = figures.lastRestoreToInstrumentMs;
    state.counters["most_owed_bytes"] = run.mostOwedBytes;
    state.counters["rss_mb"] = rss;
    state.counters["removal_ms"] = removalMs;
}
BENCHMARK (BM_PresetsScrolledWhileNotesPlay)
    ->ArgNames ({ "every_1_20ms", "kind", "removed_at_once" })
    ->ArgsProduct ({ { 0, 1 },
                     { ScrolledPresets::programs, ScrolledPresets::nrpnRows, ScrolledPresets::everyRow },
                     { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
