// Pictures of the library manager for a person to look at: the PRESET BANK view with a slot's
// details, the LIBRARY view with the default library and an entry's preview, and the
// "Save changes?" question.

#include "library/LibClass.h"
#include "library/Lib_Manager_Comp.h"
#include "library/LibraryTestSupport.h"
#include "library/Plugin_Bank.h"
#include "support/HeadlessProcessor.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

TEST (LibraryScreenshots, BothViewsAndTheQuestion)
{
    HeadlessProcessor plugin { false };
    ScriptedChooser person;
    Lib_Manager_Comp content (plugin.processor->editorBridge);
    content.setSize (900, 620);

    pressRow (*content.bankView->list, 1);
    const auto bankPicture = Screenshots::paint (content);
    EXPECT_TRUE (Screenshots::save (bankPicture, "21-preset-bank").existsAsFile());
    // The selected row's fill and the details' frame are where they belong.
    EXPECT_EQ (bankPicture.getPixelAt (20 + 150, 50 + 10 + 34 + 17), juce::Colour (0xff7b7f95));
    EXPECT_EQ (bankPicture.getPixelAt (20 + 150, 50 + 10 + 17), juce::Colour (0xff3b3b43));

    press (content.button (Lib_Manager_Comp::libraryId));
    pressRow (*content.libraryView->fileList, 0);
    EXPECT_TRUE (Screenshots::save (content, "21-library").existsAsFile());

    press (content.libraryView->button (LibClass::addCurrentId));
    press (&content.libraryView->prompt->okButton);
    press (content.libraryView->button (LibClass::loadId));
    ASSERT_TRUE (content.libraryView->promptShown());
    EXPECT_TRUE (Screenshots::save (content, "21-save-changes").existsAsFile());
    press (&content.libraryView->prompt->cancelButton);
    content.libraryView->fileList->sourceFile = juce::File();
}

// The answers the library manager gives when it cannot do what was asked: a library that
// cannot be written back when the view closes, a refused bank.
TEST (LibraryScreenshots, RefusalsAndFailuresSayWhy)
{
    HeadlessProcessor plugin { false };
    ScriptedChooser person;
    Lib_Manager_Comp content (plugin.processor->editorBridge);
    content.setSize (900, 620);
    Screenshots::Gallery gallery (1820);

    // A folder stands where Lib should be written.
    Lib_Manager_Comp::defaultLibraryFile().createDirectory();
    press (content.button (Lib_Manager_Comp::libraryId));
    press (content.libraryView->button (LibClass::addCurrentId));
    press (&content.libraryView->prompt->okButton);
    press (content.button (Lib_Manager_Comp::presetBankId));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (content.libraryView != nullptr && content.libraryView->promptShown());
    gallery.add (content, "leaving LIBRARY when Lib cannot be written");
    press (&content.libraryView->prompt->noButton);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_NE (content.bankView, nullptr);

    const auto bad = plugin.home.home().getChildFile ("random.fxb");
    bad.replaceWithText ("These are notes, not a bank of arrangements.");
    person.answers.push_back (bad);
    press (content.bankView->button (Plugin_Bank::loadBankId));
    ASSERT_TRUE (content.bankView->promptShown());
    gallery.newRow();
    gallery.add (content, "LOAD BANK of a file that is no bank");
    press (&content.bankView->prompt->okButton);

    EXPECT_TRUE (gallery.save ("28-refusals-and-failures").existsAsFile());
}

// What the LIBRARY view says as it opens: the list that could not be written back when the
// window last went is in a rescue file; a damaged Lib was set aside.
TEST (LibraryScreenshots, TheRescueNoticeAndADamagedLibSetAside)
{
    HeadlessProcessor plugin { false };
    ScriptedChooser person;
    const auto lib = Lib_Manager_Comp::defaultLibraryFile();
    lib.createDirectory();
    {
        Lib_Manager_Comp gone (plugin.processor->editorBridge);
        gone.setSize (900, 620);
        press (gone.button (Lib_Manager_Comp::libraryId));
        press (gone.libraryView->button (LibClass::addCurrentId));
        gone.libraryView->prompt->editor.setText ("Zeta");
        press (&gone.libraryView->prompt->okButton);
    }
    lib.deleteRecursively();
    {
        Lib_Manager_Comp content (plugin.processor->editorBridge);
        content.setSize (900, 620);
        press (content.button (Lib_Manager_Comp::libraryId));
        ASSERT_TRUE (content.libraryView->promptShown());
        EXPECT_EQ (content.libraryView->prompt->promptId, LibClass::noticeId);
        EXPECT_TRUE (Screenshots::save (content, "library-rescue-notice").existsAsFile());
        content.libraryView->fileList->sourceFile = juce::File();
    }

    juce::Random random (5000);
    juce::MemoryBlock noise (5000);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    lib.replaceWithData (noise.getData(), noise.getSize());
    Lib_Manager_Comp content (plugin.processor->editorBridge);
    content.setSize (900, 620);
    press (content.button (Lib_Manager_Comp::libraryId));
    ASSERT_TRUE (content.libraryView->promptShown());
    EXPECT_EQ (content.libraryView->prompt->titleLabel.getText(), "Could not read Lib.t4816arrlib");
    EXPECT_TRUE (Screenshots::save (content, "library-damaged-lib").existsAsFile());
    content.libraryView->fileList->sourceFile = juce::File();
}
