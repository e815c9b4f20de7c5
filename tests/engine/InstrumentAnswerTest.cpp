// The instrument's answers through the processor's host calls: the T4816 repeats each program it
// is sent (controller 32 with the bank, then the program change) once it has selected it, a
// moment or more than a second later, and behind whatever waited on the cable before the
// program. Such a repeat is the answer to the program the host chose: the rows keep the host's
// program and nothing goes back to the instrument. A program chosen on the instrument's panel,
// once the instrument may no longer be answering anything, reaches the rows and stays where it is.

#include "support/PumpUntil.h"
#include "support/SendCases.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
using namespace SendCases;

/** The channel programs channel 1 was sent since the instrument's log was last cleared. */
std::vector<int> programsSentToChannel1 (Driver& d)
{
    std::vector<int> sent;
    for (const auto& m : d.instrument().receivedBytes())
        if (m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && (m[6] & 15) == 0)
            sent.push_back (m[7] * 128 + m[8]);
        else if (m.size() == 2 && m[0] == 0xC0)
            sent.push_back (-m[1]);
    return sent;
}

/** A row's value as the host reads it from the processor (its parameter's value in the row's
    range): Program No. 0-127, Program 1-8191. */
int hostValue (Driver& d, int row, int instance = 0)
{
    auto* parameter = d.processor (instance)->getParameters()[row];
    const bool program = row == Rows::programRow (0);
    return program ? 1 + juce::roundToInt (parameter->getValue() * 8190.0f)
                   : juce::roundToInt (parameter->getValue() * 127.0f);
}

/** Time passes with the host's message thread running: the answers arrive and are reported. */
void play (Driver& d, double ms)
{
    for (double passed = 0.0; passed < ms; passed += 50.0)
    {
        d.run (Driver::of (Action::step, 0, 50.0));
        PumpUntil::messagesDelivered (2);
    }
    d.settle();
    PumpUntil::messagesDelivered (2);
}

/** Has the instrument answer a program change from the host's MIDI as it answers the maker's
    channel program message, after answerMs: controller 32 with the bank the channel holds (its
    last bank select or channel program; 0 at first), then the program change. */
void answerProgramChangesInTheirBank (Driver& d, double answerMs)
{
    auto banks = std::make_shared<std::array<int, 16>>();
    banks->fill (0);
    d.instrument().addResponder (
        [answerMs, banks] (const SimulatedT4816::Received& m, SimulatedT4816& instrument)
        {
            const auto& bytes = m.bytes;
            if (bytes.size() == 3 && (bytes[0] & 0xF0) == 0xB0 && bytes[1] == 32)
                (*banks)[bytes[0] & 15] = bytes[2];
            else if (bytes.size() == 10 && bytes[0] == 0xF0 && bytes[5] == 0x20)
                (*banks)[bytes[6] & 15] = bytes[7];
            else if (bytes.size() == 2 && (bytes[0] & 0xF0) == 0xC0)
            {
                const auto channel = (juce::uint8) (bytes[0] & 15);
                instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, (juce::uint8) (*banks)[channel] },
                                         m.dueMs + answerMs);
                instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), bytes[1] }, m.dueMs + answerMs);
            }
        });
}

std::string text (const std::vector<int>& programs)
{
    std::string out;
    for (int p : programs)
        out += (out.empty() ? "" : ", ") + (p < 0 ? "change " + std::to_string (-p) : std::to_string (p));
    return out.empty() ? "none" : out;
}
} // namespace

// The host sets channel 1's Program No. row to 5, plays a note, and 0.8 s later sets the row to 6,
// the instrument answering each program after a moment, after 1.2 s (past the next choice) or
// never, with or without 1.5 s of the host's system exclusive waiting ahead of the first: the
// instrument is sent 5 and 6 and nothing more, and the host's rows end on 6. Then, 3 s on, the
// player chooses on the instrument's panel the program the host chose first, then another: each
// reaches the host's rows, and nothing is sent back.
TEST (InstrumentAnswers, ARepeatIsAnAnswerAndAPanelChoiceReachesTheRows)
{
    struct Case
    {
        const char* name;
        double answerMs;
        bool sysexWaiting;
    };
    const Case cases[] = {
        { "answers after 5 ms", 5.0, false },
        { "answers after 5 ms, 1.5 s of system exclusive waiting", 5.0, true },
        { "answers after 1.2 s", 1200.0, false },
        { "answers after 1.2 s, 1.5 s of system exclusive waiting", 1200.0, true },
        { "never answers", SimulatedT4816::neverAnswers, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Driver d;
        d.instrument().answerProgramsAfter (c.answerMs);
        d.settle();
        d.instrument().clearReceived();
        if (c.sysexWaiting)
            d.run (Driver::midi (
                { foreignSysex (1200, 3), foreignSysex (1200, 5), foreignSysex (1200, 7), foreignSysex (1100, 11) }));
        d.run (mixer (1, Rows::MixerProgramNumber, 5));
        d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }));
        d.run (Driver::of (Action::step, 0, 800.0));
        d.run (mixer (1, Rows::MixerProgramNumber, 6));
        d.run (Driver::midi ({ b ({ 0x80, 60, 0 }) }));
        play (d, 4500.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), "5, 6");
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), 6);
        EXPECT_EQ (hostValue (d, Rows::programRow (0)), 6);

        for (const int number : { 5, 9 })
        {
            SCOPED_TRACE ("then " + std::to_string (number) + " chosen on the panel");
            d.instrument().clearReceived();
            d.instrument().chooseOnPanel (0, 0, number);
            play (d, 3000.0);
            EXPECT_EQ (text (programsSentToChannel1 (d)), "none");
            EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), number);
            EXPECT_EQ (hostValue (d, Rows::programRow (0)), number);
        }
        d.finish();
    }
}

// Two instances share the instrument. The second chooses program 9 on channel 1 and is removed;
// its program leaves, and the instrument answers it 1.2 s later. Meanwhile the first, now alone
// on the instrument, moves its output away and back (to another synthesizer, or to none), so the
// instrument's output is closed and opened afresh. The answer is the second instance's and no
// choice on the panel: the first instance's rows keep their program.
TEST (InstrumentAnswers, AnAnswerToARemovedInstancesProgramIsNoPanelChoiceAfterTheOutputReopens)
{
    struct Case
    {
        const char* name;
        Action::Kind away;
        double awayMs;
    };
    const Case cases[] = {
        { "output stays", Action::step, 400.0 },
        { "output to another synthesizer and back", Action::otherDevice, 400.0 },
        { "output to none and back", Action::portSwitch, 200.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Driver d (2);
        d.instrument().answerProgramsAfter (1200.0);
        d.settle();
        const int numberBefore = hostValue (d, Rows::programNumberRow (0));
        const int programBefore = hostValue (d, Rows::programRow (0));
        d.instrument().clearReceived();
        d.run (mixer (1, Rows::MixerProgramNumber, 9, 1));
        d.run (Driver::of (Action::step, 0, 50.0));
        d.run (Driver::of (Action::removal, 1));
        d.run (Driver::of (c.away, 0, c.awayMs));
        play (d, 3000.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), "9");
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), numberBefore);
        EXPECT_EQ (hostValue (d, Rows::programRow (0)), programBefore);
        d.finish();
    }
}

// The host sets channel 1 to 13, which leaves at once; the instrument's output is pulled and
// plugged in again; the host sets 23 behind 1.5 s of its system exclusive; the output is pulled
// again while 23 waits, and plugged in again. 23 leaves once the output is back, and then the
// instrument's answer to 13 comes, 1.2 s after 13 reached it. That answer is owed to the 13 that
// left two outputs ago, not a choice on the panel: the rows stay on 23 and nothing is sent back.
// The same with two programs left before the first pull and one waiting at the second.
TEST (InstrumentAnswers, AnAnswerToAProgramThatLeftBeforeTwoPullsIsNoChoice)
{
    struct Case
    {
        const char* name;
        std::vector<int> before;
        bool secondPull;
    };
    const Case cases[] = {
        { "13 left, 23 waits at the second pull", { 13 }, true },
        { "12 and 13 left, 23 waits at the second pull", { 12, 13 }, true },
        { "13 left, one pull, 23 waits behind the dumps", { 13 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Driver d;
        d.instrument().answerProgramsAfter (1200.0);
        d.settle();
        d.instrument().clearReceived();
        const auto pull = [&d]
        {
            d.instrument().unplug (false, true);
            d.instrument().devices().checkDeviceList();
            d.run (Driver::of (Action::step, 0, 20.0));
            d.instrument().plugIn();
            d.instrument().devices().checkDeviceList();
        };
        std::string sent;
        for (int program : c.before)
        {
            d.run (mixer (1, Rows::MixerProgramNumber, program));
            d.run (Driver::of (Action::step, 0, 60.0));
            sent += std::to_string (program) + ", ";
        }
        pull();
        d.run (Driver::midi (
            { foreignSysex (1200, 3), foreignSysex (1200, 5), foreignSysex (1200, 7), foreignSysex (1100, 11) }));
        d.run (mixer (1, Rows::MixerProgramNumber, 23));
        d.run (Driver::of (Action::step, 0, 100.0));
        if (c.secondPull)
            pull();
        play (d, 4500.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), sent + "23");
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), 23);
        EXPECT_EQ (hostValue (d, Rows::programRow (0)), 23);
        d.finish();
    }
}

// The host chooses five programs on channel 1, 150 ms apart, one of them twice (10, 11, 12, 10,
// 13), and the instrument answers each 1.2 s after it has it: every answer is owed while the
// later ones are still on their way, the first 10's included. None is a panel choice: the rows
// end on 13 and nothing is sent back.
TEST (InstrumentAnswers, AnswersToFiveProgramsInFlightAreAllAnswers)
{
    Driver d;
    d.instrument().answerProgramsAfter (1200.0);
    d.settle();
    d.instrument().clearReceived();
    for (const int number : { 10, 11, 12, 10, 13 })
    {
        d.run (mixer (1, Rows::MixerProgramNumber, number));
        d.run (Driver::of (Action::step, 0, 150.0));
    }
    play (d, 3000.0);
    EXPECT_EQ (text (programsSentToChannel1 (d)), "10, 11, 12, 10, 13");
    EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), 13);
    EXPECT_EQ (hostValue (d, Rows::programRow (0)), 13);
    d.finish();
}

// The host sets channel 1's Program No. row to 5 behind 1.5 s of its own system exclusive; while
// that program still waits, the player chooses 9 on the instrument's panel (the instrument
// answering programs after a moment, after 1.2 s, or never). The player's choice is the last
// one made: the waiting 5 gives way to it and never leaves, the rows show 9, and the host's next
// choice (6) still reaches the instrument. So do the programs the host set at once after the first
// (8 in the waiting 5's place, then 7, which the program throttle holds). The player choosing the waiting program
// itself is its answer, as far as anyone can tell: 5 leaves, and the rows keep it.
TEST (InstrumentAnswers, APanelChoiceTakesThePlaceOfTheHostsProgramStillWaiting)
{
    struct Case
    {
        const char* name;
        double answerMs;
        int panel;
        const char* sent;
        int rowsAfterChoice;
        std::vector<int> thenHeld = {};
    };
    const Case cases[] = {
        { "answers after 5 ms, 9 on the panel", 5.0, 9, "none", 9 },
        { "answers after 1.2 s, 9 on the panel", 1200.0, 9, "none", 9 },
        { "never answers, 9 on the panel", SimulatedT4816::neverAnswers, 9, "none", 9 },
        { "8 and a held 7 after the waiting 5, 9 on the panel", 1200.0, 9, "none", 9, { 8, 7 } },
        { "answers after 5 ms, the waiting 5 on the panel", 5.0, 5, "5", 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Driver d;
        d.instrument().answerProgramsAfter (c.answerMs);
        d.settle();
        d.instrument().clearReceived();
        d.run (Driver::midi (
            { foreignSysex (1200, 3), foreignSysex (1200, 5), foreignSysex (1200, 7), foreignSysex (1100, 11) }));
        d.run (mixer (1, Rows::MixerProgramNumber, 5));
        for (const int number : c.thenHeld)
            d.run (mixer (1, Rows::MixerProgramNumber, number));
        d.run (Driver::of (Action::step, 0, c.thenHeld.empty() ? 300.0 : 50.0));
        d.instrument().chooseOnPanel (0, 0, c.panel);
        play (d, 4500.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), c.sent);
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), c.rowsAfterChoice);
        EXPECT_EQ (hostValue (d, Rows::programRow (0)), c.rowsAfterChoice);

        d.instrument().clearReceived();
        d.run (mixer (1, Rows::MixerProgramNumber, 6));
        play (d, 3000.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), "6");
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), 6);
        d.finish();
    }
}

// A sequencer track plays channel 1 program changes itself (its MIDI: bank select 0/32, then the
// program change, or the program change alone), and the host's automation later sets the
// channel's Program No. row. The instrument answers a program change as it answers the maker's
// channel program message: controller 32 with the bank it selected from, and the program change,
// here after 5 ms, after 1.2 s (past the host's next choice), or behind 1.5 s of the host's
// system exclusive. None of those answers is a choice on the panel: the instrument is sent the
// host's programs and nothing more, and the rows move only when the host sets them. A program
// chosen on the panel afterwards (one nobody sent lately) still reaches the rows and is not sent
// back.
TEST (InstrumentAnswers, AnswersToTheHostsOwnProgramChangesAreNoChoices)
{
    struct Case
    {
        const char* name;
        double answerMs;
        bool withBank, sysexWaiting;
    };
    const Case cases[] = {
        { "answers after 5 ms", 5.0, true, false },
        { "answers after 1.2 s", 1200.0, true, false },
        { "answers after 1.2 s, program changes without bank select", 1200.0, false, false },
        { "answers after 5 ms, 1.5 s of system exclusive waiting", 5.0, true, true },
        { "answers after 1.2 s, 1.5 s of system exclusive waiting", 1200.0, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Driver d;
        // The instrument plays bank 0; it answers a program change from the bank it plays.
        const double answerMs = c.answerMs;
        d.instrument().addResponder (
            [answerMs] (const SimulatedT4816::Received& m, SimulatedT4816& instrument)
            {
                if (m.bytes.size() == 2 && (m.bytes[0] & 0xF0) == 0xC0)
                {
                    const auto channel = (juce::uint8) (m.bytes[0] & 15);
                    instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, 0 }, m.dueMs + answerMs);
                    instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), m.bytes[1] }, m.dueMs + answerMs);
                }
            });
        d.instrument().answerProgramsAfter (c.answerMs);
        d.settle();
        const int rowBefore = hostValue (d, Rows::programNumberRow (0));
        d.instrument().clearReceived();
        if (c.sysexWaiting)
            d.run (Driver::midi (
                { foreignSysex (1200, 3), foreignSysex (1200, 5), foreignSysex (1200, 7), foreignSysex (1100, 11) }));
        const auto programChange = [&] (int number)
        {
            if (c.withBank)
                d.run (Driver::midi ({ b ({ 0xB0, 0, 0 }), b ({ 0xB0, 32, 0 }), b ({ 0xC0, (std::uint8_t) number }) }));
            else
                d.run (Driver::midi ({ b ({ 0xC0, (std::uint8_t) number }) }));
        };
        programChange (5);
        d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }));
        d.run (Driver::of (Action::step, 0, 500.0));
        programChange (7);
        d.run (Driver::midi ({ b ({ 0x80, 60, 0 }) }));
        play (d, 800.0);
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), rowBefore) << "the row moved while the answers came";
        d.run (mixer (1, Rows::MixerProgramNumber, 9));
        play (d, 4000.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), "change 5, change 7, 9");
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), 9);
        EXPECT_EQ (hostValue (d, Rows::programRow (0)), 9);

        d.instrument().clearReceived();
        d.instrument().chooseOnPanel (0, 0, 12);
        play (d, 3000.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), "none") << "a panel choice sent back";
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), 12);
        EXPECT_EQ (hostValue (d, Rows::programRow (0)), 12);
        d.finish();
    }
}

// The host sweeps channel 1's program as fast as it can: 40 programs 20 ms apart, by its
// automation of the Program No. row or by program changes in its MIDI (with bank select 0/32, or
// alone), with a note in each, and the instrument answers each 1.2 s after it has it, so some 60
// answers are owed at once when the first comes. The cable carries every program as it comes; each answer is an
// answer, however many are owed: the rows stay on the host's last value (the automation's 44, or
// where they were for the MIDI's program changes), and nothing more is sent.
TEST (InstrumentAnswers, AProgramSweepFasterThanTheAnswersIsAnsweredThroughout)
{
    enum class By
    {
        row,
        changeWithBank,
        changeAlone
    };
    struct Case
    {
        const char* name;
        By by;
    };
    const Case cases[] = {
        { "the Program No. row", By::row },
        { "program changes with bank select", By::changeWithBank },
        { "program changes alone", By::changeAlone },
    };
    constexpr int first = 5, count = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Driver d;
        d.instrument().answerProgramsAfter (1200.0);
        answerProgramChangesInTheirBank (d, 1200.0);
        d.settle();
        const int rowBefore = hostValue (d, Rows::programNumberRow (0));
        d.instrument().clearReceived();
        std::string played;
        for (int number = first; number < first + count; ++number)
        {
            if (c.by == By::row)
                d.run (mixer (1, Rows::MixerProgramNumber, number));
            else if (c.by == By::changeWithBank)
                d.run (Driver::midi ({ b ({ 0xB0, 0, 0 }), b ({ 0xB0, 32, 0 }), b ({ 0xC0, number }) }));
            else
                d.run (Driver::midi ({ b ({ 0xC0, number }) }));
            // A note in each program: what the program throttle holds leaves ahead of it.
            d.run (Driver::midi ({ b ({ 0x90, 40 + number, 100 }) }));
            d.run (Driver::of (Action::step, 0, 20.0));
            d.run (Driver::midi ({ b ({ 0x80, 40 + number, 0 }) }));
            played +=
                (played.empty() ? "" : ", ") + std::string (c.by == By::row ? "" : "change ") + std::to_string (number);
        }
        const int rowAfter = c.by == By::row ? first + count - 1 : rowBefore;
        std::string rowsSeen = std::to_string (hostValue (d, Rows::programNumberRow (0)));
        int last = hostValue (d, Rows::programNumberRow (0));
        for (int turn = 0; turn < 60; ++turn)
        {
            play (d, 50.0);
            if (const int row = hostValue (d, Rows::programNumberRow (0)); row != last)
                rowsSeen += ", " + std::to_string (last = row);
        }
        EXPECT_EQ (text (programsSentToChannel1 (d)), played);
        EXPECT_EQ (rowsSeen, std::to_string (rowAfter)) << "answers taken for the player's choices";
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), rowAfter);
        d.finish();
    }
}

// Two instances play channel 1 of one instrument. The first's MIDI selects bank 2, program 5
// (bank select, program change); the second's automation then sets channel 1's Program No. row to
// 12 (the maker's channel program message, bank 0); then the first's MIDI plays a program change
// 7 alone, which selects from the bank the instrument holds when it arrives: bank 0's 7, which
// the instrument answers, after 5 ms or 1.2 s. It is the first instance's own program's answer,
// no choice on the panel: neither instance's rows move, and nothing more is sent. The player
// choosing bank 2's 7 afterwards is a choice, and reaches both instances' rows.
TEST (InstrumentAnswers, AProgramChangeIsAnsweredInTheBankTheInstrumentHoldsWhenItArrives)
{
    for (const double answerMs : { 5.0, 1200.0 })
    {
        SCOPED_TRACE ("answers after " + std::to_string (answerMs) + " ms");
        Driver d (2);
        d.instrument().answerProgramsAfter (answerMs);
        answerProgramChangesInTheirBank (d, answerMs);
        d.settle();
        const int rowBefore = hostValue (d, Rows::programNumberRow (0));
        d.instrument().clearReceived();
        d.run (Driver::midi ({ b ({ 0xB0, 0, 0 }), b ({ 0xB0, 32, 2 }), b ({ 0xC0, 5 }) }));
        play (d, 500.0);
        d.run (mixer (1, Rows::MixerProgramNumber, 12, 1));
        play (d, 500.0);
        d.run (Driver::midi ({ b ({ 0xC0, 7 }) }));
        play (d, 3000.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), "change 5, 12, change 7");
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0), 0), rowBefore) << "the first instance's row moved";
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0), 1), 12) << "the second instance's row moved";

        d.instrument().clearReceived();
        d.instrument().chooseOnPanel (0, 2, 7);
        play (d, 3000.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), "none") << "a panel choice sent back";
        EXPECT_EQ (hostValue (d, Rows::programRow (0), 0), 2 * 128 + 7);
        EXPECT_EQ (hostValue (d, Rows::programRow (0), 1), 2 * 128 + 7);
        d.finish();
    }
}

// The host's MIDI plays program change 7 in bank 2 (bank select, program change) and 300 ms later
// program change 7 in bank 0; the instrument answers each 1.2 s after it has it, in the bank it
// held then: bank 2's 7, then bank 0's 7, both coming after both changes left. Each is the answer
// to its own change, no choice on the panel: the rows stay, and nothing more is sent. The player
// choosing bank 2's 7 afterwards is a choice, and reaches the rows.
TEST (InstrumentAnswers, TheSameProgramChangeInTwoBanksIsAnsweredInEach)
{
    Driver d;
    d.instrument().answerProgramsAfter (1200.0);
    answerProgramChangesInTheirBank (d, 1200.0);
    d.settle();
    const int numberBefore = hostValue (d, Rows::programNumberRow (0));
    const int programBefore = hostValue (d, Rows::programRow (0));
    d.instrument().clearReceived();
    d.run (Driver::midi ({ b ({ 0xB0, 0, 0 }), b ({ 0xB0, 32, 2 }), b ({ 0xC0, 7 }) }));
    play (d, 300.0);
    d.run (Driver::midi ({ b ({ 0xB0, 0, 0 }), b ({ 0xB0, 32, 0 }), b ({ 0xC0, 7 }) }));
    play (d, 3000.0);
    EXPECT_EQ (text (programsSentToChannel1 (d)), "change 7, change 7");
    EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), numberBefore) << "an answer taken for a choice";
    EXPECT_EQ (hostValue (d, Rows::programRow (0)), programBefore) << "an answer taken for a choice";

    d.instrument().clearReceived();
    d.instrument().chooseOnPanel (0, 2, 7);
    play (d, 3000.0);
    EXPECT_EQ (text (programsSentToChannel1 (d)), "none") << "a panel choice sent back";
    EXPECT_EQ (hostValue (d, Rows::programRow (0)), 2 * 128 + 7);
    d.finish();
}

// Two instances share the instrument. The first chooses program 5 on channel 1 and the
// instrument answers it (after 5 ms or 300 ms); then, 0.4 s to 1.7 s after that send, the player
// chooses 5 on the panel. The answer was the first instance's, and the second saw it come: what
// comes next is no answer but the player's choice, which reaches both instances' rows.
TEST (InstrumentAnswers, APanelChoiceAfterAnotherInstancesAnsweredSendReachesEveryInstance)
{
    struct Case
    {
        double answerMs, choiceMs;
    };
    const Case cases[] = { { 5.0, 400.0 }, { 5.0, 1700.0 }, { 300.0, 700.0 }, { 300.0, 1700.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("answers after " + std::to_string ((int) c.answerMs) + " ms, the choice " +
                      std::to_string ((int) c.choiceMs) + " ms after the send");
        Driver d (2);
        d.instrument().answerProgramsAfter (c.answerMs);
        d.run (mixer (1, Rows::MixerProgramNumber, 21, 1));
        play (d, 2500.0);
        d.instrument().clearReceived();
        d.run (mixer (1, Rows::MixerProgramNumber, 5));
        play (d, c.choiceMs);
        d.instrument().chooseOnPanel (0, 0, 5);
        play (d, 3000.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), "5");
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0), 0), 5);
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0), 1), 5) << "the second instance's row";
        d.finish();
    }
}

// The player turns the program knob fast: choices on the panel on one channel or eight, one or
// eight at a time a millisecond apart, coming in on the instrument's own thread while the host's
// message thread reports the rows they move, no editor open. Each is the player's and the
// instrument plays it: the reports only tell the host, however they merge or come apart, so
// nothing goes back to the instrument and the rows end on each channel's last.
TEST (InstrumentAnswers, ThePlayersChoicesInQuickTurnsAreNeverSentBack)
{
    struct Case
    {
        int channels, choicesAtATime;
    };
    const Case cases[] = { { 1, 1 }, { 1, 8 }, { 8, 1 }, { 8, 8 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels, " + std::to_string (c.choicesAtATime) +
                      " choices at a time");
        Driver d;
        d.settle();
        d.instrument().clearReceived();
        std::array<int, 16> last {};
        std::atomic<bool> done { false };
        std::thread player (
            [&]
            {
                int turn = 0;
                for (int round = 0; round < 60; ++round)
                {
                    for (int k = 0; k < c.choicesAtATime; ++k)
                        for (int ch = 0; ch < c.channels; ++ch)
                        {
                            // Banks 0-2, never program 0 (no program).
                            const int program = 1 + (turn++ * 37 + ch * 11) % 383;
                            d.instrument().chooseOnPanel (ch, program / 128, program % 128);
                            last[(size_t) ch] = program;
                        }
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
                done = true;
            });
        while (! done.load())
            PumpUntil::messagesDelivered (1);
        player.join();
        play (d, 2500.0);
        int sentBack = 0;
        for (const auto& m : d.instrument().receivedBytes())
            if ((m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20) || (m.size() == 2 && (m[0] & 0xF0) == 0xC0))
                ++sentBack;
        EXPECT_EQ (sentBack, 0) << "programs sent back to the instrument";
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (d.processor (0)->engine.currentValue (Rows::programRow (ch)), last[(size_t) ch])
                << "channel " << ch + 1;
        d.finish();
    }
}

// The host chooses 5 on channel 1, which the instrument answers; then 4 s of the host's system
// exclusive, and the host's 9 waits behind it. The player chooses 5 again on the panel before 9
// has left, or once 5 left more than 2 s ago: its one answer came already, so this is the
// player's choice, the last asked for. The waiting 9 gives way and the rows show 5.
TEST (InstrumentAnswers, APanelChoiceOfTheProgramJustAnsweredIsAChoiceWhileTheHostsNextWaits)
{
    struct Case
    {
        double answerMs, choiceMs;
    };
    const Case cases[] = { { 5.0, 1000.0 }, { 5.0, 2600.0 }, { 300.0, 1000.0 }, { 300.0, 2600.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("answers after " + std::to_string ((int) c.answerMs) + " ms, chosen at " +
                      std::to_string ((int) c.choiceMs) + " ms");
        Driver d;
        d.instrument().answerProgramsAfter (c.answerMs);
        d.settle();
        d.instrument().clearReceived();
        d.run (mixer (1, Rows::MixerProgramNumber, 5));
        // The clock moves on and the output is served, nothing waited for.
        const auto pass = [&d] (double ms)
        {
            for (double passed = 0.0; passed < ms; passed += 50.0)
            {
                d.run (Driver::of (Action::step, 0, 50.0));
                PumpUntil::messagesDelivered (2);
            }
        };
        pass (300.0);
        std::vector<std::vector<std::uint8_t>> sysex;
        for (int k = 0; k < 10; ++k)
            sysex.push_back (foreignSysex (1250, 3 + k));
        d.run (Driver::midi (sysex));
        pass (100.0);
        d.run (mixer (1, Rows::MixerProgramNumber, 9));
        pass (c.choiceMs - 400.0);
        d.instrument().chooseOnPanel (0, 0, 5);
        play (d, 6000.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), "5") << "the host's 9 gave way to the player's 5";
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), 5);
        EXPECT_EQ (hostValue (d, Rows::programRow (0)), 5);
        d.finish();
    }
}

// Three instances on one output; the first sets channel 1 to 5, then sends 9 in its MIDI, and
// the instrument answers the program 500 ms after it arrives. The third switches its output to
// NONE and back many times (as the MIDI window does), then once more for as long as the answer
// takes: the answer to 5 comes while it has no output, and is the first instance's, no choice
// on the panel, however often it left. Then it is away again, and the player chooses 5 on the
// panel 1.2 s after the first instance sent it: once answered, that send is owed nothing more,
// so the choice reaches the third instance's row. Nothing goes back to the instrument.
TEST (InstrumentAnswers, AnInstanceAwayFromItsOutputTellsTheAnswersToOthersFromThePlayersChoices)
{
    for (const int leaves : { 1, 40 })
    {
        SCOPED_TRACE (std::to_string (leaves) + " switches before");
        Driver d (3);
        d.run (mixer (1, Rows::MixerProgramNumber, 21, 2));
        play (d, 2500.0);
        ASSERT_EQ (hostValue (d, Rows::programNumberRow (0), 2), 21);
        d.instrument().answerProgramsAfter (500.0);
        d.instrument().clearReceived();
        d.run (mixer (1, Rows::MixerProgramNumber, 5, 0));
        d.run (Driver::of (Action::step, 0, 20.0));
        d.run (Driver::midi ({ b ({ 0xC0, 0x09 }) }, { 0 }, 0));
        d.run (Driver::of (Action::step, 0, 20.0));
        d.run (Driver::of (Action::joins, 2, 0.0, leaves));
        d.run (Driver::of (Action::portSwitch, 2, 700.0));
        play (d, 100.0);
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0), 2), 21) << "the answer to the first instance's 5";
        d.instrument().queueReplyAt ({ 0xB0, 32, 0 }, d.now() + 300.0);
        d.instrument().queueReplyAt ({ 0xC0, 5 }, d.now() + 300.0);
        d.run (Driver::of (Action::portSwitch, 2, 500.0));
        play (d, 2500.0);
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0), 2), 5) << "the player's choice of 5";
        EXPECT_EQ (text (programsSentToChannel1 (d)), "5, change 9");
        d.finish();
    }
}

// The host's system exclusive waits on the cable; behind it the host's automation sets channel
// 1's Program No. row to 21, and its MIDI plays bank select 0 and program change 23 (or, without
// the row, the program change alone). The player chooses 25 on the panel while both wait: the
// row's 21 gives way to it, the host's program change leaves after it as it was played. Once 23
// has left, and before the instrument's answer to it (1.3 s later), the player chooses 42. That
// answer is no choice: the rows stay on 42, and nothing goes back to the instrument.
TEST (InstrumentAnswers, TheHostsProgramChangeLeavingAfterAPanelChoiceIsStillAnswered)
{
    for (const bool rowWaiting : { true, false })
    {
        SCOPED_TRACE (rowWaiting ? "the row's program waiting too" : "the program change alone");
        Driver d;
        answerProgramChangesInTheirBank (d, 1300.0);
        d.instrument().answerProgramsAfter (1300.0);
        d.settle();
        d.instrument().clearReceived();
        d.run (Driver::midi (
            { foreignSysex (1200, 3), foreignSysex (1200, 5), foreignSysex (1200, 7), foreignSysex (1100, 11) }));
        if (rowWaiting)
            d.run (mixer (1, Rows::MixerProgramNumber, 21));
        d.run (Driver::midi ({ b ({ 0xB0, 0, 0 }), b ({ 0xB0, 32, 0 }), b ({ 0xC0, 23 }) }));
        d.run (Driver::of (Action::step, 0, 300.0));
        d.instrument().chooseOnPanel (0, 0, 25);
        for (int n = 0; n < 100 && text (programsSentToChannel1 (d)).find ("23") == std::string::npos; ++n)
        {
            d.run (Driver::of (Action::step, 0, 20.0));
            PumpUntil::messagesDelivered (2);
        }
        ASSERT_EQ (text (programsSentToChannel1 (d)), "change 23");
        d.run (Driver::of (Action::step, 0, 100.0));
        PumpUntil::messagesDelivered (2);
        d.instrument().chooseOnPanel (0, 0, 42);
        play (d, 3000.0);
        EXPECT_EQ (text (programsSentToChannel1 (d)), "change 23") << "something sent back";
        EXPECT_EQ (hostValue (d, Rows::programNumberRow (0)), 42);
        EXPECT_EQ (hostValue (d, Rows::programRow (0)), 42);
        d.finish();
    }
}

// A change of playing mode makes the instrument send its state again a moment after the change
// arrives: every channel's bank and program as it plays them. That burst is no choice of the
// player's, for the instance that changed the mode or for any other on the output: a program an
// instance set behind system exclusive, still waiting for the cable when the burst comes, still
// reaches the instrument, and the rows keep what the host set.
TEST (InstrumentAnswers, TheInstrumentsStateAfterAChangeOfModeIsNoChoiceOfAnyInstanceOnTheOutput)
{
    struct Case
    {
        const char* name;
        int dumper, setter;
    };
    const Case cases[] = {
        { "the other instance's dumps and program", 1, 1 },
        { "the changing instance's dumps, the other's program", 0, 1 },
        { "the changing instance's dumps and program", 0, 0 },
    };
    int program = 60;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Driver d (2);
        auto address = std::make_shared<std::array<int, 5>>();
        address->fill (-1);
        d.instrument().addResponder (
            [address] (const SimulatedT4816::Received& r, SimulatedT4816& instrument)
            {
                const auto& m = r.bytes;
                if (m.size() != 3 || m[0] != 0xB0)
                    return;
                if (m[1] >= 110 && m[1] <= 114)
                    (*address)[(size_t) (m[1] - 110)] = m[2];
                else if (m[1] == 119 && *address == std::array<int, 5> { 12, 0, 0, 0, 11 })
                    for (int channel = 0; channel < 16; ++channel)
                    {
                        instrument.queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, 0 }, r.dueMs + 5.0);
                        instrument.queueReplyAt ({ (juce::uint8) (0xC0 | channel), 1 }, r.dueMs + 5.0);
                    }
            });
        d.settle();
        d.instrument().clearReceived();
        d.run (Driver::setRow (Rows::RowPlayingMode, 2, 0));
        d.run (Driver::midi ({ foreignSysex (1200, 3) }, {}, c.dumper));
        d.run (mixer (2, Rows::MixerProgramNumber, program, c.setter));
        play (d, 3000.0);
        std::vector<int> sent;
        for (const auto& m : d.instrument().receivedBytes())
            if (m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && (m[6] & 15) == 1)
                sent.push_back (m[7] * 128 + m[8]);
        EXPECT_EQ (text (sent), std::to_string (program));
        auto* row = d.processor (c.setter)->getParameters()[Rows::programNumberRow (1)];
        EXPECT_EQ (juce::roundToInt (row->getValue() * 127.0f), program) << "the setting instance's row";
        d.finish();
        program += 3;
    }
}
