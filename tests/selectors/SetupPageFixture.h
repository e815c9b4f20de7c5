#pragma once

// A setup store crafted for the setup page's tests: zones in every status the instrument may
// store, programs out of range, keys beyond the keyboard, a setup in the user bank, and the
// controller sequence of a zone edit as the instrument receives it.

#include "engine/MidiCntrState.h"
#include "objects/ObjectTestBanks.h"
#include "selectors/SetupPageRules.h"
#include "support/ControllerSequence.h"

namespace SetupPageFixture
{
namespace Gen = FactoryBankGenerator;

constexpr int firstSetup = 1;        // one active zone over the whole keyboard
constexpr int mixedSetup = 3;        // zones with status 1, 2, 0 and 5
constexpr int threeZoneSetup = 200;  // three active zones: 0-59, 60-127, 0-127
constexpr int userSetup = 4100;      // the only setup of the user bank
constexpr int sixteenZoneSetup = 16; // every row in use, every other zone muted

inline Gen::SetupRecipe setupOf (const std::string& name, std::vector<Gen::ZoneRecipe> zones)
{
    Gen::SetupRecipe s;
    s.name = name;
    for (auto& z : zones)
    {
        z.secondEntries = 1;
        s.zones.push_back (z);
        s.zoneSizes.push_back (1500);
    }
    return s;
}

inline Gen::ZoneRecipe zone (int status, int program, int low, int high)
{
    Gen::ZoneRecipe z;
    z.status = status;
    z.program = program;
    z.lowKey = low;
    z.highKey = high;
    return z;
}

inline std::vector<Gen::ZoneRecipe> sixteenZones()
{
    std::vector<Gen::ZoneRecipe> zones;
    for (int i = 0; i < 16; ++i)
        zones.push_back (zone (i % 2 == 0 ? 2 : 1, 100 + i, i * 8, i * 8 + 7));
    return zones;
}

/** Replaces the engine's setup store with the crafted setups. */
inline void loadCraftedSetups (MidiCntrState& engine)
{
    std::vector<Gen::Record> records;
    records.push_back ({ firstSetup, Gen::makeSetup (setupOf ("First", { zone (2, 1, 0, 127) })) });
    records.push_back (
        { mixedSetup, Gen::makeSetup (setupOf ("Mixed Zones", { zone (1, -1, 36, 60), zone (2, 9000, 61, 200),
                                                                zone (0, 7, 0, 127), zone (5, 0, 48, 48) })) });
    records.push_back ({ sixteenZoneSetup, Gen::makeSetup (setupOf ("Sixteen", sixteenZones())) });
    records.push_back ({ threeZoneSetup, Gen::makeSetup (setupOf ("Three", { zone (2, 11, 0, 59), zone (2, 12, 60, 127),
                                                                             zone (2, 13, 0, 127) })) });
    records.push_back ({ userSetup, Gen::makeSetup (setupOf ("User Split", { zone (2, 5, 0, 127) })) });
    const juce::ScopedLock sl (engine.lock);
    ObjectTestBanks::fill (engine.objectSet.setupBank.store, ObjectType::Setup, records);
}

/** One zone edit as the instrument receives it: 110 = 5, 111 = zone, 112 = 0, 113 = 0,
    114 = mode, value + 8192 on 118 and 119, MIDI channel 1. */
inline std::vector<std::vector<juce::uint8>> zoneEdit (int zone, int mode, int value)
{
    const int v = value + 8192;
    return controllerSequence (0xB0, { SetupPageRules::zoneEditKind, zone, 0, 0, mode, (v >> 7) & 0x7f, v & 0x7f });
}

inline std::vector<std::vector<juce::uint8>> join (std::vector<std::vector<juce::uint8>> a,
                                                   const std::vector<std::vector<juce::uint8>>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace SetupPageFixture
