#pragma once

#include <juce_core/juce_core.h>

/** The MIDI latency, in milliseconds, by which messages to the instrument are delayed so
    that they line up with the host's audio: a user value per sample-rate code (modes below
    100), the "USER" value (400), or the "SMALL", "MEDIUM" and "LARGE" presets (401 to 403),
    each by sample-rate code 0 to 5 (44100 or other, 48000, 88200, 96000, 176400, 192000). */
inline int midiLatencyMsFor (int latencyMode, const juce::Array<int>& userLatencies, int sampleRateCode) noexcept
{
    static constexpr int small[] = { 66, 62, 34, 32, 22, 20 };
    static constexpr int medium[] = { 67, 64, 34, 31, 23, 20 };
    static constexpr int large[] = { 138, 128, 70, 64, 45, 40 };

    const auto preset = [sampleRateCode] (const int (&table)[6]) {
        return juce::isPositiveAndBelow (sampleRateCode, 6) ? table[sampleRateCode] : 0;
    };

    if (latencyMode < 100)
        return userLatencies[sampleRateCode];
    switch (latencyMode)
    {
        case 400: return userLatencies[6];
        case 401: return preset (small);
        case 402: return preset (medium);
        case 403: return preset (large);
        default: return 0;
    }
}
