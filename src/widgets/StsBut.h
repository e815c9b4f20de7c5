#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StsBut;

/** Told when one of the program's push buttons is pressed. */
class stsbutListener
{
public:
    virtual ~stsbutListener() = default;
    virtual void stsbutClicked (StsBut* button, int buttonId) = 0;
};

/** The program's push button: a dark rounded box with a caption, a pressed look while the
    mouse is held (not on tab buttons) and a blue lit look when its owner marks it as the
    current choice. It reports the press itself, not the release, to every listener, the last
    registered first; owners tell buttons apart by their id. Message thread only. */
class StsBut : public juce::Component
{
public:
    StsBut (const juce::String& text, int buttonId, bool isTabButton, int boxHeight, float fontHeight);
    ~StsBut() override;

    /** Registers a listener once; listeners are not owned and are never removed. */
    void addListener (stsbutListener* listener);
    /** Places the button; the painter measures the box from these values. */
    void setButtonBounds (int x, int y, int width, int height);
    /** Marks or unmarks the button as the owner's current choice; repaints only on a change. */
    void setLit (bool shouldBeLit);
    /** Places the button at its home position (homeX, homeY) from an origin, keeping its size. */
    void placeAtHome (int originX, int originY);

    /** A small round lamp left of the caption, for a tab that also shows a state of the
        instrument (which playing mode it is in), apart from being the tab of the page on
        screen: none draws no lamp. */
    enum class Lamp
    {
        none,
        off,
        on
    };
    /** Sets the lamp; repaints only on a change. */
    void setLamp (Lamp newLamp);
    /** Where the lamp is drawn, inside the box at its left end. */
    juce::Rectangle<float> lampArea() const;

    /** Adds a button to an owner's group: white caption, home and bounds at layout, the
        listener registered when there is one, shown or added hidden. Returns the button. */
    static StsBut* addTo (juce::OwnedArray<StsBut>& group, juce::Component& owner, const juce::String& caption, int id,
                          int boxHeight, float fontHeight, juce::Rectangle<int> layout, stsbutListener* listener,
                          bool visible = true);

    /** The soft shadow the owner paints under the button's box, two pixels down and right,
        when the button is visible and has a width. Painted by the parent, behind the button. */
    void paintShadow (juce::Graphics& g) const;
    /** paintShadow for each button of a group. */
    static void paintShadows (juce::Graphics& g, const juce::OwnedArray<StsBut>& buttons);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Calls every listener as a press would, without changing the look (used when a dialog
        reports the end of a transfer the way its CANCEL would). */
    void notifyListeners();

    const int buttonId;
    juce::Array<stsbutListener*, juce::CriticalSection> listeners;
    bool lit = false;
    Lamp lamp = Lamp::none;
    int boxHeight;
    juce::String text;
    float fontHeight;
    bool isTabButton;
    struct Area
    {
        int x = 0, y = 0, width = 0, height = 0;
    } area;
    bool pressed = false;
    /** Caption colour while not lit (owners set white on their dark panels). */
    juce::Colour captionColour { 0xffc8c8c8 };
    /** Where the owner places the button inside its panel; the button never sets them. */
    int homeX = 0, homeY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsBut)
};
