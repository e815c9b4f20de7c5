#pragma once

#include "widgets/StsResor.h"
#include <juce_gui_basics/juce_gui_basics.h>

class StsCont;

/** Told what the user asks of a control. */
class StsContListener
{
public:
    virtual ~StsContListener() = default;
    virtual void stsContChanged (StsCont* control, juce::uint64 word) = 0;
};

/** Looks of the control. */
enum StsContStyle
{
    StyleMenuBar = 0,      // a value bar whose release asks the owner for a value menu
    StyleLedSwitch = 1,    // an LED with its label to the right
    StyleKnob = 3,         // small rotary knob
    StyleFader = 4,        // vertical fader with scale marks
    StyleToggle = 13,      // rounded toggle button
    StyleDrawbar = 77,     // organ drawbar, handle picture supplied by the owner
    StyleLedCentred = 101, // an LED centred at the top, label below
    StyleNumberBox = 202,  // number box with a label above
    StyleCycle = 203       // small button stepping through named values
};

/** The program's value control: knob, fader, drawbar, toggle, LED switch, menu bar, number box
    or cycle button by its style. It never changes its own value in answer to the mouse: it
    reports what the user asks for as a UiEventWord (kind, controlId, subKind, channel, value)
    to its listeners, the last registered first, and the owner applies the change and calls
    setValue. Message thread only. */
class StsCont : public juce::Component
{
public:
    StsCont();
    ~StsCont() override;

    /** Registers a listener once; listeners are not owned. */
    void addListener (StsContListener* listener);
    void removeListener (StsContListener* listener);

    /** Sets the style, range, label and bounds; may be called again to turn the control into
        another style. The shown value is minValue - 1 until the owner sets one. */
    void configure (int controlId, const juce::String& label, int x, int y, int width, int height, int minValue,
                    int maxValue, int style);

    /** Shows a value (limited to the range) with its text. Reports nothing. */
    void setValue (int value, const juce::String& valueText);

    /** Copies the owner's picture under the control (at the control's position in its parent)
        and draws it first on every paint; does nothing for an empty control. */
    void captureBackground (const juce::Image& source);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    /** text as it fits width in font: whole, or cut at the last character that leaves room
        for an ellipsis (trailing spaces dropped), so that a cut shows as one. */
    static juce::String fitWithEllipsis (const juce::Font& font, const juce::String& text, float width);

    /** The word on a cycle button (the mixer's PRG / PRE switches). */
    static constexpr juce::uint32 cycleTextColour = 0xff101010;

    /** The value text of a number box (an FX-chain name on the mixer). */
    static constexpr float numberBoxFontHeight = 10.5f;

    /** The knob frame (0-54) of a value of a knob's range. */
    static int knobFrameFor (int value, int minValue, int maxValue);

    juce::Array<StsContListener*, juce::CriticalSection> listeners;
    bool reportsPointer = false;
    juce::Image background;
    int controlId = 0;
    int subKind = 0;
    int channel = 0;
    int value = -9;
    int reportedValue = 0;
    int minValue = 0, maxValue = 0;
    int switchColourMode = 0;
    int style = -1;
    bool knobLit = false;
    juce::Image firstImage, secondImage, thirdImage;
    juce::StringArray valueNames;
    juce::Colour labelColour { 0xddffffff };
    juce::String label;
    juce::String innerText;
    juce::String valueText;
    bool hasLabel = false;
    int faderOffset = 0;
    juce::Colour valueColour { 0xffffffff };
    int dragStartValue = 0;
    bool backgroundCaptured = false;
    int controlWidth = 0, controlHeight = 0;
    bool dragging = false, armed = false;
    int knobFrame = 0;
    int pressX = 0, pressY = 0;
    /** Where the press was on the screen: a knob turns by the pixels the mouse moved there,
        one unit each, however large the page draws the knob. */
    juce::Point<int> pressOnScreen;
    int capPosition = 0;
    /** Value units per pixel (fader, drawbar) or the range (knob). */
    double step = 0.0;
    int capSize = 0;

private:
    StsResor& images();
    void report (int kind, int reported);
    int clampToRange (int v) const noexcept;
    int capPositionFor (int v) const noexcept;
    void paintFader (juce::Graphics&);
    void paintDrawbar (juce::Graphics&);
    void paintToggle (juce::Graphics&);

    SharedWidgetImages sharedImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsCont)
};
