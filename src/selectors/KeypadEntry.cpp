#include "selectors/KeypadEntry.h"

bool KeypadEntry::isKeypadId (int buttonId) noexcept
{
    return juce::isPositiveAndBelow (buttonId, 10) || buttonId == KeypadId::Clear || buttonId == KeypadId::Enter ||
           buttonId == KeypadId::StepPrevious || buttonId == KeypadId::StepNext;
}

KeypadEntry::Action KeypadEntry::press (int buttonId, int& entryValue, bool& entryShown, juce::String& entryText)
{
    switch (buttonId)
    {
    case KeypadId::Clear:
        entryValue = 0;
        entryShown = false;
        entryText = {};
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
    if (entryValue <= 0)
    {
        // A number never starts with 0.
        if (digit == 0)
            return Action::None;
        entryValue = digit;
    }
    else
    {
        const auto digits = juce::String (entryValue);
        if (digits.length() >= maxDigits)
            return Action::None;
        entryValue = (digits + juce::String (digit)).getIntValue();
    }
    entryShown = true;
    entryText = juce::String (entryValue);
    return Action::EntryChanged;
}
