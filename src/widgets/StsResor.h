#pragma once

#include <juce_graphics/juce_graphics.h>

/** Image holder of the knob and LED widgets. It holds no images yet: the widget skin
    arrives with the widget set. */
class StsResor
{
public:
    StsResor();

    juce::Array<juce::Image> images;

    JUCE_DECLARE_NON_COPYABLE (StsResor)
};
