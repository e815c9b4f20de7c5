// The object list: what each filter lists, the words a press, a selection move or an owner's
// selection posts, the four-digit numbers, scrolling by wheel, thumb, track and list drag
// (short lists and tiny grids included), and a picture of it for a person to look at.

#include "widgets/StsGrid.h"
#include "engine/EngineTypes.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectTestBanks.h"
#include "support/Screenshots.h"
#include "widgets/WidgetEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace WidgetEvents;

namespace
{
namespace Gen = FactoryBankGenerator;

/** A program of size bytes with a name and a category byte. */
Gen::Bytes program (const std::string& name, int category, size_t size = 200)
{
    auto bytes = ObjectTestBanks::plainObject (size, name);
    if (size > 30)
        bytes[30] = (uint8_t) (juce::int8) category;
    return bytes;
}

/** A program store of recordCount records holding a few programs in both banks: 1 "Alpha"
    (category 3), 3 "Gamma" (14, FM), 5 a 30-byte record, 7 "Seven" (category 0) and 4100
    "Upper" (3); every other record is an empty slot. */
struct SmallProgramStore
{
    explicit SmallProgramStore (int records = 4200)
    {
        std::vector<Gen::Record> objects { { 1, program ("Alpha", 3) },
                                           { 3, program ("Gamma", 14) },
                                           { 5, program ("Short", 9, 30) },
                                           { 7, program ("Seven", 0) } };
        if (records > 4100)
            objects.push_back ({ 4100, program ("Upper", 3) });
        store.parseTaggedBank (ObjectType::Program,
                               ObjectTestBanks::bankText (ObjectType::Program, objects, records + 1), records - 1);
    }
    ObjectStore store;
};

/** A grid configured as the pages configure theirs: 10 rows of 34 pixels. */
struct Grid
{
    explicit Grid (ObjectStore& store, int height = 340, juce::Array<int> widths = { 50, 180, 0, 0 }) : grid (&store)
    {
        grid.setColumnWidths (widths);
        grid.setBounds (0, 0, 278, height);
        grid.tag = 11;
        grid.channel = 3;
    }

    std::vector<int> drainKinds()
    {
        std::vector<int> kinds;
        for (auto w : grid.events)
            kinds.push_back (UiEventWord::kind (w));
        grid.events.clearQuick();
        return kinds;
    }

    /** A list of count entries without a store behind them (rows show empty names). */
    void listOf (int count)
    {
        grid.setFilter (GridNone, 0);
        for (int i = 1; i <= count; ++i)
            grid.visibleIds.add (i);
        grid.visibleCount = count;
    }

    StsGrid grid;
};

std::vector<int> ids (const StsGrid& g)
{
    return std::vector<int> (g.visibleIds.begin(), g.visibleIds.end());
}
} // namespace

TEST (StsGrid, FiltersListTheRecordsOfTheirBankCategoryOrContent)
{
    SmallProgramStore big;          // 4200 records: bank 1 exists
    SmallProgramStore small { 12 }; // 12 records: no bank 1
    ASSERT_EQ (big.store.recordCount, 4200);
    ASSERT_EQ (small.store.recordCount, 12);

    struct Case
    {
        const char* name;
        ObjectStore* store;
        int mode, argument;
        std::vector<int> expected;
    };
    std::vector<int> bank100;
    for (int n = 4096; n <= 4200; ++n)
        bank100.push_back (n);
    const Case cases[] = {
        { "bank 0: non-empty records below 4096", &big.store, GridBank, 0, { 1, 3, 5, 7 } },
        { "bank 1: non-empty records from 4096", &big.store, GridBank, 1, { 4100 } },
        { "bank 100: every record from 4096", &big.store, GridBank, 100, bank100 },
        { "bank 1 of a store without one", &small.store, GridBank, 1, {} },
        { "bank 100 of a store without one", &small.store, GridBank, 100, {} },
        { "an unknown bank", &big.store, GridBank, 2, {} },
        { "category 3", &big.store, GridCategory, 3, { 1, 4100 } },
        { "category 14 (FM)", &big.store, GridCategory, 14, { 3 } },
        { "category 0 holds no empty slots", &big.store, GridCategory, 0, { 5, 7 } },
        { "non-empty", &big.store, GridNonEmpty, 0, { 1, 3, 5, 7, 4100 } },
        { "none", &big.store, GridNone, 0, {} },
        { "an unknown mode", &big.store, 9, 0, {} },
        { "all of a small store", &small.store, GridAll, 0, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Grid g (*c.store);
        g.grid.selectObject (1, false);
        g.grid.setFilter (c.mode, c.argument);
        EXPECT_EQ (ids (g.grid), c.expected);
        EXPECT_EQ (g.grid.visibleCount, (int) c.expected.size());
        EXPECT_EQ (g.grid.selectedPosition, -1);
        EXPECT_EQ (g.grid.topRow, 0);
    }

    Grid all (big.store);
    all.grid.setFilter (GridAll, 0);
    ASSERT_EQ (all.grid.visibleCount, 4200);
    EXPECT_EQ (all.grid.visibleIds.getFirst(), 1);
    EXPECT_EQ (all.grid.visibleIds.getLast(), 4200);

    // An empty store lists nothing, whatever the filter.
    ObjectStore empty;
    Grid none (empty);
    for (int mode : { GridAll, GridBank, GridCategory, GridNonEmpty })
    {
        none.grid.setFilter (mode, 0);
        EXPECT_EQ (none.grid.visibleCount, 0);
    }
}

TEST (StsGrid, PressesAndSelectionMovesPostTheirWords)
{
    SmallProgramStore s;
    // Column 2 spans 150 to 210, inside the list part (which ends 30 pixels before 242).
    Grid g (s.store, 340, { 50, 100, 60 });
    g.grid.setFilter (GridNonEmpty, 0); // 1, 3, 5, 7, 4100

    struct Case
    {
        const char* name;
        std::function<void (StsGrid&)> act;
        std::vector<int> kinds;
        int selectedId;
    };
    const Case cases[] = {
        { "click on the second row", [] (StsGrid& x) { x.mouseDown (at (x, 20, 40)); }, { 7 }, 3 },
        { "right click", [] (StsGrid& x) { x.mouseDown (at (x, 20, 75, rightButton())); }, { 7, 91 }, 5 },
        { "ctrl click on column 2", [] (StsGrid& x) { x.mouseDown (at (x, 160, 110, ctrlLeft())); }, { 7, 88 }, 7 },
        { "click below the last row selects the last",
          [] (StsGrid& x) { x.mouseDown (at (x, 20, 330)); },
          { 7 },
          4100 },
        { "click on the scroll bar of a list that fits",
          [] (StsGrid& x) { x.mouseDown (at (x, 250, 100)); },
          {},
          4100 },
        { "move with no selection selects the first",
          [] (StsGrid& x)
          {
              x.setFilter (GridNonEmpty, 0);
              x.moveSelection (1);
          },
          { 14, 7 },
          1 },
        { "move past the end",
          [] (StsGrid& x)
          {
              x.selectObject (4100, false);
              x.events.clearQuick();
              x.moveSelection (1);
          },
          { 7 },
          4100 },
        { "move past the start",
          [] (StsGrid& x)
          {
              x.selectObject (1, false);
              x.events.clearQuick();
              x.moveSelection (-1);
          },
          { 7 },
          1 },
        { "owner selects a listed number", [] (StsGrid& x) { x.selectObject (7, true); }, { 14, 7 }, 7 },
        { "owner selects without notice", [] (StsGrid& x) { x.selectObject (3, false); }, { 14 }, 3 },
        { "owner selects an absent number", [] (StsGrid& x) { x.selectObject (2, true); }, {}, 3 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.act (g.grid);
        EXPECT_EQ (g.drainKinds(), c.kinds);
        EXPECT_EQ (g.grid.selectedId, c.selectedId);
    }

    // The word carries the tag as index and sub kind, the channel and the object number.
    g.grid.selectObject (7, true);
    ASSERT_EQ (g.grid.events.size(), 2);
    const auto word = g.grid.events.getLast();
    EXPECT_EQ (word, (juce::uint64) 7 << 48 | (juce::uint64) 11 << 32 | (juce::uint64) (11 * 16 + 3) << 16 | 7u);
    EXPECT_EQ (UiEventWord::index (word), 11);
    EXPECT_EQ (UiEventWord::subKind (word), 11);
    EXPECT_EQ (UiEventWord::channel (word), 3);
    EXPECT_EQ (UiEventWord::value (word), 7);

    // Each word is announced by a change message.
    ChangeCounter announced (g.grid);
    g.grid.mouseDown (at (g.grid, 20, 5));
    EXPECT_EQ (announced.deliver(), 1);
}

TEST (StsGrid, NumbersShowAsFourDigits)
{
    SmallProgramStore s;
    Grid g (s.store);
    g.grid.setFilter (GridAll, 0);
    const std::pair<int, const char*> cases[] = { { 7, "0007" }, { 42, "0042" }, { 512, "0512" }, { 4200, "4200" } };
    for (auto& [number, text] : cases)
        EXPECT_EQ (g.grid.idText (number - 1), text);
    EXPECT_EQ (g.grid.idText (-1), "0000");
    EXPECT_EQ (g.grid.idText (4200), "0000");
}

TEST (StsGrid, ScrollingByWheelThumbAndTrackStaysInTheList)
{
    ObjectStore none; // no records: the list below is set by hand
    Grid g (none);
    g.listOf (40); // 10 rows shown: top rows 0 to 30
    ASSERT_TRUE (g.grid.hasThumb());

    // The wheel: one row per event, not past either end.
    g.grid.mouseWheelMove (at (g.grid, 20, 20), wheel (0.5f));
    EXPECT_EQ (g.grid.topRow, 0);
    for (int i = 0; i < 3; ++i)
        g.grid.mouseWheelMove (at (g.grid, 20, 20), wheel (-3.0f));
    EXPECT_EQ (g.grid.topRow, 3);
    for (int i = 0; i < 50; ++i)
        g.grid.mouseWheelMove (at (g.grid, 20, 20), wheel (-1.0f));
    EXPECT_EQ (g.grid.topRow, 30);
    EXPECT_EQ (g.grid.scrollPosition, 30);

    // A press above the thumb scrolls up one row at once and one more on every tick until
    // the release, stopping at the top.
    g.grid.scrollTo (2);
    Screenshots::paint (g.grid); // places the thumb
    g.grid.mouseDown (at (g.grid, 250, 0));
    EXPECT_EQ (g.grid.topRow, 1);
    EXPECT_TRUE (g.grid.repeating());
    g.grid.timerCallback();
    EXPECT_EQ (g.grid.topRow, 0);
    g.grid.timerCallback();
    EXPECT_EQ (g.grid.topRow, 0);
    g.grid.mouseUp (at (g.grid, 250, 0));
    EXPECT_FALSE (g.grid.repeating());

    // Below the thumb: down.
    g.grid.mouseDown (at (g.grid, 250, 330));
    EXPECT_EQ (g.grid.topRow, 1);
    g.grid.timerCallback();
    EXPECT_EQ (g.grid.topRow, 2);
    g.grid.mouseUp (at (g.grid, 250, 330));

    // The thumb: from the top to the end of its track covers the whole list.
    g.grid.scrollTo (0);
    g.grid.mouseDown (at (g.grid, 250, 10));
    ASSERT_TRUE (g.grid.draggingThumb);
    g.grid.mouseDrag (drag (g.grid, 250, 10, 250, 1000));
    EXPECT_EQ (g.grid.topRow, 30);
    g.grid.mouseDrag (drag (g.grid, 250, 10, 250, -50));
    EXPECT_EQ (g.grid.topRow, 0);
    const int middle = 23 + (340 - 43) / 2;
    g.grid.mouseDrag (drag (g.grid, 250, 10, 250, middle));
    const int asked = g.grid.topRow;
    EXPECT_EQ (asked, 15);

    // After a refilter the same thumb position moves the list again, not just the thumb.
    g.listOf (40);
    EXPECT_EQ (g.grid.topRow, 0);
    g.grid.mouseDown (at (g.grid, 250, 10));
    g.grid.mouseDrag (drag (g.grid, 250, 10, 250, middle));
    EXPECT_EQ (g.grid.topRow, asked);
    EXPECT_EQ (g.grid.scrollPosition, asked);

    // Dragging past the list's lower edge scrolls one row per event; a selection move
    // brings the thumb along.
    g.grid.mouseDown (at (g.grid, 20, 20));
    g.grid.mouseDrag (drag (g.grid, 20, 20, 20, 400));
    EXPECT_EQ (g.grid.topRow, asked + 1);
    g.grid.mouseDrag (drag (g.grid, 20, 20, 20, -5));
    EXPECT_EQ (g.grid.topRow, asked);
    g.grid.selectObject (36, false);
    EXPECT_EQ (g.grid.topRow, 30);
    EXPECT_EQ (g.grid.scrollPosition, 30);
}

TEST (StsGrid, ShortListsAndTinyGridsNeverScrollOrDrawAThumb)
{
    ObjectStore none;
    struct Case
    {
        const char* name;
        int height, entries;
    };
    const Case cases[] = {
        { "three entries in ten rows", 340, 3 },   { "no entries", 340, 0 },    { "one row", 50, 40 },
        { "a grid as tall as the thumb", 43, 40 }, { "no row at all", 20, 40 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Grid g (none, c.height);
        g.listOf (c.entries);
        EXPECT_FALSE (g.grid.hasThumb());
        Screenshots::paint (g.grid);

        // Nothing scrolls the list to a negative top row (which showed rows of object 0).
        g.grid.mouseDown (at (g.grid, 250, c.height - 2));
        EXPECT_FALSE (g.grid.repeating());
        EXPECT_FALSE (g.grid.draggingThumb);
        g.grid.mouseDrag (drag (g.grid, 250, c.height - 2, 250, 1000));
        g.grid.mouseWheelMove (at (g.grid, 20, 5), wheel (-1.0f));
        g.grid.mouseWheelMove (at (g.grid, 20, 5), wheel (1.0f));
        g.grid.moveSelection (1);
        g.grid.mouseDown (at (g.grid, 20, 5));
        g.grid.mouseDrag (drag (g.grid, 20, 5, 20, -10));
        g.grid.mouseDrag (drag (g.grid, 20, 5, 20, 1000));
        EXPECT_GE (g.grid.topRow, 0);
        EXPECT_LE (g.grid.topRow, juce::jmax (0, c.entries - c.height / 34));
        EXPECT_GE (g.grid.scrollPosition, 0);
        if (c.entries == 0)
        {
            EXPECT_EQ (g.grid.selectedPosition, -1);
        }
    }
}

TEST (StsGrid, PictureOfTheProgramList)
{
    SmallProgramStore s;
    Grid g (s.store, 360);
    g.grid.setFilter (GridAll, 0);
    g.grid.selectObject (3, false);
    Screenshots::Gallery gallery;
    gallery.add (g.grid, "all, 3 selected");
    g.grid.setFilter (GridNonEmpty, 0);
    g.grid.rowFill = juce::Colour (0x30202020);
    gallery.add (g.grid, "non-empty, row fill");
    EXPECT_TRUE (gallery.save ("15-object-list").existsAsFile());
}
