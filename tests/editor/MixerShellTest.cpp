// The editor shell with the MIXER and CONTROLS pages: which page hears the rows and MIDI that
// arrive from the instrument and the host, what a click on a channel name sends before the
// program page opens, and the wheels mirrored on the CONTROLS page.

#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/EngineTypes.h"
#include "pages/ChMixerComp.h"
#include "pages/ChannelCntrClass.h"
#include "pages/MixButt.h"
#include "pages/Mixer_Channel.h"
#include "pages/NameSlot.h"
#include "pages/kontrols.h"
#include "support/HeadlessProcessor.h"
#include "support/MouseEvents.h"
#include "support/Screenshots.h"
#include "widgets/Vu_Meter.h"
#include "widgets/WheelCnt.h"

#include <gtest/gtest.h>

namespace
{
using Table = AutomationParamTable;

// The fixture gives every test a headless processor, its editor and references into both, so a
// test can set engine state directly and read widgets directly. Input comes from three sides:
// pairs and events posted to the engine, raw MIDI bytes injected at the instrument, and mouse
// events on single widgets. Nothing runs in the background for the tests: they drain the engine
// queues or dispatch a widget's pending messages by hand before they check the result.
struct MixerShell : ::testing::Test
{
    // The order of these members matters: the editor is created from the processor, and the two
    // references below bind to objects that must already exist.
    HeadlessProcessor plugin;
    std::unique_ptr<ToviraAudioProcessorEditor> editor { dynamic_cast<ToviraAudioProcessorEditor*> (
        plugin.processor->createEditor()) };
    MainComp& main = editor->getMainComp();
    MidiCntrState& engine = plugin.engine();

    ~MixerShell() override
    {
        // The processor is told while the pointer still names a live editor. The reset then
        // destroys the editor before the processor, which the fixture still holds.
        plugin.processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    ChMixerComp& mixer() { return *main.mixerPage.get(); }
    kontrols& controls() { return *main.controlsPage.get(); }

    /** Both pages built, the one asked for open. */
    void open (int command)
    {
        // Tests also read the page that is hidden, and the accessors above dereference the page
        // pointers, so each page is shown once. The last call decides which one stays open.
        main.showPage (PageCommand::ControlsPage, true);
        main.showPage (PageCommand::MixerPage, true);
        main.showPage (command, true);
    }

    /** What the instrument sends arrives at the engine, then the editor drains its queues. */
    void fromInstrument (std::vector<juce::uint8> bytes)
    {
        // A fatal assertion ends only this helper: the drain is skipped, but the calling test goes
        // on.
        ASSERT_TRUE (plugin.instrument.inject (bytes));
        main.drainEngineQueues();
    }

    // Each channel has its own block of 128 rows, and the channel counts from 0, so channel index
    // 2 lies 256 rows above the first.
    int fader0Row (int channel) const { return engine.controlPanelRows[0] + 128 * channel; }
};
} // namespace

TEST_F (MixerShell, TheEditorOpensOnTheMixerWithEveryChannelShown)
{
    ASSERT_TRUE (main.mixerPage);
    EXPECT_TRUE (main.mixerOpen);
    EXPECT_TRUE (mixer().isVisible());
    EXPECT_EQ (mixer().getBounds(), main.pageArea());
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ (mixer().header->buttons[c]->numberText,
                   juce::String (engine.currentValue (Table::programRow (c))).paddedLeft ('0', 4))
            << c;
}

TEST_F (MixerShell, RowsFromTheInstrumentReachOnlyThePageThatIsOpen)
{
    const int pan = Table::mixerRow (3, Table::MixerPan);
    const int fader = fader0Row (0);

    open (PageCommand::MixerPage);
    const int controlsBefore = controls().faders[0]->value;
    // The pan is both stored and posted, while the fader's 99 is only posted: it exists in the
    // queue alone, so a page can learn it only by hearing that pair.
    engine.storeValue (pan, -12);
    engine.postParameterPair (pan, -12);
    engine.postParameterPair (fader, 99);
    main.drainEngineQueues();
    EXPECT_EQ (mixer().control (3, Table::MixerPan)->value, -12);
    EXPECT_EQ (controls().faders[0]->value, controlsBefore);
    EXPECT_NE (controls().strips[0]->controllerValue (0), 99);

    open (PageCommand::ControlsPage);
    EXPECT_FALSE (main.mixerOpen);
    fromInstrument ({ 0xB0, 12, 88 }); // the first drawbar controller of channel 1
    EXPECT_EQ (controls().faders[0]->value, 88);
    EXPECT_EQ (controls().strips[0]->controllerValue (0), 88);
    // Only the pair is posted here. The stored row keeps -12, so 30 could reach the control only
    // through the drain.
    engine.postParameterPair (pan, 30);
    main.drainEngineQueues();
    EXPECT_EQ (mixer().control (3, Table::MixerPan)->value, -12) << "the hidden mixer hears nothing";
}

TEST_F (MixerShell, TheHiddenMixerIsBroughtUpToDateWhenAnArrangementIsSent)
{
    open (PageCommand::ControlsPage);
    // The row is stored without posting a pair, which leaves the event below as the only news of
    // the change. The button pads to four digits, so 321 reads "0321".
    engine.storeValue (Table::programRow (6), 321);
    engine.postEngineEvent (EngineEvent::make (EngineEventCode::ArrangementSent, 0, 0));
    main.drainEngineQueues();
    EXPECT_EQ (mixer().header->buttons[6]->numberText, "0321");
}

TEST_F (MixerShell, NotesFromTheInstrumentLightTheMetersOfAnOpenMixer)
{
    // Status 0x94 is a note on for channel index 4, and its velocity of 100 becomes the meter
    // level.
    fromInstrument ({ 0x94, 60, 100 });
    EXPECT_EQ (mixer().strips[4]->meter->level, 100);
    fromInstrument ({ 0x94, 62, 40 });
    EXPECT_EQ (mixer().strips[4]->meter->level, 100) << "a softer note leaves the higher level";

    open (PageCommand::ControlsPage);
    fromInstrument ({ 0x95, 60, 120 });
    // Strip 5 has had no note before, so a level of 0 shows that velocity 120 went unheard.
    EXPECT_EQ (mixer().strips[5]->meter->level, 0);
}

TEST_F (MixerShell, AClickOnAChannelNameMakesItCurrentOnTheInstrumentInProgramModeOnly)
{
    for (int mode : { 1, 2 })
    {
        // The click leaves the program page open, so each turn has to return to the mixer first.
        main.showPage (PageCommand::MixerPage, true);
        engine.playingMode = mode;
        plugin.instrument.clearReceived();
        auto& name = *mixer().header->buttons[6];
        name.mouseDown (mouseAt (name, 10, 10));
        name.mouseUp (mouseAt (name, 10, 10));
        // The click travels on as posted messages, delivered here by hand: the button's first,
        // then the mixer's.
        name.dispatchPendingMessages();
        mixer().dispatchPendingMessages();

        // Buttons count from 0 and midiChannel from 1, so button 6 gives channel 7. The message
        // expected below carries the zero-based 0x06.
        EXPECT_EQ (engine.midiChannel, 7) << mode;
        EXPECT_TRUE (main.programOpen) << mode;
        std::vector<std::vector<juce::uint8>> channelMessages;
        // The size check comes first because byte 5 is read to pick out the channel messages from
        // whatever else was sent.
        for (auto& bytes : plugin.instrument.receivedBytes())
            if (bytes.size() > 5 && bytes[0] == 0xF0 && bytes[5] == 0x40)
                channelMessages.push_back (bytes);
        if (mode == 1)
        {
            const auto dev = (juce::uint8) engine.ports->deviceId;
            EXPECT_EQ (channelMessages,
                       (std::vector<std::vector<juce::uint8>> { { 0xF0, 0x07, 0x46, 0x02, dev, 0x40, 0x06, 0xF7 } }));
        }
        else
        {
            EXPECT_TRUE (channelMessages.empty());
        }
    }
}

TEST_F (MixerShell, AnFxChainBoxMakesItsChannelCurrent)
{
    auto& box = *mixer().control (9, Table::MixerAux2Chain);
    box.mouseWheelMove (mouseAt (box, 10, 10),
                        []
                        {
                            // The braces zero every field, so the upward step is the only movement
                            // the box sees.
                            juce::MouseWheelDetails wheel {};
                            wheel.deltaY = 1.0f;
                            return wheel;
                        }());
    mixer().dispatchPendingMessages();
    EXPECT_EQ (engine.midiChannel, 10);
    EXPECT_TRUE (mixer().events.isEmpty());
    // Unlike a click on a channel name, the wheel leaves the mixer open.
    EXPECT_TRUE (main.mixerOpen);
}

TEST_F (MixerShell, WheelsOfTheCurrentChannelMoveTheControlsPagesWheelsAndStrip)
{
    open (PageCommand::ControlsPage);
    // Both lines name the same channel: the page counts from 0, the engine from 1.
    controls().selectChannel (2);
    engine.midiChannel = 3;

    main.controlsWheelMoved (ChannelCntrClass::modulationSlot, 100);
    EXPECT_EQ ((int) controls().modWheel->value, 100);
    EXPECT_EQ (controls().strips[2]->controllerValue (12), 100);

    // From the instrument: a bend on channel 3 and modulation on channel 9.
    fromInstrument ({ 0xE2, 0x00, 0x7F });
    // The bend's data bytes are low 0x00 and high 0x7F, and the wheel shows the high one, 127.
    EXPECT_EQ ((int) controls().pitchWheel->value, 127);
    EXPECT_EQ (controls().strips[2]->controllerValue (11), 127);
    fromInstrument ({ 0xB8, 1, 33 });
    EXPECT_EQ (controls().strips[8]->controllerValue (12), 33);
    EXPECT_EQ ((int) controls().modWheel->value, 100) << "another channel's wheel";
}

TEST_F (MixerShell, TheControlsPageOpensOnTheChannelTheKeyboardsPlay)
{
    open (PageCommand::ControlsPage);
    controls().selectChannel (11);
    main.showPage (PageCommand::MixerPage, true);
    // A hidden page is also moved off to the left, not just made invisible.
    EXPECT_EQ (controls().getX(), -2000);
    EXPECT_FALSE (controls().isVisible());
    main.showPage (PageCommand::ControlsPage, true);
    // Opening the page selects midiChannel - 1, so the earlier choice of 11 is dropped.
    EXPECT_EQ (controls().selectedChannel, 0) << "the keyboards play channel 1";
    EXPECT_TRUE (controls().isVisible());
    EXPECT_EQ (main.openPageTag, PageTag::Controls);

    engine.midiChannel = 6;
    main.showPage (PageCommand::MixerPage, true);
    main.showPage (PageCommand::ControlsPage, true);
    EXPECT_EQ (controls().selectedChannel, 5);
    EXPECT_TRUE (controls().channelButtons[5]->lit);
    EXPECT_FALSE (controls().channelButtons[0]->lit);
}

// Pictures for a person to look at (build/screenshots): the whole editor on each page.
namespace
{
struct MixerPictures : MixerShell
{
    void save (const juce::String& name)
    {
        // The pages as a user works with them, after the about overlay of a new editor closed.
        main.closeAboutOverlay();
        EXPECT_TRUE (Screenshots::save (*editor, "17-" + name).existsAsFile()) << name;
    }

    void playChord()
    {
        // Pairs of channel index and velocity. Six channels are left out, so their strips get no
        // note; the mixer must be open for the others to light.
        const std::pair<int, int> notes[] = { { 0, 127 }, { 1, 110 }, { 2, 96 },  { 4, 80 },  { 5, 64 },
                                              { 7, 100 }, { 9, 50 },  { 11, 90 }, { 14, 30 }, { 15, 120 } };
        for (auto [channel, velocity] : notes)
            fromInstrument ({ (juce::uint8) (0x90 | channel), 60, (juce::uint8) velocity });
    }
};
} // namespace

TEST_F (MixerPictures, MixerAtThreeSizesWithMetersLit)
{
    playChord();
    save ("mixer-1028x730");
    editor->setSize (452, 730);
    // The chord is played again after each resize so that every picture has fresh notes behind it.
    playChord();
    save ("mixer-452x730");
    editor->setSize (1233, 1092);
    playChord();
    save ("mixer-1233x1092");
}

TEST_F (MixerPictures, MixerHeaderAboveTheProgramPageInProgramMode)
{
    engine.playingMode = 1;
    main.showPage (0, true, PageCode::ProgramPage, 0, 1);
    main.showMixerPage (true);
    main.layoutPages();
    // With the program page below it, the mixer is cut down to a 62 pixel header.
    EXPECT_EQ (mixer().getHeight(), 62);
    save ("mixer-header-program-mode");
}

TEST_F (MixerPictures, ControlsWithTheFirstAndTheTenthChannel)
{
    for (int c = 0; c < 16; ++c)
    {
        // The formula spreads the faders and keeps them within 0 to 127: row 2 of channel index 1
        // gets 26 + 29 = 55. The rows are filled before the page is opened.
        for (int e = 0; e < 27; ++e)
            engine.storeValue (engine.controlPanelRows[e] + 128 * c, (e * 13 + c * 29) % 128);
    }
    open (PageCommand::ControlsPage);
    for (int c = 0; c < 16; ++c)
    {
        // The wheel slots are set on the strips themselves, again wrapped at 128: channel index 4
        // gets modulation 68 and bend 148 - 128 = 20.
        controls().strips[(size_t) c]->setControllerValue (ChannelCntrClass::modulationSlot, (c * 17) % 128);
        controls().strips[(size_t) c]->setControllerValue (ChannelCntrClass::pitchBendSlot, (c * 37) % 128);
    }
    save ("controls-channel-1");
    controls().selectChannel (9);
    save ("controls-channel-10");
    editor->setSize (1100, 1000);
    save ("controls-1100x1000");
}
