#pragma once

#include "widgets/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class EditorBridge;
class ProgBar;

/** The receive panel: a button per object kind ("Programs", "Multi", "FX Chains") and CLOSE.
    A kind button opens the transfer dialog over the panel; CANCEL, or the end of a range,
    closes the dialog 200 ms later. While a dialog is open the bridge holds a receive open,
    so the instrument's edit data goes to the transfer mailbox; the receive ends when the
    dialog closes and when the panel goes, whatever way it goes. */
class RecTrn : public juce::Component, public stsbutListener, public juce::ChangeBroadcaster, public juce::Timer
{
public:
    RecTrn (EditorBridge& bridge, int direction);
    ~RecTrn() override;

    void stsbutClicked (StsBut* button, int buttonId) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void openTransferDialog (int objectType, int direction);

    /** True while a range is being received: after START, until its end or CANCEL. */
    bool transferRunning() const;
    /** Says on the transfer dialog, under its progress, that the running transfer must be
        cancelled before the panel can be left (a tab or Escape while it runs). */
    void askToCancelFirst();
    /** What askToCancelFirst shows. */
    static constexpr const char* cancelFirstText = "Receiving: click CANCEL first to stop the transfer";
    /** Escape leaves the panel as CLOSE does; while a transfer runs it asks to CANCEL first. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Components outside the panel that a press may still reach while the transfer dialog
        holds the editor (the top bar's tabs, so that they can close the panel). */
    std::function<bool (const juce::Component*)> reachableWhileOpen;

    static constexpr int closeId = 1111;
    static constexpr int closeDelayMs = 200;
    /** The smallest panel that holds its buttons, the last account and the transfer dialog;
        a smaller editor shows it scaled. */
    static constexpr int leastWidth = 520, leastHeight = 310;

    /** The range last accepted for each object type, kept by the owner between openings
        (none: every dialog starts from the kind's usual range). */
    std::map<int, juce::Range<int>>* rememberedRanges = nullptr;
    /** The account of the last range received, shown under the buttons once its dialog
        has closed. */
    juce::Label accountLabel;

    EditorBridge& bridge;
    int direction = 2012;
    std::unique_ptr<ProgBar> dialog;
    juce::OwnedArray<StsBut> buttons;
    int resultCode = 0;

    StsBut& closeButton() const { return *buttons.getUnchecked (0); }

private:
    void closeDialog();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecTrn)
};
