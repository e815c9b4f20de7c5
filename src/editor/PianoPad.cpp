/*
 * Turns mouse input on a drawn keyboard into note-on and note-off calls on the bridge. The overlay
 * takes the mouse, finds a key by position and calls its pressKey or releaseKey; the key works out
 * note, channel and velocity. The pad owns the keys, while the overlay holds plain pointers to the
 * same objects. layoutKeys sets the edges that findKey and setPadArea read, so it has to run
 * before them.
 */
#include "editor/PianoPad.h"

#include "bridge/EditorBridge.h"
#include "widgets/SkinImages.h"

// -- PianoKey ----------------------------------------------------------------------------

PianoKey::PianoKey (EditorBridge& b, bool black, int index) : bridge (b), isBlack (black), keyIndex (index)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

PianoKey::~PianoKey()
{
    releaseKey();
}

void PianoKey::pressKey (int y)
{
    if (pressed)
        return;

    int v = bridge.editorSettings().keyboardVelocity;
    if (v <= 5)
    {
        // Velocity from the height of the click: the lower on the key, the louder.
        if (y > (int) (152 * scale))
            return;
        const int d = isBlack ? (y <= 100 ? y : 127) : juce::jmax (y, 52) - 52;
        // At scale 1, a white key clicked at y = 100 gives 48 * 1.27, so 60, and its top 52 pixels
        // all give the minimum of 5. A black key at y = 50 gives 63.
        v = juce::jlimit (5, 127, (int) (d * 1.27));
    }

    const int n = bridge.editorSettings().keyboardOctave * 12 + keyIndex;
    // The key index runs to 126, so upper keys can pass the MIDI range: at octave 3, index 92
    // would be note 128 and stays silent.
    if (n < 0 || n > 127)
        return;

    velocity = v;
    note = n;
    channel = bridge.keyboardChannel();
    bridge.sendNoteOn (channel, note, v);
    pressed = true;
    startTimer (20);
}

void PianoKey::releaseKey()
{
    if (! pressed)
        return;
    bridge.sendNoteOff (channel, note);
    pressed = false;
    note = -1;
    velocity = 0;
    startTimer (30);
}

void PianoKey::timerCallback()
{
    // One shot per press or release. A release before the press timer fires restarts it, and the
    // key then matches what was last drawn, so nothing is repainted.
    stopTimer();
    if (pressed != drawnPressed)
        repaint();
}

void PianoKey::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    if (isBlack)
    {
        static const char* up = "key_black_up.png";
        static const char* down = "key_black_down.png";
        g.drawImage (skinImage (pressed ? down : up), 0, 0, (int) (16 * scale), (int) (100 * scale), 0, 0, 16, 100);
    }
    else
    {
        static const char* up = "key_white_up.png";
        static const char* down = "key_white_down.png";
        g.drawImage (skinImage (pressed ? down : up), 0, 0, (int) (25 * scale), (int) (152 * scale), 0, 0, 25, 152);
    }
    drawnPressed = pressed;
}

// -- KeyOverlay --------------------------------------------------------------------------

int KeyOverlay::findKey (int x, int y) const
{
    const int count = juce::jmin (keyCount, keys.size());
    if (count < 2)
        return -1;

    int found = -1;
    // Key 1 is black, so its height bounds the upper zone. At scale 1, (30, 50) finds black key 1,
    // whose strip runs from 15 to 33, while (30, 120) finds white key 2.
    if (y < keys.getUnchecked (1)->area.getHeight())
    {
        // Upper zone: every key owns the strip from its hit edge to the next one's.
        found = 0;
        for (int i = 0; i < count; ++i)
            if (x >= keys.getUnchecked (i)->hitX)
                found = i;
    }
    else
    {
        for (int i = 0; i < count; ++i)
            if (! keys.getUnchecked (i)->isBlack && x >= keys.getUnchecked (i)->area.getX())
                found = i;
    }
    return juce::isPositiveAndBelow (found, count) ? found : -1;
}

void KeyOverlay::mouseDown (const juce::MouseEvent& e)
{
    const int found = findKey (e.x, e.y);
    if (found < 0)
        return;
    auto* key = keys.getUnchecked (found);
    key->pressKey (e.y);
    // Set even when pressKey refused the click, so dragging within the same key does not try
    // again.
    currentKey = found;
}

void KeyOverlay::mouseDrag (const juce::MouseEvent& e)
{
    const int found = findKey (e.x, e.y);
    if (found == currentKey)
        return;
    // A glissando: the old key stops before the new one sounds, on the same drag event.
    if (juce::isPositiveAndBelow (currentKey, keys.size()))
        keys.getUnchecked (currentKey)->releaseKey();
    currentKey = found;
    if (found >= 0)
        keys.getUnchecked (found)->pressKey (e.y);
}

void KeyOverlay::mouseUp (const juce::MouseEvent&)
{
    releaseAll();
}

void KeyOverlay::releaseAll()
{
    // Keys that are not pressed ignore the call, so no stray note-offs go out.
    for (auto* key : keys)
        key->releaseKey();
    currentKey = -1;
}

// -- PianoPad ----------------------------------------------------------------------------

PianoPad::PianoPad (EditorBridge& b) : bridge (b)
{
    setOpaque (true);
    addChildComponent (overlay);
    for (int i = 0; i < keyCount; ++i)
    {
        auto* key = keys.add (new PianoKey (bridge, blackPattern[(size_t) (i % 12)] != 0, i));
        addAndMakeVisible (key);
        overlay.keys.add (key);
    }
    overlay.setVisible (true);
    layoutKeys (1.0f);
    setPadArea (848, 1000, 151);
}

PianoPad::~PianoPad()
{
    // Every note still sounding from here stops before its key goes.
    overlay.releaseAll();
    // The overlay must not keep pointers to keys that are about to be deleted.
    overlay.keys.clear();
    for (int i = keys.size(); --i >= 0;)
        keys.remove (i);
}

void PianoPad::setPadArea (int y, int width, int height)
{
    area = { 180.0f, (float) y, (float) (width - 30), (float) height };
    // Rounds down to whole white keys: width 1000 leaves 970, so the limit is 950 and 38 white
    // keys show at scale 1.
    const int limit = (int) ((width - 30) / 25) * 25;

    PianoKey* lastShown = nullptr;
    for (auto* key : keys)
    {
        const bool shown = key->area.getX() < limit;
        key->setVisible (shown);
        if (shown)
            lastShown = key;
    }
    // The pad never ends on a black key.
    if (lastShown != nullptr && lastShown->isBlack)
        lastShown->setVisible (false);

    setBounds (180, y, width - 30, height);
}

void PianoPad::layoutKeys (float s)
{
    scale = s;
    setBounds ((area * s).toNearestInt());

    const int whiteW = (int) (25 * s);
    const int whiteH = (int) (152 * s);
    int x = 0;
    for (auto* key : keys)
    {
        key->scale = s;
        if (key->isBlack)
            continue;
        key->area = { x, 0, whiteW, whiteH };
        key->setBounds (key->area);
        key->hitX = x;
        x += whiteW;
    }

    const int blackW = (int) (16 * s);
    const int blackH = (int) (100 * s);
    // Black keys need a second pass because each one overwrites the hitX that the first pass gave
    // the white key after it. At scale 1, key 1 sits at 15 and moves key 2's hit edge from 25 to
    // 33.
    for (int i = 0; i < keys.size(); ++i)
    {
        auto* key = keys.getUnchecked (i);
        if (! key->isBlack)
            continue;
        const int bx = (int) (blackOffset[(size_t) (i % 12)] * s + (float) ((i / 12) * 7 * whiteW));
        key->area = { bx, 0, blackW, blackH };
        key->setBounds (key->area);
        key->hitX = bx;
        // The last key, index 126, is black and has no neighbour to adjust.
        if (i + 1 < keys.size())
            keys.getUnchecked (i + 1)->hitX = bx + blackW + (int) (2 * s);
        key->toFront (false);
    }

    // The width comes from the pad's current bounds, so call this again after setPadArea changes
    // them.
    overlay.setBounds (0, 0, getWidth(), whiteH);
    // Comes after the loop, which raised the black keys above the overlay.
    overlay.toFront (false);
    overlay.keyCount = keyCount;
}

void PianoPad::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111111));
}
