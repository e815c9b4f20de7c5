/*
 * Runs random stereo blocks through the processor and demands bit-exact output for a range of
 * sample rates and block sizes.
 */
#include "engine/ToviraAudioProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

// Audio passes through unchanged whatever the host's block size and sample rate, including
// blocks larger than prepared and a block before any prepare call.
TEST (AudioPassThrough, EverySizeAndRate)
{
    // Declared before the processor, so it is in place first and destroyed last.
    TempHome home;
    ToviraAudioProcessor p;
    // The fixed seed gives the same samples on each run.
    juce::Random random (42);

    auto runBlock = [&] (int samples)
    {
        juce::AudioBuffer<float> buffer (2, samples), original (2, samples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                original.setSample (c, i, random.nextFloat() - 0.5f);
        // processBlock works in place, so the original is kept apart for the comparison.
        buffer.makeCopyOf (original);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                if (buffer.getSample (c, i) != original.getSample (c, i))
                    return false;
        return true;
    };

    // Has to stay ahead of the loop, which prepares the processor.
    EXPECT_TRUE (runBlock (128)) << "before prepare";

    for (double rate : { 0.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        p.prepareToPlay (rate, 512);
        for (int samples : { 0, 1, 7, 64, 512, 513, 4096, 8192 })
            EXPECT_TRUE (runBlock (samples)) << rate << " Hz, " << samples << " samples";
        p.releaseResources();
    }
}
