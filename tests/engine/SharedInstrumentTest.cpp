// Several instances of the plug-in in one process on one instrument, as a host with two
// tracks or two open projects has them. The virtual input behaves as the system's does under
// JUCE on Linux: long messages arrive in pieces, every port on the device gets each piece,
// and one assembler serves the whole process.

#include "objects/TransferRig.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

namespace
{
constexpr int systemPieceBytes = 256;

struct Recorder final : juce::MidiInputCallback
{
    std::vector<Bytes> whole;
    int partials = 0;
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        whole.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    }
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override { ++partials; }
};

Bytes longSysex (int size)
{
    Bytes b ((size_t) size);
    b.front() = 0xF0;
    for (size_t i = 1; i + 1 < b.size(); ++i)
        b[i] = (juce::uint8) ((i * 7 + i / 128) & 0x7F);
    b.back() = 0xF7;
    return b;
}

/** Two engines in one process on the simulated instrument, and a thread that plays the MIDI
    input thread, delivering the instrument's replies as they come. */
struct TwoInstances
{
    HeadlessEngine first;
    std::unique_ptr<MidiCntrState> second;
    SimulatedT4816Objects objects { first.instrument };
    std::atomic<bool> stopInput { false };
    std::atomic<int> inputPasses { 0 };
    std::thread inputThread;

    static constexpr int firstId = 4096, lastId = 4100;

    TwoInstances()
    {
        first.instrument.devices().modelSystemInput (systemPieceBytes);
        second = std::make_unique<MidiCntrState>();
        // Objects that take several chunks, each a reply of many pieces.
        for (int id = firstId; id <= lastId; ++id)
            objects.put (ObjectType::Program, id, "Shared " + juce::String (id), 3000 + 500 * (id - firstId));
        inputThread = std::thread (
            [this]
            {
                while (! stopInput)
                {
                    first.instrument.deliverReplies();
                    ++inputPasses;
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            });
    }

    ~TwoInstances()
    {
        stopInput = true;
        inputThread.join();
        second.reset();
    }

    MidiCntrState& instance (int i) { return i == 0 ? *first.engine : *second; }
    FIFO_Class& fifo (int i) { return instance (i).objectSet.fifo; }

    /** True when nothing is on its way: the input thread may have taken replies from the
        outbox and not yet handed them over (a busy machine can stop it there for a long
        while), and the message thread may not yet have read what it handed over. So one more
        whole pass of the input thread and the messages it posted go by first, and still no
        request is new and no reply waits. */
    bool isSilent (size_t requests)
    {
        const int pass = inputPasses.load();
        if (! PumpUntil::messagesUntil ([&] { return inputPasses.load() > pass; }) || ! PumpUntil::messagesDelivered())
            return false;
        return objects.requests().size() == requests && first.instrument.pendingReplies() == 0;
    }

    /** Receives the range on the instances given, at once, until each has ended. When nothing
        moves for a while the instrument's silence is let pass, so a transfer that hears
        nothing runs into its time-outs instead of waiting for ever. */
    void receive (const std::vector<int>& instances)
    {
        for (int i : instances)
            fifo (i).startRangeTransfer (ObjectType::Program, firstId, lastId);
        auto anyActive = [&]
        {
            for (int i : instances)
                if (fifo (i).isActive())
                    return true;
            return false;
        };
        size_t requestsSeen = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (anyActive() && juce::Time::getMillisecondCounter() < deadline)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            const auto requests = objects.requests().size();
            if (requests == requestsSeen && first.instrument.pendingReplies() == 0 && isSilent (requests))
            {
                first.instrument.devices().advanceClock (ObjectTransfer::replyTimeoutMs);
                for (int i : instances)
                    fifo (i).checkTimeout();
            }
            requestsSeen = requests;
        }
    }
};
} // namespace

TEST (SharedInput, TwoPortsOnOneDeviceMixThePiecesOfAMessageASharedPortDoesNot)
{
    VirtualMidiDevices devices;
    devices.addInput ("T4816", "t");
    devices.modelSystemInput (systemPieceBytes);
    const auto message = longSysex (1000);
    const juce::MidiMessage sysex (message.data(), (int) message.size());
    auto heardWhole = [&] (const Recorder& r) { return r.whole.size() == 1 && r.whole[0] == message; };

    {
        // A port for each instance: the process's one assembler gets every piece twice and
        // neither hears the message.
        Recorder a, b;
        auto portA = devices.openInputDevice ("t", a);
        auto portB = devices.openInputDevice ("t", b);
        ASSERT_TRUE (devices.deliver ("t", sysex));
        EXPECT_FALSE (heardWhole (a));
        EXPECT_FALSE (heardWhole (b));
        EXPECT_GT (a.partials + b.partials, 0);
    }

    devices.modelSystemInput (systemPieceBytes); // an assembler with nothing half-done
    Recorder a, b;
    auto shareA = devices.openSharedInput ("t", a);
    auto shareB = devices.openSharedInput ("t", b);
    ASSERT_NE (shareA, nullptr);
    ASSERT_NE (shareB, nullptr);
    EXPECT_EQ (devices.openInputs ("t"), 1);
    EXPECT_EQ (devices.sharedInputUsers ("t"), 2);
    ASSERT_TRUE (devices.deliver ("t", sysex));
    EXPECT_TRUE (heardWhole (a));
    EXPECT_TRUE (heardWhole (b));

    // The first to go leaves the device to the other; the last one closes it.
    shareA.reset();
    ASSERT_TRUE (devices.deliver ("t", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    EXPECT_EQ (a.whole.size(), 1u);
    EXPECT_EQ (b.whole.size(), 2u);
    shareB.reset();
    EXPECT_EQ (devices.openInputs ("t"), 0);
    EXPECT_EQ (devices.sharedInputUsers ("t"), 0);

    // A device that is gone or refused gives no handle, and opens nothing.
    EXPECT_EQ (devices.openSharedInput ("gone", a), nullptr);
    devices.setRefused ("t", true);
    EXPECT_EQ (devices.openSharedInput ("t", a), nullptr);
    EXPECT_EQ (devices.sharedInputUsers ("t"), 0);
}

TEST (SharedInput, TwoInstancesOnOneInstrumentEachReceiveAWholeRange)
{
    // Each instance receiving alone, then both at once: every receiving instance stores all
    // five programs as the instrument holds them; the other keeps its own copies.
    const std::vector<std::vector<int>> cases { { 0 }, { 1 }, { 0, 1 } };
    for (const auto& receivers : cases)
    {
        SCOPED_TRACE (receivers.size() == 2 ? "both" : receivers[0] == 0 ? "first alone" : "second alone");
        TwoInstances rig;
        EXPECT_EQ (rig.first.instrument.devices().openInputs (SimulatedT4816::portIdentifier), 1);
        std::vector<juce::MemoryBlock> before;
        for (int id = TwoInstances::firstId; id <= TwoInstances::lastId; ++id)
            before.push_back (recordOf (rig.second->objectSet.programBank.store, id));

        rig.receive (receivers);

        for (int i : { 0, 1 })
        {
            const bool received = std::find (receivers.begin(), receivers.end(), i) != receivers.end();
            auto& store = rig.instance (i).objectSet.programBank.store;
            if (! received)
            {
                if (i == 1)
                    for (int id = TwoInstances::firstId; id <= TwoInstances::lastId; ++id)
                        EXPECT_EQ (recordOf (store, id), before[(size_t) (id - TwoInstances::firstId)]) << id;
                continue;
            }
            auto& fifo = rig.fifo (i);
            EXPECT_FALSE (fifo.isActive()) << i;
            EXPECT_EQ (fifo.endReason, ObjectTransfer::EndReason::Completed) << i << ": " << fifo.problemText;
            EXPECT_EQ (fifo.counts.stored, 5) << i << ": " << fifo.summaryText();
            for (int id = TwoInstances::firstId; id <= TwoInstances::lastId; ++id)
                EXPECT_EQ (recordOf (store, id), rig.objects.storedForm (ObjectType::Program, id)) << i << " " << id;
        }
    }
}

TEST (SharedInput, RepliesThatArriveBrokenAreNotCalledNoReply)
{
    // Something else in the process (a host's own MIDI input, another plug-in) has a port of
    // its own on the instrument, opened first: the pieces of every reply are mixed and the
    // instance only ever hears unfinished ones. The transfer stops and says its replies
    // arrived but could not be read.
    HeadlessEngine link;
    auto& devices = link.instrument.devices();
    devices.modelSystemInput (systemPieceBytes);
    SimulatedT4816Objects objects (link.instrument);
    objects.put (ObjectType::Program, 4096, "Broken", 3000);
    auto& engine = *link.engine;

    const int ours = engine.ports->selectedInput.load();
    engine.ports->closeDevice (true, ours);
    Recorder foreign;
    auto foreignPort = devices.openInputDevice (SimulatedT4816::portIdentifier, foreign);
    engine.openMidiPort (true, ours);
    ASSERT_TRUE (engine.ports->inputOpen.load());
    ASSERT_EQ (devices.openInputs (SimulatedT4816::portIdentifier), 2);

    auto& fifo = engine.objectSet.fifo;
    fifo.startRangeTransfer (ObjectType::Program, 4096, 4096);
    for (int round = 0; round < 40 && fifo.isActive(); ++round)
    {
        link.instrument.deliverReplies();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        devices.advanceClock (ObjectTransfer::replyTimeoutMs);
        fifo.checkTimeout();
    }
    ASSERT_FALSE (fifo.isActive());
    EXPECT_EQ (fifo.endReason, ObjectTransfer::EndReason::Unreadable);
    EXPECT_TRUE (fifo.problemText.contains ("could not be read")) << fifo.problemText;
    EXPECT_FALSE (fifo.summaryText().contains ("no reply")) << fifo.summaryText();
    EXPECT_TRUE (fifo.summaryText().contains ("replies could not be read")) << fifo.summaryText();

    // Once the other port has gone the same instance receives the object.
    foreignPort.reset();
    devices.modelSystemInput (systemPieceBytes);
    fifo.startRangeTransfer (ObjectType::Program, 4096, 4096);
    PumpUntil::messagesUntil (
        [&]
        {
            link.instrument.deliverReplies();
            return ! fifo.isActive();
        });
    EXPECT_EQ (fifo.endReason, ObjectTransfer::EndReason::Completed) << fifo.problemText;
    EXPECT_EQ (recordOf (engine.objectSet.programBank.store, 4096), objects.storedForm (ObjectType::Program, 4096));
}
