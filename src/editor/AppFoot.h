#pragma once

#include "editor/KeyPlayClass.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MidiCntrState;

/** The strip at the bottom of the editor: the instrument's connection status and the
    computer-keyboard note player. It reacts to no mouse action. */
class AppFoot : public juce::Component, public juce::ChangeBroadcaster
{
public:
    explicit AppFoot (MidiCntrState& engine);

    /** Replaces the status line ("OFF-LINE", "<instrument>: ON-LINE"); empty clears it. */
    void setStatusText (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}

    MidiCntrState& engine;
    std::unique_ptr<KeyPlayClass> notePlayer;
    juce::String statusText;
    int textX = 10, textY = 5, fontSize = 10;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppFoot)
};
