#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The keyboard panel's octave strip: a miniature of the 128 notes with a five-octave window.
    A click or drag picks the window's first C (0, 12 ... 72) and sends a change message; the
    owner reads octave. */
class OctaveKeyClass : public juce::Component, public juce::ChangeBroadcaster
{
public:
    explicit OctaveKeyClass (int firstNote = 36);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Picks the window from a pointer x in the strip (outside the strip: nothing). */
    void pickAt (float x);

    float scale = 1.0f;
    int octave = 3;
    int startNote = 36;
    juce::Image stripImage;

    /** The frame around the five octaves the keys play. */
    static constexpr juce::uint32 windowFrameColour = 0xff4fb4ff;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveKeyClass)
};
