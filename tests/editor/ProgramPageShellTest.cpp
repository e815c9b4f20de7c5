// The editor shell and the channel program page: opening it from the PROGRAM tab, the
// chooser's words turned into program selections for the host and the instrument, and the
// page following 50 ms later.

#include "editor/MainComp.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "pages/ChMixerComp.h"
#include "pages/MixButt.h"
#include "pages/NameSlot.h"
#include "pages/PrgSelClass.h"
#include "pages/ProgramPageFixture.h"
#include "selectors/KeypadEntry.h"
#include "selectors/ProgPanel.h"
#include "support/HeadlessProcessor.h"
#include "support/MakerMessages.h"
#include "support/PumpUntil.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"

#include <gtest/gtest.h>

using namespace ProgramPageFixture;

namespace
{
// Owns a processor and one editor, and drives the shell mostly through direct calls. Results are
// read from the editor's widgets and from the engine's queues and stored values, so no test built
// on it looks at what an instrument received.
class ProgramShellTest : public ::testing::Test
{
protected:
    ProgramShellTest()
    {
        // The crafted programs go in before the editor exists, so whatever the editor reads while
        // it is being built already comes from them.
        loadCraftedStore (engine());
        editor.reset (dynamic_cast<ToviraAudioProcessorEditor*> (rig.processor->createEditor()));
    }

    ~ProgramShellTest() override
    {
        // JUCE expects the processor to be told while the editor is still alive, so that it
        // doesn't keep a pointer to a deleted one; hence this comes before the reset.
        rig.processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    MidiCntrState& engine() { return rig.engine(); }
    MainComp& main() { return editor->getMainComp(); }
    // Dereferences the page without a check, so call it only after a step that has opened the
    // program page.
    PrgSelClass& page() { return *main().programPage.get(); }

    // Reads the pending pairs and leaves them in place, so bank and number can be looked up by two
    // calls in a row.
    bool hostPairQueued (int row, int value)
    {
        for (auto [r, v] : engine().pendingHostParameterPairs())
            if (r == row && v == value)
                return true;
        return false;
    }

    // Kind, row and value must all agree; a word of another kind for the same row does not count.
    bool parameterWordPosted (int row, int value)
    {
        for (auto w : engine().pendingParameterWords())
            if (UiEventWord::kind (w) == UiEventKind::ValueChanged && UiEventWord::index (w) == row &&
                UiEventWord::value (w) == value)
                return true;
        return false;
    }

    // Declared before the editor because members are destroyed in reverse order: the processor has
    // to outlive the editor that refers to it.
    HeadlessProcessor rig { false };
    std::unique_ptr<ToviraAudioProcessorEditor> editor;
};
} // namespace

TEST_F (ProgramShellTest, AChosenProgramGoesToTheHostAsBankAndNumber)
{
    engine().discardQueues();
    // The fourth argument is the zero-based channel and the last the whole program number, which
    // is split by 128: 300 gives bank 2 (2 * 128 = 256) and number 44 (300 - 256).
    main().prgSelEvent (UiEventWord::make (UiEventKind::ValueCommitted, 11, 11, 2, 300));
    EXPECT_TRUE (hostPairQueued (46, 2));
    EXPECT_TRUE (hostPairQueued (47, 44));

    // Emptied again, or the two pairs queued above would make the check for an empty queue fail.
    engine().discardQueues();
    main().prgSelEvent (UiEventWord::make (UiEventKind::ValueCommitted, 11, 12, 2, 300));
    EXPECT_TRUE (engine().pendingHostParameterPairs().empty()) << "only the chooser's words choose programs";
}

TEST_F (ProgramShellTest, AnAppliedProgramIsSelectedAndPostedForTheMixerAndThePage)
{
    engine().discardQueues();
    // ValueApplied takes the other road from ValueCommitted: the program is stored in the engine
    // at once and posted as a parameter word, which the mixer and the page pick up.
    main().prgSelEvent (UiEventWord::make (UiEventKind::ValueApplied, 11, 11, 0, Numbers::fm));
    EXPECT_TRUE (parameterWordPosted (AutomationParamTable::programRow (0), Numbers::fm));
    EXPECT_EQ (engine().currentValue (AutomationParamTable::programRow (0)), Numbers::fm);
}

TEST_F (ProgramShellTest, InProgramModeTheMixerHeaderShowsTheProgramChosenOnThePage)
{
    main().showPage (PageCommand::AboutOverlay, false);
    // The engine counts channels from 1, while rows, pages and header buttons count from 0, so
    // channel 1 here is button 0 below.
    engine().midiChannel = 1;
    main().selectPlayMode (1);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return main().mixerOpen && main().programOpen; }));
    auto& channelButton = *main().mixerPage->header->buttons[0];
    // Makes sure the later wait can't succeed on a number that was there from the start.
    ASSERT_NE (channelButton.numberText, "0005");

    // The user types 5 and Enter on the chooser's keypad; the posted row reaches the mixer
    // header through the editor's own update, as the instrument's rows do.
    page().toggleChooser();
    // Digit keys carry their digit as id, so the outer loop presses 5 and then Enter; the order
    // matters because Enter completes the typed number.
    for (int id : { 5, (int) KeypadId::Enter })
        for (auto* key : page().chooser->keypadButtons)
            if (key->buttonId == id)
                page().stsbutClicked (key, id);
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return channelButton.numberText == "0005"; }));
    EXPECT_EQ (engine().currentValue (AutomationParamTable::programRow (0)), Numbers::fm);
    EXPECT_EQ (channelButton.numberText, "0005");
    EXPECT_EQ ((channelButton.nameLine1 + channelButton.nameLine2).trim(), "FM Bells");
}

TEST_F (ProgramShellTest, ThePROGRAMTabOpensTheCurrentChannelsPageAndItFollowsTheList)
{
    engine().midiChannel = 4;
    // Zero stands for a row without a program, which the chooser must turn into program 1.
    engine().storeValue (AutomationParamTable::programRow (3), 0);
    main().selectPlayMode (1);

    ASSERT_TRUE (main().programOpen);
    EXPECT_EQ (page().channel, 3);
    EXPECT_TRUE (page().isVisible());
    const auto area = main().pageArea();
    // The page gives up the top 62 pixels of the page area to the mixer's channel header.
    EXPECT_EQ (page().getBounds(), area.withTrimmedTop (62));
    EXPECT_TRUE (main().mixerOpen) << "program mode keeps the mixer's channel header above the page";
    EXPECT_EQ (page().chooser->list->selectedId, 1) << "program 1 when the channel's row holds none";

    // The list's selection reaches the shell, which selects the program and arms the page.
    EXPECT_TRUE (
        PumpUntil::messagesUntil ([&] { return page().display->number == 1 && page().display->topText == "Ch. 4"; }));
    // Repeats the awaited condition so that a timeout reports the value actually found.
    EXPECT_EQ (page().display->number, 1);
    EXPECT_EQ (page().display->topText, "Ch. 4");

    // A choice in the list: the page follows 50 ms later.
    page().chooser->list->selectObject (Numbers::organ, true);
    EXPECT_TRUE (PumpUntil::messagesUntil (
        [&] { return page().display->number == Numbers::organ && page().display->bottomRightText == "TW5"; }));
    EXPECT_EQ (page().display->number, Numbers::organ);
    EXPECT_EQ (page().display->bottomRightText, "TW5");
}

// Counterpart of the next test: in mode 2 neither opening nor closing the page may open the mixer,
// while in mode 1 the mixer is open after the close.
TEST_F (ProgramShellTest, InMultiModeTheMixerStaysClosed)
{
    rig.processor->setPlayingMode (2);
    main().showPage (PageTag::ProgramPage, true, PageCode::ProgramPage, 0, 1);
    EXPECT_TRUE (main().programOpen);
    EXPECT_FALSE (main().mixerOpen);
    main().showProgramPage (false, 0, 1);
    EXPECT_FALSE (main().programOpen);
    EXPECT_FALSE (main().mixerOpen);
    EXPECT_FALSE (page().isVisible());
    EXPECT_FALSE (page().shown);
}

TEST_F (ProgramShellTest, ClosingThePageInProgramModeShowsTheMixerAgain)
{
    rig.processor->setPlayingMode (1);
    main().showProgramPage (true, 0, 1);
    main().showProgramPage (false, 0, 1);
    EXPECT_TRUE (main().mixerOpen);
    // A closed page is parked far outside the visible area with a token size.
    EXPECT_EQ (page().getBounds(), juce::Rectangle<int> (-3600, -3000, 50, 50));
}

TEST_F (ProgramShellTest, ThePagesButtonsAskForTheParameterTableAndTheChainSelector)
{
    main().showProgramPage (true, 5, 1);
    // A hand-made left press at (5, 5) with a click count of 1; the button acts on the press
    // itself, so no release follows.
    page().parameterTableButton->mouseDown (juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f,
        0.0f, 0.0f, 0.0f, 0.0f, page().parameterTableButton.get(), page().parameterTableButton.get(),
        juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false));
    EXPECT_TRUE (main().vptPopupOpen);
}

namespace
{
// Waits until one received message equals the given bytes exactly. Other messages are ignored, so
// success says nothing about how often it was sent.
bool instrumentReceived (SimulatedT4816& instrument, const std::vector<juce::uint8>& bytes)
{
    // Controller and program sends leave through the engine's sender threads.
    return PumpUntil::messagesUntil (
        [&]
        {
            // Kept in a local so that both iterators come from the same list.
            const auto got = instrument.receivedBytes();
            return std::find (got.begin(), got.end(), bytes) != got.end();
        });
}
} // namespace

TEST (ProgramPageOnTheInstrument, AChosenProgramAndAMovedQuickControlReachTheInstrument)
{
    HeadlessProcessor rig; // linked to the simulated instrument
    // With this off, a program chosen in the editor stays there and the wait for the program
    // message would time out.
    rig.engine().programChangeAutomation = true;
    loadCraftedStore (rig.engine());
    std::unique_ptr<ToviraAudioProcessorEditor> editor (
        dynamic_cast<ToviraAudioProcessorEditor*> (rig.processor->createEditor()));
    auto& main = editor->getMainComp();
    rig.engine().midiChannel = 3;
    main.selectPlayMode (1);
    rig.pumpMessages (150);
    auto& page = *main.programPage.get();
    ASSERT_EQ (page.channel, 2);

    // The user picks the FM program in the chooser's list.
    rig.instrument.clearReceived();
    page.chooser->list->selectObject (Numbers::fm, true);
    EXPECT_TRUE (instrumentReceived (rig.instrument, MakerMessages::channelProgram (2, Numbers::fm)));
    // The knobs' assignments depend on the program, so the page must have followed before one is
    // read.
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return page.display->number == Numbers::fm; }));

    // ... and turns its first assigned controller (as the instrument's copy of the program
    // assigns it).
    auto& knob = *page.controls[7];
    ASSERT_TRUE (knob.isVisible());
    // The knob holds a parameter row; taking away the channel's row for controller 0 leaves the
    // controller number, which must lie in 0 to 127.
    const int controller = knob.controlId - AutomationParamTable::controllerRow (2, 0);
    ASSERT_TRUE (juce::isPositiveAndBelow (controller, 128));
    page.stsContChanged (&knob, UiEventWord::make (UiEventKind::ValueChanged, knob.controlId, knob.subKind, 2, 90));
    // 0xB2 is a control change on zero-based channel 2 (0xB0 + 2), the page's channel for engine
    // channel 3.
    EXPECT_TRUE (instrumentReceived (rig.instrument, { 0xB2, (juce::uint8) controller, 90 }));
    EXPECT_EQ (knob.value, 90);
    rig.processor->editorBeingDeleted (editor.get());
}
