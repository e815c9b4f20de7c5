#pragma once

#include <juce_core/juce_core.h>

struct AutomationParamTable;

/** The CONTROLS page's binding of its 27 controls to controller rows, kept apart from the
    components so that the page, the editor shell and the tests agree on it. Entries 0..8 of
    the table's control-panel list are the faders (the organ drawbars), 9..17 the knobs and
    18..26 the switches; position k of a row is entry mod 9. A channel's rows are the
    channel-0 rows plus 128 per channel. Message thread. */
namespace ControlsRules
{
constexpr int numPositions = 9;
constexpr int numEntries = 27;
constexpr int firstKnobEntry = 9;
constexpr int firstSwitchEntry = 18;

/** What the organ's nine switches do, left to right (controllers 80, 81, 82, 83, 85, 86, 87,
    89 and 90): the rotary brake, the vibrato and chorus group, the percussion group and the
    key click. The CONTROLS page's switch row and the organ panel of the program page both
    name them so. */
constexpr const char* organSwitchNames[numPositions] = { "BRAKE",     "ON/OFF",    "CHOR/VIB",  "DEPTH",    "ON/OFF",
                                                         "LOUD/SOFT", "DECAY F/S", "PITCH H/L", "KEY CLICK" };

/** The controller row of control entry e on a channel. */
int rowOf (const AutomationParamTable& table, int entry, int channel) noexcept;

/** Where a controller row's value shows on the page while channel `selected` is chosen:
    the entries of the controls bound to it (only rows of the selected channel reach the
    controls) and, for a fader row of any channel, that channel's strip bar. */
struct Placement
{
    juce::Array<int> entries;
    int stripChannel = -1;
    int stripSlot = -1;
};
Placement placementOf (const AutomationParamTable& table, int row, int selected);

/** What a control's word asks for: kinds 1, 6 and 7 set the row to the value; 2 and 3 show
    or clear the hover text; the rest ask nothing. */
enum class WordEffect
{
    ignore,
    setValue,
    showName,
    clearName
};
WordEffect effectOf (uint64_t word) noexcept;
} // namespace ControlsRules
