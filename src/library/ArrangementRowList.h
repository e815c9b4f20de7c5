#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The scrolling list of numbered, named rows that both views of the library manager show
    (the library's entries and the bank's 64 slots): rows of 34 pixels drawn as rounded bars, a
    scroll track with a thumb picture right of them, scrolling by the thumb, by holding the
    track above or below the thumb (one row every 200 ms), by the wheel and by dragging out of
    the list. A press on a row selects it and tells the owner (a change message after an
    event word of kind 7).

    Rows are rendered into images once and kept until their name or look changes, so a paint
    costs the same for ten rows as for ten thousand, and a slot the host renamed is drawn
    anew. */
class ArrangementRowList : public juce::Component,
                           public juce::Timer,
                           public juce::ChangeListener,
                           public juce::ChangeBroadcaster
{
public:
    ArrangementRowList();
    ~ArrangementRowList() override;

    /** Rows that fit the list's height. */
    int visibleRows() const noexcept;
    /** True when the rows do not all fit, so the scroll bar is drawn and answers. */
    bool scrolls() const noexcept;
    /** Moves to a new scroll position, clamped to the rows there are. */
    void applyScrollStep (int position);

    /** Appends an event word of kind (value = the selected index) and tells the listeners. */
    void postEvent (int kind);

    /** Drops the rendered rows (after names, the row count or the look changed). */
    void invalidateRows();

    /** One row as drawn: bar, number and name. */
    juce::Image renderRow (int row, bool selected) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    juce::Array<juce::uint64> events;
    int rowHeight = 34;
    int rowCount = 0;
    int selectedRow = -1;
    int firstVisibleRow = 0;
    int scrollPosition = 0;
    int lastScrollPosition = 0;
    int repeatDirection = 0; // 1 up, 0 down
    int rowsWidth = 242;
    int listHeight = 0;
    int thumbWidth = 36;
    int thumbHeight = 43;
    int thumbY = 0;
    float rowsPerPixel = 0.0f;
    int numberFontHeight = 14;
    int nameFontHeight = 15;
    juce::Colour background { 0xff373535 };
    juce::Colour numberColour { 0xffaaaaaa }, nameColour { 0xffcccccc };
    juce::Colour selectedNumberColour { 0xffeeeeee }, selectedNameColour { 0xffffffff };
    bool pressedInRows = false;
    bool draggingThumb = false;
    juce::Image thumbImage;

protected:
    /** The name shown in a row. */
    virtual juce::String rowName (int row) const = 0;
    /** A press made row the selected row; the owner's index follows it. */
    virtual void rowSelected (int row) = 0;
    /** The value carried by posted event words (the selected entry or arrangement). */
    virtual int selectedIndex() const = 0;

private:
    int largestFirstRow() const noexcept;

    struct RenderedRow
    {
        juce::Image image;
        bool selected = false;
        int width = 0;
        juce::String name;
    };
    mutable std::vector<RenderedRow> rendered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangementRowList)
};
