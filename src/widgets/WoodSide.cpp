/*
 * Stretches the top 768 rows of the wood picture over the whole component, or fills it brown when
 * there is no picture.
 */
#include "widgets/WoodSide.h"

#include "widgets/ShellSkinImage.h"

WoodSide::WoodSide (int s) : side (s), woodImage (skinImage ("wood_side.png"))
{
    setOpaque (true);
}

void WoodSide::paint (juce::Graphics& g)
{
    if (! woodImage.isValid())
    {
        g.fillAll (juce::Colour (0xff5b3a22));
        return;
    }
    g.drawImage (woodImage, 0, 0, getWidth(), getHeight(), 0, 0, woodImage.getWidth(), 768);
}
