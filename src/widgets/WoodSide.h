#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The wooden end piece at the left (side 0) or right (side 1) edge of the editor. */
class WoodSide : public juce::Component
{
public:
    explicit WoodSide (int side);

    void paint (juce::Graphics& g) override;

    int side = 0;
    juce::Image woodImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WoodSide)
};
