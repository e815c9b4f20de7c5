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
// cannot be written back when the view closes, a refused bank, a failed save.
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

    plugin.home.home().getChildFile ("taken.fxb").createDirectory();
    person.answers.push_back (plugin.home.home().getChildFile ("taken"));
    person.replaceAnswers.push_back (true);
    press (content.bankView->button (Plugin_Bank::saveBankId));
    ASSERT_TRUE (content.bankView->promptShown());
    gallery.add (content, "SAVE BANK where a folder stands");
    EXPECT_TRUE (gallery.save ("28-refusals-and-failures").existsAsFile());
}
