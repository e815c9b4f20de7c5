#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A mixer strip's note meter: it jumps to a note's velocity and falls back in 60 ms steps. */
class Vu_Meter : public juce::Component, private juce::Timer
{
public:
    Vu_Meter();

    /** A note-on of the strip's channel: a velocity not below the level lifts it. */
    void showLevel (int velocity);

    void paint (juce::Graphics& g) override;
    /** One 60 ms decay step (public so that tests can step it). */
    void timerCallback() override;
    bool isDecaying() const { return isTimerRunning(); }

    int level = 0;
    float scale = 1.0f;
    juce::Image stripImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vu_Meter)
};
