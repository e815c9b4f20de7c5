/*
 * Implements one control that can take the form of a menu bar, LED switch, toggle, cycle button,
 * knob, fader, drawbar or number box. configure sets the style, range and pictures, and has to
 * come before setValue, whose cap and knob positions depend on them. Mouse input does not change
 * value here: it works out a wanted value and sends it through report as a packed word, and the
 * picture follows when the owner answers with setValue. A listener may delete the control while it
 * is told, so the mouse handlers finish their own state changes before they report.
 */
#include "widgets/StsCont.h"

#include "widgets/SkinImages.h"
#include "widgets/StsResor.h"

#include <cmath>

namespace
{
juce::Font arial (float height, bool bold = false)
{
    return juce::Font ("Arial", height, bold ? juce::Font::bold : juce::Font::plain);
}

// Drawbar bar offsets of the nine-position drawbars (values 1 to 8).
constexpr int drawbarNineStepOffsets[] = { -14, -25, -36, -46, -55, -67, -78, -91 };
} // namespace

StsCont::StsCont()
{
    setOpaque (false);
}

StsCont::~StsCont() = default;

StsResor& StsCont::images()
{
    return *sharedImages;
}

void StsCont::addListener (StsContListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void StsCont::removeListener (StsContListener* listener)
{
    // A report already under way walks its own copy of the list, so a listener removed during it
    // can still be called in that pass.
    listeners.removeAllInstancesOf (listener);
}

int StsCont::clampToRange (int v) const noexcept
{
    // Upper limit first, then the lower one, so a reversed range settles on the minimum.
    return juce::jmax (minValue, juce::jmin (maxValue, v));
}

int StsCont::capPositionFor (int v) const noexcept
{
    // A fader or drawbar whose range is empty has nothing to show: its cap stays at the
    // bottom of the track.
    const int bottom = style == StyleDrawbar ? 110 : 138;
    if (step <= 0.0)
        return bottom;
    // The top of the track is the maximum. For a fader of 0 to 127, step is 127 / 137 = 0.927, so
    // value 64 gives 63 / 0.927 + 1 = 68.96 and the cap sits at 68. style and step must be set
    // before this is called.
    return juce::jlimit (1, bottom, (int) ((double) (maxValue - v) / step + 1.0));
}

// Spreads the range over 300 degrees at 5.3 per frame and returns a frame from 0 to 54. In a range
// of 0 to 127, value 64 gives 151.2 / 5.3 = 28.5 and, rounded, frame 29. An empty or reversed
// range gives frame 0.
int StsCont::knobFrameFor (int v, int minValue, int maxValue)
{
    const double range = (double) maxValue - (double) minValue;
    if (range <= 0.0)
        return 0;
    const double d = (double) v - (double) minValue;
    double e = (300.0 - (range - d) * 300.0 / range) / 5.3;
    // The full range would come to 56.6, past the last frame used, so whatever lies above 53 goes
    // to 54: of 127, value 118 (52.6) still shows frame 53 and value 119 (53.04) shows 54.
    if (e > 53.0)
        e = 54.0;
    if (e < 0.0)
        e = 0.0;
    return (int) std::nearbyint (e); // ties to even, as the strip's frames were cut
}

// Sets the control up afresh and can be called again to change its style. The order matters for
// faders and drawbars: style, range and step have to be in place before capPositionFor reads them.
// Listeners, the captured background and the value text are left as they were.
void StsCont::configure (int id, const juce::String& text, int x, int y, int width, int height, int minV, int maxV,
                         int newStyle)
{
    controlId = id;
    label = text;
    controlWidth = width;
    controlHeight = height;
    minValue = minV;
    maxValue = maxV;
    // One below the minimum means that no value has been set yet. A wheel step up from here asks
    // for the minimum, and a cycle button that starts at 0 finds no name for -1 and stays blank.
    value = minV - 1;
    faderOffset = 0;
    hasLabel = label.isNotEmpty();

    labelColour = juce::Colour (0xddffffff);
    valueColour = juce::Colour (0xffffffff);
    if (newStyle == StyleMenuBar)
        valueColour = juce::Colour (0xfffcfcfc);
    else if (newStyle == StyleCycle)
    {
        labelColour = juce::Colour (0xff555555);
        valueColour = juce::Colour (0xff6e6e6e);
    }

    setBounds (x, y, width, height);
    style = newStyle;

    // A drawbar's handle picture is the owner's: it survives a new configuration.
    if (style != StyleDrawbar)
        firstImage = juce::Image();
    // Cleared for each style, so that a picture from an earlier configuration is not kept by a
    // style that loads none.
    secondImage = thirdImage = juce::Image();
    switch (style)
    {
    case StyleMenuBar:
        firstImage = skinImage ("value_body.png");
        secondImage = skinImage ("value_arrow.png");
        thirdImage = skinImage ("value_highlight.png");
        break;
    case StyleLedSwitch:
    case StyleLedCentred:
        firstImage = skinImage ("led.png");
        secondImage = skinImage ("led_pressed.png");
        break;
    case StyleNumberBox:
        firstImage = skinImage ("number_box.png");
        break;
    case StyleCycle:
        firstImage = skinImage ("cycle_up.png");
        secondImage = skinImage ("cycle_down.png");
        break;
    case StyleKnob:
        knobFrame = 0;
        step = (double) maxValue - (double) minValue;
        break;
    case StyleFader:
        capSize = 13;
        step = ((double) maxValue - (double) minValue) / 137.0;
        capPosition = capPositionFor (minValue);
        break;
    case StyleDrawbar:
        capSize = 41;
        step = ((double) maxValue - (double) minValue) / 109.0;
        capPosition = capPositionFor (minValue);
        break;
    default:
        break;
    }
    repaint();
}

// The owner's way to move the control. It clamps the value, recomputes the cap or knob frame and
// repaints, but reports nothing, so a listener can call it from its callback without starting a
// loop. The text is shown as given and is not derived from the clamped value.
void StsCont::setValue (int newValue, const juce::String& text)
{
    value = clampToRange (newValue);
    if (style == StyleFader || style == StyleDrawbar)
        capPosition = capPositionFor (value);
    else if (style == StyleKnob)
        knobFrame = knobFrameFor (value, minValue, maxValue);
    valueText = text;
    repaint();
}

// Keeps the part of the parent's picture that lies behind the control. source is in the parent's
// coordinates, hence the shift by the control's own position; the bounds must be final before the
// call, because a later move or resize does not renew the copy.
void StsCont::captureBackground (const juce::Image& source)
{
    if (getWidth() <= 0 || getHeight() <= 0 || ! source.isValid())
        return;
    // An opaque component tells JUCE not to paint what is behind it, which holds because paint
    // starts with this full-size copy. The early return above leaves the control transparent when
    // there is nothing to copy.
    setOpaque (true);
    backgroundCaptured = true;
    background = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    juce::Graphics g (background);
    g.drawImageAt (source, -getX(), -getY());
}

// Packs an event into 64 bits and sends it, last registered listener first. From the top, 16 bits
// each: kind, control id, subKind * 16 + channel, value. Kind 1, id 5, subKind 0, channel 2 and
// value 100 give 0x0001000500020064. The value is cut to 16 bits first, so -1 travels as 0xffff
// and does not disturb the fields above it. Kinds sent here are 1 for a drag, 2 and 3 for the
// pointer entering and leaving, 4 for a menu bar click, 6 for a switch press and 7 for a cycle or
// wheel step.
void StsCont::report (int kind, int reported)
{
    // The parts are added, as the owners decode them: for ids and sub kinds in their ranges
    // this is the UiEventWord layout.
    const juce::uint64 word =
        ((juce::uint64) (juce::uint16) kind << 48) + ((juce::uint64) (juce::uint32) controlId << 32) +
        ((juce::uint64) (juce::uint32) (subKind * 16 + channel) << 16) + (juce::uint64) (juce::uint16) reported;
    const auto copy = listeners;
    juce::Component::SafePointer<StsCont> self (this);
    for (int i = copy.size(); --i >= 0;)
    {
        copy.getUnchecked (i)->stsContChanged (this, word);
        if (self == nullptr)
            return; // a listener closed the page holding this control
    }
}

void StsCont::mouseEnter (const juce::MouseEvent&)
{
    if (reportsPointer)
        report (2, 0);
}

void StsCont::mouseExit (const juce::MouseEvent&)
{
    if (reportsPointer)
        report (3, 0);
}

void StsCont::mouseDown (const juce::MouseEvent& e)
{
    pressX = e.getPosition().x;
    pressY = e.getPosition().y;
    // Kept in screen pixels for the knob, whose drag is measured there.
    pressOnScreen = e.getScreenPosition();
    const int x = pressX;

    // Any value other than 0 counts as on and asks for 0. The report comes last, since the control
    // may be gone after it.
    auto toggleSwitch = [this]
    {
        reportedValue = value == 0 ? 1 : 0;
        armed = true;
        repaint();
        report (6, reportedValue);
    };

    switch (style)
    {
    case StyleMenuBar:
        // The press just arms the bar; the report waits for the release.
        if (pressY > 10)
            armed = true;
        break;
    case StyleLedSwitch:
        if (x < 25)
            toggleSwitch();
        break;
    case StyleLedCentred:
    {
        const int left = (getWidth() - 20) / 2;
        // Both ends are excluded: in a control 60 wide, left is 20 and x from 21 to 39 toggles.
        if (x > left && x < left + 20)
            toggleSwitch();
        break;
    }
    case StyleToggle:
        // Switches between the two ends of the range, so a value that is not the minimum goes back
        // to the minimum.
        reportedValue = value == minValue ? maxValue : minValue;
        armed = true;
        repaint();
        report (6, reportedValue);
        break;
    case StyleCycle:
        armed = true;
        repaint();
        break;
    case StyleKnob:
        dragging = true;
        // The knob adds the whole movement to this value at each drag event, so rounding does not
        // build up and moving back to the press point restores the start.
        dragStartValue = value;
        break;
    case StyleFader:
    case StyleDrawbar:
        dragging = true;
        dragStartValue = value;
        repaint();
        break;
    default:
        break;
    }
}

void StsCont::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const int y = e.getPosition().y;
    int n = value;
    switch (style)
    {
    case StyleKnob:
    {
        // Measured on the screen, not in the knob's own pixels: a page drawn smaller (the
        // CONTROLS page beside the keyboard) turns its knobs no faster than a full-size one.
        const auto moved = e.getScreenPosition() - pressOnScreen;
        // Small ranges need 15 pixels per step, larger ones one pixel. Up and right both increase:
        // from 5, a move of 40 up and 20 right gives 5 + 2 + 1 = 8, while from 64 in a large range
        // 10 up and 5 right gives 79.
        if (maxValue <= 14)
            n = dragStartValue + (-moved.y) / 15 + moved.x / 15; // integer division truncates toward zero
        else
            n = dragStartValue - moved.y + moved.x;
        break;
    }
    case StyleFader:
    {
        // The position is absolute: the 6 is about half the cap's 13 pixels, so the cap's middle
        // follows the pointer. Without a label and with a range of 0 to 127, y 75 gives 69 * 0.927
        // = 63.96, cut to 63, and so the value 64.
        int v = (int) ((double) (y - 6) * step);
        if (hasLabel)
            n = (int) (maxValue - v + 14);
        else
            n = maxValue - juce::jmax (0, v);
        break;
    }
    case StyleDrawbar:
        // The same idea with half of the 41-pixel cap: at y 75 in a range of 0 to 127, 55 * 1.165
        // is cut to 64 and gives 63. Anything at or above y 20 is the maximum.
        n = maxValue - juce::jmax (0, (int) ((double) (y - 20) * step));
        break;
    default:
        return;
    }
    n = clampToRange (n);
    reportedValue = n;
    // Compared with the value the owner last set, so until it answers with setValue further drag
    // events go on reporting.
    if (n != value)
        report (1, n);
}

void StsCont::mouseUp (const juce::MouseEvent& e)
{
    // The flags are cleared before any report, because a listener may delete the control and
    // because the repaint has to show it released.
    const bool wasArmed = armed;
    dragging = false;
    armed = false;
    switch (style)
    {
    case StyleMenuBar:
        // Sends the present value unchanged: the event tells of the click, not of a new value.
        if (wasArmed && e.getPosition().y > 13)
            report (4, value);
        break;
    case StyleCycle:
        if (wasArmed)
        {
            // Wraps at the end: in a range of 0 to 2, 2 is followed by 0. The wheel stops at the
            // limits instead.
            reportedValue = value >= maxValue ? minValue : value + 1;
            repaint();
            report (7, reportedValue);
        }
        break;
    case StyleLedSwitch:
    case StyleLedCentred:
    case StyleToggle:
        // The new value was reported at the press; the release just brings back the unpressed
        // look.
        if (wasArmed)
            repaint();
        break;
    default:
        break;
    }
}

void StsCont::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One step per wheel event, however large the movement, and for all styles. At a limit the
    // clamp gives back the present value and nothing is reported.
    int wanted = value;
    if (wheel.deltaY > 0)
        wanted = value >= maxValue ? maxValue : value + 1;
    else if (wheel.deltaY < 0)
        wanted = value - 1;
    wanted = clampToRange (wanted);
    reportedValue = wanted;
    if (wanted != value)
        report (7, wanted);
}

void StsCont::paint (juce::Graphics& g)
{
    // The size given to configure, which the layout below is measured from.
    const int W = controlWidth, H = controlHeight;
    if (backgroundCaptured && background.isValid())
        g.drawImageAt (background, 0, 0);

    switch (style)
    {
    case StyleMenuBar:
        // JUCE draws images with the opacity of the current colour, so it is set to full before
        // pictures that must not be tinted.
        g.setOpacity (1.0f);
        g.drawImage (firstImage, 0, 16, 200, 16, 0, 0, 200, 18);
        g.drawImage (secondImage, W - 14, 16, 14, 16, 0, 0, 14, 18);
        g.drawImage (thirdImage, 0, 16, W, 18, 0, 0, 100, 17);
        g.setColour (labelColour);
        g.setFont (arial (12.0f));
        g.drawText (label, 0, 0, W, 12, juce::Justification::centred, false);
        g.setColour (valueColour);
        g.drawText (valueText, 0, 16, W, 16, juce::Justification::centred, false);
        break;
    case StyleLedSwitch:
    case StyleLedCentred:
    {
        // The alpha of this colour dims the LED picture: about 40 percent when off, 90 percent
        // when on.
        g.setColour (juce::Colour (value == 0 ? 0x66000000u : 0xe6000000u));
        const auto& led = armed ? secondImage : firstImage;
        if (style == StyleLedSwitch)
        {
            // The LED sits inside the zone that toggles it (x < 25), with the label to its right;
            // centring it in a wide box would put it under the label and out of reach.
            g.drawImage (led, juce::jmin ((W - 19) / 2, 3), (H - 12) / 2, 19, 12, 0, 0, 19, 12);
            if (hasLabel)
            {
                g.setColour (labelColour);
                g.setFont (arial (12.0f));
                g.drawText (label, 36, 0, W, H, juce::Justification::centredLeft, false);
            }
        }
        else
        {
            const int w = juce::jmin (19, W);
            g.drawImage (led, (W - 19) / 2, 0, w, 12, 0, 0, w, 12);
            if (hasLabel)
            {
                g.setColour (labelColour);
                g.setFont (arial (12.0f));
                g.drawText (label, 0, 10, W, 16, juce::Justification::centred, false);
            }
        }
        break;
    }
    case StyleKnob:
    {
        // Centres a picture 46 pixels wide. A label moves the knob down by 16 pixels and the value
        // text by 18.
        const int knobX = W / 2 - 23;
        g.setOpacity (1.0f);
        if (! hasLabel)
        {
            images().drawKnob (g, knobX, 14, knobFrame, knobLit, 1.0f);
            g.setColour (valueColour);
            g.setFont (arial (11.0f));
            g.drawText (valueText, 0, 46, W, 14, juce::Justification::centred, false);
        }
        else
        {
            images().drawKnob (g, knobX, 30, knobFrame, knobLit, 1.0f);
            g.setColour (labelColour);
            g.setFont (arial (12.0f));
            g.drawText (label, 0, 0, W, 14, juce::Justification::centred, false);
            g.setColour (valueColour);
            g.setFont (arial (11.0f));
            g.drawText (valueText, 0, 64, W, 14, juce::Justification::centred, false);
        }
        break;
    }
    case StyleFader:
        paintFader (g);
        break;
    case StyleToggle:
        paintToggle (g);
        break;
    case StyleDrawbar:
        paintDrawbar (g);
        break;
    case StyleNumberBox:
        g.setOpacity (1.0f);
        g.drawImage (firstImage, (W - 54) / 2, H - 13, 54, 13, 0, 0, 54, 13);
        g.setColour (labelColour);
        g.setFont (arial (12.0f));
        g.drawText (label, 0, 0, W, 12, juce::Justification::centred, false);
        {
            // Large enough that a 6 does not read as an 8; a name too long for the box ends in
            // an ellipsis, so a cut is seen as one.
            const auto font = arial (numberBoxFontHeight);
            const juce::Rectangle<int> box ((W - 54) / 2 + 2, H - 13, 50, 13);
            g.setColour (valueColour);
            g.setFont (font);
            g.drawText (fitWithEllipsis (font, valueText, (float) box.getWidth()), box, juce::Justification::centred,
                        false);
        }
        break;
    case StyleCycle:
    {
        // The check covers a value outside the list of names, such as the -1 a control starting at
        // 0 holds before its first setValue.
        const auto name = juce::isPositiveAndBelow (value, valueNames.size()) ? valueNames[value] : juce::String();
        // The button pictures are drawn tinted: the colour's alpha is their opacity.
        g.setColour (armed ? labelColour : valueColour);
        g.drawImage (armed ? secondImage : firstImage, 0, 0, 34, 11, 0, 0, 34, 11);
        // The word stands dark on the light button, bold, so that PRE and PRG read apart.
        g.setColour (juce::Colour (cycleTextColour));
        g.setFont (arial (armed ? 10.0f : 9.5f, true));
        g.drawText (name, 0, 0, 34, 11, juce::Justification::centred, false);
        break;
    }
    default:
        break;
    }
}

// Returns the text itself when it fits, otherwise the longest beginning that fits with an
// ellipsis. Spaces before the cut are dropped, so "Grand Piano" cut after six characters reads
// "Grand" and the ellipsis. When not even the ellipsis fits the result is empty.
juce::String StsCont::fitWithEllipsis (const juce::Font& font, const juce::String& text, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    for (int length = text.length() - 1; length > 0; --length)
    {
        const auto shortened = text.substring (0, length).trimEnd() + ellipsis;
        if (font.getStringWidthFloat (shortened) <= width)
            return shortened;
    }
    return font.getStringWidthFloat (ellipsis) <= width ? ellipsis : juce::String();
}

void StsCont::paintFader (juce::Graphics& g)
{
    const int W = controlWidth;
    // A label takes the top 14 pixels, and the cap and the scale marks move down by the same
    // amount.
    const int t = hasLabel ? 14 : 0;
    const int fx = faderOffset;
    const float base = (float) (t - 16);

    g.setColour (juce::Colour (0xffbbbbbb));
    for (int major : { 24, 90, 156 })
        g.fillRect (36.0f, base + (float) major, 10.0f, 2.0f);
    for (int minor : { 40, 56, 72, 106, 122, 138 })
        g.fillRect (36.0f, base + (float) minor, 6.5f, 1.0f);

    const juce::Rectangle<float> track ((float) (fx + 14), hasLabel ? 18.0f : 4.0f, 8.0f, 140.0f);
    g.setColour (juce::Colour (0xff000000));
    g.fillRoundedRectangle (track, 7.0f);
    g.setColour (juce::Colour (0xff434242));
    g.drawRoundedRectangle (track, 7.0f, 1.0f);

    const int c = capPosition + t;
    g.setColour (juce::Colour (0xaa070707));
    // While dragged the shadow lies one pixel further right, which makes the cap look lifted.
    g.fillRoundedRectangle ((float) (fx + (dragging ? 2 : 1)), (float) (c + 1), 38.0f, 15.0f, 5.0f);
    // Without this the cap would be drawn with the shadow's alpha.
    g.setOpacity (1.0f);
    g.drawImageAt (images().faderCap, fx, c);

    g.setFont (arial (12.0f));
    if (hasLabel)
    {
        g.setColour (labelColour);
        g.drawText (label, 0, 0, W, 12, juce::Justification::centred, false);
    }
    g.setColour (valueColour);
    g.setFont (arial (11.0f));
    // Under the track, inside the control: a labelled fader of 180 pixels (the program page's
    // Level) would otherwise lose the bottom of its value.
    g.drawText (valueText, 0, hasLabel ? juce::jmin (170, controlHeight - 12) : 158, W, 12,
                juce::Justification::centred, false);
}

void StsCont::paintToggle (juce::Graphics& g)
{
    const int W = controlWidth;
    const int y0 = controlHeight - 20;
    if (hasLabel)
    {
        g.setColour (juce::Colour (0xffffffff));
        g.setFont (arial (12.0f));
        g.drawText (label, 0, 0, W, 14, juce::Justification::centred, false);
    }
    // On and off read from the fill and the text, not only from the outline: a lit switch is
    // filled in its colour and reads its caption (or "ON") in white, an unlit one is dark
    // with a grey "OFF".
    const bool on = value > 0;
    const juce::Rectangle<float> box (2.0f, (float) y0, (float) (W - 4), 19.0f);
    const juce::Colour onColour (switchColourMode == 1 ? 0xffff80c0 : 0xff0063e8);
    // Lit or not depends on the value being above 0, not on where it lies in the range.
    g.setColour (on ? onColour.withMultipliedBrightness (0.62f) : juce::Colour (0xff292929));
    g.fillRoundedRectangle (box, 2.0f);
    g.setColour (on ? onColour : juce::Colour (0xff7e7e7e));
    g.drawRoundedRectangle (box, 2.0f, 2.0f);

    const auto text = innerText.isNotEmpty() ? innerText : juce::String (on ? "ON" : "OFF");
    g.setColour (on ? juce::Colour (0xffffffff) : juce::Colour (0xffb4b4b4));
    g.setFont (arial (innerText.isNotEmpty() ? 14.0f : 12.0f, true));
    g.drawText (text, 2, y0, W - 4, 19, juce::Justification::centred, true);
}

void StsCont::paintDrawbar (juce::Graphics& g)
{
    const int px = (getWidth() - 32) / 2;
    // How far the handle picture is shifted up; the component's top edge cuts off the rest. For a
    // maximum of 127, value 64 gives 46.08 + 3, cut to 49, so -49. For a maximum of 8, the values
    // 1 to 8 use the table, and 0 rests at -3 as other ranges do.
    int o = -3;
    if (maxValue == 127)
        o = -(int) ((double) value * 0.72 + 3.0);
    else if (maxValue == 8 && value >= 1 && value <= 8)
        o = drawbarNineStepOffsets[value - 1];

    g.setColour (juce::Colour (0x44000000));
    g.fillRect (px + 5, o + 101, 32, 54);
    g.fillRect (px + 26, o, 8, 100);
    g.setOpacity (1.0f);
    g.drawImage (firstImage, px, o, 32, 151, 0, 0, 32, 151);
    g.setColour (valueColour);
    g.setFont (arial (11.0f));
    g.drawText (valueText, 0, 150, getWidth(), 12, juce::Justification::centred, false);
    // Three bands of falling darkness over the top ten pixels make the handle seem to slide out
    // from under an edge, so they have to be drawn after it.
    g.setColour (juce::Colour (0x44000000));
    g.fillRect (px, 0, 32, 7);
    g.setColour (juce::Colour (0x33000000));
    g.fillRect (px, 7, 32, 2);
    g.setColour (juce::Colour (0x22000000));
    g.fillRect (px, 9, 32, 1);
}
