/*
 * Keeps a wheel value and the film frame that shows it. User gestures all end in moveTo, which
 * announces a change, while setWheelValue makes the same change silently, so a value set from
 * outside is not echoed back.
 */
#include "widgets/WheelCnt.h"

#include "widgets/ShellSkinImage.h"

WheelCnt::WheelCnt (int initialValue, bool spring)
    : value ((float) juce::jlimit (0, 127, initialValue)), springReturn (spring),
      filmStrip (skinImage ("wheel_film_strip.png"))
{
    // Integer division maps 0..127 to frames 0..34; 64 gives 2176 / 127 = 17, the middle frame.
    frame = frameFor ((int) value);
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void WheelCnt::setWheelValue (int newValue)
{
    newValue = juce::jlimit ((int) minValue, (int) maxValue, newValue);
    if ((int) value == newValue)
        return;
    value = (float) newValue;
    frame = frameFor (newValue);
    repaint();
}

void WheelCnt::moveTo (int newValue)
{
    if (newValue == (int) value)
        return;
    // Checked again after limiting, so a drag beyond the end sends no further messages.
    newValue = juce::jlimit ((int) minValue, (int) maxValue, newValue);
    if (newValue == (int) value)
        return;
    value = (float) newValue;
    frame = frameFor (newValue);
    sendChangeMessage();
    repaint();
}

void WheelCnt::mouseDown (const juce::MouseEvent& e)
{
    pressY = e.y;
    pressValue = (int) value;
}

void WheelCnt::mouseDrag (const juce::MouseEvent& e)
{
    // Measured from the press: pressed at y 100 with value 64, a drag to y 90 gives 74.
    moveTo (pressY - e.y + pressValue);
}

void WheelCnt::mouseUp (const juce::MouseEvent&)
{
    // Goes through moveTo so that owners hear the return to the middle.
    if (springReturn)
        moveTo (64);
}

void WheelCnt::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY > 0)
        moveTo ((int) value + 1);
    else if (wheel.deltaY < 0)
        moveTo ((int) value - 1);
}

void WheelCnt::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0e0d0d));
    if (filmStrip.isValid())
    {
        g.drawImage (filmStrip, 0, 0, drawWidth, drawHeight, framePitch * frame + 1, 0, 65, 260);
        return;
    }
    // No film strip: a plain wheel with a marker at the value.
    const auto bounds = juce::Rectangle<int> (0, 0, drawWidth, drawHeight).toFloat().reduced (4.0f);
    g.setColour (juce::Colour (0xff2a2a2d));
    g.fillRoundedRectangle (bounds, 6.0f);
    // Value 0 puts the marker at the bottom edge, 127 at the top.
    const float y = bounds.getBottom() - bounds.getHeight() * (value / 127.0f);
    g.setColour (juce::Colour (0xffd8d8d8));
    g.fillRect (bounds.getX() + 2.0f, y - 2.0f, bounds.getWidth() - 4.0f, 4.0f);
}
