/*
 * Shows the current object as a picture or small panel with text over it, and tells its listeners
 * where it was pressed. The setters only store values and ask for a repaint; all drawing happens
 * later in paint, which chooses its layout by the style fixed at construction. The static category
 * functions turn a pair of codes into a name or a tile position. Mouse events leave a code in the
 * public fields and send a change message that carries no data, so listeners must read those
 * fields.
 */
#include "widgets/LCD_Comp.h"

#include "objects/ObjectStore.h"
#include "widgets/FeelAndLook.h"
#include "widgets/SkinImages.h"

namespace
{
// The picture sheet: 21 columns by 5 rows of 212 x 103 tiles.
constexpr int tileWidth = 212, tileHeight = 103;
constexpr int sheetColumns = 21, sheetRows = 5;
// The small panel of style -1.
constexpr int smallWidth = 216, smallHeight = 48;

const juce::Colour amber { 0xffd0a304 };
const juce::Colour pale { 0xffe0e0e0 };
const juce::Colour nameColour { 0xffeeeeee };

juce::String numberTextOf (int number)
{
    return number >= 1 ? juce::String (number) : juce::String();
}
} // namespace

LCD_Comp::LCD_Comp (int displayStyle, int width, int height) : style (displayStyle)
{
    if (style >= 0 && style <= 2)
        picture = skinImage ("lcd_category_sheet.png");
    else
        picture = skinImage ("lcd_small_panel.png");

    if (style == -1)
    {
        displayWidth = smallWidth;
        displayHeight = smallHeight;
    }
    else
    {
        displayWidth = width;
        displayHeight = height;
        // Width 300 gives an offset of 44; a width below 212 gives a negative offset, which crops
        // the tile on both sides.
        xOffset = (displayWidth - tileWidth) / 2;
        yOffset = (displayHeight - tileHeight) / 2;
    }
    // This is the unscaled size: scale acts only in painting and hit testing, so changing it
    // doesn't resize the component here.
    setSize (displayWidth, displayHeight);
}

void LCD_Comp::setContent (int newNumber, int main, int sub, const juce::String& newName,
                           const juce::String& newCategoryText, const juce::String& newTopText,
                           const juce::String& newBottomRightText)
{
    entryShown = false;
    entryValue = 0;
    number = newNumber;
    mainCategory = main;
    subCategory = sub;
    name = newName;
    categoryText = newCategoryText;
    topText = newTopText;
    bottomRightText = newBottomRightText;
    numberText = numberTextOf (number);
    repaint();
}

// Name, category and the other texts stay those of the last setContent.
void LCD_Comp::setNumber (int newNumber)
{
    entryShown = false;
    entryValue = 0;
    number = newNumber;
    numberText = numberTextOf (number);
    repaint();
}

// The outer index is the main category and subs count from 1, so (4, 2) reads names[4][1],
// "Farsifa". The empty lists hold the places of categories without subs; removing one would shift
// all those after it.
juce::String LCD_Comp::subCategoryName (int main, int sub)
{
    static const std::vector<std::vector<const char*>> names = {
        {},
        { "German", "Japanese", "Triple" },
        { "77 Rhodes", "73 Rhodes", "Wurly" },
        { "Clavier", "Harpsichord", "Celeste" },
        { "B3", "Farsifa", "Vox", "Pipe" },
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        {},
        { "Acoustic", "Electric" },
        { "Acoustic", "Electric" },
    };
    if (! juce::isPositiveAndBelow (main, (int) names.size()))
        return {};
    const auto& subs = names[(size_t) main];
    if (sub < 1 || sub > (int) subs.size())
        return {};
    return subs[(size_t) sub - 1];
}

juce::String LCD_Comp::categoryLine (int main, int sub)
{
    // The same names as every list of programs ("FM" for 14, not its number).
    const auto subName = subCategoryName (main, sub);
    return programCategoryName (main) + (subName.isNotEmpty() ? ": " + subName : juce::String());
}

// The column often differs from the main category, and a sub without its own tile mostly falls
// back to row 0: (1, 3) gives column 1, row 2, while (1, 5) gives column 1, row 0.
juce::Point<int> LCD_Comp::categoryTile (int main, int sub)
{
    switch (main)
    {
    case 0:
        return { 0, 0 };
    case 1:
        return { 1, sub >= 2 && sub <= 4 ? sub - 1 : 0 };
    case 2:
        return { 2, sub >= 1 && sub <= 3 ? sub : 0 };
    case 3:
        return { 3, sub == 2 ? 1 : 0 };
    case 4:
        return { 4, sub >= 2 && sub <= 4 ? sub - 1 : 0 };
    case 5:
        return { 9, sub == 1 ? 1 : 0 };
    case 6:
        return { 6, 0 };
    case 7:
        // Here the sub selects the column, not the row.
        return { sub == 2 ? 5 : sub == 3 ? 8 : 7, 0 };
    case 8:
        return { 10, 0 };
    case 9:
        return { 12, 0 };
    case 10:
        return { 19, 0 };
    case 11:
        return { sub == 2 ? 14 : 13, sub == 1 || sub == 2 ? 1 : 0 };
    case 12:
        return { sub == 2 ? 16 : 15, 0 };
    case 13:
        return { 20, 0 };
    default:
        // Unlisted codes pass through unchecked, so the result may lie outside the sheet;
        // paintPictureDisplay tests it before drawing.
        return { main, sub };
    }
}

void LCD_Comp::paint (juce::Graphics& g)
{
    // Set before any drawing, so both layouts can work in unscaled coordinates.
    g.addTransform (juce::AffineTransform::scale (scale));
    if (style == -1)
        paintSmallPanel (g);
    else
        paintPictureDisplay (g);
}

void LCD_Comp::paintSmallPanel (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    // The source is the picture's whole real size, so an image of another resolution still fills
    // the panel.
    g.drawImage (picture, 0, 0, smallWidth, smallHeight, 0, 0, picture.getWidth(), picture.getHeight());

    g.setColour (pale);
    g.setFont (FeelAndLook::arial (14.0f, entryShown));
    g.drawText (entryShown ? entryText : numberText, 10, 3, 130, 14, juce::Justification::centredLeft, true);
    g.setFont (FeelAndLook::arial (12.0f));
    g.drawText (categoryText, 62, 3, 108, 13, juce::Justification::centredLeft, true);
    g.drawText (topText, topTextX, 2, 130, 14, juce::Justification::centredLeft, true);
    g.drawText (bottomRightText, 0, 30, 200, 14, juce::Justification::centredRight, true);

    g.setColour (nameColour);
    g.setFont (FeelAndLook::arial (17.0f, true));
    g.drawText (name, 10, 32, 200, 12, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff1d1d1d));
    g.drawLine (0.0f, (float) displayHeight, (float) displayWidth, (float) displayHeight);
    g.drawLine ((float) displayWidth, 0.0f, (float) displayWidth, (float) displayHeight);
}

void LCD_Comp::paintPictureDisplay (juce::Graphics& g)
{
    const int xo = xOffset, yo = yOffset;
    if (style != 2)
        g.fillAll (juce::Colours::black);

    // Only style 0 follows the category. For category 4, sub 3 the tile is (4, 2), cut from the
    // sheet at x 848, y 206.
    const auto tile = style == 0 ? categoryTile (mainCategory, subCategory) : juce::Point<int> (0, 1);
    // A code outside the sheet has no picture.
    if (juce::isPositiveAndBelow (tile.x, sheetColumns) && juce::isPositiveAndBelow (tile.y, sheetRows))
        g.drawImage (picture, xo, yo, tileWidth, tileHeight, tile.x * tileWidth, tile.y * tileHeight, tileWidth,
                     tileHeight);

    // The band is translucent, so the picture shows faintly behind the name; the frame starts one
    // pixel above it and ends one below.
    g.setColour (juce::Colour (0xe51f1c26));
    g.fillRect (xo, yo + 27, tileWidth, 24);
    g.setColour (juce::Colour (0x991f1c26));
    g.drawRect (xo, yo + 26, tileWidth, 26, 1);

    if (style == 0)
    {
        // These texts lie outside the tile, above and below it, so the display needs spare height:
        // 132 gives yOffset 14, just enough for both. The category line is built from the codes;
        // categoryText appears only in the small panel.
        g.setColour (amber);
        g.setFont (FeelAndLook::arial (12.0f));
        g.drawText (categoryLine (mainCategory, subCategory), xo + 4, yo + 104, 108, 13,
                    juce::Justification::centredLeft, true);
        g.drawText (topText, xo + 4, yo - 14, 130, 14, juce::Justification::centredLeft, true);
        g.drawText (bottomRightText, xo, yo + 104, 204, 14, juce::Justification::centredRight, true);
    }
    else if (style == 2)
    {
        // The FX chain selector's slot header, at the top right of the picture.
        g.setColour (amber);
        g.setFont (FeelAndLook::arial (12.0f));
        // topTextX counts from the component's left edge, not the tile's. The jmax keeps the width
        // from going negative when the text starts close to the right edge.
        g.drawText (topText, topTextX, yo + 6, juce::jmax (0, displayWidth - topTextX - 4), 14,
                    juce::Justification::centredLeft, true);
    }

    g.setColour (nameColour);
    g.setFont (FeelAndLook::arial (17.0f, true));
    g.drawText (name, xo + 50, yo + 32, 200, 12, juce::Justification::centredLeft, true);
    g.setColour (pale);
    // Uses the bold font set for the name, and is drawn after it, so it lies on top where the two
    // overlap.
    g.drawText (entryShown ? entryText : numberText, xo + 4, yo + 32, 130, 12, juce::Justification::centredLeft, true);
}

void LCD_Comp::mouseDown (const juce::MouseEvent& e)
{
    repaint();
    const auto p = e.getPosition().toFloat();
    // The limits grow with scale to match what is painted: at 1.5 they are y 48 and x 93. The name
    // line is tested first, so below its limit x doesn't matter.
    clickCode = p.y > 32.0f * scale ? ClickNameLine : p.x > 62.0f * scale ? ClickCategory : ClickNumber;
    pressCode = clickCode;
    sendChangeMessage();
}

void LCD_Comp::mouseUp (const juce::MouseEvent&)
{
    clickCode = ClickReleased;
    sendChangeMessage();
}
