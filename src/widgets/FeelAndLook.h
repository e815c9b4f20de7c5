#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in's look: skin painter of the pages, and the typeface that stands in for
    "Arial" so that text measures the same on every machine. */
class FeelAndLook : public juce::LookAndFeel_V4
{
public:
    FeelAndLook();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** The embedded metric-compatible "Arial" (Liberation Sans), regular or bold. */
    static juce::Typeface::Ptr arialTypeface (bool bold);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelAndLook)
};
