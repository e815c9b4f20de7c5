#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text label with an optional picture, fill or framed box behind it. A press strictly
    inside it sends a change message (the latency panel's boxed labels are buttons this way).
    Owners set the fields directly and repaint. */
class StsLabel : public juce::Component, public juce::ChangeBroadcaster
{
public:
    StsLabel();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** 0 text only; -1 the background picture; 1 fill; 2 or more fill and a 1-pixel frame. */
    int boxMode = 0;
    juce::Image backgroundImage;
    float fontHeight = 12.0f;
    juce::uint32 textColour = 0xffffffff;
    juce::String fontName;
    juce::String text;
    int justification = juce::Justification::centred;
    int fontStyle = juce::Font::plain;
    juce::uint32 fillColour = 0xff282828;
    juce::uint32 borderColour = 0xff575757;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsLabel)
};
