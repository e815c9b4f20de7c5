#pragma once

#include "bridge/BridgeTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class EditorBridge;

/** One key of the on-screen keyboard. A press sends a note-on on the keyboards' current
    channel and remembers the note and channel it sent; the release stops exactly that note,
    whatever the octave or channel are by then. The key repaints from a short timer, and only
    when its drawn state is out of date. */
class PianoKey : public juce::Component, private juce::Timer
{
public:
    PianoKey (EditorBridge& bridge, bool isBlack, int keyIndex);
    ~PianoKey() override;

    /** y in the key's own pixels: with the keyboard's velocity setting at 5 or less the velocity
        comes from the height of the click. */
    void pressKey (int y);
    void releaseKey();
    bool isPressed() const noexcept { return pressed; }
    /** The note sounding from this key, -1 when none. */
    int soundingNote() const noexcept { return note; }

    void paint (juce::Graphics& g) override;

    EditorBridge& bridge;
    juce::Rectangle<int> area;
    int hitX = 0;
    bool drawnPressed = false;
    float scale = 1.0f;
    const bool isBlack;
    const int keyIndex;
    int velocity = 0;

private:
    void timerCallback() override;

    bool pressed = false;
    int note = -1;
    Channel channel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoKey)
};

/** The transparent layer over the keys that takes the pad's mouse input: it finds the key
    under the pointer (black keys win in the upper zone), presses it, follows a glissando and
    releases everything on mouse-up. */
class KeyOverlay : public juce::Component
{
public:
    KeyOverlay() { setInterceptsMouseClicks (true, false); }

    /** The key index under (x, y) in pad pixels, or -1. */
    int findKey (int x, int y) const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void releaseAll();

    juce::Array<PianoKey*> keys;
    int keyCount = 127;
    int currentKey = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyOverlay)
};

/** The key pad: 127 keys from the keyboard's octave on, and the overlay above them. */
class PianoPad : public juce::Component
{
public:
    explicit PianoPad (EditorBridge& bridge);
    ~PianoPad() override;

    /** Places the pad at (180, y) and shows the keys that fit, never ending on a black key. */
    void setPadArea (int y, int width, int height);
    /** Sizes and places every key and the overlay. */
    void layoutKeys (float scale);

    void paint (juce::Graphics& g) override;

    static constexpr int keyCount = 127;
    /** Per key within its octave: 1 for black keys. */
    static constexpr std::array<int, 12> blackPattern { 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0 };
    /** A black key's left edge within its octave (175 pixels, seven whites of 25). */
    static constexpr std::array<int, 12> blackOffset { 25, 15, 25, 44, 25, 25, 90, 25, 116, 25, 144, 25 };

    EditorBridge& bridge;
    juce::Rectangle<float> area;
    juce::OwnedArray<PianoKey> keys;
    float scale = 1.0f;
    KeyOverlay overlay;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoPad)
};
