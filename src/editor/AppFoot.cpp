#include "editor/AppFoot.h"

AppFoot::AppFoot (MidiCntrState& e) : engine (e)
{
    notePlayer = std::make_unique<KeyPlayClass> (engine);
    addAndMakeVisible (*notePlayer);
    notePlayer->setWantsKeyboardFocus (true);
    notePlayer->backgroundColour = juce::Colour (0x000a0a0a);
    notePlayer->textColour = juce::Colour (0xffffffff);
    notePlayer->setBounds (400, 0, 200, 20);
}

void AppFoot::setStatusText (const juce::String& text)
{
    if (text == statusText)
        return;
    statusText = text;
    const auto dirty = juce::Rectangle<int> (textX, 0, 800, getHeight()).getIntersection (getLocalBounds());
    if (! dirty.isEmpty())
        repaint (dirty);
}

void AppFoot::paint (juce::Graphics& g)
{
    if (statusText.isEmpty())
        return;
    g.setColour (juce::Colour (0xffffffff));
    g.setFont (juce::Font ("Arial", (float) (fontSize + 1), juce::Font::plain));
    g.drawText (statusText, textX, textY - 2, 500, fontSize + 4, juce::Justification::left, false);
}
