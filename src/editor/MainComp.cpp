#include "editor/MainComp.h"

#include "editor/AboutPanel.h"
#include "editor/AppBar.h"
#include "editor/AppFoot.h"
#include "editor/KeyBrd.h"
#include "editor/RecTrn.h"
#include "objects/ObjectType.h"
#include "pages/PrgSelClass.h"
#include "pages/VinfoPclass.h"
#include "parameters/AutomationParamTable.h"
#include "selectors/FxcSelClass.h"
#include "selectors/ProgPanel.h"
#include "selectors/SetupPageRules.h"
#include "selectors/StpSelClass.h"
#include "widgets/DialogFit.h"
#include "widgets/FeelAndLook.h"
#include "widgets/KeyPlayClass.h"
#include "widgets/SkinImages.h"
#include "widgets/StsGrid.h"
#include "widgets/WoodSide.h"

namespace
{
constexpr int topBarHeight = 64;
constexpr int footerHeight = 20; // below the page area: the footer's 20 pixels
constexpr int sideWidth = 16;    // a wooden side panel
constexpr int keyboardHeight = 172;
} // namespace

namespace
{
/** The stores whose objects the pages name. */
constexpr int storedTypes[] = { ObjectType::Program, ObjectType::Setup, ObjectType::FxChain };
} // namespace

MainComp::MainComp (EditorBridge& b) : bridge (b)
{
    // No receive is under way while the editor opens: the instrument's edits reach the rows.
    bridge.endReceive();
    // A click on anything that takes no keys itself (a page, the keyboard panel) brings the
    // focus here, and from here to the footer's note player.
    setWantsKeyboardFocus (true);

    leftSide.create (0);
    addAndMakeVisible (*leftSide);
    rightSide.create (1);
    addAndMakeVisible (*rightSide);

    // The keyboard panel comes back as the last editor left it: shown or hidden, and its
    // octave strip on the octave the keys play.
    keyboard.create (bridge);
    addChildComponent (*keyboard);
    keyboard->setAlwaysOnTop (true);
    keyboard->addChangeListener (this);
    keyboard->octaveStrip.addChangeListener (this);
    keyboard->modWheel.addChangeListener (this);
    keyboard->pitchWheel.addChangeListener (this);
    keyboard->setPanelBounds (558, 996, KeyBrd::panelHeight);

    appBar.create (bridge);
    addAndMakeVisible (*appBar);
    appBar->setBounds (16, 0, 1028, topBarHeight);
    appBar->addChangeListener (this);

    appFoot.create (bridge);
    addAndMakeVisible (*appFoot);
    appFoot->addChangeListener (this);

    headerImage = skinImage ("header_logo.png");

    // The stores change under the pages (a receive, a write, a loaded bank): every view that
    // names their objects follows.
    for (const int type : storedTypes)
        if (auto* changes = bridge.storeChanges (type))
            changes->addChangeListener (this);

    setSize (1028, 730);
    bridge.sendIdentityRequest();
    constructed = true;

    // The greeting of the plug-in's first editor. It counts as shown once it is on screen:
    // an editor a host builds only to ask for a view, and deletes unseen, leaves it to the
    // next one.
    auto& settings = bridge.editorSettings();
    if (! settings.overlayShown)
        openAboutOverlay (2000);

    refreshFromEngine();
    showPage (PageCommand::MixerPage, true);
    if (settings.keyboardVisible)
        showPage (PageCommand::Keyboard, true);
    updateConnectHint();
    updateKeyboardIndicators();
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

MainComp::~MainComp()
{
    // Off the bridge first: no delivery reaches a component that is going.
    bridge.setListener (nullptr);
    for (const int type : storedTypes)
        if (auto* changes = bridge.storeChanges (type))
            changes->removeChangeListener (this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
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
    return appFoot ? appFoot->statusText : juce::String();
}

void MainComp::setStatusText (const juce::String& text)
{
    if (appFoot)
        appFoot->setStatusText (text);
    statusLineChanged (text);
    updateConnectHint();
}

juce::String MainComp::connectHint() const
{
    // Only while the instrument is not reached: a port chosen by hand that works needs no
    // advice, whatever the other one is.
    if (getStatusText().endsWith ("ON-LINE"))
        return {};
    const auto ports = bridge.midiPorts (false);
    if (! ports.available)
        return {};
    using State = EditorBridge::MidiPortsView::PortState;
    const bool inputGone = ports.inputState == State::Gone, outputGone = ports.outputState == State::Gone;

    // The ports were chosen and their device went (unplugged, switched off): nothing to pick,
    // the engine opens them again when the system lists them.
    if (inputGone && outputGone)
    {
        if (ports.chosenInput == ports.chosenOutput)
            return "The instrument's port " + ports.chosenInput +
                   " is gone: it comes back by itself when the port returns";
        return "The instrument's ports " + ports.chosenInput + " and " + ports.chosenOutput +
               " are gone: they come back by themselves when the ports return";
    }
    if (inputGone || outputGone)
        return juce::String (inputGone ? "The MIDI In port " : "The MIDI Out port ") +
               (inputGone ? ports.chosenInput : ports.chosenOutput) +
               " is gone: it comes back by itself when the port returns";

    if (ports.noDevice())
        return "No MIDI device found: connect the instrument, then click MIDI and pick its ports";
    if (ports.inputState == State::NotOpened || ports.outputState == State::NotOpened)
    {
        const bool input = ports.inputState == State::NotOpened;
        return juce::String (input ? "The MIDI In port " : "The MIDI Out port ") +
               (input ? ports.chosenInput : ports.chosenOutput) + " could not be opened: click MIDI and pick it again";
    }

    const bool noInput = ports.selectedInput < 0;
    const bool noOutput = ports.selectedOutput < 0;
    if (noInput && ports.inputNames.isEmpty())
        return "No MIDI In device found: connect the instrument, then click MIDI and pick its ports";
    if (noOutput && ports.outputNames.isEmpty())
        return "No MIDI Out device found: connect the instrument, then click MIDI and pick its ports";
    if (noInput && noOutput)
        return "No MIDI port chosen: click MIDI and pick the In and Out ports";
    if (noInput)
        return "No MIDI In port chosen: click MIDI and pick one";
    if (noOutput)
        return "No MIDI Out port chosen: click MIDI and pick one";
    return {};
}

void MainComp::updateConnectHint()
{
    if (appFoot)
        appFoot->setHintText (connectHint());
}

// -- engine events ---------------------------------------------------------------------

void MainComp::drainEngineQueues()
{
    bridge.deliverNews();
}

void MainComp::engineNewsArrived (const EngineNews& news)
{
    using Kind = EngineNotice::Kind;
    for (const auto& notice : news.notices)
    {
        switch (notice.kind)
        {
        case Kind::InstrumentOnline:
            setStatusText (bridge.connectedDeviceName() + ": ON-LINE");
            break;
        case Kind::InstrumentOffline:
            setStatusText ("OFF-LINE");
            // The instrument's ports may have gone or come back: an open MIDI window shows
            // them as they are.
            if (midiSetupOpen)
                refreshMidiSetupPorts();
            break;
        case Kind::DevicesChanged:
            // Another device came or went: the advice and an open MIDI window follow the lists.
            updateConnectHint();
            if (midiSetupOpen)
                refreshMidiSetupPorts();
            break;
        case Kind::ArrangementSent:
            refreshFromEngine();
            break;
        case Kind::Controller:
            // The modulation wheel of the channel the keyboard plays follows the instrument.
            if (notice.number == 1 && bridge.keyboardChannel() == Channel::fromIndex (notice.channel) && keyboard)
                keyboard->modWheel.setWheelValue (notice.value);
            break;
        case Kind::PitchBend:
            if (bridge.keyboardChannel() == Channel::fromIndex (notice.channel) && keyboard)
                keyboard->pitchWheel.setWheelValue (notice.value >> 7);
            break;
        case Kind::NoteOn:
        case Kind::NoteOff:
        case Kind::Other:
            break; // the pages' own hooks below
        }
    }

    mixerEngineUpdate (news);
    programEngineUpdate (news);
    setupEngineUpdate (news);
    toolsEngineUpdate (news);

    // The playing mode changed (host automation, an arrangement, the instrument): check it
    // once the burst is over.
    for (const auto& change : news.rows)
    {
        if (change.row == AutomationParamTable::RowPlayingMode)
        {
            armedRow = AutomationParamTable::RowPlayingMode;
            startTimer (25);
            // The mode lamps follow at once, whatever page stays open.
            updateLitTabs();
        }
    }
}

void MainComp::timerCallback()
{
    stopTimer();
    if (armedRow != AutomationParamTable::RowPlayingMode)
        return;
    armedRow = 0;
    if (bridge.rowValue (AutomationParamTable::RowPlayingMode) != lastPlayMode)
        showPage (PageCommand::MixerPage, true);
}

void MainComp::refreshFromEngine()
{
    updateLitTabs();
    refreshMixerPages();
}

void MainComp::updateLitTabs()
{
    if (! appBar)
        return;

    // One page tab lit, the one whose page is on screen. The program page keeps the mixer's
    // channel header above it, so it is checked before the mixer; an FX-chain selector lies
    // over the page that opened it, which stays lit. The MIDI window and the receive panel
    // cover the page: none is lit under them.
    int pageRole = -1;
    if (programOpen)
        pageRole = AppBar::programRole;
    else if (setupOpen)
        pageRole = AppBar::multRole;
    else if (controlsOpen)
        pageRole = AppBar::controlsRole;
    else if (mixerOpen)
        pageRole = AppBar::mixerRole;

    for (const int role : { AppBar::programRole, AppBar::multRole, AppBar::mixerRole, AppBar::controlsRole })
        if (auto* tab = appBar->tab (role))
            tab->setLit (role == pageRole && ! midiSetupOpen && ! transferPanelOpen);

    // The two tabs that open something over the page: lit while it is on screen. A dialog
    // raised over the keyboard panel hides it, and its tab goes dark with it.
    if (auto* tab = appBar->tab (AppBar::midiRole))
        tab->setLit (midiSetupOpen);
    if (auto* tab = appBar->tab (AppBar::keysRole))
        tab->setLit (keyboardOnScreen());

    // The lit tab names the page; the instrument's playing mode is another matter (the mixer
    // and CONTROLS pages are open in either mode): the lamps on PROGRAM and MULT show the mode
    // the engine sent last, so it stays in view on every page.
    const bool programMode = bridge.programMode();
    if (auto* tab = appBar->tab (AppBar::programRole))
        tab->setLamp (programMode ? StsBut::Lamp::on : StsBut::Lamp::off);
    if (auto* tab = appBar->tab (AppBar::multRole))
        tab->setLamp (programMode ? StsBut::Lamp::off : StsBut::Lamp::on);
}

juce::Component* MainComp::dialogOverKeyboard() const
{
    // The chooser is part of the program page, under the panel in the stacking order: rather
    // than come in front of it the panel makes way.
    if (programChooserOverKeyboard())
        return programPage.asComponent();
    auto* panel = keyboard.asComponent();
    if (panel == nullptr || ! panel->isVisible() || ! bridge.editorSettings().keyboardVisible)
        return nullptr;
    const auto keys = panel->getBoundsInParent();
    juce::Component* dialogs[] = { fxChainSelector.asComponent(), vptPopupOpen ? vptPopup.asComponent() : nullptr,
                                   writeDialog.asComponent(), transferPanelOpen ? transferPanel.asComponent() : nullptr,
                                   midiSetupOpen ? midiSetup.asComponent() : nullptr };
    for (auto* dialog : dialogs)
    {
        if (dialog == nullptr || ! dialog->isVisible() || ! dialog->isAlwaysOnTop())
            continue;
        // In front of the panel and over all of it (a selector that fits above it is not).
        const bool inFront = getIndexOfChildComponent (dialog) > getIndexOfChildComponent (panel);
        if (inFront && DialogFit::coveredArea (*dialog).contains (keys))
            return dialog;
    }
    return nullptr;
}

bool MainComp::programChooserOverKeyboard() const
{
    return keyboard && bridge.editorSettings().keyboardVisible && programOpen && programPage && programPage->shown &&
           programPage->chooserOpen && programPage->roomAboveKeyboard == 0;
}

void MainComp::showOrHideKeyboardPanel()
{
    if (keyboard)
        keyboard->setVisible (bridge.editorSettings().keyboardVisible && ! programChooserOverKeyboard());
}

bool MainComp::keyboardOnScreen() const
{
    return bridge.editorSettings().keyboardVisible && dialogOverKeyboard() == nullptr;
}

void MainComp::uncoverKeyboard()
{
    // The page's own dialogs: the parameter table popup and the write dialog it opens, an
    // FX-chain selector laid over the keys. The shell's dialogs close on any tab themselves.
    for (int attempts = 0; attempts < 3; ++attempts)
    {
        auto* dialog = dialogOverKeyboard();
        if (dialog == nullptr)
            return;
        if (dialog == vptPopup.asComponent())
            showVptPopup (false, 0);
        else if (dialog == writeDialog.asComponent())
            showWriteDialog (false, 0, 0, 0, 0);
        else if (dialog == fxChainSelector.asComponent())
            showFxChainSelector (false, 0, 0, 0);
        else if (dialog == programPage.asComponent() && programPage->chooserOpen)
            programPage->toggleChooser();
        else
            return;
    }
}

// -- page switching ----------------------------------------------------------------------

juce::Rectangle<int> MainComp::pageArea() const
{
    return { sideWidth, topBarHeight, getWidth() - 2 * sideWidth, getHeight() - topBarHeight - footerHeight };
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
    if (auto* panel = keyboard.asComponent(); panel != nullptr && bridge.editorSettings().keyboardVisible)
    {
        panel->setAlwaysOnTop (false);
        panel->setAlwaysOnTop (true);
    }
    // A dialog that is open stays in front of it: the keys must not be played past it.
    raiseDialogs();
}

juce::Rectangle<int> MainComp::keyboardArea() const
{
    // Right above the footer, so its status stays readable; in an editor too low for the whole
    // panel it starts under the top bar and shows its upper part (the keys play from there).
    const int h = getHeight();
    const int bottom = h - footerHeight - 4;
    const int y = juce::jmax (topBarHeight, bottom - keyboardHeight);
    return { sideWidth, y, getWidth() - 2 * sideWidth, juce::jmax (0, bottom - y) };
}

void MainComp::placeKeyboard()
{
    if (! keyboard)
        return;
    const auto area = keyboardArea();
    keyboard->setPanelBounds (area.getY(), area.getWidth(), area.getHeight());
}

void MainComp::showPage (int command, bool show, int pageCode, int channel, int value)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    switchPage (command, show, pageCode, channel, value);
    // The page that opened or closed may have had its chooser over the keyboard's place.
    showOrHideKeyboardPanel();
    updateLitTabs();
}

void MainComp::switchPage (int command, bool show, int pageCode, int channel, int value)
{
    if (command == PageCommand::Keyboard)
    {
        bridge.setKeyboardVisible (show);
        if (show)
        {
            layoutPages();
            bringKeyboardToFront();
        }
        else
        {
            placeKeyboard();
            layoutPages();
        }
        showOrHideKeyboardPanel();
        return;
    }
    if (command == PageCommand::MidiSetup)
    {
        showMidiSetup (show);
        return;
    }
    if (command == PageCommand::AboutOverlay)
    {
        if (show)
            openAboutOverlay (value);
        else
            closeAboutOverlay();
        return;
    }

    closeMixerPages();
    closeProgramPages();
    closeSetupPages();
    closeFxChainSelector();
    // The parameter table popup belongs to the program page it was opened from.
    showVptPopup (false, 0);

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

void MainComp::openAboutOverlay (int intervalMs)
{
    if (aboutPanel)
        return;
    overlayVisible = true;
    aboutPanel.create (bridge, intervalMs);
    addAndMakeVisible (*aboutPanel);
    aboutPanel->setBounds (getLocalBounds());
    aboutPanel->setAlwaysOnTop (true);
    aboutPanel->addChangeListener (this);
    aboutPanel->onFirstShown = [this] { bridge.editorSettings().overlayShown = true; };
    aboutPanel->reachableWhileModal = [this] (const juce::Component* target) { return outsideTheEditor (target); };
    aboutPanel->checkShowing();
    // It takes the keyboard focus only when it is on screen (a host may build the editor
    // before showing it).
    aboutPanel->enterModalState (aboutPanel->isShowing(), nullptr, false);
}

void MainComp::closeAboutOverlay()
{
    overlayVisible = false;
    if (! aboutPanel)
        return;
    aboutPanel->stopTimer();
    aboutPanel->removeChangeListener (this);
    aboutPanel->exitModalState (0);
    // The overlay's own change message brought us here: it goes on a later turn.
    deleteLater (aboutPanel.release());
    placeSidePanels();
    // The overlay held the keyboard focus: the letter keys play again.
    focusNotePlayer();
}

void MainComp::selectPlayMode (int mode)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // Stored before the engine echoes the playing-mode row, so the echo is no surprise.
    lastPlayMode = mode;
    if (mode == 2)
    {
        bridge.setPlayingMode (2);
        showPage (123, true, PageCode::SetupPage, 0);
    }
    else if (mode == 1)
    {
        bridge.setPlayingMode (1);
        const int channel = juce::jlimit (0, 15, bridge.keyboardChannel().index());
        const int program = juce::jmax (1, bridge.rowValue (AutomationParamTable::programRow (channel)));
        showPage (122, true, PageCode::ProgramPage, channel, program);
    }
    bringKeyboardToFront();
}

// -- listeners ---------------------------------------------------------------------------

void MainComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (keyboard && source == &keyboard->modWheel)
    {
        const int m = (int) keyboard->modWheel.value;
        bridge.sendModWheel (bridge.keyboardChannel(), m);
        controlsWheelMoved (12, m);
        return;
    }
    if (keyboard && source == &keyboard->pitchWheel)
    {
        const int p = (int) keyboard->pitchWheel.value;
        bridge.sendPitchBend (bridge.keyboardChannel(), p * 128);
        controlsWheelMoved (11, p);
        return;
    }
    if (keyboard && source == &keyboard->octaveStrip)
    {
        bridge.editorSettings().keyboardOctave = keyboard->octaveStrip.octave;
        return;
    }
    if (appBar && source == appBar.get())
    {
        handleTopBar (appBar->lastId);
        return;
    }
    if (aboutPanel && source == aboutPanel.get())
    {
        showPage (PageCommand::AboutOverlay, false);
        return;
    }
    if (shellDialogChangeMessage (source))
        return;
    if (storeChangeMessage (source))
        return;
    if (mixerChangeMessage (source))
        return;
    if (programChangeMessage (source))
        return;
    if (fxChainChangeMessage (source))
        return;
    if (setupChangeMessage (source))
        return;
    if (toolsChangeMessage (source))
        return;
    libraryChangeMessage (source);
}

bool MainComp::storeChangeMessage (juce::ChangeBroadcaster* source)
{
    for (const int type : storedTypes)
        if (source != nullptr && source == bridge.storeChanges (type))
        {
            followStore (type);
            return true;
        }
    return false;
}

void MainComp::followStore (int objectType)
{
    // The mixer names each channel's program and FX chains (the engine has taken a changed
    // program into the copies of the channels that play it), the CONTROLS page its channels.
    refreshMixerPages();

    if (programPage)
    {
        if (objectType == ObjectType::Program)
            programPage->chooser->list->followStore();
        // Its display, its Insert / Aux boxes and its controls.
        if (programOpen)
            refreshProgramPageOf (programPage->channel);
    }

    if (setupPage)
    {
        if (objectType == ObjectType::Setup)
        {
            setupPage->list->followStore();
            if (setupPage->shownSetup >= 1)
                setupPage->showSetup (SetupPageRules::readSetupView (bridge, setupPage->shownSetup));
        }
        // The zone rows name the programs they play.
        setupPage->repaint();
    }

    if (auto* selector = fxChainSelector.get(); selector != nullptr && objectType == ObjectType::FxChain)
    {
        if (selector->list != nullptr)
            selector->list->followStore();
        selector->setSlotHeader (selector->channel, selector->headerSlot, selector->currentChain);
    }

    // The table names the program's parameters from the structure read again.
    if (vptPopupOpen && vptPopup)
        vptPopup->refreshTable();
}

void MainComp::handleTopBar (int id)
{
    // Dragging the bar is no tab: whatever is open stays open.
    if (id == AppTabId::BarDragged)
        return;
    // Whether the keys were on screen before a dialog closes, for KEYS below.
    const bool keysWereOnScreen = keyboardOnScreen();

    // The receive panel gives way to any tab unless a transfer runs: then the panel says to
    // CANCEL it first rather than leave the instrument answering into nothing.
    if (transferPanelOpen && transferPanel)
    {
        if (transferPanel->transferRunning())
        {
            transferPanel->askToCancelFirst();
            return;
        }
        showTransferPanel (false, 0);
    }
    // The MIDI window closes on any tab.
    if (midiSetupOpen)
    {
        showMidiSetup (false);
        return;
    }

    switch (id)
    {
    case AppTabId::Program:
    case AppTabId::Mult:
    {
        // The second press of a double click on the tab is the same choice: the mode went out
        // with the first and its page shows.
        const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
        const double nowMs = juce::Time::getMillisecondCounterHiRes();
        const bool sameChoice = id == lastModeTab && mouse.getNumberOfMultipleClicks() >= 2 &&
                                nowMs - lastModeTabMs < juce::MouseEvent::getDoubleClickTimeout() + 100;
        lastModeTab = id;
        lastModeTabMs = nowMs;
        if (! sameChoice)
            selectPlayMode (id == AppTabId::Program ? 1 : 2);
        break;
    }
    case AppTabId::Midi:
        showMidiSetup (true);
        break;
    case AppTabId::Keys:
        // A dark KEYS shows the keys: a panel hidden behind a dialog comes back in front by
        // closing the dialog, a hidden panel is shown; a lit KEYS hides them.
        if (! keysWereOnScreen && bridge.editorSettings().keyboardVisible)
        {
            uncoverKeyboard();
            updateLitTabs();
        }
        else
            showPage (PageCommand::Keyboard, ! keysWereOnScreen);
        break;
    case AppTabId::Mixer:
        showPage (PageCommand::MixerPage, true);
        break;
    case AppTabId::Controls:
        showPage (PageCommand::ControlsPage, true);
        break;
    case AppTabId::About:
        showPage (PageCommand::AboutOverlay, ! overlayVisible);
        break;
    case AppTabId::Library:
        showLibraryWindow();
        break;
    default:
        break;
    }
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
    const int w = getWidth();
    const int h = getHeight();
    if (appBar)
        appBar->setBounds (sideWidth, 0, w, topBarHeight);

    const auto area = pageArea();
    layoutMixerPages (area);
    layoutProgramPages (area);
    layoutSetupPages (area);
    layoutFxChainSelector (area);
    layoutToolsPages (area);
    layoutShellDialogs();

    if (appFoot)
        appFoot->setBounds (sideWidth, h - 24, w - 2 * sideWidth, footerHeight);

    if (keyboard)
    {
        keyboard->layoutInside (1.0f);
        if (bridge.editorSettings().keyboardVisible)
        {
            placeKeyboard();
            bringKeyboardToFront();
        }
    }
    if (aboutPanel)
        aboutPanel->setBounds (getLocalBounds());
    // The program chooser laid out anew may have found room above the keyboard or lost it.
    showOrHideKeyboardPanel();
    // A dialog laid out anew may cover the keyboard panel or leave it.
    updateLitTabs();
}

void MainComp::placeSidePanels()
{
    const int h = getHeight();
    if (leftSide)
    {
        leftSide->setBounds (0, 0, sideWidth, h);
        leftSide->setAlwaysOnTop (false);
    }
    if (rightSide)
    {
        rightSide->setBounds (getWidth() - sideWidth, 0, sideWidth, h);
        rightSide->setAlwaysOnTop (true);
    }
}

juce::Rectangle<int> MainComp::logoArea() const
{
    const juce::Rectangle<int> area (getWidth() - 261, 23, 225, 24);
    // A narrow editor has no room for it beside the tabs: it is left out rather than drawn
    // behind them.
    constexpr int gap = 8;
    if (appBar)
        for (auto* tab : appBar->tabs)
            if (appBar->getX() + tab->getRight() + gap > area.getX())
                return {};
    return area;
}

void MainComp::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (juce::Colour (0xff191919));
    // The top bar is the brushed-metal panel of the pages, full shading; the painter keeps
    // the composed bar, so a repaint draws one stored picture.
    skin->drawBackground (g, w, topBarHeight, juce::Colour (0xff000000));
    g.setColour (juce::Colours::black);
    if (const auto logo = logoArea(); ! logo.isEmpty())
        g.drawImage (headerImage, logo.getX(), logo.getY(), logo.getWidth(), logo.getHeight(), 0, 0, 564, 62);
}

void MainComp::resized()
{
    if (! constructed)
        return;
    layoutPages();
    bridge.setSetting (SettingsField::EditorWidth, juce::String (getWidth()));
    bridge.setSetting (SettingsField::EditorHeight, juce::String (getHeight()));
    if (! overlayVisible)
        placeSidePanels();
}

void MainComp::layoutShellDialogs()
{
    layoutMidiSetup();
    layoutTransferPanel();
}

// -- the keyboards: channel, computer keys ---------------------------------------------------

void MainComp::keyboardChannelChanged()
{
    updateKeyboardIndicators();
    // The CONTROLS page shows the channel the keyboards play: its wheels are theirs.
    if (controlsOpen && controlsPage)
        showControlsChannel (bridge.keyboardChannel().index());
}

void MainComp::updateKeyboardIndicators()
{
    const int channel = juce::jlimit (1, 16, bridge.keyboardChannel().number());
    if (appFoot)
        appFoot->setKeysIndicator (channel, computerKeysLive());
    if (keyboard)
        keyboard->setChannelShown (channel);
}

bool MainComp::computerKeysLive() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr)
    {
        // Nothing has the focus: the keys reach the window in front, ours or another's.
        auto* peer = getPeer();
        return peer != nullptr && peer->isFocused();
    }
    if (! (focused == this || isParentOf (focused)))
        return false;
    // A text field takes the letters for itself.
    return dynamic_cast<juce::TextEditor*> (focused) == nullptr;
}

void MainComp::focusNotePlayer()
{
    if (! appFoot || appFoot->notePlayer == nullptr || ! appFoot->notePlayer->isShowing())
        return;
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        focused != nullptr && dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        return;
    appFoot->notePlayer->grabKeyboardFocus();
}

bool MainComp::keyPressed (const juce::KeyPress& key)
{
    // Here only what the focused component (a list, a page, this) did not use.
    // Escape leaves the receive panel, wherever the focus lies, as its CLOSE does.
    if (key == juce::KeyPress::escapeKey && transferPanelOpen && transferPanel)
        return transferPanel->keyPressed (key);
    if (! appFoot || appFoot->notePlayer == nullptr)
        return false;
    return appFoot->notePlayer->keyPressed (key);
}

bool MainComp::keyStateChanged (bool isKeyDown)
{
    if (! appFoot || appFoot->notePlayer == nullptr)
        return false;
    return appFoot->notePlayer->keyStateChanged (isKeyDown);
}

void MainComp::focusGained (FocusChangeType)
{
    // The note player holds the focus for the editor.
    focusNotePlayer();
}

void MainComp::focusLost (FocusChangeType cause)
{
    focusOfChildComponentChanged (cause);
}

void MainComp::focusOfChildComponentChanged (FocusChangeType)
{
    // The focus left the editor (another window, a host's panel) while a letter key was
    // down: its key-up goes elsewhere, so the note stops now.
    if (! hasKeyboardFocus (true) && appFoot && appFoot->notePlayer != nullptr)
        appFoot->notePlayer->releaseAllKeys();
}

void MainComp::globalFocusChanged (juce::Component*)
{
    updateKeyboardIndicators();
}
