// Cases tried from outside through the built bundles, as a user meets them: the host choosing
// the arrangement in effect again and again over the controller rows it edited, from its
// message thread and from a worker, between edits, other arrangements and session restores;
// and the player sweeping programs on the instrument's panel between the host's arrangement
// choices.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::bytesFrom;
using HostScenario::check;
using HostScenario::programNumberRow;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::setRow;
using HostScenario::tracing;

bool isMakersProgram (const Bytes& m)
{
    return m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && m[9] == 0xF7;
}

/** The channel a program message is for (the maker's or a program change), or -1. */
int programChannel (const Bytes& m)
{
    if (isMakersProgram (m))
        return m[6] & 15;
    if (m.size() == 2 && (m[0] & 0xF0) == 0xC0)
        return m[0] & 15;
    return -1;
}

/** The controllers the host edits over the arrangement's programs: level and pan (which a
    program brings its own of) and a plain one. */
std::vector<std::pair<int, int>> editedControllers()
{
    std::vector<std::pair<int, int>> edited;
    for (int channel = 0; channel < 16; channel += 3)
        for (int controller : { 7, 10, 74 })
            edited.push_back ({ channel, controller });
    return edited;
}

/** Each edited controller as the instrument plays it against the row: level and pan as last
    heard after the channel's last program (a program sets them back to its own), the others as
    last heard. At most four lines. */
juce::StringArray editsNotPlayed (HostedInstrument& rig, juce::AudioPluginInstance& plugin)
{
    juce::StringArray wrong;
    const auto received = rig.instrument().receivedBytes();
    for (auto [channel, controller] : editedControllers())
    {
        const bool setBackByAProgram = controller == 7 || controller == 10;
        int heard = -1;
        for (const auto& m : received)
            if (programChannel (m) == channel && isMakersProgram (m))
            {
                if (setBackByAProgram)
                    heard = -1;
            }
            else if (m.size() == 3 && m[0] == (juce::uint8) (0xB0 | channel) && m[1] == controller)
                heard = m[2];
        const int row = rowValue (plugin, rowOf (channel, controller));
        if (heard != row && wrong.size() < 4)
            wrong.add ("ch" + juce::String (channel + 1) + " cc " + juce::String (controller) + " plays " +
                       (heard >= 0 ? juce::String (heard) : juce::String ("its program's own")) + ", the row holds " +
                       juce::String (row));
    }
    return wrong;
}

void traceChannel (HostedInstrument& rig, int channel, size_t from, const juce::String& what)
{
    HostScenario::traceChannel (rig, channel, from, what, isMakersProgram);
}

// -- 1. The arrangement in effect chosen again ------------------------------------------------

/** The host chose arrangement 5 and edited level, pan and controller 74 on six channels over
    it. Then, 150 times 1-20 ms apart with a block between, it chooses arrangement 5 again (from
    its message thread, or from a worker while the block runs), edits one of those rows, and in
    the mixed cases chooses arrangement 9 or restores a session of arrangement 9 in between. Its
    last word is arrangement 5. The instrument ends on arrangement 5's programs with every edited
    row's value over them, and (choices alone) what still waits once the host stops is no more
    than a few arrangements' worth. */
void theArrangementInEffectChosenAgainOverEditedRows (HostedInstrument& rig)
{
    // A session of arrangement 9 with edits of its own over it (none of its rows at 0).
    std::vector<juce::MemoryBlock> others (1);
    {
        auto author = rig.createInstance();
        check (author != nullptr, "instance created: " + rig.error());
        if (author == nullptr)
            return;
        rig.prepare (*author);
        author->setCurrentProgram (9);
        rig.play (*author, 400.0);
        rig.settle (author.get());
        for (auto [channel, controller] : editedControllers())
            setRow (*author, rowOf (channel, controller), (channel * 11 + controller * 3) % 100 + 20);
        rig.play (*author, 400.0);
        rig.settle (author.get());
        author->getStateInformation (others[0]);
        author->releaseResources();
    }
    // What the session sends when restored over arrangement 5: the measure of what may still
    // wait once the host stops.
    size_t oneRestore = 0;
    struct Case
    {
        const char* name;
        bool worker, mixed, editorOpen;
    };
    const std::vector<Case> cases {
        { "the message thread, the window open", false, false, true },
        { "a worker thread, the window open", true, false, true },
        { "a worker thread, the window closed", true, false, false },
        { "both threads, other arrangements and restores between, the window open", true, true, true },
        { "the message thread, other arrangements and restores between, the window closed", false, true, false },
    };
    constexpr int inEffect = 5, other = 9;
    // VELTMORE_ATTACK8_CASE=n runs the n-th case alone (for reading a failure with the trace).
    const char* only = std::getenv ("VELTMORE_ATTACK8_CASE");
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto& c = cases[k];
        // JUCE's LV2 hosting takes program choices on its message thread only.
        if ((c.worker && rig.format() == "LV2") || (only != nullptr && std::atoi (only) != (int) k))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.editorOpen);
        if (plugin == nullptr)
            return;
        const auto beforeFirst = rig.instrument().receivedCount();
        plugin->setCurrentProgram (inEffect);
        rig.play (*plugin, 400.0);
        rig.settle (plugin.get());
        const auto programs = rig.programsHeld();
        int shift = (int) k * 13;
        for (auto [channel, controller] : editedControllers())
            setRow (*plugin, rowOf (channel, controller), (channel * 7 + controller + shift) % 110 + 8);
        rig.play (*plugin, 400.0);
        rig.settle (plugin.get());
        const auto oneChoice = bytesFrom (rig, beforeFirst);
        if (c.mixed)
        {
            const auto beforeRestore = rig.instrument().receivedCount();
            plugin->setStateInformation (others[0].getData(), (int) others[0].getSize());
            rig.play (*plugin, 400.0);
            rig.settle (plugin.get());
            oneRestore = bytesFrom (rig, beforeRestore);
            if (tracing())
                std::fprintf (stderr, "after the restore: %s\nrows ch1 cc7 %d cc10 %d\n",
                              rig.programsHeld().joinIntoString (" ").toRawUTF8(), rowValue (*plugin, rowOf (0, 7)),
                              rowValue (*plugin, rowOf (0, 10)));
            const auto beforeChoice = rig.instrument().receivedCount();
            plugin->setCurrentProgram (inEffect);
            rig.play (*plugin, 400.0);
            rig.settle (plugin.get());
            // Once, slowly: the restore's rows over arrangement 5's programs.
            traceChannel (rig, 0, beforeChoice, "arrangement 5 after the restore");
            if (tracing())
                std::fprintf (stderr, "arrangement 5: %s\n", programs.joinIntoString (" ").toRawUTF8());
            juce::StringArray slow;
            if (const auto held = rig.programsHeld(); held != programs)
                slow.add ("the instrument holds programs " + held.joinIntoString (" "));
            slow.addArray (editsNotPlayed (rig, *plugin));
            check (slow.isEmpty(), juce::String (c.name) +
                                       ": arrangement 5 chosen once after the restore: " + slow.joinIntoString ("; "));
        }

        const auto edited = editedControllers();
        juce::Random random ((int) k + 1);
        const auto beforeBurst = rig.instrument().receivedCount();
        for (int n = 0; n < 150; ++n)
        {
            const bool last = n == 149;
            const int what = last ? 0 : random.nextInt (10);
            std::unique_ptr<std::thread> worker;
            if (what <= 4)
            {
                if (c.worker && random.nextBool())
                    worker = std::make_unique<std::thread> ([&] { plugin->setCurrentProgram (inEffect); });
                else
                    plugin->setCurrentProgram (inEffect);
            }
            else if (what <= 7)
            {
                const auto [channel, controller] = edited[(size_t) random.nextInt ((int) edited.size())];
                setRow (*plugin, rowOf (channel, controller), random.nextInt ({ 4, 124 }));
            }
            else if (c.mixed && what == 8)
                plugin->setCurrentProgram (other);
            else if (c.mixed)
                plugin->setStateInformation (others[0].getData(), (int) others[0].getSize());
            rig.processBlock (*plugin);
            if (worker != nullptr)
                worker->join();
            HostedInstrument::runMessages (1);
            rig.advance ((double) random.nextInt ({ 1, 21 }));
        }
        const auto atTheEnd = rig.instrument().receivedCount();
        rig.play (*plugin, 500.0);
        check (rig.settle (plugin.get()), juce::String (c.name) + ": the plug-in comes to rest");
        const auto owed = bytesFrom (rig, atTheEnd);
        traceChannel (rig, 0, beforeBurst, c.name);
        juce::StringArray wrong;
        if (const auto held = rig.programsHeld(); held != programs)
            wrong.add ("the instrument holds programs " + held.joinIntoString (" ") + ", arrangement " +
                       juce::String (inEffect) + " is " + programs.joinIntoString (" "));
        const auto notPlayed = editsNotPlayed (rig, *plugin);
        if (! notPlayed.isEmpty())
            wrong.add ("the instrument plays other edits than the rows hold: " + notPlayed.joinIntoString ("; "));
        // A burst that mixes restores with arrangement choices is not always thinned out (a
        // session gives way only to the next session): the bound holds for choices alone.
        if (! c.mixed && owed > 3 * juce::jmax (oneChoice, oneRestore) + 1000)
            wrong.add ("after the host stopped the instrument still got " + juce::String ((int) owed) +
                       " bytes (one choice with its edits: " + juce::String ((int) oneChoice) +
                       ", one restore: " + juce::String ((int) oneRestore) + ")");
        check (wrong.isEmpty(), juce::String (c.name) + ": " + wrong.joinIntoString ("; "));
        if (tracing())
        {
            std::map<juce::String, int> kinds;
            const auto received = rig.instrument().receivedBytes();
            for (size_t i = atTheEnd; i < received.size(); ++i)
                ++kinds[received[i][0] == 0xF0 ? "sysex " + juce::String (received[i].size())
                                               : juce::String::toHexString (received[i][0] & 0xF0)];
            for (const auto& [kind, count] : kinds)
                std::fprintf (stderr, "  owed %s: %d\n", kind.toRawUTF8(), count);
        }
        if (tracing())
            std::fprintf (stderr, "%s: %d bytes in the burst, %d owed after, one choice %d\n", c.name,
                          (int) bytesFrom (rig, beforeBurst), (int) owed, (int) oneChoice);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

/** Another arrangement whose programs the channels already play, chosen over the host's level,
    pan and controller 74 edits, slowly (each step settled): the edits came by the rows after
    arrangement 9 was chosen, or with a session of arrangement 9 restored. Every channel keeps
    its program, so its rows keep their values and those follow the programs to the
    instrument. */
void anotherArrangementOfTheSameProgramsOverEditedRows (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int first, then;
        bool byRestore;
    };
    const std::vector<Case> cases {
        { "9 edited, then 5", 9, 5, false },
        { "5 edited, then 9", 5, 9, false },
        { "a session of 9 restored, then 5", 9, 5, true },
        { "9 edited, then 9 again", 9, 9, false },
    };
    for (const auto& c : cases)
    {
        std::vector<juce::MemoryBlock> session (1);
        if (c.byRestore)
        {
            auto author = rig.createInstance();
            check (author != nullptr, "instance created: " + rig.error());
            if (author == nullptr)
                return;
            rig.prepare (*author);
            author->setCurrentProgram (c.first);
            rig.play (*author, 400.0);
            rig.settle (author.get());
            for (auto [channel, controller] : editedControllers())
                setRow (*author, rowOf (channel, controller), (channel * 11 + controller * 3) % 100 + 20);
            rig.play (*author, 400.0);
            rig.settle (author.get());
            author->getStateInformation (session[0]);
            author->releaseResources();
        }
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        plugin->setCurrentProgram (c.then);
        rig.play (*plugin, 400.0);
        rig.settle (plugin.get());
        const auto programs = rig.programsHeld();
        if (c.then != c.first)
        {
            plugin->setCurrentProgram (c.first);
            rig.play (*plugin, 400.0);
            rig.settle (plugin.get());
        }
        if (c.byRestore)
            plugin->setStateInformation (session[0].getData(), (int) session[0].getSize());
        else
            for (auto [channel, controller] : editedControllers())
                setRow (*plugin, rowOf (channel, controller), (channel * 11 + controller * 3) % 100 + 20);
        rig.play (*plugin, 400.0);
        rig.settle (plugin.get());
        const auto before = rig.programsHeld();
        const auto from = rig.instrument().receivedCount();
        plugin->setCurrentProgram (c.then);
        rig.play (*plugin, 400.0);
        rig.settle (plugin.get());
        traceChannel (rig, 0, from, c.name);
        juce::StringArray wrong;
        if (before != programs)
            wrong.add ("(the channels' programs differ between the arrangements: " + before.joinIntoString (" ") +
                       " before, " + programs.joinIntoString (" ") + " wanted; the case proves nothing)");
        if (const auto held = rig.programsHeld(); held != programs)
            wrong.add ("the instrument holds programs " + held.joinIntoString (" "));
        wrong.addArray (editsNotPlayed (rig, *plugin));
        check (wrong.isEmpty(), juce::String (c.name) + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

/** A session of arrangement 9 with the host's edits over it, restored (settled) into a track
    that chose arrangements 5 and 9 before, eight times: the instrument then holds the
    session's programs. */
void aSessionOverEditsHoldsItsPrograms (HostedInstrument& rig)
{
    juce::MemoryBlock session;
    juce::StringArray wanted;
    {
        auto author = rig.createInstance();
        check (author != nullptr, "instance created: " + rig.error());
        if (author == nullptr)
            return;
        rig.prepare (*author);
        author->setCurrentProgram (9);
        rig.play (*author, 400.0);
        rig.settle (author.get());
        for (auto [channel, controller] : editedControllers())
            setRow (*author, rowOf (channel, controller), (channel * 11 + controller * 3) % 100 + 20);
        rig.play (*author, 400.0);
        rig.settle (author.get());
        wanted = rig.programsHeld();
        author->getStateInformation (session);
        author->releaseResources();
    }
    for (int n = 0; n < 8; ++n)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        for (const int a : { 5, 9 })
        {
            plugin->setCurrentProgram (a);
            rig.play (*plugin, 400.0);
            rig.settle (plugin.get());
        }
        const auto from = rig.instrument().receivedCount();
        plugin->setStateInformation (session.getData(), (int) session.getSize());
        rig.play (*plugin, 400.0);
        rig.settle (plugin.get());
        const auto held = rig.programsHeld();
        check (held == wanted, "run " + juce::String (n) + ": after the restore the instrument holds " +
                                   held.joinIntoString (" ") + ", the session " + wanted.joinIntoString (" "));
        if (held != wanted)
            traceChannel (rig, 0, from, "run " + juce::String (n));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 2. Panel choices between the host's arrangements -----------------------------------------

/** The instrument answers each program 5 ms after it arrives. The host chooses arrangements 4
    and 7 by turns every 40-80 ms (a burst) or every 150-250 ms; between them the player sweeps channel 2's programs on
   the panel (bank 0, 40 upwards, one every 3-15 ms), and sometimes picks the program the last arrangement just had
   answered on that channel. The sweep ends with a choice (95) 300 ms after the host's last arrangement. None of the
   player's programs goes back to the instrument (no program for channel 2 after the last choice, none of the swept
   numbers ever), and channel 2's Program No. row ends on the last choice. With the arrangements apart, the player waits
    120 ms after each before choosing again: every arrangement chosen over a program of the
    player's brings channel 2 the arrangement's program. */
void panelSweepsBetweenTheHostsArrangements (HostedInstrument& rig)
{
    for (const bool editorOpen : { true, false })
        for (const bool pickAnswered : { false, true })
            for (const bool burst : { true, false })
            {
                const juce::String name = juce::String (editorOpen ? "window open" : "window closed") +
                                          (pickAnswered ? ", with the answered program picked again" : "") +
                                          (burst ? ", arrangements 40-80 ms apart" : ", arrangements 150-250 ms apart");
                if (! editorOpen && rig.format() == "VST3")
                    continue; // a VST3 wrapper with the window closed is a known case (attack7_rapid_panel_programs)
                rig.instrument().answerProgramsAfter (5.0);
                std::unique_ptr<juce::AudioProcessorEditor> editor;
                auto plugin = HostScenario::startPastRestoreWindow (rig, editor, editorOpen);
                if (plugin == nullptr)
                    return;
                std::map<int, int> arrangementProgram; // channel 2's program number per arrangement
                for (const int a : { 4, 7 })
                {
                    plugin->setCurrentProgram (a);
                    rig.play (*plugin, 400.0);
                    rig.settle (plugin.get());
                    arrangementProgram[a] = rowValue (*plugin, programNumberRow (1));
                }
                const auto from = rig.instrument().receivedCount();
                juce::Random random (editorOpen ? 11 : 12);
                std::set<int> swept;
                int lastChoice = -1, arrangement = 7, nextPanel = 40, overThePanel = 0;
                double lastHostAt = -1000.0;
                double untilHost = 0.0, untilPanel = 20.0;
                for (double t = 0.0; t < 2000.0; t += 1.0)
                {
                    bool acted = false;
                    if (t >= untilHost && t < 1700.0)
                    {
                        if (lastChoice >= 0 && lastChoice != arrangementProgram[arrangement == 4 ? 7 : 4])
                            ++overThePanel;
                        lastChoice = -1;
                        lastHostAt = t;
                        arrangement = arrangement == 4 ? 7 : 4;
                        plugin->setCurrentProgram (arrangement);
                        untilHost = t + (burst ? random.nextInt ({ 40, 81 }) : random.nextInt ({ 150, 251 }));
                        acted = true;
                    }
                    // With the arrangements apart, the player leaves each one 120 ms to reach the
                    // instrument before choosing again.
                    if (t >= untilPanel && t < 1700.0 && (burst || t - lastHostAt >= 120.0))
                    {
                        int program = nextPanel;
                        if (pickAnswered && random.nextInt (4) == 0)
                            program = arrangementProgram[arrangement];
                        else
                        {
                            nextPanel = nextPanel >= 90 ? 40 : nextPanel + 1;
                            while (nextPanel == arrangementProgram[4] || nextPanel == arrangementProgram[7])
                                ++nextPanel;
                            swept.insert (program);
                        }
                        rig.instrument().chooseOnPanel (1, 0, program);
                        lastChoice = program;
                        untilPanel = t + random.nextInt ({ 3, 16 });
                        acted = true;
                    }
                    if (acted || std::fmod (t, 10.0) == 0.0)
                    {
                        rig.processBlock (*plugin, {}, 480);
                        HostedInstrument::runMessages (1);
                    }
                    rig.advance (1.0);
                }
                // The last word: a sweep choice of its own, well after the host's last arrangement.
                const double lastAt = rig.now();
                rig.instrument().chooseOnPanel (1, 0, 95);
                lastChoice = 95;
                swept.insert (95);
                rig.play (*plugin, 1500.0);
                check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
                juce::StringArray wrong, sentBack, after;
                int arrangementsSent = 0;
                const auto all = rig.instrument().received();
                for (size_t i = from; i < all.size(); ++i)
                {
                    const auto& r = all[i];
                    if (programChannel (r.bytes) != 1)
                        continue;
                    const int number = isMakersProgram (r.bytes) ? r.bytes[8] : r.bytes[1];
                    if (number == arrangementProgram[4] || number == arrangementProgram[7])
                        ++arrangementsSent;
                    if (swept.count (number) != 0)
                        sentBack.add (juce::String (r.dueMs, 1) +
                                      " ms: " + juce::String (InstrumentModel::hex (r.bytes)));
                    if (r.dueMs > lastAt)
                        after.add (juce::String (InstrumentModel::hex (r.bytes)));
                }
                if (! sentBack.isEmpty())
                    wrong.add (juce::String (sentBack.size()) +
                               " of the player's programs went back to the instrument, the first " + sentBack[0]);
                if (! burst && arrangementsSent < overThePanel)
                    wrong.add ("the host chose an arrangement over the player's program " +
                               juce::String (overThePanel) +
                               " times, 120 ms before the next choice, but channel 2 got its program " +
                               juce::String (arrangementsSent) + " times");
                if (! after.isEmpty())
                    wrong.add ("after the player's last choice the instrument got " + after.joinIntoString (", "));
                // The host's row once the plug-in has told it the player's last choice (from its
                // message thread, as the machine lets it).
                rig.readRowsOnceTold (*plugin, { programNumberRow (1) },
                                      [&] (const std::vector<float>&)
                                      { return rowValue (*plugin, programNumberRow (1)) == lastChoice; });
                if (const int row = rowValue (*plugin, programNumberRow (1)); row != lastChoice)
                    wrong.add ("channel 2's row ends on " + juce::String (row) + ", the player chose " +
                               juce::String (lastChoice) + " last");
                check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
                traceChannel (rig, 1, from, name);
                if (tracing())
                {
                    std::map<int, int> perChannel;
                    for (size_t i = from; i < all.size(); ++i)
                        if (const int ch = programChannel (all[i].bytes); ch >= 0)
                            ++perChannel[ch + 1];
                    juce::String line;
                    for (const auto& [ch, n] : perChannel)
                        line << "ch" << ch << ":" << n << " ";
                    std::fprintf (stderr, "programs sent: %s; row of ch2 %d\n", line.toRawUTF8(),
                                  rowValue (*plugin, programNumberRow (1)));
                }
                rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
                HostScenario::finish (plugin, editor);
                rig.settle();
            }
}

const HostScenario::Registration inEffect ("attack8_the_arrangement_in_effect_chosen_again_over_edited_rows",
                                           theArrangementInEffectChosenAgainOverEditedRows);
const HostScenario::Registration sameProgramsOther ("attack8_another_arrangement_of_the_same_programs_over_edited_rows",
                                                    anotherArrangementOfTheSameProgramsOverEditedRows);
const HostScenario::Registration sessionPrograms ("attack8_a_session_over_edits_holds_its_programs",
                                                  aSessionOverEditsHoldsItsPrograms);
const HostScenario::Registration panelSweeps ("attack8_panel_sweeps_between_the_hosts_arrangements",
                                              panelSweepsBetweenTheHostsArrangements);
} // namespace
