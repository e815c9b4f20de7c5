#pragma once

#include "widgets/StsBut.h"
#include "widgets/StsCont.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

class EditorBridge;
class LCD_Comp;
class ProgPanel;
class StsLabel;

/** Hears the program chooser's words of a channel program page (UiEventWord). The page keeps
    its listeners (the editor shell) in a locked list and calls them on the message thread. */
class PrgSelListener
{
public:
    virtual ~PrgSelListener() = default;
    virtual void prgSelEvent (uint64_t word) = 0;
};

/** The channel program page: a display with one channel's program (number, name, category
    picture, "Ch. n" and the architecture "ZEMA" or "TW5") and under it the program's quick
    controls: level, pan, the FX slots and sends, and every controller the program assigns,
    or for an organ program nine drawbars and nine organ switches. A press on the display
    opens the program chooser over the page; the chooser's list words go to the page's
    listeners (the editor shell), which select the program and ask the page to refresh.

    The page never sends MIDI itself: a moved control goes to the bridge's editRow, and the
    engine's echo comes back through updateControlValue.
    Message thread only. */
class PrgSelClass : public juce::Component,
                    public StsContListener,
                    public juce::ChangeListener,
                    public stsbutListener,
                    public juce::Timer
{
public:
    explicit PrgSelClass (EditorBridge& bridge);
    ~PrgSelClass() override;

    /** Adds a listener once. */
    void addListener (PrgSelListener* listener);

    /** Opens the page for a channel over the given rectangle (in the parent). Shows nothing new
        by itself: the shell's selection in the chooser list leads to the refresh. */
    void openForChannel (int channel, int x, int y, int width, int height);

    /** Shows program on the display and rebuilds the quick controls; ignored for another
        channel than the one open. */
    void refreshProgram (int channel, int program);

    /** Refreshes 50 ms after the last of a burst of calls, with the last pair. */
    void scheduleRefresh (int channel, int program);

    /** The engine changed a row: a control bound to it shows the value, and the channel's
        program row schedules a refresh. */
    void updateControlValue (int row, int value);

    /** A word of one of the quick controls. */
    void handleControlEvent (juce::uint64 word);

    /** Draws the panel background for panelKind into panelCache, unless it is drawn for that
        kind already or the page has no size yet. */
    void renderPanelBackground();

    /** Opens or closes the chooser as a press on the display does. */
    void toggleChooser();

    /** Clears the line that names the control under the pointer and draws the page again
        whole: a dialog that lay over the page opened or went, and the pointer is on it or
        where it was, not on a control. */
    void dropPointerCaption();

    /** Called after the chooser opened or closed (the shell has the keyboard panel step aside
        while the chooser lies over it). */
    std::function<void()> onChooserOpenedOrClosed;

    /** How much of the page's height, from its top, is not under the keyboard panel (0: all
        of it). The chooser keeps within it, drawn smaller where it needs more. */
    int roomAboveKeyboard = 0;
    /** Where the chooser lies on the page: the page's width, down to the keyboard panel. */
    juce::Rectangle<int> chooserArea() const;

    void stsContChanged (StsCont* control, juce::uint64 word) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void stsbutClicked (StsBut* button, int buttonId) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Id of the button that asks for the channel's parameter table. */
    static constexpr int parameterTableButtonId = 16;
    /** The synth panel's picture fills the top of the page; a band runs under it, and the
        assigned controllers' grid starts below the band. */
    static constexpr int synthPictureHeight = 198, synthBandHeight = 24;
    /** Where the organ panel names switch i (0..8): the band at the top of the switch, centred
        on it and as wide as the switches' pitch. */
    static juce::Rectangle<int> organSwitchCaption (int i) { return { 350 + 66 * i + 26 - 33, 130, 66, 14 }; }

    EditorBridge& bridge;
    juce::Array<PrgSelListener*, juce::CriticalSection> listeners;
    std::unique_ptr<ProgPanel> chooser;
    bool chooserOpen = false;
    bool shown = false;
    juce::Rectangle<int> savedBounds;
    bool refreshPending = false;
    int pendingChannel = 0;
    int pendingProgram = 0;
    int channel = 0;
    int program = 0;
    int displayWidth = 280, displayHeight = 150;
    std::unique_ptr<StsLabel> hoverLabel;
    juce::OwnedArray<StsCont> controls;
    juce::Image panelCache;
    int panelWidth = 0, panelHeight = 0;
    int controlCount = 0;
    int firstSwitchControl = 0;
    int panelKind = 0;
    int renderedKind = -1;
    /** How many times the panel background was drawn (a new category, a resize). */
    int backgroundRenders = 0;
    juce::Image panelImage;
    std::unique_ptr<LCD_Comp> display;
    std::unique_ptr<StsBut> parameterTableButton;

private:
    void buildPanel (bool organ);
    void restoreLayout();
    void closeChooser();
    void openChooser();
    /** Opens the chooser over chooserArea, scaled to fit it, the display over it alike. */
    void placeChooser();
    void notifyListeners (juce::uint64 word);
    void handleChooserButton (StsBut* button, int buttonId);
    void setLitButton (StsBut* button);
    /** A row's value text; noValueText for a parameter the program gives no value. */
    juce::String valueText (int row, int value) const;
    static constexpr const char* noValueText = "---";

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrgSelClass)
};
