/*
 * Turns a pointer x on the strip into a start note, a multiple of 12 from 0 to 72, then repaints
 * and broadcasts; painting derives the shading and the frame from that same note.
 */
#include "editor/OctaveKeyClass.h"

#include "widgets/SkinImages.h"

OctaveKeyClass::OctaveKeyClass (int firstNote)
{
    startNote = juce::jlimit (0, 72, firstNote / 12 * 12);
    octave = startNote / 12;
    stripImage = skinImage ("octave_strip.png");
    setOpaque (true);
    setSize (269, 18);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

void OctaveKeyClass::pickAt (float x)
{
    if (x < 0.0f || x > (float) getWidth())
        return;
    // The strip draws 25 pixels per octave after a 25-pixel margin; 3.573 pixels per white key.
    const float f = (x / scale - 25.0f * scale) / 3.573f;
    // At scale 1, x = 110 gives f of about 23.8 and o = 3, so the window starts at note 36. The
    // cast truncates towards zero, so the left margin gives octave 0 as well.
    const int o = (int) (f / 7.0f);
    startNote = juce::jlimit (0, 72, 12 * o);
    repaint();
    octave = startNote / 12;
    sendChangeMessage();
}

void OctaveKeyClass::mouseDown (const juce::MouseEvent& e)
{
    pickAt (e.position.x);
}

void OctaveKeyClass::mouseDrag (const juce::MouseEvent& e)
{
    pickAt (e.position.x);
}

void OctaveKeyClass::paint (juce::Graphics& g)
{
    const float s = scale;
    const int k = startNote / 12;
    g.setColour (juce::Colours::black);
    g.drawImage (stripImage, 0, 0, (int) (269 * s), (int) (18 * s), 0, 0, 269, 18);

    g.setColour (juce::Colour (0x66000000));
    // For k = 3 at scale 1 the window spans x = 75 to 204.
    const int right = juce::jmax (0, (int) ((25 * (k + 5) + 4) * s));
    g.fillRect (right, 0, juce::roundToInt (270 * s), (int) (18 * s));
    g.fillRect (0, 0, (int) (25 * k * s), (int) (18 * s));

    // The five octaves the keys play, framed so that the window reads at a glance.
    g.setColour (juce::Colour (windowFrameColour));
    const int left = (int) (25 * k * s);
    g.drawRect (left, 0, juce::jmax (2, right - left), juce::jmax (2, (int) (18 * s)), 1);
}
