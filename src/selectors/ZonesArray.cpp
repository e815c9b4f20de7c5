/*
 * Makes the controls for all sixteen zone rows once and then fills, shows or hides them from a
 * SetupView. Edits come back as change messages to changeListenerCallback, which finds the row by
 * comparing the sender with each row's controls. A key control and the key strip of a row hold the
 * same range twice, so whichever one the user moves, the handlers bring the other into line. Muted
 * rows lie under a courtain that takes their mouse clicks.
 */
#include "selectors/ZonesArray.h"

#include "bridge/EditorBridge.h"
#include "parameters/DisplayFormat.h"
#include "widgets/FeelAndLook.h"
#include "widgets/VelCont.h"
#include "widgets/ZoneKeyClass.h"

namespace Rules = SetupPageRules;

namespace
{
constexpr int noteNameFormat = 777;
constexpr int zoneStatusFormat = 327;

/** A row control with its words and the edit address through which it sends a zone edit. */
VelCont* makeRowControl (EditorBridge* bridge, const juce::String& name, int row, int wordIndex, int minimum,
                         int maximum, int start, int format, int mode)
{
    // Returned as a plain pointer: the caller must hand it to an owning array at once, as the
    // constructor does.
    auto* c = new VelCont (bridge);
    c->setName (name);
    c->minimum = minimum;
    c->maximum = maximum;
    c->value = start;
    c->format = format;
    c->eventIndex = (juce::uint8) wordIndex;
    // Despite its name, this field receives the shared sub-kind of the words, the same for every
    // row. The zone travels in layer below.
    c->row = (juce::uint16) ZonesArray::wordSubKind;
    c->channel = 0;
    // Mode 0 means the control gets no edit address here; the status control is made that way.
    if (mode != 0)
    {
        // kind 5, part = the zone, group 0, index 0, mode; on MIDI channel 1.
        c->editKind = (juce::uint8) Rules::zoneEditKind;
        c->layer = (juce::uint8) row;
        c->editAddress[0] = 0;
        c->editAddress[1] = 0;
        c->editAddress[2] = mode;
    }
    return c;
}
} // namespace

void courtain::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

void courtain::paint (juce::Graphics& g)
{
    // Black at alpha 0x99, that is 153 of 255 or 60 percent, so the dimmed row stays readable
    // underneath.
    g.fillAll (juce::Colour (0x99000000));
}

ZonesArray::ZonesArray (EditorBridge* b) : bridge (b)
{
    for (int i = 0; i < Rules::maxRows; ++i)
    {
        const int y = rowPitch * i;

        // Added before the row's other controls, so it starts out beneath them; showZones has to
        // raise it when the row is dimmed.
        auto* cover = overlays.add (new courtain());
        addChildComponent (cover);
        cover->addChangeListener (this);

        auto* low = lowControls.add (
            makeRowControl (bridge, "Key Zone Low", i, lowWordIndex, 0, 127, 0, noteNameFormat, Rules::modeLowKey));
        low->setLayout (168, y + 10, 36, 18, VelCont::DragField);
        low->dragStep = 3.0f;
        addChildComponent (low);
        low->addChangeListener (this);

        auto* high = highControls.add (
            makeRowControl (bridge, "Key Zone High", i, highWordIndex, 0, 127, 0, noteNameFormat, Rules::modeHighKey));
        high->setLayout (552, y + 10, 36, 18, VelCont::DragField);
        high->dragStep = 3.0f;
        addChildComponent (high);
        high->addChangeListener (this);

        auto* program =
            programControls.add (makeRowControl (bridge, "Program Assign", i, programWordIndex, 0, Rules::maxProgram, 0,
                                                 DisplayFormat::ProgramName, Rules::modeProgram));
        program->setLayout (25, y + 9, 140, 22, VelCont::WideField);
        program->valueColour = juce::Colours::white;
        addChildComponent (program);
        program->addChangeListener (this);

        // The zone's status only decides the dimming; it has no place on screen.
        auto* status =
            statusControls.add (makeRowControl (bridge, "Status", i, statusWordIndex, Rules::statusMute,
                                                Rules::statusActive, Rules::statusMute, zoneStatusFormat, 0));
        // Spans x -100 to -20, wholly left of the visible area. No listener is attached, so the
        // destructor has none to remove.
        status->setLayout (-100, y + 9, 80, 18, VelCont::MenuField);
        addChildComponent (status);

        auto* strip = keyStrips.add (new ZoneKeyClass());
        strip->rangeMode = 2;
        strip->keyboardWidth = 341;
        strip->maxKey = 127;
        // Fills the gap between the two key fields: the low one ends at x 204, the strip runs from
        // 206 to 547 and the high one starts at 552.
        strip->setBounds (206, y + 11, 341, 14);
        addChildComponent (strip);
        strip->addChangeListener (this);
    }

    // All rows are visible until the first showZones hides those the setup does not use.
    for (int i = 0; i < Rules::maxRows; ++i)
    {
        programControls[i]->setVisible (true);
        lowControls[i]->setVisible (true);
        highControls[i]->setVisible (true);
        keyStrips[i]->setVisible (true);
    }
    setOpaque (true);
    setBounds (layout[0], layout[1], layout[3], layout[2]);
}

ZonesArray::~ZonesArray()
{
    for (auto* group : { &lowControls, &highControls, &programControls })
        for (auto* c : *group)
            c->removeChangeListener (this);
    for (auto* o : overlays)
        o->removeChangeListener (this);
    for (auto* s : keyStrips)
        s->removeChangeListener (this);
}

void ZonesArray::showZones (const Rules::SetupView& view)
{
    // Limits the count to the rows that exist: 20 would give 16, and -1 would give 0. paint relies
    // on this value for its labels.
    zoneCount = juce::jlimit (0, Rules::maxRows, view.zoneCount);
    for (int i = 0; i < Rules::maxRows; ++i)
    {
        const auto& zone = view.rows[(size_t) i];
        const bool inUse = i < zoneCount;
        if (inUse)
        {
            // Only rows in use are filled. The others keep their former values while hidden and
            // are overwritten before they are shown again.
            programControls[i]->setValue (zone.program);
            statusControls[i]->setValue (zone.status);
            lowControls[i]->setValue (zone.lowKey);
            highControls[i]->setValue (zone.highKey);
            auto* strip = keyStrips[i];
            // The strip takes the keys as read, while the controls above get them limited to 0 to
            // 127: a key read as 130 shows as 127 in the control but reaches the strip as 130.
            strip->lowKey = zone.stripLow;
            strip->highKey = zone.stripHigh;
            strip->repaint();
        }
        programControls[i]->setVisible (inUse);
        lowControls[i]->setVisible (inUse);
        highControls[i]->setVisible (inUse);
        keyStrips[i]->setVisible (inUse);

        auto* cover = overlays[i];
        // A row not in use passes a default ZoneRow, whose inUse is false, so its overlay is
        // parked even if the row was dimmed for the previous setup.
        const auto bounds = Rules::overlayBounds (i, inUse ? zone : Rules::ZoneRow {});
        // Parking at (-10, -10) with size 5 puts the overlay outside this component, so it need
        // not be hidden again. A dimmed row 2 gets y 64 to 90 and x 25 to 589, covering every
        // control of the row but not its label.
        cover->setBounds (bounds);
        if (bounds != Rules::parkedOverlay)
        {
            cover->setVisible (true);
            // Switching the flag off and on makes JUCE raise the overlay above the row's controls
            // even when it was already set.
            cover->setAlwaysOnTop (false);
            cover->setAlwaysOnTop (true);
        }
    }
    repaint();
}

void ZonesArray::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int i = 0; i < Rules::maxRows; ++i)
    {
        if (source == lowControls[i])
        {
            // The queued words are dropped because the new key is read from the control's value;
            // left in place they would pile up with each edit.
            lowControls[i]->events.clearQuick();
            lowKeyChanged (i);
            return;
        }
        if (source == highControls[i])
        {
            highControls[i]->events.clearQuick();
            highKeyChanged (i);
            return;
        }
        if (source == keyStrips[i])
        {
            keyStripDragged (i);
            return;
        }
        if (source == programControls[i])
        {
            // The program box sends its own edits; its words have no other reader.
            programControls[i]->events.clearQuick();
            return;
        }
        if (source == overlays[i])
            return;
    }
}

// By now the low control already holds the new key, so before pairs it with the old high key. With
// a range of 40 to 60 and low set to 72, before is 72 to 60; the high key is raised to 72 and
// sent, and the row shows 72 to 72. Without a bridge the pair is shown as it stands.
void ZonesArray::lowKeyChanged (int row)
{
    // The control has sent the user's low key; a high key it overtook is sent here.
    const Rules::KeyRange before { lowControls[row]->value, highControls[row]->value };
    const auto range = bridge != nullptr ? Rules::lowKeyEdited (*bridge, row, before, before.low) : before;
    showRange (row, range.low, range.high);
}

// The mirror case: with 40 to 60 and high set to 30, the low key drops to 30 and is sent, leaving
// 30 to 30.
void ZonesArray::highKeyChanged (int row)
{
    const Rules::KeyRange before { lowControls[row]->value, highControls[row]->value };
    const auto range = bridge != nullptr ? Rules::highKeyEdited (*bridge, row, before, before.high) : before;
    showRange (row, range.low, range.high);
}

// The strip already holds the dragged range while the two controls still hold the one before it,
// so comparing them tells whether anything moved.
void ZonesArray::keyStripDragged (int row)
{
    auto* strip = keyStrips[row];
    auto* low = lowControls[row];
    auto* high = highControls[row];
    // A click that moved nothing (the strip reports its release too) sends nothing.
    if (strip->lowKey == low->value && strip->highKey == high->value)
        return;
    // The whole range moved: both bounds go to the instrument, low first.
    low->setValueAndText (strip->lowKey);
    high->setValueAndText (strip->highKey);
}

void ZonesArray::showRange (int row, int low, int high)
{
    lowControls[row]->setValue (low);
    highControls[row]->setValue (high);
    auto* strip = keyStrips[row];
    // These are plain fields that draw nothing when assigned, hence the explicit repaint after
    // them.
    strip->lowKey = low;
    strip->highKey = high;
    strip->repaint();
}

void ZonesArray::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff161616));
    // Labels are drawn here rather than by child components, which is why showZones ends by
    // repainting the whole view when the count may have changed.
    g.setFont (FeelAndLook::arial (11.0f));
    g.setColour (juce::Colour (0xffdddddd));
    for (int i = 0; i < zoneCount; ++i)
        g.drawText (Rules::rowLabel (i), 0, rowPitch * i + 8, 18, rowPitch, juce::Justification::centredRight, false);
}
