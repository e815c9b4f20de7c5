#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

class ObjectStore;

/** The details of one arrangement: its title and, for each of the 16 channels, the program
    number, the program's name and its category icon. Owners fill the fields and show it. */
class LibPreview : public juce::Component
{
public:
    LibPreview();

    /** The icon sheet cell (column, row) of a category and subcategory byte, or nothing for a
        category the 21 x 5 sheet does not hold. */
    static std::optional<juce::Point<int>> iconCell (int category, int subCategory);

    /** Program numbers as four digits: 7 -> "0007", 1373 -> "1373". */
    static juce::String programNumberText (int program);

    /** Fills the channel rows from 16 program numbers and the program store's names and
        categories, sets the title and clears blank. */
    void fill (const juce::String& newTitle, const std::array<int, 16>& programs, const ObjectStore& programStore);

    void paint (juce::Graphics& g) override;

    juce::String title;
    juce::StringArray channelLabels, programNumbers, programNames;
    juce::Array<int> categories, subCategories;
    juce::Image iconSheet;
    bool blank = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibPreview)
};
