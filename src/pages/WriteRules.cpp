#include "pages/WriteRules.h"

#include "objects/ObjectStore.h"
#include "objects/ProgramRecords.h"
#include "objects/SysexPacking.h"

namespace WriteRules
{
namespace
{
    // The list is 274 wide and the first button 80; 100 more keep them apart.
    constexpr int listWidth = 274, listHeight = 612, buttonWidth = 80, gap = 100;
    // The display, and the black box round it in the row layout.
    constexpr int displayWidth = 216, displayHeight = 48, boxWidth = 320, boxHeight = 150;
    // The frame stands 50 pixels in from the dialog's edges; its bezel takes 12 more.
    constexpr int frameMargin = 50, frameInset = frameMargin + 12;
    // Three rows of the list.
    constexpr int leastListHeight = 3 * 34;

    // Edit-data sub-types and operations of a program sent to an edit slot.
    constexpr int programDataSubType = 4, parameterTableSubType = 5, commonDataSubType = 0;
    constexpr int operationWritten = 3, operationSent = 1;

    // The common data the instrument takes with the name: object bytes 25 to 157.
    constexpr int commonStart = 25, commonLength = 133;
    constexpr int nameLength = 20;

    bool holdsObject (const ObjectStore& store, int n)
    {
        return store.objectLength (n) > emptyObjectLength;
    }

    int byteAt (const juce::MemoryBlock& bytes, int64_t position)
    {
        return position >= 0 && position < (int64_t) bytes.getSize()
                   ? static_cast<const juce::uint8*> (bytes.getData())[position]
                   : 0;
    }
} // namespace

Layout layoutFor (int areaWidth, int dialogHeight)
{
    // How far down the list may reach: inside the frame's bezel, never under three rows.
    const int frameBottom = frameFor (areaWidth, dialogHeight).getBottom() - (frameInset - frameMargin);
    const auto listHeightTo = [] (int top, int wanted, int limit)
    { return juce::jlimit (leastListHeight, wanted, limit - top); };

    Layout l;
    // C++ division rounds toward zero, as the centring wants for narrow pages too.
    l.offset = (areaWidth - listWidth - buttonWidth - gap) / 2;
    const int L = l.offset;
    l.write = { 474 + L, 464 };
    l.cancel = { 474 + L, 414 };
    l.rename = { L - 136, 228 };
    l.mainCategory = { L - 26, 228 };
    l.subCategory = { L - 26, 268 };
    l.display = { L - 150, 120 };
    l.list = { L + 160, 88, listWidth, listHeightTo (88, listHeight, frameBottom) };
    l.displayBox = { l.display.x - (boxWidth - displayWidth) / 2, l.display.y - (boxHeight - displayHeight) / 2,
                     boxWidth, boxHeight };
    // The row fits when the display's box starts inside the frame's bezel. In a low dialog
    // CANCEL and WRITE move up together so that WRITE still ends inside the bezel.
    if (l.displayBox.getX() >= frameInset)
    {
        constexpr int actionHeight = 36;
        const int rise = juce::jlimit (0, l.cancel.y - l.list.getY(), l.write.y + actionHeight - frameBottom);
        l.write.y -= rise;
        l.cancel.y -= rise;
        return l;
    }

    // One column as wide as the list, centred. The rename and category buttons keep their
    // places relative to each other, as wide together as the display; CANCEL and WRITE stand
    // side by side under the list, WRITE at its right edge.
    l.stacked = true;
    const int column = (areaWidth - listWidth) / 2;
    const int centred = (areaWidth - displayWidth) / 2;
    constexpr int stackedBoxHeight = 96, stackedListTop = 286, stackedListHeight = 340;
    l.displayBox = { column, 72, listWidth, stackedBoxHeight };
    l.display = { centred, l.displayBox.getCentreY() - displayHeight / 2 };
    l.rename = { centred, l.displayBox.getBottom() + 8 };
    l.mainCategory = { centred + 110, l.rename.y };
    l.subCategory = { centred + 110, l.rename.y + 40 };
    constexpr int buttonRow = 12 + 36;
    l.list = { column, stackedListTop, listWidth,
               listHeightTo (stackedListTop, stackedListHeight, frameBottom - buttonRow) };
    l.write = { column + listWidth - buttonWidth, l.list.getBottom() + 12 };
    l.cancel = { l.write.x - buttonWidth - 20, l.write.y };
    return l;
}

juce::Rectangle<int> frameFor (int dialogWidth, int dialogHeight)
{
    return { frameMargin, frameMargin, dialogWidth - 2 * frameMargin, juce::jmin (690, dialogHeight - 60) };
}

juce::Rectangle<int> progressPanelFor (const Layout& l, int dialogWidth, int dialogHeight)
{
    const auto inside = frameFor (dialogWidth, dialogHeight).reduced (frameInset - frameMargin);
    constexpr int panelHeight = 150, buttonHeight = 36, gapBelow = 24;

    // In the row layout the display's box has the left column to itself down to the category
    // buttons; the panel takes the same column under them, as wide as the box.
    if (! l.stacked)
    {
        const juce::Rectangle<int> underDisplay { l.displayBox.getX(), l.subCategory.y + buttonHeight + gapBelow,
                                                  l.displayBox.getWidth(), panelHeight };
        if (inside.contains (underDisplay))
            return underDisplay;
    }

    // No button stands over the list: the panel lies across the middle of what can be seen of
    // it, its bezel over the list's own at the sides, so that no row shows beside it.
    constexpr int bezel = 6;
    const int left = l.list.getX() - bezel, width = l.list.getWidth() + 2 * bezel;
    int top = juce::jmax (l.list.getY(), inside.getY());
    const int bottom = juce::jmin (l.list.getBottom(), inside.getBottom());
    if (bottom - top < panelHeight)
        top = juce::jmax (inside.getY(), juce::jmin (top, bottom - panelHeight)); // upwards, as far as the frame
    const int height = juce::jlimit (0, panelHeight, bottom - top);
    return { left, top + (bottom - top - height) / 2, width, height };
}

int firstFreePosition (const ObjectStore& store)
{
    for (int n = firstUserNumber; n <= lastUserNumber; ++n)
        if (! holdsObject (store, n))
            return n;
    return firstUserNumber;
}

int proposedDestination (const ObjectStore& store, int mode, int openingNumber)
{
    if (mode != sendProgramMode)
        return firstFreePosition (store);
    if (openingNumber >= 0 && holdsObject (store, openingNumber))
        return openingNumber;
    for (int n = 0; n <= store.recordCount; ++n)
        if (holdsObject (store, n))
            return n;
    return 0;
}

juce::String mainCategoryText (int code)
{
    return programCategoryName (code);
}

juce::StringArray subCategoryNames (int mainCategory)
{
    switch (mainCategory)
    {
    case 1:
        return { "German", "Japanese", "Triple" };
    case 2:
        return { "77 Rhodes", "73 Rhodes", "Wurly" };
    case 3:
        return { "Clavier", "Harpsichord", "Celeste" };
    case 4:
        return { "B3", "Farsifa", "Vox", "Pipe" };
    case 11:
        return { "Acoustic", "Electric" };
    case 12:
        return { "Drum", "Perc" };
    default:
        return {};
    }
}

juce::String nameAsWritten (const juce::String& name)
{
    juce::String written;
    written.preallocateBytes ((size_t) name.length());
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        written +=
            juce::String::charToString ((juce::juce_wchar) MakerSysex::nameCharCode (juce::String::charToString (*p)));
    return written;
}

int listWordValue (juce::uint64 word) noexcept
{
    const int v = (int) (word & 0xffff);
    return v >= 32770 ? v - 65536 : v;
}

std::vector<juce::MemoryBlock> sendProgramMessages (const ObjectStore& programs, int number, int channel)
{
    std::vector<juce::MemoryBlock> messages;
    if (! holdsObject (programs, number))
        return messages;

    const auto bytes = programs.readableBytes (number);
    if (bytes.isEmpty())
        return messages; // too short to be a program the instrument could take
    const int slot = juce::jlimit (0, 15, channel);
    const auto add = [&] (int subType, const juce::MemoryBlock& payload, int operation)
    {
        if (payload.isEmpty())
            return;
        juce::MemoryBlock out;
        pack7Bit (slot, subType, payload, operation, out);
        messages.push_back (std::move (out));
    };

    add (programDataSubType, ProgramRecords::controllerNameBlock (programs, number), operationWritten);

    // The table block starts where the written part of the program ends; its entry count is
    // two bytes, so its size is taken from them only as far as the object reaches.
    const int tableStart = ProgramRecords::programWriteSize (programs, number);
    juce::MemoryBlock table;
    if (tableStart > 0)
    {
        const int64_t declared =
            4 + 4 * (256 * (int64_t) byteAt (bytes, tableStart + 2) + byteAt (bytes, tableStart + 3));
        const int64_t available = (int64_t) bytes.getSize() - tableStart;
        const int64_t size = juce::jmin (declared, available);
        if (size > 0)
            table.append (static_cast<const char*> (bytes.getData()) + tableStart, (size_t) size);
    }
    add (parameterTableSubType, table, operationWritten);

    juce::MemoryBlock common ((size_t) (commonLength + nameLength), true);
    auto* c = static_cast<juce::uint8*> (common.getData());
    for (int i = 0; i < commonLength; ++i)
        c[i] = (juce::uint8) byteAt (bytes, commonStart + i);
    for (int i = 0; i < nameLength; ++i)
        c[commonLength + i] = (juce::uint8) byteAt (bytes, i);
    add (commonDataSubType, common, operationSent);
    return messages;
}
} // namespace WriteRules
