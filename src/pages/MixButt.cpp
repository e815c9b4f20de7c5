/*
 * Builds the channel buttons in fixed columns and paints the captions and dividers around them.
 */
#include "pages/MixButt.h"

#include "pages/MixerRules.h"

MixButt::MixButt()
{
    using namespace MixerRules;
    for (int i = 0; i < numStrips; ++i)
    {
        auto* button = buttons.add (new NameSlot (NameSlot::ChannelButton, i));
        addAndMakeVisible (button);
        // The last button spans x 915 to 973, and 18 + 44 reaches the 62-pixel header height
        // exactly.
        button->setBounds (stripPitch * i, 18, stripWidth, 44);
    }
}

void MixButt::paint (juce::Graphics& g)
{
    using namespace MixerRules;
    g.setColour (juce::Colour (0xff5b5b5b));
    g.drawHorizontalLine (0, 0.0f, (float) getWidth());
    // Lines fall in the 3-pixel gaps between buttons, as at x 60 for k = 1; k = 0 gives -1, off
    // the edge.
    for (int k = 0; k < numStrips; ++k)
        g.drawVerticalLine (stripPitch * k - 1, 0.0f, (float) headerHeight);

    g.setColour (juce::Colour (0xffcccccc));
    g.setFont (juce::Font ("Arial", 11.0f, juce::Font::plain));
    for (int n = 1; n <= numStrips; ++n)
        g.drawText ("Chn. " + juce::String (n), stripPitch * (n - 1) - 1, 2, stripWidth, 14,
                    juce::Justification::centred, true);
}
