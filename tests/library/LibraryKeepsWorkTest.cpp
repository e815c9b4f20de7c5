// What the library manager owes the user's work, tried through its own buttons and file
// dialogs: an edited list is written where it belongs or the user is asked, never dropped; a
// file is replaced only when the user said so; every refused file and failed write says why;
// two writers of one library (in one process or two) both keep their entries; a crash's
// temporary file beside a saved bank goes with the next save of that name.

#include "engine/ToviraAudioProcessor.h"
#include "files/ArrangementFiles.h"
#include "library/LibClass.h"
#include "library/Lib_Manager_Comp.h"
#include "library/LibraryTestSupport.h"
#include "library/Plugin_Bank.h"
#include "support/HeadlessProcessor.h"
#include "support/PumpUntil.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Keeps the order of the entries, so comparisons with the result check the order of a library as
// well as its content.
juce::StringArray entryNames (const ArrangementFiles::Entries& entries)
{
    juce::StringArray names;
    for (const auto& e : entries)
        names.add (ArrangementFiles::libraryEntryName (e));
    return names;
}

/** The names a library file holds, as a fresh view would list them. */
juce::StringArray libraryNames (const juce::File& file)
{
    // The result of the parse is not looked at. A file that does not exist gives an empty list,
    // and the cases that expect no rescue file compare against exactly that.
    ArrangementFiles::Entries entries;
    const auto bytes = fileBytes (file);
    ArrangementFiles::parseLibraryImage (bytes.getData(), bytes.getSize(), entries);
    return entryNames (entries);
}

// Builds a library whose entries all carry the same default arrangement as payload, so the tests
// tell entries apart by name alone.
juce::MemoryBlock libraryOf (const juce::StringArray& names)
{
    ArrangementFiles::Entries entries;
    juce::MemoryBlock payload;
    PlugBank::appendArrangementImage (payload, PlugBank::defaultRecord (0));
    for (const auto& n : names)
        entries.push_back (ArrangementFiles::makeLibraryEntry (n, payload));
    return ArrangementFiles::buildLibraryImage (entries);
}

// Replaces a file's content in place. JUCE opens an existing file with the position at its end, so
// without the seek and the truncate the new bytes would be appended to the old ones. An empty
// block skips the write and leaves a file of zero length. The function returns void because
// ASSERT_TRUE needs that.
void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    out.setPosition (0);
    out.truncate();
    if (! bytes.isEmpty())
        out.write (bytes.getData(), bytes.getSize());
}

// Runs the message loop for 20 milliseconds. Leaving a view and closing a window finish in
// messages that arrive after the press has returned, so a test calls this before it looks at
// whether libraryView is gone.
void deliver()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** ADD CURRENT with a typed name, as the user does it. */
void addCurrent (LibClass& view, const juce::String& name)
{
    press (view.button (LibClass::addCurrentId));
    // If no prompt came up, this leaves the helper before the prompt is touched; the calling test
    // still goes on to its next line.
    ASSERT_TRUE (view.promptShown());
    view.prompt->editor.setText (name);
    press (&view.prompt->okButton);
}

/** A small file system of its own mounted over a folder (a full disk, a read-only folder). It
    needs the right to mount; where that is missing, the cases that need it are skipped. */
struct ScopedMount
{
    // Creates the folder if needed, since a mount needs an existing place to go, and notes in
    // mounted whether it worked. A caller has to read mounted before it relies on the small file
    // system: after a failure the folder is an ordinary one on the normal disk.
    ScopedMount (const juce::File& where, const juce::String& options) : folder (where)
    {
        folder.createDirectory();
        mounted = run ("mount -t tmpfs -o " + options + " tmpfs '" + folder.getFullPathName() + "'");
    }
    // Unmounts only what was mounted here. Objects that use files under the folder should be
    // declared after the mount, so that they are destroyed before it.
    ~ScopedMount()
    {
        if (mounted)
            run ("umount '" + folder.getFullPathName() + "'");
    }
    // Lets a test fill the file system first and take the right to write away afterwards.
    bool remountReadOnly() { return run ("mount -o remount,ro '" + folder.getFullPathName() + "'"); }

    static bool run (const juce::String& command)
    {
        // A command counts as done when the shell reports 0. Its output is thrown away, as a
        // refused mount is an expected result and not an error of the test.
        return std::system ((command + " >/dev/null 2>&1").toRawUTF8()) == 0;
    }

    juce::File folder;
    bool mounted = false;
};

// Adds to the plug-in and the scripted user the path of the default library, called Lib in these
// tests. Member order matters: lib is initialised after plugin, so the path is asked for once the
// plug-in and its home folder exist. The fixture creates no Lib file itself; a test that wants one
// writes it.
struct KeepsWorkFixture : ::testing::Test
{
    HeadlessProcessor plugin { false };
    ScriptedChooser person;
    juce::File lib = Lib_Manager_Comp::defaultLibraryFile();

    juce::File file (const char* name) const { return plugin.home.home().getChildFile (name); }
    PlugBank& bank() { return plugin.engine().plugBank; }

    // Presses LIBRARY, which creates libraryView. A Lib that is absent or cannot be read shows up
    // as the built-in entries EDM, Hip Hop and Rock.
    std::unique_ptr<Lib_Manager_Comp> openWindowOnLibrary()
    {
        auto content = std::make_unique<Lib_Manager_Comp> (plugin.processor->editorBridge);
        content->setSize (900, 620);
        press (content->button (Lib_Manager_Comp::libraryId));
        return content;
    }

    std::unique_ptr<Plugin_Bank> openBank()
    {
        auto panel = std::make_unique<Plugin_Bank> (plugin.processor->editorBridge);
        panel->setSize (900, 528);
        return panel;
    }

    // Gives the exact bytes a saved bank must have, so a test can compare a whole file with the
    // bank in memory. It is static and takes the bank, which lets it serve reference banks as well
    // as the plug-in's own.
    static juce::MemoryBlock bankFileOf (const PlugBank& bank)
    {
        juce::MemoryBlock image;
        bank.appendBankImage (image);
        return ArrangementFiles::buildBankFile (image);
    }
};
} // namespace

TEST_F (KeepsWorkFixture, EveryWayOfLeavingTheLibraryViewKeepsAnEditedListInItsOwnFile)
{
    // One way for the view to go away. The flag closes tells whether the window must end with
    // closeCommand as its last command, which asks the editor to close it; PRESET BANK only swaps
    // the view, and a deleted window has no command left to check.
    struct Way
    {
        const char* name;
        std::function<void (std::unique_ptr<Lib_Manager_Comp>&)> leave;
        bool closes;
    };
    const Way ways[] = {
        { "PRESET BANK", [] (auto& c) { press (c->button (Lib_Manager_Comp::presetBankId)); }, false },
        { "DONE", [] (auto& c) { press (c->button (Lib_Manager_Comp::doneId)); }, true },
        { "the close widget",
          [] (auto& c)
          {
              c->titleBar->mouseDown (mouseAt (*c->titleBar, 3.0f, 3.0f));
              c->titleBar->mouseUp (mouseAt (*c->titleBar, 3.0f, 3.0f));
          },
          true },
        { "the window deleted (the editor closed by the host)", [] (auto& c) { c.reset(); }, false },
    };
    // Every way is tried with Lib and with a library loaded from elsewhere. The two differ in
    // where the edit has to land, so a write-back that picked the default file every time would
    // pass the first half and fail the second.
    for (const bool fromOtherFile : { false, true })
        for (const auto& way : ways)
        {
            SCOPED_TRACE (juce::String (way.name) + (fromOtherFile ? ", a library loaded from a file" : ", Lib"));
            // Without a Lib file the view starts from the built-in entries, which is why EDM, Hip
            // Hop and Rock stand before MY-EDIT in the first half.
            lib.deleteFile();
            const auto other = file ("other.t4816arrlib");
            writeBytes (other, libraryOf ({ "Other" }));

            auto content = openWindowOnLibrary();
            auto& view = *content->libraryView;
            if (fromOtherFile)
            {
                person.answers.push_back (other);
                press (view.button (LibClass::loadId));
                ASSERT_EQ (entryNames (view.fileList->entries), juce::StringArray ({ "Other" }));
            }
            addCurrent (view, "MY-EDIT");
            // The reference view is not used from here on, because leaving may delete the view,
            // and in the last way the whole window goes with it.
            way.leave (content);
            deliver();

            if (content != nullptr)
            {
                // A close is asked of the editor, which deletes the window with its view.
                EXPECT_EQ (content->lastCommand == Lib_Manager_Comp::closeCommand, way.closes);
                if (! way.closes)
                    EXPECT_EQ (content->libraryView, nullptr) << "the view went";
            }
            if (fromOtherFile)
            {
                EXPECT_EQ (libraryNames (other), juce::StringArray ({ "Other", "MY-EDIT" }));
                EXPECT_FALSE (lib.exists()) << "another library is never written over Lib";
            }
            else
                EXPECT_EQ (libraryNames (lib), juce::StringArray ({ "EDM", "Hip Hop", "Rock", "MY-EDIT" }));
            EXPECT_TRUE (person.answers.empty());
        }
}

TEST_F (KeepsWorkFixture, ALibThatCannotBeWrittenStopsTheViewFromClosingAndAsks)
{
    // What the user answers once the write has failed, and what has to follow. The function
    // beforeAnswer queues the file for SAVE AS when there is one; without it the save dialog is
    // cancelled, which must count as staying. The list rescued is empty where no file may be
    // written.
    struct Case
    {
        const char* name;
        int answer;
        std::function<void (KeepsWorkFixture&)> beforeAnswer;
        bool viewGoes;
        juce::StringArray rescued; // names in rescue.t4816arrlib, or none
    };
    const Case cases[] = {
        { "CANCEL stays with the edit", TextInputCont::cancelAnswer, [] (auto&) {}, false, {} },
        { "SAVE AS writes it elsewhere, then goes",
          TextInputCont::okAnswer,
          [] (KeepsWorkFixture& f) { f.person.answers.push_back (f.file ("rescue")); },
          true,
          { "EDM", "Hip Hop", "Rock", "RO-TEST" } },
        { "SAVE AS cancelled stays", TextInputCont::okAnswer, [] (auto&) {}, false, {} },
        { "DISCARD goes without it", TextInputCont::noAnswer, [] (auto&) {}, true, {} },
    };
    // A folder where Lib should be: nothing can write it, as in a read-only data folder.
    lib.deleteFile();
    // A folder with the library's name blocks the write even when the test runs with every right,
    // where plain file permissions would not stop it.
    lib.createDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file ("rescue.t4816arrlib").deleteFile();
        auto content = openWindowOnLibrary();
        addCurrent (*content->libraryView, "RO-TEST");
        press (content->button (Lib_Manager_Comp::presetBankId));
        deliver();

        // A view that had gone here would have taken the edit with it, and the lines below would
        // use a null pointer, so the test stops at once.
        ASSERT_NE (content->libraryView, nullptr) << "the view waits for the answer";
        auto& view = *content->libraryView;
        ASSERT_TRUE (view.promptShown());
        EXPECT_EQ (view.prompt->promptId, LibClass::writeBackFailedId);
        EXPECT_EQ (view.prompt->titleLabel.getText(), "Could not save Lib.t4816arrlib");
        EXPECT_TRUE (view.prompt->detailLabel.getText().startsWith ("a folder stands in its place"))
            << view.prompt->detailLabel.getText();
        EXPECT_EQ (view.prompt->cancelButton.caption, "CANCEL");
        EXPECT_EQ (view.prompt->okButton.caption, "SAVE AS");
        EXPECT_EQ (view.prompt->noButton.caption, "DISCARD");

        // Queued after the prompt has come up and just before the answer, so the file can be taken
        // by the SAVE AS dialog and by no earlier one.
        c.beforeAnswer (*this);
        press (c.answer == TextInputCont::okAnswer
                   ? &view.prompt->okButton
                   : (c.answer == TextInputCont::noAnswer ? &view.prompt->noButton : &view.prompt->cancelButton));
        deliver();
        EXPECT_EQ (content->libraryView == nullptr, c.viewGoes);
        if (! c.viewGoes)
        {
            EXPECT_EQ (entryNames (content->libraryView->fileList->entries).joinIntoString (","),
                       "EDM,Hip Hop,Rock,RO-TEST");
            // With no source file the view has nothing to write back when the window is destroyed
            // at the end of the case. Otherwise it would leave a rescue file, and its notice would
            // be the prompt that meets the next case.
            content->libraryView->fileList->sourceFile = juce::File(); // nothing more to try
        }
        EXPECT_EQ (libraryNames (file ("rescue.t4816arrlib")), c.rescued);
        EXPECT_TRUE (lib.isDirectory());
    }
}

TEST_F (KeepsWorkFixture, AReadOnlyDataFolderKeepsLibAndSaysWhy)
{
    writeBytes (lib, libraryOf ({ "Kept" }));
    const auto before = fileBytes (lib);
    const auto folder = lib.getParentDirectory();
    const auto saved = file ("saved-folder");
    // Move the data folder's content onto a file system that is then made read-only.
    folder.moveFileTo (saved);
    // Declared before the window, so the window and its view are destroyed first and the unmount
    // comes last.
    ScopedMount mount (folder, "size=1m");
    if (! mount.mounted)
        GTEST_SKIP() << "no right to mount a file system here";
    saved.getChildFile ("Lib.t4816arrlib").copyFileTo (lib);
    ASSERT_TRUE (mount.remountReadOnly());

    auto content = openWindowOnLibrary();
    auto& view = *content->libraryView;
    addCurrent (view, "RO-TEST");
    press (content->button (Lib_Manager_Comp::presetBankId));
    deliver();
    ASSERT_NE (content->libraryView, nullptr);
    ASSERT_TRUE (view.promptShown());
    EXPECT_TRUE (view.prompt->detailLabel.getText().containsIgnoreCase ("read-only"))
        << view.prompt->detailLabel.getText();
    // Two things must hold after the failed write: the file keeps its old bytes, and the list on
    // screen still has the new entry, so neither side has lost anything while the user decides.
    EXPECT_EQ (fileBytes (lib), before);
    EXPECT_EQ (entryNames (view.fileList->entries), juce::StringArray ({ "Kept", "RO-TEST" }));
    // This is the DISCARD button. The view may be deleted by the deliver that follows, so
    // afterwards only the file is looked at.
    press (&view.prompt->noButton);
    deliver();
    EXPECT_EQ (fileBytes (lib), before);
}

TEST_F (KeepsWorkFixture, AnEmptiedLibIsItsCountAloneStaysEmptyAndTakesNewEntries)
{
    lib.deleteFile();
    {
        auto content = openWindowOnLibrary();
        auto& view = *content->libraryView;
        press (view.button (LibClass::clearAllId));
        // In the prompt of CLEAR ALL this is the answer that goes ahead with emptying the list;
        // the ten zero bytes found below are its result.
        press (&view.prompt->noButton);
        press (content->button (Lib_Manager_Comp::presetBankId));
        deliver();
    }
    // Ten bytes: the count 0, which every reader takes as a library of no entries (nothing
    // written would bring the cleared entries back).
    EXPECT_EQ (fileBytes (lib), juce::MemoryBlock (10, true));

    // A second window reads the file back. Ten bytes with a count of 0 must not be taken for an
    // absent or a damaged library, as both of those bring the built-in entries back.
    auto content = openWindowOnLibrary();
    EXPECT_EQ (content->libraryView->fileList->rowCount, 0) << "not the built-in library again";
    addCurrent (*content->libraryView, "After");
    press (content->button (Lib_Manager_Comp::presetBankId));
    deliver();
    EXPECT_EQ (libraryNames (lib), juce::StringArray ({ "After" }));
    juce::Array<juce::File> aside;
    // A library that is set aside as damaged gets a name that starts with Lib.t4816arrlib and a
    // further dot, so this pattern would find it.
    lib.getParentDirectory().findChildFiles (aside, juce::File::findFiles, false, "Lib.t4816arrlib.*");
    EXPECT_TRUE (aside.isEmpty()) << "an empty library is no damaged file: " << aside[0].getFileName();
}

TEST_F (KeepsWorkFixture, TwoLibraryViewsInOneProcessBothKeepTheirEntries)
{
    writeBytes (lib, libraryOf ({ "EDM", "Hip Hop", "Rock" }));
    // A second plug-in in the same HOME shares the data folder, as two instances in one host do.
    ToviraAudioProcessor second;
    // Both views read the same three entries before either is changed. From then on each holds a
    // list that knows nothing of the other's edits.
    auto first = std::make_unique<LibClass> (plugin.processor->editorBridge, lib.getFullPathName());
    auto other = std::make_unique<LibClass> (second.editorBridge, lib.getFullPathName());
    for (auto* view : { first.get(), other.get() })
        view->setSize (900, 528);

    for (int i = 0; i < 10; ++i)
    {
        addCurrent (*first, "first " + juce::String (i));
        addCurrent (*other, "other " + juce::String (i));
    }
    // The other view also deletes "Hip Hop".
    pressRow (*other->fileList, 1);
    press (other->button (LibClass::deleteId));
    press (&other->prompt->okButton);

    // The first view writes its list back as it goes, Hip Hop included. The other must then merge
    // its own changes into what the file now holds: writing its list as it stands would lose ten
    // entries, and merging additions alone would keep Hip Hop. Three entries less one plus twenty
    // make 22.
    first.reset();
    other.reset();
    const auto names = libraryNames (lib);
    EXPECT_EQ (names.size(), 2 + 20);
    EXPECT_FALSE (names.contains ("Hip Hop"));
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE (names.contains ("first " + juce::String (i))) << i;
        EXPECT_TRUE (names.contains ("other " + juce::String (i))) << i;
    }
}

// The child half of the two-process test: adds twenty entries to Lib in the HOME it was given
// (as "prefix|home"; every test run has a HOME of its own otherwise).
TEST (LibraryWriterChild, DISABLED_AddTwentyEntriesToLib)
{
    // An ordinary run leaves this test out because of its DISABLED_ name. When disabled tests are
    // run by hand the variable is not set and the test skips, so it acts only when the parent test
    // starts it.
    const auto* given = std::getenv ("VELTMORE_LIB_WRITER");
    if (given == nullptr)
        GTEST_SKIP();
    const juce::String prefix = juce::String (given).upToFirstOccurrenceOf ("|", false, false);
    // HOME has to be set before the processor is built and before the default library's path is
    // asked for, or the entries would go to a different data folder than the parent's.
    setenv ("HOME", juce::String (given).fromFirstOccurrenceOf ("|", false, false).toRawUTF8(), 1);
    ToviraAudioProcessor plugin;
    {
        // All twenty entries are added to one view and written together when the view goes at the
        // end of this block, while the plug-in still exists.
        LibClass view (plugin.editorBridge, Lib_Manager_Comp::defaultLibraryFile().getFullPathName());
        view.setSize (900, 528);
        for (int i = 0; i < 20; ++i)
            addCurrent (view, prefix + " " + juce::String (i));
    }
}

TEST_F (KeepsWorkFixture, TwoProcessesWritingLibBothKeepTheirEntries)
{
    // The three entries serve as a check of their own: they are in both children's lists and must
    // still be there once, not twice, after the writes are merged.
    writeBytes (lib, libraryOf ({ "EDM", "Hip Hop", "Rock" }));
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        juce::OwnedArray<juce::ChildProcess> children;
        for (const char* prefix : { "A", "B" })
        {
            // A child takes its environment at the moment it is started, so the variable is set
            // anew before each start. Prefix and round are joined, A0 and B0 in the first round,
            // which keeps the names of different rounds apart.
            setenv (
                "VELTMORE_LIB_WRITER",
                (juce::String (prefix) + juce::String (round) + "|" + plugin.home.home().getFullPathName()).toRawUTF8(),
                1);
            auto* child = children.add (new juce::ChildProcess());
            ASSERT_TRUE (
                child->start (juce::StringArray { self.getFullPathName(), "--gtest_filter=LibraryWriterChild.*",
                                                  "--gtest_also_run_disabled_tests" },
                              0));
        }
        unsetenv ("VELTMORE_LIB_WRITER");
        // Waiting begins after both children have been started. Waiting inside the loop above
        // would run them one after the other, and their writes would never meet.
        for (auto* child : children)
        {
            ASSERT_TRUE (child->waitForProcessToFinish (120000));
            EXPECT_EQ (child->getExitCode(), 0u);
        }
        const auto names = libraryNames (lib);
        // The file is not reset between rounds, so earlier entries have to survive as well: 43
        // names after the first round, then 83, then 123. The exact count also catches doubled
        // entries, which the search by name would not.
        EXPECT_EQ (names.size(), 3 + 40 * (round + 1));
        for (const char* prefix : { "A", "B" })
            for (int i = 0; i < 20; ++i)
                EXPECT_TRUE (names.contains (juce::String (prefix) + juce::String (round) + " " + juce::String (i)));
    }
}

// The child half of the test below: through the library window, as a person does it, adds
// entries to one library, each written by a save of its own: LIBRARY, LOAD when the library is
// not Lib, ADD CURRENT, then SAVE into that same file when asked to, and PRESET BANK, which
// writes the list back when it still holds a change. Given as "prefix|home|library|count|way";
// an empty library is Lib, the way "save" or "leave".
TEST (LibrarySaverChild, DISABLED_AddsEntriesEachInASaveOfItsOwn)
{
    const auto* given = std::getenv ("VELTMORE_LIB_SAVER");
    if (given == nullptr)
        GTEST_SKIP();
    // Empty parts are kept, so a library given as nothing still leaves five parts. Paths may
    // contain spaces, since the text is split at the bar alone.
    const auto parts = juce::StringArray::fromTokens (given, "|", "");
    ASSERT_EQ (parts.size(), 5);
    // Comes before defaultLibraryFile() and the processor, because both have to see the parent's
    // home folder.
    setenv ("HOME", parts[1].toRawUTF8(), 1);
    const juce::File library = parts[2].isEmpty() ? Lib_Manager_Comp::defaultLibraryFile() : juce::File (parts[2]);
    const bool pressSave = parts[4] == "save";
    ToviraAudioProcessor plugin;
    ScriptedChooser person;
    // Each turn opens a window of its own, so it reads the file afresh, adds one entry and writes
    // it. That gives the other process a chance to write between this one's read and write.
    for (int i = 0; i < parts[3].getIntValue(); ++i)
    {
        Lib_Manager_Comp content (plugin.editorBridge);
        content.setSize (900, 620);
        press (content.button (Lib_Manager_Comp::libraryId));
        ASSERT_NE (content.libraryView, nullptr);
        auto& view = *content.libraryView;
        // The comparison is by path. A library reached through a link counts as another file even
        // if it is Lib itself, so it is loaded through the dialog under the name given.
        if (library != Lib_Manager_Comp::defaultLibraryFile())
        {
            person.answers.push_back (library);
            press (view.button (LibClass::loadId));
            ASSERT_EQ (view.fileList->sourceFile, library) << view.fileList->lastProblem;
        }
        addCurrent (view, parts[0] + " " + juce::String (i));
        // In the save way SAVE must leave no change behind, so PRESET BANK has nothing more to
        // write. In the leave way PRESET BANK does the writing, which lets the two ways test two
        // separate paths to the file.
        if (pressSave)
        {
            person.answers.push_back (library);
            press (view.button (LibClass::saveId));
            ASSERT_FALSE (view.promptShown()) << "entry " << i << ": " << view.fileList->lastProblem;
            ASSERT_FALSE (view.fileList->hasChangesToWriteBack());
        }
        press (content.button (Lib_Manager_Comp::presetBankId));
        // Waits until the view has gone instead of for a fixed time, for at most 30 seconds. If it
        // stays, the write-back has not succeeded, and the view still exists to tell its
        // lastProblem.
        ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return content.libraryView == nullptr; }, 30000))
            << "entry " << i << " not written back: " << view.fileList->lastProblem;
    }
}

TEST_F (KeepsWorkFixture, TwoProcessesSavingOneLibrarySideBySideKeepEveryEntry)
{
    // Each entry is saved on its own, so that the two processes' reads and writes of the file
    // cross many times a round. The two may name the file differently: one through a link
    // (to the file or to a folder above it), the other by the file's real path.
    constexpr int rounds = 4, perProcess = 10;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto shared = file ("studio/Shared.t4816arrlib");
    const auto fileLink = file ("links/Shared.t4816arrlib");
    const auto folderLink = file ("Data folder");
    // The fields a and b are the names the two processes use, and real is the file both must end
    // up writing. If locking or merging went by the path as typed, two names for one file would
    // not exclude each other and entries would be lost.
    struct Case
    {
        const char* name;
        juce::File a, b; // how each process names the library (Lib: the default one)
        juce::File real; // the file both write
        juce::File link; // a link that must stay one, or none
        juce::String linkTo;
    };
    // In the fourth case Lib is itself the link, so process A is given no path and works on Lib,
    // while B loads the shared file by its real path. In the fifth the folder is the link, and A
    // gets a path that is not equal to lib though it leads there.
    const Case cases[] = {
        { "Lib", lib, lib, lib, {}, {} },
        { "a library outside the data folder", shared, shared, shared, {}, {} },
        { "a link outside the data folder and the real path", fileLink, shared, shared, fileLink,
          "../studio/Shared.t4816arrlib" },
        { "Lib a link to a library outside and the library's real path", lib, shared, shared, lib,
          shared.getFullPathName() },
        { "Lib through a link to the data folder and Lib", folderLink.getChildFile (lib.getFileName()), lib, lib,
          folderLink, lib.getParentDirectory().getFullPathName() },
    };
    for (const char* way : { "save", "leave" })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (juce::String (way) == "save" ? "SAVE into the file" : "leaving the view") +
                          ", " + c.name);
            // Links of the previous case go first, by unlink, which removes the link and not its
            // target. After the fourth case lib is a link to the shared file; left in place, it
            // would make the next writeBytes to lib change the shared file instead.
            for (const auto& link : { lib, fileLink, folderLink })
            {
                if (link.isSymbolicLink())
                {
                    ASSERT_EQ (::unlink (link.getFullPathName().toRawUTF8()), 0);
                }
            }
            writeBytes (c.real, libraryOf ({ "EDM", "Hip Hop", "Rock" }));
            if (c.link != juce::File())
            {
                c.link.getParentDirectory().createDirectory();
                // An ordinary file may stand at the link's place, as Lib does from earlier cases,
                // and symlink fails on a name that is taken.
                c.link.deleteFile();
                ASSERT_EQ (::symlink (c.linkTo.toRawUTF8(), c.link.getFullPathName().toRawUTF8()), 0);
                // Confirms that the link was read as intended before the processes depend on it. A
                // relative target such as ../studio/Shared.t4816arrlib counts from the folder that
                // holds the link.
                ASSERT_EQ (c.link.getLinkedTarget(), c.link.getSiblingFile (c.linkTo));
            }
            for (int round = 0; round < rounds; ++round)
            {
                SCOPED_TRACE ("round " + juce::String (round));
                juce::OwnedArray<juce::ChildProcess> children;
                for (const char* prefix : { "A", "B" })
                {
                    const auto& library = juce::String (prefix) == "A" ? c.a : c.b;
                    // Joins the five parts the child splits again, for example A0, the home
                    // folder, the library, 10 and save. When the library is lib the third part
                    // stays empty, which tells the child to use its default.
                    const auto given = juce::String (prefix) + juce::String (round) + "|" +
                                       plugin.home.home().getFullPathName() + "|" +
                                       (library == lib ? juce::String() : library.getFullPathName()) + "|" +
                                       juce::String (perProcess) + "|" + way;
                    setenv ("VELTMORE_LIB_SAVER", given.toRawUTF8(), 1);
                    auto* child = children.add (new juce::ChildProcess());
                    ASSERT_TRUE (
                        child->start (juce::StringArray { self.getFullPathName(), "--gtest_filter=LibrarySaverChild.*",
                                                          "--gtest_also_run_disabled_tests" },
                                      juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
                }
                unsetenv ("VELTMORE_LIB_SAVER");
                for (auto* child : children)
                {
                    // The output is read to its end before the wait. A child that had filled the
                    // pipe with nobody reading would stand still and not finish.
                    const auto output = child->readAllProcessOutput();
                    ASSERT_TRUE (child->waitForProcessToFinish (120000));
                    EXPECT_EQ (child->getExitCode(), 0u) << output;
                }
                const auto names = libraryNames (c.real);
                juce::StringArray missing;
                for (const char* prefix : { "A", "B" })
                    for (int i = 0; i < perProcess; ++i)
                        if (const auto name = juce::String (prefix) + juce::String (round) + " " + juce::String (i);
                            ! names.contains (name))
                            missing.add (name);
                // Each round adds 2 * 10 entries to the three the case began with, so the count
                // runs 23, 43, 63, 83. A lost entry makes it too small and a doubled one too
                // large; the list in missing then names those that were lost.
                EXPECT_EQ (names.size(), 3 + 2 * perProcess * (round + 1));
                EXPECT_TRUE (missing.isEmpty())
                    << missing.size() << " of " << 2 * perProcess << " entries lost: " << missing.joinIntoString (", ");
                // A write through a link gives the file it points at the new bytes.
                if (c.link != juce::File())
                {
                    EXPECT_TRUE (c.link.isSymbolicLink()) << "the link was replaced by a file";
                }
                // The opposite mistake: the real file must stay an ordinary file and not become a
                // link.
                EXPECT_FALSE (c.real.isSymbolicLink());
            }
        }
    for (const auto& link : { lib, fileLink, folderLink })
        if (link.isSymbolicLink())
            ::unlink (link.getFullPathName().toRawUTF8());
}

TEST_F (KeepsWorkFixture, SavingABankIntoAnExistingNameAsksBeforeReplacingIt)
{
    // The replace answers are used up when the program asks about an existing file, and asked
    // lists the names it must ask about. The number in dialogs shows whether the save dialog came
    // back.
    struct Case
    {
        const char* typed;
        std::deque<bool> replace;
        juce::StringArray asked;
        int dialogs;
        const char* written; // the file that gets the bank, or null
    };
    // With bank1 typed, the extension is added after the dialog has closed, so the dialog could
    // not have warned about bank1.fxb and the program has to ask itself. With bank1.fxb typed the
    // dialog has seen the real name, and a second question would be one too many.
    const Case cases[] = {
        { "bank1", { true }, { "bank1.fxb" }, 1, "bank1.fxb" },
        { "bank1", { false }, { "bank1.fxb" }, 2, nullptr }, // back to the dialog, then cancelled
        { "bank1.fxb", {}, {}, 1, "bank1.fxb" },             // the dialog asked about the name itself
        { "bank2", {}, {}, 1, "bank2.fxb" },                 // nothing there to replace
    };
    auto panel = openBank();
    const juce::MemoryBlock old ("old bank", 8);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + (c.replace.empty() || c.replace.front() ? "" : ", declined"));
        // Both files are put back before each case, since the first and third replace bank1.fxb
        // and the fourth creates bank2.fxb.
        writeBytes (file ("bank1.fxb"), old);
        file ("bank2.fxb").deleteFile();
        person.asked.clear();
        person.replaceAsked.clear();
        person.replaceAnswers = c.replace;
        person.answers.push_back (file (c.typed));

        press (panel->button (Plugin_Bank::saveBankId));
        EXPECT_EQ (person.replaceAsked, c.asked);
        EXPECT_EQ ((int) person.asked.size(), c.dialogs);
        if (c.written != nullptr)
            EXPECT_EQ (fileBytes (file (c.written)), bankFileOf (plugin.engine().plugBank));
        // Covers the declined save and the save under another name: in both, bank1.fxb must still
        // have its eight old bytes.
        if (c.written == nullptr || juce::String (c.written) != "bank1.fxb")
            EXPECT_EQ (fileBytes (file ("bank1.fxb")), old) << "bank1.fxb untouched";
        EXPECT_FALSE (panel->promptShown());
    }
}

TEST_F (KeepsWorkFixture, FailedSavesSayWhy)
{
    struct Case
    {
        const char* name;
        // Prepares the place for the save and returns the name to type. The mount is handed out
        // through the reference so that it lives on after the function returns and is still there
        // while the save is tried.
        std::function<juce::File (KeepsWorkFixture&, std::unique_ptr<ScopedMount>&)> target; // invalid: skip
        const char* reason;
    };
    const Case cases[] = {
        { "a read-only folder",
          [] (KeepsWorkFixture& f, std::unique_ptr<ScopedMount>& m)
          {
              m = std::make_unique<ScopedMount> (f.file ("readonly"), "size=1m,ro");
              return m->mounted ? f.file ("readonly").getChildFile ("b") : juce::File();
          },
          "Read-only file system" },
        { "a full disk",
          [] (KeepsWorkFixture& f, std::unique_ptr<ScopedMount>& m)
          {
              m = std::make_unique<ScopedMount> (f.file ("full"), "size=64k");
              if (! m->mounted)
                  return juce::File();
              // Fill it to the last block.
              juce::FileOutputStream filler (f.file ("full").getChildFile ("filler"));
              const juce::MemoryBlock chunk (4096, true);
              for (int i = 0; i < 64 && filler.write (chunk.getData(), chunk.getSize()); ++i)
              {
              }
              filler.flush();
              return f.file ("full").getChildFile ("b");
          },
          "the disk is full" },
    };
    auto panel = openBank();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Belongs to one turn of the loop, so the file system is unmounted before the next case
        // begins.
        std::unique_ptr<ScopedMount> mount;
        const auto target = c.target (*this, mount);
        if (target == juce::File())
        {
            // Skips this case and not the whole test, as GTEST_SKIP would; the note on the output
            // keeps the skip visible.
            std::cout << "skipped (no right to mount a file system here): " << c.name << "\n";
            continue;
        }
        person.answers.push_back (target);
        press (panel->button (Plugin_Bank::saveBankId));
        ASSERT_TRUE (panel->promptShown());
        EXPECT_EQ (panel->prompt->promptId, Plugin_Bank::writeFailedId);
        // The target is named b, and the message must give the name that was really tried, b.fxb.
        EXPECT_EQ (panel->prompt->titleLabel.getText(), "Could not save " + target.getFileName() + ".fxb");
        EXPECT_EQ (panel->prompt->detailLabel.getText(), c.reason);
        press (&panel->prompt->okButton);
        EXPECT_FALSE (panel->promptShown());
        // No temporary file is left behind by the failure.
        juce::Array<juce::File> left;
        // A temporary file has a name that starts with a dot and contains .tmp- and a number. One
        // left here would take up room on a disk that is already full.
        target.getParentDirectory().findChildFiles (left, juce::File::findFiles, false, ".*.tmp-*");
        EXPECT_TRUE (left.isEmpty()) << left[0].getFileName();
    }
}

TEST_F (KeepsWorkFixture, RefusedBanksSayWhyAndChangeAndSendNothing)
{
    PlugBank reference;
    reference.buildDefaultBank();
    const auto whole = bankFileOf (reference);
    // Returns a copy of the whole bank with the given bytes written from offset on, so the cases
    // do not build on one another. The offset must leave room for the values, as nothing checks
    // it.
    auto withBytes = [&whole] (size_t offset, std::initializer_list<juce::uint8> values)
    {
        juce::MemoryBlock changed (whole);
        for (auto v : values)
            changed[offset++] = (char) v;
        return changed;
    };
    // The fixed seed gives the same garbage in every run. It begins at 160 + 27 = 187, where the
    // first record starts, so header and tag stay intact and the file can be refused for its
    // values alone.
    juce::Random random (28);
    juce::MemoryBlock garbage (whole);
    for (size_t i = 160 + 27; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);
    // Records are counted from 0 here and from 1 in the messages. Record 7 starts at 160 + 27 +
    // 2100 = 2287; 24 bytes of name and three programs of two bytes further on, at 2317, is
    // channel 4's program, where 0x3f and 0xff make 16383.
    const auto recordStart = [] (int record) { return (size_t) (160 + 27 + 300 * record); };

    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
        const char* reason; // null: loads
    };
    // The bytes ABCD at 16 name another plug-in. With the image intact the bank still loads, so
    // the image's tag decides; once the 17 tag bytes at 160 are overwritten as well, the file is
    // refused and ABCD serves to say whose it is.
    const Case cases[] = {
        { "truncated", juce::MemoryBlock (whole.getData(), 19000),
          "it is cut short: 18840 of the 19227 bytes of a bank. Nothing was changed." },
        { "oversized", juce::MemoryBlock ((size_t) 2 << 20, true),
          "the file is too large (2.0 MB). Nothing was changed." },
        { "empty", {}, "the file is empty. Nothing was changed." },
        { "not a bank at all", juce::MemoryBlock ("just some text\n", 15),
          "it is not an arrangement bank. Nothing was changed." },
        { "a bank of another plug-in", withBytes (16, { 'A', 'B', 'C', 'D' }), nullptr },
        { "another plug-in's chunk",
          [&]
          {
              auto foreign = withBytes (16, { 'A', 'B', 'C', 'D' });
              std::memset (static_cast<char*> (foreign.getData()) + 160, 'x', 17);
              return foreign;
          }(),
          "it is a VST preset file of another plug-in (\"ABCD\"), not an arrangement bank. Nothing was changed." },
        { "random records", garbage, nullptr }, // reason checked below: it names the first bad field
        { "one program out of range", withBytes (recordStart (7) + 24 + 2 * 3, { 0x3f, 0xff }),
          "its arrangement 8: channel 4's program 16383 lies outside 0 to 8191. Nothing was changed." },
        { "a playing mode of 3", withBytes (recordStart (0) + 58, { 3 }),
          "its arrangement 1: playing mode 3 lies outside 0 to 2. Nothing was changed." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bank().buildDefaultBank();
        // Record 0 gets a name that the reference bank does not have, so a load that works and one
        // that is refused can both be told from record 0.
        bank().renameArrangement (0, "Before");
        bank().editedSinceBankFile = false; // as if saved: the load goes straight to the dialog
        const auto before = bank().getRecord (0);
        auto panel = openBank();
        // Cleared after the panel is built, so that the count below belongs to the load alone. It
        // must be 0 for a bank that loads as well as for one that is refused.
        plugin.instrument.clearReceived();
        writeBytes (file ("in.fxb"), c.content);
        person.answers.push_back (file ("in.fxb"));
        press (panel->button (Plugin_Bank::loadBankId));
        deliver();
        EXPECT_EQ (plugin.instrument.receivedCount(), 0u) << "nothing reaches the instrument";

        // A null reason stands for two things in the table, a bank that loads and the random
        // records whose message is checked by its pattern, so the name is needed to tell them
        // apart.
        const bool loads = c.reason == nullptr && juce::String (c.name) != "random records";
        if (loads)
        {
            EXPECT_FALSE (panel->promptShown());
            EXPECT_EQ (bank().getRecord (0), reference.getRecord (0));
            continue;
        }
        EXPECT_EQ (bank().getRecord (0), before);
        ASSERT_TRUE (panel->promptShown());
        EXPECT_EQ (panel->prompt->promptId, Plugin_Bank::loadFailedId);
        EXPECT_EQ (panel->prompt->titleLabel.getText(), "Could not load in.fxb");
        const auto detail = panel->prompt->detailLabel.getText();
        if (c.reason != nullptr)
            EXPECT_EQ (detail, c.reason);
        else
            EXPECT_TRUE (detail.startsWith ("its arrangement ") && detail.contains (" lies outside 0 to ")) << detail;
    }
}

TEST_F (KeepsWorkFixture, RefusedLibrariesAndProgramFilesSayWhy)
{
    juce::MemoryBlock badRecord;
    {
        auto record = PlugBank::defaultRecord (0);
        // The high byte of the first channel's program becomes 0xff while the low byte keeps the
        // default 42, so the value reads 255 * 256 + 42 = 65322, the number in the expected
        // message.
        record[24] = (char) 0xff;
        badRecord = ArrangementFiles::buildProgramFile (record);
    }
    struct Case
    {
        const char* name;
        bool library;
        juce::MemoryBlock content;
        const char* detail;
    };
    // A number field takes 10 bytes. The count 5000 with 4000 bytes of junk therefore makes 4010
    // bytes, too few for so many entries, and is refused at the count. A count of 300 could fit in
    // its file, so there the damage shows up at entry 1, which claims 5000 bytes of the 4000 left.
    const Case cases[] = {
        { "a library of 11 bytes", true, juce::MemoryBlock ("\x05\0\0\0\0\0\0\0\0\0\0", 11),
          "it is too short to be an arrangement library (11 bytes). The list is as it was." },
        { "a library with a negative count", true, juce::MemoryBlock ("\xff\x00\x00\x00\xff\0\0\0\0\0garbage", 17),
          "it is not an arrangement library (its entry count reads -268435457). The list is as it was." },
        { "an emptied library", true, ArrangementFiles::buildLibraryImage ({}),
          "it holds no arrangements. The list is as it was." },
        { "a count of 300 over junk", true,
          []
          {
              juce::MemoryBlock junk;
              ArrangementFiles::appendNumberField (junk, 300);
              ArrangementFiles::appendNumberField (junk, 5000);
              junk.append (juce::String::repeatedString ("junk", 1000).toRawUTF8(), 4000);
              return junk;
          }(),
          "it is damaged: entry 1 claims 5000 bytes where 4000 are left. The list is as it was." },
        { "a count its bytes cannot hold", true,
          []
          {
              juce::MemoryBlock junk;
              ArrangementFiles::appendNumberField (junk, 5000);
              junk.append (juce::String::repeatedString ("junk", 1000).toRawUTF8(), 4000);
              return junk;
          }(),
          "it is not an arrangement library (its entry count 5000 cannot fit in its 4010 bytes). The list is as "
          "it was." },
        { "a library too large", true, juce::MemoryBlock ((size_t) 65 << 20, true),
          "the file is too large (65.0 MB). The list is as it was." },
        { "a program file cut short", false, juce::MemoryBlock (badRecord.getData(), 200),
          "it is cut short: 200 bytes. Nothing was changed." },
        { "a program file cut inside the record", false, juce::MemoryBlock (badRecord.getData(), 350),
          "it is cut short: the arrangement ends 39 bytes early. Nothing was changed." },
        { "a program with a value out of range", false, badRecord,
          "channel 1's program 65322 lies outside 0 to 8191. Nothing was changed." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = file (c.library ? "in.t4816arrlib" : "in.fxp");
        writeBytes (f, c.content);
        person.answers.push_back (f);
        // Points into the view or the panel, whichever the case builds. Both owners are declared
        // outside the branches so that the prompt still exists when it is checked after them.
        TextInputCont* prompt = nullptr;
        std::unique_ptr<LibClass> view;
        std::unique_ptr<Plugin_Bank> panel;
        if (c.library)
        {
            view = std::make_unique<LibClass> (plugin.processor->editorBridge, lib.getFullPathName());
            view->setSize (900, 528);
            press (view->button (LibClass::loadId));
            // No Lib file was written, so the list holds the built-in entries. A refused load must
            // leave them as they are, without clearing the list first.
            EXPECT_EQ (entryNames (view->fileList->entries), juce::StringArray ({ "EDM", "Hip Hop", "Rock" }));
            // Takes away the place the list would be written to when the view is destroyed, so no
            // case leaves a Lib behind for the next.
            view->fileList->sourceFile = juce::File();
            prompt = view->prompt.get();
        }
        else
        {
            panel = openBank();
            const auto before = bank().getRecord (0);
            // LOAD PRESET works on the selected slot, so a row is pressed first.
            pressRow (*panel->list, 0);
            press (panel->button (Plugin_Bank::loadPresetId));
            EXPECT_EQ (bank().getRecord (0), before);
            EXPECT_FALSE (panel->list->modified);
            prompt = panel->prompt.get();
        }
        ASSERT_NE (prompt, nullptr);
        ASSERT_TRUE (prompt->isVisible());
        EXPECT_EQ (prompt->titleLabel.getText(), "Could not load " + f.getFileName());
        EXPECT_EQ (prompt->detailLabel.getText(), c.detail);
    }
}

TEST_F (KeepsWorkFixture, SlotEditsStillAskBeforeALoadAfterTheViewWasBuiltAgain)
{
    // A slot the host renamed while the view was open is an unsaved edit too.
    {
        auto panel = openBank();
        // The rename comes from the host and not through the panel's own buttons, so a panel that
        // counted only its own edits would load without asking.
        plugin.processor->changeProgramName (4, "Host Named");
        press (panel->button (Plugin_Bank::loadBankId));
        ASSERT_TRUE (panel->promptShown());
        EXPECT_EQ (panel->prompt->titleLabel.getText(), "Save changes?");
        press (&panel->prompt->cancelButton);
        // Saved to a bank file: nothing is unsaved any more.
        person.answers.push_back (file ("saved"));
        press (panel->button (Plugin_Bank::saveBankId));
        person.asked.clear();
        press (panel->button (Plugin_Bank::loadBankId));
        EXPECT_FALSE (panel->promptShown());
        EXPECT_EQ (person.titles(), juce::StringArray ({ "Load Arrangement Bank" }));
        person.asked.clear();
    }

    auto content = std::make_unique<Lib_Manager_Comp> (plugin.processor->editorBridge);
    content->setSize (900, 620);
    pressRow (*content->bankView->list, 0);
    // SET CURRENT with the offered name accepted is enough to count as an edit, even if the user
    // types nothing.
    press (content->bankView->button (Plugin_Bank::setCurrentId));
    press (&content->bankView->prompt->okButton);

    // Away to LIBRARY and back, and a window opened anew: the edit is still unsaved.
    press (content->button (Lib_Manager_Comp::libraryId));
    // Leaving the library view should write nothing here; the test is about the bank alone.
    content->libraryView->fileList->sourceFile = juce::File();
    press (content->button (Lib_Manager_Comp::presetBankId));
    deliver();
    // The new window is built before the old one is deleted by the assignment. It learns of the
    // unsaved edit all the same, so that knowledge has to live in the bank and not in a panel.
    content = std::make_unique<Lib_Manager_Comp> (plugin.processor->editorBridge);
    content->setSize (900, 620);
    auto& panel = *content->bankView;
    press (panel.button (Plugin_Bank::loadBankId));
    ASSERT_TRUE (panel.promptShown());
    EXPECT_EQ (panel.prompt->titleLabel.getText(), "Save changes?");
    // The question must come before the file dialog: nothing has been opened yet when the prompt
    // is up.
    EXPECT_TRUE (person.asked.empty());
    press (&panel.prompt->cancelButton);
}

TEST_F (KeepsWorkFixture, ACrashsTemporaryFilesBesideASavedBankGoWithTheNextSaveOfThatName)
{
    const auto folder = file ("banks");
    folder.createDirectory();
    // This process is running, so a temporary file that carries its id may still be in use and has
    // to stay. The id 2147483646 lies above the highest that Linux gives out, so no process can
    // have it.
    const juce::String own ((int) ::getpid());
    struct Left
    {
        juce::String name;
        bool stays;
    };
    const Left left[] = {
        { ".bank1.fxb.tmp-2147483646-1", false },  // ours, its writer no longer runs
        { ".bank1.fxb.tmp-2147483646-17", false }, // another of the same crash
        { ".bank1.fxb.tmp-" + own + "-99", true }, // a write of this process in progress
        { ".bank2.fxb.tmp-2147483646-1", true },   // another file's: goes with its own save
        { ".bank1.fxb.tmp-old", true },            // not named as ours
        { "bank1.fxb.tmp-2147483646-1", true },    // not hidden: not ours
        { "notes.txt", true },
    };
    for (const auto& l : left)
        writeBytes (folder.getChildFile (l.name), juce::MemoryBlock ("x", 1));

    auto panel = openBank();
    // The save is given bank1 and writes bank1.fxb, and the cleaning goes by that full name:
    // .bank2.fxb.tmp- files are left for a save of bank2.
    person.answers.push_back (folder.getChildFile ("bank1"));
    press (panel->button (Plugin_Bank::saveBankId));
    EXPECT_EQ (fileBytes (folder.getChildFile ("bank1.fxb")), bankFileOf (bank()));
    for (const auto& l : left)
        EXPECT_EQ (folder.getChildFile (l.name).exists(), l.stays) << l.name;
}

// -- the files around the library: names not taken, rescues, damaged libraries, the lock -------

namespace
{
/** The rescue files of the data folder. */
juce::Array<juce::File> rescueFiles()
{
    // Looks in the data folder itself, not in folders below it, and matches the names that a
    // rescue gets, such as those that begin with Rescued Lib.
    juce::Array<juce::File> found;
    DataFolder::folder().findChildFiles (found, juce::File::findFiles, false, "Rescued *.t4816arrlib");
    return found;
}
} // namespace

TEST_F (KeepsWorkFixture, ASaveNameWhereAFolderStandsOrOfAnotherKindIsNotTakenAndTheUserSaysAnother)
{
    // A name that is refused must lead back to the dialog. The field second is what the user gives
    // then; null means the dialog is cancelled, and nothing may be written at all.
    struct Case
    {
        const char* name;
        bool library;        // LIBRARY's SAVE, else SAVE BANK
        const char* typed;   // the first name the user gives
        const char* told;    // the start of what the user is told
        const char* second;  // the name given when the dialog comes back (null: cancelled)
        const char* written; // the file written, or null
    };
    // Three reasons for a refusal are mixed here: a folder under the final name, whether or not
    // the extension was typed, an ending that belongs to another kind of file, and the same ending
    // in capitals, which must be recognised too.
    const Case cases[] = {
        { "a bank where a folder stands", false, "taken", "\"taken.fxb\" is a folder in ", "bank2", "bank2.fxb" },
        { "a bank typed with the folder's full name", false, "taken.fxb", "\"taken.fxb\" is a folder in ", nullptr,
          nullptr },
        { "a library typed as a VST program", true, "studio.fxp",
          "\"studio.fxp\" is the name of a VST program file, and this is an arrangement library: its name ends in "
          ".t4816arrlib. Choose another name.",
          "studio", "studio.t4816arrlib" },
        { "a library typed as a bank, in capitals", true, "studio.FXB", "\"studio.FXB\" is the name of a VST bank file",
          nullptr, nullptr },
        { "a bank typed as a library", false, "mine.t4816arrlib",
          "\"mine.t4816arrlib\" is the name of an arrangement library, and this is a VST bank file", "mine",
          "mine.fxb" },
    };
    file ("taken.fxb").createDirectory();
    auto panel = openBank();
    auto view = std::make_unique<LibClass> (plugin.processor->editorBridge, lib.getFullPathName());
    view->setSize (900, 528);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        person.asked.clear();
        person.notices.clear();
        // Even a user who says yes to each question must not get the folder replaced; that the
        // question is not asked at all is checked below.
        person.replaceAnswers = { true, true }; // a question about replacing would be answered yes
        person.answers.push_back (file (c.typed));
        // Queued behind the first name, so it is taken by the second dialog. Both dialogs are
        // counted in person.asked, also when the second is cancelled.
        if (c.second != nullptr)
            person.answers.push_back (file (c.second));

        press (c.library ? view->button (LibClass::saveId) : panel->button (Plugin_Bank::saveBankId));
        ASSERT_EQ (person.notices.size(), 1);
        EXPECT_TRUE (person.notices[0].startsWith (c.told)) << person.notices[0];
        EXPECT_EQ ((int) person.asked.size(), 2) << "the dialog came back for another name";
        EXPECT_TRUE (person.replaceAsked.isEmpty()) << "nobody is asked to replace a folder";
        EXPECT_TRUE (file ("taken.fxb").isDirectory());
        // Holds for the folder case too, where the name exists but not as a file.
        EXPECT_FALSE (file (c.typed).existsAsFile()) << "nothing is written under the refused name";
        if (c.written != nullptr)
        {
            EXPECT_TRUE (file (c.written).existsAsFile());
            EXPECT_EQ (fileBytes (file (c.written)), c.library
                                                         ? ArrangementFiles::buildLibraryImage (view->fileList->entries)
                                                         : bankFileOf (plugin.engine().plugBank));
        }
        EXPECT_FALSE (panel->promptShown());
        // A notice from the chooser is enough here. The failure prompt belongs to writes that were
        // tried and went wrong.
        EXPECT_FALSE (view->promptShown()) << "no failure to report: nothing was tried";
    }
    // The view outlives the loop; without a source file its destruction writes nothing.
    view->fileList->sourceFile = juce::File();
}

TEST_F (KeepsWorkFixture, AListThatCannotBeWrittenBackWhenTheWindowGoesIsRescuedAndTheNextViewSaysWhere)
{
    struct Way
    {
        const char* name;
        bool pressDoneFirst; // the user pressed DONE and was asked; then the window went
    };
    const Way ways[] = { { "the editor closed by the host at once", false },
                         { "DONE asked, then the Standalone's window closed", true } };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        // Rescue files of the previous way are removed, so the one found later must come from this
        // way.
        for (auto& f : rescueFiles())
            f.deleteFile();
        // A folder where Lib should be: nothing can write it.
        lib.deleteRecursively();
        lib.createDirectory();
        {
            auto content = openWindowOnLibrary();
            addCurrent (*content->libraryView, "Zeta");
            if (way.pressDoneFirst)
            {
                // The failed write brings up the prompt, and the window then goes with the
                // question unanswered. The edit must not be lost because the user was asked but
                // had no time to reply.
                press (content->button (Lib_Manager_Comp::doneId));
                deliver();
                ASSERT_NE (content->libraryView, nullptr);
                EXPECT_EQ (content->libraryView->prompt->promptId, LibClass::writeBackFailedId);
            }
        } // the window goes with its view, nobody asked

        // Exactly one file is expected. In the second way the write fails twice, at DONE and again
        // as the window goes, and that must not leave two rescues.
        const auto rescued = rescueFiles();
        ASSERT_EQ (rescued.size(), 1) << "Zeta is somewhere";
        EXPECT_TRUE (rescued[0].getFileName().startsWith ("Rescued Lib "));
        EXPECT_EQ (libraryNames (rescued[0]), juce::StringArray ({ "EDM", "Hip Hop", "Rock", "Zeta" }));
        EXPECT_TRUE (lib.isDirectory()) << "the folder is left alone";

        // The next time the library opens, the user is told where the list is, once.
        lib.deleteRecursively();
        {
            auto content = openWindowOnLibrary();
            auto& view = *content->libraryView;
            ASSERT_TRUE (view.promptShown());
            EXPECT_EQ (view.prompt->promptId, LibClass::noticeId);
            EXPECT_EQ (view.prompt->titleLabel.getText(), "Your changes were kept");
            const auto detail = view.prompt->detailLabel.getText();
            EXPECT_TRUE (detail.contains ("Lib.t4816arrlib")) << detail;
            EXPECT_TRUE (detail.contains ("\"" + rescued[0].getFileName() + "\"")) << detail;
            EXPECT_TRUE (detail.contains (DataFolder::folder().getFullPathName())) << detail;
            press (&view.prompt->okButton);
            EXPECT_FALSE (view.promptShown());

            // LOAD of the rescue brings Zeta back.
            person.answers.push_back (rescued[0]);
            // The rescue is an ordinary library file and comes in through LOAD. It holds the full
            // list with the built-in entries, not just the added one.
            press (view.button (LibClass::loadId));
            EXPECT_EQ (entryNames (view.fileList->entries), juce::StringArray ({ "EDM", "Hip Hop", "Rock", "Zeta" }));
            view.fileList->sourceFile = juce::File();
        }
        // The first window showed the notice and used it up, so a second window must open without
        // a prompt.
        auto again = openWindowOnLibrary();
        EXPECT_FALSE (again->libraryView->promptShown()) << "told once";
        again->libraryView->fileList->sourceFile = juce::File();
    }
}

TEST_F (KeepsWorkFixture, ARescueWhileAnotherInstanceRunsIsToldByTheNextViewOfEither)
{
    // Two plug-ins in one host: the first's view cannot write Lib back as its window goes;
    // the second's view, opened next, tells of the rescue.
    ToviraAudioProcessor second;
    // Again a folder stands where Lib should be, and the write fails when the view is destroyed at
    // the end of the block below.
    lib.createDirectory();
    {
        LibClass view (plugin.processor->editorBridge, lib.getFullPathName());
        view.setSize (900, 528);
        addCurrent (view, "Zeta");
    }
    ASSERT_EQ (rescueFiles().size(), 1);
    lib.deleteRecursively();
    // The notice shows in the view of a processor that did not make the rescue, so it cannot be
    // kept inside the first processor alone. The third view, back on the first processor, finds it
    // already told.
    LibClass other (second.editorBridge, lib.getFullPathName());
    other.setSize (900, 528);
    ASSERT_TRUE (other.promptShown());
    EXPECT_EQ (other.prompt->promptId, LibClass::noticeId);
    other.fileList->sourceFile = juce::File();
    LibClass third (plugin.processor->editorBridge, lib.getFullPathName());
    EXPECT_FALSE (third.promptShown());
    third.fileList->sourceFile = juce::File();
}

TEST_F (KeepsWorkFixture, ADamagedLibIsSetAsideWithTheReasonAndTheBuiltInLibraryStandsIn)
{
    juce::Random random (5000);
    juce::MemoryBlock noise (5000);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    juce::MemoryBlock countOver300;
    // The first field claims 300 entries and the second gives entry 1 a length of 16, which the
    // noise can fill. Entry 2's length is then read out of the noise, so the damage is found at
    // entry 2.
    ArrangementFiles::appendNumberField (countOver300, 300);
    ArrangementFiles::appendNumberField (countOver300, 16);
    countOver300.append (noise.getData(), noise.getSize());

    // The function make puts the bad file at the path it is given, and asideAs is the word its new
    // name must contain: unreadable for something that is no regular file, damaged for a file
    // whose content is wrong.
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* reason;
        const char* asideAs;
    };
    const Case cases[] = {
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); },
          "It is not a regular file. It was kept as \"Lib.t4816arrlib.unreadable-", "unreadable" },
        { "5,000 random bytes", [&] (const juce::File& f) { writeBytes (f, noise); },
          "It is not an arrangement library (", "damaged" },
        { "a count of 300 over junk", [&] (const juce::File& f) { writeBytes (f, countOver300); },
          "It is damaged: entry 2", "damaged" },
        { "a library cut short",
          [] (const juce::File& f)
          {
              const auto whole = libraryOf ({ "One", "Two" });
              writeBytes (f, juce::MemoryBlock (whole.getData(), whole.getSize() - 100));
          },
          "It is damaged: entry 2 claims 629 bytes where 529 are left. It was kept "
          "as \"Lib.t4816arrlib.damaged-",
          "damaged" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removes Lib and what earlier cases set aside, so that exactly one such file can be found
        // later. unlink takes a FIFO as readily as a file and does not open it.
        for (const auto& entry : juce::RangedDirectoryIterator (lib.getParentDirectory(), false, "Lib.t4816arrlib*"))
            ::unlink (entry.getFile().getFullPathName().toRawUTF8());
        c.make (lib);
        struct stat before
        {
        };
        // lstat describes what stands at the path without opening it. Opening a FIFO for reading
        // would block until somebody writes to it.
        ASSERT_EQ (::lstat (lib.getFullPathName().toRawUTF8(), &before), 0);

        {
            auto content = openWindowOnLibrary(); // returns: a FIFO is never opened
            auto& view = *content->libraryView;
            EXPECT_EQ (entryNames (view.fileList->entries), juce::StringArray ({ "EDM", "Hip Hop", "Rock" }));
            ASSERT_TRUE (view.promptShown());
            EXPECT_EQ (view.prompt->promptId, LibClass::noticeId);
            EXPECT_EQ (view.prompt->titleLabel.getText(), "Could not read Lib.t4816arrlib");
            EXPECT_TRUE (view.prompt->detailLabel.getText().startsWith (c.reason))
                << view.prompt->detailLabel.getText();
            press (&view.prompt->okButton);

            // The damaged file is beside Lib under its new name, bytes and kind as they were.
            juce::Array<juce::File> aside;
            lib.getParentDirectory().findChildFiles (aside, juce::File::findFiles, false,
                                                     juce::String ("Lib.t4816arrlib.") + c.asideAs + "-*");
            ASSERT_EQ (aside.size(), 1);
            struct stat after
            {
            };
            ASSERT_EQ (::lstat (aside[0].getFullPathName().toRawUTF8(), &after), 0);
            // The same inode means that the file was renamed. A copy would have a new one, and a
            // FIFO could not be copied by reading it.
            EXPECT_EQ (after.st_ino, before.st_ino);
            EXPECT_TRUE (view.prompt->detailLabel.getText().contains (aside[0].getFileName()));
            // The added entry makes sure there is something to write when the window goes. The new
            // Lib holds the built-in entries and New, and the bad file beside it is not touched by
            // that.
            addCurrent (view, "New");
        }
        EXPECT_EQ (libraryNames (lib), juce::StringArray ({ "EDM", "Hip Hop", "Rock", "New" }));
    }
}

TEST_F (KeepsWorkFixture, OnAFreshDataFolderTwoInstancesLeaveEachStarterEntryOnce)
{
    // The two adds are names for ADD CURRENT, null where that view adds nothing. Both views start
    // without a Lib file, so each holds the three starter entries on its own account.
    struct Case
    {
        const char* name;
        const char* firstAdds;  // or null
        const char* secondAdds; // or null
        bool secondDeletesRock;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "neither changes anything", nullptr, nullptr, false, { "EDM", "Hip Hop", "Rock" } },
        { "both add one", "First", "Second", false, { "EDM", "Hip Hop", "Rock", "First", "Second" } },
        { "the second adds one", nullptr, "Second", false, { "EDM", "Hip Hop", "Rock", "Second" } },
        { "the second deletes Rock", "First", nullptr, true, { "EDM", "Hip Hop", "First" } },
    };
    ToviraAudioProcessor second;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lib.deleteFile();
        auto first = std::make_unique<LibClass> (plugin.processor->editorBridge, lib.getFullPathName());
        auto other = std::make_unique<LibClass> (second.editorBridge, lib.getFullPathName());
        for (auto* view : { first.get(), other.get() })
            view->setSize (900, 528);
        if (c.firstAdds != nullptr)
            addCurrent (*first, c.firstAdds);
        if (c.secondAdds != nullptr)
            addCurrent (*other, c.secondAdds);
        if (c.secondDeletesRock)
        {
            // Row 2 is Rock, the third of the starter entries.
            pressRow (*other->fileList, 2);
            press (other->button (LibClass::deleteId));
            press (&other->prompt->okButton);
        }
        // The views go in a fixed order, first then other, which is why First stands before Second
        // in the expected list. The second write finds the starter entries already in the file and
        // must not add them again; in the last case it must also take out the Rock that the first
        // has just written.
        first.reset();
        other.reset();
        EXPECT_EQ (libraryNames (lib), c.expected);
    }
}

TEST_F (KeepsWorkFixture, ALibraryKeptElsewhereIsWrittenBackWhenTheDataFolderCannotBeLocked)
{
    // The data folder's lock file cannot be opened (a folder in its place stands in for a
    // read-only data folder, which a test running with every right cannot make).
    writeBytes (lib, libraryOf ({ "Kept" }));
    // A folder under the lock file's name makes opening the lock fail for Lib.
    DataFolder::FolderLock::lockFile().createDirectory();
    const auto other = file ("mine/other.t4816arrlib");
    writeBytes (other, libraryOf ({ "Other" }));

    auto content = openWindowOnLibrary();
    auto& view = *content->libraryView;
    person.answers.push_back (other);
    // The list now belongs to the loaded file, so its write-back must depend on a lock for that
    // file and not on the one that was just made unusable.
    press (view.button (LibClass::loadId));
    addCurrent (view, "Added");
    press (content->button (Lib_Manager_Comp::presetBankId));
    deliver();
    EXPECT_EQ (content->libraryView, nullptr) << "written back: nothing to ask";
    EXPECT_EQ (libraryNames (other), juce::StringArray ({ "Other", "Added" }));

    // Two writers of that file still exclude each other.
    {
        // Both locks are asked for in one process, as two plug-ins in one host would do, and the
        // second must still be refused. The block's end lets go of the first.
        const DataFolder::FolderLock held (other, 100);
        ASSERT_TRUE (held.isLocked()) << held.problem();
        const DataFolder::FolderLock second (other, 100);
        EXPECT_FALSE (second.isLocked());
        EXPECT_TRUE (second.problem().startsWith ("another instance keeps")) << second.problem();
    }
    // Lib itself still needs the data folder's lock, and says why it could not be had.
    {
        // This lock is for Lib, so it needs the data folder's lock file. Its problem must name the
        // failed opening, which is a different thing from a lock that another instance holds.
        const DataFolder::FolderLock dataFolderLock (lib, 100);
        EXPECT_FALSE (dataFolderLock.isLocked());
        EXPECT_TRUE (dataFolderLock.problem().contains ("cannot be opened")) << dataFolderLock.problem();
    }
    // Clears the folder away so that the lock can be opened again before the window and the
    // fixture are destroyed.
    DataFolder::FolderLock::lockFile().deleteRecursively();
}
