#pragma once

#include "objects/ObjectStore.h"

#include <juce_events/juce_events.h>

// A setup (the instrument's "Multi") is a 462-byte common part (name 0-19, zone count at 67)
// followed by one variable-length block per zone. Zone blocks hold two entry lists with
// 32-bit counts, eight tagged sub-blocks, four length-prefixed parts and a tail list, so a
// zone's extent is only known by walking it.

/** Positions the zone walk finds in one zone block. */
struct ZoneWalk
{
    int64_t firstListCount = 0;
    int64_t secondListCountPos = 0; // R: the walk position behind the first list
    int64_t secondListCount = 0;
    int64_t secondListStart = 0; // S at the start of the second list
    int64_t afterSubBlocks = 0;  // T behind the eight sub-blocks
    int64_t tail = 0;
    int64_t end = 0;
};

/** Walks the zone block that starts at a in bytes. secondStride is 157 for the long form of
    the second list's entries and 153 for the short one. When the tail's flag byte is 1 the
    12 bytes at tail + 54 are rotated left by four, in place, as the instrument expects them.
    Every list walk stops once it passes the end of the bytes, so damaged 32-bit counts cost
    nothing; all reads outside the bytes give 0. */
ZoneWalk walkZone (juce::MemoryBlock& bytes, int64_t a, int secondStride);

/** The common part of the setup being edited. */
class subObjMltCommon
{
public:
    subObjMltCommon() = default;

    /** Chooses between the two positions of every value (set by ObjSetupBankClass::fetchSetup). */
    bool formFlag = false;
    /** The same flag under the name the engine's edit-data handling uses. */
    bool& longForm = formFlag;
    juce::MemoryBlock commonBytes;

    /** A value of the common part by id (3000-3015, 3100-3115, 3162-3175, 3200-3215,
        3300-3315, 3400-3415); 0 for any other id. */
    int parameterValue (int id) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (subObjMltCommon)
};

/** One zone of the setup being edited. */
class subObjZone
{
public:
    subObjZone() = default;

    bool formFlag = false;
    juce::MemoryBlock zoneBytes;
    int afterBlocksPos = 0;
    int tailFieldPos = 0;
    int secondListStart = 0;
    int firstListStart = 0;
    int firstListCount = 0;
    int secondListCount = 0;

    /** Stores a zone block and locates its lists. A block under 1000 bytes is stored but has
        no lists: counts and positions are cleared so that nothing of an earlier zone is read
        from it. */
    void parseZone (const juce::MemoryBlock& bytes);

    /** Field code % 10 of entry code / 10 of the first list. */
    int firstListValue (int code) const;

    /** Field code % 100 of entry code / 100 of the second list. */
    int secondListValue (int code) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (subObjZone)
};

/** The setup being edited (the multi): its bytes, the layout of its zones, the common part
    and the 16 zones. */
class ObjMultiClass : public juce::ChangeBroadcaster
{
public:
    ObjMultiClass();

    subObjMltCommon common;
    juce::OwnedArray<subObjZone> zones;
    juce::MemoryBlock setupBytes;
    juce::Array<int> zoneStarts;
    juce::Array<int> zoneSizes;

    /** What the instrument's last edit data changed, set before each change broadcast: a
        zone number for zone data, else one of these. */
    enum ChangeCode : int
    {
        CommonNameArrived = 16, // sub-type 0: the name and common bytes 23..67
        CommonBodyArrived = 17  // sub-type 1: the rest of the common part
    };
    /** Which part of the multi the last edit message replaced. Written by the MIDI input
        thread under the engine's lock; read it under that lock too. */
    int changeCode = 0;

    /** Fills zoneStarts and zoneSizes by walking setupBytes (at most 16 zones). A setup under
        1000 bytes has no zone layout: both lists become 16 zeros. */
    void computeZoneLayout();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjMultiClass)
};

/** The setup store. */
class ObjSetupBankClass : public juce::ChangeBroadcaster
{
public:
    ObjectStore store;

    /** Loads setup n of the store into the multi: its bytes, common part and zones. */
    void fetchSetup (int n, ObjMultiClass& multi);
};
