#pragma once

// A plug-in linked to the simulated instrument, with a host that records what the editor's
// pages tell it, for driving the MIXER and CONTROLS pages through their controls.

#include "support/HeadlessProcessor.h"
#include "support/MouseEvents.h"

#include <vector>

/** The host's side: every parameter change the processor reports, as (row, raw value). */
struct RecordingHost final : juce::AudioProcessorListener
{
    explicit RecordingHost (ToviraAudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~RecordingHost() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float x) override
    {
        changes.emplace_back (index, processor.hostParameters->raw (index, x));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    ToviraAudioProcessor& processor;
    std::vector<std::pair<int, int>> changes;
};

struct PageRig
{
    HeadlessProcessor plugin;
    RecordingHost host { *plugin.processor };

    ToviraAudioProcessor* processor() { return plugin.processor.get(); }
    EditorBridge* bridge() { return &plugin.processor->editorBridge; }
    MidiCntrState& engine() { return plugin.engine(); }
};

inline juce::MouseWheelDetails wheelStep (float deltaY)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = deltaY;
    return wheel;
}
