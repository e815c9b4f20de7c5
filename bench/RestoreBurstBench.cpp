// A host applying presets as state restores, one every millisecond for a minute of the
// instrument's clock (held, moved by the benchmark; the output served as the clock moves):
// two sessions that differ in arrangement and in the levels and controllers set over it, by
// turns, ending on the second. Reported: the most the output's queue owed in bytes (the
// queue's bound is 256 KB or 65,536 messages), the process's resident memory
// before and after, the real time the restores took, and the time of the removal after them.

#include "support/HeadlessProcessor.h"

#include <benchmark/benchmark.h>

#include <fstream>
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
