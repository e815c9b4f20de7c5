// Hosts prepare the plug-in for the block size their audio device uses, and many of those are
// not powers of two (480 at 48 kHz for 10 ms, 441 at 44.1 kHz). Prepared for such a size and
// handed blocks of exactly that size, the built bundle must play the host's notes to the
// instrument, leave the audio untouched, and be taken away cleanly (a wrapper's scratch buffer
// sized from one figure and written with another shows up as a heap fault when it is freed).

#include "host/HostedInstrument.h"

namespace
{
void anyBlockSizeTheHostPreparesFor (HostedInstrument& rig)
{
    struct Case
    {
        double rate;
        int prepared, processed;
    };
    // The sizes as hosts use them: prepared for the device's size and handed it, or less.
    const Case cases[] = { { 48000.0, 480, 480 },
                           { 44100.0, 441, 441 },
                           { 48000.0, 480, 240 },
                           { 48000.0, 32, 32 },
                           { 96000.0, 1000, 1000 } };
    for (const auto& c : cases)
    {
        const auto name = juce::String (c.rate, 0) + " Hz, prepared for " + juce::String (c.prepared) + ", blocks of " +
                          juce::String (c.processed);
        auto plugin = rig.createInstance();
        HostScenario::check (plugin != nullptr, name + ": instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        rig.prepare (*plugin, c.rate, c.prepared);
        const auto heardBefore = rig.instrument().receivedBytes().size();

        // A note struck in one block and let go in a later one, with blocks in between.
        bool audioKept = true;
        for (int block = 0; block < 40; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 2)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), c.processed - 1);
            if (block == 30)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            juce::AudioBuffer<float> buffer (
                juce::jmax (2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), c.processed);
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < c.processed; ++i)
                    buffer.setSample (channel, i, 0.25f);
            plugin->processBlock (buffer, midi);
            // The instrument editor makes no sound: the host's input comes out as it went in.
            for (int channel = 0; channel < juce::jmin (2, plugin->getTotalNumInputChannels()); ++channel)
                for (int i = 0; i < c.processed; ++i)
                    audioKept = audioKept && buffer.getSample (channel, i) == 0.25f;
            rig.advance (10.0);
        }
        HostScenario::check (audioKept, name + ": the host's audio passes untouched");
        HostScenario::check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");

        int noteOns = 0, noteOffs = 0;
        const auto& heard = rig.instrument().receivedBytes();
        for (size_t i = heardBefore; i < heard.size(); ++i)
        {
            const auto& m = heard[i];
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[1] == 60)
                (m[2] > 0 ? noteOns : noteOffs) += 1;
            else if (m.size() == 3 && (m[0] & 0xF0) == 0x80 && m[1] == 60)
                ++noteOffs;
        }
        HostScenario::check (noteOns == 1 && noteOffs >= 1, name + ": the note is struck once and let go (" +
                                                                juce::String (noteOns) + " on, " +
                                                                juce::String (noteOffs) + " off)");

        // Taken away as a host does: released, then destroyed.
        plugin->releaseResources();
        plugin.reset();
        rig.runMessages (20);
    }
}

const HostScenario::Registration blockSizes ("any_block_size_the_host_prepares_for", anyBlockSizeTheHostPreparesFor);
} // namespace
