// The editor's door into the engine: what the instrument plays reaches the editor as typed
// news on the message thread, in the order it was played; a listener that has gone hears
// nothing; an entry called from another thread is caught; the keyboards play on the channel
// they are given.

#include "objects/ObjectTestBanks.h"
#include "objects/ObjectType.h"
#include "support/BridgeOverEngine.h"
#include "support/HeadlessEngine.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
/** The editor's side: every delivery, whole, and the thread it came on. */
struct NewsLog final : EditorBridge::Listener
{
    void engineNewsArrived (const EngineNews& news) override
    {
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        for (const auto& n : news.notices)
            notices.push_back (n);
        for (const auto& r : news.rows)
            rows.push_back (r);
        ++deliveries;
    }

    std::vector<EngineNotice> notices;
    std::vector<RowChange> rows;
    int deliveries = 0;
    bool onMessageThread = true;
};

struct BridgeRig
{
    BridgeRig() { door.bridge.setListener (&log); }
    ~BridgeRig() { door.bridge.setListener (nullptr); }

    /** Runs the message loop until the engine's posts have been delivered. */
    static void pump (int ms = 40)
    {
        PumpUntil::messagesDelivered();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    HeadlessEngine rig;
    BridgeOverEngine door { *rig.engine };
    NewsLog log;
};

using Kind = EngineNotice::Kind;
namespace Gen = FactoryBankGenerator;
} // namespace

TEST (EditorBridge, WhatTheInstrumentPlaysArrivesTypedInOrderOnTheMessageThread)
{
    BridgeRig r;
    r.pump();
    r.log = {};

    const struct
    {
        const char* name;
        juce::MidiMessage played;
        EngineNotice expected;
    } rows[] = {
        { "note on", juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), { Kind::NoteOn, 2, 60, 100 } },
        { "modulation", juce::MidiMessage::controllerEvent (3, 1, 77), { Kind::Controller, 2, 1, 77 } },
        { "bend at the top", juce::MidiMessage::pitchWheel (16, 16383), { Kind::PitchBend, 15, 0, 16383 } },
        { "note off", juce::MidiMessage::noteOff (3, 60), { Kind::NoteOff, 2, 60, 0 } },
    };
    for (const auto& row : rows)
        ASSERT_TRUE (r.rig.instrument.inject (row.played)) << row.name;
    r.pump();

    ASSERT_EQ (r.log.notices.size(), std::size (rows));
    for (size_t i = 0; i < std::size (rows); ++i)
        EXPECT_EQ (r.log.notices[i], rows[i].expected) << rows[i].name;
    EXPECT_TRUE (r.log.onMessageThread);
}

TEST (EditorBridge, ARowTheEngineChangesArrivesAsARowChange)
{
    BridgeRig r;
    r.pump();
    r.log = {};

    r.rig.engine->postParameterPair (AutomationParamTable::RowPlayingMode, 2);
    r.rig.engine->postEngineEvent (EngineEvent::make (EngineEventCode::ArrangementSent, 0, 0));
    r.pump();

    ASSERT_EQ (r.log.rows.size(), 1u);
    EXPECT_EQ (r.log.rows[0], (RowChange { AutomationParamTable::RowPlayingMode, 2 }));
    ASSERT_EQ (r.log.notices.size(), 1u);
    EXPECT_EQ (r.log.notices[0].kind, Kind::ArrangementSent);
}

TEST (EditorBridge, AChannelProgramTheStoreLacksIsCopiedEmptyWhileTheInstrumentSwitches)
{
    // The instrument switches channel 3 between a program the store holds and one it lacks,
    // and the pages copy the channel's program after each switch, whole and in part (the
    // parameter table's copy): the lacking one has no bytes at all, and copying that is as
    // safe as copying a full one.
    BridgeRig r;
    auto& store = r.rig.engine->objectSet.programBank.store;
    ObjectTestBanks::fill (store, ObjectType::Program, { { 5, Gen::makeProgram ({}) } });
    const auto held = store.objectBytesAt (5);
    ASSERT_FALSE (held.isEmpty());
    r.pump();

    const Channel channel = Channel::fromIndex (2);
    for (int round = 0; round < 6; ++round)
    {
        const int program = round % 2 == 0 ? 5 : 6;
        SCOPED_TRACE ("program " + juce::String (program));
        ASSERT_TRUE (r.rig.instrument.inject (juce::MidiMessage::controllerEvent (3, 32, 0)));
        ASSERT_TRUE (r.rig.instrument.inject (juce::MidiMessage::programChange (3, program)));
        r.pump (5);
        for (const auto parts : { EditorBridge::ProgramParts::whole, EditorBridge::ProgramParts::bytesAndStructure })
        {
            const auto copy = r.door.bridge.channelProgram (channel, parts);
            EXPECT_EQ (copy.programBytes, program == 5 ? held : juce::MemoryBlock());
            EXPECT_TRUE (copy.extraBytes.isEmpty());
        }
        EXPECT_EQ (r.door.bridge.channelProgramHead (channel).size, program == 5 ? 32 : 0);
    }
}

TEST (EditorBridge, AListenerThatHasGoneHearsNothingAndLeavesTheEnginesList)
{
    HeadlessEngine rig;
    const int before = rig.engine->stateListenerCount();
    NewsLog log;
    {
        BridgeOverEngine door { *rig.engine };
        door.bridge.setListener (&log);
        EXPECT_EQ (rig.engine->stateListenerCount(), before + 1);

        // Posted while it listened, delivered after it went: the delivery is dropped.
        rig.engine->postParameterPair (AutomationParamTable::RowPlayingMode, 1);
        door.bridge.setListener (nullptr);
        EXPECT_EQ (rig.engine->stateListenerCount(), before);
        BridgeRig::pump();
        EXPECT_EQ (log.deliveries, 0);

        door.bridge.setListener (&log);
    }
    // The bridge took itself off the engine's list when it went.
    EXPECT_EQ (rig.engine->stateListenerCount(), before);
    rig.engine->postParameterPair (AutomationParamTable::RowPlayingMode, 2);
    BridgeRig::pump();
    EXPECT_EQ (log.deliveries, 0);
}

TEST (EditorBridge, AnEntryCalledFromAnotherThreadIsCounted)
{
    HeadlessEngine rig;
    BridgeOverEngine door { *rig.engine };

    const EditorBridge::QuietThreadCheck quiet;
    const int before = EditorBridge::wrongThreadCalls();
    door.bridge.keyboardChannel();
    EXPECT_EQ (EditorBridge::wrongThreadCalls(), before) << "the message thread is the entries' own";

    std::thread other ([&] { door.bridge.keyboardChannel(); });
    other.join();
    EXPECT_EQ (EditorBridge::wrongThreadCalls(), before + 1);

    // A thread that holds the message manager's lock (as a host building its editor
    // elsewhere does) may call in.
    std::atomic<bool> done { false };
    std::thread locked (
        [&]
        {
            const juce::MessageManagerLock lock;
            door.bridge.keyboardChannel();
            done = true;
        });
    // The lock is granted by the message loop: keep it turning until the thread is through.
    PumpUntil::messagesUntil ([&] { return done.load(); });
    locked.join();
    EXPECT_EQ (EditorBridge::wrongThreadCalls(), before + 1);
}

TEST (EditorBridge, TheKeyboardsPlayOnTheChannelTheyAreGiven)
{
    HeadlessEngine rig;
    BridgeOverEngine door { *rig.engine };
    auto& bridge = door.bridge;
    BridgeRig::pump();

    // The engine counts the keyboards' channel 1-16, as its settings file keeps it; the door
    // counts 0-15. A channel off by one at the crossing lands on the wrong status nibble.
    using Bytes = std::vector<juce::uint8>;
    const auto first = Channel::fromIndex (0), last = Channel::fromIndex (15);
    const struct
    {
        const char* name;
        std::function<void()> play;
        Bytes heard;
    } cases[] = {
        { "note on, first channel", [&] { bridge.sendNoteOn (first, 60, 100); }, { 0x90, 60, 100 } },
        { "note on, last channel", [&] { bridge.sendNoteOn (last, 61, 101); }, { 0x9F, 61, 101 } },
        { "note off, first channel", [&] { bridge.sendNoteOff (first, 60); }, { 0x80, 60, 0 } },
        { "note off, last channel", [&] { bridge.sendNoteOff (last, 61); }, { 0x8F, 61, 0 } },
        { "modulation, first channel", [&] { bridge.sendModWheel (first, 64); }, { 0xB0, 1, 64 } },
        { "modulation, last channel", [&] { bridge.sendModWheel (last, 65); }, { 0xBF, 1, 65 } },
        { "bend at the centre, first channel", [&] { bridge.sendPitchBend (first, 8192); }, { 0xE0, 0x00, 0x40 } },
        { "bend at the top, last channel", [&] { bridge.sendPitchBend (last, 16383); }, { 0xEF, 0x7F, 0x7F } },
        { "the keyboards set to the last channel",
          [&]
          {
              bridge.setKeyboardChannel (last);
              bridge.sendNoteOn (bridge.keyboardChannel(), 62, 90);
          },
          { 0x9F, 62, 90 } },
        { "the keyboards set to the first channel",
          [&]
          {
              bridge.setKeyboardChannel (first);
              bridge.sendNoteOn (bridge.keyboardChannel(), 63, 91);
          },
          { 0x90, 63, 91 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.instrument.clearReceived();
        c.play();
        ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return rig.instrument.receivedCount() > 0; }));
        EXPECT_EQ (rig.instrument.receivedBytes(), std::vector<Bytes> { c.heard });
    }

    // The engine keeps the channel as the settings file counts it.
    bridge.setKeyboardChannel (last);
    EXPECT_EQ (rig.engine->midiChannel, 16);
}
