/*
 * Paints page backgrounds and sizes the dark plates behind legends. drawLegendPlate fills just the
 * plate and draws no text, so the legend has to be drawn after it.
 */
#include "pages/PanelBackdrop.h"

#include "widgets/FeelAndLook.h"

void drawPanelBackdrop (FeelAndLook* skin, juce::Graphics& g, int width, int height, juce::Colour overlayColour)
{
    if (skin != nullptr)
    {
        skin->drawBackground (g, width, height, overlayColour);
        return;
    }
    // A page built on its own: a plain dark panel.
    g.setColour (juce::Colour (0xff2a2d30));
    g.fillRect (0, 0, width, height);
}

juce::Rectangle<float> legendPlateArea (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                        juce::Justification justification)
{
    // A gap of at least 4 pixels between the plates of neighbouring legends.
    const float width = juce::jmin ((float) area.getWidth() - 4.0f, font.getStringWidthFloat (text) + 8.0f);
    // In an area 58 wide, a 30-pixel text gets a 38-pixel plate and a 70-pixel text is held to 54.
    auto plate = juce::Rectangle<float> (width, font.getHeight() + 2.0f);
    const auto inside = area.toFloat();
    plate.setCentre (inside.getCentre());
    // Applied after centring, so only x changes: starting 4 pixels before the area puts half of
    // the 8-pixel padding ahead of the text.
    if (justification.testFlags (juce::Justification::left))
        plate.setX (inside.getX() - 4.0f);
    return plate;
}

void drawLegendPlate (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                      juce::Justification justification)
{
    g.setColour (juce::Colour (0xd0303438));
    g.fillRoundedRectangle (legendPlateArea (font, text, area, justification), 3.0f);
}
