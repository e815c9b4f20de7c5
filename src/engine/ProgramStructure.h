#pragma once

#include "objects/ProgramObject.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** The engine's reading of a channel's program: the parameter name list and the virtual
    parameter table (VPT) behind the program's layers, and the name lists of its FX chains,
    into the channel's ProgramStructure. A program object is a 250-byte header, L layers of
    318 bytes, the parameter name block and the VPT block (ProgramLayout).

    The counts in these blocks come from the instrument or from a file: every walk ends with
    the data it walks, whatever a count claims. Lists are overwritten in place and never
    shrink; entries at or beyond a count are left over and not valid. */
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

/** The program's own name list and its VPT, each replaced only when it can be read (a
    list of 20 bytes or more, a VPT of four entries or more). */
void readProgramLists (ProgramStructure& structure, const ObjProgramEditClass& copy);

/** Takes one FX chain's copied name list into a path: a copy under 10 bytes leaves the
    path as it was, 10 to 19 bytes empty it, 20 or more are read. */
void readChainList (const juce::MemoryBlock& copy, int& count, juce::Array<int>& ids, juce::StringArray& names);
} // namespace ProgramBlocks
