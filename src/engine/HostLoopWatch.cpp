#include "engine/HostLoopWatch.h"

#include <utility>

namespace juce
{
// The message loop's one step (juce_events): dispatches what is pending, or returns false.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Runs the plug-in's messages while the host's loop does not. It stops as soon as it is no
    longer the message thread (the wrapper made the host's thread that again) or is told to. */
class HostLoopWatch::Runner final : public juce::Thread
{
public:
    Runner() : juce::Thread ("Veltmore message thread") {}

    void run() override
    {
        auto* messages = juce::MessageManager::getInstance();
        messages->setCurrentThreadAsMessageThread();
        while (! threadShouldExit() && messages->isThisTheMessageThread())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
};

class HostLoopWatch::Looker final : public juce::Thread
{
public:
    explicit Looker (HostLoopWatch& w) : juce::Thread ("Veltmore host loop watch"), watch (w) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            wait (-1);
            if (! threadShouldExit())
                watch.look();
        }
    }

private:
    HostLoopWatch& watch;
};

HostLoopWatch::HostLoopWatch()
{
#if JUCE_LINUX || JUCE_BSD
    runner = std::make_unique<Runner>();
    looker = std::make_unique<Looker> (*this);
    looker->startThread();
#endif
}

HostLoopWatch::~HostLoopWatch()
{
    if (looker != nullptr)
    {
        looker->signalThreadShouldExit();
        looker->notify();
        looker->stopThread (10000);
    }
    // The last editor's close told the runner to end: it has, or ends now.
    if (runner != nullptr)
        runner->stopThread (10000);
}

void HostLoopWatch::editorBuilding()
{
    // A look under way leaves the messages where they are: the host's thread builds the
    // editor as the message thread.
    const std::lock_guard<std::mutex> l (lock);
    ++changes;
}

void HostLoopWatch::editorOpened()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        ++openEditors;
        ++changes;
        if (! lost.load())
            return;
        // The wrapper attaches the new window to the host's loop and takes the messages back;
        // the runner, held in the lock's message meanwhile, runs none after it.
        runner->signalThreadShouldExit();
        lost = false;
        // Should the host keep the window unattached, the messages would stop again.
        lookWanted = true;
        changesAtRequest = changes;
    }
    looker->notify();
}

void HostLoopWatch::editorClosed()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        openEditors = juce::jmax (0, openEditors - 1);
        ++changes;
        if (looker == nullptr)
            return;
        if (openEditors == 0)
        {
            // The last window: the wrapper starts the client's own thread as the window goes,
            // which must find no other thread running the messages.
            runner->signalThreadShouldExit();
            lost = false;
            return;
        }
        lookWanted = true;
        changesAtRequest = changes;
    }
    looker->notify();
}

void HostLoopWatch::look()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        if (! std::exchange (lookWanted, false))
            return;
    }
    // The window is taken out of the host's loop after its editor is gone, on the host's
    // thread: the message posted now runs only if some loop still runs the plug-in's messages.
    auto ran = std::make_shared<juce::WaitableEvent> (true);
    if (! juce::MessageManager::callAsync ([ran] { ran->signal(); }))
        return;
    for (int waited = 0; waited < probeMs; waited += 10)
        if (ran->wait (10) || looker->threadShouldExit())
            return;

    {
        const std::lock_guard<std::mutex> l (lock);
        if (changes != changesAtRequest || openEditors == 0 || lost.load())
            return;
    }
    // A runner told to end has run no message since: it is joined (outside the lock, as it may
    // wait for the host's thread to let go of the message manager) before it runs again.
    runner->stopThread (10000);
    const std::lock_guard<std::mutex> l (lock);
    // A window began, opened or closed since (its own look follows), or none is left open.
    if (changes != changesAtRequest || openEditors == 0 || lost.load())
        return;
    lost = true;
    runner->startThread();
}
