#include "support/RealKeys.h"

#include <dlfcn.h>

namespace
{
// The few Xlib and XTest entry points needed, with the C types reduced to what they are.
using Display = void;
using OpenDisplay = Display* (*) (const char*);
using CloseDisplay = int (*) (Display*);
using StringToKeysym = unsigned long (*) (const char*);
using KeysymToKeycode = unsigned char (*) (Display*, unsigned long);
using Flush = int (*) (Display*);
using FakeKeyEvent = int (*) (Display*, unsigned int, int, unsigned long);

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
        fakeKeyEvent = (FakeKeyEvent) dlsym (xtst, "XTestFakeKeyEvent");
        if (openDisplay != nullptr && closeDisplay != nullptr && stringToKeysym != nullptr &&
            keysymToKeycode != nullptr && flush != nullptr && fakeKeyEvent != nullptr)
            display = openDisplay (nullptr);
    }

    ~Api()
    {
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
    FakeKeyEvent fakeKeyEvent = nullptr;
    Display* display = nullptr;
};

Api& api()
{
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
    const auto keycode = keysym != 0 ? a.keysymToKeycode (a.display, keysym) : 0;
    if (keycode == 0)
        return false;
    a.fakeKeyEvent (a.display, keycode, down ? 1 : 0, 0);
    a.flush (a.display);
    return true;
}
