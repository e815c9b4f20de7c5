#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorBridge;

/** A small value field for one instrument parameter: its value as text in the parameter's
    display format, changed by click, drag, wheel or the value menu. Every change the user
    makes is posted to the owner as a UiEventWord in `events` (with a change message) and sent
    to the instrument as a parameter edit when `editKind` is not 0.

    Styles: 0 the menu field (a release opens the value menu, small ranges cycle), 50 the drag
    field (up and right raise the value), 54 the wide field (a release tells the owner).
    Owners write the address, range, format, value, drag step and passive fields, then call
    setLayout. Message thread only. */
class VelCont : public juce::Component, public juce::ChangeBroadcaster
{
public:
    enum Style
    {
        MenuField = 0,
        DragField = 50,
        WideField = 54
    };

    /** bridge formats the values, fills the value menu and sends the edits; not owned. */
    explicit VelCont (EditorBridge* bridge);

    /** Places the field and picks the look of a style from the range set before this call:
        the value colour, and a drag step of 15 pixels for ranges whose maximum is 14 or less. */
    void setLayout (int x, int y, int width, int height, int style);

    /** Shows a value from elsewhere (limited to the range); posts and sends nothing. */
    void setValue (int newValue);

    /** Shows a value (limited to the range) and, changed or not, posts its word and sends it. */
    void setValueAndText (int newValue);

    /** Appends a word of kind, index and channel (value 0) and sends a change message. */
    void postEvent (int kind, int index, int wordChannel);

    /** The text shown for the current value. */
    juce::String valueText() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    EditorBridge* const bridge;
    float dragStep = 1.0f;
    int editAddress[3] = { 0, 0, 0 };
    juce::uint8 editKind = 0;
    juce::uint16 row = 0;
    juce::uint8 channel = 0;
    juce::uint8 layer = 0;
    juce::uint8 eventIndex = 0;
    int value = 0;
    int minimum = 0, maximum = 0;
    int style = MenuField;
    int format = 0;
    float scale = 1.0f;
    juce::Array<juce::uint64> events;
    juce::Colour valueColour { 0xfffcfcfc };
    float valueFontHeight = 13.0f;
    /** Width of the drop arrow at the right end of the menu and drag fields. */
    static constexpr int arrowWidth = 14;
    /** The smallest height a value text is shrunk to so that it fits beside the arrow. */
    static constexpr float minimumValueFontHeight = 9.0f;
    bool passive = false;
    int dragStartValue = 0;
    bool dragging = false, armed = false;
    int pressY = 0, pressX = 0;
    juce::Image body, arrow, highlight;

    /** The value font, shrunk (not below minimumValueFontHeight) so that text fits width. */
    juce::Font fittedValueFont (const juce::String& text, int width) const;

private:
    int clamp (int v) const noexcept;
    bool smallRange() const noexcept;
    void postValueWord();
    void sendEdit();
    void applyUserValue (int proposed);
    void cycle();
    void openValueMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelCont)
};
