#pragma once

#include "objects/FIFO_Class.h"
#include "objects/LibraryCache.h"
#include "objects/ObjFXChainClass.h"
#include "objects/ObjectListClasses.h"
#include "objects/ObjectStore.h"
#include "objects/ProgramObject.h"
#include "objects/SetupObject.h"

#include <juce_events/juce_events.h>

/** The object set: the plug-in's model of the instrument's memory. It owns the program, setup
    and FX-chain stores, the stores of the other object types (never filled), one program copy
    per MIDI channel, the setup being edited (the multi), the instrument's master data and the
    receive mailbox of the object transfer. The engine holds exactly one for its whole life and
    reads its members directly; the editor sees only what the bridge hands out of it (const
    stores, object names, a transfer handle). */
class QN6Class : public juce::ChangeBroadcaster
{
public:
    QN6Class();
    ~QN6Class() override;

    /** Fills the program, setup or FX-chain store (ObjectType::Program, Setup, FxChain) from
        its cache file, or from the embedded factory bank when there is no usable cache (an
        unusable one is set aside, never overwritten). Other codes do nothing. */
    void loadFactoryBank (int objectType);

    /** Writes the changes of the program, setup and FX-chain stores to their cache files (see
        LibraryCache). True when every changed store was written; otherwise problem says what
        failed and the stores keep their changes for the next attempt. */
    bool saveChangedStores (juce::String& problem, bool lastChance = false);

    /** The cache file of a store (nullptr for types without one). */
    LibraryCache* cacheFor (int objectType) noexcept;

    /** Fills the store of objectType from text when it is a bank of that type. Returns false
        otherwise: a text without the type's bank tags leaves the store unchanged, one with the
        tags but no record of the type leaves it empty. */
    bool loadBankText (int objectType, const void* text, size_t size);

    /** Replaces out by program n's controller-name block (empty when the program is missing). */
    void extractProgramForWrite (int n, juce::MemoryBlock& out) const;

    /** The store of an object type (nullptr for FX presets and unknown codes). */
    ObjectStore* storeFor (int objectType) noexcept;

    /** The broadcaster that announces changes of the program, setup or FX-chain store (its
        owner; nullptr for other types). */
    juce::ChangeBroadcaster* changesOf (int objectType) noexcept;
    /** Tells the store's listeners, on the message thread, that its objects changed (any
        thread; several changes before the delivery arrive as one). */
    void announceStoreChange (int objectType);

    /** Whether text looks like a whole bank of objectType: its bank open tag at the start and
        its bank close tag at the end, so that a truncated file or another type's bank is
        never taken for a library. */
    static bool isBankOfType (int objectType, const void* text, size_t size) noexcept;

    /** Records searched when a bank is loaded: maxRecord + 1 of them. */
    static int maxRecordFor (int objectType) noexcept { return objectType == ObjectType::FxChain ? 8192 : 8191; }

    // -- members ---------------------------------------------------------------------------------
    juce::OwnedArray<ObjProgramEditClass> channelPrograms;
    FIFO_Class fifo;
    ObjProgramBankClass programBank;
    int currentSetup = 1;
    ObjSetupBankClass setupBank;
    ObjMultiClass multi;
    ObjFXChainClass fxChainBank;
    ObjMasterClass master;
    ObjKeyMapClass keymaps;
    ObjArpClass arpeggiators;
    ObjPatIntClass intonationTables;
    ObjPatShiftClass shiftPatterns;
    ObjPatVelClass velocityPatterns;
    ObjAlgClass algorithms;
    ObjSampleClass samples;
    ObjSongClass songs;
    ParDes parDes;
    LibraryCache programCache { ObjectType::Program };
    LibraryCache setupCache { ObjectType::Setup };
    LibraryCache fxChainCache { ObjectType::FxChain };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QN6Class)
};
