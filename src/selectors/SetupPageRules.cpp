#include "selectors/SetupPageRules.h"

#include "engine/MidiCntrState.h"
#include "objects/BlockRead.h"

namespace SetupPageRules
{
namespace
{
    // Positions of the zone count in the common part: long form (every fetched setup) and short.
    constexpr int zoneCountLongPos = 67;
    constexpr int zoneCountShortPos = 49;
    // Zone bytes: status, lowest and highest key.
    constexpr int zoneStatusPos = 2;
    constexpr int zoneLowPos = 18;
    constexpr int zoneHighPos = 19;

    ZoneRow readZone (const subObjZone& zone)
    {
        ZoneRow r;
        r.inUse = true;
        const auto& b = zone.zoneBytes;
        r.status = juce::jlimit (statusMute, statusActive, BlockRead::s8 (b, zoneStatusPos));
        r.program = juce::jlimit (0, maxProgram, BlockRead::s16 (b, zone.tailFieldPos));
        r.stripLow = BlockRead::u8 (b, zoneLowPos);
        r.stripHigh = BlockRead::u8 (b, zoneHighPos);
        r.lowKey = juce::jlimit (0, 127, r.stripLow);
        r.highKey = juce::jlimit (0, 127, r.stripHigh);
        return r;
    }
} // namespace

std::optional<SetupView> selectSetup (MidiCntrState& engine, int setup, bool committed, bool pageOpen)
{
    if (committed)
    {
        const int bank = setup / 128;
        engine.queueParameterEvent (rowSetupBank, bank);
        engine.queueParameterEvent (rowSetupNumber, setup - 128 * bank);
    }
    else
    {
        engine.postParameterPair (rowShownSetup, setup);
    }

    auto& objects = engine.objectSet;
    {
        const juce::ScopedLock sl (engine.lock);
        if (setup > 0)
            objects.setupBank.fetchSetup (setup, objects.multi);
        if (pageOpen)
            objects.currentSetup = setup;
    }

    if (! pageOpen)
        return std::nullopt;
    return readSetupView (engine, setup);
}

SetupView readSetupView (MidiCntrState& engine, int setup)
{
    SetupView view;
    view.setup = setup;

    const auto& store = engine.objectSet.setupBank.store;
    view.mainCategory = (int) (juce::int8) store.objectByte (setup, store.categoryOffset);
    view.subCategory = (int) (juce::int8) store.objectByte (setup, store.subCategoryOffset);
    view.name = store.objectName (setup);
    view.categoryName = store.objectCategoryName (setup);

    const juce::ScopedLock sl (engine.lock);
    auto& multi = engine.objectSet.multi;
    multi.computeZoneLayout();

    const auto& common = multi.common;
    const int countPos = common.formFlag ? zoneCountLongPos : zoneCountShortPos;
    view.zoneCount = juce::jmin (maxRows, BlockRead::u8 (common.commonBytes, countPos));

    for (int i = 0; i < view.zoneCount; ++i)
        if (auto* zone = multi.zones[i])
            view.rows[(size_t) i] = readZone (*zone);
        else
            view.rows[(size_t) i].inUse = true; // a zone that is missing reads as zeros
    return view;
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

KeyRange lowKeyEdited (MidiCntrState& engine, int zone, KeyRange before, int low)
{
    KeyRange r { low, before.high };
    if (r.low >= r.high)
    {
        r.high = r.low;
        if (r.high != before.high)
            sendZoneEdit (engine, zone, modeHighKey, r.high);
    }
    return r;
}

KeyRange highKeyEdited (MidiCntrState& engine, int zone, KeyRange before, int high)
{
    KeyRange r { before.low, high };
    if (r.high <= r.low)
    {
        r.low = r.high;
        if (r.low != before.low)
            sendZoneEdit (engine, zone, modeLowKey, r.low);
    }
    return r;
}

void sendZoneEdit (MidiCntrState& engine, int zone, int mode, int value)
{
    engine.sendParameterEdit (0, (juce::uint8) zoneEditKind, 0, (juce::uint8) zone, 0, 0, (juce::uint8) mode, value);
}
} // namespace SetupPageRules
