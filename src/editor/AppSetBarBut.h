#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorBridge;

/** The three-bar button at the left end of the top bar: opens the library manager. It
    reports id 128 on every release, wherever the mouse is released. */
class AppSetBarBut : public juce::Component, public juce::ChangeBroadcaster
{
public:
    explicit AppSetBarBut (EditorBridge& bridge);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    EditorBridge& bridge;
    int buttonId = 0;

    static constexpr int libraryId = 128;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppSetBarBut)
};
