/*
 * Draws a picture at the exact pixel size of its target and keeps one resampled copy for repeat
 * paints. draw asks the graphics context for its scale, gets the pixels from deviceImage and
 * undoes the scale, so that one unit equals one device pixel. Image size and position both come
 * from deviceArea and therefore round alike.
 */
#include "pages/PrescaledPicture.h"

namespace
{
juce::Rectangle<int> deviceArea (juce::Rectangle<int> area, float s)
{
    // 460 x 160 at scale 1.5 gives 690 x 240; the minimum of 1 keeps tiny areas from asking for an
    // empty image.
    return { juce::roundToInt ((float) area.getX() * s), juce::roundToInt ((float) area.getY() * s),
             juce::jmax (1, juce::roundToInt ((float) area.getWidth() * s)),
             juce::jmax (1, juce::roundToInt ((float) area.getHeight() * s)) };
}
} // namespace

void PrescaledPicture::setSource (juce::Image picture)
{
    source = std::move (picture);
    // deviceImage checks the cached copy by size alone, so one left from the old picture would be
    // drawn for the new one.
    resampled = {};
}

const juce::Image& PrescaledPicture::deviceImage (juce::Rectangle<int> area, float s)
{
    const auto device = deviceArea (area, s);
    if (! source.isValid() || source.getBounds() == device.withZeroOrigin())
        return source;
    if (! resampled.isValid() || resampled.getBounds() != device.withZeroOrigin())
        resampled = source.rescaled (device.getWidth(), device.getHeight(), juce::Graphics::highResamplingQuality);
    return resampled;
}

void PrescaledPicture::draw (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (! source.isValid() || area.isEmpty())
        return;
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The scale is divided by below, so zero must not get that far.
    if (s <= 0.0f)
        return;
    if (std::abs (s - 1.0f) < 0.001f && source.getBounds() == area.withZeroOrigin())
    {
        g.drawImageAt (source, area.getX(), area.getY());
        return;
    }
    const auto& picture = deviceImage (area, s);
    const auto device = deviceArea (area, s);
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / s));
    // The picture already has the device size: the lowest quality lets the renderer copy it
    // to the nearest whole pixel rather than filter it again.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageAt (picture, device.getX(), device.getY());
}
