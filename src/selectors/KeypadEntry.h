#pragma once

#include <juce_core/juce_core.h>

#include <array>

class LCD_Comp;
class StsGrid;

/** Button ids shared by every keypad of the object choosers: the digits 0..9 by their own
    value, then the clear, enter and step buttons. */
namespace KeypadId
{
enum Code : int
{
    Clear = 99,
    Enter = 100,
    StepPrevious = 200,
    StepNext = 201
};
} // namespace KeypadId

/** The typed-number entry of a chooser keypad. The number lives in the owner's display (its
    entry value, entry text and the flag that shows the text in place of the object number);
    this helper applies one keypad press to those three fields and tells the owner what else
    the press asks for. Numbers run from 1 to 9999: a leading 0 is ignored and a fifth digit
    is dropped. Message thread. */
class KeypadEntry
{
public:
    /** What a press leaves for the owner to do. */
    enum class Action
    {
        None,         // not a keypad button, or a digit that changed nothing
        EntryChanged, // a digit or Clear changed the entry: repaint the display
        Enter,        // list every object and select the typed number
        StepPrevious, // move the list's selection back by one
        StepNext      // move it forward by one
    };

    static constexpr int maxDigits = 4;

    /** Ends a typed entry: the display shows its object again. */
    static void clearEntry (int& entryValue, bool& entryShown, juce::String& entryText);

    /** Applies the button to the entry fields. */
    static Action press (int buttonId, int& entryValue, bool& entryShown, juce::String& entryText);

    /** Applies the button to the display's entry and carries out what it asks of the list:
        Enter lists every non-empty object and selects the typed number (the list tells its
        listeners), the steps move the selection by one. Returns what was done. */
    static Action pressOnList (int buttonId, LCD_Comp& display, StsGrid& list);

    /** True for the two step buttons ("+" and "-"). */
    static bool isStepId (int buttonId) noexcept
    {
        return buttonId == KeypadId::StepNext || buttonId == KeypadId::StepPrevious;
    }
    /** A keypad caption's font height: the steps' signs larger than the digits. */
    static float captionHeight (int buttonId) noexcept { return isStepId (buttonId) ? 15.0f : 12.0f; }

    /** True for the ids a keypad has (the ten digits, Clear, Enter and the two steps). */
    static bool isKeypadId (int buttonId) noexcept;

    /** One keypad button: its caption, its id and its top-left corner. */
    struct Key
    {
        const char* caption;
        int id, x, y;
    };

    /** The twelve keys of a keypad's grid: 1 to 9 row by row, then Clear, 0 and Enter, in
        columns columnStep apart from left and rows 36 apart from top. */
    static std::array<Key, 12> gridKeys (int left, int top, int columnStep) noexcept;
};
