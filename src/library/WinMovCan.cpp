/*
 * Turns mouse movement and clicks on a strip of title-bar buttons into lit pictures and button
 * codes for listeners. The two form flags, fixed at construction, decide how the mouse handlers
 * and paint behave. Moving sets the lit flags that paint reads, while a press stores a code that
 * the release compares before notify passes it on.
 */
#include "library/WinMovCan.h"

#include "widgets/SkinImages.h"

namespace
{
constexpr int toolX[] = { 0, 18, 34 };
} // namespace

WinMovCan::WinMovCan (bool firstFlag, bool secondFlag, bool thirdFlag)
    : threeButtons (firstFlag && secondFlag), closeOnly (! firstFlag && ! secondFlag), endsMessageLoop (thirdFlag),
      normalSheet (skinImage ("title_bar.png")), litSheet (skinImage ("title_bar_lit.png"))
{
    setSize (70, 22);
    // In the form that draws nothing, clicks go through to whatever lies behind.
    if (! threeButtons && ! closeOnly)
        setInterceptsMouseClicks (false, false);
}

void WinMovCan::addListener (winToolListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void WinMovCan::removeListener (winToolListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

// Has no range check: 17 or any negative x gives close, 18 to 34 minimise, and 35 or more full
// screen.
int WinMovCan::codeAt (int x) noexcept
{
    return x < 18 ? closeCode : (x <= 34 ? minimiseCode : fullScreenCode);
}

void WinMovCan::setLights (bool close, bool minimise, bool fullScreen)
{
    // Moving within one button changes no light, so it causes no repaint.
    if (close == closeLit && minimise == minimiseLit && fullScreen == fullScreenLit)
        return;
    closeLit = close;
    minimiseLit = minimise;
    fullScreenLit = fullScreen;
    repaint();
}

void WinMovCan::mouseMove (const juce::MouseEvent& event)
{
    if (closeOnly)
        setLights (true, false, false);
    else if (threeButtons)
    {
        const int code = codeAt (event.x);
        setLights (code == closeCode, code == minimiseCode, code == fullScreenCode);
    }
}

void WinMovCan::mouseExit (const juce::MouseEvent&)
{
    setLights (false, false, false);
}

void WinMovCan::mouseDown (const juce::MouseEvent& event)
{
    if (closeOnly)
        pressedCode = closeCode;
    else if (threeButtons)
        pressedCode = codeAt (event.x);
}

void WinMovCan::mouseUp (const juce::MouseEvent& event)
{
    if (closeOnly)
    {
        releasedCode = closeCode;
        if (pressedCode == closeCode)
            notify (closeCode);
        return;
    }
    if (! threeButtons)
        return;
    const auto position = event.getPosition();
    // Must come before codeAt, which would take a release at x = -5 for the close button.
    if (! getLocalBounds().contains (position))
        return;
    releasedCode = codeAt (position.x);
    if (releasedCode == pressedCode)
        notify (pressedCode);
}

void WinMovCan::notify (int code)
{
    // Calling from a copy, with the lock released, lets a listener add or remove listeners during
    // its callback.
    juce::Array<winToolListener*> toCall;
    {
        const juce::ScopedLock sl (listenerLock);
        toCall = listeners;
    }
    for (int i = toCall.size(); --i >= 0;)
        toCall.getUnchecked (i)->winToolClicked (code);
}

void WinMovCan::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    if (closeOnly)
    {
        g.drawImage (normalSheet, 0, 2, 16, 17, 0, 0, 16, 17);
        if (closeLit)
            g.drawImage (litSheet, 0, 2, 16, 17, 0, 0, 16, 17);
        return;
    }
    if (! threeButtons)
        return;
    g.drawImage (normalSheet, 0, 2, 54, 17, 0, 0, 54, 17);
    const bool lit[] = { closeLit, minimiseLit, fullScreenLit };
    for (int i = 0; i < 3; ++i)
        if (lit[i])
            g.drawImage (litSheet, toolX[i], 2, 16, 17, toolX[i], 0, 16, 17);
}
