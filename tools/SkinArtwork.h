/*
 * Paints skin pictures by file name: a table maps a name to a small function that draws into an
 * image already cleared and sized by the caller. Shared building blocks come first, from noise,
 * gradients and boxes to knob, wheel and drawbar shapes; the table near the end binds them to
 * names, colours and frame positions. A call to paint looks the name up and runs the function
 * found, or returns false with the image untouched. Noise is seeded from the file name and only
 * the table is kept between calls, so pictures can be drawn in any order with the same result.
 */
#pragma once

// The drawing of each skin picture: brushed metal, bevelled borders, knobs, wheels, LCD
// pictures, value boxes, keys and the rest, all from gradients, paths and seeded noise (no
// fonts, no files), so that every run draws the same pixels. Included by SkinArt.cpp only.

#include "SkinArt.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace SkinArt::Artwork
{
using juce::Colour;
using juce::Graphics;
using juce::Image;

// Hashes the name with 32-bit FNV-1a, so a picture's noise depends on its name alone and renaming
// a file changes its pixels. The multiplication wraps around, which is defined for unsigned types.
// The cast to juce::uint8 gives the same hash whether char is signed or not.
inline juce::int64 seedOf (const char* name)
{
    juce::uint32 h = 2166136261u;
    for (auto* p = name; *p != 0; ++p)
        h = (h ^ (juce::uint8) *p) * 16777619u;
    return (juce::int64) h;
}

// The number is read as alpha, red, green, blue from the top byte down: 0x40ffffff is white at 64
// / 255, about a quarter opaque. A colour written without its alpha byte would be fully
// transparent.
inline Colour argb (juce::uint32 c)
{
    return Colour (c);
}

/** Brushed metal: every line along the brushing gets its own shade, and a slowly wandering
    grain runs along it. */
inline void brushed (Image& image, juce::Rectangle<int> area, Colour base, float lineStrength, float grainStrength,
                     juce::int64 seed, bool horizontal = true)
{
    // One number is drawn per line and then one per pixel along it. The picture depends on that
    // order: an extra or missing draw changes each pixel after it, and the drawn picture no longer
    // matches the committed file.
    juce::Random rnd (seed);
    const Image::BitmapData d (image, Image::BitmapData::readWrite);
    const int lines = horizontal ? area.getHeight() : area.getWidth();
    const int length = horizontal ? area.getWidth() : area.getHeight();
    float previous = 0.0f;
    for (int l = 0; l < lines; ++l)
    {
        // Neighbouring lines are related, as real brushing leaves them.
        const float lineShade = previous * 0.55f + (rnd.nextFloat() * 2.0f - 1.0f) * 0.45f;
        // The weights 0.55 and 0.45 add up to 1, so the shade stays within -1 to 1 however many
        // lines follow. Two random values of 1 in a row give 0.45, then 0.55 * 0.45 + 0.45 =
        // 0.6975.
        previous = lineShade;
        float grain = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            // The same kind of running average, but much slower: a pixel keeps 92 percent of its
            // neighbour's grain. It restarts at 0 on each line. Averaging this strongly leaves
            // small values, which the factor 3 in the next line raises again.
            grain = grain * 0.92f + (rnd.nextFloat() * 2.0f - 1.0f) * 0.08f;
            const float k = 1.0f + lineStrength * lineShade + grainStrength * grain * 3.0f;
            const int x = area.getX() + (horizontal ? i : l), y = area.getY() + (horizontal ? l : i);
            // Pixels are written without clipping, so area must lie inside the image. With
            // strengths 0.035 and 0.02 the factor k stays between 0.905 and 1.095; the lower limit
            // of 0 matters for strengths large enough to push it negative.
            d.setPixelColour (x, y, base.withMultipliedBrightness (juce::jmax (0.0f, k)));
        }
    }
}

// The colours run over the height of r, not of the whole image. The gradient stays set as the fill
// of g afterwards, so callers set a new colour before they draw lines.
inline void verticalGradient (Graphics& g, juce::Rectangle<float> r, Colour top, Colour bottom, float corner = 0.0f)
{
    g.setGradientFill (juce::ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    if (corner > 0.0f)
        g.fillRoundedRectangle (r, corner);
    else
        g.fillRect (r);
}

/** A dark inset box: gradient fill, dark outline and a faint light line along the bottom. */
inline void insetBox (Graphics& g, juce::Rectangle<float> r, Colour top, Colour bottom, float corner)
{
    verticalGradient (g, r, top, bottom, corner);
    g.setColour (argb (0xff07080a));
    // Moving the rectangle in by half a pixel centres the 1-pixel stroke on the outermost pixels.
    // On the edge itself the stroke would be half cut off by the image and look blurred.
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
    g.setColour (argb (0x18ffffff));
    // This is the last pixel row of the box, row 21 for a box 22 high, so the faint light falls on
    // top of the dark outline and has to be drawn after it. The line stops short by the corner
    // radius at both ends to stay out of the rounded corners.
    g.drawHorizontalLine ((int) r.getBottom() - 1, r.getX() + corner, r.getRight() - corner);
}

/** A raised plate: gradient fill, a light top line, dark outline. */
inline void raisedPlate (Graphics& g, juce::Rectangle<float> r, Colour top, Colour bottom, float corner)
{
    verticalGradient (g, r, top, bottom, corner);
    g.setColour (argb (0x40ffffff));
    // The light line takes the second pixel row because the outline, drawn last, covers the first.
    // Together they read as an edge lit from above, where insetBox puts its light at the bottom.
    g.drawHorizontalLine ((int) r.getY() + 1, r.getX() + corner, r.getRight() - corner);
    g.setColour (argb (0xff0b0c0e));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
}

// Angle 0 points up and grows clockwise: a quarter turn gives centre.x + radius at the same
// height. The y term is subtracted because y grows downwards. JUCE measures arcs the same way, so
// one angle serves both this and addCentredArc.
inline juce::Point<float> onCircle (juce::Point<float> centre, float radius, float radiansFromUp)
{
    return { centre.x + radius * std::sin (radiansFromUp), centre.y - radius * std::cos (radiansFromUp) };
}

// -- the brushed panel and its frame ---------------------------------------------------------------

// From the outer edge inwards: the light sides (top, left) and the dark ones (bottom, right).
constexpr juce::uint32 lightSide[7] = { 0xff26282c, 0xffe4e6ea, 0xffcfd2d6, 0xffbcbfc4,
                                        0xffaeb1b6, 0xffa1a4a9, 0xff7b7e83 };
// Both rings need exactly seven entries, since panelEdge and panelCorner limit their index to 0 to
// 6.
constexpr juce::uint32 darkSide[7] = { 0xff17191c, 0xff45484d, 0xff585b60, 0xff676a6f,
                                       0xff73767b, 0xff7f8287, 0xff5d6065 };

// Colours each pixel by its distance across the edge alone, so the picture is the same all along
// its length and can be repeated or stretched that way. The straight pieces use the same ring
// index as panelCorner, which makes them meet the corners without a step.
inline void panelEdge (Image& image, bool light, bool horizontal, bool outerAtStart)
{
    const auto& ring = light ? lightSide : darkSide;
    const Image::BitmapData d (image, Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const int across = horizontal ? y : x;
            // The bottom and right edges have their outer side at the end, so the index is counted
            // backwards: row 6 of the bottom edge takes ring colour 0. The 6 assumes an edge 7
            // pixels thick.
            const int fromOuter = outerAtStart ? across : 6 - across;
            d.setPixelColour (x, y, argb (ring[juce::jlimit (0, 6, fromOuter)]));
        }
}

/** A rounded 7 x 7 corner: ring colours by the distance from the inner corner point, the
    two sides split along the diagonal. */
inline void panelCorner (Image& image, bool right, bool bottom)
{
    const Image::BitmapData d (image, Image::BitmapData::writeOnly);
    // The centre is the corner of the picture that points into the panel: (7, 7) for the top left
    // piece, (0, 0) for the bottom right one. Adding 0.5 below measures from pixel centres, which
    // keeps the four corners mirror images.
    const float cx = right ? 0.0f : 7.0f, cy = bottom ? 0.0f : 7.0f;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
        {
            const float dx = (float) x + 0.5f - cx, dy = (float) y + 0.5f - cy;
            const float dist = std::sqrt (dx * dx + dy * dy);
            // Pixels beyond the rounded outline stay clear. In the top left piece, pixel (0, 0) is
            // about 9.19 from the centre and is cleared, while pixel (6, 0) is about 6.52 away and
            // gets ring colour 0, as row 0 of the top edge does.
            if (dist > 7.2f)
            {
                d.setPixelColour (x, y, Colour (0x00000000));
                continue;
            }
            // Which side the pixel belongs to: the one it is nearer to across.
            const bool horizontalSide = std::abs (dy) >= std::abs (dx);
            // Top and left are light, bottom and right dark. In the top right piece a pixel nearer
            // the top is light and one nearer the right side is dark; pixels exactly on the
            // diagonal count as top or bottom.
            const bool light = horizontalSide ? ! bottom : ! right;
            const int fromOuter = juce::jlimit (0, 6, (int) (7.0f - dist));
            auto c = argb ((light ? lightSide : darkSide)[fromOuter]);
            // Smooths the outer rim by hand, since direct pixel writes have no anti-aliasing.
            // Alpha falls from 1 at distance 6.6 to 0 at 7.2, so a pixel at 6.9 is half
            // transparent.
            if (dist > 6.6f)
                c = c.withMultipliedAlpha ((7.2f - dist) / 0.6f);
            d.setPixelColour (x, y, c);
        }
}

/** The raised bezel ring: radius from the inner corner point 6 (inside) to 10 (outside). */
inline Colour bezelColour (float t, bool light)
{
    // t: 0 at the inner edge, 1 at the outer edge. A rounded profile: bright in the middle.
    const float profile = std::sin (juce::jlimit (0.0f, 1.0f, t) * juce::MathConstants<float>::pi);
    // The profile is 0 at both edges, which gives base, and 1 at t = 0.5, which gives peak.
    // Because t is limited first, the soft pixels just outside the ring take the base colour.
    const auto base = light ? argb (0xffa7abb1) : argb (0xff3c3f44);
    const auto peak = light ? argb (0xffeef0f3) : argb (0xff6b6f75);
    return base.interpolatedWith (peak, profile);
}

// One routine draws all eight pieces of the ring. A straight piece measures its distance along one
// axis, a corner from the point centre, and both turn it into the same colour ramp, so
// neighbouring pieces fit. For straight pieces only one coordinate of centre is used, and it may
// lie outside the image.
inline void bezelPiece (Image& image, juce::Point<float> centre, bool straightHorizontal, bool straightVertical,
                        int lightWhen)
{
    // lightWhen: 0 all light, 1 all dark, 2 light above the diagonal (top-right), 3 light left
    // of the diagonal (bottom-left).
    const Image::BitmapData d (image, Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            float dist;
            const float px = (float) x + 0.5f, py = (float) y + 0.5f;
            if (straightHorizontal)
                dist = std::abs (py - centre.y);
            else if (straightVertical)
                dist = std::abs (px - centre.x);
            else
                dist = std::hypot (px - centre.x, py - centre.y);
            // Maps distance 6 to 0 and distance 10 to 1. The four rows or columns of a straight
            // piece fall at distances 6.5, 7.5, 8.5 and 9.5, so t is 0.125, 0.375, 0.625 and 0.875
            // and they never reach the soft rim.
            const float t = (dist - 6.0f) / 4.0f;
            if (t < -0.1f || t > 1.1f)
            {
                d.setPixelColour (x, y, Colour (0x00000000));
                continue;
            }
            bool light = lightWhen == 0;
            // Modes 2 and 3 both come down to dx + dy < 0, written from the side each corner cares
            // about. In the top right corner, pixel (2, 1) has dx 2.5 and dy -8.5 and is light;
            // pixel (8, 7) has 8.5 and -2.5 and is dark. Mode 1 matches no branch and stays dark.
            if (lightWhen == 2)
                light = (py - centre.y) < -(px - centre.x);
            else if (lightWhen == 3)
                light = (px - centre.x) < -(py - centre.y);
            auto c = bezelColour (t, light);
            // Pixels up to 0.4 outside either rim are drawn at half strength as a simple
            // smoothing. The cut-off above lets them through for this reason.
            if (t < 0.0f || t > 1.0f)
                c = c.withMultipliedAlpha (0.5f);
            d.setPixelColour (x, y, c);
        }
}

// -- knobs, wheels and faders -----------------------------------------------------------------------

/** One small knob position: 55 frames from 7 o'clock to 5 o'clock. */
inline void knobFrame (Graphics& g, float x0, int frame, bool lit)
{
    const juce::Point<float> c (x0 + 23.0f, 23.0f);
    const float pi = juce::MathConstants<float>::pi;
    const float start = -0.75f * pi, sweep = 1.5f * pi;
    // The divisor is the last frame index, so frame 0 lies at -135 degrees, frame 27 straight up
    // and frame 54 at +135 degrees, in steps of 5. It has to change with the frame count in the
    // inventory. The lit arc and the pointer share this angle.
    const float angle = start + sweep * (float) frame / 54.0f;

    // Collar and body.
    g.setColour (argb (0xff0c1118));
    g.fillEllipse (c.x - 21.0f, c.y - 21.0f, 42.0f, 42.0f);
    if (lit)
    {
        juce::Path arc;
        // The arc is 2.5 wide around radius 19.5, so it covers radii 18.25 to 20.75. That fits
        // between the body at 16.5 and the collar's edge at 21, which is why it can be drawn
        // before the body without being covered.
        arc.addCentredArc (c.x, c.y, 19.5f, 19.5f, 0.0f, start, angle, true);
        g.setColour (argb (0xff38c8ff));
        g.strokePath (arc, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    juce::ColourGradient body (argb (lit ? 0xff5d9ef0 : 0xff4a80c8), c.x - 8.0f, c.y - 12.0f,
                               argb (lit ? 0xff133a78 : 0xff0e2650), c.x + 10.0f, c.y + 14.0f, false);
    g.setGradientFill (body);
    // The body hides the middle of the collar and leaves a dark ring 4.5 wide around it. The
    // highlight line, the shine and the pointer, which ends at radius 15, all have to come after
    // it.
    g.fillEllipse (c.x - 16.5f, c.y - 16.5f, 33.0f, 33.0f);
    g.setColour (argb (0x50ffffff));
    g.drawEllipse (c.x - 16.0f, c.y - 16.0f, 32.0f, 32.0f, 1.0f);
    // A soft shine on the upper left.
    g.setGradientFill (juce::ColourGradient (argb (0x48ffffff), c.x - 6.0f, c.y - 10.0f, argb (0x00ffffff), c.x + 2.0f,
                                             c.y + 4.0f, true));
    g.fillEllipse (c.x - 14.0f, c.y - 15.0f, 22.0f, 18.0f);
    // The pointer.
    const auto inner = onCircle (c, 5.0f, angle), outer = onCircle (c, 15.0f, angle);
    g.setColour (lit ? argb (0xffffffff) : argb (0xffe8eef6));
    g.drawLine ({ inner, outer }, 2.6f);
}

/** One jog wheel position: a black wheel with a knurled rim and a finger dimple turned
    10 degrees a frame, clockwise from straight down. */
inline void jogFrame (Graphics& g, float x0, int frame)
{
    const juce::Point<float> c (x0 + 50.0f, 50.0f);
    const float pi = juce::MathConstants<float>::pi;
    // Frame 9 is a quarter turn and frame 36 would be frame 0 again, so the 36 pictures close the
    // circle without a doubled position.
    const float turn = (float) frame * 10.0f * pi / 180.0f;

    g.setGradientFill (
        juce::ColourGradient (argb (0xff3a3b3e), c.x, c.y - 48.0f, argb (0xff060607), c.x, c.y + 48.0f, false));
    g.fillEllipse (c.x - 48.0f, c.y - 48.0f, 96.0f, 96.0f);
    // Knurled rim, turning with the wheel.
    for (int i = 0; i < 72; ++i)
    {
        // The marks stand 5 degrees apart and alternate light and dark, so the pattern repeats
        // every 10 degrees, which is one frame's turn. They reach from radius 42.5 to 47 and so
        // stay between the face at 40 and the wheel's edge at 48.
        const float a = turn + (float) i * 2.0f * pi / 72.0f;
        g.setColour (argb (i % 2 == 0 ? 0x50ffffffu : 0x60000000u));
        g.drawLine ({ onCircle (c, 42.5f, a), onCircle (c, 47.0f, a) }, 1.6f);
    }
    // The face.
    g.setGradientFill (juce::ColourGradient (argb (0xff2c2d30), c.x - 20.0f, c.y - 30.0f, argb (0xff0b0b0c),
                                             c.x + 20.0f, c.y + 30.0f, false));
    g.fillEllipse (c.x - 40.0f, c.y - 40.0f, 80.0f, 80.0f);
    g.setColour (argb (0x30ffffff));
    g.drawEllipse (c.x - 40.0f, c.y - 40.0f, 80.0f, 80.0f, 1.0f);
    g.setColour (argb (0x14ffffff));
    g.drawEllipse (c.x - 30.0f, c.y - 30.0f, 60.0f, 60.0f, 1.0f);
    // The dimple: straight down is pi from up; clockwise on the screen from down goes left.
    const auto dimple = onCircle (c, 27.0f, pi + turn);
    // The gradient is dark at the upper left and lighter at the lower right, the reverse of a
    // raised knob, so the dimple looks hollow. With radius 8 at distance 27 it reaches 35 and
    // stays inside the face. At frame 9 it lies straight to the left of the centre.
    g.setGradientFill (juce::ColourGradient (argb (0xff000000), dimple.x - 3.0f, dimple.y - 3.0f, argb (0xff3c3d40),
                                             dimple.x + 5.0f, dimple.y + 5.0f, true));
    g.fillEllipse (dimple.x - 8.0f, dimple.y - 8.0f, 16.0f, 16.0f);
    g.setColour (argb (0x40ffffff));
    g.drawEllipse (dimple.x - 8.0f, dimple.y - 8.0f, 16.0f, 16.0f, 0.8f);
}

/** One pitch or modulation wheel position seen from the front: a rubber cylinder whose ribs
    and white mark move up as the frame rises. */
inline void wheelFrame (Graphics& g, float x0, int frame, int height)
{
    // The width 65 is the frame width of the film strip in the inventory, while the height comes
    // from the picture. The two must agree, since the widget cuts its frames by the inventory's
    // numbers.
    const juce::Rectangle<float> r (x0, 0.0f, 65.0f, (float) height);
    juce::ColourGradient cylinder (argb (0xff050505), r.getX(), r.getY(), argb (0xff050505), r.getX(), r.getBottom(),
                                   false);
    cylinder.addColour (0.5, argb (0xff3a3b3e));
    g.setGradientFill (cylinder);
    g.fillRoundedRectangle (r.reduced (2.0f, 0.0f), 6.0f);
    // Ribs are 9 pixels apart and a frame shifts them by 3, so the rib pattern repeats every third
    // frame. The white mark is what tells such frames apart.
    const float shift = (float) frame * 3.0f;
    for (float y = std::fmod (shift, 9.0f); y < (float) height; y += 9.0f)
    {
        // Ribs crowd towards the top and bottom, as on a cylinder.
        const float t = (y / (float) height) * 2.0f - 1.0f;
        // Turns an even position on the surface into its height as seen from the front. With a
        // height of 260, y = 130 gives t = 0 and stays at 130, while y = 195 gives t = 0.5 and
        // lands near 222. The rib's strength also falls to a fifth towards the ends.
        const float shown = (float) height * 0.5f * (1.0f + std::sin (t * juce::MathConstants<float>::halfPi));
        g.setColour (argb (0x28ffffff).withMultipliedAlpha (1.0f - std::abs (t) * 0.8f));
        g.drawHorizontalLine ((int) shown, r.getX() + 4.0f, r.getRight() - 4.0f);
    }
    // Frame 0 puts the mark at 88 percent of the height, frame 17 in the middle and frame 34 at 12
    // percent; for a height of 260 that is 228.8, 130 and 31.2. The divisor 34 is the last frame
    // index. The margins keep the mark clear of the rounded ends.
    const float markT = 1.0f - (float) frame / 34.0f; // 0 at the top
    const float markY = (float) height * (0.12f + 0.76f * markT);
    g.setColour (argb (0xffe8e8e8));
    g.fillRect (r.getX() + 6.0f, markY - 2.0f, 53.0f, 4.0f);
    g.setColour (argb (0x30ffffff));
    g.drawRoundedRectangle (r.reduced (2.5f, 0.5f), 6.0f, 1.0f);
}

inline void drawbar (Graphics& g, int width, int height, Colour handle, Colour handleDark)
{
    const float w = (float) width, h = (float) height;
    // The shaft with its engraved marks.
    const juce::Rectangle<float> shaft (w * 0.5f - 6.0f, 0.0f, 12.0f, h - 40.0f);
    // The gradient runs across the shaft, dark to bright to dark, which makes the flat strip look
    // like a round metal bar.
    juce::ColourGradient metal (argb (0xff8e9196), shaft.getX(), 0.0f, argb (0xff5c5f64), shaft.getRight(), 0.0f,
                                false);
    metal.addColour (0.35, argb (0xffe9ebee));
    g.setGradientFill (metal);
    g.fillRect (shaft);
    g.setColour (argb (0xff303236));
    // Marks go up from the shaft's lower end in steps of 12. In a picture 151 high the shaft ends
    // at 111, so they fall at 99, 87 and so on up to 15; a picture much shorter would push the top
    // ones off the shaft.
    for (int i = 1; i <= 8; ++i)
        g.drawHorizontalLine ((int) (shaft.getBottom() - 12.0f * (float) i), shaft.getX() + 1.0f,
                              shaft.getRight() - 1.0f);
    // The handle.
    const juce::Rectangle<float> cap (1.0f, h - 41.0f, w - 2.0f, 40.0f);
    // The handle starts one pixel above the shaft's lower end and is drawn over it, so no gap
    // shows where they meet. The light rim, the dark outline and the shade on the lowest part
    // follow on top of the handle's fill.
    g.setGradientFill (
        juce::ColourGradient (handle, cap.getX(), cap.getY(), handleDark, cap.getX(), cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 7.0f);
    g.setColour (argb (0x50ffffff));
    g.drawRoundedRectangle (cap.reduced (1.5f), 6.0f, 1.0f);
    g.setColour (argb (0xa0000000));
    g.drawRoundedRectangle (cap.reduced (0.5f), 7.0f, 1.0f);
    g.setColour (argb (0x30000000));
    g.fillRoundedRectangle (cap.withTrimmedTop (28.0f).reduced (4.0f, 2.0f), 3.0f);
}

// -- the LCD pictures -------------------------------------------------------------------------------

inline juce::Path wavePath (float x, float y, float w, float h, int kind, float phase)
{
    // Builds an open line of 97 points through two cycles, meant for stroking. Kinds 1 to 3 pick
    // saw, square and triangle, and any other value gives a sine. Phase counts in cycles, so 0.5
    // starts half a wave later.
    juce::Path p;
    const int points = 96;
    for (int i = 0; i <= points; ++i)
    {
        const float t = (float) i / (float) points;
        const float cycles = 2.0f;
        // Keeps only the fraction, the position within the current cycle from 0 up to but not
        // including 1. The phase must not be negative, because fmod keeps the sign and the shapes
        // below expect u of 0 or more.
        float u = std::fmod (t * cycles + phase, 1.0f);
        float v;
        switch (kind)
        {
        case 1:
            v = 1.0f - 2.0f * u;
            break; // saw
        case 2:
            v = u < 0.5f ? 1.0f : -1.0f;
            break; // square
        case 3:
            v = u < 0.5f ? 4.0f * u - 1.0f : 3.0f - 4.0f * u;
            break; // triangle
        default:
            v = std::sin (u * juce::MathConstants<float>::twoPi);
            break;
        }
        // Value 1 lands on y and value -1 on y + h, as y grows downwards. Points are joined by
        // straight lines, so the jumps of the saw and square become steep slopes one step wide,
        // 108 / 96 = 1.125 pixels in a tile. The stroke adds half its thickness outside the box.
        const juce::Point<float> pt (x + t * w, y + h * 0.5f - v * h * 0.5f);
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    return p;
}

inline void keys (Graphics& g, juce::Rectangle<float> r, Colour white, Colour black, int count)
{
    // White keys share the width evenly and each gives up half a pixel on both sides, which leaves
    // a 1-pixel gap where the background shows through. The count must be above 0.
    const float kw = r.getWidth() / (float) count;
    for (int i = 0; i < count; ++i)
    {
        g.setColour (white);
        g.fillRect (r.getX() + kw * (float) i + 0.5f, r.getY(), kw - 1.0f, r.getHeight());
    }
    static const bool hasBlack[7] = { true, true, false, true, true, true, false };
    // The first key is taken as a C, and the pattern repeats every seven keys. Stopping before the
    // last white key keeps a black key from hanging over the right end: ten keys get black ones
    // after 0, 1, 3, 4, 5, 7 and 8.
    for (int i = 0; i < count - 1; ++i)
        if (hasBlack[i % 7])
        {
            g.setColour (black);
            // The key runs from 0.65 to 1.35 key widths after the start of white key i, so it is
            // centred on the boundary to the next one. It is drawn after all the white keys and
            // covers both neighbours.
            g.fillRect (r.getX() + kw * ((float) i + 0.65f), r.getY(), kw * 0.7f, r.getHeight() * 0.6f);
        }
}

/** One tile of the category sheet: a glowing picture of the category on a deep blue LCD. */
inline void categoryTile (Graphics& g, int column, int row)
{
    // The tile size is repeated here as plain numbers and has to equal the cell size of the
    // sheet's inventory entry. If one changes alone, the widgets cut across two tiles.
    const float x = (float) column * 212.0f, y = (float) row * 103.0f;
    const juce::Rectangle<float> r (x, y, 212.0f, 103.0f);
    // Saves the clip region and restores it when the function returns, so the next tile starts
    // with the full sheet. Without the clip some motifs would spill over: the last glow of column
    // 6 reaches x + 216, four pixels into the tile on the right.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (r.toNearestInt());

    // The hue moves a little per column and more per row, and fmod wraps it back into the colour
    // circle. Column 20 in row 4 gives 0.55 + 0.94 + 0.44 = 1.93, which becomes 0.93.
    const float hue = std::fmod (0.55f + (float) column * 0.047f + (float) row * 0.11f, 1.0f);
    const auto glow = Colour::fromHSV (hue, 0.55f, 1.0f, 1.0f);
    g.setGradientFill (juce::ColourGradient (Colour::fromHSV (hue, 0.6f, 0.22f, 1.0f), x, y,
                                             Colour::fromHSV (hue, 0.7f, 0.07f, 1.0f), x, y + 103.0f, false));
    g.fillRect (r);
    g.setGradientFill (juce::ColourGradient (glow.withAlpha (0.28f), x + 150.0f, y + 70.0f, glow.withAlpha (0.0f),
                                             x + 40.0f, y + 20.0f, true));
    g.fillRect (r);

    // The motif sits in the lower right, clear of the name band's text.
    const juce::Rectangle<float> m (x + 96.0f, y + 54.0f, 108.0f, 44.0f);
    const auto line = glow.withAlpha (0.9f);
    const auto soft = glow.withAlpha (0.35f);
    // Shifts the waves by row, from 0 in row 0 to 0.68 cycles in row 4, so the five tiles of one
    // column differ in shape as well as in colour.
    const float phase = (float) row * 0.17f;
    // The column picks the motif, while the row varies its details in many of them. Columns 0, 11,
    // 17, 18 and 20 have no case of their own and get the scattered dots of the default branch.
    switch (column)
    {
    case 1:
    case 2:
    case 3:
        keys (g, m.withTrimmedTop (14.0f), argb (0xffe8ecf2).withAlpha (0.85f),
              Colour::fromHSV (hue, 0.6f, 0.12f, 1.0f), column == 3 ? 14 : 10);
        if (column == 2)
        {
            g.setColour (line);
            g.strokePath (wavePath (m.getX(), m.getY(), m.getWidth(), 12.0f, 0, phase), juce::PathStrokeType (2.0f));
        }
        break;
    case 4:
        for (int i = 0; i < 9; ++i)
        {
            // Lengths take five values from 12 to 36, spread by the modulo so that neighbours
            // differ. In row 0 the first four bars are 12, 24, 36 and 18 long; a higher row moves
            // the pattern along. Nine bars at a pitch of 12 fill the motif's width of 108.
            const float bh = 12.0f + (float) ((i * 7 + row * 3) % 5) * 6.0f;
            const auto handle = i < 2                                  ? argb (0xff8a4a22)
                                : i == 2 || i == 4 || i == 5 || i == 7 ? argb (0xffeeeeee)
                                                                       : argb (0xff202020);
            g.setColour (soft);
            g.fillRect (m.getX() + 12.0f * (float) i + 4.0f, m.getY(), 3.0f, bh);
            g.setColour (handle);
            g.fillRoundedRectangle (m.getX() + 12.0f * (float) i, m.getY() + bh, 11.0f, 9.0f, 2.0f);
        }
        break;
    case 5:
    case 7:
    case 8:
    case 19:
    {
        // The wide soft stroke goes first and the thin bright one over it, which gives the wave a
        // glow. The soft one runs 0.1 cycles ahead, about 5 pixels to the left, and so looks like
        // a trailing shadow.
        const int kind = column == 5 ? 1 : column == 7 ? 2 : column == 8 ? 3 : 0;
        g.setColour (soft);
        g.strokePath (wavePath (m.getX(), m.getY() + 4.0f, m.getWidth(), m.getHeight() - 8.0f, kind, phase + 0.1f),
                      juce::PathStrokeType (6.0f));
        g.setColour (line);
        g.strokePath (wavePath (m.getX(), m.getY() + 4.0f, m.getWidth(), m.getHeight() - 8.0f, kind, phase),
                      juce::PathStrokeType (2.0f));
        if (column == 19)
            g.strokePath (wavePath (m.getX(), m.getY() + 10.0f, m.getWidth(), m.getHeight() - 20.0f, 2, phase),
                          juce::PathStrokeType (1.2f));
        break;
    }
    case 6:
        for (int i = 0; i < 5; ++i)
        {
            // Five soft glows, 20 pixels apart but 52 wide, overlap into a cloud. Their heights
            // cycle through -5, 0 and +5 around the middle, and the row decides where the cycle
            // starts.
            const float cx = m.getX() + 14.0f + 20.0f * (float) i,
                        cy = m.getCentreY() + (float) ((i + row) % 3) * 5.0f - 5.0f;
            g.setGradientFill (
                juce::ColourGradient (glow.withAlpha (0.6f), cx, cy, glow.withAlpha (0.0f), cx + 26.0f, cy, true));
            g.fillEllipse (cx - 26.0f, cy - 20.0f, 52.0f, 40.0f);
        }
        break;
    case 9:
    case 13:
    case 14:
    {
        g.setColour (line);
        // Each line rises by 4 pixels from left to right. Column 9 gets four lines crossed by one
        // slanted bar, the other two columns get six lines over which a soft disc and a ring are
        // drawn.
        for (int i = 0; i < (column == 9 ? 4 : 6); ++i)
            g.drawLine (m.getX(), m.getY() + 6.0f + 6.0f * (float) i, m.getRight(), m.getY() + 2.0f + 6.0f * (float) i,
                        1.2f);
        if (column == 9)
        {
            g.setColour (argb (0xffe8d8b0));
            g.drawLine (m.getX() + 20.0f, m.getBottom(), m.getRight() - 10.0f, m.getY(), 2.5f);
        }
        else
        {
            g.setColour (soft);
            g.fillEllipse (m.getX() + 4.0f, m.getY() - 2.0f, 44.0f, 44.0f);
            g.setColour (line);
            g.drawEllipse (m.getX() + 14.0f, m.getY() + 8.0f, 24.0f, 24.0f, 2.0f);
        }
        break;
    }
    case 10:
    {
        // The outline runs along the upper side to the right and back along the lower one, so it
        // closes into a single shape to fill and stroke. It is 6 high at the left, 10 high at 60
        // pixels in, and flares to the full 44 at the right end.
        juce::Path bell;
        bell.startNewSubPath (m.getX(), m.getCentreY() - 3.0f);
        bell.lineTo (m.getX() + 60.0f, m.getCentreY() - 5.0f);
        bell.quadraticTo (m.getRight() - 12.0f, m.getCentreY() - 8.0f, m.getRight(), m.getY());
        bell.lineTo (m.getRight(), m.getBottom());
        bell.quadraticTo (m.getRight() - 12.0f, m.getCentreY() + 8.0f, m.getX() + 60.0f, m.getCentreY() + 5.0f);
        bell.lineTo (m.getX(), m.getCentreY() + 3.0f);
        bell.closeSubPath();
        g.setColour (soft);
        g.fillPath (bell);
        g.setColour (line);
        g.strokePath (bell, juce::PathStrokeType (1.6f));
        break;
    }
    case 12:
    case 15:
    case 16:
        for (int i = 0; i < 3; ++i)
        {
            // The middle ellipse sits 10 pixels higher than its neighbours. Columns 15 and 16 also
            // get two upright lines at the ends of each ellipse, which turn the discs into open
            // cylinders.
            const float cx = m.getX() + 18.0f + 36.0f * (float) i, cy = m.getCentreY() + (i == 1 ? -6.0f : 4.0f);
            g.setColour (soft);
            g.fillEllipse (cx - 16.0f, cy - 8.0f, 32.0f, 16.0f);
            g.setColour (line);
            g.drawEllipse (cx - 16.0f, cy - 8.0f, 32.0f, 16.0f, 1.6f);
            if (column != 12)
            {
                g.drawLine (cx - 16.0f, cy, cx - 16.0f, cy + 14.0f, 1.4f);
                g.drawLine (cx + 16.0f, cy, cx + 16.0f, cy + 14.0f, 1.4f);
            }
        }
        break;
    default:
        for (int i = 0; i < 12; ++i)
        {
            // The dots look scattered but come from plain arithmetic, so no random generator is
            // needed. Offsets stay below 100 and 40, and with a size of 6 at most the dots keep
            // inside the 108 by 44 area. In column 0, row 0, dot 1 lies at (37, 23).
            const float px = m.getX() + (float) ((i * 37 + column * 11 + row * 5) % 100),
                        py = m.getY() + (float) ((i * 23 + column * 7) % 40);
            const float s = 2.0f + (float) (i % 3) * 2.0f;
            g.setColour (i % 2 == 0 ? line : soft);
            g.fillEllipse (px - s * 0.5f, py - s * 0.5f, s, s);
        }
        break;
    }
    // Scan lines of the display.
    g.setColour (argb (0x14000000));
    // Darkens every second row over the background and the motif alike, so it has to be the last
    // step of the tile.
    for (float sy = y; sy < y + 103.0f; sy += 2.0f)
        g.drawHorizontalLine ((int) sy, x, x + 212.0f);
}

// -- the table ----------------------------------------------------------------------------------------

using Painter = std::function<void (Image&, const ImageSpec&)>;

// Builds the table on the first call and keeps it for the rest of the program. A painter may count
// on a cleared image of the size in its spec. Assigning a name twice would keep the later painter,
// so a name should appear once here as in the inventory.
inline const std::map<std::string, Painter>& painters()
{
    static const std::map<std::string, Painter> all = []
    {
        std::map<std::string, Painter> m;
        // This helper and the shared ones below are captured by value. The painters outlive the
        // function that builds the table, so a capture by reference would point to local variables
        // that are gone by the time a picture is drawn.
        const auto rect = [] (const Image& i) { return i.getBounds().toFloat(); };

        // Brushed-metal panel.
        m["panel_tile.png"] = [] (Image& i, const ImageSpec& s)
        { brushed (i, i.getBounds(), argb (0xff9ea1a6), 0.035f, 0.02f, seedOf (s.fileName)); };
        m["panel_shading.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            // White fades out over the top 35 percent, nothing is added down to 60 percent, and
            // black grows from there to the bottom. At a height of 253 these points lie near rows
            // 89 and 152. The picture is mostly transparent, so it can lie over the tile.
            juce::ColourGradient light (argb (0x40ffffff), 0.0f, 0.0f, argb (0x48000000), 0.0f, (float) i.getHeight(),
                                        false);
            light.addColour (0.35, argb (0x00ffffff));
            light.addColour (0.6, argb (0x00000000));
            g.setGradientFill (light);
            g.fillRect (rect (i));
            // A second, round gradient darkens towards the edges. Its radius is the distance from
            // the centre to the top left corner, and a point farther away keeps the final colour.
            g.setGradientFill (juce::ColourGradient (argb (0x00000000), (float) i.getWidth() * 0.5f,
                                                     (float) i.getHeight() * 0.45f, argb (0x30000000), 0.0f, 0.0f,
                                                     true));
            g.fillRect (rect (i));
        };
        // The flags after the image are light, horizontal and outerAtStart. Top and left are light
        // with their outer side first; bottom and right are dark with their outer side last.
        m["panel_edge_top.png"] = [] (Image& i, const ImageSpec&) { panelEdge (i, true, true, true); };
        m["panel_edge_bottom.png"] = [] (Image& i, const ImageSpec&) { panelEdge (i, false, true, false); };
        m["panel_edge_left.png"] = [] (Image& i, const ImageSpec&) { panelEdge (i, true, false, true); };
        m["panel_edge_right.png"] = [] (Image& i, const ImageSpec&) { panelEdge (i, false, false, false); };
        m["panel_corner_top_left.png"] = [] (Image& i, const ImageSpec&) { panelCorner (i, false, false); };
        m["panel_corner_top_right.png"] = [] (Image& i, const ImageSpec&) { panelCorner (i, true, false); };
        m["panel_corner_bottom_left.png"] = [] (Image& i, const ImageSpec&) { panelCorner (i, false, true); };
        m["panel_corner_bottom_right.png"] = [] (Image& i, const ImageSpec&) { panelCorner (i, true, true); };

        // Bezel ring: corners centred on the box's corner point (6 inside the picture's outer edge).
        m["bezel_corner_top_left.png"] = [] (Image& i, const ImageSpec&) {
            // Distances are measured from the picture's inner corner, so the centre moves to a
            // different corner of the 10 x 10 image in each of these four. The last number chooses
            // the lighting: all light here, split on the diagonal for top right and bottom left,
            // all dark at the bottom right.
            bezelPiece (i, { 10.0f, 10.0f }, false, false, 0);
        };
        m["bezel_corner_top_right.png"] = [] (Image& i, const ImageSpec&) {
            bezelPiece (i, { 0.0f, 10.0f }, false, false, 2);
        };
        m["bezel_corner_bottom_right.png"] = [] (Image& i, const ImageSpec&) {
            bezelPiece (i, { 0.0f, 0.0f }, false, false, 1);
        };
        m["bezel_corner_bottom_left.png"] = [] (Image& i, const ImageSpec&) {
            bezelPiece (i, { 10.0f, 0.0f }, false, false, 3);
        };
        // With the centre at y = 10, row 0 is 9.5 away and is the outer side. The x value has no
        // effect on a horizontal piece.
        m["bezel_edge_top.png"] = [] (Image& i, const ImageSpec&) { bezelPiece (i, { 0.0f, 10.0f }, true, false, 0); };
        m["bezel_edge_bottom.png"] = [] (Image& i, const ImageSpec&) {
            // The inner side is now row 0, so the centre lies 6 above the picture: row 0 is 6.5
            // away and row 3 is 9.5 away. The right edge does the same with x.
            bezelPiece (i, { 0.0f, -6.0f }, true, false, 1);
        };
        m["bezel_edge_left.png"] = [] (Image& i, const ImageSpec&) { bezelPiece (i, { 10.0f, 0.0f }, false, true, 0); };
        m["bezel_edge_right.png"] = [] (Image& i, const ImageSpec&) {
            bezelPiece (i, { -6.0f, 0.0f }, false, true, 1);
        };

        // Knobs.
        m["knob_shadow.png"] = [] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            // A round gradient that reaches full transparency at radius 23, just inside the circle
            // of radius 23.5, so the shadow has no visible rim.
            g.setGradientFill (
                juce::ColourGradient (argb (0x90000000), 23.5f, 23.5f, argb (0x00000000), 23.5f, 0.5f, true));
            g.fillEllipse (0.0f, 0.0f, 47.0f, 47.0f);
        };
        m["knob_strip.png"] = [] (Image& i, const ImageSpec& s)
        {
            Graphics g (i);
            // Frame positions come from the spec, so they match what the widgets cut. Frame 54
            // starts at 54 * 47 = 2538 and its 46 pixels end at 2584; the pitch leaves one clear
            // column between frames.
            for (int f = 0; f < s.columns; ++f)
                knobFrame (g, (float) (s.pitchX * f), f, false);
        };
        m["knob_strip_lit.png"] = [] (Image& i, const ImageSpec& s)
        {
            Graphics g (i);
            for (int f = 0; f < s.columns; ++f)
                knobFrame (g, (float) (s.pitchX * f), f, true);
        };
        m["fader_cap.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            raisedPlate (g, rect (i), argb (0xffe6e8eb), argb (0xff7d8085), 2.0f);
            g.setColour (argb (0xff202226));
            g.fillRect (3.0f, 6.0f, 30.0f, 1.5f);
        };

        // LCD.
        m["lcd_category_sheet.png"] = [] (Image& i, const ImageSpec& s)
        {
            Graphics g (i);
            // The tiles clip themselves to their cells, so the spare column at the right and the
            // five spare rows at the bottom stay transparent.
            for (int r = 0; r < s.rows; ++r)
                for (int c = 0; c < s.columns; ++c)
                    categoryTile (g, c, r);
        };
        m["lcd_small_panel.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            insetBox (g, rect (i), argb (0xff2a3947), argb (0xff0e151c), 4.0f);
            g.setColour (argb (0x1a9fd8ff));
            g.fillRoundedRectangle (rect (i).reduced (3.0f).withHeight (16.0f), 3.0f);
        };

        // Value fields.
        const auto valueBody = [rect] (Image& i, const ImageSpec&)
        {
            // Both value bodies use this painter. Size is read from the image, so the 22 and 18
            // pixel versions differ in height while outline and corners keep their thickness.
            Graphics g (i);
            insetBox (g, rect (i), argb (0xff30343a), argb (0xff141619), 3.0f);
        };
        m["value_body.png"] = valueBody;
        m["value_body_small.png"] = valueBody;
        const auto valueArrow = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            insetBox (g, rect (i), argb (0xff3a3e45), argb (0xff1a1c20), 3.0f);
            g.setColour (argb (0xff08090b));
            // A dark column followed by a light one reads as a groove between the arrow field and
            // whatever stands to its left. Both leave out the first and last row to keep the
            // outline whole.
            g.drawVerticalLine (0, 1.0f, (float) i.getHeight() - 1.0f);
            g.setColour (argb (0x20ffffff));
            g.drawVerticalLine (1, 1.0f, (float) i.getHeight() - 1.0f);
            juce::Path arrow;
            // The arrow is centred on the height of the picture, so one painter serves both sizes.
            // Its horizontal position is fixed and fits a width of 14.
            const float cx = 7.5f, cy = (float) i.getHeight() * 0.5f;
            arrow.addTriangle (cx - 3.5f, cy - 2.0f, cx + 3.5f, cy - 2.0f, cx, cy + 2.5f);
            g.setColour (argb (0xffc0c5cc));
            g.fillPath (arrow);
        };
        m["value_arrow.png"] = valueArrow;
        m["value_arrow_small.png"] = valueArrow;
        m["value_highlight.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            juce::ColourGradient gloss (argb (0x30ffffff), 0.0f, 0.0f, argb (0x00ffffff), 0.0f, (float) i.getHeight(),
                                        false);
            gloss.addColour (0.45, argb (0x0cffffff));
            g.setGradientFill (gloss);
            g.fillRect (rect (i));
        };
        m["zone_program_box.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            insetBox (g, rect (i), argb (0xff2a3442), argb (0xff11161d), 3.0f);
        };

        // Jog wheel.
        for (int strip = 0; strip < 4; ++strip)
            m["jog_wheel_strip_" + std::to_string (strip) + ".png"] = [strip] (Image& i, const ImageSpec& s)
            {
                Graphics g (i);
                // The four strips hold one continuous turn: strip 2, picture 3 is position 2 * 9 +
                // 3 = 21, which is 210 degrees. The number of strips times the columns must stay
                // 36, since jogFrame turns by 10 degrees per position.
                for (int k = 0; k < s.columns; ++k)
                    jogFrame (g, (float) (s.pitchX * k), strip * s.columns + k);
            };

        // Check box, millisecond slider.
        const auto pill = [rect] (Image& i, Colour track, float knobX)
        {
            Graphics g (i);
            insetBox (g, rect (i), track.brighter (0.2f), track.darker (0.4f), 5.0f);
            g.setGradientFill (
                juce::ColourGradient (argb (0xffeceef1), 0.0f, 1.0f, argb (0xff8c8f94), 0.0f, 10.0f, false));
            // The knob is 8 wide in a picture 20 wide. At 11 it ends one pixel before the right
            // side, at 1 it starts one pixel from the left, and at 6 it stands in the middle for
            // the pressed picture.
            g.fillEllipse (knobX, 1.5f, 8.0f, 8.0f);
        };
        m["check_but_on.png"] = [pill] (Image& i, const ImageSpec&) { pill (i, argb (0xff2f7fd8), 11.0f); };
        m["check_but_off.png"] = [pill] (Image& i, const ImageSpec&) { pill (i, argb (0xff3a3d42), 1.0f); };
        m["check_but_pressed.png"] = [pill] (Image& i, const ImageSpec&) { pill (i, argb (0xff5a5d62), 6.0f); };
        const auto groove = [rect] (Image& i, bool pressed)
        {
            // The track between an 18-pixel minus button at the left end and a plus button at
            // the right end; the pressed picture shows both buttons pushed in.
            Graphics g (i);
            constexpr float button = 18.0f;
            const auto r = rect (i);
            // The track reaches one pixel under each button, and the buttons are drawn after it,
            // so no gap opens between them. For a width of 200 it runs from 17 to 183 while the
            // buttons end at 18 and start at 182.
            insetBox (g, r.reduced (button - 1.0f, 0.0f), argb (0xff2b2e33), argb (0xff121416), 3.0f);
            g.setColour (argb (0x30ffffff));
            g.drawHorizontalLine (i.getHeight() / 2, button + 4.0f, r.getRight() - button - 4.0f);
            // Runs twice, with the left edge of each button. The same x later decides the sign:
            // any value above 0 is the right button.
            for (const float x : { 0.0f, r.getRight() - button })
            {
                const juce::Rectangle<float> cap (x, 0.0f, button, r.getHeight());
                if (pressed)
                    insetBox (g, cap, argb (0xff1f5fa8), argb (0xff2f7fd0), 3.0f);
                else
                    raisedPlate (g, cap, argb (0xff7d838b), argb (0xff454a51), 3.0f);
                // The sign, drawn as bars: a minus on the left, a plus on the right.
                const auto c = cap.getCentre();
                g.setColour (argb (0xfff4f6f8));
                g.fillRect (juce::Rectangle<float> (c.x - 4.5f, c.y - 1.0f, 9.0f, 2.0f));
                // Both buttons already have the horizontal bar; the upright one turns it into a
                // plus.
                if (x > 0.0f)
                    g.fillRect (juce::Rectangle<float> (c.x - 1.0f, c.y - 4.5f, 2.0f, 9.0f));
            }
        };
        m["rate_slider_normal.png"] = [groove] (Image& i, const ImageSpec&) { groove (i, false); };
        m["rate_slider_pressed.png"] = [groove] (Image& i, const ImageSpec&) { groove (i, true); };

        // Object lists.
        m["list_background.png"] = [] (Image& i, const ImageSpec& s)
        {
            // The brushing writes pixels directly and is finished before the Graphics object is
            // created for the same image. The gradient then lies over the noise; in the other
            // order the brushing would overwrite it.
            brushed (i, i.getBounds(), argb (0xff2a2d32), 0.05f, 0.02f, seedOf (s.fileName));
            Graphics g (i);
            g.setGradientFill (juce::ColourGradient (argb (0x18ffffff), 0.0f, 0.0f, argb (0x30000000), 0.0f,
                                                     (float) i.getHeight(), false));
            g.fillAll();
        };
        m["list_thumb.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            juce::ColourGradient metal (argb (0xff6f7278), 0.0f, 0.0f, argb (0xff4a4d52), (float) i.getWidth(), 0.0f,
                                        false);
            metal.addColour (0.35, argb (0xffc9ccd1));
            g.setGradientFill (metal);
            g.fillRoundedRectangle (rect (i).reduced (1.0f), 4.0f);
            g.setColour (argb (0xff1a1b1e));
            g.drawRoundedRectangle (rect (i).reduced (0.5f), 4.0f, 1.0f);
            // Three grip lines around the middle, each a dark line with a light one just below,
            // which looks like a cut in the metal. In a thumb 43 high they lie at 16.5, 21.5 and
            // 26.5.
            for (int k = -1; k <= 1; ++k)
            {
                const float y = (float) i.getHeight() * 0.5f + 5.0f * (float) k;
                g.setColour (argb (0xff2a2c30));
                g.drawLine (6.0f, y, (float) i.getWidth() - 6.0f, y, 1.0f);
                g.setColour (argb (0x70ffffff));
                g.drawLine (6.0f, y + 1.0f, (float) i.getWidth() - 6.0f, y + 1.0f, 1.0f);
            }
        };

        // Switches, number box, cycle button.
        const auto led = [] (Image& i, bool pressed)
        {
            Graphics g (i);
            g.setColour (argb (0xff101114));
            // The coordinates are fixed for a picture of 19 x 12, unlike the boxes that follow the
            // image size. A new size in the inventory needs new numbers here.
            g.fillRoundedRectangle (0.5f, 0.5f, 18.0f, 11.0f, 3.0f);
            const auto c = pressed ? argb (0xffb8261c) : argb (0xffff4a36);
            g.setGradientFill (
                juce::ColourGradient (c.brighter (0.6f), 7.0f, 3.0f, c.darker (0.5f), 12.0f, 10.0f, false));
            g.fillRoundedRectangle (2.0f, 2.0f, 15.0f, 8.0f, 2.5f);
            g.setColour (argb (0x70ffffff));
            g.fillRoundedRectangle (4.0f, 3.0f, 8.0f, 2.0f, 1.0f);
        };
        m["led.png"] = [led] (Image& i, const ImageSpec&) { led (i, false); };
        m["led_pressed.png"] = [led] (Image& i, const ImageSpec&) { led (i, true); };
        m["number_box.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            insetBox (g, rect (i), argb (0xff1c1f24), argb (0xff0a0b0d), 2.0f);
        };
        m["cycle_up.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            raisedPlate (g, rect (i), argb (0xffd5d8dc), argb (0xff8e9196), 2.5f);
        };
        m["cycle_down.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            // The pressed button is an inset box whose gradient gets lighter downwards, the
            // opposite of the raised one, so it appears pushed in.
            insetBox (g, rect (i), argb (0xff8a8d92), argb (0xffb4b7bb), 2.5f);
        };

        // Shell.
        m["vu_meter_column.png"] = [] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            juce::ColourGradient meter (argb (0xffff3b2f), 0.0f, 0.0f, argb (0xff1fc24a), 0.0f, (float) i.getHeight(),
                                        false);
            // Positions count from the top, where the loud end is: red at 0, amber at a quarter,
            // light green at 45 percent and full green at the bottom.
            meter.addColour (0.25, argb (0xffffc21f));
            meter.addColour (0.45, argb (0xff7fe04a));
            g.setGradientFill (meter);
            g.fillAll();
            g.setColour (argb (0x60000000));
            // A dark row after every three lit ones splits the column into segments. In a height
            // of 107 the rows are 3, 7 and so on up to 103, which leaves a full segment of three
            // rows at the bottom.
            for (int y = 3; y < i.getHeight(); y += 4)
                g.drawHorizontalLine (y, 0.0f, (float) i.getWidth());
        };
        m["wheel_film_strip.png"] = [] (Image& i, const ImageSpec& s)
        {
            Graphics g (i);
            // This strip starts one pixel in, so originX has to be added. The last frame starts at
            // 1 + 68 * 34 = 2313 and ends with the picture at 2378.
            for (int f = 0; f < s.columns; ++f)
                wheelFrame (g, (float) (s.originX + s.pitchX * f), f, s.height);
        };
        m["wood_side.png"] = [] (Image& i, const ImageSpec& s)
        {
            // Three numbers are drawn per column, for shade, wave length and phase, in that order.
            // Adding a draw or changing the order gives different wood in each column that
            // follows.
            juce::Random rnd (seedOf (s.fileName));
            const Image::BitmapData d (i, Image::BitmapData::writeOnly);
            const auto base = argb (0xff5b3419);
            for (int x = 0; x < i.getWidth(); ++x)
            {
                const float columnShade = rnd.nextFloat() * 0.2f - 0.1f;
                const float freq = 0.01f + rnd.nextFloat() * 0.02f, phase = rnd.nextFloat() * 6.0f;
                for (int y = 0; y < i.getHeight(); ++y)
                {
                    // A slow wave down the column: with these frequencies one wave is between
                    // about 209 and 628 pixels long. The term with x shifts it a little from
                    // column to column so that the grain does not form level bands.
                    const float grain = 0.12f * std::sin ((float) y * freq + phase + (float) x * 0.3f);
                    // The two outermost columns are darkened and the second one is lightened,
                    // which rounds off the board. Even the smallest sum, 1 - 0.1 - 0.12 - 0.45 =
                    // 0.33, stays positive, so no limit is needed here.
                    const float edge = x == 0 || x == i.getWidth() - 1 ? -0.45f : x == 1 ? 0.15f : 0.0f;
                    d.setPixelColour (x, y, base.withMultipliedBrightness (1.0f + columnShade + grain + edge));
                }
            }
        };
        m["zone_key_keyboard.png"] = [] (Image& i, const ImageSpec&)
        {
            // White keys 5 pixels wide from C0 at the left, a dark line at each key's right
            // edge, black keys 3 wide over the boundaries, as the key-range bar measures them.
            Graphics g (i);
            g.fillAll (argb (0xffeeeeea));
            g.setColour (argb (0xff2a2a2a));
            for (int x = 4; x < i.getWidth(); x += 5)
                g.fillRect (x, 0, 1, i.getHeight());
            // Offsets of the black keys within an octave of 35 pixels. They start on the dark line
            // between two white keys, so the key after C covers columns 4 to 6. The jump from 9 to
            // 19 is the missing black key between E and F.
            const int blackX[] = { 4, 9, 19, 24, 29 };
            g.setColour (argb (0xff151515));
            // Ten octaves start within the width of 341, the last at 315. Its final black key
            // would start at 344 and is clipped away by Graphics. The height multiplies before
            // dividing because these are whole numbers: 14 * 6 / 10 is 8, while 6 / 10 alone would
            // be 0.
            for (int octave = 0; octave * 35 < i.getWidth(); ++octave)
                for (int bx : blackX)
                    g.fillRect (35 * octave + bx, 0, 3, i.getHeight() * 6 / 10);
        };
        m["header_logo.png"] = [] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            const float h = (float) i.getHeight();
            // A waveform mark and a bar of light: the plug-in's sign without letters.
            g.setColour (argb (0xffe8ecf2));
            g.strokePath (wavePath (12.0f, 10.0f, 90.0f, h - 20.0f, 0, 0.0f),
                          juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setGradientFill (
                juce::ColourGradient (argb (0xff4fa8ff), 118.0f, 0.0f, argb (0x004fa8ff), 560.0f, 0.0f, false));
            // The gradient reaches transparency just past the bar's right end, so the bar fades
            // out instead of stopping.
            g.fillRoundedRectangle (118.0f, h * 0.5f - 3.0f, 440.0f, 6.0f, 3.0f);
            for (int k = 0; k < 5; ++k)
            {
                g.setColour (argb (0xffe8ecf2).withAlpha (0.9f - 0.15f * (float) k));
                // Each bar starts 4 lower and is 8 shorter than the one before, so they all stay
                // centred on the middle line. At a height of 62 they are 38, 30, 22, 14 and 6
                // high.
                g.fillRoundedRectangle (130.0f + 22.0f * (float) k, 12.0f + 4.0f * (float) k, 10.0f,
                                        h - 24.0f - 8.0f * (float) k, 3.0f);
            }
        };
        m["about_picture.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            g.setGradientFill (juce::ColourGradient (argb (0xff1b2a3d), 0.0f, 0.0f, argb (0xff06090e), 0.0f,
                                                     (float) i.getHeight(), false));
            g.fillAll();
            g.setGradientFill (
                juce::ColourGradient (argb (0x604fa8ff), 250.0f, 180.0f, argb (0x004fa8ff), 250.0f, 20.0f, true));
            g.fillRect (rect (i));
            // Sine and triangle waves alternate, each fainter and flatter than the last. The top
            // moves down by 10 while the height shrinks by 20, so all four swing around y = 180,
            // the centre of the glow.
            for (int k = 0; k < 4; ++k)
            {
                g.setColour (argb (0xff8fd0ff).withAlpha (0.7f - 0.15f * (float) k));
                g.strokePath (wavePath (40.0f, 120.0f + 10.0f * (float) k, 420.0f, 120.0f - 20.0f * (float) k,
                                        k % 2 == 0 ? 0 : 3, 0.1f * (float) k),
                              juce::PathStrokeType (2.0f));
            }
        };
        m["keyboard_header.png"] = [] (Image& i, const ImageSpec& s)
        {
            brushed (i, i.getBounds(), argb (0xff303236), 0.06f, 0.03f, seedOf (s.fileName));
            Graphics g (i);
            g.setColour (argb (0xff7a0e12));
            // The red band covers the last four rows and is painted over the brushing, as is the
            // light line on the top row.
            g.fillRect (0, i.getHeight() - 4, i.getWidth(), 4);
            g.setColour (argb (0x50ffffff));
            g.drawHorizontalLine (0, 0.0f, (float) i.getWidth());
        };
        m["wheel_housing.png"] = [rect] (Image& i, const ImageSpec&)
        {
            // Drawn into 43 x 116 with the 31 x 112 wheel one pixel in from the left and two
            // from the top: the slot hugs the wheel on the left, a narrow plate with a centre
            // mark fills the right.
            Graphics g (i);
            raisedPlate (g, rect (i), argb (0xff4a4d52), argb (0xff1e2023), 6.0f);
            insetBox (g, { 0.5f, 1.0f, 62.0f, 204.0f }, argb (0xff050505), argb (0xff17181a), 5.0f);
            const float midY = (float) i.getHeight() * 0.5f;
            g.setColour (argb (0xffb8bcc4));
            juce::Path notch;
            notch.addTriangle (66.0f, midY, 75.0f, midY - 5.0f, 75.0f, midY + 5.0f);
            g.fillPath (notch);
            g.setColour (argb (0x30ffffff));
            // Seven tick pairs mirror each other around the notch, at 12, 24 and so on up to 84
            // pixels from the middle. In a height of 206 the outermost lie at 19 and 187, level
            // with the slot.
            for (int k = 1; k < 8; ++k)
            {
                const float y = midY + (float) (k * 12);
                g.drawHorizontalLine ((int) y, 68.0f, 75.0f);
                g.drawHorizontalLine ((int) (midY - (float) (k * 12)), 68.0f, 75.0f);
            }
        };
        const auto whiteKey = [rect] (Image& i, bool down)
        {
            Graphics g (i);
            const auto r = rect (i);
            g.setGradientFill (juce::ColourGradient (argb (down ? 0xffd4d0c6 : 0xfff7f4ed), 0.0f, 0.0f,
                                                     argb (down ? 0xffc4c0b6 : 0xffe2ded4), 0.0f, r.getBottom(),
                                                     false));
            // The shape starts 4 pixels above the picture, so its rounded top corners are cut off
            // and only the bottom ones show. The black key below uses the same method.
            g.fillRoundedRectangle (r.reduced (0.5f, 0.0f).withTrimmedTop (-4.0f), 3.0f);
            g.setColour (argb (0xff6a6862));
            g.drawVerticalLine (0, 0.0f, r.getBottom());
            g.drawVerticalLine (i.getWidth() - 1, 0.0f, r.getBottom());
            if (down)
            {
                // A pressed key gets a shadow at its top, fading out over 20 pixels, in place of
                // the darker front lip that the raised key has along its last 6 rows.
                g.setGradientFill (
                    juce::ColourGradient (argb (0x50000000), 0.0f, 0.0f, argb (0x00000000), 0.0f, 20.0f, false));
                g.fillRect (r.withHeight (20.0f));
            }
            else
            {
                g.setColour (argb (0x30000000));
                g.fillRect (r.withTop (r.getBottom() - 6.0f).reduced (1.0f, 0.0f));
            }
        };
        m["key_white_up.png"] = [whiteKey] (Image& i, const ImageSpec&) { whiteKey (i, false); };
        m["key_white_down.png"] = [whiteKey] (Image& i, const ImageSpec&) { whiteKey (i, true); };
        const auto blackKey = [rect] (Image& i, bool down)
        {
            Graphics g (i);
            const auto r = rect (i);
            g.setGradientFill (
                juce::ColourGradient (argb (0xff1a1a1b), 0.0f, 0.0f, argb (0xff050505), r.getWidth(), 0.0f, false));
            g.fillRoundedRectangle (r.withTrimmedTop (-4.0f), 2.5f);
            // Height of the front face: a pressed key shows 5 pixels of it, a raised one 11. The
            // face begins 2 pixels higher than that, at row 87 of 100 when raised and 93 when
            // pressed, and the light line on the left stops there.
            const float front = down ? 5.0f : 11.0f;
            g.setGradientFill (juce::ColourGradient (argb (0xff4a4a4c), 0.0f, r.getBottom() - front, argb (0xff202021),
                                                     0.0f, r.getBottom(), false));
            g.fillRoundedRectangle (
                r.reduced (2.0f, 0.0f).withTop (r.getBottom() - front - 2.0f).withTrimmedBottom (1.0f), 2.0f);
            g.setColour (argb (0x30ffffff));
            g.drawVerticalLine (2, 0.0f, r.getBottom() - front - 2.0f);
        };
        m["key_black_up.png"] = [blackKey] (Image& i, const ImageSpec&) { blackKey (i, false); };
        m["key_black_down.png"] = [blackKey] (Image& i, const ImageSpec&) { blackKey (i, true); };
        m["octave_strip.png"] = [] (Image& i, const ImageSpec&)
        {
            // All 128 notes as a miniature keyboard, 25 pixels per octave from x 0 (seven
            // white keys of 25 / 7 pixels), so octave k starts at x 25 k as the strip's
            // window expects; the last octave stops at G (note 127).
            Graphics g (i);
            g.fillAll (argb (0xff0c0d0f));
            const float h = (float) i.getHeight();
            const float keyTop = 1.0f, keyBottom = h - 1.0f;
            constexpr float whiteWidth = 25.0f / 7.0f;
            constexpr int octaves = 10, whitesInLastOctave = 5; // C D E F G of octave 10
            // Ten full octaves of seven white keys and five more make 75, so the keys end at 75 *
            // 25 / 7, about 267.9 of the 269 columns. The rest keeps the dark background.
            const int whites = octaves * 7 + whitesInLastOctave;
            const float right = (float) whites * whiteWidth;
            g.setGradientFill (
                juce::ColourGradient (argb (0xfff4f4f2), 0.0f, keyTop, argb (0xffc4c6c9), 0.0f, keyBottom, false));
            g.fillRect (juce::Rectangle<float> (0.0f, keyTop, right, keyBottom - keyTop));
            // Gaps between the white keys; a darker one at each C.
            for (int w = 1; w < whites; ++w)
            {
                g.setColour (argb (w % 7 == 0 ? 0xff2a2c30 : 0xff7a7d82));
                // Each gap is placed from its own number and not by adding up widths, so rounding
                // does not build up: gap 7 k falls at 25 k, where an octave starts.
                g.fillRect (juce::Rectangle<float> ((float) w * whiteWidth - 0.35f, keyTop, 0.7f, keyBottom - keyTop));
            }
            // Black keys over the gaps after C, D, F, G and A, two thirds of the key high.
            constexpr int blackAfter[] = { 0, 1, 3, 4, 5 };
            const float blackBottom = keyTop + (keyBottom - keyTop) * 0.62f;
            for (int o = 0; o <= octaves; ++o)
                for (int white : blackAfter)
                {
                    // Number of the white-key boundary that the black key covers. In octave 10
                    // these are 71, 72, 74, 75 and 76; the last two are skipped, since 75 is the
                    // right end of the keyboard and the notes above G do not exist.
                    const int gap = o * 7 + white + 1;
                    if (gap >= whites)
                        continue;
                    g.setColour (argb (0xff121315));
                    g.fillRect (
                        juce::Rectangle<float> ((float) gap * whiteWidth - 1.15f, keyTop, 2.3f, blackBottom - keyTop));
                }
            g.setColour (argb (0xff07080a));
            g.drawRect (i.getBounds());
        };
        m["velocity_box.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            insetBox (g, rect (i), argb (0xff1c1f24), argb (0xff0a0b0d), 2.0f);
        };

        // Program page.
        m["synth_panel.png"] = [] (Image& i, const ImageSpec& s)
        {
            brushed (i, i.getBounds(), argb (0xff3a3d42), 0.05f, 0.02f, seedOf (s.fileName));
            Graphics g (i);
            // Clear in the middle and darker outwards, laid over the finished brushing. The two
            // outlines come after it and so keep their full contrast at the dark edges.
            g.setGradientFill (juce::ColourGradient (argb (0x00000000), (float) i.getWidth() * 0.5f,
                                                     (float) i.getHeight() * 0.4f, argb (0x50000000), 0.0f, 0.0f,
                                                     true));
            g.fillAll();
            g.setColour (argb (0x30ffffff));
            g.drawRoundedRectangle (i.getBounds().toFloat().reduced (3.5f), 6.0f, 1.0f);
            g.setColour (argb (0xff0c0d0f));
            g.drawRoundedRectangle (i.getBounds().toFloat().reduced (0.5f), 7.0f, 1.0f);
        };
        m["organ_panel.png"] = [] (Image& i, const ImageSpec& s)
        {
            brushed (i, i.getBounds(), argb (0xff5a1f16), 0.05f, 0.03f, seedOf (s.fileName));
            Graphics g (i);
            g.setGradientFill (
                juce::ColourGradient (argb (0xffd9dce0), 0.0f, 0.0f, argb (0xff7d8085), 0.0f, 10.0f, false));
            // A light rail across the top ten rows, with a shadow line on row 10 right below it.
            // The outline is drawn last and also frames the rail.
            g.fillRect (0, 0, i.getWidth(), 10);
            g.setColour (argb (0x60000000));
            g.drawHorizontalLine (10, 0.0f, (float) i.getWidth());
            g.setColour (argb (0xff120605));
            g.drawRect (i.getBounds());
        };
        m["drawbar_brown.png"] = [] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            // The three drawbars share one shape and differ only in these two handle colours, the
            // first for the top of the handle and the second for its bottom.
            drawbar (g, i.getWidth(), i.getHeight(), argb (0xffa0582a), argb (0xff4e2810));
        };
        m["drawbar_white.png"] = [] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            drawbar (g, i.getWidth(), i.getHeight(), argb (0xfffbfaf6), argb (0xffbdbab2));
        };
        m["drawbar_black.png"] = [] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            drawbar (g, i.getWidth(), i.getHeight(), argb (0xff3a3a3c), argb (0xff080808));
        };

        // CONTROLS strip.
        m["strip_face.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            raisedPlate (g, rect (i), argb (0xff3b3e44), argb (0xff1d1f23), 5.0f);
        };
        m["strip_bar_cap.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            raisedPlate (g, rect (i), argb (0xffe6e8eb), argb (0xff7d8085), 1.0f);
        };
        m["strip_led_sheet.png"] = [] (Image& i, const ImageSpec& s)
        {
            Graphics g (i);
            // Frame k lights the lowest k of ten segments.
            for (int k = 0; k < s.columns; ++k)
                for (int seg = 0; seg < 10; ++seg)
                {
                    // Segments count from the bottom: in a height of 42, segment 0 starts at 37
                    // and segment 9 at 1. They are 3 high with a gap of 1.
                    const float y = (float) i.getHeight() - 4.0f * (float) (seg + 1) - 1.0f;
                    const auto on = seg < 6 ? argb (0xff2fd35a) : seg < 8 ? argb (0xffffc21f) : argb (0xffff3b2f);
                    // Unlit segments stay visible at a quarter of their brightness. Frame 0 is all
                    // dim, frame 3 lights segments 0 to 2, and frame 10 lights all ten, which is
                    // why the sheet has 11 frames.
                    g.setColour (seg < k ? on : on.withMultipliedBrightness (0.25f));
                    g.fillRect ((float) (s.pitchX * k), y, 3.0f, 3.0f);
                }
        };
        m["strip_marker.png"] = [] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            juce::Path p;
            p.addTriangle (0.5f, 1.0f, 12.5f, 1.0f, 6.5f, 16.0f);
            g.setGradientFill (
                juce::ColourGradient (argb (0xffffffff), 0.0f, 0.0f, argb (0xffa8adb4), 0.0f, 17.0f, false));
            g.fillPath (p);
            g.setColour (argb (0xff202226));
            g.strokePath (p, juce::PathStrokeType (1.0f));
        };

        // Mixer name slots.
        m["name_slot_label.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            insetBox (g, rect (i), argb (0xff23262b), argb (0xff0f1113), 3.0f);
        };
        m["name_slot_button.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            raisedPlate (g, rect (i), argb (0xff4a4e55), argb (0xff202226), 4.0f);
        };

        // Library manager.
        m["library_button_body.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            // The body has no outline at its left and right sides, so it can be repeated or
            // stretched sideways. Its fill colours, light line and outline match those raisedPlate
            // gives the cap, so the two pictures join without a step.
            verticalGradient (g, rect (i), argb (0xff43474e), argb (0xff1c1e22));
            g.setColour (argb (0x40ffffff));
            g.drawHorizontalLine (1, 0.0f, (float) i.getWidth());
            g.setColour (argb (0xff0b0c0e));
            g.drawHorizontalLine (0, 0.0f, (float) i.getWidth());
            g.drawHorizontalLine (i.getHeight() - 1, 0.0f, (float) i.getWidth());
        };
        m["library_button_cap.png"] = [rect] (Image& i, const ImageSpec&)
        {
            Graphics g (i);
            raisedPlate (g, rect (i), argb (0xff43474e), argb (0xff1c1e22), 4.0f);
        };
        m["library_icon_sheet.png"] = [] (Image& i, const ImageSpec& s)
        {
            Graphics g (i);
            const juce::uint32 rowColours[] = { 0xffc8ccd2, 0xffffffff, 0xff71adff, 0xff5c6066, 0xffffc040 };
            for (int r = 0; r < s.rows; ++r)
                for (int c = 0; c < s.columns; ++c)
                {
                    // The mark is 20 by 19 in a cell of 50 by 25, with 15 clear pixels on both
                    // sides and 3 above and below. Positions come from the pitch, and the spare 4
                    // columns and 1 row of the sheet stay empty.
                    const juce::Rectangle<float> cell ((float) (c * s.pitchX) + 15.0f, (float) (r * s.pitchY) + 3.0f,
                                                       20.0f, 19.0f);
                    g.setColour (argb (rowColours[r % 5]));
                    juce::Path p;
                    // Seven shapes repeat three times over the 21 columns, so columns 2, 9 and 16
                    // all hold the down arrow. The row changes only the colour.
                    switch (c % 7)
                    {
                    case 0: // folder
                        p.addRoundedRectangle (cell.getX(), cell.getY() + 4.0f, 20.0f, 14.0f, 2.0f);
                        p.addRectangle (cell.getX() + 1.0f, cell.getY() + 1.0f, 8.0f, 4.0f);
                        break;
                    case 1: // page
                        p.addRectangle (cell.getX() + 3.0f, cell.getY(), 14.0f, 19.0f);
                        break;
                    case 2: // down arrow
                        p.addArrow ({ cell.getCentreX(), cell.getY(), cell.getCentreX(), cell.getBottom() }, 5.0f,
                                    14.0f, 8.0f);
                        break;
                    case 3: // up arrow
                        p.addArrow ({ cell.getCentreX(), cell.getBottom(), cell.getCentreX(), cell.getY() }, 5.0f,
                                    14.0f, 8.0f);
                        break;
                    case 4: // disc
                        p.addEllipse (cell.reduced (1.0f));
                        break;
                    case 5: // cross
                        p.addLineSegment ({ cell.getTopLeft(), cell.getBottomRight() }, 3.0f);
                        p.addLineSegment ({ cell.getTopRight(), cell.getBottomLeft() }, 3.0f);
                        break;
                    default: // bars
                        // The bars are 4, 8, 12 and 16 high and stand on the bottom of the cell,
                        // so the top moves up as the height grows.
                        for (int k = 0; k < 4; ++k)
                            p.addRectangle (cell.getX() + 5.0f * (float) k,
                                            cell.getY() + 19.0f - 4.0f * (float) (k + 1), 4.0f, 4.0f * (float) (k + 1));
                        break;
                    }
                    g.fillPath (p);
                }
        };
        const auto titleBar = [rect] (Image& i, bool lit)
        {
            Graphics g (i);
            raisedPlate (g, rect (i), argb (lit ? 0xff3d8ae6 : 0xff484c53), argb (lit ? 0xff1a4f96 : 0xff24272b), 3.0f);
        };
        m["title_bar.png"] = [titleBar] (Image& i, const ImageSpec&) { titleBar (i, false); };
        m["title_bar_lit.png"] = [titleBar] (Image& i, const ImageSpec&) { titleBar (i, true); };
        return m;
    }();
    return all;
}

/** Draws the picture of spec into image (cleared, of spec's size); false when no drawing
    covers it. */
inline bool paint (const ImageSpec& spec, Image& image)
{
    // The image must have the size given in spec: some painters write pixels directly and would
    // run past a smaller one. The lookup turns the name into a std::string, so fileName must not
    // be null.
    const auto& all = painters();
    const auto found = all.find (spec.fileName);
    // Returning before anything is drawn lets the caller put its own fill into the image.
    if (found == all.end())
        return false;
    found->second (image, spec);
    return true;
}
} // namespace SkinArt::Artwork
