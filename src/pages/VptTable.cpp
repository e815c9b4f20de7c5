/*
 * Finds the table block inside a program copy's bytes, turns its entries into cell texts and
 * patches single bytes of it. Drawing goes through take, which pairs the entry count found by
 * locate with the lists already derived from the program, and then through cellText. Editing
 * bypasses the snapshot: writeEntryByte locates the block again in the bytes it is given, so a
 * snapshot taken earlier keeps its old values until take runs again.
 */
#include "pages/VptTable.h"

#include "files/BlockRead.h"
#include "objects/ProgramLayout.h"

namespace VptTable
{
Location locate (const juce::MemoryBlock& programBytes) noexcept
{
    const int layerEnd = ProgramBlocks::trailingBlockPosition (programBytes);
    if (layerEnd < 0)
        return {};
    // The table follows the name block, whose size depends on the program. The sum is 64-bit so
    // that the bounds checks below cannot overflow.
    const int64_t start = (int64_t) layerEnd + ProgramLayout::nameBlockSize (programBytes, layerEnd);
    const int64_t size = (int64_t) programBytes.getSize();
    if (start + 4 > size)
        return {};
    const int count = BlockRead::u16 (programBytes, start + 2);
    // Three entries make 4 + 12 = 16 bytes, under the minimum of 20, and count as no table.
    if (4 + 4 * count < ProgramBlocks::minimumBlockSize)
        return {};
    // Entries that lie past the copy's end cannot be shown or edited.
    const int whole = (int) juce::jmin<int64_t> (count, (size - start - 4) / 4);
    // With 30 bytes left from start and a declared count of 10, (30 - 4) / 4 gives 6 entries.
    return { (int) start, whole };
}

juce::String subSystemName (int index)
{
    static const char* const names[] = { "Global",         "Synth",          "Aux 1",          "Aux 2",
                                         "Prg Insert",     "Layer Insert 1", "Layer Insert 2", "Layer Insert 3",
                                         "Layer Insert 4", "Layer Insert 5", "Layer Insert 6", "Layer Insert 7",
                                         "Layer Insert 8" };
    if (index < 0 || index >= (int) std::size (names))
        return {};
    return names[index];
}

juce::String controllerName (int code)
{
    struct Named
    {
        int code;
        const char* name;
    };
    static const Named named[] = {
        { 1, "MOD WHEEL" },    { 2, "BREATH" },        { 3, "KNOB 8" },    { 4, "CC PEDAL 2" }, { 9, "KNOB 9" },
        { 11, "CC PEDAL 1" },  { 12, "SLIDER 1" },     { 13, "SLIDER 2" }, { 14, "KNOB 5" },    { 17, "KNOB 6" },
        { 18, "KNOB 7" },      { 22, "SLIDER 3" },     { 23, "SLIDER 4" }, { 24, "SLIDER 5" },  { 25, "SLIDER 6" },
        { 26, "SLIDER 7" },    { 27, "SLIDER 8" },     { 28, "SLIDER 9" }, { 29, "VARIATION" }, { 64, "SW.PEDAL 1a" },
        { 66, "SW.PEDAL 2a" }, { 67, "SW.PEDAL 2b" },  { 69, "SWITCH 4" }, { 71, "KNOB 1" },    { 72, "KNOB 3" },
        { 73, "KNOB 2" },      { 79, "KNOB 4" },       { 80, "SWITCH 1" }, { 81, "SWITCH 2" },  { 82, "SWITCH 3" },
        { 83, "SWITCH 4" },    { 85, "SWITCH 5" },     { 86, "SWITCH 6" }, { 87, "SWITCH 7" },  { 89, "SWITCH 8" },
        { 90, "SWITCH 9" },    { 128, "Description" },
    };
    // Named codes win over the numeric ranges below, so 128 gives "Description" and not "CC# 128".
    for (const auto& n : named)
        if (n.code == code)
            return n.name;
    if (code < 0)
        return "NONE";
    if (code <= 127)
        return "CONTROLLER #" + juce::String (code);
    return "CC# " + juce::String (code);
}

Snapshot take (const EditorBridge::ChannelProgram& program)
{
    Snapshot s;
    // The count comes from the bytes but the texts from the lists, so a list may be shorter than
    // count; entryOf then yields 0.
    s.count = locate (program.programBytes).count;
    s.lists = program.structure;
    return s;
}

static int entryOf (const juce::Array<int>& list, int row)
{
    return juce::isPositiveAndBelow (row, list.size()) ? list.getUnchecked (row) : 0;
}

int entryField (const Snapshot& snapshot, int row, int mode)
{
    return entryOf (mode == EntryValueByte ? snapshot.lists.vptValues : snapshot.lists.vptAssigned, row);
}

juce::String cellText (const Snapshot& snapshot, int row, int column)
{
    if (row < 0 || row >= snapshot.count)
        return {};
    const auto& lists = snapshot.lists;
    switch (column)
    {
    case UniqueId:
        return juce::String (entryOf (lists.vptUniqueIds, row));
    case ParameterName:
        return lists.entryName (row);
    case SubSystem:
        return subSystemName (entryOf (lists.vptSubSystems, row));
    case ControllerName:
    {
        int code = entryOf (lists.vptAssigned, row);
        // An assigned code of 127 or more names no controller here; the entry's unique ID is
        // looked up instead, so 127 with ID 200 reads "CC# 200".
        if (code >= 127)
            code = entryOf (lists.vptUniqueIds, row);
        return controllerName (code);
    }
    case ControllerNumber:
        return "# " + juce::String (entryOf (lists.vptAssigned, row));
    case EntryValue:
    {
        const int v = entryOf (lists.vptValues, row);
        return v < 0 ? juce::String ("---") : juce::String (v);
    }
    default:
        return {};
    }
}

bool writeEntryByte (juce::MemoryBlock& programBytes, int row, int mode, int value) noexcept
{
    if (mode != EntryValueByte && mode != ControllerByte)
        return false;
    const auto where = locate (programBytes);
    if (! where.present() || row < 0 || row >= where.count)
        return false;
    // Skips the 4-byte head and the earlier entries: row 2 in ControllerByte mode lands on start +
    // 4 + 8 + 3 = start + 15.
    const int64_t at = (int64_t) where.start + 4 + 4 * (int64_t) row + (mode == ControllerByte ? 3 : 2);
    if (at >= (int64_t) programBytes.getSize())
        return false;
    // A value of -1 is stored as 255.
    static_cast<juce::uint8*> (programBytes.getData())[at] = (juce::uint8) (value & 0xff);
    return true;
}
} // namespace VptTable
