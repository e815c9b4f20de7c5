// Scenarios run through the built bundles with the simulated instrument behind the plug-in's
// ports: `veltmore_host_check --scenario <name> <VST3|LV2> <bundle>` (one ctest per scenario
// and format, tests/host/CMakeLists.txt).

#include "host/HostedInstrument.h"

#include <algorithm>

namespace
{
using Bytes = std::vector<juce::uint8>;

const Bytes& identityRequest = HostedInstrument::identityRequest();

/** Every message the instrument received, as hex, for a failure's report. */
juce::String receivedText (HostedInstrument& rig)
{
    juce::StringArray lines;
    for (auto& message : rig.instrument().receivedBytes())
        lines.add (InstrumentModel::hex (message));
    return lines.joinIntoString ("; ");
}

bool received (HostedInstrument& rig, const Bytes& message)
{
    const auto all = rig.instrument().receivedBytes();
    return std::find (all.begin(), all.end(), message) != all.end();
}

/** A user puts the plug-in on a track and opens its window: the plug-in asks the instrument
    who it is and hears its reply; a controller row the host then automates reaches the
    instrument as that controller on that channel. All on the held clock: the same on an idle
    and on a loaded machine. */
void hostRowReachesTheInstrument (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    HostScenario::check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    HostScenario::check (editor != nullptr, "the editor opens");
    rig.processBlock (*plugin);
    HostScenario::check (rig.advanceUntil ([&] { return received (rig, identityRequest); }),
                         "the instrument receives the identity request; received: " + receivedText (rig));
    // The reply goes back through the plug-in's input when the outputs are next served.
    rig.advance (50.0);
    HostScenario::check (rig.instrument().pendingReplies() == 0, "the identity reply was delivered");

    // Channel 3's controller 74, as a DAW's automation sets it: 100 of 127.
    const int channel = 2, controller = 74, value = 100;
    auto* parameter = HostedInstrument::row (*plugin, 256 + channel * 128 + controller);
    HostScenario::check (parameter != nullptr, "the controller row is listed to the host");
    if (parameter != nullptr)
    {
        const Bytes expected { (juce::uint8) (0xB0 | channel), (juce::uint8) controller, (juce::uint8) value };
        parameter->setValueNotifyingHost ((float) value / 127.0f);
        HostScenario::check (rig.advanceUntil (
                                 [&]
                                 {
                                     // An LV2 host hands parameter values over while it processes.
                                     rig.processBlock (*plugin);
                                     return received (rig, expected);
                                 }),
                             "the host's controller row reaches the instrument as B2 4A 64; received: " +
                                 receivedText (rig));
        const auto held = rig.model().channel (channel);
        const auto cc = held.find ("cc 74");
        HostScenario::check (cc != held.end() && cc->second == "100",
                             "the instrument holds controller 74 at 100 on channel 3, holds " +
                                 juce::String (cc != held.end() ? cc->second : "nothing"));
    }

    HostScenario::check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");
    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
    plugin.reset();
}

const HostScenario::Registration identityAndRow ("host_row_reaches_instrument", hostRowReachesTheInstrument);
} // namespace
