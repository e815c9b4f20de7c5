// A host scrolling through presets while a loop plays (each preset a state restore, 30-40 ms or
// 1-20 ms apart, a note every 100 ms), on a paced output and the instrument's held clock, so the
// figures are the plug-in's and not the machine's. The loop keeps its time: every note arrives,
// none more than half a second after its block (sessions faster than the cable carries them give
// way to the next while the cable is behind, rather than piling up ahead of the notes); the
// output's queue stays small; and the instrument ends holding every value a lone restore of the
// last preset would have sent it.

#include "support/InstrumentModel.h"
#include "support/ScrolledPresets.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    const char* name;
    int kind;
    bool everyMillisecond;
};

InstrumentModel modelOf (const std::vector<SimulatedT4816::Received>& received)
{
    InstrumentModel model;
    for (const auto& m : received)
        model.feed (m.bytes.data(), m.bytes.size(), m.dueMs);
    return model;
}
} // namespace

TEST (PresetsScrolledWhileNotesPlay, TheLoopKeepsTimeAndTheInstrumentEndsOnTheLastPreset)
{
    const Case cases[] = {
        { "programs, 30-40 ms apart", ScrolledPresets::programs, false },
        { "(N)RPN rows, 30-40 ms apart", ScrolledPresets::nrpnRows, false },
        { "(N)RPN rows, 1-20 ms apart", ScrolledPresets::nrpnRows, true },
        { "every row, 30-40 ms apart", ScrolledPresets::everyRow, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::MemoryBlock> presets;
        InstrumentModel scrolled;
        ScrolledPresets::Figures figures;
        double mostOwed = 0.0;
        {
            HeadlessProcessor plugin;
            const auto run = ScrolledPresets::scroll (plugin, c.kind, c.everyMillisecond, true);
            presets = run.presets;
            mostOwed = run.mostOwedBytes;
            figures = ScrolledPresets::figuresOf (run, plugin.instrument.received());
            scrolled = modelOf (plugin.instrument.received());
        }
        EXPECT_EQ (figures.notesLost, 0);
        // A note meets a preset's programs (part of a preset, or the one before it), never the
        // programs a change of playing mode leaves before a preset's own have come.
        for (const auto& note : scrolled.notes())
            if (const auto program = note.met.find ("program"); program != note.met.end())
                EXPECT_EQ (program->second.rfind ("by playing mode", 0), std::string::npos)
                    << "the note of key " << note.key << " met " << program->second;
        EXPECT_LT (figures.mostLateMs, 500.0) << "the loop fell behind the presets";
        // A few sessions' worth at most: the bound never comes into play.
        EXPECT_LT (mostOwed, 16384.0);

        // What the last preset sets over the first, as a lone restore sends it.
        InstrumentModel lone;
        {
            HeadlessProcessor plugin;
            ScrolledPresets::prepare (plugin);
            ScrolledPresets::restoreAndSettle (plugin, presets[0]);
            plugin.instrument.clearReceived();
            ScrolledPresets::restoreAndSettle (plugin, presets[5]);
            lone = modelOf (plugin.instrument.received());
        }
        int compared = 0;
        for (int ch = 0; ch < 16; ++ch)
            for (const auto& [key, value] : lone.channel (ch))
            {
                // A data entry the lone restore sends with no pair selected in front of it (the
                // rows hold RPN 0/0, which a new instance's rows hold too, so nothing selects
                // it) sets no parameter the instrument keeps apart; the scrolled presets sent
                // the same data with the pair selected.
                if (key.rfind ("unselected", 0) == 0)
                    continue;
                // Volume and pan by controller at 0 after a program: the restore that changed
                // the row to 0 sends it, one that finds it at 0 leaves the program's own (a row
                // at its starting 0 is not told from one set to 0: the README's "Levels and
                // pans at 0").
                if ((key == "cc 7" || key == "cc 10") && value == "0")
                    continue;
                ++compared;
                const auto found = scrolled.channel (ch).find (key);
                EXPECT_TRUE (found != scrolled.channel (ch).end() && found->second == value)
                    << "channel " << ch + 1 << " " << key << ": " << value << " after a lone restore, "
                    << (found == scrolled.channel (ch).end() ? std::string ("never set") : found->second)
                    << " after the scrolling";
            }
        for (const auto& [key, value] : lone.global())
            if (key != "transport")
            {
                const auto found = scrolled.global().find (key);
                EXPECT_TRUE (found != scrolled.global().end() && found->second == value) << key;
            }
        EXPECT_GT (compared, 0) << "the last preset set nothing over the first";
    }
}
