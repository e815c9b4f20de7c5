// The library manager window: its title per view, what switching views writes to the default
// library, moving by the title strip, the close widget, and one window per editor.

#include "editor/MainComp.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/ToviraAudioProcessor.h"
#include "files/ArrangementFiles.h"
#include "library/LibClass.h"
#include "library/Lib_Manager_Comp.h"
#include "library/LibraryTestSupport.h"
#include "library/Plugin_Bank.h"
#include "support/HeadlessProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The count is of callbacks delivered, not of requests sent: JUCE merges change messages that are
// still pending, so a test has to run the message loop between two requests to see them as two.
struct CloseRequests : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Members are built in declaration order, so lib is asked for only once plugin and its home folder
// exist. The same order means that content opened by a test, being a local, is gone before the
// processor whose bridge it holds.
struct LibraryWindowFixture : ::testing::Test
{
    HeadlessProcessor plugin { false };
    ScriptedChooser person;
    juce::File lib = Lib_Manager_Comp::defaultLibraryFile();

    // Builds the content component alone, without its window or the desktop; the caller owns it.
    // The size is set by hand because the tests check bounds that follow from 900 by 620.
    std::unique_ptr<Lib_Manager_Comp> openContent()
    {
        auto content = std::make_unique<Lib_Manager_Comp> (plugin.processor->editorBridge);
        content->setSize (900, 620);
        return content;
    }

    // Works in two steps: the messages already waiting go first, then the loop runs for 20 ms
    // more, which gives messages posted by the first ones time to arrive as well.
    static void deliver()
    {
        PumpUntil::messagesDelivered();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
};

// Keeps the codes in order of arrival, so a code sent twice shows as two entries and not as a
// repeated success.
struct RecordingTools : winToolListener
{
    void winToolClicked (int code) override { codes.add (code); }
    juce::Array<int> codes;
};
} // namespace

TEST_F (LibraryWindowFixture, TitleFollowsTheViewAndReturningToAViewBuildsItAnew)
{
    auto content = openContent();
    EXPECT_EQ (content->titleText(), "T4816 CHANNELS ARRANGEMENTS: PRESET BANK");
    ASSERT_NE (content->bankView, nullptr);
    // The view starts under the top 50 pixels and ends at 50 + 528 = 578, two pixels above the row
    // of DONE, which takes 580 to 614 of the 620.
    EXPECT_EQ (content->bankView->getBounds(), juce::Rectangle<int> (0, 50, 900, 528));
    EXPECT_EQ (content->bankView->list->visibleRows(), 14);
    EXPECT_EQ (content->button (Lib_Manager_Comp::doneId)->getBounds(), juce::Rectangle<int> (780, 580, 100, 34));

    // PRESET BANK again keeps the selection; LIBRARY and back resets it.
    pressRow (*content->bankView->list, 3);
    press (content->button (Lib_Manager_Comp::presetBankId));
    EXPECT_EQ (content->bankView->list->selectedArrangement, 3);

    press (content->button (Lib_Manager_Comp::libraryId));
    EXPECT_EQ (content->titleText(), "T4816 CHANNELS ARRANGEMENTS: LIBRARY");
    EXPECT_EQ (content->bankView, nullptr);
    ASSERT_NE (content->libraryView, nullptr);

    // Leaving the LIBRARY view waits for its list to be written back, then goes on from the
    // message loop.
    press (content->button (Lib_Manager_Comp::presetBankId));
    // Without this the old view would still be in place: the press only starts the change, and the
    // bank view is built from a later message.
    deliver();
    EXPECT_EQ (content->libraryView, nullptr);
    ASSERT_NE (content->bankView, nullptr);
    // Row 3 was selected before the detour; -1, no selection, shows that this is a new list and
    // not the old one brought back.
    EXPECT_EQ (content->bankView->list->selectedArrangement, -1);
}

// Each case starts without a Lib on disk, opens LIBRARY, acts on the list and returns to PRESET
// BANK, which is the moment of writing. What counts is where the list came from, not whether it is
// empty: a cleared list is still written, while a list loaded from another file leaves Lib absent.
TEST_F (LibraryWindowFixture, LeavingTheLibraryViewWritesLibOnlyFromAListThatCameFromIt)
{
    struct Case
    {
        const char* name;
        std::function<void (LibraryWindowFixture&, LibClass&)> action;
        juce::StringArray libAfter; // empty with libExists false: no file
        bool libExists;
    };
    // Writes a library with the single entry "Other" into the test's home folder and returns the
    // file, ready to be given as the chooser's answer.
    auto writeOther = [] (LibraryWindowFixture& f)
    {
        ArrangementFiles::Entries entries { ArrangementFiles::makeLibraryEntry ("Other", {}) };
        const auto other = f.plugin.home.home().getChildFile ("other.t4816arrlib");
        const auto image = ArrangementFiles::buildLibraryImage (entries);
        other.replaceWithData (image.getData(), image.getSize());
        return other;
    };
    const Case cases[] = {
        { "the built-in library is kept as Lib",
          [] (LibraryWindowFixture&, LibClass&) {},
          { "EDM", "Hip Hop", "Rock" },
          true },
        { "an added entry is kept",
          [] (LibraryWindowFixture&, LibClass& v)
          {
              // Adding opens a prompt, and nothing is typed into it, so the new entry takes the
              // name "Untitled" and lands after the three built-in ones.
              press (v.button (LibClass::addCurrentId));
              press (&v.prompt->okButton);
          },
          { "EDM", "Hip Hop", "Rock", "Untitled" },
          true },
        { "an emptied Lib is written empty",
          [] (LibraryWindowFixture&, LibClass& v)
          {
              // The prompt is answered with noButton, and the list is expected to be empty
              // afterwards: here that answer goes along with the clearing.
              press (v.button (LibClass::clearAllId));
              press (&v.prompt->noButton);
          },
          {},
          true },
        { "another library loaded is not written over Lib",
          [writeOther] (LibraryWindowFixture& f, LibClass& v)
          {
              // The answer is queued before the press, since the chooser is asked while the load
              // command is being handled and has to find it there.
              f.person.answers.push_back (writeOther (f));
              press (v.button (LibClass::loadId));
          },
          {},
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Lib is removed for each case. Otherwise the empty library written by the third case
        // would still be there in the fourth, which expects no file, and the cases that count on
        // the built-in three entries would depend on their order.
        lib.deleteFile();
        auto content = openContent();
        press (content->button (Lib_Manager_Comp::libraryId));
        c.action (*this, *content->libraryView);
        press (content->button (Lib_Manager_Comp::presetBankId));
        deliver();

        ASSERT_EQ (lib.existsAsFile(), c.libExists);
        // With no file there is nothing of the user's to read back; a view opened on the missing
        // path would say nothing about what was written.
        if (! c.libExists)
            continue;
        // Read back through a fresh view, as the user would see it next time.
        LibClass reread (plugin.processor->editorBridge, lib.getFullPathName());
        juce::StringArray names;
        for (const auto& e : reread.fileList->entries)
            names.add (ArrangementFiles::libraryEntryName (e));
        // The comparison takes order into account, so an entry that moved fails just like one that
        // was lost.
        EXPECT_EQ (names, c.libAfter);
    }
}

// Opening LIBRARY on a file that can't be read as a library has three results: the view falls back
// to the built-in entries, a notice is shown, and the old bytes move to a file whose name begins
// with Lib's and goes on with "damaged-". Losing the bytes would be the one result that can't be
// undone.
TEST_F (LibraryWindowFixture, ADamagedLibIsSetAsideWithItsBytesAndTheUserIsTold)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
    };
    const Case cases[] = {
        { "a negative count", juce::MemoryBlock ("\xff\x00\x00\x00\x00 not a library at all", 28) },
        { "a count of 5 over garbage", juce::MemoryBlock ("\x05\x00\x00garbage that is no library", 30) },
    };
    // replaceWithData doesn't create missing folders, and no view has been opened yet that could
    // have made this one.
    lib.getParentDirectory().createDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Files set aside by the previous case are cleared away, because the check below wants
        // exactly one.
        for (const auto& entry : juce::RangedDirectoryIterator (lib.getParentDirectory(), false, "Lib.t4816arrlib.*"))
            entry.getFile().deleteFile();
        lib.replaceWithData (c.content.getData(), c.content.getSize());
        {
            // The content lives only in this block, so the checks after it look at the files as
            // they are once the view has gone.
            auto content = openContent();
            press (content->button (Lib_Manager_Comp::libraryId));
            EXPECT_EQ (content->libraryView->fileList->rowCount, 3) << "the built-in library, not garbage rows";
            ASSERT_TRUE (content->libraryView->promptShown());
            EXPECT_EQ (content->libraryView->prompt->promptId, LibClass::noticeId);
        }
        juce::Array<juce::File> aside;
        lib.getParentDirectory().findChildFiles (aside, juce::File::findFiles, false, "Lib.t4816arrlib.damaged-*");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_EQ (fileBytes (aside[0]), c.content) << "the damaged bytes survive for whoever can mend them";
        // Lib may have been rewritten or be absent; the check is only that the damaged bytes no
        // longer stand under its name.
        EXPECT_NE (fileBytes (lib), c.content);
    }
}

// The strip is the top 20 rows of pixels: a press at 0 or 19 starts a drag and one at 20 doesn't.
// The pointer goes from (200, y) to (230, y + 10), so a moving window ends up at start + (30, 10).
TEST_F (LibraryWindowFixture, TheTitleStripMovesTheWindowAndNothingBelowIt)
{
    Lib_Manager_Win window (plugin.processor->editorBridge, nullptr);
    auto& content = *window.content;
    EXPECT_EQ (content.getWidth(), 900);
    EXPECT_TRUE (window.isAlwaysOnTop());

    struct Case
    {
        int pressY;
        bool moves;
    };
    for (const auto& c : { Case { 19, true }, Case { 20, false }, Case { 0, true } })
    {
        // Read again for each case, as the window stays where the previous drag left it.
        const auto start = window.getPosition();
        content.mouseDown (mouseAt (content, 200.0f, (float) c.pressY));
        content.mouseDrag (mouseAt (content, 230.0f, (float) c.pressY + 10.0f));
        EXPECT_EQ (content.dragging, c.moves) << c.pressY;
        EXPECT_EQ (window.getPosition(), c.moves ? start + juce::Point<int> (30, 10) : start) << c.pressY;
        // The release ends the drag. Without it the state from the press at 19 could still be set
        // when the press at 20 is checked.
        content.mouseUp (mouseAt (content, 230.0f, (float) c.pressY + 10.0f));
    }
}

// The two flags choose the form: both false gives the close widget alone, both true gives three
// buttons, and a mixed pair gives nothing that answers. The close form sends 122 wherever the
// button is released, even at (500, -300). With three buttons, press and release must fall on the
// same one, so going from minimise at 20 to full screen at 40 sends nothing.
TEST (WinMovCan, PressesAndReleasesSendCodesByForm)
{
    struct Case
    {
        const char* name;
        bool first, second;
        int pressX;
        juce::Point<int> release;
        juce::Array<int> sent;
    };
    const Case cases[] = {
        { "close form, release on it", false, false, 5, { 5, 5 }, { 122 } },
        { "close form, release far outside", false, false, 5, { 500, -300 }, { 122 } },
        { "three buttons, close", true, true, 5, { 6, 5 }, { 122 } },
        { "three buttons, minimise", true, true, 20, { 25, 5 }, { 120 } },
        { "three buttons, full screen", true, true, 40, { 40, 10 }, { 121 } },
        { "three buttons, minimise to full screen", true, true, 20, { 40, 5 }, {} },
        { "three buttons, release outside", true, true, 5, { 5, 100 }, {} },
        { "mixed flags answer nothing", true, false, 5, { 5, 5 }, {} },
    };
    for (const auto& c : cases)
    {
        WinMovCan bar (c.first, c.second, true);
        RecordingTools tools;
        bar.addListener (&tools);
        // The same listener is added a second time on purpose: the expected lists hold one code
        // per click, so a double registration must not deliver it twice.
        bar.addListener (&tools);
        bool self = false, children = false;
        // Calling the mouse handlers directly goes past JUCE's hit testing, so the test asks first
        // whether the bar would get clicks at all. For the mixed flags this may be what keeps the
        // list empty.
        bar.getInterceptsMouseClicks (self, children);
        if (self)
        {
            bar.mouseDown (mouseAt (bar, (float) c.pressX, 5.0f));
            bar.mouseUp (mouseAt (bar, (float) c.release.x, (float) c.release.y));
        }
        EXPECT_EQ (tools.codes, c.sent) << c.name;
    }

    // Lights follow the pointer and go out when it leaves.
    WinMovCan bar (true, true, false);
    bar.mouseMove (mouseAt (bar, 20.0f, 5.0f));
    EXPECT_TRUE (bar.minimiseLit);
    EXPECT_FALSE (bar.closeLit);
    // No move outside the buttons comes before the exit, so it is the exit alone that must put the
    // light out.
    bar.mouseExit (mouseAt (bar, 80.0f, 5.0f));
    EXPECT_FALSE (bar.minimiseLit);
}

// The first half drives the content alone and counts its requests; the second half goes through
// the editor, where MainComp owns the window and acts on them.
TEST_F (LibraryWindowFixture, DoneAndTheCloseWidgetAskOnceAndTheShellKeepsOneWindow)
{
    {
        // Declared before the content, so it outlives the broadcaster it is registered with.
        CloseRequests requests;
        auto content = openContent();
        content->addChangeListener (&requests);
        press (content->button (Lib_Manager_Comp::doneId));
        deliver();
        EXPECT_EQ (requests.count, 1);
        EXPECT_EQ (content->lastCommand, Lib_Manager_Comp::closeCommand);
        content->titleBar->mouseDown (mouseAt (*content->titleBar, 3.0f, 3.0f));
        // The release is far from the widget and the request must still come, as in the close form
        // of WinMovCan.
        content->titleBar->mouseUp (mouseAt (*content->titleBar, 300.0f, 300.0f));
        deliver();
        EXPECT_EQ (requests.count, 2);
        content->removeChangeListener (&requests);
    }

    // createEditor hands ownership to its caller, so the result goes straight into a unique_ptr; a
    // wrong type would come out of the cast as null and stop at the assertion.
    auto editor = std::unique_ptr<ToviraAudioProcessorEditor> (
        dynamic_cast<ToviraAudioProcessorEditor*> (plugin.processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    auto& main = editor->getMainComp();
    main.showLibraryWindow();
    auto* first = main.libraryWindow.get();
    ASSERT_NE (first, nullptr);
    main.showLibraryWindow();
    EXPECT_EQ (main.libraryWindow.get(), first) << "a second command keeps the one window";
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows() > 0, true);

    // DONE: the window goes once the close request has been delivered, not inside it.
    press (first->content->button (Lib_Manager_Comp::doneId));
    // The pressed button belongs to the window, so deleting the window during the press would
    // destroy the objects whose functions are still running.
    EXPECT_NE (main.libraryWindow.get(), nullptr);
    deliver();
    EXPECT_EQ (main.libraryWindow.get(), nullptr);
    // Runs the loop once more with the window gone, so a message left over from it would arrive
    // here and not in the middle of the next opening.
    deliver();

    main.showLibraryWindow();
    ASSERT_NE (main.libraryWindow.get(), nullptr);
    EXPECT_EQ (main.libraryWindow->content->titleText(), "T4816 CHANNELS ARRANGEMENTS: PRESET BANK");
    // JUCE expects the processor to be told before its editor is deleted, so that it keeps no
    // pointer to it. The library window is still open at this point and has to go down with the
    // editor.
    plugin.processor->editorBeingDeleted (editor.get());
    editor.reset();
}

// -- opened from the editor, played from the computer keyboard ----------------------------

#include "editor/AppBar.h"
#include "library/TextInputCont.h"
#include "support/OnScreenEditor.h"
#include "support/PumpUntil.h"
#include "support/Screenshots.h"
#include "widgets/KeyPlayClass.h"

#include <set>

namespace
{
/** The editor on the desktop, as a host shows it, driven through its native window like the
    user's mouse and keyboard would: presses reach the component under them, keys the focused
    one. */
struct LibraryWindowOnScreen : OnScreenEditor
{
    // The key codes that count as down. Tests point the player's isKeyDown at this set, so the
    // state of the real keyboard has no influence.
    std::set<int> held;

    MainComp& show() { return showOnDesktop(); }

    // The library opens from the app bar's settingsButton. Before clicking, the test asks the
    // editor which component lies at the button's centre, so a component covering it fails here
    // and not as a window that never appears.
    void pressLibraryButton()
    {
        auto& button = *main().appBar->settingsButton;
        ASSERT_EQ (editor->getComponentAt (editor->getLocalPoint (&button, button.getLocalBounds().getCentre())),
                   &button);
        clickCentre (button);
        // The press reaches the editor through two change messages: the window is there once
        // they have been delivered.
        PumpUntil::messagesUntil ([this] { return main().libraryWindow.get() != nullptr; });
        // On a second press the window exists already and the wait above can end at once; this
        // pause gives the messages of that press time to arrive.
        pump (30);
    }

    /** Whether the window is gone once DONE's change message has been delivered. */
    bool windowClosed()
    {
        return PumpUntil::messagesUntil ([this] { return main().libraryWindow.get() == nullptr; });
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and can't stand in a
    // function that returns a reference.
    Lib_Manager_Win& libraryWindow()
    {
        auto* window = main().libraryWindow.get();
        EXPECT_NE (window, nullptr);
        return *window;
    }

    /** A letter pressed and released with the library window in front. */
    void typeKey (char letter)
    {
        auto* peer = libraryWindow().getPeer();
        ASSERT_NE (peer, nullptr);
        // The set changes before the peer is told, both here and on release, because the player
        // asks isKeyDown when the event arrives. Told first, it would find the key still up on the
        // press and still down on the release. The key press carries the upper-case code with the
        // lower-case character, as a letter typed without shift.
        held.insert (letter);
        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress (juce::KeyPress (
            letter, {}, (juce::juce_wchar) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) letter)));
        held.erase (letter);
        peer->handleKeyUpOrDown (false);
    }

    // Channels are counted from 1 and the status byte from 0: channel 3 gives 0x92 here and 0x82
    // for the matching off.
    static Msg on (int channel, int note, int velocity) { return { 0x90 + channel - 1, note, velocity }; }
    static Msg off (int channel, int note) { return { 0x80 + channel - 1, note, 0 }; }
};
} // namespace

TEST_F (LibraryWindowOnScreen, TheTopBarsLibraryButtonOpensOneWindowInFront)
{
    show();
    EXPECT_EQ (main().libraryWindow.get(), nullptr);

    pressLibraryButton();
    auto* window = main().libraryWindow.get();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->content->titleText(), "T4816 CHANNELS ARRANGEMENTS: PRESET BANK");

    pressLibraryButton();
    EXPECT_EQ (main().libraryWindow.get(), window) << "a second press brings the same window forward";

    // DONE, pressed with the mouse, closes it; the button opens a new one.
    auto& done = *window->content->button (Lib_Manager_Comp::doneId);
    click (done, { 10, 10 });
    EXPECT_TRUE (windowClosed());
    pressLibraryButton();
    // Only presence is checked: the old window has been deleted, and a new one may well get the
    // same address, so comparing pointers would prove nothing.
    EXPECT_NE (main().libraryWindow.get(), nullptr);
}

// Each case opens a fresh window, moves the focus as its name says, then types Z and X. The
// letters must play in every state but one, an open text field, which needs them for itself.
TEST_F (LibraryWindowOnScreen, TheComputerKeyboardPlaysWhileTheWindowIsInFront)
{
    show();
    struct Case
    {
        const char* name;
        std::function<void (Lib_Manager_Comp&)> focus;
        bool plays;
    };
    const Case cases[] = {
        { "the note player has the focus from the start", [] (Lib_Manager_Comp&) {}, true },
        { "a row of the bank list was pressed",
          [] (Lib_Manager_Comp& c) {
              click (*c.bankView->list, { 50, 44 });
          },
          true },
        { "nothing in the window has the focus", [] (Lib_Manager_Comp&) { juce::Component::unfocusAllComponents(); },
          true },
        { "a row of the library list was pressed",
          [] (Lib_Manager_Comp& c)
          {
              click (*c.button (Lib_Manager_Comp::libraryId), { 10, 10 });
              click (*c.libraryView->fileList, { 50, 10 });
          },
          true },
        { "the rename prompt's text field keeps the letters",
          [] (Lib_Manager_Comp& c)
          {
              click (*c.bankView->list, { 50, 10 });
              click (*c.bankView->button (Plugin_Bank::renameId), { 10, 10 });
              // This assertion leaves only the lambda, so after a failure the case still goes on
              // to type its letters.
              ASSERT_TRUE (c.bankView->promptShown());
              EXPECT_TRUE (c.bankView->prompt->editor.hasKeyboardFocus (false));
          },
          false },
    };

    int channel = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pressLibraryButton();
        auto& window = libraryWindow();
        auto& content = *window.content;
        ASSERT_NE (content.keyPlayer, nullptr);
        EXPECT_EQ (content.keyPlayer->getBounds(), juce::Rectangle<int> (100, 4, 200, 20));
        // The window system activates a new window in its own time (a window manager maps it
        // later than the framework asks): the player has the keyboard once it has.
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return content.keyPlayer->hasKeyboardFocus (false); }))
            << "the player has the keyboard when the window opens";
        // Installed anew in each case, since DONE deletes the window and its player together with
        // the function.
        content.keyPlayer->isKeyDown = [this] (int code) { return held.count (code) > 0; };
        c.focus (content);

        // The five cases play on channels 2 to 6, so a message left from an earlier case can't
        // pass for one of this case. Messages up to this point are thrown away next.
        engine().midiChannel = ++channel;
        takeChannelMessages();
        typeKey ('Z');
        typeKey ('X');
        const std::vector<Msg> played { on (channel, 36, 100), off (channel, 36), on (channel, 38, 100),
                                        off (channel, 38) };
        EXPECT_EQ (takeChannelMessages(), c.plays ? played : std::vector<Msg> {});

        click (*content.button (Lib_Manager_Comp::doneId), { 10, 10 });
        ASSERT_TRUE (windowClosed());
    }
}

TEST_F (LibraryWindowOnScreen, TheComputerKeyboardReachesThePlayerWhenTheWindowIsActivatedLate)
{
    // With a window manager the new window is not yet viewable when it asks for the keyboard
    // from its constructor; the window system activates it a moment later, and the framework
    // then hands the keyboard to the window itself. The note player must end up with it.
    show();
    pressLibraryButton();
    auto& window = libraryWindow();
    auto& player = *window.content->keyPlayer;
    juce::Component::unfocusAllComponents();
    ASSERT_FALSE (player.hasKeyboardFocus (false));
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (PumpUntil::messagesUntil ([peer] { return peer->isFocused(); }));

    // Repeats by hand what a late activation does, at a moment when nothing in the window has the
    // focus.
    peer->handleFocusGain();
    EXPECT_TRUE (player.hasKeyboardFocus (false));
    // The false leaves child components out of the question; with true the window would count as
    // focused through its player.
    EXPECT_FALSE (window.hasKeyboardFocus (false));
}

// The key is pressed and never let go: C is still in the held set when DONE is clicked. The note
// off for 40 can therefore come only from closing the window; without it the note would go on
// sounding with nothing left to stop it.
TEST_F (LibraryWindowOnScreen, ANoteHeldWhenTheWindowClosesIsStopped)
{
    show();
    pressLibraryButton();
    auto& content = *libraryWindow().content;
    content.keyPlayer->isKeyDown = [this] (int code) { return held.count (code) > 0; };
    engine().midiChannel = 3;
    takeChannelMessages();

    auto* peer = libraryWindow().getPeer();
    held.insert ('C');
    peer->handleKeyUpOrDown (true);
    peer->handleKeyPress (juce::KeyPress ('C', {}, 'c'));
    click (*content.button (Lib_Manager_Comp::doneId), { 10, 10 });
    ASSERT_TRUE (windowClosed());
    const std::vector<Msg> expected { on (3, 40, 100), off (3, 40) };
    EXPECT_EQ (takeChannelMessages(), expected);
}

TEST_F (LibraryWindowOnScreen, PictureOfTheWindowWithANotePlaying)
{
    show();
    pressLibraryButton();
    auto& content = *libraryWindow().content;
    content.keyPlayer->isKeyDown = [this] (int code) { return held.count (code) > 0; };
    typeKey ('V');
    // typeKey has already released the key, so the text must outlast the note. Z, X and C play 36,
    // 38 and 40 in the tests above; V comes next and is shown as F3.
    ASSERT_EQ (content.keyPlayer->statusText, "Play Chn: " + juce::String (engine().midiChannel) + " Key: F3 Vel: 100");

    const auto picture = Screenshots::paint (content);
    EXPECT_TRUE (Screenshots::save (picture, "21-library-window").existsAsFile());
    // The player's box shows the title strip through it, with its text in white.
    EXPECT_EQ (picture.getPixelAt (295, 6), juce::Colour (0xff0a0a0a));
    // The search covers the player's box, x 100 to 299 and y 4 to 23, for one pixel of pure white;
    // the softened edges of letters wouldn't match.
    bool whiteText = false;
    for (int x = 100; x < 300 && ! whiteText; ++x)
        for (int y = 4; y < 24 && ! whiteText; ++y)
            whiteText = picture.getPixelAt (x, y) == juce::Colour (0xffffffff);
    EXPECT_TRUE (whiteText);
}
