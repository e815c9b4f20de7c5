#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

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

/** Delivers what is queued on the message thread now and what that posts in turn, for the
    given number of generations (a change message whose listener sends another, an update that
    posts a deletion): each time a marker is posted behind the queue and the loop runs until it
    has been seen. A loaded machine may run a fixed slice of the loop without reaching a message;
    this waits for the messages themselves. Returns whether every marker was seen in time. Call
    on the message thread. */
inline bool messagesDelivered (int generations = 3, int limitMs = defaultLimitMs)
{
    for (int i = 0; i < generations; ++i)
    {
        auto seen = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([seen] { seen->store (true); });
        if (! messagesUntil ([&seen] { return seen->load(); }, limitMs))
            return false;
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
