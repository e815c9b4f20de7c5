/*
 * Builds the mixer page and keeps its strips in step with the parameter rows. A control's word
 * arrives in stsContChanged and goes through handleMixerEvent, which shows the new value and hands
 * it to the bridge; rows changed elsewhere enter through showRow, which redraws a whole channel or
 * one control. Requests for the shell are queued in events and announced by a change message, so
 * the shell has to empty the queue. The page picture is drawn once, before the strips are built,
 * because each strip cuts its background out of it.
 */
#include "pages/ChMixerComp.h"

#include "bridge/EditorBridge.h"
#include "engine/EngineTypes.h"
#include "objects/ObjectStore.h"
#include "pages/MixButt.h"
#include "pages/MixerRules.h"
#include "pages/Mixer_Channel.h"
#include "pages/NameSlot.h"
#include "pages/PanelBackdrop.h"
#include "parameters/AutomationParamTable.h"
#include "widgets/Vu_Meter.h"

namespace
{
using namespace MixerRules;

/** The control of each mixer row 0..10 on a strip. */
struct StripControl
{
    const char* label;
    int x, y, width, height, minValue, maxValue, style;
};

// The position in this table is the mixer row. buildStrip creates the controls in this order, and
// stripPicture, control() and stsContChanged rely on that index, so moving an entry would tie a
// control to another parameter.
constexpr StripControl stripControls[numStripControls] = {
    { "Insert", 2, 2, 54, 26, 1, 2048, StyleNumberBox },  // insert FX chain
    { "", 12, 42, 34, 11, 0, 1, StyleCycle },             // insert output, under its caption
    { "", 36, 64, 14, 8, 0, 1, StyleLedCentred },         // FX allocation
    { "Aux 1", 2, 82, 54, 26, 1, 2048, StyleNumberBox },  // aux 1 FX chain
    { "", 2, 110, 54, 60, 0, 100, StyleKnob },            // aux 1 level
    { "", 12, 170, 34, 11, 0, 1, StyleCycle },            // aux 1 output
    { "Aux 2", 2, 190, 54, 26, 1, 2048, StyleNumberBox }, // aux 2 FX chain
    { "", 2, 218, 54, 60, 0, 120, StyleKnob },            // aux 2 level
    { "", 12, 278, 34, 11, 0, 1, StyleCycle },            // aux 2 output
    { "Pan", 2, 294, 54, 76, -64, 64, StyleKnob },
    { "", 18, 384, 34, 180, -96, 24, StyleFader }, // level
};

constexpr int pictureWidth = 984, pictureHeight = 678;
constexpr int stripTop = headerHeight;

/** The frame of one strip: its outline, the boxes around the control groups and the two
    captions. */
juce::Image stripPicture()
{
    juce::Image picture (juce::Image::ARGB, stripWidth, stripHeight, true);
    juce::Graphics g (picture);
    g.setColour (juce::Colour (0xff5b5b5b));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) stripWidth, (float) stripHeight, 4.0f, 1.0f);
    for (auto box :
         { juce::Rectangle<int> (0, 0, 58, 56), { 0, 78, 58, 108 }, { 0, 185, 58, 108 }, { 0, 292, 58, 83 } })
        g.drawRect (box, 1);
    // The light legends (the controls' own and the two captions) on dark plates, so that
    // they read on the light strip.
    const auto controlFont = juce::Font ("Arial", 12.0f, juce::Font::plain);
    // The four controls with a label of their own: Insert, Aux 1, Aux 2 and Pan. The plate covers
    // the top 12 pixels of the control, where the label goes.
    for (int k : { 0, 3, 6, 9 })
    {
        const auto& control = stripControls[k];
        drawLegendPlate (g, controlFont, control.label, { control.x, control.y, control.width, 12 },
                         juce::Justification::centred);
    }
    const auto captionFont = juce::Font ("Arial", 11.0f, juce::Font::plain);
    // Taken from the class so that the place is defined once. It fills the gap exactly: the Insert
    // box ends at y = 2 + 26 = 28, the caption is 14 high, and the switch starts at 42.
    const auto outputCaption = ChMixerComp::outputCaptionArea();
    drawLegendPlate (g, captionFont, "Output", outputCaption, juce::Justification::centred);
    // Ends at x = 2 + 34 = 36, where the FX allocation switch begins.
    drawLegendPlate (g, captionFont, "Alloc.", { 2, 61, 34, 16 }, juce::Justification::centred);
    g.setFont (captionFont);
    g.setColour (juce::Colour (0xffdddddd));
    g.drawText ("Output", outputCaption, juce::Justification::centred, false);
    g.drawText ("Alloc.", 2, 61, 34, 16, juce::Justification::centred, false);
    return picture;
}

// Layers the picture from back to front: the panel, the strips, then one gradient over both, so
// that the shading runs across the whole page and does not start afresh on each strip.
juce::Image pagePicture (FeelAndLook* skin)
{
    juce::Image picture (juce::Image::ARGB, pictureWidth, pictureHeight, true);
    juce::Graphics g (picture);
    drawPanelBackdrop (skin, g, pictureWidth, pictureHeight, juce::Colour (0x44000000));
    const auto strip = stripPicture();
    for (int i = 0; i < numStrips; ++i)
        g.drawImageAt (strip, stripPitch * i, stripTop);
    // Goes from a faint light tint to a stronger dark one. The end point lies outside the picture,
    // so the bottom right corner of the filled area gets about 85 percent of the way to the dark
    // colour.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x1ac3c3c3), 40.0f, 232.0f, juce::Colour (0x68030403),
                                             1168.0f, 616.0f, false));
    g.fillRect (0, 0, 976, 626);
    return picture;
}
} // namespace

ChMixerComp::ChMixerComp (EditorBridge* owner) : bridge (owner)
{
    // A page on its own has no instrument behind it: a plain panel.
    background = pagePicture (bridge != nullptr ? &skin.get() : nullptr);

    header = std::make_unique<MixButt>();
    // The header buttons outlive no listener by themselves: the destructor has to remove the page
    // from them again.
    for (auto* button : header->buttons)
        button->addChangeListener (this);
    header->setSize (944, headerHeight);
    addAndMakeVisible (*header);

    for (int channel = 0; channel < numStrips; ++channel)
        buildStrip (channel);

    setSize (944, pictureHeight);
    // The page starts hidden; whoever opens it has to place it and make it visible.
    setVisible (false);
}

ChMixerComp::~ChMixerComp()
{
    // The strips first, the last first; each takes its controls, meter and label with it.
    while (! strips.isEmpty())
        strips.removeLast();
    if (header != nullptr)
        for (auto* button : header->buttons)
            button->removeChangeListener (this);
    header.reset();
}

// Needs the finished background picture. The strip belongs to the strips array from the first line
// on, and its place in the array is its channel number, which control() and refreshChannelStrip
// depend on.
void ChMixerComp::buildStrip (int channel)
{
    auto* strip = strips.add (new Mixer_Channel (channel));
    // getClippedImage alone would share the pixels of the page picture; createCopy gives the strip
    // an image of its own size and storage.
    strip->background =
        background.getClippedImage ({ stripPitch * channel, stripTop, stripWidth, stripHeight }).createCopy();

    strip->meter = std::make_unique<Vu_Meter>();
    strip->meter->setBounds (8, 406, 5, 109);
    strip->addAndMakeVisible (*strip->meter);

    // The parameter table is read at channel * 16, so channel 2 looks at row 32. Without a bridge
    // there is no table to ask, and the mixer kind is used.
    const int nameKind = bridge != nullptr
                             ? AutomationParamTable::entryOf (bridge->parameters().paramNameKind, channel * 16)
                             : ParamNameKind::Mixer;
    for (int k = 0; k < numStripControls; ++k)
    {
        const auto& spec = stripControls[k];
        auto* control = strip->controls.add (new StsCont());
        strip->addAndMakeVisible (control);
        // The control is given k as its number, the same index it has in the strip's controls
        // array.
        control->configure (k, spec.label, spec.x, spec.y, spec.width, spec.height, spec.minValue, spec.maxValue,
                            spec.style);
        control->labelColour = juce::Colour (0xffdddddd);
        if (spec.style == StyleCycle)
            control->valueNames = { "PRG", "PRE", "POST" };
        if (k == AutomationParamTable::MixerPan)
            control->knobLit = true;
        control->channel = channel;
        control->subKind = nameKind;
        control->addListener (this);
        // A click on an FX-chain box opens the chooser; the box itself answers only the wheel.
        if (isFxChainRow (k))
            control->addMouseListener (this, false);
    }

    strip->categoryLabel = std::make_unique<NameSlot> (NameSlot::CategoryLabel, 0);
    strip->categoryLabel->setBounds (0, 565, 58, 18);
    strip->addAndMakeVisible (*strip->categoryLabel);

    strip->setBounds (stripPitch * channel, stripTop, stripWidth, stripHeight);
    addAndMakeVisible (strip);
}

// Gives null for a channel out of range, and also for k out of range, since OwnedArray's index
// operator returns null there. Callers have to check.
StsCont* ChMixerComp::control (int channel, int k) const
{
    if (! juce::isPositiveAndBelow (channel, strips.size()))
        return nullptr;
    return strips.getUnchecked (channel)->controls[k];
}

void ChMixerComp::layoutStrips (int x, int y, int width, int height)
{
    leftMargin = leftMarginFor (width);
    setBounds (x, y, width, height);
    // The header moves right by the margin but keeps the full width, so its right end reaches past
    // the page and is clipped. The strips take the same margin, which keeps buttons and strips
    // aligned.
    header->setBounds (leftMargin, 0, width, headerHeight);
    for (int i = 0; i < strips.size(); ++i)
        strips.getUnchecked (i)->setBounds (leftMargin + stripPitch * i, stripTop, stripWidth, stripHeight);
}

void ChMixerComp::handleMixerEvent (juce::uint64 word, bool apply)
{
    if (! apply)
        return;
    // A negative row means that the word asks for no edit.
    const auto action = actionFor (word);
    if (action.row < 0 || bridge == nullptr)
        return;
    // The page is updated directly here and does not wait for the change to come back from the
    // bridge.
    showRow (action.row, action.value);
    bridge->editRow (action.row, action.value);
}

void ChMixerComp::showRow (int row, int value)
{
    if (bridge == nullptr)
        return;
    switch (routeOf (bridge->parameters(), row))
    {
    case RowRoute::channelStrip:
        refreshChannelStrip (row, value);
        break;
    case RowRoute::controlText:
        refreshControlText (row, value);
        break;
    case RowRoute::nothing:
        break;
    }
}

// Visits only the program rows: showing one of them redraws the channel's button, category and
// controls, so the other mixer rows need no visit of their own.
void ChMixerComp::refreshAllStrips()
{
    if (bridge == nullptr)
        return;
    for (int c = 0; c < numStrips; ++c)
    {
        const int row = AutomationParamTable::programRow (c);
        showRow (row, bridge->rowValue (row));
    }
}

void ChMixerComp::refreshControlText (int row, int value)
{
    if (bridge == nullptr)
        return;
    const auto& table = bridge->parameters();
    const int c = AutomationParamTable::entryOf (table.paramChannel, row);
    const int k = AutomationParamTable::entryOf (table.paramNumber, row);
    // The table gives the channel and the control number for the row. Numbers from 11 up, such as
    // the program row's, have no control on the strip; control() then checks the channel.
    auto* target = juce::isPositiveAndBelow (k, numStripControls) ? control (c, k) : nullptr;
    if (target == nullptr)
        return;
    target->setValue (value, bridge->rowValueText (row, value));
}

void ChMixerComp::refreshChannelStrip (int row, int value)
{
    if (bridge == nullptr)
        return;
    const int c = AutomationParamTable::entryOf (bridge->parameters().paramChannel, row);
    // The unchecked accesses to the button and the strip below rely on this test.
    if (! juce::isPositiveAndBelow (c, numStrips))
        return;

    // The MIDI input thread replaces the program copy when the instrument sends one: the
    // label is read from the head of it the bridge copies.
    const auto head = bridge->channelProgramHead (Channel::fromIndex (c));
    const auto label = programLabelOf (head.bytes, (size_t) head.size);

    auto& button = *header->buttons.getUnchecked (c);
    // The number comes from the row's value, while the name and the category come from the program
    // data.
    button.numberText = programNumberText (value);
    button.setProgramName (label.name);
    button.repaint();

    auto& category = *strips.getUnchecked (c)->categoryLabel;
    category.categoryText = programCategoryName (label.categoryCode);
    category.repaint();

    for (int k = 0; k < numStripControls; ++k)
    {
        // Each control is read afresh from the bridge, because the value passed in belongs to the
        // program row only.
        const int controlRow = AutomationParamTable::mixerRow (c, k);
        refreshControlText (controlRow, bridge->rowValue (controlRow));
    }
}

void ChMixerComp::postChannelPageRequest (int mixerRow, int channel, bool openChooser)
{
    // Queued before the broadcast. JUCE delivers change messages later and may merge several into
    // one, so a single callback can stand for more than one word.
    events.add (
        UiEventWord::make (UiEventKind::ChannelPageRequested, 0, mixerRow, channel, openChooser ? openChooserFlag : 0));
    sendChangeMessage();
}

void ChMixerComp::showNoteOn (int channel, int velocity)
{
    if (juce::isPositiveAndBelow (channel, strips.size()))
        if (auto* meter = strips.getUnchecked (channel)->meter.get())
            meter->showLevel (velocity);
}

// Finds the strip that owns the control; its index there is the mixer row. The edit is applied
// first, and a changed FX-chain number then also makes the channel current, without asking for the
// chooser.
void ChMixerComp::stsContChanged (StsCont* reporting, juce::uint64 word)
{
    for (auto* strip : strips)
    {
        const int k = strip->controls.indexOf (reporting);
        if (k < 0)
            continue;
        handleMixerEvent (word, true);
        if (isFxChainRow (k))
            postChannelPageRequest (k, strip->channel);
        return;
    }
}

void ChMixerComp::mouseUp (const juce::MouseEvent& e)
{
    // Only the FX-chain boxes pass their mouse on to the page: a click (released over the
    // box) asks for the chooser of the box's slot.
    auto* box = dynamic_cast<StsCont*> (e.eventComponent);
    // A right click and a release outside the box are ignored. The position is relative to the
    // component that got the event, which is why it can be compared with the box's local bounds.
    if (box == nullptr || e.mods.isPopupMenu() || ! box->getLocalBounds().contains (e.getPosition()))
        return;
    for (auto* strip : strips)
        if (const int k = strip->controls.indexOf (box); k >= 0 && isFxChainRow (k))
        {
            postChannelPageRequest (k, strip->channel, true);
            return;
        }
}

// Passes a header button's words on to the page's own queue, so that the shell listens to the page
// alone.
void ChMixerComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (auto* button : header->buttons)
    {
        if (button != source)
            continue;
        if (button->events.isEmpty())
            return;
        events.addArray (button->events);
        // Emptied once copied, or the button's next message would hand the same words on again.
        button->events.clearQuick();
        sendChangeMessage();
        return;
    }
}
