/*
 * Shows a scrolling list of object ids taken from an ObjectStore, with a selected row and a scroll
 * bar, and queues what the user does as event words. setFilter builds visibleIds from the store's
 * records, and rows, selection and scrolling are then positions in that list, so a changed store
 * needs followStore before the positions fit again. Mouse and selection calls go through
 * postEvent, which adds a word holding selectedId to a queue and sends a change message. Scrolling
 * goes through setTopRow, which limits the first row and keeps the thumb's position equal to it.
 * Painting reads this state and draws the rows that fit.
 */
#include "widgets/StsGrid.h"

#include "engine/EngineTypes.h"
#include "objects/ObjectStore.h"
#include "widgets/FeelAndLook.h"
#include "widgets/SkinImages.h"

namespace
{
// Records of this length or less are empty slots.
constexpr int emptyRecordLength = 20;
// Bank 1 of the instrument starts at record 4096.
constexpr int secondBankStart = 4096;
// Delay between the steps of a held press on the scroll bar track.
constexpr int repeatIntervalMs = 200;
} // namespace

// The grid is opaque, so its parent need not paint behind it; in return compose has to cover the
// whole area, which it does with a black fill before anything else.
StsGrid::StsGrid (const ObjectStore* store) : source (store)
{
    backgroundImage = skinImage ("list_background.png");
    thumbImage = skinImage ("list_thumb.png");
    setOpaque (true);
    setWantsKeyboardFocus (true);
}

// The repeat timer of a held scroll bar press may still be running here, so it is stopped before
// the members it scrolls go away.
StsGrid::~StsGrid()
{
    stopTimer();
}

// Starts the view over with no selection and the first row on top, but leaves the listed ids as
// they are. columnCount also serves mouseDown as the value for a press in no column.
void StsGrid::setColumnWidths (const juce::Array<int>& widths)
{
    selectedPosition = -1;
    selectionUnlisted = false;
    topRow = 0;
    scrollPosition = 0;
    lastScrollPosition = 0;
    columnCount = widths.size();
    columnWidths = widths;
}

// The range is checked before the length is read, so an id outside the store is never looked up. A
// record of 20 bytes counts as empty, one of 21 as an object.
bool StsGrid::holdsObject (int objectId) const
{
    return source != nullptr && objectId >= 1 && objectId <= source->recordCount &&
           source->objectLength (objectId) > emptyRecordLength;
}

int StsGrid::highestObjectNumber() const
{
    return source != nullptr ? source->recordCount : 0;
}

// Rebuilds the list from the store and drops selection and scroll position, as positions in the
// old list mean nothing in the new one. selectedId keeps its last value. Without a store, or with
// an unknown mode, the list is empty.
void StsGrid::setFilter (int mode, int argument)
{
    filterMode = mode;
    filterArgument = argument;
    selectedPosition = -1;
    selectionUnlisted = false;
    topRow = 0;
    scrollPosition = 0;
    // A scroll asks for a position again after a refilter, even the one asked before it.
    lastScrollPosition = 0;
    visibleIds.clearQuick();

    if (source != nullptr)
    {
        const int count = source->recordCount;
        const auto nonEmpty = [this] (int n) { return source->objectLength (n) > emptyRecordLength; };
        switch (mode)
        {
        case GridAll:
            for (int n = 1; n <= count; ++n)
                visibleIds.add (n);
            break;
        case GridBank:
            if (argument == 0)
            {
                // recordCount is itself a valid record number, hence the + 1: a store with count
                // 100 is searched from 0 to 100, a large one up to 4095.
                for (int n = 0; n < juce::jmin (count + 1, secondBankStart); ++n)
                    if (nonEmpty (n))
                        visibleIds.add (n);
            }
            else if ((argument == 1 || argument == 100) && count >= secondBankStart)
            {
                // Argument 100 lists the empty slots of this bank as well, argument 1 leaves them
                // out. A store that ends before record 4096 gives an empty list.
                for (int n = secondBankStart; n <= count; ++n)
                    if (argument == 100 || nonEmpty (n))
                        visibleIds.add (n);
            }
            break;
        // The category byte is compared as a signed number, so a stored 255 matches argument -1
        // and not 255.
        case GridCategory:
            // Only records that hold an object: an empty slot has no category, and listing
            // every empty slot under category 0 would bury the real ones.
            for (int n = 0; n < count; ++n)
                if (nonEmpty (n) && (int) (juce::int8) source->objectByte (n, source->categoryOffset) == argument)
                    visibleIds.add (n);
            break;
        case GridNonEmpty:
            for (int n = 1; n <= count; ++n)
                if (nonEmpty (n))
                    visibleIds.add (n);
            break;
        default:
            break;
        }
    }
    // Row arithmetic, scrolling and painting all use this count, so it has to be set whenever
    // visibleIds changes.
    visibleCount = visibleIds.size();
    repaint();
}

// Counts whole rows: a grid 250 high with rows of 24 shows 10, and the 10 pixels left over stay
// without a row. A row height of 0 gives 0 instead of a division by zero.
int StsGrid::rowsShown() const noexcept
{
    return rowHeight > 0 ? gridHeight / rowHeight : 0;
}

int StsGrid::maxTopRow() const noexcept
{
    // A list shorter than the grid starts at its first row: a negative top row would show
    // rows of object 0 above the real entries.
    return juce::jmax (0, visibleCount - rowsShown());
}

int StsGrid::thumbTrack() const noexcept
{
    return gridHeight - thumbHeight;
}

bool StsGrid::hasThumb() const noexcept
{
    // A grid of fewer than two rows has no room for the thumb to travel.
    return rowsShown() >= 2 && visibleCount > rowsShown() && thumbTrack() > 0;
}

// Maps the first row to the thumb's top edge in proportion, with the last possible row landing
// exactly at the end of the track. With maxTop 90 and a track of 180 pixels, position 45 gives 90.
// The product is taken in 64 bits so that a long list cannot overflow it.
int StsGrid::thumbTopFor (int position) const noexcept
{
    const int maxTop = maxTopRow();
    if (maxTop <= 0)
        return 0;
    return (int) ((juce::int64) juce::jlimit (0, maxTop, position) * thumbTrack() / maxTop);
}

// Refills the list after the store changed while keeping the view. Top row and selected id are
// read first because setFilter resets both positions. The selection is found again by id, since
// its position may have moved; if the id is no longer listed, nothing is selected. setTopRow
// limits the old top row to the new length.
void StsGrid::followStore()
{
    const int keptTop = topRow;
    const int keptId = selectedPosition >= 0 ? selectedId : -1;
    setFilter (filterMode, filterArgument);
    if (const int p = visibleIds.indexOf (keptId); keptId >= 0 && p >= 0)
        selectedPosition = p;
    setTopRow (keptTop);
}

void StsGrid::setTopRow (int row)
{
    topRow = juce::jlimit (0, maxTopRow(), row);
    // The thumb follows the list whichever way it moved.
    scrollPosition = topRow;
    repaint();
}

// Returns early when the limited position is already shown, so wheel steps or timer ticks at
// either end of the list cause no repaint.
void StsGrid::scrollTo (int s)
{
    lastScrollPosition = s;
    const int clamped = juce::jlimit (0, maxTopRow(), s);
    if (clamped == scrollPosition && clamped == topRow)
        return;
    setTopRow (clamped);
}

// Packs kind into bits 48 up, tag into 32 up, tag * 16 + channel into 16 up and the selected id
// into the low 16. Tag 2 on channel 3 puts 35 into the third part. Change messages can be merged
// into one callback, so each word is queued before the message is sent.
void StsGrid::postEvent (int kind)
{
    // The parts are added, as the owners decode them: for tags 0-255, channels 0-15 and
    // ids 0-65535 this is the UiEventWord layout.
    const juce::uint64 word = ((juce::uint64) (juce::uint16) kind << 48) + ((juce::uint64) (juce::uint32) tag << 32) +
                              ((juce::uint64) (juce::uint32) (tag * 16 + channel) << 16) +
                              (juce::uint64) (juce::uint16) selectedId;
    events.add (word);
    sendChangeMessage();
}

// Expects a valid position. The chosen row becomes the top one where the list is long enough: with
// 100 entries and 10 rows, position 40 is shown first, while position 95 leaves the top at 90 and
// appears sixth.
void StsGrid::selectPosition (int p)
{
    selectedPosition = p;
    selectedId = visibleIds[p];
    selectionUnlisted = false;
    setTopRow (juce::jmin (maxTopRow(), p));
}

// Steps the selection by delta. ValueApplied is posted when it moved; ValueCommitted follows in
// either case, so at the end of the list it repeats the id already selected.
void StsGrid::moveSelection (int delta)
{
    int p = selectedPosition + delta;
    if (selectionUnlisted)
    {
        // The selected id has no row to count from, so the search takes the nearest listed id in
        // the direction of delta, whatever the order of the list. With ids 3, 8 and 12 and
        // selected id 9, a positive delta finds 12 and a negative one 8. If there is none, p stays
        // -1 and nothing moves.
        p = -1;
        for (int i = 0; i < visibleCount; ++i)
        {
            const int id = visibleIds[i];
            if ((delta > 0 && id > selectedId && (p < 0 || id < visibleIds[p])) ||
                (delta < 0 && id < selectedId && (p < 0 || id > visibleIds[p])))
                p = i;
        }
    }
    if (visibleCount > 0 && juce::isPositiveAndBelow (p, visibleCount))
    {
        selectPosition (p);
        postEvent (UiEventKind::ValueApplied);
    }
    postEvent (UiEventKind::ValueCommitted);
}

// Selects by id and posts ValueApplied, even if the object was selected already. An id that is not
// listed changes nothing and posts nothing.
void StsGrid::selectObject (int objectId, bool notify)
{
    const int i = visibleIds.indexOf (objectId);
    if (i < 0 || i >= visibleCount)
        return;
    selectPosition (i);
    postEvent (UiEventKind::ValueApplied);
    if (notify)
        postEvent (UiEventKind::ValueCommitted);
}

// Takes over a selection made elsewhere, so it posts no event. An unlisted id is remembered
// without a row, which lets moveSelection go on from it. If the object is selected already the
// list is not scrolled, so repeated calls leave the user's view alone. Returns whether the object
// is listed.
bool StsGrid::followSelection (int objectId)
{
    const int i = visibleIds.indexOf (objectId);
    if (i < 0 || i >= visibleCount)
    {
        selectedPosition = -1;
        selectedId = objectId;
        selectionUnlisted = true;
        repaint();
        return false;
    }
    if (i != selectedPosition || selectedId != objectId)
        selectPosition (i);
    return true;
}

// Pads to four digits, so 7 reads 0007; longer numbers keep all their digits.
juce::String StsGrid::idText (int index) const
{
    return juce::String (visibleIds[index]).paddedLeft ('0', 4);
}

void StsGrid::mouseDown (const juce::MouseEvent& e)
{
    pressedInList = draggingThumb = false;
    if (isShowing())
        grabKeyboardFocus();

    const int x = e.getPosition().x, y = e.getPosition().y;
    int column = columnCount, left = 0;
    // The edges belong to no column. With widths 40, 120 and 60, x = 40 hits none, 41 hits column
    // 1 and 161 to 219 hit column 2; elsewhere column stays at columnCount.
    for (int i = 0; i < columnWidths.size(); ++i)
    {
        const int right = left + columnWidths.getUnchecked (i);
        if (x > left && x < right)
        {
            column = i;
            break;
        }
        left = right;
    }

    if (x > 0 && x < listWidth - 30)
    {
        pressedInList = true;
        // A press below the last entry chooses the last entry: 5 entries, rows of 20 and y = 130
        // give row 6, limited to 4. An empty list gives -1, which means no selection.
        const int row = juce::jmin (visibleCount - 1, juce::jmax (0, y / juce::jmax (1, rowHeight) + topRow));
        // The second press of a double click lands on the row its first press chose: one
        // choice, told once.
        const bool chosenAlready =
            e.getNumberOfClicks() > 1 && row == selectedPosition && visibleCount > 0 && visibleIds[row] == selectedId;
        selectedPosition = row;
        selectionUnlisted = false;
        if (visibleCount > 0)
        {
            selectedId = visibleIds[row];
            repaint();
            if (! chosenAlready)
                postEvent (UiEventKind::ValueCommitted);
        }
        repaint();
        // The pop-up modifiers: the right button, or ctrl with any button.
        if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
            postEvent (column == 2 ? UiEventKind::PopupPressOnColumn2 : UiEventKind::PopupPress);
    }
    else if (x > listWidth - 30 && hasThumb())
    {
        thumbY = thumbTopFor (scrollPosition);
        if (y >= thumbY && y <= thumbY + thumbHeight)
            draggingThumb = true;
        else
        {
            // A press above the thumb scrolls up, one below it down: one row at once, then another
            // on each timer tick until mouseUp stops the timer.
            repeatDirection = y < thumbY ? 1 : 0;
            scrollTo (scrollPosition + (repeatDirection == 1 ? -1 : 1));
            startTimer (repeatIntervalMs);
        }
    }
}

void StsGrid::timerCallback()
{
    scrollTo (scrollPosition + (repeatDirection == 1 ? -1 : 1));
}

void StsGrid::mouseDrag (const juce::MouseEvent& e)
{
    const int y = e.getPosition().y;
    if (draggingThumb && hasThumb())
    {
        // The pointer holds the thumb about its middle.
        const int track = thumbTrack();
        thumbScale = (float) maxTopRow() / (float) track;
        const int t = juce::jlimit (0, track, y - thumbHeight + 20);
        // Adding half the track rounds to the nearest row. With a track of 200, 50 as the last top
        // row and t = 103, the exact 25.75 becomes 26, where plain division would give 25.
        scrollTo ((int) (((juce::int64) t * maxTopRow() + track / 2) / track));
    }
    else if (pressedInList)
    {
        // Dragging past an edge of the list scrolls it one row per drag event.
        if (y > getHeight())
            setTopRow (topRow + 1);
        else if (y < 0 && topRow > 0)
            setTopRow (topRow - 1);
    }
}

void StsGrid::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
}

// One row per wheel event, whatever the size of its delta.
void StsGrid::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY > 0.0f)
        scrollTo (scrollPosition - 1);
    else if (wheel.deltaY < 0.0f)
        scrollTo (scrollPosition + 1);
}

// Row count and thumb travel are computed from gridHeight, so it is stored before the top row is
// limited again.
void StsGrid::resized()
{
    gridWidth = getWidth();
    gridHeight = getHeight();
    // The background picture stretched to the grid once per size, not on every paint.
    scaledBackground = gridWidth > 0 && gridHeight > 0 && backgroundImage.isValid()
                           ? backgroundImage.rescaled (gridWidth, gridHeight, juce::Graphics::mediumResamplingQuality)
                           : juce::Image();
    // A taller grid may hold the whole list.
    topRow = juce::jlimit (0, maxTopRow(), topRow);
    scrollPosition = topRow;
}

void StsGrid::paint (juce::Graphics& g)
{
    if (gridWidth > 0 && gridHeight > 0 && ! g.getClipBounds().isEmpty())
        compose (g);
}

void StsGrid::compose (juce::Graphics& g)
{
    const int h = gridHeight;
    g.fillAll (juce::Colour (0xff000000));
    g.setOpacity (0xe6 / 255.0f);
    g.drawImageAt (scaledBackground, 0, 0);
    g.setOpacity (1.0f);

    const int w0 = columnWidths[0], w1 = columnWidths[1], w2 = columnWidths[2];
    const int separatorLength = w0 + w1 + w2 + 4;
    const int rows = juce::jmin (rowsShown(), visibleCount);
    const auto idFont = FeelAndLook::arial ((float) idFontHeight);
    const auto idFontBold = FeelAndLook::arial ((float) idFontHeight, true);
    const auto nameFont = FeelAndLook::arial ((float) nameFontHeight);
    const auto nameFontBold = FeelAndLook::arial ((float) nameFontHeight, true);
    const auto categoryFont = FeelAndLook::arial ((float) categoryFontHeight);
    const auto categoryFontBold = FeelAndLook::arial ((float) categoryFontHeight, true);

    for (int r = 0; r < rows; ++r)
    {
        const int y = r * rowHeight;
        const int i = topRow + r;
        const int n = visibleIds[i];
        const auto name = source != nullptr ? source->objectName (n) : juce::String();
        const auto category = source != nullptr ? source->objectCategoryName (n) : juce::String();

        g.setColour (juce::Colour (0xff555555));
        g.drawRect (0, y, separatorLength, 1, 1);

        const bool selected = i == selectedPosition;
        const auto fill = selected ? selectedFill : rowFill;
        if (! fill.isTransparent())
        {
            g.setColour (fill);
            // The selected row's fill reaches 3 pixels into the row below, which is drawn later
            // and puts its own fill and text on top.
            g.fillRect (0, y, separatorLength, selected ? rowHeight + 3 : rowHeight - 1);
        }

        const int baseline = y + idFontHeight + 3;
        g.setColour (selected ? selectedIdColour : idColour);
        g.setFont (selected ? idFontBold : idFont);
        g.drawSingleLineText (idText (i), 7, baseline);

        g.setColour (selected ? selectedNameColour : nameColour);
        g.setFont (selected ? nameFontBold : nameFont);
        g.drawSingleLineText (name, w0 + 6, baseline);

        g.setColour (selected ? selectedCategoryColour : categoryColour);
        g.setFont (selected ? categoryFontBold : categoryFont);
        g.drawText (category, 0, y + idFontHeight - 3, listWidth - 8, 20, juce::Justification::bottomRight, true);
    }

    // The scroll bar: a rounded track and, when the list is longer than the grid, the thumb.
    const int x0 = listWidth + scrollBarWidth / 18;
    const juce::Rectangle<float> track ((float) (x0 + 1), 0.0f, (float) (scrollBarWidth - 12), (float) h);
    g.setColour (juce::Colour (0x50323030));
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (juce::Colour (0x5a4b4f57));
    g.drawRoundedRectangle (track, 3.0f, 2.1f);

    if (! rowFill.isTransparent())
    {
        g.setColour (rowFill);
        g.fillRect (listWidth, 0, scrollBarWidth - 2, rowHeight * rowsShown());
    }

    if (hasThumb())
    {
        thumbScale = (float) maxTopRow() / (float) thumbTrack();
        thumbY = thumbTopFor (scrollPosition);
        g.drawImageAt (thumbImage, x0, thumbY);
    }

    // The background picture is laid once more over the finished rows and scroll bar at a fifth of
    // full opacity, so its texture shows through them. This has to come last.
    g.setOpacity (0x33 / 255.0f);
    g.drawImageAt (scaledBackground, 0, 0);
    g.setOpacity (1.0f);
}
