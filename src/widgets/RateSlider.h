#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A millisecond slider (0 to 1000) with a minus button at its left end and a plus button
    at its right end that step every 100 ms while held. Every change sends a change message;
    owners read value as a whole number. The component is 200 x 18, the track x 18..182. */
class RateSlider : public juce::Component, public juce::ChangeBroadcaster, private juce::Timer
{
public:
    RateSlider();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics& g) override;
    /** One repeat step of a held button (public so that tests can step it). */
    void timerCallback() override;

    bool leftHeld = false, rightHeld = false;
    bool dragging = false;
    float value = 0.0f;
    float maximum = 1000.0f;
    float pixelsPerMs = 164.0f / 1000.0f;
    int repeatStep = 0;
    int pressX = 0;
    juce::Image pressedImage, normalImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RateSlider)
};
