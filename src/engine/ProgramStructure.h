#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** What one MIDI channel's program says about its parameters: the parameter name lists of
    the program itself and of its Insert, AUX 1 and AUX 2 FX chains, and the program's
    virtual parameter table (VPT). Owned by the channel's program copy and filled by
    MidiCntrState::readProgramStructure.

    Lists are overwritten in place and never shrink: entries at or beyond a count are left
    over from an earlier program and are not valid. Every name list holds at least
    minimumListSize entries. Readers on other threads take MidiCntrState::lock. */
struct ProgramStructure
{
    static constexpr int minimumListSize = 39;

    ProgramStructure();

    /** The description of VPT entry n: the name of the first entry, in the program's list,
        then the Insert, AUX 1 and AUX 2 lists, whose parameter id is the entry's unique id.
        Empty when the table is empty or no list names that id. */
    juce::String entryName (int n) const;

    juce::Array<int32_t> aux1Ids;
    juce::StringArray aux1Names;
    juce::Array<int32_t> aux2Ids;
    juce::StringArray aux2Names;
    juce::Array<int32_t> insertIds;
    juce::StringArray insertNames;
    juce::Array<int32_t> programIds;
    juce::StringArray programNames;
    int32_t aux1Count = 0, aux2Count = 0, insertCount = 0, programCount = 0;
    int32_t vptCount = 0;
    juce::Array<int32_t> vptUniqueIds;
    juce::Array<int32_t> vptAssigned;
    juce::Array<int32_t> vptSubSystems;
    juce::Array<int32_t> vptValues;
};

/** Bounds-safe reading of the blocks behind a program's layers. A program object is a
    250-byte header, L layers of 318 bytes, then a parameter name block and the VPT block.
    Every read of a position outside the data gives 0; no walk goes on past the data. */
namespace ProgramBlocks
{
    constexpr int headerSize = 250;
    constexpr int layerSize = 318;
    /** The 32-layer factory programs hold their trailing blocks one byte earlier than
        250 + 318 x 32; that is where the instrument puts them, so that is where we look. */
    constexpr int trailingPosition32Layers = 10425;
    /** A name list or VPT copy shorter than this holds fewer than one usable entry. */
    constexpr int minimumBlockSize = 20;

    /** Byte at position, 0 when outside the block. */
    int byteAt (const juce::MemoryBlock& block, int64_t position) noexcept;
    /** Byte at position as a signed 8-bit number, 0 when outside the block. */
    int signedByteAt (const juce::MemoryBlock& block, int64_t position) noexcept;
    /** Big-endian 16-bit word at position, outside bytes reading 0. */
    int wordAt (const juce::MemoryBlock& block, int64_t position) noexcept;

    /** Size bytes of block from position; bytes beyond the block come out as 0. Empty when
        the block is empty or size is not positive. */
    juce::MemoryBlock copyRange (const juce::MemoryBlock& block, int64_t position, int64_t size);

    /** Where the parameter name block starts: 250 + 318 x layer count (byte 60, signed),
        10425 for 32 layers, 250 for a copy too short to hold byte 60. */
    int trailingBlockPosition (const juce::MemoryBlock& program) noexcept;

    /** Length of the parameter name block at position: 4 when its entry count (byte 3)
        is 0, else 4 plus, for each of those entries, 8 plus the low byte of its text length.
        Entries past the end of the data count 8 bytes each (their bytes read as 0). */
    int paramNameBlockLength (const juce::MemoryBlock& data, int64_t position) noexcept;

    /** Length of the VPT block that follows the program's parameter name block:
        4 + 4 x its entry count. Below 20 means fewer than four entries. */
    int vptBlockLength (const juce::MemoryBlock& program) noexcept;

    /** Text of count bytes from position (from position + 1 when the byte at position, read
        signed, is below 15: the instrument stores some names behind a length or type byte);
        only bytes 1..127 become characters; nothing outside the block is read. */
    juce::String textAt (const juce::MemoryBlock& block, int position, int count);

    /** Reads a copied parameter name block into ids and names (overwriting in place) and
        blanks the names from the count up to entry 38. Returns the number of entries read:
        the block's count, but no more than the entries that start inside the block. */
    int readNameList (const juce::MemoryBlock& block, juce::Array<int32_t>& ids, juce::StringArray& names);

    /** Step 1 of the structure reader: the program's own name list and its VPT, each
        replaced only when it can be read (a list needs 20 bytes, a VPT four entries). */
    void readProgramLists (ProgramStructure& structure, const juce::MemoryBlock& program);

    /** Takes one FX chain's copied name list into a path: a copy under 10 bytes leaves the
        path as it was, 10 to 19 bytes empty it, 20 or more are read. */
    void readChainList (const juce::MemoryBlock& copy, int32_t& count, juce::Array<int32_t>& ids, juce::StringArray& names);
} // namespace ProgramBlocks
