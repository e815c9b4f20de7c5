#pragma once

#include "editor/MIDI_Sync.h"
#include "widgets/Check_But.h"
#include "widgets/StsBut.h"
#include "widgets/StsLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Hears the MIDI setup window's switches, port choices and buttons: a code and a value
    (the switch state, or the chosen row of a port list). Called on the message thread. */
class MIDI_SetupListener
{
public:
    virtual ~MIDI_SetupListener() = default;
    virtual void midiSetupChanged (int code, int value) = 0;
};

/** The window the MIDI tab opens: the MIDI input and output ports (menus of the computer's
    devices, with a lamp for an open port), MIDI clock, program change with automation, the
    two thru routes, the instrument's status, the latency section, RECEIVE DATA and OK.

    The window changes no engine state: every action goes to its listeners as a code and a
    value (MIDI_SetupListener). Each port row keeps the device identifier it was listed with,
    so a choice names the device the user saw even when the devices changed meanwhile. */
class MIDI_Setup : public juce::Component, public stsbutListener, public juce::ChangeListener
{
public:
    MIDI_Setup();
    ~MIDI_Setup() override;

    void addListener (MIDI_SetupListener* listener);
    void removeListener (MIDI_SetupListener* listener);

    /** "NONE" followed by the devices, with their identifiers (empty for "NONE"). */
    void fillPortNames (const juce::StringArray& inputs, const juce::StringArray& inputIds,
                        const juce::StringArray& outputs, const juce::StringArray& outputIds);
    /** The identifier of a row of the input (300, 301) or output (302) list; empty for
        "NONE" or a row outside the list. */
    juce::String identifierOfRow (int menuId, int row) const;

    /** Opens the port menu 300 (input), 301 (second input) or 302 (output). With no device
        of that direction listed it holds one disabled item that says so. */
    void showPortMenu (int menuId);
    static constexpr const char* noDeviceText = "No MIDI device found";
    static constexpr int noDeviceItemId = 9999;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void stsbutClicked (StsBut* button, int buttonId) override;

    /** Shows a port menu and returns the chosen item id (row + 1; 0: dismissed); tests
        replace it. */
    static std::function<int (const juce::PopupMenu& menu)> presentMenu;

    juce::Array<MIDI_SetupListener*> listeners;
    juce::CriticalSection listenerLock;
    StsLabel statusLabel;
    MIDI_Sync latencyPanel;
    bool inputOpen = false, outputOpen = false;
    juce::StringArray inputNames, outputNames, inputIds, outputIds;
    int selectedInput = 0, selectedInput2 = 0, selectedOutput = 0;
    /** The device chosen for a port that is gone from the system now ("" when none is):
        its box names it, marked gone, rather than NONE. */
    juce::String goneInput, goneOutput;
    /** The text a port box shows: the chosen row's name, or the gone device's. */
    juce::String portBoxText (bool input) const;
    Check_But clockBox, programChangeBox, thruHostToOutBox, thruInToHostBox;
    /** The panel's place in the window. The editor opens the window under its top bar (64
        pixels down), so at (20, 56) the panel stands where it always stood in the editor. */
    static constexpr int panelX = 20, panelY = 56, panelMargin = 10;
    juce::Rectangle<int> panelArea { panelX, panelY, 740, 260 };
    /** The smallest window the panel fits with its margins; a smaller one is drawn scaled. */
    static constexpr int leastWidth = 740 + 2 * panelX, leastHeight = 260 + 2 * panelMargin;
    StsBut okButton { "OK", 1111, false, 20, 12.0f };
    StsBut pollButton { "POLL", 999, false, 20, 12.0f };
    StsBut receiveButton { "RECEIVE DATA", 999, false, 20, 12.0f };
    StsBut transmitButton { "TRANSMIT DATA", 999, false, 20, 12.0f };

    /** The arrow drawn at the right of a port box (the box's top at boxY): it opens a menu. */
    juce::Rectangle<int> portBoxArrowArea (int boxY) const;

private:
    void placePanelChildren();
    void notifyListeners (int code, int value);
    void paintPortBox (juce::Graphics& g, int y, const juce::String& name, bool open, bool hasChoices);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDI_Setup)
};
