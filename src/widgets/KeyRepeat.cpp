// The X11 headers come with the framework's window-system class only when asked for, before
// the first framework header of this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "widgets/KeyRepeat.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>

namespace
{
/** The framework's own connection to the X server, null without one. */
::Display* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace
#endif

bool KeyRepeat::reportRepeatsAsPressesOnly()
{
#if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    static const bool agreed = []
    {
        auto* display = frameworkDisplay();
        if (display == nullptr)
            return false;
        // The framework loaded the X library itself; its symbols are looked up in it.
        void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            return false;
        using SetDetectable = Bool (*) (Display*, Bool, Bool*);
        auto setDetectable = reinterpret_cast<SetDetectable> (dlsym (library, "XkbSetDetectableAutoRepeat"));
        Bool supported = False;
        if (setDetectable != nullptr)
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            setDetectable (display, True, &supported);
        }
        dlclose (library);
        return supported == True;
    }();
    return agreed;
#else
    return false;
#endif
}

bool KeyRepeat::wakeForWaitingEvents (juce::Component& shown)
{
#if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto* peer = shown.getPeer();
    auto* display = peer != nullptr ? frameworkDisplay() : nullptr;
    if (display == nullptr)
        return false;
    const auto window = (::Window) peer->getNativeHandle();
    auto* x = juce::X11Symbols::getInstance();

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    if (x->xEventsQueued (display, QueuedAlready) <= 0)
        return false;
    // A client message of a type the framework does not know: it wakes the loop and is
    // dropped there, after the events queued before it.
    static const Atom wake = x->xInternAtom (display, "VELTMORE_WAKE", False);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = wake;
    event.xclient.format = 32;
    x->xSendEvent (display, window, False, NoEventMask, &event);
    x->xFlush (display);
    return true;
#else
    juce::ignoreUnused (shown);
    return false;
#endif
}
