#pragma once

#include <juce_graphics/juce_graphics.h>

/** A picture drawn into a fixed rectangle of a component. When the component is drawn
    through a scaling transform (a page drawn smaller to fit, a scaled display) the picture
    is resampled once for that device size and then copied pixel for pixel, instead of being
    resampled on every paint. Message thread. */
class PrescaledPicture
{
public:
    PrescaledPicture() = default;
    explicit PrescaledPicture (juce::Image picture) : source (std::move (picture)) {}

    void setSource (juce::Image picture);
    const juce::Image& getSource() const noexcept { return source; }
    bool isValid() const noexcept { return source.isValid(); }

    /** Draws the picture stretched over area (component space) of g. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area);

    /** The pixels drawn for area at physical scale s: the source itself when it already has
        that device size, else a copy resampled on the first call for that size and kept
        until another size is asked for. */
    const juce::Image& deviceImage (juce::Rectangle<int> area, float s);

private:
    juce::Image source, resampled;

    JUCE_LEAK_DETECTOR (PrescaledPicture)
};
