/*
 * Draws a captioned push button and passes a press on to its listeners at mouse-down. The owner
 * sets its state from outside: bounds, lit look, lamp and caption colour, which paint then reads.
 * The rectangle kept in area serves both the button's own painting and the shadow its parent
 * draws, so the button has to be placed through setButtonBounds or placeAtHome for the two to
 * agree. A listener may delete the button during the call, so nothing touches the object after
 * that.
 */
#include "widgets/StsBut.h"

#include "widgets/FeelAndLook.h"

StsBut::StsBut (const juce::String& caption, int id, bool tab, int box, float font)
    : buttonId (id), boxHeight (box), text (caption), fontHeight (font), isTabButton (tab)
{
    setOpaque (false);
}

StsBut::~StsBut() = default;

void StsBut::addListener (stsbutListener* listener)
{
    // Null is ignored, and a second registration adds nothing, so a listener gets one call per
    // press.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void StsBut::setButtonBounds (int x, int y, int width, int height)
{
    // The position is in the parent's coordinates: paintShadow needs it there, while paint uses
    // just the width and height.
    area = { x, y, width, height };
    setBounds (x, y, width, height);
}

void StsBut::placeAtHome (int originX, int originY)
{
    // The home position itself is not changed, so repeated calls with new origins do not add up.
    setButtonBounds (originX + homeX, originY + homeY, area.width, area.height);
}

void StsBut::setLit (bool shouldBeLit)
{
    if (lit == shouldBeLit)
        return;
    lit = shouldBeLit;
    repaint();
}

void StsBut::setLamp (Lamp newLamp)
{
    if (lamp == newLamp)
        return;
    lamp = newLamp;
    repaint();
}

juce::Rectangle<float> StsBut::lampArea() const
{
    // Six pixels across, centred on the box's height, clear of a centred caption on a tab of
    // its usual width; a squeezed tab keeps it at its left end.
    const float y0 = (float) ((area.height - boxHeight) / 2);
    const float size = 6.0f;
    // With an area 24 high and a box of 18, y0 is 3 and the lamp's top is 3 + (18 - 6) / 2 = 9.
    return { 8.0f, y0 + ((float) boxHeight - size) * 0.5f, size, size };
}

void StsBut::mouseDown (const juce::MouseEvent&)
{
    if (! isTabButton)
        pressed = true;
    repaint();
    // Must stay last: a listener may have deleted this button when the call returns.
    notifyListeners();
}

void StsBut::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void StsBut::notifyListeners()
{
    // Walk a copy, last registered first: a listener may add listeners, or close the owner
    // and with it this button, while it is being called.
    const auto copy = listeners;
    juce::Component::SafePointer<StsBut> self (this);
    for (int i = copy.size(); --i >= 0;)
    {
        copy.getUnchecked (i)->stsbutClicked (this, buttonId);
        // Once the button is gone its members are too, so the remaining listeners in the copy are
        // not called.
        if (self == nullptr)
            return;
    }
}

StsBut* StsBut::addTo (juce::OwnedArray<StsBut>& group, juce::Component& owner, const juce::String& caption, int id,
                       int boxHeight, float fontHeight, juce::Rectangle<int> layout, stsbutListener* listener,
                       bool visible)
{
    // The group owns the button and the parent component just shows it, so the returned pointer is
    // valid as long as the group keeps the button.
    auto* b = group.add (new StsBut (caption, id, false, boxHeight, fontHeight));
    b->captionColour = juce::Colours::white;
    b->homeX = layout.getX();
    b->homeY = layout.getY();
    b->setButtonBounds (layout.getX(), layout.getY(), layout.getWidth(), layout.getHeight());
    if (listener != nullptr)
        b->addListener (listener);
    if (visible)
        owner.addAndMakeVisible (b);
    else
        owner.addChildComponent (b);
    return b;
}

void StsBut::paintShadow (juce::Graphics& g) const
{
    if (! isVisible() || area.width <= 0)
        return;
    g.setColour (juce::Colour (0x6c000000));
    // Uses the parent's coordinates, unlike paint, and is three pixels taller than the box so that
    // it shows below it.
    g.fillRoundedRectangle ((float) (area.x + 2), (float) (area.y + (area.height - boxHeight) / 2 + 2),
                            (float) area.width, (float) (boxHeight + 3), 3.0f);
}

void StsBut::paintShadows (juce::Graphics& g, const juce::OwnedArray<StsBut>& buttons)
{
    for (auto* b : buttons)
        b->paintShadow (g);
}

void StsBut::paint (juce::Graphics& g)
{
    const int y0 = (area.height - boxHeight) / 2;
    const juce::Rectangle<float> box (2.0f, (float) y0, (float) (area.width - 4), (float) boxHeight);

    g.setColour (juce::Colour (0xff292929));
    g.fillRoundedRectangle (box, 2.0f);

    if (pressed)
    {
        // The wide outline goes first and the thin dark one over it, which leaves a coloured rim
        // around a dark line.
        g.setColour (juce::Colour (lit ? 0xff0096d7 : 0xff7e7e7e));
        g.drawRoundedRectangle (box, 2.0f, 2.0f);
        g.setColour (juce::Colour (0xff363636));
        g.drawRoundedRectangle (box, 1.0f, 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (lit ? 0xff0063e8 : 0xff7e7e7e));
        g.drawRoundedRectangle (box, 2.0f, 2.0f);
    }

    if (lamp != Lamp::none)
    {
        const auto dot = lampArea();
        if (lamp == Lamp::on)
        {
            g.setColour (juce::Colour (0x5539e36b));
            g.fillEllipse (dot.expanded (2.0f));
            g.setColour (juce::Colour (0xff39e36b));
            g.fillEllipse (dot);
        }
        else
        {
            g.setColour (juce::Colour (0xff1a1a1a));
            g.fillEllipse (dot);
            g.setColour (juce::Colour (0xff5a5a5a));
            g.drawEllipse (dot, 1.0f);
        }
    }

    if (text.isNotEmpty())
    {
        g.setFont (FeelAndLook::arial (fontHeight));
        g.setColour (lit ? juce::Colour (0xff71adff) : captionColour);
        g.drawText (text, juce::Rectangle<int> (0, y0, area.width, boxHeight), juce::Justification::centred, false);
    }
}
