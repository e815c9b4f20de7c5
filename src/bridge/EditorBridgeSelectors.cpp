// The editor bridge's entries for the setup page and the object selectors.

#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"
#include "files/BlockRead.h"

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

// The layout is computed before any zone is read and in the same hold of the lock, so the
// positions used below belong to the bytes they are applied to. The result is a copy the editor
// can use after the lock is gone.
EditorBridge::MultiSnapshot EditorBridge::multiSnapshot()
{
    checkMessageThread();
    MultiSnapshot snapshot;

    const juce::ScopedLock sl (engine.lock);
    auto& multi = engine.objectSet.multi;
    multi.computeZoneLayout();

    const auto& common = multi.common;
    snapshot.zoneCount = BlockRead::u8 (common.commonBytes, common.formFlag ? zoneCountLongPos : zoneCountShortPos);

    // zoneCount keeps the count as read, even above maxZones; only the entries that fit the
    // snapshot are filled. A missing zone is skipped, not closed up, so entry i is still zone i.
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

// Changes the engine's held zone bytes only: nothing is sent and no change message is raised here.
// An unknown zone, an absent one or an unknown mode leaves everything as it was.
void EditorBridge::keepZoneEdit (int zone, int mode, int value)
{
    checkMessageThread();
    if (! juce::isPositiveAndBelow (zone, MultiSnapshot::maxZones))
        return;
    const juce::ScopedLock sl (engine.lock);
    auto* z = engine.objectSet.multi.zones[zone];
    if (z == nullptr)
        return;
    auto& b = z->zoneBytes;
    // Drops a write outside the block instead of growing it, and keeps the low eight bits of the
    // value.
    const auto put = [&b] (int position, int byte)
    {
        if (position > 0 && (size_t) position < b.getSize())
            b[(size_t) position] = (char) (byte & 0xFF);
    };
    switch (mode)
    {
    case zoneProgramMode:
        // A zone block too short to be walked has no program field (its position reads 0).
        if (z->tailFieldPos > 0 && (size_t) z->tailFieldPos + 2 <= b.getSize())
        {
            // High byte first: program 300 (0x012C) is written as 0x01, then 0x2C. The check above
            // wants room for both bytes, so a program is never half written.
            put (z->tailFieldPos, value >> 8);
            put (z->tailFieldPos + 1, value);
        }
        break;
    case zoneLowKeyMode:
        // A key of 130 is stored as 127 and -1 as 0. The low and high keys are not compared with
        // each other.
        put (zoneLowPos, juce::jlimit (0, 127, value));
        break;
    case zoneHighKeyMode:
        put (zoneHighPos, juce::jlimit (0, 127, value));
        break;
    default:
        break;
    }
}

juce::ChangeBroadcaster& EditorBridge::multiChanges()
{
    checkMessageThread();
    return engine.objectSet.multi;
}

SetupNumber EditorBridge::currentSetup() const
{
    checkMessageThread();
    // Written only on the message thread, so read there without the lock.
    return SetupNumber::fromId (engine.objectSet.currentSetup);
}

void EditorBridge::loadSetup (SetupNumber setup, bool asCurrent)
{
    checkMessageThread();
    auto& objects = engine.objectSet;
    const juce::ScopedLock sl (engine.lock);
    // An unset setup fetches nothing, so the multi keeps its contents, yet with asCurrent its id
    // still becomes the current one.
    if (setup.isSet())
        objects.setupBank.fetchSetup (setup.id(), objects.multi);
    if (asCurrent)
        objects.currentSetup = setup.id();
}

void EditorBridge::reportSetupChoice (SetupNumber setup, bool committed)
{
    checkMessageThread();
    if (committed)
        engine.queueSetupHalves (setup.id());
    else
        engine.postParameterPair (AutomationParamTable::RowRfuMulti, setup.id());
}

bool EditorBridge::programChangesAutomated() const
{
    checkMessageThread();
    // The same flag that setMidiSwitch writes for ProgramChangeAutomation.
    return engine.programChangeAutomation;
}
