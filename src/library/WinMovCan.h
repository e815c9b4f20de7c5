#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Told of a title-bar button: 122 close, 120 minimise, 121 full screen. */
class winToolListener
{
public:
    virtual ~winToolListener() = default;
    virtual void winToolClicked (int code) = 0;
};

/** A small title-bar widget drawn from two picture sheets (normal and lit). With both form
    flags clear it is a close button alone: a press anywhere on it and the release that follows,
    wherever that happens, send 122. With both set it has close, minimise and full-screen
    buttons, and a release sends the pressed button's code only over that same button. With
    one set and one clear it draws nothing and answers nothing.

    The third flag is kept for the shell's hidden title bar and does nothing: a plug-in never
    ends its host's message loop. */
class WinMovCan : public juce::Component
{
public:
    static constexpr int closeCode = 122;
    static constexpr int minimiseCode = 120;
    static constexpr int fullScreenCode = 121;

    WinMovCan (bool firstFlag, bool secondFlag, bool thirdFlag);

    void addListener (winToolListener* listener);
    void removeListener (winToolListener* listener);

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The button code under an x position (three-button form). */
    static int codeAt (int x) noexcept;

    bool closeLit = false, minimiseLit = false, fullScreenLit = false;
    int pressedCode = 0, releasedCode = 0;
    const bool threeButtons, closeOnly, endsMessageLoop;

private:
    void setLights (bool close, bool minimise, bool fullScreen);
    void notify (int code);

    juce::CriticalSection listenerLock;
    juce::Array<winToolListener*> listeners;
    juce::Image normalSheet, litSheet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinMovCan)
};
