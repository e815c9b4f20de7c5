// The LIBRARY view as a user meets it: the default library, the buttons each state offers,
// the questions asked before a library is replaced or cleared, and what lands on disk.

#include "engine/ToviraAudioProcessor.h"
#include "files/ArrangementFiles.h"
#include "library/LibClass.h"
#include "library/Lib_Manager_Comp.h"
#include "library/LibraryTestSupport.h"
#include "support/HeadlessProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Each test builds its own fixture, so plug-in, scripted answers and panel start anew. The tests
// drive real mouse presses through `press` and `pressRow`, then read the panel's members directly.
// The files a test writes go under the plug-in's home folder.
struct LibraryPanelFixture : ::testing::Test
{
    // Members are built in this order and destroyed in reverse: the plug-in exists before the
    // library path is asked for, and it outlives every panel a test opens on its bridge.
    HeadlessProcessor plugin { false };
    ScriptedChooser person;
    juce::File lib = Lib_Manager_Comp::defaultLibraryFile();

    // Builds a new panel on the default library path each time, over the same processor. Calling
    // it again in a loop therefore renews the list but not the engine's state. The caller owns the
    // panel, and its end closes the view.
    std::unique_ptr<LibClass> open()
    {
        auto panel = std::make_unique<LibClass> (plugin.processor->editorBridge, lib.getFullPathName());
        panel->setSize (900, 528);
        return panel;
    }

    // Reads the names out of the entries' own bytes, not from what is painted, so a rename counts
    // only once it has reached the stored entry.
    juce::StringArray names (const LibClass& panel) const
    {
        juce::StringArray result;
        for (const auto& e : panel.fileList->entries)
            result.add (ArrangementFiles::libraryEntryName (e));
        return result;
    }

    // The result keeps the order of `panel.buttons`, so the expected lists check order as well as
    // presence. `isVisible` reads the button's own flag and needs no window on screen.
    juce::StringArray shownButtons (const LibClass& panel) const
    {
        juce::StringArray result;
        for (auto* b : panel.buttons)
            if (b->isVisible())
                result.add (b->caption);
        return result;
    }

    /** A library file of the given names, each with the default first arrangement. */
    juce::File writeLibrary (const juce::String& fileName, const juce::StringArray& entryNames)
    {
        ArrangementFiles::Entries entries;
        juce::MemoryBlock payload;
        // One payload serves all the entries, so they differ in name alone. That is enough for
        // tests that tell libraries apart by their names.
        PlugBank::appendArrangementImage (payload, PlugBank::defaultRecord (0));
        for (const auto& n : entryNames)
            entries.push_back (ArrangementFiles::makeLibraryEntry (n, payload));
        auto file = plugin.home.home().getChildFile (fileName);
        file.replaceWithData (ArrangementFiles::buildLibraryImage (entries).getData(),
                              ArrangementFiles::buildLibraryImage (entries).getSize());
        return file;
    }

    // Answers the open question by pressing its real button. Any id other than `okAnswer` or
    // `noAnswer` presses CANCEL. The assertion comes before the prompt is dereferenced, but a
    // failure leaves only this helper; the calling test runs on.
    void answer (LibClass& panel, int answerId)
    {
        ASSERT_TRUE (panel.promptShown());
        auto& p = *panel.prompt;
        press (answerId == TextInputCont::okAnswer
                   ? &p.okButton
                   : (answerId == TextInputCont::noAnswer ? &p.noButton : &p.cancelButton));
    }
};
} // namespace

TEST_F (LibraryPanelFixture, AFreshSystemShowsTheBuiltInLibraryAndOffersCommandsByState)
{
    auto panel = open();
    EXPECT_EQ (names (*panel), juce::StringArray ({ "EDM", "Hip Hop", "Rock" }));
    // The built-in list counts as unchanged although no file was loaded for it, so LOAD may
    // replace it without a question.
    EXPECT_FALSE (panel->fileList->modified);
    EXPECT_EQ (shownButtons (*panel), juce::StringArray ({ "LOAD", "SAVE", "CLEAR ALL", "ADD CURRENT" }));
    EXPECT_FALSE (panel->preview->isVisible());

    pressRow (*panel->fileList, 1);
    // Rows count from 0: row 1 is pressed at y = 34 * 1 + 10 = 44 and selects the second name,
    // "Hip Hop".
    EXPECT_EQ (panel->fileList->selectedEntry, 1);
    EXPECT_EQ (shownButtons (*panel),
               juce::StringArray ({ "LOAD", "SAVE", "CLEAR ALL", "APPLY", "RENAME", "DELETE", "ADD CURRENT" }));
    ASSERT_TRUE (panel->preview->isVisible());
    EXPECT_EQ (panel->preview->title, "Hip Hop");
    EXPECT_EQ (panel->preview->programNumbers[0], "0054");
    EXPECT_EQ (panel->preview->programNames[0], plugin.engine().objectSet.programBank.programName (54));
    EXPECT_EQ (panel->preview->getBounds(), juce::Rectangle<int> (364, 10, 280, 520));

    // A press below the last row selects the last one.
    pressRow (*panel->fileList, 10);
    // Row 10 means y = 350, far below three rows of 34 pixels, and the index is held to 2.
    EXPECT_EQ (panel->fileList->selectedEntry, 2);

    // With every row gone only LOAD and ADD CURRENT remain.
    press (panel->button (LibClass::clearAllId));
    // NO means clear without saving, so no file dialog comes up and no answer has to be queued.
    answer (*panel, TextInputCont::noAnswer);
    EXPECT_EQ (panel->fileList->rowCount, 0);
    EXPECT_EQ (shownButtons (*panel), juce::StringArray ({ "LOAD", "ADD CURRENT" }));
}

TEST_F (LibraryPanelFixture, QuestionsBeforeLoadingOrClearingFollowTheAnswerAndTheSave)
{
    // One row of the table: how the list is prepared, which button is pressed, how the question is
    // answered, then the dialogs, names and saved file that must result. An empty `dialogs` means
    // that no file dialog may appear.
    struct Case
    {
        const char* name;
        int button;
        bool modifiedFirst;
        int answer;      // 0: no question expected
        bool saveChosen; // the save dialog is answered with a file
        juce::StringArray dialogs;
        juce::StringArray namesAfter;
        bool savedFileWritten;
    };
    const juce::StringArray loaded { "Other 1", "Other 2" };
    // The three built-in names plus the entry that ADD CURRENT makes when its suggested name is
    // accepted. Cases that must keep the changes expect this list.
    const juce::StringArray edited { "EDM", "Hip Hop", "Rock", "Untitled" };
    const Case cases[] = {
        { "LOAD unchanged: straight to the open dialog",
          LibClass::loadId,
          false,
          0,
          false,
          { "Load Arrangements" },
          loaded,
          false },
        { "LOAD changed, CANCEL", LibClass::loadId, true, TextInputCont::cancelAnswer, false, {}, edited, false },
        { "LOAD changed, NO",
          LibClass::loadId,
          true,
          TextInputCont::noAnswer,
          false,
          { "Load Arrangements" },
          loaded,
          false },
        { "LOAD changed, YES and saved",
          LibClass::loadId,
          true,
          TextInputCont::okAnswer,
          true,
          { "Save Arrangements", "Load Arrangements" },
          loaded,
          true },
        { "LOAD changed, YES but the save cancelled",
          LibClass::loadId,
          true,
          TextInputCont::okAnswer,
          false,
          { "Save Arrangements" },
          edited,
          false },
        { "CLEAR ALL unchanged still asks; CANCEL",
          LibClass::clearAllId,
          false,
          TextInputCont::cancelAnswer,
          false,
          {},
          { "EDM", "Hip Hop", "Rock" },
          false },
        { "CLEAR ALL, NO", LibClass::clearAllId, true, TextInputCont::noAnswer, false, {}, {}, false },
        { "CLEAR ALL, YES and saved",
          LibClass::clearAllId,
          true,
          TextInputCont::okAnswer,
          true,
          { "Save Arrangements" },
          {},
          true },
        { "CLEAR ALL, YES but the save cancelled",
          LibClass::clearAllId,
          true,
          TextInputCont::okAnswer,
          false,
          { "Save Arrangements" },
          edited,
          false },
    };

    const auto other = writeLibrary ("other.t4816arrlib", loaded);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto panel = open();
        const auto saved = plugin.home.home().getChildFile ("saved.t4816arrlib");
        // The cases share one home folder, so a file saved by an earlier case would otherwise pass
        // for one written by this case.
        saved.deleteFile();
        if (c.modifiedFirst)
        {
            // Adding an entry is what marks the list as changed; accepting the prompt untouched
            // gives it the name "Untitled".
            press (panel->button (LibClass::addCurrentId));
            answer (*panel, TextInputCont::okAnswer);
        }
        // A case that opens fewer dialogs than it has answers leaves some queued. After "LOAD
        // changed, CANCEL", for example, `other` is still there and would be handed to the next
        // case's first dialog.
        person.asked.clear();
        person.answers.clear();
        // YES brings up the save dialog before the open dialog, so its answer must be first in the
        // queue. An invalid File stands for cancelling it.
        if (c.answer == TextInputCont::okAnswer)
            person.answers.push_back (c.saveChosen ? saved : juce::File());
        // Queued even where no load is expected. If the panel wrongly went on after a cancelled
        // save, it would receive this valid library and the names would show it.
        person.answers.push_back (other);

        press (panel->button (c.button));
        if (c.answer != 0)
            answer (*panel, c.answer);
        else
            EXPECT_FALSE (panel->promptShown());

        EXPECT_EQ (person.titles(), c.dialogs);
        EXPECT_EQ (names (*panel), c.namesAfter);
        EXPECT_EQ (saved.existsAsFile(), c.savedFileWritten);
        if (c.savedFileWritten)
        {
            // By now the panel holds two loaded names or none, yet the file must hold four
            // entries. That shows the save ran before the list was replaced or cleared.
            const auto written = fileBytes (saved);
            ArrangementFiles::Entries back;
            ASSERT_TRUE (ArrangementFiles::parseLibraryImage (written.getData(), written.getSize(), back));
            EXPECT_EQ (back.size(), (size_t) edited.size()) << "the edited list was saved";
        }
        EXPECT_FALSE (panel->promptShown());
        // The panel is destroyed at the end of this pass and the next `open()` reads the same
        // path, so each case must find the built-in three names again.
        panel->fileList->sourceFile = juce::File(); // keep "Lib" out of these cases
    }
}

TEST_F (LibraryPanelFixture, AFailedSaveKeepsTheListAndItsChangesAndSaysSo)
{
    auto panel = open();
    press (panel->button (LibClass::addCurrentId));
    answer (*panel, TextInputCont::okAnswer);
    ASSERT_TRUE (panel->fileList->modified);

    // A file where the file's folder should be: nothing can be written there.
    const auto blocked = plugin.home.home().getChildFile ("notes/blocked.t4816arrlib");
    plugin.home.home().getChildFile ("notes").replaceWithText ("a file, not a folder");
    person.answers.push_back (blocked);
    // A loadable library waits second in the queue, so a panel that carried on to the open dialog
    // after the failed save would change its list and be caught below.
    person.answers.push_back (writeLibrary ("other.t4816arrlib", { "Other" }));

    press (panel->button (LibClass::loadId));
    answer (*panel, TextInputCont::okAnswer);
    EXPECT_EQ (person.titles(), juce::StringArray ({ "Save Arrangements" })) << "nothing is loaded after the failure";
    EXPECT_EQ (panel->fileList->entries.size(), 4u);
    EXPECT_TRUE (panel->fileList->modified);
    ASSERT_TRUE (panel->promptShown());
    // The failure is told through the same prompt member as the questions; `promptId` tells them
    // apart. Here OK merely dismisses it.
    EXPECT_EQ (panel->prompt->promptId, LibClass::writeFailedId);
    EXPECT_EQ (panel->prompt->titleLabel.getText(), "Could not save blocked.t4816arrlib");
    answer (*panel, TextInputCont::okAnswer);
    EXPECT_FALSE (panel->promptShown());
}

TEST_F (LibraryPanelFixture, EntriesAreRenamedDeletedAddedAndApplied)
{
    auto panel = open();
    auto& list = *panel->fileList;

    pressRow (list, 0);
    press (panel->button (LibClass::renameId));
    EXPECT_EQ (panel->prompt->titleLabel.getText(), "Rename EDM:");
    EXPECT_EQ (panel->prompt->editor.getText(), "EDM");
    panel->prompt->editor.setText ("");
    answer (*panel, TextInputCont::okAnswer);
    EXPECT_EQ (ArrangementFiles::libraryEntryName (list.entries[0]), "EDM") << "an empty name keeps the old one";

    pressRow (list, 0);
    press (panel->button (LibClass::renameId));
    panel->prompt->editor.setText ("Dance");
    answer (*panel, TextInputCont::okAnswer);
    EXPECT_EQ (ArrangementFiles::libraryEntryName (list.entries[0]), "Dance");
    EXPECT_TRUE (list.modified);

    pressRow (list, 1);
    press (panel->button (LibClass::deleteId));
    EXPECT_EQ (panel->prompt->titleLabel.getText(), "Delete Hip Hop ?");
    answer (*panel, TextInputCont::okAnswer);
    EXPECT_EQ (names (*panel), juce::StringArray ({ "Dance", "Rock" }));
    // Deleting drops the selection instead of passing it to the row that moves up, so the commands
    // that need an entry, such as APPLY, are hidden again.
    EXPECT_EQ (list.selectedEntry, -1);
    EXPECT_FALSE (panel->button (LibClass::applyId)->isVisible());

    press (panel->button (LibClass::addCurrentId));
    EXPECT_EQ (panel->prompt->editor.getText(), "Untitled");
    // An empty name is treated differently here than in RENAME: there is no old name to keep, so
    // the entry becomes "Untitled".
    panel->prompt->editor.setText ("");
    answer (*panel, TextInputCont::okAnswer);
    EXPECT_EQ (names (*panel), juce::StringArray ({ "Dance", "Rock", "Untitled" }));
    juce::MemoryBlock current;
    plugin.processor->getCurrentProgramStateInformation (current);
    // New entries go to the end, here index 2, and their payload is byte for byte the state the
    // processor gives for its current program.
    EXPECT_EQ (ArrangementFiles::libraryEntryPayload (list.entries[2]), current);

    // APPLY puts the entry's 16 programs into the plug-in.
    pressRow (list, 1);
    press (panel->button (LibClass::applyId));
    // After the deletion row 1 is "Rock". Rows 0 and 15 are the first and last of the 16 programs,
    // so checking both ends shows that the whole range was applied.
    EXPECT_EQ (plugin.engine().currentValue (AutomationParamTable::programRow (0)), 14);
    EXPECT_EQ (plugin.engine().currentValue (AutomationParamTable::programRow (15)), 606);
}

TEST_F (LibraryPanelFixture, DamagedEntriesPreviewAsProgramZeroAndApplyNothing)
{
    // A count of 3 with one whole entry, then one of 350 bytes (a header and a cut payload);
    // the third is an empty one, which the count alone holds.
    juce::MemoryBlock image;
    ArrangementFiles::appendNumberField (image, 3);
    // Each entry is preceded by its length. This number must match the size of the whole entry
    // appended below, or the second length field would be read from the wrong place.
    ArrangementFiles::appendNumberField (image, 629);
    juce::MemoryBlock payload;
    PlugBank::appendArrangementImage (payload, PlugBank::defaultRecord (0));
    const auto entry = ArrangementFiles::makeLibraryEntry ("Whole", payload);
    image.append (entry.getData(), entry.getSize());
    ArrangementFiles::appendNumberField (image, 350);
    image.append (entry.getData(), 350);
    lib.getParentDirectory().createDirectory();
    // The file must be in place before `open()`, because the panel reads its library while it is
    // being built.
    lib.replaceWithData (image.getData(), image.getSize());

    auto panel = open();
    ASSERT_EQ (panel->fileList->entries.size(), 3u);
    EXPECT_EQ (panel->fileList->entries[1].getSize(), 350u);
    EXPECT_EQ (panel->fileList->entries[2].getSize(), 0u);

    // Taken before any APPLY. A damaged entry previews as program 0, but applying it must leave
    // this value alone, not set it to 0.
    const int before = plugin.engine().currentValue (AutomationParamTable::programRow (0));
    for (int row : { 1, 2 })
    {
        pressRow (*panel->fileList, row);
        EXPECT_EQ (panel->preview->programNumbers[0], "0000") << row;
        press (panel->button (LibClass::applyId));
        EXPECT_EQ (plugin.engine().currentValue (AutomationParamTable::programRow (0)), before) << row;
    }
    panel->fileList->sourceFile = juce::File();
}

TEST_F (LibraryPanelFixture, TheListScrollsByTrackWheelAndThumbWithinItsRows)
{
    const juce::StringArray many = []
    {
        juce::StringArray s;
        for (int i = 0; i < 40; ++i)
            s.add ("Entry " + juce::String (i + 1));
        return s;
    }();
    auto panel = open();
    auto& list = *panel->fileList;
    ASSERT_TRUE (list.loadLibraryFile (writeLibrary ("many.t4816arrlib", many)));
    ASSERT_EQ (list.visibleRows(), 14);
    juce::Image canvas (juce::Image::ARGB, 400, 500, true);
    juce::Graphics g (canvas);
    list.paint (g);

    // Below the thumb: one row at once, one more per timer tick, none after release.
    list.mouseDown (mouseAt (list, 310.0f, 400.0f));
    EXPECT_EQ (list.firstVisibleRow, 1);
    // The tick is called by hand, so the repeat is checked without waiting or running a message
    // loop.
    list.timerCallback();
    EXPECT_EQ (list.firstVisibleRow, 2);
    list.mouseUp (mouseAt (list, 310.0f, 400.0f));
    EXPECT_FALSE (list.isTimerRunning());

    // The wheel stops at the last full page.
    for (int i = 0; i < 60; ++i)
        list.mouseWheelMove (mouseAt (list, 50.0f, 50.0f),
                             juce::MouseWheelDetails { 0.0f, -1.0f, false, false, false });
    // With 40 entries and 14 visible rows the last full page starts at 26 and shows entries 26 to
    // 39. Sixty wheel steps are more than enough to run into that limit.
    EXPECT_EQ (list.firstVisibleRow, 40 - 14);
    for (int i = 0; i < 60; ++i)
        list.mouseWheelMove (mouseAt (list, 50.0f, 50.0f), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (list.firstVisibleRow, 0);

    // A press on a row of a scrolled list selects the row under the pointer.
    list.applyScrollStep (5);
    pressRow (list, 0);
    // The first visible row is 5, so the press at the top of the list lands on entry 5 + 0.
    EXPECT_EQ (list.selectedEntry, 5);

    // With every row visible the scroll zone and the wheel do nothing.
    list.loadLibraryFile (writeLibrary ("few.t4816arrlib", { "a", "b" }));
    list.mouseDown (mouseAt (list, 310.0f, 400.0f));
    list.mouseWheelMove (mouseAt (list, 50.0f, 50.0f), juce::MouseWheelDetails { 0.0f, -1.0f, false, false, false });
    EXPECT_EQ (list.firstVisibleRow, 0);
    EXPECT_FALSE (list.isTimerRunning());
    list.sourceFile = juce::File();
}

TEST (LibPreviewIcons, CategoryBytesPickSheetCellsOrNone)
{
    struct Case
    {
        int category, sub;
        // An empty optional means that no icon is drawn from the sheet for this pair.
        std::optional<juce::Point<int>> cell;
    };
    using P = juce::Point<int>;
    // The cell is not simply the category and sub-category: 7/0 gives column 7, but 7/2 gives
    // column 5 and 7/3 column 8. The last four cases go out of range, first by category (21 and
    // -1), then by sub-category (15/5 and 16/-2).
    const Case cases[] = {
        { 0, 3, P (0, 0) },      { 1, 3, P (1, 2) },       { 2, 1, P (2, 1) },      { 4, 5, P (4, 0) },
        { 5, 1, P (9, 1) },      { 7, 2, P (5, 0) },       { 7, 3, P (8, 0) },      { 7, 0, P (7, 0) },
        { 11, 2, P (14, 1) },    { 11, 1, P (13, 1) },     { 12, 2, P (16, 0) },    { 13, 0, P (20, 0) },
        { 14, 2, P (14, 2) },    { 20, 4, P (20, 4) },     { 21, 0, std::nullopt }, { -1, 0, std::nullopt },
        { 15, 5, std::nullopt }, { 16, -2, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LibPreview::iconCell (c.category, c.sub), c.cell) << c.category << "/" << c.sub;

    // Numbers are padded with zeros to four digits, and one that already has four, such as 1373,
    // stays as it is.
    const std::pair<int, const char*> numbers[] = { { 7, "0007" }, { 42, "0042" }, { 512, "0512" }, { 1373, "1373" } };
    for (const auto& [n, text] : numbers)
        EXPECT_EQ (LibPreview::programNumberText (n), text);
}
