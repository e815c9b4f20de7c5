/*
 * Paints one piece of text over whatever boxMode puts behind it and turns presses into change
 * messages. The fields are read again at each paint, so nothing is cached between paints.
 */
#include "widgets/StsLabel.h"

StsLabel::StsLabel()
{
    setOpaque (false);
}

void StsLabel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Source and target have the same size, so a picture larger than the label is cropped at the
    // right and bottom, not shrunk.
    if (boxMode == -1 && backgroundImage.isValid())
        g.drawImage (backgroundImage, 0, 0, w, h, 0, 0, w, h);
    if (boxMode >= 1)
    {
        g.setColour (juce::Colour (fillColour));
        g.fillRect (0, 0, w, h);
        if (boxMode >= 2)
        {
            g.setColour (juce::Colour (borderColour));
            g.drawRect (0, 0, w, h, 1);
        }
    }
    g.setFont (juce::Font (fontName.isEmpty() ? juce::String ("Arial") : fontName, fontHeight, fontStyle));
    g.setColour (juce::Colour (textColour));
    g.drawText (text, 0, 0, w, h, juce::Justification (justification), false);
}

void StsLabel::mouseDown (const juce::MouseEvent& e)
{
    // A press on the frame itself does not count.
    if (e.x > 0 && e.x < getWidth() && e.y > 0 && e.y < getHeight())
        sendChangeMessage();
}
