#pragma once

#include <juce_events/juce_events.h>

/** Waiting for the message thread or another thread without a fixed sleep: a loaded machine may
    take far longer than usual to run a timer or deliver a message, so a test waits until what it
    expects holds, up to a generous limit, and only then asserts. */
namespace PumpUntil
{
inline constexpr int defaultLimitMs = 10000;

/** Runs the message loop in short slices until done() holds or limitMs have passed. Returns
    whether done() holds. Call on the message thread. */
template <typename Condition> bool messagesUntil (Condition&& done, int limitMs = defaultLimitMs)
{
    const double deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** Sleeps in short slices until done() holds or limitMs have passed, for a condition another
    thread makes true. Returns whether done() holds. */
template <typename Condition> bool sleepUntil (Condition&& done, int limitMs = defaultLimitMs)
{
    const double deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return done();
        juce::Thread::sleep (2);
    }
    return true;
}
} // namespace PumpUntil
