#pragma once

// A plug-in validator's way of calling: its tests run on a thread of their own while the host's
// message loop runs, and some of their calls are made on the message thread, the validator
// waiting for each. Shared by the test programs and the console host check, so it needs
// nothing beyond juce_events.

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>

namespace ValidatorThread
{
/** Runs f on a thread of its own while the message loop runs here (call on the message thread),
    and returns once f has returned. */
inline void run (std::function<void()> f)
{
    std::atomic<bool> done { false };
    std::thread validator (
        [&]
        {
            f();
            done = true;
        });
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    validator.join();
}

/** Calls f on the message thread and waits for it: for the validator's thread, never for the
    message thread itself. */
inline void onMessageThread (std::function<void()> f)
{
    juce::WaitableEvent finished;
    juce::MessageManager::callAsync (
        [&]
        {
            f();
            finished.signal();
        });
    finished.wait (-1);
}
} // namespace ValidatorThread
