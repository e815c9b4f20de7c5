#include "selectors/SetupPageRules.h"

#include "objects/ObjectStore.h"
#include "parameters/AutomationParamTable.h"

namespace SetupPageRules
{
// The bridge reports a choice on the table's rows: these are the same rows.
static_assert (rowSetupBank == AutomationParamTable::RowMultiBank &&
               rowSetupNumber == AutomationParamTable::RowMultiProgram &&
               rowShownSetup == AutomationParamTable::RowRfuMulti);
// The bridge keeps the page's zone edits in the edited multi by these addresses.
static_assert (zoneEditKind == EditorBridge::zoneEditKind && modeProgram == EditorBridge::zoneProgramMode &&
               modeLowKey == EditorBridge::zoneLowKeyMode && modeHighKey == EditorBridge::zoneHighKeyMode);
// Every row the page shows has its zone in the bridge's snapshot.
static_assert (maxRows <= EditorBridge::MultiSnapshot::maxZones);

namespace
{
    ZoneRow readZone (const EditorBridge::ZoneFields& zone)
    {
        ZoneRow r;
        r.inUse = true;
        r.status = juce::jlimit (statusMute, statusActive, zone.status);
        r.program = juce::jlimit (0, maxProgram, zone.program);
        r.stripLow = zone.lowKey;
        r.stripHigh = zone.highKey;
        r.lowKey = juce::jlimit (0, 127, r.stripLow);
        r.highKey = juce::jlimit (0, 127, r.stripHigh);
        return r;
    }
} // namespace

std::optional<SetupView> selectSetup (EditorBridge& bridge, int setup, bool committed, bool pageOpen)
{
    bridge.reportSetupChoice (SetupNumber::fromId (setup), committed);
    bridge.loadSetup (SetupNumber::fromId (setup), pageOpen);

    if (! pageOpen)
        return std::nullopt;
    return readSetupView (bridge, setup);
}

SetupView setupView (const ObjectStore& setups, int setup, const EditorBridge::MultiSnapshot& multi)
{
    SetupView view;
    view.setup = setup;
    view.mainCategory = (int) (juce::int8) setups.objectByte (setup, setups.categoryOffset);
    view.subCategory = (int) (juce::int8) setups.objectByte (setup, setups.subCategoryOffset);
    view.name = setups.objectName (setup);
    view.categoryName = setups.objectCategoryName (setup);

    view.zoneCount = juce::jmin (maxRows, multi.zoneCount);
    for (int i = 0; i < view.zoneCount; ++i)
    {
        const auto& zone = multi.zones[(size_t) i];
        if (zone.present)
            view.rows[(size_t) i] = readZone (zone);
        else
            view.rows[(size_t) i].inUse = true; // a zone that is missing reads as zeros
    }
    return view;
}

SetupView readSetupView (EditorBridge& bridge, int setup)
{
    // The store's line first, then the multi: the store takes its own lock, the snapshot the
    // engine's, and neither is held while the other is taken.
    const auto& setups = bridge.setupStore();
    return setupView (setups, setup, bridge.multiSnapshot());
}

juce::String rowLabel (int row)
{
    return juce::String (row + 1) + ".";
}

juce::Rectangle<int> overlayBounds (int row, const ZoneRow& zone)
{
    if (! zone.dimmed())
        return parkedOverlay;
    return { 25, 8 + 28 * row, 564, 26 };
}

KeyRange lowKeyEdited (EditorBridge& bridge, int zone, KeyRange before, int low)
{
    KeyRange r { low, before.high };
    if (r.low >= r.high)
    {
        r.high = r.low;
        if (r.high != before.high)
            sendZoneEdit (bridge, zone, modeHighKey, r.high);
    }
    return r;
}

KeyRange highKeyEdited (EditorBridge& bridge, int zone, KeyRange before, int high)
{
    KeyRange r { before.low, high };
    if (r.high <= r.low)
    {
        r.low = r.high;
        if (r.low != before.low)
            sendZoneEdit (bridge, zone, modeLowKey, r.low);
    }
    return r;
}

void sendZoneEdit (EditorBridge& bridge, int zone, int mode, int value)
{
    // Zone edits go on the first channel: the zone is their layer.
    bridge.sendParameterEdit (zoneEditKind, Channel::fromIndex (0), zone, 0, 0, mode, value);
}
} // namespace SetupPageRules
