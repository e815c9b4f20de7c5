#pragma once

#include <juce_graphics/juce_graphics.h>

class FeelAndLook;

/** The panel background of the MIXER and CONTROLS pages (width x height at the origin of g,
    overlaid with the alpha of overlayColour), painted by the skin painter; a null skin (a page
    built on its own, with no instrument behind it) gives a plain dark panel. The pages call it
    once per size and keep the result. Message thread. */
void drawPanelBackdrop (FeelAndLook* skin, juce::Graphics& g, int width, int height, juce::Colour overlayColour);

/** A small dark plate behind a light legend on the light panels (silk-screen style), so that
    the legend's specified light colour stays readable: sized to text in font, centred in
    area, or starting at area's left edge for a left-justified legend. */
void drawLegendPlate (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                      juce::Justification justification);
/** The area drawLegendPlate fills. */
juce::Rectangle<float> legendPlateArea (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                        juce::Justification justification);
