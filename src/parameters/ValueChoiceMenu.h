#pragma once

#include "parameters/ObjectNameSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

class QN6Class;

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

    /** The same items as a juce::PopupMenu (enabled, none ticked). */
    juce::PopupMenu toPopupMenu() const;
};

/** Ranges wider than this offer their first maxValueMenuItems values only, so that a
    mistaken range can never build a menu of billions of items. The widest range in the
    parameter table has 8193 values. */
constexpr int maxValueMenuItems = 65536;

/** The result of chooseParameterValue for a dismissed menu. */
constexpr int valueMenuDismissed = -1000;

/** Builds the items of the value menu of format over min..max (both included); empty when
    min is greater than max. */
ValueMenuModel buildValueMenu (const ObjectNameSource& names, int format, int min, int max);

/** Shows a menu modally and returns the chosen item id, or 0 when it was dismissed. */
using ValueMenuPresenter = std::function<int (juce::PopupMenu&)>;

/** Replaces the modal presenter (tests hand in one that picks an item); an empty function
    restores the real pop-up menu. Message thread only. */
void setValueMenuPresenter (ValueMenuPresenter presenter);

/** Puts a presenter in place for its lifetime, then restores the real pop-up menu. */
struct ScopedValueMenuPresenter
{
    explicit ScopedValueMenuPresenter (ValueMenuPresenter presenter) { setValueMenuPresenter (std::move (presenter)); }
    ~ScopedValueMenuPresenter() { setValueMenuPresenter ({}); }
    JUCE_DECLARE_NON_COPYABLE (ScopedValueMenuPresenter)
};

/** Offers every value of min..max in a modal menu at the mouse position and returns the one
    picked, or nothing when the menu is dismissed. Message thread only. */
std::optional<int> pickParameterValue (const ObjectNameSource& names, int format, int min, int max);

/** The same for the engine's object set, with valueMenuDismissed (-1000) for a dismissed
    menu. A range that contains -1000 itself needs pickParameterValue to tell the two apart. */
int chooseParameterValue (const QN6Class& objectSet, int format, int min, int max);
