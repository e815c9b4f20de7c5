/*
 * Draws the overlay and turns a mouse press or the end of the interval into the same change
 * message. The watcher runs checkShowing on visibility and window changes. Until isShowing is true
 * there, no timer starts; after that, seen blocks a second start, so hiding and showing the panel
 * doesn't begin the interval again.
 */
#include "editor/AboutPanel.h"

#include "widgets/SkinImages.h"

AboutPanel::AboutPanel (EditorBridge& b, int intervalMs) : bridge (b)
{
    // Not opaque: the editor shows through the dark layer.
    picture = skinImage ("about_picture.png");

    versionLabel.setText (juce::String ("Version: ") + versionText, juce::dontSendNotification);
    versionLabel.setFont (juce::Font ("Arial", 15.0f, juce::Font::plain));
    versionLabel.setJustificationType (juce::Justification::centredLeft);
    versionLabel.setEditable (false, false);
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xfffffbfb));
    versionLabel.setBounds (50, 32, 150, 24);
    addAndMakeVisible (versionLabel);

    interval = intervalMs;
    watcher = std::make_unique<ShowingWatcher> (*this);
}

AboutPanel::~AboutPanel()
{
    // Dropped first, so no visibility change can start the timer again after stopTimer.
    watcher.reset();
    stopTimer();
}

void AboutPanel::checkShowing()
{
    if (seen || ! isShowing())
        return;
    // Set before the callback, so a nested call returns at once.
    seen = true;
    if (interval > 0)
    {
        timerRunning = true;
        startTimer (interval);
    }
    if (onFirstShown)
        onFirstShown();
}

void AboutPanel::paint (juce::Graphics& g)
{
    // Centres the 500-pixel column: a width of 1024 gives 262.
    const int x0 = (getWidth() - 500) / 2;
    g.fillAll (juce::Colour (0xdd000000));
    g.setColour (juce::Colours::black);
    g.drawImage (picture, x0, 200, 500, 375, 0, 0, 500, 375);

    g.setColour (juce::Colour (0xffdddddd));
    g.setFont (juce::Font ("Arial", 13.0f, juce::Font::plain));
    g.drawSingleLineText ("Veltmore T4816 remote editor and librarian", x0 + 10, 596);
    g.drawSingleLineText ("Programs, multis and FX chains from and to the instrument", x0 + 10, 612);
    g.drawSingleLineText ("Click anywhere to close", x0 + 10, 628);
}

void AboutPanel::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

bool AboutPanel::canModalEventBeSentToComponent (const juce::Component* target)
{
    return reachableWhileModal != nullptr && reachableWhileModal (target);
}

void AboutPanel::timerCallback()
{
    timerRunning = false;
    // JUCE timers repeat until stopped; one message is enough.
    stopTimer();
    sendChangeMessage();
}
