#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCntrState;

/** The plug-in's look: skin painter of the pages, and the typeface that stands in for
    "Arial" so that text measures the same on every machine. */
class FeelAndLook : public juce::LookAndFeel_V4
{
public:
    FeelAndLook();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** The embedded metric-compatible "Arial" (Liberation Sans), regular or bold. */
    static juce::Typeface::Ptr arialTypeface (bool bold);

    /** The engine's look-and-feel, made the first time an editor asks for it; it lives as
        long as the engine. Message thread (or a thread holding its lock, as plug-in hosts create editors) only. */
    static FeelAndLook& forEngine (MidiCntrState& engine);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelAndLook)
};
