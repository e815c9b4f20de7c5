#pragma once

#include "widgets/FeelAndLook.h"
#include "widgets/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EditorBridge;
class LCD_Comp;
class StsGrid;

/** The FX-chain selector: chooses the chain of one effect slot (Insert, AUX 1 or AUX 2) of
    one MIDI channel. A list of the FX-chain store, a display with the current chain under a
    header naming the channel and the slot, a keypad with two step buttons, one button per
    effect keyword (each shows the chains that hold an effect of that kind), "ALL",
    "SELECT NONE" and "CLOSE".

    The selector acts on nothing itself: the list's words and its own "CLOSE" word are queued
    in pendingEvents and announced by a change message; the owner (the editor shell) takes
    them, applies a chosen chain to the channel's mixer row and closes the selector. The owner
    gives the list (setList) before the first openForSlot. Message thread only. */
class FxcSelClass : public juce::Component,
                    public juce::ChangeListener,
                    public stsbutListener,
                    public juce::ChangeBroadcaster
{
public:
    explicit FxcSelClass (EditorBridge& bridge);
    ~FxcSelClass() override;

    /** The slots a selector serves: the channel's mixer rows of its three FX chains. */
    static constexpr int slotInsert = 0, slotAux1 = 3, slotAux2 = 6;
    static bool isEffectSlot (int slot) noexcept { return slot == slotInsert || slot == slotAux1 || slot == slotAux2; }

    /** Chain 0 means no chain; the store holds chains up to this number. */
    static constexpr int highestChain = 8192;

    /** The panel the selector draws, centred in its width (it may start left of 0). */
    static constexpr int panelWidth = 1010, panelHeight = 640;
    /** The lowest selector that holds the keypad, the keywords, SELECT NONE, CLOSE and a list
        of a few rows; a lower (or narrower) page shows it scaled. The panel keeps this margin
        to the selector's bottom. */
    static constexpr int leastHeight = 530, bottomMargin = 6;
    /** The panel's frame may be cut at its sides; its parts, from the list to CLOSE, need this. */
    static constexpr int leastWidth = 980;
    static int panelXFor (int width) noexcept { return (width - panelWidth) / 2; }

    /** "Ch. 1   Insert", "Ch. 16   AUX 2"; empty for a slot that is not an effect slot. */
    static juce::String slotHeaderText (int channel, int slot);

    /** The category list (0 Reverb .. 16 EQ) an effect keyword stands for, compared exactly;
        -1 for any other caption. */
    static int keywordList (const juce::String& caption);

    /** A list over the FX-chain store with the selector look, its words tagged with the slot
        and the channel. Not filtered yet. */
    static std::unique_ptr<StsGrid> makeChainList (EditorBridge& bridge, int slot, int channel);

    /** Takes the list, replacing (and deleting) the one before; its words are forwarded. */
    void setList (std::unique_ptr<StsGrid> newList);

    /** Shows the selector over (x, y, width, height) for a channel's slot with its current
        chain, every button at its place for that width. Called again on every relayout. */
    void openForSlot (int channel, int slot, int x, int y, int width, int height, int chain);

    /** Records the slot's chain and, when it is the channel and slot shown, shows it on the
        display (which also ends a typed number). */
    void setSlotHeader (int channel, int slot, int chain);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void stsbutClicked (StsBut* button, int buttonId) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The category button with an id (100 "------" .. 117 "EQ", 200 "ALL"), or nullptr. */
    StsBut* categoryButton (int buttonId) const;
    StsBut* closeButton() const { return commandButtons[0]; }
    StsBut* selectNoneButton() const { return commandButtons[1]; }
    /** The keypad button with a caption ("1" .. "9", "0", "Clear", "Enter", "+", "-"). */
    StsBut* keypadButton (const juce::String& caption) const;

    EditorBridge& bridge;
    SharedSkin skin;
    int channel = 0;
    int headerSlot = 0;
    int currentChain = 0;
    /** Position in categoryButtons of the lit button; none is lit before the first click. */
    int litIndex = 0;
    std::unique_ptr<StsGrid> list;
    bool shown = false;
    /** Words for the owner, who takes and empties them after each change message. */
    juce::Array<juce::uint64> pendingEvents;
    juce::Rectangle<int> listRect;
    juce::Point<int> lcdBoxOrigin;
    std::unique_ptr<LCD_Comp> lcd;
    juce::OwnedArray<StsBut> keypadButtons;
    /** "CLOSE", then "SELECT NONE". */
    juce::OwnedArray<StsBut> commandButtons;
    /** "------", the 17 keywords, then "ALL". */
    juce::OwnedArray<StsBut> categoryButtons;
    juce::Rectangle<int> panel;
    /** The slot the owner opened the selector for: keywords load their lists on effect slots. */
    int slotKind = 0;

private:
    void placeForHeight();
    void categoryClicked (int position, int buttonId);
    void keypadClicked (int buttonId);
    void showChains (const juce::Array<int>& chains);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxcSelClass)
};
