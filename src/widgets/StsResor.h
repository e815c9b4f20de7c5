#pragma once

#include <juce_graphics/juce_graphics.h>

class MidiCntrState;

/** Image holder of the knob and LED widgets. It holds no images yet: the widget skin
    arrives with the widget set. */
class StsResor
{
public:
    StsResor();

    juce::Array<juce::Image> images;

    /** The engine's widget images, made the first time an editor asks for them; they live
        as long as the engine. Message thread (or a thread holding its lock, as plug-in hosts create editors) only. */
    static StsResor& forEngine (MidiCntrState& engine);

    JUCE_DECLARE_NON_COPYABLE (StsResor)
};
