/*
 * Checks how a range of parameter values becomes a menu and how the picked item becomes a value
 * again. buildValueMenu gives each item a value, a text and an id, toPopupMenu turns that model
 * into a JUCE menu, and valueForResult leads from the id back to the value. The picking functions
 * run the whole path, with a scoped presenter standing in for the user. Throughout, the id 0 means
 * a dismissed menu, so no item may carry it.
 */
#include "parameters/FakeObjectNames.h"

#include "objects/QN6Class.h"
#include "objects/QN6ObjectNames.h"
#include "widgets/ValueMenuPresenter.h"

#include <gtest/gtest.h>

namespace
{
/** Texts of a menu's items in order. */
juce::StringArray textsOf (const ValueMenuModel& model)
{
    juce::StringArray texts;
    for (const auto& item : model.items)
        texts.add (item.text);
    return texts;
}

/** Picks the item with the given text, as a user would, or dismisses the menu (id 0). */
ValueMenuPresenter pickText (const juce::String& text)
{
    // The text is captured by value, because the presenter is called after pickText has returned.
    return [text] (juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return it.getItem().itemID;
        return 0;
    };
}

/** Picks the first or the last item of the menu. */
ValueMenuPresenter pickEnd (bool last)
{
    // An empty menu never enters the loop, so the result is 0, as for a dismissed one.
    return [last] (juce::PopupMenu& menu)
    {
        int id = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            id = it.getItem().itemID;
            if (! last)
                break;
        }
        return id;
    };
}
} // namespace

TEST (ValueChoiceMenu, ItemsCarryValuePlus1000AndTheFormattersText)
{
    NoObjectNames names;

    const auto onOff = buildValueMenu (names, 778, 0, 1);
    ASSERT_EQ (onOff.items.size(), 2u);
    EXPECT_EQ (onOff.items[0].id, 1000);
    EXPECT_EQ (onOff.items[0].text, "OFF");
    EXPECT_EQ (onOff.items[1].id, 1001);
    EXPECT_EQ (onOff.items[1].text, "ON");

    // From -64 to 64 there are 64 + 1 + 64 = 129 items. The first id is -64 + 1000 = 936, and
    // index 64 holds the value 0.
    const auto pan = buildValueMenu (names, 107, -64, 64);
    ASSERT_EQ (pan.items.size(), 129u);
    EXPECT_EQ (pan.items.front().text, "L: 64");
    EXPECT_EQ (pan.items.front().id, 936);
    EXPECT_EQ (pan.items[64].text, "< 0 >");
    EXPECT_EQ (pan.items.back().text, "R: 64");

    // A minimum above the maximum gives an empty menu, not an error.
    EXPECT_TRUE (buildValueMenu (names, 778, 5, 4).items.empty());

    // Values outside an enumeration keep their items, with empty texts.
    const auto keyModes = buildValueMenu (names, 501, 0, 12);
    ASSERT_EQ (keyModes.items.size(), 13u);
    EXPECT_EQ (textsOf (keyModes)[9], "1NoteAutoHi");
    for (int i = 10; i < 13; ++i)
        EXPECT_TRUE (keyModes.items[(size_t) i].text.isEmpty());
}

TEST (ValueChoiceMenu, UnnamedObjectsAreLeftOutAndTheirNeighboursKeepTheirIds)
{
    FakeObjectNames names;
    names.with (ObjectList::fxChains, 2, "Room")
        .with (ObjectList::fxChains, 3, "*/*")
        .with (ObjectList::fxChains, 4, "Hall");

    const auto model = buildValueMenu (names, 2201, 2, 4);
    ASSERT_EQ (model.items.size(), 2u);
    EXPECT_EQ (model.items[0].id, 1002);
    EXPECT_EQ (model.items[0].text, "Room");
    EXPECT_EQ (model.items[1].id, 1004);
    EXPECT_EQ (model.items[1].text, "Hall");
    EXPECT_EQ (model.valueForResult (1004), 4);
}

TEST (ValueChoiceMenu, AChoiceMapsBackToItsValueAndDismissalIsNotAValue)
{
    NoObjectNames names;
    {
        ScopedValueMenuPresenter presenter (pickText ("ON"));
        EXPECT_EQ (pickParameterValue (names, 778, 0, 1), 1);
    }
    {
        ScopedValueMenuPresenter presenter (pickText ("L: 10"));
        EXPECT_EQ (pickParameterValue (names, 107, -64, 64), -10);
    }
    {
        ScopedValueMenuPresenter presenter (pickText ("no such item"));
        // Dismissal is nullopt and not a number, since in this range 0 and negative values are
        // real choices.
        EXPECT_EQ (pickParameterValue (names, 107, -64, 64), std::nullopt);
    }
    {
        ScopedValueMenuPresenter presenter (pickEnd (true));
        EXPECT_EQ (pickParameterValue (names, 778, 5, 4), std::nullopt);
    }
}

TEST (ValueChoiceMenu, ChooseParameterValueReturnsMinus1000WhenDismissed)
{
    QN6Class objectSet;
    {
        ScopedValueMenuPresenter presenter (pickText ("Bank 3"));
        // The text counts banks from 1 and the value from 0, so "Bank 3" is the value 2.
        EXPECT_EQ (chooseParameterValue (QN6ObjectNames (objectSet), 744, 0, 31), 2);
    }
    {
        ScopedValueMenuPresenter presenter (pickText ("nothing"));
        EXPECT_EQ (chooseParameterValue (QN6ObjectNames (objectSet), 744, 0, 31), valueMenuDismissed);
    }
}

// Values at -1000 and below would get the id 0 (the dismissed menu) or negative ids, which a
// menu cannot return; such ranges are numbered from 1 so that every value can be chosen.
TEST (ValueChoiceMenu, RangesReachingMinus1000StayChoosable)
{
    NoObjectNames names;
    const struct
    {
        const char* what;
        int min, max;
    } ranges[] = {
        { "down to -1000", -1000, -990 },
        { "down to -1001", -1001, -999 },
        { "far below", -5000, -4000 },
        { "lowest int", -2147483647 - 1, -2147483647 - 1 + 5 },
        { "highest int", 2147483647 - 5, 2147483647 },
    };
    for (const auto& r : ranges)
    {
        SCOPED_TRACE (r.what);
        const auto model = buildValueMenu (names, 0, r.min, r.max);
        ASSERT_FALSE (model.items.empty());
        for (const auto& item : model.items)
        {
            EXPECT_GT (item.id, 0);
            EXPECT_EQ (model.valueForResult (item.id), item.value);
        }
        EXPECT_EQ (model.valueForResult (0), std::nullopt);

        ScopedValueMenuPresenter first (pickEnd (false));
        EXPECT_EQ (pickParameterValue (names, 0, r.min, r.max), r.min);
        // The first presenter is still in scope here, so the one set last has to be the one that
        // is asked.
        ScopedValueMenuPresenter last (pickEnd (true));
        EXPECT_EQ (pickParameterValue (names, 0, r.min, r.max), r.max);
    }
}

TEST (ValueChoiceMenu, AWholeIntRangeIsCappedInsteadOfBuildingBillionsOfItems)
{
    NoObjectNames names;
    // The lowest int is written as a subtraction because 2147483648 does not fit an int. The range
    // holds 2^32 values, so their number does not fit one either.
    const auto model = buildValueMenu (names, 0, -2147483647 - 1, 2147483647);
    ASSERT_EQ (model.items.size(), (size_t) maxValueMenuItems);
    EXPECT_EQ (model.items.front().value, -2147483647 - 1);
    EXPECT_EQ (model.items.front().id, 1);
}

TEST (ValueChoiceMenu, ProgramRowsOfferAll8191Programs)
{
    FakeObjectNames names;
    names.with (ObjectList::programs, 1, "Init");
    const auto model = buildValueMenu (names, 2100, 1, 8191);
    ASSERT_EQ (model.items.size(), 8191u);
    EXPECT_EQ (model.items.front().text, "1 Init");
    // A program without a name keeps its row, with its number and a blank, unlike the unnamed FX
    // chains above.
    EXPECT_EQ (model.items.back().text, "8191 ");
    EXPECT_EQ (model.items.back().id, 9191);
    EXPECT_EQ (toPopupMenu (model).getNumItems(), 8191);
}
