#pragma once

#include "pages/VptTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EditorBridge;

/** The table of the virtual parameter table popup: rows of 36 pixels, seven columns (unique
    id, parameter name, sub system, controller name and number, entry value), a selected row,
    a scroll bar with a thumb, wheel scrolling and auto-repeat on the track. There are as many
    rows as the shown program has entries, and never fewer than 39.

    A press on the controller-number or entry-value cell of a row that holds an entry appends
    the word 6 to `events` and sends a change message: the popup then edits that cell. A
    double click appends 13 and a pop-up press 91 (the popup ignores both). Message thread
    only; the table reads the bridge's copy of the channel's program through VptTable::take. */
class vptGrid : public juce::Component, private juce::Timer, public juce::ChangeBroadcaster
{
public:
    /** bridge: where the table reads the channel's program, or nullptr for an empty table. */
    explicit vptGrid (EditorBridge* bridge);
    ~vptGrid() override;

    /** Shows the table of a channel's program (0-15) and reads it again. */
    void setChannel (int newChannel);
    /** Reads the shown program's table again (after an edit or a new program). */
    void refresh();

    /** The text of one cell of the table as last read. */
    juce::String cellText (int row, int column) const;

    int entryCount() const noexcept { return snapshot.count; }
    /** The table as last read. */
    const VptTable::Snapshot& table() const noexcept { return snapshot; }
    /** Rows the table holds: the entries, and at least 39. */
    int rowCount() const noexcept;
    /** Rows that fit in the table's height. */
    int visibleRows() const noexcept;
    /** The highest first row that still fills the table; never below 0. */
    int maxFirstRow() const noexcept;
    /** True when the rows do not all fit, so the track shows a thumb. */
    bool hasThumb() const noexcept;
    /** The thumb's top for the current scroll position. */
    int thumbTop() const noexcept;
    /** Scrolls by one row: +1 down, -1 up. */
    void scrollStep (int direction);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void timerCallback() override;

    static constexpr int columnCount = 7;
    static constexpr int columnWidths[columnCount] = { 45, 340, 100, 160, 60, 60, 0 };
    static constexpr int columnX[columnCount] = { 0, 45, 385, 485, 645, 705, 765 };
    static constexpr int tableWidth = 775;
    static constexpr int minimumRows = 39;
    static constexpr int rowHeight = 36;
    static constexpr int fontHeight = 15;
    static constexpr int scrollBarWidth = 36;
    static constexpr int thumbHeight = 43;
    static constexpr int cellPressed = 6;

    EditorBridge* const bridge;
    int channel = 0;
    int selectedRow = -1;
    int selectedColumn = 0;
    int firstRow = 0;
    int scrollPosition = 0;
    int repeatDirection = 0;
    bool pressedInTable = false, draggingThumb = false;
    juce::Array<juce::uint64> events;

private:
    void applyScrollPosition (int position);
    void post (int word);
    static int columnAt (int x) noexcept;

    VptTable::Snapshot snapshot;
    int lastScrollPosition = 0;
    juce::Image backgroundImage, thumbImage;
    /** The background picture stretched to the table's size, made once per size: stretching
        it on every paint costs more than the rest of the paint together. */
    juce::Image scaledBackground;
    /** The background, cell borders and scroll track, drawn once per size and row count. */
    juce::Image staticLayer;
    int staticLayerRows = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (vptGrid)
};
