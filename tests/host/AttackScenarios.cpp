// Cases tried from outside through the built bundles, as a user meets them: the instrument's
// answers beside a panel choice and a second track on the same output, (N)RPN rows switching
// between RPN and NRPN with 14-bit data and steps behind a backlog and from the host's own
// thread, and presets browsed by restoring sessions in quick succession.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <memory>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::channel1ProgramNumber;
using HostScenario::check;
using HostScenario::dumpsFor;
using HostScenario::finish;
using HostScenario::programNumberRow;
using HostScenario::rowOf;
using HostScenario::setRow;
using HostScenario::startPastRestoreWindow;

bool isChannel1Program (const Bytes& m)
{
    return m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && (m[6] & 15) == 0;
}

/** The channel programs the instrument received for channel 1, with the time each arrived. */
std::vector<std::pair<int, double>> channel1ProgramsReceived (HostedInstrument& rig)
{
    std::vector<std::pair<int, double>> sent;
    for (const auto& r : rig.instrument().received())
        if (isChannel1Program (r.bytes))
            sent.push_back ({ r.bytes[7] * 128 + r.bytes[8], r.dueMs });
        else if (r.bytes.size() == 2 && r.bytes[0] == 0xC0)
            sent.push_back ({ r.bytes[1], r.dueMs });
    return sent;
}

/** The host sets channel 1's Program No. to 5 (behind 1.5 s of its own system exclusive, or
    with nothing waiting but the moment the program takes to leave); while that program still
    waits the player chooses 9 on the instrument's panel. The player's choice is the last one
    made: the host's program that still waited gives way to it and never leaves, the instrument
    plays 9 and the host's row says 9. One that had left before the choice (nothing waiting) was
    heard before it, and the instrument plays 9 all the same. With answers after 5 ms, 1.2 s, or
    none. */
void panelChoiceWhileTheHostsProgramWaits (HostedInstrument& rig)
{
    struct Case
    {
        double answerMs, waitingMs, panelAfterMs;
    };
    for (const Case c : { Case { 5.0, 1500.0, 300.0 }, Case { 1200.0, 1500.0, 300.0 },
                          Case { SimulatedT4816::neverAnswers, 1500.0, 300.0 }, Case { 5.0, 0.0, 0.0 },
                          Case { SimulatedT4816::neverAnswers, 0.0, 0.0 } })
    {
        const juce::String name = "answers " +
                                  (c.answerMs < 0 ? juce::String ("never") : juce::String (c.answerMs) + " ms") + ", " +
                                  juce::String (c.waitingMs) + " ms waiting, the panel choice " +
                                  juce::String (c.panelAfterMs) + " ms after the host's";
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        rig.instrument().clearReceived();

        if (c.waitingMs > 0.0)
            rig.processBlock (*plugin, dumpsFor (c.waitingMs));
        setRow (*plugin, programNumberRow (0), 5);
        rig.processBlock (*plugin);
        if (c.panelAfterMs > 0.0)
            rig.play (*plugin, c.panelAfterMs);
        const double panelMs = rig.now();
        const size_t heardBeforePanel = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (0, 0, 9);
        rig.play (*plugin, c.waitingMs + 3500.0);
        rig.settle (plugin.get());

        // What the instrument selects last: what it received after the panel choice, or the
        // panel choice.
        int plays = 9;
        juce::StringArray sent;
        const auto received = rig.instrument().received();
        for (size_t i = heardBeforePanel; i < received.size(); ++i)
            if (const auto& m = received[i].bytes; isChannel1Program (m) || (m.size() == 2 && m[0] == 0xC0))
            {
                plays = m.size() == 2 ? m[1] : m[7] * 128 + m[8];
                sent.add (juce::String (plays) + " at +" +
                          juce::String (juce::roundToInt (received[i].dueMs - panelMs)) + " ms");
            }
        const int row = channel1ProgramNumber (*plugin);
        check (sent.isEmpty() && row == 9 && plays == 9,
               name + ": the instrument plays " + juce::String (plays) + " (received after the choice " +
                   sent.joinIntoString (", ") + ", the panel chose 9 at +0 ms), the host's row says " +
                   juce::String (row) + "; wanted 9 on both, nothing sent after the choice");
        finish (plugin, editor);
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** Two tracks on one output: the first sets channel 1's program, the instrument answers it. The
    answer is no choice for the second track either: its row keeps its own program, and neither
    sends anything back. */
void anAnswerIsNoChoiceForAnotherTrack (HostedInstrument& rig)
{
    for (const double answerMs : { 5.0, 1200.0 })
    {
        const juce::String name = "answers after " + juce::String (answerMs) + " ms";
        rig.instrument().answerProgramsAfter (answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = startPastRestoreWindow (rig, editorA);
        auto b = startPastRestoreWindow (rig, editorB);
        if (a == nullptr || b == nullptr)
            return;
        const int bBefore = channel1ProgramNumber (*b);
        const int chosen = (bBefore + 7) % 128;
        rig.instrument().clearReceived();
        setRow (*a, programNumberRow (0), chosen);
        rig.processBlock (*a);
        for (int turn = 0; turn < 300; ++turn)
        {
            rig.processBlock (*a);
            rig.processBlock (*b);
            rig.advance (10.7);
            if (turn % 10 == 0)
                HostedInstrument::runMessages (1);
        }
        rig.settle (a.get());
        juce::StringArray sent;
        for (const auto& [program, due] : channel1ProgramsReceived (rig))
            sent.add (juce::String (program));
        juce::StringArray wrong;
        if (sent != juce::StringArray (juce::String (chosen)))
            wrong.add ("the instrument was sent " + sent.joinIntoString (", ") + ", wanted " + juce::String (chosen));
        if (const int rowA = channel1ProgramNumber (*a); rowA != chosen)
            wrong.add ("the first track's row is " + juce::String (rowA));
        if (const int rowB = channel1ProgramNumber (*b); rowB != bBefore)
            wrong.add ("the second track's row went from " + juce::String (bBefore) + " to " + juce::String (rowB));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        finish (b, editorB);
        finish (a, editorA);
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** One channel's (N)RPN rows as a host automates them: RPN and NRPN selected in turn, 14-bit
    data, steps (96, 97), each step of the table in a block of its own, with the sender thread
    held behind a slow device (the blocks' hand-overs pile up) or not. Every parameter ends on
    what the host gave it. */
struct Step
{
    std::vector<std::pair<int, int>> rows; // controller, value
};

const std::vector<Step>& switchingTable()
{
    static const std::vector<Step> table {
        { { { 101, 0 }, { 100, 0 }, { 6, 2 } } },             // RPN 0/0 = 2
        { { { 99, 1 }, { 98, 2 }, { 6, 10 } } },              // NRPN 1/2 = 10
        { { { 101, 0 }, { 100, 1 }, { 6, 64 }, { 38, 5 } } }, // RPN 0/1 = 64/5 (101 unchanged)
        { { { 99, 3 }, { 98, 4 }, { 6, 20 } } },              // NRPN 3/4 = 20
        { { { 100, 0 }, { 6, 3 } } },                         // RPN 0/0 = 3
        { { { 96, 1 } } },                                    // RPN 0/0 steps up: 4
        { { { 99, 5 }, { 98, 6 }, { 6, 30 }, { 38, 40 } } },  // NRPN 5/6 = 30/40
        { { { 97, 1 } } },                                    // NRPN 5/6 steps down: 29
        // RPN 0/1 lsb = 7; the group carries data entry 6 as the rows hold it (30)
        { { { 101, 0 }, { 100, 1 }, { 38, 7 } } },
        { { { 99, 1 }, { 98, 2 }, { 6, 11 }, { 38, 12 } } }, // NRPN 1/2 = 11/12
    };
    return table;
}

const std::vector<std::pair<std::string, std::string>>& switchingEnd()
{
    static const std::vector<std::pair<std::string, std::string>> end {
        { "rpn 0/0 msb", "4" }, { "nrpn 1/2 msb", "11" }, { "nrpn 1/2 lsb", "12" }, { "rpn 0/1 msb", "30" },
        { "rpn 0/1 lsb", "7" }, { "nrpn 3/4 msb", "20" }, { "nrpn 5/6 msb", "29" }, { "nrpn 5/6 lsb", "40" },
    };
    return end;
}

struct SwitchingCase
{
    const char* name;
    bool backlog;
};

void rpnAndNrpnSwitching (HostedInstrument& rig, std::initializer_list<SwitchingCase> cases)
{
    for (const SwitchingCase c : cases)
    {
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        rig.processBlock (*plugin);
        rig.advance (50.0);
        const int channel = 2;
        if (c.backlog)
            rig.holdNextSend();
        for (const auto& step : switchingTable())
        {
            if (c.backlog)
                for (int other = 8; other < 16; ++other)
                    setRow (*plugin, rowOf (other, 74), (int) (step.rows.size() * 13 + other) % 128);
            for (auto [cc, value] : step.rows)
                setRow (*plugin, rowOf (channel, cc), value);
            rig.processBlock (*plugin);
            if (! c.backlog)
                rig.advance (11.0);
        }
        if (c.backlog)
            rig.releaseSend();
        rig.advance (20.0);
        check (rig.settle (plugin.get()), juce::String (c.name) + ": the plug-in comes to rest");

        const auto model = rig.model();
        const auto& held = model.channel (channel);
        juce::StringArray wrong;
        for (const auto& [key, value] : switchingEnd())
        {
            const auto found = held.find (key);
            const std::string got = found == held.end() ? "nothing" : found->second;
            if (got != value)
                wrong.add (juce::String (key) + " holds " + juce::String (got) + ", the host left " +
                           juce::String (value));
        }
        check (wrong.isEmpty(), juce::String (c.name) + ": " + wrong.joinIntoString ("; "));
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
        plugin.reset();
    }
}

/** A host that browses presets applies each as a state restore: sessions of different
    arrangements restored one after another, one every few milliseconds, with blocks between.
    The instrument ends on the last one's programs and, with burstThinsOut, soon after the
    burst, not sent the programs of each restore whole. */
void presetsBrowsedByRestores (HostedInstrument& rig, int restores, bool withEditor, bool burstThinsOut = true)
{
    std::vector<juce::MemoryBlock> sessions;
    std::vector<juce::StringArray> programs;
    {
        auto author = rig.createInstance();
        check (author != nullptr, "instance created: " + rig.error());
        if (author == nullptr)
            return;
        rig.prepare (*author);
        for (int arrangement = 0; arrangement < 6; ++arrangement)
        {
            author->setCurrentProgram (arrangement * 3 + 1);
            rig.play (*author, 300.0);
            rig.settle (author.get());
            programs.push_back (rig.programsHeld());
            sessions.emplace_back();
            author->getStateInformation (sessions.back());
        }
        author->releaseResources();
    }
    check (programs[0] != programs[5] || programs[1] != programs[5], "the sessions' programs differ");

    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (withEditor)
        editor = rig.startWithEditor (*plugin);
    else
        rig.prepare (*plugin);
    rig.play (*plugin, 200.0);
    rig.settle (plugin.get());
    rig.instrument().clearReceived();

    const double startMs = rig.now();
    for (int n = 0; n < restores; ++n)
    {
        const auto& session = sessions[(size_t) (n == restores - 1 ? 5 : n % 5)];
        plugin->setStateInformation (session.getData(), (int) session.getSize());
        rig.processBlock (*plugin);
        rig.advance (3.0);
    }
    const double burstEndMs = rig.now();
    rig.play (*plugin, 300.0);
    rig.settle (plugin.get());

    size_t channelPrograms = 0;
    double lastArrivalMs = startMs;
    for (const auto& r : rig.instrument().received())
    {
        if (r.bytes.size() == 10 && r.bytes[0] == 0xF0 && r.bytes[5] == 0x20)
            ++channelPrograms;
        lastArrivalMs = juce::jmax (lastArrivalMs, r.dueMs);
    }
    check (rig.programsHeld() == programs[5],
           "the instrument ends on the last session's programs: " + rig.programsHeld().joinIntoString (" ") +
               ", wanted " + programs[5].joinIntoString (" "));
    if (burstThinsOut)
    {
        check (channelPrograms <= 16 * 4, "the instrument was sent " + juce::String ((int) channelPrograms) +
                                              " channel programs for a burst of " + juce::String (restores) +
                                              " restores");
        check (lastArrivalMs - burstEndMs < 3000.0, "the last message arrived " +
                                                        juce::String ((lastArrivalMs - burstEndMs) / 1000.0, 2) +
                                                        " s after the burst");
    }
    plugin->releaseResources();
    if (editor != nullptr)
        HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin.reset();
}

/** The host's program left for the instrument; before the instrument's answer to it comes (1.2 s
    later) the player chooses 9 on the panel. The answer is no choice: the row shows the
    player's 9, which the instrument plays, and nothing goes back to the instrument. */
void panelChoiceBetweenAProgramAndItsAnswer (HostedInstrument& rig)
{
    rig.instrument().answerProgramsAfter (1200.0);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = startPastRestoreWindow (rig, editor);
    if (plugin == nullptr)
        return;
    rig.instrument().clearReceived();
    setRow (*plugin, programNumberRow (0), 5);
    rig.processBlock (*plugin);
    rig.play (*plugin, 300.0);
    rig.instrument().chooseOnPanel (0, 0, 9);
    rig.play (*plugin, 4000.0);
    rig.settle (plugin.get());
    juce::StringArray sent;
    for (const auto& [program, due] : channel1ProgramsReceived (rig))
        sent.add (juce::String (program));
    juce::StringArray wrong;
    if (sent != juce::StringArray ("5"))
        wrong.add ("the instrument was sent " + sent.joinIntoString (", ") + ", wanted 5 alone");
    if (const int row = channel1ProgramNumber (*plugin); row != 9)
        wrong.add ("the host's row is " + juce::String (row) + ", the instrument plays 9");
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    finish (plugin, editor);
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** The host's own MIDI selects channel 1's programs (bank select and program change, as a
    sequencer track does); the instrument answers each program it gets with the same program
    change (a moment later, 1.2 s later, behind 1.5 s of the host's system exclusive). The answer
    is sent nowhere: the instrument gets 5 and then 6 and ends on 6. */
void answersToTheHostsOwnProgramChanges (HostedInstrument& rig)
{
    auto answerMs = std::make_shared<double> (5.0);
    rig.instrument().addResponder (
        [answerMs] (const SimulatedT4816::Received& m, SimulatedT4816& instrument)
        {
            if (*answerMs >= 0.0 && m.bytes.size() == 2 && (m.bytes[0] & 0xF0) == 0xC0)
            {
                const auto channel = (juce::uint8) (m.bytes[0] & 15);
                instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, 0 }, m.dueMs + *answerMs);
                instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), m.bytes[1] }, m.dueMs + *answerMs);
            }
        });
    struct Case
    {
        double answer, waiting;
    };
    for (const Case c : { Case { 5.0, 0.0 }, Case { 1200.0, 0.0 }, Case { 5.0, 1500.0 }, Case { 1200.0, 1500.0 } })
    {
        *answerMs = c.answer;
        const juce::String name = "answers after " + juce::String (c.answer) + " ms, " + juce::String (c.waiting) +
                                  " ms of system exclusive waiting";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        rig.instrument().clearReceived();
        if (c.waiting > 0.0)
            rig.processBlock (*plugin, dumpsFor (c.waiting));
        const auto programBlock = [] (int number)
        {
            juce::MidiBuffer block;
            const Bytes bankHigh { 0xB0, 0, 0 }, bankLow { 0xB0, 32, 0 }, program { 0xC0, (juce::uint8) number },
                on { 0x90, 60, 100 };
            block.addEvent (bankHigh.data(), 3, 0);
            block.addEvent (bankLow.data(), 3, 0);
            block.addEvent (program.data(), 2, 0);
            block.addEvent (on.data(), 3, 10);
            return block;
        };
        rig.processBlock (*plugin, programBlock (5));
        rig.play (*plugin, 800.0);
        rig.processBlock (*plugin, programBlock (6));
        rig.play (*plugin, c.waiting + 3000.0);
        rig.settle (plugin.get());
        juce::StringArray sent;
        for (const auto& [program, due] : channel1ProgramsReceived (rig))
            sent.add (juce::String (program));
        check (sent == juce::StringArray ({ "5", "6" }),
               name + ": the instrument was sent the programs " + sent.joinIntoString (", ") + ", wanted 5, 6");
        finish (plugin, editor);
    }
    *answerMs = -1.0;
}

const HostScenario::Registration panelChoice ("a_panel_choice_replaces_the_hosts_waiting_program",
                                              panelChoiceWhileTheHostsProgramWaits);
const HostScenario::Registration otherTrack ("attack_an_answer_is_no_choice_for_another_track",
                                             anAnswerIsNoChoiceForAnotherTrack);
const HostScenario::Registration
    switching ("attack_rpn_and_nrpn_switching",
               [] (HostedInstrument& rig) {
                   rpnAndNrpnSwitching (rig, { { "blocks", false }, { "blocks behind a backlog", true } });
               });
const HostScenario::Registration between ("attack_panel_choice_between_a_program_and_its_answer",
                                          panelChoiceBetweenAProgramAndItsAnswer);
const HostScenario::Registration hostMidi ("attack_answers_to_the_hosts_own_program_changes",
                                           answersToTheHostsOwnProgramChanges);
const HostScenario::Registration browsing ("attack_presets_browsed_by_restores",
                                           [] (HostedInstrument& rig) { presetsBrowsedByRestores (rig, 300, true); });
/** The names the host shows for the plug-in's rows. */
juce::StringArray hostNames (juce::AudioPluginInstance& plugin)
{
    juce::StringArray names;
    for (auto* parameter : plugin.getParameters())
        names.add (parameter->getName (100));
    return names;
}

/** A host restores a session into an instance whose window is closed (a DAW opening a project),
    of an arrangement whose programs name no controller rows after their parameters (7) and of
    one whose programs do (1). The instrument ends on the session's programs, and the plug-in
    asks the host for nothing off the host's message thread (JUCE's VST3 hosting asserts when a
    restart is asked there, as the VST3 rules want it on the host's UI thread). The renamed rows
    reach the host once it runs the plug-in's messages itself: when the window opens, the host
    shows the names that an instance restored with its window open shows. */
void aSessionRestoredWithTheWindowClosed (HostedInstrument& rig)
{
    bool renamed = false;
    for (const int arrangement : { 7, 1 })
    {
        const juce::String name = "arrangement " + juce::String (arrangement);
        juce::MemoryBlock state;
        juce::StringArray programs;
        {
            auto author = rig.createInstance();
            check (author != nullptr, "instance created: " + rig.error());
            if (author == nullptr)
                return;
            rig.prepare (*author);
            author->setCurrentProgram (arrangement);
            rig.play (*author, 300.0);
            rig.settle (author.get());
            programs = rig.programsHeld();
            author->getStateInformation (state);
            author->releaseResources();
        }
        // The names as the host shows them when it restores the session with the window open.
        juce::StringArray namesWithTheWindowOpen;
        {
            auto reference = rig.createInstance();
            check (reference != nullptr, "instance created: " + rig.error());
            if (reference == nullptr)
                return;
            auto editor = rig.startWithEditor (*reference);
            rig.play (*reference, 200.0);
            rig.settle (reference.get());
            reference->setStateInformation (state.getData(), (int) state.getSize());
            rig.play (*reference, 300.0);
            rig.settle (reference.get());
            namesWithTheWindowOpen = hostNames (*reference);
            reference->releaseResources();
            HostedInstrument::closeEditor (*reference, std::move (editor));
        }

        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        const auto namesAtTheStart = hostNames (*plugin);
        renamed = renamed || namesAtTheStart != namesWithTheWindowOpen;
        rig.prepare (*plugin);
        rig.play (*plugin, 200.0);
        rig.settle (plugin.get());
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        rig.play (*plugin, 300.0);
        rig.settle (plugin.get());
        check (rig.programsHeld() == programs, name + ": the instrument ends on the session's programs");

        auto editor = HostedInstrument::openEditor (*plugin);
        rig.play (*plugin, 300.0);
        rig.settle (plugin.get());
        const auto names = hostNames (*plugin);
        juce::String firstDifference;
        for (int i = 0; i < juce::jmin (names.size(), namesWithTheWindowOpen.size()) && firstDifference.isEmpty(); ++i)
            if (names[i] != namesWithTheWindowOpen[i])
                firstDifference = "row " + juce::String (i) + " shows \"" + names[i] + "\", wanted \"" +
                                  namesWithTheWindowOpen[i] + "\"";
        check (names.size() == namesWithTheWindowOpen.size() && firstDifference.isEmpty(),
               name + ": once the window opens the host shows the session's names (" + firstDifference + ")");
        plugin->releaseResources();
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin.reset();
    }
    // JUCE's LV2 hosting names the rows once, from the bundle's description.
    if (rig.format() == "VST3")
        check (renamed, "a session renames controller rows");
}

const HostScenario::Registration restoredClosed ("attack_a_session_restored_with_the_window_closed",
                                                 aSessionRestoredWithTheWindowClosed);
/** A few restores 3 ms apart into an instance whose window is closed: each renames controller
    rows and changes the current program, and the plug-in asks the host for nothing off the
    host's message thread; the instrument ends on the last session's programs. (How much of a
    burst reaches the instrument is drawn by attack_presets_browsed_by_restores.) */
const HostScenario::Registration browsingFew ("attack_a_few_restores_without_the_editor", [] (HostedInstrument& rig)
                                              { presetsBrowsedByRestores (rig, 6, false, false); });
} // namespace
