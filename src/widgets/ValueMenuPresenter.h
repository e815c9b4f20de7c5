#pragma once

#include "parameters/ValueChoiceMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The items of a value menu as a juce::PopupMenu (enabled, none ticked). */
juce::PopupMenu toPopupMenu (const ValueMenuModel& model);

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

/** The same, with valueMenuDismissed (-1000) for a dismissed menu. A range that contains -1000
    itself needs pickParameterValue to tell the two apart. */
int chooseParameterValue (const ObjectNameSource& names, int format, int min, int max);
