#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorBridge;

/** The dark overlay over the whole editor with the about picture, the credit lines and the
    version. It asks to be closed (a change message) when clicked or when its interval runs
    out; the main component closes it. */
class AboutPanel : public juce::Component,
                   public juce::ChangeListener,
                   public juce::ChangeBroadcaster,
                   public juce::Timer
{
public:
    /** intervalMs <= 0: no automatic closing. */
    AboutPanel (EditorBridge& bridge, int intervalMs);
    ~AboutPanel() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    static constexpr const char* versionText = "1.0.2 - 0 3 8";

    EditorBridge& bridge;
    juce::Label versionLabel;
    bool timerRunning = false;
    juce::Image picture;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
