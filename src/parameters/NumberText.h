#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

/* Number layouts of the instrument's displays, shared by the value texts. */
namespace NumberText
{

/** A whole number in decimal; 64-bit so that sums near the int limits show their true value. */
inline juce::String number (juce::int64 value)
{
    return juce::String (value);
}

/** The shortest general form with up to six significant digits ("1.1", "2", "10.5"). */
inline juce::String shortestText (double value)
{
    char buffer[48];
    std::snprintf (buffer, sizeof (buffer), "%g", value);
    return buffer;
}

/** Fixed notation with exactly the given number of decimals ("5.3", "0.050"). */
inline juce::String fixedText (double value, int decimals)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
    return buffer;
}
} // namespace NumberText
