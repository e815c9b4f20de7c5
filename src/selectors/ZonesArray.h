#pragma once

#include "selectors/SetupPageRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EditorBridge;
class VelCont;
class ZoneKeyClass;

/** The dimming cover over a zone row whose zone is not active: it darkens the row and keeps
    the mouse away from the row's controls. A press only tells its listeners. */
class courtain : public juce::Component, public juce::ChangeBroadcaster
{
public:
    courtain() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (courtain)
};

/** The zone view of the setup page: one row per zone of the edited setup with the zone's
    program, its low key, a key-range bar and its high key. Its controls send the user's edits
    to the instrument themselves (controllers 110-114 with kind 5, the zone, mode 14 program,
    15 low key, 16 high key); the view keeps each row's low and high key in order and sends a
    bound the other one pushed as well, so the instrument holds the range the screen shows.
    Message thread. */
class ZonesArray : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    explicit ZonesArray (EditorBridge* bridge);
    ~ZonesArray() override;

    /** Shows a setup's rows: the controls of the rows in use, the others hidden, and the
        overlays over the rows whose zone is not active. Sends nothing. */
    void showZones (const SetupPageRules::SetupView& view);

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Control word fields of the row controls: the subKind of their words and their indices. */
    static constexpr int wordSubKind = 43;
    static constexpr int programWordIndex = 93, lowWordIndex = 17, highWordIndex = 18, statusWordIndex = 2;
    static constexpr int rowPitch = 28;

    EditorBridge* const bridge;
    /** x, y, height, width of the view in the page. */
    const int layout[4] = { 290, 174, 460, 670 };
    juce::OwnedArray<VelCont> programControls;
    int zoneCount = 1;
    juce::OwnedArray<courtain> overlays;
    juce::OwnedArray<VelCont> lowControls;
    juce::OwnedArray<VelCont> highControls;
    juce::OwnedArray<VelCont> statusControls;
    juce::OwnedArray<ZoneKeyClass> keyStrips;

private:
    void lowKeyChanged (int row);
    void highKeyChanged (int row);
    void keyStripDragged (int row);
    void showRange (int row, int low, int high);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZonesArray)
};
