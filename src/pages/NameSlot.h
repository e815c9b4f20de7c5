#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The MIXER page's program display, in one of two roles. Mode 0 is a channel button of the
    header: the program number above the program name on two lines; releasing the mouse after
    a press asks (as a ChannelPageRequested word, subKind 11) for the channel's program page.
    Mode 1 is the category label at the foot of a strip; it shows its text and leaves the mouse
    to the strip behind it. Message thread. */
class NameSlot : public juce::Component, public juce::ChangeBroadcaster
{
public:
    enum Mode : int
    {
        ChannelButton = 0,
        CategoryLabel = 1
    };

    NameSlot (int mode, int channel);

    /** Sets both name lines from a program name (see MixerRules::splitProgramName); does not
        repaint. */
    void setProgramName (const juce::String& name);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    juce::String categoryText { "Piano" };
    juce::String numberText { "BS1:0001" };
    /** Words for the listener, which moves them out and empties the array. */
    juce::Array<uint64_t> events;
    const int mode;
    bool pressed = false;
    juce::Colour numberColour { 0xffffffff };
    juce::Colour nameColour { 0xffd3ecf0 };
    juce::Colour categoryColour { 0xffd3ecf0 };
    juce::String nameLine1, nameLine2;
    juce::Image labelImage, buttonImage;
    const int channel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameSlot)
};
