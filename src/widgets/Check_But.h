#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An on/off switch with a label. Each press toggles it and sends a change message at once;
    owners read isOn. */
class Check_But : public juce::Component, public juce::ChangeBroadcaster
{
public:
    Check_But();

    /** Draws the label in the owner's paint, for a switch that does not draw its own. */
    void paintLabel (juce::Graphics& g);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    bool isOn = false;
    juce::Colour textColour { 0xff000000 };
    float fontHeight = 14.0f;
    bool drawsOwnLabel = true;
    juce::String text;
    bool pressed = false;
    juce::Image onImage, offImage, pressedImage;

private:
    void drawLabelAt (juce::Graphics& g, int x, int y);
    void drawSwitch (juce::Graphics& g, const juce::Image& picture);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Check_But)
};
