// Pictures of the channel program page with the factory library, for a person to look at:
// a synth program, the chooser on a category, an organ program, the page in the editor in
// program mode, and the editor at its narrowest.

#include "editor/MainComp.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "pages/PrgSelClass.h"
#include "selectors/ProgPanel.h"
#include "support/HeadlessProcessor.h"
#include "support/Screenshots.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"

#include <gtest/gtest.h>

namespace
{
/** The first organ program of the factory library. */
constexpr int factoryOrgan = 73;

class ProgramPageScreenshots : public ::testing::Test
{
protected:
    void show (PrgSelClass& page, int channel, int program)
    {
        rig.engine().selectChannelProgram (program, channel);
        page.refreshProgram (channel, program);
    }

    HeadlessProcessor rig { false };
};
} // namespace

TEST_F (ProgramPageScreenshots, PageChooserAndOrgan)
{
    PrgSelClass page (rig.processor->editorBridge);
    page.openForChannel (0, 0, 0, 996, 584);
    show (page, 0, 1);
    EXPECT_EQ (page.display->topText, "Ch. 1");
    EXPECT_TRUE (Screenshots::save (page, "18-synth-program-channel-1").existsAsFile());

    page.toggleChooser();
    auto* strings = page.chooser->categoryButton (5);
    page.stsbutClicked (strings, strings->buttonId);
    EXPECT_GT (page.chooser->list->visibleCount, 0);
    EXPECT_TRUE (Screenshots::save (page, "18-chooser-category").existsAsFile());
    page.toggleChooser();

    show (page, 0, factoryOrgan);
    ASSERT_EQ (page.display->bottomRightText, "TW5") << "the factory library carries organ programs";
    EXPECT_TRUE (Screenshots::save (page, "18-organ-program").existsAsFile());
}

TEST_F (ProgramPageScreenshots, TheEditorInProgramModeAndAtItsNarrowest)
{
    std::unique_ptr<ToviraAudioProcessorEditor> editor (
        dynamic_cast<ToviraAudioProcessorEditor*> (rig.processor->createEditor()));
    auto& main = editor->getMainComp();
    main.showPage (PageCommand::AboutOverlay, false); // the first opening's overlay
    main.selectPlayMode (1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_TRUE (main.programOpen);
    EXPECT_TRUE (Screenshots::save (*editor, "18-program-mode").existsAsFile());

    editor->setSize (452, 730);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (Screenshots::save (*editor, "18-program-page-452-wide").existsAsFile());
    rig.processor->editorBeingDeleted (editor.get());
}
