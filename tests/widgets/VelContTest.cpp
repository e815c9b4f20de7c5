// The parameter value field, driven by mouse and wheel over an engine linked to the simulated
// instrument: the words the owner hears and the edits the instrument receives for each way of
// changing a value, cycling of small ranges, drag steps, the value menu, and a gallery.

#include "widgets/VelCont.h"
#include "engine/EngineTypes.h"
#include "support/BridgeOverEngine.h"
#include "support/HeadlessEngine.h"
#include "support/Screenshots.h"
#include "widgets/ValueMenuPresenter.h"
#include "widgets/WidgetEvents.h"

#include <gtest/gtest.h>

#include <vector>

using namespace WidgetEvents;

namespace
{
/** One parameter edit as the instrument received it: the five address controllers 110-114
    and the value of controllers 118/119. */
struct Edit
{
    int a110, a111, a112, a113, a114, value;
    bool operator== (const Edit& o) const
    {
        return a110 == o.a110 && a111 == o.a111 && a112 == o.a112 && a113 == o.a113 && a114 == o.a114 &&
               value == o.value;
    }
};

std::ostream& operator<< (std::ostream& os, const Edit& e)
{
    return os << "{" << e.a110 << "," << e.a111 << "," << e.a112 << "," << e.a113 << "," << e.a114 << " = " << e.value
              << "}";
}

/** A zone key field as the setup selector builds it (zone 2, note 60, drag step 3) over a
    linked engine, and what comes out of it. */
struct Field
{
    explicit Field (int style = VelCont::DragField, int minV = 0, int maxV = 127, int v = 60)
    {
        field.minimum = minV;
        field.maximum = maxV;
        field.value = v;
        field.editKind = 5;
        field.row = 43;
        field.layer = 2;
        field.editAddress[2] = 15;
        field.format = 777;
        field.dragStep = 3.0f;
        field.setLayout (0, 0, style == VelCont::WideField ? 140 : 86, style == VelCont::DragField ? 18 : 22, style);
        link.instrument.clearReceived();
    }

    std::vector<Edit> takeEdits()
    {
        std::vector<std::vector<juce::uint8>> cc;
        for (auto& m : link.instrument.receivedBytes())
            if (m.size() == 3 && (m[0] & 0xF0) == 0xB0)
                cc.push_back (m);
        link.instrument.clearReceived();
        std::vector<Edit> edits;
        for (size_t i = 0; i + 7 <= cc.size(); i += 7)
            edits.push_back ({ cc[i][2], cc[i + 1][2], cc[i + 2][2], cc[i + 3][2], cc[i + 4][2],
                               cc[i + 5][2] * 128 + cc[i + 6][2] - 8192 });
        return edits;
    }

    std::vector<juce::uint64> takeWords()
    {
        std::vector<juce::uint64> words (field.events.begin(), field.events.end());
        field.events.clearQuick();
        return words;
    }

    HeadlessEngine link;
    BridgeOverEngine door { *link.engine };
    VelCont field { &door.bridge };
};

juce::uint64 valueWord (int value)
{
    return UiEventWord::make (UiEventKind::ControlValueChanged, 0, 43, 0, value);
}
} // namespace

TEST (VelCont, AUserChangeIsPostedAndSentOnceAndOnlyWhenItChangesTheValue)
{
    Field f;
    ASSERT_TRUE (f.link.engine->ports->outputOpen.load());

    // The wheel at 60: one word, one edit of zone 2's key field.
    f.field.mouseWheelMove (at (f.field, 5, 5), wheel (1.0f));
    EXPECT_EQ (f.field.value, 61);
    EXPECT_EQ (f.takeWords(), (std::vector<juce::uint64> { valueWord (61) }));
    EXPECT_EQ (f.takeEdits(), (std::vector<Edit> { { 5, 2, 0, 0, 15, 61 } }));

    // The documented layout of a word of row 43, channel 0, index 0 and value 60.
    EXPECT_EQ (valueWord (60), 0x0011000002B0003Cull);
    f.field.mouseWheelMove (at (f.field, 5, 5), wheel (-1.0f));
    EXPECT_EQ (f.takeWords(), (std::vector<juce::uint64> { 0x0011000002B0003Cull }));
    f.takeEdits();

    // At the range's end the wheel changes nothing: no word, no edit.
    f.field.setValue (127);
    f.field.mouseWheelMove (at (f.field, 5, 5), wheel (1.0f));
    EXPECT_EQ (f.field.value, 127);
    EXPECT_TRUE (f.takeWords().empty());
    EXPECT_TRUE (f.takeEdits().empty());

    // setValue shows without telling; beyond the range it settles on the end.
    f.field.setValue (500);
    EXPECT_EQ (f.field.value, 127);
    f.field.setValue (-3);
    EXPECT_EQ (f.field.value, 0);
    EXPECT_TRUE (f.takeWords().empty());
    EXPECT_TRUE (f.takeEdits().empty());

    // setValueAndText tells and sends even when the value stays.
    f.field.setValueAndText (0);
    EXPECT_EQ (f.takeWords(), (std::vector<juce::uint64> { valueWord (0) }));
    EXPECT_EQ (f.takeEdits().size(), 1u);

    // Edit kind 0: words, never edits.
    f.field.editKind = 0;
    f.field.mouseWheelMove (at (f.field, 5, 5), wheel (1.0f));
    EXPECT_EQ (f.takeWords().size(), 1u);
    EXPECT_TRUE (f.takeEdits().empty());

    // A passive field ignores presses (only the owner hears them) but turns with the wheel.
    f.field.editKind = 5;
    f.field.passive = true;
    ChangeCounter announced (f.field);
    f.field.mouseDown (at (f.field, 5, 5));
    f.field.mouseDrag (drag (f.field, 5, 5, 5, -60));
    f.field.mouseUp (at (f.field, 5, -60));
    EXPECT_EQ (f.field.value, 1);
    EXPECT_TRUE (f.takeWords().empty());
    EXPECT_EQ (announced.deliver(), 1);
    f.field.mouseWheelMove (at (f.field, 5, 5), wheel (1.0f));
    EXPECT_EQ (f.field.value, 2);
    EXPECT_EQ (f.takeEdits(), (std::vector<Edit> { { 5, 2, 0, 0, 15, 2 } }));
}

TEST (VelCont, DragsStepByTheirPixelsAndSmallRangesCycle)
{
    struct DragCase
    {
        const char* name;
        int dx, dy, expected;
    };
    const DragCase drags[] = {
        { "30 up", 0, -30, 70 },
        { "30 right", 30, 0, 70 },
        { "29 up", 0, -29, 69 },
        { "30 down", 0, 30, 50 },
        { "up and left", -9, -30, 67 },
        { "far up: the maximum", 0, -900, 127 },
        { "far down: the minimum", 0, 900, 0 },
    };
    for (auto& c : drags)
    {
        SCOPED_TRACE (c.name);
        Field f;
        f.field.mouseDown (at (f.field, 20, 8));
        f.field.mouseDrag (drag (f.field, 20, 8, 20 + c.dx, 8 + c.dy));
        f.field.mouseUp (at (f.field, 20 + c.dx, 8 + c.dy));
        EXPECT_EQ (f.field.value, c.expected);
        EXPECT_FALSE (f.field.dragging);
        const auto edits = f.takeEdits();
        ASSERT_EQ (edits.size(), 1u);
        EXPECT_EQ (edits[0].value, c.expected);
    }

    // A range ending at 14 or below drags at 15 pixels a step, whatever the owner set before.
    Field narrow (VelCont::DragField, 0, 14, 5);
    EXPECT_EQ (narrow.field.dragStep, 15.0f);
    narrow.field.mouseDown (at (narrow.field, 20, 8));
    narrow.field.mouseDrag (drag (narrow.field, 20, 8, 20, 8 - 44));
    EXPECT_EQ (narrow.field.value, 7);

    // A small range cycles on each click (menu field: on release; drag field: on press) and
    // sends every step; it never opens the menu.
    int menusOpened = 0;
    ScopedValueMenuPresenter noMenu (
        [&menusOpened] (juce::PopupMenu&)
        {
            ++menusOpened;
            return 0;
        });
    for (int style : { (int) VelCont::MenuField, (int) VelCont::DragField })
    {
        SCOPED_TRACE (style);
        Field toggle (style, 1, 2, 1);
        std::vector<int> seen;
        for (int i = 0; i < 3; ++i)
        {
            toggle.field.mouseDown (at (toggle.field, 5, 5));
            toggle.field.mouseUp (at (toggle.field, 5, 5));
            seen.push_back (toggle.field.value);
        }
        EXPECT_EQ (seen, (std::vector<int> { 2, 1, 2 }));
        EXPECT_EQ (toggle.takeEdits().size(), 3u);
        EXPECT_EQ (toggle.takeWords().size(), 3u);
    }
    EXPECT_EQ (menusOpened, 0);
}

TEST (VelCont, TheValueMenuPostsEveryChoiceAndSendsNewValues)
{
    struct Case
    {
        const char* name;
        int pickedValue; // -1: dismissed
        int words, edits, valueAfter;
    };
    const Case cases[] = {
        { "dismissed", -1, 0, 0, 60 },
        { "the shown value", 60, 1, 0, 60 },
        { "a new value", 72, 1, 1, 72 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Field f (VelCont::MenuField);
        int offeredItems = 0;
        ScopedValueMenuPresenter pick (
            [&] (juce::PopupMenu& menu)
            {
                offeredItems = menu.getNumItems();
                return c.pickedValue < 0 ? 0 : c.pickedValue + 1000;
            });
        f.field.mouseDown (at (f.field, 5, 5));
        f.field.mouseUp (at (f.field, 5, 5));
        EXPECT_EQ (offeredItems, 128);
        EXPECT_EQ (f.field.value, c.valueAfter);
        const auto words = f.takeWords();
        ASSERT_EQ ((int) words.size(), c.words);
        if (c.words > 0)
        {
            EXPECT_EQ (words[0], valueWord (c.valueAfter));
        }
        const auto edits = f.takeEdits();
        ASSERT_EQ ((int) edits.size(), c.edits);
        if (c.edits > 0)
        {
            EXPECT_EQ (edits[0], (Edit { 5, 2, 0, 0, 15, c.valueAfter }));
        }
    }
}

TEST (VelCont, TheWideFieldTellsItsOwnerOfARelease)
{
    Field f (VelCont::WideField, 0, 8191, 12);
    f.field.eventIndex = 3;
    f.field.channel = 4;
    f.field.mouseDown (at (f.field, 20, 5));
    EXPECT_TRUE (f.takeWords().empty());
    f.field.mouseUp (at (f.field, 20, 5));
    EXPECT_EQ (f.takeWords(),
               (std::vector<juce::uint64> { UiEventWord::make (UiEventKind::ControlReleased, 3, 0, 4, 0) }));
    // A release without a press of its own says nothing.
    f.field.mouseUp (at (f.field, 20, 5));
    EXPECT_TRUE (f.takeWords().empty());
    EXPECT_TRUE (f.takeEdits().empty());
}

TEST (VelCont, PictureOfTheStyles)
{
    Screenshots::Gallery gallery (900);
    Field menu (VelCont::MenuField, 0, 127, 64);
    menu.field.format = 0;
    gallery.add (menu.field, "menu field");
    Field key (VelCont::DragField, 0, 127, 60);
    gallery.add (key.field, "key field (777)");
    Field program (VelCont::WideField, 0, 8191, 12);
    program.field.format = 2100;
    gallery.add (program.field, "program field (2100)");
    Field toggle (VelCont::DragField, 1, 2, 2);
    toggle.field.format = 327;
    gallery.add (toggle.field, "switch (327)");
    EXPECT_TRUE (gallery.save ("15-value-fields").existsAsFile());
}
