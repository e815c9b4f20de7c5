#pragma once

// The plug-in's skin artwork, drawn by our own code: brushed-metal panels, bezels, knob and
// wheel film strips, LCD pictures, value boxes, keys and the rest. One table lists every
// image the editor embeds, with its exact pixel size and, for film strips and picture
// sheets, where each frame sits. The widgets cut frames by those numbers, so a picture of
// the wrong size does not fail loudly: it silently draws the wrong pieces.
//
// Shared by the build-time tool (make_skin_images.cpp), which writes the PNG files into
// resources/images, and the tests, which check that the committed files are the ones this
// code draws. No system font is used: every mark is a path, so every machine draws the
// same pixels.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace SkinArt
{
struct ImageSpec
{
    const char* fileName;
    int width, height;
    /** Frames of a film strip or picture sheet: columns x rows of cellWidth x cellHeight,
        cell (c, r) at (originX + pitchX * c, pitchY * r). A single picture is 1 x 1. */
    int columns = 1, rows = 1;
    int pitchX = 0, pitchY = 0;
    int originX = 0;
    int cellWidth = 0, cellHeight = 0;
};

/** Every image of the skin, each listed once. */
const std::vector<ImageSpec>& inventory();

/** The entry for a file name, or nullptr. */
const ImageSpec* find (const char* fileName);

/** Draws one image of the inventory at its exact size (ARGB). */
juce::Image draw (const ImageSpec& spec);
} // namespace SkinArt
