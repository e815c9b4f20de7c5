/*
 * Builds a page from one panel picture, three rows of nine controls, sixteen channel buttons and
 * sixteen strips, and shares the 27 controls between the channels by rebinding them. A moved
 * control sends a word to stsContChanged, which shows the value through showControllerValue and
 * then hands it to the bridge; a value from elsewhere enters at showControllerValue directly. A
 * pick on a button or strip goes through selectChannel, which sets selectedChannel, the state that
 * decides where a value is shown. The constructor creates the children, and layoutControls must
 * follow to place them inside the holder, which carries the scale.
 */
#include "pages/kontrols.h"

#include "bridge/EditorBridge.h"
#include "engine/EngineTypes.h"
#include "pages/ChannelCntrClass.h"
#include "pages/ControlsRules.h"
#include "pages/PanelBackdrop.h"
#include "parameters/AutomationParamTable.h"
#include "widgets/StsLabel.h"
#include "widgets/WheelCnt.h"

namespace
{
using namespace ControlsRules;

const char* const upperLabels[numPositions] = { "FILTER 1", "FILTER 2", "ATTACK", "RELEASE", "MOTION",
                                                "FX 1",     "FX 2",     "DELAY",  "REVERB" };
const char* const drawbarLabels[numPositions] = {
    "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'"
};

// Panel rectangles of position k of each row.
juce::Rectangle<int> faderArea (int k)
{
    // The three rows of controls step by 66 pixels and nearly share their centres: position 0 is
    // centred at x 90 here, at 89 for the knob and at 88 for the switch. buildPanelLabels repeats
    // the step in its own numbers, so a change here has to be made there too.
    return { 70 + 66 * k, 126, 40, 178 };
}
juce::Rectangle<int> knobArea (int k)
{
    return { 56 + 66 * k, 46, 66, 60 };
}
juce::Rectangle<int> switchArea (int k)
{
    return { 68 + 66 * k, 330, 40, 30 };
}

// Channel buttons: a 4 x 4 grid from panel point (694, 60).
constexpr int buttonGridX = 694, buttonGridY = 60;
juce::Point<int> buttonOffset (int i)
{
    // Fills row by row: button 6 is column 2 of row 1, so its offset is (112, 36) and its panel
    // point (806, 96).
    return { 56 * (i % 4), 36 * (i / 4) };
}

// Strips: 4 x 4 below the panel, each 230 x 80 at half scale.
juce::Point<int> stripPosition (int i)
{
    // Strip 5 lands at (239, 526). The last row ends at 714 + 80 = 794, which with panelY 20 makes
    // the 814 of contentHeight, so moving a row means changing that constant as well. The index
    // must stay within 0..15, as ys has four entries.
    static constexpr int xs[] = { 0, 239, 478, 717 };
    static constexpr int ys[] = { 430, 526, 622, 714 };
    return { xs[i % 4], ys[i / 4] };
}
constexpr float stripScale = 0.5f;

juce::String decimal (int value)
{
    return juce::String (value);
}
} // namespace

/** Holds the panel and every child; scaled as a whole when the page is too short for it. */
class kontrols::Holder : public juce::Component
{
public:
    // The holder itself lets clicks through and its children still receive them, so the empty
    // panel never swallows the mouse.
    explicit Holder (kontrols& o) : owner (o) { setInterceptsMouseClicks (false, true); }

    void paint (juce::Graphics& g) override { owner.paintPanel (g); }

private:
    kontrols& owner;
};

kontrols::kontrols (EditorBridge* b) : bridge (b), holder (std::make_unique<Holder> (*this))
{
    setOpaque (false);
    addAndMakeVisible (*holder);

    // Hands a new child to owned, which deletes it, and to the holder, which shows it; the member
    // pointers and arrays are plain views. addChildComponent leaves the child invisible, so one
    // that should be seen needs its own setVisible (true).
    auto adopt = [this] (auto* component) -> decltype (component)
    {
        owned.add (component);
        holder->addChildComponent (component);
        return component;
    };

    pitchWheel = adopt (new WheelCnt (64, true));
    modWheel = adopt (new WheelCnt (0, false));
    pitchWheel->setVisible (false);
    modWheel->setVisible (false);

    for (int k = 0; k < numPositions; ++k)
    {
        faders[(size_t) k] = adopt (new StsCont());
        switches[(size_t) k] = adopt (new StsCont());
        knobs[(size_t) k] = adopt (new StsCont());

        const auto f = faderArea (k), s = switchArea (k), n = knobArea (k);
        // These rectangles are relative to the panel. layoutControls sets the page bounds later by
        // shifting the same areas by panelX and panelY.
        faders[(size_t) k]->configure (k, {}, f.getX(), f.getY(), f.getWidth(), f.getHeight(), 0, 127, StyleFader);
        switches[(size_t) k]->configure (k, {}, s.getX(), s.getY(), s.getWidth(), s.getHeight(), 0, 127, StyleToggle);
        knobs[(size_t) k]->configure (k, {}, n.getX(), n.getY(), n.getWidth(), n.getHeight(), 0, 127, StyleKnob);
        switches[(size_t) k]->innerText = decimal (k + 1);
        if (k < 4)
            switches[(size_t) k]->switchColourMode = 1;
    }

    // The panel never changes size: it is drawn once, and the faders keep their part of it.
    panelImage = buildPanelLabels();
    panelDrawn.setSource (panelImage);
    for (auto* fader : faders)
        fader->captureBackground (panelImage);

    valueLabel = adopt (new StsLabel());
    valueLabel->fontName = "Arial";
    valueLabel->fontHeight = 12.0f;
    valueLabel->textColour = 0xffbbbbbb;
    valueLabel->justification = juce::Justification::centred;
    valueLabel->setBounds (754, 212, 200, 14);
    valueLabel->setVisible (true);

    for (int e = 0; e < numEntries; ++e)
    {
        auto* control = controlForEntry (e);
        control->setVisible (true);
        control->addListener (this);
        control->reportsPointer = true;
    }
    // Runs before the buttons and strips exist: their arrays still hold null, which is why
    // selectChannel tests those pointers. Button 1 is therefore lit separately once the buttons
    // have been made.
    selectChannel (0);

    for (int i = 0; i < numChannels; ++i)
    {
        // The buttons differ in their caption and place alone, so stsbutClicked tells them apart
        // by pointer and not by id.
        auto* button = adopt (new StsBut (decimal (i + 1), 0, false, 20, 12.0f));
        button->captionColour = juce::Colours::white;
        button->addListener (this);
        button->setVisible (true);
        const auto offset = buttonOffset (i);
        // The home position is kept relative to the panel, and layoutControls passes the panel's
        // origin to placeAtHome on each layout.
        button->homeX = buttonGridX + offset.x;
        button->homeY = buttonGridY + offset.y;
        button->setButtonBounds (button->homeX, button->homeY, 50, 36);
        channelButtons[(size_t) i] = button;
    }
    channelButtons[0]->setLit (true);

    for (int i = 0; i < numChannels; ++i)
    {
        auto* strip = adopt (new ChannelCntrClass (i));
        strip->addChangeListener (this);
        strip->setVisible (true);
        strips[(size_t) i] = strip;
    }
}

kontrols::~kontrols()
{
    // The page is taken off the strips' listener lists while they still exist; owned deletes them
    // just below.
    for (auto* strip : strips)
        if (strip != nullptr)
            strip->removeChangeListener (this);
    // The children go before the holder that shows them.
    owned.clear();
    holder.reset();
}

// Maps a flat entry to a row and a position: the remainder by nine is the position and the range
// picks the row, so entry 12 is knob 3. The comparisons rely on the order faders, knobs, switches.
// An entry outside 0..26 gives nullptr; the loops over numEntries stay inside and use the result
// untested.
StsCont* kontrols::controlForEntry (int entry) const
{
    if (! juce::isPositiveAndBelow (entry, numEntries))
        return nullptr;
    const auto k = (size_t) (entry % numPositions);
    if (entry < firstKnobEntry)
        return faders[k];
    if (entry < firstSwitchEntry)
        return knobs[k];
    return switches[k];
}

void kontrols::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191919));
}

// Scales the holder instead of the single children, so the child positions below stay in unscaled
// panel units. A page 1000 wide and 407 high gets fit 0.5 and a holder of 2000 x 814. A height of
// 0 keeps fit at 1, which avoids a division by zero.
void kontrols::layoutControls (int x, int y, int width, int height)
{
    layoutWidth = width;
    layoutHeight = height;
    setBounds (x, y, width, height);

    // Too short for the panel and all four rows of strips: draw everything smaller.
    fit = height > 0 && height < contentHeight ? (float) height / (float) contentHeight : 1.0f;
    // Rounded up so that the scaled holder still reaches the page's right and bottom edges; the
    // height is also held at contentHeight or more, so the last row of strips is not cut off.
    const int innerWidth = (int) std::ceil ((float) width / fit);
    const int innerHeight = juce::jmax (contentHeight, (int) std::ceil ((float) height / fit));
    // The transform is set on every layout, as a page that grows back to full height has to lose
    // its earlier scale.
    holder->setTransform (fit < 1.0f ? juce::AffineTransform::scale (fit) : juce::AffineTransform());
    holder->setBounds (0, 0, innerWidth, innerHeight);
    // Drawn smaller, every picture on the page would be resampled on each paint: the page
    // keeps its drawn content instead, and a control that changes redraws only its own area.
    holder->setBufferedToImage (fit < 1.0f);

    // An inner width of 1000 gives 25. A page narrower than the panel gives a negative value, such
    // as -25 for 900, and the panel is then cut at both sides.
    panelX = (innerWidth - panelWidth) / 2; // truncated toward zero
    panelY = 20;

    for (int k = 0; k < numPositions; ++k)
    {
        faders[(size_t) k]->setBounds (faderArea (k).translated (panelX, panelY));
        knobs[(size_t) k]->setBounds (knobArea (k).translated (panelX, panelY));
        switches[(size_t) k]->setBounds (switchArea (k).translated (panelX, panelY));
    }
    for (int i = 0; i < numChannels; ++i)
    {
        channelButtons[(size_t) i]->placeAtHome (panelX, panelY);
        auto* strip = strips[(size_t) i];
        // The scale goes in before drawWidth and drawHeight are read for the bounds; keep this
        // order.
        strip->setScale (stripScale);
        const auto at = stripPosition (i);
        strip->setBounds (panelX + at.x, panelY + at.y, strip->drawWidth, strip->drawHeight);
    }
    pitchWheel->setBounds (panelX - 150, panelY + 90, 33, 130);
    modWheel->setBounds (panelX - 100, panelY + 90, 33, 130);
    valueLabel->setBounds (panelX + 754, 220, 160, 24);
    // Children moved while the page was not on screen report no repaint of their own.
    holder->repaint();
}

// Moves the light, then points the same 27 controls at the new channel's rows. A number outside
// 0..15 changes nothing, and choosing the current channel again simply reloads it. No change
// message is sent from here: the two click handlers do that, so a caller in the program does not
// trigger the page's listeners.
void kontrols::selectChannel (int channel)
{
    if (! juce::isPositiveAndBelow (channel, numChannels))
        return;
    if (auto* previous = channelButtons[(size_t) selectedChannel])
        previous->setLit (false);
    // Set before the bridge test, so a page without a bridge still moves its light and remembers
    // the channel.
    selectedChannel = channel;
    if (auto* button = channelButtons[(size_t) channel])
        button->setLit (true);

    if (bridge == nullptr)
        return;
    const auto& table = bridge->parameters();
    for (int e = 0; e < numEntries; ++e)
    {
        const int row = rowOf (table, e, channel);
        auto* control = controlForEntry (e);
        // stsContChanged reads the row and the channel back out of a control's word, so both have
        // to be rebound together with the value. A control left on its old row would edit the
        // previous channel.
        control->controlId = row;
        control->subKind = AutomationParamTable::entryOf (table.paramNameKind, row);
        control->channel = channel;
        const int value = bridge->rowValue (row);
        control->setValue (value, decimal (value));
    }

    // The wheels take their positions from the strip, which keeps the channel's pitch bend and
    // modulation. The strip is null during construction, and the wheels then keep their starting
    // values.
    if (auto* strip = strips[(size_t) channel])
    {
        pitchWheel->setWheelValue (strip->controllerValue (ChannelCntrClass::pitchBendSlot));
        modWheel->setWheelValue (strip->controllerValue (ChannelCntrClass::modulationSlot));
    }
}

// Shows a value without calling editRow, so an incoming change is not returned to the bridge from
// here. placementOf answers two separate questions, which controls of the selected channel show
// the row and which strip slot does; a row may have both, one or neither. The value text is
// fetched only when a control needs it.
void kontrols::showControllerValue (int row, int value)
{
    if (bridge == nullptr)
        return;
    const auto& table = bridge->parameters();
    const auto placement = placementOf (table, row, selectedChannel);
    if (! placement.entries.isEmpty())
    {
        const auto text = bridge->rowValueText (row, value);
        for (int e : placement.entries)
            controlForEntry (e)->setValue (value, text);
    }
    if (juce::isPositiveAndBelow (placement.stripChannel, numChannels))
        strips[(size_t) placement.stripChannel]->setControllerValue (placement.stripSlot, value);
}

void kontrols::refreshAllChannels()
{
    if (bridge == nullptr)
        return;
    // Goes through 16 x 27 = 432 rows. Using showControllerValue for all of them keeps the choice
    // between controls and strips in one place.
    const auto& table = bridge->parameters();
    for (int c = 0; c < numChannels; ++c)
        for (int e = 0; e < numEntries; ++e)
        {
            const int row = rowOf (table, e, c);
            showControllerValue (row, bridge->rowValue (row));
        }
}

// Sorts a control's word by effectOf: a value is shown and sent, a pointer word sets or clears the
// name in the label, and the rest is dropped. The row in the word is the controlId that
// selectChannel assigned.
void kontrols::stsContChanged (StsCont*, juce::uint64 word)
{
    const int row = UiEventWord::index (word);
    switch (effectOf (word))
    {
    case WordEffect::setValue:
    {
        // Mouse-wheel steps (kind 7) count like drags and clicks, as on every other page.
        const int value = UiEventWord::value (word);
        // A word made for another channel than the selected one is not shown here, but its edit
        // below still goes to the row it names.
        if (UiEventWord::channel (word) == selectedChannel)
            showControllerValue (row, value);
        if (bridge != nullptr)
            bridge->editRow (row, value);
        break;
    }
    case WordEffect::showName:
        valueLabel->text = bridge != nullptr ? bridge->parameterBaseName (row) : juce::String();
        valueLabel->repaint();
        break;
    case WordEffect::clearName:
        valueLabel->text = {};
        valueLabel->repaint();
        break;
    case WordEffect::ignore:
        break;
    }
}

void kontrols::stsbutClicked (StsBut* button, int)
{
    for (int i = 0; i < numChannels; ++i)
        if (channelButtons[(size_t) i] == button)
        {
            // The channel is selected before the message goes out, so a listener that reads
            // selectedChannel finds the new one. sendChangeMessage delivers later, and quick
            // repeats may arrive as one message.
            selectChannel (i);
            // The editor plays the keyboards on the channel the user picked here.
            sendChangeMessage();
            return;
        }
}

void kontrols::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Any change message from a strip counts as a pick of its channel, with the same order of
    // steps as a button click.
    for (int i = 0; i < numChannels; ++i)
        if (strips[(size_t) i] == source)
        {
            selectChannel (i);
            sendChangeMessage();
            return;
        }
}

// Paints in layers, and later layers cover earlier ones: backdrop, plates, legends, header bars,
// cleaned band, brackets and their legends. The constructor calls it once, so whatever it reads,
// such as bridge, skin and scale, must be set by then.
juce::Image kontrols::buildPanelLabels() const
{
    juce::Image image (juce::Image::ARGB, panelWidth, panelHeight, true);
    juce::Graphics g (image);
    // A page on its own has no instrument behind it: a plain panel.
    drawPanelBackdrop (bridge != nullptr ? &skin.get() : nullptr, g, panelWidth, panelHeight,
                       juce::Colour (0xff000000));

    const auto plain = juce::Font ("Arial", 12.0f * scale, juce::Font::plain);
    const auto italic = juce::Font ("Arial", 12.0f * scale, juce::Font::italic);
    const auto bold = juce::Font ("Arial", 12.0f, juce::Font::bold);
    const auto unscaledItalic = juce::Font ("Arial", 12.0f, juce::Font::italic);

    // The legends are light grey, and so is the brushed panel: each stands on a dark plate.
    const auto plate = [&g] (juce::Rectangle<float> area)
    {
        g.setColour (juce::Colour (0xd0303438));
        g.fillRoundedRectangle (area, 3.0f);
    };
    constexpr auto centred = juce::Justification::centred;
    for (int k = 0; k < numPositions; ++k)
    {
        const juce::Rectangle<int> upper (56 + 66 * k, 106, 66, 12);
        const juce::Rectangle<int> drawbar (56 + 66 * k, 306, 66, 12), switchLabel (56 + 66 * k, 320, 66, 12);
        drawLegendPlate (g, plain, upperLabels[k], upper, centred);
        // The two lower legends of a position share one plate.
        plate (legendPlateArea (italic, drawbarLabels[k], drawbar, centred)
                   .getUnion (legendPlateArea (italic, organSwitchNames[k], switchLabel, centred)));
    }
    drawLegendPlate (g, bold, "Channels:", { 740, 40, 90, 14 }, juce::Justification::left);

    // The texts come in a second pass after all the plates, so a plate that reaches into the next
    // position cannot cover a legend already drawn.
    g.setColour (juce::Colour (0xffdddddd));
    g.setFont (plain);
    for (int k = 0; k < numPositions; ++k)
        g.drawText (upperLabels[k], 56 + 66 * k, 106, 66, 12, juce::Justification::centred, false);
    g.setFont (italic);
    for (int k = 0; k < numPositions; ++k)
    {
        g.drawText (drawbarLabels[k], 56 + 66 * k, 306, 66, 12, juce::Justification::centred, false);
        g.drawText (organSwitchNames[k], 56 + 66 * k, 320, 66, 12, juce::Justification::centred, false);
    }

    g.setFont (bold);
    g.setColour (juce::Colour (0xffc0c0c0));
    g.drawText ("Channels:", 740, 40, 90, 14, juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (0xff2168a3));
    g.fillRect (42, 20, 620, 18);
    g.fillRect (42, 400, 620, 2);
    g.setFont (unscaledItalic);
    g.setColour (juce::Colour (0xffffffff));
    g.drawText ("CONTROL", 42, 20, 620, 18, juce::Justification::centred, true);

    // The strip under the switches repeated where the brackets go, so they stand on a
    // clean background.
    const auto band = image.getClippedImage ({ 10, 390, 420, 10 }).createCopy();
    // Covers x 142..562 and y 374..384, which holds both horizontal bracket lines at y 380. The
    // band was copied first because a clipped image shares its pixels with the picture being
    // painted.
    g.drawImageAt (band, 142, 374);

    g.setColour (juce::Colour (0xffb1b1b1));
    const float t = 1.9f;
    // The bracket ends stand on switch centres, 88 + 66 * k: 154 to 286 joins positions 1 to 3,
    // and 352 to 550 joins positions 4 to 7. The gaps from 164 to 276 and from 402 to 500 leave
    // room for the legends.
    g.drawLine (154, 380, 154, 370, t);
    g.drawLine (154, 380, 164, 380, t);
    g.drawLine (286, 380, 276, 380, t);
    g.drawLine (286, 380, 286, 370, t);
    g.drawLine (352, 380, 352, 370, t);
    g.drawLine (352, 380, 402, 380, t);
    g.drawLine (550, 380, 500, 380, t);
    g.drawLine (550, 380, 550, 370, t);

    const juce::Rectangle<int> chorus (154, 370, 132, 20), percussion (352, 370, 198, 20);
    drawLegendPlate (g, unscaledItalic, "CHORUS/VIBRATO", chorus, centred);
    drawLegendPlate (g, unscaledItalic, "PERCUSION", percussion, centred);
    g.setFont (unscaledItalic);
    g.setColour (juce::Colour (0xffdddddd));
    g.drawText ("CHORUS/VIBRATO", chorus, juce::Justification::centred, true);
    g.drawText ("PERCUSION", percussion, juce::Justification::centred, true);
    return image;
}

void kontrols::paintPanel (juce::Graphics& g)
{
    // Called from the holder's paint, so the coordinates are the holder's unscaled ones and its
    // transform does any shrinking.
    panelDrawn.draw (g, { panelX, panelY, panelWidth, panelHeight });
}

juce::Component& kontrols::content() const noexcept
{
    return *holder;
}
