/*
 * Turns keypad button ids into edits of a typed number and into list commands. press works only on
 * the three fields passed by reference and returns an Action; pressOnList feeds it the display's
 * own fields, then repaints or drives the list according to that result. No state stays here
 * between presses.
 */
#include "selectors/KeypadEntry.h"

#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"

#include <utility>

std::array<KeypadEntry::Key, 12> KeypadEntry::gridKeys (int left, int top, int columnStep) noexcept
{
    static constexpr std::pair<const char*, int> order[] = { { "1", 1 }, { "2", 2 },
                                                             { "3", 3 }, { "4", 4 },
                                                             { "5", 5 }, { "6", 6 },
                                                             { "7", 7 }, { "8", 8 },
                                                             { "9", 9 }, { "Clear", KeypadId::Clear },
                                                             { "0", 0 }, { "Enter", KeypadId::Enter } };
    std::array<Key, 12> keys {};
    // Column is i % 3 and row is i / 3: key 10, the "0", lands at left + columnStep, top + 108.
    for (int i = 0; i < 12; ++i)
        keys[(size_t) i] = { order[i].first, order[i].second, left + (i % 3) * columnStep, top + (i / 3) * 36 };
    return keys;
}

bool KeypadEntry::isKeypadId (int buttonId) noexcept
{
    return juce::isPositiveAndBelow (buttonId, 10) || buttonId == KeypadId::Clear || buttonId == KeypadId::Enter ||
           isStepId (buttonId);
}

void KeypadEntry::clearEntry (int& entryValue, bool& entryShown, juce::String& entryText)
{
    entryValue = 0;
    entryShown = false;
    entryText = {};
}

KeypadEntry::Action KeypadEntry::press (int buttonId, int& entryValue, bool& entryShown, juce::String& entryText)
{
    switch (buttonId)
    {
    case KeypadId::Clear:
        clearEntry (entryValue, entryShown, entryText);
        return Action::EntryChanged;
    case KeypadId::Enter:
        return Action::Enter;
    case KeypadId::StepPrevious:
        return Action::StepPrevious;
    case KeypadId::StepNext:
        return Action::StepNext;
    default:
        break;
    }

    if (! juce::isPositiveAndBelow (buttonId, 10))
        return Action::None;

    const int digit = buttonId;
    // Zero means nothing is typed yet, so the first digit replaces the value instead of being
    // appended.
    if (entryValue <= 0)
    {
        // A number never starts with 0.
        if (digit == 0)
            return Action::None;
        entryValue = digit;
    }
    else
    {
        // Digits are appended as text: 123 then 4 gives 1234, and a further digit returns None
        // with all three fields unchanged.
        const auto digits = juce::String (entryValue);
        if (digits.length() >= maxDigits)
            return Action::None;
        entryValue = (digits + juce::String (digit)).getIntValue();
    }
    entryShown = true;
    entryText = juce::String (entryValue);
    return Action::EntryChanged;
}

KeypadEntry::Action KeypadEntry::pressOnList (int buttonId, LCD_Comp& display, StsGrid& list)
{
    const auto action = press (buttonId, display.entryValue, display.entryShown, display.entryText);
    switch (action)
    {
    case Action::EntryChanged:
        display.repaint();
        break;
    case Action::Enter:
        // The filter is widened first, so that a number the former filter hid can be selected.
        // Enter leaves the fields alone, so entryValue still holds the typed number, or 0 after
        // Clear.
        list.setFilter (GridNonEmpty, 0);
        list.selectObject (display.entryValue, true);
        break;
    case Action::StepPrevious:
        list.moveSelection (-1);
        break;
    case Action::StepNext:
        list.moveSelection (1);
        break;
    case Action::None:
        break;
    }
    return action;
}
