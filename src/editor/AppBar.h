#pragma once

#include "editor/AppSetBarBut.h"
#include "widgets/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class EditorBridge;

/** The ids the top bar reports as its last id. */
namespace AppTabId
{
enum Code : int
{
    Program = 301,
    Mult = 302,
    Midi = 77,
    Keys = 967,
    Mixer = 816,
    Controls = 817,
    About = 888,
    Library = 128,
    BarDragged = 123
};
} // namespace AppTabId

/** The strip across the top of the editor: the section tabs and the library button. The bar
    decides nothing: a tab press, the library button's release or a drag of the bar stores
    one id as lastId and sends a change message; the main component reads it and acts.
    Several reports before the message is delivered arrive as one, carrying the last id. */
class AppBar : public juce::Component,
               public juce::ChangeBroadcaster,
               public stsbutListener,
               public juce::ChangeListener
{
public:
    explicit AppBar (EditorBridge& bridge);
    ~AppBar() override;

    void stsbutClicked (StsBut* button, int buttonId) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void resized() override;
    /** Places the tabs at their usual places, or pressed together when the bar shows less
        than their row (visibleWidth: the bar's pixels left of the right side panel). */
    void layoutTabs (int visibleWidth);
    void paint (juce::Graphics& g) override;

    /** The tab of a role (an entry of tabIndex), e.g. tab (0) PROGRAM, tab (1) MULT. */
    StsBut* tab (int role) const;

    /** Roles: 0 PROGRAM, 1 MULT, 4 MIDI, 7 KEYS, 8 MIXER, 10 CONTROLS, 11 ABOUT. */
    static constexpr std::array<int, 12> tabIndex { 0, 1, 0, 0, 2, 4, 5, 3, 4, 8, 5, 6 };
    static constexpr int programRole = 0, multRole = 1, midiRole = 4, keysRole = 7, mixerRole = 8, controlsRole = 10,
                         aboutRole = 11;

    EditorBridge& bridge;
    std::unique_ptr<AppSetBarBut> settingsButton;
    int lastId = 0;
    juce::OwnedArray<StsBut> tabs;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppBar)
};
