// The X11 headers come with the framework's window-system class only when asked for, before
// the first framework header of this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/RealKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace
{
// The few Xlib and XTest entry points needed, with the C types reduced to what they are.
using XDisplay = void;
using OpenDisplay = XDisplay* (*) (const char*);
using CloseDisplay = int (*) (XDisplay*);
using StringToKeysym = unsigned long (*) (const char*);
using KeysymToKeycode = unsigned char (*) (XDisplay*, unsigned long);
using Flush = int (*) (XDisplay*);
using Sync = int (*) (XDisplay*, int);
using FakeKeyEvent = int (*) (XDisplay*, unsigned int, int, unsigned long);

// The display pointer doubles as the readiness flag: it is set only when both libraries loaded,
// every entry point was found and the server accepted the connection. The functions below
// therefore test it alone before they call through any of the pointers.
struct Api
{
    Api()
    {
        x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
        closeDisplay = (CloseDisplay) dlsym (x11, "XCloseDisplay");
        stringToKeysym = (StringToKeysym) dlsym (x11, "XStringToKeysym");
        keysymToKeycode = (KeysymToKeycode) dlsym (x11, "XKeysymToKeycode");
        flush = (Flush) dlsym (x11, "XFlush");
        sync = (Sync) dlsym (x11, "XSync");
        fakeKeyEvent = (FakeKeyEvent) dlsym (xtst, "XTestFakeKeyEvent");
        // A null name makes Xlib take the server from the DISPLAY environment variable.
        if (openDisplay != nullptr && closeDisplay != nullptr && stringToKeysym != nullptr &&
            keysymToKeycode != nullptr && flush != nullptr && sync != nullptr && fakeKeyEvent != nullptr)
            display = openDisplay (nullptr);
    }

    ~Api()
    {
        // Only the connection is closed; the library handles stay open.
        if (display != nullptr)
            closeDisplay (display);
    }

    void* x11 = nullptr;
    void* xtst = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    StringToKeysym stringToKeysym = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    Flush flush = nullptr;
    Sync sync = nullptr;
    FakeKeyEvent fakeKeyEvent = nullptr;
    XDisplay* display = nullptr;
};

Api& api()
{
    // Built on the first call from any of the functions, so the libraries are loaded and the
    // connection opened once, and a failed attempt is not repeated.
    static Api instance;
    return instance;
}
} // namespace

bool RealKeys::available()
{
    return api().display != nullptr;
}

bool RealKeys::key (const char* keysymName, bool down)
{
    auto& a = api();
    if (a.display == nullptr)
        return false;
    const auto keysym = a.stringToKeysym (keysymName);
    // An unknown name gives keysym 0, and a keysym that no key of the current layout carries gives
    // keycode 0, so the single test below catches both.
    const auto keycode = keysym != 0 ? a.keysymToKeycode (a.display, keysym) : 0;
    if (keycode == 0)
        return false;
    // The last argument is the delay in milliseconds. A pressed key stays down on the server until
    // a second call with down false, so each press needs its release.
    a.fakeKeyEvent (a.display, keycode, down ? 1 : 0, 0);
    // Xlib buffers requests on the client side; without the flush the key could stay there unsent.
    a.flush (a.display);
    return true;
}

bool RealKeys::settle()
{
    auto& a = api();
    if (a.display == nullptr)
        return false;
    // XSync makes a round trip to the server; the 0 keeps events already queued instead of
    // discarding them.
    a.sync (a.display, 0);
    return true;
}

void RealKeys::readTheFrameworksConnection()
{
    // This is the framework's connection, not the one Api opened: events for the framework's
    // windows arrive only there.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // The round trip reads whatever arrives before the reply into Xlib's queue. Passing True would
    // throw those events away, and the framework would never see them.
    juce::X11Symbols::getInstance()->xSync (display, False);
}
