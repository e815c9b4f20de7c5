#pragma once

#include <juce_graphics/juce_graphics.h>

// The shell's widgets take their pictures from the skin's one accessor. Until the skin
// accessor is part of the build they draw without pictures.
#if __has_include("widgets/SkinImages.h")
#include "widgets/SkinImages.h"
#else
inline juce::Image skinImage (const char*)
{
    return {};
}
#endif
