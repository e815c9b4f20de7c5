/*
 * Draws a small keyboard with the keys outside lowKey..highKey dimmed, and turns a sideways drag
 * into a shift of that range. A press records the starting point, each drag step recomputes the
 * range from it, and listeners get a change message to read the new keys. Painting and key
 * positions share one scale.
 */
#include "widgets/ZoneKeyClass.h"

#include "widgets/ShellSkinImage.h"

namespace
{
// Left edges of the twelve keys of an octave, from C, on the 35-pixel octave.
constexpr int semitoneX[12] = { 0, 4, 5, 9, 10, 15, 19, 20, 24, 25, 29, 30 };
} // namespace

ZoneKeyClass::ZoneKeyClass() : keyboardImage (skinImage ("zone_key_keyboard.png"))
{
    // An opaque component must cover its whole area, which the fillAll in paint does.
    setOpaque (true);
}

int ZoneKeyClass::keyX (int key) const
{
    // 128 is allowed, one past the last MIDI key, because paint asks for the edge after highKey.
    // At scale 1, key 61 gives 35 * 5 + 4 = 179.
    key = juce::jlimit (0, 128, key);
    return (int) ((float) (35 * (key / 12) + semitoneX[key % 12]) * scale);
}

void ZoneKeyClass::mouseDown (const juce::MouseEvent& e)
{
    if (rangeMode == 3)
        return;
    if (clickOnly)
    {
        sendChangeMessage();
        return;
    }
    pressX = e.x;
    pressHighKey = highKey;
    dragging = true;
}

void ZoneKeyClass::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const float pixelsPerKey = (float) (341.0 / (double) maxKey);
    // Measured from the press, so rounding never accumulates. With maxKey 127 a key takes about
    // 2.69 pixels: 27 pixels rightwards give -10, raising the range ten keys.
    const int moved = (int) ((float) (pressX - e.x) / pixelsPerKey);
    int high = pressHighKey - moved;
    if (high == highKey)
        return;
    // The range moves as a whole and keeps its width inside 0..maxKey.
    const int width = highKey - lowKey;
    high = juce::jmin (maxKey, juce::jmax (width, high));
    highKey = high;
    lowKey = high - width;
    repaint();
    sendChangeMessage();
}

void ZoneKeyClass::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;
    if (e.x >= 0 && e.x <= getWidth() && e.y >= 0 && e.y <= getHeight())
        sendChangeMessage();
}

void ZoneKeyClass::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff232528));
    const int w = (int) (341.0f * scale), h = (int) (14.0f * scale);
    if (keyboardImage.isValid())
        g.drawImage (keyboardImage, 0, 0, w, h, 0, 0, 341, 14);
    else
    {
        g.setColour (juce::Colour (0xffe8e8e8));
        g.fillRect (0, 0, w, h);
        // No picture: white keys 5 pixels wide, black keys over their boundaries.
        g.setColour (juce::Colour (0xff202020));
        for (int x = 5; x < w; x += 5)
            g.fillRect ((int) ((float) x * scale), 0, 1, h);
        for (int key = 0; key <= maxKey; ++key)
            if (const int s = key % 12; s == 1 || s == 3 || s == 6 || s == 8 || s == 10)
                g.fillRect (keyX (key), 0, juce::jmax (2, (int) (3.0f * scale)), h * 6 / 10);
    }
    const int x0 = keyX (lowKey), x1 = keyX (highKey + 1);
    g.setColour (juce::Colour (0x66000000));
    g.fillRect (0, 0, x0, 14);
    g.fillRect (x1, 0, getWidth(), 14);
}
