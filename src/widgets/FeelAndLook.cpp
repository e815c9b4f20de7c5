/*
 * Resolves "Arial" to embedded typefaces and paints the skin's panels, frames, bezels, title bars
 * and menus. The painters that need pictures first call the decode method of their group, then
 * stretch or tile the pictures through drawWhole, drawBorder and textureRows. Finished panels go
 * into a small cache that drawBackground searches before it composes anything. Menus use a
 * separate look object, whose fonts come from the same shared faces.
 */
#include "widgets/FeelAndLook.h"

#include "BinaryData.h"
#include "widgets/SkinImages.h"

FeelAndLook::FeelAndLook()
{
    setDefaultSansSerifTypefaceName ("Arial");
}

namespace
{
// The two faces, made once per process from the embedded font files and shared by every
// instance. They go with JUCE's other shared objects at shutdown, before the leak checks run
// (a plain static would outlive them and be reported with every glyph it cached).
struct EmbeddedArial : juce::DeletedAtShutdown
{
    EmbeddedArial()
        : regular (juce::Typeface::createSystemTypefaceFor (VeltAssets::LiberationSansRegular_ttf,
                                                            (size_t) VeltAssets::LiberationSansRegular_ttfSize)),
          bold (juce::Typeface::createSystemTypefaceFor (VeltAssets::LiberationSansBold_ttf,
                                                         (size_t) VeltAssets::LiberationSansBold_ttfSize))
    {
    }
    // Clears the static instance pointer, so that a later getInstance does not return the deleted
    // object; the false in the declaration below allows it to be created again.
    ~EmbeddedArial() override { clearSingletonInstance(); }

    // Reference-counted: a font that still holds a face keeps it alive after this object has gone.
    juce::Typeface::Ptr regular, bold;

    JUCE_DECLARE_SINGLETON (EmbeddedArial, false)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedArial)
} // namespace

juce::Typeface::Ptr FeelAndLook::arialTypeface (bool bold)
{
    auto* faces = EmbeddedArial::getInstance();
    return bold ? faces->bold : faces->regular;
}

juce::Font FeelAndLook::arial (float height, bool bold)
{
    return juce::Font (arialTypeface (bold)).withHeight (height);
}

juce::Typeface::Ptr FeelAndLook::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();
    // The second name is JUCE's placeholder for the default sans-serif font, so fonts made without
    // a typeface name get the embedded face too.
    if (name == "Arial" || name == juce::Font::getDefaultSansSerifFontName())
        return arialTypeface (font.isBold());
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

// -- painters ----------------------------------------------------------------------------------

namespace
{
// Panels kept by size: the top bar, a page or two and a dialog.
constexpr size_t cachedPanelCount = 4;
// The texture starts 5 pixels in and is drawn after the 7-pixel border, so it runs over the
// border's inner 2 pixels.
constexpr int borderSize = 7, textureInset = 5;
} // namespace

void FeelAndLook::decodePanelGroup()
{
    if (panelDecoded)
        return;
    panelTile = skinImage ("panel_tile.png");
    edgeBottom = skinImage ("panel_edge_bottom.png");
    edgeLeft = skinImage ("panel_edge_left.png");
    edgeRight = skinImage ("panel_edge_right.png");
    edgeTop = skinImage ("panel_edge_top.png");
    cornerTopLeft = skinImage ("panel_corner_top_left.png");
    cornerTopRight = skinImage ("panel_corner_top_right.png");
    cornerBottomLeft = skinImage ("panel_corner_bottom_left.png");
    cornerBottomRight = skinImage ("panel_corner_bottom_right.png");
    panelShading = skinImage ("panel_shading.png");
    // Set whatever skinImage returned: a picture that came back invalid is not asked for again.
    panelDecoded = true;
}

void FeelAndLook::decodeBezelGroup()
{
    if (bezelDecoded)
        return;
    bezelTopLeft = skinImage ("bezel_corner_top_left.png");
    bezelTopRight = skinImage ("bezel_corner_top_right.png");
    bezelBottomRight = skinImage ("bezel_corner_bottom_right.png");
    bezelBottomLeft = skinImage ("bezel_corner_bottom_left.png");
    bezelTop = skinImage ("bezel_edge_top.png");
    bezelBottom = skinImage ("bezel_edge_bottom.png");
    bezelLeft = skinImage ("bezel_edge_left.png");
    bezelRight = skinImage ("bezel_edge_right.png");
    bezelDecoded = true;
}

namespace
{
void drawWhole (juce::Graphics& g, const juce::Image& image, int x, int y, int w, int h)
{
    // Callers subtract margins without checking, so a small box can give a size of zero or less
    // here; such a part is left out.
    if (image.isValid() && w > 0 && h > 0)
        g.drawImage (image, x, y, w, h, 0, 0, image.getWidth(), image.getHeight());
}
} // namespace

// Draws the edges over the full length first and the corners over their ends, so the order
// matters. It decodes nothing itself: decodePanelGroup must have run before.
void FeelAndLook::drawBorder (juce::Graphics& g, int w, int h) const
{
    drawWhole (g, edgeTop, 0, 0, w, borderSize);
    drawWhole (g, edgeBottom, 0, h - borderSize, w, borderSize);
    drawWhole (g, edgeLeft, 0, 0, borderSize, h);
    drawWhole (g, edgeRight, w - borderSize, 0, borderSize, h);
    g.drawImageAt (cornerTopLeft, 0, 0);
    g.drawImageAt (cornerTopRight, w - borderSize, 0);
    g.drawImageAt (cornerBottomLeft, 0, h - borderSize);
    g.drawImageAt (cornerBottomRight, w - borderSize, h - borderSize);
}

// A 500 x 300 panel has an inner width of 490 and a bottom of 295, which gives rows at y = 5 and
// 119, each 114 high, and a last one at 233 cut to 62. A 1200-pixel panel stretches the 1009
// source pixels to 1190. A height of 10 or less gives no rows.
std::vector<FeelAndLook::TextureRow> FeelAndLook::textureRows (int w, int h)
{
    std::vector<TextureRow> rows;
    const int innerWidth = w - 2 * textureInset;
    if (innerWidth <= 0)
        return rows;
    // Narrow panels show the texture's left part; wide ones stretch a whole row across.
    const int sourceWidth = w < textureWidth ? innerWidth : textureWidth;
    const int bottom = h - textureInset;
    // Rows end 5 pixels above the bottom, so that the lower border stays visible whatever
    // the height.
    for (int y = textureInset; y < bottom; y += textureHeight)
        rows.push_back ({ sourceWidth, { textureInset, y, innerWidth, juce::jmin (textureHeight, bottom - y) } });
    return rows;
}

void FeelAndLook::drawBackground (juce::Graphics& g, int w, int h, juce::Colour overlayColour)
{
    if (w <= 0 || h <= 0)
        return;
    // The key holds the whole overlay colour although only its alpha affects the picture, so two
    // colours of equal alpha take two entries.
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i].width == w && panels[i].height == h && panels[i].overlay == overlayColour.getARGB())
        {
            // Copied before the erase, which shifts the entries; the copy shares the pixels.
            // Putting it back at the end keeps the list in order of use.
            auto found = panels[i];
            panels.erase (panels.begin() + (long) i);
            panels.push_back (found);
            g.drawImageAt (found.picture, 0, 0);
            return;
        }

    decodePanelGroup();
    juce::Image scratch (juce::Image::ARGB, w, h, true);
    {
        // The inner scope ends this graphics context before the picture is stored and drawn.
        juce::Graphics s (scratch);
        drawBorder (s, w, h);
        // Opaque black makes the texture draw at full opacity; the colour itself does not tint it.
        s.setColour (juce::Colours::black);
        for (auto& row : textureRows (w, h))
            s.drawImage (panelTile, row.destination.getX(), row.destination.getY(), row.destination.getWidth(),
                         row.destination.getHeight(), 0, 0, row.sourceWidth, row.destination.getHeight());
        s.setOpacity (overlayColour.getFloatAlpha());
        drawWhole (s, panelShading, 0, 0, w, h);
    }
    // The front entry is the one unused for longest, because each hit moves its panel to the back.
    if (panels.size() >= cachedPanelCount)
        panels.erase (panels.begin());
    panels.push_back ({ w, h, overlayColour.getARGB(), scratch });
    g.drawImageAt (scratch, 0, 0);
}

void FeelAndLook::drawFrame (juce::Graphics& g, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    decodePanelGroup();
    // Composed afresh on each call, at the origin because drawBorder knows no offset; (x, y)
    // applies only to the final draw. Unlike in drawBackground, the border goes on last and stays
    // whole.
    juce::Image scratch (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics s (scratch);
        s.fillAll (juce::Colour (0xff161616));
        drawBorder (s, w, h);
    }
    g.drawImageAt (scratch, x, y);
}

void FeelAndLook::drawLcdBox (juce::Graphics& g, int x, int y, int w, int h, int innerWidth, int innerHeight)
{
    if (w <= 0 || h <= 0)
        return;
    g.setColour (juce::Colours::black);
    // Half of the excess goes to each side: a box 110 wide around an inner 100 at x = 50 starts at
    // 45. An odd excess leaves its extra pixel at the right or bottom.
    g.fillRect (x - (w - innerWidth) / 2, y - (h - innerHeight) / 2, w, h);
}

void FeelAndLook::drawHeader (juce::Graphics& g, int x, int y, int w, int h)
{
    decodeBezelGroup();
    g.setColour (juce::Colours::black);
    // Each 10 x 10 corner reaches 6 pixels out and 4 in, and the edges start where the corners
    // end. The edges are 4 thick and leave 2 pixels free next to the box. With a width or height
    // of 8 or less the edges along that side vanish and only the corners remain.
    drawWhole (g, bezelTopLeft, x - 6, y - 6, 10, 10);
    drawWhole (g, bezelTopRight, x + w - 4, y - 6, 10, 10);
    drawWhole (g, bezelBottomRight, x + w - 4, y + h - 4, 10, 10);
    drawWhole (g, bezelBottomLeft, x - 6, y + h - 4, 10, 10);
    drawWhole (g, bezelLeft, x - 6, y + 4, 4, h - 8);
    drawWhole (g, bezelRight, x + w + 2, y + 4, 4, h - 8);
    drawWhole (g, bezelTop, x + 4, y - 6, w - 8, 4);
    drawWhole (g, bezelBottom, x + 4, y + h + 2, w - 8, 4);
}

void drawGroupHeader (juce::Graphics& g, int x, int y, int w, const juce::String& title)
{
    g.setColour (juce::Colour (title == "CATEGORY" ? 0xff006231u : 0xff79090cu));
    g.fillRect (x, y, w, 18);
    g.setColour (juce::Colours::white);
    g.setFont (FeelAndLook::arial (12.0f, true));
    g.drawText (title, x, y, w, 18, juce::Justification::centred, true);
}

namespace
{
/** White on black menus whose texts use the embedded "Arial". */
class PopupMenuLook : public juce::LookAndFeel_V2
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        // The requested name is ignored, so a menu text in another typeface also gets the embedded
        // face.
        return FeelAndLook::arialTypeface (font.isBold());
    }
    juce::Font getPopupMenuFont() override { return FeelAndLook::arial (15.0f); }
};
} // namespace

std::unique_ptr<juce::LookAndFeel> createPopupMenuLook()
{
    auto look = std::make_unique<PopupMenuLook>();
    look->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    look->setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    look->setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffffffff));
    look->setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff808080));
    look->setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    return look;
}

int showMenuModally (const juce::PopupMenu& menu)
{
    const auto look = createPopupMenuLook();
    // The menu is copied because setting the look changes it and the parameter is const. The look
    // is declared first and so outlives the copy, and show() returns only after the menu has
    // closed.
    auto shown = menu;
    shown.setLookAndFeel (look.get());
#if JUCE_MODAL_LOOPS_PERMITTED
    return shown.show();
#else
    return 0;
#endif
}
