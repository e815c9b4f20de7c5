// (N)RPN rows through the built bundles: what a host's automation of the number and data-entry
// rows becomes on the cable, with the wrapper of each format in the loop.

#include "host/HostedInstrument.h"

#include <algorithm>

namespace
{
using Bytes = std::vector<juce::uint8>;

juce::String receivedText (HostedInstrument& rig)
{
    juce::StringArray lines;
    for (auto& message : rig.instrument().receivedBytes())
        lines.add (InstrumentModel::hex (message));
    return lines.joinIntoString ("; ");
}

/** A host automates channel 3's NRPN 5/7 to 40 and then its RPN 1/2 to 12, each row in a block
    of its own: each data entry reaches the instrument right behind the two numbers of its own
    pair, so the data never lands on another parameter. Then what the wrappers lose: a data row
    set to the value it holds (never handed over), and a block's rows handed over in row order. */
void nrpnRowsLeaveAsGroups (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    HostScenario::check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    HostScenario::check (editor != nullptr, "the editor opens");
    rig.processBlock (*plugin);
    rig.advance (50.0);

    const int channel = 2;
    const auto setRow = [&] (int controller, int value)
    {
        auto* parameter = HostedInstrument::row (*plugin, 256 + channel * 128 + controller);
        HostScenario::check (parameter != nullptr, "the row of controller " + juce::String (controller) + " is listed");
        if (parameter == nullptr)
            return;
        parameter->setValueNotifyingHost ((float) value / 127.0f);
        // The host hands the value over with its next block.
        rig.processBlock (*plugin);
        rig.advance (20.0);
    };
    const auto cc = [channel] (int controller, int value) {
        return Bytes { (juce::uint8) (0xB0 | channel), (juce::uint8) controller, (juce::uint8) value };
    };

    setRow (99, 5);
    setRow (98, 7);
    setRow (6, 40);
    HostScenario::check (rig.advanceUntil (
                             [&] {
                                 return rig.heardInARow ({ cc (99, 5), cc (98, 7), cc (6, 40) });
                             }),
                         "NRPN 5/7 = 40 arrives as one group; received: " + receivedText (rig));
    setRow (101, 1);
    setRow (100, 2);
    setRow (6, 12);
    HostScenario::check (rig.advanceUntil (
                             [&] {
                                 return rig.heardInARow ({ cc (101, 1), cc (100, 2), cc (6, 12) });
                             }),
                         "RPN 1/2 = 12 arrives as one group; received: " + receivedText (rig));

    // A second NRPN given the data value the row already holds: the wrapper passes the number
    // row alone (the data row did not change), and the block still sends the whole group.
    setRow (99, 5);
    setRow (98, 7);
    setRow (6, 12);
    setRow (98, 8);
    setRow (6, 12);
    HostScenario::check (rig.advanceUntil (
                             [&] {
                                 return rig.heardInARow ({ cc (99, 5), cc (98, 8), cc (6, 12) });
                             }),
                         "NRPN 5/8 = 12 arrives as one group, its data at the value the row held; received: " +
                             receivedText (rig));

    // Three rows set by the host in the order 99, 98, 6 before one block: a wrapper may hand
    // them over in row order (6 first), and the data still leaves with the numbers set with it.
    for (auto [controller, value] : { std::pair { 99, 6 }, std::pair { 98, 9 }, std::pair { 6, 30 } })
        if (auto* parameter = HostedInstrument::row (*plugin, 256 + channel * 128 + controller))
            parameter->setValueNotifyingHost ((float) value / 127.0f);
    rig.processBlock (*plugin);
    HostScenario::check (rig.advanceUntil (
                             [&] {
                                 return rig.heardInARow ({ cc (99, 6), cc (98, 9), cc (6, 30) });
                             }),
                         "NRPN 6/9 = 30 set in one block arrives as one group; received: " + receivedText (rig));
    const auto all = rig.instrument().receivedBytes();
    HostScenario::check (std::find (all.begin(), all.end(), cc (6, 30)) != all.end() &&
                             std::count (all.begin(), all.end(), cc (6, 30)) == 1,
                         "the data 30 is heard once, with its own pair only; received: " + receivedText (rig));

    HostScenario::check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");
    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
    plugin.reset();
}

const HostScenario::Registration groups ("nrpn_rows_leave_as_groups", nrpnRowsLeaveAsGroups);
} // namespace
