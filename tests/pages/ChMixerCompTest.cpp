// The MIXER page driven through its controls and the calls the editor shell makes: layout,
// program displays from the channel's program copy, what each control hands the host and the
// instrument, the words it posts for the shell, and the note meters.

#include "pages/ChMixerComp.h"
#include "engine/EngineTypes.h"
#include "objects/ObjectStore.h"
#include "objects/QN6ObjectNames.h"
#include "pages/MixButt.h"
#include "pages/Mixer_Channel.h"
#include "pages/NameSlot.h"
#include "pages/PageRig.h"
#include "parameters/ValueTexts.h"
#include "widgets/Vu_Meter.h"

#include <gtest/gtest.h>

namespace
{
using Table = AutomationParamTable;

// GoogleTest builds a new fixture for each test, so edits to the rig's table, recorded host
// changes and posted events don't carry over from one test to the next.
struct MixerPage : ::testing::Test
{
    // The rig must be declared before the page: the page is built from the rig's bridge, and
    // reverse destruction order takes the page down while the rig still exists.
    PageRig rig;
    ChMixerComp page { rig.bridge() };

    // Both indices must name an existing control, because the returned pointer is dereferenced
    // straight away.
    StsCont& control (int channel, int k) { return *page.control (channel, k); }

    /** Sets a row in the table as the instrument or the host would, and shows it. */
    void store (int row, int value)
    {
        // The engine is written first, then the page is told. The wheel, click and pan tests rely
        // on this path adding nothing to the recorded host changes, so what they find there comes
        // from the control alone.
        rig.engine().storeValue (row, value);
        page.showRow (row, value);
    }

    // Keeps order and repeats, so comparing the result with an exact list also catches a value
    // reported twice.
    std::vector<std::pair<int, int>> hostChangesOf (int row) const
    {
        std::vector<std::pair<int, int>> out;
        for (auto& change : rig.host.changes)
            if (change.first == row)
                out.push_back (change);
        return out;
    }
};

/** What a person sees of one strip and its header button. */
struct StripLook
{
    // Holds the header button's three texts, then the category, then the text of each control in
    // strip order. Equality compares position by position, so two looks must be gathered by the
    // same walk.
    juce::StringArray texts;
    juce::Array<int> values;
    bool operator== (const StripLook& o) const { return texts == o.texts && values == o.values; }
};

StripLook lookOf (ChMixerComp& page, int channel)
{
    StripLook look;
    auto& button = *page.header->buttons[channel];
    look.texts.addArray (
        { button.numberText, button.nameLine1, button.nameLine2, page.strips[channel]->categoryLabel->categoryText });
    for (auto* c : page.strips[channel]->controls)
    {
        look.texts.add (c->valueText);
        look.values.add (c->value);
    }
    return look;
}
} // namespace

TEST_F (MixerPage, StripsAreCentredOnceThePageIsWideEnoughAndAHeaderOnlyViewShowsNoStrip)
{
    // The margins fit half the width beyond 974, rounded down and never below zero: 975 gives 0,
    // 976 gives 1, and 996 gives 22 / 2 = 11.
    const struct
    {
        int width, margin;
    } cases[] = { { 972, 0 }, { 973, 0 }, { 975, 0 }, { 976, 1 }, { 996, 11 } };
    for (auto c : cases)
    {
        page.layoutStrips (16, 64, c.width, 646);
        EXPECT_EQ (page.leftMargin, c.margin) << c.width;
        EXPECT_EQ (page.header->getBounds(), juce::Rectangle<int> (c.margin, 0, c.width, 62)) << c.width;
        // The last strip's offset of 915 is 15 times 61, a 61 pixel pitch for strips 58 wide. Its
        // bottom edge is 62 + 582 = 644, just inside the page height of 646.
        EXPECT_EQ (page.strips[15]->getBounds(), juce::Rectangle<int> (c.margin + 915, 62, 58, 582)) << c.width;
    }

    // A height of 62 is exactly the header's, so strips that begin at y 62 lie directly below the
    // visible area.
    page.layoutStrips (16, 64, 996, 62);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (16, 64, 996, 62));
    for (auto* strip : page.strips)
        EXPECT_FALSE (page.getLocalBounds().intersects (strip->getBounds()));
    // The header keeps the full page width but starts at margin 11, so it ends at 1007, past the
    // page's 996. Narrowing it to 900 lets the check cover its position and height without failing
    // on that overhang.
    EXPECT_TRUE (page.getLocalBounds().contains (page.header->getBounds().withWidth (900)));
}

TEST_F (MixerPage, AProgramRowShowsItsNumberNameAndCategoryFromTheChannelsProgramCopy)
{
    // Channel 4's copy as the instrument might send it: an 11-character name, zero padding
    // with a byte the instrument's character set has no ASCII for, a category at byte 30.
    juce::uint8 bytes[64] {};
    // Copies 11 characters without a terminator; the zero that ends the name comes from the
    // array's initialisation.
    std::memcpy (bytes, "Dark Organs", 11);
    bytes[14] = 0x85;
    bytes[20] = 'Z'; // past the name
    bytes[30] = 3;
    {
        // The channel's copy is replaced under the engine's lock, and the inner scope releases it
        // before the page is asked to refresh.
        const juce::ScopedLock sl (rig.engine().lock);
        rig.engine().objectSet.channelPrograms[4]->programBytes.replaceAll (bytes, sizeof (bytes));
    }

    // The row's value supplies only the four-digit number. Name and category come from the copy,
    // so they must stay the same for all three values.
    const struct
    {
        int value;
        const char* number;
    } cases[] = { { 1, "0001" }, { 0, "0000" }, { 8191, "8191" } };
    for (auto c : cases)
    {
        page.refreshChannelStrip (Table::programRow (4), c.value);
        auto& button = *page.header->buttons[4];
        EXPECT_EQ (button.numberText, c.number);
        EXPECT_EQ (button.nameLine1, "Dark");
        EXPECT_EQ (button.nameLine2, "Organs");
        EXPECT_EQ (page.strips[4]->categoryLabel->categoryText, programCategoryName (3));
    }

    // Every control of the strip shows its row as well.
    rig.engine().storeValue (Table::mixerRow (4, Table::MixerPan), -20);
    // Pan was written to the engine only, so -20 can reach the control only if refreshing the
    // program row also rereads the strip's other rows.
    page.refreshChannelStrip (Table::programRow (4), 1);
    juce::String panText;
    formatParameterValue (panText, rig.engine().objectSet, rig.engine().paramFormat[Table::mixerRow (4, 9)], -20);
    EXPECT_EQ (control (4, Table::MixerPan).value, -20);
    EXPECT_EQ (control (4, Table::MixerPan).valueText, panText);
}

TEST_F (MixerPage, AWheelStepOnAnFxChainBoxAppliesTheChainAndMakesTheChannelCurrent)
{
    const int row = Table::mixerRow (5, Table::MixerAux1Chain);
    // Fatal on purpose: the checks below use the literal 83 and would mean nothing if the row
    // moved.
    ASSERT_EQ (row, 83);
    store (row, 7);
    auto& box = control (5, Table::MixerAux1Chain);
    box.mouseWheelMove (mouseAt (box, 10, 10), wheelStep (1.0f));

    // One step up from 7 gives 8, which must arrive in three places: the host, the engine's table
    // and the box itself.
    EXPECT_EQ (hostChangesOf (83), (std::vector<std::pair<int, int>> { { 83, 8 } }));
    EXPECT_EQ (rig.engine().currentValue (83), 8);
    EXPECT_EQ (box.value, 8);
    juce::String chainText;
    formatParameterValue (chainText, rig.engine().objectSet, rig.engine().paramFormat[83], 8);
    EXPECT_EQ (box.valueText, chainText);

    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ (page.events.size(), 1);
    const auto word = page.events[0];
    EXPECT_EQ (UiEventWord::kind (word), UiEventKind::ChannelPageRequested);
    EXPECT_EQ (UiEventWord::subKind (word), 3);
    EXPECT_EQ (UiEventWord::channel (word), 5);
    EXPECT_EQ (UiEventWord::value (word), 0) << "a wheel step asks for no chooser";
}

TEST_F (MixerPage, AClickOnAnFxChainBoxAsksForTheChooserOfItsSlotAndChangesNothing)
{
    store (Table::mixerRow (2, Table::MixerInsertChain), 12);
    auto& box = control (2, Table::MixerInsertChain);
    box.mouseDown (mouseAt (box, 20, 15));
    box.mouseUp (mouseAt (box, 20, 15));
    // The page hears the box's mouse as a listener; a release outside the box is no click.
    page.mouseUp (mouseAt (box, 20, 15));
    // The x of 200 puts this release outside the box. The single event expected below shows that
    // neither it nor the box's own handlers posted another word.
    page.mouseUp (mouseAt (box, 200, 15));

    EXPECT_TRUE (rig.host.changes.empty());
    ASSERT_EQ (page.events.size(), 1);
    // The final argument is the word's value: 1 for a click, where the wheel test reads 0.
    EXPECT_EQ (page.events[0], UiEventWord::make (UiEventKind::ChannelPageRequested, 0, 0, 2, 1));
}

TEST_F (MixerPage, DraggingPanAppliesAndShowsEveryChangedValueOnce)
{
    const int row = Table::mixerRow (3, Table::MixerPan);
    store (row, 0);
    auto& pan = control (3, Table::MixerPan);
    pan.mouseDown (mouseAt (pan, 27, 40));
    // Values follow the distance from the press point, one unit per pixel: y 39, 37 and 30 against
    // a start of 40 give 1, 3 and 10. Adding up the separate moves would give larger numbers.
    for (int dy : { 1, 1, 3, 3, 10, 10 }) // upward moves, two of them repeating a value
        pan.mouseDrag (mouseAt (pan, 27, 40.0f - (float) dy));
    // Released at the height of the last drag, so letting go has no new value to report.
    pan.mouseUp (mouseAt (pan, 27, 30));

    EXPECT_EQ (hostChangesOf (row), (std::vector<std::pair<int, int>> { { row, 1 }, { row, 3 }, { row, 10 } }));
    EXPECT_EQ (pan.value, 10);
    EXPECT_EQ (rig.engine().currentValue (row), 10);
    EXPECT_TRUE (page.events.isEmpty()) << "only FX-chain boxes and header buttons post words";
}

TEST_F (MixerPage, SwitchesOfTheStripChangeTheirRowWhenClicked)
{
    const struct
    {
        const char* what;
        int k;
        juce::Point<float> at;
    } cases[] = {
        { "FX allocation", Table::MixerFxAlloc, { 7, 4 } },
        { "insert output", Table::MixerInsertOut, { 17, 5 } },
        { "aux 2 output", Table::MixerAux2Out, { 17, 5 } },
    };
    for (auto c : cases)
    {
        const int row = Table::mixerRow (7, c.k);
        store (row, 0);
        // Cleared after the setup, so the list holds only what the click itself causes.
        rig.host.changes.clear();
        auto& button = control (7, c.k);
        button.mouseDown (mouseAt (button, c.at.x, c.at.y));
        button.mouseUp (mouseAt (button, c.at.x, c.at.y));
        EXPECT_EQ (hostChangesOf (row), (std::vector<std::pair<int, int>> { { row, 1 } })) << c.what;
        EXPECT_EQ (button.value, 1) << c.what;
        EXPECT_EQ (rig.engine().currentValue (row), 1) << c.what;
    }
}

TEST_F (MixerPage, SoloMuteAndTheProgramNumberRowsChangeNothingVisible)
{
    // Brings the strips up to date first, so that the baseline is a fully drawn strip and any
    // later difference comes from the rows shown below.
    page.refreshAllStrips();
    const auto before = lookOf (page, 6);
    // Walks the enumerators from solo to program number, so it depends on their staying
    // consecutive in the table's enum.
    for (int k = Table::MixerSolo; k <= Table::MixerProgramNumber; ++k)
        page.showRow (Table::mixerRow (6, k), 1);
    page.showRow (Table::controllerRow (6, 11), 99);
    page.showRow (Table::RowPlayingMode, 2);
    // A row number beyond the table must be ignored, not used as an index.
    page.showRow (99999, 5);
    EXPECT_EQ (lookOf (page, 6), before);
}

TEST_F (MixerPage, ANoteOnRaisesTheMeterOnlyWhenItIsNotSofterThanTheLevel)
{
    auto& meter = *page.strips[9]->meter;
    // Equal velocity is the boundary case: 100 against 100 leaves the level as it is but restarts
    // the decay, while 90 changes neither.
    const struct
    {
        int velocity, level;
        bool restarted;
    } cases[] = { { 90, 100, false }, { 100, 100, true }, { 110, 110, true } };
    for (auto c : cases)
    {
        // Writing the level directly starts no decay, which the assertion confirms; otherwise a
        // decay left running could pass for a restart.
        meter.level = 100; // a meter whose decay has ended at level 100
        ASSERT_FALSE (meter.isDecaying());
        page.showNoteOn (9, c.velocity);
        EXPECT_EQ (meter.level, c.level) << c.velocity;
        EXPECT_EQ (meter.isDecaying(), c.restarted) << c.velocity;
        // Drives the decay by hand instead of waiting for the timer, so the next case starts from
        // a meter at rest.
        while (meter.isDecaying())
            meter.timerCallback();
    }
    page.showNoteOn (16, 127); // no such channel
    page.showNoteOn (-1, 127);
}

TEST_F (MixerPage, AHeaderButtonReleasedOutsideStillPostsItsWordThroughThePage)
{
    // Attached before the click so that the page's change notice is counted.
    ChangeCounter counter (page);
    auto& button = *page.header->buttons[12];
    button.mouseDown (mouseAt (button, 10, 10));
    button.mouseUp (mouseAt (button, -300, 500));
    // Change messages are normally delivered later by the message loop; this delivers the button's
    // pending one now, so the page can react before the checks.
    button.dispatchPendingMessages();

    ASSERT_EQ (page.events.size(), 1);
    EXPECT_EQ (page.events[0], UiEventWord::make (UiEventKind::ChannelPageRequested, 0, 11, 12, 0));
    // The word must have moved from the button's list to the page's, leaving no copy behind to be
    // handled twice.
    EXPECT_TRUE (button.events.isEmpty());
    EXPECT_EQ (counter.deliver(), 1);
}
