// Cases tried from outside through the built bundles, as a user meets them: the player choosing
// programs on half the channels while the instrument still owes answers to the host's sixteen, or
// choosing the program the host left on an instrument that never answers; a row set back to the
// value it held right after a restore changed it; arrangement choices while several of the host's
// threads automate the same channels; presets browsed across the host's prepare; (N)RPN numbers
// switched in every block on eight channels far faster than the cable carries, and low halves set
// alone while the numbers move; tracks on one output across one or two replugs with slow answers,
// an older program's answer coming after a later one owed to the next output, a panel choice right
// as the output comes back, one of three tracks removed while the output is gone; and the first of
// three tracks removed under the instrument's clock and system exclusive flood while the windows
// turn.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::anotherTrack;
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::heldValueOf;
using HostScenario::isMakersProgram;
using HostScenario::letTheDevicesBeLookedAt;
using HostScenario::plays;
using HostScenario::programNumberRow;
using HostScenario::programsSentTo;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::sessionBrightness;
using HostScenario::sessionProgram;
using HostScenario::sessionsByRows;
using HostScenario::setRow;
using HostScenario::traceChannel;
using HostScenario::tracing;

// -- 1. The player chooses on half the channels while sixteen answers are due -------------------

/** One track (window open or closed). The host sets all sixteen channels' Program No. rows in one
    block (behind 1.5 s of its own system exclusive, or not); the instrument answers after 5 ms or
    1.2 s. While answers are due (or the programs still wait) the player chooses other programs on
    channels 9-16. Channels 1-8 end on the host's programs, rows and instrument alike; channels
    9-16's rows show the player's choices; once the player has chosen nothing more goes to 9-16,
    and where the host's programs still waited behind the dumps none of them leaves. Nothing goes
    to the instrument once it rests. */
void panelChoicesWhileSixteenAnswersAreDue (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        double answerMs;
        bool dumps, windowOpen;
        double chooseAfterMs;
    };
    const std::vector<Case> cases {
        { "answers after 1.2 s, the choices 300 ms after the sends, window open", 1200.0, false, true, 300.0 },
        { "answers after 1.2 s, the choices 300 ms after the sends, window closed", 1200.0, false, false, 300.0 },
        { "behind dumps, answers after 1.2 s, the choices while the programs wait, window open", 1200.0, true, true,
          400.0 },
        { "behind dumps, answers after 5 ms, the choices while the programs wait, window closed", 5.0, true, false,
          400.0 },
        { "answers after 5 ms, the choices after the answers, window closed", 5.0, false, false, 300.0 },
        { "no answers, the choices 300 ms after the sends, window open", SimulatedT4816::neverAnswers, false, true,
          300.0 },
    };
    int k = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        const int base = 10 + (k++ % 3) * 4;
        const auto asked = [base] (int channel) { return base + channel * 5; };
        const auto chosen = [base] (int channel) { return base + channel * 5 + 2; };
        if (c.dumps)
            rig.processBlock (*plugin, HostScenario::dumpsFor (1500.0));
        for (int channel = 0; channel < 16; ++channel)
            setRow (*plugin, programNumberRow (channel), asked (channel));
        rig.processBlock (*plugin);
        const double sentAt = rig.now();
        while (rig.now() - sentAt < c.chooseAfterMs)
            blocksOf (rig, { plugin.get() }, 1);
        const auto choiceFrom = rig.instrument().receivedCount();
        for (int channel = 8; channel < 16; ++channel)
            rig.instrument().chooseOnPanel (channel, 0, chosen (channel));
        blocksOf (rig, { plugin.get() }, 400);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        for (int channel = 0; channel < 8; ++channel)
        {
            if (! plays (rig, channel, asked (channel)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the host asked for " + juce::String (asked (channel)));
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != asked (channel))
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) +
                           ", the host set " + juce::String (asked (channel)));
        }
        for (int channel = 8; channel < 16; ++channel)
        {
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != chosen (channel))
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) +
                           ", the player chose " + juce::String (chosen (channel)));
            if (const auto sent = programsSentTo (rig, channel, choiceFrom); ! sent.isEmpty())
                wrong.add ("after the player's choice channel " + juce::String (channel + 1) + " was sent " +
                           sent.joinIntoString (", "));
        }
        const auto quietFrom = rig.instrument().receivedCount();
        blocksOf (rig, { plugin.get() }, 300);
        for (int channel = 0; channel < 16; ++channel)
            if (const auto sent = programsSentTo (rig, channel, quietFrom); ! sent.isEmpty())
                wrong.add ("at rest channel " + juce::String (channel + 1) + " was sent " + sent.joinIntoString (", "));
        traceChannel (rig, 9, from, name + ", channel 10");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 1b. A silent instrument: the player chooses the program the host left ------------------------

/** One track (window open or closed); the instrument never answers programs (or, as a control,
    after 5 ms). The host sets channel 1 to 30, which leaves; 2.5 s later it sets 31 behind 1.5 s of
    its own system exclusive, and 200 ms after that the player chooses 30 on the panel (past the two
    seconds in which a program change of 30 could be the answer). 31 never leaves, the row shows the
    player's 30 and nothing goes back for it. */
void aSilentInstrumentThePlayerChoosesTheProgramTheHostLeft (HostedInstrument& rig)
{
    for (const double answerMs : { SimulatedT4816::neverAnswers, 5.0 })
        for (const bool windowOpen : { true, false })
        {
            const juce::String name = juce::String (answerMs < 0 ? "no answers" : "answers after 5 ms") +
                                      (windowOpen ? ", window open" : ", window closed");
            rig.instrument().answerProgramsAfter (answerMs);
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
            if (plugin == nullptr)
                return;
            rig.settle (plugin.get());
            const auto from = rig.instrument().receivedCount();
            setRow (*plugin, programNumberRow (0), 30);
            blocksOf (rig, { plugin.get() }, 250);
            HostedInstrument::passRealTime (2100);
            const auto laterFrom = rig.instrument().receivedCount();
            rig.processBlock (*plugin, HostScenario::dumpsFor (1500.0));
            setRow (*plugin, programNumberRow (0), 31);
            blocksOf (rig, { plugin.get() }, 20);
            rig.instrument().chooseOnPanel (0, 0, 30);
            blocksOf (rig, { plugin.get() }, 400);
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
            juce::StringArray wrong;
            if (const auto sent = programsSentTo (rig, 0, laterFrom); ! sent.isEmpty())
                wrong.add ("after the first program channel 1 was sent " + sent.joinIntoString (", "));
            if (const int r = rowValue (*plugin, programNumberRow (0)); r != 30)
                wrong.add ("channel 1's row is " + juce::String (r) + ", the player chose 30");
            traceChannel (rig, 0, from, name);
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (plugin, editor);
            rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
            rig.settle();
        }
}

// -- 1c. Two tracks' programs on one channel, a panel choice before their answers -----------------

/** Tracks A (window open) and B on one output; the instrument answers programs 1.2 s after it gets
    them. A sets channel 5 to 30 and B to 40 (both leave), or A to 30 and then 40 (the host's own
    sweep); 300 ms later the player chooses 50 on the panel, and then the answers to 30 and 40 come.
    Both tracks' rows show 50, and nothing goes to channel 5 after the choice. */
void twoTracksProgramsAndAPanelChoiceBeforeTheirAnswers (HostedInstrument& rig)
{
    for (const bool bothTracks : { true, false })
        for (int round = 0; round < 2; ++round)
        {
            const juce::String name =
                juce::String (bothTracks ? "A 30, B 40" : "A 30 then 40") + ", round " + juce::String (round + 1);
            rig.instrument().answerProgramsAfter (1200.0);
            std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
            auto a = HostScenario::startPastRestoreWindow (rig, editorA);
            if (a == nullptr)
                return;
            auto b = anotherTrack (rig);
            if (b == nullptr)
                return;
            rig.settle (a.get());
            const auto from = rig.instrument().receivedCount();
            setRow (*a, programNumberRow (4), 30);
            blocksOf (rig, { a.get(), b.get() }, 3);
            setRow (bothTracks ? *b : *a, programNumberRow (4), 40);
            blocksOf (rig, { a.get(), b.get() }, 30);
            const auto choiceFrom = rig.instrument().receivedCount();
            rig.instrument().chooseOnPanel (4, 0, 50);
            blocksOf (rig, { a.get(), b.get() }, 400);
            check (rig.settle (a.get()), name + ": the plug-in comes to rest");
            rig.settle (b.get());
            juce::StringArray wrong;
            if (const auto sent = programsSentTo (rig, 4, choiceFrom); ! sent.isEmpty())
                wrong.add ("after the player's choice channel 5 was sent " + sent.joinIntoString (", "));
            for (auto* p : { a.get(), b.get() })
                if (const int r = rowValue (*p, programNumberRow (4)); r != 50)
                    wrong.add (juce::String (p == a.get() ? "A" : "B") + "'s channel 5 row is " + juce::String (r));
            traceChannel (rig, 4, from, name);
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (b, none);
            HostScenario::finish (a, editorA);
            rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
            rig.settle();
        }
}

// -- 2. A row set back right after a restore changed it -----------------------------------------

/** One track (window open or closed) on session 0, whose host then sets controller 74 of channel 1
    to 100 (sent). It restores session 1 (74 at 33) and, right after, sets the row back to 100, the
    value it held before the restore: in the first block after it, from a thread of its own while
    the blocks run, or after a second restore (session 2). The instrument ends on 100 and the row
    shows it. Controls: a new value (77) in the first block, and no value after the restore (the
    session's 33). */
void aRowSetBackRightAfterARestore (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 3);
    if (sessions.size() != 3)
        return;
    enum class After
    {
        firstBlock,
        ownThread,
        secondRestore,
        newValue,
        nothing
    };
    struct Case
    {
        const char* name;
        After after;
    };
    const std::vector<Case> cases {
        { "back to 100 in the first block", After::firstBlock },
        { "back to 100 from the host's own thread", After::ownThread },
        { "back to 100 after a second restore", After::secondRestore },
        { "control: 77 in the first block", After::newValue },
        { "control: nothing after the restore", After::nothing },
    };
    for (const bool windowOpen : { false, true })
        for (const auto& c : cases)
            for (int round = 0; round < 2; ++round)
            {
                const juce::String name = juce::String (windowOpen ? "window open, " : "window closed, ") + c.name +
                                          ", round " + juce::String (round + 1);
                std::unique_ptr<juce::AudioProcessorEditor> editor;
                auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
                if (plugin == nullptr)
                    return;
                plugin->setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
                blocksOf (rig, { plugin.get() }, 300);
                setRow (*plugin, rowOf (0, 74), 100);
                blocksOf (rig, { plugin.get() }, 300);
                rig.settle (plugin.get());
                const auto from = rig.instrument().receivedCount();
                const int lastSession = c.after == After::secondRestore ? 2 : 1;
                plugin->setStateInformation (sessions[1].getData(), (int) sessions[1].getSize());
                if (c.after == After::secondRestore)
                {
                    rig.processBlock (*plugin, {}, 128);
                    HostedInstrument::runMessages (1);
                    plugin->setStateInformation (sessions[2].getData(), (int) sessions[2].getSize());
                }
                int wanted = sessionBrightness (lastSession);
                std::thread host;
                switch (c.after)
                {
                case After::firstBlock:
                case After::secondRestore:
                    setRow (*plugin, rowOf (0, 74), 100);
                    wanted = 100;
                    break;
                case After::ownThread:
                    host = std::thread ([&] { setRow (*plugin, rowOf (0, 74), 100); });
                    wanted = 100;
                    break;
                case After::newValue:
                    setRow (*plugin, rowOf (0, 74), 77);
                    wanted = 77;
                    break;
                case After::nothing:
                    break;
                }
                for (int b = 0; b < 4; ++b)
                {
                    rig.processBlock (*plugin, {}, 128);
                    HostedInstrument::runMessages (1);
                    rig.advance (128.0 / 48.0);
                }
                if (host.joinable())
                    host.join();
                blocksOf (rig, { plugin.get() }, 300);
                check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
                juce::StringArray wrong;
                for (int channel = 0; channel < 4; ++channel)
                    if (! plays (rig, channel, sessionProgram (lastSession, channel)))
                        wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                                   ", the session " + juce::String (sessionProgram (lastSession, channel)));
                if (const auto got = heldValueOf (rig.model(), 0, "cc 74"); got != juce::String (wanted))
                    wrong.add ("channel 1 cc 74 is " + got + ", wanted " + juce::String (wanted) + " (heard " +
                               HostScenario::channelTraffic (rig, 0, from) + ")");
                if (const int r = rowValue (*plugin, rowOf (0, 74)); r != wanted)
                    wrong.add ("channel 1's cc 74 row is " + juce::String (r) + ", wanted " + juce::String (wanted));
                check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
                HostScenario::finish (plugin, editor);
                rig.settle();
            }
}

// -- 2a. A program row set right after a restore -------------------------------------------------

/** One track (window open or closed) on session 0; the instrument answers programs after 5 ms (or
    never). The host restores session 1 (channels 1-4 on programs 17-20) and, in the first block
    after it (or from a thread of its own while the blocks run), sets channel 1's Program No. row to
    99 and channel 2's controller 71 to 64. The instrument ends on 99 on channel 1 and the session's
    programs on channels 2-4, controller 71 of channel 2 at 64, and the rows show the same. */
void aProgramRowSetRightAfterARestore (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 2);
    if (sessions.size() != 2)
        return;
    for (const bool windowOpen : { false, true })
        for (const bool ownThread : { false, true })
            for (const double answerMs : { 5.0, SimulatedT4816::neverAnswers })
            {
                const juce::String name = juce::String (windowOpen ? "window open" : "window closed") +
                                          (ownThread ? ", from the host's own thread" : ", in the first block") +
                                          (answerMs < 0 ? ", no answers" : ", answers after 5 ms");
                rig.instrument().answerProgramsAfter (answerMs);
                std::unique_ptr<juce::AudioProcessorEditor> editor;
                auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
                if (plugin == nullptr)
                    return;
                plugin->setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
                blocksOf (rig, { plugin.get() }, 300);
                rig.settle (plugin.get());
                const auto from = rig.instrument().receivedCount();
                plugin->setStateInformation (sessions[1].getData(), (int) sessions[1].getSize());
                const auto set = [&]
                {
                    setRow (*plugin, programNumberRow (0), 99);
                    setRow (*plugin, rowOf (1, 71), 64);
                };
                std::thread host;
                if (ownThread)
                    host = std::thread (set);
                else
                    set();
                for (int b = 0; b < 4; ++b)
                {
                    rig.processBlock (*plugin, {}, 128);
                    HostedInstrument::runMessages (1);
                    rig.advance (128.0 / 48.0);
                }
                if (host.joinable())
                    host.join();
                blocksOf (rig, { plugin.get() }, 300);
                check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
                juce::StringArray wrong;
                for (int channel = 0; channel < 4; ++channel)
                {
                    const int wanted = channel == 0 ? 99 : sessionProgram (1, channel);
                    if (! plays (rig, channel, wanted))
                        wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                                   ", wanted " + juce::String (wanted) + " (sent " +
                                   programsSentTo (rig, channel, from).joinIntoString (", ") + ")");
                    if (const int r = rowValue (*plugin, programNumberRow (channel)); r != wanted)
                        wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) +
                                   ", wanted " + juce::String (wanted));
                }
                if (const auto got = heldValueOf (rig.model(), 1, "cc 71"); got != "64")
                    wrong.add ("channel 2 cc 71 is " + got);
                if (const int r = rowValue (*plugin, rowOf (1, 71)); r != 64)
                    wrong.add ("channel 2's cc 71 row is " + juce::String (r));
                traceChannel (rig, 0, from, name);
                check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
                HostScenario::finish (plugin, editor);
                rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
                rig.settle();
            }
}

// -- 2b. Arrangement choices while several threads automate the same channels ---------------------

/** One track (window open or closed). For two seconds the host chooses arrangements on its message
    thread every 30-80 ms (one of the three whose programs differ, never the one in effect), while
    its audio thread automates the level (controller 7) of channels 1-4 in every block and a thread
    of its own automates their pan (controller 10) and controller 74 every 1-3 ms. After the last
    choice both keep automating for a few blocks (the thread at least two rounds of the four
    channels), then stop. Each of those controllers of channels 1-4 ends on the instrument as its
    row shows it, and the instrument plays the programs the rows show. */
void arrangementChoicesWhileThreadsAutomateTheSameChannels (HostedInstrument& rig)
{
    for (const bool windowOpen : { true, false })
        for (int round = 0; round < 2; ++round)
        {
            const juce::String name =
                juce::String (windowOpen ? "window open" : "window closed") + ", round " + juce::String (round + 1);
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
            if (plugin == nullptr)
                return;
            rig.settle (plugin.get());
            const auto from = rig.instrument().receivedCount();
            std::atomic<bool> stopping { false };
            std::atomic<int> threadRounds { 0 };
            std::thread automation (
                [&]
                {
                    juce::Random r (round + (windowOpen ? 50 : 70));
                    int n = 0;
                    while (! stopping.load())
                    {
                        const int channel = n % 4;
                        setRow (*plugin, rowOf (channel, 10), 1 + r.nextInt (126));
                        setRow (*plugin, rowOf (channel, 74), r.nextInt (128));
                        ++n;
                        threadRounds = n / 4;
                        std::this_thread::sleep_for (std::chrono::milliseconds (1 + r.nextInt (3)));
                    }
                });
            juce::Random random (round + 7);
            int current = plugin->getCurrentProgram(), block = 0;
            double nextChoice = rig.now();
            const double start = rig.now();
            int blocksAfter = -1, roundsAtLastChoice = -1;
            // After the last choice the thread sets every channel's pan and controller 74 twice
            // more, however late a busy machine runs it: the blocks go on until it has.
            while (blocksAfter != 0 || threadRounds.load() - roundsAtLastChoice < 2)
            {
                for (int channel = 0; channel < 4; ++channel)
                    setRow (*plugin, rowOf (channel, 7), (block * 3 + channel * 17) % 128);
                rig.processBlock (*plugin, {}, 256);
                HostedInstrument::runMessages (1);
                rig.advance (256.0 / 48.0);
                ++block;
                if (blocksAfter < 0 && rig.now() >= nextChoice)
                {
                    int next = random.nextInt (3);
                    if (next == current)
                        next = (next + 1) % 3;
                    plugin->setCurrentProgram (next);
                    current = next;
                    nextChoice = rig.now() + 30 + random.nextInt (50);
                    if (rig.now() - start > 2000.0)
                    {
                        blocksAfter = 8;
                        roundsAtLastChoice = threadRounds.load();
                    }
                }
                else if (blocksAfter > 0)
                    --blocksAfter;
            }
            stopping = true;
            automation.join();
            blocksOf (rig, { plugin.get() }, 300);
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
            const auto model = rig.model();
            juce::StringArray wrong;
            for (int channel = 0; channel < 4; ++channel)
            {
                // An arrangement may choose any bank: the number within it is what the row shows.
                const int number = rowValue (*plugin, programNumberRow (channel));
                if (rig.programsHeld()[channel].fromLastOccurrenceOf (" ", false, false).getIntValue() % 128 != number)
                    wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                               ", its row shows " + juce::String (number));
                for (const int controller : { 7, 10, 74 })
                {
                    const int row = rowValue (*plugin, rowOf (channel, controller));
                    const auto key = controller == 10 ? std::string ("pan") : "cc " + std::to_string (controller);
                    const juce::String want = controller == 10 ? "cc10 " + juce::String (row) : juce::String (row);
                    if (const auto got = heldValueOf (model, channel, key); got != want)
                        wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " is " + got +
                                   ", its row shows " + juce::String (row));
                }
            }
            traceChannel (rig, 0, from, name);
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (plugin, editor);
            rig.settle();
        }
}

// -- 2c. Presets browsed across the host's prepare -----------------------------------------------

/** One track (window open or closed). The host restores sessions on its message thread 1-20 ms
    apart (25 of them, the last of session 4), plays notes on channel 16 and chooses an arrangement
    now and then; in the middle of the burst (or right after its last restore) it prepares the track
    again at another rate and block size (JUCE's LV2 hosting makes a new instance and restores the
    state into it). The instrument ends on session 4's programs and controller 74, every note
    arrives, the queue empties within seconds and removal is quick. */
void presetsBrowsedAcrossThePrepare (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 5);
    if (sessions.size() != 5)
        return;
    struct Case
    {
        const char* name;
        bool windowOpen;
        int prepareAt; // the restore after which the host prepares again
        bool arrangements;
    };
    const std::vector<Case> cases {
        { "window open, prepared in the middle", true, 12, false },
        { "window closed, prepared in the middle, arrangements", false, 12, true },
        { "window open, prepared right after the last, arrangements", true, 24, true },
        { "window closed, prepared right after the last", false, 24, false },
    };
    int seed = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        constexpr int restores = 25;
        juce::Random r (++seed);
        std::set<int> keys;
        int block = 0, done = 0;
        double nextRestore = rig.now();
        bool prepared = false;
        while (done < restores || ! prepared)
        {
            juce::MidiBuffer midi;
            if (block % 4 == 0)
            {
                const auto key = (juce::uint8) (40 + (block / 4) % 40);
                const Bytes on { 0x9F, key, 90 }, off { 0x8F, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 60);
                keys.insert (key);
            }
            if (c.arrangements && block % 11 == 5 && done < restores - 6)
                plugin->setCurrentProgram (r.nextInt (10));
            rig.processBlock (*plugin, midi, 128);
            HostedInstrument::runMessages (1);
            rig.advance (128.0 / 48.0);
            ++block;
            if (done < restores && rig.now() >= nextRestore)
            {
                const int which = done == restores - 1 ? 4 : r.nextInt (4);
                plugin->setStateInformation (sessions[(size_t) which].getData(),
                                             (int) sessions[(size_t) which].getSize());
                ++done;
                nextRestore = rig.now() + 1 + r.nextInt (20);
            }
            if (! prepared && done > c.prepareAt)
            {
                plugin->releaseResources();
                rig.prepare (*plugin, 44100.0, 256);
                prepared = true;
            }
        }
        const double lastAt = rig.now();
        blocksOf (rig, { plugin.get() }, 300);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        for (int channel = 0; channel < 4; ++channel)
            if (! plays (rig, channel, sessionProgram (4, channel)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the last session " + juce::String (sessionProgram (4, channel)));
        if (const auto got = heldValueOf (rig.model(), 0, "cc 74"); got != juce::String (sessionBrightness (4)))
            wrong.add ("channel 1 cc 74 is " + got + ", the last session's " + juce::String (sessionBrightness (4)));
        if (const int row = rowValue (*plugin, rowOf (0, 74)); row != sessionBrightness (4))
            wrong.add ("channel 1's cc 74 row is " + juce::String (row));
        std::set<int> seen;
        double lastHeard = lastAt;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
        {
            if (const auto& m = all[i].bytes; m.size() == 3 && m[0] == 0x9F && m[2] > 0)
                seen.insert (m[1]);
            lastHeard = std::max (lastHeard, all[i].dueMs);
        }
        if (seen.size() != keys.size())
            wrong.add (juce::String ((int) seen.size()) + " of " + juce::String ((int) keys.size()) +
                       " keys reached the instrument");
        if (lastHeard - lastAt > 10000.0)
            wrong.add ("the instrument heard the last message " + juce::String ((lastHeard - lastAt) / 1000.0, 1) +
                       " s after the burst");
        traceChannel (rig, 0, from, name);
        plugin->releaseResources();
        if (editor != nullptr)
            HostedInstrument::closeEditor (*plugin, std::move (editor));
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        rig.settle();
    }
}

// -- 3. (N)RPN numbers switched in every block on eight channels --------------------------------

/** One track (window open or closed). In every block of 128 samples, on channels 1-8, the host
    selects one of eight parameters (NRPN 1/0-3 by the number rows 99 and 98, or RPN 0/0-3 by 101
    and 100; usually only the low number changes) and sets its data (6 and 38); the high data half
    names the parameter it was set for (parameter * 16 + a count). Every eighth block a note on one
    of the channels, every 50th the Program No. row of one. Many times what the cable carries, for
    3 s, then quiet. Every data entry the instrument hears lands on the parameter its value was
    set for; every parameter ends on the host's last value for it (both halves); every note
    arrives under 0.5 s after it was played; every channel plays its last program; removal is
    quick. */
void numbersSwitchedInEveryBlockOnEightChannels (HostedInstrument& rig)
{
    for (const bool windowOpen : { true, false })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        juce::Random random (windowOpen ? 13 : 31);
        // last[channel][parameter] = {msb, lsb} the host set
        std::vector<std::map<int, std::pair<int, int>>> last (8);
        std::vector<int> lastProgram (8, -1);
        std::map<int, std::vector<double>> madeAt;
        // What the number rows hold and which pair the host set last: a block whose number rows
        // already hold the pair it selects changes no number and sends to the pair set last, so
        // the host always selects through a number that changes.
        std::vector<int> rowNrpnHigh (8), rowNrpnLow (8), rowRpnHigh (8), rowRpnLow (8), lastPair (8, -1),
            lastLow (8, -1);
        for (int channel = 0; channel < 8; ++channel)
        {
            rowNrpnHigh[(size_t) channel] = rowValue (*plugin, rowOf (channel, 99));
            rowNrpnLow[(size_t) channel] = rowValue (*plugin, rowOf (channel, 98));
            rowRpnHigh[(size_t) channel] = rowValue (*plugin, rowOf (channel, 101));
            rowRpnLow[(size_t) channel] = rowValue (*plugin, rowOf (channel, 100));
        }
        int block = 0;
        const double start = rig.now();
        while (rig.now() - start < 3000.0)
        {
            juce::MidiBuffer midi;
            for (int channel = 0; channel < 8; ++channel)
            {
                const auto ch = (size_t) channel;
                int parameter = random.nextInt (8);
                const bool rpn = parameter >= 4;
                const int pair = rpn ? 1 : 0;
                const bool numbersHeld = rpn ? (rowRpnHigh[ch] == 0 && rowRpnLow[ch] == parameter % 4)
                                             : (rowNrpnHigh[ch] == 1 && rowNrpnLow[ch] == parameter % 4);
                if (numbersHeld && lastPair[ch] != pair)
                    parameter = (rpn ? 4 : 0) + (parameter + 1) % 4;
                const int number = parameter % 4;
                lastPair[ch] = pair;
                (rpn ? rowRpnHigh : rowNrpnHigh)[ch] = rpn ? 0 : 1;
                (rpn ? rowRpnLow : rowNrpnLow)[ch] = number;
                if (rpn)
                {
                    setRow (*plugin, rowOf (channel, 101), 0);
                    setRow (*plugin, rowOf (channel, 100), number);
                }
                else
                {
                    setRow (*plugin, rowOf (channel, 99), 1);
                    setRow (*plugin, rowOf (channel, 98), number);
                }
                const int high = parameter * 16 + (block + channel) % 16;
                int low = (high * 37 + block) % 128;
                if (low == lastLow[ch])
                    low = (low + 1) % 128;
                lastLow[ch] = low;
                setRow (*plugin, rowOf (channel, 6), high);
                setRow (*plugin, rowOf (channel, 38), low);
                last[(size_t) channel][parameter] = { high, low };
            }
            if (block % 50 == 25)
            {
                const int channel = (block / 50) % 8, number = 40 + (block / 50) % 60;
                setRow (*plugin, programNumberRow (channel), number);
                lastProgram[(size_t) channel] = number;
            }
            if (block % 8 == 0)
            {
                const int channel = (block / 8) % 8;
                const auto key = (juce::uint8) (36 + (block / 8) % 48);
                const Bytes on { (juce::uint8) (0x90 | channel), key, 90 },
                    off { (juce::uint8) (0x80 | channel), key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 100);
                madeAt[channel * 128 + key].push_back (rig.now());
            }
            rig.processBlock (*plugin, midi, 128);
            HostedInstrument::runMessages (0);
            rig.advance (128.0 / 48.0);
            ++block;
        }
        blocksOf (rig, { plugin.get() }, 200);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        // Follow the selection on the instrument as it heard the stream.
        struct Sel
        {
            int nrpn[2] { -1, -1 }, rpn[2] { 127, 127 };
            bool rpnSelected = false, any = false;
        };
        std::vector<Sel> sel (16);
        int misplaced = 0;
        juce::String firstMisplaced;
        std::map<int, size_t> heardOf;
        double worst = 0.0;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0)
            {
                const int id = (m[0] & 15) * 128 + m[1];
                auto& times = madeAt[id];
                if (const size_t n = heardOf[id]++; n < times.size())
                    worst = std::max (worst, all[i].dueMs - times[n]);
            }
            if (m.size() != 3 || (m[0] & 0xF0) != 0xB0 || (m[0] & 15) >= 8)
                continue;
            auto& s = sel[(size_t) (m[0] & 15)];
            switch (m[1])
            {
            case 99:
                s.nrpn[0] = m[2];
                s.rpnSelected = false;
                s.any = true;
                break;
            case 98:
                s.nrpn[1] = m[2];
                s.rpnSelected = false;
                s.any = true;
                break;
            case 101:
                s.rpn[0] = m[2];
                s.rpnSelected = true;
                s.any = true;
                break;
            case 100:
                s.rpn[1] = m[2];
                s.rpnSelected = true;
                s.any = true;
                break;
            case 6:
            {
                const int wantedParameter = m[2] / 16;
                int parameter = -1;
                if (s.any && s.rpnSelected && s.rpn[0] == 0 && s.rpn[1] >= 0 && s.rpn[1] < 4)
                    parameter = 4 + s.rpn[1];
                else if (s.any && ! s.rpnSelected && s.nrpn[0] == 1 && s.nrpn[1] >= 0 && s.nrpn[1] < 4)
                    parameter = s.nrpn[1];
                if (parameter != wantedParameter)
                {
                    if (misplaced++ == 0)
                        firstMisplaced = "channel " + juce::String ((m[0] & 15) + 1) + " data " + juce::String (m[2]) +
                                         " (for parameter " + juce::String (wantedParameter) +
                                         ") landed on parameter " + juce::String (parameter) + " at " +
                                         juce::String (all[i].dueMs, 1) + " ms";
                }
                break;
            }
            default:
                break;
            }
        }
        if (misplaced > 0)
            wrong.add (juce::String (misplaced) +
                       " data entries landed on another parameter; the first: " + firstMisplaced);
        int notesHeard = 0, notesMade = 0;
        for (const auto& [id, times] : madeAt)
        {
            notesMade += (int) times.size();
            notesHeard += (int) heardOf[id];
        }
        if (notesHeard != notesMade)
            wrong.add (juce::String (notesHeard) + " of " + juce::String (notesMade) + " notes arrived");
        if (worst > 500.0)
            wrong.add ("a note arrived " + juce::String (worst, 0) + " ms after the host played it");
        if (tracing())
            std::fprintf (stderr, "%s: %d blocks, worst note %.0f ms\n", name.toRawUTF8(), block, worst);
        const auto model = rig.model();
        for (int channel = 0; channel < 8; ++channel)
        {
            for (const auto& [parameter, value] : last[(size_t) channel])
            {
                const std::string key =
                    parameter >= 4 ? "rpn 0/" + std::to_string (parameter - 4) : "nrpn 1/" + std::to_string (parameter);
                const auto msb = heldValueOf (model, channel, key + " msb"),
                           lsb = heldValueOf (model, channel, key + " lsb");
                if (msb != juce::String (value.first) || lsb != juce::String (value.second))
                    wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " holds " + msb +
                               "/" + lsb + ", the host last set " + juce::String (value.first) + "/" +
                               juce::String (value.second));
            }
            if (lastProgram[(size_t) channel] >= 0 && ! plays (rig, channel, lastProgram[(size_t) channel]))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", the host set " + juce::String (lastProgram[(size_t) channel]));
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (plugin, editor);
        if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
            check (false, name + ": the removal took " + juce::String (took, 0) + " ms");
        rig.settle();
    }
}

// -- 3b. Low halves alone while the numbers move -------------------------------------------------

/** One track (window open or closed). On channels 1-10 the host selects NRPN 2/x (x one of four,
    changed every 20 blocks of 128 samples, staggered by channel) and in every block sets only the
    data entry's low half (38), which names the parameter it was set for (x * 32 + a count); the
    high half (6) every 16th block. Notes on one of the channels every fifth block, a Program No. row
    every 60th. For 1.5 s (about 560 blocks: on VST3 a loaded machine takes minutes for more), then
    quiet. Every low half the instrument hears lands on the parameter it
    was set for, every parameter ends on the host's last halves for it, notes arrive under 0.5 s
    after they were played. */
void lowHalvesAloneWhileTheNumbersMove (HostedInstrument& rig)
{
    for (const bool windowOpen : { false, true })
    {
        const juce::String name = windowOpen ? "window open" : "window closed";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        constexpr int channels = 10;
        std::vector<int> parameter (channels, -1), high (channels, -1), low (channels, -1);
        std::vector<std::map<int, std::pair<int, int>>> last (channels);
        std::map<int, std::vector<double>> madeAt;
        int block = 0;
        const double start = rig.now();
        while (rig.now() - start < 1500.0)
        {
            juce::MidiBuffer midi;
            for (int channel = 0; channel < channels; ++channel)
            {
                const auto ch = (size_t) channel;
                if ((block + channel * 2) % 20 == 0 || parameter[ch] < 0)
                {
                    const int next = parameter[ch] < 0 ? channel % 4 : (parameter[ch] + 1 + (block / 20) % 3) % 4;
                    setRow (*plugin, rowOf (channel, 99), 2);
                    setRow (*plugin, rowOf (channel, 98), next);
                    parameter[ch] = next;
                    // a new parameter's value: both halves, so that its high half is the host's
                    high[ch] = (block / 16 + channel) % 128;
                    setRow (*plugin, rowOf (channel, 6), high[ch]);
                }
                else if (block % 16 == channel % 16)
                {
                    high[ch] = (high[ch] + 1 + channel) % 128;
                    setRow (*plugin, rowOf (channel, 6), high[ch]);
                }
                int l = parameter[ch] * 32 + (block + channel) % 32;
                if (l == low[ch])
                    l = parameter[ch] * 32 + (l + 1) % 32;
                low[ch] = l;
                setRow (*plugin, rowOf (channel, 38), l);
                last[ch][parameter[ch]] = { high[ch], l };
            }
            if (block % 60 == 30)
                setRow (*plugin, programNumberRow ((block / 60) % channels), 50 + (block / 60) % 50);
            if (block % 5 == 0)
            {
                const int channel = (block / 5) % channels;
                const auto key = (juce::uint8) (36 + (block / 5) % 48);
                const Bytes on { (juce::uint8) (0x90 | channel), key, 90 },
                    off { (juce::uint8) (0x80 | channel), key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 100);
                madeAt[channel * 128 + key].push_back (rig.now());
            }
            rig.processBlock (*plugin, midi, 128);
            HostedInstrument::runMessages (0);
            rig.advance (128.0 / 48.0);
            ++block;
        }
        blocksOf (rig, { plugin.get() }, 200);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        std::vector<std::pair<int, int>> nrpn (16, { -1, -1 });
        std::vector<bool> rpnSelected (16, false);
        int misplaced = 0;
        juce::String firstMisplaced;
        std::map<int, size_t> heardOf;
        double worst = 0.0;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0)
            {
                const int id = (m[0] & 15) * 128 + m[1];
                auto& times = madeAt[id];
                if (const size_t n = heardOf[id]++; n < times.size())
                    worst = std::max (worst, all[i].dueMs - times[n]);
            }
            if (m.size() != 3 || (m[0] & 0xF0) != 0xB0)
                continue;
            const auto ch = (size_t) (m[0] & 15);
            if (m[1] == 99)
                nrpn[ch].first = m[2], rpnSelected[ch] = false;
            else if (m[1] == 98)
                nrpn[ch].second = m[2], rpnSelected[ch] = false;
            else if (m[1] == 101 || m[1] == 100)
                rpnSelected[ch] = true;
            else if (m[1] == 38 && ch < (size_t) channels)
            {
                const bool right = ! rpnSelected[ch] && nrpn[ch].first == 2 && nrpn[ch].second == m[2] / 32;
                if (! right && misplaced++ == 0)
                    firstMisplaced = "channel " + juce::String ((int) ch + 1) + " low half " + juce::String (m[2]) +
                                     " (for NRPN 2/" + juce::String (m[2] / 32) + ") landed on " +
                                     (rpnSelected[ch] ? juce::String ("an RPN")
                                                      : "NRPN " + juce::String (nrpn[ch].first) + "/" +
                                                            juce::String (nrpn[ch].second)) +
                                     " at " + juce::String (all[i].dueMs, 1) + " ms";
            }
        }
        if (misplaced > 0)
            wrong.add (juce::String (misplaced) +
                       " low halves landed on another parameter; the first: " + firstMisplaced);
        int notesHeard = 0, notesMade = 0;
        for (const auto& [id, times] : madeAt)
        {
            notesMade += (int) times.size();
            notesHeard += (int) heardOf[id];
        }
        if (notesHeard != notesMade)
            wrong.add (juce::String (notesHeard) + " of " + juce::String (notesMade) + " notes arrived");
        if (worst > 500.0)
            wrong.add ("a note arrived " + juce::String (worst, 0) + " ms after the host played it");
        const auto model = rig.model();
        for (int channel = 0; channel < channels; ++channel)
            for (const auto& [p, value] : last[(size_t) channel])
            {
                const std::string key = "nrpn 2/" + std::to_string (p);
                const auto msb = heldValueOf (model, channel, key + " msb"),
                           lsb = heldValueOf (model, channel, key + " lsb");
                if (msb != juce::String (value.first) || lsb != juce::String (value.second))
                    wrong.add ("channel " + juce::String (channel + 1) + " " + juce::String (key) + " holds " + msb +
                               "/" + lsb + ", the host last set " + juce::String (value.first) + "/" +
                               juce::String (value.second));
            }
        if (tracing())
            std::fprintf (stderr, "%s: %d blocks, worst note %.0f ms\n", name.toRawUTF8(), block, worst);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        HostScenario::finish (plugin, editor);
        if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
            check (false, name + ": the removal took " + juce::String (took, 0) + " ms");
        rig.settle();
    }
}

// -- 4. Three tracks across a replug with slow answers -------------------------------------------

/** Tracks A (window open), B and C on one output; the instrument answers programs after 1.2 s. A
    sets channel 4 to 44 (it leaves at once); C sends 1.5 s of system exclusive; behind it A sets
    channel 1 to 21 and B channel 2 to 22. The output is pulled (its input stays) before those
    leave, and noticed. While it is gone A sets channel 1 to 31, B plays a note on channel 2, and
    the player chooses 77 on channel 3 on the panel. It comes back (the answer to 44 came while it
    was gone); then, in some cases, B sets channel 1 to 41. The instrument ends on 31 (or B's 41)
    for channel 1, 22 for channel 2 and 44 for channel 4; A's row of channel 1 stays on 31 (an
    answer to B's program is no choice), channel 3's rows show 77 on every track and nothing goes
    to channel 3; no key hangs. */
void threeTracksAcrossAReplugWithSlowAnswers (HostedInstrument& rig)
{
    int plugIns = 0;
    for (const bool bLast : { false, true })
        for (int round = 0; round < 2; ++round)
        {
            const juce::String name = juce::String (bLast ? "B asks for channel 1 last" : "A's channel 1 last") +
                                      ", round " + juce::String (round + 1);
            rig.instrument().answerProgramsAfter (1200.0);
            std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
            auto a = HostScenario::startPastRestoreWindow (rig, editorA);
            if (a == nullptr)
                return;
            auto b = anotherTrack (rig);
            auto c = anotherTrack (rig);
            if (b == nullptr || c == nullptr)
                return;
            rig.settle (a.get());
            HostedInstrument::passRealTime (2100);
            const auto from = rig.instrument().receivedCount();
            setRow (*a, programNumberRow (3), 44);
            blocksOf (rig, { a.get(), b.get(), c.get() }, 3);
            rig.processBlock (*c, HostScenario::dumpsFor (1500.0));
            setRow (*a, programNumberRow (0), 21);
            setRow (*b, programNumberRow (1), 22);
            blocksOf (rig, { a.get(), b.get(), c.get() }, 10);
            rig.instrument().unplug (false, true);
            letTheDevicesBeLookedAt (rig, { a.get(), b.get(), c.get() });
            setRow (*a, programNumberRow (0), 31);
            juce::MidiBuffer note;
            const Bytes on { 0x91, 64, 100 }, off { 0x81, 64, 0 };
            note.addEvent (on.data(), 3, 0);
            note.addEvent (off.data(), 3, 200);
            rig.processBlock (*b, note);
            rig.instrument().chooseOnPanel (2, 0, 77);
            blocksOf (rig, { a.get(), b.get(), c.get() }, 150);
            const auto backFrom = rig.instrument().receivedCount();
            rig.instrument().plugIn ("-thirteen" + juce::String (++plugIns));
            letTheDevicesBeLookedAt (rig, { a.get(), b.get(), c.get() });
            int wanted1 = 31;
            if (bLast)
            {
                blocksOf (rig, { a.get(), b.get(), c.get() }, 20);
                setRow (*b, programNumberRow (0), 41);
                wanted1 = 41;
            }
            blocksOf (rig, { a.get(), b.get(), c.get() }, 400);
            check (rig.settle (a.get()), name + ": the plug-in comes to rest");
            rig.settle (b.get());
            rig.settle (c.get());
            juce::StringArray wrong;
            const std::pair<int, int> wanted[] = { { 0, wanted1 }, { 1, 22 }, { 3, 44 } };
            for (const auto& [channel, number] : wanted)
                if (! plays (rig, channel, number))
                    wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                               ", the host last asked for " + juce::String (number) + " (sent " +
                               programsSentTo (rig, channel, from).joinIntoString (", ") + ")");
            if (const int r = rowValue (*a, programNumberRow (0)); r != 31)
                wrong.add ("A's channel 1 row is " + juce::String (r) + ", A set 31");
            if (const int r = rowValue (*b, programNumberRow (1)); r != 22)
                wrong.add ("B's channel 2 row is " + juce::String (r) + ", B set 22");
            if (const int r = rowValue (*a, programNumberRow (3)); r != 44)
                wrong.add ("A's channel 4 row is " + juce::String (r) + ", A set 44");
            for (auto* p : { a.get(), b.get(), c.get() })
                if (const int r = rowValue (*p, programNumberRow (2)); r != 77)
                    wrong.add (juce::String (p == a.get()   ? "A"
                                             : p == b.get() ? "B"
                                                            : "C") +
                               "'s channel 3 row is " + juce::String (r) + ", the player chose 77");
            if (const auto sent = programsSentTo (rig, 2, from); ! sent.isEmpty())
                wrong.add ("channel 3 was sent " + sent.joinIntoString (", "));
            if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
                wrong.add ("the instrument still holds " + held);
            const auto quietFrom = rig.instrument().receivedCount();
            blocksOf (rig, { a.get(), b.get(), c.get() }, 300);
            for (int channel = 0; channel < 4; ++channel)
                if (const auto sent = programsSentTo (rig, channel, quietFrom); ! sent.isEmpty())
                    wrong.add ("at rest channel " + juce::String (channel + 1) + " was sent " +
                               sent.joinIntoString (", "));
            traceChannel (rig, 0, backFrom, name + ", channel 1 once back");
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (c, none);
            HostScenario::finish (b, none);
            HostScenario::finish (a, editorA);
            rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
            rig.settle();
        }
}

// -- 4b. Programs that left before the first pull, answered after the second return ----------------

/** Two tracks on one output (A's window open); the instrument answers programs 1.2 s after it gets
    them. A sets channels 1-3 to 11-13, either handed over and gone before B's 1.5 s of system
    exclusive or waiting behind 1.5 s of A's own; the output is pulled, and while it is gone A sets
    channel 1 to 21 and B channel 2 to 22; it comes back. A sets channel 3 to 23, either gone before
    B's next 1.5 s of system exclusive or behind A's own; the output is pulled a second time, the
    player chooses 66 on channel 1 (the input stays), and it comes back. Every answer then comes.
    The instrument ends on 22 and 23 on channels 2 and 3; A's rows show 66, 12 and 23 (no answer is
    a panel choice), B's channel 1 row 66; channel 1 gets no program after the player's choice. */
void programsGoneBeforeThePullAnsweredAfterTheSecondReturn (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool firstGone, secondGone;
    };
    const std::vector<Case> cases {
        { "first programs gone before the dumps, the second behind them", true, false },
        { "both gone before the dumps", true, true },
        { "first programs behind the dumps, the second gone before them", false, true },
        { "both behind the dumps", false, false },
    };
    int plugIns = 0;
    for (const auto& c : cases)
        for (int round = 0; round < 2; ++round)
        {
            const juce::String name = juce::String (c.name) + ", round " + juce::String (round + 1);
            rig.instrument().answerProgramsAfter (1200.0);
            std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
            auto a = HostScenario::startPastRestoreWindow (rig, editorA);
            if (a == nullptr)
                return;
            auto b = anotherTrack (rig);
            if (b == nullptr)
                return;
            rig.settle (a.get());
            const auto from = rig.instrument().receivedCount();
            const auto programs = [&] (std::initializer_list<std::pair<int, int>> set, bool gone)
            {
                // Behind: A's own system exclusive goes ahead of the rows its next block hands over
                // (another track's may reach the queue after them).
                if (! gone)
                    rig.processBlock (*a, HostScenario::dumpsFor (1500.0));
                for (const auto& [channel, number] : set)
                    setRow (*a, programNumberRow (channel), number);
                rig.processBlock (*a);
                HostedInstrument::runMessages (1);
                if (gone)
                {
                    blocksOf (rig, { a.get() }, 3);
                    rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
                }
            };
            programs ({ { 0, 11 }, { 1, 12 }, { 2, 13 } }, c.firstGone);
            blocksOf (rig, { a.get(), b.get() }, 20);
            rig.instrument().unplug (false, true);
            letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            setRow (*a, programNumberRow (0), 21);
            setRow (*b, programNumberRow (1), 22);
            blocksOf (rig, { a.get(), b.get() }, 5);
            rig.instrument().plugIn ("-gone" + juce::String (++plugIns));
            letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            blocksOf (rig, { a.get(), b.get() }, 30);
            programs ({ { 2, 23 } }, c.secondGone);
            blocksOf (rig, { a.get(), b.get() }, 10);
            rig.instrument().unplug (false, true);
            letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            rig.instrument().chooseOnPanel (0, 0, 66);
            const double panelAt = rig.now();
            blocksOf (rig, { a.get(), b.get() }, 5);
            rig.instrument().plugIn ("-gone" + juce::String (++plugIns));
            letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            blocksOf (rig, { a.get(), b.get() }, 400);
            check (rig.settle (a.get()), name + ": the plug-in comes to rest");
            rig.settle (b.get());
            for (int channel = 0; channel < 3; ++channel)
                traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1));
            juce::StringArray wrong;
            if (! plays (rig, 1, 22))
                wrong.add ("channel 2 plays " + rig.programsHeld()[1] + ", B last asked for 22");
            if (! plays (rig, 2, 23))
                wrong.add ("channel 3 plays " + rig.programsHeld()[2] + ", A last asked for 23");
            const auto all = rig.instrument().received();
            for (size_t i = from; i < all.size(); ++i)
                if (const auto& m = all[i].bytes; all[i].dueMs >= panelAt && isMakersProgram (m) && (m[6] & 15) == 0)
                    wrong.add ("after the player's choice channel 1 got " + juce::String (InstrumentModel::hex (m)));
            const std::pair<int, int> rowsA[] = { { 0, 66 }, { 1, 12 }, { 2, 23 } };
            for (const auto& [channel, number] : rowsA)
                if (const int r = rowValue (*a, programNumberRow (channel)); r != number)
                    wrong.add ("A's channel " + juce::String (channel + 1) + " row is " + juce::String (r) +
                               ", wanted " + juce::String (number));
            if (const int r = rowValue (*b, programNumberRow (0)); r != 66)
                wrong.add ("B's channel 1 row is " + juce::String (r) + ", the player chose 66");
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (b, none);
            HostScenario::finish (a, editorA);
            rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
            rig.settle();
        }
}

// -- 4c. Three tracks set one controller while the output is gone, one removed then -----------------

/** Tracks A (window open), B and C on one output. A holds key 60 on channel 1 with the pedal down.
    The output is pulled and noticed. While it is gone, in turn, A sets controller 74 of channel 1
    to 10, B restores session 2 (channels 1-4 on programs of their own, controller 74 of channel 1
    at 46) and C sets it to 30, in the order the case gives; then one track is removed (A, whose key
    and pedal are down, or C). It comes back. The instrument plays the session's programs and ends
    on controller 74 as the host last set it among the tracks still there (where C, the last to set
    it, was removed: the session's, or C's own, never A's older 10); no key or pedal hangs. */
void threeTracksSetOneControllerWhileGoneOneRemoved (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 3);
    if (sessions.size() != 3)
        return;
    struct Case
    {
        const char* name;
        const char* order; // who sets, in turn: a, b (the session), c
        char removed;
    };
    const std::vector<Case> cases {
        { "A, B's session, C; A removed", "abc", 'a' },
        { "A, C, B's session; A removed", "acb", 'a' },
        { "C, B's session, A; C removed", "cba", 'c' },
        { "A, B's session, C; C removed", "abc", 'c' },
    };
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = anotherTrack (rig);
        auto cc = anotherTrack (rig);
        if (b == nullptr || cc == nullptr)
            return;
        {
            juce::MidiBuffer hold;
            const Bytes pedal { 0xB0, 64, 127 }, key { 0x90, 60, 100 };
            hold.addEvent (pedal.data(), 3, 0);
            hold.addEvent (key.data(), 3, 1);
            rig.processBlock (*a, hold);
        }
        blocksOf (rig, { a.get(), b.get(), cc.get() }, 20);
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { a.get(), b.get(), cc.get() });
        juce::String wanted;
        for (const char* who = c.order; *who != 0; ++who)
        {
            switch (*who)
            {
            case 'a':
                setRow (*a, rowOf (0, 74), 10);
                wanted = "10";
                break;
            case 'c':
                setRow (*cc, rowOf (0, 74), 30);
                wanted = "30";
                break;
            default:
                b->setStateInformation (sessions[2].getData(), (int) sessions[2].getSize());
                wanted = juce::String (sessionBrightness (2));
                break;
            }
            blocksOf (rig, { a.get(), b.get(), cc.get() }, 5);
        }
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        if (c.removed == 'a')
            HostScenario::finish (a, editorA);
        else
            HostScenario::finish (cc, none);
        const double took = juce::Time::getMillisecondCounterHiRes() - t0;
        blocksOf (rig, { a.get(), b.get(), cc.get() }, 5);
        rig.instrument().plugIn ("-three" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), b.get(), cc.get() });
        blocksOf (rig, { a.get(), b.get(), cc.get() }, 200);
        check (rig.settle (b.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        if (took > HostScenario::removalLimitMs)
            wrong.add ("the removal took " + juce::String (took, 0) + " ms");
        for (int channel = 0; channel < 4; ++channel)
            if (! plays (rig, channel, sessionProgram (2, channel)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", B's session " + juce::String (sessionProgram (2, channel)));
        const auto got = heldValueOf (rig.model(), 0, "cc 74");
        const bool lastSetterRemoved = c.order[2] == c.removed;
        if (lastSetterRemoved ? (got != wanted && got != juce::String (sessionBrightness (2))) : got != wanted)
            wrong.add ("channel 1 cc 74 is " + got + ", the host last set " + wanted + " (heard " +
                       HostScenario::channelTraffic (rig, 0, from) + ")");
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        if (a != nullptr)
            HostScenario::finish (a, editorA);
        if (cc != nullptr)
            HostScenario::finish (cc, none);
        HostScenario::finish (b, none);
        rig.settle();
    }
}

// -- 4c. An older answer after a program owed to the next output -----------------------------------

/** One track (window open); the instrument answers programs 1.2 s after it gets them. The host
    sets channel 3 to 13, which leaves at once; then to 23 behind 1.5 s of its own system exclusive
    (or with nothing ahead of it, or while the output is gone). In some cases the output is pulled
    (its input stays) and comes back once or twice between 13 and 23, and again while 23 waits. Every answer
    then comes, 13's among them. The instrument plays 23 and the row shows 23: the answer to 13 is
    no panel choice. */
void anOlderAnswerAfterAProgramOwedToTheNextOutput (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int pullsBetween;
        bool behind, pullWhileWaiting, setWhileGone;
    };
    const std::vector<Case> cases {
        { "23 behind the dumps, the output pulled while it waits", 0, true, true, false },
        { "pulled between 13 and 23, 23 behind the dumps, pulled while it waits", 1, true, true, false },
        { "pulled twice between 13 and 23, 23 leaves at once", 2, false, false, false },
        { "23 set while the output is gone", 0, false, false, true },
        { "pulled between 13 and 23, 23 set while the output is gone", 1, false, false, true },
        { "control: 23 behind the dumps, no pull", 0, true, false, false },
        { "control: pulled between 13 and 23, 23 leaves at once", 1, false, false, false },
    };
    int plugIns = 0;
    for (const bool windowOpen : { true, false })
        for (const auto& c : cases)
        {
            const juce::String name = juce::String (windowOpen ? "window open, " : "window closed, ") + c.name;
            rig.instrument().answerProgramsAfter (1200.0);
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
            if (plugin == nullptr)
                return;
            rig.settle (plugin.get());
            const auto from = rig.instrument().receivedCount();
            setRow (*plugin, programNumberRow (2), 13);
            blocksOf (rig, { plugin.get() }, 3);
            const auto pullAndReturn = [&]
            {
                rig.instrument().unplug (false, true);
                letTheDevicesBeLookedAt (rig, { plugin.get() });
                blocksOf (rig, { plugin.get() }, 5);
                rig.instrument().plugIn ("-older" + juce::String (++plugIns));
                letTheDevicesBeLookedAt (rig, { plugin.get() });
            };
            for (int pull = 0; pull < c.pullsBetween; ++pull)
            {
                pullAndReturn();
                blocksOf (rig, { plugin.get() }, 10);
            }
            if (c.behind)
                rig.processBlock (*plugin, HostScenario::dumpsFor (1500.0));
            if (c.setWhileGone)
            {
                rig.instrument().unplug (false, true);
                letTheDevicesBeLookedAt (rig, { plugin.get() });
            }
            setRow (*plugin, programNumberRow (2), 23);
            blocksOf (rig, { plugin.get() }, 10);
            if (c.setWhileGone)
            {
                rig.instrument().plugIn ("-older" + juce::String (++plugIns));
                letTheDevicesBeLookedAt (rig, { plugin.get() });
            }
            if (c.pullWhileWaiting)
                pullAndReturn();
            blocksOf (rig, { plugin.get() }, 400);
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
            juce::StringArray wrong;
            if (! plays (rig, 2, 23))
                wrong.add ("channel 3 plays " + rig.programsHeld()[2]);
            if (const int r = rowValue (*plugin, programNumberRow (2)); r != 23)
                wrong.add ("channel 3's row is " + juce::String (r) + " (sent " +
                           programsSentTo (rig, 2, from).joinIntoString (", ") + ")");
            traceChannel (rig, 2, from, name);
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (plugin, editor);
            rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
            rig.settle();
        }
}

// -- 4d. A panel choice right as the output comes back -------------------------------------------

/** Tracks A (window open) and, in some cases, B on one output; the instrument answers programs after
    5 ms. The output is pulled (its input stays) and noticed; while it is gone the host sets channel
    1 to 40 (on A, or on B) and controller 74 of channel 2 to 50. It comes back and, as soon as the
    plug-in has noticed it, before the held clock moves, the player chooses 66 on channel 1. The rows
    of channel 1 show 66 on every track, nothing goes to channel 1 after the choice, and channel 2's
    controller reaches the instrument. */
void aPanelChoiceRightAsTheOutputComesBack (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool second, bSets;
    };
    const std::vector<Case> cases {
        { "one track", false, false },
        { "two tracks, A set it", true, false },
        { "two tracks, B set it", true, true },
    };
    int plugIns = 0;
    rig.instrument().answerProgramsAfter (5.0);
    for (const auto& c : cases)
        for (int round = 0; round < 2; ++round)
        {
            const juce::String name = juce::String (c.name) + ", round " + juce::String (round + 1);
            std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
            auto a = HostScenario::startPastRestoreWindow (rig, editorA);
            if (a == nullptr)
                return;
            std::unique_ptr<juce::AudioPluginInstance> b;
            if (c.second && (b = anotherTrack (rig)) == nullptr)
                return;
            rig.settle (a.get());
            rig.instrument().unplug (false, true);
            letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            setRow (c.bSets ? *b : *a, programNumberRow (0), 40 + round);
            setRow (*a, rowOf (1, 74), 50 + round);
            blocksOf (rig, { a.get(), b.get() }, 5);
            rig.instrument().plugIn ("-right" + juce::String (++plugIns));
            letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            const auto choiceFrom = rig.instrument().receivedCount();
            rig.instrument().chooseOnPanel (0, 0, 66);
            blocksOf (rig, { a.get(), b.get() }, 300);
            check (rig.settle (a.get()), name + ": the plug-in comes to rest");
            juce::StringArray wrong;
            if (const auto sent = programsSentTo (rig, 0, choiceFrom); ! sent.isEmpty())
                wrong.add ("after the player's choice channel 1 was sent " + sent.joinIntoString (", "));
            for (auto* p : { a.get(), b.get() })
                if (p != nullptr)
                    if (const int r = rowValue (*p, programNumberRow (0)); r != 66)
                        wrong.add (juce::String (p == a.get() ? "A" : "B") + "'s channel 1 row is " + juce::String (r));
            if (const auto got = heldValueOf (rig.model(), 1, "cc 74"); got != juce::String (50 + round))
                wrong.add ("channel 2 cc 74 is " + got);
            traceChannel (rig, 0, choiceFrom, name);
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            if (b != nullptr)
                HostScenario::finish (b, none);
            HostScenario::finish (a, editorA);
            rig.settle();
        }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

// -- 4d. The same, the later program by another road ----------------------------------------------

/** Tracks A (window open) and B on one output; the instrument answers programs 1.2 s after it gets
    them. A sets channel 3 to 13 by its row, which leaves at once; the output is pulled and comes
    back; then channel 3 gets 23 behind 1.5 s of system exclusive, by B's row (behind B's own) or
    by A's MIDI program change (LV2: a VST3 host carries no program changes as MIDI; behind A's
    own), and the output is pulled while 23 waits and comes back. Every answer then comes. The
    instrument plays 23; B's row (where B set it) shows 23 and A's stays on 13 or the host's own:
    the answer to 13 moves no row. Control: an instrument that never answers. */
void theLaterProgramByAnotherRoad (HostedInstrument& rig)
{
    std::vector<bool> byMidi { false };
    if (rig.format() == "LV2")
        byMidi.push_back (true);
    int plugIns = 0;
    for (const bool midi : byMidi)
        for (const double answerMs : { 1200.0, 1200.0, SimulatedT4816::neverAnswers })
        {
            const juce::String name = juce::String (midi ? "A's MIDI program change" : "B's row") +
                                      (answerMs < 0 ? ", control: no answers" : ", answers after 1.2 s");
            rig.instrument().answerProgramsAfter (answerMs);
            std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
            auto a = HostScenario::startPastRestoreWindow (rig, editorA);
            if (a == nullptr)
                return;
            auto b = anotherTrack (rig);
            if (b == nullptr)
                return;
            rig.settle (a.get());
            const auto from = rig.instrument().receivedCount();
            const auto pullAndReturn = [&]
            {
                rig.instrument().unplug (false, true);
                letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
                blocksOf (rig, { a.get(), b.get() }, 5);
                rig.instrument().plugIn ("-road" + juce::String (++plugIns));
                letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            };
            setRow (*a, programNumberRow (2), 13);
            blocksOf (rig, { a.get(), b.get() }, 3);
            pullAndReturn();
            blocksOf (rig, { a.get(), b.get() }, 10);
            if (midi)
            {
                rig.processBlock (*a, HostScenario::dumpsFor (1500.0));
                juce::MidiBuffer pc;
                const Bytes change { 0xC2, 23 };
                pc.addEvent (change.data(), 2, 0);
                rig.processBlock (*a, pc);
            }
            else
            {
                rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
                setRow (*b, programNumberRow (2), 23);
            }
            blocksOf (rig, { a.get(), b.get() }, 10);
            pullAndReturn();
            blocksOf (rig, { a.get(), b.get() }, 400);
            check (rig.settle (a.get()), name + ": the plug-in comes to rest");
            rig.settle (b.get());
            juce::StringArray wrong;
            const auto sent = programsSentTo (rig, 2, from);
            if (sent.isEmpty() || ! sent[sent.size() - 1].endsWith ("23"))
                wrong.add ("channel 3 was sent " + sent.joinIntoString (", ") + ", the last asked for is 23");
            if (! midi)
                if (const int r = rowValue (*b, programNumberRow (2)); r != 23)
                    wrong.add ("B's channel 3 row is " + juce::String (r) + ", B set 23");
            if (const int r = rowValue (*a, programNumberRow (2)); r != 13 && r != 23)
                wrong.add ("A's channel 3 row is " + juce::String (r));
            if (midi)
                if (const int r = rowValue (*b, programNumberRow (2)); r == 13)
                    wrong.add ("B's channel 3 row is 13: the answer to A's 13 was taken for a panel choice");
            traceChannel (rig, 2, from, name);
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (b, none);
            HostScenario::finish (a, editorA);
            rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
            rig.settle();
        }
}

// -- 4e. An arrangement's answers after another arrangement owed to the next output -----------------

/** One track (window open or closed); the instrument answers programs 1.2 s after it gets them.
    The host chooses arrangement X, whose programs leave at once; the output is pulled and comes
    back (or not); the host chooses arrangement Y behind 1.5 s of its own system exclusive, and the
    output is pulled while Y waits and comes back. Every answer then comes, X's among them. The
    rows still show Y's programs and the instrument plays them. */
void anArrangementsAnswersAfterAnotherOwedToTheNextOutput (HostedInstrument& rig)
{
    // A fresh LV2 track's arrangement choices come out alike (JUCE's LV2 hosting takes a choice as a
    // preset), so the two arrangements cannot be told apart there.
    if (rig.format() != "VST3")
        return;
    // Each arrangement's programs as a track that chose it alone shows them.
    const auto programsOf = [&rig] (int arrangement)
    {
        std::vector<int> programs;
        auto author = rig.createInstance();
        check (author != nullptr, "instance created: " + rig.error());
        if (author == nullptr)
            return programs;
        rig.prepare (*author);
        rig.play (*author, 200.0);
        author->setCurrentProgram (arrangement);
        rig.play (*author, 500.0);
        rig.settle (author.get());
        for (int channel = 0; channel < 16; ++channel)
            programs.push_back (rowValue (*author, programNumberRow (channel)));
        author->releaseResources();
        author.reset();
        rig.settle();
        return programs;
    };
    const auto first = programsOf (0), wanted = programsOf (2);
    if (first.size() != 16 || wanted.size() != 16)
        return;
    int differing = 0;
    for (size_t channel = 0; channel < 16; ++channel)
        differing += first[channel] != wanted[channel] ? 1 : 0;
    check (differing > 0, "the two arrangements' programs differ on some channel");
    int plugIns = 0;
    for (const bool windowOpen : { true, false })
        for (const int pullsBetween : { 1, 0 })
        {
            const juce::String name = juce::String (windowOpen ? "window open, " : "window closed, ") +
                                      juce::String (pullsBetween) + " pull(s) between the arrangements";
            rig.instrument().answerProgramsAfter (1200.0);
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
            if (plugin == nullptr)
                return;
            plugin->setCurrentProgram (1);
            blocksOf (rig, { plugin.get() }, 300);
            rig.settle (plugin.get());
            HostedInstrument::passRealTime (2100);
            const auto from = rig.instrument().receivedCount();
            const auto pullAndReturn = [&]
            {
                rig.instrument().unplug (false, true);
                letTheDevicesBeLookedAt (rig, { plugin.get() });
                blocksOf (rig, { plugin.get() }, 5);
                rig.instrument().plugIn ("-arrangement" + juce::String (++plugIns));
                letTheDevicesBeLookedAt (rig, { plugin.get() });
            };
            plugin->setCurrentProgram (0);
            blocksOf (rig, { plugin.get() }, 3);
            for (int pull = 0; pull < pullsBetween; ++pull)
            {
                pullAndReturn();
                blocksOf (rig, { plugin.get() }, 10);
            }
            rig.processBlock (*plugin, HostScenario::dumpsFor (1500.0));
            blocksOf (rig, { plugin.get() }, 2); // the dumps are in the queue
            plugin->setCurrentProgram (2);
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (5);
            blocksOf (rig, { plugin.get() }, 10);
            pullAndReturn();
            blocksOf (rig, { plugin.get() }, 400);
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
            juce::StringArray wrong;
            for (int channel = 0; channel < 16; ++channel)
            {
                if (const int r = rowValue (*plugin, programNumberRow (channel)); r != wanted[(size_t) channel])
                    wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) + ", Y's " +
                               juce::String (wanted[(size_t) channel]) + " (sent " +
                               programsSentTo (rig, channel, from).joinIntoString (", ") + ")");
                if (rig.programsHeld()[channel].fromLastOccurrenceOf (" ", false, false).getIntValue() % 128 !=
                    wanted[(size_t) channel])
                    wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel]);
            }
            traceChannel (rig, 0, from, name);
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (plugin, editor);
            rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
            rig.settle();
        }
}

// -- 4f. A session's answers after another session owed to the next output ------------------------

/** One track (window open or closed) on session 0; the instrument answers programs 1.2 s after it
    gets them (a control: never). The host restores session 1, whose programs leave at once; the
    output is pulled and comes back (in one case not); the host restores session 2 behind 1.5 s of its own system
   exclusive (or another track's), and the output is pulled while it waits and comes back. Every answer then comes,
    session 1's among them. The rows show session 2's programs and the instrument plays them. */
void aSessionsAnswersAfterAnotherOwedToTheNextOutput (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 3);
    if (sessions.size() != 3)
        return;
    int plugIns = 0;
    struct Case
    {
        const char* name;
        bool windowOpen, othersDumps;
        int pullsBetween;
        double answerMs;
    };
    const std::vector<Case> cases {
        { "window open, behind its own dumps", true, false, 1, 1200.0 },
        { "window closed, behind its own dumps", false, false, 1, 1200.0 },
        { "window open, behind another track's dumps", true, true, 1, 1200.0 },
        { "window closed, behind another track's dumps", false, true, 1, 1200.0 },
        { "window open, behind its own dumps, no pull between the sessions", true, false, 0, 1200.0 },
        { "control: window open, behind its own dumps, no answers", true, false, 1, SimulatedT4816::neverAnswers },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        const bool windowOpen = c.windowOpen, othersDumps = c.othersDumps;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, windowOpen);
        if (plugin == nullptr)
            return;
        std::unique_ptr<juce::AudioPluginInstance> b;
        if (othersDumps && (b = anotherTrack (rig)) == nullptr)
            return;
        plugin->setStateInformation (sessions[0].getData(), (int) sessions[0].getSize());
        blocksOf (rig, { plugin.get(), b.get() }, 300);
        rig.settle (plugin.get());
        HostedInstrument::passRealTime (2100);
        rig.instrument().answerProgramsAfter (c.answerMs);
        const auto from = rig.instrument().receivedCount();
        const auto pullAndReturn = [&]
        {
            rig.instrument().unplug (false, true);
            letTheDevicesBeLookedAt (rig, { plugin.get(), b.get() });
            blocksOf (rig, { plugin.get(), b.get() }, 5);
            rig.instrument().plugIn ("-session" + juce::String (++plugIns));
            letTheDevicesBeLookedAt (rig, { plugin.get(), b.get() });
        };
        plugin->setStateInformation (sessions[1].getData(), (int) sessions[1].getSize());
        blocksOf (rig, { plugin.get(), b.get() }, 3);
        for (int pull = 0; pull < c.pullsBetween; ++pull)
            pullAndReturn();
        blocksOf (rig, { plugin.get(), b.get() }, 20);
        rig.processBlock (othersDumps ? *b : *plugin, HostScenario::dumpsFor (1500.0));
        blocksOf (rig, { plugin.get(), b.get() }, 2); // the dumps are in the queue
        plugin->setStateInformation (sessions[2].getData(), (int) sessions[2].getSize());
        blocksOf (rig, { plugin.get(), b.get() }, 10);
        pullAndReturn();
        blocksOf (rig, { plugin.get(), b.get() }, 400);
        HostedInstrument::passRealTime (2100);
        blocksOf (rig, { plugin.get(), b.get() }, 100);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        for (int channel = 0; channel < 4; ++channel)
        {
            if (! plays (rig, channel, sessionProgram (2, channel)))
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                           ", session 2's " + juce::String (sessionProgram (2, channel)) + " (sent " +
                           programsSentTo (rig, channel, from).joinIntoString (", ") + ")");
            if (const int r = rowValue (*plugin, programNumberRow (channel)); r != sessionProgram (2, channel))
                wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) +
                           ", session 2's " + juce::String (sessionProgram (2, channel)));
        }
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        if (b != nullptr)
            HostScenario::finish (b, none);
        HostScenario::finish (plugin, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 4g. The host's MIDI program change waiting when the output is pulled ---------------------------

/** One track (LV2: a VST3 host carries no program changes as MIDI; window open), an instrument that
    never answers. The host plays a program change (channel 3, 23) behind 1.5 s of its own system
    exclusive, or sets the Program No. row to 23 there (the control); the output is pulled while it
    waits and comes back. The instrument ends on 23. */
void theHostsMidiProgramWaitingWhenTheOutputIsPulled (HostedInstrument& rig)
{
    if (rig.format() != "LV2")
        return;
    int plugIns = 0;
    for (const bool byMidi : { true, false })
    {
        const juce::String name = byMidi ? "a MIDI program change" : "control: the row";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        const auto from = rig.instrument().receivedCount();
        rig.processBlock (*plugin, HostScenario::dumpsFor (1500.0));
        blocksOf (rig, { plugin.get() }, 2);
        if (byMidi)
        {
            juce::MidiBuffer pc;
            const Bytes change { 0xC2, 23 };
            pc.addEvent (change.data(), 2, 0);
            rig.processBlock (*plugin, pc);
        }
        else
            setRow (*plugin, programNumberRow (2), 23);
        blocksOf (rig, { plugin.get() }, 10);
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        blocksOf (rig, { plugin.get() }, 5);
        rig.instrument().plugIn ("-midi" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { plugin.get() });
        blocksOf (rig, { plugin.get() }, 300);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const auto sent = programsSentTo (rig, 2, from);
        check (! sent.isEmpty() && sent[sent.size() - 1].endsWith ("23"),
               name + ": channel 3 was sent " + sent.joinIntoString (", ") + " and plays " + rig.programsHeld()[2]);
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 5. The first of three tracks removed under a clock and system exclusive flood -----------------

/** Three tracks on one output, A (the first, which opened the devices) and B with their windows
    open. A holds key 60 on channel 1 with the pedal down, C key 62 on channel 2. The instrument
    floods clock, its own and foreign system exclusive, notes and controllers while A's and B's
    windows close and open; A is removed, then (a moment later) C, then B, each taken down as a
    host does; every removal is quick. A fresh track then opens the devices and a row it sets
    arrives; nothing the removed tracks held still sounds. */
void theFirstOfThreeRemovedUnderAFlood (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    const std::vector<std::vector<F>> mixes {
        {},
        { F::clock, F::clock, F::clock, F::instrumentSysex, F::foreignSysex, F::noteOn, F::noteOff },
        { F::clock, F::controller, F::program, F::bankLsb, F::instrumentSysex, F::nrpnLsb, F::dataEntry },
    };
    int seed = 0;
    for (const auto& mix : mixes)
        for (int round = 0; round < 2; ++round)
        {
            const juce::String name =
                (mix.empty() ? juce::String ("control: no flood") : "mix " + juce::String (&mix - mixes.data())) +
                ", round " + juce::String (round + 1);
            std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB, none;
            auto a = HostScenario::startPastRestoreWindow (rig, editorA);
            if (a == nullptr)
                return;
            auto b = anotherTrack (rig);
            auto c = anotherTrack (rig);
            if (b == nullptr || c == nullptr)
                return;
            editorB = HostedInstrument::openEditor (*b);
            {
                juce::MidiBuffer holdA, holdC;
                const Bytes pedal { 0xB0, 64, 127 }, key60 { 0x90, 60, 100 }, key62 { 0x91, 62, 100 };
                holdA.addEvent (pedal.data(), 3, 0);
                holdA.addEvent (key60.data(), 3, 1);
                holdC.addEvent (key62.data(), 3, 0);
                rig.processBlock (*a, holdA);
                rig.processBlock (*c, holdC);
            }
            blocksOf (rig, { a.get(), b.get(), c.get() }, 20);
            juce::StringArray wrong;
            {
                std::unique_ptr<HostScenario::InstrumentFlood> flood;
                if (! mix.empty())
                    flood = std::make_unique<HostScenario::InstrumentFlood> (rig, ++seed, mix);
                for (int turn = 0; turn < 3; ++turn)
                {
                    HostedInstrument::closeEditor (*a, std::move (editorA));
                    HostedInstrument::closeEditor (*b, std::move (editorB));
                    blocksOf (rig, { a.get(), b.get(), c.get() }, 3);
                    editorA = HostedInstrument::openEditor (*a);
                    editorB = HostedInstrument::openEditor (*b);
                    blocksOf (rig, { a.get(), b.get(), c.get() }, 3);
                }
                const auto timed = [&] (const char* which, std::unique_ptr<juce::AudioPluginInstance>& p,
                                        std::unique_ptr<juce::AudioProcessorEditor>& e)
                {
                    const double t0 = juce::Time::getMillisecondCounterHiRes();
                    HostScenario::finish (p, e);
                    if (const double took = juce::Time::getMillisecondCounterHiRes() - t0;
                        took > HostScenario::removalLimitMs)
                        wrong.add (juce::String (which) + "'s removal took " + juce::String (took, 0) + " ms");
                };
                timed ("A", a, editorA);
                blocksOf (rig, { b.get(), c.get() }, 10);
                timed ("C", c, none);
                blocksOf (rig, { b.get() }, 10);
                timed ("B", b, editorB);
                if (flood != nullptr)
                    flood->stop();
            }
            rig.settle();
            auto fresh = rig.createInstance();
            check (fresh != nullptr, name + ": a fresh instance: " + rig.error());
            if (fresh == nullptr)
                return;
            rig.prepare (*fresh);
            rig.play (*fresh, 300.0);
            setRow (*fresh, rowOf (5, 74), 55 + round);
            rig.play (*fresh, 300.0);
            rig.settle (fresh.get());
            if (const auto got = heldValueOf (rig.model(), 5, "cc 74"); got != juce::String (55 + round))
                wrong.add ("the fresh track's controller 74 of channel 6 is " + got);
            HostScenario::finish (fresh, none);
            rig.settle();
            if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
                wrong.add ("the instrument still holds " + held);
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        }
}

const HostScenario::Registration sixteenAnswers ("attack13_panel_choices_while_sixteen_answers_are_due",
                                                 panelChoicesWhileSixteenAnswersAreDue);
const HostScenario::Registration setBack ("attack13_a_row_set_back_right_after_a_restore",
                                          aRowSetBackRightAfterARestore);
const HostScenario::Registration numbersSwitched ("attack13_numbers_switched_in_every_block_on_eight_channels",
                                                  numbersSwitchedInEveryBlockOnEightChannels);
const HostScenario::Registration threeAcrossReplug ("attack13_three_tracks_across_a_replug_with_slow_answers",
                                                    threeTracksAcrossAReplugWithSlowAnswers);
const HostScenario::Registration
    goneBeforePull ("attack13_programs_gone_before_the_pull_answered_after_the_second_return",
                    programsGoneBeforeThePullAnsweredAfterTheSecondReturn);
const HostScenario::Registration
    automatedChoices ("attack13_arrangement_choices_while_threads_automate_the_same_channels",
                      arrangementChoicesWhileThreadsAutomateTheSameChannels);
const HostScenario::Registration acrossPrepare ("attack13_presets_browsed_across_the_prepare",
                                                presetsBrowsedAcrossThePrepare);
const HostScenario::Registration threeWhileGone ("attack13_three_tracks_set_one_controller_while_gone_one_removed",
                                                 threeTracksSetOneControllerWhileGoneOneRemoved);
const HostScenario::Registration olderAnswer ("attack13_an_older_answer_after_a_program_owed_to_the_next_output",
                                              anOlderAnswerAfterAProgramOwedToTheNextOutput);
const HostScenario::Registration rightAsBack ("attack13_a_panel_choice_right_as_the_output_comes_back",
                                              aPanelChoiceRightAsTheOutputComesBack);
const HostScenario::Registration
    arrangementOwed ("attack13_an_arrangements_answers_after_another_owed_to_the_next_output",
                     anArrangementsAnswersAfterAnotherOwedToTheNextOutput);
const HostScenario::Registration lowHalves ("attack13_low_halves_alone_while_the_numbers_move",
                                            lowHalvesAloneWhileTheNumbersMove);
const HostScenario::Registration anotherRoad ("attack13_the_later_program_by_another_road",
                                              theLaterProgramByAnotherRoad);
const HostScenario::Registration silent ("attack13_a_silent_instrument_the_player_chooses_the_program_the_host_left",
                                         aSilentInstrumentThePlayerChoosesTheProgramTheHostLeft);
const HostScenario::Registration sessionOwed ("attack13_a_sessions_answers_after_another_owed_to_the_next_output",
                                              aSessionsAnswersAfterAnotherOwedToTheNextOutput);
const HostScenario::Registration
    twoBeforeAnswers ("attack13_two_tracks_programs_and_a_panel_choice_before_their_answers",
                      twoTracksProgramsAndAPanelChoiceBeforeTheirAnswers);
const HostScenario::Registration midiWaiting ("attack13_the_hosts_midi_program_waiting_when_the_output_is_pulled",
                                              theHostsMidiProgramWaitingWhenTheOutputIsPulled);
const HostScenario::Registration programAfterRestore ("attack13_a_program_row_set_right_after_a_restore",
                                                      aProgramRowSetRightAfterARestore);
const HostScenario::Registration firstOfThree ("attack13_the_first_of_three_removed_under_a_flood",
                                               theFirstOfThreeRemovedUnderAFlood);
} // namespace
