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

/** Whether the instrument heard these messages one right after another. */
bool heardInARow (HostedInstrument& rig, const std::vector<Bytes>& run)
{
    const auto all = rig.instrument().receivedBytes();
    return std::search (all.begin(), all.end(), run.begin(), run.end()) != all.end();
}

/** A host automates channel 3's NRPN 5/7 to 40 and then its RPN 1/2 to 12, each row in a block
    of its own: each data entry reaches the instrument right behind the two numbers of its own
    pair, so the data never lands on another parameter. */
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
                                 return heardInARow (rig, { cc (99, 5), cc (98, 7), cc (6, 40) });
                             }),
                         "NRPN 5/7 = 40 arrives as one group; received: " + receivedText (rig));
    setRow (101, 1);
    setRow (100, 2);
    setRow (6, 12);
    HostScenario::check (rig.advanceUntil (
                             [&] {
                                 return heardInARow (rig, { cc (101, 1), cc (100, 2), cc (6, 12) });
                             }),
                         "RPN 1/2 = 12 arrives as one group; received: " + receivedText (rig));

    HostScenario::check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");
    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
    plugin.reset();
}

const HostScenario::Registration groups ("nrpn_rows_leave_as_groups", nrpnRowsLeaveAsGroups);
} // namespace
