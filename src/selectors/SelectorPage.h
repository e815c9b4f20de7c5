#pragma once

#include "widgets/FeelAndLook.h"
#include "widgets/StsBut.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BigKnob;
class EditorBridge;
class LCD_Comp;
class ObjectStore;
class StsGrid;

/** The object selector page shared by the stores of songs, algorithms, intonation tables,
    shift patterns, keymaps and velocity patterns: a list of the store, filter buttons, a
    keypad whose typed number shows on a small display, two step buttons and a jog wheel that
    scroll the list, and "OK".

    The page acts on nothing itself: the list's words and its own "OK" word are queued in
    pendingEvents and announced by a change message. Its owner opens it (open), lays it out
    again on a resize (openSelector), records its pageTag as the open page and, on "OK",
    closes it and shows the page that opened it. The list and every button are made once and
    only placed again at each opening. Message thread only. */
class SelectorPage : public juce::Component,
                     public juce::ChangeListener,
                     public stsbutListener,
                     public juce::ChangeBroadcaster
{
public:
    /** What tells the six pages apart. */
    struct Kind
    {
        int objectType; // the store listed
        int pageCode;   // the list's tag and the subKind of its words
        int pageTag;    // recorded by the owner as the open page
        juce::Point<int> lcdOffset;
        bool categoryButtons;  // 21 (never shown) category buttons, ids 100 .. 120
        int allBoxHeight = 20; // the "ALL" button's box
    };

    SelectorPage (EditorBridge& bridge, const Kind& kind);
    ~SelectorPage() override;

    /** The frame the page draws, centred in its width (it may start left of 0). */
    static constexpr int frameWidth = 950, frameHeight = 598;
    static int frameXFor (int width) noexcept { return (width - frameWidth) / 2; }
    /** The pages lie this far below the top of the editor's page area. */
    static constexpr int pageAreaOffset = 62;

    /** The filter a list button asks for: bank and spare buttons (ids up to 99) their bank,
        "ALL" (200) every object, a category button (100 + k) its category. */
    struct Filter
    {
        int mode = 0, argument = 0;
        bool operator== (const Filter& o) const noexcept { return mode == o.mode && argument == o.argument; }
    };
    static Filter filterForListButton (int buttonId, int selectorKind);

    /** The owner's opening: the list starts again on every object of the store for a
        channel with objectNumber highlighted (no choice is posted), the display shows no
        number, "FACTORY" and "ALL" are shown, and the page is laid out in the owner's page
        area, 62 pixels below its top. */
    void open (int channel, int objectNumber, juce::Rectangle<int> pageArea);

    /** Lays the page out over (x, y, width, height) and shows it. */
    void openSelector (int x, int y, int width, int height);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void stsbutClicked (StsBut* button, int buttonId) override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;

    /** The keypad button with a caption ("1" .. "9", "0", "Clear", "Enter", "-", "+"). */
    StsBut* keypadButton (const juce::String& caption) const;
    StsBut* listButton (int buttonId) const;
    StsBut* allButton() const { return listButtons.getLast(); }

    EditorBridge& bridge;
    SharedSkin skin;
    const Kind kind;
    const ObjectStore* const store;
    /** The page code the owner opened the page with; chooses how category buttons filter. */
    int selectorKind = 0;
    std::unique_ptr<BigKnob> knob;
    StsBut* closeButton = nullptr;
    StsBut* editButton = nullptr;
    StsBut* libraryButton = nullptr;
    /** Position in listButtons of the lit button; none is lit before the first click. */
    int litIndex = 0;
    std::unique_ptr<StsGrid> list;
    bool shown = false;
    /** Kept by the owner while the page is closed. */
    juce::Rectangle<int> savedBounds;
    juce::Rectangle<int> listRect;
    juce::Rectangle<int> lcdBoxRect;
    /** Bank buttons 0 .. 19, spares 25, 32, 33, category buttons, then "ALL". */
    juce::OwnedArray<StsBut> listButtons;
    /** "1" .. "9", "Clear", "0", "Enter", step back, step on. */
    juce::OwnedArray<StsBut> keypadButtons;
    /** "EDIT", "LIBRARY", "OK". */
    juce::OwnedArray<StsBut> ownedButtons;
    std::unique_ptr<LCD_Comp> lcd;
    int filterMode = 0, filterArg = 0;
    /** Words for the owner, who takes and empties them after each change message. */
    juce::Array<juce::uint64> pendingEvents;
    juce::Rectangle<int> frame;

private:
    void listButtonClicked (int position, int buttonId);
    void keypadClicked (int buttonId);
    void knobTurned();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorPage)
};

/** Songs. */
class SngSelClass : public SelectorPage
{
public:
    explicit SngSelClass (EditorBridge& bridge);
};

/** Algorithms. */
class AlgSelClass : public SelectorPage
{
public:
    explicit AlgSelClass (EditorBridge& bridge);
};

/** Intonation tables. */
class PatInSelClass : public SelectorPage
{
public:
    explicit PatInSelClass (EditorBridge& bridge);
};

/** Shift patterns. */
class PatShSelClass : public SelectorPage
{
public:
    explicit PatShSelClass (EditorBridge& bridge);
};

/** Keymaps. */
class KmpSelClass : public SelectorPage
{
public:
    explicit KmpSelClass (EditorBridge& bridge);
};

/** Velocity patterns. */
class PatVlSelClass : public SelectorPage
{
public:
    explicit PatVlSelClass (EditorBridge& bridge);
};
