/*
 * Draws a channel's program as a scrolling table with its own scroll bar, and reports presses to
 * its listeners. setChannel and refresh take a snapshot through the bridge, and painting and hit
 * tests work from that copy until the next refresh. Mouse, wheel and timer input change the
 * selection or the first row shown, while presses that matter outside are queued as words in
 * events and announced by a change message.
 */
#include "pages/vptGrid.h"

#include "bridge/EditorBridge.h"
#include "parameters/AutomationParamTable.h"
#include "widgets/FeelAndLook.h"
#include "widgets/SkinImages.h"

vptGrid::vptGrid (EditorBridge* owner) : bridge (owner)
{
    backgroundImage = skinImage ("list_background.png");
    thumbImage = skinImage ("list_thumb.png");
    setWantsKeyboardFocus (true);
    // Everything is drawn on black: nothing behind the table shows through.
    setOpaque (true);
}

vptGrid::~vptGrid()
{
    stopTimer();
}

void vptGrid::setChannel (int newChannel)
{
    // A number outside 0..15 is clamped, so 20 shows channel 15. The refresh follows even when the
    // channel is unchanged, which makes this a reload too.
    channel = juce::jlimit (0, 15, newChannel);
    refresh();
}

void vptGrid::refresh()
{
    // Without a bridge the last snapshot stays.
    if (bridge != nullptr)
        snapshot = VptTable::take (
            bridge->channelProgram (Channel::fromIndex (channel), EditorBridge::ProgramParts::bytesAndStructure));
    // A shorter table keeps the view inside its rows.
    if (firstRow > maxFirstRow() || scrollPosition > maxFirstRow())
    {
        // All three move together, since the next scroll request is compared with
        // lastScrollPosition.
        scrollPosition = lastScrollPosition = firstRow = maxFirstRow();
    }
    repaint();
}

juce::String vptGrid::cellText (int row, int column) const
{
    return VptTable::cellText (snapshot, row, column);
}

// Never less than minimumRows, so a short program still shows a full table. Rows from
// snapshot.count on can be selected but post no cellPressed.
int vptGrid::rowCount() const noexcept
{
    return juce::jmax (minimumRows, snapshot.count);
}

int vptGrid::visibleRows() const noexcept
{
    return juce::jmin (rowCount(), getHeight() / rowHeight);
}

int vptGrid::maxFirstRow() const noexcept
{
    // Counts whole rows only: 40 rows in a height that fits 10 give 30, and 0 means that
    // everything fits.
    return juce::jmax (0, rowCount() - getHeight() / rowHeight);
}

bool vptGrid::hasThumb() const noexcept
{
    // The second test leaves the thumb some track to move on, so a component no taller than the
    // thumb has none.
    return getHeight() / rowHeight < rowCount() && getHeight() > thumbHeight;
}

int vptGrid::thumbTop() const noexcept
{
    const int track = getHeight() - thumbHeight;
    if (maxFirstRow() <= 0 || track <= 0)
        return 0;
    // Position 15 of 30 on a track of 200 pixels gives 100. The product is formed in 64 bits so
    // that a long table cannot overflow it.
    return (int) ((juce::int64) scrollPosition * track / maxFirstRow());
}

void vptGrid::applyScrollPosition (int position)
{
    scrollPosition = position;
    if (position == lastScrollPosition)
        return;
    lastScrollPosition = position;
    // With a last possible first row of 30, a request for 35 shows rows from 30 and a request for
    // -1 shows them from 0.
    const int c = juce::jlimit (0, maxFirstRow(), position);
    scrollPosition = c;
    firstRow = c;
    repaint();
}

void vptGrid::scrollStep (int direction)
{
    applyScrollPosition (scrollPosition + direction);
}

void vptGrid::post (int word)
{
    // The word is queued before the message goes out. Change messages carry no data and may be
    // merged, so a listener has to read events to learn what happened.
    events.add ((juce::uint64) word);
    sendChangeMessage();
}

int vptGrid::columnAt (int x) noexcept
{
    // An x that lies strictly inside no column, such as one over the scroll bar, gives column 0.
    int column = 0;
    for (int k = 0; k < columnCount; ++k)
        if (columnX[k] < x && x < columnX[k] + columnWidths[k])
            column = k;
    return column;
}

void vptGrid::mouseDown (const juce::MouseEvent& e)
{
    // JUCE expects a component to be showing when it grabs the focus, hence the test.
    if (isShowing())
        grabKeyboardFocus();
    pressedInTable = draggingThumb = false;
    const auto p = e.getPosition();
    selectedColumn = columnAt (p.x);

    // A menu click keeps the selected row, though the column has already moved to the one under
    // the pointer.
    if (e.mods.isPopupMenu())
    {
        post (91);
        return;
    }

    if (p.x > 0 && p.x < tableWidth)
    {
        pressedInTable = true;
        // A press on the third visible row with firstRow 5 selects row 7. A press below the last
        // row selects the last one.
        selectedRow = juce::jlimit (0, rowCount() - 1, juce::jmax (0, p.y) / rowHeight + firstRow);
        if (selectedRow < snapshot.count &&
            (selectedColumn == VptTable::ControllerNumber || selectedColumn == VptTable::EntryValue))
            post (cellPressed);
        repaint();
        return;
    }

    if (p.x > tableWidth && hasThumb())
    {
        const int top = thumbTop();
        if (p.y > top && p.y < top + thumbHeight)
            draggingThumb = true;
        else if (p.y < top)
        {
            // One step at once, then one every 200 ms from timerCallback until the button is
            // released. Direction 1 scrolls up and 0 scrolls down.
            repeatDirection = 1;
            scrollStep (-1);
            startTimer (200);
        }
        else if (p.y > top + thumbHeight)
        {
            repeatDirection = 0;
            scrollStep (1);
            startTimer (200);
        }
    }
}

void vptGrid::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (draggingThumb)
    {
        const int track = getHeight() - thumbHeight;
        if (track <= 0)
            return;
        // Centres the thumb on the pointer, then reverses the sum in thumbTop: offset 100 on a
        // track of 200 with a last first row of 30 gives row 15.
        const int offset = juce::jlimit (0, track, p.y - thumbHeight / 2);
        applyScrollPosition ((int) ((juce::int64) offset * maxFirstRow() / track));
        return;
    }
    if (! pressedInTable)
        return;
    // Dragging past the table's edge scrolls the rows, one per drag event.
    if (p.y > getHeight() && firstRow < maxFirstRow())
        applyScrollPosition (firstRow + 1);
    else if (p.y < 0 && firstRow > 0)
        applyScrollPosition (firstRow - 1);
}

void vptGrid::mouseUp (const juce::MouseEvent&)
{
    // Ends both a held scroll step and a thumb drag.
    stopTimer();
    draggingThumb = false;
}

void vptGrid::mouseDoubleClick (const juce::MouseEvent&)
{
    post (13);
}

void vptGrid::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One row per wheel event, whatever the size of the movement; a purely sideways one does
    // nothing.
    if (wheel.deltaY < 0.0f)
        scrollStep (1);
    else if (wheel.deltaY > 0.0f)
        scrollStep (-1);
}

void vptGrid::timerCallback()
{
    scrollStep (repeatDirection == 1 ? -1 : 1);
}

void vptGrid::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int rows = visibleRows();
    if (w <= 0 || h <= 0)
        return;

    // What does not change between paints (the background, the cell borders and the scroll
    // track) is drawn once per size and row count, on black, and copied in.
    if (staticLayer.getWidth() != w || staticLayer.getHeight() != h || staticLayerRows != rows)
    {
        // Rebuilt when the size or the visible row count changes. Anything new drawn into this
        // layer must depend on nothing else, or it would go stale.
        staticLayer = juce::Image (juce::Image::RGB, w, h, true);
        staticLayerRows = rows;
        juce::Graphics s (staticLayer);
        s.fillAll (juce::Colours::black);
        if (scaledBackground.isValid())
        {
            s.setOpacity ((float) 0xe6 / 255.0f);
            s.drawImageAt (scaledBackground, 0, 0);
            s.setOpacity (1.0f);
        }
        s.setColour (juce::Colours::white);
        for (int k = 0; k < columnCount; ++k)
            s.drawVerticalLine (columnX[k], 0.0f, (float) h);
        for (int r = 0; r <= rows; ++r)
            s.drawHorizontalLine (r * rowHeight, 0.0f, (float) columnX[columnCount - 1]);

        // The scroll bar's rounded track.
        const auto track = juce::Rectangle<float> ((float) (tableWidth + scrollBarWidth / 18 + 1), 0.0f,
                                                   (float) (scrollBarWidth - 12), (float) h);
        s.setColour (juce::Colour (0x50323030));
        s.fillRoundedRectangle (track, 3.0f);
        s.setColour (juce::Colour (0x5a4b4f57));
        s.drawRoundedRectangle (track, 3.0f, 2.1f);
    }
    g.drawImageAt (staticLayer, 0, 0);

    g.setFont (FeelAndLook::arial ((float) fontHeight, true));
    for (int i = 0; i < rows; ++i)
    {
        const int row = firstRow + i, y = i * rowHeight;
        const bool selected = row == selectedRow;
        if (selected)
        {
            g.setColour (juce::Colour (0x22606060));
            // Two pixels taller than the row, so it reaches into the next one, whose text is drawn
            // afterwards and stays on top.
            g.fillRect (0, y, tableWidth, rowHeight + 2);
        }
        g.setColour (juce::Colour (selected ? 0xffffffffu : 0xffaaaaaau));
        for (int k = 0; k < columnCount; ++k)
        {
            const auto text = cellText (row, k);
            if (text.isEmpty())
                continue;
            // The two name columns are aligned left with a 7 pixel inset; the others are centred.
            if (k == VptTable::ParameterName || k == VptTable::ControllerName)
                g.drawText (text, columnX[k] + 7, y, columnWidths[k], rowHeight, juce::Justification::centredLeft,
                            false);
            else
                g.drawText (text, columnX[k], y, columnWidths[k], rowHeight, juce::Justification::centred, false);
        }
    }

    // The thumb when the rows do not all fit.
    if (hasThumb() && thumbImage.isValid())
        g.drawImage (thumbImage, tableWidth + scrollBarWidth / 18 + 6, thumbTop(), thumbImage.getWidth(), thumbHeight,
                     0, 0, thumbImage.getWidth(), thumbImage.getHeight());

    if (scaledBackground.isValid())
    {
        // The background goes over the finished table once more at about a quarter opacity, so it
        // tints the text and the thumb too.
        g.setOpacity ((float) 0x40 / 255.0f);
        g.drawImageAt (scaledBackground, 0, 0);
    }
}

void vptGrid::resized()
{
    const int w = getWidth(), h = getHeight();
    // Scaled here once per size, so paint copies it without resampling. An empty size or a missing
    // picture leaves an invalid image, which paint skips.
    scaledBackground = w > 0 && h > 0 && backgroundImage.isValid()
                           ? backgroundImage.rescaled (w, h, juce::Graphics::mediumResamplingQuality)
                           : juce::Image();
}
