/*
 * Draws one arrangement as a title and sixteen channel rows with icon, program number and name.
 * fill copies what the rows need out of the program store into parallel arrays indexed by channel,
 * and paint reads just those arrays, so a later change in the store shows after another fill.
 * iconCell turns the two category values of a row into a cell of the icon sheet. fill does not
 * repaint; its caller has to.
 */
#include "library/LibPreview.h"

#include "objects/ProgramRecords.h"
#include "widgets/SkinImages.h"

namespace
{
constexpr int sheetColumns = 21;
constexpr int sheetRows = 5;

juce::Font previewFont()
{
    return juce::Font ("Arial", 16.0f, juce::Font::plain);
}
} // namespace

LibPreview::LibPreview() : iconSheet (skinImage ("library_icon_sheet.png"))
{
    for (int channel = 1; channel <= 16; ++channel)
        channelLabels.add (juce::String (channel) + ".");
    setSize (280, 520);
}

// Categories 0 to 13 need the table because their sheet columns do not follow the category number:
// category 5 is in column 9, and category 7 picks its column by subcategory. Category 4 with
// subcategory 3 gives column 4, row 2. A subcategory without its own picture falls back to the
// category's default cell.
std::optional<juce::Point<int>> LibPreview::iconCell (int category, int s)
{
    // The sheet holds one column per main category; the columns beyond 13 are indexed by
    // the category itself, the rows by the subcategory.
    int column = 0, row = 0;
    switch (category)
    {
    case 0:
        break;
    case 1:
        column = 1;
        row = (s >= 2 && s <= 4) ? s - 1 : 0;
        break;
    case 2:
        column = 2;
        row = (s >= 1 && s <= 3) ? s : 0;
        break;
    case 3:
        column = 3;
        row = s == 2 ? 1 : 0;
        break;
    case 4:
        column = 4;
        row = (s >= 2 && s <= 4) ? s - 1 : 0;
        break;
    case 5:
        column = 9;
        row = s == 1 ? 1 : 0;
        break;
    case 6:
        column = 6;
        break;
    case 7:
        column = s == 2 ? 5 : (s == 3 ? 8 : 7);
        break;
    case 8:
        column = 10;
        break;
    case 9:
        column = 12;
        break;
    case 10:
        column = 19;
        break;
    case 11:
        column = s == 2 ? 14 : 13;
        row = (s == 1 || s == 2) ? 1 : 0;
        break;
    case 12:
        column = s == 2 ? 16 : 15;
        break;
    case 13:
        column = 20;
        break;
    // Negative values land here too. Category 17 with subcategory 2 gives cell (17, 2), while -1
    // or 21 fails the range check below and gets no icon.
    default:
        column = category;
        row = s;
        break;
    }
    if (column < 0 || column >= sheetColumns || row < 0 || row >= sheetRows)
        return std::nullopt;
    return juce::Point<int> (column, row);
}

juce::String LibPreview::programNumberText (int program)
{
    return juce::String (program).paddedLeft ('0', 4);
}

void LibPreview::fill (const juce::String& newTitle, const std::array<int, 16>& programs,
                       const ObjectStore& programStore)
{
    // The rows are appended, so without clearing, a second fill would leave the old sixteen in
    // front and paint would go on showing them.
    programNumbers.clear();
    programNames.clear();
    categories.clear();
    subCategories.clear();
    for (int program : programs)
    {
        programNumbers.add (programNumberText (program));
        programNames.add (ProgramRecords::programName (programStore, program));
        // Category bytes are signed on the instrument: a byte of 128 and above is no category.
        categories.add ((int) (juce::int8) programStore.objectByte (program, ProgramRecords::categoryByte));
        subCategories.add ((int) (juce::int8) programStore.objectByte (program, ProgramRecords::subCategoryByte));
    }
    title = newTitle;
    blank = false;
}

void LibPreview::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff373535));
    if (blank)
        return;

    const int w = getWidth();
    g.setFont (previewFont());
    g.setColour (juce::Colours::white);
    g.drawText (title, 12, 2, w, 30, juce::Justification::centredLeft, true);

    for (int k = 0; k < 16; ++k)
    {
        // Rows are 30 pixels high below the title: channel 1 starts at y 30, channel 16 at 480.
        const int y = 30 + 30 * k;
        g.setColour (juce::Colour (0xff7b7f94));
        g.drawRect (0, y + 2, w, 26, 1);

        if (const auto cell = iconCell (categories[k], subCategories[k]); cell && iconSheet.isValid())
        {
            g.setOpacity (1.0f);
            // Cells sit on a 50 x 25 grid, of which 49 x 24 is drawn; cell (4, 2) is read from x
            // 200, y 50.
            g.drawImage (iconSheet, 36, y + 3, 49, 24, 50 * cell->x, 25 * cell->y, 49, 24);
        }

        g.setColour (juce::Colour (0xffeeeeee));
        g.drawText (channelLabels[k], 6, y, 20, 30, juce::Justification::centredRight, true);
        g.setColour (juce::Colour (0xddeeeeee));
        g.drawText (programNumbers[k], 96, y, 240, 30, juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (0xffeeeeee));
        g.drawText (programNames[k], 138, y, 300, 30, juce::Justification::centredLeft, true);
    }
}
