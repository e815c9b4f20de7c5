// Cases tried from outside through the built bundles, as a user meets them: the player turning
// the instrument's knobs and choosing programs while the host restores sessions on its own
// thread, panel choices in another bank than the program the host sent, and the host's (N)RPN
// rows beside the instrument's answers.

#include "host/HostedInstrument.h"

#include <atomic>
#include <map>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;
using HostScenario::finish;
using HostScenario::startPastRestoreWindow;

constexpr int rowsPerChannel = 16;

constexpr int programNumberRowOf (int channel)
{
    return channel * rowsPerChannel + 15;
}

constexpr int programBankRowOf (int channel)
{
    return channel * rowsPerChannel + 14;
}

constexpr int rowOf (int channel, int controller)
{
    return 256 + channel * 128 + controller;
}

bool tracing()
{
    return std::getenv ("VELTMORE_ATTACK_TRACE") != nullptr;
}

void setRow (juce::AudioPluginInstance& plugin, int row, int value)
{
    if (auto* parameter = HostedInstrument::row (plugin, row))
        parameter->setValueNotifyingHost ((float) value / 127.0f);
    else
        check (false, "row " + juce::String (row) + " is listed");
}

int readRow (juce::AudioPluginInstance& plugin, int row, int range)
{
    auto* parameter = HostedInstrument::row (plugin, row);
    return parameter == nullptr ? -1 : juce::roundToInt (parameter->getValue() * (float) range);
}


/** Counts, per row, the gestures the host sees begun and ended (from whatever thread). */
struct GestureTally final : juce::AudioProcessorParameter::Listener
{
    explicit GestureTally (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }
    ~GestureTally() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        const juce::ScopedLock sl (lock);
        (starting ? begun : ended)[index]++;
        // A begin while the row's gesture is open, or an end with none open: a half went astray.
        auto& isOpen = open[index];
        if (isOpen == starting && strays.size() < 8)
        {
            auto* parameter = plugin.getParameters()[index];
            strays.add (juce::String (starting ? "a second begin" : "a lone end") + " on parameter " +
                        juce::String (index) + " (" + (parameter != nullptr ? parameter->getName (40) : juce::String()) +
                        ") on " + (juce::MessageManager::getInstance()->isThisTheMessageThread() ? "the host's thread" : "another thread"));
            if (tracing())
                std::fprintf (stderr, "%s\n", strays.strings.getLast().toRawUTF8());
        }
        isOpen = starting;
    }
    /** The rows whose gestures the host saw begun and ended a different number of times. */
    juce::String unmatched()
    {
        const juce::ScopedLock sl (lock);
        juce::StringArray rows;
        std::map<int, int> all = begun;
        for (const auto& [index, count] : ended)
            all[index] += 0;
        for (const auto& [index, count] : all)
        {
            const int b = begun.count (index) ? begun.at (index) : 0, e = ended.count (index) ? ended.at (index) : 0;
            if (b != e)
                rows.add ("parameter " + juce::String (index) + " begun " + juce::String (b) + "x, ended " +
                          juce::String (e) + "x");
        }
        if (tracing())
        {
            int b = 0, e = 0;
            for (const auto& [index, count] : begun)
                b += count;
            for (const auto& [index, count] : ended)
                e += count;
            std::fprintf (stderr, "the host saw %d gestures begun and %d ended on %d rows\n", b, e, (int) all.size());
        }
        rows.addArray (strays);
        return rows.joinIntoString (", ", 0, 12);
    }
    juce::AudioPluginInstance& plugin;
    juce::CriticalSection lock;
    std::map<int, int> begun, ended;
    std::map<int, bool> open;
    juce::StringArray strays;
};

/** Sessions of one instance with different arrangements chosen by the host. */
std::vector<juce::MemoryBlock> sessionsOfArrangements (HostedInstrument& rig, std::initializer_list<int> arrangements)
{
    std::vector<juce::MemoryBlock> sessions;
    auto author = rig.createInstance();
    check (author != nullptr, "instance created: " + rig.error());
    if (author == nullptr)
        return sessions;
    rig.prepare (*author);
    for (const int arrangement : arrangements)
    {
        author->setCurrentProgram (arrangement);
        rig.play (*author, 300.0);
        rig.settle (author.get());
        sessions.emplace_back();
        author->getStateInformation (sessions.back());
    }
    author->releaseResources();
    return sessions;
}

/** The player turns the instrument's knobs (controllers on every channel) and now and then
    chooses a program on its panel, without pause, while the host restores sessions into a
    track whose window is closed (a DAW playing a project while the user steps through presets,
    some quickly, some after a look). The plug-in tells the host of the rows the instrument moved
    on a thread of its own there; the host restores on its own thread. Whatever meets whatever,
    JUCE's hosting must see only whole gestures (it asserts on a begin without an end or an end
    without a begin) and the plug-in must keep running. */
void restoresWhileThePanelTurnsKnobs (HostedInstrument& rig)
{
    const auto sessions = sessionsOfArrangements (rig, { 7, 1, 12 });
    if (sessions.size() != 3)
        return;
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    rig.prepare (*plugin);
    rig.play (*plugin, 200.0);
    std::this_thread::sleep_for (std::chrono::milliseconds (2100));
    auto tally = std::make_unique<GestureTally> (*plugin);

    std::atomic<bool> stop { false };
    std::atomic<int> delivered { 0 };
    std::thread panel (
        [&]
        {
            juce::Random random (5);
            for (int n = 0; ! stop.load(); ++n)
            {
                const int ch = random.nextInt (16);
                if (n % 97 == 96)
                    rig.instrument().chooseOnPanel (ch, random.nextInt (2), 1 + random.nextInt (100));
                else
                {
                    static constexpr int knobs[] = { 7, 10, 71, 74, 91, 93 };
                    rig.instrument().inject (Bytes { (juce::uint8) (0xB0 | ch), (juce::uint8) knobs[n % 6],
                                                     (juce::uint8) random.nextInt (128) });
                }
                delivered.fetch_add (1);
                // A knob sweep over USB: a few messages a millisecond.
                if (n % 4 == 3)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    juce::Random gaps (17);
    const int restores = HostScenario::repeats (24, 12);
    for (int n = 0; n < restores; ++n)
    {
        // Past the two seconds in which the instrument's values are taken as answers, so the
        // rows it moves are being told to the host when the next restore comes; or quickly.
        const double waitMs = n % 3 == 2 ? (double) gaps.nextInt ({ 5, 40 }) : (double) gaps.nextInt ({ 2050, 2400 });
        const double until = juce::Time::getMillisecondCounterHiRes() + waitMs;
        while (juce::Time::getMillisecondCounterHiRes() < until)
        {
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (2);
            rig.advance (3.0);
        }
        if (tracing())
            std::fprintf (stderr, "restore %d after %.0f ms, %d from the panel\n", n, waitMs, delivered.load());
        const auto& session = sessions[(size_t) n % sessions.size()];
        plugin->setStateInformation (session.getData(), (int) session.getSize());
    }
    stop = true;
    panel.join();
    check (rig.settle (plugin.get()), "the plug-in comes to rest after the panel stops");
    const auto halves = tally->unmatched();
    check (halves.isEmpty(), "the host saw halves of gestures: " + halves);
    tally.reset();
    plugin->releaseResources();
    plugin.reset();
}

/** The host steps through its program list (arrangements) and its presets (session restores) by
    turns, a few milliseconds apart, on a track whose window is closed: the plug-in tells the
    host of the rows each arrangement changes on a thread of its own while the host restores on
    its own. JUCE's hosting must see only whole gestures, and the instrument ends on the last
    session's programs. */
void choicesAndRestoresWithTheWindowClosed (HostedInstrument& rig)
{
    const auto sessions = sessionsOfArrangements (rig, { 2, 9, 12 });
    if (sessions.size() != 3)
        return;
    juce::StringArray lastPrograms;
    {
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        rig.prepare (*plugin);
        plugin->setStateInformation (sessions[2].getData(), (int) sessions[2].getSize());
        rig.play (*plugin, 300.0);
        rig.settle (plugin.get());
        lastPrograms = rig.programsHeld();
        plugin->releaseResources();
    }
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    rig.prepare (*plugin);
    rig.play (*plugin, 200.0);
    rig.settle (plugin.get());
    auto tally = std::make_unique<GestureTally> (*plugin);
    juce::Random gaps (23);
    const int turns = HostScenario::repeats (1200, 480);
    for (int n = 0; n < turns; ++n)
    {
        if (n % 2 == 0)
            plugin->setCurrentProgram ((n / 2) % 2 == 0 ? 4 : 7);
        else
        {
            const auto& session = sessions[(size_t) (n / 2) % 2];
            plugin->setStateInformation (session.getData(), (int) session.getSize());
        }
        const double until = juce::Time::getMillisecondCounterHiRes() + gaps.nextInt ({ 0, 25 });
        do
        {
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (2.0);
        } while (juce::Time::getMillisecondCounterHiRes() < until);
    }
    plugin->setStateInformation (sessions[2].getData(), (int) sessions[2].getSize());
    rig.play (*plugin, 500.0);
    check (rig.settle (plugin.get()), "the plug-in comes to rest after the host's browsing");
    check (rig.programsHeld() == lastPrograms, "the instrument plays " + rig.programsHeld().joinIntoString (" ") +
                                                   ", the last session's programs are " +
                                                   lastPrograms.joinIntoString (" "));
    const auto halves = tally->unmatched();
    check (halves.isEmpty(), "the host saw halves of gestures: " + halves);
    tally.reset();
    plugin->releaseResources();
    plugin.reset();
}

/** Where each data entry the instrument received on a channel landed: "value>pair" for every 6
    and 38 from the message at index from on, the pair being what the channel's 99/98 or 101/100
    selected last in what the instrument received (before from too). */
juce::StringArray dataLandings (HostedInstrument& rig, int channel, size_t from)
{
    juce::StringArray landed;
    int msb99 = -1, lsb98 = -1, msb101 = -1, lsb100 = -1;
    juce::String selected = "none";
    const auto received = rig.instrument().receivedBytes();
    for (size_t i = 0; i < received.size(); ++i)
    {
        const auto& m = received[i];
        if (m.size() != 3 || (m[0] & 0xF0) != 0xB0 || (m[0] & 15) != channel)
            continue;
        switch (m[1])
        {
        case 99: msb99 = m[2]; selected = "nrpn " + juce::String (msb99) + "/" + juce::String (lsb98); break;
        case 98: lsb98 = m[2]; selected = "nrpn " + juce::String (msb99) + "/" + juce::String (lsb98); break;
        case 101: msb101 = m[2]; selected = "rpn " + juce::String (msb101) + "/" + juce::String (lsb100); break;
        case 100: lsb100 = m[2]; selected = "rpn " + juce::String (msb101) + "/" + juce::String (lsb100); break;
        case 6:
        case 38:
            if (i >= from)
                landed.add (juce::String (m[1]) + ":" + juce::String (m[2]) + ">" + selected);
            break;
        default: break;
        }
    }
    return landed;
}

/** A host sets two NRPNs of a channel (1/2 and 1/3) by turns on its own thread between blocks,
    both halves of each (a control surface or the host's own dialog), round after round, on a
    VST3 track whose window is closed (the plug-in's messages run on a thread of its own), with
    nothing waiting or behind 1.5 s of the host's system exclusive, a block after most rounds.
    Every data value reaches the instrument with the numbers the host set it for (never on the
    other parameter), and each parameter ends on its last values. VST3 only: an LV2 host hands
    such rows over with its next block, in row order. */
void twoNrpnsInTurnsWithTheWindowClosed (HostedInstrument& rig)
{
    if (rig.format() != "VST3")
        return;
    for (const bool dumps : { false, true })
    {
        const juce::String name = dumps ? "behind 1.5 s of system exclusive" : "nothing waiting";
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (std::getenv ("VELTMORE_ATTACK_EDITOR") != nullptr)
            editor = rig.startWithEditor (*plugin);
        else
            rig.prepare (*plugin);
        rig.play (*plugin, 200.0);
        rig.settle (plugin.get());
        const int channels[] = { 2, 9 };
        for (int channel : channels)
            setRow (*plugin, rowOf (channel, 99), 1);
        rig.processBlock (*plugin);
        rig.play (*plugin, 50.0);
        rig.settle (plugin.get());
        const size_t heardBefore = rig.instrument().receivedCount();
        if (dumps)
            rig.processBlock (*plugin, HostScenario::dumpsFor (1500.0));
        constexpr int rounds = 10;
        for (int r = 0; r < rounds; ++r)
        {
            for (int channel : channels)
            {
                setRow (*plugin, rowOf (channel, 98), 2);
                setRow (*plugin, rowOf (channel, 6), 10 + r);
                setRow (*plugin, rowOf (channel, 38), 40 + r);
                setRow (*plugin, rowOf (channel, 98), 3);
                setRow (*plugin, rowOf (channel, 6), 70 + r);
                setRow (*plugin, rowOf (channel, 38), 100 + r);
            }
            if (r % 3 != 1)
            {
                HostedInstrument::runMessages (2);
                rig.processBlock (*plugin);
                rig.advance (5.0);
            }
        }
        rig.play (*plugin, 200.0);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto model = rig.model();
        juce::StringArray wrong;
        for (int channel : channels)
        {
            const juce::String ch = "channel " + juce::String (channel + 1);
            if (tracing())
                std::fprintf (stderr, "%s %s: %s\n", name.toRawUTF8(), ch.toRawUTF8(),
                              dataLandings (rig, channel, heardBefore).joinIntoString (" ").toRawUTF8());
            for (const auto& landing : dataLandings (rig, channel, heardBefore))
            {
                const int value = landing.fromFirstOccurrenceOf (":", false, false).getIntValue();
                const bool forFirst = value < 70;
                if (! landing.endsWith (forFirst ? "nrpn 1/2" : "nrpn 1/3") && wrong.size() < 6)
                    wrong.add (ch + ": data " + landing.upToFirstOccurrenceOf (">", false, false) + " landed on " +
                               landing.fromFirstOccurrenceOf (">", false, false) + ", the host set it for " +
                               (forFirst ? "nrpn 1/2" : "nrpn 1/3"));
            }
            const auto& held = model.channel (channel);
            const auto value = [&] (const std::string& parameter)
            {
                const auto msb = held.find (parameter + " msb"), lsb = held.find (parameter + " lsb");
                return juce::String (msb == held.end() ? "none" : msb->second) + "/" +
                       juce::String (lsb == held.end() ? "none" : lsb->second);
            };
            const int last = rounds - 1;
            if (const auto got = value ("nrpn 1/2"); got != juce::String (10 + last) + "/" + juce::String (40 + last))
                wrong.add (ch + " nrpn 1/2 holds " + got);
            if (const auto got = value ("nrpn 1/3"); got != juce::String (70 + last) + "/" + juce::String (100 + last))
                wrong.add (ch + " nrpn 1/3 holds " + got);
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
}

const HostScenario::Registration knobs ("attack5_restores_while_the_panel_turns_knobs", restoresWhileThePanelTurnsKnobs);
const HostScenario::Registration browsing ("attack5_choices_and_restores_with_the_window_closed",
                                          choicesAndRestoresWithTheWindowClosed);
const HostScenario::Registration nrpnTurns ("attack5_two_nrpns_in_turns_with_the_window_closed",
                                           twoNrpnsInTurnsWithTheWindowClosed);
} // namespace
