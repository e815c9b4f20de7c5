// The editor bridge's entries for the setup page and the object selectors.

#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"
#include "objects/BlockRead.h"

namespace
{
// Where the common part keeps the zone count: long form (every fetched setup) and short.
constexpr int zoneCountLongPos = 67;
constexpr int zoneCountShortPos = 49;
// A zone's status and its lowest and highest key.
constexpr int zoneStatusPos = 2;
constexpr int zoneLowPos = 18;
constexpr int zoneHighPos = 19;
} // namespace

EditorBridge::MultiSnapshot EditorBridge::multiSnapshot()
{
    checkMessageThread();
    MultiSnapshot snapshot;

    const juce::ScopedLock sl (engine.lock);
    auto& multi = engine.objectSet.multi;
    multi.computeZoneLayout();

    const auto& common = multi.common;
    snapshot.zoneCount = BlockRead::u8 (common.commonBytes, common.formFlag ? zoneCountLongPos : zoneCountShortPos);

    const int shown = juce::jmin (MultiSnapshot::maxZones, snapshot.zoneCount);
    for (int i = 0; i < shown; ++i)
    {
        const auto* zone = multi.zones[i];
        if (zone == nullptr)
            continue;
        const auto& b = zone->zoneBytes;
        auto& fields = snapshot.zones[(size_t) i];
        fields.present = true;
        fields.status = BlockRead::s8 (b, zoneStatusPos);
        fields.program = BlockRead::s16 (b, zone->tailFieldPos);
        fields.lowKey = BlockRead::u8 (b, zoneLowPos);
        fields.highKey = BlockRead::u8 (b, zoneHighPos);
    }
    return snapshot;
}

juce::ChangeBroadcaster& EditorBridge::multiChanges()
{
    checkMessageThread();
    return engine.objectSet.multi;
}

int EditorBridge::currentSetup() const
{
    checkMessageThread();
    // Written only on the message thread, so read there without the lock.
    return engine.objectSet.currentSetup;
}

void EditorBridge::loadSetup (int setup, bool asCurrent)
{
    checkMessageThread();
    auto& objects = engine.objectSet;
    const juce::ScopedLock sl (engine.lock);
    if (setup > 0)
        objects.setupBank.fetchSetup (setup, objects.multi);
    if (asCurrent)
        objects.currentSetup = setup;
}

void EditorBridge::reportSetupChoice (int setup, bool committed)
{
    checkMessageThread();
    if (committed)
    {
        const int bank = setup / 128;
        engine.queueParameterEvent (AutomationParamTable::RowMultiBank, bank);
        engine.queueParameterEvent (AutomationParamTable::RowMultiProgram, setup - 128 * bank);
    }
    else
    {
        engine.postParameterPair (AutomationParamTable::RowRfuMulti, setup);
    }
}

bool EditorBridge::programChangesAutomated() const
{
    checkMessageThread();
    return engine.programChangeAutomation;
}
