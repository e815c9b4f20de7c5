// The X11 headers come with the framework's window-system class only when asked for, before
// the first framework header of this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "widgets/KeyRepeat.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

bool KeyRepeat::reportRepeatsAsPressesOnly()
{
#if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    static const bool agreed = []
    {
        auto* windowSystem = juce::XWindowSystem::getInstance();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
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
