#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The plug-in's look: the typeface that stands in for "Arial" so that text measures the same
    on every machine, and the skin painters of the pages: the brushed-metal panel, the dark
    framed panel of the selector pages and dialogs, the black box behind an LCD and the raised
    bezel ring. The panel and bezel pictures are decoded on first use, each group once, and
    kept while the painter lives: one per process (SharedSkin), shared by every editor and
    page that holds it. Message thread only. */
class FeelAndLook : public juce::LookAndFeel_V4
{
public:
    FeelAndLook();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** The embedded metric-compatible "Arial" (Liberation Sans), regular or bold. */
    static juce::Typeface::Ptr arialTypeface (bool bold);

    /** "Arial" of a height from the embedded face, whatever look-and-feel is the default:
        the widgets draw their texts with it so that they measure the same everywhere. */
    static juce::Font arial (float height, bool bold = false);

    // -- painters ------------------------------------------------------------------------------

    /** A brushed-metal panel of width x height at the origin: the framed border, the texture
        tiled in rows inside it and the shading drawn over it at overlayColour's alpha. The
        last few panels are kept by size, so a bar that repaints draws a stored picture. */
    void drawBackground (juce::Graphics& g, int width, int height, juce::Colour overlayColour);

    /** The dark framed panel of a selector page or dialog at (x, y). */
    void drawFrame (juce::Graphics& g, int x, int y, int width, int height);

    /** A black box of width x height centred on (x, y, innerWidth, innerHeight). */
    static void drawLcdBox (juce::Graphics& g, int x, int y, int width, int height, int innerWidth, int innerHeight);

    /** A raised bezel ring 6 pixels wide just outside (x, y, width, height). */
    void drawHeader (juce::Graphics& g, int x, int y, int width, int height);

    /** One row of the brushed-metal texture: the part of the texture picture (from its left
        edge) drawn into the destination, same height, so rows are cut, never stretched
        vertically. */
    struct TextureRow
    {
        int sourceWidth;
        juce::Rectangle<int> destination;
    };
    /** The texture rows of a panel: 114-pixel rows from 5 pixels inside the top, the last one
        cut to end 5 pixels above the bottom. */
    static std::vector<TextureRow> textureRows (int width, int height);

    /** Which picture groups have been decoded so far. */
    bool panelGroupDecoded() const noexcept { return panelDecoded; }
    bool bezelGroupDecoded() const noexcept { return bezelDecoded; }

    /** Size of the brushed-metal texture tile. */
    static constexpr int textureWidth = 1009, textureHeight = 114;

private:
    void decodePanelGroup();
    void decodeBezelGroup();
    void drawBorder (juce::Graphics& g, int width, int height) const;

    bool panelDecoded = false, bezelDecoded = false;
    juce::Image panelTile, panelShading, edgeTop, edgeBottom, edgeLeft, edgeRight;
    juce::Image cornerTopLeft, cornerTopRight, cornerBottomLeft, cornerBottomRight;
    juce::Image bezelTopLeft, bezelTopRight, bezelBottomRight, bezelBottomLeft;
    juce::Image bezelTop, bezelBottom, bezelLeft, bezelRight;

    struct CachedPanel
    {
        int width, height;
        juce::uint32 overlay;
        juce::Image picture;
    };
    std::vector<CachedPanel> panels; // most recent last

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelAndLook)
};

/** The coloured 18-pixel title bar of a list group: green for exactly "CATEGORY", red
    otherwise, the title in white bold. */
void drawGroupHeader (juce::Graphics& g, int x, int y, int width, const juce::String& title);

/** The black-and-white look of every pop-up menu; the caller keeps it alive until the menu
    that uses it has closed. */
std::unique_ptr<juce::LookAndFeel> createPopupMenuLook();

/** Shows a menu modally in that look and returns the chosen item id (0: dismissed, or when
    modal loops are not allowed). Message thread only. */
int showMenuModally (const juce::PopupMenu& menu);

/** The process's one skin painter: made with the first holder (the editor, a page painting on
    its own), gone with the last. Hold one as a member where the painter is used. */
using SharedSkin = juce::SharedResourcePointer<FeelAndLook>;
