// The LCD display: which picture tile and category line each program category shows, what a
// press reports, the number rules, the fixed size of the small panel, and a gallery of every
// style for a person to look at.

#include "widgets/LCD_Comp.h"
#include "support/Screenshots.h"
#include "widgets/WidgetEvents.h"

#include <gtest/gtest.h>

using namespace WidgetEvents;

// Checks LCD_Comp through its static category lookups, its public fields and its mouse handlers,
// without a window or an owner. Tables of cases carry the expected results, and SCOPED_TRACE names
// the failing row. Events are handed straight to the handlers, and ChangeCounter then delivers the
// pending change messages and returns a running total. The last test fills the display with
// setContent(), adjusts fields afterwards and writes the pictures to a file.
TEST (LCD_Comp, EachCategoryShowsItsTileAndLine)
{
    struct Case
    {
        int main, sub;
        int column, row;
        const char* line;
    };
    // The sub code may choose the column as well as the row: main 7 gives column 7, 5 or 8 for
    // subs 1, 2 and 3 while the line stays "SYNTH". A sub code without a name of its own falls
    // back to the bare category, as 2/4 gives row 0 and "E. PIANO". A main code outside the table,
    // such as 21 or -3, passes through as the column and is printed as a number.
    const Case cases[] = {
        { 0, 0, 0, 0, "-----------" },
        { 1, 1, 1, 0, "PIANO: German" },
        { 1, 3, 1, 2, "PIANO: Triple" },
        { 2, 2, 2, 2, "E. PIANO: 73 Rhodes" },
        { 2, 4, 2, 0, "E. PIANO" },
        { 3, 2, 3, 1, "CLAV: Harpsichord" },
        { 4, 2, 4, 1, "ORGAN: Farsifa" },
        { 4, 4, 4, 3, "ORGAN: Pipe" },
        { 5, 1, 9, 1, "STRINGS" },
        { 6, 3, 6, 0, "PAD" },
        { 7, 1, 7, 0, "SYNTH" },
        { 7, 2, 5, 0, "SYNTH" },
        { 7, 3, 8, 0, "SYNTH" },
        { 8, 0, 10, 0, "BRASS / WIND" },
        { 9, 0, 12, 0, "ENSEMBLE" },
        { 10, 0, 19, 0, "HYBRID" },
        { 11, 1, 13, 1, "GUITAR / BASS" },
        { 11, 2, 14, 1, "GUITAR / BASS" },
        { 11, 3, 13, 0, "GUITAR / BASS" },
        { 12, 2, 16, 0, "DRUM / PERC" },
        { 13, 1, 20, 0, "MISC: Acoustic" },
        { 13, 3, 20, 0, "MISC" },
        // 14 reads as every list of programs reads it.
        { 14, 1, 14, 1, "FM: Acoustic" },
        { 14, 0, 14, 0, "FM" },
        { 21, 0, 21, 0, "21" },
        { -3, 0, -3, 0, "-3" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.main) + "/" + juce::String (c.sub));
        EXPECT_EQ (LCD_Comp::categoryTile (c.main, c.sub), juce::Point<int> (c.column, c.row));
        EXPECT_EQ (LCD_Comp::categoryLine (c.main, c.sub), c.line);

        // Every code paints, including those whose tile lies outside the sheet.
        LCD_Comp lcd (0, 240, 140);
        lcd.setContent (12, c.main, c.sub, "Name", {}, "Ch. 1", "ARCH");
        Screenshots::paint (lcd);
    }
}

TEST (LCD_Comp, PressesReportWhereTheyLandAndReleasesFollow)
{
    struct Case
    {
        int x, y, code;
    };
    // The limits are inclusive: (62, 32) is still 501, one pixel further right gives 503 and one
    // pixel further down 502.
    const Case cases[] = { { 70, 10, 503 }, { 10, 40, 502 }, { 62, 32, 501 }, { 63, 32, 503 }, { 62, 33, 502 } };
    LCD_Comp lcd (-1, 212, 103);
    ChangeCounter announced (lcd);
    int expected = 0;
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        lcd.mouseDown (at (lcd, c.x, c.y));
        EXPECT_EQ (lcd.clickCode, c.code);
        lcd.mouseUp (at (lcd, c.x, c.y));
        EXPECT_EQ (lcd.clickCode, 506);
        expected += 1; // change messages coalesce until delivered
        EXPECT_EQ (announced.deliver(), expected);
    }

    // Limits follow the scale.
    lcd.scale = 2.0f;
    // Unscaled, x 70 would lie beyond 62 and give 503; at scale 2 the limits double to 124 and 64,
    // so the point falls in the 501 area.
    lcd.mouseDown (at (lcd, 70, 40));
    EXPECT_EQ (lcd.clickCode, 501);
}

TEST (LCD_Comp, NumbersEntriesAndSizes)
{
    LCD_Comp small (-1, 212, 103);
    EXPECT_EQ (small.getWidth(), 216);
    EXPECT_EQ (small.getHeight(), 48);
    EXPECT_EQ (small.xOffset, 0);

    LCD_Comp display (0, 240, 140);
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (0, 0, 240, 140));
    // 14 is half of 240 - 212, and 18 is half of 140 - 103 rounded down.
    EXPECT_EQ (display.xOffset, 14);
    EXPECT_EQ (display.yOffset, 18);

    const std::pair<int, const char*> numbers[] = { { 0, "" }, { 1205, "1205" }, { -4, "" }, { 1, "1" } };
    for (auto& [n, text] : numbers)
    {
        // An open entry is set up before each call, so the checks below see setNumber() close it
        // rather than the default state.
        display.entryShown = true;
        display.entryValue = 77;
        display.setNumber (n);
        EXPECT_EQ (display.numberText, text);
        EXPECT_FALSE (display.entryShown);
        EXPECT_EQ (display.entryValue, 0);
    }
    display.entryShown = true;
    display.setContent (9, 1, 1, "Grand", "PIANO", "Ch. 3", "ARCH");
    EXPECT_FALSE (display.entryShown);
    EXPECT_EQ (display.numberText, "9");
}

TEST (LCD_Comp, PictureOfEveryStyle)
{
    Screenshots::Gallery gallery (1000);
    LCD_Comp program (0, 240, 140);
    program.setContent (1205, 4, 2, "Full Drawbars", "ORGAN", "Ch. 1", "Tonewheel");
    gallery.add (program, "style 0, organ");
    program.setContent (7, 14, 1, "Bell Pad", "FM", "Ch. 16", "FM 6-op");
    // The entry fields must be set after setContent(), which closes an open entry.
    program.entryShown = true;
    program.entryText = "12_";
    gallery.add (program, "style 0, FM, typing");
    LCD_Comp setup (1, 240, 120);
    setup.setContent (33, 0, 0, "Split Stage", {}, {}, {});
    gallery.add (setup, "style 1");
    LCD_Comp chain (2, 212, 103);
    chain.topTextX = 140;
    chain.setContent (4, 0, 0, "Wide Hall", {}, "Ch. 2 Insert", {});
    gallery.add (chain, "style 2, slot header");
    LCD_Comp small (-1, 0, 0);
    small.setContent (12, 0, 0, "Stretch A", "Tuning", "User", "read only");
    gallery.add (small, "style -1");
    EXPECT_TRUE (gallery.save ("15-lcd").existsAsFile());
}
