#pragma once

#include "pages/WriteRules.h"
#include "widgets/FeelAndLook.h"
#include "widgets/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EditorBridge;
class LCD_Comp;
class ObjectStore;
class ProgBar;
class RenameCnt;
class StsGrid;

/** The write dialog: writes a program (kind 11) or a setup (kind 114) to the instrument.

    Mode 20 stores the instrument's edit object at a user position under a name: the user
    picks the position in the list (the first free one is proposed), may rename the object
    and, for a program, choose its category and sub-category (each choice is sent at once as
    a controller sequence on the channel). WRITE sends the name message; 200 ms later the
    dialog reads that position back from the instrument through the object transfer, so the
    library holds what the instrument now holds, and posts WriteObjectRequested (26) when
    the read-back has stored it. A read-back that fails keeps the dialog open and says why.

    Mode 21 (programs only) sends a stored program of the library to the channel's edit slot
    as edit-data messages; the list holds the programs that exist, the dialog stays open. The
    channel then plays that program: the bridge takes it as the channel's program and the
    dialog posts ValueApplied (14) with the channel and the program for the editor's pages.

    CANCEL posts SelectorClosed (13). The editor deletes the dialog on either word, later than
    the change message that carries it. Closing ends the dialog's own read-back and leaves
    the engine's transfer flag cleared unless another transfer runs. Message thread only. */
class WriteSnd : public juce::Component,
                 public juce::ChangeListener,
                 public stsbutListener,
                 public juce::ChangeBroadcaster,
                 public juce::Timer
{
public:
    /** bridge: the instrument written to (not null; not owned). */
    WriteSnd (EditorBridge* bridge, int objectKind, int channel, int number);
    ~WriteSnd() override;

    /** Lays the dialog out over the page area for a write mode, proposes the destination and
        shows the dialog in front. */
    void place (juce::Rectangle<int> pageArea, int writeMode);
    /** Lays the dialog out again for a new page area (the proposal and choices stay). */
    void layoutIn (juce::Rectangle<int> pageArea);

    /** The dialog ends this far above the page area's bottom: the footer's status shows. */
    static constexpr int footerGap = 4;
    /** The smallest dialog that holds every part; a smaller editor shows it scaled. */
    static constexpr int leastWidth = 400, leastHeight = 520;

    void showRenameBox (const juce::String& currentName);
    void showCategoryMenu();
    void showSubCategoryMenu();
    void writeObject();
    void showProgressPopup();
    /** Stops the dialog's timer and read-back and stops listening to the engine: called by
        the editor before it hands the dialog over for deletion, and by the destructor. */
    void closeDown();

    void paint (juce::Graphics&) override;
    void resized() override {}
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void stsbutClicked (StsBut* button, int buttonId) override;

    /** Shows a menu and returns the chosen item id (0: dismissed). Tests replace it. */
    static std::function<int (const juce::PopupMenu&)> presentMenu;

    /** Delay between the name message and the read-back request. */
    static constexpr int readBackDelayMs = 200;

    /** The number WRITE writes: the one the display shows. */
    int shownNumber() const noexcept;
    /** The name WRITE writes: the display's name text. */
    juce::String shownName() const;
    /** The list's heading: the source of SEND, the destination of a name write. */
    juce::String listHeading() const;
    /** The button of an id, or nullptr. */
    StsBut* button (int buttonId) const;
    /** True from WRITE in mode 20 until the read-back has ended. */
    bool readBackRunning() const noexcept { return readBackState != ReadBack::Idle; }

    EditorBridge* const bridge;
    const int objectKind;
    const int channel;
    const int openingNumber;
    int writeMode = 20;

    std::unique_ptr<LCD_Comp> display;
    std::unique_ptr<StsGrid> destinationList;
    juce::OwnedArray<StsBut> buttons;
    juce::Array<juce::uint64> events;
    std::unique_ptr<ProgBar> progressPanel;
    bool renameOpen = false;
    std::unique_ptr<RenameCnt> renameBox;
    juce::String pendingName;

private:
    enum class ReadBack
    {
        Idle,
        Waiting,  // the name is out; the request follows on the timer
        Requested // the transfer of the written position runs
    };

    const ObjectStore& store() const;
    void showObject (int number);
    void closeRenameBox (bool takeName);
    juce::Rectangle<int> renameBoxBounds() const;
    void readBackEnded();
    void postWord (juce::uint64 word);

    /** The last rename box closed, kept until the next one opens or the dialog goes: it is
        closed from inside its own button's or editor's callback. */
    std::unique_ptr<RenameCnt> retiredRenameBox;
    /** Where the parts are for the present page width. */
    WriteRules::Layout layout = WriteRules::layoutFor (996);
    juce::Rectangle<int> lastArea;
    ReadBack readBackState = ReadBack::Idle;
    int readBackNumber = 0;
    bool listening = true;
    SharedSkin skin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WriteSnd)
};
