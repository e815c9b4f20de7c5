#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>

/** Keeps the plug-in's messages running when a VST3 host on Linux closes one editor window of
    the plug-in while another stays open. Shared by the VST3 instances of the process (each holds
    it through a juce::SharedResourcePointer).

    On Linux a VST3 plug-in's messages (posted calls, timers, the reports to the host, the
    windows' own events) run on the host's run loop while an editor of the plug-in is open, and
    on a thread of JUCE's plug-in client otherwise. JUCE 7.0.5's wrapper keeps one entry per
    open window in a multiset of run loops, but takes a closing window's run loop out with every
    entry of it: when the windows share the host's one run loop, closing one of two leaves the
    plug-in's messages on no loop at all, and the client's thread stays stopped because a window
    is still open. Nothing of the plug-in then runs as a message (no report reaches the host, the
    open window stands still) until a window opens again.

    So a window closing while others stay open is followed by a look from a thread of the watch:
    a message is posted and, when no loop runs it within probeMs, the watch's own message thread
    runs the plug-in's messages until the host's loop has them again. Where the host still runs
    them the message comes back and nothing is done.

    The watch's thread hands the messages back without ever running one beside the host's
    thread: an editor opening or the last one closing signals it to end while the host's thread
    holds the message manager's lock (the wrapper builds and deletes the editors under it, and
    the watch's thread is then held inside that lock's message), so it runs no message after the
    host's thread lets go. The wrapper then attaches the new window to the host's loop, or,
    once the last window has gone, starts the client's own thread again as it always does. */
class HostLoopWatch
{
public:
    HostLoopWatch();
    ~HostLoopWatch();

    /** An editor of the plug-in begins to be built (host's thread). */
    void editorBuilding();
    /** An editor of the plug-in was built (host's thread). */
    void editorOpened();
    /** An editor of the plug-in goes (host's thread, as the host removes its window). */
    void editorClosed();

    /** True while the watch's thread runs the plug-in's messages: the host runs none of them
        though an editor is open. */
    bool hostLoopLost() const noexcept { return lost.load(); }

    /** How long a posted message may wait for the host's loop before it counts as stopped. */
    static constexpr int probeMs = 150;

private:
    class Looker;
    class Runner;
    /** The look after a window closed or opened (the looker's thread). */
    void look();

    std::mutex lock;
    int openEditors = 0;               // under lock
    juce::uint32 changes = 0;          // under lock: editors begun, built or gone so far
    juce::uint32 changesAtRequest = 0; // under lock
    bool lookWanted = false;           // under lock
    std::atomic<bool> lost { false };
    std::unique_ptr<Runner> runner;
    std::unique_ptr<Looker> looker;
};
