#include "objects/QN6ObjectNames.h"

#include "objects/QN6Class.h"
#include "parameters/ValueTexts.h"

namespace
{
const ObjectStore* storeOf (const QN6Class& set, ObjectList list) noexcept
{
    switch (list)
    {
    case ObjectList::programs:
        return &set.programBank.store;
    case ObjectList::fxChains:
        return &set.fxChainBank.store;
    case ObjectList::songs:
        return &set.songs.store;
    case ObjectList::shiftPatterns:
        return &set.shiftPatterns.store;
    case ObjectList::velocityPatterns:
        return &set.velocityPatterns.store;
    case ObjectList::intonationTables:
        return &set.intonationTables.store;
    case ObjectList::keymaps:
        return &set.keymaps.store;
    case ObjectList::setups:
        return &set.setupBank.store;
    case ObjectList::arpeggiators:
        return &set.arpeggiators.store;
    }
    return nullptr;
}
} // namespace

juce::String QN6ObjectNames::objectName (ObjectList list, int record) const
{
    // The store takes its own read lock, so a host thread asking for a parameter text while
    // the transfer engine replaces an object on the message thread reads a whole name.
    if (const auto* store = storeOf (objectSet, list))
        return store->objectName (record);
    return {};
}

void formatParameterValue (juce::String& out, const QN6Class& objectSet, int format, int value)
{
    const QN6ObjectNames names (objectSet);
    formatParameterValue (out, names, format, value);
}
