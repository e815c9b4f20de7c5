// The stand-alone application's window closed by its title bar's close button while a dialog
// holds the editor: the receive dialog during a receive and after a range ended with an
// account for the user to read, and the about overlay. The close quits the application as it
// does at any other time; a receive stops, and what arrived stays in the library on disk.
//
// A quit ends the message loop of the process that asks for it, so each case runs in a
// process of its own (a death-test child): JUCE's own stand-alone window around the plug-in,
// the simulated instrument on the plug-in's ports, the click through the window's native
// peer as the mouse gives it, then the loop run and the window deleted as the application's
// shutdown does.

#include "editor/AboutPanel.h"
#include "editor/MainComp.h"
#include "editor/RecTrn.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/ToviraAudioProcessor.h"
#include "objects/ObjectType.h"
#include "support/HeadlessProcessor.h"
#include "support/OnScreenEditor.h"
#include "support/PumpUntil.h"
#include "support/SimulatedT4816Objects.h"
#include "widgets/ProgBar.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
enum class CloseWhen
{
    Receiving,
    AfterTheRangeEnded,
    AboutOverlayShown
};

/** Ends the child with a line the parent's check reads. */
[[noreturn]] void endChild (int code, const char* line)
{
    std::fprintf (stderr, "%s\n", line);
    std::fflush (stderr);
    std::_Exit (code);
}

bool libraryFileHolds (const juce::File& dataFolder, const char* name)
{
    juce::MemoryBlock bytes;
    if (! dataFolder.getChildFile ("T_ProgramData.dat").loadFileAsData (bytes))
        return false;
    const auto* p = static_cast<const char*> (bytes.getData());
    return std::search (p, p + bytes.getSize(), name, name + std::strlen (name)) != p + bytes.getSize();
}

/** The child's whole run. Exit codes: 0 the application quit and kept what arrived; 2 the close
    was ignored; 3 what arrived is not on disk; 4 the quit hung; 5 the case could not be set up. */
[[noreturn]] void closeTheStandaloneWindow (CloseWhen when)
{
    // A close that hangs fails its case instead of holding up the run.
    std::thread (
        []
        {
            std::this_thread::sleep_for (std::chrono::seconds (120));
            endChild (4, "the application did not end");
        })
        .detach();
    XErrors::countInsteadOfExiting();

    HeadlessProcessor rig;
    // The stand-alone window builds the plug-in it runs, on the same ports and data folder.
    rig.processor.reset();
    SimulatedT4816Objects objects { rig.instrument };
    objects.put (ObjectType::Program, 4096, "Kept Grand", 3000);
    objects.put (ObjectType::Program, 4097, "Kept Strings", 2500);
    objects.put (ObjectType::Program, 4098, "Kept Choir", 2000);
    if (when == CloseWhen::AfterTheRangeEnded)
        objects.faults.refusals[{ ObjectType::Program, 4097 }] = 2; // an account with a line to read

    auto window = std::make_unique<juce::StandaloneFilterWindow> ("Veltmore VST", juce::Colours::black, nullptr, false);
    window->setVisible (true);
    PumpUntil::messagesDelivered();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

    auto* processor = dynamic_cast<ToviraAudioProcessor*> (window->getAudioProcessor());
    auto* editor =
        processor != nullptr ? dynamic_cast<ToviraAudioProcessorEditor*> (processor->getActiveEditor()) : nullptr;
    if (editor == nullptr || window->getCloseButton() == nullptr)
        endChild (5, "no editor or no close button in the window");
    auto& main = editor->getMainComp();

    // The window's close button, clicked; then, as the application goes on, its loop ends
    // and its shutdown deletes the window.
    auto closeTheWindow = [&]
    {
        OnScreenEditor::clickCentre (*window->getCloseButton());
        if (! juce::MessageManager::getInstance()->hasStopMessageBeenSent())
            endChild (2, "the close was ignored");
        juce::MessageManager::getInstance()->runDispatchLoop();
        window.reset();
    };

    if (when == CloseWhen::AboutOverlayShown)
    {
        // The overlay opened by the ABOUT tab holds the editor until it is clicked. (The one
        // that greets a first start does not: it opened before the window showed the editor.)
        main.showPage (PageCommand::AboutOverlay, false);
        PumpUntil::messagesDelivered();
        main.openAboutOverlay (0);
        if (! main.aboutPanel || ! main.aboutPanel->isCurrentlyModal (false))
            endChild (5, "the about overlay does not hold the editor");
        closeTheWindow();
        endChild (0, "quit");
    }
    main.showPage (PageCommand::AboutOverlay, false);
    rig.instrument.deliverReplies(); // on line

    // Programs 4096-4098 asked for through the receive dialog, as the user clicks them.
    main.showTransferPanel (true, 2012);
    auto& panel = *main.transferPanel;
    OnScreenEditor::clickCentre (*panel.buttons[1]);
    if (panel.dialog == nullptr || ! panel.dialog->isCurrentlyModal (false))
        endChild (5, "the receive dialog did not open");
    auto& dialog = *panel.dialog;
    dialog.fromField().setText ("4096", false);
    dialog.toField().setText ("4098", false);
    OnScreenEditor::clickCentre (dialog.startButton());
    auto& engine = processor->engine;
    if (! engine.objectSet.fifo.isActive())
        endChild (5, "the receive did not start");

    // The instrument answers: the first program only, or the whole range.
    auto& store = engine.objectSet.programBank.store;
    PumpUntil::messagesUntil (
        [&]
        {
            rig.instrument.deliverReplies();
            return when == CloseWhen::Receiving ? store.objectName (4096).startsWith ("Kept Grand")
                                                : ! engine.objectSet.fifo.isActive();
        });
    if (when == CloseWhen::Receiving &&
        ! (engine.objectSet.fifo.isActive() && store.objectName (4096).startsWith ("Kept Grand")))
        endChild (5, "not receiving with the first program arrived");
    if (when == CloseWhen::AfterTheRangeEnded && (engine.objectSet.fifo.isActive() || panel.dialog == nullptr))
        endChild (5, "the range did not end with its dialog open");

    closeTheWindow();
    if (! libraryFileHolds (rig.home.dataFolder(), "Kept Grand"))
        endChild (3, "the program that arrived is not in the library file");
    endChild (0, "quit");
}
} // namespace

TEST (StandaloneClose, TheWindowsCloseButtonQuitsDuringAReceiveAndKeepsWhatArrived)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (closeTheStandaloneWindow (CloseWhen::Receiving), testing::ExitedWithCode (0), "quit");
}

TEST (StandaloneClose, TheWindowsCloseButtonQuitsAfterARangeEndedWithItsAccountOpen)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (closeTheStandaloneWindow (CloseWhen::AfterTheRangeEnded), testing::ExitedWithCode (0), "quit");
}

TEST (StandaloneClose, TheWindowsCloseButtonQuitsWhileTheAboutOverlayIsShown)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (closeTheStandaloneWindow (CloseWhen::AboutOverlayShown), testing::ExitedWithCode (0), "quit");
}
