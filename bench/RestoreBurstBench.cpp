// A host applying presets as state restores, one every millisecond for a minute of the
// instrument's clock (held, moved by the benchmark; the output served as the clock moves):
// two sessions that differ in arrangement and in the levels and controllers set over it, by
// turns, ending on the second. Reported: the most the output's queue owed in bytes (the
// queue's bound is 256 KB or 65,536 messages), the process's resident memory
// before and after, the real time the restores took, and the time of the removal after them.

#include "support/HeadlessProcessor.h"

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
namespace
{
enum BrowseKind
{
    browsePrograms,
    browseNrpnRows,
    browseEveryRow
};

juce::MemoryBlock browsedSession (ToviraAudioProcessor& processor, int kind, int k)
{
    const auto set = [&] (int row, int value)
    { processor.getParameters()[row]->setValue (processor.hostParameters->normalised (row, value)); };
    set (Rows::controllerRow (0, 74), 20 + k * 13);
    const int pair = k / 2;
    if (kind == browsePrograms)
    {
        processor.setCurrentProgram (3 + k);
        for (int ch = 0; ch < 16; ++ch)
        {
            set (Rows::programNumberRow (ch), (10 + k * 7 + ch) % 100);
            set (Rows::controllerRow (ch, 71), (k * 11 + ch) % 128);
        }
    }
    else if (kind == browseNrpnRows)
        for (int ch = 0; ch < 16; ++ch)
        {
            const bool rpn = ch >= 12;
            set (Rows::controllerRow (ch, rpn ? 101 : 99), rpn ? 0 : 1);
            set (Rows::controllerRow (ch, rpn ? 100 : 98), rpn ? ch - 12 : 8 + ch);
            set (Rows::controllerRow (ch, 6), (10 + pair * 23 + ch) % 128);
            set (Rows::controllerRow (ch, 38), (pair * 9 + ch * 3) % 128);
        }
    else
        for (int ch = 0; ch < 16; ++ch)
        {
            for (int cc : { 99, 98 })
                set (Rows::controllerRow (ch, cc), (cc + ch) % 16);
            for (int cc = 0; cc < 128; ++cc)
            {
                if (cc == 96 || cc == 97 || (cc >= 98 && cc <= 101))
                    continue;
                int value = cc == 6 || cc == 38 ? (cc + pair * 17 + ch) % 128 : (cc * 7 + k * 13 + ch * 5) % 128;
                if (cc >= 64 && cc <= 69)
                    value = 64 + value % 64;
                set (Rows::controllerRow (ch, cc), value);
            }
        }
    juce::MemoryBlock image;
    processor.getStateInformation (image);
    return image;
}
} // namespace

static void BM_PresetsScrolledWhileNotesPlay (benchmark::State& state)
{
    const bool everyMillisecond = state.range (0) == 1;
    const int kind = (int) state.range (1);
    const bool removedAtOnce = state.range (2) == 1;
    const double burstMs = everyMillisecond ? 10000.0 : 3000.0;
    double mostBytes = 0.0, rss = 0.0, removalMs = 0.0, mostLate = 0.0, onLastMs = 0.0, notesLost = 0.0;
    double restores = 0.0;
    for (auto _ : state)
    {
        HeadlessProcessor plugin;
        auto& processor = *plugin.processor;
        auto& devices = plugin.instrument.devices();
        processor.engine.programChangeAutomation = true;
        // The output as a system port: the queue paces what it is handed onto the cable.
        devices.playOutputsInTime (true);
        processor.engine.openMidiPort (false, processor.engine.ports->selectedOutput.load());
        std::vector<juce::MemoryBlock> sessions;
        for (int k = 0; k < 6; ++k)
            sessions.push_back (browsedSession (processor, kind, k));
        processor.setRateAndBufferSizeDetails (48000.0, 480);
        processor.prepareToPlay (48000.0, 480);
        plugin.pumpMessages (20);
        auto& ports = *processor.engine.ports;
        const auto serve = [&] (double ms)
        {
            devices.advanceClock (ms);
            if (ports.isFlushScheduled() && ports.flushDueMs() <= ports.now())
                ports.flushPendingPrograms();
            ports.pumpSends();
        };
        processor.setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
        // The rows set to make the sessions, and the first session, reach the instrument first.
        for (int step = 0; step < 12000 &&
                           (ports.isFlushScheduled() || ports.blocksWaiting() > 0 || ports.bytesOwed (ports.nowHiRes()) > 0.0);
             ++step)
        {
            for (int ms = 0; ms < 10; ++ms)
                serve (1.0);
            if (step % 5 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        }
        plugin.instrument.clearReceived();

        juce::AudioBuffer<float> audio (2, 480);
        juce::Random gaps (3);
        const double start = ports.nowHiRes();
        double nextRestore = start, nextBlock = start, lastRestoreMs = start;
        std::map<int, double> playedAt;
        int notes = 0, n = 0, block = 0;
        for (double now = start; now - start < burstMs; now = ports.nowHiRes())
        {
            if (now >= nextRestore)
            {
                const bool last = now + 40.0 - start >= burstMs;
                const auto& session = sessions[(size_t) (last ? 5 : ++n % 6)];
                processor.setStateInformation (session.getData(), (int) session.getSize());
                lastRestoreMs = now;
                restores += 1.0;
                nextRestore = last ? start + burstMs + 1.0
                                   : now + (everyMillisecond ? gaps.nextInt ({ 1, 21 }) : gaps.nextInt ({ 30, 41 }));
            }
            if (now >= nextBlock)
            {
                juce::MidiBuffer midi;
                if (block++ % 10 == 0)
                {
                    const int key = notes++ % 128;
                    midi.addEvent (juce::MidiMessage::noteOn (16, key, (juce::uint8) 90), 0);
                    midi.addEvent (juce::MidiMessage::noteOff (16, key), 240);
                    playedAt[key] = now;
                }
                processor.processBlock (audio, midi);
                nextBlock += 10.0;
            }
            serve (1.0);
            mostBytes = juce::jmax (mostBytes, ports.bytesOwed (ports.nowHiRes()));
            if (((int) (now - start) % 50) == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        }
        rss = residentMegabytes();
        // The host plays on (no notes) while the instrument catches up, up to a minute.
        for (int step = 0;
             ! removedAtOnce && step < 6000 &&
             (ports.isFlushScheduled() || ports.blocksWaiting() > 0 || ports.bytesOwed (ports.nowHiRes()) > 0.0);
             ++step)
        {
            // A block every 10 ms; the cable served every millisecond, as its feeder would.
            juce::MidiBuffer none;
            processor.processBlock (audio, none);
            for (int ms = 0; ms < 10; ++ms)
                serve (1.0);
            mostBytes = juce::jmax (mostBytes, ports.bytesOwed (ports.nowHiRes()));
            if (step % 5 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        }
        const double removal = juce::Time::getMillisecondCounterHiRes();
        plugin.processor.reset();
        removalMs = juce::Time::getMillisecondCounterHiRes() - removal;

        // What reached the instrument, the removal's close among it.
        std::map<int, double> heardAt;
        double lastSessionMessage = lastRestoreMs;
        for (const auto& m : plugin.instrument.received())
        {
            if (m.bytes.size() == 3 && m.bytes[0] == 0x9F && m.bytes[2] != 0)
                heardAt.emplace (m.bytes[1], m.dueMs);
            else if (m.bytes.empty() || (m.bytes[0] != 0x8F && m.bytes[0] != 0x9F))
                lastSessionMessage = juce::jmax (lastSessionMessage, m.dueMs);
        }
        notesLost = 0.0;
        for (const auto& [key, at] : playedAt)
            if (const auto found = heardAt.find (key); found != heardAt.end())
                mostLate = juce::jmax (mostLate, found->second - at);
            else
                notesLost += 1.0;
        onLastMs = lastSessionMessage - lastRestoreMs;
    }
    state.counters["restores"] = restores;
    state.counters["note_late_max_ms"] = mostLate;
    state.counters["notes_lost"] = notesLost;
    state.counters["last_restore_to_instrument_ms"] = onLastMs;
    state.counters["most_owed_bytes"] = mostBytes;
    state.counters["rss_mb"] = rss;
    state.counters["removal_ms"] = removalMs;
}
BENCHMARK (BM_PresetsScrolledWhileNotesPlay)
    ->ArgNames ({ "every_1_20ms", "kind", "removed_at_once" })
    ->ArgsProduct ({ { 0, 1 }, { browsePrograms, browseNrpnRows, browseEveryRow }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);
