/*
 * Opens and closes the plug-in's editor without an instrument and checks its size limits, the size
 * kept between openings, the status line, the font and the listener count. The fixture owns one
 * processor for each test, and whatever must outlast an editor is kept there. Each editor has to
 * be closed through close() before the processor goes.
 */
#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/ToviraAudioProcessor.h"
#include "support/PumpUntil.h"
#include "support/TempHome.h"
#include "widgets/FeelAndLook.h"

#include <gtest/gtest.h>

namespace
{
struct EditorFixture : ::testing::Test
{
    // Declared before the processor, so it is built first and destroyed last.
    TempHome home;
    ToviraAudioProcessor processor;

    std::unique_ptr<ToviraAudioProcessorEditor> open()
    {
        return std::unique_ptr<ToviraAudioProcessorEditor> (
            dynamic_cast<ToviraAudioProcessorEditor*> (processor.createEditor()));
    }

    void close (std::unique_ptr<ToviraAudioProcessorEditor>& editor)
    {
        // JUCE expects the processor to be told before its editor is deleted.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
};
} // namespace

TEST_F (EditorFixture, OpensAtTheDefaultSizeWithinItsLimits)
{
    auto editor = open();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1028);
    EXPECT_EQ (editor->getHeight(), 730);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 452);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1233);
    EXPECT_EQ (constrainer->getMinimumHeight(), 150);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1092);
    EXPECT_EQ (editor->getMainComp().getBounds(), editor->getLocalBounds());
    close (editor);
}

TEST_F (EditorFixture, ASecondEditorOpensWithTheSizeTheFirstHadWhenItClosed)
{
    auto editor = open();
    editor->setSize (800, 600);
    close (editor);
    editor = open();
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 600);
    close (editor);
}

TEST_F (EditorFixture, TheFirstPollsOffLineShowsAtOnceAndTheNextEventReplacesIt)
{
    auto editor = open();
    auto& main = editor->getMainComp();
    // Read before the loop has run, so the text cannot come from a later message.
    EXPECT_EQ (main.getStatusText(), "OFF-LINE");

    // Set before the event is posted, because the status text takes the name from here.
    processor.engine.connectedDeviceName = "T4816";
    processor.engine.postEngineEvent (EngineEvent::make (EngineEventCode::InstrumentOnline, 0, 0));
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return main.getStatusText() == "T4816: ON-LINE"; }));
    close (editor);
}

TEST_F (EditorFixture, PaintsWithTheEmbeddedArial)
{
    auto editor = open();
    auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 1028);
    auto typeface = editor->getLookAndFeel().getTypefaceForFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
    ASSERT_NE (typeface, nullptr);
    // Liberation Sans has Arial's metrics, so it can stand in for it.
    EXPECT_EQ (typeface->getName(), "Liberation Sans");
    close (editor);
}

TEST_F (EditorFixture, OpenAndCloseManyTimes)
{
    for (int i = 0; i < 20; ++i)
    {
        auto editor = open();
        close (editor);
    }
    // An editor that left its listener behind would make this 20.
    EXPECT_EQ (processor.engine.stateListenerCount(), 0);
}
