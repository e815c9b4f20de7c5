#pragma once

#include "library/LibBut.h"
#include "library/WinMovCan.h"

class KeyPlayClass;
class LibClass;
class Lib_Manager_Win;
class Plugin_Bank;
class EditorBridge;

/** The content of the library manager window: the title strip ("T4816 CHANNELS ARRANGEMENTS: "
    and the view's name) by which the window is moved, the close widget, the PRESET BANK and
    LIBRARY view buttons, DONE, the one view that exists at a time, and the computer-keyboard
    note player in the title strip. Closing is asked for by a change message with lastCommand
    1113; the owner deletes the window later, never inside that message. */
class Lib_Manager_Comp : public juce::Component,
                         public LibButListener,
                         public juce::ChangeBroadcaster,
                         public winToolListener
{
public:
    static constexpr int doneId = 1201;
    static constexpr int presetBankId = 1218;
    static constexpr int libraryId = 1217;
    static constexpr int closeCommand = 1113;
    /** The strip at the top (y up to 19) moves the window. */
    static constexpr int dragStripBottom = 19;

    explicit Lib_Manager_Comp (EditorBridge& editorBridge);
    ~Lib_Manager_Comp() override;

    /** "Lib.t4816arrlib" in the data folder. */
    static juce::File defaultLibraryFile();

    void showPresetBankView();
    void showLibraryView();
    /** The title strip's text. */
    juce::String titleText() const;
    LibBut* button (int id) const;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void winToolClicked (int code) override;
    void libButClicked (LibBut* button, int id) override;

    EditorBridge& bridge;
    juce::String viewTitle;
    int lastCommand = 0;
    bool dragging = false;
    int pressX = 0, pressY = 0;
    Lib_Manager_Win* window = nullptr;
    std::unique_ptr<WinMovCan> titleBar;
    juce::OwnedArray<LibBut> buttons;
    std::unique_ptr<Plugin_Bank> bankView;
    std::unique_ptr<LibClass> libraryView;
    /** In the title strip; it lets presses through, so the whole strip moves the window. */
    std::unique_ptr<KeyPlayClass> keyPlayer;

private:
    void askToClose();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lib_Manager_Comp)
};

/** The library manager's own window: no native title bar, always in front of other windows,
    the content owned. The computer keyboard plays notes while the window is in front: the
    note player has the focus when the window opens, and keys that the focused child leaves
    unused (a list takes the focus when a row is pressed; nothing has it after the rename
    prompt closes) reach the window and are handed to the note player. Only the prompt's text
    field keeps the letters. Escape closes the window as DONE does. */
class Lib_Manager_Win : public juce::DocumentWindow
{
public:
    /** Builds the window on the PRESET BANK view, centred at 900 x 620, with listener told of
        the content's close request, and shows it. */
    Lib_Manager_Win (EditorBridge& bridge, juce::ChangeListener* listener);
    ~Lib_Manager_Win() override;

    /** Brings the open window to the front (the always-on-top flag stays as it is: toggling it
        would make the native window anew) and gives the note player the keyboard. */
    void raise();

    void closeButtonPressed() override;
    /** The window itself was given the keyboard (the window system activated it, often only
        after the constructor ran): the note player takes it, as it does in the editor. */
    void focusGained (FocusChangeType cause) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void paint (juce::Graphics&) override {}
    /** No frame: the content is the whole window. */
    juce::BorderSize<int> getBorderThickness() override { return {}; }

    Lib_Manager_Comp* content = nullptr;

private:
    juce::ChangeListener* closeListener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lib_Manager_Win)
};
