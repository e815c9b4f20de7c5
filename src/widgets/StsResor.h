#pragma once

#include <juce_graphics/juce_graphics.h>

/** Image holder of the knob and LED widgets: decodes its images when it is built. */
class StsResor
{
public:
    StsResor();

    juce::Array<juce::Image> images;

    JUCE_DECLARE_NON_COPYABLE (StsResor)
};
