/*
 * Draws one channel's strip from a small array of byte values. setControllerValue narrows and
 * stores a value, then invalidates the rectangle slotArea gives for its slot; paint later reads
 * the values back through controllerValue and turns them into positions and LED frames with the
 * static helpers. setScale changes the factor that drawing uses, so it repaints the whole
 * component.
 */
#include "pages/ChannelCntrClass.h"

#include "widgets/SkinImages.h"

ChannelCntrClass::ChannelCntrClass (int channelIndex) : channel (channelIndex)
{
    setOpaque (true);
    face.setSource (skinImage ("strip_face.png"));
    capImage = skinImage ("strip_bar_cap.png");
    ledImage = skinImage ("strip_led_sheet.png");
    markerImage = skinImage ("strip_marker.png");
    // Zero would draw the pitch-bend marker at the bottom of its travel, so this slot starts at
    // the centre.
    values[pitchBendSlot] = 64;
}

int ChannelCntrClass::controllerValue (int index) const noexcept
{
    // Bytes read back signed: a stored 200 comes out as -56, while 0..127 is unchanged. A bad
    // index yields 0.
    return juce::isPositiveAndBelow (index, numSlots) ? (int) (juce::int8) values[index] : 0;
}

void ChannelCntrClass::setControllerValue (int index, int value)
{
    if (! juce::isPositiveAndBelow (index, numSlots))
        return;
    const auto before = values[index];
    values[index] = (juce::uint8) value;
    // Compared after narrowing, so 261 over a stored 5 counts as no change and repaints nothing.
    if (before == values[index])
        return;
    if (auto area = slotArea (index, scale).getIntersection (getLocalBounds()); ! area.isEmpty())
        repaint (area);
}

void ChannelCntrClass::setScale (float newScale)
{
    scale = newScale;
    drawWidth = (int) (460 * scale);
    drawHeight = (int) (160 * scale);
    repaint();
}

void ChannelCntrClass::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

int ChannelCntrClass::ledFrameFor (int v) noexcept
{
    if (v <= 1)
        return 0;
    if (v >= 127)
        return 10;
    // Frames 1..9 start at 2, 15, 29, 43, ... 113: fourteen values each after the first.
    return juce::jlimit (1, 9, (v + 13) / 14);
}

int ChannelCntrClass::markerY (int v, float s) noexcept
{
    // y grows downwards: at scale 1, value 0 gives 121 and 64 gives 121 - 30.2, cut to 90.
    return (int) (121 * s - v * (60 * s / 127));
}

int ChannelCntrClass::capY (int v, float s) noexcept
{
    return (int) (v * (68 * s / -127) + 102 * s);
}

juce::Rectangle<int> ChannelCntrClass::slotArea (int index, float s) noexcept
{
    if (juce::isPositiveAndBelow (index, 9))
        return { barX (index), (int) (34 * s), (int) (13 * s + 4), (int) (104 * s) };
    if (index == pitchBendSlot || index == modulationSlot)
    {
        const int x = (int) ((index == pitchBendSlot ? 31 : 60) * s);
        const int top = (int) (61 * s);
        // Both terms are truncated separately because paint truncates the marker's top and height
        // the same way; at scale 1 this is 121 + 17 = 138.
        const int bottom = (int) (121 * s) + (int) (17 * s);
        return { x, top, (int) (15 * s), bottom - top };
    }
    return {};
}

void ChannelCntrClass::paint (juce::Graphics& g)
{
    const float s = scale;
    if (face.isValid())
        face.draw (g, { 0, 0, drawWidth, drawHeight });
    else
        g.fillAll (juce::Colour (0xff202020));

    g.setFont (juce::Font ("Arial", 24 * s, juce::Font::plain));
    g.setColour (juce::Colour (0xffaaaaaa));
    g.drawText (juce::String (channel + 1), (int) (12 * s), (int) (20 * s), 20, (int) (16 * s),
                juce::Justification::left, false);

    for (int k = 0; k < 9; ++k)
        drawBar (g, k);

    for (int slot : { pitchBendSlot, modulationSlot })
    {
        const int x = (int) ((slot == pitchBendSlot ? 31 : 60) * s);
        const int y = markerY (controllerValue (slot), s);
        if (markerImage.isValid())
            g.drawImage (markerImage, x, y, (int) (13 * s), (int) (17 * s), 0, 0, markerImage.getWidth(),
                         markerImage.getHeight());
    }
}

void ChannelCntrClass::drawBar (juce::Graphics& g, int k)
{
    const int v = controllerValue (k);
    const int x = barX (k);
    if (capImage.isValid())
        g.drawImage (capImage, x, capY (v, scale), 6, 15, 0, 0, 6, 15);
    // Frames lie side by side, 3 pixels wide: value 113 picks frame 9, copied from x = 27.
    if (ledImage.isValid())
        g.drawImage (ledImage, x + 7, 18, 3, 42, 3 * ledFrameFor (v), 0, 3, 42);
}
