#pragma once

#include <juce_core/juce_core.h>

// Pure reading of a program's bytes: no store, no copy that another thread writes, so the
// editor's pages may use it as well as the engine.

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

/** The walks over a program's blocks that read nothing but the bytes handed in. The engine's
    structure reader (engine/ProgramStructure.h) builds on them. */
namespace ProgramBlocks
{
/** Every name list holds at least this many entries. */
constexpr int minimumListSize = 39;
/** A name list or VPT shorter than this holds less than one usable entry. */
constexpr int minimumBlockSize = 20;

/** Where the blocks behind the layers start: 250 for a copy too short for the layer
    count (byte 60), -1 for a layer count outside 0..32 (no blocks). */
int trailingBlockPosition (const juce::MemoryBlock& program) noexcept;

/** Reads a copied parameter name block (head, 16-bit count, entries of id, value, text
    length and text) into ids and names, and blanks the names from the count up to entry
    38. Returns the number of entries read: the block's count, but no more than the
    entries that start inside the block. */
int readNameList (const juce::MemoryBlock& block, juce::Array<int>& ids, juce::StringArray& names);

/** Takes one FX chain's copied name list into a path: a copy under 10 bytes leaves the
    path as it was, 10 to 19 bytes empty it, 20 or more are read. */
void readChainList (const juce::MemoryBlock& copy, int& count, juce::Array<int>& ids, juce::StringArray& names);
} // namespace ProgramBlocks
