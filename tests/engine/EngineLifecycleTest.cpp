/*
 * Checks how a host is recognised by its file name, then the state of an engine whose queues
 * nobody drains: its array sizes, its queued events and the mute that follows a mode change. Each
 * engine test builds its own HeadlessEngine, so queues and flags start fresh every time. The mute
 * test alone runs the message loop, and takes about 3.5 s of real time.
 */
#include "engine/HostDetection.h"
#include "engine/MidiCntrState.h"
#include "support/HeadlessEngine.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

TEST (HostDetection, OnlyLogicUsesTheStoredLatency)
{
    // Letter case counts: the all-lower-case and all-capital spellings are refused. The word need
    // not come first, as the last row shows, yet containing it is not enough, since two rows
    // ending in it are refused.
    const std::pair<const char*, bool> cases[] = {
        { "Logic Pro X", true },
        { "Logic Pro", true },
        { "logic pro x", false },
        { "LOGIC", false },
        { "Live 10 Logic", false },
        { "Adobe Premiere Logic", false },
        { "REAPER", false },
        { "", false },
        { "MainStage Logic Edition", true },
    };
    for (auto [name, expected] : cases)
        EXPECT_EQ (HostDetection::fileNameIsLogic (name), expected) << name;
}

TEST (EngineLifecycle, TrackingArraysHaveOneEntryPerChannel)
{
    HeadlessEngine headless (false);
    auto& engine = *headless.engine;
    EXPECT_EQ (engine.incomingProgramTracking().bankSelectLsb.size(), 16);
    EXPECT_EQ (engine.incomingProgramTracking().programChangeNumbers.size(), 16);
    EXPECT_EQ (engine.incomingProgramTracking().incomingPrograms.size(), 16);
    EXPECT_EQ (engine.selectedProgram.size(), 16);
    // The queue test below wraps its row numbers at this same size, so a change to the table must
    // be made in both places.
    EXPECT_EQ (engine.paramValue.size(), 2314);
    EXPECT_EQ (engine.objectSet.channelPrograms.size(), 16);
    EXPECT_FALSE (engine.modeChangePending.load());
}

TEST (EngineLifecycle, IdentityRequestWithTheOutputClosedOnlyQueuesOffLine)
{
    HeadlessEngine headless (false);
    auto& engine = *headless.engine;
    engine.sendIdentityRequest();
    // An assertion that stops the test, because the checks after it read element 0.
    ASSERT_EQ (engine.pendingEngineEvents().size(), 1);
    EXPECT_EQ (EngineEvent::code (engine.pendingEngineEvents()[0]), EngineEventCode::InstrumentOffline);
    EXPECT_EQ (EngineEvent::channel (engine.pendingEngineEvents()[0]), 0);
    EXPECT_EQ (EngineEvent::data (engine.pendingEngineEvents()[0]), 0);
}

TEST (EngineLifecycle, EngineQueuesStayBoundedWhileNobodyDrainsThem)
{
    HeadlessEngine headless (false);
    auto& engine = *headless.engine;
    for (int i = 0; i < MidiCntrState::maxQueuedEvents * 3; ++i)
    {
        engine.postEngineEvent (EngineEvent::make (0x90, 0, i & 0x7f));
        // The word holds 16 bits of the value, so the last check narrows its expected number to
        // int16_t too.
        engine.postParameterPair (i % 2314, i);
    }
    EXPECT_LE (engine.pendingEngineEvents().size(), MidiCntrState::maxQueuedEvents);
    EXPECT_LE (engine.pendingParameterWords().size(), MidiCntrState::maxQueuedEvents);
    // The newest events are the ones kept.
    EXPECT_EQ (UiEventWord::value (engine.pendingParameterWords().getLast()),
               (int) (int16_t) (MidiCntrState::maxQueuedEvents * 3 - 1));
}

// The mute after a playing-mode change: a second change inside the window starts a fresh
// 2000 ms from that change.
TEST (EngineLifecycle, ModeChangeMuteRestartsFromTheLastChange)
{
    HeadlessEngine headless (false);
    auto& engine = *headless.engine;
    auto* mm = juce::MessageManager::getInstance();

    // A loaded machine may run the loop past a check, never the timer early: each "still
    // pending" is asserted only while the window cannot have ended yet.
    const auto since = [] (double t) { return juce::Time::getMillisecondCounterHiRes() - t; };
    // Read before arming, so the measured time is never shorter than the time the mute has really
    // run.
    const double first = juce::Time::getMillisecondCounterHiRes();
    engine.armModeChangeMute();
    EXPECT_TRUE (engine.modeChangePending.load());
    mm->runDispatchLoopUntil (1500);
    if (since (first) < 1900.0)
        EXPECT_TRUE (engine.modeChangePending.load());

    const double second = juce::Time::getMillisecondCounterHiRes();
    engine.armModeChangeMute();
    // Without a restart the flag would clear 2000 ms after the first change, about 500 ms into
    // this run.
    mm->runDispatchLoopUntil (1000); // 2500 ms after the first change
    if (since (second) < 1900.0)
        EXPECT_TRUE (engine.modeChangePending.load());

    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return ! engine.modeChangePending.load(); }));
    // Allows 10 ms below the full window for clock differences.
    EXPECT_GE (since (second), 1990.0);
}
