/*
 * These tests select programs for a channel of an engine without a window and check three results:
 * the mixer rows read from the program's header, the names and values its table gives the
 * controller rows, and the reports queued for host and editor. A test usually fills a store, calls
 * selectChannelProgram or applyParameterChange, then reads rows and queues back through the
 * fixture. The queues collect across calls, so a test that counts reports clears them first.
 * Selecting the number a channel already holds does nothing, which is why some tests first set
 * selectedProgram to -1.
 */
#include "MidiLinkFixture.h"
#include "objects/ObjectTestBanks.h"
#include "support/EngineQueueHelpers.h"

namespace
{
namespace Gen = FactoryBankGenerator;
using Pairs = std::vector<std::pair<int, int>>;
using Rows = AutomationParamTable;

/** An engine whose program and FX chain stores hold the given objects only. */
class ChannelPrograms : public ::testing::Test
{
protected:
    // Drops whatever was queued while the engine was being set up, so the first reports a test
    // reads come from its own calls.
    void SetUp() override { clearQueues(); }

    // Replacing the store does not refresh a channel by itself. A channel that already holds a
    // number keeps its old copy until another number, or a reset of selectedProgram, makes the
    // next selection read the store.
    void usePrograms (std::vector<Gen::Record> programs)
    {
        ObjectTestBanks::fill (engine->objectSet.programBank.store, ObjectType::Program, std::move (programs));
    }

    void useChains (std::vector<Gen::Record> chains)
    {
        ObjectTestBanks::fill (engine->objectSet.fxChainBank.store, ObjectType::FxChain, std::move (chains));
    }

    void clearQueues() { clearEngineQueues (*engine); }

    // Copies the pending row and value pairs under the engine's lock, in queue order. The tests
    // compare whole lists, so order and duplicates count as well as values.
    Pairs hostPairs()
    {
        const juce::ScopedLock sl (engine->lock);
        Pairs p;
        for (const auto& pair : engine->pendingHostParameterPairs())
            p.push_back (pair);
        return p;
    }

    Pairs guiPairs()
    {
        const juce::ScopedLock sl (engine->lock);
        Pairs p;
        // An editor event is one word that packs row and value; unpacking it here lets both queues
        // be compared as the same kind of pair.
        for (auto w : engine->pendingParameterWords())
            p.emplace_back (UiEventWord::index (w), UiEventWord::value (w));
        return p;
    }

    // Each channel has 16 mixer rows in sequence: the program row is k 11, so on channel 2 it is 2
    // * 16 + 11 = 43.
    static int row (int channel, int k) { return Rows::mixerRow (channel, k); }
    int value (int r) const { return engine->paramValue[r]; }
    // The reference points into the engine's own copy for the channel, so call this again after a
    // selection or a chain change rather than keeping the old reference.
    const ProgramStructure& structure (int channel) { return engine->objectSet.channelPrograms[channel]->structure; }
    // The cast reads the entry as an unsigned byte; a full block of 128 controllers would
    // otherwise come out as -128 from a signed one.
    int count (int block, int channel)
    {
        return (juce::uint8) engine->copyStructureTables().counts[block][(size_t) channel];
    }
    // Each block's table holds 128 places per channel, so channel 2 begins at index 256. Places
    // from count (block, channel) on are not part of the list.
    int tableEntry (int block, int channel, int n)
    {
        return (juce::uint8) engine->copyStructureTables().tables[block][(size_t) (channel * 128 + n)];
    }

    HeadlessEngine headless { false };
    // Members are initialised in the order they are declared, so headless must stay above this
    // pointer, which is taken from it. The pointer does not own the engine.
    MidiCntrState* const engine = headless.engine.get();
};

// The chain numbers go in through the recipe, while the five header bytes are overwritten in the
// finished program. Values from 0x80 up matter to the tests because some of these bytes are read
// as signed and others are split at the top bit.
Gen::Bytes programWithHeader (juce::uint8 b80, juce::uint8 b83, juce::uint8 b108, juce::uint8 b111, juce::uint8 b112,
                              int insert, int aux1, int aux2)
{
    Gen::ProgramRecipe recipe;
    recipe.insertChain = insert;
    recipe.aux1Chain = aux1;
    recipe.aux2Chain = aux2;
    auto p = Gen::makeProgram (recipe);
    p[80] = b80;
    p[83] = b83;
    p[108] = b108;
    p[111] = b111;
    p[112] = b112;
    return p;
}

// Every chain built here has the same two effects, so chains differ in their name lists and, where
// a test changes it, in the list marker.
Gen::FxChainRecipe chainNamed (std::vector<Gen::NameEntry> names)
{
    Gen::FxChainRecipe c;
    c.effects = { { 332, 3 }, { 250, 2 } };
    c.names = std::move (names);
    return c;
}
} // namespace

TEST_F (ChannelPrograms, SelectionWritesTheMixerRowsFromTheHeader)
{
    // In program 5, 0xF6 and 0xF0 are signed and read -10 and -16. 0xE4 splits into 100 and a set
    // top bit, 0x80 into 0 and a set top bit. Program 200 has the opposite signs and clear top
    // bits, and its number splits into bank 1 and number 72, as 128 + 72 = 200.
    usePrograms ({ { 5, programWithHeader (0xF6, 0xF0, 0x01, 0xE4, 0x80, 7, 0, 9) },
                   { 200, programWithHeader (0x05, 0x10, 0x00, 0x00, 0x7F, 0, 3, 0) } });
    // These three rows have no source in the header. The value 55 must survive both selections,
    // which shows that the selection leaves them alone.
    for (int k : { 2, 12, 13 })
        engine->paramValue.set (row (3, k), 55);

    struct Case
    {
        int program;
        int rows[16]; // by k; -1: not checked
    } cases[] = {
        { 5, { 7, 1, 55, 0, 100, 1, 9, 0, 1, -16, -10, 5, 55, 55, 0, 5 } },
        { 200, { 0, 0, 55, 3, 0, 0, 0, 127, 0, 16, 5, 200, 55, 55, 1, 72 } },
    };
    for (auto& c : cases)
    {
        // The second case starts from the rows the first one left, so the expected reports are
        // worked out from the values before and after, not from fixed lists. From program 5 to 200
        // all ten header rows change.
        int before[16];
        for (int k = 0; k < 16; ++k)
            before[k] = value (row (3, k));
        clearQueues();
        engine->selectChannelProgram (c.program, 3);
        Pairs changed;
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_EQ (value (row (3, k)), c.rows[k]) << "program " << c.program << " row k " << k;
            const bool programRows =
                k == Rows::MixerProgram || k == Rows::MixerProgramBank || k == Rows::MixerProgramNumber;
            if (! programRows && value (row (3, k)) != before[k])
                changed.emplace_back (row (3, k), value (row (3, k)));
        }
        EXPECT_EQ (engine->selectedProgram[3], c.program);
        // The host hears every mixer row the program changed (the program rows are its
        // callers' to report); the editor hears nothing from the selection itself.
        Pairs mixerReports;
        // A selection can also report controller rows from the program's table; these lie above
        // the mixer rows and are left out of the comparison.
        for (auto& pair : hostPairs())
            if (pair.first < Rows::firstControllerRow)
                mixerReports.push_back (pair);
        EXPECT_FALSE (changed.empty());
        // Equality is strict: one report for each changed row, in ascending row order, and none
        // for a row that was written with the value it already had.
        EXPECT_EQ (mixerReports, changed) << "program " << c.program;
        EXPECT_TRUE (guiPairs().empty());
    }
}

TEST_F (ChannelPrograms, SameProgramAgainDoesNothingAndUnknownProgramsHoldNoBytes)
{
    usePrograms ({ { 5, programWithHeader (0x0A, 0, 0, 0, 0, 0, 0, 0) } });
    engine->selectChannelProgram (5, 0);
    // 99 differs from anything the header gives, so a second read of the program would overwrite
    // it and show.
    engine->paramValue.set (row (0, Rows::MixerLevel), 99);
    engine->selectChannelProgram (5, 0);
    EXPECT_EQ (value (row (0, Rows::MixerLevel)), 99) << "the same program is not read again";

    // Nothing below 1, nothing beyond the 16 channels.
    engine->selectChannelProgram (0, 0);
    engine->selectChannelProgram (-4, 0);
    engine->selectChannelProgram (5, 16);
    EXPECT_EQ (engine->selectedProgram[0], 5);

    // A number the store holds no program for: the number is taken, the copy is emptied and
    // the header rows read 0 instead of the previous program's values.
    engine->selectChannelProgram (6, 0);
    EXPECT_EQ (engine->selectedProgram[0], 6);
    EXPECT_TRUE (engine->objectSet.channelPrograms[0]->programBytes.isEmpty());
    EXPECT_EQ (value (row (0, Rows::MixerLevel)), 0);
    EXPECT_EQ (value (row (0, Rows::MixerProgram)), 6);
    EXPECT_EQ (value (row (0, Rows::MixerProgramNumber)), 6);
}

TEST_F (ChannelPrograms, ApplyingAProgramRowReportsBankAndNumber)
{
    usePrograms ({ { 200, programWithHeader (0, 0, 0, 0, 0, 0, 0, 0) } });
    const int programRow = row (2, Rows::MixerProgram);
    struct Case
    {
        const char* name;
        int value;
        bool notify;
        Pairs host, gui;
        int selected;
    } cases[] = {
        { "program 200 is bank 1, number 72", 200, true, { { 46, 1 }, { 47, 72 } }, { { 43, 200 } }, 200 },
        { "the current program is not copied again but still reported",
          200,
          false,
          { { 46, 1 }, { 47, 72 } },
          {},
          200 },
        { "program 0 selects and reports nothing", 0, true, {}, {}, 200 },
    };
    // The cases build on each other: the second needs program 200 already selected by the first,
    // and the third shows that value 0 leaves that selection in place.
    for (auto& c : cases)
    {
        clearQueues();
        engine->applyParameterChange (programRow, c.value, c.notify);
        Pairs programReports;
        // Other host reports, such as those for header rows that changed, are dropped here; bank
        // and number are what this test is about.
        for (auto& pair : hostPairs())
            if (pair.first == row (2, Rows::MixerProgramBank) || pair.first == row (2, Rows::MixerProgramNumber))
                programReports.push_back (pair);
        EXPECT_EQ (programReports, c.host) << c.name;
        EXPECT_EQ (guiPairs(), c.gui) << c.name;
        EXPECT_EQ (engine->selectedProgram[2], c.selected) << c.name;
    }
    EXPECT_EQ (value (row (2, Rows::MixerProgramBank)), 1);
    EXPECT_EQ (value (row (2, Rows::MixerProgramNumber)), 72);
}

TEST_F (ChannelPrograms, ApplyingOtherRowsStoresReportsAndPosts)
{
    clearQueues();
    engine->applyParameterChange (row (4, Rows::MixerLevel), -12, true);
    EXPECT_EQ (value (row (4, Rows::MixerLevel)), -12);
    EXPECT_EQ (hostPairs(), (Pairs { { row (4, Rows::MixerLevel), -12 } }));
    EXPECT_EQ (guiPairs(), (Pairs { { row (4, Rows::MixerLevel), -12 } }));

    clearQueues();
    // Without notify the value is still stored, but the editor gets no event.
    engine->applyParameterChange (AutomationParamTable::RowPlayingMode, 2, false);
    EXPECT_EQ (value (AutomationParamTable::RowPlayingMode), 2);
    EXPECT_TRUE (guiPairs().empty());

    clearQueues();
    // Valid rows run from 0 to 2313, so 2314 is the first one past the end.
    for (int outside : { -1, 2314, 100000 })
        engine->applyParameterChange (outside, 3, true);
    // The size is checked as well as the queue, since a write past the end could grow the array
    // without any report.
    EXPECT_TRUE (hostPairs().empty());
    EXPECT_EQ (engine->paramValue.size(), 2314);
}

TEST_F (ChannelPrograms, EveryFactoryProgramSetsALevelAndPanTheirRowsCanShow)
{
    // The mixer shows these rows straight from the program's header: a value outside the
    // row's range would read as a level far above full scale or a pan hard to one side.
    const auto& table = engine->objectSet.programBank.store;
    const int level = row (0, Rows::MixerLevel), pan = row (0, Rows::MixerPan);
    int programs = 0;
    for (int n = 1; n <= 2047; ++n)
    {
        // Numbers whose object is this short are treated as holding no program; selecting them
        // would give the zeros of an emptied copy and prove nothing.
        if (table.objectLength (n) <= 20)
            continue;
        ++programs;
        engine->selectChannelProgram (n, 0);
        for (int r : { level, pan })
        {
            EXPECT_GE (value (r), Rows::entryOf (engine->paramMin, r)) << "program " << n << " row " << r;
            EXPECT_LE (value (r), Rows::entryOf (engine->paramMax, r)) << "program " << n << " row " << r;
        }
        EXPECT_EQ (value (pan), 0) << "program " << n << ": factory programs are centred";
    }
    // Guards against an empty pass: with no factory library loaded, the loop would skip every
    // number and no check above would run.
    EXPECT_GT (programs, 1000);
}

TEST_F (ChannelPrograms, NoFactoryProgramPutsAParameterOnAPedalDataEntryOrASelector)
{
    // What a program's table gives its controllers is what the instrument holds after a
    // program change, and what the editor shows: a factory program never has a parameter
    // on the sustain pedal or the (N)RPN machinery, and one that shares a wheel, volume,
    // pan or expression starts where a player expects it.
    const auto& table = engine->objectSet.programBank.store;
    const int never[] = { 6, 38, 64, 65, 66, 67, 68, 69, 96, 97, 98, 99, 100, 101, 110, 111, 112, 113, 114, 118, 119 };
    const struct
    {
        int controller, value;
    } atRest[] = { { 1, 0 }, { 2, 0 }, { 4, 0 }, { 5, 0 }, { 7, 100 }, { 8, 64 }, { 10, 64 }, { 11, 127 }, { 84, 0 } };
    int programs = 0, restingSeen = 0;
    for (int n = 1; n <= 2047; ++n)
    {
        if (table.objectLength (n) <= 20)
            continue;
        ++programs;
        engine->selectChannelProgram (n, 0);
        // programGivenValue returns whether the program gives the row a value and hands that value
        // back through this variable. Inside the loop it hides the fixture's value().
        int value = 0;
        for (int controller : never)
            EXPECT_FALSE (engine->programGivenValue (Rows::controllerRow (0, controller), value))
                << "program " << n << " controller " << controller << " = " << value;
        // A controller the program does not use is passed over, so restingSeen counts the checks
        // that really took place.
        for (auto rest : atRest)
            if (engine->programGivenValue (Rows::controllerRow (0, rest.controller), value))
            {
                ++restingSeen;
                EXPECT_EQ (value, rest.value) << "program " << n << " controller " << rest.controller;
            }
    }
    EXPECT_GT (programs, 1000);
    EXPECT_GT (restingSeen, 100) << "the library does share the standard controllers";
}

TEST_F (ChannelPrograms, FactoryProgramOneNamesItsControllerRows)
{
    usePrograms ({ { 1, Gen::makeProgram (Gen::factoryProgramOne()) } });
    // The engine already has program 1 selected on this channel; without the reset the selection
    // below would return early and the new store would not be read.
    engine->selectedProgram.set (0, -1);
    engine->selectChannelProgram (1, 0);

    const auto& s = structure (0);
    EXPECT_EQ (s.programCount, 19);
    EXPECT_EQ (s.programIds[0], 28);
    EXPECT_EQ (s.programNames[0], "Reverb Amount");
    EXPECT_EQ (s.vptCount, 41);
    EXPECT_EQ (tableEntry (0, 0, 0), 28);
    EXPECT_EQ (engine->paramCode[256 + 28], "Reverb Amount");
    EXPECT_EQ (value (256 + 28), 10);
}

TEST_F (ChannelPrograms, ControllerAssignmentsFollowTheVptOrder)
{
    Gen::ProgramRecipe recipe;
    recipe.names = { { 10, 0, "Cutoff" }, { 11, 0, "Resonance" }, { 12, 0, "Drive" },
                     { 13, 0, "Width" },  { 14, 0, "Depth" },     { 15, 0, "Bank LSB" } };
    // Each entry holds a block, a parameter id, a value and a controller. The block numbers differ
    // from the table indices checked below: 1, 4, 2 and 3 here become tables 0, 1, 2 and 3.
    recipe.vpt = {
        { 1, 10, 64, 74 },                      // Synth: Cutoff on 74
        { 4, 11, 20, 71 },                      // Prg Insert: Resonance on 71
        { 2, 12, 30, 74 },                      // Aux 1 claims 74 again: the first entry keeps it
        { 3, 13, 0xFF, 75 },                    // Aux 2: no value
        { 1, 14, 5, 0xFF },                     // no controller
        { 0, 14, 5, 76 },                       // Global: not a controller parameter
        { 7, 14, 5, 77 },                       // Layer Insert 3: neither
        { 1, 15, 9, 32 },                       // bank select is never a parameter
        { 1, 15, 9, 0 },     { 2, 12, 40, 78 }, // Aux 1: Drive on 78
    };
    usePrograms ({ { 9, Gen::makeProgram (recipe) } });
    // Channel 2 starts with factory program 1, whose table gave some of these rows values.
    for (int controller : { 76, 77 })
        engine->paramValue.set (AutomationParamTable::controllerRow (2, controller), 0);
    // 33 stands for a value from before the selection; the entry for controller 75 has no value of
    // its own and must not overwrite it.
    engine->paramValue.set (AutomationParamTable::controllerRow (2, 75), 33);
    engine->selectChannelProgram (9, 2);

    EXPECT_EQ (count (0, 2), 1); // Synth
    EXPECT_EQ (tableEntry (0, 2, 0), 74);
    EXPECT_EQ (count (1, 2), 1); // Prg Insert
    EXPECT_EQ (tableEntry (1, 2, 0), 71);
    // Aux 1 has two entries, but its claim on 74 comes after Synth's and is dropped, so 78 is the
    // one that remains and takes the first place.
    EXPECT_EQ (count (2, 2), 1); // Aux 1
    EXPECT_EQ (tableEntry (2, 2, 0), 78);
    EXPECT_EQ (count (3, 2), 1); // Aux 2
    EXPECT_EQ (tableEntry (3, 2, 0), 75);

    struct Case
    {
        int controller;
        const char* name;
        int value;
    } cases[] = {
        { 74, "Cutoff", 64 },
        { 71, "Resonance", 20 },
        { 78, "Drive", 40 },
        // 0xFF is no value: the row's value stays.
        { 75, "Width", 33 },
        { 76, "", 0 },
        { 77, "", 0 },
        { 0, "", 0 },
        { 32, "", 0 },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (engine->paramCode[Rows::controllerRow (2, c.controller)], c.name) << c.controller;
        EXPECT_EQ (value (Rows::controllerRow (2, c.controller)), c.value) << c.controller;
    }
}

TEST_F (ChannelPrograms, ANewProgramRenamesTheControllerRows)
{
    // The two programs share controller 29 alone. That covers a row that loses its name (28), one
    // that is renamed (29) and ones that are newly named (33 to 35).
    Gen::ProgramRecipe first;
    first.names = { { 28, 0, "Reverb Amount" } };
    first.vpt = { { 1, 28, 10, 28 }, { 1, 28, 10, 29 }, { 1, 28, 10, 30 }, { 1, 28, 10, 31 } };
    Gen::ProgramRecipe second;
    second.names = { { 40, 0, "Brightness" } };
    second.vpt = { { 1, 40, 90, 29 }, { 1, 40, 90, 33 }, { 1, 40, 90, 34 }, { 1, 40, 90, 35 } };
    usePrograms ({ { 1, Gen::makeProgram (first) }, { 2, Gen::makeProgram (second) } });
    engine->selectedProgram.set (0, -1);
    engine->selectChannelProgram (1, 0);
    ASSERT_EQ (engine->paramCode[256 + 28], "Reverb Amount");

    engine->selectChannelProgram (2, 0);
    // Controller 28 no longer carries the first program's name (the host shows "MIDI 28"
    // again); its value stays as the last one known.
    EXPECT_TRUE (engine->paramCode[256 + 28].isEmpty());
    EXPECT_EQ (value (256 + 28), 10);
    EXPECT_EQ (engine->paramCode[256 + 29], "Brightness");
    EXPECT_EQ (value (256 + 29), 90);
    // Both programs assign four controllers, so 4 means the list was replaced; adding to the old
    // one would give 8.
    EXPECT_EQ (count (0, 0), 4);
}

TEST_F (ChannelPrograms, FxChainListsNameTheirEntries)
{
    useChains ({ { 3, Gen::makeFxChain (chainNamed ({ { 50, 0, "Chorus Rate" }, { 51, 0, "Chorus Depth" } })) },
                 { 4, Gen::makeFxChain (chainNamed ({ { 60, 0, "Delay Time" } })) },
                 { 5, []
                   {
                       auto c = chainNamed ({ { 70, 0, "Unmarked" } });
                       c.marker = false;
                       return Gen::makeFxChain (c);
                   }() } });
    Gen::ProgramRecipe recipe;
    recipe.insertChain = 3;
    recipe.aux1Chain = 4;
    recipe.names = { { 10, 0, "Filter Cutoff" } };
    // The ids are resolved across the chain lists and the program's own list: 51 in chain 3, 60 in
    // chain 4 and 10 in the program. Id 99 is in none of them, so controller 23 stays unnamed.
    recipe.vpt = { { 4, 51, 64, 20 }, { 2, 60, 1, 21 }, { 1, 10, 2, 22 }, { 1, 99, 3, 23 } };
    usePrograms ({ { 8, Gen::makeProgram (recipe) } });
    engine->selectChannelProgram (8, 1);

    const auto& s = structure (1);
    EXPECT_EQ (s.insertCount, 2);
    EXPECT_EQ (s.insertNames[1], "Chorus Depth");
    EXPECT_EQ (s.aux1Count, 1);
    EXPECT_EQ (s.aux1Names[0], "Delay Time");
    const int base = 256 + 128;
    EXPECT_EQ (engine->paramCode[base + 20], "Chorus Depth");
    EXPECT_EQ (engine->paramCode[base + 21], "Delay Time");
    EXPECT_EQ (engine->paramCode[base + 22], "Filter Cutoff");
    EXPECT_EQ (engine->paramCode[base + 23], "");

    // Changing the insert chain row rebuilds the structure with the new chain before the
    // row takes its value: chain 5 has no list marker, chain 0 no chain at all; both keep the
    // insert list that was there.
    for (int chain : { 5, 0 })
    {
        // The chains are applied one after the other, so the list of chain 3 has to outlast both 5
        // and 0.
        engine->applyParameterChange (row (1, Rows::MixerInsertChain), chain, false);
        EXPECT_EQ (value (row (1, Rows::MixerInsertChain)), chain);
        EXPECT_EQ (structure (1).insertCount, 2);
        EXPECT_EQ (engine->paramCode[base + 20], "Chorus Depth");
    }
    // A chain with a list replaces it.
    engine->applyParameterChange (row (1, Rows::MixerInsertChain), 4, false);
    EXPECT_EQ (structure (1).insertCount, 1);
    EXPECT_EQ (structure (1).insertNames[0], "Delay Time");
    // The new list is one entry shorter than the old, so the leftover second name must be cleared
    // and not just hidden by the count.
    EXPECT_TRUE (structure (1).insertNames[1].isEmpty());
    EXPECT_EQ (engine->paramCode[base + 20], "") << "id 51 is in no list now";
}
