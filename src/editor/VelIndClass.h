#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorBridge;

/** The keyboard panel's "Note Velocity" bar: shows and sets the velocity of on-screen key
    presses (the editor settings' keyboardVelocity). Dragging in the bar column sets 127 at its top
    down to 0; values of 5 or less ("KBD") make the keys take the velocity from the click
    height. */
class VelIndClass : public juce::Component
{
public:
    explicit VelIndClass (EditorBridge& bridge);

    /** Takes the settings' value (limited to 0..127). */
    void synchronise();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    EditorBridge& bridge;
    juce::Rectangle<int> area { 15, 32, 70, 120 };
    bool dragging = false;
    float scale = 1.0f;
    int value = -1;
    juce::Image valueBoxImage;

private:
    void setValue (int v);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelIndClass)
};
