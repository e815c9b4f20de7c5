#pragma once

#include "widgets/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class EditorBridge;
class TransferHandle;

/** The transfer dialog: title, status line, the id range to receive, a progress bar, START
    and CANCEL. It starts a range transfer through the bridge's transfer handle (the protocol
    runs in the engine's mailbox) and follows it through the handle's change messages. CANCEL and the
    dialog's deletion end the transfer it started, so late replies find nothing to resume.
    The owner listens to CANCEL as well and deletes the dialog.

    At the end of a range the status line gives its account (how many objects were stored,
    erased, refused, skipped, dropped) and the line below it lists the ids that were not
    stored and any failure to write the library to disk. When everything was stored and
    written the dialog calls CANCEL's listeners as a click would, so the owner closes it the
    same way; otherwise it stays open until the user closes it. */
class ProgBar : public juce::Component, public juce::ChangeListener, public stsbutListener, public juce::Timer
{
public:
    ProgBar (EditorBridge& bridge, int width, int height);
    ~ProgBar() override;

    /** Sets the dialog up for one object type and direction, or for progress only (singleObject 1). */
    void prepareTransfer (int objectType, int direction, int singleObject);
    /** Updates the progress value, the status line and the fill. */
    void showProgress (int value);
    /** Starts receiving the range typed into the id fields (START in the receive direction). */
    void startTransfer();

    /** The type's name used in titles ("Programs", "Multi", ...); empty for other types. */
    static juce::String objectTypeName (int objectType);
    /** The range offered for receiving a type. */
    static juce::Range<int> defaultRange (int objectType);

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void stsbutClicked (StsBut* button, int buttonId) override;
    /** While the instrument is away after a range stopped for it: looks whether its ports
        are back, and then offers START again. */
    void timerCallback() override;

    StsBut& cancelButton() noexcept { return *cancel; }
    StsBut& startButton() noexcept { return *start; }
    juce::TextEditor& fromField() noexcept { return from; }
    juce::TextEditor& toField() noexcept { return to; }
    juce::Label& titleLabel() noexcept { return title; }
    juce::Label& statusLabel() noexcept { return status; }
    /** The ids not stored and the library's write failure, under the status line at the end. */
    juce::Label& detailLabel() noexcept { return detail; }
    juce::TextButton& progressFill() noexcept { return fill; }
    /** The grey track the fill runs along. */
    juce::TextButton& progressTrack() noexcept { return background; }

    EditorBridge& bridge;
    int singleObject = 0;
    juce::String objectName;
    juce::MemoryBlock nameBlock;
    int direction = 0;
    int transferType = 0;
    int progressValue = 0;
    int firstId = 0;
    int lastId = 0;
    static constexpr int barWidth = 384;
    /** Where the widgets are placed from when the dialog has the room. */
    static constexpr int baseX = 400;
    static constexpr int baseY = 300;
    /** The widgets span 440 pixels from the base across, 130 above it and 152 below it. */
    static constexpr int contentWidth = 440, contentAbove = 130, contentBelow = 152, margin = 10;
    static constexpr int leastWidth = contentWidth + 2 * margin, leastHeight = contentAbove + contentBelow + 2 * margin;
    /** The base the widgets are placed from now. */
    juce::Point<int> base { baseX, baseY };

    /** Reads a typed range for a kind of object. Returns why it is refused (a text for the
        user: not a number, outside the kind's ids, from above to) or an empty text and the
        range, a first id of 0 read as 1. */
    static juce::String checkRange (int objectType, const juce::String& fromText, const juce::String& toText,
                                    juce::Range<int>& range);
    /** The ids that may be typed for a kind, both ends included. */
    static juce::Range<int> idLimits (int objectType);
    /** While the dialog is modal, the components outside it that a press may still reach
        (the owner's way out); none when empty. */
    std::function<bool (const juce::Component*)> reachableWhileModal;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    /** Called with a range START accepted, before it is received. */
    std::function<void (juce::Range<int>)> onRangeAccepted;
    /** The account of the last range: the counts, and what was not stored (empty before). */
    juce::String account;
    /** True from a range stopped because the instrument's port went until the ports are
        back; START is hidden meanwhile. */
    bool waitingForInstrument() const noexcept { return linkLost; }
    /** How often the dialog looks for the instrument's return while it waits for it. */
    static constexpr int linkLookMs = 250;
    /** The colour of a refusal on the status line. */
    static constexpr juce::uint32 refusalColour = 0xffff8a65;
    /** Sets the fill's width, rounding its end off where it meets the track's rounded end. */
    void setFillWidth (int width);
    /** The share of the range done, by the data expected at each id (0..1). */
    double dataFraction();
    /** Object ids travel as two 7-bit groups, so no id above this can be asked for. */
    static constexpr int largestWireId = 16383;

private:
    TransferHandle& mailbox();
    void followTransfer();
    void placeWidgets();
    void weighProgress (int type, int first, int last);

    static constexpr int fillCornerRoom = 8;
    /** The bytes expected at each id of the range (what the library holds there now). */
    std::vector<double> expectedBytes;
    /** Every id costs a question and an answer, also an empty place. */
    static constexpr double perIdWeight = 40.0;
    double expectedLeft = 0.0, weightDone = 0.0, shownFraction = 0.0;
    int weighedIndex = 0, announcedSize = -1;

    juce::TextButton focusHolder { "new button" };
    std::unique_ptr<StsBut> cancel, start;
    juce::TextButton fill, background;
    juce::Label status, fromLabel, toLabel, title, detail;
    juce::TextEditor from, to;
    /** True while a transfer that this dialog started is running. */
    bool receiving = false;
    /** The range stopped because the instrument went away; it has not come back yet. */
    bool linkLost = false;
    /** Where a range stopped by the instrument's going goes on from, and its account. */
    int resumeId = 0;
    juce::String stoppedAccount;
    void instrumentWentAway (int stoppedAt);
    void instrumentCameBack();
    bool instrumentPortsOpen();
    /** Why no range can be asked for now ("" when one can): the instrument's port is gone. */
    juce::String linkRefusal();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgBar)
};
