#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"

// The object stores and the transfer, as the editor's lists, texts and dialogs read them.

const ObjectStore& EditorBridge::programStore() const
{
    checkMessageThread();
    return engine.objectSet.programBank.store;
}

const ObjectStore& EditorBridge::setupStore() const
{
    checkMessageThread();
    return engine.objectSet.setupBank.store;
}

const ObjectStore& EditorBridge::fxChainStore() const
{
    checkMessageThread();
    return engine.objectSet.fxChainBank.store;
}

juce::ChangeBroadcaster* EditorBridge::storeChanges (int objectType)
{
    checkMessageThread();
    return engine.objectSet.changesOf (objectType);
}

const ObjectStore* EditorBridge::storeFor (int objectType) const
{
    checkMessageThread();
    return engine.objectSet.storeFor (objectType);
}

const ObjectNameSource& EditorBridge::objectNames() const
{
    checkMessageThread();
    return *names;
}

juce::Array<int> EditorBridge::fxChainsOfCategory (int category)
{
    checkMessageThread();
    // The index and the chains' measurement share one lock with the engine, which measures
    // chains on the MIDI input thread: the list leaves as a copy.
    auto& chains = engine.objectSet.fxChainBank;
    chains.buildCategoryIndex();
    if (! juce::isPositiveAndBelow (category, (int) FxChainCategory::count))
        return {};
    const juce::ScopedLock sl (chains.measureLock);
    return chains.categoryLists[(size_t) category];
}

TransferHandle& EditorBridge::transfer()
{
    checkMessageThread();
    return transferHandle;
}
