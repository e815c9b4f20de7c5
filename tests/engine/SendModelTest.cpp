// The send path checked against a model of the instrument: the plug-in driven through the host's
// doors (parameters, MIDI blocks, programs, state, the MIDI window's ports, removal), what the
// host said fed to one model in the order it said it, what the simulated T4816 received fed to
// another, and the two compared: the instrument ends on what the host last said, each note meets
// what was said before it, and no note is left sounding.

#include "support/ArrangementBurst.h"
#include "support/SendCases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace
{
using namespace SendCases;

/** The host's system exclusive for another device, as the search makes it. */
std::vector<std::uint8_t> longSysex (int size)
{
    return foreignSysex (size, 37);
}

/** The instrument's player chooses program (bank x 128 + number) for a channel counted from 1
    on its panel. */
Action panel (int channel, int program)
{
    auto choice = Driver::of (Action::panel, 0, 0, program);
    choice.row = channel - 1;
    return choice;
}

/** The editor receives count programs from the instrument, from id from on. */
Action receive (int from, int count, int instance = 0)
{
    auto a = Driver::of (Action::transfer, instance, 0, count);
    a.row = from;
    return a;
}

/** Runs the actions on a fresh plug-in and returns how the instrument differs from the host. */
std::vector<std::string> differencesOf (const std::vector<Action>& actions, int instances)
{
    Driver driver (instances);
    driver.runAll (actions);
    driver.settle();
    return driver.differences();
}

/** What kind a difference is: what ends other than said ("ends with cc 64"), what a note met
    other than said ("a note met program"), or what happened to a note. */
std::string kindOf (const std::string& difference)
{
    const auto keyAfter = [&difference] (std::size_t at)
    {
        std::istringstream words (difference.substr (at));
        std::string first, second;
        words >> first >> second;
        return first == "cc" || first == "global" ? first + " " + second : first;
    };
    for (auto [marker, name] : { std::pair<const char*, const char*> { " ends with ", "ends with " },
                                 std::pair<const char*, const char*> { " met ", "a note met " } })
        if (const auto at = difference.find (marker); at != std::string::npos)
            return name + keyAfter (at + std::strlen (marker));
    for (const char* ending :
         { "still sounds", "was released early", "never reached the instrument", "was never played by the host" })
        if (difference.find (ending) != std::string::npos)
            return std::string ("a note ") + ending;
    return difference;
}
/** The kinds of difference a run shows. */
std::set<std::string> kindsOf (const std::vector<std::string>& differences)
{
    std::set<std::string> kinds;
    for (auto& d : differences)
        kinds.insert (kindOf (d));
    return kinds;
}

/** The shortest run of actions found, by cutting pieces, that still shows that kind of
    difference. */
std::vector<Action> shrunk (std::vector<Action> actions, int instances, int attempts, const std::string& kind)
{
    for (std::size_t piece = actions.size() / 2; piece >= 1 && attempts > 0; piece /= 2)
        for (std::size_t at = 0; at + piece <= actions.size() && attempts > 0;)
        {
            auto fewer = actions;
            fewer.erase (fewer.begin() + (long) at, fewer.begin() + (long) (at + piece));
            --attempts;
            if (kindsOf (differencesOf (fewer, instances)).count (kind) != 0)
                actions = std::move (fewer);
            else
                at += piece;
        }
    return actions;
}
/** Seeds whose sequences the search found ending other than the host said while the engine's
    mending of it is under way: the suite's search passes over them (and says so). None now: the
    sequences the wider search found are the rows of TheSequencesTheWiderSearchFound. */
const std::set<int>& stillOpenSeeds()
{
    static const std::set<int> seeds {};
    return seeds;
}

/** How many instances a seed's sequence drives. */
int instancesOf (int seed)
{
    // SEND_MODEL_INSTANCES=n drives a seed's sequence with another count (a seed found where
    // the counts were drawn otherwise).
    if (const char* forced = std::getenv ("SEND_MODEL_INSTANCES"); forced != nullptr && std::atoi (forced) > 0)
        return juce::jlimit (1, 4, std::atoi (forced));
    // Two tracks on one output as often as one: every even seed drives two (or more).
    return seed % 21 == 0 ? 4 : seed % 13 == 0 ? 3 : seed % 2 == 0 ? 2 : 1;
}
} // namespace

TEST (SendModel, RandomSequencesEndOnWhatTheHostSaid)
{
    // Fixed seeds: the same sequences every run. On the held clock every sequence is
    // deterministic and costs no real time; on the real clock fewer run.
    // SEND_MODEL_SEED=n runs that sequence alone; VELTMORE_SEND_SEEDS=first-last runs that range
    // (the still open ones too); SEND_MODEL_KIND="ends with cc 64" shrinks the first sequence
    // that shows that kind of difference; SEND_MODEL_SEQUENCES=n runs n of them,
    // from SEND_MODEL_FIRST=m on (1 by default).
    // For long runs outside the suite (scripts/plant-faults.sh, fresh seeds): SEND_MODEL_LIST=1
    // prints each failing seed with its first difference as it goes, SEND_MODEL_NO_SHRINK=1
    // reports the first failing seed without shrinking it.
    const char* onlySeed = std::getenv ("SEND_MODEL_SEED");
    const char* range = std::getenv ("VELTMORE_SEND_SEEDS");
    const char* wantedKind = std::getenv ("SEND_MODEL_KIND");
    const char* count = std::getenv ("SEND_MODEL_SEQUENCES");
    const int sequences = count != nullptr ? std::atoi (count) : (Driver::servesOnHeldClock() ? 200 : 6);
    const char* fromSeed = std::getenv ("SEND_MODEL_FIRST"); // with SEND_MODEL_SEQUENCES: seeds outside the suite's
    int firstSeed = onlySeed != nullptr ? std::atoi (onlySeed) : fromSeed != nullptr ? std::atoi (fromSeed) : 1;
    int lastSeed = onlySeed != nullptr ? firstSeed : firstSeed + sequences - 1;
    if (range != nullptr && onlySeed == nullptr)
    {
        const std::string text (range);
        const auto dash = text.find ('-');
        firstSeed = std::atoi (text.c_str());
        lastSeed = dash == std::string::npos ? firstSeed : std::atoi (text.c_str() + dash + 1);
    }
    const bool skipStillOpen = onlySeed == nullptr && range == nullptr && fromSeed == nullptr;
    const bool listEach = std::getenv ("SEND_MODEL_LIST") != nullptr;
    const bool shrink = std::getenv ("SEND_MODEL_NO_SHRINK") == nullptr;
    const int actionsPerSequence = 200;
    std::map<std::string, std::pair<int, int>> kinds; // kind -> (sequences, first seed)
    int failing = -1;
    std::vector<std::string> firstDifferences;
    std::string failingKind;
    std::vector<int> passedOver;
    for (int seed = firstSeed; seed <= lastSeed; ++seed)
    {
        if (skipStillOpen && stillOpenSeeds().count (seed) != 0)
        {
            passedOver.push_back (seed);
            continue;
        }
        SeededChoices choices ((std::uint32_t) seed * 7919u);
        const int instances = instancesOf (seed);
        const auto actions = Driver::randomActions (choices, actionsPerSequence, instances);
        // SEND_MODEL_ACTIONS=1 prints each sequence's actions (with SEND_MODEL_SEED: the one looked at).
        if (std::getenv ("SEND_MODEL_ACTIONS") != nullptr)
            for (auto& a : actions)
                std::printf ("seed %d: %s\n", seed, Driver::describe (a).c_str());
        const auto differences = differencesOf (actions, instances);
        if (differences.empty())
            continue;
        if (listEach)
        {
            std::printf ("seed %d fails (%zu differences): %s\n", seed, differences.size(),
                         differences.front().c_str());
            std::fflush (stdout);
        }
        const auto seen = kindsOf (differences);
        for (auto& k : seen)
        {
            auto& entry = kinds[k];
            if (entry.first++ == 0)
                entry.second = seed;
        }
        if (failing < 0 && (wantedKind == nullptr || seen.count (wantedKind) != 0))
        {
            failing = seed;
            firstDifferences = differences;
            failingKind = wantedKind != nullptr ? wantedKind : kindOf (differences.front());
        }
    }
    for (int seed : passedOver)
        std::printf ("[ still open ] seed %d passed over\n", seed);
    if (failing < 0)
    {
        EXPECT_TRUE (kinds.empty()) << "no sequence shows " << wantedKind;
        return;
    }

    std::ostringstream summary;
    for (auto& [kind, count] : kinds)
        summary << "  " << kind << ": " << count.first << " sequences, first seed " << count.second << "\n";
    if (! shrink)
    {
        ADD_FAILURE() << "seed " << failing << " ends other than the host said:\n"
                      << listed (firstDifferences) << "kinds of difference over seeds " << firstSeed << "-" << lastSeed
                      << ":\n"
                      << summary.str();
        return;
    }
    SeededChoices choices ((std::uint32_t) failing * 7919u);
    const int instances = instancesOf (failing);
    const auto small = shrunk (Driver::randomActions (choices, actionsPerSequence, instances), instances,
                               Driver::servesOnHeldClock() ? 200 : 24, failingKind);
    std::vector<std::string> trace;
    for (auto& a : small)
        trace.push_back (Driver::describe (a));
    ADD_FAILURE() << "seed " << failing << " (" << instances << " instances) ends other than the host said:\n"
                  << listed (firstDifferences) << "its actions, shrunk to " << small.size() << ":\n"
                  << listed (trace, 80) << "(shrunk keeping \"" << failingKind << "\"); the shrunk run differs in:\n"
                  << listed (differencesOf (small, instances)) << "kinds of difference over all "
                  << lastSeed - firstSeed + 1 << " sequences:\n"
                  << summary.str();
}

namespace
{
/** About 600 bytes of row changes waiting on channels 9-16. */
void backlog (Driver& d, int instance = 0)
{
    for (int round = 0; round < 3; ++round)
        d.run (Driver::of (Action::backlog, instance, 0, round * 37));
}

/** The cable's pace: at most 312 bytes and one message in any 100 ms window from fromMs. */
std::string keepsThePace (Driver& d, double fromMs)
{
    const double speedup = Driver::servesOnHeldClock() ? 1.0 : Driver::realClockCableSpeedup;
    const auto most = d.fullestWindowBytes (fromMs, 100.0);
    if ((double) most <= 312.0 * speedup)
        return {};
    return std::to_string (most) + " bytes and a message in one 100 ms window (the cable carries " +
           std::to_string ((int) (312 * speedup)) + ")";
}

/** The host's transport as its play head reports it, moved by the test. */
struct TransportHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

/** Case 13: blocks of the host's notes, each note's velocity the number of its block, with the
    transport stopped, continued and moved while a backlog waits. Start, Stop, Continue and song
    position leave after every host note made before them. With behindSysex the backlog is the
    host's own system exclusive, which the notes wait behind in the output's queue (a Stop that
    kept its own time like a tick would pass them). */
void transportAroundNotes (Driver& d, bool behindSysex = false)
{
    auto* p = d.processor (0);
    TransportHead head;
    head.info.setBpm (120.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    head.info.setPpqPosition (0.0);
    head.info.setIsPlaying (true);
    p->setPlayHead (&head);
    p->engine.clockEnabled = true;
    backlog (d);

    int block = 0;
    std::vector<int> changes; // the blocks at which the transport changed
    const auto play = [&] (int blocks)
    {
        for (int n = 0; n < blocks; ++n, ++block)
        {
            const int key = 60 + block % 4;
            if (behindSysex && block == 0)
                d.run (Driver::midi ({ longSysex (2048), b ({ 0x90, key, 1 + block }), b ({ 0x80, key, 0 }) },
                                     { 0, 10, 400 }));
            else
                d.run (Driver::midi ({ b ({ 0x90, key, 1 + block }), b ({ 0x80, key, 0 }) }, { 10, 400 }));
            if (head.info.getIsPlaying())
                head.info.setPpqPosition (*head.info.getPpqPosition() + 480.0 * 2.0 / 48000.0);
            // A block's 10 ms pass, as a host's audio thread takes them.
            if (Driver::servesOnHeldClock())
                d.run (Driver::of (Action::step, 0, 10.0));
            else
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    };
    play (8);
    changes.push_back (block); // Stop
    head.info.setIsPlaying (false);
    play (4);
    changes.push_back (block); // Continue
    head.info.setIsPlaying (true);
    play (6);
    changes.push_back (block); // a jump while playing
    head.info.setPpqPosition (*head.info.getPpqPosition() + 16.0);
    play (6);
    d.settle();
    p->setPlayHead (nullptr);

    // The first Stop, the Continue after it and the second Stop (the jump's) against the notes
    // of the blocks before each.
    const auto received = d.instrument().receivedBytes();
    std::string transport;
    for (auto& m : received)
        if (! m.empty() && (m[0] == 0xFA || m[0] == 0xFB || m[0] == 0xFC || m[0] == 0xF2))
            transport += " " + InstrumentModel::hex (m);
    SCOPED_TRACE ("the transport's messages:" + transport);
    int continues = 0;
    for (std::size_t at = 0; at < received.size(); ++at)
        if (received[at].size() == 1 && received[at][0] == 0xFC)
        {
            // A Continue before the first Stop started the transport; the one wanted follows it.
            for (std::size_t before = 0; before < at; ++before)
                continues += received[before].size() == 1 && received[before][0] == 0xFB ? 1 : 0;
            break;
        }
    const std::pair<int, int> marks[] = { { 0xFC, 1 }, { 0xFB, continues + 1 }, { 0xFC, 2 } };
    for (int c = 0; c < 3; ++c)
    {
        int seen = 0;
        std::size_t at = 0;
        for (; at < received.size(); ++at)
            if (received[at].size() == 1 && received[at][0] == marks[c].first && ++seen == marks[c].second)
                break;
        if (at == received.size())
        {
            ADD_FAILURE() << "transport change " << c + 1 << " never reached the instrument";
            continue;
        }
        for (std::size_t later = at; later < received.size(); ++later)
        {
            const auto& m = received[later];
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] >= 1 && m[2] <= changes[(std::size_t) c])
                ADD_FAILURE() << "the note of block " << m[2] - 1 << " left after transport change " << c + 1
                              << " (made at block " << changes[(std::size_t) c] << ")";
        }
    }
}

/** The clock on, the transport running with a backlog waiting at each change (stopped,
    continued, moved while playing, stopped): from each Continue to the Stop after it the
    instrument counts as many ticks as the host's play head moved from the point the
    instrument resumes at (the song position before the Continue, in sixteenths) to the Stop,
    within one. */
void clockCountsFromEachContinue (Driver& d)
{
    auto* p = d.processor (0);
    TransportHead head;
    head.info.setBpm (120.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    head.info.setPpqPosition (0.0);
    head.info.setIsPlaying (true);
    p->setPlayHead (&head);
    p->engine.clockEnabled = true;
    std::vector<double> stops; // where the play head stood at each Stop
    const auto play = [&] (int blocks)
    {
        for (int n = 0; n < blocks; ++n)
        {
            d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x80, 60, 0 }) }, { 10, 400 }));
            if (head.info.getIsPlaying())
                head.info.setPpqPosition (*head.info.getPpqPosition() + 480.0 * 2.0 / 48000.0);
            d.run (Driver::of (Action::step, 0, 10.0));
        }
    };
    backlog (d);
    play (30);
    backlog (d);
    stops.push_back (*head.info.getPpqPosition());
    head.info.setIsPlaying (false); // Stop
    play (5);
    backlog (d);
    head.info.setIsPlaying (true); // Continue
    play (40);
    backlog (d);
    stops.push_back (*head.info.getPpqPosition());
    head.info.setPpqPosition (*head.info.getPpqPosition() + 16.0); // a jump: Stop, song position, Continue
    play (40);
    backlog (d);
    stops.push_back (*head.info.getPpqPosition());
    head.info.setIsPlaying (false); // the last Stop
    play (3);
    d.settle();
    p->setPlayHead (nullptr);

    struct Run
    {
        double from = 0.0;
        int ticks = 0;
    };
    std::vector<Run> runs;
    double songPosition = 0.0; // beats
    bool running = false;
    for (const auto& m : d.instrument().receivedBytes())
    {
        if (m.size() == 3 && m[0] == 0xF2)
            songPosition = ((m[2] << 7) | m[1]) / 4.0;
        if (m.size() != 1)
            continue;
        if (m[0] == 0xFA || m[0] == 0xFB)
        {
            runs.push_back ({ m[0] == 0xFA ? 0.0 : songPosition, 0 });
            running = true;
        }
        else if (m[0] == 0xF8 && running)
            ++runs.back().ticks;
        else if (m[0] == 0xFC)
            running = false;
    }
    ASSERT_EQ (runs.size(), stops.size()) << "runs of the transport the instrument heard";
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_NEAR (runs[i].ticks, (stops[i] - runs[i].from) * 24.0, 1.0)
            << "run " << i + 1 << " of the transport, from beat " << runs[i].from << " to " << stops[i];
}

/** Instance 1 and then instance 0 strike key 62 of channel 13 (instance 1 first); then one of
    them is removed. */
std::function<void (Driver&)> keyStruckByBothThenRemoved (int removed)
{
    return [removed] (Driver& d)
    {
        d.run (Driver::midi ({ b ({ 0x89, 0x3F, 0x00 }), b ({ 0x9C, 0x3E, 0x75 }) }, { 77, 90 }, 1));
        d.run (Driver::midi ({ b ({ 0xB2, 0x01, 0x19 }), b ({ 0x9C, 0x3E, 0x54 }), b ({ 0x93, 0x3E, 0x25 }) },
                             { 104, 211, 258 }, 0));
        d.run (Driver::of (Action::removal, removed));
    };
}

std::vector<Case> theThirteenCases()
{
    return {
        { "1: the Pan row and the controller 10 row are one thing the instrument holds", 1,
          [] (Driver& d)
          {
              backlog (d);
              d.run (mixer (9, Rows::MixerPan, 30));
              d.run (controller (9, 10, 5));
              d.run (mixer (9, Rows::MixerPan, -30));
          } },
        { "2: a reset of all controllers lets no value pass", 1,
          [] (Driver& d)
          {
              backlog (d);
              d.run (controller (1, 1, 10));
              d.run (controller (1, 121, 1));
              d.run (controller (1, 1, 90));
              d.run (controller (4, 64, 127));
              d.run (controller (4, 121, 1));
              d.run (controller (4, 64, 100));
              d.run (Driver::midi ({ b ({ 0x93, 0x3E, 0x64 }) }));
          } },
        { "3: (N)RPN numbers and data entries go out whenever the host sets them", 1,
          [] (Driver& d)
          {
              backlog (d);
              for (auto [cc, v] : std::vector<std::pair<int, int>> { { 99, 5 }, { 98, 7 }, { 6, 40 } })
                  d.run (controller (3, cc, v));
              for (auto [cc, v] : std::vector<std::pair<int, int>> { { 101, 0 }, { 100, 0 }, { 6, 12 } })
                  d.run (controller (3, cc, v));
              for (auto [cc, v] : std::vector<std::pair<int, int>> { { 99, 5 }, { 98, 8 }, { 6, 12 } })
                  d.run (controller (3, cc, v));
          } },
        { "4: a full row queue, then the pedal around a note", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 5500)); // 16,500 values
              d.run (controller (1, 64, 127));
              d.run (Driver::midi ({ b ({ 0x90, 0x3C, 0x64 }) }));
              d.run (Driver::midi ({ b ({ 0x80, 0x3C, 0x00 }) }));
              d.run (controller (1, 64, 0));
          } },
        { "5: notes whose note-offs never come, a pedal down, the plug-in removed", 1,
          [] (Driver& d)
          {
              backlog (d);
              d.run (controller (13, 64, 127));
              d.run (Driver::midi ({ b ({ 0x9C, 60, 100 }), b ({ 0x9D, 61, 100 }), b ({ 0x9E, 62, 100 }) }));
              d.run (Driver::midi ({ b ({ 0x8C, 60, 0 }) }));
              d.run (Driver::of (Action::removal));
          } },
        { "6: notes sounding, a backlog, the output switched to NONE and back", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x98, 60, 100 }), b ({ 0x99, 64, 100 }) }));
              backlog (d);
              backlog (d);
              d.run (Driver::of (Action::portSwitch, 0, 50));
          } },
        { "7: two instances on one port, each with a backlog", 2,
          [] (Driver& d)
          {
              backlog (d, 0);
              backlog (d, 1);
              d.run (mixer (9, Rows::MixerLevel, -90, 0));
              d.run (mixer (9, Rows::MixerPan, 3, 1));
          },
          [] (Driver& d) { return keepsThePace (d, 0.0); } },
        { "8: a program the throttle holds leaves before the playing mode that follows it", 1,
          [] (Driver& d)
          {
              backlog (d);
              for (int program : { 5, 6, 7 })
                  d.run (mixer (4, Rows::MixerProgramNumber, program));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2));
              d.run (Driver::midi ({ b ({ 0x93, 60, 100 }), b ({ 0x83, 60, 0 }) }, { 0, 200 }));
          } },
        { "9: after a stall of 1.2 s the cable's pace holds and nothing is lost", 1,
          [] (Driver& d)
          {
              backlog (d);
              for (int n = 0; n < 8; ++n)
                  d.run (Driver::midi ({ b ({ 0x90 | n, 60, 100 }), b ({ 0x80 | n, 60, 0 }) }, { 0, 240 }));
              d.run (Driver::of (Action::stall, 0, 1200.0));
              backlog (d);
          },
          [] (Driver& d) { return keepsThePace (d, 0.0); } },
        { "10: rows on 16 channels every block and a note per 100 ms: the notes stay near their time", 1,
          [] (Driver& d)
          {
              double lastNoteAt = 0.0;
              for (int block = 0; block < 60; ++block)
              {
                  // Continuous controllers (16-35 but the bank select's 32): a bank select is never
                  // passed, and 16 of them a block would outrun the cable on their own.
                  for (int n = 0; n < 300; ++n)
                      d.run (controller (1 + n % 16, 16 + n / 16 == 32 ? 35 : 16 + n / 16, (block * 3 + n) % 128));
                  if (block % 10 == 0)
                  {
                      std::vector<std::vector<std::uint8_t>> notes;
                      for (int ch = 0; ch < 16; ++ch)
                          notes.push_back (b ({ 0x90 | ch, 40 + block / 10, 100 }));
                      lastNoteAt = d.now();
                      d.run (Driver::midi (notes));
                  }
                  d.run (Driver::of (Action::step, 0, 10.0));
              }
              d.settle();
              double heard = 0.0;
              for (auto& m : d.instrument().received())
                  if (m.bytes.size() == 3 && m.bytes[0] == 0x9F && m.bytes[1] == 45)
                      heard = m.dueMs;
              if (heard - lastNoteAt > 500.0)
                  ADD_FAILURE() << "the last note arrived " << heard - lastNoteAt << " ms after the host played it";
          } },
        { "11: sessions restored on a worker thread while the audio thread plays: the queue stays bounded",
          1,
          [] (Driver& d)
          {
              auto* p = d.processor (0);
              juce::MemoryBlock session;
              p->getStateInformation (session);
              std::vector<int> waiting;
              for (int n = 0; n < 120; ++n)
              {
                  std::thread ([&] { p->setStateInformation (session.getData(), (int) session.getSize()); }).join();
                  d.run (Driver::midi ({ b ({ 0x90, 60 + n % 4, 100 }), b ({ 0x80, 60 + n % 4, 0 }),
                                         b ({ 0x91, 60, 100 }), b ({ 0x81, 60, 0 }) },
                                       { 0, 100, 200, 300 }));
                  d.run (Driver::of (Action::step, 0, 5.0));
                  waiting.push_back (p->engine.ports->blocksWaiting());
              }
              int firstHalf = 0, secondHalf = 0;
              for (std::size_t i = 0; i < waiting.size(); ++i)
                  (i < waiting.size() / 2 ? firstHalf : secondHalf) =
                      juce::jmax (i < waiting.size() / 2 ? firstHalf : secondHalf, waiting[i]);
              if (secondHalf > 2 * firstHalf + 64)
                  ADD_FAILURE() << "blocks waiting grew from " << firstHalf << " to " << secondHalf;
              d.settle();
          },
          {},
          false },
        { "12: rows changed twice, then the plug-in removed: every row's last value goes out", 1,
          [] (Driver& d)
          {
              for (int round = 0; round < 2; ++round)
                  for (int ch = 1; ch <= 16; ++ch)
                      for (int cc = 1; cc < 120; ++cc)
                      {
                          const bool group = cc == 6 || cc == 32 || cc == 38 || (cc >= 96 && cc <= 101);
                          const bool address = (cc >= 110 && cc <= 114) || cc == 118 || cc == 119;
                          if (! group && ! address && (cc < 64 || cc > 69))
                              d.run (controller (ch, cc, 10 + round * 50 + cc % 7));
                      }
              d.run (Driver::of (Action::removal));
          },
          [] (Driver& d) -> std::string
          {
              // A second of cable carries about 1,000 values: those that go are last values, and
              // no controller is left on an older one.
              std::map<std::pair<int, int>, int> heard;
              for (const auto& m : d.instrument().receivedBytes())
                  if (m.size() == 3 && (m[0] & 0xF0) == 0xB0)
                      heard[{ m[0] & 15, m[1] }] = m[2];
              int onLast = 0;
              for (const auto& [key, value] : heard)
              {
                  if (value != 60 + key.second % 7)
                      return "channel " + std::to_string (key.first + 1) + " controller " +
                             std::to_string (key.second) + " ends on " + std::to_string (value);
                  ++onLast;
              }
              return onLast >= 900 ? std::string() : "only " + std::to_string (onLast) + " rows on their last value";
          },
          false },
        { "13: the transport's messages leave after the host's notes made before them",
          1,
          [] (Driver& d) { transportAroundNotes (d); },
          {},
          false },
        { "13b: the transport's messages leave after the host's notes waiting behind its system exclusive",
          1,
          [] (Driver& d) { transportAroundNotes (d, true); },
          {},
          false },
        // Found by the search (seed 1, shrunk): a flood of (N)RPN groups still waiting when the
        // output is switched to NONE and back; every group's value is the host's last word.
        { "search 1: (N)RPN groups waiting when the output is switched away and back", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 627));
              d.run (Driver::of (Action::portSwitch, 0, 235.0));
          } },
        // Found by the search (seed 3, shrunk): a pedal set on a host thread just before the
        // output is switched away and back, then a note on its channel.
        { "search 3: a pedal from a host thread, the output switched, a note", 1,
          [] (Driver& d)
          {
              d.run (Driver::setRow (Rows::controllerRow (12, 64), 95, 0, true));
              d.run (Driver::of (Action::portSwitch, 0, 20.0));
              d.run (Driver::midi ({ b ({ 0x9C, 0x3D, 0x3C }), b ({ 0x8C, 0x3D, 0x00 }) }, { 145, 333 }));
          } },
        // Found by the search (seed 95, shrunk): in a burst the throttle holds a setup and then a
        // mode; they leave in the order they were set, so the channels play the mode's programs.
        { "search 95: a setup then a playing mode held by the throttle, another instance's note", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::restore, 1));
              d.run (Driver::setRow (Rows::RowMultiBank, 15, 1));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 1, true));
              d.run (Driver::setRow (Rows::RowMultiBank, 29, 1));
              d.run (Driver::setRow (Rows::RowPlayingMode, 1, 1));
              d.run (Driver::midi ({ b ({ 0x93, 0x3E, 0x16 }) }, { 70 }, 0));
          } },
        // Found by the search (seed 225, shrunk): a channel's program set, the Pan rows waiting,
        // then a program change from the host. The program brings the channel's pan: the later
        // program may not take the earlier one's place ahead of the pan.
        { "search 225: a program, a pan waiting, a program again", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi (
                  { b ({ 0x9C, 0x3E, 0x5C }), b ({ 0xE1, 0x0A, 0x1B }), b ({ 0xD9, 0x08 }), b ({ 0x98, 0x3F, 0x16 }) },
                  { 102, 254, 338, 456 }));
              d.run (mixer (10, Rows::MixerProgramNumber, 20));
              d.run (Driver::of (Action::backlog, 0, 0, 162));
              d.run (Driver::midi ({ b ({ 0xC9, 0x2A }) }, { 50 }));
          } },
        // Found by the search (seeds 290 and 700, shrunk): two instances strike one key of one
        // channel and one of them is removed. The key is one note on the instrument; the other
        // instance still holds it, so it keeps sounding, whichever struck it first.
        { "search 290: a key struck by two instances, the one that struck it first removed", 2,
          keyStruckByBothThenRemoved (1) },
        { "search 700: a key struck by two instances, the one that struck it last removed", 2,
          keyStruckByBothThenRemoved (0) },
        // Found by the search (seed 3480, shrunk): one instance's note ended by All Sound Off from
        // its controller 120 row, then the other instance strikes the same key and is removed.
        // The key is only the other's now: its note-off goes out.
        { "search 3480: a key ended by All Sound Off, struck by the other instance, which is removed", 2,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x99, 0x3E, 0x2B }), b ({ 0x82, 0x3C, 0x00 }) }, { 78, 189 }, 0));
              d.run (Driver::setRow (Rows::controllerRow (9, 120), 1, 0));
              d.run (Driver::midi ({ b ({ 0x99, 0x3E, 0x53 }), b ({ 0x99, 0x3F, 0x5A }), b ({ 0x9C, 0x3C, 0x1F }),
                                     b ({ 0xB0, 0x01, 0x31 }) },
                                   { 19, 156, 233, 257 }, 1));
              d.run (Driver::of (Action::removal, 1));
          } },
        // Found by the search (seed 116, shrunk): a setup sent, then one held by the throttle,
        // while the output switches away and back with (N)RPN groups waiting. What the old port
        // did not carry was set before the held setup and reaches the next port first.
        { "search 116: a held setup and a setup carried to the next port", 1,
          [] (Driver& d)
          {
              d.run (Driver::editor ({ 0x9F, 0x40, 0x24 }));
              d.run (Driver::setRow (Rows::RowMultiBank, 34));
              d.run (Driver::setRow (Rows::RowMultiBank, 17, 0, true));
              d.run (Driver::of (Action::overflow, 0, 0, 545));
              d.run (Driver::setRow (Rows::RowMultiProgram, 40));
              d.run (Driver::of (Action::portSwitch, 0, 110.0));
              d.run (Driver::midi ({ b ({ 0x92, 0x3E, 0x72 }), b ({ 0x98, 0x3F, 0x4C }), b ({ 0xE0, 0x77, 0x5F }) },
                                   { 125, 170, 224 }));
          } },
        // Found by the search (seed 61150): a program one instance's throttle holds, then the
        // other instance's playing mode, held by its own throttle, whose flush comes first. The
        // program was set first and leaves first, ahead of the mode that sets every channel.
        { "search 61150: one instance's held program and the other's held playing mode", 2,
          [] (Driver& d)
          {
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 1));
              d.run (Driver::setRow (Rows::RowPlayingMode, 1, 1));
              for (int program : { 5, 6, 7 })
                  d.run (mixer (4, Rows::MixerProgramNumber, program, 0));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 1));
              d.run (Driver::of (Action::step, 0, 40.0));
              d.run (mixer (5, Rows::MixerProgramNumber, 9, 0));
              d.run (mixer (5, Rows::MixerProgramNumber, 10, 0));
              d.run (mixer (5, Rows::MixerProgramNumber, 11, 0));
              d.run (Driver::of (Action::step, 0, 300.0));
              d.run (Driver::midi ({ b ({ 0x93, 60, 100 }), b ({ 0x83, 60, 0 }) }, { 0, 200 }, 1));
          } },
        // Found by the search once the transport was drawn (seed 1): the Continue falls in the
        // middle of a block whose host note comes a few milliseconds before it. The note was
        // played while the instrument stood stopped and must reach it so, ahead of the Continue;
        // the clock's ticks of that block keep their samples around it.
        { "a host note a few milliseconds before a Continue in the middle of one block", 1,
          [] (Driver& d)
          {
              auto play = Driver::of (Action::transport, 0, 0, 1);
              auto jump = Driver::of (Action::transport, 0, 0, 2);
              jump.row = 4; // from a quarter past the beat: the Continue waits for the next sixteenth
              d.run (play);
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }, { 0 }));
              d.run (jump);
              for (int block = 0; block < 11; ++block)
                  d.run (Driver::midi ({ b ({ 0xE0, 0, 64 }) }, { 0 }));
              d.run (Driver::midi ({ b ({ 0x91, 62, 90 }), b ({ 0x92, 64, 90 }) }, { 92, 400 }));
              for (int block = 0; block < 6; ++block)
                  d.run (Driver::midi ({ b ({ 0xE0, 0, 64 }) }, { 0 }));
              d.run (Driver::of (Action::transport, 0, 0, 0));
              d.run (Driver::midi ({ b ({ 0x80, 60, 0 }), b ({ 0x81, 62, 0 }), b ({ 0x82, 64, 0 }) }));
          } },
        // A lift acts on every note released while the pedal was down: a later press cannot
        // stand in for it, whatever waits ahead of them.
        { "a lift behind waiting rows, then a press again: the note released under the pedal ends", 1,
          [] (Driver& d)
          {
              for (int cc : { 64, 66 })
              {
                  const int channel = cc == 64 ? 1 : 2;
                  d.run (controller (channel, cc, 127));
                  d.run (Driver::midi ({ b ({ 0x90 | (channel - 1), 60, 100 }) }));
                  d.run (Driver::of (Action::step, 0, 20.0));
                  d.run (Driver::midi ({ b ({ 0x80 | (channel - 1), 60, 0 }) }));
                  d.run (Driver::of (Action::step, 0, 20.0));
                  backlog (d);
                  d.run (controller (channel, cc, 0));
                  d.run (controller (channel, cc, 127));
              }
          } },
        // While notes lag a later value of a controller may pass them, but never a pedal or
        // switch: the note struck before the pedal went down keeps the modulation it was struck
        // with.
        { "notes lag, a pedal goes down, a later value of the wheel: it passes the note, not the pedal", 1,
          [] (Driver& d)
          {
              // One dump under way and another waiting: well over the lag of cable waits.
              d.run (Driver::midi ({ longSysex (2048), longSysex (1024) }, { 0, 1 }));
              for (int cc : { 64, 66, 67 })
              {
                  const int channel = cc - 63;
                  d.run (Driver::midi ({ b ({ 0xB0 | (channel - 1), 1, 10 }), b ({ 0x90 | (channel - 1), 60, 100 }) },
                                       { 0, 10 }));
                  d.run (controller (channel, cc, 127));
                  d.run (Driver::midi ({ b ({ 0xB0 | (channel - 1), 1, 90 }) }));
                  d.run (Driver::of (Action::step, 0, 20.0));
                  d.run (Driver::midi ({ b ({ 0x80 | (channel - 1), 60, 0 }) }));
              }
              d.run (Driver::of (Action::step, 0, 20.0));
              for (int cc : { 64, 66, 67 })
                  d.run (controller (cc - 63, cc, 0));
          } },
        // A tenth of a second of cable waits (notes of channel 16, short of the 0.15 s lag): the
        // notes do not lag, so the wheel's later value stays behind the note struck before it,
        // which meets the value the host gave it.
        { "a tenth of a second behind: the wheel's later value stays behind the note", 1,
          [] (Driver& d)
          {
              std::vector<std::vector<std::uint8_t>> notes;
              std::vector<int> offsets;
              for (int i = 0; i < 60; ++i)
              {
                  notes.push_back (b ({ 0x9F, 30 + i, 100 }));
                  notes.push_back (b ({ 0x8F, 30 + i, 0 }));
                  offsets.push_back (0);
                  offsets.push_back (0);
              }
              d.run (Driver::midi (notes, offsets));
              d.run (Driver::midi ({ b ({ 0xB0, 1, 10 }), b ({ 0x90, 60, 100 }) }, { 0, 0 }));
              d.run (Driver::midi ({ b ({ 0xB0, 1, 90 }) }, { 0 }));
              d.run (Driver::of (Action::step, 0, 300.0));
              d.run (Driver::midi ({ b ({ 0x80, 60, 0 }) }, { 0 }));
          } },
        { "a lift waiting when the queue outgrows its bound is kept", 1,
          [] (Driver& d)
          {
              d.run (controller (1, 64, 127));
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x90, 62, 100 }) }));
              d.run (Driver::of (Action::step, 0, 20.0));
              backlog (d);
              d.run (Driver::midi ({ b ({ 0x80, 60, 0 }) }));
              d.run (controller (1, 64, 0));
              d.run (Driver::midi ({ b ({ 0x80, 62, 0 }) }));
              d.run (controller (1, 64, 127));
              // 17 dumps of 16 KB from the host: more than the queue holds.
              std::vector<std::uint8_t> dump (16 * 1024, 0x11);
              dump.front() = 0xF0;
              dump[1] = 0x7D;
              dump.back() = 0xF7;
              for (int n = 0; n < 17; ++n)
                  d.run (Driver::midi ({ dump }));
          } },
        // Past the bound the queue drops notes that have not started (their note-on and its
        // note-off together), never the note-off of a note that sounds.
        { "notes sounding and notes not started, then more than the bound waiting: the sounding ones end", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }), b ({ 0x94, 62, 100 }) }));
              d.run (Driver::of (Action::step, 0, 20.0));
              d.run (Driver::midi ({ longSysex (4096) }));
              d.run (
                  Driver::midi ({ b ({ 0x80, 60, 0 }), b ({ 0x91, 64, 90 }), b ({ 0x84, 62, 0 }), b ({ 0x81, 64, 0 }) },
                                { 0, 10, 20, 30 }));
              for (int n = 0; n < 17; ++n)
                  d.run (Driver::midi ({ longSysex (16 * 1024) }));
          },
          [] (Driver& d) -> std::string
          {
              // The notes struck before the dumps end on the instrument, whatever was dropped.
              InstrumentModel heard;
              for (const auto& m : d.instrument().receivedBytes())
                  heard.feed (m.data(), m.size(), 0.0);
              const auto sounding = heard.sounding();
              if (sounding.count ({ 0, 60 }) != 0 || sounding.count ({ 4, 62 }) != 0)
                  return "a note struck before the overflow still sounds";
              return {};
          } },
        // An address under way when its row is set again: the instrument has taken its first
        // messages, so the rest of it must come from the same value, and the new value follows.
        { "a Level row set again while its address is under way", 1,
          [] (Driver& d)
          {
              // The moment the row leaves its hand-over is the engine's: try it every 1.5 ms.
              for (int step = 0; step < 16; ++step)
              {
                  d.run (mixer (1 + step, Rows::MixerLevel, -90));
                  d.run (Driver::of (Action::step, 0, 0.5 + 1.5 * step));
                  d.run (mixer (1 + step, Rows::MixerLevel, 20));
                  d.run (Driver::of (Action::step, 0, 100.0));
              }
          } },
        { "a note and a pedal, then a 4 KB dump under way at the removal: the releases still go", 1,
          [] (Driver& d)
          {
              d.run (controller (13, 64, 127));
              d.run (Driver::midi ({ b ({ 0x9C, 60, 100 }) }));
              d.run (Driver::of (Action::step, 0, 20.0));
              std::vector<std::uint8_t> dump (4096, 0x22);
              dump.front() = 0xF0;
              dump[1] = 0x7D;
              dump.back() = 0xF7;
              d.run (Driver::midi ({ dump }));
              d.run (Driver::of (Action::step, 0, 5.0));
              d.run (Driver::of (Action::removal));
          } },
        { "a note and a pedal, then a 4 KB dump under way at a port switch: the releases go first", 1,
          [] (Driver& d)
          {
              d.run (controller (13, 64, 127));
              d.run (Driver::midi ({ b ({ 0x9C, 60, 100 }) }));
              d.run (Driver::of (Action::step, 0, 20.0));
              std::vector<std::uint8_t> dump (4096, 0x22);
              dump.front() = 0xF0;
              dump[1] = 0x7D;
              dump.back() = 0xF7;
              d.run (Driver::midi ({ dump }));
              backlog (d);
              d.run (Driver::of (Action::step, 0, 5.0));
              const auto mark = d.instrument().receivedCount();
              d.run (Driver::of (Action::portSwitch, 0, 50.0));
              d.settle();
              // Right after the dump: the note-off and the lift before any of the waiting rows.
              const auto received = d.instrument().receivedBytes();
              std::vector<std::vector<std::uint8_t>> after (received.begin() + (long) mark, received.end());
              if (after.size() < 2 || after[0] != b ({ 0x8C, 60, 0 }) || after[1] != b ({ 0xBC, 64, 0 }))
                  ADD_FAILURE() << "after the dump the instrument heard "
                                << (after.empty() ? std::string ("nothing") : InstrumentModel::hex (after[0]));
          } },
        { "256 joins to one output while the first instance holds a note: the note and the output stay", 2,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }, {}, 0));
              for (int n = 0; n < 256; ++n)
                  d.run (Driver::of (Action::portSwitch, 1, 1.0));
              d.run (Driver::midi ({ b ({ 0x90, 62, 100 }) }, {}, 0));
          },
          [] (Driver& d) -> std::string
          {
              // (A port switch lets the model excuse a missing note: look at the cable itself.)
              bool heard62 = false;
              for (const auto& m : d.instrument().receivedBytes())
              {
                  if (m.size() == 3 && m[1] == 60 && ((m[0] == 0x80) || (m[0] == 0x90 && m[2] == 0)))
                      return "the first instance's note was released: " + InstrumentModel::hex (m);
                  if (m.size() == 3 && (m[0] == 0xB0 && (m[1] == 123 || m[1] == 120)))
                      return "the first instance's channel was silenced";
                  heard62 = heard62 || (m.size() == 3 && m[0] == 0x90 && m[1] == 62);
              }
              return heard62 ? std::string() : "the first instance's later note never reached the instrument";
          } },
        { "300,000 data-entry rows on 8 channels, then a note: the bound holds and the note is near", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 100000));
              d.run (Driver::midi ({ b ({ 0x90, 60, 100 }) }));
          },
          [] (Driver& d) -> std::string
          {
              if (d.mostBytesOwed() > PortQueue::boundBytes)
                  return std::to_string ((int) d.mostBytesOwed()) + " bytes waited";
              return {};
          } },
        { "(N)RPN rows: a data row leaves with its own pair, and at the value it holds", 1,
          [] (Driver& d)
          {
              backlog (d);
              for (auto [cc, v] : std::vector<std::pair<int, int>> { { 99, 5 },
                                                                     { 98, 7 },
                                                                     { 6, 40 },
                                                                     { 101, 0 },
                                                                     { 100, 0 },
                                                                     { 6, 12 },
                                                                     { 98, 8 },
                                                                     { 99, 5 },
                                                                     { 6, 12 } })
                  d.run (controller (3, cc, v));
          },
          [] (Driver& d) -> std::string
          {
              // Each data entry the instrument heard comes right after the pair the host set.
              const auto received = d.instrument().receivedBytes();
              std::vector<std::string> groups;
              for (std::size_t i = 2; i < received.size(); ++i)
                  if (received[i].size() == 3 && received[i][0] == 0xB2 && received[i][1] == 6)
                      groups.push_back (InstrumentModel::hex (received[i - 2]) + " " +
                                        InstrumentModel::hex (received[i - 1]) + " " +
                                        InstrumentModel::hex (received[i]));
              const std::vector<std::string> wanted { "B26305 B26207 B20628", "B26500 B26400 B2060C",
                                                      "B26305 B26208 B2060C" };
              if (groups != wanted)
              {
                  std::string got;
                  for (auto& g : groups)
                      got += " [" + g + "]";
                  return "the groups heard:" + got;
              }
              return {};
          } },
        // A plug-in wrapper hands a block's rows over before the block, only those whose value
        // changed and in row order: the data row at the value it holds never arrives, and a data
        // row comes before the numbers the host set ahead of it. Each block's group leaves with
        // what the rows hold once the whole hand-over is in.
        { "(N)RPN rows handed over with a block: the data unchanged, the rows in row order", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({}));
              const std::vector<std::vector<std::pair<int, int>>> blocks {
                  { { 99, 5 }, { 98, 7 }, { 6, 12 } }, // NRPN 5/7 = 12
                  { { 98, 8 } },                       // NRPN 5/8 = 12: the data row held its value
                  { { 6, 30 }, { 98, 9 }, { 99, 6 } }, // NRPN 6/9 = 30, handed over in row order
                  { { 101, 1 }, { 100, 2 } },          // RPN 1/2, its data 30 as the row holds it
              };
              for (auto& block : blocks)
              {
                  for (auto [cc, v] : block)
                      d.run (controller (3, cc, v));
                  d.run (Driver::midi ({}));
              }
          },
          [] (Driver& d) -> std::string
          {
              const auto received = d.instrument().receivedBytes();
              std::vector<std::string> groups;
              for (std::size_t i = 2; i < received.size(); ++i)
                  if (received[i].size() == 3 && received[i][0] == 0xB2 && received[i][1] == 6)
                      groups.push_back (InstrumentModel::hex (received[i - 2]) + " " +
                                        InstrumentModel::hex (received[i - 1]) + " " +
                                        InstrumentModel::hex (received[i]));
              const std::vector<std::string> wanted { "B26305 B26207 B2060C", "B26305 B26208 B2060C",
                                                      "B26306 B26209 B2061E", "B26501 B26402 B2061E" };
              if (groups != wanted)
              {
                  std::string got;
                  for (auto& g : groups)
                      got += " [" + g + "]";
                  return "the groups heard:" + got;
              }
              return {};
          } },
        // A program one instance's throttle holds, then a program of the same channel by
        // another road: the other instance's row, then the host's MIDI. The held one never
        // leaves after it.
        { "a held program and a later program of its channel from the other instance", 2,
          [] (Driver& d)
          {
              for (int program : { 5, 6, 7 })
                  d.run (mixer (4, Rows::MixerProgramNumber, program, 0));
              d.run (mixer (4, Rows::MixerProgramNumber, 9, 1));
              for (int program : { 11, 12, 13 })
                  d.run (mixer (4, Rows::MixerProgramNumber, program, 0));
              d.run (Driver::midi ({ b ({ 0xC3, 20 }) }, { 0 }, 1));
              d.run (Driver::of (Action::step, 0, 300.0));
              d.run (Driver::midi ({ b ({ 0x93, 60, 100 }), b ({ 0x83, 60, 0 }) }, { 0, 200 }, 1));
          } },
        // A session the host saved with other programs, mode, setup and values than the
        // instrument holds now, restored while a backlog waits and a note sounds: the instrument
        // ends on the session (its programs, then the values they do not bring), and the notes
        // played around the restore meet what was said before them.
        { "a session restored behind a backlog with a note sounding", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::arrangement, 0, 0, 9));
              d.run (mixer (3, Rows::MixerProgramBank, 1));
              d.run (mixer (3, Rows::MixerProgramNumber, 40));
              d.run (mixer (3, Rows::MixerLevel, -20));
              d.run (mixer (5, Rows::MixerPan, 30));
              d.run (controller (3, 74, 90));
              d.run (controller (5, 1, 64));
              d.run (Driver::setRow (Rows::RowMultiBank, 3));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2));
              d.run (Driver::of (Action::save));
              d.run (Driver::of (Action::step, 0, 2000.0));
              // Everything changed again, then the restore with all of it still waiting.
              d.run (Driver::setRow (Rows::RowPlayingMode, 1));
              d.run (mixer (3, Rows::MixerProgramNumber, 41));
              d.run (mixer (3, Rows::MixerLevel, 0));
              d.run (mixer (5, Rows::MixerPan, -30));
              d.run (controller (3, 74, 10));
              d.run (controller (5, 1, 0));
              d.run (Driver::midi ({ b ({ 0x92, 60, 100 }) }, { 10 }));
              backlog (d);
              d.run (Driver::of (Action::restore));
              d.run (Driver::midi ({ b ({ 0x94, 62, 90 }), b ({ 0x82, 60, 0 }) }, { 0, 240 }));
              d.run (Driver::of (Action::step, 0, 100.0));
              d.run (Driver::midi ({ b ({ 0x84, 62, 0 }) }, { 0 }));
          } },
    };
}
} // namespace

TEST (SendModel, TheThirteenCasesAndWhatTheSearchFound)
{
    runCases (theThirteenCases());
}

TEST (SendModel, WithNothingWaitingEveryDoorReachesTheInstrumentAsSaid)
{
    // Each action carried before the next: what the driver says each door means is what the
    // instrument hears, on any engine. (A fault here is the driver's, not the send path's.)
    Driver d;
    const std::vector<Action> doors = {
        // What sets every channel up afresh first, so that what follows stays to be compared.
        Driver::of (Action::arrangement, 0, 0, 5),
        Driver::setRow (Rows::RowPlayingMode, 2),
        Driver::setRow (Rows::RowMultiBank, 2),
        Driver::setRow (Rows::programBankRow (3), 1),
        mixer (4, Rows::MixerProgramNumber, 9),
        Driver::midi ({ b ({ 0xB5, 0, 1 }), b ({ 0xB5, 32, 2 }), b ({ 0xC5, 7 }) }),
        mixer (9, Rows::MixerPan, 30),
        controller (9, 10, 5),
        mixer (9, Rows::MixerPan, -30),
        mixer (3, Rows::MixerLevel, -12),
        mixer (3, Rows::MixerLevel, -12), // the value it holds: nothing
        controller (2, 74, 40),
        controller (2, 64, 127),
        Driver::midi ({ b ({ 0x91, 60, 100 }), b ({ 0xE1, 0, 0x50 }), b ({ 0xD1, 30 }), b ({ 0x81, 60, 0 }) },
                      { 0, 100, 200, 300 }),
        controller (2, 64, 0),
        controller (2, 121, 1),
        controller (5, 99, 5),
        controller (5, 98, 7),
        controller (5, 6, 40),
        Driver::editor (b ({ 0x96, 64, 77 })),
        Driver::editor (b ({ 0xB6, 1, 55 })),
        Driver::editor (b ({ 0xE6, 3, 70 })),
        Driver::editor (b ({ 0x86, 64, 0 })),
        controller (7, 7, 99, 0),
        // A note on every channel meets what the channel holds.
        Driver::midi ({ b ({ 0x91, 61, 90 }), b ({ 0x92, 61, 90 }), b ({ 0x93, 61, 90 }), b ({ 0x94, 61, 90 }),
                        b ({ 0x95, 61, 90 }), b ({ 0x96, 61, 90 }), b ({ 0x98, 61, 90 }) }),
    };
    for (auto& a : doors)
    {
        d.run (a);
        d.settle();
    }
    const auto differences = d.differences();
    EXPECT_TRUE (differences.empty()) << listed (differences) << "after:\n" << listed (d.trace(), 60);
    EXPECT_GT (d.expected().messagesFed(), 40u);
}

// The clock against a backlog at every change of the transport.
TEST (SendModel, TheClockCountsEachRunOfTheTransport)
{
    Driver driver (1);
    clockCountsFromEachContinue (driver);
}

namespace
{
/** Sequences the wider search (every channel, any key, the host's system exclusive, port
    switches with several instances) found ending other than the host said, shrunk: releases
    lost behind long system exclusive at a port switch, and one instance's playing mode passing
    the other's held programs. */
std::vector<Case> widerSearchSequences()
{
    return {
        // Seed 1001556: the host's program change for a channel waits behind a backlog, the host
        // then sets the channel's Program No. row, and the player chooses a program on the panel.
        // The row's program gives way to the player's choice; the host's own program change is
        // its MIDI and still leaves, ahead of the note played after it.
        { "search 1001556: a panel choice after the host's program change and its row", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::backlog, 0, 0, 380));
              d.run (Driver::midi (
                  { b ({ 0xB6, 0x01, 0x77 }), b ({ 0xC2, 0x30 }), b ({ 0xCC, 0x7C }), b ({ 0x99, 0x3C, 0x54 }) },
                  { 125, 218, 289, 365 }));
              d.run (Driver::setRow (Rows::programNumberRow (12), 31, 0, true));
              d.run (Driver::midi ({ b ({ 0x9C, 0x3D, 0x7F }), b ({ 0x80, 0x3D, 0x00 }) }, { 158, 282 }));
              d.run (panel (13, 5260));
              d.run (Driver::of (Action::step, 0, 10.0));
              d.run (Driver::of (Action::step, 0, 32.0));
              d.run (Driver::midi ({ b ({ 0x98, 0x3F, 0x70 }), b ({ 0x93, 0x3F, 0x0E }), b ({ 0x88, 0x77, 0x00 }) },
                                   { 68, 152, 296 }));
              d.run (Driver::midi ({ b ({ 0xCB, 0x42 }) }, { 88 }));
          } },
        // Seed 82: a note struck, then 10 KB of the host's system exclusive (3.4 s of cable); the
        // output switched while it is under way: the note's release never comes.
        { "search 82: a port switch behind long system exclusive loses the release", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0xA1, 0x20, 0x65 }), b ({ 0x92, 0x3E, 0x39 }) }, { 41, 72 }));
              d.run (
                  Driver::midi ({ b ({ 0x81, 0x3C, 0 }), b ({ 0x8C, 0x3C, 0 }), longSysex (10701) }, { 77, 85, 209 }));
              d.run (Driver::of (Action::portSwitch, 0, 32.0));
          } },
        // Seed 4: the soft pedal down, then 11 KB of system exclusive; the output switched while it
        // is under way: the pedal's release never comes, and the next notes meet it down.
        { "search 4: a pedal's release behind long system exclusive at a port switch", 1,
          [] (Driver& d)
          {
              d.run (controller (4, 67, 93));
              d.run (
                  Driver::midi ({ b ({ 0xD0, 0x7E }), b ({ 0xDF, 0x11 }), longSysex (11338), b ({ 0x92, 0x3F, 0x60 }) },
                                { 7, 86, 173, 315 }));
              d.run (Driver::of (Action::portSwitch, 0, 63.0));
              d.run (Driver::midi ({ b ({ 0x93, 0x68, 0x4E }), b ({ 0x89, 0x4B, 0 }) }, { 52, 93 }));
          } },
        // Seed 180: one instance's arrangement held by the throttle, then the other's playing
        // mode: the mode leaves first, and the instrument ends on the arrangement's programs
        // where the host's last word was the mode, which sets every channel afresh.
        { "search 180: another instance's playing mode after an arrangement held by the throttle", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::arrangement, 1, 0, 41));
              d.run (Driver::of (Action::arrangement, 0, 0, 44));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2));
              d.run (Driver::of (Action::arrangement, 1, 0, 15));
              d.run (Driver::setRow (Rows::RowPlayingMode, 1));
              d.run (Driver::of (Action::removal, 1));
              d.run (Driver::midi ({ b ({ 0x90, 0x3D, 0x0E }), b ({ 0xAC, 0x3F, 0x48 }) }, { 107, 168 }));
          } },
        // Seed 198: a note's release waiting behind 12 KB of system exclusive when the output is
        // switched: it never comes.
        { "search 198: a release behind long system exclusive at a port switch", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x9C, 0x12, 0x08 }), b ({ 0xE9, 0x71, 0x60 }), b ({ 0xED, 0x53, 0x43 }) },
                                   { 130, 190, 243 }));
              d.run (Driver::midi ({ b ({ 0xE1, 0x70, 0x11 }), longSysex (12521), b ({ 0x8C, 0x12, 0 }) },
                                   { 72, 162, 169 }));
              d.run (Driver::of (Action::portSwitch, 0, 34.0));
          } },
        // A controller 119 row alone commits again whatever address its channel's 110-114 and
        // 118 last named: on the first channel after a playing mode, the mode (here 77, an
        // odd one), which sets every channel afresh. So it acts on every channel, and what was
        // said around it must stay on its side of it.
        // Seed 301839: an arrangement's programs held by the throttle, then the lone 119: the
        // programs left after it, and the instrument ended on them where the host's last word
        // re-set every channel.
        { "search 301839: a lone controller 119 after an arrangement's held programs", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::restore));
              d.run (Driver::of (Action::arrangement, 0, 0, 12));
              d.run (controller (1, 119, 77));
              d.run (Driver::midi (
                  { b ({ 0x9D, 0x3F, 0x34 }), b ({ 0xD8, 0x27 }), b ({ 0xBC, 0, 0 }), b ({ 0xE2, 0x08, 0x08 }) },
                  { 52, 107, 119, 180 }));
          } },
        // Seed 203861: pans waiting on channels 9-16, the lone 119 on the first channel (the
        // playing mode's address latched there), then newer pans: the newer pans took the older
        // ones' places ahead of the 119, whose mode then reset them; the next notes met no pan.
        { "search 203861: pans passing a lone controller 119 that re-commits the playing mode", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::arrangement, 0, 0, 13));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2));
              d.run (Driver::of (Action::backlog, 0, 0, 602));
              d.run (controller (1, 119, 52));
              d.run (Driver::of (Action::backlog, 0, 0, 677));
              d.run (Driver::midi (
                  { b ({ 0x98, 0x3C, 0x73 }), b ({ 0xCA, 0x42 }), b ({ 0x82, 0x3C, 0 }), b ({ 0x94, 0x3D, 0x75 }) },
                  { 33, 35, 134, 227 }));
          } },
        // Seed 303072: four instances; a pan address of channel 10 waiting, a lone 119 of that
        // channel (which commits the pan again with its own low half), then another instance's
        // pan: the later pan took the waiting one's place ahead of the 119, and the channel ended
        // on the 119's pan, not the host's last.
        { "search 303072: a later pan passing a lone controller 119 of its channel", 4,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 476));
              d.run (Driver::of (Action::backlog, 2, 0, 147));
              d.run (Driver::setRow (Rows::controllerRow (9, 119), 81, 0, true));
              d.run (Driver::of (Action::backlog, 3, 0, 417));
          } },
        // Seeds 300424 and 302118: a decrement row between two bursts of (N)RPN groups, then a
        // port switch: the close lets the groups that another group of their parameter follows
        // go, the one that selected the decrement's parameter among them, and the decrement
        // lands on another parameter, which the next notes meet one step down.
        { "search 300424: a decrement row carried past a port switch", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 605));
              d.run (Driver::of (Action::overflow, 0, 0, 155));
              d.run (controller (9, 97, 25));
              d.run (Driver::of (Action::overflow, 0, 0, 224));
              d.run (Driver::of (Action::portSwitch, 0, 294.0));
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::midi ({ b ({ 0x92, 0x3C, 0x28 }), b ({ 0x98, 0x0C, 0x17 }), b ({ 0x98, 0x3C, 0x78 }) },
                                   { 24, 143, 187 }));
          } },
        // Seed 300748: the pan, the level and the pan again on one channel while rows wait; the
        // second pan takes the first one's place, ahead of the level, so the instrument keeps
        // the level's address where the host's last address was the pan. The session's
        // controller 119 (the low half of an address value) then set the level.
        { "search 300748: a lone controller 119 after a pan that passed a level", 1,
          [] (Driver& d)
          {
              d.run (controller (14, 119, 87));
              d.run (Driver::of (Action::backlog, 0, 0, 878));
              d.run (mixer (14, Rows::MixerLevel, -58));
              d.run (Driver::of (Action::backlog, 0, 0, 318));
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::midi ({ b ({ 0x9D, 0x42, 0x7B }) }, { 125 }));
          } },
        // The same by rows alone, with the lone parts waiting among the sequences: the value
        // halves the host sets after the pan act on the pan, whatever took whose place.
        { "lone halves of an address value act on the address the host set last", 1,
          [] (Driver& d)
          {
              backlog (d);
              d.run (mixer (14, Rows::MixerPan, 20));
              d.run (mixer (14, Rows::MixerLevel, -30));
              d.run (mixer (14, Rows::MixerPan, -20));
              d.run (controller (14, 118, 70));
              d.run (controller (14, 119, 5));
              d.run (mixer (14, Rows::MixerPan, 10));
              d.run (mixer (14, Rows::MixerLevel, -40));
              d.run (controller (14, 119, 9));
              d.run (Driver::midi ({ b ({ 0x9D, 60, 100 }), b ({ 0x8D, 60, 0 }) }, { 0, 100 }));
          } },
        // The same with nothing waiting: the number rows set from the host's thread select a
        // parameter and send nothing; the increment and decrement rows after them act on it,
        // not on the parameter the last data entry went out with.
        { "an increment and a decrement act on the parameter the number rows select", 1,
          [] (Driver& d)
          {
              for (const auto& [cc, value] : std::vector<std::pair<int, int>> { { 99, 1 },
                                                                                { 98, 5 },
                                                                                { 6, 10 },
                                                                                { 99, 2 },
                                                                                { 98, 7 },
                                                                                { 96, 1 },
                                                                                { 101, 0 },
                                                                                { 100, 1 },
                                                                                { 97, 2 },
                                                                                { 97, 2 } })
              {
                  d.run (Driver::setRow (Rows::controllerRow (4, cc), value, 0, true));
                  d.settle();
              }
              d.run (Driver::midi ({ b ({ 0x94, 60, 100 }), b ({ 0x84, 60, 0 }) }, { 0, 100 }));
          },
          [] (Driver& d)
          {
              // Beyond the models' agreement: what the note met, as the instrument holds it.
              const auto& met = d.got().notes().back().met;
              const auto at = [&met] (const char* key)
              {
                  const auto found = met.find (key);
                  return found == met.end() ? std::string ("(unset)") : found->second;
              };
              if (at ("nrpn 1/5 msb") != "10" || at ("nrpn 2/7 msb") != "1" || at ("rpn 0/1 msb") != "0")
                  return "the note met nrpn 1/5 " + at ("nrpn 1/5 msb") + ", nrpn 2/7 " + at ("nrpn 2/7 msb") +
                         ", rpn 0/1 " + at ("rpn 0/1 msb");
              return std::string();
          } },
        // Found by the fuzz target: one instance's arrangement right after its session, so the
        // throttle holds its programs until the other instance's arrangements come 70 ms later
        // and they leave late; its pan of channel 16, notes, its note on channel 16; then the
        // other instance's Pan rows from a host thread put more than 0.15 s of cable waiting, and
        // its pan of channel 16 takes the first one's place ahead of the note (the lag rule).
        // What waits includes the programs the throttle held: a note may meet that later pan.
        { "fuzzing: held programs leave late, and the lag lets another instance's pan pass a note", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::of (Action::arrangement, 0, 0, 5));
              d.run (Driver::of (Action::step, 0, 71.0));
              d.run (Driver::of (Action::arrangement, 1, 0, 27));
              d.run (Driver::of (Action::arrangement, 1, 0, 52));
              d.run (mixer (16, Rows::MixerPan, -12));
              d.run (Driver::midi ({ b ({ 0x90, 0x3D, 0x1A }) }, { 112 }, 1));
              d.run (Driver::midi ({ b ({ 0x92, 0x48, 0x3A }) }, { 140 }, 1));
              d.run (Driver::midi ({ b ({ 0x9F, 0x3E, 0x10 }) }, { 130 }));
              d.run (Driver::midi ({ b ({ 0x92, 0x3F, 0x64 }) }, { 313 }));
              d.run (Driver::midi ({ b ({ 0x99, 0x3C, 0x33 }) }, { 83 }));
              d.run (Driver::midi ({ b ({ 0xB4, 0x00, 0x02 }) }, { 114 }));
              d.run (Driver::of (Action::backlog, 1, 0, 361));
          } },
        // Seed 307219: an increment from the host's thread with nothing selected, then an NRPN
        // number row, then the session (saved before both) restored: the restore sets the
        // increment row back and it steps the parameter the numbers now select, as a host's
        // increment row does.
        { "search 307219: a session sets an increment row back with an NRPN selected", 1,
          [] (Driver& d)
          {
              d.run (Driver::setRow (Rows::controllerRow (2, 96), 119, 0, true));
              d.run (Driver::setRow (Rows::controllerRow (2, 98), 28, 0, true));
              d.run (Driver::of (Action::restore, 0));
          } },
        // Seed 312857: two arrangements, both reported to the host, then the host sets channel
        // 10's bank to the first one's and its program: the host now holds the second one's
        // report, so the bank is the host's word, not a report coming back (it was taken for
        // one, and the program left in the wrong bank).
        { "search 312857: the host sets a bank an earlier arrangement had reported", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x90, 0x3C, 0x03 }), b ({ 0x91, 0x3F, 0x4C }) }, { 125, 211 }));
              d.run (Driver::of (Action::arrangement, 0, 0, 20));
              d.run (Driver::of (Action::arrangement, 0, 0, 30));
              d.run (mixer (10, Rows::MixerProgramBank, 2));
              d.run (mixer (10, Rows::MixerProgramNumber, 29));
              d.run (Driver::midi ({ b ({ 0xE3, 0x3C, 0x26 }), b ({ 0x99, 0x3F, 0x46 }), b ({ 0x80, 0x3C, 0x00 }) },
                                   { 5, 113, 195 }));
          } },
        // Seed 315550: a data entry row from an instance that selected nothing acts on the
        // parameter the other instance's groups left selected on its channel. Those groups and
        // later ones of the same parameters wait; at the port switch the close hands only the
        // later ones to the next port, so the data entry lands on another parameter, which the
        // next note meets.
        { "search 315550: a lone data entry carried past a port switch with the groups before it", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 194));
              d.run (controller (9, 38, 105, 1));
              d.run (Driver::of (Action::overflow, 0, 0, 210));
              d.run (Driver::of (Action::removal, 1));
              d.run (Driver::of (Action::portSwitch, 0, 103.0));
              d.run (Driver::editor ({ 0x98, 0x41, 0x1C }));
          } },
        // Seed 318927: the same after a session, with four instances leaving one by one.
        { "search 318927: a lone data entry after a session, the instances leaving one by one", 4,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 3, 0, 418));
              d.run (Driver::of (Action::save, 3));
              d.run (Driver::of (Action::transport, 0, 0, 0));
              d.run (Driver::of (Action::restore, 0));
              d.run (controller (9, 38, 52));
              d.run (Driver::of (Action::step, 0, 53.0));
              d.run (Driver::of (Action::removal, 3));
              d.run (Driver::of (Action::removal, 0));
              d.run (Driver::of (Action::removal, 2));
              d.run (Driver::of (Action::portSwitch, 1, 247.0));
              d.run (Driver::midi ({ b ({ 0x98, 0x3D, 0x05 }), b ({ 0x92, 0x3D, 0x5C }) }, { 46, 152 }, 1));
          } },
        // Seed 700118: channel 16's program chosen behind 232 (N)RPN groups, then the output
        // switched to none and back: the close's second carries the program out, and the
        // instrument answers it 1.4 s after it has it. The answer was taken for a choice on the
        // panel (its wait counted from the moment the close began, not from when the program
        // left), and channel 16's rows took the program's own level, pan and controllers.
        { "search 700118: an answer to a program the close sent out", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::answers, 0, 0, 1378));
              d.run (Driver::of (Action::overflow, 0, 0, 232));
              d.run (mixer (16, Rows::MixerProgramNumber, 20));
              d.run (Driver::of (Action::portSwitch, 0, 110.0));
              d.run (Driver::of (Action::step, 0, 3000.0));
          } },
        // Seed 700655: the second instance chooses channel 15's program, which leaves at once,
        // puts seconds of (N)RPN groups behind it and is removed; then the first, alone on the
        // output, switches it to none and back. The instrument's answer to the second's program
        // comes while the first one's close still sends what waits: it was taken for a choice on
        // the panel (the programs the others sent there were looked at only once the close was
        // over), and channel 15's rows took the program's own values.
        { "search 700655: an answer to another's program while the close sends what waits", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::answers, 0, 0, 1227));
              d.run (Driver::of (Action::stall, 0, 656.0));
              d.run (mixer (15, Rows::MixerProgramBank, 1, 1));
              d.run (mixer (15, Rows::MixerProgramNumber, 71, 1));
              d.run (Driver::of (Action::overflow, 1, 0, 656));
              d.run (Driver::of (Action::stall, 0, 714.0));
              d.run (Driver::of (Action::removal, 1));
              d.run (Driver::of (Action::portSwitch, 0, 208.0));
              d.run (Driver::of (Action::restore, 0));
          } },
        // Seed 800123: a data entry row of channel 4 with no pair selected (94) behind 254 (N)RPN
        // groups, then an arrangement and the session restored in its burst (the session's row
        // sets that data entry back to 0), a reset of all controllers on channel 4 between, and
        // the output switched: the close let the 94 go as an older value of the channel's lone
        // data, though the reset stands between it and the 0 (which then selects nothing), so
        // the parameter the 94 set never got it and the next note met it unset.
        { "search 800123: a lone data entry before a reset of all controllers at a port switch", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 254));
              d.run (controller (4, 6, 94));
              d.run (Driver::of (Action::arrangement, 0, 0, 62));
              d.run (Driver::of (Action::restore, 0));
              d.run (controller (4, 121, 1));
              d.run (Driver::of (Action::portSwitch, 0, 288.0));
              d.run (Driver::midi ({ b ({ 0x93, 0x3E, 0x73 }) }, { 127 }));
          } },
        // Seed 800123 again: channel 2's data entry row with no pair selected (19) behind 254
        // (N)RPN groups, an arrangement and the session, a reset of all controllers on channel 2,
        // another data entry (31, which then selects nothing), and the output switched: the close
        // must carry the 19, which the reset stands between, and the next note meets it.
        { "search 800123: a lone data entry, a reset and another lone one at a port switch", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 254));
              d.run (Driver::of (Action::arrangement, 0, 0, 62));
              d.run (Driver::of (Action::restore, 0));
              d.run (controller (2, 6, 19));
              d.run (controller (2, 121, 1));
              d.run (controller (2, 6, 31));
              d.run (Driver::of (Action::portSwitch, 0, 17.0));
              d.run (Driver::midi ({ b ({ 0x91, 0x5F, 0x7B }), b ({ 0x96, 0x3E, 0x2A }), b ({ 0xD3, 0x5E }) },
                                   { 12, 88, 238 }));
          } },
        // Seed 802536: an arrangement's programs wait while nobody serves the output, the same
        // arrangement is chosen again (its programs leave a second time, behind its mode) and
        // another one held by the burst. The instrument answers each program it gets, so each
        // of the two it got twice: the second answer was taken for a choice on the panel (the
        // second send of the same program owed no answer of its own), the held arrangement's
        // programs gave way to it, and the instrument stayed on the first one's.
        { "search 802536: each of two sends of the same program owes its answer", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::answers, 0, 0, 97));
              d.run (Driver::of (Action::arrangement, 0, 0, 47));
              d.run (Driver::of (Action::stall, 0, 200.0));
              d.run (Driver::of (Action::arrangement, 0, 0, 47));
              d.run (Driver::of (Action::arrangement, 0, 0, 55));
          } },
        // Seed 700625: a data entry from an instance that selected nothing waits behind the
        // other instance's groups and acts on the parameter the last of them selects; a later
        // group of that parameter follows it. Past the bound the older group gave way to the
        // later one across the data entry, which then landed on the parameter selected before.
        { "search 700625: past the bound a group does not give way across a lone data entry", 2,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ longSysex (4096) }, {}, 1));
              d.run (Driver::of (Action::overflow, 1, 0, 16));
              d.run (controller (9, 6, 24));
              d.run (controller (9, 6, 50, 1));
              // More than the queue holds.
              for (int n = 0; n < 17; ++n)
                  d.run (Driver::midi ({ longSysex (16 * 1024) }, {}, 1));
          } },
        // Seed 919296: a data entry sent with no pair selected, the channel's controllers reset
        // by another instance (which selects the null parameter), then a second lone data entry,
        // which sets nothing. Past the bound the first gave way to the second across the reset,
        // and the value it set never reached the instrument.
        { "search 919296: past the bound a lone data entry does not give way across a reset", 2,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ longSysex (4096) }, {}, 1));
              d.run (controller (3, 6, 82));
              d.run (controller (3, 121, 1, 1));
              d.run (controller (3, 6, 0));
              // More than the queue holds.
              for (int n = 0; n < 17; ++n)
                  d.run (Driver::midi ({ longSysex (16 * 1024) }, {}, 1));
          } },
        // Seed 922441: a data entry's low half, then a burst of (N)RPN groups whose last selects
        // the parameter it joins, a stall of the sender's, notes and a second instance's groups.
        // The stall leaves the notes lagging behind what waited from before it, so that group
        // may give way across them to a later one of its parameter (its low half going along):
        // a note then meets the parameter as it was before, which the host set while the note
        // waited, and the instrument still ends on the host's value.
        { "search 922441: a lone low half of a data entry ahead of a burst of groups", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::transport, 0, 0, 0));
              d.run (controller (16, 38, 123));
              d.run (Driver::of (Action::overflow, 0, 0, 176));
              d.run (Driver::midi ({ b ({ 0x95, 0x3E, 0x3A }) }, { 101 }));
              d.run (Driver::of (Action::stall, 0, 1063.0));
              d.run (Driver::midi ({ b ({ 0xEC, 0x08, 0x2D }), b ({ 0x9F, 0x3E, 0x1F }), b ({ 0x96, 0x3F, 0x6B }),
                                     b ({ 0x99, 0x3F, 0x40 }) },
                                   { 127, 263, 386, 406 }));
              d.run (Driver::of (Action::overflow, 1, 0, 421));
          } },
        // Seed 922556: a data entry's low half sent with no pair selected behind a backlog, notes,
        // then its high half. While the notes lag the low half goes along with the high one
        // (one value of the channel's lone data), across the notes between: a note among them
        // meets the value before the low half, and the instrument ends on both halves.
        { "search 922556: a lone low half goes along with the high half across lagging notes", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::arrangement, 0, 0, 39));
              d.run (Driver::midi ({ b ({ 0x9C, 0x3F, 0x07 }), b ({ 0x88, 0x3D, 0x00 }), b ({ 0x8C, 0x3E, 0x00 }) },
                                   { 137, 294, 453 }));
              d.run (Driver::of (Action::transport, 0, 0, 0));
              d.run (Driver::midi ({ b ({ 0x8F, 0x3E, 0x00 }), b ({ 0xA0, 0x3C, 0x24 }) }, { 159, 184 }));
              d.run (controller (2, 38, 92));
              d.run (Driver::of (Action::backlog, 0, 0, 765));
              d.run (Driver::midi ({ b ({ 0xEE, 0x37, 0x70 }), b ({ 0x83, 0x3D, 0x00 }) }, { 10, 161 }));
              d.run (Driver::midi ({ b ({ 0x92, 0x66, 0x4F }), b ({ 0xE3, 0x40, 0x5A }), b ({ 0xD1, 0x47 }) },
                                   { 47, 186, 313 }));
              d.run (Driver::midi ({ b ({ 0x8C, 0x3D, 0x00 }), b ({ 0x91, 0x3D, 0x43 }), b ({ 0x9C, 0x3F, 0x64 }) },
                                   { 83, 171, 193 }));
              d.run (Driver::midi ({ b ({ 0xB3, 0x01, 0x19 }), b ({ 0x8C, 0x3E, 0x00 }), b ({ 0x83, 0x39, 0x00 }) },
                                   { 125, 218, 281 }));
              d.run (Driver::midi ({ b ({ 0x94, 0x3F, 0x10 }), b ({ 0x8C, 0x3F, 0x00 }), b ({ 0x80, 0x41, 0x00 }),
                                     b ({ 0x93, 0x3C, 0x40 }) },
                                   { 21, 160, 309, 402 }));
              d.run (controller (2, 6, 9));
              d.run (Driver::midi ({ b ({ 0xC8, 0x49 }) }, { 55 }));
              d.run (Driver::setRow (Rows::mixerRow (2, Rows::MixerPan), 39, 0, true));
              d.run (Driver::of (Action::step, 0, 19.0));
              d.run (Driver::of (Action::restore, 0));
          } },
        // Seed 1017367: one track sets channel 10's data entry row with no pair selected (98),
        // another sets it to 9, and a note of the first waits between them behind a backlog.
        // When what waits doubled and notes lagged, the 98 gave way to the 9, which stayed
        // behind the note: the note met no data value at all, neither the one set before it nor
        // the newer one. The later value takes the older one's place, as it does when handed
        // over while the older one waits, and the note meets it.
        { "search 1017367: a lone data entry gives way across a lagging note to another track's later one", 3,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x93, 0x3E, 0x53 }), b ({ 0x98, 0x3F, 0x69 }), b ({ 0xCC, 0x30 }) },
                                   { 23, 91, 230 }));
              d.run (controller (10, 6, 98));
              d.run (Driver::midi ({ b ({ 0xB2, 0x00, 0x02 }), b ({ 0xB1, 0x20, 0x01 }), b ({ 0xE3, 0x7C, 0x40 }),
                                     b ({ 0x9F, 0x3C, 0x5A }) },
                                   { 15, 131, 175, 329 }, 2));
              d.run (controller (10, 6, 9, 2));
              d.run (Driver::of (Action::backlog, 0, 0, 373));
              d.run (Driver::midi ({ b ({ 0x92, 0x3E, 0x31 }), b ({ 0x99, 0x3F, 0x55 }) }, { 62, 194 }));
              d.run (Driver::of (Action::removal, 2));
              d.run (Driver::of (Action::overflow, 0, 0, 275));
          } },
        // Seed 1023660: one track strikes a key, another strikes it again behind a backlog, and
        // the first is switched away from the output and back: it leaves the key sounding, since
        // the other's strike keeps it. The other track's dumps then take the queue past its
        // bound, its strike (not started) is dropped, and the key is nobody's: when the device
        // went and came back nobody owed its release, and it rang on.
        { "search 1023660: a key kept by another track's strike, which the bound drops", 2,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x9B, 0x3F, 0x52 }), b ({ 0xE0, 0x16, 0x3E }), b ({ 0x91, 0x3D, 0x0F }) },
                                   { 4, 129, 279 }));
              d.run (Driver::of (Action::overflow, 0, 0, 611));
              d.run (Driver::of (Action::arrangement, 1, 0, 7));
              d.run (Driver::of (Action::overflow, 0, 0, 610));
              d.run (Driver::midi ({ b ({ 0x91, 0x3D, 0x20 }) }, { 6 }, 1));
              d.run (Driver::of (Action::portSwitch, 0, 113.0));
              for (int n = 0; n < 260; ++n)
                  d.run (Driver::midi ({ foreignSysex (1000, 8 + n) }, { 0 }, 1));
              d.run (Driver::of (Action::vanish, 0, 788.0));
              d.run (Driver::midi ({ foreignSysex (1000, 42) }, { 0 }, 1));
          } },
        // The same with a third track on the output, and the track that kept the key removed
        // instead of the device going: its release is owed by it, not left to the last close.
        { "search 1023660: a key kept by another track's strike, which the bound drops, then that track removed", 3,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x9B, 0x3F, 0x52 }), b ({ 0xE0, 0x16, 0x3E }), b ({ 0x91, 0x3D, 0x0F }) },
                                   { 4, 129, 279 }));
              d.run (Driver::of (Action::overflow, 0, 0, 611));
              d.run (Driver::of (Action::arrangement, 1, 0, 7));
              d.run (Driver::of (Action::overflow, 0, 0, 610));
              d.run (Driver::midi ({ b ({ 0x91, 0x3D, 0x20 }) }, { 6 }, 1));
              d.run (Driver::of (Action::portSwitch, 0, 113.0));
              for (int n = 0; n < 260; ++n)
                  d.run (Driver::midi ({ foreignSysex (1000, 8 + n) }, { 0 }, 1));
              d.run (Driver::of (Action::removal, 1));
          } },
        // Seed 1023660 again: the first track's strike still waits behind the backlog when it is
        // switched away, and leaves afterwards, under the tag of a track no longer on the device;
        // the other track's strike of the same key, which kept it, is dropped past the bound.
        // When the device went and came back nobody owed that key's release.
        { "search 1023660: a strike that waited at its track's switch, its key kept by a strike the bound drops", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::stall, 0, 1105.0));
              d.run (Driver::of (Action::overflow, 1, 0, 181));
              d.run (Driver::midi ({ b ({ 0x9F, 0x3D, 0x1B }), b ({ 0x96, 0x3C, 0x6D }) }, { 18, 63 }));
              d.run (Driver::midi (
                  { b ({ 0x98, 0x3F, 0x2A }), b ({ 0x9C, 0x3D, 0x20 }), b ({ 0xD3, 0x2B }), b ({ 0x9F, 0x3C, 0x59 }) },
                  { 48, 65, 193, 248 }, 1));
              d.run (Driver::setRow (Rows::RowMultiProgram, 7, 1));
              d.run (Driver::setRow (Rows::controllerRow (12, 64), 106, 1, true));
              d.run (Driver::midi (
                  { b ({ 0x9A, 0x3F, 0x64 }), b ({ 0x98, 0x05, 0x7B }), b ({ 0xC8, 0x23 }), b ({ 0x92, 0x3D, 0x72 }) },
                  { 14, 46, 152, 269 }, 1));
              d.run (Driver::of (Action::overflow, 1, 0, 581));
              d.run (controller (4, 64, 79));
              d.run (Driver::setRow (Rows::mixerRow (13, Rows::MixerProgramNumber), 39, 1, true));
              d.run (Driver::of (Action::backlog, 1, 0, 125));
              d.run (Driver::midi ({ b ({ 0x93, 0x1C, 0x53 }), b ({ 0x9C, 0x3E, 0x2D }), b ({ 0xBF, 0x00, 0x00 }) },
                                   { 76, 94, 228 }));
              d.run (Driver::of (Action::overflow, 0, 0, 610));
              d.run (controller (14, 100, 91, 1));
              d.run (Driver::midi ({ b ({ 0x99, 0x19, 0x2E }), b ({ 0x83, 0x3C, 0x00 }), b ({ 0x90, 0x25, 0x63 }),
                                     b ({ 0x98, 0x3F, 0x79 }) },
                                   { 54, 120, 192, 314 }, 1));
              d.run (Driver::of (Action::arrangement, 0, 0, 59));
              d.run (Driver::midi ({ b ({ 0x83, 0x48, 0x00 }) }, { 22 }));
              d.run (Driver::midi (
                  { b ({ 0x9F, 0x3D, 0x71 }), b ({ 0xCE, 0x5A }), b ({ 0xCC, 0x05 }), b ({ 0x88, 0x3F, 0x00 }) },
                  { 94, 129, 271, 378 }, 1));
              d.run (Driver::of (Action::backlog, 1, 0, 196));
              d.run (Driver::of (Action::overflow, 1, 0, 687));
              d.run (Driver::of (Action::portSwitch, 0, 113.0));
              for (int n = 0; n < 255; ++n)
                  d.run (Driver::midi ({ foreignSysex (1000, 8 + n) }, { 0 }, 1));
              d.run (Driver::of (Action::vanish, 0, 788.0));
              for (int n = 0; n < 3; ++n)
                  d.run (Driver::midi ({ foreignSysex (1000, 40 + n) }, { 0 }, 1));
          } },
        // Seed 999123: a controller and a note behind (N)RPN groups from a host thread, more groups,
        // then a block with the controller's next value. While the notes lag the next value takes
        // the first one's place ahead of the note and leaves in its turn, before its own time in
        // the block: the note meets it, though it reaches the instrument before that time.
        // Values a block sets may never reach a note that left before the block was handed over.
        { "search 999123: a controller past the bound and the note before its last value", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 174));
              d.run (Driver::midi ({ b ({ 0xB0, 0x01, 0x3F }), b ({ 0x90, 0x3D, 0x19 }) }, { 48, 111 }));
              d.run (Driver::of (Action::overflow, 0, 0, 678));
              d.run (Driver::midi ({ b ({ 0x93, 0x3C, 0x30 }), b ({ 0x9E, 0x3D, 0x40 }), b ({ 0xB0, 0x01, 0x4A }),
                                     b ({ 0xBF, 0x00, 0x02 }) },
                                   { 58, 195, 353, 366 }));
          } },
        // The same preset applied twice: a session whose volume and pan by controller are set
        // over its programs, restored, then restored again. The second restore changes no row,
        // but its programs set volume and pan back: the session's go out again behind them.
        { "the same session restored twice keeps its volume and pan by controller", 1,
          [] (Driver& d)
          {
              d.run (controller (1, 7, 90));
              d.run (controller (1, 10, 30));
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::of (Action::step, 0, 500.0));
              d.run (Driver::of (Action::restore, 0));
          } },
        // Seed 801398: the instrument answers after 46 ms; a second instance's arrangement sends
        // every channel's program, then the first chooses two other arrangements (the second
        // held by the throttle) and, while the other's programs are being answered, the other's
        // arrangement again. The other's answer matched the first instance's own program of the
        // same value, still held, and settled with it the answer owed for the program before
        // it, which had left: that answer, coming next, was taken for a choice on the panel,
        // the held programs gave way to it and the rows took the earlier arrangement's programs.
        { "search 801398: another's answer while the same program still waits here", 3,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::answers, 0, 0, 46));
              d.run (mixer (13, Rows::MixerLevel, -69, 1));
              d.run (Driver::of (Action::arrangement, 2, 0, 31));
              d.run (Driver::of (Action::arrangement, 0, 0, 48));
              d.run (Driver::of (Action::arrangement, 0, 0, 20));
              d.run (Driver::midi (
                  { b ({ 0xBB, 0x00, 0x02 }), b ({ 0x81, 0x43, 0x00 }), b ({ 0xD8, 0x5B }), b ({ 0x93, 0x3E, 0x19 }) },
                  { 42, 156, 176, 233 }));
              d.run (Driver::of (Action::arrangement, 0, 0, 31));
          } },
        // Seed 802536 again: the same arrangement chosen twice and another after it, while
        // another instance's (N)RPN groups and then this one's own hold the programs back. The
        // second send of each program leaves seconds after the first, behind this instance's
        // groups: its answer was counted from the first one's departure, came too late for it and
        // was taken for a choice on the panel, and the last arrangement's programs gave way.
        { "search 802536: an arrangement chosen again behind waiting groups, then another", 4,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::answers, 0, 0, 97));
              d.run (Driver::of (Action::overflow, 2, 0, 582));
              d.run (Driver::of (Action::arrangement, 0, 0, 47));
              d.run (Driver::of (Action::overflow, 0, 0, 650));
              d.run (Driver::of (Action::arrangement, 0, 0, 47));
              d.run (Driver::of (Action::arrangement, 0, 0, 55));
              d.run (Driver::midi ({ b ({ 0x92, 0x25, 0x39 }), b ({ 0xE8, 0x6A, 0x04 }) }, { 9, 125 }, 2));
          } },
        // Seed 803478: two of three instances removed, the second with an arrangement's programs
        // waiting behind its (N)RPN groups; the last one switches the output to none and back
        // (its close carries those programs to the next output, where they leave as its own)
        // and chooses an arrangement of its own behind groups of its own. The instrument's
        // answers to the carried programs were owed nowhere, taken for choices on the panel, and
        // the last one's programs gave way to them.
        { "search 803478: answers to a removed instance's programs the close sent out", 3,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::answers, 0, 0, 289));
              d.run (Driver::of (Action::removal, 0));
              d.run (Driver::of (Action::overflow, 2, 0, 609));
              d.run (Driver::of (Action::arrangement, 2, 0, 9));
              d.run (Driver::of (Action::removal, 2));
              d.run (Driver::of (Action::portSwitch, 1, 59.0));
              d.run (Driver::of (Action::overflow, 1, 0, 558));
              d.run (Driver::of (Action::arrangement, 1, 0, 41));
              d.run (Driver::midi ({ b ({ 0xBC, 0x20, 0x02 }), b ({ 0xE2, 0x4B, 0x44 }), b ({ 0x9C, 0x3E, 0x7B }) },
                                   { 136, 201, 204 }, 1));
          } },
        // Seed 801906: a data entry row of channel 1 with no pair selected, handed over with the
        // instance's next block, behind a backlog, a session restored by another instance and a
        // note on channel 1 from a third. While the notes lag, the data entry takes the place of
        // the third instance's older one ahead of the note, as an (N)RPN value gives way across
        // notes: the note meets the newer value, which the model now allows.
        { "search 801906: a lone data entry, then a session restored behind a backlog", 4,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0x88, 0x3D, 0x00 }), b ({ 0x8C, 0x3D, 0x00 }), b ({ 0x9F, 0x3C, 0x57 }) },
                                   { 98, 125, 263 }, 1));
              d.run (Driver::setRow (Rows::controllerRow (3, 21), 6, 2, true));
              d.run (controller (2, 120, 1, 2));
              d.run (Driver::of (Action::arrangement, 0, 0, 33));
              d.run (controller (1, 6, 7, 1));
              d.run (Driver::of (Action::backlog, 1, 0, 599));
              d.run (Driver::of (Action::restore, 2));
              d.run (Driver::setRow (Rows::controllerRow (0, 38), 49, 3, true));
              d.run (Driver::midi (
                  { b ({ 0x99, 0x3C, 0x62 }), b ({ 0xC8, 0x04 }), b ({ 0x90, 0x3D, 0x50 }), b ({ 0x94, 0x3F, 0x71 }) },
                  { 122, 172, 327, 388 }, 3));
              d.run (Driver::midi ({ b ({ 0xE8, 0x7E, 0x70 }), b ({ 0xEF, 0x13, 0x2F }), b ({ 0x8F, 0x3C, 0x00 }) },
                                   { 42, 113, 194 }, 1));
          } },
        // Seed 803880: the host's program change for channel 3 waits behind another instance's
        // backlog when the player chooses a program on the panel for that channel. The host's
        // MIDI passes through as it was played: its program change leaves after the choice and
        // the next note meets it. It was taken away with the plug-in's own waiting programs.
        { "search 803880: the host's waiting program change still leaves after a choice on the panel", 4,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::backlog, 0, 0, 444));
              d.run (Driver::midi ({ b ({ 0xC2, 0x59 }), b ({ 0xC8, 0x3F }), b ({ 0x9F, 0x3D, 0x14 }) },
                                   { 141, 291, 359 }, 2));
              d.run (panel (3, 5121));
              d.run (Driver::midi ({ b ({ 0x92, 0x3F, 0x32 }) }, { 151 }, 2));
          } },
        // Seed 800420: the same behind the instance's own backlog, with a bank select after the
        // program change: both are the host's and leave as played.
        { "search 800420: the host's program change and bank select leave after a choice on the panel", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::backlog, 1, 0, 857));
              d.run (Driver::midi ({ b ({ 0xCC, 0x5B }), b ({ 0xE3, 0x56, 0x31 }) }, { 1, 103 }, 1));
              d.run (Driver::midi ({ b ({ 0x9C, 0x3D, 0x14 }), b ({ 0x8C, 0x3D, 0x00 }), b ({ 0xBC, 0x00, 0x00 }),
                                     b ({ 0xB0, 0x20, 0x02 }) },
                                   { 27, 121, 226, 344 }, 1));
              d.run (panel (13, 5208));
          } },
        // Seed 804134: a data entry row from the host's thread, which leaves with the next block,
        // then channel 16's program from the rows, which waits behind it; the player chooses a
        // program on the panel for channel 16 meanwhile. The waiting program gives way to the
        // choice and never leaves; the model expected it still.
        { "search 804134: a program set just before a choice on the panel", 1,
          [] (Driver& d)
          {
              d.run (Driver::setRow (Rows::controllerRow (3, 6), 126, 0, true));
              d.run (mixer (16, Rows::MixerProgramNumber, 62));
              d.run (panel (16, 5216));
              d.run (Driver::midi ({ b ({ 0x9F, 0x3C, 0x5D }), b ({ 0x9C, 0x3C, 0x39 }), b ({ 0x99, 0x3D, 0x0B }),
                                     b ({ 0x9E, 0x3D, 0x1A }) },
                                   { 65, 178, 291, 319 }));
          } },
        // Seed 997333: the host's program change 2 on channel 16, with no bank select or channel
        // program gone to that channel before it, then the player's choice of program 5250 (bank
        // 41, number 2) there, a session saved, another arrangement and the session restored.
        // The instrument answers the host's change with the bank it holds, which the plug-in
        // cannot know: the choice, of the same number within two seconds, is taken for that
        // answer and changes no row, so the session holds program 1 and the instrument ends on
        // it. The model took every choice for the player's.
        { "search 997333: a panel choice saved in a session, restored after another arrangement", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi (
                  { b ({ 0xCF, 0x02 }), b ({ 0x9A, 0x3C, 0x15 }), b ({ 0x8A, 0x3C, 0x00 }), b ({ 0x98, 0x3F, 0x66 }) },
                  { 146, 272, 385, 439 }));
              d.run (panel (16, 5250));
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::of (Action::arrangement, 0, 0, 58));
              d.run (Driver::of (Action::restore, 0));
          } },
        // The same choice where it can be told from the answer: after the host's bank select of
        // bank 0 the answer names bank 0, and more than two seconds after the change no answer
        // comes. Either way the choice reaches the rows and the session, and the instrument ends
        // on it.
        { "a panel choice in another bank than the host's program change selected, saved and restored", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0xBF, 0x20, 0x00 }), b ({ 0xCF, 0x02 }) }, { 20, 146 }));
              d.run (panel (16, 5250));
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::of (Action::arrangement, 0, 0, 58));
              d.run (Driver::of (Action::restore, 0));
          } },
        { "a panel choice past the answer window of the host's program change, saved and restored", 1,
          [] (Driver& d)
          {
              d.run (Driver::midi ({ b ({ 0xCF, 0x02 }) }, { 146 }));
              d.run (Driver::of (Action::step, 0, 2100.0));
              d.run (panel (16, 5250));
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::of (Action::arrangement, 0, 0, 58));
              d.run (Driver::of (Action::restore, 0));
          } },
        // Seed 984774: channel 3's program waits behind another instance's backlog when its
        // instance leaves the output and comes back 12 ms later. The device stays open for the
        // other, so the program stays in its queue under the tag the instance left with; the
        // player's choice on the panel then withdrew only what waited under the new tag, and the
        // program left ahead of the instance's next note.
        { "search 984774: a program left waiting on a device the instance comes back to gives way to a panel choice", 4,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::backlog, 1, 0, 880));
              d.run (mixer (3, Rows::MixerProgramNumber, 65, 3));
              d.run (Driver::of (Action::portSwitch, 3, 12.0));
              d.run (Driver::midi ({ b ({ 0x92, 0x3C, 0x39 }) }, { 79 }, 3));
              d.run (panel (3, 5127));
          } },
        // Seed 992075: the instrument answers after 1.35 s; an arrangement, its session saved,
        // the device gone and back, that session restored, then another instance's session
        // restored over it. The instrument ended on the first session's programs.
        { "search 992075: a slow instrument's answers across a device gone and back and two restores", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::answers, 0, 0, 1350));
              d.run (Driver::of (Action::arrangement, 0, 0, 23));
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::of (Action::vanish, 0, 1065.0));
              d.run (Driver::midi ({ b ({ 0x8F, 0x3F, 0x00 }), b ({ 0x88, 0x73, 0x00 }) }, { 74, 120 }));
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::midi ({ b ({ 0x92, 0x3E, 0x6A }) }, { 36 }));
              d.run (Driver::of (Action::stall, 0, 1256.0));
              d.run (Driver::of (Action::stall, 0, 531.0));
              d.run (Driver::of (Action::save, 1));
              d.run (Driver::of (Action::restore, 0));
          } },
        // The same when the instance leaves twice: the program waits under the first tag.
        { "a program left waiting across two returns to the device gives way to a panel choice", 3,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::backlog, 0, 0, 880));
              d.run (mixer (5, Rows::MixerProgramNumber, 70, 2));
              d.run (Driver::of (Action::portSwitch, 2, 12.0));
              d.run (Driver::of (Action::portSwitch, 2, 30.0));
              d.run (Driver::midi ({ b ({ 0x94, 0x3C, 0x39 }) }, { 40 }, 2));
              d.run (panel (5, 5131));
              d.run (Driver::midi ({ b ({ 0x84, 0x3C, 0x00 }), b ({ 0x94, 0x3D, 0x40 }) }, { 10, 90 }, 2));
          } },
        // A program left waiting under the tag its instance left with gives way to the player's
        // choice, withdrawn by whichever instance hears the choice first. It never left: the
        // player then choosing that same program is a choice, not its answer, and reaches the
        // rows (the session saved after it holds it). The instance whose program it was kept its
        // answer owed where another instance had withdrawn it, took the second choice for that
        // answer, and its session then set the channel back to the first choice.
        { "a program left waiting that gave way to the panel, then chosen there itself", 4,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::backlog, 1, 0, 880));
              d.run (mixer (3, Rows::MixerProgramNumber, 65, 3));
              d.run (Driver::of (Action::portSwitch, 3, 12.0));
              d.run (panel (3, 5127));
              d.run (panel (3, 65));
              d.run (Driver::of (Action::save, 3));
              d.run (Driver::of (Action::restore, 3));
              d.run (Driver::midi ({ b ({ 0x92, 0x3C, 0x39 }) }, { 79 }, 3));
          } },
        // Seed 902539: a session restored within 100 ms of an arrangement waits whole, held back;
        // the host's notes for two channels let it go, and a second restore comes while the
        // notes wait behind it. The notes needed the first session's programs: it stays.
        { "search 902539: notes behind a session of a burst the next restore comes after", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::arrangement, 0, 0, 28));
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::of (Action::arrangement, 0, 0, 13));
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::midi ({ b ({ 0x91, 0x3D, 0x0C }), b ({ 0x92, 0x3F, 0x6C }), b ({ 0x82, 0x3C, 0x00 }) },
                                   { 43, 103, 229 }));
              d.run (Driver::of (Action::restore, 0));
          } },
        // Seed 902760: the same with the editor's note behind a backlog and a setup of its own.
        { "search 902760: the editor's note behind a session of a burst", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::arrangement, 0, 0, 13));
              d.run (Driver::setRow (Rows::RowMultiProgram, 16));
              d.run (Driver::of (Action::backlog, 0, 0, 610));
              d.run (Driver::of (Action::save, 0));
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::editor (b ({ 0x99, 0x41, 0x57 })));
              d.run (Driver::of (Action::restore, 0));
          } },
        // Seed 24: the pan and then the level of channel 4 wait behind a burst of (N)RPN groups
        // when the output is switched away and back; the close sends each thing's last value
        // first, and of what it cannot fit the next port gets each thing's last value. Each
        // address is one thing, its controller 10, its five address bytes and its value's halves
        // together: were the sequences cut into their controllers, the pan's parts would be
        // older values of the controllers the level's parts set again, left behind, and the next
        // port would get the pan's controller 10 without its address; the note after it would
        // meet a pan the host never set.
        { "search 24: a pan and a level behind (N)RPN groups at a port switch", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 0, 0, 456));
              d.run (Driver::setRow (Rows::mixerRow (3, Rows::MixerPan), 38, 0, true));
              d.run (mixer (4, Rows::MixerLevel, -32));
              d.run (Driver::of (Action::portSwitch, 0, 201.0));
              d.run (Driver::editor (b ({ 0x93, 0x40, 0x0B })));
          } },
        // Seed 39: three instances on one output; the first switches its output away and back
        // (it leaves the device and joins it again), then the first two are removed. The third
        // still sends there: its note and its bend reach the instrument. Each sender's tag is
        // one no living sender has: a rejoining sender tagged by how many share the device
        // would take the third one's tag, and the first's removal would take the third off
        // the device with it and close it under the third.
        { "search 39: an instance that rejoins, then the others removed around the last", 3,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::portSwitch, 0, 25.0));
              d.run (Driver::of (Action::removal, 1));
              d.run (Driver::of (Action::removal, 0));
              d.run (Driver::midi ({ b ({ 0x99, 0x3E, 0x6C }), b ({ 0xE1, 0x64, 0x3F }) }, { 101, 202 }, 2));
          } },
        // Seed 902940: the second of two instances restores a session behind its own backlog,
        // long after the last; the editor's note waits behind it, and the next restore comes.
        // The note needed the session's playing mode and programs.
        { "search 902940: the editor's note behind a session waiting in a backlog", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::backlog, 1, 0, 725));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 1));
              d.run (Driver::of (Action::backlog, 1, 0, 735));
              d.run (Driver::setRow (Rows::RowPlayingMode, 1, 1));
              d.run (Driver::of (Action::restore, 1));
              d.run (Driver::editor (b ({ 0x90, 0x42, 0x3C }), 1));
              d.run (Driver::of (Action::restore, 1));
          } },
        // Seed 910666: an arrangement, then the session restored twice within 100 ms; the second
        // restore takes the place of the first, which waited whole. The notes after it met a Pan
        // the session did not give.
        { "search 910666: a second restore takes the place of the first after an arrangement", 1,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::arrangement, 0, 0, 38));
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::of (Action::restore, 0));
              d.run (Driver::midi ({ b ({ 0x96, 0x36, 0x5F }), b ({ 0xB2, 0x00, 0x01 }), b ({ 0x92, 0x3C, 0x76 }),
                                     b ({ 0x91, 0x3C, 0x58 }) },
                                   { 75, 172, 186, 200 }));
          } },
        // Seed 911740: both instances choose the same arrangement; the second one's programs leave
        // about a second after the first one's (a stall between), and the instrument answers each
        // 1.4 s after it has it. The second then chooses another arrangement, whose programs wait
        // behind the first one's (N)RPN groups. The answer to the first instance's program was
        // taken as the second's own, so the answer to the second's, coming next (too late to be
        // the first's), looked like a choice on the panel: the waiting programs gave way to it,
        // and the new playing mode left the first channels on the programs it sets.
        { "search 911740: an arrangement chosen by both instances, then another behind a backlog", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::answers, 0, 0, 1413));
              d.run (Driver::of (Action::arrangement, 1, 0, 43));
              d.run (Driver::of (Action::arrangement, 0, 0, 43));
              d.run (Driver::of (Action::backlog, 0, 0, 763));
              d.run (Driver::midi (
                  { b ({ 0x83, 0x3E, 0x00 }), b ({ 0xDF, 0x26 }), b ({ 0x9B, 0x3E, 0x16 }), b ({ 0x99, 0x3F, 0x50 }) },
                  { 123, 147, 304, 426 }, 1));
              d.run (Driver::of (Action::stall, 0, 900.0));
              d.run (Driver::of (Action::overflow, 1, 0, 415));
              d.run (Driver::of (Action::arrangement, 0, 0, 45));
              d.run (Driver::of (Action::backlog, 0, 0, 454));
              d.run (Driver::midi ({ b ({ 0x90, 0x3C, 0x50 }), b ({ 0xB2, 0x01, 0x2A }), b ({ 0x8F, 0x3D, 0x00 }),
                                     b ({ 0x8E, 0x3F, 0x00 }) },
                                   { 85, 190, 196, 250 }));
          } },
        // Seed 911599: an instrument that answers each program a second after it gets it. The
        // second instance sends arrangement 46's programs, the first sends arrangement 18's, then
        // 46's and 49's. The answer to the second instance's program of 46 on a channel comes
        // while the first instance owes answers to 18's and 46's programs there: the instrument
        // answers in the order the cable took them, so it is the second instance's and settles
        // none of the first's. Taken as the answer to the first's own 46, it settled 18's with
        // it, and 18's answer, coming next, moved the rows to arrangement 18's programs and
        // their mixer as a choice on the panel would.
        { "search 911599: another instance's answer to the same program settles none of this one's", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::answers, 0, 0, 1009));
              d.run (Driver::of (Action::arrangement, 1, 0, 46));
              d.run (Driver::of (Action::arrangement, 0, 0, 18));
              d.run (Driver::of (Action::step, 0, 500));
              d.run (Driver::of (Action::arrangement, 0, 0, 46));
              d.run (Driver::of (Action::step, 0, 200));
              d.run (Driver::of (Action::arrangement, 0, 0, 49));
              d.run (Driver::of (Action::step, 0, 1500));
          },
          [] (Driver& d) -> std::string
          {
              std::string moved;
              for (int channel = 0; channel < 16; ++channel)
                  if (const int shown = d.processor (0)->engine.currentValue (Rows::programRow (channel));
                      shown != ArrangementBurst::programOfArrangement (49, channel))
                      moved += " ch " + std::to_string (channel + 1) + " shows program " + std::to_string (shown);
              return moved.empty() ? moved : "the first instance's programs moved:" + moved;
          } },
        // Seed 997282: the third instance restores a session within 100 ms of its arrangement,
        // so the session waits whole, held back; the second instance, whose throttle still holds
        // from its own arrangement, then sets the playing mode to 2, which its throttle holds too.
        // Its flush came first and put the mode in the queue ahead of the held session, whose mode
        // 1 and programs then followed and took the mode's place: the instrument ended in program
        // mode. The session was set before the mode and leaves ahead of it.
        { "search 997282: the playing mode set, then the output to another device and back", 3,
          [] (Driver& d)
          {
              d.run (mixer (16, Rows::MixerProgramNumber, 106, 1));
              d.run (Driver::of (Action::arrangement, 2, 0, 29));
              d.run (Driver::of (Action::arrangement, 1, 0, 39));
              d.run (Driver::of (Action::restore, 2));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 1));
              d.run (Driver::of (Action::otherDevice, 1, 316.0));
              d.run (Driver::midi (
                  { b ({ 0xD9, 0x6F }), b ({ 0x93, 0x3E, 0x07 }), b ({ 0x83, 0x3E, 0x00 }), b ({ 0xB6, 0x20, 0x00 }) },
                  { 56, 73, 215, 336 }, 2));
          } },
        // The same with two instances and nothing after it: the instance that sets the mode is the
        // first whose throttle's flush is served, ahead of the session's. Its program row first:
        // the arrangement's second program for that channel starts the throttle's countdown, so
        // the mode set next is held, not sent at once (which would let the session go first).
        { "search 997282, shorter: a mode held by one throttle, set after another's held session", 2,
          [] (Driver& d)
          {
              d.run (mixer (16, Rows::MixerProgramNumber, 106, 0));
              d.run (Driver::of (Action::arrangement, 1, 0, 29));
              d.run (Driver::of (Action::arrangement, 0, 0, 39));
              d.run (Driver::of (Action::restore, 1));
              d.run (Driver::setRow (Rows::RowPlayingMode, 2, 0));
          } },
        // Seed 940524: three instances share the instrument; one is removed, the other two play
        // notes, the instrument's device goes away and comes back, then the other two are
        // removed. Each instance owes the instrument the note-offs of what it went on sounding;
        // on the output opened again they waited as any message does, one instance's behind the
        // identity request the other had sent on coming back, so at the last removal that
        // request reached the instrument ahead of them.
        { "search 940524: the device gone and back, then the last removals with notes sounding", 3,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::removal, 1));
              d.run (Driver::midi ({ b ({ 0x99, 0x3C, 0x17 }), b ({ 0x8C, 0x43, 0x00 }), b ({ 0x92, 0x3E, 0x26 }),
                                     b ({ 0x90, 0x3D, 0x2C }) },
                                   { 98, 248, 352, 479 }));
              d.run (Driver::midi ({ b ({ 0x98, 0x3F, 0x7F }), b ({ 0xD2, 0x26 }), b ({ 0xEC, 0x19, 0x12 }) },
                                   { 28, 28, 41 }, 2));
              d.run (Driver::midi ({ b ({ 0xEC, 0x6A, 0x1F }), b ({ 0x99, 0x3D, 0x11 }), b ({ 0xC0, 0x51 }) },
                                   { 101, 185, 240 }));
              d.run (Driver::midi ({ b ({ 0xBC, 0x01, 0x7A }), b ({ 0x91, 0x3F, 0x22 }) }, { 90, 191 }, 2));
              d.run (Driver::midi ({ b ({ 0x90, 0x3C, 0x74 }), b ({ 0x82, 0x3E, 0x00 }), b ({ 0xE2, 0x12, 0x15 }),
                                     b ({ 0x93, 0x3D, 0x58 }) },
                                   { 114, 184, 243, 269 }));
              d.run (Driver::of (Action::vanish, 0, 1925.0));
              d.run (Driver::of (Action::removal, 0));
              d.run (Driver::of (Action::removal, 2));
          } },
        // Seed 1044456: four instances; one sets an arrangement the instrument answers 1.1 s later,
        // another sends its own program change on channel 2 meanwhile, and a third switches its
        // output to NONE and back 56 times, and once more while the answers come. Each leave
        // kept the programs the others had sent there again, in place of the oldest kept, so the
        // copies of the later program pushed out the arrangement's: its answer on channel 2,
        // arriving while the third had no output, was taken as a choice on the panel, and the
        // session that instance restored next carried that program's values to the instrument.
        { "search 1044456: an answer arriving while an instance that left its output many times is away", 4,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::answers, 0, 0, 1111));
              d.run (Driver::of (Action::arrangement, 0, 0, 28));
              d.run (Driver::setRow (Rows::RowMultiProgram, 14, 1, true));
              d.run (Driver::of (Action::backlog, 1, 0, 317));
              d.run (Driver::of (Action::otherDevice, 0, 140.0));
              d.run (Driver::midi ({ b ({ 0x82, 0x45, 0x00 }), b ({ 0x81, 0x3D, 0x00 }) }, { 14, 55 }, 1));
              d.run (Driver::midi ({ b ({ 0xC1, 0x3E }), b ({ 0x9F, 0x3F, 0x7C }) }, { 125, 177 }, 1));
              d.run (Driver::midi ({ b ({ 0x90, 0x3E, 0x36 }) }, { 104 }, 3));
              d.run (Driver::of (Action::stall, 0, 687.0));
              d.run (Driver::of (Action::joins, 2, 0, 56));
              d.run (Driver::midi ({ b ({ 0x98, 0x3C, 0x0B }), b ({ 0x94, 0x3C, 0x7A }), b ({ 0x93, 0x47, 0x11 }),
                                     b ({ 0xE8, 0x05, 0x12 }) },
                                   { 73, 229, 380, 479 }));
              d.run (Driver::midi (
                  { b ({ 0xD3, 0x4A }), b ({ 0x82, 0x43, 0x00 }), b ({ 0x93, 0x3F, 0x50 }), b ({ 0x83, 0x3F, 0x00 }) },
                  { 126, 245, 354, 479 }, 3));
              d.run (Driver::of (Action::portSwitch, 2, 107.0));
              d.run (Driver::of (Action::restore, 2));
          } },
        // Seed 1063930: a track set a channel's program behind the other track's (N)RPN groups
        // past the bound and was removed; the player then chose another program for the channel
        // on the panel. The removed track's program, still waiting under its tag, left after the
        // player's choice and the instrument ended on it.
        { "search 1063930: a removed track's program still waiting when the player chooses another on the panel", 2,
          [] (Driver& d)
          {
              d.run (Driver::of (Action::overflow, 1, 0, 112));
              d.run (Driver::setRow (Rows::programNumberRow (15), 37));
              d.run (Driver::of (Action::removal, 0));
              d.run (panel (16, 5295));
          } },
        // Seed 1001015: the same with two instances, the last close being the output switched to
        // NONE and back: the other instance's identity request went out ahead of the note-offs
        // this one owed since the device came back.
        { "search 1001015: the device gone and back, then the last output to NONE and back with notes sounding", 2,
          [] (Driver& d)
          {
              d.run (Driver::midi (
                  { b ({ 0x9F, 0x3D, 0x26 }), b ({ 0x8F, 0x3D, 0x00 }), b ({ 0xD8, 0x2A }), b ({ 0x91, 0x3F, 0x16 }) },
                  { 26, 163, 207, 240 }));
              d.run (Driver::midi ({ b ({ 0x91, 0x3E, 0x2C }), b ({ 0xE0, 0x4E, 0x5D }), b ({ 0x9F, 0x3F, 0x3A }) },
                                   { 54, 74, 206 }, 1));
              d.run (Driver::midi ({ b ({ 0x9C, 0x3F, 0x46 }) }, { 41 }));
              d.run (Driver::of (Action::vanish, 0, 29.0));
              d.run (Driver::of (Action::removal, 1));
              d.run (Driver::of (Action::portSwitch, 0, 202.0));
          } },
    };
}
} // namespace

TEST (SendModel, TheSequencesTheWiderSearchFound)
{
    runCases (widerSearchSequences());
}
