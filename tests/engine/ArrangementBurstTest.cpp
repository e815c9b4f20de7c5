// A burst of changes from a host thread while the instrument's port plays in time, as the
// system's output does: the host thread hands each change over and returns, a later send of
// the same row replaces the one still waiting for the cable, the instrument ends on the last
// arrangement without playing the states in between, and what waits when the plug-in is
// removed reaches the instrument before the port closes. Also the program throttle's flush
// that would repeat the program a click has just sent, and the host reports of a flood of
// the instrument's own changes.

#include "support/ArrangementBurst.h"
#include "bridge/EditorBridge.h"
#include "engine/send/SendRule.h"
#include "support/CableWindows.h"
#include "support/HeadlessProcessor.h"
#include "support/InstrumentModel.h"
#include "support/NextPluginFormat.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace
{
using ArrangementBurst::HeldArrangement;
using Rows = AutomationParamTable;

/** The plug-in with its output playing in time on the real clock, its bank holding 64
    arrangements that differ on every channel, and the instrument's programs followed. */
struct InTimeLink
{
    explicit InTimeLink (bool automation = true)
    {
        plugin = std::make_unique<HeadlessProcessor>();
        auto& engine = plugin->processor->engine;
        engine.programChangeAutomation = automation;
        plugin->instrument.devices().useRealClock();
        plugin->instrument.addResponder ([this] (const SimulatedT4816::Received& m, SimulatedT4816&)
                                         { held.follow (m.bytes); });
        plugin->instrument.devices().playOutputsInTime (true);
        engine.openMidiPort (false, engine.ports->selectedOutput.load());
        ArrangementBurst::fillBankWithDistinctArrangements (*plugin->processor);
        plugin->instrument.clearReceived();
    }

    ToviraAudioProcessor& processor() { return *plugin->processor; }
    MIDI_PORTS_Control& ports() { return *plugin->processor->engine.ports; }

    /** Selects arrangements 0, 1, 2, ... on a host thread while this (message) thread runs
        its loop; the most blocks that waited for the cable at once meanwhile. */
    int burst (int changes)
    {
        std::atomic<bool> finished { false };
        std::thread host (
            [&]
            {
                for (int n = 0; n < changes; ++n)
                    processor().setCurrentProgram (n % PlugBank::numRecords);
                finished.store (true);
            });
        int most = 0;
        while (! finished.load())
        {
            most = juce::jmax (most, ports().blocksWaiting());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        host.join();
        return most;
    }

    bool idle()
    {
        return ports().blocksWaiting() == 0 && ! ports().isFlushScheduled() &&
               ports().bytesOwed (ports().nowHiRes()) <= 0.0 && ! processor().hostParameters->hasPendingSends();
    }

    HeldArrangement held; // outlives the plug-in, which reports into it
    std::unique_ptr<HeadlessProcessor> plugin;
};

std::vector<juce::uint8> bytesOf (std::initializer_list<int> list)
{
    std::vector<juce::uint8> bytes;
    for (auto b : list)
        bytes.push_back ((juce::uint8) b);
    return bytes;
}

juce::MidiBuffer blockOf (const std::vector<std::vector<juce::uint8>>& messages)
{
    juce::MidiBuffer buffer;
    for (auto& m : messages)
        buffer.addEvent (m.data(), (int) m.size(), 0);
    return buffer;
}
} // namespace

TEST (ArrangementBurst, AHostThreadsBurstEndsOnTheLastArrangementWithoutTheStatesBetween)
{
    InTimeLink link;
    constexpr int changes = 3000;
    const int mostWaiting = link.burst (changes);
    const int programsDuringBurst = link.held.programMessages.load(), modesDuringBurst = link.held.modeMessages.load();

    // What waits is one block per row (the mode, the programs, the rows they set), however
    // long the burst.
    EXPECT_LT (mostWaiting, 16 * 140);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return link.held.holds (link.processor()) && link.idle(); }))
        << "the instrument does not end on the last arrangement";
    // While the burst went on the instrument played what the cable carried (how many depends
    // on how long the host took: bench/CablePaceBench.cpp reports it). Once the host's last
    // change is made, the instrument hears what the output already held (its lead) and the
    // latest arrangement, its programs and mode waiting and once more from the throttle or the
    // host's reports: at most twice an arrangement's bytes, none of the thousands of states
    // the host went through on the way. The mode goes out with each arrangement (the
    // instrument may have been switched on its panel); its waiting block takes the latest too.
    const double leadBytes = MidiOutputHandle::systemLeadMs * CablePacer::cableBytesPerSecond / 1000.0;
    constexpr int programBytes = 10, modeBytes = 21, arrangementBytes = 16 * programBytes + modeBytes;
    const int bytesAfterTheBurst = (link.held.programMessages.load() - programsDuringBurst) * programBytes +
                                   (link.held.modeMessages.load() - modesDuringBurst) * modeBytes;
    EXPECT_LE (bytesAfterTheBurst, (int) leadBytes + 2 * arrangementBytes);
    // Nothing stale follows: the last message of each channel is the last arrangement's, and
    // so is every channel's Program row.
    EXPECT_TRUE (link.held.holds (link.processor()));
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ (link.processor().engine.currentValue (Rows::programRow (ch)),
                   ArrangementBurst::programOfArrangement ((changes - 1) % PlugBank::numRecords, ch))
            << "channel " << ch + 1;
    EXPECT_LE (CableWindows::worstWindowExcess (link.plugin->instrument.received()), 0);
}

TEST (ArrangementBurst, WhatWaitsWhenThePluginIsRemovedReachesTheInstrumentBeforeThePortCloses)
{
    InTimeLink link;
    constexpr int changes = 2000;
    link.burst (changes);
    // The last arrangement the host chose; its programs may still wait to be reported and
    // sent when the plug-in goes.
    std::vector<int> wanted;
    for (int ch = 0; ch < 16; ++ch)
        wanted.push_back (ArrangementBurst::programOfArrangement ((changes - 1) % PlugBank::numRecords, ch));

    const double start = juce::Time::getMillisecondCounterHiRes();
    link.plugin->processor.reset();
    const double closeMs = juce::Time::getMillisecondCounterHiRes() - start;

    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ (link.held.programs[(size_t) ch].load(), wanted[(size_t) ch]) << "channel " << ch + 1;
    // The close waits for the cable and then ends: a close that waits on without end fails
    // here. How long it takes is a figure of the machine (bench/CablePaceBench.cpp, close_ms);
    // the limit is far above it so that a busy machine passes.
    EXPECT_LT (closeMs, MIDI_PORTS_Control::closeDrainMs + 30000.0);
}

TEST (ArrangementBurst, ALaterSendOfARowReplacesTheWaitingOneWhereNothingMetItAndOtherSendsStayWhole)
{
    InTimeLink link;
    auto& ports = link.ports();
    // A long object transfer keeps the cable busy, so what follows waits.
    std::vector<juce::uint8> dump { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x10 };
    dump.resize (400, 0x11);
    dump.push_back (0xF7);
    ports.sendRawBytes (dump.data(), (int) dump.size());

    const auto cc7a = bytesOf ({ 0xB0, 7, 1 }), cc7b = bytesOf ({ 0xB0, 7, 2 }), cc10 = bytesOf ({ 0xB0, 10, 5 });
    const auto noteOn = bytesOf ({ 0x90, 60, 100 });
    auto sequence = [] (int address5, int value)
    {
        std::vector<std::vector<juce::uint8>> s;
        const int v = value + 8192;
        for (auto [cc, d] : { std::pair { 110, 1 },
                              { 111, 0 },
                              { 112, 1 },
                              { 113, 0 },
                              { 114, address5 },
                              { 118, v / 128 },
                              { 119, v % 128 } })
            s.push_back (bytesOf ({ 0xB2, cc, d }));
        return s;
    };
    ports.sendBlockNow (blockOf ({ cc7a }), true);
    ports.sendBlockNow (blockOf (sequence (20, -5)), true); // a level of channel 3
    ports.sendBlockNow (blockOf ({ noteOn }));              // on channel 1: it meets cc7a
    ports.sendBlockNow (blockOf ({ cc10 }), true);
    ports.sendBlockNow (blockOf (sequence (22, 3)), true);  // another address: its own row
    ports.sendBlockNow (blockOf ({ cc7b }), true);          // queues behind the note
    ports.sendBlockNow (blockOf (sequence (20, -9)), true); // replaces the first level in its place
    ports.sendBlockNow (blockOf ({ noteOn }));              // never replaced

    std::vector<std::vector<juce::uint8>> expected { dump, cc7a };
    for (auto& m : sequence (20, -9))
        expected.push_back (m);
    expected.push_back (noteOn);
    expected.push_back (cc10);
    for (auto& m : sequence (22, 3))
        expected.push_back (m);
    expected.push_back (cc7b);
    expected.push_back (noteOn);
    // The last message may still be on its way from the output when the queue is empty.
    ASSERT_TRUE (PumpUntil::messagesUntil (
        [&] { return link.idle() && link.plugin->instrument.receivedBytes().size() >= expected.size(); }));
    EXPECT_EQ (link.plugin->instrument.receivedBytes(), expected);
    EXPECT_LE (CableWindows::worstWindowExcess (link.plugin->instrument.received()), 0);
}

TEST (ArrangementBurst, WhichSendsStandForARow)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<juce::uint8>> block;
        bool keyed;
    };
    const auto seq = [] (int status)
    {
        std::vector<std::vector<juce::uint8>> s;
        for (int cc : { 110, 111, 112, 113, 114, 118, 119 })
            s.push_back (bytesOf ({ status, cc, 1 }));
        return s;
    };
    auto withPan = seq (0xB3);
    withPan.insert (withPan.begin(), bytesOf ({ 0xB3, 10, 64 }));
    auto mixed = seq (0xB3);
    mixed[3] = bytesOf ({ 0xB4, 113, 1 });
    auto shuffled = seq (0xB3);
    std::swap (shuffled[5], shuffled[6]);
    const Case cases[] = {
        { "a controller", { bytesOf ({ 0xB5, 74, 3 }) }, true },
        { "a pitch bend", { bytesOf ({ 0xE5, 0, 64 }) }, true },
        { "a channel program", { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, 0x03, 0x05, 0x2C, 0xF7 }) }, true },
        { "a multi select", { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, 0x01, 0x02, 0xF7 }) }, true },
        { "a parameter address", seq (0xB3), true },
        { "the pan with its address", withPan, true },
        { "a note", { bytesOf ({ 0x90, 60, 100 }) }, false },
        { "another maker's message", { bytesOf ({ 0xF0, 0x41, 0x10, 0x42, 0xF7 }) }, false },
        { "a sequence over two channels", mixed, false },
        { "a sequence out of order", shuffled, false },
        { "two controllers", { bytesOf ({ 0xB0, 7, 1 }), bytesOf ({ 0xB0, 10, 1 }) }, false },
        { "a bank select", { bytesOf ({ 0xB0, 0, 1 }) }, false },
        { "an NRPN number", { bytesOf ({ 0xB0, 99, 1 }) }, false },
        { "a lone data entry", { bytesOf ({ 0xB0, 6, 1 }) }, true },
        { "reset all controllers", { bytesOf ({ 0xB0, 121, 0 }) }, false },
        { "a host's program change", { bytesOf ({ 0xC2, 5 }) }, true },
        { "the sustain pedal", { bytesOf ({ 0xB2, 64, 127 }) }, true },
    };
    for (auto& c : cases)
        EXPECT_EQ (SendRule::classify (blockOf (c.block)).key != 0, c.keyed) << c.what;

    // Rows differ by channel, controller, address and program channel.
    auto key = [&] (std::vector<std::vector<juce::uint8>> b) { return SendRule::classify (blockOf (b)).key; };
    EXPECT_NE (key ({ bytesOf ({ 0xB0, 7, 1 }) }), key ({ bytesOf ({ 0xB1, 7, 1 }) }));
    EXPECT_NE (key ({ bytesOf ({ 0xB0, 7, 1 }) }), key ({ bytesOf ({ 0xB0, 8, 1 }) }));
    EXPECT_EQ (key ({ bytesOf ({ 0xB0, 7, 1 }) }), key ({ bytesOf ({ 0xB0, 7, 99 }) }));
    auto other = seq (0xB3);
    other[4] = bytesOf ({ 0xB3, 114, 2 });
    EXPECT_NE (key (seq (0xB3)), key (other));
    EXPECT_EQ (key (seq (0xB3)), key (withPan));
    // The mixer's pan (address 1 0 1 0 22) and controller 10 are one thing the instrument holds.
    std::vector<std::vector<juce::uint8>> pan;
    for (auto [cc, v] : { std::pair { 10, 93 },
                          { 110, 1 },
                          { 111, 0 },
                          { 112, 1 },
                          { 113, 0 },
                          { 114, 22 },
                          { 118, 64 },
                          { 119, 30 } })
        pan.push_back (bytesOf ({ 0xB3, cc, v }));
    EXPECT_EQ (key (pan), key ({ bytesOf ({ 0xB3, 10, 5 }) }));
    pan.erase (pan.begin());
    EXPECT_EQ (key (pan), key ({ bytesOf ({ 0xB3, 10, 5 }) }));
    // A host's program change and the maker's channel program set one thing, but the host's is its
    // MIDI, which passes as it was played: a program of the plug-in's own, which a choice on the
    // panel may withdraw, never takes its place.
    EXPECT_NE (key ({ bytesOf ({ 0xC3, 5 }) }),
               key ({ bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, 0x03, 0x05, 0x2C, 0xF7 }) }));
    EXPECT_NE (key ({ bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, 0x03, 0x05, 0x2C, 0xF7 }) }),
               key ({ bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, 0x04, 0x05, 0x2C, 0xF7 }) }));
}

namespace
{
int programMessagesIn (const std::vector<std::vector<juce::uint8>>& received)
{
    int count = 0;
    for (auto& m : received)
        count += m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 ? 1 : 0;
    return count;
}

/** The plug-in as the editor reaches it, on the real clock. */
struct ClickLink : HeadlessProcessor
{
    ClickLink()
    {
        processor->engine.programChangeAutomation = true;
        instrument.devices().useRealClock();
        instrument.clearReceived();
    }

    /** Until the host road has sent what the click asked for, the throttle owes nothing and
        the cable has carried it all. */
    void settle()
    {
        auto& ports = *processor->engine.ports;
        ASSERT_TRUE (PumpUntil::messagesUntil (
            [this, &ports]
            {
                return processor->engine.pendingHostParameterPairs().empty() &&
                       ! processor->hostParameters->hasReportsWaiting() &&
                       ! processor->hostParameters->hasPendingSends() && ! ports.isFlushScheduled() &&
                       ports.bytesOwed (ports.nowHiRes()) <= 0.0;
            }));
    }

    EditorSettings settings;
    EditorBridge bridge { processor->engine, *processor, settings };
};
} // namespace

TEST (ProgramThrottle, EachClickOnAProgramRowSendsItsProgramOnce)
{
    ClickLink link;
    const int programs[] = { 684, 300, 684, 12, 300 };
    for (int click = 0; click < 5; ++click)
    {
        link.instrument.clearReceived();
        link.bridge.selectProgram (Channel::fromIndex (0), ProgramNumber::fromId (programs[click]),
                                   EditorBridge::ProgramReport::bankAndNumberRows);
        link.settle();
        const auto received = link.instrument.receivedBytes();
        EXPECT_EQ (programMessagesIn (received), 1) << "click " << click + 1;
        EXPECT_EQ (link.processor->engine.currentValue (Rows::programRow (0)), programs[click]);
    }
}

// An arrangement sends its programs itself, in its own turn, and the reports of the number rows
// it stored send none again. A click on the program it sent, right after or once the player has
// chosen another on the panel, is the editor's own choice: it sends that program once.
TEST (ProgramThrottle, AClickOnTheProgramAnArrangementSentSendsIt)
{
    for (const bool panelChoiceBetween : { false, true })
    {
        SCOPED_TRACE (panelChoiceBetween ? "another chosen on the panel between" : "right after the arrangement");
        ClickLink link;
        link.bridge.selectArrangement (2);
        link.settle();
        const int program = link.processor->engine.currentValue (Rows::programRow (0));
        if (panelChoiceBetween)
        {
            const int other = program == 300 ? 301 : 300;
            link.instrument.chooseOnPanel (0, other / 128, other % 128);
            ASSERT_TRUE (PumpUntil::messagesUntil (
                [&] { return link.processor->engine.currentValue (Rows::programRow (0)) == other; }));
            link.settle();
        }
        link.instrument.clearReceived();
        link.bridge.selectProgram (Channel::fromIndex (0), ProgramNumber::fromId (program),
                                   EditorBridge::ProgramReport::bankAndNumberRows);
        link.settle();
        std::vector<int> sent;
        for (const auto& m : link.instrument.receivedBytes())
            if (m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && m[6] == 0)
                sent.push_back (m[7] * 128 + m[8]);
        EXPECT_EQ (sent, std::vector<int> { program });
    }
}

TEST (ProgramThrottle, ApplyingSixteenProgramsSendsEachOnceAndABurstStillEndsOnTheLast)
{
    ClickLink link;
    // APPLY of an arrangement, again and again (the same one too): each round finds the
    // channels flagged by the one before, so the first channel goes out at once and the
    // others with the flush. Every channel hears its program once, none twice.
    const int slots[] = { 2, 0, 0, 2, 2 };
    for (size_t round = 0; round < std::size (slots); ++round)
    {
        link.instrument.clearReceived();
        link.bridge.selectArrangement (slots[round]);
        link.settle();
        const auto received = link.instrument.receivedBytes();
        EXPECT_EQ (programMessagesIn (received), 16) << "round " << round + 1;
        std::set<int> channels;
        for (auto& m : received)
            if (m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20)
            {
                channels.insert (m[6]);
                EXPECT_EQ (m[7] * 128 + m[8], link.processor->engine.currentValue (Rows::programRow (m[6])))
                    << "round " << round + 1 << ", channel " << m[6] + 1;
            }
        EXPECT_EQ (channels.size(), 16u) << "round " << round + 1;
    }

    // A burst on one channel still ends on its last program, sent by the flush.
    link.instrument.clearReceived();
    for (int p = 1; p <= 10; ++p)
        link.processor->engine.ports->sendChannelProgram (3, 500 + p);
    link.settle();
    const auto received = link.instrument.receivedBytes();
    ASSERT_FALSE (received.empty());
    EXPECT_EQ (received.back(), bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, 0x03, 510 / 128, 510 % 128, 0xF7 }));
    // The channel is still flagged by the last APPLY: one goes out at once, the last with the
    // flush, and no other channel's program is repeated.
    EXPECT_EQ (programMessagesIn (received), 2);
}

namespace
{
/** A host whose wrapper takes a while for each parameter report: slower than the flood below
    comes, so reports pile up unless they are merged per row. */
struct SlowHost final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++reports;
        const double until = juce::Time::getMillisecondCounterHiRes() + reportMs;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
        }
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    static constexpr double reportMs = 0.3;
    std::atomic<int> reports { 0 };
};
} // namespace

// A flood from the instrument notifies the host side with every message. Each row is reported
// with its latest value, far fewer times than the instrument sent it, and in the end the host
// holds what the engine holds. (That the passes stay short is pinned by the test after this
// one; how long a host's job waits during such a flood is a figure of the machine, in
// bench/HostReportsBench.cpp.)
TEST (HostReports, AFloodFromTheInstrumentIsReportedPerRow)
{
    HeadlessProcessor plugin;
    auto& processor = *plugin.processor;
    SlowHost host;
    processor.addListener (&host);
    plugin.pumpMessages (20);

    // Controllers on every channel and program changes, at 20,000 bytes a second (a USB
    // instrument is not held to a cable's pace), 30,000 messages: a second and a half, or
    // longer when the machine is busy.
    constexpr int floodMessages = 30000;
    std::atomic<bool> flooding { true };
    std::atomic<int> sent { 0 };
    std::thread instrument (
        [&]
        {
            const double start = juce::Time::getMillisecondCounterHiRes();
            int n = 0;
            for (; n < floodMessages; ++n)
            {
                const double due = start + n * 3 * 1000.0 / 20000.0;
                while (juce::Time::getMillisecondCounterHiRes() < due)
                    std::this_thread::yield();
                const int channel = n % 16;
                if (n % 500 == 499)
                    plugin.instrument.inject (juce::MidiMessage::programChange (channel + 1, (n / 500) % 100));
                else
                    plugin.instrument.inject (
                        juce::MidiMessage::controllerEvent (channel + 1, 20 + (n / 16) % 70, n % 128));
            }
            sent = n;
            flooding = false;
        });

    while (flooding.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    instrument.join();
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return processor.engine.pendingHostParameterPairs().empty(); }));
    plugin.pumpMessages (50);
    processor.removeListener (&host);

    ASSERT_EQ (sent.load(), floodMessages);
    // Each row is reported with its latest value, far fewer times than the instrument sent it.
    EXPECT_GT (host.reports.load(), 0);
    EXPECT_LT (host.reports.load(), sent.load());
    for (int ch = 0; ch < 16; ++ch)
    {
        // The host holds what the engine holds.
        const int row = Rows::controllerRow (ch, 20 + ((sent.load() - 16 + ch) / 16) % 70);
        EXPECT_FLOAT_EQ (processor.getParameters()[row]->getValue(),
                         processor.hostParameters->normalised (row, processor.engine.currentValue (row)));
    }
}

// Each report pass keeps to about reportPassMs and leaves the rest to the next one, so the
// message loop returns to the host between passes: a host's own job (opening the editor, say)
// posted while a thousand rows wait runs after the pass under way, not after all of them.
// A busy machine only makes a pass hold fewer reports, never more.
TEST (HostReports, AHostsJobWaitsForOnePassNotForEveryRowThatWaits)
{
    HeadlessProcessor plugin;
    auto& processor = *plugin.processor;
    SlowHost host;
    processor.addListener (&host);
    plugin.pumpMessages (20);

    // 50 controllers on each channel (above the bank select's 32, which is no row of its own),
    // each sent twice: 800 rows to report, the second value of each. They are all queued
    // before the message thread gets to them.
    constexpr int firstController = 40, controllers = 50;
    for (int value : { 5, 9 })
        for (int ch = 0; ch < 16; ++ch)
            for (int cc = firstController; cc < firstController + controllers; ++cc)
                plugin.instrument.inject (juce::MidiMessage::controllerEvent (ch + 1, cc, value + ch));

    std::atomic<int> reportsBeforeJob { -1 };
    juce::MessageManager::callAsync ([&] { reportsBeforeJob = host.reports.load(); });
    ASSERT_TRUE (PumpUntil::messagesUntil (
        [&]
        {
            return reportsBeforeJob.load() >= 0 && processor.engine.pendingHostParameterPairs().empty() &&
                   ! processor.hostParameters->hasReportsWaiting();
        }));
    plugin.pumpMessages (20);
    processor.removeListener (&host);

    constexpr int rows = 16 * controllers;
    const int mostInOnePass = (int) (HostParameters::reportPassMs / SlowHost::reportMs) + 2;
    EXPECT_GE (reportsBeforeJob.load(), 1) << "the pass posted before the job runs first";
    EXPECT_LE (reportsBeforeJob.load(), mostInOnePass) << "the host's job waited for more than one pass";
    // Every row is reported once, with its latest value.
    EXPECT_EQ (host.reports.load(), rows);
    for (int ch = 0; ch < 16; ++ch)
        for (int cc = firstController; cc < firstController + controllers; ++cc)
        {
            const int row = Rows::controllerRow (ch, cc);
            ASSERT_EQ (processor.engine.currentValue (row), 9 + ch) << "channel " << ch + 1 << ", controller " << cc;
            ASSERT_FLOAT_EQ (processor.getParameters()[row]->getValue(),
                             processor.hostParameters->normalised (row, 9 + ch))
                << "channel " << ch + 1 << ", controller " << cc;
        }
}

// The host has set every channel's level over its program, then chooses the same arrangement
// again and again from a host thread (a host that hands its current program back at every loop
// or stop). Each choice sends the programs again and the levels behind them; a later choice
// stands in for the earlier ones still waiting, as it does for different arrangements: what
// waits stays one block per row however long the burst, and once the host stops the instrument
// plays the programs with the host's levels. Each choice is one whole state (its programs with the
// levels behind them); within the burst it waits whole and gives way to the next. Were each to
// leave (the levels behind the programs let the throttle hold none for the next choice to
// replace), 3000 choices would leave some 60,000 blocks waiting and the instrument minutes behind
// the host.
TEST (ArrangementBurst, TheSameArrangementChosenAgainAndAgainOverTheHostsLevelsStaysBounded)
{
    InTimeLink link;
    auto& processor = link.processor();
    processor.setCurrentProgram (5);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return link.held.holds (processor) && link.idle(); }));
    for (int ch = 0; ch < 16; ++ch)
    {
        const int row = Rows::mixerRow (ch, Rows::MixerLevel);
        int given = 0;
        const int level = processor.engine.programGivenValue (row, given) && given == -33 ? -34 : -33;
        processor.getParameters()[row]->setValue (processor.hostParameters->normalised (row, level));
    }
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return link.idle(); }));

    // A report that comes while the next choice stores the rows happens in some bursts and not
    // in others: three bursts, each checked on its own.
    for (int burst = 0; burst < 3; ++burst)
    {
        SCOPED_TRACE ("burst " + std::to_string (burst + 1));
        link.plugin->instrument.clearReceived();
        const int programsBefore = link.held.programMessages.load(), modesBefore = link.held.modeMessages.load();
        std::atomic<bool> finished { false };
        std::thread host (
            [&]
            {
                for (int n = 0; n < 3000; ++n)
                    processor.setCurrentProgram (5);
                finished.store (true);
            });
        int mostWaiting = 0;
        while (! finished.load())
        {
            mostWaiting = juce::jmax (mostWaiting, link.ports().blocksWaiting());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        host.join();
        mostWaiting = juce::jmax (mostWaiting, link.ports().blocksWaiting());
        ASSERT_LT (mostWaiting, 16 * 140) << "blocks waiting for the cable";

        ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return link.held.holds (processor) && link.idle(); }));
        // Each choice that leaves sends its mode and its sixteen programs; the reports of the number
        // rows the choices stored only tell the host (sent again, a program would leave after the
        // levels behind it and let the held choices go).
        EXPECT_LE (link.held.programMessages.load() - programsBefore,
                   16 * (link.held.modeMessages.load() - modesBefore))
            << "programs sent outside a choice's turn";
        InstrumentModel model;
        model.feedAll (link.plugin->instrument.receivedBytes());
        for (int ch = 0; ch < 16; ++ch)
        {
            const auto& held = model.channel (ch);
            const auto level = held.find ("addr 1.0.1.0.20");
            EXPECT_EQ (level == held.end() ? std::string ("(the program's)") : level->second,
                       std::to_string (processor.engine.currentValue (Rows::mixerRow (ch, Rows::MixerLevel))))
                << "level of channel " << ch + 1;
        }
    }
}

// A host applies presets as state restores: a user scrolling through them makes a burst of
// restores, here from a host thread, of two sessions that differ in arrangement and in the
// levels set over its programs, ending on the second, 1 or 2 ms apart. The sessions between stand in for each
// other as arrangements of a burst do: what waits stays one block per row however long the
// burst, and the instrument ends on the last session's programs with its levels.
TEST (ArrangementBurst, SessionsRestoredAgainAndAgainFromAHostThreadStayBoundedAndEndOnTheLast)
{
    InTimeLink link;
    auto& processor = link.processor();
    const auto sessionOver = [&] (int arrangement, int levelShift)
    {
        processor.setCurrentProgram (arrangement);
        for (int ch = 0; ch < 16; ++ch)
        {
            const int row = Rows::mixerRow (ch, Rows::MixerLevel);
            int given = 0;
            int level = -30 - levelShift - ch;
            if (processor.engine.programGivenValue (row, given) && given == level)
                --level;
            processor.getParameters()[row]->setValue (processor.hostParameters->normalised (row, level));
        }
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return link.held.holds (processor) && link.idle(); }));
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    };
    const auto first = sessionOver (5, 0), second = sessionOver (9, 20);
    link.plugin->instrument.clearReceived();

    constexpr int restores = 1000;
    std::atomic<bool> finished { false };
    std::thread host (
        [&]
        {
            for (int n = 0; n < restores; ++n)
            {
                const auto& session = (restores - 1 - n) % 2 == 0 ? second : first;
                processor.setStateInformation (session.getData(), (int) session.getSize());
                // A millisecond or two apart, as a user scrolls: the message thread sends each.
                std::this_thread::sleep_for (std::chrono::milliseconds (1 + n % 2));
            }
            finished.store (true);
        });
    int mostWaiting = 0;
    while (! finished.load())
    {
        mostWaiting = juce::jmax (mostWaiting, link.ports().blocksWaiting());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    host.join();
    mostWaiting = juce::jmax (mostWaiting, link.ports().blocksWaiting());
    ASSERT_LT (mostWaiting, 16 * 140) << "blocks waiting for the cable";

    ASSERT_TRUE (PumpUntil::messagesUntil (
        [&] { return ! processor.isSessionRestorePending() && link.held.holds (processor) && link.idle(); }));
    InstrumentModel model;
    model.feedAll (link.plugin->instrument.receivedBytes());
    for (int ch = 0; ch < 16; ++ch)
    {
        EXPECT_EQ (link.held.programs[(size_t) ch].load(), ArrangementBurst::programOfArrangement (9, ch))
            << "program of channel " << ch + 1;
        const auto& held = model.channel (ch);
        const auto level = held.find ("addr 1.0.1.0.20");
        EXPECT_EQ (level == held.end() ? std::string ("(the program's)") : level->second,
                   std::to_string (processor.engine.currentValue (Rows::mixerRow (ch, Rows::MixerLevel))))
            << "level of channel " << ch + 1;
    }
}

// Within a burst of restores a session that still waits whole gives way to the next one, which
// then carries what the one that gave way changed: here the first session leaves at once, the
// second (the host's controller edits on every channel) waits and gives way to the third, which
// holds the same edits over other programs. The instrument never heard the second; the edits
// reach it with the third, though the third did not change them.
TEST (ArrangementBurst, TheEditsOfASessionThatGaveWayReachTheInstrumentWithTheNext)
{
    InTimeLink link;
    auto& processor = link.processor();
    const auto sessionOver = [&] (int arrangement, int edit)
    {
        processor.setCurrentProgram (arrangement);
        for (int ch = 0; ch < 16; ++ch)
            for (int controller : { 71, 74 })
            {
                const int row = Rows::controllerRow (ch, controller);
                processor.getParameters()[row]->setValue (
                    processor.hostParameters->normalised (row, (edit + ch * 5 + controller) % 128));
            }
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return link.held.holds (processor) && link.idle(); }));
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    };
    const auto first = sessionOver (5, 10), second = sessionOver (9, 60), third = sessionOver (13, 60);
    const auto restore = [&] (const juce::MemoryBlock& session)
    { processor.setStateInformation (session.getData(), (int) session.getSize()); };

    restore (first);
    ASSERT_TRUE (PumpUntil::messagesUntil (
        [&] { return ! processor.isSessionRestorePending() && link.held.holds (processor) && link.idle(); }));
    link.plugin->instrument.clearReceived();
    // A burst on the message thread, as a host's preset browser makes it: the first again (it
    // leaves at once), the second, the third.
    for (const auto* session : { &first, &second, &third })
        restore (*session);
    ASSERT_TRUE (PumpUntil::messagesUntil (
        [&] { return ! processor.isSessionRestorePending() && link.held.holds (processor) && link.idle(); }));

    InstrumentModel model;
    model.feedAll (link.plugin->instrument.receivedBytes());
    int programsSent = 0;
    for (const auto& bytes : link.plugin->instrument.receivedBytes())
        if (bytes.size() == 10 && bytes[0] == 0xF0 && bytes[5] == 0x20)
            ++programsSent;
    EXPECT_LE (programsSent, 2 * 16) << "the second session gave way: the first and the third were sent";
    for (int ch = 0; ch < 16; ++ch)
    {
        EXPECT_EQ (link.held.programs[(size_t) ch].load(), ArrangementBurst::programOfArrangement (13, ch))
            << "program of channel " << ch + 1;
        for (int controller : { 71, 74 })
        {
            const auto& held = model.channel (ch);
            const auto value = held.find ("cc " + std::to_string (controller));
            EXPECT_EQ (value == held.end() ? std::string ("(unset)") : value->second,
                       std::to_string (processor.engine.currentValue (Rows::controllerRow (ch, controller))))
                << "controller " << controller << " of channel " << ch + 1;
        }
    }
}

// The arrangement in effect chosen twice over the host's levels, then a session restored, all
// on the message thread within 100 ms (a host's program list scrolled, then a preset applied):
// the first choice leaves at once, the second waits whole and gives way to the session, which
// leaves 100 ms after the burst. The instrument hears two states, not three, and ends on the
// session's programs with its levels.
TEST (ArrangementBurst, AChoiceOfTheArrangementInEffectWaitingWholeGivesWayToTheNextSession)
{
    InTimeLink link;
    auto& processor = link.processor();
    const auto levelsOver = [&] (int arrangement, int base)
    {
        processor.setCurrentProgram (arrangement);
        for (int ch = 0; ch < 16; ++ch)
        {
            const int row = Rows::mixerRow (ch, Rows::MixerLevel);
            int given = 0;
            int level = base - ch;
            if (processor.engine.programGivenValue (row, given) && given == level)
                --level;
            processor.getParameters()[row]->setValue (processor.hostParameters->normalised (row, level));
        }
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return link.held.holds (processor) && link.idle(); }));
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    };
    const auto inEffect = levelsOver (5, -30), next = levelsOver (9, -60);
    processor.setStateInformation (inEffect.getData(), (int) inEffect.getSize());
    ASSERT_TRUE (PumpUntil::messagesUntil (
        [&] { return ! processor.isSessionRestorePending() && link.held.holds (processor) && link.idle(); }));
    // Well past the last state sent: the first choice below starts a burst.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    link.plugin->instrument.clearReceived();

    processor.setCurrentProgram (5);
    processor.setCurrentProgram (5);
    processor.setStateInformation (next.getData(), (int) next.getSize());
    ASSERT_TRUE (PumpUntil::messagesUntil (
        [&] { return ! processor.isSessionRestorePending() && link.held.holds (processor) && link.idle(); }));

    int programsSent = 0;
    for (const auto& bytes : link.plugin->instrument.receivedBytes())
        if (bytes.size() == 10 && bytes[0] == 0xF0 && bytes[5] == 0x20)
            ++programsSent;
    EXPECT_LE (programsSent, 2 * 16) << "the second choice gave way: the first and the session were sent";
    InstrumentModel model;
    model.feedAll (link.plugin->instrument.receivedBytes());
    for (int ch = 0; ch < 16; ++ch)
    {
        EXPECT_EQ (link.held.programs[(size_t) ch].load(), ArrangementBurst::programOfArrangement (9, ch))
            << "program of channel " << ch + 1;
        const auto& held = model.channel (ch);
        const auto level = held.find ("addr 1.0.1.0.20");
        EXPECT_EQ (level == held.end() ? std::string ("(the program's)") : level->second,
                   std::to_string (processor.engine.currentValue (Rows::mixerRow (ch, Rows::MixerLevel))))
            << "level of channel " << ch + 1;
    }
}

// The host sets the playing mode or the setup while no output is open (the device pulled, the
// output closed): the instrument kept what it had meanwhile, so the next output opened gets them,
// and the instrument ends in the mode and on the setup the rows show.
TEST (ArrangementBurst, TheModeAndTheSetupSetWhileNoOutputIsOpenGoOutWhenOneOpens)
{
    struct Case
    {
        const char* name;
        int row, value;
        const char* held;
    };
    const Case cases[] = {
        { "the playing mode", Rows::RowPlayingMode, 2, "playing mode" },
        { "the setup (its number row)", Rows::RowMultiProgram, 25, "setup" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClickLink link;
        link.settle();
        auto& ports = *link.processor->engine.ports;
        ports.closeDevice (false, ports.selectedOutput.load());
        link.processor->getParameters()[c.row]->setValue (link.processor->hostParameters->normalised (c.row, c.value));
        PumpUntil::messagesDelivered (20);
        link.instrument.clearReceived();
        ports.refreshDeviceList (false);
        link.processor->engine.openMidiPort (false, 0);
        ASSERT_TRUE (ports.outputOpen.load());
        link.settle();
        InstrumentModel model;
        model.feedAll (link.instrument.receivedBytes());
        // The setup the rows name: its bank and number rows together (the multi row).
        const int expected =
            c.row == Rows::RowPlayingMode ? c.value : link.processor->engine.currentValue (Rows::RowRfuMulti);
        EXPECT_EQ (link.processor->engine.currentValue (c.row), c.value);
        const auto found = model.global().find (c.held);
        EXPECT_EQ (found == model.global().end() ? std::string ("nothing") : found->second, std::to_string (expected));
    }
}

namespace
{
/** The host's one thread, as a console VST3 host's: it prepares the instance, chooses the
    arrangements, hands rows over and runs the blocks, each job when asked and in turn, while
    the test's thread is the plug-in's own message thread (a VST3's on Linux with its window
    closed), which reports the rows to the host. */
class HostThread
{
public:
    HostThread() : thread ([this] { loop(); }) {}
    ~HostThread()
    {
        run ([this] { stop = true; });
        thread.join();
    }

    void run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock (mutex);
        pending = std::move (job);
        wake.notify_all();
        wake.wait (lock, [this] { return ! pending; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! stop)
        {
            wake.wait (lock, [this] { return (bool) pending; });
            pending();
            pending = nullptr;
            wake.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> pending;
    bool stop = false;
    std::thread thread;
};
} // namespace

// A VST3 host chooses two arrangements in turn while the plug-in's own thread reports each one's
// rows to it. The host takes a block's values when it begins the block: a block begun before the
// second choice's report reached it hands the first choice's program rows back, and JUCE's
// hosting also replays a report on its own thread (its edit controller's flush) after a block
// has taken it back. Neither is the host's word: the instrument ends on the last choice, and the
// rows show it. The host setting those rows itself, at once or a few blocks on, is obeyed: a
// host's own word comes through its edit controller and again with its next block.
TEST (ArrangementBurst, TheChoiceBeforeTheLastHandedBackByTheHostIsNoChange)
{
    struct Step
    {
        enum Kind
        {
            choose, // the host chooses arrangement n
            tell,   // the plug-in's thread reports what the choices queued
            block,  // a block hands arrangement n's program rows over (-1: none), then runs
            replay  // the host's edit controller sets arrangement n's program rows between blocks
        } kind;
        int n;
    };
    struct Case
    {
        const char* name;
        bool playing; // the host's transport: while it runs, its edit controller passes nothing on
        std::vector<Step> steps;
        int endsOn;
    };
    using S = Step;
    const Case cases[] = {
        { "a block begun before the last choice's report reached the host hands the one before back",
          true,
          { { S::choose, 3 }, { S::tell, 0 }, { S::choose, 7 }, { S::tell, 0 }, { S::block, 3 } },
          7 },
        { "... also when the last choice was told twice before it",
          true,
          { { S::choose, 3 },
            { S::tell, 0 },
            { S::choose, 7 },
            { S::tell, 0 },
            { S::choose, 7 },
            { S::tell, 0 },
            { S::block, 3 } },
          7 },
        { "the edit controller replays the one before once a block has taken it back",
          false,
          { { S::choose, 3 }, { S::tell, 0 }, { S::choose, 7 }, { S::block, 3 }, { S::tell, 0 }, { S::replay, 3 } },
          7 },
        { "right after the last report the host sets the rows of the one before: its edit controller, then its "
          "block, both pass them on, and they are obeyed",
          false,
          { { S::choose, 3 }, { S::tell, 0 }, { S::choose, 7 }, { S::tell, 0 }, { S::replay, 3 }, { S::block, 3 } },
          3 },
        { "two blocks after the last report, the host setting the rows of the one before is obeyed",
          true,
          { { S::choose, 3 },
            { S::tell, 0 },
            { S::choose, 7 },
            { S::tell, 0 },
            { S::block, -1 },
            { S::block, -1 },
            { S::block, 3 } },
          3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<InTimeLink> made;
        {
            const NextPluginFormat format (juce::AudioProcessor::wrapperType_VST3);
            made = std::make_unique<InTimeLink>();
        }
        auto& link = *made;
        auto& processor = link.processor();
        struct Head final : juce::AudioPlayHead
        {
            juce::Optional<PositionInfo> getPosition() const override { return info; }
            PositionInfo info;
        } head;
        head.info.setIsPlaying (c.playing);
        processor.setPlayHead (&head);
        const auto handOver = [&] (int n)
        {
            for (int ch = 0; ch < 16 && n >= 0; ++ch)
            {
                const int program = ArrangementBurst::programOfArrangement (n, ch);
                for (const auto& [row, value] : { std::pair { Rows::programRow (ch), program },
                                                  { Rows::programBankRow (ch), program / 128 },
                                                  { Rows::programNumberRow (ch), program % 128 } })
                {
                    auto& parameter = *processor.getParameters()[row];
                    const float x = processor.hostParameters->normalised (row, value);
                    // The wrapper passes on only a value that differs from the parameter's.
                    if (parameter.getValue() != x)
                        parameter.setValue (x);
                }
            }
        };
        const auto runBlock = [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        };
        {
            HostThread host;
            host.run (
                [&]
                {
                    processor.prepareToPlay (44100.0, 64);
                    runBlock();
                });
            for (const auto& step : c.steps)
                switch (step.kind)
                {
                case S::choose:
                    host.run ([&] { processor.setCurrentProgram (step.n); });
                    break;
                case S::tell:
                    ASSERT_TRUE (PumpUntil::messagesUntil (
                        [&] {
                            return processor.engine.pendingHostParameterPairs().empty() &&
                                   ! processor.hostParameters->hasReportsWaiting();
                        }));
                    break;
                case S::block:
                    host.run (
                        [&]
                        {
                            handOver (step.n);
                            runBlock();
                        });
                    break;
                case S::replay:
                    host.run ([&] { handOver (step.n); });
                    break;
                }
            ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return link.held.holds (processor) && link.idle(); }))
                << "the instrument does not hold what the rows show";
            host.run ([&] { processor.releaseResources(); });
        }
        processor.setPlayHead (nullptr);
        for (int ch = 0; ch < 16; ++ch)
        {
            const int program = ArrangementBurst::programOfArrangement (c.endsOn, ch);
            EXPECT_EQ (link.held.programs[(size_t) ch].load(), program) << "the instrument's channel " << ch + 1;
            EXPECT_EQ (processor.engine.currentValue (Rows::programRow (ch)), program) << "channel " << ch + 1;
            EXPECT_EQ (processor.engine.currentValue (Rows::programNumberRow (ch)), program % 128)
                << "channel " << ch + 1;
        }
    }
}
