// A user's session reopened by the host in a new instance whose ports are open: the
// arrangement and the user's edits on top of it reach the instrument at a MIDI cable's pace.
// Reported: the bytes in the fullest 100 ms at the instrument (a cable carries 312.5, so at
// most 312 plus the message under way), and the time from the restore to the last byte on
// the cable against the cable's own time for the same bytes (the goal: at most 1.05 times).

#include "support/ArrangementBurst.h"
#include "support/CableWindows.h"
#include "support/HeadlessProcessor.h"
#include "support/InstrumentModel.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <thread>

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

// -- a burst of arrangements from a host thread ----------------------------------------------
// A host (or a user scrolling through the host's program list) selects arrangement after
// arrangement on a host thread; each puts the playing mode and sixteen programs into effect on
// the instrument. Timed: the host thread's own time per change, with the instrument's port
// open (a port that queues and plays in time as the system's does) and without a port; how
// long after the last change the instrument holds the last arrangement; and, for a burst
// that the plug-in's removal follows at once, the time the removal takes and whether the
// instrument holds the last arrangement when the port has closed.

namespace
{
using ArrangementBurst::HeldArrangement;

struct BurstRun
{
    int done = 0;
    double hostMs = 0.0;
};

/** Selects arrangements 0, 1, 2, ... on a thread of its own, as a host does; stops early once
    maxMs have passed. The calling (message) thread keeps its loop running meanwhile. */
BurstRun runBurst (ToviraAudioProcessor& processor, int changes, double maxMs)
{
    BurstRun run;
    std::atomic<bool> finished { false };
    std::thread host (
        [&]
        {
            const double start = juce::Time::getMillisecondCounterHiRes();
            int n = 0;
            for (; n < changes; ++n)
            {
                processor.setCurrentProgram (n % PlugBank::numRecords);
                if ((n & 63) == 0 && juce::Time::getMillisecondCounterHiRes() - start > maxMs)
                {
                    ++n;
                    break;
                }
            }
            run.hostMs = juce::Time::getMillisecondCounterHiRes() - start;
            run.done = n;
            finished.store (true);
        });
    while (! finished.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    host.join();
    return run;
}

std::unique_ptr<HeadlessProcessor> burstRig (bool portOpen, HeldArrangement& held)
{
    auto plugin = std::make_unique<HeadlessProcessor> (portOpen);
    auto& processor = *plugin->processor;
    processor.engine.programChangeAutomation = true;
    plugin->instrument.devices().useRealClock();
    plugin->instrument.addResponder ([&held] (const SimulatedT4816::Received& m, SimulatedT4816&)
                                     { held.follow (m.bytes); });
    if (portOpen)
    {
        // The output again, now as a port that plays in time.
        plugin->instrument.devices().playOutputsInTime (true);
        processor.engine.openMidiPort (false, processor.engine.ports->selectedOutput.load());
    }
    ArrangementBurst::fillBankWithDistinctArrangements (processor);
    plugin->pumpMessages (20);
    return plugin;
}
} // namespace

static void BM_ArrangementBurstFromAHostThread (benchmark::State& state)
{
    const int changes = (int) state.range (0);
    const bool portOpen = state.range (1) != 0;
    constexpr double maxBurstMs = 30000.0, maxSettleMs = 5000.0;
    double perChange = 0.0, hostMs = 0.0, settleMs = 0.0, closeMs = 0.0, heldAtClose = 0.0, completed = 0.0;
    double programsPlayed = 0.0, modesPlayed = 0.0;
    for (auto _ : state)
    {
        {
            HeldArrangement held;
            auto plugin = burstRig (portOpen, held);
            auto& processor = *plugin->processor;
            const auto run = runBurst (processor, changes, maxBurstMs);
            state.SetIterationTime (run.hostMs / 1000.0);
            hostMs = run.hostMs;
            perChange = run.hostMs * 1000.0 / juce::jmax (1, run.done);
            completed = run.done;
            if (portOpen)
            {
                // From the last change until the instrument holds the last arrangement.
                const double last = juce::Time::getMillisecondCounterHiRes();
                while (! held.holds (processor) && juce::Time::getMillisecondCounterHiRes() - last < maxSettleMs)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                settleMs = held.holds (processor) ? held.lastChangeMs.load() - last : -1.0;
                // What the instrument played of the burst: as many as the cable carried while
                // the host took its time.
                programsPlayed = held.programMessages.load();
                modesPlayed = held.modeMessages.load();
            }
        }
        if (portOpen)
        {
            // The same burst, and the plug-in removed at once.
            HeldArrangement held;
            auto plugin = burstRig (true, held);
            runBurst (*plugin->processor, juce::jmin (changes, 8000), maxBurstMs);
            std::vector<int> wanted;
            for (int ch = 0; ch < 16; ++ch)
                wanted.push_back (plugin->processor->engine.currentValue (AutomationParamTable::programRow (ch)));
            const double start = juce::Time::getMillisecondCounterHiRes();
            plugin->processor.reset();
            closeMs = juce::Time::getMillisecondCounterHiRes() - start;
            bool holds = true;
            for (int ch = 0; ch < 16; ++ch)
                holds = holds && (wanted[(size_t) ch] < 1 || held.programs[(size_t) ch].load() == wanted[(size_t) ch]);
            heldAtClose = holds ? 1.0 : 0.0;
        }
    }
    state.counters["changes_done"] = completed;
    state.counters["host_ms"] = hostMs;
    state.counters["us_per_change"] = perChange;
    if (portOpen)
    {
        state.counters["settle_ms"] = settleMs;
        state.counters["programs_played"] = programsPlayed;
        state.counters["modes_played"] = modesPlayed;
        state.counters["close_ms"] = closeMs;
        state.counters["holds_last_at_close"] = heldAtClose;
    }
}
BENCHMARK (BM_ArrangementBurstFromAHostThread)
    ->ArgsProduct ({ { 100, 1000, 4000, 8000, 40000 }, { 0, 1 } })
    ->ArgNames ({ "changes", "port" })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1);

// -- the arrangement in effect chosen again and again ----------------------------------------
// The host has set every channel's level over its program, then hands the current arrangement
// back again and again from a host thread (a host that does so at every loop or stop). Each
// choice is a whole state (its programs with the levels behind them) that waits whole within the
// burst and gives way to the next. Reported: the most blocks that waited for the cable at once,
// the programs and modes the instrument heard, how long after the last choice the output was
// idle, whether the instrument ends on the rows' levels, and the removal's time after a burst.

static void BM_TheArrangementInEffectChosenAgainOverTheHostsLevels (benchmark::State& state)
{
    const int changes = (int) state.range (0);
    double mostWaiting = 0.0, programsPlayed = 0.0, modesPlayed = 0.0, settleMs = 0.0, endsOnLevels = 0.0,
           closeMs = 0.0, hostMs = 0.0;
    for (auto _ : state)
    {
        HeldArrangement held;
        auto plugin = burstRig (true, held);
        auto& processor = *plugin->processor;
        auto& ports = *processor.engine.ports;
        processor.setCurrentProgram (5);
        plugin->pumpMessages (400);
        for (int ch = 0; ch < 16; ++ch)
        {
            const int row = AutomationParamTable::mixerRow (ch, AutomationParamTable::MixerLevel);
            int given = 0;
            const int level = processor.engine.programGivenValue (row, given) && given == -33 ? -34 : -33;
            processor.getParameters()[row]->setValue (processor.hostParameters->normalised (row, level));
        }
        plugin->pumpMessages (400);
        std::atomic<bool> finished { false };
        const double start = juce::Time::getMillisecondCounterHiRes();
        std::thread host (
            [&]
            {
                for (int n = 0; n < changes; ++n)
                    processor.setCurrentProgram (5);
                hostMs = juce::Time::getMillisecondCounterHiRes() - start;
                finished.store (true);
            });
        int most = 0;
        while (! finished.load())
        {
            most = juce::jmax (most, ports.blocksWaiting());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        host.join();
        mostWaiting = juce::jmax (most, ports.blocksWaiting());
        const double last = juce::Time::getMillisecondCounterHiRes();
        while ((ports.blocksWaiting() > 0 || ports.isFlushScheduled() || ports.bytesOwed (ports.nowHiRes()) > 0.0) &&
               juce::Time::getMillisecondCounterHiRes() - last < 10000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        settleMs = juce::Time::getMillisecondCounterHiRes() - last;
        programsPlayed = held.programMessages.load();
        modesPlayed = held.modeMessages.load();
        // What the instrument plays: each channel's level as the rows hold it.
        InstrumentModel model;
        model.feedAll (plugin->instrument.receivedBytes());
        int good = 0;
        for (int ch = 0; ch < 16; ++ch)
        {
            const auto& channel = model.channel (ch);
            const auto level = channel.find ("addr 1.0.1.0.20");
            const int row = AutomationParamTable::mixerRow (ch, AutomationParamTable::MixerLevel);
            good +=
                level != channel.end() && level->second == std::to_string (processor.engine.currentValue (row)) ? 1 : 0;
        }
        endsOnLevels = good;
        const double closeStart = juce::Time::getMillisecondCounterHiRes();
        plugin->processor.reset();
        closeMs = juce::Time::getMillisecondCounterHiRes() - closeStart;
    }
    state.counters["host_ms"] = hostMs;
    state.counters["most_blocks_waiting"] = mostWaiting;
    state.counters["programs_played"] = programsPlayed;
    state.counters["modes_played"] = modesPlayed;
    state.counters["settle_ms"] = settleMs;
    state.counters["channels_on_the_rows_level"] = endsOnLevels;
    state.counters["close_ms"] = closeMs;
}
BENCHMARK (BM_TheArrangementInEffectChosenAgainOverTheHostsLevels)
    ->Arg (1000)
    ->Arg (8000)
    ->ArgNames ({ "changes" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();

// -- notes among controller rows -------------------------------------------------------------
// For 60 blocks of 10 ms, 300 controller rows change every block on the 16 channels, and every
// tenth block each channel plays a note from the host. Together they ask for more than the
// cable carries. Reported: how late the instrument hears each round of notes after the host
// played it (the first round, the last and the worst), and the bytes it heard.

/** blocks of 10 ms; with dataEntries, each block also sets every channel's data-entry row (an
    NRPN the channel selected once at the start) to a new value; with fourteenBit its data entry
    38 too, and half way the host changes channel 1's program (bank select and program change),
    whose time to the instrument is reported. */
static void notesAmongRows (benchmark::State& state, int blocks, bool dataEntries, bool fourteenBit = false)
{
    constexpr int rowsPerBlock = 300;
    double firstLate = 0.0, lastLate = 0.0, worstLate = 0.0, bytes = 0.0, rounds = 0.0;
    for (auto _ : state)
    {
        HeadlessProcessor plugin;
        auto& processor = *plugin.processor;
        plugin.instrument.devices().useRealClock();
        std::vector<std::atomic<double>> heardAt ((size_t) blocks / 10);
        size_t roundsHeard = 0; // on the thread that hands the instrument its bytes
        for (auto& t : heardAt)
            t.store (-1.0);
        std::atomic<double> heardBytes { 0.0 }, programHeardAt { -1.0 };
        plugin.instrument.addResponder (
            [&] (const SimulatedT4816::Received& m, SimulatedT4816&)
            {
                heardBytes.store (heardBytes.load() + (double) m.bytes.size());
                if (m.bytes.size() == 2 && m.bytes[0] == 0xC0 && m.bytes[1] == 5 && programHeardAt.load() < 0.0)
                    programHeardAt.store (juce::Time::getMillisecondCounterHiRes());
                // The note of channel 16 closes each round; the rounds arrive in order.
                if (m.bytes.size() == 3 && m.bytes[0] == 0x9F && m.bytes[2] != 0 && roundsHeard < heardAt.size())
                    heardAt[roundsHeard++].store (juce::Time::getMillisecondCounterHiRes());
            });
        plugin.instrument.devices().playOutputsInTime (true);
        processor.engine.openMidiPort (false, processor.engine.ports->selectedOutput.load());
        processor.setRateAndBufferSizeDetails (48000.0, 480);
        processor.prepareToPlay (48000.0, 480);
        plugin.pumpMessages (20);
        heardBytes.store (0.0);

        juce::AudioBuffer<float> audio (2, 480);
        std::vector<double> playedAt ((size_t) blocks / 10);
        double mostOwedFirstHalf = 0.0, mostOwedSecondHalf = 0.0, programPlayedAt = 0.0;
        if (dataEntries)
            for (int ch = 0; ch < 16; ++ch)
            {
                setFromHost (processor, Rows::controllerRow (ch, 99), 1);
                setFromHost (processor, Rows::controllerRow (ch, 98), 20 + ch);
            }
        double next = juce::Time::getMillisecondCounterHiRes();
        for (int block = 0; block < blocks; ++block)
        {
            for (int n = 0; n < rowsPerBlock; ++n)
            {
                // Continuous controllers 16-35 (not the bank select's 32).
                const int cc = 16 + n / 16 == 32 ? 35 : 16 + n / 16;
                setFromHost (processor, Rows::controllerRow (n % 16, cc), (block * 3 + n) % 128);
            }
            if (dataEntries)
                for (int ch = 0; ch < 16; ++ch)
                {
                    setFromHost (processor, Rows::controllerRow (ch, 6), (block + ch) % 128);
                    if (fourteenBit)
                        setFromHost (processor, Rows::controllerRow (ch, 38), (block * 7 + ch) % 128);
                }
            juce::MidiBuffer midi;
            if (fourteenBit && block == blocks / 2)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, 0), 0);
                midi.addEvent (juce::MidiMessage::programChange (1, 5), 0);
                programPlayedAt = juce::Time::getMillisecondCounterHiRes();
            }
            if (block % 10 == 0)
            {
                for (int ch = 1; ch <= 16; ++ch)
                    midi.addEvent (juce::MidiMessage::noteOn (ch, 40 + block / 10 % 80, (juce::uint8) 100), 0);
                playedAt[(size_t) (block / 10)] = juce::Time::getMillisecondCounterHiRes();
            }
            processor.processBlock (audio, midi);
            const double owed = processor.engine.ports->bytesOwed (processor.engine.ports->nowHiRes());
            (block < blocks / 2 ? mostOwedFirstHalf : mostOwedSecondHalf) =
                juce::jmax (block < blocks / 2 ? mostOwedFirstHalf : mostOwedSecondHalf, owed);
            next += 10.0;
            while (juce::Time::getMillisecondCounterHiRes() < next)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        const double deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        const size_t lastRound = heardAt.size() - 1;
        while (heardAt[lastRound].load() < 0.0 && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        if (heardAt[lastRound].load() < 0.0)
        {
            state.SkipWithError ("the last round of notes never reached the instrument");
            break;
        }
        worstLate = 0.0;
        rounds = 0.0;
        for (size_t r = 0; r < heardAt.size(); ++r)
            if (heardAt[r].load() >= 0.0)
            {
                const double late = heardAt[r].load() - playedAt[r];
                worstLate = juce::jmax (worstLate, late);
                rounds += 1.0;
                if (r == 0)
                    firstLate = late;
                lastLate = late;
            }
        bytes = heardBytes.load();
        if (dataEntries)
        {
            state.counters["most_owed_first_half_bytes"] = mostOwedFirstHalf;
            state.counters["most_owed_second_half_bytes"] = mostOwedSecondHalf;
        }
        if (fourteenBit)
            state.counters["program_late_ms"] =
                programHeardAt.load() < 0.0 ? -1.0 : programHeardAt.load() - programPlayedAt;
    }
    state.counters["first_round_late_ms"] = firstLate;
    state.counters["last_round_late_ms"] = lastLate;
    state.counters["worst_round_late_ms"] = worstLate;
    state.counters["rounds_heard"] = rounds;
    state.counters["bytes_heard"] = bytes;
}
static void BM_NotesAmongControllerRows (benchmark::State& state)
{
    notesAmongRows (state, 60, false);
}
BENCHMARK (BM_NotesAmongControllerRows)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();

// The same for 60 s, with one data-entry row changed per block on every channel beside them:
// the rounds' lateness (notes stay near their time) and the most the queue owed in each half
// of the minute (it stays flat).
static void BM_NotesAmongControllerAndDataEntryRowsForAMinute (benchmark::State& state)
{
    notesAmongRows (state, 6000, true);
}
BENCHMARK (BM_NotesAmongControllerAndDataEntryRowsForAMinute)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();

// The same minute with both data entries (6 and 38, a 14-bit value) changed per block on every
// channel, and a program change half way: the notes' lateness, the most the queue owed in each
// half (flat) and how late the program reached the instrument.
static void BM_NotesAmongControllerAnd14BitDataEntryRowsForAMinute (benchmark::State& state)
{
    notesAmongRows (state, 6000, true, true);
}
BENCHMARK (BM_NotesAmongControllerAnd14BitDataEntryRowsForAMinute)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();
