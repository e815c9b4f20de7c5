#include "editor/AboutPanel.h"
#include "editor/AppBar.h"
#include "editor/AppFoot.h"
#include "editor/EditorRig.h"
#include "editor/KeyBrd.h"
#include "pages/ChMixerComp.h"
#include "pages/Mixer_Channel.h"
#include "support/OnScreenEditor.h"
#include "support/PumpUntil.h"
#include "widgets/Vu_Meter.h"
#include "widgets/WoodSide.h"

#include <functional>
#include <thread>

namespace
{
struct Shell : EditorRig
{
    void pressTab (int role)
    {
        auto* tab = main().appBar->tab (role);
        tab->mouseDown (mouseAt (*tab, 5, 5));
        tab->mouseUp (mouseAt (*tab, 5, 5));
        main().appBar->dispatchPendingMessages();
    }

    static constexpr int keysRole = 7, aboutRole = 11, mixerRole = 8, controlsRole = 10, midiRole = 4;
};
} // namespace

TEST_F (Shell, FooterShowsOffLineFromTheFirstMomentAndTheInstrumentWhenItAnswers)
{
    auto& m = open();
    EXPECT_EQ (m.getStatusText(), "OFF-LINE");

    rig.instrument.deliverReplies();
    pump (50);
    EXPECT_EQ (m.getStatusText(), engine().deviceNameForDisplay() + ": ON-LINE");
    EXPECT_TRUE (m.getStatusText().endsWith (": ON-LINE"));

    engine().postEngineEvent (EngineEvent::make (EngineEventCode::InstrumentOffline, 0, 0));
    m.drainEngineQueues();
    EXPECT_EQ (m.getStatusText(), "OFF-LINE");
}

TEST_F (Shell, ChromeAndPageAreaAtEverySize)
{
    open().showPage (PageCommand::AboutOverlay, false);
    for (auto size : { juce::Point<int> (1028, 730), juce::Point<int> (452, 150), juce::Point<int> (1233, 1092) })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        auto& m = main();
        EXPECT_EQ (m.appBar->getBounds(), juce::Rectangle<int> (16, 0, size.x, 64));
        EXPECT_EQ (m.appFoot->getBounds(), juce::Rectangle<int> (16, size.y - 24, size.x - 32, 20));
        // One page area for opening and layout: the footer stays visible under it.
        EXPECT_EQ (m.pageArea(), juce::Rectangle<int> (16, 64, size.x - 32, size.y - 84));
        EXPECT_EQ (m.pageArea().getBottom(), size.y - 20);
        EXPECT_EQ (m.rightSide->getBounds(), juce::Rectangle<int> (size.x - 16, 0, 16, size.y));
        EXPECT_EQ (engine().settings[SettingsField::EditorWidth], juce::String (size.x));
        EXPECT_EQ (engine().settings[SettingsField::EditorHeight], juce::String (size.y));

        // The header logo at the right of the bar, never behind a tab.
        const auto logo = m.logoArea();
        EXPECT_EQ (logo.isEmpty(), size.x < 1000);
        for (auto* tab : m.appBar->tabs)
            EXPECT_FALSE (logo.intersects (tab->getBounds() + m.appBar->getPosition()));
    }
}

TEST_F (Shell, TabsReportTheirIdsAndTheBarDragReports123)
{
    open();
    struct Row
    {
        int role;
        const char* text;
        int id;
    };
    const Row rows[] = { { 0, "PROGRAM", 301 }, { 1, "MULT", 302 },      { 4, "MIDI", 77 },   { 7, "KEYS", 967 },
                         { 8, "MIXER", 816 },   { 10, "CONTROLS", 817 }, { 11, "ABOUT", 888 } };
    auto& bar = *main().appBar;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        auto* tab = bar.tab (row.role);
        ASSERT_NE (tab, nullptr);
        EXPECT_EQ (tab->text, row.text);
        bar.stsbutClicked (tab, tab->buttonId);
        EXPECT_EQ (bar.lastId, row.id);
    }
    EXPECT_EQ (bar.tab (0)->area.x, 42);
    EXPECT_EQ (bar.tab (11)->getBounds(), juce::Rectangle<int> (607, 12, 60, 33));

    // A tab press and a drag before delivery arrive as one message carrying the drag.
    ChangeCounter counter (bar);
    bar.stsbutClicked (bar.tab (7), 967);
    bar.mouseDrag (mouseAt (bar, 800, 30));
    EXPECT_EQ (counter.deliver(), 1);
    EXPECT_EQ (bar.lastId, AppTabId::BarDragged);

    bar.settingsButton->mouseUp (mouseAt (*bar.settingsButton, 500, 500));
    EXPECT_EQ (bar.lastId, 0 + AppTabId::BarDragged); // reported on delivery only
    bar.settingsButton->dispatchPendingMessages();
    EXPECT_EQ (bar.lastId, AppTabId::Library);
}

TEST_F (Shell, TabsSwitchPagesAndTheKeyboard)
{
    auto& m = open();
    pressTab (controlsRole);
    EXPECT_TRUE (m.controlsOpen);
    EXPECT_FALSE (m.mixerOpen);
    pressTab (mixerRole);
    EXPECT_TRUE (m.mixerOpen);
    EXPECT_FALSE (m.controlsOpen);

    pressTab (keysRole);
    EXPECT_TRUE (rig.processor->editorSettings.keyboardVisible);
    EXPECT_TRUE (m.keyboard->isVisible());
    pressTab (keysRole);
    EXPECT_FALSE (rig.processor->editorSettings.keyboardVisible);
    EXPECT_FALSE (m.keyboard->isVisible());

    pressTab (0);
    EXPECT_TRUE (m.appBar->tab (0)->lit);
    EXPECT_FALSE (m.appBar->tab (1)->lit);
    EXPECT_EQ (m.lastPlayMode, 1);
    pressTab (1);
    EXPECT_FALSE (m.appBar->tab (0)->lit);
    EXPECT_TRUE (m.appBar->tab (1)->lit);
    EXPECT_EQ (m.lastPlayMode, 2);
}

TEST_F (Shell, TheTabsOverTheShellsDialogs)
{
    auto& m = open();

    // The MIDI window open: any tab, MIXER included, only closes it.
    pressTab (midiRole);
    ASSERT_TRUE (m.midiSetupOpen);
    m.showPage (PageCommand::CloseAll, true);
    pressTab (mixerRole);
    EXPECT_FALSE (m.midiSetupOpen);
    EXPECT_FALSE (m.mixerOpen);

    // The receive panel open, nothing being received: a tab closes it and does what it says
    // (while a range is received it asks to CANCEL first, see TabsOnScreen).
    m.showTransferPanel (true, 2012);
    ASSERT_TRUE (m.transferPanelOpen);
    pressTab (keysRole);
    EXPECT_FALSE (m.transferPanelOpen);
    EXPECT_TRUE (rig.processor->editorSettings.keyboardVisible);
    m.showTransferPanel (true, 2012);
    pressTab (midiRole);
    EXPECT_FALSE (m.transferPanelOpen);
    EXPECT_TRUE (m.midiSetupOpen);
    pressTab (midiRole);

    // A drag of the bar is no tab: the panel stays.
    m.showTransferPanel (true, 2012);
    m.appBar->mouseDrag (mouseAt (*m.appBar, 720, 5));
    m.appBar->dispatchPendingMessages();
    EXPECT_TRUE (m.transferPanelOpen);
    m.showTransferPanel (false, 2012);
}

TEST_F (Shell, AboutOverlayOnTheFirstEditorOnScreenOnlyAndClosedByAClickOrItsInterval)
{
    // A host may build an editor only to learn that there is a view, and delete it unseen
    // (JUCE's VST3 hosting asks for a view that way): the greeting waits for the next editor.
    auto& probe = open();
    ASSERT_TRUE (probe.aboutPanel);
    EXPECT_FALSE (probe.aboutPanel->timerRunning) << "its interval counts from its first showing";
    close();
    EXPECT_FALSE (rig.processor->editorSettings.overlayShown);

    auto& first = open();
    ASSERT_TRUE (first.aboutPanel);
    EXPECT_FALSE (first.aboutPanel->seen);
    XErrors::countInsteadOfExiting();
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_TRUE (first.aboutPanel->seen);
    EXPECT_TRUE (rig.processor->editorSettings.overlayShown);
    EXPECT_TRUE (first.overlayVisible);
    EXPECT_TRUE (first.aboutPanel->timerRunning);
    EXPECT_EQ (first.aboutPanel->getBounds(), first.getLocalBounds());

    // The interval ends: the overlay asks to go and goes on a later turn.
    juce::Component::SafePointer<juce::Component> overlay (first.aboutPanel.asComponent());
    first.aboutPanel->timerCallback();
    first.aboutPanel->dispatchPendingMessages();
    EXPECT_FALSE (first.aboutPanel);
    EXPECT_FALSE (first.overlayVisible);
    pump (20);
    EXPECT_EQ (overlay.getComponent(), nullptr);
    close();

    auto& second = open();
    EXPECT_FALSE (second.aboutPanel);
    editor->setSize (800, 500);

    // From the ABOUT tab: no interval, the whole editor, closed by a click.
    pressTab (aboutRole);
    ASSERT_TRUE (second.aboutPanel);
    EXPECT_FALSE (second.aboutPanel->timerRunning);
    EXPECT_EQ (second.aboutPanel->getBounds(), juce::Rectangle<int> (0, 0, 800, 500));
    second.aboutPanel->mouseDown (mouseAt (*second.aboutPanel, 10, 300));
    second.aboutPanel->mouseDown (mouseAt (*second.aboutPanel, 10, 300));
    second.aboutPanel->dispatchPendingMessages();
    EXPECT_FALSE (second.aboutPanel);
    pump (20);
}

TEST_F (Shell, EngineEventsReachTheWheelsAndThePlayingModeCheck)
{
    auto& m = open();
    engine().midiChannel = 3;
    auto& keys = *m.keyboard;

    struct Row
    {
        const char* name;
        int32_t event;
        int modWheel, pitchWheel;
    };
    const Row rows[] = {
        { "CC1 on the keyboard's channel", EngineEvent::make (0xB0, 2, (1 << 8) | 100), 100, 64 },
        { "CC1 on another channel", EngineEvent::make (0xB0, 5, (1 << 8) | 20), 100, 64 },
        { "CC7 on the keyboard's channel", EngineEvent::make (0xB0, 2, (7 << 8) | 30), 100, 64 },
        { "bend 16383", EngineEvent::make (0xE0, 2, 16383), 100, 127 },
        { "bend centre", EngineEvent::make (0xE0, 2, 8192), 100, 64 },
        { "bend on another channel", EngineEvent::make (0xE0, 0, 0), 100, 64 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        engine().postEngineEvent (row.event);
        m.drainEngineQueues();
        EXPECT_EQ ((int) keys.modWheel.value, row.modWheel);
        EXPECT_EQ ((int) keys.pitchWheel.value, row.pitchWheel);
    }

    // Row 2305 changed behind the editor's back: back to the MIXER page after the check.
    m.selectPlayMode (1);
    EXPECT_TRUE (m.programOpen);
    engine().postParameterPair (AutomationParamTable::RowPlayingMode, 1);
    m.drainEngineQueues();
    EXPECT_EQ (m.armedRow, AutomationParamTable::RowPlayingMode);
    m.timerCallback();
    EXPECT_TRUE (m.programOpen) << "the mode the tab chose stays on its page";

    engine().setParameterCurrentValue (AutomationParamTable::RowPlayingMode, 2);
    engine().postParameterPair (AutomationParamTable::RowPlayingMode, 2);
    m.drainEngineQueues();
    m.timerCallback();
    EXPECT_TRUE (m.mixerOpen);
    EXPECT_EQ (m.armedRow, 0);
}

TEST_F (Shell, KeyboardWheelsSendOnTheCurrentChannel)
{
    auto& m = open();
    engine().midiChannel = 3;
    takeChannelMessages();

    auto& keys = *m.keyboard;
    keys.modWheel.value = 100.0f;
    m.changeListenerCallback (&keys.modWheel);
    keys.pitchWheel.value = 64.0f;
    m.changeListenerCallback (&keys.pitchWheel);
    keys.pitchWheel.value = 127.0f;
    m.changeListenerCallback (&keys.pitchWheel);

    // Bend 64 -> 8192 (00 40), 127 -> 16256 (00 7F).
    const std::vector<Msg> expected { { 0xB2, 1, 100 }, { 0xE2, 0x00, 0x40 }, { 0xE2, 0x00, 0x7F } };
    EXPECT_EQ (takeChannelMessages(), expected);
}

TEST_F (Shell, ANewEditorFollowsTheKeyboardPanelAndOctaveTheEngineKeeps)
{
    auto& m = open();
    EXPECT_FALSE (m.keyboard->isVisible());
    m.showPage (PageCommand::Keyboard, true);
    m.keyboard->octaveStrip.pickAt (0.0f);
    m.changeListenerCallback (&m.keyboard->octaveStrip);
    EXPECT_EQ (rig.processor->editorSettings.keyboardOctave, 0);
    close();

    auto& again = open();
    EXPECT_TRUE (again.keyboard->isVisible());
    EXPECT_EQ (again.keyboard->octaveStrip.startNote, 0);
    // At the bottom, right above the footer (which ends 4 pixels above the editor's bottom).
    constexpr int aboveFooter = 24 + 172;
    EXPECT_EQ (again.keyboard->getBounds(), juce::Rectangle<int> (16, 730 - aboveFooter, 1028 - 32, 172));

    // Across resizes it stays at the bottom; hidden, it stays hidden.
    editor->setSize (600, 400);
    EXPECT_EQ (again.keyboard->getBounds(), juce::Rectangle<int> (16, 400 - aboveFooter, 600 - 32, 172));
    again.showPage (PageCommand::Keyboard, false);
    editor->setSize (900, 700);
    EXPECT_FALSE (again.keyboard->isVisible());
    again.showPage (PageCommand::Keyboard, true);
    EXPECT_EQ (again.keyboard->getBounds(), juce::Rectangle<int> (16, 700 - aboveFooter, 900 - 32, 172));
}

TEST_F (Shell, OpenAndCloseWhileAThreadPostsEvents)
{
    std::atomic<bool> running { true };
    std::thread poster (
        [&]
        {
            int i = 0;
            while (running)
            {
                engine().postEngineEvent (EngineEvent::make (0xB0, 0, (1 << 8) | (i++ & 127)));
                engine().postParameterPair (AutomationParamTable::RowPlayingMode, 1 + (i & 1));
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    for (int i = 0; i < 20; ++i)
    {
        open();
        pump (5);
        close();
        pump (2);
    }
    running = false;
    poster.join();
    EXPECT_EQ (engine().stateListenerCount(), 0);
    pump (20);
}

TEST_F (Shell, NotesFromTheInstrumentAndTheHostLightTheMixerMetersThroughTheEditorsOwnUpdate)
{
    auto& m = open();
    m.showPage (PageCommand::AboutOverlay, false);
    ASSERT_TRUE (m.mixerOpen);
    auto& mixer = *m.mixerPage.get();
    const auto level = [&mixer] (int channel) { return mixer.strips[channel]->meter->level; };
    const auto waitFor = [] (const std::function<bool()>& done) { return PumpUntil::messagesUntil (done); };

    // The instrument plays on its fifth channel, from the MIDI input's own thread.
    std::thread input ([this] { rig.instrument.inject (juce::MidiMessage::noteOn (5, 60, (juce::uint8) 110)); });
    input.join();
    // The meter starts falling 60 ms after the note: lit is what the road shows.
    EXPECT_TRUE (waitFor ([&] { return level (4) > 0; }));
    EXPECT_LE (level (4), 110);

    // The host plays on the ninth channel: the note leaves the audio thread for the editor.
    auto& processor = *rig.processor;
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> audio (processor.getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (9, 64, (juce::uint8) 90), 10);
    processor.processBlock (audio, midi);
    EXPECT_TRUE (waitFor ([&] { return level (8) > 0; }));
    EXPECT_LE (level (8), 90);
    EXPECT_EQ (level (5), 0) << "only the played channels";

    // The on-screen keys play the instrument only: what it plays back is what lights a meter.
    m.showPage (PageCommand::Keyboard, true);
    engine().midiChannel = 12;
    rig.processor->editorSettings.keyboardVelocity = 100;
    rig.instrument.clearReceived();
    m.keyboard->pad.keys[0]->pressKey (10);
    m.keyboard->pad.keys[0]->releaseKey();
    EXPECT_FALSE (takeChannelMessages().empty());
    pump (30);
    EXPECT_EQ (level (11), 0);

    // A hidden mixer stays dark.
    m.showPage (PageCommand::ControlsPage, true);
    std::thread later ([this] { rig.instrument.inject (juce::MidiMessage::noteOn (7, 60, (juce::uint8) 127)); });
    later.join();
    pump (60);
    EXPECT_EQ (level (6), 0);
    processor.releaseResources();
}
