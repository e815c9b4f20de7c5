#pragma once

#include "editor/AppBar.h"
#include "editor/EditorRig.h"
#include "engine/HostParameters.h"
#include "engine/MIDI_PORTS_Control.h"
#include "pages/PrgSelClass.h"
#include "widgets/LCD_Comp.h"

#include <atomic>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

/** X server errors, counted instead of ending the process. Under heavy load a window query can
    reach the server after the window it names has gone (a BadWindow from X_QueryTree), and
    Xlib's default handler ends the process for it; JUCE installs its own handler only in a
    stand-alone application, not in a plug-in's process, which this test program is. */
namespace XErrors
{
inline std::atomic<int> counted { 0 };

/** Installs the counting handler once for the process (any thread, before the windows). */
inline void countInsteadOfExiting()
{
#if JUCE_LINUX
    [[maybe_unused]] static const bool installed = []
    {
        // The windowing loads the same library; this handle is never closed, so the handler
        // stays with it for the life of the process.
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        using Handler = int (*) (void* display, void* errorEvent);
        using SetHandler = Handler (*) (Handler);
        auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler"));
        if (setHandler == nullptr)
            return false;
        setHandler (
            [] (void*, void*)
            {
                ++counted;
                return 0;
            });
        return true;
    }();
#endif
}
} // namespace XErrors

/** The editor on the desktop as a host shows it, driven through its native window like the
    user's mouse and keyboard would: presses reach the component under them, keys the focused
    one. */
struct OnScreenEditor : EditorRig
{
    OnScreenEditor() = default;
    explicit OnScreenEditor (bool connect) : EditorRig (connect) {}

    /** Opens the editor and puts it on the desktop. The about overlay that greets a first
        opening (it would take the first click) is closed unless asked to stay. */
    MainComp& showOnDesktop (bool keepOverlay = false)
    {
        XErrors::countInsteadOfExiting();
        open();
        if (! keepOverlay)
            main().showPage (PageCommand::AboutOverlay, false);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (30);
        return main();
    }

    /** Waits until nothing more leaves for what the user did at sinceMs (the layer's clock):
        the program throttle's flush has had its time and is no longer scheduled, the host has
        been told every row and has sent what its answers mark, and the cable has carried it
        all. */
    bool sendsSettled (double sinceMs)
    {
        auto& ports = *engine().ports;
        auto& host = *rig.processor->hostParameters;
        const double waitAtLeast = 5 * MIDI_PORTS_Control::programFlushMs;
        return PumpUntil::messagesUntil (
            [&]
            {
                return ports.now() >= sinceMs + waitAtLeast && ! ports.isFlushScheduled() &&
                       ! host.hasReportsWaiting() && ! host.hasPendingSends() && ports.blocksWaiting() == 0 &&
                       ports.bytesOwed (ports.nowHiRes()) <= 0.0 && PumpUntil::messagesDelivered();
            });
    }

    /** A left click at a point of a component, through the native window it lies in. */
    static void click (juce::Component& target, juce::Point<int> at)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = peer->getComponent().getLocalPoint (&target, at).toFloat();
        using Source = juce::MouseInputSource::InputSourceType;
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (Source::mouse, inPeer, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time);
        peer->handleMouseEvent (Source::mouse, inPeer, juce::ModifierKeys(), 0.0f, 0.0f, time + 10);
    }
    static void clickCentre (juce::Component& target) { click (target, target.getLocalBounds().getCentre()); }

    /** A double click at a point of a component, through its native window, its second press
        200 ms after the first as a person's is: by the events' own clock, so the framework
        counts it as a double click however long the test takes, and by the loop's, which runs
        meanwhile as it does between a person's two presses. */
    static void doubleClick (juce::Component& target, juce::Point<int> at)
    {
        auto* peer = target.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = peer->getComponent().getLocalPoint (&target, at).toFloat();
        using Source = juce::MouseInputSource::InputSourceType;
        constexpr int secondPressMs = 200;
        const auto time = juce::Time::currentTimeMillis();
        for (const juce::int64 press : { time, time + secondPressMs })
        {
            if (press != time)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (secondPressMs);
            peer->handleMouseEvent (Source::mouse, inPeer, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, press);
            peer->handleMouseEvent (Source::mouse, inPeer, juce::ModifierKeys(), 0.0f, 0.0f, press + 10);
        }
    }

    /** Clicks a tab of the bar. The program page shows its program 50 ms after it opened; that
        refresh would end an entry typed meanwhile, so it is waited for. */
    void pressTab (int role)
    {
        clickCentre (*main().appBar->tab (role));
        pump (20);
        if (auto* page = main().programPage.get(); page != nullptr && main().programOpen)
            PumpUntil::messagesUntil ([page] { return page->display->number >= 1 && ! page->refreshPending; });
    }
};
