// The six object selector pages over a small song store: what tells them apart, where the
// frame and its children go for a width (the same after any number of openings, with no
// button added), the list buttons' filters, the jog wheel, the keypad and "OK".

#include "selectors/SelectorPage.h"

#include "engine/EngineTypes.h"
#include "engine/MidiCntrState.h"
#include "objects/ObjectTestBanks.h"
#include "objects/ObjectType.h"
#include "support/BridgeOverEngine.h"
#include "support/HeadlessEngine.h"
#include "support/MouseEvents.h"
#include "support/Screenshots.h"
#include "widgets/BigKnob.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"

#include <gtest/gtest.h>

namespace
{
/** A song store with 1 "Intro", 3 "Verse", 7 "Bridge", 12 "Outro" and 4100 "Encore". */
struct SongPage : ::testing::Test
{
    // Members are built in this order and destroyed in reverse: the bridge needs the engine, and
    // the page needs the bridge for as long as it lives.
    HeadlessEngine link { false };
    MidiCntrState& engine = *link.engine;
    BridgeOverEngine door { engine };
    std::unique_ptr<SngSelClass> page;

    SongPage()
    {
        using ObjectTestBanks::plainObject;
        // The numbers have gaps so that a row and a song number can't be confused: row 1 is song
        // 3, row 4 is song 4100.
        ObjectTestBanks::fill (*engine.objectSet.storeFor (ObjectType::Song), ObjectType::Song,
                               { { 1, plainObject (200, "Intro") },
                                 { 3, plainObject (200, "Verse") },
                                 { 7, plainObject (200, "Bridge") },
                                 { 12, plainObject (200, "Outro") },
                                 { 4100, plainObject (200, "Encore") } });
        // Built but not opened: each test opens the page with the channel, song and width it
        // needs.
        page = std::make_unique<SngSelClass> (door.bridge);
    }

    // The whole area given to open(). The page itself starts 62 lower, at 126, and is 584 high, so
    // both end at 710.
    static juce::Rectangle<int> area (int width) { return { 16, 64, width, 646 }; }

    StsGrid& list() { return *page->list; }

    void click (StsBut* b)
    {
        // A failed ASSERT leaves only this helper, so a missing button is reported and the calling
        // test goes on.
        ASSERT_NE (b, nullptr);
        b->mouseDown (mouseAt (*b, 5, 5));
        b->mouseUp (mouseAt (*b, 5, 5));
    }
    void type (std::initializer_list<const char*> keys)
    {
        for (auto key : keys)
            click (page->keypadButton (key));
    }

    // Hands over the queued words and empties the queue, so the next call returns only what came
    // after this one.
    juce::Array<juce::uint64> takeWords()
    {
        // The list reports a choice by a change message that is still waiting here; it has to be
        // delivered before the page's words are read.
        list().dispatchPendingMessages();
        auto words = page->pendingEvents;
        page->pendingEvents.clearQuick();
        return words;
    }

    // Turns the wheel one notch per step, the sign giving the direction: -2 sends two moves with a
    // deltaY of -1, and 0 sends none.
    void turnKnob (int steps)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = steps > 0 ? 1.0f : -1.0f;
        for (int i = 0; i < std::abs (steps); ++i)
            page->knob->mouseWheelMove (mouseAt (*page->knob, 50, 50), wheel);
        // The wheel's change messages arrive as one.
        page->knob->dispatchPendingMessages();
    }
};

// The word a song page should leave: kind from bit 48, the page code 112 from bit 32, 112 * 16 +
// channel from bit 16, and the song number in the low 16 bits. songWord (7, 5, 4100) is
// 0x0007007007051004, as 112 * 16 + 5 is 0x0705 and 4100 is 0x1004. A value above 65535 would run
// into the channel field.
juce::uint64 songWord (int kind, int channel, int value)
{
    return ((juce::uint64) kind << 48) | ((juce::uint64) 112 << 32) | ((juce::uint64) (112 * 16 + channel) << 16) |
           (juce::uint64) value;
}
} // namespace

TEST (SelectorPages, SixPagesDifferOnlyInTheirStoreCodesDisplayAndCategoryButtons)
{
    HeadlessEngine link { false };
    auto& engine = *link.engine;
    BridgeOverEngine door { engine };
    const struct
    {
        // Each page is made only when its row is reached and is gone before the next; the bridge
        // it refers to outlives them all.
        std::function<std::unique_ptr<SelectorPage>()> make;
        int objectType, pageCode, pageTag, lcdX, lcdY, listButtons, allBox;
    } rows[] = {
        { [&] { return std::make_unique<SngSelClass> (door.bridge); }, ObjectType::Song, 112, 124, 116, 30, 24, 20 },
        { [&] { return std::make_unique<AlgSelClass> (door.bridge); }, ObjectType::Algorithm, 787, 116, 160, 44, 24,
          20 },
        { [&] { return std::make_unique<PatInSelClass> (door.bridge); }, ObjectType::IntonationTable, 103, 119, 160, 44,
          24, 20 },
        { [&] { return std::make_unique<PatShSelClass> (door.bridge); }, ObjectType::ShiftPattern, 163, 120, 160, 44,
          24, 20 },
        { [&] { return std::make_unique<KmpSelClass> (door.bridge); }, ObjectType::Keymap, 133, 118, 160, 44, 45, 20 },
        { [&] { return std::make_unique<PatVlSelClass> (door.bridge); }, ObjectType::VelocityPattern, 164, 121, 160, 44,
          45, 30 },
    };
    for (const auto& r : rows)
    {
        auto page = r.make();
        SCOPED_TRACE (r.pageCode);
        EXPECT_EQ (page->store, engine.objectSet.storeFor (r.objectType));
        EXPECT_EQ (page->kind.pageTag, r.pageTag);
        EXPECT_EQ (page->listButtons.size(), r.listButtons);
        EXPECT_EQ (page->allButton()->boxHeight, r.allBox);
        EXPECT_FALSE (page->shown);

        // At a width of 950 the frame starts at x 0, so the display's place in the table needs no
        // offset.
        page->open (4, 0, { 16, 64, 950, 646 });
        EXPECT_EQ (page->selectorKind, r.pageCode);
        EXPECT_EQ (page->list->tag, r.pageCode);
        EXPECT_EQ (page->list->channel, 4);
        EXPECT_EQ (page->lcd->getBounds(), juce::Rectangle<int> (r.lcdX, r.lcdY, 216, 48));
        EXPECT_EQ (page->lcdBoxRect, juce::Rectangle<int> (r.lcdX, r.lcdY, 320, 84));
        EXPECT_EQ (page->list->visibleCount, 0) << "the stores of these objects are never filled";
        // Only "FACTORY" and "ALL" of the list buttons are ever seen.
        int seen = 0;
        for (auto* b : page->listButtons)
            seen += b->isVisible() ? 1 : 0;
        EXPECT_EQ (seen, 2);
    }
}

TEST_F (SongPage, EveryOpeningPlacesTheSameChildrenAtTheSameSpots)
{
    const struct
    {
        // The frame is 950 wide and centred, so frameX is (width - 950) / 2: 996 gives 23, 900
        // gives -25 with both sides cut, and 951 drops the half and gives 0.
        int width, frameX;
    } rows[] = { { 950, 0 }, { 996, 23 }, { 900, -25 }, { 951, 0 } };
    // Taken before the first opening, so that a child added by any opening shows up in the count
    // at the end.
    const int children = page->getNumChildComponents();
    auto* all = page->allButton();
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.width);
        page->open (0, 3, area (r.width));
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (16, 126, r.width, 584));
        EXPECT_EQ (page->frame, juce::Rectangle<int> (r.frameX, 0, 950, 598));
        EXPECT_EQ (list().getBounds(), juce::Rectangle<int> (r.frameX + 30, 132, 274, 476));
        EXPECT_EQ (page->knob->getBounds(), juce::Rectangle<int> (r.frameX + 654, 30, 120, 120));
        EXPECT_EQ (page->lcd->getPosition(), juce::Point<int> (r.frameX + 116, 30));
        EXPECT_EQ (page->closeButton->getBounds(), juce::Rectangle<int> (r.frameX + 820, 518, 60, 20));
        EXPECT_EQ (page->listButton (0)->getBounds(), juce::Rectangle<int> (r.frameX + 426, 28, 54, 34));
        EXPECT_EQ (all->getBounds(), juce::Rectangle<int> (r.frameX + 370, 136, 54, 34));
        EXPECT_EQ (page->keypadButton ("Enter")->getPosition(), juce::Point<int> (r.frameX + 876, 136));

        std::vector<juce::Rectangle<int>> first;
        for (auto* c : page->getChildren())
            first.push_back (c->getBounds());
        // Placed again directly, with the bounds the page already has. A position worked out from
        // the previous one instead of from the width would drift here.
        page->openSelector (16, 126, r.width, 584);
        std::vector<juce::Rectangle<int>> again;
        for (auto* c : page->getChildren())
            again.push_back (c->getBounds());
        EXPECT_EQ (first, again);
    }

    for (int i = 0; i < 10; ++i)
        page->open (0, 3, area (1028));
    EXPECT_EQ (page->getNumChildComponents(), children);
    EXPECT_EQ (page->listButtons.size(), 24);
    // The same pointer as at the start: opening moves the existing button and does not replace it.
    EXPECT_EQ (page->allButton(), all);
}

TEST_F (SongPage, ListButtonsFilterAndLightOneAtATime)
{
    // In these rows an id below 100 gives mode 1 with the id as its value, and 200 gives mode 4.
    // The ids from 100 to 120 give the id less 100, in mode 5 for the selector kinds 0, 3 and 6
    // and in mode 2 for the others: 120 on 164 is { 2, 20 }, 103 on 3 is { 5, 3 }.
    const struct
    {
        int buttonId, selectorKind;
        SelectorPage::Filter filter;
    } rows[] = {
        { 0, 112, { 1, 0 } },   { 1, 112, { 1, 1 } },    { 25, 112, { 1, 25 } }, { 200, 112, { 4, 0 } },
        { 105, 133, { 2, 5 } }, { 120, 164, { 2, 20 } }, { 100, 0, { 5, 0 } },   { 101, 1, { 2, 1 } },
        { 103, 3, { 5, 3 } },   { 106, 6, { 5, 6 } },    { 104, 7, { 2, 4 } },
    };
    for (const auto& r : rows)
        EXPECT_EQ (SelectorPage::filterForListButton (r.buttonId, r.selectorKind), r.filter)
            << r.buttonId << " on " << r.selectorKind;

    page->open (2, 0, area (1028));
    EXPECT_EQ (list().visibleIds, (juce::Array<int> { 1, 3, 7, 12, 4100 }));
    // Button 0 sets the filter { 1, 0 }, which leaves out song 4100; "ALL" brings it back.
    click (page->listButton (0));
    EXPECT_EQ (list().visibleIds, (juce::Array<int> { 1, 3, 7, 12 }));
    EXPECT_TRUE (page->listButton (0)->lit);
    EXPECT_EQ (page->filterMode, 1);
    click (page->allButton());
    EXPECT_EQ (list().visibleIds, (juce::Array<int> { 1, 3, 7, 12, 4100 }));
    EXPECT_FALSE (page->listButton (0)->lit);
    EXPECT_TRUE (page->allButton()->lit);
    EXPECT_EQ (page->filterMode, 4);
}

TEST_F (SongPage, TheJogWheelMovesTheListByEveryStepTurned)
{
    page->open (5, 3, area (1028));
    // Song 3 is the second row. The steps below count from here, so the test stops if the start is
    // wrong.
    ASSERT_EQ (list().selectedPosition, 1);

    // Three steps whose change messages arrive as one: three rows on, one choice.
    turnKnob (3);
    EXPECT_EQ (list().selectedPosition, 4);
    // A choice that moves leaves two words, kind 14 and then kind 7. When the row stays the same,
    // as in the next turn, only kind 7 comes.
    EXPECT_EQ (takeWords(), (juce::Array<juce::uint64> { songWord (14, 5, 4100), songWord (7, 5, 4100) }));

    // Past the end: the last row stays and is chosen again; back by two.
    turnKnob (2);
    EXPECT_EQ (list().selectedPosition, 4);
    EXPECT_EQ (takeWords(), (juce::Array<juce::uint64> { songWord (7, 5, 4100) }));
    turnKnob (-2);
    // Two rows back from row 4 is row 2, song 7.
    EXPECT_EQ (list().selectedId, 7);

    // Turned on an empty list: nothing.
    click (page->listButton (5));
    // Empties the queue after the filter change, so that the check below sees only what the wheel
    // caused.
    takeWords();
    turnKnob (4);
    EXPECT_TRUE (takeWords().isEmpty());
}

TEST_F (SongPage, TheKeypadChoosesATypedNumberAndOkAsksToClose)
{
    page->open (0, 0, area (1028));
    type ({ "5", "0" });
    EXPECT_EQ (page->lcd->entryText, "50");
    EXPECT_TRUE (page->lcd->entryShown);
    type ({ "Clear" });
    EXPECT_FALSE (page->lcd->entryShown);

    // Enter lists every object again and chooses the typed one; an unknown one nothing.
    click (page->listButton (0));
    // Clear has taken the number away, so Enter finds no song to choose but still lifts the filter
    // of button 0: five songs are listed again.
    type ({ "Enter" });
    EXPECT_EQ (list().visibleCount, 5);
    EXPECT_TRUE (takeWords().isEmpty());
    type ({ "1", "2", "Enter" });
    EXPECT_EQ (takeWords(), (juce::Array<juce::uint64> { songWord (14, 0, 12), songWord (7, 0, 12) }));
    type ({ "+" });
    // "+" goes on from the song Enter chose: after 12 in row 3 comes 4100 in row 4.
    EXPECT_EQ (takeWords(), (juce::Array<juce::uint64> { songWord (14, 0, 4100), songWord (7, 0, 4100) }));

    // EDIT and LIBRARY do nothing; each OK leaves one word.
    click (page->editButton);
    click (page->libraryButton);
    EXPECT_TRUE (takeWords().isEmpty());
    for (int i = 0; i < 3; ++i)
    {
        click (page->closeButton);
        // Kind 13 in the top field and zero in the rest: closing names no page, channel or song.
        // Repeated clicks show that each one leaves its own word.
        EXPECT_EQ (takeWords(), (juce::Array<juce::uint64> { 0x000D000000000000ull }));
    }
}

TEST_F (SongPage, Picture)
{
    page->open (0, 7, area (1028));
    // Typed without Enter, so the picture shows the number entry while song 7 is still the one the
    // page was opened with.
    type ({ "1", "2" });
    // Passes once the picture file is there; its content is not compared with anything.
    EXPECT_TRUE (Screenshots::save (*page, "19-selector-page-songs").existsAsFile());
}
