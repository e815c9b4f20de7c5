// A picture drawn through a scaling transform: resampled once per device size, then copied
// to the right device pixels.

#include "pages/PrescaledPicture.h"

#include <gtest/gtest.h>

namespace
{
/** 100 x 50: the left half red, the right half blue. */
juce::Image halves()
{
    // The image starts cleared, and the two rectangles cover it completely, so the only edge is
    // the colour change at x = 50.
    juce::Image image (juce::Image::ARGB, 100, 50, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, 50, 50);
    g.setColour (juce::Colours::blue);
    g.fillRect (50, 0, 50, 50);
    return image;
}
} // namespace

TEST (PrescaledPicture, TheDevicePixelsAreResampledOncePerSize)
{
    // One picture serves all the cases, so a copy kept for one device size must not be handed out
    // for the next.
    PrescaledPicture picture (halves());
    const struct
    {
        const char* what;
        juce::Rectangle<int> area;
        float scale;
        int width, height;
        bool source;
    } cases[] = {
        { "native size", { 0, 0, 100, 50 }, 1.0f, 100, 50, true },
        { "twice as large, drawn at half scale", { 5, 5, 200, 100 }, 0.5f, 100, 50, true },
        { "drawn smaller", { 0, 0, 100, 50 }, 0.79f, 79, 40, false },
        { "stretched at scale 1", { 0, 0, 50, 25 }, 1.0f, 50, 25, false },
    };
    for (auto c : cases)
    {
        // The device size is the area times the scale, rounded: 100 x 50 at 0.79 is 79 x 39.5 and
        // becomes 79 x 40. When the result equals the source's size, as with 200 x 100 at 0.5, the
        // source itself is returned and nothing is resampled.
        const auto first = picture.deviceImage (c.area, c.scale);
        EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (c.width, c.height)) << c.what;
        EXPECT_EQ (first == picture.getSource(), c.source) << c.what;
        EXPECT_TRUE (picture.deviceImage (c.area, c.scale) == first) << c.what << ": the same pixels, not a new copy";
    }
}

TEST (PrescaledPicture, DrawnSmallerItLandsOnTheScaledArea)
{
    PrescaledPicture picture (halves());
    for (float scale : { 0.5f, 0.79f, 1.0f })
    {
        // The target starts fully transparent, so an alpha of 0 later means that nothing was drawn
        // there.
        juce::Image target (juce::Image::ARGB, 200, 200, true);
        {
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale (scale));
            picture.draw (g, { 40, 60, 100, 50 });
        }
        // Takes unscaled coordinates and reads the device pixel they land on: at 0.79 the point
        // (60, 85) is pixel (47, 67). Unscaled, the picture covers x 40 to 140 and y 60 to 110,
        // with the colours meeting at 90.
        const auto at = [&] (float x, float y)
        { return target.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale)); };
        EXPECT_EQ (at (60, 85), juce::Colours::red) << scale;
        EXPECT_EQ (at (120, 85), juce::Colours::blue) << scale;
        EXPECT_EQ (at (30, 85).getAlpha(), 0) << scale << ": nothing left of the area";
        EXPECT_EQ (at (150, 85).getAlpha(), 0) << scale << ": nothing right of the area";
        EXPECT_EQ (at (60, 115).getAlpha(), 0) << scale << ": nothing below the area";
    }
}
