// Increment and decrement rows (controllers 96 and 97) and the (N)RPN numbers that select what
// they step, set by a host through the built bundles in one block's hand-over and across
// blocks; and a session saved while a backlog of rows still waits for the cable, reopened in a
// fresh instance after the first was removed with that backlog. The instrument ends on what
// the host said, each step acts on the parameter the host's rows selected before it.

#include "host/HostedInstrument.h"

#include <algorithm>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;

juce::String receivedText (HostedInstrument& rig, int channel)
{
    juce::StringArray lines;
    for (auto& message : rig.instrument().receivedBytes())
        if (! message.empty() && message[0] < 0xF0 && (message[0] & 15) == channel)
            lines.add (InstrumentModel::hex (message));
    return lines.joinIntoString (" ");
}

/** A host steps channel 2's parameters: a pair selected in one block and a step in the next,
    then the numbers of another pair and a step set together before one block (a wrapper may hand
    the step over first, in row order), then a data entry. Each step and data entry reaches the
    instrument right behind the numbers the host set before it. */
void stepsActOnWhatTheHostSelected (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    rig.processBlock (*plugin);
    rig.advance (50.0);

    const int channel = 1;
    const auto set = [&] (int controller, int value)
    {
        auto* parameter = HostedInstrument::row (*plugin, 256 + channel * 128 + controller);
        check (parameter != nullptr, "the row of controller " + juce::String (controller) + " is listed");
        if (parameter != nullptr)
            parameter->setValueNotifyingHost ((float) value / 127.0f);
    };
    const auto block = [&]
    {
        rig.processBlock (*plugin);
        rig.advance (20.0);
    };
    const auto cc = [channel] (int controller, int value) {
        return Bytes { (juce::uint8) (0xB0 | channel), (juce::uint8) controller, (juce::uint8) value };
    };
    // The instrument hears the run, in a row; what channel 2 heard is read once the wait is over.
    const auto expectHeard = [&] (const std::vector<Bytes>& run, const juce::String& what)
    {
        const bool heard = rig.advanceUntil ([&] { return rig.heardInARow (run); });
        check (heard, what + "; channel 2 heard: " + receivedText (rig, channel));
    };

    set (99, 3);
    block();
    set (98, 4);
    block();
    set (96, 1);
    block();
    expectHeard ({ cc (99, 3), cc (98, 4), cc (96, 1) }, "a step after its pair's blocks steps NRPN 3/4");

    // The RPN pair 0/5 and a decrement set together before one block.
    set (101, 0);
    set (100, 5);
    set (97, 2);
    block();
    expectHeard ({ cc (101, 0), cc (100, 5), cc (97, 2) }, "a step set with its pair before one block steps RPN 0/5");

    // A data entry and a step of the NRPN pair 3/9 in one block.
    set (99, 3);
    set (98, 9);
    set (6, 70);
    set (96, 2);
    block();
    expectHeard ({ cc (99, 3), cc (98, 9), cc (6, 70) }, "the data 70 set with NRPN 3/9 lands on it");
    expectHeard ({ cc (99, 3), cc (98, 9), cc (96, 2) }, "the step set with NRPN 3/9 steps it");

    check (rig.settle (plugin.get()), "the plug-in comes to rest with nothing more to send");
    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin->releaseResources();
    plugin.reset();
}

/** A session saved while about two seconds of rows wait for the cable, the instance removed
    with them still waiting, and the session reopened in a fresh instance: the instrument ends on
    the rows the session holds. */
void aSessionSavedUnderBacklogReopensWhole (HostedInstrument& rig)
{
    juce::MemoryBlock session;
    std::vector<int> rows;
    std::vector<int> values;
    {
        auto first = rig.createInstance();
        check (first != nullptr, "instance created: " + rig.error());
        if (first == nullptr)
            return;
        // With the window open: a VST3 instance that never had one asks JUCE's hosting to
        // restart it from another thread at its start (listed apart in tests/host).
        auto editor = rig.startWithEditor (*first);
        rig.processBlock (*first);
        rig.advance (50.0);
        for (int round = 0; round < 4; ++round)
        {
            for (int channel = 0; channel < 16; ++channel)
                for (int controller : { 7, 74, 71 })
                    if (auto* p = HostedInstrument::row (*first, 256 + channel * 128 + controller))
                        p->setValueNotifyingHost ((float) ((round * 31 + channel * 5 + controller) % 128) / 127.0f);
            rig.processBlock (*first);
            rig.advance (5.0);
        }
        for (int channel = 0; channel < 16; ++channel)
            for (int controller : { 7, 74, 71 })
            {
                rows.push_back (256 + channel * 128 + controller);
                values.push_back ((3 * 31 + channel * 5 + controller) % 128);
            }
        first->getStateInformation (session);
        HostedInstrument::closeEditor (*first, std::move (editor));
        first->releaseResources();
        first.reset();
    }
    rig.advance (1500.0);

    auto second = rig.createInstance();
    check (second != nullptr, "a second instance created: " + rig.error());
    if (second == nullptr)
        return;
    auto editor = rig.startWithEditor (*second);
    second->setStateInformation (session.getData(), (int) session.getSize());
    rig.processBlock (*second);
    check (rig.settle (second.get()), "the reopened instance comes to rest with nothing more to send");

    const auto model = rig.model();
    juce::StringArray wrong;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int channel = (rows[i] - 256) / 128, controller = (rows[i] - 256) % 128;
        const auto& held = model.channel (channel);
        const auto found = held.find ("cc " + std::to_string (controller));
        const auto got = found == held.end() ? juce::String ("none") : juce::String (found->second);
        if (got != juce::String (values[i]))
            wrong.add ("channel " + juce::String (channel + 1) + " cc " + juce::String (controller) + " " + got +
                       " (saved " + juce::String (values[i]) + ")");
    }
    check (wrong.isEmpty(), "the instrument ends on the session's rows: " + wrong.joinIntoString ("; "));
    HostedInstrument::closeEditor (*second, std::move (editor));
    second->releaseResources();
    second.reset();
}

const HostScenario::Registration steps ("steps_act_on_what_the_host_selected", stepsActOnWhatTheHostSelected);
const HostScenario::Registration reopened ("a_session_saved_under_backlog_reopens_whole",
                                           aSessionSavedUnderBacklogReopensWhole);
} // namespace
