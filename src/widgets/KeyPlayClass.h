#pragma once

#include "bridge/BridgeTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class EditorBridge;

/** Plays the instrument from the computer keyboard while it has the keyboard focus: the
    letters Z S X D C V G B H N J M play one octave from baseNote, U and I step the velocity,
    O and P the octave, the space bar silences all notes. Notes go out on the keyboards'
    channel (EditorBridge::keyboardChannel). A one-line status text shows each action for 750 ms.

    Every sounding note is remembered with the key and channel that started it, so the
    release stops exactly that note even after an octave or channel change, and whatever is
    still sounding is stopped when the focus goes or the component is deleted. */
class KeyPlayClass : public juce::Component, public juce::Timer
{
public:
    explicit KeyPlayClass (EditorBridge& bridge);
    ~KeyPlayClass() override;

    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Starts the note of a letter key (offset 0..11 from baseNote); a key already sounding,
        or a note above 127, sends nothing. */
    void playKey (int offset);
    /** Stops every note this player started, then sends note-offs for all 128 notes on the
        current channel. */
    void allNotesOff();
    /** Stops the notes of keys that are no longer held; true when one was stopped. */
    bool releaseLiftedKeys();
    /** Stops every note still sounding from here (focus loss, deletion). */
    void releaseAllKeys();

    /** The letter keys, by offset from baseNote (C, C#, D ... B). */
    static constexpr std::array<char, 12> noteKeys { 'Z', 'S', 'X', 'D', 'C', 'V', 'G', 'B', 'H', 'N', 'J', 'M' };
    static juce::String noteName (int note);

    /** Asks whether a key code is held now; tests replace it. */
    std::function<bool (int keyCode)> isKeyDown = [] (int keyCode)
    { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };

    EditorBridge& bridge;
    juce::Colour backgroundColour { 0x000a0a0a };
    juce::Colour textColour { 0xffffffff };
    int velocity = 100;
    int baseNote = 36;
    juce::String statusText;

    /** The note (and channel) a letter key started, -1 while it sounds nothing. */
    struct Sounding
    {
        int note = -1;
        Channel channel;
    };
    std::array<Sounding, 12> sounding;

    static constexpr int textShownMs = 750;

    /** Where the status text and the box behind it are drawn (empty while none shows): at the
        player's left end, or with textAtRight at its right end. */
    juce::Rectangle<int> textArea() const;
    bool textAtRight = false;
    /** Called after the status text appeared, changed or went (the owner keeps its own text
        clear of it). */
    std::function<void()> onTextChanged;

    /** While a note sounds, how often the player makes sure no key release waits unseen in
        the window system's queue. */
    static constexpr int releaseWatchMs = 25;

private:
    void showText (const juce::String& text);
    void watchReleases();

    /** Runs while a note of this player sounds (the status text has the component's own
        timer). */
    struct ReleaseWatch : juce::Timer
    {
        explicit ReleaseWatch (KeyPlayClass& p) : player (p) {}
        void timerCallback() override;
        KeyPlayClass& player;
    };
    ReleaseWatch releaseWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyPlayClass)
};
