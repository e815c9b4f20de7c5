#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ObjectStore;

/** What a grid lists (StsGrid::setFilter). Any other value lists nothing. */
enum GridFilterMode
{
    GridAll = 0,      // every record number 1 to the store's record count
    GridBank = 1,     // one bank: 0 (non-empty 0-4095), 1 (non-empty from 4096), 100 (all from 4096)
    GridCategory = 2, // the non-empty records of one program category
    GridNone = 3,
    GridNonEmpty = 4 // every non-empty record
};

/** The scrolling list through which the user picks a program or a setup by number and name:
    one row per object (four-digit number, name, and for programs the category), a scroll
    bar with a draggable thumb whose track repeats while held. It reads its store on every
    paint and never writes it. It tells its owner about clicks and selection moves with
    UiEventWords appended to `events` and a change message; the owner drains `events` in its
    change callback. Message thread only. */
class StsGrid : public juce::Component, private juce::Timer, public juce::ChangeBroadcaster
{
public:
    /** source is not owned and must outlive the grid. */
    explicit StsGrid (const ObjectStore* source);
    ~StsGrid() override;

    /** Sets the columns (every owner calls this first) and drops the selection, top row and
        scroll position. */
    void setColumnWidths (const juce::Array<int>& widths);

    /** Rebuilds the list of object numbers shown; drops the selection and scrolls to the top. */
    void setFilter (int mode, int argument);

    /** The store changed under the list (a receive, a load): lists again what the last filter
        lists now, keeping the selected object (when still listed) and the top row, and
        repaints. Posts nothing: the user chose nothing. */
    void followStore();

    /** Moves the selection by delta rows (posting 14 when it moved) and posts 7 in every case. */
    void moveSelection (int delta);

    /** Selects the row of an object number when it is listed (posting 14, then 7 when notify
        is set); an unlisted number changes and posts nothing. */
    void selectObject (int objectId, bool notify);

    /** Selects the row of an object chosen elsewhere (on the instrument's panel, by the host)
        and scrolls to it, so the steps count from it; posts nothing, as nothing was chosen in
        the list. False when the number is not listed. */
    bool followSelection (int objectId);

    /** True when the store holds an object under this number (what the non-empty filter
        lists): a typed number can be chosen only then. */
    bool holdsObject (int objectId) const;
    /** The highest object number of the store (0 without one). */
    int highestObjectNumber() const;

    /** Appends the word of kind for the current selection and sends a change message. */
    void postEvent (int kind);

    /** The object number at a list index (0 outside the list), as four digits. */
    juce::String idText (int index) const;

    /** Rows that fit in the grid. */
    int rowsShown() const noexcept;
    /** The highest top row that still fills the grid; never below 0. */
    int maxTopRow() const noexcept;
    /** True when the list is longer than the grid and the grid is tall enough for a thumb. */
    bool hasThumb() const noexcept;
    /** Scrolls so that row s (limited to 0..maxTopRow) is the top row. */
    void scrollTo (int s);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void resized() override;
    /** True while a held press on the scroll bar track repeats. */
    bool repeating() const { return isTimerRunning(); }
    /** The auto-repeat of a held press on the scroll bar track (public so tests can tick it). */
    void timerCallback() override;

    const ObjectStore* const source;
    juce::Array<juce::uint64> events;
    int channel = 0;
    int listWidth = 242;
    int selectedPosition = -1;
    int visibleCount = 0;
    int columnCount = 0;
    juce::Array<int> visibleIds;
    int selectedId = 1;
    // selectedId is a number chosen elsewhere that the list does not hold (no row is selected):
    // a step goes to the nearest listed number on its side.
    bool selectionUnlisted = false;
    int topRow = 0;
    int scrollPosition = 0;
    int lastScrollPosition = 0;
    int repeatDirection = 0;
    int thumbHeight = 43;
    int scrollBarWidth = 36;
    int gridWidth = 0, gridHeight = 0;
    juce::Colour rowFill { 0x00000000 };
    juce::Colour selectedFill { 0x22606060 };
    juce::Colour idColour { 0xffaaaaaa }, nameColour { 0xffcccccc }, categoryColour { 0xffbbbbbb };
    juce::Colour selectedIdColour { 0xffeeeeee }, selectedNameColour { 0xffffffff },
        selectedCategoryColour { 0xffffffff };
    int rowHeight = 34;
    float thumbScale = 0.0f;
    int thumbY = 0;
    int idFontHeight = 14, nameFontHeight = 15, categoryFontHeight = 11;
    juce::Array<int> columnWidths;
    bool pressedInList = false, draggingThumb = false;
    juce::Image backgroundImage, thumbImage;
    int tag = 0;
    /** The filter the list was last built with (setFilter). */
    int filterMode = GridNone, filterArgument = 0;

private:
    int thumbTrack() const noexcept;
    int thumbTopFor (int position) const noexcept;
    void setTopRow (int row);
    void selectPosition (int p);
    void compose (juce::Graphics&);

    juce::Image scaledBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StsGrid)
};
