#pragma once

#include "objects/ObjectStore.h"

#include <juce_events/juce_events.h>

class ObjMultiClass
{
public:
    int changeCode = 0;
};

class ObjProgramBankClass
{
public:
    ObjectStore store { {}, {}, 20, 68 };
};

class ObjSetupBankClass
{
public:
    ObjectStore store;
    void fetchSetup (int setupNumber, ObjMultiClass& multi);
};

class ObjFXChainClass
{
public:
    ObjectStore store { {}, {}, 20, 68 };
};

class ObjProgramEditClass
{
public:
    juce::MemoryBlock programBytes;
};

/** The instrument's object set: the object stores, the channel program copies, the multi
    and the master data. Never shown; a data holder with a change broadcaster. */
class QN6Class : public juce::ChangeBroadcaster
{
public:
    QN6Class();
    ~QN6Class() override;

    /** Fills the store of objectType (138, 155, 156) from its cache or the embedded bank. */
    void loadFactoryBank (int objectType);

    ObjProgramBankClass programBank;
    ObjSetupBankClass setupBank;
    ObjFXChainClass fxChainBank;
    ObjMultiClass multi;
    juce::OwnedArray<ObjProgramEditClass> channelPrograms;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QN6Class)
};
