#pragma once

#include <juce_graphics/juce_graphics.h>

/** The images of the knob and fader controls, decoded when the holder is made. One holder
    serves the whole process (SharedWidgetImages): every control of every editor draws from
    one decoded copy. */
class StsResor
{
public:
    StsResor();

    /** Knob frames in each strip. */
    static constexpr int knobFrames = 55;
    /** Distance between knob frames in the strips (46 pixels of knob and one spare column). */
    static constexpr int knobPitch = 47;

    juce::Image knobShadow; // 48 x 48, the top-left 47 x 47 drawn
    juce::Image knobStrip;  // 2584 x 46, 55 frames
    juce::Image knobStripLit;
    juce::Image faderCap; // 36 x 13

    /** Draws knob position frame (0 to 54, limited to it) with its shadow, the knob at (x, y)
        and its shadow 10 pixels right and 14 below; every size is multiplied by scale, the
        vertical position only in its 14-pixel lift. */
    void drawKnob (juce::Graphics& g, int x, int y, int frame, bool lit, float scale) const;

    JUCE_DECLARE_NON_COPYABLE (StsResor)
};

/** The process's one set of widget images, made with the first control that holds it and gone
    with the last. */
using SharedWidgetImages = juce::SharedResourcePointer<StsResor>;
