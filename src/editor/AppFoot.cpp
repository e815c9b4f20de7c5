#include "editor/AppFoot.h"

namespace
{
const juce::Colour footerColour (0xff191919); // the editor's own background under the footer
const juce::Colour hintColour (0xffe6c86c);
const juce::Colour liveColour (0xff3fd35a);
} // namespace

AppFoot::AppFoot (EditorBridge& b) : bridge (b)
{
    notePlayer = std::make_unique<KeyPlayClass> (bridge);
    addAndMakeVisible (*notePlayer);
    notePlayer->setWantsKeyboardFocus (true);
    // Its text, while it shows, covers the status line under it rather than mixing with it.
    notePlayer->backgroundColour = footerColour;
    notePlayer->textColour = juce::Colour (0xffffffff);
    notePlayer->setBounds (playerX, 0, playerWidth, 20);
    // Clicks go through to the footer (and from there the focus to the player): in a narrow
    // editor the player lies over the status line.
    notePlayer->setInterceptsMouseClicks (false, false);
    // The status line makes room for the player's message while it shows, and takes the
    // room back when it goes.
    notePlayer->onTextChanged = [this] { repaint (statusArea()); };
}

void AppFoot::setStatusText (const juce::String& text)
{
    if (text == statusText)
        return;
    statusText = text;
    // The advice after the status moves with it: the whole line is drawn again.
    const auto dirty =
        juce::Rectangle<int> (textX, 0, 800, getHeight()).getUnion (statusArea()).getIntersection (getLocalBounds());
    if (! dirty.isEmpty())
        repaint (dirty);
}

void AppFoot::setHintText (const juce::String& text)
{
    if (text == hintText)
        return;
    hintText = text;
    repaint (statusArea());
}

void AppFoot::setKeysIndicator (int channel, bool live)
{
    if (channel == keysChannel && live == keysLive)
        return;
    keysChannel = channel;
    keysLive = live;
    repaint (keysIndicatorArea());
}

juce::Rectangle<int> AppFoot::keysIndicatorArea() const
{
    return { juce::jmax (textX, getWidth() - indicatorWidth - 4), 2, indicatorWidth, 16 };
}

juce::Rectangle<int> AppFoot::statusArea() const
{
    return { textX, 0, juce::jmax (0, keysIndicatorArea().getX() - 6 - textX), getHeight() };
}

juce::Rectangle<int> AppFoot::keyMessageArea() const
{
    if (notePlayer == nullptr || ! notePlayer->isVisible())
        return {};
    return notePlayer->textArea().translated (notePlayer->getX(), notePlayer->getY());
}

juce::String AppFoot::keysIndicatorText() const
{
    return keysLive ? "COMPUTER KEYS  CH " + juce::String (keysChannel) : juce::String ("COMPUTER KEYS OFF");
}

void AppFoot::resized()
{
    // The note player keeps its place unless the footer is too narrow to have it left of the
    // indicator; then it ends just left of the indicator, its message drawn at its right end,
    // so that the status line keeps its start in view while a message shows.
    const int indicatorX = keysIndicatorArea().getX();
    const bool roomAtHome = indicatorX - playerWidth - 4 >= playerX;
    if (roomAtHome)
    {
        notePlayer->textAtRight = false;
        notePlayer->setBounds (playerX, 0, playerWidth, 20);
    }
    else
    {
        const int x = juce::jmax (textX, indicatorX - 6 - playerWidth);
        notePlayer->textAtRight = true;
        notePlayer->setBounds (x, 0, juce::jmax (0, indicatorX - 6 - x), 20);
    }
}

void AppFoot::paint (juce::Graphics& g)
{
    const auto font = juce::Font ("Arial", (float) (fontSize + 1), juce::Font::plain);
    g.setFont (font);
    const auto area = statusArea();
    // The line ends at the indicator, or while the player shows a message, before it.
    int end = area.getRight();
    if (const auto message = keyMessageArea(); ! message.isEmpty() && message.getX() > area.getX())
        end = juce::jmin (end, message.getX() - messageGap);
    // Less room than this shows no more than an ellipsis: the advice is left out.
    constexpr int leastHintRoom = 24;
    int x = area.getX();
    if (statusText.isNotEmpty() && x < end)
    {
        g.setColour (juce::Colour (0xffffffff));
        g.drawText (statusText, x, textY - 2, end - x, fontSize + 4, juce::Justification::left, true);
        x += font.getStringWidth (statusText) + 10;
    }
    if (hintText.isNotEmpty() && end - x >= leastHintRoom)
    {
        g.setColour (hintColour);
        g.drawText (hintText, x, textY - 2, end - x, fontSize + 4, juce::Justification::left, true);
    }

    // The computer keys: a lamp, lit while the letters play, and the channel they play.
    const auto box = keysIndicatorArea().toFloat();
    g.setColour (juce::Colour (0xff0d0d0d));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colour (keysLive ? 0xff4a6b50 : 0xff3a3a3a));
    g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
    const auto lamp = juce::Rectangle<float> (box.getX() + 6.0f, box.getCentreY() - 3.5f, 7.0f, 7.0f);
    g.setColour (keysLive ? liveColour : juce::Colour (0xff4a4a4a));
    g.fillEllipse (lamp);
    g.setColour (keysLive ? juce::Colour (0xffffffff) : juce::Colour (0xff8c8c8c));
    g.setFont (juce::Font ("Arial", 10.5f, juce::Font::bold));
    g.drawText (keysIndicatorText(), box.withTrimmedLeft (18.0f).withTrimmedRight (4.0f),
                juce::Justification::centredLeft, true);
}
