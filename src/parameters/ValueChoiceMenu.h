#pragma once

#include "parameters/ObjectNameSource.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** One entry of the value menu: the menu item id, the value it stands for and its text. */
struct ValueMenuItem
{
    int id = 0;
    int value = 0;
    juce::String text;
};

/** The items of a value menu: every value of a range in ascending order with the formatter's
    text, except values whose text is exactly the unnamed-object mark (star, slash, star).

    Item ids are value + 1000, as the editor has always numbered them. A range that reaches
    -1000 or below (or so high that value + 1000 overflows) is numbered 1, 2, ... from its
    minimum instead, so that every value stays choosable and no value gets the id 0 that
    stands for a dismissed menu. */
struct ValueMenuModel
{
    std::vector<ValueMenuItem> items;
    juce::int64 idOffset = 1000; // id = value + idOffset

    /** The value of a menu result, or nothing for a dismissed menu (0) or an unknown id. */
    std::optional<int> valueForResult (int menuResult) const;
};

/** Ranges wider than this offer their first maxValueMenuItems values only, so that a
    mistaken range can never build a menu of billions of items. The widest range in the
    parameter table has 8193 values. */
constexpr int maxValueMenuItems = 65536;

/** The result of chooseParameterValue (the menu's presenter) for a dismissed menu. */
constexpr int valueMenuDismissed = -1000;

/** Builds the items of the value menu of format over min..max (both included); empty when
    min is greater than max. */
ValueMenuModel buildValueMenu (const ObjectNameSource& names, int format, int min, int max);
