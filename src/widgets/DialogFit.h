#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Fitting a dialog into the part of the editor it may cover.

    A dialog lays itself out for any size of at least its least size (leastWidth x
    leastHeight). Where the editor leaves it that much room it covers the area 1:1; in a
    smaller editor it is laid out at its least size (or more, along the side that has room)
    and drawn scaled down so that it covers the area exactly, every button inside it and
    clickable where it shows. */
namespace DialogFit
{
/** The scale, at most 1, at which a dialog of the least size fits the area. */
float scaleFor (juce::Rectangle<int> area, int leastWidth, int leastHeight);

/** Places the component over the area at scaleFor's scale (its size before scaling is the
    area divided by the scale) and returns the scale. */
float place (juce::Component& component, juce::Rectangle<int> area, int leastWidth, int leastHeight);

/** The part of the parent the component covers, with its scale applied. */
juce::Rectangle<int> coveredArea (const juce::Component& component);
} // namespace DialogFit
