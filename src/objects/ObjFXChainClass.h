#pragma once

#include "objects/FxChainCategories.h"
#include "objects/ObjectStore.h"

#include <juce_events/juce_events.h>

#include <array>

/** Where the effect entries of one FX chain lie. A chain holds a marker (0x14 behind two zero
    bytes, somewhere in bytes 20-59), its effect count 349 bytes behind it, the effect entries
    (id, then a count of 16-bit values and the values), and behind them the chain's
    controller-name block. */
struct FxSlotIndex
{
    int effectCount = 0;
    juce::Array<int> slotPositions;
    juce::Array<int> slotEffectIds;
    juce::Array<int> slotSizes;
    /** Position behind the last effect entry, where the controller-name block starts; 0 for a
        chain without a marker. */
    int effectsEnd = 0;
};

/** The FX chain store, with an index of the chains by effect category (for the FX chain
    selector) and the measurement of one chain's effect entries (for the engine, which reads
    the controller-name block behind them). */
class ObjFXChainClass : public juce::ChangeBroadcaster
{
public:
    ObjFXChainClass();

    /** The effect categories (objects/FxChainCategories.h) under the names the index uses. */
    enum Category
    {
        Reverb = FxChainCategory::Reverb,
        Chorus = FxChainCategory::Chorus,
        Flanger = FxChainCategory::Flanger,
        Phaser = FxChainCategory::Phaser,
        Tremolo = FxChainCategory::Tremolo,
        Panner = FxChainCategory::Panner,
        Organ = FxChainCategory::Organ,
        Delay = FxChainCategory::Delay,
        Echo = FxChainCategory::Echo,
        Distortion = FxChainCategory::Distortion,
        Compressor = FxChainCategory::Compressor,
        Enhancer = FxChainCategory::Enhancer,
        Filter = FxChainCategory::Filter,
        Drums = FxChainCategory::Drums,
        Pitcher = FxChainCategory::Pitcher,
        Guitar = FxChainCategory::Guitar,
        EQ = FxChainCategory::EQ,
        numCategories = FxChainCategory::count
    };

    ObjectStore store;

    bool indexBuilt = false;
    std::array<juce::Array<int>, numCategories> categoryLists;
    juce::MemoryBlock effectCodes;

    // The chain measured last, by either operation. Guarded by measureLock: the engine
    // measures on the MIDI input thread and the message thread. Prefer measureChain(), which
    // returns its result by value.
    int effectCount = 0;
    juce::Array<int> slotPositions;
    juce::Array<int> slotEffectIds;
    juce::Array<int> slotSizes;
    int effectsEnd = 0;
    /** effectsEnd under the name the engine's structure reader uses. */
    int& listPosition = effectsEnd;
    juce::CriticalSection measureLock;

    /** Sorts every chain (records 0 to 8119) into the 17 category lists, each chain at most
        once per list. Built once; later calls return at once. */
    void buildCategoryIndex();

    /** Measures chain n into the measurement members. */
    void buildSlotIndex (int n);

    /** Measures chain n and returns the result, touching no shared member. */
    FxSlotIndex measureChain (int n) const;

    /** The four-character code of an effect id ("Rvrb", ...; four spaces when unknown). */
    static juce::String effectCode (int effectId);

    /** The category labels, in list order ("Reverb", "Chorus", ...). */
    static const char* categoryName (int category) noexcept { return FxChainCategory::name (category); }

    static constexpr int indexedRecords = 8120;

private:
    static int findMarker (const juce::MemoryBlock& chain) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjFXChainClass)
};
