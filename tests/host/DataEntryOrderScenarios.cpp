// The two halves of an (N)RPN value through the built bundles: a host that sets data entry 6
// and 38 of one parameter in one block or in turns, with other parameters selected between,
// whatever the cable makes wait. An instrument that keeps the usual MIDI practice takes data
// entry 6 as a new coarse value and clears the fine half (38) with it, so a 38 that reaches it
// before the 6 of its own group is lost: the plug-in sends a group's data entries 6 before 38.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <map>
#include <string>

namespace
{
using HostScenario::rowOf;
using HostScenario::setRow;

/** The rows the host sets on the case's channel before one block: controller and value. */
using Block = std::vector<std::pair<int, int>>;

/** What a parameter must hold at the end: msb and lsb (-1: whatever). */
struct Expected
{
    std::string parameter;
    int msb, lsb;
};

struct Case
{
    const char* name;
    std::vector<Block> blocks;
    std::vector<Expected> expected;
};

/** How the cable stands while the host sets the rows. */
enum class Pace
{
    clear,      // each block's messages have left before the host's next block
    queued,     // the held clock stands still across the blocks: they all wait and merge
    heldSender, // the sender thread is held at its first send: the blocks' rows come over at once
    backlog     // the host's dumps fill the cable first; the blocks wait behind them
};

const char* nameOf (Pace pace)
{
    switch (pace)
    {
    case Pace::clear:
        return "clear cable";
    case Pace::queued:
        return "blocks queued";
    case Pace::heldSender:
        return "sender held";
    case Pace::backlog:
        return "behind a backlog";
    }
    return "";
}

/** What an instrument that keeps the usual practice holds after the channel's messages: each
    parameter's msb and lsb, data entry 6 clearing the lsb. */
std::map<std::string, std::pair<int, int>> heldByUsualPractice (const std::vector<std::vector<juce::uint8>>& received,
                                                                size_t from, int channel)
{
    std::map<std::string, std::pair<int, int>> held;
    int nrpn[2] { -1, -1 }, rpn[2] { -1, -1 };
    bool rpnSelected = false, anySelected = false;
    for (size_t i = from; i < received.size(); ++i)
    {
        const auto& m = received[i];
        if (m.size() != 3 || m[0] != (juce::uint8) (0xB0 | channel))
            continue;
        const int cc = m[1], value = m[2];
        if (cc == 99 || cc == 98)
        {
            nrpn[cc == 99 ? 0 : 1] = value;
            rpnSelected = false;
            anySelected = true;
        }
        else if (cc == 101 || cc == 100)
        {
            rpn[cc == 101 ? 0 : 1] = value;
            rpnSelected = true;
            anySelected = true;
        }
        else if (cc == 6 || cc == 38)
        {
            const auto key = ! anySelected ? std::string ("unselected")
                             : rpnSelected ? "rpn " + std::to_string (rpn[0]) + "/" + std::to_string (rpn[1])
                                           : "nrpn " + std::to_string (nrpn[0]) + "/" + std::to_string (nrpn[1]);
            auto& value14 = held.try_emplace (key, -1, -1).first->second;
            if (cc == 6)
                value14 = { value, 0 };
            else
                value14.second = value;
        }
    }
    return held;
}

/** The channel's data entries that came in a run with 38 before 6 (no number between them):
    the fine half sent ahead of the coarse half of the same parameter. */
juce::StringArray finesAheadOfCoarse (const std::vector<std::vector<juce::uint8>>& received, size_t from, int channel)
{
    juce::StringArray found;
    int lastFine = -1;
    for (size_t i = from; i < received.size(); ++i)
    {
        const auto& m = received[i];
        if (m.size() != 3 || m[0] != (juce::uint8) (0xB0 | channel))
            continue;
        if (m[1] == 38)
            lastFine = m[2];
        else if (m[1] == 6 && lastFine >= 0)
            found.add ("38=" + juce::String (lastFine) + " then 6=" + juce::String (m[2]));
        if (m[1] != 38)
            lastFine = -1;
    }
    return found;
}

/** The cases, each on a channel of its own (the case's index + 1), in one instance per pace. */
const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "a pair set again with its fine half alone after another pair",
          { { { 99, 1 }, { 98, 1 }, { 6, 10 }, { 38, 20 } }, { { 98, 2 }, { 6, 30 } }, { { 98, 1 }, { 38, 40 } } },
          { { "nrpn 1/1", 30, 40 }, { "nrpn 1/2", 30, -1 } } },
        { "the same with RPNs",
          { { { 101, 0 }, { 100, 1 }, { 6, 10 }, { 38, 20 } }, { { 100, 2 }, { 6, 30 } }, { { 100, 1 }, { 38, 40 } } },
          { { "rpn 0/1", 30, 40 }, { "rpn 0/2", 30, -1 } } },
        { "the fine half alone after two other pairs",
          { { { 99, 1 }, { 98, 1 }, { 6, 10 }, { 38, 20 } },
            { { 98, 2 }, { 6, 30 }, { 38, 50 } },
            { { 98, 3 }, { 6, 70 } },
            { { 98, 1 }, { 38, 40 } } },
          { { "nrpn 1/1", 70, 40 }, { "nrpn 1/2", 30, 50 }, { "nrpn 1/3", 70, -1 } } },
        { "both halves in one block after another pair",
          { { { 99, 1 }, { 98, 1 }, { 6, 10 }, { 38, 20 } },
            { { 98, 2 }, { 6, 30 } },
            { { 98, 1 }, { 6, 50 }, { 38, 60 } } },
          { { "nrpn 1/1", 50, 60 }, { "nrpn 1/2", 30, -1 } } },
        { "halves in turns on one pair",
          { { { 99, 2 }, { 98, 5 }, { 6, 10 }, { 38, 20 } }, { { 38, 21 } }, { { 6, 11 } }, { { 38, 22 } } },
          { { "nrpn 2/5", 11, 22 } } },
        // The last block sets the coarse half alone: an instrument clears the fine half then,
        // whichever way the cable carries it.
        { "both halves, then the coarse half alone",
          { { { 99, 2 }, { 98, 6 }, { 6, 10 }, { 38, 20 } }, { { 6, 11 } } },
          { { "nrpn 2/6", 11, -1 } } },
        { "the coarse half alone after another pair, then the fine half",
          { { { 99, 1 }, { 98, 1 }, { 6, 10 }, { 38, 20 } },
            { { 98, 2 }, { 6, 30 }, { 38, 31 } },
            { { 98, 1 }, { 6, 60 } },
            { { 38, 61 } } },
          { { "nrpn 1/1", 60, 61 }, { "nrpn 1/2", 30, 31 } } },
    };
    return all;
}

void groupsSendCoarseBeforeFine (HostedInstrument& rig)
{
    for (const auto pace : { Pace::clear, Pace::queued, Pace::heldSender, Pace::backlog })
    {
        auto plugin = rig.createInstance();
        HostScenario::check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        HostScenario::check (editor != nullptr, "the editor opens");
        rig.processBlock (*plugin);
        rig.advance (50.0);
        HostScenario::check (rig.settle (plugin.get()), "the new instance comes to rest");

        for (size_t index = 0; index < cases().size(); ++index)
        {
            const auto& c = cases()[index];
            const int channel = (int) index + 1;
            const auto from = rig.instrument().receivedCount();
            if (pace == Pace::heldSender)
                rig.holdNextSend();
            for (size_t b = 0; b < c.blocks.size(); ++b)
            {
                for (const auto& [controller, value] : c.blocks[b])
                    setRow (*plugin, rowOf (channel, controller), value);
                rig.processBlock (*plugin, pace == Pace::backlog && b == 0 ? HostScenario::dumpsFor (60.0)
                                                                           : juce::MidiBuffer {});
                if (pace == Pace::clear)
                    rig.advance (20.0);
                else if (pace == Pace::backlog)
                    rig.advance (2.0);
                else
                    HostedInstrument::runMessages (5);
            }
            if (pace == Pace::heldSender)
                rig.releaseSend();
            rig.advance (20.0);
            HostScenario::check (rig.settle (plugin.get()),
                                 juce::String (c.name) + ", " + nameOf (pace) + ": the plug-in comes to rest");

            const auto received = rig.instrument().receivedBytes();
            const auto what = juce::String (c.name) + ", " + nameOf (pace) + " (channel " + juce::String (channel + 1) +
                              ": " + HostScenario::channelTraffic (rig, channel, from) + ")";
            const auto flipped = finesAheadOfCoarse (received, from, channel);
            HostScenario::check (flipped.isEmpty(), "no data entry 38 leaves ahead of a 6 of its group: " +
                                                        flipped.joinIntoString ("; ") + "; " + what);
            const auto held = heldByUsualPractice (received, from, channel);
            for (const auto& e : c.expected)
            {
                const auto found = held.find (e.parameter);
                const auto got = found == held.end() ? std::pair { -1, -1 } : found->second;
                const bool right = got.first == e.msb && (e.lsb < 0 || got.second == e.lsb);
                HostScenario::check (right, juce::String (e.parameter) + " ends on " + juce::String (got.first) + "/" +
                                                juce::String (got.second) + ", the host set " + juce::String (e.msb) +
                                                "/" + (e.lsb < 0 ? juce::String ("any") : juce::String (e.lsb)) +
                                                " (data entry 6 clears 38); " + what);
            }
        }

        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        plugin.reset();
    }
}

const HostScenario::Registration coarseBeforeFine ("a_groups_data_leaves_coarse_before_fine",
                                                   groupsSendCoarseBeforeFine);
} // namespace
