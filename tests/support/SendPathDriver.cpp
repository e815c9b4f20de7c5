#include "support/SendPathDriver.h"

#include "engine/send/PortRegistry.h"
#include "objects/ObjectType.h"
#include "support/ArrangementBurst.h"
#include "support/HeadlessEngine.h"
#include "support/PumpUntil.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using Rows = AutomationParamTable;

// The ports are served by hand where the engine offers it (pumpSends: sends what is due at the
// layer clock's now); the choice is made at compile time, so the driver runs on either engine.
template <typename Ports> auto pumpIfOffered (Ports& ports, int) -> decltype (ports.pumpSends(), bool())
{
    ports.pumpSends();
    return true;
}
template <typename Ports> bool pumpIfOffered (Ports&, long)
{
    return false;
}
template <typename Ports> constexpr auto offersPump (int) -> decltype (std::declval<Ports&>().pumpSends(), bool())
{
    return true;
}
template <typename Ports> constexpr bool offersPump (long)
{
    return false;
}

constexpr bool heldClock = offersPump<MIDI_PORTS_Control> (0);

/** The parameter address of each mixer row that sends one (by its number within the channel). */
const int* mixerAddress (int k)
{
    static const int insertOut[5] = { 1, 0, 5, 0, 0 }, aux1[5] = { 1, 0, 5, 0, 2 }, aux2[5] = { 1, 0, 5, 0, 3 },
                     pan[5] = { 1, 0, 1, 0, 22 }, level[5] = { 1, 0, 1, 0, 20 };
    switch (k)
    {
    case Rows::MixerInsertOut:
        return insertOut;
    case Rows::MixerAux1Level:
        return aux1;
    case Rows::MixerAux2Level:
        return aux2;
    case Rows::MixerPan:
        return pan;
    case Rows::MixerLevel:
        return level;
    default:
        return nullptr;
    }
}

/** The (N)RPN numbers and data entries: sent whenever the host sets them. */
bool isParameterGroupController (int cc)
{
    return cc == 6 || cc == 38 || (cc >= 96 && cc <= 101);
}

/** What the plug-in passes from the host's MIDI to the instrument: every message except the
    controllers, of which only bank select and the modulation wheel. */
bool passesThru (const std::vector<std::uint8_t>& m)
{
    if (m.empty())
        return false;
    if ((m[0] & 0xF0) == 0xB0 && m.size() >= 2)
        return m[1] == 0 || m[1] == 1 || m[1] == 32;
    return true;
}

std::vector<std::uint8_t> bytes (std::initializer_list<int> list)
{
    std::vector<std::uint8_t> out;
    for (int v : list)
        out.push_back ((std::uint8_t) v);
    return out;
}

std::string rowName (int row)
{
    char text[64];
    if (row < Rows::firstControllerRow)
    {
        static const char* names[16] = { "InsertChain", "InsertOut", "FxAlloc", "Aux1Chain",  "Aux1Level", "Aux1Out",
                                         "Aux2Chain",   "Aux2Level", "Aux2Out", "Pan",        "Level",     "Program",
                                         "Solo",        "Mute",      "Bank",    "Program No." };
        std::snprintf (text, sizeof (text), "ch %d %s", row / 16 + 1, names[row % 16]);
    }
    else if (row < Rows::firstGlobalRow)
        std::snprintf (text, sizeof (text), "ch %d cc %d", (row - 256) / 128 + 1, (row - 256) % 128);
    else if (row == Rows::RowPlayingMode)
        std::snprintf (text, sizeof (text), "playing mode");
    else if (row == Rows::RowMultiBank)
        std::snprintf (text, sizeof (text), "multi bank");
    else if (row == Rows::RowMultiProgram)
        std::snprintf (text, sizeof (text), "multi number");
    else
        std::snprintf (text, sizeof (text), "global %d", row);
    return text;
}
} // namespace

// -- the rig --------------------------------------------------------------------------------

SendPathDriver::SendPathDriver (int instances)
{
    home = std::make_unique<TempHome>();
    simulated = std::make_unique<SimulatedT4816>();
    // The programs a receive asks for, of sizes that take one and two chunks.
    objectMemory = std::make_unique<SimulatedT4816Objects> (*simulated);
    for (int k = 0; k < receivableCount; ++k)
        objectMemory->put (ObjectType::Program, firstReceivable + k, "Received " + juce::String (k + 1),
                           1800 + 700 * k);
    // The instrument's own answers (its repeats of the programs it is sent, when a sequence has
    // it answer) reach the plug-in as the clock is served; its identity replies never do.
    simulated->answerIdentity = false;
    objectMemory->deliverTo = [this] (const SimulatedT4816Objects::Bytes& reply)
    {
        const juce::ScopedLock sl (repliesLock);
        repliesWaiting.push_back (reply);
    };
    // Built before the port names are written, so they open no port and nothing they do
    // reaches the instrument.
    for (int i = 0; i < juce::jmax (1, instances); ++i)
        programLookups.push_back (std::make_unique<MidiCntrState>());
    for (int row = 0; row < Rows::numRows; ++row)
        startRows.push_back (programLookups.front()->currentValue (row));
    savedRows = startRows;
    writePortNames (SimulatedT4816::portName, SimulatedT4816::portName);
    auto& devices = simulated->devices();
    if (heldClock)
        devices.setClock (HeadlessEngine::holdClockAt);
    else
        devices.useRealClock();
    devices.playOutputsInTime (true);
    // While the plug-in waits for the cable (a close's second), the instrument's answers still
    // reach its input in their time, as the system's input thread delivers them meanwhile.
    if (heldClock)
        devices.whileWaiting ([this] { simulated->deliverReplies(); });
    for (int i = 0; i < juce::jmax (1, instances); ++i)
    {
        processors.push_back (std::make_unique<ToviraAudioProcessor>());
        open (*processors.back());
    }
    for (auto& p : processors)
        bridges.push_back (std::make_unique<EditorBridge> (p->engine, *p, editorSettings));
    // Every instance starts as the format says, and the session saved now holds that start.
    for (int i = 0; i < (int) processors.size(); ++i)
    {
        rowsSaid.push_back (startRows);
        std::array<int, 16> programs;
        programs.fill (1);
        programChosen.push_back (programs);
        for (int row = 0; row < Rows::numRows; ++row)
            if (const int held = processors[(size_t) i]->engine.currentValue (row); held != startRows[(size_t) row])
                startDifferences.push_back ("instance " + std::to_string (i) + " starts with " + rowName (row) + " = " +
                                            std::to_string (held) + ", a new instance holds " +
                                            std::to_string (startRows[(size_t) row]));
    }
    processors.front()->getStateInformation (savedSession);
    settle();
    simulated->clearReceived();
}

SendPathDriver::~SendPathDriver()
{
    simulated->devices().whileWaiting (nullptr);
    bridges.clear();
    for (auto& p : processors)
        if (p != nullptr)
            p->releaseResources();
    processors.clear();
    programLookups.clear();
    objectMemory.reset();
    simulated.reset();
    home.reset();
}

void SendPathDriver::open (ToviraAudioProcessor& processor)
{
    auto& engine = processor.engine;
    engine.programChangeAutomation = true;
    engine.thruHostToMidiOut = true;
    engine.clockEnabled = false;
    // The output again, now that outputs play in time.
    engine.openMidiPort (false, engine.ports->selectedOutput.load());
    if (! heldClock)
        processor.hostParameters->setSendBudget (HostParameters::defaultBytesPerSecond * realClockCableSpeedup,
                                                 HostParameters::defaultBurstBytes);
    processor.prepareToPlay (48000.0, 480);
    ArrangementBurst::fillBankWithDistinctArrangements (processor);
}

bool SendPathDriver::drawsStillOpenKinds()
{
    static const bool draws = std::getenv ("VELTMORE_SEND_STILL_OPEN") != nullptr;
    return draws;
}

bool SendPathDriver::servesOnHeldClock()
{
    return heldClock;
}

ToviraAudioProcessor* SendPathDriver::processor (int instance) const
{
    return juce::isPositiveAndBelow (instance, (int) processors.size()) ? processors[(size_t) instance].get() : nullptr;
}

double SendPathDriver::now()
{
    return simulated->devices().millisecondCounterHiRes();
}

void SendPathDriver::serveOutputs()
{
    for (auto& p : processors)
        if (p != nullptr)
        {
            auto& ports = *p->engine.ports;
            // The program throttle's flush is due on the layer's clock.
            if (heldClock && ports.isFlushScheduled() && ports.flushDueMs() <= now())
                ports.flushPendingPrograms();
            pumpIfOffered (ports, 0);
        }
    serveTransfers();
}

bool SendPathDriver::transfersRunning (int instance) const
{
    return std::any_of (receives.begin(), receives.end(),
                        [instance] (const Receive& r)
                        { return ! r.ended && (instance < 0 || r.instance == instance); });
}

void SendPathDriver::serveTransfers()
{
    simulated->deliverReplies();
    std::vector<std::vector<juce::uint8>> replies;
    {
        const juce::ScopedLock sl (repliesLock);
        replies.swap (repliesWaiting);
    }
    for (const auto& reply : replies)
        simulated->inject (reply);
    if (! transfersRunning())
        return;
    // The transfer's own timer looks every 100 ms; a reply is taken as it arrives.
    const auto nowMs = (juce::uint32) now();
    const bool timerDue = nowMs - lastTransferTickMs >= 100;
    if (timerDue)
        lastTransferTickMs = nowMs;
    for (auto& r : receives)
    {
        auto* p = processor (r.instance);
        if (r.ended || p == nullptr)
            continue;
        auto& fifo = p->engine.objectSet.fifo;
        if (timerDue)
            fifo.checkTimeout();
        else if (! replies.empty())
            fifo.processPending();
        if (fifo.isActive())
            continue;
        r.ended = true;
        bridges[(size_t) r.instance]->endReceive();
        if (r.disturbed)
            continue;
        if (fifo.endReason != ObjectTransfer::EndReason::Completed)
            r.outcome = "ended without completing: " + fifo.problemText.toStdString();
        else
            for (int id = r.from; id <= r.to; ++id)
                if (p->engine.objectSet.programBank.store.recordContent (id) !=
                    objectMemory->storedForm (ObjectType::Program, id))
                    r.outcome += "program " + std::to_string (id) + " not stored as the instrument holds it; ";
    }
}

std::vector<std::string> SendPathDriver::transferDifferences() const
{
    std::vector<std::string> out;
    for (const auto& r : receives)
    {
        const auto what = "i" + std::to_string (r.instance) + " receive " + std::to_string (r.from) + "-" +
                          std::to_string (r.to) + ": ";
        if (! r.ended)
            out.push_back (what + "never ended");
        else if (! r.outcome.empty())
            out.push_back (what + r.outcome);
    }
    return out;
}

bool SendPathDriver::idle()
{
    for (auto& p : processors)
    {
        if (p == nullptr)
            continue;
        auto& ports = *p->engine.ports;
        if (ports.blocksWaiting() != 0 || ports.isFlushScheduled() || ports.bytesOwed (ports.nowHiRes()) > 0.0 ||
            p->hostParameters->hasPendingSends() || p->hostParameters->hasReportsWaiting() ||
            p->isSessionRestorePending())
            return false;
    }
    return simulated->devices().messagesWaitingToPlay() == 0 && ! transfersRunning();
}

void SendPathDriver::settle()
{
    settleOutputs();
    sayLaterUpTo (1.0e300);
}

void SendPathDriver::settleOutputs()
{
    auto handOver = [this]
    {
        for (auto& p : processors)
            if (p != nullptr)
                p->midiSender.deliverPending();
    };
    if (heldClock)
    {
        // The held clock moves in small steps, the output served after each, until all has left.
        // The message thread's own work (reports, what they send) is delivered when the ports
        // look idle and now and then meanwhile: each delivery costs real time, the cable none.
        for (int i = 0; i < 200000; ++i)
        {
            handOver();
            if (idle() || i % 64 == 0)
            {
                PumpUntil::messagesDelivered (1);
                handOver();
                if (idle())
                    return;
            }
            for (int ms = 0; ms < 5; ++ms)
            {
                simulated->devices().advanceClock (1.0);
                serveOutputs();
            }
        }
        return;
    }
    // Idle twice, with the message thread's queue delivered between: what the message thread
    // sends after a report (a channel's program, a session's values) is posted, not sent.
    for (int quiet = 0; quiet < 2;)
    {
        if (! PumpUntil::messagesUntil (
                [&]
                {
                    handOver();
                    return idle();
                },
                120000))
            return;
        PumpUntil::messagesDelivered();
        quiet = idle() ? quiet + 1 : 0;
    }
}

void SendPathDriver::finish()
{
    settle();
    for (int i = 0; i < (int) processors.size(); ++i)
        if (processors[(size_t) i] != nullptr)
            run (of (Action::removal, i));
}

// -- what the host said ---------------------------------------------------------------------

void SendPathDriver::expect (const std::uint8_t* data, std::size_t size)
{
    // A message of the host's block due later than now is said at its time: what the host says
    // meanwhile (rows from its threads, the editor) comes before it.
    if (madeMs > now())
    {
        later.push_back ({ madeMs, currentInstance, std::vector<std::uint8_t> (data, data + size), now() });
        return;
    }
    sayLaterUpTo (madeMs);
    feedExpected (data, size);
}

void SendPathDriver::sayLaterUpTo (double ms)
{
    const auto keepMs = madeMs;
    const int keepInstance = currentInstance;
    std::stable_sort (later.begin(), later.end(), [] (auto& x, auto& y) { return x.ms < y.ms; });
    while (! later.empty() && later.front().ms <= ms)
    {
        auto m = std::move (later.front());
        later.erase (later.begin());
        madeMs = m.ms;
        currentInstance = m.instance;
        sayingHandedMs = m.handedMs;
        feedExpected (m.bytes.data(), m.bytes.size());
        sayingHandedMs = -1.0;
    }
    madeMs = keepMs;
    currentInstance = keepInstance;
}

void SendPathDriver::feedExpected (const std::uint8_t* data, std::size_t size)
{
    expectedModel.feed (data, size, madeMs, sayingHandedMs);
    saidLog.push_back ({ std::vector<std::uint8_t> (data, data + size), madeMs, sayingHandedMs });
    // The ideal cable: every message said, at the cable's pace, none given way; what the
    // throttle may hold joins it at its flush and waits meanwhile.
    releaseThrottledUpTo (madeMs);
    const double rate = cableBytesPerSecond * (heldClock ? 1.0 : realClockCableSpeedup);
    const double sizeMs = (double) size * 1000.0 / rate;
    if (throttledFeed)
    {
        // Each change of the throttle's restarts its countdown for everything it holds.
        const double flush = madeMs + throttleFlushMs + (heldClock ? 1.0 : 50.0);
        throttleFlushAtMs[currentInstance] = flush;
        throttleHeld[currentInstance].push_back (made.size());
        throttleHeldBytes += (double) size;
        const double cableOwes = juce::jmax (0.0, idealCableFreeMs - madeMs) * rate / 1000.0;
        made.push_back (
            { madeMs, juce::jmax (idealCableFreeMs, flush) + sizeMs, cableOwes + throttleHeldBytes, (double) size });
    }
    else
    {
        idealCableFreeMs = juce::jmax (idealCableFreeMs, madeMs) + sizeMs;
        made.push_back ({ madeMs, idealCableFreeMs, (idealCableFreeMs - madeMs) * rate / 1000.0 + throttleHeldBytes,
                          (double) size });
    }
    // Which instances struck a key since it last ended: a note-off, All Sound Off, All Notes Off
    // or a reset ends it for every one of them.
    if (size >= 1 && data[0] == 0xFF)
        struckBy.clear();
    else if (size == 3 && (data[0] & 0xF0) == 0x90 && data[2] != 0)
        struckBy[{ data[0] & 15, data[1] }].insert (currentInstance);
    else if (size == 3 && ((data[0] & 0xF0) == 0x80 || (data[0] & 0xF0) == 0x90))
        struckBy.erase ({ data[0] & 15, data[1] });
    else if (size == 3 && (data[0] & 0xF0) == 0xB0 && (data[1] == 120 || data[1] == 123))
        for (auto it = struckBy.begin(); it != struckBy.end();)
            it = it->first.first == (data[0] & 15) ? struckBy.erase (it) : std::next (it);
    // A pedal or switch off 0 is released when the instance that set it leaves.
    if (size == 3 && (data[0] & 0xF0) == 0xB0 && data[1] >= 64 && data[1] <= 69)
    {
        if (data[2] != 0)
            pedalOwner[{ data[0] & 15, data[1] }] = currentInstance;
        else
            pedalOwner.erase ({ data[0] & 15, data[1] });
    }
    else if (size == 3 && (data[0] & 0xF0) == 0xB0 && data[1] == 121)
        for (auto it = pedalOwner.begin(); it != pedalOwner.end();)
            it = it->first.first == (data[0] & 15) ? pedalOwner.erase (it) : std::next (it);
}

void SendPathDriver::releaseEverythingExpected()
{
    expectedModel.releaseEverything();
    saidLog.push_back ({ {}, madeMs });
}

namespace
{
/** The maker's channel program message (F0 maker family member device 20 channel hi lo F7) for
    the channel: its bank x 128 + number, or -1. */
int makerProgramFor (const std::vector<std::uint8_t>& m, int channel)
{
    if (m.size() == 10 && m[0] == 0xF0 && m[1] == 0x07 && m[2] == 0x46 && m[3] == 0x02 && m[5] == 0x20 &&
        (m[6] & 15) == channel && m[9] == 0xF7)
        return (m[7] & 0x7F) * 128 + (m[8] & 0x7F);
    return -1;
}
} // namespace

bool SendPathDriver::programWaitsForChannel (int channel) const
{
    // Senders are tagged counting up from 1 as they join a queue; a sequence joins a few dozen.
    for (int i = 0; i < instances(); ++i)
        if (const auto queue = queueOf (i); queue != nullptr)
            for (int sender = 1; sender <= 256; ++sender)
                if (queue->programWaits (sender, channel))
                    return true;
    return false;
}

std::vector<bool> SendPathDriver::choiceTakenForAnswer (int channel, int program)
{
    // The instrument answers a program change it gets with the bank its channel held then (the
    // channel's last bank select or maker channel program to reach it), which the plug-in learns
    // from what its output's queue let go: with neither gone out before it, the answer may name
    // any bank. So a choice on the panel of the same number (in that bank, or in any) within two
    // seconds of the change leaving cannot be told from its answer, and every instance on the
    // output takes it for one (README, "the instrument answers each program it is sent"): no row
    // changes and nothing waiting gives way; that answer and those owed before it are settled.
    // While the change still waits, its number in any bank is its answer, for the instance that
    // sent it, and nothing is settled. The bank a choice of the panel brings (40 and up) is no
    // other road's, so only the host's program changes are mistaken so.
    std::vector<bool> taken ((size_t) instances(), false);
    const int number = program % 128, bank = program / 128;
    const auto received = simulated->received();
    const double at = now();
    auto& settled = answersSettledBefore[(size_t) channel];
    int bankHeld = -1;
    int reached = 0;
    std::size_t answered = 0;
    bool answerable = false;
    for (std::size_t i = 0; i < received.size(); ++i)
    {
        const auto& m = received[i].bytes;
        if (m.size() == 3 && m[0] == (0xB0 | channel) && m[1] == 32)
            bankHeld = m[2] & 0x7F;
        else if (const int value = makerProgramFor (m, channel); value >= 0)
        {
            bankHeld = value / 128;
            // The instrument's answer to a channel program that left after the host's changes
            // settles theirs too: it answers in order.
            if (programAnswerMs >= 0.0 && received[i].dueMs + programAnswerMs <= at)
                settled = std::max (settled, i + 1);
        }
        else if (m.size() == 2 && m[0] == (0xC0 | channel) && (m[1] & 0x7F) != number)
        {
            // Where the instrument answers the host's program changes too, one answered by now
            // settles those before it.
            if (answersHostProgramChanges && programAnswerMs >= 0.0 && received[i].dueMs + programAnswerMs <= at)
                settled = std::max (settled, i + 1);
        }
        else if (m.size() == 2 && m[0] == (0xC0 | channel) && (m[1] & 0x7F) == number)
        {
            ++reached;
            if (answersHostProgramChanges && programAnswerMs >= 0.0 && received[i].dueMs + programAnswerMs <= at)
                settled = std::max (settled, i + 1);
            if (! answerable && i >= settled && at - received[i].dueMs <= answerWindowMs &&
                (bankHeld < 0 || bankHeld == bank))
            {
                answerable = true;
                answered = i;
            }
        }
    }
    if (answerable)
    {
        settled = answered + 1;
        taken.assign (taken.size(), true);
        return taken;
    }
    // The host's changes of the number beyond those that reached the instrument still wait.
    for (const auto& change : hostProgramChanges)
        if (change.channel == channel && change.number == number && reached-- <= 0)
            if (juce::isPositiveAndBelow (change.instance, (int) taken.size()))
                taken[(size_t) change.instance] = true;
    return taken;
}

void SendPathDriver::forgetProgramsGivenWay (int channel)
{
    // What waited gave way: every program of the channel expected after the last one the
    // instrument got (they waited, or gave way in the queue to the one that waited).
    int lastGot = -1;
    for (const auto& r : simulated->received())
        if (const int value = makerProgramFor (r.bytes, channel); value >= 0)
            lastGot = value;
    std::vector<std::size_t> gone;
    for (std::size_t i = saidLog.size(); i-- > 0;)
        if (const int value = makerProgramFor (saidLog[i].bytes, channel); value >= 0)
        {
            if (value == lastGot)
                break;
            gone.push_back (i);
        }
    if (gone.empty())
        return;
    for (const auto i : gone)
        saidLog.erase (saidLog.begin() + (std::ptrdiff_t) i);
    expectedModel = InstrumentModel();
    for (const auto& m : saidLog)
    {
        if (m.bytes.empty())
            expectedModel.releaseEverything();
        else
            expectedModel.feed (m.bytes.data(), m.bytes.size(), m.ms, m.handedMs);
    }
}

void SendPathDriver::expect (std::initializer_list<int> list)
{
    const auto m = bytes (list);
    expect (m.data(), m.size());
}

void SendPathDriver::expectThrottled (std::initializer_list<int> list)
{
    throttledFeed = true;
    expect (list);
    throttledFeed = false;
}

void SendPathDriver::releaseThrottledUpTo (double ms)
{
    const double rate = cableBytesPerSecond * (heldClock ? 1.0 : realClockCableSpeedup);
    for (;;)
    {
        // The earliest flush due by ms first: the instances' held messages join the cable in
        // the order their flushes come.
        int first = -1;
        for (const auto& [instance, held] : throttleHeld)
            if (! held.empty() && throttleFlushAtMs[instance] <= ms &&
                (first < 0 || throttleFlushAtMs[instance] < throttleFlushAtMs[first]))
                first = instance;
        if (first < 0)
            return;
        for (const auto index : throttleHeld[first])
        {
            auto& m = made[index];
            idealCableFreeMs = juce::jmax (idealCableFreeMs, throttleFlushAtMs[first]) + m.bytes * 1000.0 / rate;
            m.leaveMs = idealCableFreeMs;
            throttleHeldBytes -= m.bytes;
        }
        throttleHeld[first].clear();
    }
}

void SendPathDriver::expectAddress (int channel, const int address[5], int value)
{
    // The address on controllers 110-114, then value + 8192 as two 7-bit halves on 118 and 119.
    const int status = 0xB0 | (channel & 15), v = value + 8192;
    for (int i = 0; i < 5; ++i)
        expect ({ status, 110 + i, address[i] });
    expect ({ status, 118, (v >> 7) & 0x7F });
    expect ({ status, 119, v & 0x7F });
}

void SendPathDriver::expectChangedGroups (int instance)
{
    const auto& table = rowsSaid[(size_t) instance];
    for (int channel = 0; channel < 16; ++channel)
    {
        const auto found = groupChanges.find ({ instance, channel });
        if (found == groupChanges.end())
            continue;
        const int change = found->second;
        groupChanges.erase (found);
        auto& numbers = groupNumbers[{ instance, channel }];
        // The pair whose numbers the block changed is selected; both or neither: the last set.
        if ((change & 3) == 1 || (change & 3) == 2)
            numbers[0] = change & 3;
        const auto group = [&] (int cc)
        {
            expectSelectedPair (channel, numbers);
            expect ({ 0xB0 | channel, cc, table[(size_t) Rows::controllerRow (channel, cc)] });
        };
        // Then the steps, each behind the numbers; steps alone bring no data entry.
        if ((change & 15) != 0 && ((change & 4) != 0 || numbers[0] != 0))
            group (6);
        if ((change & 8) != 0)
            group (38);
        if ((change & 16) != 0)
            group (96);
        if ((change & 32) != 0)
            group (97);
    }
}

void SendPathDriver::noteNumberRow (std::array<int, 5>& numbers, int cc, int value)
{
    numbers[0] = cc >= 100 ? 2 : 1;
    numbers[(size_t) (cc == 99 ? 1 : cc == 98 ? 2 : cc == 101 ? 3 : 4)] = value;
}

void SendPathDriver::expectSelectedPair (int channel, const std::array<int, 5>& numbers)
{
    if (numbers[0] == 0)
        return;
    const bool rpn = numbers[0] == 2;
    expect ({ 0xB0 | channel, rpn ? 101 : 99, numbers[rpn ? 3u : 1u] });
    expect ({ 0xB0 | channel, rpn ? 100 : 98, numbers[rpn ? 4u : 2u] });
}

void SendPathDriver::expectRow (int instance, int row, int value, bool inBlockHandOver)
{
    if (! juce::isPositiveAndBelow (row, Rows::numRows))
        return;
    expectRowMessages (instance, row, value, inBlockHandOver);
    // The table as the row leaves it, once its messages are said: the row holds its value (an
    // FX chain's row only when the editor picks the chain), the number half of a program sets
    // the channel's Program row, either half of the setup number the setup row. A row set to
    // the value it holds changes nothing (the number half of a program aside).
    auto& table = rowsSaid[(size_t) instance];
    const int kind = rowKind (row);
    if (kind == ParamKind::InsertChain || kind == ParamKind::Aux1Chain || kind == ParamKind::Aux2Chain ||
        (table[(size_t) row] == value && kind != ParamKind::ProgramNumber))
        return;
    table[(size_t) row] = value;
    if (kind == ParamKind::ProgramNumber)
    {
        const int channel = row / Rows::mixerRowsPerChannel;
        if (const int program = table[(size_t) Rows::programBankRow (channel)] * 128 + value; program >= 1)
            table[(size_t) Rows::programRow (channel)] = program;
    }
    else if (kind == ParamKind::MultiBank || kind == ParamKind::MultiProgram)
    {
        if (const int multi = table[(size_t) Rows::RowMultiBank] * 128 + table[(size_t) Rows::RowMultiProgram];
            multi >= 1)
            table[(size_t) Rows::RowRfuMulti] = multi;
    }
}

void SendPathDriver::expectRowMessages (int instance, int row, int value, bool inBlockHandOver)
{
    const auto& table = rowsSaid[(size_t) instance];
    const int before = table[(size_t) row];
    if (row < Rows::firstControllerRow)
    {
        const int channel = row / Rows::mixerRowsPerChannel, k = row % Rows::mixerRowsPerChannel;
        if (k == Rows::MixerProgramNumber)
        {
            // Bank and number go out as the channel's program, whenever the number is set.
            const int program = table[(size_t) Rows::programBankRow (channel)] * 128 + value;
            if (program >= 1)
                expectThrottled ({ 0xF0, 0x07, 0x46, 0x02, 0, 0x20, channel, program / 128, program % 128, 0xF7 });
            return;
        }
        const int* address = mixerAddress (k);
        if (address == nullptr || value == before)
            return;
        // The pan is also controller 10, centred on 63, before its address.
        if (k == Rows::MixerPan)
            expect ({ 0xB0 | channel, 10, value > -63 ? value + 63 : 0 });
        expectAddress (channel, address, value);
        return;
    }
    if (row < Rows::firstGlobalRow)
    {
        const int channel = (row - Rows::firstControllerRow) / 128, cc = (row - Rows::firstControllerRow) % 128;
        // (N)RPN rows: a number row selects and sends nothing; each data-entry row (and each
        // increment or decrement, which steps what the numbers select) sends the pair the last
        // number rows set, then the data, whatever it held before.
        auto& numbers = groupNumbers[{ instance, channel }];
        // Set in a block's hand-over: the group leaves when the block runs.
        if (inBlockHandOver && (cc == 6 || cc == 38 || (cc >= 96 && cc <= 101)))
        {
            if (cc >= 98)
                noteNumberRow (numbers, cc, value);
            groupChanges[{ instance, channel }] |= cc >= 100  ? 2
                                                   : cc >= 98 ? 1
                                                   : cc == 6  ? 4
                                                   : cc == 38 ? 8
                                                   : cc == 96 ? 16
                                                              : 32;
            return;
        }
        if (cc >= 98 && cc <= 101)
        {
            noteNumberRow (numbers, cc, value);
            return;
        }
        if (cc == 6 || cc == 38 || cc == 96 || cc == 97)
            expectSelectedPair (channel, numbers);
        if (value != before || isParameterGroupController (cc))
            expect ({ 0xB0 | channel, cc, value });
        return;
    }
    if (value == before)
        return;
    if (row == Rows::RowPlayingMode && (value == 1 || value == 2))
    {
        static const int modeAddress[5] = { 12, 0, 0, 0, 11 };
        throttledFeed = true;
        expectAddress (0, modeAddress, value);
        throttledFeed = false;
    }
    else if (row == Rows::RowMultiBank || row == Rows::RowMultiProgram)
    {
        const int bank = row == Rows::RowMultiBank ? value : table[(size_t) Rows::RowMultiBank];
        const int number = row == Rows::RowMultiProgram ? value : table[(size_t) Rows::RowMultiProgram];
        const int multi = bank * 128 + number;
        if (multi >= 1)
            expectThrottled ({ 0xF0, 0x07, 0x46, 0x02, 0, 0x11, multi / 128, multi % 128, 0xF7 });
    }
}

// -- the driver's own table ----------------------------------------------------------------

int SendPathDriver::rowKind (int row) const
{
    return MidiCntrState::entryOf (programLookups.front()->paramKind, row);
}

std::vector<int> SendPathDriver::rowsOfChannel (int channel)
{
    std::vector<int> rows;
    for (int k = 0; k < Rows::mixerRowsPerChannel; ++k)
        rows.push_back (Rows::mixerRow (channel, k));
    for (int cc = 0; cc < 128; ++cc)
        rows.push_back (Rows::controllerRow (channel, cc));
    return rows;
}

void SendPathDriver::selectProgram (int instance, int channel, int program, bool keepRows)
{
    auto& chosen = programChosen[(size_t) instance][(size_t) channel];
    if (program < 1 || chosen == program)
        return;
    chosen = program;
    auto& lookup = *programLookups[(size_t) instance];
    auto& table = rowsSaid[(size_t) instance];
    const auto rows = rowsOfChannel (channel);
    for (int row : rows)
        lookup.storeValue (row, table[(size_t) row]);
    lookup.selectChannelProgram (program, channel, keepRows);
    if (! keepRows)
    {
        for (int row : rows)
            table[(size_t) row] = lookup.currentValue (row);
        // The mixer as the program's own bytes give it.
        for (const auto& [k, value] : programMixer (instance, program).rows)
            table[(size_t) Rows::mixerRow (channel, k)] = value;
    }
}

void SendPathDriver::expectResent (int instance, int row, int value)
{
    if (row < Rows::firstControllerRow)
    {
        const int channel = row / Rows::mixerRowsPerChannel, k = row % Rows::mixerRowsPerChannel;
        const int* address = mixerAddress (k);
        if (address == nullptr)
            return;
        if (k == Rows::MixerPan)
            expect ({ 0xB0 | channel, 10, value > -63 ? value + 63 : 0 });
        expectAddress (channel, address, value);
        return;
    }
    if (row >= Rows::firstGlobalRow)
        return;
    const int channel = (row - Rows::firstControllerRow) / 128, cc = (row - Rows::firstControllerRow) % 128;
    auto& numbers = groupNumbers[{ instance, channel }];
    if (cc >= 98 && cc <= 101)
    {
        noteNumberRow (numbers, cc, value);
        return;
    }
    // A data entry, increment or decrement leaves with the pair selected when it is sent again,
    // as it does when the host sets it.
    if (cc == 6 || cc == 38 || cc == 96 || cc == 97)
        expectSelectedPair (channel, numbers);
    expect ({ 0xB0 | channel, cc, value });
}

std::array<int, 16> SendPathDriver::pairsSelected (int instance)
{
    std::array<int, 16> pairs {};
    for (int channel = 0; channel < 16; ++channel)
        if (const auto found = groupNumbers.find ({ instance, channel }); found != groupNumbers.end())
            pairs[(size_t) channel] = found->second[0];
    return pairs;
}

void SendPathDriver::expectSession (int instance, const std::vector<int>& session, const std::array<int, 16>& pairs)
{
    auto& table = rowsSaid[(size_t) instance];
    const auto before = table;
    restoresSaidMs.push_back (madeMs);
    // The arrangement first: the playing mode (program mode where the session names none), the
    // setup in multi mode, the sixteen programs.
    static const int modeAddress[5] = { 12, 0, 0, 0, 11 };
    const int mode = session[(size_t) Rows::RowPlayingMode] == 0 ? 1 : session[(size_t) Rows::RowPlayingMode];
    if (mode == 1 || mode == 2)
        expectAddress (0, modeAddress, mode);
    if (const int multi = session[(size_t) Rows::RowRfuMulti]; mode == 2 && multi >= 1)
        expect ({ 0xF0, 0x07, 0x46, 0x02, 0, 0x11, multi / 128, multi % 128, 0xF7 });
    for (int channel = 0; channel < 16; ++channel)
        if (const int program = session[(size_t) Rows::programRow (channel)]; program >= 1)
            expect ({ 0xF0, 0x07, 0x46, 0x02, 0, 0x20, channel, program / 128, program % 128, 0xF7 });
    // The rows take the session; each channel's program is selected with the session's rows kept.
    table = session;
    for (int channel = 0; channel < 16; ++channel)
        selectProgram (instance, channel, session[(size_t) Rows::programRow (channel)], true);
    auto& lookup = *programLookups[(size_t) instance];
    for (int channel = 0; channel < 16; ++channel)
        for (int row : rowsOfChannel (channel))
            lookup.storeValue (row, table[(size_t) row]);
    // The restore selects: the (N)RPN numbers it changed, in row order, then the pair the session
    // says each channel selected last.
    for (int channel = 0; channel < 16; ++channel)
    {
        auto& numbers = groupNumbers[{ instance, channel }];
        for (int cc = 98; cc <= 101; ++cc)
            if (const int row = Rows::controllerRow (channel, cc); before[(size_t) row] != table[(size_t) row])
                noteNumberRow (numbers, cc, table[(size_t) row]);
        if (pairs[(size_t) channel] == 1 || pairs[(size_t) channel] == 2)
            numbers[0] = pairs[(size_t) channel];
    }
    // Then, in row order, what the programs just sent do not bring: a row a program sets goes
    // out when the session holds another value; a mixer row of a program the library does not
    // describe goes out (its value on the instrument is not known); any other row when the
    // restore changed it. The (N)RPN numbers among them send nothing (the restore selected); the
    // session's data goes with the pair selected, and a step row behind it only where the restore
    // changed the channel's numbers or data and the session's step row is off its starting 0 (a
    // step is no value: alone it would step once more).
    bool groupChanged[16] {};
    for (int channel = 0; channel < 16; ++channel)
        for (const int cc : { 6, 38, 98, 99, 100, 101 })
            if (const int row = Rows::controllerRow (channel, cc); before[(size_t) row] != table[(size_t) row])
                groupChanged[channel] = true;
    std::vector<int> resent;
    for (int row = 0; row < Rows::firstGlobalRow; ++row)
    {
        const int kind = rowKind (row);
        if (kind != ParamKind::MixerParam && kind != ParamKind::Controller)
            continue;
        const int wanted = table[(size_t) row];
        int given = 0;
        const bool programGivesRow = programGives (instance, row, given);
        // Volume and pan by controller, which the programs set back, go out again unless at 0.
        const int controller = (row - Rows::firstControllerRow) % 128;
        const bool setBack = kind == ParamKind::Controller && (controller == 7 || controller == 10) && wanted != 0;
        const bool send = programGivesRow
                              ? given != wanted
                              : (before[(size_t) row] != wanted || kind == ParamKind::MixerParam || setBack);
        if (send)
            resent.push_back (row);
    }
    const auto leaves = [&] (int row)
    {
        if (row < Rows::firstControllerRow)
            return true;
        const int channel = (row - Rows::firstControllerRow) / 128, controller = (row - Rows::firstControllerRow) % 128;
        if (controller >= 98 && controller <= 101)
            return false;
        if (controller == 6 || controller == 38)
            return groupChanged[channel];
        if (controller == 96 || controller == 97)
            return groupChanged[channel] && table[(size_t) row] != 0;
        return true;
    };
    for (int row : resent)
        if (leaves (row))
            expectResent (instance, row, table[(size_t) row]);
}

void SendPathDriver::expectRemoval (int instance)
{
    int left = 0;
    for (auto& p : processors)
        left += p != nullptr ? 1 : 0;
    // The last instance lets go of the instrument: what sounds is released, pedals come up.
    // One of several releases the notes it played that no other instance still holds: a key
    // is one state on the instrument, and another's note on it keeps sounding.
    if (left <= 1)
    {
        releaseEverythingExpected();
        pedalOwner.clear();
        struckBy.clear();
    }
    else
    {
        std::vector<std::pair<int, int>> owed;
        for (const auto& [place, who] : struckBy)
        {
            bool heldByAnother = false;
            for (int other : who)
                heldByAnother = heldByAnother || (other != instance && processors[(size_t) other] != nullptr);
            if (who.count (instance) != 0 && ! heldByAnother)
                owed.push_back (place);
        }
        for (auto [channel, key] : owed)
            expect ({ 0x80 | channel, key, 0 });
        // It holds no key any more: one it shared is now the others' alone (a port switch
        // brings it back with nothing held).
        for (auto& [place, who] : struckBy)
            who.erase (instance);
        std::vector<std::pair<int, int>> released;
        for (const auto& [pedal, owner] : pedalOwner)
            if (owner == instance)
                released.push_back (pedal);
        for (auto [channel, cc] : released)
            expect ({ 0xB0 | channel, cc, 0 });
    }
}

// -- the host's transport -------------------------------------------------------------------

/** Instance 0's play head, moved by the transport actions and one block at a time, and what
    its clock owes the instrument. The clock as the README states it: a Continue at the first
    sixteenth at or after each start or jump (a jump while running is a Stop and the song
    position first, a stop is a Stop and the song position), and a timing clock on every
    twenty-fourth of a beat the play head passes; the instrument counts the ticks after the
    Continue. */
struct SendPathDriver::Head final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
    static constexpr double rate = 48000.0, bpm = 120.0, slack = 1.0e-6;
    bool wasPlaying = false, continuePending = false, running = false;
    double nextPos = -1.0; // where the head stands after the block that runs now (-1: where it is)
    double lastPos = -999.0, lastBeatsPerSample = 0.0, continuePos = 0.0;
    std::int64_t lastTick = 0;
    struct Run
    {
        int ticks = 0;
        bool excused = false;
    };
    std::vector<Run> runs;
    // Runs a close broke (cut or carried their messages): the instrument may have heard them
    // whole, in part or not at all, so only the runs after them are matched, from the last.
    std::size_t runsBroken = 0;
    bool brokenByClose = false;

    static int sixteenthsAtOrAfter (double beats)
    {
        // A position a rounding error past a sixteenth (a head that adds each block's beats) is
        // on it: the instrument resumes there, not a sixteenth later.
        const double s = std::ceil (4.0 * beats - 4.0 * slack / 24.0);
        return s > 0.0 ? (int) juce::jmin (s, 16383.0) : 0;
    }
    /** Something broke the run the instrument is counting (a close, the instance gone). */
    void excuseRun()
    {
        if (running && ! runs.empty())
            runs.back().excused = true;
    }
};

std::vector<std::pair<int, std::vector<std::uint8_t>>> SendPathDriver::clockOfBlock (int samples)
{
    std::vector<std::pair<int, std::vector<std::uint8_t>>> out;
    auto& h = *head;
    const double beatsPerSample = Head::bpm / 60.0 / Head::rate;
    const double pos = *h.info.getPpqPosition();
    const double expectedPos = h.wasPlaying ? h.lastPos + h.lastBeatsPerSample : h.lastPos;
    const bool moved = std::abs (pos - expectedPos) > 0.001 * Head::rate * beatsPerSample;
    const auto songPosition = [] (double beats)
    {
        const int s = Head::sixteenthsAtOrAfter (beats);
        return bytes ({ 0xF2, s & 0x7F, (s >> 7) & 0x7F });
    };
    const auto stop = [&] (int at)
    {
        out.push_back ({ at, bytes ({ 0xFC }) });
        h.running = false;
    };
    if (h.info.getIsPlaying())
    {
        if (! h.wasPlaying || moved)
        {
            // A start or a jump: where the instrument resumes, the next sixteenth.
            h.continuePos = Head::sixteenthsAtOrAfter (pos) / 4.0;
            if (h.wasPlaying && ! h.continuePending)
                stop (0);
            if (h.wasPlaying || moved)
                out.push_back ({ 0, songPosition (pos) });
            h.continuePending = true;
            h.lastTick = (std::int64_t) std::ceil (pos * 24.0 - Head::slack) - 1;
        }
        const auto at = [&] (int i) { return pos + i * beatsPerSample; };
        for (int i = 0; i < samples; ++i)
        {
            // The Continue first on a sample, then a tick.
            if (h.continuePending && at (i) + Head::slack / 24.0 >= h.continuePos)
            {
                out.push_back ({ i, bytes ({ 0xFB }) });
                h.continuePending = false;
                h.running = true;
                h.runs.push_back ({});
            }
            const auto tick = (std::int64_t) std::floor (at (i) * 24.0 + Head::slack);
            if (tick > h.lastTick)
            {
                out.push_back ({ i, bytes ({ 0xF8 }) });
                h.lastTick = tick;
                if (h.running)
                    ++h.runs.back().ticks;
            }
        }
        h.lastPos = pos + (samples - 1) * beatsPerSample;
        h.lastBeatsPerSample = beatsPerSample;
        h.wasPlaying = true;
        // The head moves on once the block has run (see afterBlock).
        h.nextPos = pos + samples * beatsPerSample;
    }
    else
    {
        if (h.wasPlaying || moved)
        {
            stop (0);
            out.push_back ({ 0, songPosition (pos) });
        }
        h.lastPos = pos;
        h.lastBeatsPerSample = 0.0;
        h.continuePending = true;
        h.wasPlaying = false;
    }
    return out;
}

std::vector<std::string> SendPathDriver::clockDifferences() const
{
    std::vector<std::string> out;
    if (head == nullptr)
        return out;
    // The instrument's runs: from each Start or Continue, the ticks until the Stop.
    std::vector<int> counted;
    bool running = false;
    for (const auto& m : simulated->received())
    {
        if (m.bytes.size() != 1)
            continue;
        if (m.bytes[0] == 0xFA || m.bytes[0] == 0xFB)
        {
            counted.push_back (0);
            running = true;
        }
        else if (m.bytes[0] == 0xF8 && running)
            ++counted.back();
        else if (m.bytes[0] == 0xFC)
            running = false;
    }
    const auto& made = head->runs;
    const std::size_t after = made.size() - head->runsBroken;
    if (head->brokenByClose ? counted.size() < after : counted.size() != made.size())
    {
        out.push_back ("clock: the instrument heard " + std::to_string (counted.size()) +
                       " runs of the transport, the host made " + std::to_string (made.size()));
        return out;
    }
    // Matched from the last run back.
    for (std::size_t k = 1; k <= after; ++k)
    {
        const auto& run = made[made.size() - k];
        const int heard = counted[counted.size() - k];
        if (! run.excused && std::abs (heard - run.ticks) > 1)
            out.push_back ("clock: run " + std::to_string (made.size() - k + 1) + " counted " + std::to_string (heard) +
                           " ticks, the host made " + std::to_string (run.ticks));
    }
    return out;
}

// -- actions --------------------------------------------------------------------------------

void SendPathDriver::run (const Action& a)
{
    lines.push_back (describe (a));
    madeMs = now();
    sayLaterUpTo (madeMs);
    currentInstance = a.instance;
    noteQueues();
    auto* p = processor (a.instance);
    if (p == nullptr && a.kind != Action::step && a.kind != Action::stall && a.kind != Action::answers &&
        a.kind != Action::panel)
        return;
    auto& devices = simulated->devices();
    switch (a.kind)
    {
    case Action::parameter:
    {
        expectRow (a.instance, a.row, a.value, ! a.otherThread && blocksRun.count (a.instance) != 0);
        auto* parameter = p->getParameters()[a.row];
        const float x = p->hostParameters->normalised (a.row, a.value);
        if (a.otherThread)
            std::thread ([parameter, x] { parameter->setValue (x); }).join();
        else
            parameter->setValue (x);
        break;
    }
    case Action::hostMidi:
    {
        juce::MidiBuffer buffer;
        std::vector<std::pair<int, std::size_t>> order;
        for (std::size_t i = 0; i < a.midi.size(); ++i)
        {
            const int offset = i < a.offsets.size() ? a.offsets[i] : 0;
            buffer.addEvent (a.midi[i].data(), (int) a.midi[i].size(), offset);
            order.push_back ({ offset, i });
        }
        std::stable_sort (order.begin(), order.end(), [] (auto& x, auto& y) { return x.first < y.first; });
        // The block starts with the groups of the rows handed over before it.
        expectChangedGroups (a.instance);
        blocksRun.insert (a.instance);
        const double blockStartMs = madeMs;
        // Instance 0's clock pass runs before the host's MIDI of its block: on one sample its
        // messages come first.
        const auto clock = a.instance == 0 && head != nullptr && queueOf (0) != nullptr
                               ? clockOfBlock (480)
                               : std::vector<std::pair<int, std::vector<std::uint8_t>>>();
        std::size_t nextClock = 0;
        const auto clockUpTo = [&] (int offset)
        {
            for (; nextClock < clock.size() && clock[nextClock].first <= offset; ++nextClock)
            {
                madeMs = blockStartMs + clock[nextClock].first * 1000.0 / 48000.0;
                expect (clock[nextClock].second.data(), clock[nextClock].second.size());
            }
        };
        for (auto& [offset, i] : order)
        {
            clockUpTo (offset);
            const auto& m = a.midi[i];
            madeMs = blockStartMs + offset * 1000.0 / 48000.0;
            if (passesThru (m))
            {
                expect (m.data(), m.size());
                if (m.size() == 2 && (m[0] & 0xF0) == 0xC0)
                    hostProgramChanges.push_back ({ a.instance, m[0] & 15, m[1] & 0x7F });
            }
        }
        clockUpTo (480);
        madeMs = blockStartMs;
        juce::AudioBuffer<float> audio (2, 480);
        audio.clear();
        p->processBlock (audio, buffer);
        if (head != nullptr && head->nextPos >= 0.0)
        {
            head->info.setPpqPosition (head->nextPos);
            head->nextPos = -1.0;
        }
        // The block plays for its length before the host does anything else: what comes next
        // is said after the block's messages, in time as in order.
        if (heldClock)
        {
            // What the audio thread handed over reaches the queue first, as the engine's
            // hand-over thread does at once.
            p->midiSender.deliverPending();
            for (int ms = 0; ms < 10; ++ms)
            {
                devices.advanceClock (1.0);
                serveOutputs();
            }
        }
        break;
    }
    case Action::step:
        if (heldClock)
        {
            // Time passes with the output served every millisecond, as its own thread does.
            for (auto& q : processors)
                if (q != nullptr)
                    q->midiSender.deliverPending();
            for (double passed = 0.0; passed < a.ms; passed += 1.0)
            {
                devices.advanceClock (juce::jmin (1.0, a.ms - passed));
                serveOutputs();
            }
        }
        else
            juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, (int) a.ms / 10));
        break;
    case Action::stall:
        // Nobody serves the output meanwhile (on the real clock a stall cannot be made), so
        // what waited still waits after it.
        if (heldClock)
        {
            releaseThrottledUpTo (madeMs);
            // The instrument's answers come at their time all the same: the plug-in's input is
            // not what stalls.
            for (double passed = 0.0; passed < a.ms; passed += 1.0)
            {
                devices.advanceClock (juce::jmin (1.0, a.ms - passed));
                simulated->deliverReplies();
            }
            // What waited on the ideal cable waits through the stall too, so it was still
            // waiting when the notes made during the stall were.
            if (idealCableFreeMs > madeMs)
            {
                idealCableFreeMs += a.ms;
                for (auto& m : made)
                    if (m.leaveMs > madeMs)
                        m.leaveMs += a.ms;
            }
            // Nor is the throttle flushed: what it holds leaves after the stall at the earliest.
            for (auto& [instance, flush] : throttleFlushAtMs)
                if (! throttleHeld[instance].empty())
                    flush = juce::jmax (flush, now());
        }
        break;
    case Action::backlog:
        for (int channel = 8; channel < 16; ++channel)
            run (setRow (Rows::mixerRow (channel, Rows::MixerPan), (a.value + channel * 7) % 120 - 60, a.instance,
                         true));
        for (int channel : { 10, 11 })
            run (setRow (Rows::mixerRow (channel, Rows::MixerLevel), (a.value + channel) % 100 - 80, a.instance, true));
        break;
    case Action::overflow:
    {
        // (N)RPN groups on channels 9-16 from a host thread, each row sent whenever it is set.
        std::vector<std::pair<int, int>> values;
        for (int i = 0; i < a.value; ++i)
        {
            const int channel = 8 + i % 8, round = i / 8;
            // Each value differs from the one before it, so none is a row set to what it holds.
            values.push_back ({ Rows::controllerRow (channel, 99), 1 + round % 3 });
            values.push_back ({ Rows::controllerRow (channel, 98), (round * 5 + channel) % 128 });
            values.push_back ({ Rows::controllerRow (channel, 6), (round * 11 + channel) % 128 });
        }
        for (auto& [row, value] : values)
            expectRow (a.instance, row, value);
        auto& parameters = p->getParameters();
        std::thread (
            [&]
            {
                for (auto& [row, value] : values)
                    parameters[row]->setValue (p->hostParameters->normalised (row, value));
            })
            .join();
        break;
    }
    case Action::arrangement:
    {
        // What the arrangement record the driver put in the bank holds (see open): the playing
        // mode, which goes out even when the instrument is said to be in it, then each channel's
        // program.
        const int index = a.value % PlugBank::numRecords;
        static const int modeAddress[5] = { 12, 0, 0, 0, 11 };
        throttledFeed = true;
        expectAddress (0, modeAddress, 1);
        throttledFeed = false;
        for (int channel = 0; channel < 16; ++channel)
        {
            const int program = ArrangementBurst::programOfArrangement (index, channel);
            expectThrottled ({ 0xF0, 0x07, 0x46, 0x02, 0, 0x20, channel, program / 128, program % 128, 0xF7 });
        }
        p->setCurrentProgram (index);
        // The message thread reports the programs to the host, whose answers send them; that
        // runs before the host's next block (the clock held: what waits on the cable still
        // waits), unless the action says the block comes first (otherThread).
        if (! a.otherThread)
            PumpUntil::messagesUntil (
                [p]
                {
                    p->midiSender.deliverPending();
                    p->hostParameters->sendPending();
                    return ! p->hostParameters->hasReportsWaiting();
                },
                10000);
        // The rows the record sets: each channel's program (with what that program brings,
        // and its bank and number halves, which the host is told and answers), the playing
        // mode, and rows 2304-2311 as the record holds them (a new instance's: see open).
        {
            auto& table = rowsSaid[(size_t) a.instance];
            bool kept[16] {};
            for (int channel = 0; channel < 16; ++channel)
            {
                const int program = ArrangementBurst::programOfArrangement (index, channel);
                kept[channel] = programChosen[(size_t) a.instance][(size_t) channel] == program;
                selectProgram (a.instance, channel, program, false);
                table[(size_t) Rows::programRow (channel)] = program;
                table[(size_t) Rows::programBankRow (channel)] = program / 128;
                table[(size_t) Rows::programNumberRow (channel)] = program % 128;
            }
            for (int row = Rows::RowRfuMulti; row <= Rows::RowAux2OverrideMod; ++row)
                table[(size_t) row] = startRows[(size_t) row];
            table[(size_t) Rows::RowPlayingMode] = 1;
            // A channel that played its program already kept its rows, while the instrument
            // takes the program's own values again: what the rows hold over those follows the
            // programs, channel by channel, mixer rows first. The mixer of a program the library
            // does not hold is not known: a channel that kept such a program sends every mixer
            // row as the rows hold it.
            for (int channel = 0; channel < 16; ++channel)
            {
                int level = 0;
                const bool mixerKnown = programGives (a.instance, Rows::mixerRow (channel, Rows::MixerLevel), level);
                for (int row : rowsOfChannel (channel))
                {
                    const int kind = rowKind (row);
                    int given = 0;
                    if (kind == ParamKind::MixerParam && ! mixerKnown)
                    {
                        if (kept[channel])
                            expectResent (a.instance, row, table[(size_t) row]);
                    }
                    else if ((kind == ParamKind::MixerParam || kind == ParamKind::Controller) &&
                             programGives (a.instance, row, given) && given != table[(size_t) row])
                        expectResent (a.instance, row, table[(size_t) row]);
                }
            }
        }
        break;
    }
    case Action::restore:
        // Rows waiting to be sent are superseded by the session, the groups of a hand-over too.
        for (int channel = 0; channel < 16; ++channel)
            groupChanges.erase ({ a.instance, channel });
        // Whatever waits on the cable still waits and notes still sound: the restore comes at
        // any moment. Only the rows the host set before it are handed over first (the engine's
        // timing, not what is expected: a row not yet handed over would be superseded).
        if (heldClock)
            for (int ms = 0; ms < 120000 && p->hostParameters->hasPendingSends(); ++ms)
            {
                p->hostParameters->sendPending();
                if (! p->hostParameters->hasPendingSends())
                    break;
                devices.advanceClock (1.0);
                serveOutputs();
            }
        madeMs = now();
        sayLaterUpTo (madeMs);
        {
            const auto slot = sessionSlots.find (a.row);
            const bool inSlot = a.row > 0 && slot != sessionSlots.end();
            const auto& state = inSlot ? slot->second.state : savedSession;
            expectSession (a.instance, inSlot ? slot->second.rows : savedRows,
                           inSlot ? slot->second.pairs : savedPairs);
            p->setStateInformation (state.getData(), (int) state.getSize());
        }
        // On the message thread the instrument is brought to the session at once; elsewhere it
        // is posted there.
        PumpUntil::messagesUntil (
            [p]
            {
                p->midiSender.deliverPending();
                return ! p->isSessionRestorePending();
            },
            10000);
        break;
    case Action::save:
        // What the session holds is what the driver's table holds now (the rows stand as soon
        // as they are set, whatever still waits to be sent).
        savedSession.reset();
        p->getStateInformation (savedSession);
        savedRows = rowsSaid[(size_t) a.instance];
        savedPairs = pairsSelected (a.instance);
        if (a.row > 0)
            sessionSlots[a.row] = { savedSession, savedRows, savedPairs };
        break;
    case Action::transport:
    {
        if (a.instance != 0)
            break;
        if (head == nullptr)
        {
            // The head comes stopped a sixteenth in, so its first block is a locate (a Stop
            // and the song position) that also switches on the clock the set-up left off.
            head = std::make_unique<Head>();
            head->info.setBpm (Head::bpm);
            head->info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            head->info.setPpqPosition (0.25);
            head->info.setIsPlaying (false);
            p->engine.clockEnabled = true;
            p->setPlayHead (head.get());
            // One block of the host's with the head still stopped: the set-up's clock is on
            // from the next block, as when a musician switches it on before pressing play.
            run (midi ({}, {}, 0));
        }
        if (a.value == 0)
            head->info.setIsPlaying (false);
        else if (a.value == 1)
            head->info.setIsPlaying (true);
        else if (head->info.getIsPlaying())
            head->info.setPpqPosition (juce::jmax (0.0, *head->info.getPpqPosition() + a.row / 4.0));
        break;
    }
    case Action::joins:
        // Senders join and leave the output many times while the others stay on it.
        for (int n = 0; n < a.value && processor (a.instance) != nullptr; ++n)
            run (of (Action::portSwitch, a.instance, 0.0));
        break;
    case Action::portSwitch:
    {
        if (a.instance == 0 && head != nullptr)
            head->excuseRun();
        // A receive the switch goes through may lose a request or a reply with the old port.
        for (auto& r : receives)
            if (r.instance == a.instance && ! r.ended)
                r.disturbed = true;
        auto& engine = p->engine;
        const int index = engine.ports->selectedOutput.load();
        const auto queue = queueOf (a.instance);
        sayLaterUpTo (1.0e300);
        serveOutputs();
        const auto receivedBefore = simulated->receivedCount();
        engine.openMidiPort (false, -1);
        if (queue != nullptr && ! queue->isOpen())
            checkReleasesLeadTheClose (receivedBefore, lines.back() + " (the last on its output)");
        expectRemoval (a.instance);
        takeCloseRecord (queue, false);
        releaseThrottledUpTo (madeMs);
        // The input stays open while no output is chosen: the instrument's answers arrive.
        if (heldClock)
            for (double passed = 0.0; passed < a.ms; passed += 1.0)
            {
                devices.advanceClock (juce::jmin (1.0, a.ms - passed));
                simulated->deliverReplies();
            }
        // No cable while no port is chosen: what still waited leaves that much later, what the
        // throttle holds too.
        if (idealCableFreeMs > madeMs)
            idealCableFreeMs += now() - madeMs;
        for (auto& [instance, flush] : throttleFlushAtMs)
            if (! throttleHeld[instance].empty())
                flush = juce::jmax (flush, now());
        madeMs = now();
        engine.openMidiPort (false, index);
        break;
    }
    case Action::vanish:
    {
        // The instrument's cable pulled and plugged in again: its device leaves the system's
        // lists (the instances notice at their next look) and is listed again after ms. What
        // the instrument heard sounding is released when the outputs open again, ahead of
        // anything after. The host waits until what it sent has reached the instrument, and does
        // nothing while it is gone (what is sent to a device that went is lost with it, which
        // no host can tell).
        settle();
        if (head != nullptr)
            head->excuseRun();
        for (auto& r : receives)
            if (! r.ended)
                r.disturbed = true;
        simulated->unplug();
        devices.checkDeviceList();
        if (heldClock)
            for (double passed = 0.0; passed < a.ms; passed += 1.0)
            {
                devices.advanceClock (juce::jmin (1.0, a.ms - passed));
                serveOutputs();
            }
        if (idealCableFreeMs > now())
            idealCableFreeMs = now();
        madeMs = now();
        simulated->plugIn();
        devices.checkDeviceList();
        // Every instance on the device owed the releases of what it held: together, everything.
        releaseEverythingExpected();
        pedalOwner.clear();
        struckBy.clear();
        break;
    }
    case Action::otherDevice:
    {
        // The MIDI window switches the instance's output to another synthesizer and, after ms,
        // back to the instrument: the instrument gets the releases of what the instance sounded
        // there, as at any switch away; the other device gets what the editor played meanwhile
        // (and its releases). What waited is sent first: a switch carries only values, which
        // the other device would take in the instrument's place.
        settle();
        if (! otherListed)
        {
            devices.addOutput ("Another synth", "another-synth",
                               [this] (const juce::MidiMessage& m, double)
                               {
                                   const juce::ScopedLock sl (otherLock);
                                   otherReceived.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
                               });
            devices.checkDeviceList();
            otherListed = true;
        }
        auto& engine = p->engine;
        const int home = outputIndexOf (*p, SimulatedT4816::portName);
        const int other = outputIndexOf (*p, "Another synth");
        if (home < 0 || other < 0)
        {
            otherDeviceDifferences.push_back (lines.back() + ": the outputs are not listed");
            break;
        }
        if (a.instance == 0 && head != nullptr)
            head->excuseRun();
        for (auto& r : receives)
            if (r.instance == a.instance && ! r.ended)
                r.disturbed = true;
        const auto queue = queueOf (a.instance);
        serveOutputs();
        const auto receivedBefore = simulated->receivedCount();
        engine.openMidiPort (false, other);
        if (queue != nullptr && ! queue->isOpen())
            checkReleasesLeadTheClose (receivedBefore, lines.back() + " (the last on its output)");
        expectRemoval (a.instance);
        takeCloseRecord (queue, false);
        std::size_t otherBefore = 0;
        {
            const juce::ScopedLock sl (otherLock);
            otherBefore = otherReceived.size();
        }
        const int channel = a.value & 15, key = 40 + a.value % 40;
        auto& bridge = *bridges[(size_t) a.instance];
        bridge.sendNoteOn (Channel::fromIndex (channel), key, 100);
        bridge.sendModWheel (Channel::fromIndex (channel), a.value % 128);
        bridge.sendNoteOff (Channel::fromIndex (channel), key);
        if (heldClock)
            for (double passed = 0.0; passed < juce::jmax (50.0, a.ms); passed += 1.0)
            {
                devices.advanceClock (1.0);
                serveOutputs();
            }
        {
            const juce::ScopedLock sl (otherLock);
            const std::vector<std::vector<std::uint8_t>> wanted { bytes ({ 0x90 | channel, key, 100 }),
                                                                  bytes ({ 0xB0 | channel, 1, a.value % 128 }),
                                                                  bytes ({ 0x80 | channel, key, 0 }) };
            std::vector<std::vector<std::uint8_t>> got;
            for (auto i = otherBefore; i < otherReceived.size(); ++i)
                if (otherReceived[i].size() > 1 && otherReceived[i][0] != 0xF0)
                    got.push_back (otherReceived[i]);
            if (got.size() < wanted.size() || ! std::equal (wanted.begin(), wanted.end(), got.begin()))
                otherDeviceDifferences.push_back (lines.back() + ": the other device got " +
                                                  std::to_string (got.size()) + " messages, not the editor's " +
                                                  "note, wheel and note-off in their order");
        }
        if (idealCableFreeMs > now())
            idealCableFreeMs = now();
        madeMs = now();
        engine.openMidiPort (false, outputIndexOf (*p, SimulatedT4816::portName));
        break;
    }
    case Action::answers:
        programAnswerMs = a.value < 0 ? SimulatedT4816::neverAnswers : (double) a.value;
        simulated->answerProgramsAfter (programAnswerMs);
        answersHostProgramChanges = a.row == 1;
        simulated->answerProgramChanges (answersHostProgramChanges);
        break;
    case Action::panel:
    {
        // Every instance on the input hears it: the channel takes the program and the rows it
        // brings, as an arrangement's program does; nothing is sent.
        const int channel = a.row & 15;
        // The instances' own channel programs for it that still wait (queued or held) give way
        // to the player's choice and never leave (README, "A choice on the panel"): the
        // instrument plays the choice, which neither model holds, instead of them. Not where
        // the choice is taken for the answer to a program change of the host's by every
        // instance. (Where only the instance whose change still waits takes it so, the others'
        // waiting programs give way: the model lets that instance's go with them.)
        const auto taken = choiceTakenForAnswer (channel, a.value);
        const bool waited =
            programWaitsForChannel (channel) && ! std::all_of (taken.begin(), taken.end(), [] (bool t) { return t; });
        simulated->chooseOnPanel (channel, a.value / 128, a.value % 128);
        if (waited)
            forgetProgramsGivenWay (channel);
        for (int i = 0; i < instances(); ++i)
            if (processor (i) != nullptr && ! taken[(size_t) i])
                selectProgram (i, channel, a.value, false);
        break;
    }
    case Action::transfer:
    {
        // As the receive dialog does: its flag first, then the range. One at a time per editor.
        if (transfersRunning (a.instance) || a.value < 1)
            break;
        Receive r;
        r.instance = a.instance;
        r.from = juce::jlimit (firstReceivable, firstReceivable + receivableCount - 1, a.row);
        r.to = juce::jmin (firstReceivable + receivableCount - 1, r.from + a.value - 1);
        receives.push_back (r);
        auto& bridge = *bridges[(size_t) a.instance];
        bridge.startReceive();
        bridge.transfer().startRange (ObjectType::Program, r.from, r.to);
        break;
    }
    case Action::editor:
    {
        if (a.midi.empty() || a.midi[0].size() < 3)
            break;
        const auto& m = a.midi[0];
        auto& bridge = *bridges[(size_t) a.instance];
        const auto channel = Channel::fromIndex (m[0] & 15);
        expect (m.data(), m.size());
        switch (m[0] & 0xF0)
        {
        case 0x90:
            bridge.sendNoteOn (channel, m[1], m[2]);
            break;
        case 0x80:
            bridge.sendNoteOff (channel, m[1]);
            break;
        case 0xB0:
            bridge.sendModWheel (channel, m[2]);
            break;
        case 0xE0:
            bridge.sendPitchBend (channel, m[2] * 128 + m[1]);
            break;
        default:
            break;
        }
        break;
    }
    case Action::removal:
    {
        // The last instance removed: what its close's second does not carry is lost with the port
        // (last values first, see PortQueue); the close reports what it cut.
        const auto queue = queueOf (a.instance);
        // The groups of a last hand-over no block took leave as the instance goes.
        expectChangedGroups (a.instance);
        blocksRun.erase (a.instance);
        sayLaterUpTo (1.0e300);
        expectRemoval (a.instance);
        if (a.instance == 0 && head != nullptr)
        {
            // The instrument ran on this instance's clock (the only one with a transport): its
            // removal stops it, behind what it sent.
            const auto transport = expectedModel.global().find ("transport");
            if (transport != expectedModel.global().end() && transport->second != "stop")
                expect ({ 0xFC });
            head->excuseRun();
            p->setPlayHead (nullptr);
        }
        // A receive still running goes with the instance.
        for (auto& r : receives)
            if (r.instance == a.instance)
                r.ended = true;
        bridges[(size_t) a.instance].reset();
        serveOutputs();
        const auto receivedBefore = simulated->receivedCount();
        if (a.otherThread)
        {
            // A host that removes the plug-in on a thread of its own while the instrument's
            // player plays its keyboard and presses: the input delivers all the while. What the
            // player plays reaches the host only, never the output nor the rows.
            std::atomic<bool> stop { false };
            std::thread flood (
                [this, &stop]
                {
                    for (int n = 0; ! stop.load(); ++n)
                    {
                        const auto channel = (juce::uint8) (n % 16);
                        const auto key = (juce::uint8) (36 + n % 48);
                        simulated->inject (std::vector<juce::uint8> { (juce::uint8) (0x90 | channel), key, 64 });
                        simulated->inject (
                            std::vector<juce::uint8> { (juce::uint8) (0xD0 | channel), (juce::uint8) (n & 0x7F) });
                        simulated->inject (std::vector<juce::uint8> { (juce::uint8) (0x80 | channel), key, 0 });
                        if (n % 64 == 63)
                            std::this_thread::yield();
                    }
                });
            std::unique_ptr<ToviraAudioProcessor> removed = std::move (processors[(size_t) a.instance]);
            std::atomic<bool> gone { false };
            std::thread host (
                [&removed, &gone]
                {
                    removed->releaseResources();
                    removed.reset();
                    gone = true;
                });
            // The message thread runs on meanwhile, as a host's does.
            PumpUntil::messagesUntil ([&gone] { return gone.load(); }, 120000);
            host.join();
            stop = true;
            flood.join();
        }
        else
        {
            p->releaseResources();
            processors[(size_t) a.instance].reset();
        }
        if (queue != nullptr && ! queue->isOpen())
            checkReleasesLeadTheClose (receivedBefore, lines.back() + " (the last on its output)");
        takeCloseRecord (queue, true);
        break;
    }
    }
    for (auto& q : processors)
        if (q != nullptr)
        {
            // On the held clock the engine's hand-over threads are not waited for: what they would
            // hand over (the host's MIDI, rows set on other threads) is handed over here, now.
            if (heldClock)
            {
                q->midiSender.deliverPending();
                q->hostParameters->sendPending();
            }
            mostOwed = juce::jmax (mostOwed, q->engine.ports->bytesOwed (q->engine.ports->nowHiRes()));
        }
    // A diagnostic, never part of what is expected: SEND_MODEL_TABLE_CHECK=1 prints each row and
    // (N)RPN selection where the driver's own table and the engine's part after an action (a
    // sequence that fails may then show whether the model or the engine went astray first).
    static const bool tableCheck = std::getenv ("SEND_MODEL_TABLE_CHECK") != nullptr;
    if (tableCheck)
        for (int i = 0; i < (int) processors.size(); ++i)
            if (auto* q = processor (i))
            {
                for (int row = 0; row < Rows::numRows; ++row)
                    if (rowsSaid[(size_t) i][(size_t) row] != q->engine.currentValue (row))
                        std::printf ("table check after %s: i%d row %d (%s): driver %d, engine %d\n",
                                     lines.back().c_str(), i, row, rowName (row).c_str(),
                                     rowsSaid[(size_t) i][(size_t) row], q->engine.currentValue (row));
                for (int channel = 0; channel < 16; ++channel)
                {
                    const auto found = groupNumbers.find ({ i, channel });
                    const std::array<int, 5> said = found != groupNumbers.end() ? found->second : std::array<int, 5> {};
                    std::array<int, 5> held { q->engine.groupKind[channel].load() };
                    for (int slot = 0; slot < 4; ++slot)
                        held[(size_t) slot + 1] = q->engine.groupNumbers[channel][slot].load();
                    if (said != held)
                        std::printf ("table check after %s: i%d ch %d (N)RPN selection: driver %d %d/%d %d/%d, "
                                     "engine %d %d/%d %d/%d\n",
                                     lines.back().c_str(), i, channel + 1, said[0], said[1], said[2], said[3], said[4],
                                     held[0], held[1], held[2], held[3], held[4]);
                }
            }
    noteQueues();
}

std::shared_ptr<PortQueue> SendPathDriver::queueOf (int instance) const
{
    auto* p = processor (instance);
    if (p == nullptr)
        return nullptr;
    auto entry = p->engine.ports->selectedEntry (false);
    return entry != nullptr ? entry->openOutput : nullptr;
}

void SendPathDriver::noteQueues()
{
    for (int i = 0; i < (int) processors.size(); ++i)
        if (auto queue = queueOf (i);
            queue != nullptr && std::find (queuesSeen.begin(), queuesSeen.end(), queue) == queuesSeen.end())
            queuesSeen.push_back (queue);
}

void SendPathDriver::takeCloseRecord (const std::shared_ptr<PortQueue>& queue, bool carriedIsLost)
{
    if (queue == nullptr || queue->isOpen())
        return;
    const auto record = queue->lastClose();
    // A close that cut or carried the clock's messages breaks the runs the instrument was
    // counting: those the host made so far are not compared (the later ones still are).
    if (head != nullptr)
        for (const auto* list : { &record.cut, &record.carried })
            for (const auto& m : *list)
                if (m.size() >= 1 && (m[0] == 0xF8 || m[0] == 0xFA || m[0] == 0xFB || m[0] == 0xFC || m[0] == 0xF2))
                {
                    for (auto& r : head->runs)
                        r.excused = true;
                    head->runsBroken = head->runs.size();
                    head->brokenByClose = true;
                }
    std::vector<std::vector<juce::uint8>> lost = record.cut;
    if (carriedIsLost)
        lost.insert (lost.end(), record.carried.begin(), record.carried.end());
    // Which keys the lost messages set: fed in their order to an instrument of their own.
    InstrumentModel alone;
    for (const auto& m : lost)
        alone.feed (m.data(), m.size());
    for (int channel = 0; channel < 16; ++channel)
        for (const auto& [key, value] : alone.channel (channel))
        {
            cutKeys.insert ({ channel, key });
            if (key == "program")
                cutPrograms.insert (channel);
        }
    for (const auto& [key, value] : alone.global())
    {
        cutKeys.insert ({ -1, key });
        cutPrograms.insert (-1);
    }
    for (const auto& m : lost)
    {
        // A lone part of an address sequence, or (N)RPN numbers: the parameter they select.
        if (m.size() == 3 && (m[0] & 0xF0) == 0xB0)
        {
            const int cc = m[1];
            if ((cc >= 110 && cc <= 114) || cc == 118 || cc == 119)
                cutKeys.insert ({ m[0] & 15, "addr *" });
            if (cc == 6 || cc == 38 || (cc >= 96 && cc <= 101))
                cutKeys.insert ({ m[0] & 15, "(n)rpn *" });
        }
    }
}

double SendPathDriver::waitingSince (double atMs) const
{
    for (const auto& m : made)
        if (m.leaveMs > atMs)
            return juce::jmin (m.ms, atMs);
    return atMs;
}

bool SendPathDriver::lagged (double fromMs, double toMs) const
{
    const double lagBytes = lagSeconds * cableBytesPerSecond * (heldClock ? 1.0 : realClockCableSpeedup);
    for (const auto& m : made)
        if (m.ms >= fromMs && m.ms <= toMs && m.waitingBytes > lagBytes)
            return true;
    return false;
}

void SendPathDriver::runAll (const std::vector<Action>& actions)
{
    for (auto& a : actions)
        run (a);
}

// -- the comparison -------------------------------------------------------------------------

InstrumentModel SendPathDriver::got() const
{
    InstrumentModel model;
    static const bool trace = std::getenv ("SEND_MODEL_TRACE") != nullptr;
    for (auto& m : simulated->received())
    {
        if (trace)
            std::printf ("got %.1f %s\n", m.dueMs, InstrumentModel::hex (m.bytes).c_str());
        model.feed (m.bytes.data(), m.bytes.size(), m.dueMs);
    }
    if (trace)
        for (auto& m : saidLog)
            std::printf ("said %.1f %s\n", m.ms, InstrumentModel::hex (m.bytes).c_str());
    return model;
}

InstrumentModel::Options SendPathDriver::options() const
{
    InstrumentModel::Options o;
    // A note may be missing only as often as a queue reports dropping one of its key.
    for (const auto& queue : queuesSeen)
        for (int channel = 0; channel < 16; ++channel)
            for (int key = 0; key < 128; ++key)
                if (const int n = queue->notesDropped (channel, key); n > 0)
                    o.notesMayBeMissing[{ channel, key }] += n;
    // A note may have met another value of a continuous key only when, while it waited, more
    // than the lag of cable waited and the host set that key while the note or it waited.
    o.metMayDiffer = [this] (const InstrumentModel::Note& e, const InstrumentModel::Note& g, const std::string& key)
    {
        if (! lagged (e.atMs, g.atMs))
            return false;
        // A session still waiting whole gives way to the next one restored while the cable is
        // behind, across notes too: a note made between them may meet the newer session (its
        // programs and its values) in place of the one that gave way.
        if (std::any_of (restoresSaidMs.begin(), restoresSaidMs.end(),
                         [&] (double r) { return r >= e.atMs && r <= g.atMs; }))
            return true;
        if (! InstrumentModel::isContinuousKey (key))
            return false;
        const double from = waitingSince (e.atMs);
        // What a lone data entry set where nothing was selected may be a newer value, never none:
        // one the instrument never got was lost, not passed. Save that a half of it may have
        // gone along with a later lone data entry of the other half, which the note came before
        // (handed over before the note reached the instrument, as below).
        if (key.rfind ("unselected", 0) == 0 && g.met.count (key) == 0)
        {
            const bool low = key.size() >= 3 && key.compare (key.size() - 3, 3, "lsb") == 0;
            const std::string other = low ? "unselected msb" : "unselected lsb";
            for (const auto& c : expectedModel.changes())
                if (c.channel == e.channel && c.key == other && c.order > e.order && c.atMs >= from &&
                    c.handedMs <= g.atMs)
                    return true;
            return false;
        }
        // A controller, bend, pressure or pan the note met otherwise was set after it and passed
        // it (one set before it is what it meets): never across a pedal, a bank select, a program or a channel-mode
        // message of its channel made between them. Set: handed to the plug-in before the note
        // reached the instrument. A value of the host's block is handed over with the block, due
        // at its position; one that takes a waiting value's place leaves in that one's turn, so
        // it may reach the instrument before its own time, up to a block early, and a lagging
        // note behind that place meets it there: a newer value than the host gave before the
        // note, as the lag rule allows. Holding it to its own time would hold up everything
        // behind that place, other channels' notes too. Nothing reaches the instrument before
        // the plug-in had it, so a note that left before the block was handed over still meets
        // only what was set before.
        const bool plain = key.rfind ("cc ", 0) == 0 || key == "bend" || key == "pressure" || key == "pan";
        for (const auto& c : expectedModel.changes())
            if (c.channel == e.channel && c.key == key && c.atMs >= from && c.handedMs <= g.atMs &&
                ! (plain && (c.order < e.order || expectedModel.standsBetween (e.channel, e.order, c.order))))
                return true;
        return false;
    };
    // A value may end otherwise only when a close cut it (or cut the program that brings it).
    o.endMayDiffer = [this] (int channel, const std::string& key)
    {
        if (cutKeys.count ({ channel, key }) != 0)
            return true;
        if (key.rfind ("addr ", 0) == 0 && cutKeys.count ({ channel, "addr *" }) != 0)
            return true;
        if ((key.rfind ("nrpn ", 0) == 0 || key.rfind ("rpn ", 0) == 0 || key.rfind ("unselected", 0) == 0 ||
             key == "selected") &&
            cutKeys.count ({ channel, "(n)rpn *" }) != 0)
            return true;
        const bool brought = key == "cc 7" || key == "pan" || key.rfind ("addr ", 0) == 0 || key == "program";
        return brought && (cutPrograms.count (channel) != 0 || cutPrograms.count (-1) != 0);
    };
    return o;
}

std::vector<std::string> SendPathDriver::differences() const
{
    auto out = startDifferences;
    for (auto& line : InstrumentModel::diff (expectedModel, got(), options()))
        out.push_back (std::move (line));
    for (auto& line : clockDifferences())
        out.push_back (std::move (line));
    for (auto& line : transferDifferences())
        out.push_back (std::move (line));
    out.insert (out.end(), closeOrderDifferences.begin(), closeOrderDifferences.end());
    out.insert (out.end(), otherDeviceDifferences.begin(), otherDeviceDifferences.end());
    for (auto& line : mixerRowDifferences())
        out.push_back (std::move (line));
    return out;
}

std::size_t SendPathDriver::fullestWindowBytes (double fromMs, double windowMs) const
{
    const auto received = simulated->received();
    std::size_t most = 0;
    for (std::size_t first = 0; first < received.size(); ++first)
    {
        if (received[first].dueMs < fromMs)
            continue;
        std::size_t sum = 0, last = 0;
        for (std::size_t i = first; i < received.size() && received[i].dueMs < received[first].dueMs + windowMs; ++i)
        {
            sum += received[i].bytes.size();
            last = received[i].bytes.size();
        }
        most = std::max (most, sum - last);
    }
    return most;
}

// -- scripted and random sequences ----------------------------------------------------------

SendPathDriver::Action SendPathDriver::setRow (int row, int value, int instance, bool otherThread)
{
    Action a;
    a.kind = Action::parameter;
    a.row = row;
    a.value = value;
    a.instance = instance;
    a.otherThread = otherThread;
    return a;
}

SendPathDriver::Action SendPathDriver::midi (std::vector<std::vector<std::uint8_t>> messages, std::vector<int> offsets,
                                             int instance)
{
    Action a;
    a.kind = Action::hostMidi;
    a.instance = instance;
    if (offsets.size() != messages.size())
        offsets.assign (messages.size(), 0);
    a.midi = std::move (messages);
    a.offsets = std::move (offsets);
    return a;
}

SendPathDriver::Action SendPathDriver::of (Action::Kind kind, int instance, double ms, int value)
{
    Action a;
    a.kind = kind;
    a.instance = instance;
    a.ms = ms;
    a.value = value;
    return a;
}

SendPathDriver::Action SendPathDriver::editor (std::vector<std::uint8_t> message, int instance)
{
    Action a;
    a.kind = Action::editor;
    a.instance = instance;
    a.midi.push_back (std::move (message));
    return a;
}

std::string SendPathDriver::describe (const Action& a)
{
    char text[96];
    const auto who = "i" + std::to_string (a.instance) + " ";
    switch (a.kind)
    {
    case Action::parameter:
        std::snprintf (text, sizeof (text), "row %d (%s) = %d%s", a.row, rowName (a.row).c_str(), a.value,
                       a.otherThread ? " [host thread]" : "");
        return who + text;
    case Action::hostMidi:
    {
        std::string s = who + "midi";
        for (std::size_t i = 0; i < a.midi.size(); ++i)
        {
            const auto& m = a.midi[i];
            const auto text = m.size() <= 16 ? InstrumentModel::hex (m)
                                             : InstrumentModel::hex (m.data(), 4) + "..(" + std::to_string (m.size()) +
                                                   " bytes).." + InstrumentModel::hex (&m.back(), 1);
            s += " " + text + "@" + std::to_string (i < a.offsets.size() ? a.offsets[i] : 0);
        }
        return s;
    }
    case Action::step:
        return "step " + std::to_string ((int) a.ms) + " ms";
    case Action::stall:
        return "stall " + std::to_string ((int) a.ms) + " ms";
    case Action::backlog:
        return who + "backlog " + std::to_string (a.value);
    case Action::overflow:
        return who + "overflow of " + std::to_string (a.value) + " (N)RPN groups";
    case Action::arrangement:
        return who + "arrangement " + std::to_string (a.value % PlugBank::numRecords);
    case Action::restore:
        return who + "session restore" + (a.row > 0 ? " of preset " + std::to_string (a.row) : std::string());
    case Action::save:
        return who + "session saved" + (a.row > 0 ? " as preset " + std::to_string (a.row) : std::string());
    case Action::portSwitch:
        return who + "output to NONE and back after " + std::to_string ((int) a.ms) + " ms";
    case Action::removal:
        return who + "removed" + (a.otherThread ? " on a host thread under the player's flood" : "");
    case Action::transport:
        return who + (a.value == 0   ? "transport stops"
                      : a.value == 1 ? "transport plays"
                                     : "transport jumps " + std::to_string (a.row) + " sixteenths");
    case Action::joins:
        return who + std::to_string (a.value) + " joins (output to NONE and back)";
    case Action::transfer:
        return who + "editor receives programs " + std::to_string (a.row) + "-" + std::to_string (a.row + a.value - 1);
    case Action::answers:
        return a.value < 0 ? "the instrument answers no program"
                           : "the instrument answers each program" +
                                 std::string (a.row == 1 ? " (the host's program changes too)" : "") + " after " +
                                 std::to_string (a.value) + " ms";
    case Action::panel:
        return "the player chooses program " + std::to_string (a.value) + " on channel " + std::to_string (a.row + 1) +
               " on the instrument's panel";
    case Action::editor:
        return who + "editor sends " + (a.midi.empty() ? std::string() : InstrumentModel::hex (a.midi[0]));
    case Action::vanish:
        return "the instrument's device gone and back after " + std::to_string ((int) a.ms) + " ms";
    case Action::otherDevice:
        return who + "output to another device, the editor plays there, back after " + std::to_string ((int) a.ms) +
               " ms";
    }
    return who + "?";
}

std::vector<SendPathDriver::Action> SendPathDriver::randomActions (ChoiceSource& c, int count, int instances)
{
    // Mostly a few channels, keys and controllers, so that values meet notes; now and then
    // any of them.
    static const int channels[] = { 0, 1, 2, 3, 8, 9, 12, 15 };
    static const int controllers[] = {
        1, 7, 11, 74, 71, 64, 66, 67, 121, 123, 120, 0, 32, 99, 98, 101, 100, 6, 38, 10
    };
    const auto anyChannel = [&c] { return c.chance (25) ? c.below (16) : channels[c.below (8)]; };
    const auto anyKey = [&c] (int low) { return c.chance (15) ? c.below (128) : low + c.below (4); };
    std::vector<Action> out;
    std::vector<std::set<std::pair<int, int>>> down ((size_t) instances);
    std::vector<bool> removed ((size_t) instances, false);
    for (int n = 0; n < count && ! c.exhausted(); ++n)
    {
        const int instance = c.below (instances);
        if (removed[(size_t) instance])
            continue;
        const int channel = anyChannel();
        const int what = c.below (100);
        if (what < 34)
        {
            // A row of one of the kinds the host automates.
            const bool thread = c.chance (30);
            const int kind = c.below (10);
            if (kind < 5)
            {
                const int cc = c.chance (20) ? c.below (128) : controllers[c.below ((int) std::size (controllers))];
                const int value = cc >= 120 ? c.below (2) : c.below (128);
                out.push_back (setRow (Rows::controllerRow (channel, cc), value, instance, thread));
            }
            else if (kind == 5)
                out.push_back (
                    setRow (Rows::mixerRow (channel, Rows::MixerPan), c.between (-64, 64), instance, thread));
            else if (kind == 6)
                out.push_back (
                    setRow (Rows::mixerRow (channel, Rows::MixerLevel), c.between (-96, 24), instance, thread));
            else if (kind == 7)
            {
                if (c.chance (30))
                    out.push_back (setRow (Rows::programBankRow (channel), c.below (3), instance, thread));
                out.push_back (setRow (Rows::programNumberRow (channel), c.between (1, 127), instance, thread));
            }
            else if (kind == 8)
                out.push_back (setRow (Rows::RowPlayingMode, c.between (1, 2), instance, thread));
            else
                out.push_back (setRow (c.chance (50) ? Rows::RowMultiBank : Rows::RowMultiProgram, c.between (1, 40),
                                       instance, thread));
        }
        else if (what < 64)
        {
            // One block of the host's MIDI: notes on a few keys, their releases, wheels, programs.
            std::vector<std::vector<std::uint8_t>> messages;
            std::vector<int> offsets;
            const int events = c.between (1, 4);
            int offset = 0;
            for (int e = 0; e < events; ++e)
            {
                const int ch = e == 0 ? channel : anyChannel();
                auto& held = down[(size_t) instance];
                const int kind = c.below (10);
                if (kind < 4)
                {
                    const int key = anyKey (60);
                    messages.push_back (bytes ({ 0x90 | ch, key, c.between (1, 127) }));
                    held.insert ({ ch, key });
                }
                else if (kind == 4 && c.chance (30))
                {
                    // Key pressure, on a key that sounds or on any.
                    const int key = held.empty() || c.chance (30)
                                        ? anyKey (60)
                                        : std::next (held.begin(), c.below ((int) held.size()))->second;
                    messages.push_back (bytes ({ 0xA0 | ch, key, c.below (128) }));
                }
                else if (kind == 4 && c.chance (15))
                {
                    // System exclusive for another device: mostly short, now and then up to 1 KB,
                    // or up to 16 KB where the still open faults are drawn (see the header).
                    const int most = drawsStillOpenKinds() ? 16 * 1024 : 1024;
                    const int size = c.chance (80) ? c.between (3, 64) : c.between (65, most);
                    std::vector<std::uint8_t> sysex { 0xF0, 0x7D };
                    for (int i = 2; i < size - 1; ++i)
                        sysex.push_back ((std::uint8_t) ((i * 37 + size) & 0x7F));
                    sysex.push_back (0xF7);
                    messages.push_back (std::move (sysex));
                }
                else if (kind < 7 && ! held.empty())
                {
                    auto it = std::next (held.begin(), c.below ((int) held.size()));
                    messages.push_back (bytes ({ 0x80 | it->first, it->second, 0 }));
                    held.erase (it);
                }
                else if (kind == 7)
                    messages.push_back (bytes ({ 0xE0 | ch, c.below (128), c.below (128) }));
                else if (kind == 8)
                    messages.push_back (c.chance (50) ? bytes ({ 0xB0 | ch, 1, c.below (128) })
                                                      : bytes ({ 0xD0 | ch, c.below (128) }));
                else
                {
                    if (c.chance (50))
                        messages.push_back (bytes ({ 0xB0 | ch, c.chance (50) ? 0 : 32, c.below (3) }));
                    else
                        messages.push_back (bytes ({ 0xC0 | ch, c.below (128) }));
                }
                if (messages.size() > offsets.size())
                {
                    offset = juce::jmin (479, offset + c.below (160));
                    offsets.push_back (offset);
                }
            }
            if (! messages.empty())
                out.push_back (midi (std::move (messages), std::move (offsets), instance));
        }
        else if (what < 70)
        {
            // The editor's keyboard and wheels on one channel.
            auto& held = down[(size_t) instance];
            const int kind = c.below (4);
            const int key = anyKey (64);
            if (kind == 0 || (kind == 1 && held.count ({ channel, key }) == 0))
            {
                out.push_back (editor (bytes ({ 0x90 | channel, key, c.between (1, 126) }), instance));
                held.insert ({ channel, key });
            }
            else if (kind == 1)
            {
                out.push_back (editor (bytes ({ 0x80 | channel, key, 0 }), instance));
                held.erase ({ channel, key });
            }
            else if (kind == 2)
                out.push_back (editor (bytes ({ 0xB0 | channel, 1, c.below (128) }), instance));
            else
                out.push_back (editor (bytes ({ 0xE0 | channel, c.below (128), c.below (128) }), instance));
        }
        else if (what < 74)
        {
            // The first instance's transport: played, stopped, or moved while it plays.
            const int change = c.below (3);
            auto t = of (Action::transport, 0, 0, change);
            t.row = change == 2 ? c.between (-16, 64) : 0;
            out.push_back (t);
        }
        else if (what < 80)
            out.push_back (of (Action::step, instance, c.between (1, 60)));
        else if (what < 84)
            out.push_back (of (Action::stall, instance, c.between (200, 1500)));
        else if (what < 90)
            out.push_back (of (Action::backlog, instance, 0, c.below (1000)));
        else if (what < 92)
            out.push_back (of (Action::overflow, instance, 0, c.between (50, 700)));
        else if (what < 94)
            out.push_back (of (Action::arrangement, instance, 0, c.below (64)));
        else if (what < 95)
            // The host saves the session (the same draw as an arrangement's, so the sequences
            // around it stay as they were): a later restore brings back this one.
            out.push_back (of (Action::save, instance, 0, c.below (64)));
        else if (what < 96)
            out.push_back (of (Action::restore, instance));
        else if (what < 98 && instances > 1 && instance != 0 && c.chance (15))
        {
            // Hundreds of joins: another instance stays on the output meanwhile.
            out.push_back (of (Action::joins, instance, 0, c.between (20, 300)));
            down[(size_t) instance].clear();
        }
        else if (what < 98 && (instances == 1 || c.chance (50)))
        {
            out.push_back (of (Action::portSwitch, instance, c.between (0, 300)));
            down[(size_t) instance].clear();
        }
        else if (what == 98)
        {
            const int from = firstReceivable + c.below (receivableCount);
            out.push_back (of (Action::transfer, instance, 0,
                               juce::jmin (c.between (1, 3), firstReceivable + receivableCount - from)));
            out.back().row = from;
        }
        else if (what == 99 && (instances > 1 || n + 1 == count))
        {
            out.push_back (of (Action::removal, instance));
            removed[(size_t) instance] = true;
        }
    }
    appendSeldomReached (c, out, removed);
    drawInstrumentsPart (c, out);
    if (wideDraws())
        drawPresetsAndChoices (c, out, instances);
    return out;
}

bool SendPathDriver::wideDraws()
{
    // VELTMORE_SEND_DRAWS=wide adds the draws whose sequences still end other than the model
    // expects on some seeds (preset bursts while notes play, panel choices of programs the host
    // sent, the instrument answering the host's own program changes, removals on a host thread
    // under a flood). Off by default.
    static const bool wide = []
    {
        const char* draws = std::getenv ("VELTMORE_SEND_DRAWS");
        return draws != nullptr && std::string (draws) == "wide";
    }();
    return wide;
}

void SendPathDriver::drawPresetsAndChoices (ChoiceSource& c, std::vector<Action>& out, int instances)
{
    // Drawn last, so that everything drawn before stays as the seed made it.
    if (c.exhausted())
        return;
    // Now and then the host removes an instance on a thread of its own, under a flood of the
    // instrument's player.
    for (auto& a : out)
        if (a.kind == Action::removal && c.chance (30))
            a.otherThread = true;
    // The instrument answers the host's own program changes too (with the bank its channel
    // holds), where the sequence has it answer at all.
    if (! out.empty() && out.front().kind == Action::answers && c.chance (50))
        out.front().row = 1;

    // Where the engine sets the instrument's messages aside for two seconds of real time (a
    // playing mode or setup, an arrangement, a restore): a choice on the panel goes before the
    // first of them, so that what it does depends on nothing but the sequence.
    size_t firstMute = 0;
    for (; firstMute < out.size(); ++firstMute)
    {
        const auto& a = out[firstMute];
        if (a.kind == Action::arrangement || a.kind == Action::restore ||
            (a.kind == Action::parameter && a.row >= Rows::firstGlobalRow))
            break;
    }
    const auto removedAt = [&out] (int instance)
    {
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i].kind == Action::removal && out[i].instance == instance)
                return i;
        return out.size();
    };

    // A program a host's rows sent, chosen on the panel: while the rows still show it (the
    // instrument's repeat: nothing changes for that instance, the others take it), or once they
    // moved on to another (a choice: every instance's rows take it).
    if (c.chance (40))
    {
        const int instance = c.below (instances);
        const int channel = c.below (16), bank = c.below (3), number = c.between (1, 127);
        std::vector<Action> part;
        // Set from the host's thread, so that each leaves at once; the choice comes once the
        // instrument's answers to them (1.5 s at the latest) and their answer window are over.
        part.push_back (setRow (Rows::programBankRow (channel), bank, instance, true));
        part.push_back (setRow (Rows::programNumberRow (channel), number, instance, true));
        part.push_back (of (Action::step, instance, c.between (3700, 6000)));
        if (c.chance (50))
        {
            part.push_back (setRow (Rows::programNumberRow (channel), number % 127 + 1, instance, true));
            part.push_back (of (Action::step, instance, c.between (3700, 6000)));
        }
        Action choice = of (Action::panel, 0, 0, bank * 128 + number);
        choice.row = channel;
        part.push_back (choice);
        const auto at = (size_t) c.below ((int) std::min (firstMute, removedAt (instance)) + 1);
        out.insert (out.begin() + (std::ptrdiff_t) at, part.begin(), part.end());
        firstMute += part.size();
    }

    // A host scrolling through presets: a few sessions saved, each with other rows of every kind
    // (controllers, (N)RPN numbers and data, the mixer, programs, now and then the playing mode
    // and the setup), then restored one after the other within a few blocks while notes play,
    // now and then behind a backlog, and a note struck right after the last restore. After
    // every panel choice (a restore sets the instrument's messages aside).
    if (c.chance (35))
    {
        const int instance = c.below (instances);
        size_t from = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i].kind == Action::panel)
                from = i + 1;
        const size_t to = removedAt (instance);
        if (to < from)
            return;
        static const int controllers[] = { 1, 7, 10, 11, 71, 74, 91, 93 };
        std::vector<Action> part;
        const int presets = c.between (2, 5);
        for (int preset = 1; preset <= presets; ++preset)
        {
            const int rows = c.between (2, 8);
            for (int r = 0; r < rows; ++r)
            {
                const int channel = c.chance (70) ? c.below (4) : c.below (16);
                const bool thread = c.chance (30);
                switch (c.below (6))
                {
                case 0:
                case 1:
                    part.push_back (
                        setRow (Rows::controllerRow (channel, controllers[c.below ((int) std::size (controllers))]),
                                c.below (128), instance, thread));
                    break;
                case 2:
                {
                    // A whole parameter: its numbers (NRPN or RPN) and data, one half or both.
                    const bool rpn = c.chance (30);
                    part.push_back (
                        setRow (Rows::controllerRow (channel, rpn ? 101 : 99), c.below (8), instance, thread));
                    part.push_back (
                        setRow (Rows::controllerRow (channel, rpn ? 100 : 98), c.below (8), instance, thread));
                    part.push_back (setRow (Rows::controllerRow (channel, 6), c.below (128), instance, thread));
                    if (c.chance (50))
                        part.push_back (setRow (Rows::controllerRow (channel, 38), c.below (128), instance, thread));
                    break;
                }
                case 3:
                    part.push_back (c.chance (50) ? setRow (Rows::mixerRow (channel, Rows::MixerPan),
                                                            c.between (-64, 64), instance, thread)
                                                  : setRow (Rows::mixerRow (channel, Rows::MixerLevel),
                                                            c.between (-96, 24), instance, thread));
                    break;
                case 4:
                    part.push_back (setRow (Rows::programNumberRow (channel), c.between (1, 127), instance, thread));
                    break;
                default:
                    if (c.chance (50))
                        part.push_back (setRow (Rows::RowPlayingMode, c.between (1, 2), instance, thread));
                    else
                        part.push_back (setRow (c.chance (50) ? Rows::RowMultiBank : Rows::RowMultiProgram,
                                                c.between (1, 40), instance, thread));
                    break;
                }
            }
            part.push_back (of (Action::step, instance, c.between (0, 200)));
            auto save = of (Action::save, instance);
            save.row = preset;
            part.push_back (save);
        }
        // Notes sound while the host scrolls.
        const int channel = c.below (4), key = 48 + c.below (24);
        part.push_back (midi ({ bytes ({ 0x90 | channel, key, c.between (1, 127) }) }, { c.below (480) }, instance));
        if (c.chance (50))
            part.push_back (of (Action::backlog, instance, 0, c.below (1000)));
        const int restores = c.between (2, 6);
        for (int r = 0; r < restores; ++r)
        {
            auto restore = of (Action::restore, instance);
            restore.row = c.between (1, presets);
            part.push_back (restore);
            if (c.chance (50))
            {
                const int other = 48 + c.below (24);
                part.push_back (midi (
                    { bytes ({ 0x90 | channel, other, c.between (1, 127) }), bytes ({ 0x80 | channel, other, 0 }) },
                    { c.below (240), 240 + c.below (240) }, instance));
            }
            if (c.chance (40))
                part.push_back (of (Action::step, instance, c.between (1, 150)));
        }
        // A note right after the last restore.
        const int after = 48 + c.below (24);
        part.push_back (midi ({ bytes ({ 0x90 | channel, after, c.between (1, 127) }) }, { c.below (480) }, instance));
        part.push_back (of (Action::step, instance, c.between (1, 400)));
        part.push_back (
            midi ({ bytes ({ 0x80 | channel, key, 0 }), bytes ({ 0x80 | channel, after, 0 }) }, { 0, 0 }, instance));
        const size_t at = from + (size_t) c.below ((int) (to - from) + 1);
        out.insert (out.begin() + (std::ptrdiff_t) at, part.begin(), part.end());
    }
}

void SendPathDriver::appendSeldomReached (ChoiceSource& c, std::vector<Action>& out, std::vector<bool>& removed)
{
    // Drawn after the sequence (which stays as its seed made it): what its draws seldom reach.
    // A source with nothing more to give (the fuzzer's bytes used up) draws none of it.
    if (c.exhausted())
        return;
    std::vector<int> present;
    for (int i = 0; i < (int) removed.size(); ++i)
        if (! removed[(size_t) i])
            present.push_back (i);
    if (present.empty())
        return;
    // The queue past its bound: the host's dumps of 1,000 bytes a block (each adds more than the
    // cable carries meanwhile), with a pedal or switch pressed, a program and notes waiting among
    // them, until more than 256 KB wait; then notes that have not started may go, the pedal's
    // press and the program never.
    if (c.chance (7))
    {
        const int instance = present[(size_t) c.below ((int) present.size())];
        const auto dumps = [&] (int blocks)
        {
            for (int n = 0; n < blocks; ++n)
            {
                std::vector<std::uint8_t> sysex { 0xF0, 0x7D };
                for (int i = 2; i < 999; ++i)
                    sysex.push_back ((std::uint8_t) ((i * (3 + n % 40) + 1000) & 0x7F));
                sysex.push_back (0xF7);
                out.push_back (midi ({ std::move (sysex) }, { 0 }, instance));
            }
        };
        const int channel = c.below (16), pedal = 64 + c.below (6);
        dumps (c.between (120, 200));
        out.push_back (setRow (Rows::controllerRow (channel, pedal), c.between (1, 127), instance, c.chance (30)));
        const int key = 60 + c.below (8);
        out.push_back (
            midi ({ bytes ({ 0x90 | channel, key, c.between (1, 127) }), bytes ({ 0xC0 | channel, c.below (128) }),
                    bytes ({ 0x90 | channel, key + 1, c.between (1, 127) }), bytes ({ 0x80 | channel, key, 0 }) },
                  { 0, 10, 20, 30 }, instance));
        if (c.chance (50))
            out.push_back (setRow (Rows::programNumberRow (c.below (16)), c.between (1, 127), instance, c.chance (30)));
        dumps (300 - 120 + c.below (40));
        out.push_back (midi ({ bytes ({ 0x90 | channel, key + 2, 100 }), bytes ({ 0x80 | channel, key + 1, 0 }) },
                             { 0, 20 }, instance));
        if (c.chance (50))
            out.push_back (setRow (Rows::controllerRow (channel, pedal), 0, instance, c.chance (30)));
    }
    // The instrument's device gone from the system and back, somewhere in the sequence.
    if (c.chance (15))
    {
        const auto at = out.begin() + c.below ((int) out.size() + 1);
        out.insert (at, of (Action::vanish, present.front(), c.between (0, 2000)));
    }
    // An instance's output switched to another synthesizer and back, somewhere in the sequence.
    if (c.chance (15))
    {
        const auto at = out.begin() + c.below ((int) out.size() + 1);
        auto a = of (Action::otherDevice, present[(size_t) c.below ((int) present.size())], c.between (0, 500),
                     c.below (128));
        out.insert (at, a);
    }
    // The host closes the project with whatever still waits: each instance removed in turn, the
    // last one's close with the notes and pedals it leaves sounding.
    if (c.chance (30))
        for (int i : present)
        {
            out.push_back (of (Action::removal, i));
            removed[(size_t) i] = true;
        }
}

// -- what a program's bytes give its channel --------------------------------------------------

SendPathDriver::ProgramMixer SendPathDriver::programMixer (int instance, int program) const
{
    ProgramMixer mixer;
    const auto& store = programLookups[(size_t) juce::jlimit (0, (int) programLookups.size() - 1, instance)]
                            ->objectSet.programBank.store;
    juce::MemoryBlock bytes;
    if (program >= 1 && store.objectLength (program) >= 21)
        bytes = store.objectBytesAt (program);
    mixer.known = bytes.getSize() > 0;
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    const auto size = bytes.getSize();
    // A byte or word that lies outside the object reads as 0.
    const auto byteAt = [&] (std::size_t at) { return at < size ? (int) data[at] : 0; };
    const auto wordAt = [&] (std::size_t at) { return at + 1 < size ? (int) data[at] * 256 + data[at + 1] : 0; };
    const auto signedAt = [&] (std::size_t at) { return byteAt (at) >= 128 ? byteAt (at) - 256 : byteAt (at); };
    mixer.rows[Rows::MixerLevel] = signedAt (80);
    mixer.rows[Rows::MixerPan] = signedAt (83);
    mixer.rows[Rows::MixerInsertOut] = byteAt (108) & 1;
    mixer.rows[Rows::MixerInsertChain] = wordAt (109);
    mixer.rows[Rows::MixerAux1Level] = byteAt (111) & 0x7F;
    mixer.rows[Rows::MixerAux1Out] = byteAt (111) >> 7;
    mixer.rows[Rows::MixerAux2Level] = byteAt (112) & 0x7F;
    mixer.rows[Rows::MixerAux2Out] = byteAt (112) >> 7;
    mixer.rows[Rows::MixerAux1Chain] = wordAt (121);
    mixer.rows[Rows::MixerAux2Chain] = wordAt (133);
    return mixer;
}

bool SendPathDriver::programGives (int instance, int row, int& value) const
{
    if (row >= Rows::firstControllerRow)
        return programLookups[(size_t) instance]->programGivenValue (row, value);
    const int channel = row / Rows::mixerRowsPerChannel, k = row % Rows::mixerRowsPerChannel;
    const int program = programChosen[(size_t) instance][(size_t) channel];
    if (k == Rows::MixerProgram || k == Rows::MixerProgramBank || k == Rows::MixerProgramNumber)
    {
        value = k == Rows::MixerProgram ? program : k == Rows::MixerProgramBank ? program >> 7 : program & 127;
        return programMixer (instance, program).known;
    }
    const auto mixer = programMixer (instance, program);
    const auto found = mixer.rows.find (k);
    if (! mixer.known || found == mixer.rows.end())
        return false;
    value = found->second;
    return true;
}

std::vector<std::string> SendPathDriver::mixerRowDifferences() const
{
    std::vector<std::string> out;
    static const int given[] = { Rows::MixerLevel,   Rows::MixerPan,       Rows::MixerInsertOut, Rows::MixerAux1Level,
                                 Rows::MixerAux1Out, Rows::MixerAux2Level, Rows::MixerAux2Out };
    for (int i = 0; i < (int) processors.size(); ++i)
    {
        auto* p = processor (i);
        if (p == nullptr)
            continue;
        auto& parameters = p->getParameters();
        for (int channel = 0; channel < 16; ++channel)
            for (int k : given)
            {
                const int row = Rows::mixerRow (channel, k);
                const int said = rowsSaid[(size_t) i][(size_t) row];
                const float shown = parameters[row]->getValue();
                if (std::abs (shown - p->hostParameters->normalised (row, said)) > 1.0e-6f)
                    out.push_back ("i" + std::to_string (i) + " " + rowName (row) + ": the host sees " +
                                   std::to_string (p->engine.currentValue (row)) + ", the host and the programs said " +
                                   std::to_string (said));
            }
    }
    return out;
}

// -- the order of a last close ----------------------------------------------------------------

void SendPathDriver::checkReleasesLeadTheClose (std::size_t receivedBefore, const std::string& what)
{
    const auto received = simulated->received();
    if (receivedBefore > received.size())
        return;
    InstrumentModel heard;
    for (std::size_t i = 0; i < receivedBefore; ++i)
        heard.feed (received[i].bytes.data(), received[i].bytes.size());
    const auto isController = [] (const std::vector<juce::uint8>& m, int low, int high)
    { return m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] >= low && m[1] <= high; };
    const auto isTick = [] (const std::vector<juce::uint8>& m) { return m.size() == 1 && m[0] == 0xF8; };
    const auto pedalsDown = [&heard]
    {
        std::vector<std::string> down;
        for (int channel = 0; channel < 16; ++channel)
            for (int cc = 64; cc <= 69; ++cc)
                if (const auto found = heard.channel (channel).find ("cc " + std::to_string (cc));
                    found != heard.channel (channel).end() && found->second != "0")
                    down.push_back ("ch " + std::to_string (channel + 1) + " cc " + std::to_string (cc));
        return down;
    };
    std::size_t at = receivedBefore;
    // The rest of what was under way: a parameter address sequence (a pan's controller 10 in
    // front of it) or an (N)RPN group leaves whole, each of its controllers on the cable in turn.
    const auto partOfOne = [&] (const std::vector<juce::uint8>& m)
    {
        return isController (m, 110, 114) || isController (m, 118, 119) || isController (m, 98, 101) ||
               isController (m, 96, 97) || isController (m, 6, 6) || isController (m, 38, 38);
    };
    const auto restOf = [&] (const std::vector<juce::uint8>& before)
    {
        int parts = 0;
        if ((partOfOne (before) || isController (before, 10, 10)) && ! isController (before, 119, 119))
            while (at < received.size() && parts < 8 &&
                   (isTick (received[at].bytes) ||
                    (partOfOne (received[at].bytes) && (received[at].bytes[0] & 15) == (before[0] & 15))))
            {
                parts += isTick (received[at].bytes) ? 0 : 1;
                heard.feed (received[at].bytes.data(), received[at].bytes.size());
                if (isController (received[at++].bytes, 119, 119))
                    break;
            }
    };
    const auto isRelease = [&] (const std::vector<juce::uint8>& m)
    {
        return isTick (m) || (m.size() == 3 && ((m[0] & 0xF0) == 0x80 || ((m[0] & 0xF0) == 0x90 && m[2] == 0))) ||
               isController (m, 120, 120) || isController (m, 123, 123) || (isController (m, 64, 69) && m[2] == 0);
    };
    if (receivedBefore > 0)
        restOf (received[receivedBefore - 1].bytes);
    // Nothing sounding when the close began: nothing is owed ahead of what waits (what the
    // waiting messages strike or press is released behind them).
    if (heard.sounding().empty() && pedalsDown().empty())
        return;
    // The output's own thread sends beside the host's: with nothing under way and the cable
    // free, one message (and the rest of it) may have left between the look at what the
    // instrument had and the close's start.
    if (at == receivedBefore && at < received.size() && ! isRelease (received[at].bytes))
    {
        heard.feed (received[at].bytes.data(), received[at].bytes.size());
        restOf (received[at++].bytes);
    }
    for (; at < received.size(); ++at)
    {
        if (heard.sounding().empty() && pedalsDown().empty())
            return;
        const auto& m = received[at].bytes;
        if (! isRelease (m))
            break;
        heard.feed (m.data(), m.size());
    }
    if (heard.sounding().empty() && pedalsDown().empty())
        return;
    std::string still;
    for (auto [channel, key] : heard.sounding())
        still += " ch " + std::to_string (channel + 1) + " key " + std::to_string (key) + ",";
    for (const auto& pedal : pedalsDown())
        still += " " + pedal + ",";
    if (std::getenv ("SEND_MODEL_CLOSE_TRACE") != nullptr)
        for (std::size_t i = receivedBefore >= 3 ? receivedBefore - 3 : 0; i < received.size() && i < at + 3; ++i)
            std::printf ("close %s %zu: %s\n", i == receivedBefore ? "->" : "  ", i,
                         InstrumentModel::hex (received[i].bytes).c_str());
    closeOrderDifferences.push_back (what + ": " +
                                     (at < received.size()
                                          ? InstrumentModel::hex (received[at].bytes) + " reached the instrument"
                                          : std::string ("the close ended")) +
                                     " ahead of the releases, with" + still +
                                     " still sounding (the releases leave right after the message under way)");
}

int SendPathDriver::outputIndexOf (ToviraAudioProcessor& processor, const juce::String& name)
{
    auto& outputs = processor.engine.ports->outputs;
    for (int i = 0; i < outputs.size(); ++i)
        if (outputs[i]->deviceName == name)
            return i;
    return -1;
}

void SendPathDriver::drawInstrumentsPart (ChoiceSource& c, std::vector<Action>& out)
{
    // Drawn after the host's part, so that a seed's host actions stay as they were. The
    // instrument repeats each channel program it is sent once it has it, after a delay of its
    // own: the repeat is an answer and must change nothing. Its player's choices on the panel
    // reach every instance's rows (the rows of the program the choice brings) and nothing goes
    // back to the instrument. A choice is put before the first action that has the engine
    // ignore the instrument for two seconds of real time (a change of the playing mode, which
    // an arrangement or a setup may bring, or a restored session), so what it does depends on
    // nothing but the sequence.
    const int answerKind = c.below (4);
    const int panels = c.below (3);
    size_t firstMute = 0;
    for (; firstMute < out.size(); ++firstMute)
    {
        const auto& a = out[firstMute];
        if (a.kind == Action::arrangement || a.kind == Action::restore ||
            (a.kind == Action::parameter && a.row >= Rows::firstGlobalRow))
            break;
    }
    for (int p = 0; p < panels; ++p)
    {
        Action choice = of (Action::panel, 0, 0, firstPanelProgram + p * 128 + c.below (128));
        choice.row = c.below (16);
        out.insert (out.begin() + (std::ptrdiff_t) c.below ((int) firstMute + 1), choice);
        ++firstMute;
    }
    if (answerKind != 0)
        out.insert (out.begin(), of (Action::answers, 0, 0, c.between (5, 1500)));
}
