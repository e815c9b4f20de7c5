/*
 * Maps controller rows to the controls and strip bars that show them, and sorts control words by
 * what they ask for. placementOf inverts rowOf by trying entries until the computed row matches,
 * so both directions rest on the same table list.
 */
#include "pages/ControlsRules.h"

#include "engine/EngineTypes.h"
#include "parameters/AutomationParamTable.h"

namespace ControlsRules
{
int rowOf (const AutomationParamTable& table, int entry, int channel) noexcept
{
    if (! juce::isPositiveAndBelow (entry, numEntries))
        return -1;
    return table.controlPanelRows[entry] + 128 * channel;
}

Placement placementOf (const AutomationParamTable& table, int row, int selected)
{
    Placement placement;
    const int channel = AutomationParamTable::entryOf (table.paramChannel, row);
    if (AutomationParamTable::entryOf (table.paramNameKind, row) != ParamNameKind::Controller)
        return placement;

    // Only entries 0..8 are tried, whichever channel is selected, and the first match wins.
    for (int k = 0; k < numPositions; ++k)
        if (rowOf (table, k, channel) == row)
        {
            placement.stripChannel = channel;
            placement.stripSlot = k;
            break;
        }

    // There is no break here: a row bound to several controls lists each of their entries.
    if (channel == selected)
        for (int e = 0; e < numEntries; ++e)
            if (rowOf (table, e, channel) == row)
                placement.entries.add (e);
    return placement;
}

WordEffect effectOf (uint64_t word) noexcept
{
    switch (UiEventWord::kind (word))
    {
    case UiEventKind::ValueChanged:
    case UiEventKind::SwitchToggled:
    case UiEventKind::ValueCommitted:
        return WordEffect::setValue;
    case UiEventKind::PointerEntered:
        return WordEffect::showName;
    case UiEventKind::PointerLeft:
        return WordEffect::clearName;
    default:
        return WordEffect::ignore;
    }
}
} // namespace ControlsRules
