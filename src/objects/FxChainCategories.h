#pragma once

#include <juce_core/juce_core.h>

/** The effect categories by which the FX chain selector lists the chains: a chain stands in
    the list of every category one of its effects belongs to. */
namespace FxChainCategory
{
enum Code : int
{
    Reverb,
    Chorus,
    Flanger,
    Phaser,
    Tremolo,
    Panner,
    Organ,
    Delay,
    Echo,
    Distortion,
    Compressor,
    Enhancer,
    Filter,
    Drums,
    Pitcher,
    Guitar,
    EQ,
    count
};

/** The category labels, in list order ("Reverb", "Chorus", ...); "" outside 0..count-1. */
inline const char* name (int category) noexcept
{
    static const char* const names[] = { "Reverb", "Chorus", "Flanger", "Phaser",     "Tremolo",    "Panner",
                                         "Organ",  "Delay",  "Echo",    "Distortion", "Compressor", "Enhancer",
                                         "Filter", "Drums",  "Pitcher", "Guitar",     "EQ" };
    static_assert (std::size (names) == count);
    return juce::isPositiveAndBelow (category, (int) count) ? names[category] : "";
}
} // namespace FxChainCategory
