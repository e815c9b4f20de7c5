#pragma once

#include "bridge/EditorBridge.h"
#include "objects/ProgramLayout.h"

#include <juce_core/juce_core.h>

/** The virtual parameter table of a channel's program: the entries that tie a parameter of
    the program to a controller of the instrument, as the table popup shows and edits them.

    The bytes live in the channel's program copy; the texts come from the lists the engine
    derives from those bytes when it reads the program (ProgramStructure). Both are written
    by the MIDI input thread, so the popup works on the bridge's copy of them. */
namespace VptTable
{
/** Columns of the table. */
enum Column : int
{
    UniqueId = 0,
    ParameterName = 1,
    SubSystem = 2,
    ControllerName = 3,
    ControllerNumber = 4,
    EntryValue = 5,
    Spare = 6
};

/** Which byte of an entry a value edit writes. */
enum EditMode : int
{
    EntryValueByte = 1, // entry byte 2
    ControllerByte = 2  // entry byte 3
};

/** Where the table block sits in a program copy and how many entries it holds. A copy
    whose block would be under 20 bytes (fewer than four entries), whose layer count is
    damaged, or which ends inside the block's head has no table: start -1, count 0. The
    count is also limited to the entries that lie wholly inside the copy. */
struct Location
{
    int start = -1;
    int count = 0;
    bool present() const noexcept { return start >= 0; }
};
Location locate (const juce::MemoryBlock& programBytes) noexcept;

/** The name of a sub system index; empty outside 0..12. */
juce::String subSystemName (int index);

/** The name of a controller code: the instrument's control names, else "NONE" below 0,
    "CONTROLLER #n" for 0..127 and "CC# n" above. */
juce::String controllerName (int code);

/** What the popup draws of one channel: the entry count of the table and the derived lists. */
struct Snapshot
{
    int count = 0;
    ProgramStructure lists;
};

/** What the table shows of a channel's program, from the bridge's copy of it. */
Snapshot take (const EditorBridge::ChannelProgram& program);

/** The byte an edit of mode (EntryValueByte or ControllerByte) changes, as last read; 0 for
    rows the lists do not hold. */
int entryField (const Snapshot& snapshot, int row, int mode);

/** The text of one cell; empty for rows at or past the entry count and for column 6. */
juce::String cellText (const Snapshot& snapshot, int row, int column);

/** Writes the low 8 bits of value into entry row's entry-value (mode 1) or controller
    (mode 2) byte. Only rows 0 <= row < the table's count are written; returns false, and
    writes nothing, for a copy without a table, another row or another mode. */
bool writeEntryByte (juce::MemoryBlock& programBytes, int row, int mode, int value) noexcept;
} // namespace VptTable
