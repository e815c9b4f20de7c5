#pragma once

#include "bridge/EditorBridge.h"
#include "editor/MIDI_Setup.h"
#include "engine/EngineTypes.h"
#include "pages/PrgSelClass.h"
#include "selectors/StpSelClass.h"
#include "widgets/FeelAndLook.h"
#include "widgets/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>

// The shell's own parts.
class AboutPanel;
class AppBar;
class AppFoot;
class KeyBrd;
class MIDI_Setup;
class MIDI_Sync;
class RecTrn;
class WoodSide;

// The pages and dialogs, each owned by the page family that builds it.
class ChMixerComp;     // mixer family
class kontrols;        // mixer family (CONTROLS page)
class PrgSelClass;     // program family
class StpSelClass;     // setup family
class SelectorPage;    // setup family: the six object selector pages
class FxcSelClass;     // setup family: the FX-chain selector
class VinfoPclass;     // tools family: the virtual parameter table popup
class WriteSnd;        // tools family: the write dialog
class Lib_Manager_Win; // library family

/** A child the main component owns, held through its juce::Component base so that this
    header needs only a forward declaration of the child's class. create() and the typed
    pointer are used by the family file that knows the class. */
template <typename Type> class OwnedChild
{
public:
    template <typename... Args> Type& create (Args&&... args)
    {
        auto made = std::make_unique<Type> (std::forward<Args> (args)...);
        typed = made.get();
        component.reset (made.release());
        return *typed;
    }

    /** Deletes the child; the typed pointer goes null first. */
    void reset()
    {
        typed = nullptr;
        component.reset();
    }

    /** Gives the child up (for a later deletion): this holder is empty afterwards. */
    std::unique_ptr<juce::Component> release() noexcept
    {
        typed = nullptr;
        return std::move (component);
    }

    Type* get() const noexcept { return typed; }
    Type* operator->() const noexcept { return typed; }
    Type& operator*() const noexcept { return *typed; }
    explicit operator bool() const noexcept { return typed != nullptr; }
    juce::Component* asComponent() const noexcept { return component.get(); }

private:
    std::unique_ptr<juce::Component> component;
    Type* typed = nullptr;
};

/** The numbers with which the shell records which page is open (and which one was open
    before), so that closing a selector returns to the page that opened it. */
namespace PageTag
{
enum Code : int
{
    None = 0,
    Controls = 111,
    Mixer = 113,
    Algorithms = 116,
    FxChainSelector = 117,
    Keymaps = 118,
    Intonation = 119,
    ShiftPatterns = 120,
    VelocityPatterns = 121,
    ProgramPage = 122,
    SetupPage = 123,
    Songs = 124
};
} // namespace PageTag

/** Commands of showPage, and the page codes it opens with the others. */
namespace PageCommand
{
enum Code : int
{
    AboutOverlay = 102,
    MidiSetup = 104,
    Keyboard = 105,
    CloseAll = 110,
    ControlsPage = 111,
    MixerPage = 113
};
} // namespace PageCommand

namespace PageCode
{
enum Code : int
{
    ProgramPage = 11,
    SetupPage = 114
};
} // namespace PageCode

/** The editor's main component: the wooden sides, the top bar with the section tabs, the
    footer with the connection status, the on-screen keyboard, the pages and the dialogs.

    The engine reaches it only through the editor bridge, whose news arrive on the message
    thread as typed values (engineNewsArrived). The pages plug in through their family files
    (MainCompMixer.cpp, MainCompProgram.cpp, MainCompSetup.cpp, MainCompTools.cpp,
    MainCompLibrary.cpp): each family builds, opens, closes and lays out its pages and has one
    hook for the engine's news and one for change messages. A family builds a page with
    `page.create (...)`, adds it with `addChildComponent (*page.asComponent())` and registers
    the main component as its listener; a page that must go from inside its own callback is
    handed to deleteLater (page.release()). Everything else runs on the message thread. */
class MainComp : public juce::Component,
                 public juce::ChangeBroadcaster,
                 public juce::ChangeListener,
                 public stsbutListener,
                 public EditorBridge::Listener,
                 public MIDI_SetupListener,
                 public PrgSelListener,
                 public StpSelListener,
                 private juce::FocusChangeListener,
                 private juce::Timer
{
public:
    /** Built by the editor's root over the processor's bridge. */
    explicit MainComp (EditorBridge& bridge);
    ~MainComp() override;

    /** The engine's news, on the message thread: the footer, the keyboard's wheels and each
        page family follow. */
    void engineNewsArrived (const EngineNews& news) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The letter keys play wherever the focus lies in the editor (a list row, a page): what
    // the focused component leaves reaches the footer's note player.
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    /** The footer's status text: "OFF-LINE" or the device name followed by ": ON-LINE". */
    juce::String getStatusText() const;
    /** Shows the connection status in the footer and, while it is open, the MIDI window. */
    void setStatusText (const juce::String& text);

    /** Takes the engine's news now instead of on the next turn of the message loop. */
    void drainEngineQueues();

    // -- the shell ---------------------------------------------------------------------
    /** The rectangle pages open in and are laid out in: (16, 64, w - 32, h - 84), so the
        footer stays visible. The program page and the selector pages sit 62 pixels lower. */
    juce::Rectangle<int> pageArea() const;
    /** Places every child for the current size. */
    void layoutPages();
    /** Where the header logo is drawn at the right of the top bar; empty when the editor is
        too narrow to show it clear of the tabs. */
    juce::Rectangle<int> logoArea() const;
    /** Switches pages, opens and closes the about overlay and the MIDI window, shows or
        hides the keyboard (commands and codes in PageCommand and PageCode). */
    void showPage (int command, bool show, int pageCode = 0, int channel = 0, int value = 0);
    /** PROGRAM (1) or MULT (2) tab. */
    void selectPlayMode (int mode);
    /** Re-reads the playing mode and the channel programs from the parameter table. */
    void refreshFromEngine();
    /** Clears and sets the keyboard panel's always-on-top flag when it is shown; open dialogs
        stay in front of it. */
    void bringKeyboardToFront();
    /** Lights the tab of the page on screen (PROGRAM, MULT, MIXER, CONTROLS; MIDI while its
        window is open, KEYS while the keyboard is on screen, not hidden behind a dialog) and
        unlights every other; the lamps on PROGRAM and MULT show the playing mode the engine
        holds, whatever page is open. */
    void updateLitTabs();
    /** The open dialog that lies over the whole keyboard panel (the parameter table popup, the
        write dialog, the receive panel, the MIDI window, an FX-chain selector over it), or the
        program page while its chooser has the panel step aside; nullptr when the panel is
        hidden or nothing covers it. */
    juce::Component* dialogOverKeyboard() const;
    /** True while the program page's chooser is open where it finds too little room above the
        shown keyboard panel: it covers the page, and the panel, which would lie over it, steps
        aside (hidden, KEYS dark) until the chooser closes or the editor leaves it room. */
    bool programChooserOverKeyboard() const;
    /** Shows the keyboard panel as the setting says, unless the program chooser has it step
        aside. */
    void showOrHideKeyboardPanel();
    /** True while the keyboard panel is shown and no dialog covers it. */
    bool keyboardOnScreen() const;
    /** Closes the page's dialogs that cover the shown keyboard panel (KEYS pressed while its
        panel was hidden behind them): the keys are on screen afterwards. */
    void uncoverKeyboard();
    /** Shows the channel the on-screen and computer keyboards play, and whether the computer
        keyboard plays now, in the footer and on the keyboard panel. */
    void updateKeyboardIndicators();
    /** The channel the keyboards play (EditorBridge::keyboardChannel) changed: the indicators
        and the CONTROLS page follow. */
    void keyboardChannelChanged();
    /** True while the letter keys reach the footer's note player: the keyboard focus lies in
        this editor and not in a text field. */
    bool computerKeysLive() const;
    /** Gives the keyboard focus to the footer's note player unless a text field of this
        editor has it. */
    void focusNotePlayer();
    /** The footer's advice while no MIDI port is chosen (empty once both are). */
    juce::String connectHint() const;
    void updateConnectHint();
    /** Where the keyboard panel goes: above the footer, never above the top bar's bottom. */
    juce::Rectangle<int> keyboardArea() const;
    void placeKeyboard();
    /** Deletes a component on a later turn of the message loop: for a dialog that asked to be
        closed from inside its own callback (a button press, its change message). Hide it and
        take it off the listener lists before handing it over. */
    static void deleteLater (std::unique_ptr<juce::Component> component);
    /** Records that a page was opened: its tag becomes the open one, the old one the previous. */
    void notePageOpened (int pageTag);

    /** The about overlay over the whole editor, closing itself after intervalMs (0: on a click). */
    void openAboutOverlay (int intervalMs);
    void closeAboutOverlay();

    // -- the shell's dialogs (MainCompDialogs.cpp) ------------------------------------------
    void showMidiSetup (bool show);
    void applyMidiSetup (int code, int value);
    /** direction: 2012 receive, 2013 transmit. */
    void showTransferPanel (bool show, int direction);
    void layoutShellDialogs();
    void layoutMidiSetup();
    void layoutTransferPanel();
    /** Where the MIDI window and the receive panel go: the editor's width between the top bar
        and the footer. */
    juce::Rectangle<int> dialogArea() const;
    /** Brings the open dialogs in front of the keyboard panel again, each in its place. */
    void raiseDialogs();
    /** True for a component in the editor's window but outside the editor: in the stand-alone
        application the title bar of the window around it. A dialog that holds the editor (the
        receive dialog, the about overlay) lets presses through to it, so the window's close
        button quits whatever the dialog is doing. */
    bool outsideTheEditor (const juce::Component* target) const;
    void statusLineChanged (const juce::String& text);
    /** A port row chosen in the MIDI window: "NONE" closes the port, another row opens the
        device it was listed with. */
    void choosePort (bool isInput, int row);
    /** The open MIDI window shows the ports as they are now (a device came or went). */
    void refreshMidiSetupPorts();
    /** The latency panel's edit: into the engine and the settings file. */
    void applyLatency (const MIDI_Sync& panel);
    /** The transfer panel's change message (its CLOSE); true when it was the source. */
    bool shellDialogChangeMessage (juce::ChangeBroadcaster* source);

    // Listener operations.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void stsbutClicked (StsBut*, int) override {}
    void midiSetupChanged (int code, int value) override;
    void prgSelEvent (uint64_t word) override;
    void stpSelEvent (uint64_t word) override;

    // -- mixer family (MainCompMixer.cpp) -----------------------------------------------
    void showMixerPage (bool show);
    void showControlsPage (bool show);
    /** Shows a channel (0-15) on the CONTROLS page, its button lit. */
    void showControlsChannel (int channel);
    /** The mixer routing of a parameter row: the program display (ordinal 11) or the control
        text of the strip of the row's channel. */
    void routeMixerRow (int row, int value);
    /** A keyboard wheel moved (slot 11 pitch, 12 modulation, value 0-127): the CONTROLS page
        follows when it shows the current channel. */
    void controlsWheelMoved (int slot, int value);
    void mixerEngineUpdate (const EngineNews& news);
    bool mixerChangeMessage (juce::ChangeBroadcaster* source);
    void layoutMixerPages (juce::Rectangle<int> area);
    void closeMixerPages();
    void refreshMixerPages();

    // -- the object stores (MainComp.cpp) -------------------------------------------------
    /** A store's change message (programs, setups or FX chains changed under the editor: a
        receive, a write that came back, a loaded bank): every view that names an object of it
        reads the names again, the lists list what the store holds now. */
    bool storeChangeMessage (juce::ChangeBroadcaster* source);
    void followStore (int objectType);

    // -- program family (MainCompProgram.cpp) -------------------------------------------
    void showProgramPage (bool show, int channel, int program);
    void programEngineUpdate (const EngineNews& news);
    bool programChangeMessage (juce::ChangeBroadcaster* source);
    void layoutProgramPages (juce::Rectangle<int> area);
    /** The program page's height above the keyboard panel, for its chooser (0: the whole page,
        with the keyboard hidden or too little room above it). */
    int programPageRoomAboveKeyboard (juce::Rectangle<int> area) const;
    void closeProgramPages();
    void handleProgramWord (uint64_t word);

    // -- setup family (MainCompSetup.cpp) -----------------------------------------------
    void showSetupSelector (bool show, int channel);
    void selectSetup (int setup, bool committed);
    void showSongSelector (bool show, int channel, int selectId);
    void showAlgSelector (bool show, int channel, int selectId);
    void showIntonationSelector (bool show, int channel, int selectId);
    void showShiftPatternSelector (bool show, int channel, int selectId);
    void showKeymapSelector (bool show, int channel, int selectId);
    void showVelocityPatternSelector (bool show, int channel, int selectId);
    /** Opens the FX-chain selector over the page area for a channel's slot (0 Insert, 3 AUX 1,
        6 AUX 2) with the slot's current chain; closing it (show false) deletes it and returns
        to the page that opened it. In MainCompFxChain.cpp. */
    void showFxChainSelector (bool show, int slot, int channel, int chain);
    /** Shows again the page recorded under pageTag (closing a selector returns there). */
    void reopenPage (int pageTag);
    void setupEngineUpdate (const EngineNews& news);
    void followPlayedSetup (int setup);
    bool setupChangeMessage (juce::ChangeBroadcaster* source);
    void layoutSetupPages (juce::Rectangle<int> area);
    void closeSetupPages();
    void handleSetupWord (uint64_t word);

    // -- FX-chain selector (MainCompFxChain.cpp) ---------------------------------------------
    /** The selector's words: chosen chains to the channel's mixer row, CLOSE. */
    bool fxChainChangeMessage (juce::ChangeBroadcaster* source);
    void layoutFxChainSelector (juce::Rectangle<int> area);
    /** The page area, or its part above the keyboard panel while that is shown and leaves at
        least leastRoomAboveKeyboard pixels. */
    juce::Rectangle<int> fxChainSelectorArea() const;
    static constexpr int leastRoomAboveKeyboard = 200;
    /** Takes the selector off the screen and deletes it later, returning nowhere (another
        page is about to open). */
    void closeFxChainSelector();

    // -- tools family (MainCompTools.cpp) -----------------------------------------------
    void showVptPopup (bool show, int channel);
    void showWriteDialog (bool show, int kind, int channel, int objectNumber, int mode);
    /** A dialog over the program page went: the page's line naming a control under the
        pointer is cleared and the page drawn again whole. */
    void dropProgramPageCaption();
    void toolsEngineUpdate (const EngineNews& news);
    bool toolsChangeMessage (juce::ChangeBroadcaster* source);
    void layoutToolsPages (juce::Rectangle<int> area);
    /** The program page of a channel reads its program's values again (after the parameter
        table edited them, after a write): the knobs show what the program holds now. */
    void refreshProgramPageOf (int channel);
    /** SEND put program into channel's edit slot and the engine took it as the channel's
        program: the program page, the mixer strips, the CONTROLS page and the parameter table
        show it. */
    void showSentProgram (int channel, int program);

    // -- library family (MainCompLibrary.cpp) -------------------------------------------
    /** The top bar's library button: builds the library manager window or brings it forward. */
    void showLibraryWindow();
    bool libraryChangeMessage (juce::ChangeBroadcaster* source);

    // -- state -------------------------------------------------------------------------
    EditorBridge& bridge;

    int armedRow = 0;
    int lastPlayMode = 0;
    // The mode tab pressed last and when (the loop's millisecond counter): a double click is one
    // choice.
    int lastModeTab = -1;
    double lastModeTabMs = 0.0;
    bool overlayVisible = false;
    bool constructed = false;
    int openPageTag = PageTag::None;
    int previousPageTag = PageTag::None;

    // The shell's parts.
    OwnedChild<WoodSide> leftSide, rightSide;
    OwnedChild<KeyBrd> keyboard;
    OwnedChild<AppBar> appBar;
    OwnedChild<AppFoot> appFoot;
    OwnedChild<AboutPanel> aboutPanel;
    OwnedChild<MIDI_Setup> midiSetup;
    bool midiSetupOpen = false;
    OwnedChild<RecTrn> transferPanel;
    bool transferPanelOpen = false;
    /** The id range last typed for each object type in the receive dialog. */
    std::map<int, juce::Range<int>> receiveRanges;

    // Pages and dialogs: built on first use, parked when closed (selectors of the FX chain,
    // the write dialog and the library window are deleted when closed).
    OwnedChild<ChMixerComp> mixerPage;
    bool mixerOpen = false;
    OwnedChild<kontrols> controlsPage;
    bool controlsOpen = false;
    OwnedChild<PrgSelClass> programPage;
    bool programOpen = false;
    OwnedChild<StpSelClass> setupPage;
    bool setupOpen = false;
    /** Songs, algorithms, intonation tables, shift patterns, keymaps, velocity patterns. */
    std::array<OwnedChild<SelectorPage>, 6> selectorPages;
    OwnedChild<FxcSelClass> fxChainSelector;
    OwnedChild<VinfoPclass> vptPopup;
    bool vptPopupOpen = false;
    OwnedChild<WriteSnd> writeDialog;
    OwnedChild<Lib_Manager_Win> libraryWindow;

    juce::Image headerImage;
    SharedSkin skin;

    /** The 25 ms check after the playing-mode row changed: back to the MIXER page when the
        mode differs from the one last chosen with a tab. */
    void timerCallback() override;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void placeSidePanels();
    void handleTopBar (int id);
    void switchPage (int command, bool show, int pageCode, int channel, int value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComp)
};
