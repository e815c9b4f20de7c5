/*
 * Turns clicks, drags, wheel turns and menu choices into a limited parameter value and draws it as
 * text over skin pictures. Drags, wheel turns and cycling go through applyUserValue, which stores
 * the value, posts its word and sends the edit; the menu and setValueAndText take the same steps
 * but post even when the value is unchanged. The mouse handlers share dragging and armed: a press
 * sets one, and the release clears it and may act.
 */
#include "widgets/VelCont.h"

#include "bridge/EditorBridge.h"
#include "engine/EngineTypes.h"
#include "parameters/ValueTexts.h"
#include "widgets/FeelAndLook.h"
#include "widgets/SkinImages.h"
#include "widgets/ValueMenuPresenter.h"

VelCont::VelCont (EditorBridge* owner) : bridge (owner) {}

int VelCont::clamp (int v) const noexcept
{
    // Upper limit first, then the lower one, so a reversed range settles on the minimum.
    return juce::jmax (minimum, juce::jmin (maximum, v));
}

bool VelCont::smallRange() const noexcept
{
    // Widened to 64 bits so that a very wide range cannot overflow. 0..3 (four values) is small
    // and cycles; 0..4 is not.
    return (juce::int64) maximum - minimum <= 3;
}

void VelCont::setLayout (int x, int y, int width, int height, int newStyle)
{
    style = newStyle;
    if (style == DragField)
        valueColour = juce::Colour ((juce::int64) maximum - minimum < 4 ? 0xffeeeeeeu : 0xffdadadau);
    else
        valueColour = juce::Colour (0xfffcfcfc);
    // A larger maximum leaves dragStep as it was, so the owner's own step stands.
    if (maximum <= 14)
        dragStep = 15.0f;

    if (style == DragField)
    {
        body = skinImage ("value_body_small.png");
        arrow = skinImage ("value_arrow_small.png");
        highlight = skinImage ("value_highlight.png");
    }
    else if (style == WideField)
    {
        body = skinImage ("zone_program_box.png");
        arrow = highlight = juce::Image();
    }
    else
    {
        body = skinImage ("value_body.png");
        arrow = skinImage ("value_arrow.png");
        highlight = skinImage ("value_highlight.png");
    }
    setBounds (x, y, width, height);
    repaint();
}

void VelCont::setValue (int newValue)
{
    const int v = clamp (newValue);
    if (v != value)
    {
        value = v;
        repaint();
    }
}

void VelCont::setValueAndText (int newValue)
{
    setValue (newValue);
    // sendEdit reads the members, so it runs only if the field still exists after the post.
    juce::Component::SafePointer<VelCont> self (this);
    postValueWord();
    if (self != nullptr)
        sendEdit();
}

void VelCont::postEvent (int kind, int index, int wordChannel)
{
    // The kind takes bits 48 to 63, the index 32 to 47 and the channel starts at bit 16: kind 1,
    // index 2, channel 3 give 0x0001000200030000. A channel above 65535 would carry into the
    // index.
    events.add (((juce::uint64) (juce::uint16) kind << 48) + ((juce::uint64) (juce::uint16) index << 32) +
                (juce::uint64) (juce::uint32) wordChannel * 65536u);
    sendChangeMessage();
}

void VelCont::postValueWord()
{
    // Row and channel share 16 bits: row 2, channel 5 give 2 * 16 + 5 = 37, which can be split
    // again only while the channel is below 16. The value keeps its low 16 bits, so -1 travels as
    // 65535 and a reader must restore the sign.
    const juce::uint64 word =
        ((juce::uint64) UiEventKind::ControlValueChanged << 48) + ((juce::uint64) eventIndex << 32) +
        ((juce::uint64) (juce::uint16) (row * 16 + channel) << 16) + (juce::uint64) (juce::uint16) value;
    events.add (word);
    sendChangeMessage();
}

void VelCont::sendEdit()
{
    if (editKind == 0 || bridge == nullptr)
        return;
    bridge->sendParameterEdit (editKind, Channel::fromIndex (channel), layer, editAddress[0], editAddress[1],
                               editAddress[2], value);
}

void VelCont::applyUserValue (int proposed)
{
    // Limiting comes before the comparison, so pushing on past either end of the range posts and
    // sends nothing.
    const int v = clamp (proposed);
    if (v == value)
        return;
    // Stored first, because postValueWord and sendEdit both read value.
    value = v;
    repaint();
    postValueWord();
    sendEdit();
}

void VelCont::cycle()
{
    // Wraps at the top: in a range of 0..3 the clicks give 1, 2, 3, 0.
    applyUserValue (value >= maximum ? minimum : value + 1);
    repaint();
}

void VelCont::openValueMenu()
{
    if (bridge == nullptr)
        return;
    // Messages are still handled while the modal menu is open, so the field can be deleted
    // meanwhile. No member may be touched after the call until self has been checked.
    juce::Component::SafePointer<VelCont> self (this);
    const auto chosen = pickParameterValue (bridge->objectNames(), format, minimum, maximum);
    if (self == nullptr || ! chosen.has_value())
        return; // the page went away while the menu was open, or the menu was dismissed
    const int v = clamp (*chosen);
    const bool changed = v != value;
    if (changed)
    {
        value = v;
        repaint();
    }
    // The owner hears every choice; the instrument hears a new value, as it does from a
    // drag or the wheel.
    postValueWord();
    if (changed)
        sendEdit();
}

juce::String VelCont::valueText() const
{
    if (bridge == nullptr)
        return juce::String (value);
    juce::String text;
    formatParameterValue (text, bridge->objectNames(), format, value);
    return text;
}

void VelCont::mouseDown (const juce::MouseEvent& e)
{
    if (passive)
    {
        // A passive field only reports the press: no word is added to events and the value stays.
        sendChangeMessage();
        return;
    }
    pressX = e.getPosition().x;
    pressY = e.getPosition().y;
    switch (style)
    {
    case DragField:
        if (! smallRange())
        {
            dragStartValue = value;
            dragging = true;
            repaint();
        }
        else
            cycle();
        break;
    // The other styles act on release, so the press only arms them.
    default:
        armed = true;
        repaint();
        break;
    }
}

void VelCont::mouseDrag (const juce::MouseEvent& e)
{
    if (passive || style != DragField || ! dragging || dragStep <= 0.0f)
        return;
    const float dx = (float) (e.getPosition().x - pressX), dy = (float) (e.getPosition().y - pressY);
    // Counted from the press, not from the last drag event, so rounding never adds up. With a
    // start of 60 and a step of 15, moving 30 pixels up and 15 right gives 60 + 2 + 1 = 63; less
    // than a full step on an axis adds nothing.
    applyUserValue (dragStartValue - (int) (dy / dragStep) + (int) (dx / dragStep));
}

void VelCont::mouseUp (const juce::MouseEvent&)
{
    if (passive)
        return;
    switch (style)
    {
    case MenuField:
        if (armed)
        {
            // Disarmed before the menu opens, since the field may be gone when openValueMenu
            // returns.
            armed = false;
            repaint();
            if (smallRange())
                cycle();
            else
                openValueMenu();
        }
        break;
    case DragField:
        dragging = armed = false;
        repaint();
        break;
    case WideField:
        if (armed)
        {
            dragging = armed = false;
            repaint();
            postEvent (UiEventKind::ControlReleased, eventIndex, channel);
        }
        break;
    default:
        dragging = armed = false;
        break;
    }
}

void VelCont::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One step per wheel event, however large the movement; only the sign of deltaY counts.
    if (wheel.deltaY > 0.0f)
        applyUserValue (value + 1);
    else if (wheel.deltaY < 0.0f)
        applyUserValue (value - 1);
}

void VelCont::paint (juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::scale (scale));
    // The transform enlarges all that follows, so the width is taken back to unscaled units: 72
    // pixels at scale 2 are drawn as 36.
    const int w = (int) ((float) getWidth() / scale);
    // Pictures are cut inside their own size and drawn at it: a cut larger than the picture
    // would squeeze it into the field.
    const auto drawCut = [&g] (const juce::Image& image, int x, int y, int width, int height)
    {
        width = juce::jmin (width, image.getWidth());
        height = juce::jmin (height, image.getHeight());
        if (width > 0 && height > 0)
            g.drawImage (image, x, y, width, height, 0, 0, width, height);
    };

    int textY = 4;
    switch (style)
    {
    case DragField:
        // 18 source rows are squeezed into the 16 rows of the drag field.
        g.drawImage (body, 0, 0, 200, 16, 0, 0, 200, 18);
        g.drawImage (arrow, w - 14, 0, 14, 16, 0, 0, 14, 18);
        g.drawImage (highlight, 0, 0, w, juce::jmin (16, highlight.getHeight()), 0, 0, 100,
                     juce::jmin (16, highlight.getHeight()));
        textY = 1;
        break;
    case WideField:
        drawCut (body, 0, 0, 181, 22);
        textY = 5;
        break;
    default:
        drawCut (body, 0, 0, 200, 22);
        drawCut (arrow, w - 14, 0, 14, 22);
        g.drawImage (highlight, 0, 0, w, highlight.getHeight(), 0, 0, 100, highlight.getHeight());
        break;
    }
    // The text keeps clear of the drop arrow: it is centred in what the arrow leaves and, when
    // too wide for that (a key name such as "D#-1" in a 36-pixel field), drawn smaller.
    const bool hasArrow = style != WideField;
    const int textWidth = hasArrow ? juce::jmax (0, w - arrowWidth) : w;
    const auto text = valueText();
    g.setColour (valueColour);
    g.setFont (fittedValueFont (text, textWidth));
    g.drawText (text, 0, textY, textWidth, 14, juce::Justification::centred, true);
}

juce::Font VelCont::fittedValueFont (const juce::String& text, int width) const
{
    auto font = FeelAndLook::arial (valueFontHeight);
    // Leaves a pixel on each side. In a 36-pixel field with an arrow the width is 22 and the room
    // 20: a text needing 26 gets a height of 13 * 20 / 26 = 10. One needing 40 would get 6.5, is
    // held at 9, and is then shortened with an ellipsis by drawText in paint.
    const float room = (float) width - 2.0f;
    const float needed = font.getStringWidthFloat (text);
    if (needed > room && needed > 0.0f)
        font = FeelAndLook::arial (juce::jmax (minimumValueFontHeight, valueFontHeight * room / needed));
    return font;
}
