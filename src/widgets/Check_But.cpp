/*
 * Toggles a switch on mouse down and paints it from a picture, or from plain shapes when that
 * picture is invalid; the label is drawn either by the switch itself or by its owner through
 * paintLabel.
 */
#include "widgets/Check_But.h"

#include "widgets/ShellSkinImage.h"

Check_But::Check_But()
    : onImage (skinImage ("check_but_on.png")), offImage (skinImage ("check_but_off.png")),
      pressedImage (skinImage ("check_but_pressed.png"))
{
    setSize (30, 30);
}

void Check_But::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    isOn = ! isOn;
    repaint();
    // JUCE delivers this later and merges pending messages, so two quick presses may arrive as
    // one: listeners must not count messages.
    sendChangeMessage();
}

void Check_But::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void Check_But::drawLabelAt (juce::Graphics& g, int x, int y)
{
    g.setColour (textColour);
    g.setFont (juce::Font ("Arial", fontHeight, juce::Font::plain));
    g.drawText (text, x + 30, y, 300, 15, juce::Justification::centredLeft, true);
}

void Check_But::paintLabel (juce::Graphics& g)
{
    // The owner's graphics work in parent coordinates, hence the switch's own position as the
    // offset.
    if (! drawsOwnLabel)
        drawLabelAt (g, getX(), getY());
}

void Check_But::drawSwitch (juce::Graphics& g, const juce::Image& picture)
{
    if (picture.isValid())
    {
        g.drawImage (picture, 2, 2, 20, 11, 0, 0, picture.getWidth(), picture.getHeight());
        return;
    }
    g.setColour (juce::Colour (pressed ? 0xff707070 : 0xff3a3a3a));
    g.fillRoundedRectangle (2.0f, 2.0f, 20.0f, 11.0f, 3.0f);
    g.setColour (juce::Colour (isOn ? 0xff52b6ff : 0xff1a1a1a));
    g.fillRoundedRectangle (isOn ? 12.0f : 3.0f, 3.0f, 9.0f, 9.0f, 2.0f);
}

void Check_But::paint (juce::Graphics& g)
{
    if (drawsOwnLabel)
        drawLabelAt (g, 0, 0);
    drawSwitch (g, pressed ? pressedImage : (isOn ? onImage : offImage));
}
