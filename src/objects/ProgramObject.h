#pragma once

#include "objects/ObjectStore.h"

#include <juce_events/juce_events.h>

// A program is the instrument's playable sound, kept as the raw big-endian bytes the
// instrument sends: a 250-byte header (name 0-19, category 30, layer count 60), the layers of
// 318 bytes, then the controller-name block (the names the program gives its controllers),
// the virtual parameter table block, and further data the plug-in does not read.
namespace ProgramLayout
{
/** Where the blocks behind the layers start for a layer count read signed from byte 60:
    250 + 318 per layer, 10425 for 32 layers (the instrument's own position). A count
    outside 0..32 (a damaged byte, or 0x80 and above read signed) gives -1: the program
    then has no blocks, and nothing is read in front of or far behind its layers. */
int layerEnd (int layerCount) noexcept;

/** Size of the controller-name block at position in bytes: 4 + its entries (8 + the name
    length of each); 4 when its count byte is 0 or lies outside the bytes. */
int nameBlockSize (const juce::MemoryBlock& bytes, int position) noexcept;
} // namespace ProgramLayout

/** What the engine derives from a channel's program: the controller-name lists of the
    program and of its three FX chains and the program's virtual parameter table. Lists start
    with 39 entries and never shrink; only entries below a list's count are valid. */
struct ProgramStructure
{
    ProgramStructure();

    juce::Array<int> aux1Ids;
    juce::StringArray aux1Names;
    juce::Array<int> aux2Ids;
    juce::StringArray aux2Names;
    juce::Array<int> insertIds;
    juce::StringArray insertNames;
    juce::Array<int> programIds;
    juce::StringArray programNames;
    int aux1Count = 0;
    int aux2Count = 0;
    int insertCount = 0;
    int programCount = 0;
    int vptCount = 0;
    juce::Array<int> vptUniqueIds;
    juce::Array<int> vptAssigned;
    juce::Array<int> vptSubSystems;
    juce::Array<int> vptValues;
    juce::MemoryBlock scratch;

    /** The name of parameter table row: the first entry whose id is the row's unique id,
        searched in the program's list, then the Insert, AUX 1 and AUX 2 chains' lists. */
    juce::String entryName (int row) const;

    JUCE_LEAK_DETECTOR (ProgramStructure)
};

/** A never-shown part of a channel's program copy; it holds none of the program's data. */
class SubObjProgramCommClass : public juce::ChangeBroadcaster
{
public:
    /** The row name lookup of ProgramStructure::entryName, under its older name. */
    static juce::String entryName (const ProgramStructure& structure, int row) { return structure.entryName (row); }
};

/** The program copy of one MIDI channel, which the engine edits in place. */
class ObjProgramEditClass : public juce::ChangeBroadcaster
{
public:
    ObjProgramEditClass() = default;

    ProgramStructure structure;
    /** The same record as structure, under the name the engine's structure reader uses. */
    ProgramStructure* const common = &structure;
    SubObjProgramCommClass commonPart;
    juce::MemoryBlock programBytes;
    juce::OwnedArray<juce::MemoryBlock> layers;
    juce::MemoryBlock extraBytes;

    /** What the instrument's last edit data changed, set before each change broadcast: a
        layer number for a layer block, else one of these. */
    enum ChangeCode : int
    {
        VptBlockArrived = 33,     // sub-type 4, the virtual parameter table block (not kept)
        ShortBlockArrived = 35,   // sub-type 2, a 91-byte block (not kept)
        TrailingBlockArrived = 36 // sub-type 6, now in extraBytes
    };
    /** Which part of the program copy the last edit message replaced. Written by the MIDI input
        thread under the engine's lock; read it under that lock too. */
    int changeCode = 0;

    /** Size of the virtual parameter table block of the copy: 4 + 4 per row. A result under
        20 means the program has no table. */
    int vptBlockSize() const;
    static int vptBlockSize (const ObjProgramEditClass& copy) { return copy.vptBlockSize(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjProgramEditClass)
};

/** The program store. */
class ObjProgramBankClass : public juce::ChangeBroadcaster
{
public:
    ObjectStore store;

    /** The name of program n (20 characters, trailing spaces kept). */
    juce::String programName (int n) const;

    /** Bytes from the start of program n to the end of its controller-name block. */
    int programWriteSize (int n) const;

    /** Program n's controller-name block, the part written back to the instrument; empty
        when the program is missing or has no blocks. */
    juce::MemoryBlock controllerNameBlock (int n) const;
};
