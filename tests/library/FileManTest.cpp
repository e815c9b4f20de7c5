// The file dialogs' titles, filters, starting places and the extension a saved file gets.

#include "library/FileMan.h"
#include "library/LibraryTestSupport.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST (FileMan, EachKindOfFileHasItsTitleAndOneFilter)
{
    // A save code is the matching open code plus 100: 10 loads a bank and 110 saves one. No file
    // is queued, so each dialog is cancelled and chooseFile returns false, while the title and
    // pattern it asked for are still recorded.
    struct Case
    {
        int mode, code;
        const char* title;
        const char* pattern;
    };
    const Case cases[] = {
        { openDialog, 8, "Load Arrangement", "*.t4816arr" },
        { openDialog, 9, "Load Arrangements", "*.t4816arrlib" },
        { openDialog, 10, "Load Arrangement Bank", "*.fxb" },
        { openDialog, 11, "Load VST Program", "*.fxp" },
        { saveDialog, 108, "Save Arrangement", "*.t4816arr" },
        { saveDialog, 109, "Save Arrangements", "*.t4816arrlib" },
        { saveDialog, 110, "Save Arrangement Bank", "*.fxb" },
        { saveDialog, 111, "Save VST Program", "*.fxp" },
    };
    ScriptedChooser person;
    FileMan dialog;
    for (const auto& c : cases)
    {
        EXPECT_FALSE (dialog.chooseFile (c.mode, c.code, "Untitled")) << c.title << ": cancelled";
        ASSERT_FALSE (person.asked.empty());
        EXPECT_EQ (person.asked.back().title, c.title);
        EXPECT_EQ (person.asked.back().patterns, c.pattern) << c.title;
    }

    // An unknown code keeps the last title and offers no filter.
    dialog.chooseFile (openDialog, 107, {});
    EXPECT_EQ (person.asked.back().title, "Save VST Program");
    EXPECT_EQ (person.asked.back().patterns, "");
}

TEST (FileMan, DialogsStartInTheDataFolderOrDocumentsAndRememberTheLastFolderPerKind)
{
    TempHome home;
    ScriptedChooser person;
    FileMan dialog;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto data = home.dataFolder();
    const auto elsewhere = home.home().getChildFile ("my banks");
    elsewhere.createDirectory();

    // The steps run in order on one FileMan and one home folder, and later ones rely on what
    // earlier ones left in both. The field before is a function so that a folder is made or
    // deleted when its step is reached, not while the table is being built.
    struct Step
    {
        const char* name;
        std::function<void()> before;
        int mode, code;
        juce::File chosen; // invalid: cancelled
        juce::File expectedStart;
    };
    const Step steps[] = {
        { "no data folder yet: documents", [] {}, openDialog, 10, {}, documents },
        { "save offers the default name with its extension",
          [] {},
          saveDialog,
          110,
          {},
          documents.getChildFile ("Untitled.fxb") },
        { "with a data folder: there", [&] { data.createDirectory(); }, openDialog, 10, {}, data },
        { "a bank saved elsewhere...", [] {}, saveDialog, 110, elsewhere.getChildFile ("b1"),
          data.getChildFile ("Untitled.fxb") },
        { "...makes bank dialogs start there", [] {}, openDialog, 10, {}, elsewhere },
        { "and saves of banks", [] {}, saveDialog, 110, {}, elsewhere.getChildFile ("Untitled.fxb") },
        { "libraries keep their own folder", [] {}, openDialog, 9, {}, data },
        { "a remembered folder that went: the data folder",
          [&] { elsewhere.deleteRecursively(); },
          openDialog,
          10,
          {},
          data },
    };
    for (const auto& step : steps)
    {
        step.before();
        if (step.chosen != juce::File())
            person.answers.push_back (step.chosen);
        // Codes 10 and 110 share one remembered folder, so saving b1 elsewhere moves the open
        // dialog for banks there too, while code 9 still starts in the data folder.
        dialog.chooseFile (step.mode, step.code, "Untitled");
        ASSERT_FALSE (person.asked.empty());
        EXPECT_EQ (person.asked.back().initial.getFullPathName(), step.expectedStart.getFullPathName()) << step.name;
    }
    EXPECT_TRUE ((person.asked.back().browserFlags & juce::FileBrowserComponent::openMode) != 0);
}

TEST (FileMan, ChosenSaveFilesGetTheExtensionAndCancelKeepsTheLastChoice)
{
    TempHome home;
    ScriptedChooser person;
    FileMan dialog;
    struct Case
    {
        const char* typed;
        const char* kept;
    };
    // The extension is appended unless the name already ends in it. The ending in x.a belongs to
    // the name and is kept, which gives x.a.fxb.
    const Case cases[] = { { "x", "x.fxb" }, { "x.fxb", "x.fxb" }, { "x.a", "x.a.fxb" } };
    for (const auto& c : cases)
    {
        person.answers.push_back (home.home().getChildFile (c.typed));
        ASSERT_TRUE (dialog.chooseFile (saveDialog, 110, "Untitled")) << c.typed;
        EXPECT_EQ (dialog.chosenFile.getFileName(), c.kept);
    }

    // Open dialogs take the file as chosen.
    person.answers.push_back (home.home().getChildFile ("bank"));
    ASSERT_TRUE (dialog.chooseFile (openDialog, 10, {}));
    EXPECT_EQ (dialog.chosenFile.getFileName(), "bank");

    // The queue is empty now, so this dialog is cancelled. Since chosenFile still names the
    // earlier file, a caller must go by the returned bool and not by chosenFile.
    EXPECT_FALSE (dialog.chooseFile (openDialog, 10, {}));
    EXPECT_EQ (dialog.chosenFile.getFileName(), "bank") << "a cancelled dialog keeps the last choice";
}

TEST (FileMan, AnUnknownModeShowsNothing)
{
    ScriptedChooser person;
    FileMan dialog;
    // 97 is neither of the two modes. The title follows from code 110 all the same, so a changed
    // dialogTitle is no sign that a dialog was shown.
    EXPECT_FALSE (dialog.chooseFile (97, 110, "Untitled"));
    EXPECT_TRUE (person.asked.empty());
    EXPECT_EQ (dialog.dialogTitle, "Save Arrangement Bank") << "the title is set all the same";
}
