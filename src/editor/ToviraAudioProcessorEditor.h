#pragma once

#include "editor/MainComp.h"
#include "widgets/FeelAndLook.h"

#include <juce_audio_processors/juce_audio_processors.h>

class ToviraAudioProcessor;

/** Sets the editor's size limits: width 452..1233, height 150..1092. */
void editorSizeLimits (juce::ComponentBoundsConstrainer& constrainer);

/** The editor the host shows: the main component, a resize corner and a tooltip window. */
class ToviraAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::ChangeListener
{
public:
    explicit ToviraAudioProcessorEditor (ToviraAudioProcessor& processor);
    ~ToviraAudioProcessorEditor() override;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    /** Keys that reach the editor while no component inside has the focus go to the main
        component's note player. */
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;

    MainComp& getMainComp() noexcept { return *mainComp; }

private:
    ToviraAudioProcessor& owner;
    SharedSkin skin;
    juce::ComponentBoundsConstrainer constrainer;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    std::unique_ptr<MainComp> mainComp;
    std::unique_ptr<juce::ResizableCornerComponent> corner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToviraAudioProcessorEditor)
};
