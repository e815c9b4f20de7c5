// The FX-chain selector in the editor: a click on a mixer strip's FX-chain box or on the
// program page's Insert / Aux box opens it for that channel's slot over the factory FX chains;
// a chosen chain reaches the engine's mixer row, the host and the mixer's box; CLOSE deletes
// it on a later turn and shows the page that opened it again.

#include "editor/MainComp.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "objects/ObjFXChainClass.h"
#include "pages/ChMixerComp.h"
#include "pages/PageRig.h"
#include "pages/PrgSelClass.h"
#include "selectors/FxcSelClass.h"
#include "support/PumpUntil.h"
#include "support/Screenshots.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsCont.h"
#include "widgets/StsGrid.h"

#include <gtest/gtest.h>

namespace
{
using Table = AutomationParamTable;

struct FxChainShell : ::testing::Test
{
    PageRig rig;
    std::unique_ptr<ToviraAudioProcessorEditor> editor { dynamic_cast<ToviraAudioProcessorEditor*> (
        rig.processor()->createEditor()) };
    MainComp& main = editor->getMainComp();
    MidiCntrState& engine = rig.engine();

    ~FxChainShell() override
    {
        rig.processor()->editorBeingDeleted (editor.get());
        editor.reset();
        pump();
    }

    static void pump (int ms = 20)
    {
        PumpUntil::messagesDelivered();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    ChMixerComp& mixer() { return *main.mixerPage.get(); }
    FxcSelClass* selector() { return main.fxChainSelector.get(); }

    /** A click on a strip's FX-chain box, as the mixer hears it (it listens to the box's mouse). */
    void clickMixerBox (int channel, int slot)
    {
        auto& box = *mixer().control (channel, slot);
        box.mouseDown (mouseAt (box, 10, 10));
        box.mouseUp (mouseAt (box, 10, 10));
        mixer().mouseUp (mouseAt (box, 10, 10));
        mixer().dispatchPendingMessages();
    }

    void click (StsBut* b)
    {
        ASSERT_NE (b, nullptr);
        b->mouseDown (mouseAt (*b, 5, 5));
        b->mouseUp (mouseAt (*b, 5, 5));
    }

    void click (const juce::String& caption)
    {
        ASSERT_NE (selector(), nullptr);
        auto* b = selector()->keypadButton (caption);
        if (b == nullptr)
            for (auto* c : selector()->categoryButtons)
                if (c->text == caption)
                    b = c;
        click (b);
    }

    /** The list's words reach the selector, the selector's the shell. */
    void deliver()
    {
        if (auto* s = selector())
        {
            if (s->list != nullptr)
                s->list->dispatchPendingMessages();
            s->dispatchPendingMessages();
        }
    }

    juce::Array<int> reverbChains()
    {
        auto& fx = engine.objectSet.fxChainBank;
        fx.buildCategoryIndex();
        return fx.categoryLists[ObjFXChainClass::Reverb];
    }

    /** The host's reports of one row, in order. */
    std::vector<int> hostValuesOf (int row)
    {
        std::vector<int> values;
        for (auto [r, v] : rig.host.changes)
            if (r == row)
                values.push_back (v);
        return values;
    }
};
} // namespace

TEST_F (FxChainShell, AMixerBoxOpensTheSelectorAndAChainChosenThereReachesTheRowTheHostAndTheBox)
{
    const int row = Table::mixerRow (0, Table::MixerInsertChain);
    const auto reverbs = reverbChains();
    ASSERT_GE (reverbs.size(), 2) << "the factory chains hold reverbs";

    clickMixerBox (0, Table::MixerInsertChain);
    ASSERT_NE (selector(), nullptr);
    EXPECT_TRUE (selector()->isVisible());
    EXPECT_EQ (selector()->getBoundsInParent(), main.pageArea());
    EXPECT_EQ (selector()->lcd->topText, "Ch. 1   Insert");
    EXPECT_EQ (main.openPageTag, PageTag::FxChainSelector);
    EXPECT_EQ (main.previousPageTag, PageTag::Mixer);
    EXPECT_TRUE (main.mixerOpen) << "the mixer stays open under it";

    click ("Reverb");
    EXPECT_EQ (selector()->list->visibleIds, reverbs);
    click ("+");
    deliver();
    EXPECT_EQ (engine.currentValue (row), reverbs[0]);
    EXPECT_EQ (hostValuesOf (row), std::vector<int> { reverbs[0] });
    EXPECT_EQ (mixer().control (0, Table::MixerInsertChain)->value, reverbs[0]);
    EXPECT_EQ (selector()->lcd->number, reverbs[0]);
    EXPECT_EQ (selector()->lcd->name, engine.objectSet.fxChainBank.store.objectName (reverbs[0]));

    // A selection only moved is shown on the mixer but neither stored nor reported.
    selector()->list->selectObject (reverbs[1], false);
    deliver();
    EXPECT_EQ (mixer().control (0, Table::MixerInsertChain)->value, reverbs[1]);
    EXPECT_EQ (engine.currentValue (row), reverbs[0]);
    EXPECT_EQ (hostValuesOf (row).size(), 1u);

    // Typed and entered: chosen.
    for (auto key : juce::StringArray::fromTokens (juce::String (reverbs[1]), "", ""))
        click (key);
    click ("Enter");
    deliver();
    EXPECT_EQ (engine.currentValue (row), reverbs[1]);
}

TEST_F (FxChainShell, WordsCarryTheChannelTheSelectorWasOpenedFor)
{
    const int row = Table::mixerRow (15, Table::MixerAux2Chain);
    rig.processor()->setParameterValue (row, 39);
    clickMixerBox (15, Table::MixerAux2Chain);
    ASSERT_NE (selector(), nullptr);
    EXPECT_EQ (selector()->lcd->topText, "Ch. 16   AUX 2");
    EXPECT_EQ (selector()->lcd->number, 39);
    EXPECT_EQ (selector()->list->selectedId, 39) << "the slot's chain is highlighted";
    EXPECT_EQ (engine.midiChannel, 16);

    // SELECT NONE: chain 0 for channel 16's AUX 2, nothing else.
    const auto otherRows = std::vector<int> { engine.currentValue (Table::mixerRow (0, Table::MixerAux2Chain)),
                                              engine.currentValue (Table::mixerRow (15, Table::MixerInsertChain)) };
    click (selector()->selectNoneButton());
    deliver();
    EXPECT_EQ (engine.currentValue (row), 0);
    EXPECT_EQ ((std::vector<int> { engine.currentValue (Table::mixerRow (0, Table::MixerAux2Chain)),
                                   engine.currentValue (Table::mixerRow (15, Table::MixerInsertChain)) }),
               otherRows);
    EXPECT_EQ (selector()->list->selectedId, 39);
}

TEST_F (FxChainShell, CloseDeletesTheSelectorOnALaterTurnAndReturnsToTheMixer)
{
    clickMixerBox (3, Table::MixerAux1Chain);
    ASSERT_NE (selector(), nullptr);
    juce::Component::SafePointer<juce::Component> gone (selector());
    const int childrenBefore = main.getNumChildComponents();

    click (selector()->closeButton());
    deliver();
    EXPECT_EQ (selector(), nullptr);
    EXPECT_NE (gone.getComponent(), nullptr) << "not deleted inside its own change message";
    EXPECT_FALSE (gone->isVisible());
    EXPECT_EQ (main.getNumChildComponents(), childrenBefore - 1);
    pump();
    EXPECT_EQ (gone.getComponent(), nullptr);

    EXPECT_EQ (main.openPageTag, PageTag::Mixer);
    EXPECT_TRUE (main.mixerOpen);
    EXPECT_TRUE (mixer().isVisible());

    // Opened again: a new selector, nothing lit, no typed number.
    clickMixerBox (3, Table::MixerAux1Chain);
    ASSERT_NE (selector(), nullptr);
    for (auto* b : selector()->categoryButtons)
        EXPECT_FALSE (b->lit) << b->text;
    EXPECT_EQ (main.previousPageTag, PageTag::Mixer);
}

TEST_F (FxChainShell, TheProgramPagesBoxOpensItAndClosingReturnsToThePage)
{
    engine.playingMode = 2;
    main.showProgramPage (true, 4, 1);
    // The page builds its controls 50 ms after the chooser's selection: wait for them as long
    // as a busy machine needs.
    auto& page = *main.programPage.get();
    const int row = Table::mixerRow (4, Table::MixerAux1Chain);
    StsCont* box = nullptr;
    for (int waited = 0; box == nullptr && waited < 10000; waited += 20)
    {
        pump();
        for (auto* c : page.controls)
            if (c->controlId == row && c->isVisible())
                box = c;
    }
    ASSERT_NE (box, nullptr);
    box->mouseDown (mouseAt (*box, 10, 20));
    box->mouseUp (mouseAt (*box, 10, 20));
    ASSERT_NE (selector(), nullptr);
    EXPECT_EQ (selector()->lcd->topText, "Ch. 5   AUX 1");
    EXPECT_EQ (main.previousPageTag, PageTag::ProgramPage);

    // A chain chosen there shows on the page's box.
    const auto reverbs = reverbChains();
    click ("Reverb");
    click ("+");
    deliver();
    EXPECT_EQ (engine.currentValue (row), reverbs[0]);
    EXPECT_EQ (box->value, reverbs[0]);

    click (selector()->closeButton());
    deliver();
    EXPECT_EQ (selector(), nullptr);
    EXPECT_EQ (main.openPageTag, PageTag::ProgramPage);
    EXPECT_TRUE (main.programOpen);
    EXPECT_TRUE (page.isVisible());
}

TEST_F (FxChainShell, ATabOrAResizeWhileItIsOpen)
{
    clickMixerBox (0, Table::MixerInsertChain);
    ASSERT_NE (selector(), nullptr);

    // The editor grows: the panel is centred in the new page area.
    editor->setSize (1132, 800);
    EXPECT_EQ (selector()->getBounds(), main.pageArea());
    EXPECT_EQ (selector()->panel.getX(), (main.pageArea().getWidth() - 1010) / 2);
    EXPECT_EQ (selector()->lcd->getX(), selector()->panel.getX() + 404);

    // Another tab: the selector goes and the CONTROLS page opens.
    main.showPage (PageCommand::ControlsPage, true);
    EXPECT_EQ (selector(), nullptr);
    EXPECT_TRUE (main.controlsOpen);
    EXPECT_EQ (main.openPageTag, PageTag::Controls);
    EXPECT_EQ (main.previousPageTag, PageTag::Mixer);
    pump();
}

TEST_F (FxChainShell, OnlyTheThreeEffectSlotsOpenIt)
{
    for (int slot : { 1, 2, 7, 11, -1 })
        main.showFxChainSelector (true, slot, 0, 1);
    EXPECT_EQ (selector(), nullptr);
    main.showFxChainSelector (false, 0, 0, 0);
    EXPECT_EQ (main.openPageTag, PageTag::Mixer) << "closing a selector that is not open changes nothing";
}

TEST_F (FxChainShell, Pictures)
{
    const auto reverbs = reverbChains();
    rig.processor()->setParameterValue (Table::mixerRow (0, Table::MixerInsertChain), reverbs[0]);
    clickMixerBox (0, Table::MixerInsertChain);
    click ("Reverb");
    EXPECT_TRUE (Screenshots::save (*editor, "19-fx-chain-selector").existsAsFile());
    click ("+");
    click ("+");
    deliver();
    for (auto key : { "1", "2" })
        click (key);
    EXPECT_TRUE (Screenshots::save (*editor, "19-fx-chain-selector-typed").existsAsFile());
    main.showPage (PageCommand::Keyboard, true);
    editor->setSize (900, 730);
    EXPECT_TRUE (Screenshots::save (*editor, "19-fx-chain-selector-900-keyboard").existsAsFile());
}
