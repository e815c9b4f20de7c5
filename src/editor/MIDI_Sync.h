#pragma once

#include "bridge/EditorBridge.h"
#include "widgets/RateSlider.h"
#include "widgets/StsLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The latency section of the MIDI window: the host's sample rate, and the MIDI output
    latency the engine adds to clock, thru and parameter messages. Hosts with latency presets
    get a preset label ("USER", "SMALL", "MEDIUM", "LARGE") that opens a menu, and the delay
    slider for "USER"; other hosts the slider alone, for the current sample rate's entry.
    The panel edits its own copy and sends a change message after each edit; its owner
    applies latencyMode and userLatencies to the engine. */
class MIDI_Sync : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    MIDI_Sync();
    ~MIDI_Sync() override;

    /** Takes the engine's values: preset mode, latency mode, sample-rate code, user latencies. */
    void loadFrom (const EditorBridge::LatencySettings& latency);

    /** Chooses a preset item (400 USER ... 403 LARGE) as the menu would. */
    void choosePreset (int itemId);

    void paint (juce::Graphics& g) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Shows the preset menu and returns the chosen item id (0: dismissed); tests replace it. */
    static std::function<int (const juce::PopupMenu& menu)> presentMenu;

    static juce::String rateText (int sampleRateCode);
    static juce::String presetText (int mode);

    StsLabel presetLabel, rateLabel;
    RateSlider delaySlider;
    juce::Label delayLabel;
    int presetMode = 0;
    int latencyMode = 0;
    int sampleRateCode = 0;
    juce::Array<int> userLatencies;

    static constexpr int userPreset = 400;

private:
    void showSlider (bool shown);
    void showEntryOnSlider();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDI_Sync)
};
