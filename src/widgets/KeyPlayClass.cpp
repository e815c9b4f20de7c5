/*
 * Plays notes from the computer keyboard and shows a short status text for each action. A press
 * goes through keyPressed to playKey, which records the note and its channel in sounding; a
 * key-up, lost focus or destruction sends the matching note-off from that record. One timer clears
 * the text, while releaseWatch ticks as long as a note is recorded.
 */
#include "widgets/KeyPlayClass.h"

#include "bridge/EditorBridge.h"
#include "widgets/KeyRepeat.h"

#include <algorithm>

KeyPlayClass::KeyPlayClass (EditorBridge& b) : bridge (b)
{
    setWantsKeyboardFocus (true);
    KeyRepeat::reportRepeatsAsPressesOnly();
    setSize (10, 10);
}

KeyPlayClass::~KeyPlayClass()
{
    // Uses the bridge, which must therefore outlive the player.
    releaseAllKeys();
}

juce::String KeyPlayClass::noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The second modulo step keeps negative notes in range: -1 gives 11, "B".
    return names[((note % 12) + 12) % 12];
}

namespace
{
// Shared by textArea and paint, so that the measured width fits the drawn text.
juce::Font statusFont()
{
    return juce::Font ("Arial", 12.0f, juce::Font::plain);
}
constexpr int textPadding = 4;
} // namespace

void KeyPlayClass::showText (const juce::String& text)
{
    statusText = text;
    repaint();
    // Starting a running timer resets it, so each new text gets its full time.
    startTimer (textShownMs);
    if (onTextChanged != nullptr)
        onTextChanged();
}

juce::Rectangle<int> KeyPlayClass::textArea() const
{
    if (statusText.isEmpty())
        return {};
    const int width = juce::jmin (getWidth(), statusFont().getStringWidth (statusText) + 2 * textPadding);
    return { textAtRight ? getWidth() - width : 0, 0, width, getHeight() };
}

void KeyPlayClass::playKey (int offset)
{
    if (! juce::isPositiveAndBelow (offset, (int) noteKeys.size()))
        return;
    const int note = baseNote + offset;
    // The top octave's last keys would address notes past 127: nothing to play.
    if (note > 127 || sounding[(size_t) offset].note >= 0)
        return;

    const auto channel = bridge.keyboardChannel();
    // The release reads this record and not the current settings, so a change of octave or channel
    // while the key is held still ends the right note.
    sounding[(size_t) offset] = { note, channel };
    bridge.sendNoteOn (channel, note, velocity);
    watchReleases();
    showText ("Play Chn: " + juce::String (channel.number()) + " Key: " + noteName (note) + juce::String (note / 12) +
              " Vel: " + juce::String (velocity));
}

bool KeyPlayClass::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    for (size_t i = 0; i < noteKeys.size(); ++i)
    {
        // Note keys are tested before the commands below, so a key in both would play.
        if (code == noteKeys[i] || code == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) noteKeys[i]))
        {
            playKey ((int) i);
            return true;
        }
    }

    switch (code)
    {
    case ' ':
        allNotesOff();
        showText ("All Notes OFF");
        return true;
    case 'I':
    case 'i':
        // From 121 this reaches 126; from 122 on it stays put, which keeps velocity below 128.
        if (velocity < 122)
            velocity += 5;
        showText ("Note Velocity: " + juce::String (velocity));
        return true;
    case 'U':
    case 'u':
        // Velocity 0 would be a note-off: the quietest note is 1.
        velocity = juce::jmax (1, velocity - 5);
        showText ("Note Velocity: " + juce::String (velocity));
        return true;
    case 'O':
    case 'o':
        if (baseNote > 0)
            baseNote -= 12;
        showText ("Octave " + juce::String (baseNote / 12 - 2));
        return true;
    case 'P':
    case 'p':
        // From 108 this reaches 120, where it stops. There offsets 0 to 7 play notes 120 to 127
        // and playKey ignores the higher ones.
        if (baseNote <= 114)
            baseNote += 12;
        showText ("Octave " + juce::String (baseNote / 12 - 2));
        return true;
    default:
        break;
    }

    // Reported as handled without doing anything, so that they do not travel on to a parent
    // component.
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey || key == juce::KeyPress::leftKey ||
        key == juce::KeyPress::rightKey || key == juce::KeyPress::F5Key || key == juce::KeyPress::F6Key)
        return true;
    return false;
}

bool KeyPlayClass::releaseLiftedKeys()
{
    bool released = false;
    for (size_t i = 0; i < noteKeys.size(); ++i)
    {
        auto& s = sounding[i];
        if (s.note < 0 || isKeyDown (noteKeys[i]))
            continue;
        bridge.sendNoteOff (s.channel, s.note);
        s.note = -1;
        released = true;
    }
    return released;
}

bool KeyPlayClass::keyStateChanged (bool isKeyDown)
{
    // A key going down lifts no other: held keys auto-repeat as further presses, and a press
    // must never end the note of the key that repeats. Notes end at key-up events only.
    if (isKeyDown)
        return false;
    // True only if a note ended, so other key-ups stay available to the parents.
    return releaseLiftedKeys();
}

void KeyPlayClass::releaseAllKeys()
{
    for (auto& s : sounding)
    {
        if (s.note < 0)
            continue;
        bridge.sendNoteOff (s.channel, s.note);
        s.note = -1;
    }
}

void KeyPlayClass::allNotesOff()
{
    const auto channel = bridge.keyboardChannel();
    for (auto& s : sounding)
    {
        // The loop below covers only the current channel; notes started on another one need their
        // own note-off first.
        if (s.note >= 0 && s.channel != channel)
            bridge.sendNoteOff (s.channel, s.note);
        s.note = -1;
    }
    for (int note = 0; note < 128; ++note)
        bridge.sendNoteOff (channel, note);
}

void KeyPlayClass::focusLost (FocusChangeType)
{
    // Key-ups may go elsewhere once the focus has left, and held notes would hang.
    releaseAllKeys();
}

void KeyPlayClass::paint (juce::Graphics& g)
{
    const auto box = textArea();
    if (box.isEmpty())
        return;
    // The background only behind the text, so that what lies under an idle player (the
    // footer's status line) stays readable.
    g.setColour (backgroundColour);
    g.fillRect (box);
    g.setColour (textColour);
    g.setFont (statusFont());
    g.drawText (statusText, box.reduced (textPadding, 0), juce::Justification::centredLeft, false);
}

void KeyPlayClass::watchReleases()
{
    const bool anySounding =
        std::any_of (sounding.begin(), sounding.end(), [] (const Sounding& s) { return s.note >= 0; });
    if (! anySounding)
        releaseWatch.stopTimer();
    else if (! releaseWatch.isTimerRunning())
        releaseWatch.startTimer (releaseWatchMs);
}

void KeyPlayClass::ReleaseWatch::timerCallback()
{
    KeyRepeat::wakeForWaitingEvents (player);
    player.watchReleases();
}

void KeyPlayClass::timerCallback()
{
    // Makes the timer one-shot. The text is cleared before the callback, which then finds textArea
    // empty.
    stopTimer();
    statusText.clear();
    repaint();
    if (onTextChanged != nullptr)
        onTextChanged();
}
