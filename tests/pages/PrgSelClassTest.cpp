// The channel program page as a user meets it: the display for a program, the refresh after
// a choice, the chooser with its keypad, bank and category buttons, and the quick controls.

#include "pages/PrgSelClass.h"

#include "objects/QN6ObjectNames.h"
#include "pages/ProgramPageFixture.h"
#include "parameters/ValueTexts.h"
#include "selectors/KeypadEntry.h"
#include "selectors/ProgPanel.h"
#include "support/HeadlessProcessor.h"
#include "support/MouseEvents.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"
#include "widgets/StsLabel.h"

#include <gtest/gtest.h>

using namespace ProgramPageFixture;

namespace
{
// Stands in for the editor shell and keeps the page's words in the order they arrive.
struct HeardWords : PrgSelListener
{
    void prgSelEvent (uint64_t word) override { words.push_back (word); }
    std::vector<int> kinds() const
    {
        std::vector<int> out;
        for (auto w : words)
            out.push_back (UiEventWord::kind (w));
        return out;
    }
    std::vector<uint64_t> words;
};

class ProgramPageTest : public ::testing::Test
{
protected:
    ProgramPageTest()
    {
        // The programs must be in the engine before the page is built, so that its list and
        // display find them.
        loadCraftedStore (engine());
        page = std::make_unique<PrgSelClass> (rig.processor->editorBridge);
        page->addListener (&heard);
    }

    MidiCntrState& engine() { return rig.engine(); }
    ProgPanel& chooser() { return *page->chooser; }
    StsGrid& list() { return *page->chooser->list; }
    LCD_Comp& display() { return *page->display; }

    /** Opens the page as the shell does: the list tagged for the channel, every program listed. */
    void open (int channel, int width = 1028, int height = 600)
    {
        // The list stamps this tag and channel on the words it posts. The keypad test finds them
        // again as sub kind 11 and channel 0.
        list().tag = 11;
        list().channel = channel;
        list().setFilter (GridNonEmpty, 0);
        page->openForChannel (channel, 0, 0, width, height);
    }

    /** Selects program on the channel in the engine and shows it on the page. */
    void show (int channel, int program)
    {
        // The engine goes first, because the refresh reads the program's data from it.
        engine().selectChannelProgram (program, channel);
        page->refreshProgram (channel, program);
    }

    // These buttons act on the press, so no release is sent.
    void click (StsBut& button) { button.mouseDown (mouseAt (button, 5, 5)); }

    StsBut& keypad (int id)
    {
        for (auto* b : chooser().keypadButtons)
            if (b->buttonId == id)
                return *b;
        // GoogleTest reports the exception as a failure of the running test, which is clearer than
        // going on with a null button.
        throw std::runtime_error ("no such key");
    }
    StsBut& bank (const char* caption)
    {
        for (auto* b : chooser().bankButtons)
            if (b->text == caption)
                return *b;
        throw std::runtime_error ("no such bank");
    }

    /** The list's words as the page passes them on. */
    void deliverListWords() { page->changeListenerCallback (&list()); }

    juce::Array<int> listed() const { return page->chooser->list->visibleIds; }

    // The page is declared last and so destroyed first, while the engine it works on and the
    // listener it calls still exist.
    HeadlessProcessor rig { false };
    HeardWords heard;
    std::unique_ptr<PrgSelClass> page;
};
} // namespace

TEST_F (ProgramPageTest, TheDisplayShowsTheChannelsProgram)
{
    // Channels count from 0 in the code and from 1 on the display, hence "Ch. 16" further down.
    open (15);
    show (15, Numbers::fm);
    EXPECT_EQ (display().number, Numbers::fm);
    EXPECT_EQ (display().name.trimEnd(), "FM Bells");
    EXPECT_EQ (display().categoryText, "FM");
    EXPECT_EQ (display().topText, "Ch. 16");
    EXPECT_EQ (display().bottomRightText, "ZEMA");
    EXPECT_EQ (display().getPosition(), juce::Point<int> (10, 10));

    show (15, Numbers::organ);
    EXPECT_EQ (display().bottomRightText, "TW5");
    EXPECT_EQ (page->controls[7]->style, 77) << "the organ layout";

    // Coming straight after the organ, the short record shows that missing data falls back to
    // category 0 and the synth layout and does not keep what the last program left.
    show (15, Numbers::shortRecord);
    EXPECT_EQ (display().bottomRightText, "ZEMA");
    EXPECT_EQ (display().mainCategory, 0);
    EXPECT_EQ (page->controls[0]->getPosition(), juce::Point<int> (320, 10)) << "the synth layout";
}

TEST_F (ProgramPageTest, ABurstOfRefreshesShowsOnlyTheLastProgramAndOtherChannelsAreIgnored)
{
    open (2);
    show (2, Numbers::synth);
    // Each call replaces the pending number, so the two programs in between are never drawn.
    page->scheduleRefresh (2, Numbers::fm);
    page->scheduleRefresh (2, Numbers::organ);
    page->scheduleRefresh (2, Numbers::pianoTwo);
    EXPECT_TRUE (page->isTimerRunning());
    EXPECT_EQ (display().number, Numbers::synth) << "nothing before the timer";
    // The timer is fired by hand, so the test neither waits nor needs a message loop.
    page->timerCallback();
    EXPECT_FALSE (page->isTimerRunning());
    EXPECT_FALSE (page->refreshPending);
    EXPECT_EQ (display().number, Numbers::pianoTwo);
    EXPECT_EQ (page->program, Numbers::pianoTwo);

    // The page is on channel 2, so a direct refresh for 3 and a scheduled one for 5 must both
    // leave it alone, even after the timer has run.
    page->refreshProgram (3, Numbers::fm);
    page->scheduleRefresh (5, Numbers::fm);
    page->timerCallback();
    EXPECT_EQ (display().number, Numbers::pianoTwo);
    EXPECT_EQ (display().topText, "Ch. 3");
}

TEST_F (ProgramPageTest, TheKeypadTypesANumberAndEnterChoosesIt)
{
    open (0);
    show (0, Numbers::synth);
    for (int id : { 1, 2, 3, 4, 5 })
        click (keypad (id));
    EXPECT_TRUE (display().entryShown);
    // The entry holds four digits at most, so the fifth key is ignored and does not push the first
    // digit out.
    EXPECT_EQ (display().entryText, "1234");

    click (keypad (KeypadId::Clear));
    EXPECT_FALSE (display().entryShown);
    click (keypad (0));
    EXPECT_FALSE (display().entryShown) << "a leading zero types nothing";
    // Leaves a 9 in the entry for the refresh to drop. If it stayed, the two keys typed afterwards
    // would read 911 and not 11.
    click (keypad (9));
    show (0, Numbers::fm);
    EXPECT_FALSE (display().entryShown) << "a refresh drops the half-typed number";
    click (keypad (1));
    click (keypad (1));
    EXPECT_EQ (display().entryValue, 11) << "the next digit starts a new number";

    list().setFilter (GridBank, 1); // Enter lists every program again before it selects
    // Drops anything the list queued during the set-up, so that only the words caused by Enter are
    // compared.
    list().events.clear();
    click (keypad (KeypadId::Enter));
    // The list only queues its words. This call makes the page fetch them, hand them to its
    // listeners and empty the queue.
    deliverListWords();
    // One choice gives two words in this fixed order, and both carry the program number.
    ASSERT_EQ (heard.kinds(), (std::vector<int> { 14, 7 }));
    for (auto w : heard.words)
    {
        EXPECT_EQ (UiEventWord::value (w), 11);
        EXPECT_EQ (UiEventWord::subKind (w), 11);
        EXPECT_EQ (UiEventWord::channel (w), 0);
    }
    EXPECT_TRUE (list().events.isEmpty()) << "the page empties the list's words";

    heard.words.clear();
    // Clear comes first so that the keys form 44 and nothing left from the last entry gets in
    // front. The crafted store has no program 44.
    for (int id : { (int) KeypadId::Clear, 4, 4, (int) KeypadId::Enter })
        click (keypad (id));
    deliverListWords();
    EXPECT_TRUE (heard.words.empty()) << "a number that is not listed posts nothing";
}

TEST_F (ProgramPageTest, StepButtonsMoveTheSelectionAndAlwaysReportAChoice)
{
    open (1);
    // A step starts from the list's current selection, so one is set here and the words it may
    // queue are thrown away.
    list().selectObject (Numbers::fm, false);
    list().events.clear();
    click (keypad (KeypadId::StepNext));
    deliverListWords();
    ASSERT_EQ (heard.kinds(), (std::vector<int> { 14, 7 }));
    // The last word is read because a choice sends more than one, all for the same program.
    EXPECT_EQ (UiEventWord::value (heard.words.back()), Numbers::shortRecord);
    heard.words.clear();
    click (keypad (KeypadId::StepPrevious));
    deliverListWords();
    EXPECT_EQ (UiEventWord::value (heard.words.back()), Numbers::fm);
}

TEST_F (ProgramPageTest, BankAndCategoryButtonsFilterTheListWithOneButtonLit)
{
    open (0);
    const struct
    {
        const char* name;
        // The return type is written out because a plain lambda would return a copy of the button,
        // and the click would then miss the one on the page.
        std::function<StsBut&()> button;
        // All cases run on one open page, so ORGAN right after PIANO shows that a filter replaces
        // the one before it and does not narrow it. FM finds 5 and 4100, which lie in different
        // banks, and MISC shows that an empty list is a valid result.
        juce::Array<int> numbers;
    } cases[] = {
        { "FACTORY", [&]() -> StsBut& { return bank ("FACTORY"); }, { 1, 5, 7, 9, 11 } },
        { "USER", [&]() -> StsBut& { return bank ("USER"); }, { 4096, 4100 } },
        { "ALL", [&]() -> StsBut& { return bank ("ALL"); }, { 1, 5, 7, 9, 11, 4096, 4100 } },
        { "PIANO", [&]() -> StsBut& { return *chooser().categoryButton (1); }, { 1, 11 } },
        { "ORGAN", [&]() -> StsBut& { return *chooser().categoryButton (4); }, { 9 } },
        { "SYNTH", [&]() -> StsBut& { return *chooser().categoryButton (7); }, { 4096 } },
        { "FM", [&]() -> StsBut& { return *chooser().categoryButton (14); }, { 5, 4100 } },
        { "MISC", [&]() -> StsBut& { return *chooser().categoryButton (13); }, {} },
    };
    for (const auto& c : cases)
    {
        auto& button = c.button();
        click (button);
        EXPECT_EQ (listed(), c.numbers) << c.name;
        // Counted over both groups together: lighting a category must put out the bank button and
        // the other way round.
        int lit = 0;
        for (auto* group : { &chooser().bankButtons, &chooser().categoryButtons })
            for (auto* b : *group)
                lit += b->lit ? 1 : 0;
        EXPECT_EQ (lit, 1) << c.name;
        EXPECT_TRUE (button.lit) << c.name;
    }
    // The filter left by the last case, MISC, whose category is 13.
    EXPECT_EQ (chooser().filterMode, 2);
    EXPECT_EQ (chooser().filterArg, 13);
}

TEST_F (ProgramPageTest, APressOnTheDisplayTogglesTheChooserAndAReleaseDoesNot)
{
    open (0, 1028, 600);
    show (0, Numbers::synth);
    // The display announces the mouse through an asynchronous message. Delivering it inside the
    // helper lets each check see the finished state.
    auto press = [this]
    {
        display().mouseDown (mouseAt (display(), 100, 60));
        display().dispatchPendingMessages();
    };
    auto release = [this]
    {
        display().mouseUp (mouseAt (display(), 100, 60));
        display().dispatchPendingMessages();
    };

    press();
    ASSERT_TRUE (page->chooserOpen);
    EXPECT_TRUE (chooser().isVisible());
    // The open chooser covers the whole page, and the display moves to stand among its buttons.
    EXPECT_EQ (chooser().getBounds(), juce::Rectangle<int> (0, 0, 1028, 600));
    EXPECT_EQ (display().getPosition(), juce::Point<int> (360, 22));
    EXPECT_EQ (bank ("ALL").getPosition(), juce::Point<int> (380, 220));
    EXPECT_EQ (bank ("FACTORY").getPosition(), juce::Point<int> (380, 268));
    EXPECT_EQ (bank ("USER").getPosition(), juce::Point<int> (380, 316));
    EXPECT_EQ (chooser().categoryButton (1)->getPosition(), juce::Point<int> (490, 218));
    EXPECT_EQ (chooser().categoryButton (14)->getPosition(), juce::Point<int> (490, 362)) << "FM can be reached";
    EXPECT_TRUE (chooser().categoryButton (14)->isVisible());
    EXPECT_FALSE (chooser().categoryButton (0)->isVisible());
    EXPECT_EQ (list().getBounds(), juce::Rectangle<int> (0, 0, 274, 510));

    release();
    EXPECT_TRUE (page->chooserOpen) << "a release does not toggle";

    press();
    EXPECT_FALSE (page->chooserOpen);
    EXPECT_FALSE (chooser().isVisible());
    // Closing does not only hide the chooser: it also shrinks it and moves it far outside the
    // page.
    EXPECT_EQ (chooser().getBounds(), juce::Rectangle<int> (-2000, -100, 50, 50));
    EXPECT_EQ (display().getPosition(), juce::Point<int> (10, 10));

    // Opened again at the same size: the list keeps its place beside the page's edge.
    chooser().openPanel (0, 1028, 600);
    chooser().openPanel (0, 1028, 600);
    EXPECT_EQ (list().getPosition(), juce::Point<int> (30, 26));

    press();
    click (*chooser().closeButton);
    EXPECT_FALSE (page->chooserOpen);

    // A quick click: the press and the release reach the page as one change message.
    display().mouseDown (mouseAt (display(), 100, 60));
    display().mouseUp (mouseAt (display(), 100, 60));
    // Both words wait on the display until this one delivery. A page that looked only at the
    // newest word would see the release and miss the press.
    display().dispatchPendingMessages();
    EXPECT_TRUE (page->chooserOpen) << "a quick click opens the chooser";
}

TEST_F (ProgramPageTest, TheChooserDrawsItsGroupHeadersAboveTheButtons)
{
    open (0, 1028, 600);
    page->toggleChooser();
    auto image = chooser().createComponentSnapshot (chooser().getLocalBounds());
    // The bars: "BANK" over (368, 200) 98 wide, "CATEGORY" over (478, 198) 416 wide.
    EXPECT_EQ (image.getPixelAt (370, 208), juce::Colour (0xff79090c));
    // The bar runs from x = 368 to 465, so 370 and 464 lie just inside its two ends and check its
    // width as well as its colour.
    EXPECT_EQ (image.getPixelAt (464, 208), juce::Colour (0xff79090c));
    EXPECT_EQ (image.getPixelAt (480, 199), juce::Colour (0xff006231));
    EXPECT_EQ (image.getPixelAt (892, 199), juce::Colour (0xff006231));
    // The category bar ends at 478 + 416 = 894, so 896 is just past it.
    EXPECT_NE (image.getPixelAt (896, 199), juce::Colour (0xff006231));
}

TEST_F (ProgramPageTest, MovingAQuickControlReachesTheEngineAndTheControl)
{
    open (2);
    show (2, Numbers::synth);
    auto& firstController = *page->controls[7];
    // 586 is 256 + 2 * 128 + 74, controller 74 of channel 2. It is asserted because the words
    // below address that row directly.
    ASSERT_EQ (firstController.controlId, 586);
    EXPECT_EQ (firstController.getPosition(), juce::Point<int> (20, 230));

    for (int kind : { UiEventKind::ValueChanged, UiEventKind::SwitchToggled, UiEventKind::ValueCommitted })
    {
        // The value differs for each kind, so a kind that did nothing would leave the previous
        // number and fail.
        const int value = 10 + kind;
        page->handleControlEvent (UiEventWord::make (kind, 586, 17, 2, value));
        EXPECT_EQ (engine().currentValue (586), value) << kind;
        EXPECT_EQ (firstController.value, value) << kind;
    }

    // Controllers 3 and 6 are ordinary controllers: they take the user's moves.
    for (int controller : { 3, 6 })
    {
        // Controller rows start at 256 with 128 for each channel, which makes these two 515 and
        // 518.
        const int row = 256 + 2 * 128 + controller;
        page->handleControlEvent (UiEventWord::make (UiEventKind::ValueChanged, row, 17, 2, 77));
        EXPECT_EQ (engine().currentValue (row), 77) << controller;
    }

    // The FX slots show their chain and move nothing.
    const int insertRow = 2 * 16;
    // The word below asks for this value plus 3, so a write to the row could not go unnoticed.
    const int before = engine().currentValue (insertRow);
    page->handleControlEvent (UiEventWord::make (UiEventKind::ValueChanged, insertRow, 15, 2, before + 3));
    EXPECT_EQ (engine().currentValue (insertRow), before);
    EXPECT_TRUE (heard.words.empty());

    // A press on a slot's box asks the shell for that slot's chain selector.
    page->handleControlEvent (UiEventWord::make (UiEventKind::ValueMenuRequested, 2 * 16 + 3, 15, 2, 0));
    ASSERT_EQ (heard.words.size(), 1u);
    EXPECT_EQ (UiEventWord::kind (heard.words[0]), UiEventKind::ValueMenuRequested);
    // The page turns row 35 into what the selector needs: slot 3, channel 2 and the chain the
    // engine holds now. The 0 in the word from the control is not passed on.
    EXPECT_EQ (UiEventWord::subKind (heard.words[0]), 3);
    EXPECT_EQ (UiEventWord::channel (heard.words[0]), 2);
    EXPECT_EQ (UiEventWord::value (heard.words[0]), engine().currentValue (2 * 16 + 3));

    // Words for rows beyond the table are dropped.
    page->handleControlEvent (UiEventWord::make (UiEventKind::ValueChanged, 5000, 17, 2, 1));
}

TEST_F (ProgramPageTest, HoveringAControllerNamesItsRowUnderTheDisplay)
{
    open (2);
    show (2, Numbers::synth);
    page->handleControlEvent (UiEventWord::make (UiEventKind::PointerEntered, 586, 17, 2, 0));
    EXPECT_EQ (page->hoverLabel->text, engine().parameterBaseName (586));
    // Needed beside the comparison above, which two empty texts would also satisfy.
    EXPECT_FALSE (page->hoverLabel->text.isEmpty());
    page->handleControlEvent (UiEventWord::make (UiEventKind::PointerLeft, 586, 17, 2, 0));
    EXPECT_TRUE (page->hoverLabel->text.isEmpty());
    EXPECT_FALSE (page->controls[0]->reportsPointer) << "the mixer controls leave the line alone";
    EXPECT_TRUE (page->controls[7]->reportsPointer);
}

TEST_F (ProgramPageTest, EngineChangesReachTheBoundControlsAndAProgramRowRefreshes)
{
    open (4);
    show (4, Numbers::synth);
    // 4 * 16 + 10 is row 74, a mixer row of the open channel, to which the first control is bound.
    page->updateControlValue (4 * 16 + 10, -12);
    EXPECT_EQ (page->controls[0]->value, -12) << "Level";
    juce::String levelText;
    // The expected text is made with the engine's own format for the row, so the test checks that
    // the control uses that format and not a fixed wording.
    formatParameterValue (levelText, engine().objectSet, engine().paramFormat[4 * 16 + 10], -12);
    EXPECT_EQ (page->controls[0]->valueText, levelText);
    // Row 90 has the same place in channel 5. Matching on the place alone would move the wrong
    // channel's control.
    page->updateControlValue (5 * 16 + 10, 11);
    EXPECT_EQ (page->controls[0]->value, -12) << "another channel's row";
    // A program change is only scheduled here, not shown at once, so a burst of them from the
    // engine costs one redraw.
    page->updateControlValue (AutomationParamTable::programRow (4), Numbers::fm);
    EXPECT_TRUE (page->refreshPending);
    EXPECT_EQ (page->pendingProgram, Numbers::fm);
}

TEST_F (ProgramPageTest, TheBackgroundIsDrawnOncePerCategoryAndOnlyWithASize)
{
    // A second page on the same engine that has never been given a size. Its refresh must not try
    // to make an image of 0 x 0.
    PrgSelClass unsized (rig.processor->editorBridge);
    unsized.refreshProgram (0, Numbers::synth);
    EXPECT_EQ (unsized.backgroundRenders, 0) << "a page without a size draws nothing";
    unsized.openForChannel (0, 0, 0, 800, 500);
    unsized.refreshProgram (0, Numbers::synth);
    // Only a lower bound, because opening and refreshing may each draw.
    EXPECT_GE (unsized.backgroundRenders, 1);
    EXPECT_EQ (unsized.panelCache.getWidth(), 800);

    open (0);
    show (0, Numbers::synth);
    // The count is taken as a starting point and later checks use the difference, so drawings made
    // while opening do not matter.
    const int afterFirst = page->backgroundRenders;
    show (0, Numbers::pianoTwo); // the same category
    EXPECT_EQ (page->backgroundRenders, afterFirst);
    show (0, Numbers::organ);
    EXPECT_EQ (page->backgroundRenders, afterFirst + 1);
    page->setSize (900, 600);
    EXPECT_EQ (page->backgroundRenders, afterFirst + 2) << "a resize draws again";
}

TEST_F (ProgramPageTest, TheParametersButtonCoversNoControlAndASynthPanelsSitsInItsBand)
{
    constexpr int fullSynth = 8100, fullOrgan = 8101;
    auto records = craftedRecords();
    records.push_back ({ fullSynth, Gen::makeProgram (program ("Full", 7, 0, plainControllers (43))) });
    records.push_back ({ fullOrgan, Gen::makeProgram (program ("Full Organ", 4, 0, plainControllers (26), true)) });
    // The crafted programs are loaded along with the two new ones because the third case still
    // needs one of them.
    loadPrograms (engine(), records);

    struct Case
    {
        const char* name;
        int program, width;
        bool organ;
    };
    const Case cases[] = {
        { "a synth with 43 controllers", fullSynth, 996, false },
        { "a synth at 452 wide", fullSynth, 452, false },
        { "a synth with five", Numbers::synth, 996, false },
        { "a full organ", fullOrgan, 996, true },
    };
    for (const auto& c : cases)
    {
        // Adds the case's name to every failure inside this round, which the messages below do not
        // give themselves.
        SCOPED_TRACE (c.name);
        // Opened again for each case so that the new width is in place before the program's
        // controls are laid out.
        open (0, c.width, 600);
        show (0, c.program);
        const auto& button = *page->parameterTableButton;
        // Asserted first, since a hidden button would say nothing about whether the visible page
        // has room for it.
        ASSERT_TRUE (button.isVisible());
        const auto bounds = button.getBounds();
        // Everything the user sees around it: the display, the hover line and the controls.
        EXPECT_FALSE (bounds.intersects (display().getBounds()));
        EXPECT_FALSE (bounds.intersects (page->hoverLabel->getBounds()));
        // Runs only up to the number of controls the current program uses, which changes from case
        // to case.
        for (int i = 0; i < page->controlCount; ++i)
            EXPECT_FALSE (bounds.intersects (page->controls[i]->getBounds()))
                << "control " << i << " at " << page->controls[i]->getBounds().toString();
        if (! c.organ)
        {
            const juce::Rectangle<int> band (0, PrgSelClass::synthPictureHeight, c.width, PrgSelClass::synthBandHeight);
            // The button's bounds and the box drawn in it can differ in height. The box is centred
            // in the bounds, so that part is rebuilt here and must lie wholly in the band, at 452
            // wide as well as at 996.
            const auto box = bounds.withSizeKeepingCentre (bounds.getWidth(), button.boxHeight);
            EXPECT_TRUE (band.contains (box)) << box.toString();
        }
    }
}
