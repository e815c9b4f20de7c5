#pragma once

#include "editor/OctaveKeyClass.h"
#include "editor/PianoPad.h"
#include "editor/VelIndClass.h"
#include "widgets/WheelCnt.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EditorBridge;

/** The on-screen keyboard panel along the bottom of the editor: the velocity bar, the octave
    strip, the pitch and modulation wheels and the key pad. The top 20 pixels drag the panel
    up or down. Hiding or deleting the panel stops every note its keys hold. */
class KeyBrd : public juce::Component, public juce::ChangeBroadcaster
{
public:
    explicit KeyBrd (EditorBridge& bridge);
    ~KeyBrd() override;

    /** Places the panel at (16, y, width, height), centres the octave strip and fits the pad. */
    void setPanelBounds (int y, int width, int height);
    /** The channel (1-16) the keys and wheels play, shown above the wheels. */
    void setChannelShown (int channel);
    /** Where that channel is written: above the two wheels. */
    juce::Rectangle<int> channelArea() const;
    /** Lays out the inside at the given scale (the editor's layout uses 1.0). */
    void layoutInside (float newScale);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

    EditorBridge& bridge;
    float scale = 1.0f;
    juce::Rectangle<int> panelArea { 16, 558, 996, 172 };
    VelIndClass velocityBar;
    PianoPad pad;
    OctaveKeyClass octaveStrip;
    WheelCnt pitchWheel { 64, true };
    WheelCnt modWheel { 0, false };
    juce::Image headerImage, wheelHousingImage;
    int channelShown = 1;
    bool dragging = false;
    int dragStartY = 0, dragStartX = 0;

    static constexpr int panelHeight = 172;

private:
    void placeOctaveStrip();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyBrd)
};
