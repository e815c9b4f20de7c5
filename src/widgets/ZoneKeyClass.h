#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The key-range bar of a zone row: a small keyboard with the keys outside the zone's
    range dimmed, dragged sideways to move the range as a whole. Owners write lowKey and
    highKey, repaint, and read them back on the change message. */
class ZoneKeyClass : public juce::Component, public juce::ChangeBroadcaster
{
public:
    ZoneKeyClass();

    /** The x of key n on the small keyboard (35 pixels per octave), at the bar's scale. */
    int keyX (int key) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    int keyboardWidth = 341;
    int rangeMode = 2;
    bool dragging = false;
    bool clickOnly = false;
    int pressX = 0;
    float scale = 1.0f;
    int maxKey = 127;
    int lowKey = 0, highKey = 0;
    int pressHighKey = 0;
    juce::Image keyboardImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoneKeyClass)
};
