#pragma once

#include "pages/NameSlot.h"

/** The MIXER page's header: a caption "Chn. n" over each of the 16 channel buttons. Each
    button broadcasts on its own; the header itself never does. Message thread. */
class MixButt : public juce::Component, public juce::ChangeBroadcaster
{
public:
    MixButt();

    void paint (juce::Graphics&) override;
    void resized() override {}

    /** Index = channel 0..15. */
    juce::OwnedArray<NameSlot> buttons;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixButt)
};
