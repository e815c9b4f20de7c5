// What the editor shows of itself while a user works it, driven through its native window
// like the user's mouse and keyboard: the lit tab follows the page, every place names the
// channel the keyboards play, a first start says how to connect, and the letter keys play
// wherever no text field has the focus.

#include "editor/AboutPanel.h"
#include "editor/AppBar.h"
#include "editor/AppFoot.h"
#include "editor/KeyBrd.h"
#include "editor/MIDI_Setup.h"
#include "editor/RecTrn.h"
#include "pages/ChMixerComp.h"
#include "pages/MixButt.h"
#include "pages/PrgSelClass.h"
#include "pages/VinfoPclass.h"
#include "pages/VptTable.h"
#include "pages/kontrols.h"
#include "pages/vptGrid.h"
#include "selectors/KeypadEntry.h"
#include "selectors/ProgPanel.h"
#include "support/OnScreenEditor.h"
#include "support/PumpUntil.h"
#include "support/RealKeys.h"
#include "support/Screenshots.h"
#include "widgets/KeyPlayClass.h"
#include "widgets/KeyRepeat.h"
#include "widgets/LCD_Comp.h"
#include "widgets/ProgBar.h"
#include "widgets/StsGrid.h"

#include <functional>
#include <set>
#include <string>

namespace
{
struct OnScreen : OnScreenEditor
{
    OnScreen() = default;
    explicit OnScreen (bool connect) : OnScreenEditor (connect) {}

    std::set<int> held;

    /** The editor on the desktop as a host shows it; the about overlay closed unless asked. */
    MainComp& show (bool keepOverlay = false)
    {
        showOnDesktop (keepOverlay);
        main().appFoot->notePlayer->isKeyDown = [this] (int code) { return held.count (code) > 0; };
        return main();
    }

    /** The editor shown for keys typed on the X server: the note player has the focus and asks
        the window system which keys are held; nothing has been played yet. */
    KeyPlayClass& showForServerKeys()
    {
        auto& m = show();
        auto& player = *m.appFoot->notePlayer;
        player.isKeyDown = [] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); };
        m.focusNotePlayer();
        pump (20);
        takeChannelMessages();
        return player;
    }

    /** Opens the program page and clicks a row of its program list: the list has the keyboard
        focus, not the note player. */
    void focusAProgramListRow()
    {
        pressTab (AppBar::programRole);
        auto& page = *main().programPage;
        clickCentre (*page.display);
        pump (20);
        click (*page.chooser->list, { 60, 30 });
        pump (80);
        ASSERT_TRUE (page.chooser->list->hasKeyboardFocus (false));
    }

    /** A letter goes down (its first press or an auto-repeat), then up, as the window sees it. */
    void keyDown (char letter)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        held.insert (letter);
        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress (
            juce::KeyPress ((juce::juce_wchar) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) letter), {},
                            (juce::juce_wchar) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) letter)));
    }
    void keyUp (char letter)
    {
        held.erase (letter);
        editor->getPeer()->handleKeyUpOrDown (false);
    }
    void typeKey (char letter)
    {
        keyDown (letter);
        keyUp (letter);
    }

    std::vector<Msg> played()
    {
        pump (20);
        return takeChannelMessages();
    }

    /** What the instrument received once at least count channel messages have arrived (or the
        deadline passed), for keys whose events come from the X server in their own time. */
    std::vector<Msg> playedOnceThere (size_t count)
    {
        PumpUntil::messagesUntil (
            [&]
            {
                size_t n = 0;
                for (const auto& bytes : rig.instrument.receivedBytes())
                    n += (! bytes.empty() && bytes[0] != 0xF0) ? 1 : 0;
                return n >= count;
            });
        return played();
    }

    std::set<std::string> litTabs()
    {
        std::set<std::string> lit;
        for (auto* tab : main().appBar->tabs)
            if (tab->lit)
                lit.insert (tab->text.toStdString());
        return lit;
    }

    static Msg on (int channel, int note, int velocity) { return { 0x90 + channel - 1, note, velocity }; }
    static Msg off (int channel, int note) { return { 0x80 + channel - 1, note, 0 }; }

    void clickChannelName (int channel)
    {
        clickCentre (*main().mixerPage->header->buttons[channel]);
        pump (30);
    }
};

using Lit = std::set<std::string>;
} // namespace

TEST_F (OnScreen, OneLitTabNamesThePageOnScreen)
{
    auto& m = show();
    struct Step
    {
        const char* name;
        std::function<void()> act;
        Lit lit;
    };
    const Step steps[] = {
        { "the editor opens on the mixer", [] {}, { "MIXER" } },
        { "CONTROLS", [&] { pressTab (AppBar::controlsRole); }, { "CONTROLS" } },
        { "PROGRAM: the page under the mixer's header", [&] { pressTab (AppBar::programRole); }, { "PROGRAM" } },
        { "MIXER", [&] { pressTab (AppBar::mixerRole); }, { "MIXER" } },
        { "MULT", [&] { pressTab (AppBar::multRole); }, { "MULT" } },
        { "KEYS shows the keyboard over the page", [&] { pressTab (AppBar::keysRole); }, { "MULT", "KEYS" } },
        { "the MIDI window covers the page and the keys", [&] { pressTab (AppBar::midiRole); }, { "MIDI" } },
        { "its OK shows the page again",
          [&]
          {
              clickCentre (m.midiSetup->okButton);
              pump (30);
          },
          { "MULT", "KEYS" } },
        { "KEYS hides the keyboard", [&] { pressTab (AppBar::keysRole); }, { "MULT" } },
        { "MIXER again", [&] { pressTab (AppBar::mixerRole); }, { "MIXER" } },
        { "a channel name on the mixer opens its program page", [&] { clickChannelName (4); }, { "PROGRAM" } },
        { "the ABOUT overlay leaves the page's tab lit",
          [&]
          {
              pressTab (AppBar::aboutRole);
              clickCentre (*m.aboutPanel);
              pump (30);
          },
          { "PROGRAM" } },
    };
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ (litTabs(), step.lit) << step.name;
    }
}

TEST_F (OnScreen, EveryPlaceNamesTheChannelTheKeyboardsPlay)
{
    auto& m = show();
    pressTab (AppBar::keysRole);
    auto& keys = *m.keyboard;

    // Both keyboards, the footer and the keyboard panel agree on one channel.
    auto expectChannel = [&] (int channel, const char* where)
    {
        SCOPED_TRACE (where);
        EXPECT_EQ (engine().midiChannel, channel);
        EXPECT_EQ (m.appFoot->keysChannel, channel);
        EXPECT_EQ (m.appFoot->keysIndicatorText(), "COMPUTER KEYS  CH " + juce::String (channel));
        EXPECT_EQ (keys.channelShown, channel);

        takeChannelMessages();
        click (keys.pad.overlay, { 40, 120 });
        typeKey ('Z');
        const auto sent = played();
        ASSERT_EQ (sent.size(), 4u);
        for (const auto& message : sent)
            EXPECT_EQ (message[0] & 0x0f, channel - 1) << "status " << message[0];
        EXPECT_EQ (sent[2], on (channel, 36, 100));
    };
    expectChannel (1, "start");

    clickChannelName (6);
    ASSERT_TRUE (m.programOpen);
    expectChannel (7, "a channel picked on the mixer");

    // CONTROLS opens on that channel, its button lit; a button picked there is the keyboards'.
    pressTab (AppBar::controlsRole);
    auto& controls = *m.controlsPage;
    EXPECT_EQ (controls.selectedChannel, 6);
    EXPECT_TRUE (controls.channelButtons[6]->lit);
    expectChannel (7, "the CONTROLS page opened");

    clickCentre (*controls.channelButtons[2]);
    pump (20);
    EXPECT_TRUE (controls.channelButtons[2]->lit);
    EXPECT_FALSE (controls.channelButtons[6]->lit);
    expectChannel (3, "a channel button of the CONTROLS page");

    // The PROGRAM tab opens that channel's page.
    pressTab (AppBar::programRole);
    EXPECT_EQ (m.programPage->channel, 2);
    expectChannel (3, "the PROGRAM tab");
}

TEST_F (OnScreen, TheComputerKeysPlayWhereverNoTextFieldHasTheFocus)
{
    auto& m = show (true);
    auto& player = *m.appFoot->notePlayer;
    ASSERT_NE (m.aboutPanel.get(), nullptr) << "a first opening greets with the about overlay";

    struct Case
    {
        const char* name;
        std::function<void()> focus;
        bool plays;
    };
    const Case cases[] = {
        { "the about overlay closed by itself",
          [&]
          {
              m.aboutPanel->timerCallback();
              pump (30);
              ASSERT_EQ (m.aboutPanel.get(), nullptr);
              EXPECT_TRUE (player.hasKeyboardFocus (false));
          },
          true },
        { "a row of the program chooser was clicked",
          [&]
          {
              pressTab (AppBar::programRole);
              auto& page = *m.programPage;
              clickCentre (*page.display);
              pump (20);
              ASSERT_TRUE (page.chooserOpen);
              click (*page.chooser->list, { 60, 30 });
              pump (80);
              EXPECT_TRUE (page.chooser->list->hasKeyboardFocus (false));
          },
          true },
        { "a key of the on-screen keyboard was clicked",
          [&]
          {
              pressTab (AppBar::keysRole);
              click (m.keyboard->pad.overlay, { 40, 120 });
              played();
          },
          true },
        { "nothing has the focus", [] { juce::Component::unfocusAllComponents(); }, true },
        { "the receive dialog's From field keeps the letters",
          [&]
          {
              m.showTransferPanel (true, 2012);
              m.transferPanel->stsbutClicked (m.transferPanel->buttons[1], 138);
              ASSERT_NE (m.transferPanel->dialog, nullptr);
              auto& field = m.transferPanel->dialog->fromField();
              field.grabKeyboardFocus();
              ASSERT_TRUE (field.hasKeyboardFocus (false));
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.focus();
        pump (20);
        EXPECT_EQ (m.computerKeysLive(), c.plays);
        EXPECT_EQ (m.appFoot->keysLive, c.plays);
        takeChannelMessages();

        // Z held: X11 repeats its press about every 40 ms; one note until it is let go.
        keyDown ('Z');
        for (int repeat = 0; repeat < 5; ++repeat)
            keyDown ('Z');
        keyUp ('Z');
        typeKey ('X');
        const std::vector<Msg> notes { on (1, 36, 100), off (1, 36), on (1, 38, 100), off (1, 38) };
        EXPECT_EQ (played(), c.plays ? notes : std::vector<Msg> {});
    }
    m.showTransferPanel (false, 2012);
    pump (20);
}

TEST_F (OnScreen, AKeyHeldOnTheServersKeyboardSoundsOneNoteThroughItsAutoRepeat)
{
    if (! RealKeys::available())
        GTEST_SKIP() << "no XTest on this display";
    auto& player = showForServerKeys();
    ASSERT_TRUE (player.hasKeyboardFocus (false));

    // The server reports the repeats as presses alone.
    EXPECT_TRUE (KeyRepeat::reportRepeatsAsPressesOnly());

    // Held past the server's repeat delay (660 ms), through a dozen repeats 40 ms apart.
    ASSERT_TRUE (RealKeys::key ("z", true));
    pump (1300);
    ASSERT_TRUE (RealKeys::key ("z", false));
    // The release travels through the server and the event loop: on a loaded machine that
    // takes its time, so the note-off is waited for.
    const std::vector<Msg> one { on (1, 36, 100), off (1, 36) };
    EXPECT_EQ (playedOnceThere (one.size()), one);

    // The same with the focus on a list row: the keys come through the editor.
    ASSERT_NO_FATAL_FAILURE (focusAProgramListRow());
    played();
    ASSERT_TRUE (RealKeys::key ("x", true));
    pump (1000);
    ASSERT_TRUE (RealKeys::key ("x", false));
    const std::vector<Msg> other { on (1, 38, 100), off (1, 38) };
    EXPECT_EQ (playedOnceThere (other.size()), other);
}

TEST_F (OnScreen, AKeyReleaseTheWindowLibraryReadAheadStillEndsTheNote)
{
    // The framework's loop wakes when its connection to the X server has something to read;
    // its paint bookkeeping reads that connection too, and whatever it reads ahead waits in the
    // X library's queue while the connection looks idle. A key's release caught there must
    // still end its note, with nothing else happening on the screen.
    if (! RealKeys::available())
        GTEST_SKIP() << "no XTest on this display";
    auto& player = showForServerKeys();
    ASSERT_TRUE (player.hasKeyboardFocus (false));

    ASSERT_TRUE (RealKeys::key ("c", true));
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return player.sounding[4].note >= 0; }));
    // The note's status text has come and gone: nothing is left to paint.
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return player.statusText.isEmpty(); }));
    ASSERT_TRUE (PumpUntil::messagesDelivered());
    ASSERT_TRUE (RealKeys::key ("c", false));
    ASSERT_TRUE (RealKeys::settle());
    RealKeys::readTheFrameworksConnection();

    const std::vector<Msg> one { on (1, 40, 100), off (1, 40) };
    EXPECT_EQ (playedOnceThere (one.size()), one);
}

TEST_F (OnScreen, ANoteHeldWhileTheFocusLeavesTheEditorIsStopped)
{
    auto& m = show();
    m.focusNotePlayer();
    takeChannelMessages();
    // Focus on a list row first: the player is not the focused component, the editor is.
    ASSERT_NO_FATAL_FAILURE (focusAProgramListRow());
    played();

    keyDown ('C');
    juce::Component::unfocusAllComponents();
    pump (20);
    const std::vector<Msg> expected { on (1, 40, 100), off (1, 40) };
    EXPECT_EQ (played(), expected);
    keyUp ('C');
    EXPECT_TRUE (played().empty());
}

namespace
{
struct FirstStart : OnScreen
{
    FirstStart() : OnScreen (false) {}
};

bool hasColourNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) < 40 && std::abs (p.getGreen() - colour.getGreen()) < 40 &&
                std::abs (p.getBlue() - colour.getBlue()) < 40)
                return true;
        }
    return false;
}
} // namespace

TEST_F (FirstStart, TheFooterSaysHowToConnectUntilBothPortsAreChosen)
{
    auto& m = show();
    ASSERT_LT (engine().ports->selectedInput.load(), 0);
    ASSERT_LT (engine().ports->selectedOutput.load(), 0);
    EXPECT_EQ (m.getStatusText(), "OFF-LINE");
    EXPECT_TRUE (m.appFoot->hintText.contains ("click MIDI")) << m.appFoot->hintText;

    // Readable: the advice is drawn in the status line, not hidden by the note player.
    const auto footer = Screenshots::paint (*m.appFoot);
    const int statusWidth = juce::Font ("Arial", 11.0f, juce::Font::plain).getStringWidth ("OFF-LINE");
    EXPECT_TRUE (hasColourNear (footer, { 10 + statusWidth + 10, 2, 120, 16 }, juce::Colour (0xffe6c86c)));
    Screenshots::Gallery footers (1300);
    for (auto size : { juce::Point<int> (452, 150), juce::Point<int> (1028, 730), juce::Point<int> (1233, 1092) })
    {
        editor->setSize (size.x, size.y);
        pump (30);
        EXPECT_TRUE (
            Screenshots::save (*editor, "26-first-start-" + juce::String (size.x) + "x" + juce::String (size.y))
                .existsAsFile());
        const auto picture = Screenshots::paint (*m.appFoot);
        footers.add (picture.rescaled (picture.getWidth() * 2, picture.getHeight() * 2),
                     "first start, editor " + juce::String (size.x) + " wide");
        footers.newRow();
    }
    EXPECT_TRUE (footers.save ("26-first-start-footer-closeup").existsAsFile());
    editor->setSize (1028, 730);
    pump (30);

    // The port boxes show an arrow: they open a menu.
    pressTab (AppBar::midiRole);
    ASSERT_TRUE (m.midiSetupOpen);
    auto& window = *m.midiSetup;
    const auto picture = Screenshots::paint (window);
    for (int boxY : { window.panelArea.getY() + 60, window.panelArea.getY() + 110 })
    {
        const auto arrow = window.portBoxArrowArea (boxY);
        EXPECT_TRUE (hasColourNear (picture, arrow.withSizeKeepingCentre (4, 2), juce::Colours::white)) << boxY;
    }

    // The simulated instrument's ports picked from the two menus, as the user does.
    auto pickPort = [&] (int boxY, const juce::StringArray& names)
    {
        const int row = names.indexOf (SimulatedT4816::portName);
        ASSERT_GT (row, 0);
        const auto previous = MIDI_Setup::presentMenu;
        MIDI_Setup::presentMenu = [row] (const juce::PopupMenu&) { return row + 1; };
        click (window, { window.panelArea.getX() + 100, boxY + 12 });
        MIDI_Setup::presentMenu = previous;
        pump (20);
    };
    pickPort (window.panelArea.getY() + 60, window.inputNames);
    EXPECT_EQ (m.appFoot->hintText, "No MIDI Out port chosen: click MIDI and pick one");
    pickPort (window.panelArea.getY() + 110, window.outputNames);
    EXPECT_TRUE (m.appFoot->hintText.isEmpty()) << m.appFoot->hintText;

    rig.instrument.deliverReplies();
    pump (50);
    EXPECT_TRUE (m.getStatusText().endsWith ("ON-LINE"));
    EXPECT_TRUE (m.appFoot->hintText.isEmpty());
}

namespace
{
/** The columns of an image (in x + offset) that hold anything but the background colour,
    within the given rows; empty when there are none. */
juce::Range<int> inkedColumns (const juce::Image& image, juce::Range<int> columns, juce::Colour background, int offset)
{
    juce::Range<int> inked;
    for (int x = juce::jmax (0, columns.getStart()); x < juce::jmin (image.getWidth(), columns.getEnd()); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() > 0 && (std::abs (p.getRed() - background.getRed()) > 24 ||
                                     std::abs (p.getGreen() - background.getGreen()) > 24 ||
                                     std::abs (p.getBlue() - background.getBlue()) > 24))
            {
                inked = inked.isEmpty() ? juce::Range<int> (x + offset, x + offset + 1)
                                        : inked.getUnionWith (juce::Range<int> (x + offset, x + offset + 1));
                break;
            }
        }
    return inked;
}
} // namespace

TEST_F (FirstStart, TheKeyMessageAndTheAdviceEachHaveTheirOwnRoomInTheFooter)
{
    // Two pieces of advice, the short one of a first start and the long one of a system without
    // MIDI devices; two key messages; the editor from its least width to its widest.
    auto& m = show();
    auto& footer = *m.appFoot;
    auto& player = *footer.notePlayer;
    const juce::Colour background (0xff191919);
    const juce::Point<int> sizes[] = { { 452, 150 }, { 560, 300 }, { 786, 594 }, { 1028, 730 }, { 1233, 1092 } };
    struct Key
    {
        char letter;
        const char* message;
    };
    const Key keys[] = { { 'Z', "Play Chn: 1 Key: C3 Vel: 100" }, { 'I', "Note Velocity: 105" } };
    Screenshots::Gallery footers (1300);

    for (const bool noDevice : { false, true })
    {
        if (noDevice)
        {
            rig.instrument.unplug();
            rig.instrument.devices().checkDeviceList();
            ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return footer.hintText.startsWith ("No MIDI device found"); }))
                << footer.hintText;
        }
        ASSERT_TRUE (footer.hintText.isNotEmpty());
        for (const auto size : sizes)
            for (const auto& key : keys)
            {
                SCOPED_TRACE (footer.hintText + ", " + size.toString() + ", " + key.message);
                editor->setSize (size.x, size.y);
                pump (20);
                m.focusNotePlayer();
                player.velocity = 100;
                typeKey (key.letter);
                pump (20);
                ASSERT_EQ (player.statusText, key.message);

                // The key message as the player draws it, and the status line as the footer
                // draws it meanwhile (its own painting, the player left out).
                const auto message =
                    inkedColumns (Screenshots::paint (player), { 0, player.getWidth() }, background, player.getX());
                juce::Image own (juce::Image::ARGB, footer.getWidth(), footer.getHeight(), true);
                {
                    juce::Graphics g (own);
                    footer.paint (g);
                }
                const auto line = inkedColumns (own, { 0, footer.keysIndicatorArea().getX() }, background, 0);
                ASSERT_FALSE (message.isEmpty());
                ASSERT_FALSE (line.isEmpty()) << "the status shows";
                EXPECT_TRUE (line.getEnd() + 6 <= message.getStart() || message.getEnd() + 6 <= line.getStart())
                    << "the status line covers columns " << line.getStart() << ".." << line.getEnd()
                    << ", the key message " << message.getStart() << ".." << message.getEnd();
                EXPECT_LE (message.getEnd(), footer.keysIndicatorArea().getX())
                    << "the key message ends before the indicator";

                if (key.letter == 'Z' && (size.x == 452 || size.x == 1028))
                {
                    const auto picture = Screenshots::paint (footer);
                    footers.add (picture.rescaled (picture.getWidth() * 2, picture.getHeight() * 2),
                                 footer.hintText.substring (0, 20) + "..., a key played, editor " +
                                     juce::String (size.x) + " wide");
                    footers.newRow();
                }

                // Once the message is gone the advice has the line to itself again.
                player.timerCallback();
                pump (20);
                const auto alone =
                    inkedColumns (Screenshots::paint (footer), { 0, footer.keysIndicatorArea().getX() }, background, 0);
                EXPECT_GE (alone.getEnd(), line.getEnd());
            }
    }
    EXPECT_TRUE (footers.save ("footer-key-message-beside-the-advice").existsAsFile());
}

namespace
{
struct ProgramKeypad : OnScreen
{
    PrgSelClass& openChooser()
    {
        show();
        pressTab (AppBar::programRole);
        auto& page = *main().programPage;
        clickCentre (*page.display);
        pump (20);
        EXPECT_TRUE (page.chooserOpen);
        return page;
    }

    void typeOnKeypad (std::initializer_list<int> ids)
    {
        auto& panel = *main().programPage->chooser;
        for (int id : ids)
            for (auto* key : panel.keypadButtons)
                if (key->buttonId == id)
                    clickCentre (*key);
        pump (80);
    }

    bool programRowsQueued()
    {
        for (auto [row, value] : engine().pendingHostParameterPairs())
            if (AutomationParamTable::entryOf (engine().paramKind, row) == ParamKind::Program ||
                row == AutomationParamTable::programBankRow (0) || row == AutomationParamTable::programNumberRow (0))
                return true;
        return false;
    }
};
} // namespace

TEST_F (ProgramKeypad, ANumberTheStoreDoesNotHoldIsRefusedWithAMessageAndNothingIsSent)
{
    auto& page = openChooser();
    auto& list = *page.chooser->list;
    const int shown = page.display->number;
    const int selected = list.selectedId;
    const int highest = list.highestObjectNumber();
    ASSERT_GT (highest, 0);
    int emptySlot = 0;
    for (int n = 1; n <= highest && emptySlot == 0; ++n)
        if (! list.holdsObject (n))
            emptySlot = n;

    struct Case
    {
        std::vector<int> digits;
        juce::String message;
    };
    std::vector<Case> cases { { { 9, 9, 9, 9 }, "No program 9999: the numbers run 1 to " + juce::String (highest) },
                              { {}, "Type a program number, then Enter" } };
    if (emptySlot > 0)
    {
        std::vector<int> digits;
        for (auto c : juce::String (emptySlot))
            digits.push_back ((int) (c - '0'));
        cases.push_back ({ digits, "Program " + juce::String (emptySlot) + " is empty" });
    }

    takeChannelMessages();
    rig.instrument.clearReceived();
    engine().discardHostParameterPairs();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        for (int d : c.digits)
            typeOnKeypad ({ d });
        typeOnKeypad ({ (int) KeypadId::Enter });
        EXPECT_EQ (page.chooser->message, c.message);
        EXPECT_FALSE (page.display->entryShown) << "the display shows its program again, not the number";
        EXPECT_EQ (page.display->number, shown);
        EXPECT_EQ (list.selectedId, selected) << "nothing chosen";
        EXPECT_FALSE (programRowsQueued());
        EXPECT_TRUE (rig.instrument.receivedBytes().empty()) << "nothing sent";
    }

    // The next digit takes the message away; a number the store holds is chosen.
    typeOnKeypad ({ 1 });
    EXPECT_TRUE (page.chooser->message.isEmpty());
    typeOnKeypad ({ (int) KeypadId::Enter });
    EXPECT_EQ (list.selectedId, 1);
    EXPECT_TRUE (page.chooser->message.isEmpty());
}

TEST_F (ProgramKeypad, AProgramsKnobsAndItsParameterTableShowTheSameValues)
{
    // Channel 3 plays factory program 1 from the start; the user picks program 135 on its page.
    // Program 1's table gives controller 15 the value 6 and controller 78 the value 33; 135's
    // names them Sustain Level and Stereo Width and gives neither a value.
    show();
    clickChannelName (2);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return main().programOpen && main().programPage; }));
    auto& page = *main().programPage;
    ASSERT_EQ (page.channel, 2);
    clickCentre (*page.display);
    pump (20);
    ASSERT_TRUE (page.chooserOpen);
    typeOnKeypad ({ 1, 3, 5, (int) KeypadId::Enter });
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return page.display->number == 135 && ! page.refreshPending; }));
    if (page.chooserOpen)
        clickCentre (*page.display);
    pump (20);

    Screenshots::Gallery sheet (1100);
    sheet.add (page, "program 135 on channel 3: its knobs");
    main().showVptPopup (true, 2);
    pump (20);
    sheet.add (*editor, "program 135 on channel 3: its parameter table");
    EXPECT_TRUE (sheet.save ("views-program-135-knobs-and-table").existsAsFile());
    auto& table = *main().vptPopup->table;
    const auto& lists = table.table().lists;

    struct Case
    {
        int controller;
        const char* name;
    };
    for (const auto c : { Case { 15, "Sustain Level" }, Case { 78, "Stereo Width" } })
    {
        SCOPED_TRACE (c.name);
        // The entry that gives the controller its parameter: the first of sub systems 1-4.
        int entry = -1;
        for (int j = 0; j < table.entryCount() && entry < 0; ++j)
            if (lists.vptAssigned[j] == c.controller && lists.vptSubSystems[j] >= 1 && lists.vptSubSystems[j] <= 4)
                entry = j;
        ASSERT_GE (entry, 0);
        EXPECT_EQ (table.cellText (entry, VptTable::ParameterName), c.name);
        EXPECT_EQ (table.cellText (entry, VptTable::EntryValue), "---");

        StsCont* knob = nullptr;
        for (auto* control : page.controls)
            if (control->isVisible() && control->controlId == AutomationParamTable::controllerRow (2, c.controller))
                knob = control;
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->valueText, table.cellText (entry, VptTable::EntryValue))
            << "the knob shows a value program 1 gave controller " << c.controller;
    }

    // The user turns the Sustain Level knob: from then on it shows the value the instrument has.
    for (auto* control : page.controls)
        if (control->isVisible() && control->controlId == AutomationParamTable::controllerRow (2, 15))
        {
            juce::MouseWheelDetails step {};
            step.deltaY = 1.0f;
            control->mouseWheelMove (mouseAt (*control, 10, 10), step);
            pump (20);
            EXPECT_EQ (control->valueText, juce::String (control->value));
            EXPECT_TRUE (control->valueText.containsOnly ("0123456789")) << control->valueText;
        }
}

TEST_F (ProgramKeypad, PicturesOfTheChromeAtThreeSizes)
{
    auto& m = show();
    m.focusNotePlayer();
    pressTab (AppBar::keysRole);
    clickChannelName (9);
    typeKey ('V');
    keyDown ('B'); // the player's text shows while the picture is taken

    const juce::Point<int> sizes[] = { { 452, 150 }, { 1028, 730 }, { 1233, 1092 } };
    auto shoot = [&] (const char* what)
    {
        for (auto size : sizes)
        {
            editor->setSize (size.x, size.y);
            pump (30);
            const auto name = juce::String ("26-") + what + "-" + juce::String (size.x) + "x" + juce::String (size.y);
            EXPECT_TRUE (Screenshots::save (*editor, name).existsAsFile());
        }
        editor->setSize (1028, 730);
        pump (30);
    };
    shoot ("footer-keyboard-tabs");

    // The footer close up (the keyboard panel lies over it in the editor's pictures).
    Screenshots::Gallery footers (1300);
    auto addFooter = [&] (const juce::String& caption)
    {
        const auto picture = Screenshots::paint (*m.appFoot);
        footers.add (picture.rescaled (picture.getWidth() * 2, picture.getHeight() * 2), caption);
        footers.newRow();
    };
    keyUp ('B');
    keyDown ('B');
    addFooter ("a letter held: the player's text, the keys live on channel 10");
    keyUp ('B');
    m.appFoot->notePlayer->timerCallback();
    m.setStatusText ("T4816: ON-LINE");
    m.showTransferPanel (true, 2012);
    m.transferPanel->stsbutClicked (m.transferPanel->buttons[1], 138);
    m.transferPanel->dialog->fromField().grabKeyboardFocus();
    pump (20);
    addFooter ("on-line, a text field has the focus: the keys are off");
    m.showTransferPanel (false, 2012);
    pump (20);
    editor->setSize (452, 730);
    pump (20);
    m.focusNotePlayer();
    typeKey ('M');
    pump (20);
    addFooter ("the narrowest editor, a note played");
    EXPECT_TRUE (footers.save ("26-footer-closeup").existsAsFile());
    editor->setSize (1028, 730);
    pump (20);

    // The chooser with a refused number, the keyboard out of the way.
    pressTab (AppBar::keysRole);
    auto& page = *m.programPage;
    clickCentre (*page.display);
    pump (20);
    typeOnKeypad ({ 9, 9, 9, 9, (int) KeypadId::Enter });
    ASSERT_TRUE (page.chooser->message.isNotEmpty());
    shoot ("chooser-refused");

    // The MIDI window: its port boxes with the menu arrow.
    pressTab (AppBar::midiRole);
    shoot ("midi-window");
}
