#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A pitch or modulation wheel drawn from a 35-frame film strip. Dragging up raises it one
    step per pixel; the pitch wheel springs back to the middle when released. Each change
    made by the user sends a change message; owners read value. */
class WheelCnt : public juce::Component, public juce::ChangeBroadcaster
{
public:
    WheelCnt (int initialValue, bool springReturn);

    /** Moves the wheel from outside (the instrument or the host): no change message. */
    void setWheelValue (int newValue);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    float value = 0.0f;
    float frameScale = 34.0f / 127.0f;
    int frame = 0;
    float minValue = 0.0f, maxValue = 127.0f;
    bool springReturn = false;
    struct Area
    {
        int x = 0, y = 0, width = 0, height = 0;
    } area;
    juce::Image filmStrip;
    int drawWidth = 65, drawHeight = 260;
    int pressY = 0, pressValue = 0;

    static constexpr int frameCount = 35;
    static constexpr int framePitch = 68;

private:
    /** A user's move: limited, stored with its frame, announced and repainted when it changes. */
    void moveTo (int newValue);
    static int frameFor (int wheelValue) { return wheelValue * 34 / 127; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelCnt)
};
