/*
 * Loads the four control images once and draws a knob by copying one frame out of a horizontal
 * strip, over its shadow.
 */
#include "widgets/StsResor.h"

#include "widgets/SkinImages.h"

StsResor::StsResor()
    : knobShadow (skinImage ("knob_shadow.png")), knobStrip (skinImage ("knob_strip.png")),
      knobStripLit (skinImage ("knob_strip_lit.png")), faderCap (skinImage ("fader_cap.png"))
{
}

void StsResor::drawKnob (juce::Graphics& g, int x, int y, int frame, bool lit, float s) const
{
    // The limit keeps the cut inside the strip: frame 54 starts at 47 * 54 = 2538 and ends at
    // 2584.
    frame = juce::jlimit (0, knobFrames - 1, frame);
    const int shadowSize = (int) (47.0f * s);
    g.drawImage (knobShadow, (int) ((float) (x + 10) * s), (int) ((float) y * s), shadowSize, shadowSize, 0, 0, 47, 47);
    const int knobSize = (int) (46.0f * s);
    g.drawImage (lit ? knobStripLit : knobStrip, (int) ((float) x * s), (int) ((float) y - 14.0f * s), knobSize,
                 knobSize, knobPitch * frame, 0, 46, 46);
}
