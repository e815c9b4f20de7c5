#include "editor/MainComp.h"

#include "engine/ToviraAudioProcessor.h"

namespace
{
constexpr int topBarHeight = 64;
constexpr int footerGap = 20; // below the page area: the footer's 20 pixels
constexpr int sideWidth = 16; // a wooden side panel
constexpr int keyboardHeight = 172;
} // namespace

MainComp::MainComp (ToviraAudioProcessor& p) : processor (p), engine (p.engine)
{
    engine.transferActive = false;

    setSize (1028, 730);
    engine.sendIdentityRequest();
    constructed = true;

    engine.overlayShown = true;

    refreshFromEngine();
    showPage (PageCommand::MixerPage, true);
}

MainComp::~MainComp()
{
    // Off the listener list first: an engine thread could otherwise post an update after
    // the pending one was cancelled.
    engine.removeStateListener (this);
    cancelPendingUpdate();
    stopTimer();

    // Pages and dialogs before the shell's own parts: a page may still reach the keyboard or
    // the bar while it goes.
    libraryWindow.reset();
    writeDialog.reset();
    vptPopup.reset();
    fxChainSelector.reset();
    for (auto& page : selectorPages)
        page.reset();
    setupPage.reset();
    programPage.reset();
    controlsPage.reset();
    mixerPage.reset();
    transferPanel.reset();
    midiSetup.reset();
    aboutPanel.reset();
    keyboard.reset();
    appFoot.reset();
    appBar.reset();
    rightSide.reset();
    leftSide.reset();
}

juce::String MainComp::getStatusText() const
{
    return statusText;
}

// -- engine events ---------------------------------------------------------------------

void MainComp::drainEngineQueues()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // Copies out under the engine lock; the engine's own queue storage stays in place so the
    // MIDI input thread keeps appending without allocating.
    engine.takeEditorQueues (drainedEvents, drainedParameterWords);

    for (auto word : drainedEvents)
    {
        switch (EngineEvent::code (word))
        {
        case EngineEventCode::InstrumentOnline:
            statusText = engine.deviceNameForDisplay() + ": ON-LINE";
            break;
        case EngineEventCode::InstrumentOffline:
            statusText = "OFF-LINE";
            break;
        case EngineEventCode::ArrangementSent:
            refreshFromEngine();
            break;
        default:
            break;
        }
    }

    mixerEngineUpdate (drainedEvents, drainedParameterWords);
    programEngineUpdate (drainedEvents, drainedParameterWords);
    setupEngineUpdate (drainedEvents, drainedParameterWords);
    toolsEngineUpdate (drainedEvents, drainedParameterWords);

    for (auto word : drainedParameterWords)
    {
        if (UiEventWord::kind (word) != UiEventKind::ValueChanged)
            continue;

        // The playing mode changed (host automation, an arrangement, the instrument): check
        // it once the burst is over.
        if (UiEventWord::index (word) == AutomationParamTable::RowPlayingMode)
        {
            armedRow = AutomationParamTable::RowPlayingMode;
            startTimer (25);
        }
    }
    repaint();
}

void MainComp::timerCallback()
{
    stopTimer();
    if (armedRow != AutomationParamTable::RowPlayingMode)
        return;
    armedRow = 0;
    if (engine.currentValue (AutomationParamTable::RowPlayingMode) != lastPlayMode)
        showPage (PageCommand::MixerPage, true);
}

void MainComp::refreshFromEngine()
{
    refreshMixerPages();
}

// -- page switching ----------------------------------------------------------------------

juce::Rectangle<int> MainComp::pageArea() const
{
    return { sideWidth, topBarHeight, getWidth() - 2 * sideWidth, getHeight() - topBarHeight - footerGap };
}

void MainComp::deleteLater (std::unique_ptr<juce::Component> component)
{
    if (component == nullptr)
        return;
    component->setVisible (false);
    if (auto* parent = component->getParentComponent())
        parent->removeChildComponent (component.get());
    juce::MessageManager::callAsync ([doomed = std::shared_ptr<juce::Component> (std::move (component))] {});
}

void MainComp::notePageOpened (int pageTag)
{
    if (pageTag == openPageTag)
        return;
    previousPageTag = openPageTag;
    openPageTag = pageTag;
}

void MainComp::bringKeyboardToFront()
{
    if (auto* panel = keyboard.asComponent(); panel != nullptr && engine.keyboardVisible)
    {
        panel->setAlwaysOnTop (false);
        panel->setAlwaysOnTop (true);
    }
}

void MainComp::showPage (int command, bool show, int pageCode, int channel, int value)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    juce::ignoreUnused (value);

    if (command == PageCommand::Keyboard)
    {
        engine.keyboardVisible = show;
        layoutPages();
        if (auto* panel = keyboard.asComponent())
            panel->setVisible (show);
        bringKeyboardToFront();
        return;
    }
    if (command == PageCommand::MidiSetup)
    {
        showMidiSetup (show);
        return;
    }
    if (command == PageCommand::AboutOverlay)
    {
        overlayVisible = show;
        return;
    }

    closeMixerPages();
    closeProgramPages();
    closeSetupPages();

    switch (command)
    {
    case PageCommand::CloseAll:
        return;
    case PageCommand::ControlsPage:
        showControlsPage (show);
        return;
    case PageCommand::MixerPage:
        showMixerPage (show);
        return;
    default:
        break;
    }

    if (pageCode == PageCode::ProgramPage)
        showProgramPage (show, channel, value);
    else if (pageCode == PageCode::SetupPage)
        showSetupSelector (show, channel);
}

void MainComp::selectPlayMode (int mode)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // Stored before the engine echoes the playing-mode row, so the echo is no surprise.
    lastPlayMode = mode;
    if (mode == 2)
    {
        processor.setPlayingMode (2);
        showPage (123, true, PageCode::SetupPage, 0);
    }
    else if (mode == 1)
    {
        processor.setPlayingMode (1);
        const int channel = juce::jlimit (0, 15, engine.midiChannel - 1);
        const int program = juce::jmax (1, engine.currentValue (AutomationParamTable::programRow (channel)));
        showPage (122, true, PageCode::ProgramPage, channel, program);
    }
    bringKeyboardToFront();
}

// -- listeners ---------------------------------------------------------------------------

void MainComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (mixerChangeMessage (source))
        return;
    if (programChangeMessage (source))
        return;
    if (setupChangeMessage (source))
        return;
    if (toolsChangeMessage (source))
        return;
    libraryChangeMessage (source);
}

void MainComp::handleTopBar (int id)
{
    juce::ignoreUnused (id);
}

void MainComp::midiSetupChanged (int code, int value)
{
    if (midiSetupOpen)
        applyMidiSetup (code, value);
}

void MainComp::applyMidiSetup (int code, int value)
{
    juce::ignoreUnused (code, value);
}

void MainComp::showMidiSetup (bool show)
{
    midiSetupOpen = show;
}

void MainComp::showTransferPanel (bool show, int buttonId)
{
    juce::ignoreUnused (buttonId);
    transferPanelOpen = show;
}

void MainComp::prgSelEvent (uint64_t word)
{
    handleProgramWord (word);
}

void MainComp::stpSelEvent (uint64_t word)
{
    handleSetupWord (word);
}

// -- layout and painting -----------------------------------------------------------------

void MainComp::layoutPages()
{
    const auto area = pageArea();
    layoutMixerPages (area);
    layoutProgramPages (area);
    layoutSetupPages (area);
    layoutToolsPages (area);
}

void MainComp::placeSidePanels() {}

void MainComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191919));
    auto footer = juce::Rectangle<int> (sideWidth, getHeight() - 24, getWidth() - 2 * sideWidth, 20);
    g.setColour (juce::Colours::lightgrey);
    g.setFont (juce::Font ("Arial", 13.0f, juce::Font::plain));
    g.drawText (statusText, footer.reduced (8, 0), juce::Justification::centredLeft, true);
}

void MainComp::resized()
{
    if (! constructed)
        return;
    layoutPages();
    engine.settings.set (SettingsField::EditorWidth, juce::String (getWidth()));
    engine.settings.set (SettingsField::EditorHeight, juce::String (getHeight()));
    if (! overlayVisible)
        placeSidePanels();
}
