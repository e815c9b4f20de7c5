// A program the player chooses on the instrument's own panel (controller 32 with the bank, then
// the program change) shows at once on every page of the editor that shows the channel's
// program: the MIXER's channel strip, and the PROGRAM page's display with the channel header
// above it. The choice is the instrument's: nothing goes back to it. The program chooser's
// "+" then steps from the program shown, not from the one the list held before (and sends
// the next program when program changes are automated). Both roads
// of an incoming program change are covered: with "Control Program Change with Automation"
// on (the host's rows report it) and off.

#include "editor/AppBar.h"
#include "engine/ToviraAudioProcessor.h"
#include "pages/ChMixerComp.h"
#include "pages/MixButt.h"
#include "pages/PrgSelClass.h"
#include "selectors/KeypadEntry.h"
#include "selectors/ProgPanel.h"
#include "support/OnScreenEditor.h"
#include "support/PumpUntil.h"
#include "support/Screenshots.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <string>

namespace
{
struct PanelCase
{
    const char* name;
    bool automation;
    bool onProgramPage; // false: the MIXER is open and the channel's strip is looked at
    int channel;        // 0-15
    int panelProgram;   // chosen on the panel in bank 0
};

std::ostream& operator<< (std::ostream& out, const PanelCase& c)
{
    return out << c.name;
}

struct ProgramChosenOnThePanel : OnScreenEditor, ::testing::WithParamInterface<PanelCase>
{
    /** The channel programs (the maker's channel program message, or a program change) the
        instrument received for a channel since its log was last cleared. */
    std::vector<int> programsSentTo (int channel) const
    {
        std::vector<int> sent;
        for (const auto& m : rig.instrument.receivedBytes())
            if (m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && (m[6] & 15) == channel)
                sent.push_back (m[7] * 128 + m[8]);
            else if (m.size() == 2 && m[0] == (0xC0 | channel))
                sent.push_back (m[1]);
        return sent;
    }

    static juce::String fourDigits (int program) { return juce::String (program).paddedLeft ('0', 4); }

    juce::String stripNumber (int channel) { return main().mixerPage->header->buttons[channel]->numberText; }

    /** Opens the program chooser by a click on the page's display, then clicks its "+". */
    void clickPlusOnChooser()
    {
        auto& page = *main().programPage;
        if (! page.chooserOpen)
        {
            clickCentre (*page.display);
            pump (20);
        }
        ASSERT_TRUE (page.chooserOpen);
        for (auto* key : page.chooser->keypadButtons)
            if (key->buttonId == KeypadId::StepNext)
                clickCentre (*key);
    }
};
} // namespace

TEST_P (ProgramChosenOnThePanel, ShowsAtOnceSendsNothingBackAndThePlusStepsFromIt)
{
    const auto c = GetParam();
    engine().programChangeAutomation = c.automation;
    showOnDesktop();
    ASSERT_TRUE (main().mixerOpen) << "the editor opens on the MIXER";
    const int row = AutomationParamTable::programRow (c.channel);

    if (c.onProgramPage)
    {
        engine().midiChannel = c.channel + 1;
        pressTab (AppBar::programRole);
        ASSERT_TRUE (main().programOpen);
        ASSERT_EQ (main().programPage->channel, c.channel);
    }
    const int before = engine().currentValue (row);
    ASSERT_NE (before, c.panelProgram);
    ASSERT_TRUE (! main().programPage || ! main().programOpen || main().programPage->display->number == before);
    ASSERT_EQ (stripNumber (c.channel), fourDigits (before));

    rig.instrument.clearReceived();
    rig.instrument.chooseOnPanel (c.channel, 0, c.panelProgram);

    // The strip (on the MIXER, or the channel header above the PROGRAM page) and the page's
    // display show the player's program without the page being opened again.
    const auto shown = [&]
    {
        if (stripNumber (c.channel) != fourDigits (c.panelProgram))
            return false;
        if (! c.onProgramPage)
            return true;
        const auto& page = *main().programPage;
        return page.display->number == c.panelProgram && ! page.refreshPending;
    };
    EXPECT_TRUE (PumpUntil::messagesUntil (shown)) << "the strip reads " << stripNumber (c.channel) << ", the page "
                                                   << (c.onProgramPage ? main().programPage->display->number : -1);
    EXPECT_EQ (engine().currentValue (row), c.panelProgram);
    pump (200);
    EXPECT_TRUE (Screenshots::save (*editor, juce::String ("panelpage-") +
                                                 (c.onProgramPage ? "program-page" : "mixer") + "-panel-program-" +
                                                 juce::String (c.panelProgram) + "-automation-" +
                                                 (c.automation ? "on" : "off"))
                     .existsAsFile());
    EXPECT_TRUE (programsSentTo (c.channel).empty()) << "the panel's choice went back to the instrument";

    // The user opens the channel's program page (from the MIXER by its channel name) and
    // steps to the next program with the chooser's "+".
    if (! c.onProgramPage)
    {
        clickCentre (*main().mixerPage->header->buttons[c.channel]);
        ASSERT_TRUE (PumpUntil::messagesUntil (
            [&]
            {
                return main().programOpen && main().programPage->channel == c.channel &&
                       main().programPage->display->number == c.panelProgram && ! main().programPage->refreshPending;
            }));
    }
    auto& list = *main().programPage->chooser->list;
    int next = c.panelProgram + 1;
    while (next <= list.highestObjectNumber() && ! list.holdsObject (next))
        ++next;
    ASSERT_LE (next, list.highestObjectNumber());

    // With program change automation on, the step reaches the instrument as the host's number
    // row reports it; with it off a program chosen in the editor stays in the editor.
    rig.instrument.clearReceived();
    clickPlusOnChooser();
    EXPECT_TRUE (PumpUntil::messagesUntil (
        [&] { return main().programPage->display->number == next && stripNumber (c.channel) == fourDigits (next); }))
        << "the page shows " << main().programPage->display->number << ", the strip " << stripNumber (c.channel);
    if (c.automation)
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return ! programsSentTo (c.channel).empty(); }));
    else
        pump (200);
    EXPECT_EQ (programsSentTo (c.channel), c.automation ? std::vector<int> { next } : std::vector<int> {});
}

INSTANTIATE_TEST_SUITE_P (EditorPages, ProgramChosenOnThePanel,
                          ::testing::Values (PanelCase { "MixerStripOfChannel5AutomationOn", true, false, 4, 14 },
                                             PanelCase { "MixerStripOfChannel5AutomationOff", false, false, 4, 14 },
                                             PanelCase { "ProgramPageOfChannel1AutomationOn", true, true, 0, 20 },
                                             PanelCase { "ProgramPageOfChannel1AutomationOff", false, true, 0, 20 }),
                          [] (const ::testing::TestParamInfo<PanelCase>& info)
                          { return std::string (info.param.name); });

// The same in the stand-alone application: JUCE's stand-alone window builds the plug-in on the
// simulated instrument's ports, and the MIXER in it shows channel 5's panel choices with
// program change automation on and off.
TEST (ProgramChosenOnThePanelInTheStandalone, TheMixerStripShowsIt)
{
    XErrors::countInsteadOfExiting();
    HeadlessProcessor rig;
    // The stand-alone window builds the plug-in it runs, on the same ports and data folder.
    rig.processor.reset();
    auto window = std::make_unique<juce::StandaloneFilterWindow> ("Veltmore VST", juce::Colours::black, nullptr, false);
    window->setVisible (true);
    PumpUntil::messagesDelivered();
    auto* processor = dynamic_cast<ToviraAudioProcessor*> (window->getAudioProcessor());
    ASSERT_NE (processor, nullptr);
    auto* editor = dynamic_cast<ToviraAudioProcessorEditor*> (processor->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    auto& main = editor->getMainComp();
    main.showPage (PageCommand::AboutOverlay, false);
    rig.instrument.deliverReplies(); // on line
    ASSERT_TRUE (main.mixerOpen);

    for (const bool automation : { true, false })
    {
        SCOPED_TRACE (automation ? "automation on" : "automation off");
        processor->engine.programChangeAutomation = automation;
        const int program = automation ? 14 : 15;
        rig.instrument.clearReceived();
        rig.instrument.chooseOnPanel (4, 0, program);
        const auto wanted = juce::String (program).paddedLeft ('0', 4);
        auto& strip = *main.mixerPage->header->buttons[4];
        EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return strip.numberText == wanted; })) << strip.numberText;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        for (const auto& m : rig.instrument.receivedBytes())
            EXPECT_FALSE ((m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20) || (m.size() == 2 && (m[0] & 0xF0) == 0xC0))
                << "a program went back to the instrument";
    }
    EXPECT_TRUE (Screenshots::save (*window, "panelpage-standalone-mixer-panel-program-15").existsAsFile());
    window.reset();
}
