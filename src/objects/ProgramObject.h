#pragma once

#include "objects/ObjectStore.h"
#include "objects/ProgramLayout.h"
#include "objects/ProgramRecords.h"

#include <juce_events/juce_events.h>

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

/** The program store. Its reads are those of ProgramRecords over the store. */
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
