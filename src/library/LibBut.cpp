/*
 * Draws a push button from two stretched pictures and a caption, and passes a mouse press on to
 * the registered listeners. The listener list is changed and copied under a lock, and the calls
 * then run on the copy with the lock released.
 */
#include "library/LibBut.h"

#include "widgets/SkinImages.h"

LibBut::LibBut (const juce::String& text, int id)
    : caption (text), buttonId (id), body (skinImage ("library_button_body.png")),
      cap (skinImage ("library_button_cap.png"))
{
    setSize (60, 40);
}

void LibBut::addListener (LibButListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void LibBut::removeListener (LibButListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void LibBut::setCaption (const juce::String& text)
{
    if (caption != text)
    {
        caption = text;
        repaint();
    }
}

void LibBut::paint (juce::Graphics& g)
{
    // The bar is 24 pixels high and centred: in a height of 34, y is 5. The body is stretched to
    // 100 pixels whatever the width, and the cap is drawn over the last 5.
    const int y = (getHeight() - 24) / 2;
    g.setOpacity (1.0f);
    if (body.isValid())
        g.drawImage (body, 0, y, 100, 24, 0, 0, body.getWidth(), body.getHeight());
    if (cap.isValid())
        g.drawImage (cap, getWidth() - 5, y, 5, 24, 0, 0, cap.getWidth(), cap.getHeight());
    if (caption.isNotEmpty())
    {
        g.setColour (juce::Colour (0xfff7f7f7));
        g.setFont (juce::Font ("Arial", (float) captionFontHeight, juce::Font::plain));
        g.drawFittedText (caption, getLocalBounds(), juce::Justification::centred, 1, 1.0f);
    }
}

void LibBut::mouseDown (const juce::MouseEvent&)
{
    // Listeners may register or remove listeners during the round, as the copy stays as it is; one
    // removed meanwhile is still called.
    juce::Array<LibButListener*> toCall;
    {
        const juce::ScopedLock sl (listenerLock);
        toCall = listeners;
    }
    // A listener may delete this button (a view switch, closing the window): nothing of the
    // button is touched once the first listener has been called.
    for (int i = toCall.size(); --i >= 0;)
        toCall.getUnchecked (i)->libButClicked (this, buttonId);
}

LibBut* LibBut::withId (const juce::OwnedArray<LibBut>& buttons, int id)
{
    for (auto* b : buttons)
        if (b->buttonId == id)
            return b;
    return nullptr;
}
