#pragma once

#include "widgets/FeelAndLook.h"
#include "widgets/StsCont.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MixButt;
class EditorBridge;
class Mixer_Channel;

/** The MIXER page: a header of 16 channel buttons (program number and name) over 16 channel
    strips, each with the channel's insert and aux FX-chain numbers, output switches, FX
    allocation, aux sends, pan, level, note meter and program category. Every control edits
    one of the channel's mixer rows through the bridge (instrument and host); the editor
    shell reports the rows that change elsewhere and drains the page's words: a header button
    asks for the channel's program page, an FX-chain box for the FX-chain chooser of its slot.
    Built once with the editor, parked when another page is shown. Message thread. */
class ChMixerComp : public juce::Component,
                    public StsContListener,
                    public juce::ChangeListener,
                    public juce::ChangeBroadcaster
{
public:
    /** bridge: the instrument the page edits, or nullptr for a page on its own (it then shows
        and sends nothing). */
    explicit ChMixerComp (EditorBridge* bridge);
    ~ChMixerComp() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    /** Places the page and centres the row of strips in it; a height of 62 shows only the
        header (the program page lies below it in program mode). */
    void layoutStrips (int x, int y, int width, int height);

    /** Applies a word of one of the page's controls (or one routed in by the shell): shows
        the row's new value and hands it to the bridge. Does nothing when apply is false. */
    void handleMixerEvent (juce::uint64 word, bool apply);

    /** Shows a parameter row where the page shows it: the program row (mixer row 11) redraws
        the channel's button, label and controls, rows 0..10 one control, others nothing. */
    void showRow (int row, int value);
    /** Shows every channel again from the parameter table (its 16 program rows). */
    void refreshAllStrips();

    /** Redraws a channel's program display and all its controls; row is the channel's
        program row and value that row's value. */
    void refreshChannelStrip (int row, int value);
    /** Sets one control to a row's value with its value text. */
    void refreshControlText (int row, int value);

    /** Queues a ChannelPageRequested word for the shell and broadcasts. With openChooser
        the word asks for the FX-chain chooser of the slot (a click on an FX-chain box);
        without it the shell only makes the channel current. */
    void postChannelPageRequest (int mixerRow, int channel, bool openChooser = false);

    /** A note-on of the channel: the meter rises to a velocity not below its level. */
    void showNoteOn (int channel, int velocity);

    void stsContChanged (StsCont* control, juce::uint64 word) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The control of mixer row k (0..10) on channel c's strip, or null. */
    StsCont* control (int channel, int k) const;

    /** The value a ChannelPageRequested word carries when it asks for the FX-chain chooser. */
    static constexpr int openChooserFlag = 1;

    /** Where a strip names its insert output switch: between the insert's number box and the
        switch, so that neither covers a letter of "Output". */
    static juce::Rectangle<int> outputCaptionArea() { return { 12, 28, 34, 14 }; }

    EditorBridge* const bridge;
    SharedSkin skin;
    /** The page picture, rendered once; each strip draws its own part of it. */
    juce::Image background;
    bool isOpen = false;
    juce::Rectangle<int> savedBounds;
    /** Words for the shell, which takes and empties them after each broadcast. */
    juce::Array<uint64_t> events;
    std::unique_ptr<MixButt> header;
    juce::OwnedArray<Mixer_Channel> strips;
    int leftMargin = 0;

private:
    void buildStrip (int channel);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChMixerComp)
};
