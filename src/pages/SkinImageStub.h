#pragma once

#include <juce_graphics/juce_graphics.h>

// Stand-in until the skin's image accessor lands: every image is empty, and the pages draw
// nothing where an image would be.
inline juce::Image pageSkinImage (const char*)
{
    return {};
}
