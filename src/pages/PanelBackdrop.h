#pragma once

#include <juce_graphics/juce_graphics.h>

class ToviraAudioProcessor;

/** The panel background of the MIXER and CONTROLS pages (width x height at the origin of g,
    overlaid with the alpha of overlayColour), painted by the engine's skin painter. The pages
    call it once per size and keep the result. Message thread. */
void drawPanelBackdrop (ToviraAudioProcessor* processor, juce::Graphics& g, int width, int height,
                        juce::Colour overlayColour);
