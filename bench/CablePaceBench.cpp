// A user's session reopened by the host in a new instance whose ports are open: the
// arrangement and the user's edits on top of it reach the instrument at a MIDI cable's pace.
// Reported: the bytes in the fullest 100 ms at the instrument (a cable carries 312.5, so at
// most 312 plus the message under way), and the time from the restore to the last byte on
// the cable against the cable's own time for the same bytes (the goal: at most 1.05 times).

#include "support/CableWindows.h"
#include "support/HeadlessProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using Rows = AutomationParamTable;
constexpr double msPerByte = 1000.0 / CablePacer::cableBytesPerSecond;

void setFromHost (ToviraAudioProcessor& processor, int row, int value)
{
    processor.getParameters()[row]->setValue (processor.hostParameters->normalised (row, value));
}

bool settled (ToviraAudioProcessor& processor)
{
    return ! processor.isSessionRestorePending() && ! processor.hostParameters->hasPendingSends() &&
           ! processor.engine.ports->isFlushScheduled();
}

void pumpUntilSettled (ToviraAudioProcessor& processor)
{
    const double deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    while (! settled (processor) && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** Arrangement "Hip Hop" with the mixer of every channel set by hand and four controllers
    moved on each: about 1.5 KB for the instrument. */
juce::MemoryBlock userSession()
{
    HeadlessProcessor first;
    auto& processor = *first.processor;
    processor.engine.programChangeAutomation = true;
    first.instrument.devices().useRealClock();
    processor.setCurrentProgram (1);
    for (int ch = 0; ch < 16; ++ch)
    {
        setFromHost (processor, Rows::mixerRow (ch, Rows::MixerLevel), -3 - ch);
        setFromHost (processor, Rows::mixerRow (ch, Rows::MixerPan), (ch * 9) % 129 - 64);
        setFromHost (processor, Rows::mixerRow (ch, Rows::MixerAux1Level), 10 + ch);
        for (int cc : { 71, 72, 73, 74 })
            setFromHost (processor, Rows::controllerRow (ch, cc), (cc * 3 + ch) % 128);
    }
    pumpUntilSettled (processor);
    juce::MemoryBlock image;
    processor.getStateInformation (image);
    return image;
}
} // namespace

static void BM_SessionRestoreAtTheCablesPace (benchmark::State& state)
{
    const auto image = userSession();
    double bytes = 0.0, sendMs = 0.0, cableMs = 0.0, fullest = 0.0, excess = -1.0e9;
    for (auto _ : state)
    {
        HeadlessProcessor plugin;
        auto& processor = *plugin.processor;
        processor.engine.programChangeAutomation = true;
        plugin.instrument.devices().useRealClock();
        plugin.pumpMessages (20);
        plugin.instrument.clearReceived();

        const double start = juce::Time::getMillisecondCounterHiRes();
        processor.setStateInformation (image.getData(), (int) image.getSize());
        pumpUntilSettled (processor);

        const auto cable = CableWindows::inCableOrder (plugin.instrument.received());
        if (cable.empty())
        {
            state.SkipWithError ("nothing reached the instrument");
            break;
        }
        const double total = (double) CableWindows::totalBytes (cable);
        const double done = cable.back().dueMs + (double) cable.back().bytes.size() * msPerByte;
        // Wait for the cable as a user would, so the next instance starts on a quiet one.
        while (juce::Time::getMillisecondCounterHiRes() < done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        state.SetIterationTime ((done - start) / 1000.0);
        bytes += total;
        sendMs += done - start;
        cableMs += total * msPerByte;
        fullest = juce::jmax (fullest, (double) CableWindows::fullestWindow (cable));
        excess = juce::jmax (excess, (double) CableWindows::worstWindowExcess (cable));
    }
    const double n = juce::jmax (1.0, (double) state.iterations());
    state.counters["bytes"] = bytes / n;
    state.counters["send_ms"] = sendMs / n;
    state.counters["cable_ms"] = cableMs / n;
    state.counters["send_vs_cable"] = cableMs > 0.0 ? sendMs / cableMs : 0.0;
    state.counters["fullest_100ms_bytes"] = fullest;
    state.counters["worst_excess_over_312"] = excess;
}
BENCHMARK (BM_SessionRestoreAtTheCablesPace)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
