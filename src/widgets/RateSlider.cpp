/*
 * Turns presses on the two ends and drags along the track into a whole number of milliseconds.
 * mouseDown picks the mode from the press position and mouseUp clears it: at an end the timer does
 * the stepping, on the track mouseDrag does. Both paths store value before they send the change
 * message, so an owner that reads it on the message gets the new number.
 */
#include "widgets/RateSlider.h"

#include "widgets/ShellSkinImage.h"

RateSlider::RateSlider()
    : pressedImage (skinImage ("rate_slider_pressed.png")), normalImage (skinImage ("rate_slider_normal.png"))
{
    setSize (200, 18);
}

void RateSlider::mouseDown (const juce::MouseEvent& e)
{
    leftHeld = rightHeld = dragging = false;
    // A press on a button changes nothing by itself: the first step comes after 100 ms,
    // so a short click does nothing.
    if (e.x <= 17)
    {
        leftHeld = true;
        repeatStep = -1;
        startTimer (100);
    }
    else if (e.x >= 183)
    {
        rightHeld = true;
        repeatStep = 1;
        startTimer (100);
    }
    else
    {
        pressX = e.x;
        // The press alone leaves the value as it is; the first drag sets it from the pointer's
        // position.
        dragging = true;
    }
    repaint();
}

void RateSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // x 60 gives 42 / 0.164 = 256.1, cut to 256 ms; a pointer beyond either end is held at 0 or
    // maximum.
    value = juce::jlimit (0.0f, maximum, (float) (int) ((float) (e.x - 18) / pixelsPerMs));
    repaint();
    sendChangeMessage();
}

void RateSlider::timerCallback()
{
    // At a limit the clamp keeps the value, yet the change message is still sent while the button
    // is held.
    value = juce::jlimit (0.0f, maximum, (float) (int) (value + (float) repeatStep));
    repaint();
    sendChangeMessage();
}

void RateSlider::mouseUp (const juce::MouseEvent&)
{
    leftHeld = rightHeld = dragging = false;
    stopTimer();
    repaint();
}

void RateSlider::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffffffff));
    if (normalImage.isValid())
        g.drawImage (normalImage, 0, 0, 200, 18, 0, 0, 200, 18);
    else
    {
        g.setColour (juce::Colour (0xff8a8a8a));
        g.fillRect (0, 0, 18, 18);
        g.fillRect (182, 0, 18, 18);
        g.setColour (juce::Colours::black);
        g.drawText ("-", 0, 0, 18, 18, juce::Justification::centred);
        g.drawText ("+", 182, 0, 18, 18, juce::Justification::centred);
    }
    if (leftHeld && pressedImage.isValid())
        g.drawImage (pressedImage, 0, 0, 18, 18, 0, 0, 18, 18);
    if (rightHeld && pressedImage.isValid())
        g.drawImage (pressedImage, 182, 0, 18, 18, 182, 0, 18, 18);

    // The track is covered from the value to its right end.
    const int p = (int) (value * pixelsPerMs);
    g.setColour (juce::Colour (0xff000000));
    // At 600 ms p is 98, so the cover starts at x 116 and is 66 pixels wide.
    g.fillRect (18 + p, 1, 164 - p, 16);
    g.setColour (juce::Colour (0xfffff2ff));
    g.setFont (juce::Font ("Arial", 13.0f, juce::Font::plain));
    g.drawText (juce::String ((int) value) + " ms", 28, 0, 140, 18, juce::Justification::centred, true);
}
