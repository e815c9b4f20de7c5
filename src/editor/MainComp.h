#pragma once

#include "engine/EngineTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ToviraAudioProcessor;

/** The editor's main component: the pages, the top bar and the footer status line.
    It hears about engine events through the state-listener list and drains the engine's
    queues on the message thread. */
class MainComp : public juce::Component,
                 public juce::ChangeBroadcaster,
                 public stateListener,
                 private juce::AsyncUpdater
{
public:
    explicit MainComp (ToviraAudioProcessor& processor);
    ~MainComp() override;

    void engineStateChanged() override { triggerAsyncUpdate(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The footer's status text: "OFF-LINE" or the device name followed by ": ON-LINE". */
    juce::String getStatusText() const { return statusText; }

    /** Drains the engine's queues now (the asynchronous update does the same). */
    void drainEngineQueues();

private:
    void handleAsyncUpdate() override { drainEngineQueues(); }

    ToviraAudioProcessor& processor;
    juce::String statusText;
    juce::Array<int32_t> drainedEvents;
    juce::Array<uint64_t> drainedParameterWords;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComp)
};
