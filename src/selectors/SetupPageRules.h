#pragma once

#include "bridge/EditorBridge.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

class ObjectStore;

/** What the setup page computes without drawing anything: choosing a setup (telling the host
    or the editor and loading it into the edited multi), the rows its zone view shows, and the
    rule that keeps a zone's key bounds in order. The page applies these to its widgets.
    Message thread. */
namespace SetupPageRules
{
/** The page code of the setup page: the setup list's tag and the subKind of its words. */
constexpr int pageCode = 114;
constexpr int maxRows = 16;

/** Host rows of the chosen setup: bank (n / 128) and number (n % 128); the editor's row. */
constexpr int rowSetupBank = 2312;
constexpr int rowSetupNumber = 2313;
constexpr int rowShownSetup = 2304;

/** Zone edit addresses: kind 5, part = the zone, mode 14 program, 15 low key, 16 high key. */
constexpr int zoneEditKind = 5;
constexpr int modeProgram = 14;
constexpr int modeLowKey = 15;
constexpr int modeHighKey = 16;

constexpr int maxProgram = 8191;
constexpr int statusMute = 1;
constexpr int statusActive = 2;

/** One row of the zone view as its controls hold it. */
struct ZoneRow
{
    bool inUse = false;
    int status = statusMute; // 1 "Mute" or 2 "Active": 0 and below count as 1, above 2 as 2
    int program = 0;         // 0 .. 8191
    int lowKey = 0;          // the key controls' values, 0 .. 127
    int highKey = 0;
    int stripLow = 0; // the key bytes as read, for the key-range bar
    int stripHigh = 0;

    /** A row in use whose zone is not active is covered by its dimming overlay. */
    bool dimmed() const noexcept { return inUse && status != statusActive; }
};

/** What the page shows of one setup: its display line and its zone rows. */
struct SetupView
{
    int setup = 0;
    int mainCategory = 0;
    int subCategory = 0;
    juce::String name;
    juce::String categoryName;
    int zoneCount = 0; // 0 .. 16
    std::array<ZoneRow, maxRows> rows;
};

/** The user chose setup n in the list (committed: clicked, stepped, typed) or moved the
    selection onto it (applied). Committed stores rows 2312 and 2313 and queues them for the
    host; the report of 2313 sends the setup once. Applied posts row 2304 to the editor only.
    A number above 0 is loaded into the edited multi (the bridge takes the engine lock for
    it). While the page is open the setup becomes the current one and its view is returned;
    with the page closed nothing more changes. */
std::optional<SetupView> selectSetup (EditorBridge& bridge, int setup, bool committed, bool pageOpen);

/** Setup n's display line from the setup store and the zone rows from a snapshot of the
    edited multi. A zone the multi lacks reads as zeros; a zone count above 16 fills 16 rows. */
SetupView setupView (const ObjectStore& setups, int setup, const EditorBridge::MultiSnapshot& multi);

/** setupView of setup n with the multi as it is now (the MIDI input thread writes it: the
    bridge copies it under the engine lock). */
SetupView readSetupView (EditorBridge& bridge, int setup);

/** Row i's label: "1." .. "16.". */
juce::String rowLabel (int row);

/** Where row i's dimming overlay goes: over the row when the row is dimmed, else parked. */
juce::Rectangle<int> overlayBounds (int row, const ZoneRow& zone);
const juce::Rectangle<int> parkedOverlay { -10, -10, 5, 5 };

/** A zone's key range as its two key controls hold it. */
struct KeyRange
{
    int low = 0;
    int high = 0;
    bool operator== (const KeyRange& o) const noexcept { return low == o.low && high == o.high; }
};

/** The user set one bound of zone's range to value (the control has sent that edit itself).
    A low bound at or above the high one pushes the high bound up to it, a high bound at or
    below the low one pushes the low bound down; the pushed bound is sent too, so that the
    instrument keeps the range the screen shows. Returns the new range. */
KeyRange lowKeyEdited (EditorBridge& bridge, int zone, KeyRange before, int low);
KeyRange highKeyEdited (EditorBridge& bridge, int zone, KeyRange before, int high);

/** Sends one zone edit to the instrument: controllers 110 = 5, 111 = zone, 112 = 0,
    113 = 0, 114 = mode, value + 8192 on 118 and 119, on MIDI channel 1. */
void sendZoneEdit (EditorBridge& bridge, int zone, int mode, int value);
} // namespace SetupPageRules
