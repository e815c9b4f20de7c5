#pragma once

#include "selectors/SetupPageRules.h"
#include "widgets/FeelAndLook.h"
#include "widgets/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class LCD_Comp;
class EditorBridge;
class StsGrid;
class ZonesArray;

/** Hears the setup list's words of the setup page (UiEventWord). The page keeps its listeners
    (the editor shell) in a locked list and calls them on the message thread. */
class StpSelListener
{
public:
    virtual ~StpSelListener() = default;
    virtual void stpSelEvent (uint64_t word) = 0;
};

/** The setup page of multi mode: the setups of the setup store in a list filtered by bank
    ("ALL", "FACTORY", "USER") or found by a typed number, an LCD with the chosen setup, step
    buttons, a WRITE button for the shown setup, and the zone view with the setup's zones.

    The page hands every word of its list straight to its StpSelListeners (the shell), which
    choose the setup and then ask the page to show it (showSetup). While it is shown it also
    follows the instrument's edits of the multi. Everything keeps its fixed position whatever
    the page's width. Message thread. */
class StpSelClass : public juce::Component, public stsbutListener, public juce::ChangeListener
{
public:
    explicit StpSelClass (EditorBridge& bridge);
    ~StpSelClass() override;

    /** Lays the page out at (x, y, width, height) and shows it in front of its siblings. */
    void openSelector (int x, int y, int width, int height);

    /** Shows setup n: the LCD line and the zone rows as the view holds them. */
    void showSetup (const SetupPageRules::SetupView& view);

    /** Marks a setup in the list when it is listed, without posting a word: nothing is
        chosen by it. */
    void markSetup (int setup);

    /** Adds a listener once; listeners are called last registered first. */
    void addListener (StpSelListener* listener);
    void removeListener (StpSelListener* listener);

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void stsbutClicked (StsBut* button, int buttonId) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The WRITE button's id: it asks to write the shown setup (kind 20, subKind 114). */
    static constexpr int writeButtonId = 300;

    juce::Array<StpSelListener*, juce::CriticalSection> listeners;
    EditorBridge& bridge;
    SharedSkin skin;
    bool shown = false;
    std::unique_ptr<StsGrid> list;
    std::unique_ptr<LCD_Comp> lcd;
    std::unique_ptr<ZonesArray> zones;
    juce::Rectangle<int> savedBounds;
    int litIndex = 0;
    juce::Rectangle<int> listRect;
    juce::Rectangle<int> lcdBoxRect;
    /** "FACTORY", "USER", "ALL". */
    juce::OwnedArray<StsBut> bankButtons;
    /** "1".."9", "Clear", "0", "Enter", "+", "-". */
    juce::OwnedArray<StsBut> keypadButtons;
    std::unique_ptr<StsBut> writeButton;
    /** The setup the LCD and the zone view show (0: none yet). */
    int shownSetup = 0;

private:
    void notifyListeners (uint64_t word);
    void refreshFromMulti();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StpSelClass)
};
