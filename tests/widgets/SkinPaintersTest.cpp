// The skin painters: how the brushed-metal texture is laid in rows, which picture groups are
// decoded when, the colours of the simple painters, the knob frame cut from its strip, the
// black-and-white look of the real value menu, and a gallery of the panels.

#include "support/Screenshots.h"
#include "widgets/FeelAndLook.h"
#include "widgets/StsResor.h"
#include "widgets/ValueMenuPresenter.h"

#include <gtest/gtest.h>

namespace
{
// Paints skin parts into memory images and checks single pixels, the computed texture rows and the
// flags that tell which pictures are decoded. paintWith() starts from a fully transparent image
// and runs the given painter on it before returning, so a pixel the painter left alone has alpha
// 0; the tests use this to find the edges of a shape. The menu test works differently: it opens a
// real popup, and a timer inspects and closes it while the call that opened it is still waiting.
juce::Image paintWith (int w, int h, const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    painter (g);
    return image;
}
} // namespace

TEST (SkinPainters, TextureRowsAreCutNeverStretchedVertically)
{
    struct Case
    {
        const char* name;
        int width, height;
        std::vector<std::pair<int, juce::Rectangle<int>>> rows; // source width, destination
    };
    // A border of 5 pixels on each side is left free, so 300 high leaves 290, split as 114 + 114 +
    // 62. The source is as wide as the destination until the texture runs out: 950 takes 940, but
    // 1200 needs 1190 and has only 1009 to stretch. At 8 x 8 the border leaves nothing to fill,
    // and the list is empty.
    const Case cases[] = {
        { "100 high: one row of 90", 950, 100, { { 940, { 5, 5, 940, 90 } } } },
        { "114 high: one row ending above the border", 950, 114, { { 940, { 5, 5, 940, 104 } } } },
        { "123 high", 950, 123, { { 940, { 5, 5, 940, 113 } } } },
        { "300 high: two full rows and one of 62",
          950,
          300,
          { { 940, { 5, 5, 940, 114 } }, { 940, { 5, 119, 940, 114 } }, { 940, { 5, 233, 940, 62 } } } },
        { "1200 wide: the whole texture stretched across", 1200, 64, { { 1009, { 5, 5, 1190, 54 } } } },
        { "too small for any row", 8, 8, {} },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rows = FeelAndLook::textureRows (c.width, c.height);
        // This must stop the test on a mismatch, because the loop indexes both lists with the same
        // i.
        ASSERT_EQ (rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ (rows[i].sourceWidth, c.rows[i].first);
            EXPECT_EQ (rows[i].destination, c.rows[i].second);
            // A row higher than the texture could only be filled by stretching it vertically.
            EXPECT_LE (rows[i].destination.getHeight(), FeelAndLook::textureHeight);
        }
    }
}

TEST (SkinPainters, EachPictureGroupIsDecodedOnItsFirstUse)
{
    // A look of its own is needed here, since a shared one might have decoded its pictures in an
    // earlier test.
    FeelAndLook look;
    EXPECT_FALSE (look.panelGroupDecoded());
    EXPECT_FALSE (look.bezelGroupDecoded());
    // The picture is thrown away; painting it matters only for the decoding it sets off.
    paintWith (100, 100, [&] (juce::Graphics& g) { look.drawHeader (g, 10, 10, 60, 40); });
    EXPECT_TRUE (look.bezelGroupDecoded());
    EXPECT_FALSE (look.panelGroupDecoded());
    paintWith (100, 100, [&] (juce::Graphics& g) { look.drawFrame (g, 0, 0, 100, 100); });
    EXPECT_TRUE (look.panelGroupDecoded());

    // A panel painted twice at one size is the same picture (the second one is kept).
    const auto first =
        paintWith (300, 64, [&] (juce::Graphics& g) { look.drawBackground (g, 300, 64, juce::Colours::black); });
    const auto second =
        paintWith (300, 64, [&] (juce::Graphics& g) { look.drawBackground (g, 300, 64, juce::Colours::black); });
    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (150, 30), juce::Point<int> (299, 63) })
        EXPECT_EQ (first.getPixelAt (p.x, p.y), second.getPixelAt (p.x, p.y));
    // Two blank pictures would also be equal, so the middle must be shown to be painted.
    EXPECT_TRUE (first.getPixelAt (150, 30).isOpaque());
}

TEST (SkinPainters, BoxesAndGroupHeadersHaveTheirColours)
{
    // The LCD box is centred on the display's rectangle.
    const auto box =
        paintWith (300, 200, [] (juce::Graphics& g) { FeelAndLook::drawLcdBox (g, 50, 40, 240, 140, 212, 103); });
    // The box is 240 x 140 around a 212 x 103 display at (50, 40). It covers x 36 to 275 and y 22
    // to 161, and the pixels just beyond those corners stay transparent.
    EXPECT_EQ (box.getPixelAt (36, 22), juce::Colours::black); // top-left corner: (50 - 14, 40 - 18)
    EXPECT_EQ (box.getPixelAt (275, 161), juce::Colours::black);
    EXPECT_EQ (box.getPixelAt (35, 22).getAlpha(), 0);
    EXPECT_EQ (box.getPixelAt (276, 161).getAlpha(), 0);

    // Only the exact title "CATEGORY" gets the green bar. The comparison is case-sensitive, and
    // other titles, the empty one included, get the red.
    const std::pair<const char*, juce::uint32> headers[] = {
        { "BANK", 0xff79090c }, { "CATEGORY", 0xff006231 }, { "Category", 0xff79090c }, { "", 0xff79090c }
    };
    for (auto& [title, colour] : headers)
    {
        SCOPED_TRACE (title);
        const auto bar = paintWith (120, 30, [&] (juce::Graphics& g) { drawGroupHeader (g, 0, 5, 120, title); });
        EXPECT_EQ (bar.getPixelAt (1, 6).getARGB(), colour);
        EXPECT_EQ (bar.getPixelAt (1, 23).getAlpha(), 0);
    }
}

TEST (SkinPainters, KnobFramesAreCutFromTheirPlaceInTheStrip)
{
    // A strip that is dark everywhere except the last frame's columns.
    StsResor images;
    // Without a shadow picture, only the strip can colour the sampled pixel.
    images.knobShadow = juce::Image();
    images.knobStrip = juce::Image (juce::Image::ARGB, 2584, 46, true);
    {
        // The inner block ends this Graphics before drawKnob() reads from the strip.
        juce::Graphics g (images.knobStrip);
        g.fillAll (juce::Colours::darkblue);
        g.setColour (juce::Colours::red);
        // Frames are 46 wide at a pitch of 47, so frame 54 starts at 54 * 47 = 2538 and ends with
        // the strip at 2584.
        g.fillRect (2538, 0, 46, 46);
    }
    struct Case
    {
        int frame;
        bool red;
    };
    // Frame 99 is held at the last frame, 54. Its neighbour 53 must stay dark, which catches a cut
    // made at the wrong pitch.
    for (auto c : { Case { 54, true }, Case { 99, true }, Case { 53, false }, Case { 0, false } })
    {
        SCOPED_TRACE (c.frame);
        const auto out =
            paintWith (60, 60, [&] (juce::Graphics& g) { images.drawKnob (g, 5, 20, c.frame, false, 1.0f); });
        EXPECT_EQ (out.getPixelAt (5 + 23, 6 + 23) == juce::Colours::red, c.red);
    }
}

TEST (SkinPainters, TheRealValueMenuIsBlackAndWhite)
{
    // Looks at every window on the desktop while the menu is up, then closes it.
    struct Inspector : juce::Timer
    {
        // Runs while pickParameterValue() waits for the menu, so it is also what lets that call
        // return.
        void timerCallback() override
        {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* c = juce::Desktop::getInstance().getComponent (i))
                    if (c->isShowing())
                    {
                        auto& look = c->getLookAndFeel();
                        background = look.findColour (juce::PopupMenu::backgroundColourId);
                        text = look.findColour (juce::PopupMenu::textColourId);
                        highlight = look.findColour (juce::PopupMenu::highlightedBackgroundColourId);
                        seen = true;
                    }
            // Without a menu window the ticks run out after about two seconds (100 at 20 ms), and
            // the dismissal is sent anyway, so that the failure shows in the check on seen and not
            // as a hang.
            if (seen || ++ticks > 100)
                juce::PopupMenu::dismissAllActiveMenus();
        }
        bool seen = false;
        int ticks = 0;
        juce::Colour background, text, highlight;
    } inspector;
    // The timer must be running before the menu opens, because the next call returns only once the
    // menu has closed.
    inspector.startTimer (20);

    const NoObjectNames names;
    const auto chosen = pickParameterValue (names, 0, 1, 3);
    inspector.stopTimer();
    ASSERT_TRUE (inspector.seen) << "no menu window appeared";
    // A menu that is dismissed gives no value, which the caller must tell apart from a chosen one.
    EXPECT_FALSE (chosen.has_value());
    EXPECT_EQ (inspector.background, juce::Colour (0xff000000));
    EXPECT_EQ (inspector.text, juce::Colour (0xffffffff));
    EXPECT_EQ (inspector.highlight, juce::Colour (0xff808080));
}

TEST (SkinPainters, PictureOfThePanels)
{
    FeelAndLook look;
    Screenshots::Gallery gallery (1100);
    gallery.add (
        paintWith (1028, 64, [&] (juce::Graphics& g) { look.drawBackground (g, 1028, 64, juce::Colours::black); }),
        "top bar 1028 x 64");
    // The bar takes 1028 of the gallery's 1100 pixels, so the two panels of 480 get a row to
    // themselves.
    gallery.newRow();
    gallery.add (
        paintWith (480, 300, [&] (juce::Graphics& g) { look.drawBackground (g, 480, 300, juce::Colour (0x44000000)); }),
        "mixer panel, faint shading");
    gallery.add (paintWith (480, 300,
                            [&] (juce::Graphics& g)
                            {
                                // The frame spans the whole panel and is painted first, so that
                                // the other parts land on top of it.
                                look.drawFrame (g, 0, 0, 480, 300);
                                FeelAndLook::drawLcdBox (g, 30, 40, 240, 140, 212, 103);
                                look.drawHeader (g, 320, 40, 120, 80);
                                drawGroupHeader (g, 300, 200, 80, "BANK");
                                drawGroupHeader (g, 390, 200, 80, "CATEGORY");
                            }),
                 "frame, LCD box, bezel, group headers");
    EXPECT_TRUE (gallery.save ("15-panels").existsAsFile());
}
