#pragma once

#include "widgets/KeyPlayClass.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EditorBridge;

/** The strip at the bottom of the editor: the instrument's connection status, advice while
    the instrument is not reached (no port chosen, its port gone, no MIDI device found), the
    computer-keyboard note player and, at the right end, which
    channel the keyboards play and whether the computer keys reach the note player now. It
    reacts to no mouse action. */
class AppFoot : public juce::Component, public juce::ChangeBroadcaster
{
public:
    explicit AppFoot (EditorBridge& bridge);

    /** Replaces the status line ("OFF-LINE", "<instrument>: ON-LINE"); empty clears it. */
    void setStatusText (const juce::String& text);
    /** Advice shown after the status (how to connect); empty shows none. */
    void setHintText (const juce::String& text);
    /** The channel the keyboards play (1-16) and whether the computer keys play now. */
    void setKeysIndicator (int channel, bool live);

    /** The indicator's box at the right end, and the room the status and advice may use. */
    juce::Rectangle<int> keysIndicatorArea() const;
    juce::Rectangle<int> statusArea() const;
    /** Where the note player's message shows now (empty while none does). The status and the
        advice end, cut with an ellipsis, messageGap pixels before it. */
    juce::Rectangle<int> keyMessageArea() const;
    static constexpr int messageGap = 10;
    /** The indicator's text: "COMPUTER KEYS  CH n" while they play, else "COMPUTER KEYS OFF". */
    juce::String keysIndicatorText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}

    EditorBridge& bridge;
    std::unique_ptr<KeyPlayClass> notePlayer;
    juce::String statusText, hintText;
    int textX = 10, textY = 5, fontSize = 10;
    int keysChannel = 1;
    bool keysLive = false;

    static constexpr int indicatorWidth = 136;
    static constexpr int playerX = 400, playerWidth = 200;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppFoot)
};
