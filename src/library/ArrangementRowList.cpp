/*
 * Draws a scrolling list of numbered, named rows and turns mouse input into selection and
 * scrolling. Wheel steps, thumb drags and presses on the track go through applyScrollStep, which
 * derives firstVisibleRow from scrollPosition; paint then draws from that row on. paint also works
 * out thumbY, which mouseDown uses to tell the thumb from the track, so hit testing follows the
 * last painted state. Row images are cached and redrawn only when what they show has changed.
 */
#include "library/ArrangementRowList.h"

#include "engine/EngineTypes.h"
#include "widgets/SkinImages.h"

ArrangementRowList::ArrangementRowList() : thumbImage (skinImage ("list_thumb.png"))
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
}

ArrangementRowList::~ArrangementRowList()
{
    stopTimer();
}

// Counts whole rows only; a row cut off at the bottom edge is neither counted nor painted.
int ArrangementRowList::visibleRows() const noexcept
{
    return rowHeight > 0 ? getHeight() / rowHeight : 0;
}

bool ArrangementRowList::scrolls() const noexcept
{
    return rowCount > visibleRows();
}

// Negative when the rows do not fill the view: 3 rows with room for 10 give -7. Code that uses it
// as a row index must clamp it to 0.
int ArrangementRowList::largestFirstRow() const noexcept
{
    return rowCount - visibleRows();
}

void ArrangementRowList::applyScrollStep (int position)
{
    // Compares the position asked for, before clamping. Asking for -1 again and again at the top
    // therefore repaints only once.
    if (position == lastScrollPosition)
        return;
    lastScrollPosition = position;
    const int largest = largestFirstRow();
    scrollPosition = juce::jlimit (0, juce::jmax (0, largest), position);
    // With 64 rows and 20 visible, largest is 44, so position 50 shows row 44 first. An empty list
    // ends at 0, not -1.
    firstVisibleRow = juce::jmax (0, juce::jmin (scrollPosition, rowCount - 1, largest));
    repaint();
}

void ArrangementRowList::postEvent (int kind)
{
    // The event is queued first because the listeners run before the synchronous call returns.
    events.add (UiEventWord::make (kind, 0, 0, 0, selectedIndex()));
    sendSynchronousChangeMessage();
}

void ArrangementRowList::invalidateRows()
{
    rendered.clear();
    repaint();
}

juce::Image ArrangementRowList::renderRow (int row, bool selected) const
{
    const int width = juce::jmax (1, rowsWidth - 4);
    juce::Image image (juce::Image::ARGB, width, juce::jmax (1, rowHeight), true);
    juce::Graphics g (image);
    g.fillAll (background);

    const juce::Rectangle<float> bar (0.0f, 4.0f, (float) width, (float) (rowHeight - 8));
    g.setColour (juce::Colour (selected ? 0xff7b7f95 : 0xff3b3b43));
    g.fillRoundedRectangle (bar, 4.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (bar, 4.0f, 2.0f);

    const auto style = selected ? juce::Font::bold : juce::Font::plain;
    g.setFont (juce::Font ("Arial", (float) numberFontHeight, style));
    g.setColour (selected ? selectedNumberColour : numberColour);
    g.drawSingleLineText (juce::String (row + 1), 7, numberFontHeight + 4);

    g.setFont (juce::Font ("Arial", (float) nameFontHeight, style));
    g.setColour (selected ? selectedNameColour : nameColour);
    g.drawSingleLineText (rowName (row), 44, numberFontHeight + 8);
    return image;
}

void ArrangementRowList::paint (juce::Graphics& g)
{
    g.fillAll (background);

    const int shown = juce::jmin (visibleRows(), rowCount);
    // A changed row count drops every cached image, as does the empty cache that invalidateRows
    // leaves.
    if ((int) rendered.size() != rowCount)
        rendered.assign ((size_t) juce::jmax (0, rowCount), {});
    for (int i = 0; i < shown; ++i)
    {
        const int row = firstVisibleRow + i;
        if (row < 0 || row >= rowCount)
            continue;
        const bool selected = row == selectedRow;
        auto& cached = rendered[(size_t) row];
        // The name is compared too: the host may rename or replace arrangements while the
        // list is shown.
        auto name = rowName (row);
        // Row height, colours and fonts are not compared, so a change to one of them needs
        // invalidateRows to show.
        if (! cached.image.isValid() || cached.selected != selected || cached.width != rowsWidth || cached.name != name)
            cached = { renderRow (row, selected), selected, rowsWidth, std::move (name) };
        g.drawImageAt (cached.image, 0, i * rowHeight);
    }

    if (scrolls())
    {
        const juce::Rectangle<float> track ((float) (rowsWidth + thumbWidth / 18 + 1), 0.0f, (float) (thumbWidth - 12),
                                            (float) getHeight());
        g.setColour (juce::Colour (0x50323030));
        g.fillRoundedRectangle (track, 3.0f);
        g.setColour (juce::Colour (0x5a4b4f57));
        g.drawRoundedRectangle (track, 3.0f, 2.1f);

        const int travel = getHeight() - thumbHeight;
        // Scroll rows per pixel of thumb travel: 44 rows over 352 pixels give 0.125, so position
        // 22 puts the thumb at 176.
        rowsPerPixel = travel > 0 ? (float) largestFirstRow() / (float) travel : 0.0f;
        thumbY = rowsPerPixel > 0.0f ? (int) ((float) scrollPosition / rowsPerPixel) : 0;
        if (thumbImage.isValid())
        {
            g.setOpacity (1.0f);
            g.drawImageAt (thumbImage, rowsWidth + thumbWidth / 18, thumbY);
        }
    }
}

void ArrangementRowList::resized()
{
    listHeight = getHeight();
    repaint();
}

void ArrangementRowList::mouseDown (const juce::MouseEvent& event)
{
    // mouseUp does not clear these flags; each press decides anew what the drag after it does.
    pressedInRows = false;
    draggingThumb = false;
    if (isShowing())
        grabKeyboardFocus();

    const int x = event.x, y = event.y;
    if (x > 0 && x < rowsWidth - 30)
    {
        pressedInRows = true;
        // With rows 30 high and row 10 on top, y = 95 gives 3 + 10 = 13. A press below the last
        // row takes the last row; in an empty list selectedRow becomes -1 and nothing is reported.
        int row = juce::jmax (y / juce::jmax (1, rowHeight) + firstVisibleRow, 0);
        if (row >= rowCount)
            row = rowCount - 1;
        selectedRow = row;
        if (rowCount > 0)
        {
            rowSelected (row);
            repaint();
            postEvent (UiEventKind::ValueCommitted);
        }
        return;
    }

    if (x > rowsWidth - 30 && scrolls())
    {
        if (y > thumbY && y < thumbY + thumbHeight)
        {
            draggingThumb = true;
        }
        else if (y < thumbY)
        {
            // 1 steps up and 0 steps down in timerCallback. The first step happens at once, the
            // next ones every 200 ms until mouseUp.
            repeatDirection = 1;
            applyScrollStep (scrollPosition - 1);
            startTimer (200);
        }
        else if (y > thumbY + thumbHeight)
        {
            repeatDirection = 0;
            applyScrollStep (scrollPosition + 1);
            startTimer (200);
        }
    }
}

void ArrangementRowList::mouseDrag (const juce::MouseEvent& event)
{
    const int largest = largestFirstRow();
    if (draggingThumb)
    {
        const float travel = (float) (rowHeight * visibleRows() - thumbHeight);
        if (travel <= 0.0f)
            return;
        rowsPerPixel = (float) largest / travel;
        // The pointer holds the thumb 20 pixels above its lower edge. With a 60-pixel thumb and
        // 0.125 rows per pixel, y = 200 gives t = 160 and position 20. The extra pixel in the
        // upper limit lets the truncated product still reach the last position.
        const float t = juce::jmin ((float) juce::jmax (event.y - thumbHeight + 20, 0), (float) (int) travel + 1.0f);
        applyScrollStep ((int) (t * rowsPerPixel));
        return;
    }
    if (pressedInRows)
    {
        // Dragging past an edge moves the view one row per drag event, so it stops when the mouse
        // rests; the selection stays put.
        if (event.y > getHeight() && firstVisibleRow >= -1)
            firstVisibleRow = juce::jmax (0, juce::jmin (firstVisibleRow + 1, rowCount - 1, largest));
        else if (event.y < 0 && firstVisibleRow > 0)
            firstVisibleRow = juce::jmax (0, juce::jmin (juce::jmin (firstVisibleRow, rowCount) - 1, largest));
        repaint();
    }
}

void ArrangementRowList::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
}

void ArrangementRowList::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! scrolls())
        return;
    // One row per wheel event, however large the delta; a zero deltaY does nothing.
    if (wheel.deltaY < 0.0f)
        applyScrollStep (scrollPosition + 1);
    else if (wheel.deltaY > 0.0f)
        applyScrollStep (scrollPosition - 1);
}

void ArrangementRowList::timerCallback()
{
    // At either end the same out-of-range position is asked for on each tick, and applyScrollStep
    // returns early.
    applyScrollStep (repeatDirection == 1 ? scrollPosition - 1 : scrollPosition + 1);
}
