#pragma once

/** What the editor keeps between one opening and the next while the plug-in lives: the
    on-screen keyboard's octave, velocity and visibility, whether the about overlay was shown
    at the first opening, whether the setup panel was open, and the editor's size. The
    processor owns one next to the engine; the engine never reads it. Message thread. */
struct EditorSettings
{
    static constexpr int defaultWidth = 1028, defaultHeight = 730;

    int keyboardOctave = 3;
    int keyboardVelocity = 100;
    bool keyboardVisible = false;
    bool overlayShown = false;
    bool setupPanelOpen = false;
    int width = defaultWidth, height = defaultHeight;
};
