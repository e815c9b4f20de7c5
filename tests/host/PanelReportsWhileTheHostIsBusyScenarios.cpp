// What the instrument's panel reports (controllers, NRPN numbers and data, program changes) reaches
// the host's rows while the host is busy with its own: its audio thread automating other rows,
// its blocks suspended or stopped right after it set rows, a release and a new prepare between the
// panel's changes, the window open, a session restored before or between them. Each value is
// changed once on the panel, so no later value repairs a lost one. Afterwards the plug-in settles:
// with the host's blocks stopped, or running with nothing automated, it reports no row again.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;
using HostScenario::HostAutomation;
using HostScenario::programNumberRow;
using HostScenario::rowOf;
using HostScenario::rowValue;

/** The controllers the host automates on channel 16. */
constexpr int automated[] = { 1, 7, 10, 11, 71, 74 };
/** The controllers the panel turns once on its channels. */
constexpr int turned[] = { 1, 7, 10, 11, 71, 74 };

/** Counts the host-side change notifications of every hosted parameter. */
struct NotificationCounter final : juce::AudioProcessorParameter::Listener
{
    explicit NotificationCounter (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }
    ~NotificationCounter() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int index, float) override
    {
        ++count;
        lastIndex.store (index);
    }
    void parameterGestureChanged (int, bool) override {}
    juce::AudioPluginInstance& plugin;
    std::atomic<int> count { 0 };
    std::atomic<int> lastIndex { -1 };
};

enum class Host
{
    automating,          ///< its audio thread automates channel 16 all along
    suspendedAfterRows,  ///< it automates, sets its rows once more and suspends processing; the panel reports then
    stoppedAfterRows,    ///< the same, its blocks merely stopped
    preparedAgainMidway, ///< automating, released and prepared again right as channel 7's values came in
    preparedAgainLater,  ///< the same once channel 7's values were told to the host (a few blocks later)
    besideASecondTrack,  ///< automating, a second track on the output (blocks on the same thread, nothing automated)
};

enum class Restore
{
    none,
    before, ///< the instance's own saved session restored, past its 2 s, before the panel's changes
    between ///< restored (on the message thread, the host's thread still running) halfway through them
};

struct Case
{
    const char* name;
    Host host;
    bool windowOpen;
    Restore restore;
};

/** What the panel changes on one channel (0-14) and the rows it expects in the host. Channels 1-10
    turn the controllers once and select an NRPN with coarse and fine data; channels 11-13 choose a
    program by a program change, channels 14-15 a program in another bank (bank select first). */
void panelChanges (HostedInstrument& rig, juce::AudioPluginInstance& plugin, int channel, std::map<int, int>& wanted)
{
    const auto ch = (juce::uint8) channel;
    auto inject = [&] (Bytes bytes) { rig.instrument().inject (bytes); };
    auto fresh = [&] (int row, int salt) { return (rowValue (plugin, row) + 1 + (channel * 7 + salt) % 100) % 128; };
    if (channel < 10)
    {
        for (const int cc : turned)
        {
            const int row = rowOf (channel, cc);
            const int value = fresh (row, cc);
            wanted[row] = value;
            inject ({ (juce::uint8) (0xB0 | ch), (juce::uint8) cc, (juce::uint8) value });
        }
        const int numbers[][2] = { { 99, fresh (rowOf (channel, 99), 99) },
                                   { 98, fresh (rowOf (channel, 98), 98) },
                                   { 6, fresh (rowOf (channel, 6), 6) },
                                   { 38, fresh (rowOf (channel, 38), 38) } };
        for (const auto& n : numbers)
        {
            wanted[rowOf (channel, n[0])] = n[1];
            inject ({ (juce::uint8) (0xB0 | ch), (juce::uint8) n[0], (juce::uint8) n[1] });
        }
    }
    else if (channel < 13)
    {
        const int row = programNumberRow (channel);
        const int number = fresh (row, 40);
        wanted[row] = number;
        inject ({ (juce::uint8) (0xC0 | ch), (juce::uint8) number });
    }
    else
    {
        // Bank select (0, then 32) ahead of the program change, as the panel sends a program of
        // another bank.
        const int bank = (rowValue (plugin, HostScenario::programBankRow (channel), 63) + 1) % 3;
        const int number = fresh (programNumberRow (channel), 40);
        wanted[programNumberRow (channel)] = number;
        wanted[HostScenario::programBankRow (channel)] = bank + 1000; // a bank row, read in its own range
        inject ({ (juce::uint8) (0xB0 | ch), 0, 0 });
        inject ({ (juce::uint8) (0xB0 | ch), 32, (juce::uint8) bank });
        inject ({ (juce::uint8) (0xC0 | ch), (juce::uint8) number });
    }
}

juce::String rowName (int row)
{
    if (row >= 256)
        return "channel " + juce::String ((row - 256) / 128 + 1) + " cc " + juce::String ((row - 256) % 128);
    return "channel " + juce::String (row / 16 + 1) + (row % 16 == 15 ? " program no." : " program bank");
}

/** The channel messages of channels 1-15 the instrument received from the from-th message on. */
juce::StringArray sentBack (HostedInstrument& rig, size_t from)
{
    juce::StringArray back;
    const auto all = rig.instrument().receivedBytes();
    for (size_t i = from; i < all.size(); ++i)
        if (! all[i].empty() && all[i][0] >= 0x80 && all[i][0] < 0xF0 && (all[i][0] & 15) != 15)
            back.add (juce::String::toHexString (all[i].data(), (int) all[i].size()));
    return back;
}

/** How many host-side notifications one second brings (a block and the loop each millisecond or
    so, the held clock still, when blocks is true; only the message loop otherwise). */
int notificationsInASecond (HostedInstrument& rig, juce::AudioPluginInstance& plugin, bool blocks, int& lastIndex)
{
    NotificationCounter counter (plugin);
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (blocks)
            rig.processBlock (plugin);
        HostedInstrument::runMessages (1);
    }
    lastIndex = counter.lastIndex.load();
    return counter.count.load();
}

/** One track (window open or closed). The host keeps busy with channel 16's rows as the case
    says while the panel changes each of its values once (channels 1-15, a channel at a time).
    Every row the panel changed shows the panel's value in the host, channel 16's rows the host's
    last (and the instrument holds them), nothing of channels 1-15 goes back to the instrument,
    and once settled the plug-in tells the host nothing more: neither with its blocks stopped nor
    with blocks running and nothing automated. With valuesUnderWayAtAPrepare only the cases of a
    release and prepare with the panel's values under way run, otherwise all the others. */
void panelReportsReachTheHost (HostedInstrument& rig, bool valuesUnderWayAtAPrepare)
{
    const Case cases[] = {
        { "automating, nrpns and programs", Host::automating, false, Restore::none },
        { "automating, window open", Host::automating, true, Restore::none },
        { "suspended right after its rows", Host::suspendedAfterRows, false, Restore::none },
        { "suspended right after its rows, window open", Host::suspendedAfterRows, true, Restore::none },
        { "blocks stopped right after its rows", Host::stoppedAfterRows, false, Restore::none },
        { "released and prepared again midway", Host::preparedAgainMidway, false, Restore::none },
        { "released and prepared again midway, window open", Host::preparedAgainMidway, true, Restore::none },
        { "released and prepared again once told", Host::preparedAgainLater, false, Restore::none },
        { "automating beside a second track", Host::besideASecondTrack, false, Restore::none },
        { "automating beside a second track, window open", Host::besideASecondTrack, true, Restore::none },
        { "automating after a restore", Host::automating, false, Restore::before },
        { "automating after a restore, window open", Host::automating, true, Restore::before },
        { "automating, a restore midway", Host::automating, false, Restore::between },
        { "automating, a restore midway, window open", Host::automating, true, Restore::between },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (HostScenario::skipped (name) || valuesUnderWayAtAPrepare != (c.host == Host::preparedAgainMidway))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        std::map<int, int> before; // the rows of channels 1-7 as saved
        for (int channel = 0; channel < 7; ++channel)
            for (const int cc : turned)
                before[rowOf (channel, cc)] = rowValue (*plugin, rowOf (channel, cc));
        if (c.restore == Restore::before)
        {
            HostScenario::restore (*plugin, saved);
            rig.settle (plugin.get());
            HostScenario::letTheDevicesBeLookedAt (rig, *plugin, 2200);
            rig.settle (plugin.get());
        }
        auto from = rig.instrument().receivedCount();
        std::map<int, int> wanted;

        std::unique_ptr<juce::AudioPluginInstance> second;
        if (c.host == Host::besideASecondTrack)
        {
            second = HostScenario::anotherTrack (rig);
            if (second == nullptr)
                return;
            from = rig.instrument().receivedCount();
        }
        const bool running = c.host != Host::suspendedAfterRows && c.host != Host::stoppedAfterRows;
        HostAutomation host (rig, *plugin, { std::begin (automated), std::end (automated) }, false);
        host.stop();
        host.other = second.get();
        if (running)
            host.start (true);
        if (! running)
        {
            // The host automates a while, then its audio thread sets its rows once more and the
            // blocks stop (or it suspends) before they were handed over.
            host.start (true);
            rig.advance (20.0);
            host.stop();
            std::thread last ([&] { host.setAll (11); });
            last.join();
            if (c.host == Host::suspendedAfterRows)
                plugin->suspendProcessing (true);
        }
        for (int channel = 0; channel < 15; ++channel)
        {
            if (channel == 7 && c.restore == Restore::between)
            {
                HostScenario::restore (*plugin, saved);
                for (int i = 0; i < 22; ++i)
                {
                    rig.advance (100.0, 5.0);
                    HostedInstrument::runMessages (100);
                }
                for (auto it = wanted.begin(); it != wanted.end();)
                    it = it->first < rowOf (7, 0) ? wanted.erase (it) : std::next (it);
                for (const auto& [row, value] : before)
                    wanted[row] = value;
                from = rig.instrument().receivedCount();
            }
            panelChanges (rig, *plugin, channel, wanted);
            if (channel == 6 && c.host == Host::preparedAgainLater)
            {
                rig.advance (1.0);
                HostedInstrument::runMessages (20);
                rig.advance (4.0);
                HostedInstrument::runMessages (20);
            }
            if (channel == 6 && (c.host == Host::preparedAgainMidway || c.host == Host::preparedAgainLater))
            {
                // Released and prepared again with the panel's reports under way (an LV2 host
                // makes a new instance and restores the old one's state into it: the panel is
                // heard again past that restore's two seconds).
                host.stop();
                plugin->releaseResources();
                rig.prepare (*plugin);
                host.start (true);
                for (int i = 0; i < 22; ++i)
                {
                    rig.advance (100.0, 5.0);
                    HostedInstrument::runMessages (100);
                }
                // The new instance an LV2 host makes sends the restored rows as a reopened
                // project does: what the instrument hears from here on counts.
                from = rig.instrument().receivedCount();
            }
            rig.advance (1.0);
            HostedInstrument::runMessages (20);
            rig.advance (4.0);
        }
        // The panel is done; the host's last rows stand.
        if (running)
        {
            HostedInstrument::runMessages (50);
            host.stop();
        }
        else
        {
            HostedInstrument::runMessages (300);
            rig.advance (200.0);
            if (c.host == Host::suspendedAfterRows)
                plugin->suspendProcessing (false);
        }
        if (second != nullptr)
            HostScenario::blocksOf (rig, { plugin.get(), second.get() }, 100);
        else
            HostScenario::blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());

        juce::StringArray wrong;
        if (second != nullptr)
        {
            rig.settle (second.get());
            int lostThere = 0;
            juce::String first;
            for (const auto& [row, coded] : wanted)
            {
                const bool bank = coded >= 1000;
                const int value = bank ? coded - 1000 : coded;
                if (const int shown = rowValue (*second, row, bank ? 63 : 127); shown != value && lostThere++ == 0)
                    first = rowName (row) + " row shows " + juce::String (shown) + ", wanted " + juce::String (value);
            }
            if (lostThere > 0)
                wrong.add ("the second track: " + juce::String (lostThere) + " of " +
                           juce::String ((int) wanted.size()) + " rows not shown, the first " + first);
        }
        int lost = 0;
        for (const auto& [row, coded] : wanted)
        {
            const bool bank = coded >= 1000;
            const int value = bank ? coded - 1000 : coded;
            if (const int shown = rowValue (*plugin, row, bank ? 63 : 127); shown != value && ++lost <= 6)
                wrong.add (rowName (row) + " row shows " + juce::String (shown) + ", wanted " + juce::String (value));
        }
        if (lost > 6)
            wrong.add (juce::String (lost - 6) + " more of " + juce::String ((int) wanted.size()) + " rows not shown");
        for (const int cc : automated)
        {
            const int want = host.hostsLast (cc);
            if (const int shown = rowValue (*plugin, rowOf (15, cc)); shown != want)
                wrong.add ("channel 16 cc " + juce::String (cc) + " row shows " + juce::String (shown) +
                           ", the host's last " + juce::String (want));
            const auto key = cc == 10 ? std::string ("pan") : "cc " + std::to_string (cc);
            const auto held = HostScenario::heldValueOf (rig.model(), 15, key);
            const auto heldWanted = cc == 10 ? "cc10 " + juce::String (want) : juce::String (want);
            if (held != heldWanted)
                wrong.add ("channel 16 cc " + juce::String (cc) + " holds " + held + ", the host's last " + heldWanted);
        }
        HostScenario::traceChannel (rig, 6, from, name + ": channel 7 after the panel's first value");
        const auto back = sentBack (rig, from);
        if (! back.isEmpty())
            wrong.add (juce::String (back.size()) + " messages of channels 1-15 went back to the instrument (" +
                       back.joinIntoString (" ").substring (0, 240) + ")");

        // Settled: nothing more is told with the blocks stopped, nor with blocks and no automation.
        HostedInstrument::runMessages (300);
        int lastIndex = -1;
        if (const int idle = notificationsInASecond (rig, *plugin, false, lastIndex); idle != 0)
            wrong.add (juce::String (idle) +
                       " row notifications in a second with the blocks stopped (wanted 0; the last of parameter " +
                       juce::String (lastIndex) + ")");
        if (const int idle = notificationsInASecond (rig, *plugin, true, lastIndex); idle != 0)
            wrong.add (
                juce::String (idle) +
                " row notifications in a second of blocks with nothing automated (wanted 0; the last of parameter " +
                juce::String (lastIndex) + ")");
        if (second != nullptr)
        {
            if (const int idle = notificationsInASecond (rig, *second, true, lastIndex); idle != 0)
                wrong.add ("the second track: " + juce::String (idle) +
                           " row notifications in a second of blocks with nothing automated (wanted 0; the last of "
                           "parameter " +
                           juce::String (lastIndex) + ")");
            std::unique_ptr<juce::AudioProcessorEditor> none;
            HostScenario::finish (second, none);
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

const HostScenario::Registration
    panelReportsWhileHostBusy ("panel_reports_reach_the_host_while_it_handles_its_own_rows",
                               [] (HostedInstrument& rig) { panelReportsReachTheHost (rig, false); });
/** The panel's values of a channel come in and the host, before its message loop has run again,
    releases the instance and prepares it again (an LV2 host makes a new instance then and
    restores the old one's state into it): they are still the panel's in the host's rows once the
    new instance is past its restore's two seconds. */
const HostScenario::Registration
    panelValuesAtAPrepare ("panel_values_under_way_when_the_host_prepares_again_reach_its_rows",
                           [] (HostedInstrument& rig) { panelReportsReachTheHost (rig, true); });
} // namespace

namespace
{
/** The host's audio thread sets channel 16's rows and its blocks stop (or it suspends) before they
    were handed over; then the player turns the same controllers on the panel. The panel's values
    came last: the rows show them once the blocks run again, and the host's older ones, never
    handed over, do not reach the instrument after them. */
void panelValueAfterTheHostsUnhandedValueOfTheSameRow (HostedInstrument& rig)
{
    const struct
    {
        const char* name;
        bool suspend, windowOpen;
    } cases[] = { { "same row, blocks stopped", false, false },
                  { "same row, suspended", true, false },
                  { "same row, suspended, window open", true, true } };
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
        {
            HostAutomation host (rig, *plugin, { std::begin (automated), std::end (automated) }, true);
            rig.advance (20.0);
            host.stop();
            std::thread last ([&] { host.setAll (60); });
            last.join();
        }
        if (c.suspend)
            plugin->suspendProcessing (true);
        const auto from = rig.instrument().receivedCount();
        std::map<int, int> panel;
        for (const int cc : automated)
        {
            const int value = (60 + cc + 40) % 128; // not the host's (60 + cc) % 128
            panel[cc] = value;
            rig.instrument().inject (Bytes { 0xBF, (juce::uint8) cc, (juce::uint8) value });
        }
        rig.advance (5.0);
        HostedInstrument::runMessages (300);
        rig.advance (200.0);
        if (c.suspend)
            plugin->suspendProcessing (false);
        HostScenario::blocksOf (rig, { plugin.get() }, 100);
        rig.settle (plugin.get());

        juce::StringArray wrong;
        for (const auto& [cc, value] : panel)
            if (const int shown = rowValue (*plugin, rowOf (15, cc)); shown != value)
                wrong.add ("channel 16 cc " + juce::String (cc) + " row shows " + juce::String (shown) +
                           ", the panel's " + juce::String (value) + " (the host's unhanded " +
                           juce::String ((60 + cc) % 128) + ")");
        const auto all = rig.instrument().receivedBytes();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].size() == 3 && all[i][0] == 0xBF && panel.count (all[i][1]) != 0)
                wrong.add ("channel 16 cc " + juce::String (all[i][1]) + " " + juce::String (all[i][2]) +
                           " went to the instrument after the panel's " + juce::String (panel[all[i][1]]));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

const HostScenario::Registration panelAfterUnhanded ("panel_value_after_the_hosts_unhanded_value_of_the_same_row",
                                                     panelValueAfterTheHostsUnhandedValueOfTheSameRow);
} // namespace
