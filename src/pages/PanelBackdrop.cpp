#include "pages/PanelBackdrop.h"

#include "engine/ToviraAudioProcessor.h"
#include "widgets/FeelAndLook.h"

void drawPanelBackdrop (ToviraAudioProcessor* processor, juce::Graphics& g, int width, int height,
                        juce::Colour overlayColour)
{
    if (processor != nullptr)
    {
        FeelAndLook::forEngine (processor->engine).drawBackground (g, width, height, overlayColour);
        return;
    }
    // No engine (a page built on its own): a plain dark panel.
    g.setColour (juce::Colour (0xff2a2d30));
    g.fillRect (0, 0, width, height);
}
