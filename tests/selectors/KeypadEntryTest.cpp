/*
 * Feeds key presses to KeypadEntry::press and checks the number that builds up and the action
 * handed back. The value, the shown flag and the text belong to the caller, so the tests keep them
 * from one press to the next. Typed sequences are checked by their end state, the actions press by
 * press, and a last case changes the state between presses.
 */
#include "selectors/KeypadEntry.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A new one starts with nothing typed, and each press goes on from what the presses before it
// left.
struct Entry
{
    int value = 0;
    bool shown = false;
    juce::String text;

    KeypadEntry::Action press (int id) { return KeypadEntry::press (id, value, shown, text); }
};

struct TypingCase
{
    const char* name;
    std::vector<int> presses;
    int value;
    bool shown;
    const char* text;
};
} // namespace

TEST (KeypadEntry, TypedSequencesGiveTheNumberAPersonExpects)
{
    const TypingCase cases[] = {
        { "five digits keep the first four", { 1, 2, 3, 4, 5 }, 1234, true, "1234" },
        { "a leading zero is ignored", { 0 }, 0, false, "" },
        { "zero then digits", { 0, 4, 2 }, 42, true, "42" },
        { "a zero inside the number counts", { 3, 0, 0, 7 }, 3007, true, "3007" },
        { "clear starts again", { 9, 9, KeypadId::Clear, 7 }, 7, true, "7" },
        { "clear alone hides the entry", { 5, KeypadId::Clear }, 0, false, "" },
        { "steps and enter leave the entry",
          { 8, KeypadId::StepNext, KeypadId::StepPrevious, KeypadId::Enter },
          8,
          true,
          "8" },
        { "an unknown id changes nothing", { 6, 55, 150 }, 6, true, "6" },
    };
    for (const auto& c : cases)
    {
        // Each row needs its own entry, or its digits would run on from the row before.
        Entry e;
        for (int id : c.presses)
            e.press (id);
        EXPECT_EQ (e.value, c.value) << c.name;
        EXPECT_EQ (e.shown, c.shown) << c.name;
        EXPECT_EQ (e.text, juce::String (c.text)) << c.name;
    }
}

TEST (KeypadEntry, EachPressTellsTheOwnerWhatToDo)
{
    using A = KeypadEntry::Action;
    Entry e;
    EXPECT_EQ (e.press (0), A::None);
    EXPECT_EQ (e.press (1), A::EntryChanged);
    EXPECT_EQ (e.press (KeypadId::Enter), A::Enter);
    EXPECT_EQ (e.press (KeypadId::StepPrevious), A::StepPrevious);
    EXPECT_EQ (e.press (KeypadId::StepNext), A::StepNext);
    // With the 1 typed above these make 1234, so the entry is full and the next digit changes
    // nothing, which the owner learns from None.
    e.press (2);
    e.press (3);
    e.press (4);
    EXPECT_EQ (e.press (5), A::None) << "a fifth digit is dropped";
    EXPECT_EQ (e.press (KeypadId::Clear), A::EntryChanged);
    EXPECT_EQ (e.press (-1), A::None);
}

TEST (KeypadEntry, AnEntryTheDisplayDroppedStartsAFreshNumber)
{
    // The display clears its entry value and flag when it shows new content.
    Entry e;
    e.press (1);
    e.press (2);
    // The text still reads "12" here. With the flag off, the 7 must replace it: "7", not "127".
    e.value = 0;
    e.shown = false;
    e.press (7);
    EXPECT_EQ (e.value, 7);
    EXPECT_EQ (e.text, "7");
}
