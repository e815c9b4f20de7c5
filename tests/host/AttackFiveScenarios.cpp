// Cases tried from outside through the built bundles, as a user meets them: the player turning
// the instrument's knobs and choosing programs while the host restores sessions on its own
// thread, panel choices in another bank than the program the host sent, and the host's (N)RPN
// rows beside the instrument's answers.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <utility>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;
using HostScenario::finish;
using HostScenario::rowOf;
using HostScenario::sessionsOfArrangements;
using HostScenario::setRow;
using HostScenario::startPastRestoreWindow;
using HostScenario::tracing;

constexpr int rowsPerChannel = 16;

constexpr int programNumberRowOf (int channel)
{
    return channel * rowsPerChannel + 15;
}

constexpr int programBankRowOf (int channel)
{
    return channel * rowsPerChannel + 14;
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
        (starting ? lastBegin : lastEnd)[index] = { juce::Time::getMillisecondCounterHiRes(),
                                                    juce::MessageManager::getInstance()->isThisTheMessageThread() };
        // A begin while the row's gesture is open, or an end with none open: a half went astray.
        auto& isOpen = open[index];
        if (isOpen == starting && strays.size() < 8)
        {
            auto* parameter = plugin.getParameters()[index];
            strays.add (juce::String (starting ? "a second begin" : "a lone end") + " on parameter " +
                        juce::String (index) + " (" +
                        (parameter != nullptr ? parameter->getName (40) : juce::String()) + ") on " +
                        (juce::MessageManager::getInstance()->isThisTheMessageThread() ? "the host's thread"
                                                                                       : "another thread"));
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
            for (const auto& [index, count] : all)
                if ((begun.count (index) ? begun.at (index) : 0) != (ended.count (index) ? ended.at (index) : 0))
                {
                    const auto lb = lastBegin[index], le = lastEnd[index];
                    std::fprintf (stderr, "parameter %d: last begin at %.3f (%s), last end at %.3f (%s)\n", index,
                                  lb.first, lb.second ? "host's thread" : "another thread", le.first,
                                  le.second ? "host's thread" : "another thread");
                }
            for (const auto& [start, end] : restores)
                std::fprintf (stderr, "restore from %.3f to %.3f\n", start, end);
        }
        rows.addArray (strays);
        return rows.joinIntoString (", ", 0, 12);
    }
    juce::AudioPluginInstance& plugin;
    juce::CriticalSection lock;
    std::map<int, int> begun, ended;
    std::map<int, bool> open;
    juce::StringArray strays;
    std::map<int, std::pair<double, bool>> lastBegin, lastEnd; // when, and on the host's thread
    std::vector<std::pair<double, double>> restores;           // traced: each restore's start and end
};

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
    HostedInstrument::passRealTime (2100);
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
                while (! stop.load() && rig.instrumentBacklog() > HostScenario::InstrumentFlood::maxBacklog)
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
        const double restoreStart = juce::Time::getMillisecondCounterHiRes();
        plugin->setStateInformation (session.getData(), (int) session.getSize());
        if (tracing())
        {
            const juce::ScopedLock sl (tally->lock);
            tally->restores.emplace_back (restoreStart, juce::Time::getMillisecondCounterHiRes());
        }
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
        case 99:
            msb99 = m[2];
            selected = "nrpn " + juce::String (msb99) + "/" + juce::String (lsb98);
            break;
        case 98:
            lsb98 = m[2];
            selected = "nrpn " + juce::String (msb99) + "/" + juce::String (lsb98);
            break;
        case 101:
            msb101 = m[2];
            selected = "rpn " + juce::String (msb101) + "/" + juce::String (lsb100);
            break;
        case 100:
            lsb100 = m[2];
            selected = "rpn " + juce::String (msb101) + "/" + juce::String (lsb100);
            break;
        case 6:
        case 38:
            if (i >= from)
                landed.add (juce::String (m[1]) + ":" + juce::String (m[2]) + ">" + selected);
            break;
        default:
            break;
        }
    }
    return landed;
}

/** A host sets two NRPNs of a channel (1/2 and 1/3) by turns on its own thread between blocks,
    both halves of each (a control surface or the host's own dialog), round after round, on a
    VST3 track whose window is closed (the plug-in's messages run on a thread of its own), with
    nothing waiting or behind 1.5 s of the host's system exclusive, a block after most rounds; the
    blocks run on that thread (an offline render, a console host) or on an audio thread of the
    host's own (a DAW playing, its transport stopped).
    Every data value reaches the instrument with the numbers the host set it for (never on the
    other parameter), and each parameter ends on its last values. VST3 only: an LV2 host hands
    such rows over with its next block, in row order. */
void twoNrpnsInTurnsWithTheWindowClosed (HostedInstrument& rig, std::initializer_list<int> ways)
{
    if (rig.format() != "VST3")
        return;
    for (const int way : ways)
    {
        const bool dumps = way == 1, audioThread = way == 2;
        const juce::String name = dumps         ? "behind 1.5 s of system exclusive"
                                  : audioThread ? "blocks on an audio thread of the host's"
                                                : "nothing waiting";
        // A DAW runs its blocks on an audio thread of its own; the console host runs them here.
        std::unique_ptr<std::thread> audio;
        std::atomic<bool> quit { false };
        juce::WaitableEvent blockAsked, blockDone;
        std::atomic<juce::AudioPluginInstance*> target { nullptr };
        if (audioThread)
            audio = std::make_unique<std::thread> (
                [&]
                {
                    while (true)
                    {
                        blockAsked.wait (-1);
                        if (quit.load())
                            return;
                        rig.processBlock (*target.load());
                        blockDone.signal();
                    }
                });
        const auto block = [&] (juce::AudioPluginInstance& p)
        {
            if (! audioThread)
            {
                rig.processBlock (p);
                return;
            }
            target = &p;
            blockAsked.signal();
            while (! blockDone.wait (1))
                HostedInstrument::runMessages (1);
        };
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
        block (*plugin);
        for (int i = 0; i < 10; ++i)
        {
            block (*plugin);
            rig.advance (5.0);
        }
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
                block (*plugin);
                rig.advance (5.0);
            }
        }
        for (int i = 0; i < 40; ++i)
        {
            block (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance (5.0);
        }
        if (audio != nullptr)
        {
            quit = true;
            blockAsked.signal();
            audio->join();
        }
        check (rig.settle (audioThread ? nullptr : plugin.get()), name + ": the plug-in comes to rest");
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

/** The programs the instrument was sent for a channel (the maker's channel program message, as
    bank x 128 + number, or a program change), from the message at index from on. */
juce::StringArray programsSent (HostedInstrument& rig, int channel, size_t from)
{
    juce::StringArray sent;
    const auto received = rig.instrument().receivedBytes();
    for (size_t i = from; i < received.size(); ++i)
        if (const auto& m = received[i]; m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && (m[6] & 15) == channel)
            sent.add (juce::String (m[7] * 128 + m[8]));
        else if (m.size() == 2 && m[0] == (0xC0 | channel))
            sent.add ("pc " + juce::String (m[1]));
    return sent;
}

/** The host sets a channel's Program No. row; before the instrument's answer comes (it answers
    after 5 ms, 1.2 s or never) the player chooses the same number in another bank on the panel,
    300 ms after the program left. That is another program: it reaches the host's bank and number
    rows, nothing is sent back, and the answer to the host's program, coming after the choice,
    moves no row. With the window open and closed (VST3: the plug-in's own message thread). */
void aPanelChoiceOfTheSameNumberInAnotherBank (HostedInstrument& rig)
{
    constexpr int channel = 4;
    juce::StringArray wrong;
    for (const bool windowOpen : { true, false })
        for (const double answerMs : { 5.0, 1200.0, SimulatedT4816::neverAnswers })
        {
            const juce::String name =
                juce::String (windowOpen ? "window open" : "window closed") + ", answers " +
                (answerMs < 0.0 ? juce::String ("never") : "after " + juce::String ((int) answerMs) + " ms");
            rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            std::unique_ptr<juce::AudioPluginInstance> plugin;
            if (windowOpen)
                plugin = startPastRestoreWindow (rig, editor);
            else
            {
                plugin = rig.createInstance();
                check (plugin != nullptr, "instance created: " + rig.error());
                if (plugin != nullptr)
                {
                    rig.prepare (*plugin);
                    rig.play (*plugin, 200.0);
                    HostedInstrument::passRealTime (2100);
                }
            }
            if (plugin == nullptr)
                return;
            rig.settle (plugin.get());
            rig.instrument().answerProgramsAfter (answerMs);
            const int bankBefore = readRow (*plugin, programBankRowOf (channel), 63);
            const int otherBank = bankBefore == 2 ? 3 : 2;
            const size_t before = rig.instrument().receivedCount();
            setRow (*plugin, programNumberRowOf (channel), 20);
            rig.processBlock (*plugin);
            rig.advanceUntil ([&] { return ! programsSent (rig, channel, before).isEmpty(); }, 1000.0);
            rig.play (*plugin, 300.0);
            const size_t atChoice = rig.instrument().receivedCount();
            rig.instrument().chooseOnPanel (channel, otherBank, 20);
            rig.play (*plugin, 2500.0);
            rig.settle (plugin.get());
            juce::StringArray here;
            if (const auto sent = programsSent (rig, channel, atChoice); ! sent.isEmpty())
                here.add ("after the choice the instrument was sent " + sent.joinIntoString (", "));
            const int bank = readRow (*plugin, programBankRowOf (channel), 63),
                      number = readRow (*plugin, programNumberRowOf (channel), 127);
            if (bank != otherBank || number != 20)
                here.add ("the host's rows show bank " + juce::String (bank) + " number " + juce::String (number) +
                          ", the player chose bank " + juce::String (otherBank) + " number 20 (bank " +
                          juce::String (bankBefore) + " before)");
            if (! here.isEmpty())
                wrong.add (name + ": " + here.joinIntoString ("; "));
            finish (plugin, editor);
        }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
    check (wrong.isEmpty(), wrong.joinIntoString (" | "));
}

/** Two sessions with different arrangements and, on top, the host's own controller edits. */
std::vector<juce::MemoryBlock> editedSessions (HostedInstrument& rig, const juce::Array<int>& edited)
{
    std::vector<juce::MemoryBlock> sessions;
    auto author = rig.createInstance();
    check (author != nullptr, "instance created: " + rig.error());
    if (author == nullptr)
        return sessions;
    auto editor = rig.startWithEditor (*author);
    for (const auto& [arrangement, shift] : { std::pair { 3, 0 }, std::pair { 10, 41 } })
    {
        author->setCurrentProgram (arrangement);
        rig.play (*author, 400.0);
        for (int row : edited)
            setRow (*author, row, (row * 5 + shift) % 120 + 3);
        rig.play (*author, 400.0);
        rig.settle (author.get());
        sessions.emplace_back();
        author->getStateInformation (sessions.back());
    }
    HostedInstrument::closeEditor (*author, std::move (editor));
    author->releaseResources();
    return sessions;
}

/** A host browses presets by state restores on a VST3 track whose window is closed (the
    plug-in's messages run on a thread of its own), 1 to 20 ms of the instrument's clock apart,
    while a second track on the same output plays notes and its automation moves a controller
    row in every block. The instrument ends on what one restore of the last session leaves, the
    host's rows show that session, and every note the second track struck is released. */
void aBurstWithTheWindowClosedBesideAnotherTrack (HostedInstrument& rig)
{
    juce::Array<int> edited;
    for (int channel = 0; channel < 16; channel += 5)
        for (int controller : { 7, 74 })
            edited.add (rowOf (channel, controller));
    const auto sessions = editedSessions (rig, edited);
    if (sessions.size() != 2)
        return;
    auto rows = HostedInstrument::arrangementRows();
    rows.addArray (edited);

    InstrumentModel reference;
    std::vector<float> referenceRows;
    {
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        rig.prepare (*plugin);
        plugin->setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
        rig.settle (plugin.get());
        plugin->setStateInformation (sessions[1].getData(), (int) sessions[1].getSize());
        rig.settle (plugin.get());
        reference = rig.model();
        referenceRows = HostedInstrument::readRows (*plugin, rows);
        plugin->releaseResources();
    }

    auto plugin = rig.createInstance();
    auto other = rig.createInstance();
    check (plugin != nullptr && other != nullptr, "instances created: " + rig.error());
    if (plugin == nullptr || other == nullptr)
        return;
    rig.prepare (*plugin);
    rig.prepare (*other);
    plugin->setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
    rig.settle (plugin.get());
    // The second track plays channel 16, which neither session's edits touch.
    constexpr int otherChannel = 15;
    juce::Random gaps (31);
    constexpr int restores = 60;
    for (int n = 0; n < restores; ++n)
    {
        const auto& session = sessions[(size_t) ((restores - 1 - n) % 2 == 0 ? 1 : 0)];
        plugin->setStateInformation (session.getData(), (int) session.getSize());
        juce::MidiBuffer notes;
        const Bytes on { (juce::uint8) (0x90 | otherChannel), (juce::uint8) (40 + n % 30), 90 },
            off { (juce::uint8) (0x80 | otherChannel), (juce::uint8) (40 + n % 30), 0 };
        notes.addEvent (on.data(), 3, 0);
        notes.addEvent (off.data(), 3, 300);
        setRow (*other, rowOf (otherChannel, 1), n % 128);
        rig.processBlock (*plugin);
        rig.processBlock (*other, notes);
        HostedInstrument::runMessages (1);
        rig.advance ((double) gaps.nextInt ({ 1, 21 }));
    }
    rig.play (*plugin, 300.0);
    for (int i = 0; i < 20; ++i)
    {
        rig.processBlock (*other);
        rig.play (*plugin, 20.0);
    }
    check (rig.settle (plugin.get()), "the plug-in comes to rest after the burst");
    rig.settle (other.get());
    const auto model = rig.model();
    const auto allDifferences = InstrumentModel::diff (reference, model, {});
    juce::StringArray mine;
    for (const auto& line : allDifferences)
        if (! juce::String (line).containsIgnoreCase ("channel 16") && mine.size() < 6)
            mine.add (line);
    check (mine.isEmpty(), "the instrument ends elsewhere than one restore of the last session leaves it: " +
                               mine.joinIntoString ("; "));
    const auto rowsDiffer =
        HostedInstrument::differing (HostedInstrument::readRows (*plugin, rows), referenceRows, rows);
    check (rowsDiffer.isEmpty(), "the host's rows show the last session; " + rowsDiffer);
    check (HostedInstrument::heldText (model).isEmpty(),
           "the instrument still holds " + HostedInstrument::heldText (model));
    plugin->releaseResources();
    other->releaseResources();
    other.reset();
    plugin.reset();
}

/** The instrument floods the plug-in's input (controllers, programs with bank, notes, system
    exclusive) from a thread of its own. Meanwhile one track after another is removed: a track
    with its window closed while the window of another track opens and closes, then the last
    track on the ports while a new one opens and its window opens and closes at once. Each
    removal ends in well under the seconds a stuck wait would take, nothing crashes, and the
    track left afterwards still reaches the instrument. */
void removalWhileAnotherWindowOpensAndCloses (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    HostScenario::InstrumentFlood flood (
        rig, 11, { F::controller, F::bankLsb, F::program, F::noteOn, F::noteOff, F::instrumentSysex }, 30);
    const auto removeTimed = [&] (std::unique_ptr<juce::AudioPluginInstance>& plugin, const juce::String& what)
    {
        plugin->releaseResources();
        const double start = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        const double tookMs = juce::Time::getMillisecondCounterHiRes() - start;
        check (tookMs < 5000.0,
               what + ": the removal took " + juce::String (tookMs / 1000.0, 2) + " s under the flood");
    };
    auto keeper = rig.createInstance();
    check (keeper != nullptr, "instance created: " + rig.error());
    if (keeper == nullptr)
    {
        flood.stop();
        return;
    }
    auto keeperEditor = rig.startWithEditor (*keeper);
    for (int round = 0; round < 3; ++round)
    {
        auto track = rig.createInstance();
        check (track != nullptr, "instance created: " + rig.error());
        if (track == nullptr)
            break;
        rig.prepare (*track);
        rig.play (*track, 60.0);
        rig.processBlock (*keeper);
        HostedInstrument::closeEditor (*keeper, std::move (keeperEditor));
        if (round % 2 == 1)
            keeperEditor = HostedInstrument::openEditor (*keeper);
        removeTimed (track, "round " + juce::String (round) + ", a window-closed track");
        if (keeperEditor == nullptr)
            keeperEditor = HostedInstrument::openEditor (*keeper);
        rig.play (*keeper, 40.0);
    }
    // The last track on the ports goes while a new one opens and its window opens and closes.
    HostedInstrument::closeEditor (*keeper, std::move (keeperEditor));
    removeTimed (keeper, "the last track on the ports");
    auto next = rig.createInstance();
    check (next != nullptr, "instance created: " + rig.error());
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (next != nullptr)
    {
        editor = rig.startWithEditor (*next);
        for (int turn = 0; turn < 4; ++turn)
        {
            HostedInstrument::closeEditor (*next, std::move (editor));
            editor = HostedInstrument::openEditor (*next);
            rig.play (*next, 20.0);
        }
    }
    flood.stop();
    check (flood.delivered() > 1000,
           "the flood reached the plug-in (" + juce::String (flood.delivered()) + " messages)");
    if (next == nullptr)
        return;
    HostedInstrument::passRealTime (2100);
    rig.settle (next.get());
    // The flood may have left the row on 33 itself (a value the row holds sends nothing): 34
    // after it is a change whatever the flood left.
    setRow (*next, rowOf (6, 74), 33);
    rig.play (*next, 100.0);
    const size_t before = rig.instrument().receivedCount();
    setRow (*next, rowOf (6, 74), 34);
    rig.play (*next, 200.0);
    rig.settle (next.get());
    bool reached = false;
    const auto received = rig.instrument().receivedBytes();
    for (size_t i = before; i < received.size(); ++i)
        reached = reached || received[i] == Bytes { 0xB6, 74, 34 };
    check (reached, "the track opened after the flood reaches the instrument");
    finish (next, editor);
}

/** The host sets channel 1's program to 5 and the device is slow to take it: the plug-in's send
    waits 2.5 s of the instrument's clock in the device (a stalled USB port), while the host
    plays on and sets 9. Then the device takes both; the instrument answers each 5 ms after it
    receives it. The answer to 5 is no choice of the player's: the host's row stays on 9 and the
    instrument is sent 5 and 9, nothing more, and plays 9. */
void answersFromASlowDevice (HostedInstrument& rig)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = startPastRestoreWindow (rig, editor);
    if (plugin == nullptr)
        return;
    rig.settle (plugin.get());
    rig.instrument().answerProgramsAfter (5.0);
    const size_t before = rig.instrument().receivedCount();
    rig.holdNextSend();
    setRow (*plugin, programNumberRowOf (0), 5);
    for (int i = 0; i < 50; ++i)
        rig.play (*plugin, 50.0);
    setRow (*plugin, programNumberRowOf (0), 9);
    rig.play (*plugin, 100.0);
    rig.releaseSend();
    juce::Array<int> rowsSeen { readRow (*plugin, programNumberRowOf (0), 127) };
    for (int turn = 0; turn < 300; ++turn)
    {
        rig.play (*plugin, 10.0);
        if (const int row = readRow (*plugin, programNumberRowOf (0), 127); rowsSeen.getLast() != row)
            rowsSeen.add (row);
    }
    rig.settle (plugin.get());
    juce::StringArray wrong;
    if (rowsSeen.size() > 1 || rowsSeen[0] != 9)
    {
        juce::StringArray seen;
        for (auto r : rowsSeen)
            seen.add (juce::String (r));
        wrong.add ("after the host set 9 its row went " + seen.joinIntoString (", ") +
                   " (an answer taken for a choice)");
    }
    const auto sent = programsSent (rig, 0, before);
    if (sent.size() != 2 || ! sent[1].endsWith ("9") || ! sent[0].endsWith ("5"))
        wrong.add ("the instrument was sent " + sent.joinIntoString (", ") + ", wanted 5 then 9");
    if (const auto held = rig.programsHeld()[0]; ! held.endsWith (" 9"))
        wrong.add ("the instrument plays " + held);
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
    finish (plugin, editor);
}

/** The host restores session A and, 30 ms later, session B (a burst: A has begun to leave, so it
    stays; B follows 100 ms after). The instrument answers each program 1.2 s after it gets it,
    and the host's machine is busy elsewhere for the two seconds after the restore (real time
    passes, the instrument's clock does not), so the answers come after the plug-in's quiet spell
    that follows a restore. They are answers still: A's and B's programs left for the instrument
    within two seconds of them. The rows stay on B, nothing is sent back, and the instrument plays
    B's programs. */
void lateAnswersToABurstAfterTheQuietSpell (HostedInstrument& rig)
{
    const auto sessions = sessionsOfArrangements (rig, { 3, 11 });
    if (sessions.size() != 2)
        return;
    const auto rows = HostedInstrument::arrangementRows();
    juce::StringArray lastPrograms;
    std::vector<float> lastRows;
    {
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        rig.prepare (*plugin);
        plugin->setStateInformation (sessions[1].getData(), (int) sessions[1].getSize());
        rig.play (*plugin, 300.0);
        rig.settle (plugin.get());
        lastPrograms = rig.programsHeld();
        lastRows = HostedInstrument::readRows (*plugin, rows);
        plugin->releaseResources();
    }
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        if (windowOpen)
            editor = rig.startWithEditor (*plugin);
        else
            rig.prepare (*plugin);
        rig.play (*plugin, 200.0);
        HostedInstrument::passRealTime (2100);
        rig.settle (plugin.get());
        rig.instrument().answerProgramsAfter (1200.0);
        const size_t beforeBurst = rig.instrument().receivedCount();
        plugin->setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
        rig.processBlock (*plugin);
        HostedInstrument::runMessages (2);
        rig.advance (30.0);
        plugin->setStateInformation (sessions[1].getData(), (int) sessions[1].getSize());
        rig.processBlock (*plugin);
        HostedInstrument::runMessages (2);
        rig.advance (300.0);
        const size_t afterBurst = rig.instrument().receivedCount();
        HostedInstrument::passRealTime (2100);
        for (int i = 0; i < 40; ++i)
            rig.play (*plugin, 100.0);
        rig.settle (plugin.get());
        juce::StringArray wrong;
        // Session B waits in the queue for the throttle's flush, which a busy machine may run
        // after the burst's 300 ms: B's program of a channel may leave here once, where it had
        // not left before.
        juce::StringArray sentLate;
        for (int channel = 0; channel < 16; ++channel)
        {
            auto late = programsSent (rig, channel, afterBurst);
            auto early = programsSent (rig, channel, beforeBurst);
            early.removeRange (early.size() - late.size(), late.size());
            const auto isOwnB = [&] (const juce::String& p) { return "sysex " + p == lastPrograms[channel]; };
            if (! late.isEmpty() && isOwnB (late[0]) && std::none_of (early.begin(), early.end(), isOwnB))
                late.remove (0);
            for (const auto& p : late)
                sentLate.add ("channel " + juce::String (channel + 1) + " " + p);
        }
        if (! sentLate.isEmpty())
            wrong.add ("once the answers came the instrument was sent " + sentLate.joinIntoString (", ", 0, 6));
        if (const auto differ =
                HostedInstrument::differing (HostedInstrument::readRows (*plugin, rows), lastRows, rows);
            differ.isNotEmpty())
            wrong.add ("the rows left session B: " + differ);
        if (const auto held = rig.programsHeld(); held != lastPrograms)
            wrong.add ("the instrument plays " + held.joinIntoString (" ") + ", session B's programs are " +
                       lastPrograms.joinIntoString (" "));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        finish (plugin, editor);
    }
}

/** Once its blocks run (on the thread it sets rows on, as an offline render or a console host
    runs them), a host steps two parameters of a channel between two blocks on a VST3 track whose
    window is closed: it selects NRPN 1/5 and steps it up (increment row 96), selects RPN 3/6 and
    steps that up, each parameter set to a value in earlier blocks and other parameters selected
    since. The rows reach the plug-in one by one in the host's order: each step leaves with the
    pair set in front of it, so each stepped parameter ends one above its value and no parameter
    gets a value the host did not give it. VST3 only (an LV2 host hands such rows over with its
    next block). */
void stepsBetweenBlocksWithTheWindowClosed (HostedInstrument& rig)
{
    if (rig.format() != "VST3")
        return;
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    rig.prepare (*plugin);
    rig.play (*plugin, 100.0);
    constexpr int channel = 4;
    const auto setInBlock = [&] (int high, int highValue, int low, int lowValue, int data)
    {
        setRow (*plugin, rowOf (channel, high), highValue);
        setRow (*plugin, rowOf (channel, low), lowValue);
        setRow (*plugin, rowOf (channel, 6), data);
        rig.play (*plugin, 50.0);
    };
    setInBlock (99, 1, 98, 5, 10);
    setInBlock (101, 3, 100, 6, 20);
    setInBlock (99, 1, 98, 2, 30);
    setInBlock (101, 3, 100, 4, 40);
    rig.settle (plugin.get());
    const size_t heardBefore = rig.instrument().receivedCount();
    setRow (*plugin, rowOf (channel, 98), 5);
    setRow (*plugin, rowOf (channel, 96), 1);
    setRow (*plugin, rowOf (channel, 100), 6);
    setRow (*plugin, rowOf (channel, 96), 2);
    HostedInstrument::runMessages (10);
    rig.processBlock (*plugin);
    rig.play (*plugin, 200.0);
    check (rig.settle (plugin.get()), "the plug-in comes to rest");
    const auto model = rig.model();
    const auto& held = model.channel (channel);
    juce::StringArray wrong;
    for (const auto& [parameter, wanted] : { std::pair<std::string, std::string> { "nrpn 1/5 msb", "11" },
                                             std::pair<std::string, std::string> { "rpn 3/6 msb", "21" },
                                             std::pair<std::string, std::string> { "nrpn 1/2 msb", "30" },
                                             std::pair<std::string, std::string> { "rpn 3/4 msb", "40" } })
    {
        const auto found = held.find (parameter);
        const juce::String got = found == held.end() ? juce::String ("nothing") : juce::String (found->second);
        if (got != juce::String (wanted))
            wrong.add (juce::String (parameter) + " holds " + got + ", wanted " + juce::String (wanted));
    }
    check (wrong.isEmpty(), wrong.joinIntoString ("; ") + " (data landed: " +
                                dataLandings (rig, channel, heardBefore).joinIntoString (" ") + ")");
    plugin->releaseResources();
    plugin.reset();
}

/** A host restores a session and sets rows right after it, before its next block, on the same
    thread (a project opened and an automation lane's first values, or a control surface): a
    controller row, a channel's NRPN with both data halves, and another channel's Program No. row.
    With the window open or closed, and once with the restore of the same session again. The rows
    come after the session, so the instrument ends on them (over the session's values). */
void rowsRightAfterARestore (HostedInstrument& rig)
{
    const auto sessions = sessionsOfArrangements (rig, { 6 });
    if (sessions.size() != 1)
        return;
    for (const bool windowOpen : { true, false })
        for (const bool twice : { false, true })
        {
            const juce::String name = juce::String (windowOpen ? "window open" : "window closed") +
                                      (twice ? ", the session restored twice" : "");
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = rig.createInstance();
            check (plugin != nullptr, "instance created: " + rig.error());
            if (plugin == nullptr)
                return;
            if (windowOpen)
                editor = rig.startWithEditor (*plugin);
            else
                rig.prepare (*plugin);
            rig.play (*plugin, 200.0);
            rig.settle (plugin.get());
            for (int n = 0; n < (twice ? 2 : 1); ++n)
                plugin->setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
            setRow (*plugin, rowOf (0, 74), 99);
            setRow (*plugin, rowOf (3, 99), 1);
            setRow (*plugin, rowOf (3, 98), 7);
            setRow (*plugin, rowOf (3, 6), 55);
            setRow (*plugin, rowOf (3, 38), 66);
            setRow (*plugin, programNumberRowOf (5), 33);
            rig.processBlock (*plugin);
            rig.play (*plugin, 500.0);
            rig.settle (plugin.get());
            const auto model = rig.model();
            juce::StringArray wrong;
            const auto heldValue = [&] (int channel, const std::string& key)
            {
                const auto& held = model.channel (channel);
                const auto found = held.find (key);
                return found == held.end() ? juce::String ("nothing") : juce::String (found->second);
            };
            if (const auto v = heldValue (0, "cc 74"); v != "99")
                wrong.add ("channel 1 controller 74 holds " + v + ", the host set 99");
            if (const auto v = heldValue (3, "nrpn 1/7 msb") + "/" + heldValue (3, "nrpn 1/7 lsb"); v != "55/66")
                wrong.add ("channel 4 nrpn 1/7 holds " + v + ", the host set 55/66");
            const int bank = readRow (*plugin, programBankRowOf (5), 63);
            if (const auto held = rig.programsHeld()[5]; ! held.endsWith (" " + juce::String (bank * 128 + 33)))
                wrong.add ("channel 6 plays " + held + ", the host set 33 in the bank its row shows (" +
                           juce::String (bank) + ")");
            if (const int row = readRow (*plugin, programNumberRowOf (5), 127); row != 33)
                wrong.add ("channel 6's Program No. row shows " + juce::String (row));
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            finish (plugin, editor);
        }
}

/** The player turns the instrument's knobs without pause (past the quiet spell after the
    instance's start) while the host opens and closes the track's window again and again: with
    the window closed the plug-in tells the host of the rows on a thread of its own, with it open
    on the host's thread (VST3). A report under way when the window opens or closes must still
    reach the host as a whole gesture (JUCE's hosting asserts on halves), and the plug-in keeps
    running. */
void theWindowOpensAndClosesWhileThePanelTurnsKnobs (HostedInstrument& rig)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    auto editor = rig.startWithEditor (*plugin);
    rig.play (*plugin, 200.0);
    HostedInstrument::passRealTime (2100);
    auto tally = std::make_unique<GestureTally> (*plugin);
    std::atomic<bool> stop { false };
    std::thread panel (
        [&]
        {
            juce::Random random (9);
            for (int n = 0; ! stop.load(); ++n)
            {
                static constexpr int knobs[] = { 7, 10, 71, 74, 91, 93 };
                rig.instrument().inject (Bytes { (juce::uint8) (0xB0 | random.nextInt (16)), (juce::uint8) knobs[n % 6],
                                                 (juce::uint8) random.nextInt (128) });
                if (n % 4 == 3)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                while (! stop.load() && rig.instrumentBacklog() > HostScenario::InstrumentFlood::maxBacklog)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    juce::Random gaps (3);
    const int cycles = HostScenario::repeats (60, 24);
    for (int n = 0; n < cycles; ++n)
    {
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        rig.play (*plugin, (double) gaps.nextInt ({ 5, 60 }));
        editor = HostedInstrument::openEditor (*plugin);
        rig.play (*plugin, (double) gaps.nextInt ({ 5, 60 }));
    }
    stop = true;
    panel.join();
    check (rig.settle (plugin.get()), "the plug-in comes to rest after the panel stops");
    const auto halves = tally->unmatched();
    check (halves.isEmpty(), "the host saw halves of gestures: " + halves);
    tally.reset();
    finish (plugin, editor);
}

/** The player already plays the instrument's panel (a knob turned, programs chosen) when the
    host puts the plug-in on a track, window open or closed, and goes on for three seconds; the
    host runs its blocks on the thread it works on (an offline render, a console host) or on an
    audio thread of its own (a DAW, its transport stopped). The plug-in sends the instrument
    nothing but its identity requests: a choice on the panel is played already, a knob's value is
    the instrument's own (the value a VST3 host hands back with a later block after the plug-in
    reported it is no new value), and nothing asked the instrument for anything else. VST3 only:
    JUCE's LV2 hosting restores a state into the new instance it makes at every prepare, which the
    instrument hears. */
void aNewTrackWhileThePanelIsPlayed (HostedInstrument& rig)
{
    if (rig.format() != "VST3")
        return;
    juce::StringArray wrong;
    for (const bool audioThread : { false, true })
        for (const bool windowOpen : { true, false })
        {
            const juce::String name = juce::String (windowOpen ? "window open" : "window closed") +
                                      (audioThread ? ", blocks on an audio thread" : ", blocks on the host's thread");
            std::atomic<bool> stop { false };
            std::thread panel (
                [&]
                {
                    // A player's pace: one knob swept on channel 3 (a value every 5 ms, as a
                    // controller knob sends them), and a program chosen on channel 9 twice a second.
                    juce::Random random (13);
                    for (int n = 0; ! stop.load(); ++n)
                    {
                        if (n % 100 == 99)
                            rig.instrument().chooseOnPanel (8, random.nextInt (3), 1 + random.nextInt (120));
                        else
                            rig.instrument().inject (Bytes { 0xB2, 74, (juce::uint8) (n % 128) });
                        std::this_thread::sleep_for (std::chrono::milliseconds (5));
                    }
                });
            rig.instrument().clearReceived();
            auto plugin = rig.createInstance();
            check (plugin != nullptr, "instance created: " + rig.error());
            if (plugin == nullptr)
            {
                stop = true;
                panel.join();
                return;
            }
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            if (windowOpen)
                editor = rig.startWithEditor (*plugin);
            else
                rig.prepare (*plugin);
            const double until = juce::Time::getMillisecondCounterHiRes() + 3000.0;
            if (audioThread)
            {
                std::atomic<bool> quit { false };
                std::thread audio (
                    [&]
                    {
                        while (! quit.load())
                        {
                            rig.processBlock (*plugin);
                            std::this_thread::sleep_for (std::chrono::milliseconds (10));
                        }
                    });
                while (juce::Time::getMillisecondCounterHiRes() < until)
                {
                    HostedInstrument::runMessages (5);
                    rig.advance (10.0);
                }
                quit = true;
                audio.join();
            }
            else
                while (juce::Time::getMillisecondCounterHiRes() < until)
                    rig.play (*plugin, 20.0);
            stop = true;
            panel.join();
            rig.settle (plugin.get());
            juce::StringArray sent;
            for (const auto& m : rig.instrument().receivedBytes())
                if (m != HostedInstrument::identityRequest() && sent.size() < 8)
                    sent.add (juce::String::toHexString (m.data(), (int) m.size()));
            if (! sent.isEmpty())
                wrong.add (name + ": the instrument was sent " + sent.joinIntoString (", "));
            finish (plugin, editor);
        }
    check (wrong.isEmpty(), wrong.joinIntoString (" | "));
}

const HostScenario::Registration knobs ("attack5_restores_while_the_panel_turns_knobs",
                                        restoresWhileThePanelTurnsKnobs);
const HostScenario::Registration browsing ("attack5_choices_and_restores_with_the_window_closed",
                                           choicesAndRestoresWithTheWindowClosed);
const HostScenario::Registration nrpnTurns ("attack5_two_nrpns_in_turns_with_the_window_closed",
                                            [] (HostedInstrument& rig) {
                                                twoNrpnsInTurnsWithTheWindowClosed (rig, { 0, 1 });
                                            });
const HostScenario::Registration nrpnTurnsAudio ("attack5_two_nrpns_in_turns_on_the_hosts_audio_thread",
                                                 [] (HostedInstrument& rig)
                                                 { twoNrpnsInTurnsWithTheWindowClosed (rig, { 2 }); });
const HostScenario::Registration otherBank ("attack5_a_panel_choice_of_the_same_number_in_another_bank",
                                            aPanelChoiceOfTheSameNumberInAnotherBank);
const HostScenario::Registration burstClosed ("attack5_a_burst_with_the_window_closed_beside_another_track",
                                              aBurstWithTheWindowClosedBesideAnotherTrack);
const HostScenario::Registration removalWindows ("attack5_removal_while_another_window_opens_and_closes",
                                                 removalWhileAnotherWindowOpensAndCloses);
const HostScenario::Registration slowDevice ("attack5_answers_from_a_slow_device", answersFromASlowDevice);
const HostScenario::Registration lateAnswers ("attack5_late_answers_to_a_burst_after_the_quiet_spell",
                                              lateAnswersToABurstAfterTheQuietSpell);
const HostScenario::Registration stepsClosed ("attack5_steps_between_blocks_with_the_window_closed",
                                              stepsBetweenBlocksWithTheWindowClosed);
const HostScenario::Registration afterRestore ("attack5_rows_right_after_a_restore", rowsRightAfterARestore);
const HostScenario::Registration windowKnobs ("attack5_the_window_opens_and_closes_while_the_panel_turns_knobs",
                                              theWindowOpensAndClosesWhileThePanelTurnsKnobs);
const HostScenario::Registration newTrackPanel ("attack5_a_new_track_while_the_panel_is_played",
                                                aNewTrackWhileThePanelIsPlayed);
} // namespace
