/*
 * Checks the two ways of playing notes inside the editor, the on-screen piano panel and the
 * computer keyboard, by comparing the MIDI channel messages they send with exact expected lists.
 * Each of the two fixtures opens the editor on first use and throws away what opening sent, so a
 * test sees just its own notes. Input goes straight to the components' mouse and key handlers, and
 * takeChannelMessages() collects the result, emptying the list for the next step. Channel, octave
 * and velocity live in the engine, the processor's settings or the note player, so a value set in
 * one step still holds in the next.
 */
#include "editor/AppFoot.h"
#include "editor/EditorRig.h"
#include "editor/KeyBrd.h"
#include "widgets/KeyPlayClass.h"

#include <set>

namespace
{
// Channels count from 1 as in the engine, while the status byte holds them from 0: channel 5 gives
// 0x94.
Msg on (int channel, int note, int velocity)
{
    return { 0x90 + channel - 1, note, velocity };
}
Msg off (int channel, int note)
{
    return { 0x80 + channel - 1, note, 0 };
}

struct Keyboard : EditorRig
{
    // Tests must reach the panel through here, because the first call opens the editor, shows the
    // keyboard page and drains the messages. Later calls return the same panel with its state
    // intact.
    KeyBrd& panel()
    {
        if (editor == nullptr)
        {
            open();
            main().showPage (PageCommand::Keyboard, true);
            takeChannelMessages();
        }
        return *main().keyboard;
    }
    KeyOverlay& overlay() { return panel().pad.overlay; }

    // Coordinates are the overlay's own. The overlay takes the mouse for the whole pad and finds
    // the key itself, which is what lets one drag run across several keys.
    void down (int x, int y) { overlay().mouseDown (mouseAt (overlay(), (float) x, (float) y)); }
    void drag (int x, int y) { overlay().mouseDrag (mouseAt (overlay(), (float) x, (float) y)); }
    void up (int x, int y) { overlay().mouseUp (mouseAt (overlay(), (float) x, (float) y)); }
};
} // namespace

TEST_F (Keyboard, VelocityFromTheClickHeightOrTheBar)
{
    auto& keys = panel().pad.keys;
    engine().midiChannel = 1;
    rig.processor->editorSettings.keyboardOctave = 3;
    struct Row
    {
        const char* name;
        int barVelocity, key, y, velocity;
    };
    // A bar velocity of 6 or more is used as it stands; at 5 or less the click height decides,
    // except in a white key's top 52 pixels. The heights fit a 100-pixel ramp: on a white key y
    // 102 is 50 pixels below 52, and 127 * 50 / 100 gives 63. A black key starts its ramp at the
    // top, so y 50 also gives 63, and y 120 stays at 127.
    const Row rows[] = {
        { "white key, top 52 pixels", 5, 0, 10, 5 },      { "white key, bottom", 5, 0, 152, 127 },
        { "white key, middle", 0, 2, 102, 63 },           { "black key at 50", 5, 1, 50, 63 },
        { "black key below its body", 5, 1, 120, 127 },   { "bar velocity wins anywhere", 90, 0, 10, 90 },
        { "bar velocity 6 on a black key", 6, 1, 99, 6 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        rig.processor->editorSettings.keyboardVelocity = row.barVelocity;
        keys[row.key]->pressKey (row.y);
        keys[row.key]->releaseKey();
        // Octave 3 starts at note 3 * 12 = 36, and the key index adds semitones, so key 2 plays
        // 38.
        const std::vector<Msg> expected { on (1, 36 + row.key, row.velocity), off (1, 36 + row.key) };
        EXPECT_EQ (takeChannelMessages(), expected);
    }

    // Below the key's picture nothing is played.
    rig.processor->editorSettings.keyboardVelocity = 0;
    // One pixel below the lowest row that played above, y 152.
    keys[0]->pressKey (153);
    EXPECT_FALSE (keys[0]->isPressed());
    EXPECT_TRUE (takeChannelMessages().empty());
}

TEST_F (Keyboard, HitZonesGlissandoAndRelease)
{
    auto& ov = overlay();
    // The same x gives different keys by height, since a black key covers the upper part of its
    // white neighbours.
    EXPECT_EQ (ov.findKey (31, 10), 1) << "upper zone: C#";
    EXPECT_EQ (ov.findKey (31, 120), 2) << "lower zone: D";
    EXPECT_EQ (ov.findKey (14, 10), 0);
    EXPECT_EQ (ov.findKey (62, 10), 4);
    // Seven white keys of 25 pixels make an octave 175 wide, so this is offset 15 in the second
    // octave: key 12 + 1, its C#. Offset 14 above was still C.
    EXPECT_EQ (ov.findKey (175 + 15, 10), 13);

    engine().midiChannel = 2;
    rig.processor->editorSettings.keyboardVelocity = 100;
    rig.processor->editorSettings.keyboardOctave = 3;
    // At y 120 the black keys are out of reach, so the path crosses C (x below 25), D (below 50)
    // and E. Each new key sends the old note's off before its own on, and further moves within a
    // key send nothing.
    down (5, 120);
    for (int x = 6; x <= 60; x += 3)
        drag (x, 120);
    up (60, 120);
    const std::vector<Msg> expected { on (2, 36, 100), off (2, 36),     on (2, 38, 100),
                                      off (2, 38),     on (2, 40, 100), off (2, 40) };
    EXPECT_EQ (takeChannelMessages(), expected);
}

TEST_F (Keyboard, TheTopOctaveStopsAtNote127)
{
    auto& keys = panel().pad.keys;
    rig.processor->editorSettings.keyboardOctave = 6;
    rig.processor->editorSettings.keyboardVelocity = 100;
    engine().midiChannel = 1;
    // Octave 6 starts at 72, so key 55 is 72 + 55 = 127, the highest MIDI note. The keys after it
    // must refuse the press, as their numbers would not fit in a data byte.
    keys[55]->pressKey (100);
    keys[55]->releaseKey();
    for (int i = 56; i < PianoPad::keyCount; ++i)
    {
        keys[i]->pressKey (100);
        EXPECT_FALSE (keys[i]->isPressed());
    }
    const std::vector<Msg> expected { on (1, 127, 100), off (1, 127) };
    EXPECT_EQ (takeChannelMessages(), expected);
}

TEST_F (Keyboard, HeldKeysNeverHang)
{
    auto& keys = panel().pad.keys;
    rig.processor->editorSettings.keyboardVelocity = 100;
    rig.processor->editorSettings.keyboardOctave = 3;
    engine().midiChannel = 1;

    // The octave and the channel change while a key is held: the release stops what sounds.
    keys[0]->pressKey (100);
    main().keyboard->octaveStrip.pickAt (188.0f);
    // Calling the listener directly applies the picked octave at once, without running the message
    // loop.
    main().changeListenerCallback (&main().keyboard->octaveStrip);
    EXPECT_EQ (rig.processor->editorSettings.keyboardOctave, 6);
    engine().midiChannel = 5;
    up (0, 0);
    // The note-off must carry the note and channel of the press. Worked out from the current
    // settings it would be note 72 on channel 5, and note 36 would go on sounding.
    std::vector<Msg> expected { on (1, 36, 100), off (1, 36) };
    EXPECT_EQ (takeChannelMessages(), expected);

    // Hiding the panel releases what the mouse still holds.
    rig.processor->editorSettings.keyboardOctave = 3;
    down (5, 120);
    main().showPage (PageCommand::Keyboard, false);
    expected = { on (5, 36, 100), off (5, 36) };
    EXPECT_EQ (takeChannelMessages(), expected);

    // So does closing the editor.
    main().showPage (PageCommand::Keyboard, true);
    down (30, 120);
    close();
    expected = { on (5, 38, 100), off (5, 38) };
    EXPECT_EQ (takeChannelMessages(), expected);
}

TEST_F (Keyboard, OctaveStripPicksAndVelocityBarDrags)
{
    auto& strip = panel().octaveStrip;
    EXPECT_EQ (strip.getBounds().getWidth(), 188);
    EXPECT_EQ (strip.getHeight(), 11);
    const std::pair<float, int> picks[] = { { 0.0f, 0 },    { 29.0f, 0 },   { 30.0f, 12 }, { 65.0f, 36 },
                                            { 100.0f, 60 }, { 118.0f, 72 }, { 188.0f, 72 } };
    for (auto [x, start] : picks)
    {
        strip.pickAt (x);
        EXPECT_EQ (strip.startNote, start) << x;
        EXPECT_EQ (strip.octave, start / 12);
    }
    // Moves the strip to 12 first, so that a pick at -1 wrongly clamped to the left end would show
    // up as 0.
    strip.pickAt (36.0f);
    strip.pickAt (-1.0f);
    EXPECT_EQ (strip.startNote, 12) << "outside the strip nothing changes";

    auto& bar = panel().velocityBar;
    bar.mouseDown (mouseAt (bar, 45, 10));
    bar.mouseDrag (mouseAt (bar, 45, 60));
    EXPECT_EQ (rig.processor->editorSettings.keyboardVelocity, 100) << "a press right of the bar column starts no drag";
    bar.mouseDown (mouseAt (bar, 5, 0));
    bar.mouseDrag (mouseAt (bar, 5, 0));
    EXPECT_EQ (rig.processor->editorSettings.keyboardVelocity, 127);
    // Still the same press: a drag past the bottom of the bar stops at 0.
    bar.mouseDrag (mouseAt (bar, 5, 200));
    EXPECT_EQ (rig.processor->editorSettings.keyboardVelocity, 0);
}

TEST_F (Keyboard, TopEdgeDragKeepsThePanelBetween64And730)
{
    auto& kb = panel();
    kb.mouseDown (mouseAt (kb, 300, 10));
    ASSERT_TRUE (kb.dragging);
    kb.mouseDrag (mouseAt (kb, 300, -1000));
    EXPECT_EQ (kb.getY(), 64);
    kb.mouseDrag (mouseAt (kb, 300, 700));
    EXPECT_EQ (kb.getY(), 730);
    // No mouse-up came before this, so the press itself has to clear the dragging flag when it
    // lands below the top edge.
    kb.mouseDown (mouseAt (kb, 300, 40));
    EXPECT_FALSE (kb.dragging);
}

TEST_F (Keyboard, PadShowsOnlyTheKeysThatFitAndNeverEndsOnABlackKey)
{
    auto& kb = panel();
    for (int width : { 996, 600, 452 - 32, 1233 - 32 })
    {
        SCOPED_TRACE (width);
        kb.setPanelBounds (400, width, 172);
        // Integer division rounds down to whole white keys: width 600 leaves 390, which is 15 keys
        // or 375 pixels.
        const int limit = (width - 210) / 25 * 25;
        PianoKey* last = nullptr;
        for (auto* key : kb.pad.keys)
        {
            if (key->isVisible())
            {
                EXPECT_LT (key->area.getX(), limit);
                // Keys run from low to high, so this ends as the rightmost visible one. A black
                // key may start left of the limit and pass the check above, hence the separate
                // test after the loop.
                last = key;
            }
        }
        ASSERT_NE (last, nullptr);
        EXPECT_FALSE (last->isBlack);
    }
}

// -- the computer keyboard ----------------------------------------------------------------

namespace
{
struct ComputerKeys : EditorRig
{
    std::set<int> held;

    KeyPlayClass& player()
    {
        if (editor == nullptr)
        {
            open();
            // The player asks this function which keys are down, so the tests answer from the held
            // set instead of the real keyboard.
            main().appFoot->notePlayer->isKeyDown = [this] (int code) { return held.count (code) > 0; };
            takeChannelMessages();
        }
        return *main().appFoot->notePlayer;
    }

    void press (char c)
    {
        // The set changes before the player is told, because keyStateChanged() does not say which
        // key moved and the player has to look it up.
        held.insert (c);
        player().keyStateChanged (true);
        player().keyPressed (juce::KeyPress (c));
    }
    void release (char c)
    {
        // Erased first for the same reason: the player ends a note when it finds its key no longer
        // down.
        held.erase (c);
        player().keyStateChanged (false);
    }
};
} // namespace

TEST_F (ComputerKeys, LettersPlayOneOctaveOnTheCurrentChannel)
{
    auto& p = player();
    engine().midiChannel = 4;
    for (size_t i = 0; i < KeyPlayClass::noteKeys.size(); ++i)
    {
        press (KeyPlayClass::noteKeys[i]);
        release (KeyPlayClass::noteKeys[i]);
        const std::vector<Msg> expected { on (4, 36 + (int) i, 100), off (4, 36 + (int) i) };
        EXPECT_EQ (takeChannelMessages(), expected) << KeyPlayClass::noteKeys[i];
    }
    press ('Z');
    EXPECT_EQ (p.statusText, "Play Chn: 4 Key: C3 Vel: 100");
    p.keyPressed (juce::KeyPress ('Z')); // key repeat
    release ('Z');
    EXPECT_EQ (takeChannelMessages().size(), 2u);

    p.timerCallback();
    EXPECT_EQ (p.statusText, "");
}

TEST_F (ComputerKeys, ControlKeysAndTheirLimits)
{
    auto& p = player();
    struct Row
    {
        const char* name;
        juce::KeyPress key;
        int velocityBefore, baseBefore;
        bool consumed;
        int velocityAfter, baseAfter;
        const char* text;
    };
    // Velocity moves in steps of 5 and is left alone if the step would pass 127, but going down it
    // stops at 1, since MIDI reads a note-on with velocity 0 as a note-off. The base note moves by
    // 12, and the text shows base / 12 - 2, so 24 reads as octave 0.
    const Row rows[] = {
        { "I", juce::KeyPress ('I'), 100, 36, true, 105, 36, "Note Velocity: 105" },
        { "I at 125 stays", juce::KeyPress ('I'), 125, 36, true, 125, 36, "Note Velocity: 125" },
        { "U", juce::KeyPress ('U'), 100, 36, true, 95, 36, "Note Velocity: 95" },
        { "U never reaches 0", juce::KeyPress ('U'), 5, 36, true, 1, 36, "Note Velocity: 1" },
        { "U at 1 stays", juce::KeyPress ('U'), 1, 36, true, 1, 36, "Note Velocity: 1" },
        { "O", juce::KeyPress ('O'), 100, 36, true, 100, 24, "Octave 0" },
        { "O at 0 stays", juce::KeyPress ('O'), 100, 0, true, 100, 0, "Octave -2" },
        { "P", juce::KeyPress ('P'), 100, 108, true, 100, 120, "Octave 8" },
        { "P at 120 stays", juce::KeyPress ('P'), 100, 120, true, 100, 120, "Octave 8" },
        { "an arrow is swallowed", juce::KeyPress (juce::KeyPress::upKey), 100, 36, true, 100, 36, "" },
        { "F5 is swallowed", juce::KeyPress (juce::KeyPress::F5Key), 100, 36, true, 100, 36, "" },
        { "a digit passes", juce::KeyPress ('1'), 100, 36, false, 100, 36, "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        p.velocity = row.velocityBefore;
        p.baseNote = row.baseBefore;
        p.statusText.clear();
        // The return value tells JUCE whether the key was used; false lets the digit travel on to
        // other components.
        EXPECT_EQ (p.keyPressed (row.key), row.consumed);
        EXPECT_EQ (p.velocity, row.velocityAfter);
        EXPECT_EQ (p.baseNote, row.baseAfter);
        EXPECT_EQ (p.statusText, row.text);
    }
    EXPECT_TRUE (takeChannelMessages().empty());
}

TEST_F (ComputerKeys, SpaceSilencesEverythingAndNotesPast127AreIgnored)
{
    auto& p = player();
    engine().midiChannel = 2;
    press ('Z');
    // Drops Z's note-on so that the count below covers the space key alone.
    takeChannelMessages();
    p.keyPressed (juce::KeyPress (' '));
    auto sent = takeChannelMessages();
    ASSERT_EQ (sent.size(), 128u);
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (sent[(size_t) n], off (2, n));
    EXPECT_EQ (p.statusText, "All Notes OFF");
    release ('Z');
    EXPECT_TRUE (takeChannelMessages().empty()) << "Z was silenced already";

    // From base note 120, H N J M would be notes 128..131.
    p.baseNote = 120;
    for (char c : { 'H', 'N', 'J', 'M' })
    {
        press (c);
        release (c);
    }
    // B lies seven semitones above the base, so it plays 120 + 7 = 127, the last valid note. Its
    // pair being the whole list also proves that the four keys before it stayed silent.
    press ('B');
    release ('B');
    const std::vector<Msg> expected { on (2, 127, 100), off (2, 127) };
    EXPECT_EQ (takeChannelMessages(), expected);
}

TEST_F (ComputerKeys, HeldNotesStopExactlyWhateverHappensMeanwhile)
{
    auto& p = player();
    engine().midiChannel = 1;

    // Octave and channel change while Z is held: its release stops the note it started.
    press ('Z');
    // Raises the base from 36 to 48, which is why the later steps expect Z at 48, X at 50, C at 52
    // and V at 53.
    p.keyPressed (juce::KeyPress ('P'));
    engine().midiChannel = 3;
    release ('Z');
    std::vector<Msg> expected { on (1, 36, 100), off (1, 36) };
    EXPECT_EQ (takeChannelMessages(), expected);

    // Two keys held, released one after the other: one note-off at each key-up.
    press ('Z');
    press ('X');
    release ('Z');
    release ('X');
    expected = { on (3, 48, 100), on (3, 50, 100), off (3, 48), off (3, 50) };
    EXPECT_EQ (takeChannelMessages(), expected);

    // The focus goes while a key is held.
    press ('C');
    // C stays in the held set, so the note-off comes from the focus loss alone. The next step also
    // shows that C, though still reported as down, is neither restarted nor stopped twice.
    p.focusLost (juce::Component::focusChangedByMouseClick);
    expected = { on (3, 52, 100), off (3, 52) };
    EXPECT_EQ (takeChannelMessages(), expected);

    // The editor closes while a key is held.
    press ('V');
    close();
    expected = { on (3, 53, 100), off (3, 53) };
    EXPECT_EQ (takeChannelMessages(), expected);
}
