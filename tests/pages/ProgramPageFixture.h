#pragma once

// Small program stores for the channel program page's tests: a few programs at the numbers
// the page treats differently (factory, user, organ, a record too short to read), each with
// the controllers its parameter table assigns.

#include "objects/ObjectTestBanks.h"

#include "engine/MidiCntrState.h"

#include <string>
#include <vector>

namespace ProgramPageFixture
{
namespace Gen = FactoryBankGenerator;

/** A program whose parameter table assigns the given controllers, each on its own row of
    sub system 1, named "P<controller>". */
inline Gen::ProgramRecipe program (const std::string& name, int category, int subCategory,
                                   const std::vector<int>& controllers, bool organ = false)
{
    Gen::ProgramRecipe s;
    s.name = name;
    s.category = category;
    s.subCategory = subCategory;
    s.organ = organ;
    int id = 28;
    for (int controller : controllers)
    {
        s.names.push_back ({ id, 0, "P" + std::to_string (controller) });
        s.vpt.push_back ({ 1, id, controller % 100, controller });
        ++id;
    }
    return s;
}

/** Controllers 1.. that are neither bank select (0, 32) nor drawbar or switch controllers. */
inline std::vector<int> plainControllers (int count, int first = 1)
{
    static const int organOwn[] = { 12, 13, 22, 23, 24, 25, 26, 27, 28, 80, 81, 82, 83, 85, 86, 87, 89, 90 };
    std::vector<int> out;
    for (int c = first; c < 128 && (int) out.size() < count; ++c)
        if (c != 32 && std::find (std::begin (organOwn), std::end (organOwn), c) == std::end (organOwn))
            out.push_back (c);
    return out;
}

struct Numbers
{
    static constexpr int synth = 1; // PIANO / sub 2, assigns 74, 64, 12, 3, 6
    static constexpr int fm = 5;    // FM (category 14)
    static constexpr int shortRecord = 7;
    static constexpr int organ = 9;     // ORGAN, 'x' at byte 157
    static constexpr int pianoTwo = 11; // a second PIANO program
    static constexpr int user = 4096;   // SYNTH, first user number
    static constexpr int userFm = 4100; // FM in the user bank
};

/** The records of the crafted store. */
inline std::vector<Gen::Record> craftedRecords()
{
    std::vector<Gen::Record> r;
    r.push_back ({ Numbers::synth, Gen::makeProgram (program ("Grand Piano", 1, 2, { 74, 64, 12, 3, 6 })) });
    r.push_back ({ Numbers::fm, Gen::makeProgram (program ("FM Bells", 14, 1, { 71, 72 })) });
    r.push_back ({ Numbers::shortRecord, ObjectTestBanks::plainObject (40, "Stub") });
    r.push_back ({ Numbers::organ, Gen::makeProgram (program ("Tonewheel", 4, 1, { 12, 13, 80, 1, 2, 7 }, true)) });
    r.push_back ({ Numbers::pianoTwo, Gen::makeProgram (program ("Upright", 1, 1, { 10 })) });
    r.push_back ({ Numbers::user, Gen::makeProgram (program ("User Lead", 7, 2, { 74 })) });
    r.push_back ({ Numbers::userFm, Gen::makeProgram (program ("User FM", 14, 0, { 5 })) });
    return r;
}

/** A number the crafted stores never hold. */
constexpr int unusedNumber = 3000;

/** Replaces the engine's program store by these records. Every channel then plays a number
    the store does not hold, so that selecting any program reads its structure afresh. */
inline void loadPrograms (MidiCntrState& engine, std::vector<Gen::Record> records)
{
    ObjectTestBanks::fill (engine.objectSet.programBank.store, ObjectType::Program, std::move (records));
    for (int channel = 0; channel < 16; ++channel)
        engine.selectChannelProgram (unusedNumber, channel);
}

inline void loadCraftedStore (MidiCntrState& engine)
{
    loadPrograms (engine, craftedRecords());
}
} // namespace ProgramPageFixture
