#pragma once

#include "objects/ObjectStore.h"

#include <juce_events/juce_events.h>

/** A list class of the object set: the store of an object type that the plug-in knows but
    never fills (keymaps, songs, ...). Every read on it is empty and nothing is stored in it. */
template <int type> class ObjListClass : public juce::ChangeBroadcaster
{
public:
    ObjListClass() { store.objectType = type; }
    ObjectStore store;
};

using ObjKeyMapClass = ObjListClass<ObjectType::Keymap>;
using ObjArpClass = ObjListClass<ObjectType::Arpeggiator>;
using ObjPatIntClass = ObjListClass<ObjectType::IntonationTable>;
using ObjPatShiftClass = ObjListClass<ObjectType::ShiftPattern>;
using ObjPatVelClass = ObjListClass<ObjectType::VelocityPattern>;
using ObjAlgClass = ObjListClass<ObjectType::Algorithm>;
using ObjSampleClass = ObjListClass<ObjectType::Sample>;
using ObjSongClass = ObjListClass<ObjectType::Song>;

/** The instrument's master (global) data as edit-data messages of maker command 0x04 bring
    it: block 1 takes sub-type 2, block 2 sub-type 1, block 3 sub-type 0, block 4 sub-type 3
    (16 entries of 8 bytes; bytes 2-3 of entry k are the program of MIDI channel k). */
class ObjMasterClass : public juce::ChangeBroadcaster
{
public:
    ObjMasterClass()
    {
        for (auto& block : blocks)
            block.setSize (200, true);
    }

    juce::MemoryBlock blocks[4];
    /** The number (1 to 4) of the block written last. */
    int lastBlock = 0;

    // The same blocks and number under the names the engine's edit-data handling uses.
    juce::MemoryBlock& masterBlock1 = blocks[0];
    juce::MemoryBlock& masterBlock2 = blocks[1];
    juce::MemoryBlock& masterBlock3 = blocks[2];
    juce::MemoryBlock& masterBlock4 = blocks[3];
    int& changeCode = lastBlock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjMasterClass)
};

/** An empty holder without state or behaviour, kept as a member of the object set. */
class ParDes
{
};
