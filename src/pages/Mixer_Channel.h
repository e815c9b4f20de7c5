#pragma once

#include "widgets/StsCont.h"

#include <juce_gui_basics/juce_gui_basics.h>

class NameSlot;
class Vu_Meter;

/** One channel's strip of the MIXER page: its controls for mixer rows 0..10 over the strip's
    part of the page picture, its note meter and its category label. The page builds, places
    and fills everything; the strip only draws its picture. Message thread. */
class Mixer_Channel : public juce::Component, public StsContListener, public juce::ChangeBroadcaster
{
public:
    explicit Mixer_Channel (int channel);
    ~Mixer_Channel() override;

    void paint (juce::Graphics&) override;
    void resized() override {}
    /** Queues the word and broadcasts (the page listens to the controls itself, not here). */
    void stsContChanged (StsCont* control, juce::uint64 word) override;

    const int channel;
    /** The strip's 58 x 582 area of the page picture. */
    juce::Image background;
    /** Index = mixer row 0..10. */
    juce::OwnedArray<StsCont> controls;
    std::unique_ptr<Vu_Meter> meter;
    std::unique_ptr<NameSlot> categoryLabel;
    juce::Array<uint64_t> events;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mixer_Channel)
};
