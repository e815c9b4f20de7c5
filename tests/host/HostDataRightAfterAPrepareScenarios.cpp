// The host's (N)RPN data in the first block after it prepares the plug-in again (a DAW switching
// its device or rate; JUCE's LV2 hosting then makes a new instance and restores the old one's
// state into it, and the plug-in brings the instrument to that state on its message thread,
// however late): every data entry the instrument is sent lands on the parameter the host set it
// for, and each parameter ends on the host's last value.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using HostScenario::check;
using HostScenario::heldValueOf;
using HostScenario::rowOf;
using HostScenario::setRow;

/** One track, its window closed or open. On channel 1 the host gives RPN 0/2 a value and, in a
    later block, NRPN 1/5 (or the other way round, so the pair it selected last differs from the
    one the rows select in their own order). Then twenty times the host prepares the plug-in again,
    at 44.1 and 48 kHz in turn, and in the very first block after each prepare selects the NRPN
    1/5 or 1/25 (in turn) and sets its data, 6 and 38; or it lets its message loop run first
    (waitsFirst); or the player turns many knobs of other channels on the instrument's panel just
    before each prepare (panelPlayed), which the plug-in's message thread tells the host of while
    the host prepares and plays on. Every data entry the instrument is sent from the first prepare on lands on a
    parameter the host set that value for, and each parameter ends on the host's last value. */
void hostDataRightAfterAPrepare (HostedInstrument& rig)
{
    const struct
    {
        const char* name;
        bool windowOpen, rpnLast, waitsFirst, panelPlayed;
    } cases[] = {
        { "the RPN set before the NRPN, window closed", false, false, false, false },
        { "the RPN set before the NRPN, window open", true, false, false, false },
        { "the NRPN set before the RPN, window closed", false, true, false, false },
        { "the NRPN set before the RPN, window open", true, true, false, false },
        { "the RPN set before the NRPN, the host's loop run first, window closed", false, false, true, false },
        { "the panel played on other channels, window closed", false, false, false, true },
        { "the panel played on other channels, window open", true, false, false, true },
    };
    constexpr int channel = 0, prepares = 20;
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

        // The host's account: which parameters each data value was set for, and each
        // parameter's last value.
        std::map<int, std::set<std::string>> setFor; // controller * 128 + value -> parameters
        std::map<std::string, std::pair<int, int>> last;
        const auto giveData = [&] (const std::string& parameter, int msb, int lsb)
        {
            setRow (*plugin, rowOf (channel, 6), msb);
            setRow (*plugin, rowOf (channel, 38), lsb);
            setFor[6 * 128 + msb].insert (parameter);
            setFor[38 * 128 + lsb].insert (parameter);
            last[parameter] = { msb, lsb };
        };
        const auto selectRpn = [&]
        {
            setRow (*plugin, rowOf (channel, 101), 0);
            setRow (*plugin, rowOf (channel, 100), 2);
            giveData ("rpn 0/2", 40, 41);
            HostScenario::blocksOf (rig, { plugin.get() }, 5);
        };
        const auto selectNrpn = [&] (int number, int msb, int lsb)
        {
            setRow (*plugin, rowOf (channel, 99), 1);
            setRow (*plugin, rowOf (channel, 98), number);
            giveData ("nrpn 1/" + std::to_string (number), msb, lsb);
        };
        if (c.rpnLast)
        {
            selectNrpn (5, 50, 51);
            HostScenario::blocksOf (rig, { plugin.get() }, 5);
            selectRpn();
        }
        else
        {
            selectRpn();
            selectNrpn (5, 50, 51);
            HostScenario::blocksOf (rig, { plugin.get() }, 5);
        }
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();

        for (int k = 0; k < prepares; ++k)
        {
            const bool cd = k % 2 == 0;
            if (c.panelPlayed)
            {
                // The player turns knobs on channels 3-16 just before: the plug-in's message
                // thread is busy telling the host of them while it prepares.
                for (int ch = 2; ch < 16; ++ch)
                    for (const int cc : { 16, 17, 18, 19, 71, 72, 73, 74, 75, 76, 77, 78 })
                        rig.instrument().inject (
                            std::vector<juce::uint8> { (juce::uint8) (0xB0 | ch), (juce::uint8) cc,
                                                       (juce::uint8) ((k * 13 + ch * 5 + cc) % 128) });
            }
            plugin->releaseResources();
            rig.prepare (*plugin, cd ? 44100.0 : 48000.0, 512);
            if (c.waitsFirst)
                HostedInstrument::runMessages (20);
            selectNrpn (k % 2 == 0 ? 25 : 5, 60 + k, 80 + k);
            rig.processBlock (*plugin, {}, cd ? 441 : 480);
            HostScenario::blocksOf (rig, { plugin.get() }, 4);
        }
        HostScenario::blocksOf (rig, { plugin.get() }, 20);
        rig.settle (plugin.get());

        juce::StringArray wrong;
        int strays = 0;
        juce::String firstStray;
        for (const auto& [entry, parameter] : HostScenario::entriesWithTheirParameters (rig, channel, from))
            if (const auto found = setFor.find (entry); found == setFor.end() || found->second.count (parameter) == 0)
                if (strays++ == 0)
                    firstStray = "data entry " + juce::String (entry / 128) + " = " + juce::String (entry % 128) +
                                 " landed on " + juce::String (parameter);
        if (strays > 0)
            wrong.add (juce::String (strays) +
                       " data entries landed on another parameter than the host set them for (" + firstStray + ")");
        const auto model = rig.model();
        for (const auto& [parameter, value] : last)
        {
            const auto got = heldValueOf (model, channel, parameter + " msb") + "/" +
                             heldValueOf (model, channel, parameter + " lsb");
            if (got != juce::String (value.first) + "/" + juce::String (value.second))
                wrong.add (juce::String (parameter) + " holds " + got + ", the host's last " +
                           juce::String (value.first) + "/" + juce::String (value.second));
        }
        HostScenario::traceChannel (rig, channel, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

const HostScenario::Registration rightAfterAPrepare ("the_hosts_data_right_after_a_prepare",
                                                     hostDataRightAfterAPrepare);
} // namespace
