#pragma once

#include "widgets/FeelAndLook.h"
#include "widgets/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EditorBridge;
class VelCont;
class vptGrid;

/** The "Virtual Parameter Table" popup: the table of the program on one MIDI channel, a value
    field that edits the controller-number or entry-value cell the user pressed, SEND, WRITE
    and CLOSE.

    An edit is written into the channel's program copy (through the bridge, only into an
    entry the shown table holds), the channel's structure is read again so the table shows the
    written value, and the value field sends it to the instrument as a controller sequence.
    Showing the popup for a channel disarms the value field until the next cell press, so it
    never edits a row of another program.

    CLOSE posts SelectorClosed (13), WRITE WriteNameRequested (20) and SEND
    WriteEditsRequested (21), each with the channel and its program (at least 1), to `events`
    and sends a change message; the editor hides the popup and, for WRITE and SEND, opens the
    write dialog. Message thread only. */
class VinfoPclass : public juce::Component,
                    public juce::ChangeListener,
                    public stsbutListener,
                    public juce::ChangeBroadcaster
{
public:
    explicit VinfoPclass (EditorBridge* bridge);
    ~VinfoPclass() override;

    /** Shows the table of a channel: reads it, and disarms the value field. */
    void showChannel (int channel);

    /** The table moved on (a new program or structure on the shown channel): read it again. */
    void refreshTable();

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void stsbutClicked (StsBut* button, int buttonId) override;

    static constexpr int sendButtonId = 968, writeButtonId = 969, closeButtonId = 1111;
    static constexpr int fieldX = 84;
    /** The least rows of the table the popup shows, and the smallest popup that holds them
        with the value field and the buttons; a smaller page area shows it scaled. */
    static constexpr int leastRows = 4, leastWidth = 960, leastHeight = 56 + leastRows * 36 + 80;
    /** The value field's top: under the table. */
    int fieldTop = 616;

    EditorBridge* const bridge;
    SharedSkin skin;
    int channel = 0;
    bool isOpen = false;
    juce::Rectangle<int> savedBounds;
    float textScale = 1.0f;
    juce::Array<juce::uint64> events;

    std::unique_ptr<vptGrid> table;
    std::unique_ptr<VelCont> valueControl;
    juce::OwnedArray<StsBut> buttons;

    /** True while the value field edits a cell of the shown table. */
    bool editArmed() const noexcept { return armedRow >= 0; }

private:
    void armCell (int row, int column);
    void applyValue (int value);

    int armedRow = -1;
    int armedMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VinfoPclass)
};
