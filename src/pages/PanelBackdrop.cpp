#include "pages/PanelBackdrop.h"

void drawPanelBackdrop (ToviraAudioProcessor* processor, juce::Graphics& g, int width, int height,
                        juce::Colour overlayColour)
{
    juce::ignoreUnused (processor);
    // A dark brushed panel with a lighter rim, then the overlay's shade over the whole of it.
    const auto area = juce::Rectangle<int> (0, 0, width, height).toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3d40), 0.0f, 0.0f, juce::Colour (0xff24272a), 0.0f,
                                             (float) height, false));
    g.fillRect (area);
    g.setColour (juce::Colour (0x10ffffff));
    for (int y = 2; y < height; y += 3)
        g.drawHorizontalLine (y, 0.0f, (float) width);
    g.setColour (juce::Colour (0xff5e6266));
    g.drawRect (area, 1.0f);
    g.setColour (juce::Colour (0xff15171a));
    g.drawRect (area.reduced (1.0f), 1.0f);
    g.setColour (juce::Colours::black.withAlpha (overlayColour.getFloatAlpha() * 0.5f));
    g.fillRect (area.reduced (2.0f));
}
