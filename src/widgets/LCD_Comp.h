#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The display that shows a page's current object: number, name and, for programs, the
    category with its picture. Styles: -1 a small 216 x 48 panel (selector pages, the write
    dialog), 0 the channel program page's picture display, 1 the setup selector's, 2 the FX
    chain selector's (no black background, the slot header as top text). A press or release
    sets clickCode and sends a change message, which the owner reads in its callback.
    Message thread only. */
class LCD_Comp : public juce::Component, public juce::ChangeBroadcaster
{
public:
    /** Press codes: on the name line (below y 32), on the category (right of x 62), on the
        number; and the release. */
    enum ClickCode
    {
        ClickNumber = 501,
        ClickNameLine = 502,
        ClickCategory = 503,
        ClickReleased = 506
    };

    /** Style -1 is always 216 x 48; the others take the given size and centre the 212 x 103
        picture in it. */
    LCD_Comp (int style, int width, int height);

    /** Shows an object; ends a typed entry. The number shows only when it is 1 or more. */
    void setContent (int number, int mainCategory, int subCategory, const juce::String& name,
                     const juce::String& categoryText, const juce::String& topText,
                     const juce::String& bottomRightText);

    /** Shows another number; ends a typed entry. */
    void setNumber (int number);

    /** The category line of a program category: the main name, with ": " and the sub-category
        name when it has one ("ORGAN: Farsifa"). */
    static juce::String categoryLine (int mainCategory, int subCategory);
    /** The sub-category name, empty for subs without one. */
    static juce::String subCategoryName (int mainCategory, int subCategory);
    /** Column and row of a category's tile in the picture sheet. */
    static juce::Point<int> categoryTile (int mainCategory, int subCategory);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool entryShown = false;
    juce::String entryText;
    float scale = 1.0f;
    int number = 0;
    int entryValue = 0;
    int mainCategory = 0;
    int subCategory = 0;
    const int style;
    /** x of the top text: 180 in style -1; the FX chain selector sets 140. */
    int topTextX = 180;
    int clickCode = 0;
    /** The code of the last press, kept through the release: the press's change message is
        delivered after the release has already set clickCode. Owners that act on a press read
        it and set it back to 0. */
    int pressCode = 0;
    int displayWidth = 0, displayHeight = 0;
    juce::String name, numberText, categoryText, topText, bottomRightText;
    juce::Image picture;
    int xOffset = 0, yOffset = 0;

private:
    void paintSmallPanel (juce::Graphics&);
    void paintPictureDisplay (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LCD_Comp)
};
