#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The large jog wheel of the selector pages: 36 positions, turned by dragging around its
    centre or by the mouse wheel (which turns endlessly). Each change sends a change message;
    the page then takes the steps turned since it last looked (takeSteps) and scrolls its list
    that far. Change messages coalesce, so a page that only read `direction` would lose the
    steps of a fast turn. Message thread only. */
class BigKnob : public juce::Component, public juce::ChangeBroadcaster
{
public:
    BigKnob();

    /** The angle of a drag point in degrees, clockwise from straight down (0) through left
        (90), up (180) and right (270) to 360, around the centre (50, 50); 0 at the centre.
        dragAngle rounds it to whole degrees; the value follows the exact one. */
    static int dragAngle (int x, int y);
    static float dragAngleExact (int x, int y);

    /** The steps turned since the last call (positive clockwise, as the value rises), and
        forgets them. */
    int takeSteps();

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    /** +1 when the last change turned the wheel up, -1 when down; 0 before the first. */
    int direction = 0;
    int frame = 0;
    const int maximum = 35;
    int value = 0;
    int previousValue = 0;
    const float steps = 35.0f;
    int angle = 0;
    juce::Image strips[4];

private:
    void moveTo (int newValue);

    int pendingSteps = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BigKnob)
};
