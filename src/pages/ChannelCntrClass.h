#pragma once

#include "pages/PrescaledPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One channel's overview on the CONTROLS page: the channel number, nine bars showing the
    values of its nine drawbar controllers (a cap on a track and an 11-step LED column), and
    markers for its pitch-bend and modulation positions. A click anywhere on it broadcasts a
    change, which the page answers by selecting the channel. Message thread. */
class ChannelCntrClass : public juce::Component, public juce::ChangeBroadcaster
{
public:
    /** Value slots: 0..8 the drawbar controllers, 11 pitch bend (its upper 7 bits, 64 the
        centre), 12 modulation. Slots 9 and 10 are stored and drawn nowhere. */
    static constexpr int numSlots = 13;
    static constexpr int pitchBendSlot = 11;
    static constexpr int modulationSlot = 12;

    explicit ChannelCntrClass (int channel);

    /** Stores value (one byte) in slot index and repaints only what shows it. */
    void setControllerValue (int index, int value);
    int controllerValue (int index) const noexcept;

    /** Drawing scale and the size the face is drawn at: int (460 s) x int (160 s). */
    void setScale (float newScale);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    /** The LED frame (0..10) that shows a bar's value: only 127 lights the last. */
    static int ledFrameFor (int value) noexcept;
    /** Top of a marker showing value v at scale s. */
    static int markerY (int value, float s) noexcept;
    /** Top of a bar's cap showing value v at scale s. */
    static int capY (int value, float s) noexcept;
    /** The area that shows slot index at scale s (empty for the slots nothing draws). */
    static juce::Rectangle<int> slotArea (int index, float s) noexcept;

    const int channel;
    float scale = 1.0f;
    int drawWidth = 460, drawHeight = 160;

private:
    static constexpr int barX (int k) noexcept { return 47 + 14 * k; }
    void drawBar (juce::Graphics&, int k);

    juce::uint8 values[numSlots] {};
    PrescaledPicture face;
    juce::Image capImage, ledImage, markerImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelCntrClass)
};
