// What the instrument's panel changes reaches the host's rows while the host automates others:
// each of many controllers is turned once on the panel (so no later value repairs a lost one)
// while the host sets rows of its own with every block. The host's rows end on what the panel
// set last, the host's own on what it set last, and none of the panel's values goes back.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;
using HostScenario::rowOf;
using HostScenario::rowValue;

/** The controllers the panel turns once on each of channels 1-15, and the host sets on channel 16
    with every block. */
constexpr int turned[] = { 1, 2, 5, 7, 10, 11, 12, 13, 16, 17, 18, 19, 71, 72, 73, 74 };

/** One track, its window closed or open. The player turns each of the controllers above once on
    channels 1-15 of the instrument's panel, a channel at a time, while the host plays: its audio
    thread sets the same controllers of channel 16 with every block, a block every millisecond or
    so. Each row of the panel's controllers shows the panel's value, channel 16's rows the host's
    last, the instrument holds the host's values, and none of the panel's goes back. */
void panelValuesReachTheHostBesideItsAutomation (HostedInstrument& rig)
{
    const struct
    {
        const char* name;
        bool windowOpen;
    } cases[] = { { "window closed", false }, { "window open", true } };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (HostScenario::skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        std::map<int, int> panel; // row -> the panel's value
        // The host plays: its audio thread sets its rows and runs a block, again and again, while
        // the panel's values come in and the plug-in takes them on its own threads.
        HostScenario::HostAutomation host (rig, *plugin, { std::begin (turned), std::end (turned) }, true);
        for (int channel = 0; channel < 15; ++channel)
        {
            for (const int cc : turned)
            {
                const int row = rowOf (channel, cc);
                const int value = (rowValue (*plugin, row) + 1 + (channel * 7 + cc) % 100) % 128;
                panel[row] = value;
                rig.instrument().inject (
                    Bytes { (juce::uint8) (0xB0 | channel), (juce::uint8) cc, (juce::uint8) value });
            }
            rig.advance (1.0);
            HostedInstrument::runMessages (20);
            rig.advance (4.0);
        }
        host.stop();
        HostScenario::blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());

        juce::StringArray wrong;
        int lost = 0;
        for (const auto& [row, value] : panel)
            if (const int shown = rowValue (*plugin, row); shown != value && ++lost <= 6)
                wrong.add ("channel " + juce::String ((row - 256) / 128 + 1) + " cc " +
                           juce::String ((row - 256) % 128) + " row shows " + juce::String (shown) + ", the panel's " +
                           juce::String (value));
        if (lost > 6)
            wrong.add (juce::String (lost - 6) + " more of the panel's " + juce::String ((int) panel.size()) +
                       " values not shown");
        for (const int cc : turned)
        {
            const int want = host.hostsLast (cc);
            if (const int shown = rowValue (*plugin, rowOf (15, cc)); shown != want)
                wrong.add ("channel 16 cc " + juce::String (cc) + " row shows " + juce::String (shown) +
                           ", the host's last " + juce::String (want));
            const auto key = cc == 10 ? std::string ("pan") : "cc " + std::to_string (cc);
            const auto wanted = cc == 10 ? "cc10 " + juce::String (want) : juce::String (want);
            if (const auto held = HostScenario::heldValueOf (rig.model(), 15, key); held != wanted)
                wrong.add ("channel 16 cc " + juce::String (cc) + " holds " + held + ", the host's last " + wanted);
        }
        const auto all = rig.instrument().receivedBytes();
        int back = 0;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].size() == 3 && (all[i][0] & 0xF0) == 0xB0 && (all[i][0] & 15) != 15)
                ++back;
        if (back > 0)
            wrong.add (juce::String (back) + " controllers of channels 1-15 went back to the instrument");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

const HostScenario::Registration panelBesideAutomation ("panel_values_reach_the_host_beside_its_automation",
                                                        panelValuesReachTheHostBesideItsAutomation);
} // namespace
