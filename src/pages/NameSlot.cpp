/*
 * Shows a channel's program as a pressable button or as a passive category label, a role fixed at
 * construction. On a button, mouseDown sets pressed for the sunken edge; mouseUp clears it, queues
 * a word in events and broadcasts. The texts and colours are plain public members, so whoever
 * changes them has to call repaint.
 */
#include "pages/NameSlot.h"

#include "engine/EngineTypes.h"
#include "pages/MixerRules.h"
#include "widgets/SkinImages.h"

NameSlot::NameSlot (int slotMode, int channelIndex) : mode (slotMode), channel (channelIndex)
{
    setOpaque (true);
    setProgramName ("Standard Grand");
    labelImage = skinImage ("name_slot_label.png");
    buttonImage = skinImage ("name_slot_button.png");
    // A category label is read, not pressed: clicks go through to the strip.
    if (mode != ChannelButton)
        setInterceptsMouseClicks (false, false);
}

void NameSlot::setProgramName (const juce::String& name)
{
    auto lines = MixerRules::splitProgramName (name);
    nameLine1 = lines.line1;
    nameLine2 = lines.line2;
}

void NameSlot::mouseDown (const juce::MouseEvent&)
{
    if (mode != ChannelButton)
        return;
    pressed = true;
    repaint();
}

void NameSlot::mouseUp (const juce::MouseEvent&)
{
    if (mode != ChannelButton)
        return;
    pressed = false;
    repaint();
    // Reported wherever the pointer is let go: a press on the button is the choice.
    events.add (UiEventWord::make (UiEventKind::ChannelPageRequested, 0, 11, channel, 0));
    // The word is queued first because the message carries no data. JUCE delivers it later and
    // merges pending ones, so a single callback may find several words in events.
    sendChangeMessage();
}

void NameSlot::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (mode == ChannelButton)
    {
        if (buttonImage.isValid())
            g.drawImage (buttonImage, 0, 0, 58, 44, 0, 0, buttonImage.getWidth(), buttonImage.getHeight());
        else
            g.fillAll (juce::Colour (0xff2a2e31));

        if (pressed)
        {
            // Black on the top and left with grey on the bottom and right makes the button look
            // sunken. The half-pixel offsets centre each one-pixel line on a pixel row or column.
            g.setColour (juce::Colour (0xff000000));
            g.drawLine (0.0f, 0.5f, (float) w - 1, 0.5f);
            g.drawLine (0.5f, 0.0f, 0.5f, (float) h);
            g.setColour (juce::Colour (0xff777777));
            g.drawLine (0.0f, (float) h - 0.5f, (float) w, (float) h - 0.5f);
            g.drawLine ((float) w - 0.5f, 0.0f, (float) w - 0.5f, (float) h - 1);
        }

        g.setColour (numberColour);
        g.setFont (juce::Font ("Arial", 10.0f, juce::Font::plain));
        g.drawText (numberText, 6, 1, 60, 14, juce::Justification::centredLeft, true);
        g.setColour (nameColour);
        g.setFont (juce::Font ("Arial", 11.0f, juce::Font::plain));
        // The box runs well past a 58-pixel button, so a long line is clipped at the component's
        // edge before the 148-pixel limit would shorten it with an ellipsis.
        g.drawText (nameLine1, 6, 16, 148, 13, juce::Justification::centredLeft, true);
        g.drawText (nameLine2, 6, 27, 148, 13, juce::Justification::centredLeft, true);
    }
    else if (mode == CategoryLabel)
    {
        if (labelImage.isValid())
            g.drawImage (labelImage, 0, 0, 58, 18, 0, 0, labelImage.getWidth(), labelImage.getHeight());
        else
            g.fillAll (juce::Colour (0xff1d2a30));
        g.setColour (categoryColour);
        g.setFont (juce::Font ("Arial", 10.0f, juce::Font::plain));
        g.drawText (categoryText, 0, 1, 58, 16, juce::Justification::centred, true);
    }
}
