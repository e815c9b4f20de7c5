// Cases tried from outside through the built bundles, as a user meets them: the player choosing on
// the panel the number the host just asked for, but in another bank, while the instrument still
// owes the answer (or never answers), also right as a pulled output comes back with a later
// program owed to it; two tracks striking one key while the second track's note waits behind more
// system exclusive than the queue holds, the first track then removed or its key released, the
// output drained, pulled or the second track removed; notes between two tracks' values of one
// controller or (N)RPN (14-bit, with programs between) while the cable lags and what waits passes
// its bound and doubles; presets browsed while the player chooses on the panel and the window
// turns; and tracks made and removed one after another under the instrument's flood.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::anotherTrack;
using HostScenario::blocksOf;
using HostScenario::check;
using HostScenario::letTheDevicesBeLookedAt;
using HostScenario::programBankRow;
using HostScenario::programNumberRow;
using HostScenario::rowValue;
using HostScenario::sessionsByRows;
using HostScenario::setRow;
using HostScenario::skipped;
using HostScenario::traceChannel;
using HostScenario::tracing;

void setBankRow (juce::AudioPluginInstance& plugin, int channel, int bank)
{
    auto* parameter = HostedInstrument::row (plugin, programBankRow (channel));
    check (parameter != nullptr, "the plug-in lists the bank row of channel " + juce::String (channel + 1));
    if (parameter != nullptr)
        parameter->setValueNotifyingHost ((float) bank / 63.0f);
}

/** The programs the instrument received for a channel from the from-th message on, as bank/number
    (a program change as "pc n"). */
juce::StringArray programsSentTo (HostedInstrument& rig, int channel, size_t from = 0)
{
    return HostScenario::programsSentTo (rig, channel, from, true);
}

juce::MidiBuffer oneMessage (const Bytes& m)
{
    juce::MidiBuffer block;
    block.addEvent (m.data(), (int) m.size(), 0);
    return block;
}

// -- 1. The same number in another bank, chosen while its answer is owed -------------------------

/** One track (window open or closed). The host sets channel 3 to bank 1, program 30 (which leaves);
    the instrument answers after 1.2 s, or never. 300 ms after the send the player chooses program
    30 of bank 3 on the panel: another program than the host's. The rows show 3/30 and nothing goes
    back for it; the answer that comes later moves no row. Control: the player chooses 31 of bank
    1. */
void theSameNumberInAnotherBankWhileItsAnswerIsOwed (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        double answerMs;
        bool windowOpen;
        int chosenBank, chosenNumber;
    };
    const std::vector<Case> cases {
        { "answers after 1.2 s, window open, bank 3 program 30", 1200.0, true, 3, 30 },
        { "answers after 1.2 s, window closed, bank 3 program 30", 1200.0, false, 3, 30 },
        { "no answers, window open, bank 3 program 30", SimulatedT4816::neverAnswers, true, 3, 30 },
        { "control: answers after 1.2 s, window open, bank 1 program 31", 1200.0, true, 1, 31 },
    };
    constexpr int channel = 2;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (plugin == nullptr)
            return;
        rig.settle (plugin.get());
        rig.instrument().answerProgramsAfter (c.answerMs);
        const auto from = rig.instrument().receivedCount();
        setBankRow (*plugin, channel, 1);
        setRow (*plugin, programNumberRow (channel), 30);
        blocksOf (rig, { plugin.get() }, 30);
        const auto choiceFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (channel, c.chosenBank, c.chosenNumber);
        blocksOf (rig, { plugin.get() }, 400);
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        juce::StringArray wrong;
        if (const auto sent = programsSentTo (rig, channel, from); sent.isEmpty() || sent[0] != "1/30")
            wrong.add ("the host's 1/30 did not leave first (sent " + sent.joinIntoString (", ") + ")");
        if (const auto sent = programsSentTo (rig, channel, choiceFrom); ! sent.isEmpty())
            wrong.add ("after the player's choice channel 3 was sent " + sent.joinIntoString (", "));
        const int bank = rowValue (*plugin, programBankRow (channel), 63),
                  number = rowValue (*plugin, programNumberRow (channel));
        if (bank != c.chosenBank || number != c.chosenNumber)
            wrong.add ("the rows show " + juce::String (bank) + "/" + juce::String (number) + ", the player chose " +
                       juce::String (c.chosenBank) + "/" + juce::String (c.chosenNumber));
        traceChannel (rig, channel, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 1b. The same number in another bank, chosen as the output comes back ------------------------

/** Tracks A and B on one output; the instrument answers programs after 1.2 s, 5 ms or never. A sets
    channel 3 to bank 1, program 30 (which leaves), then to 40 while 1.5 s of B's system exclusive
    waits; the output is pulled with 40 waiting and comes back. Right then the player chooses
    program 30 of bank 3 on the panel (the number of the older program, whose answer may still be
    due). A's rows show 3/30, B's are untouched by it, and nothing more goes to channel 3. Control:
    the player chooses 1/55. */
void theSameNumberInAnotherBankAsTheOutputComesBack (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        double answerMs;
        bool windowOpen;
        int chosenBank, chosenNumber;
        bool afterTheOwedLeft = false; // the choice once 40 has left for the device that came back
    };
    const std::vector<Case> cases {
        { "answers after 1.2 s, window open, 3/30", 1200.0, true, 3, 30 },
        { "40 gone, answers after 1.2 s, window open, 3/30", 1200.0, true, 3, 30, true },
        { "40 gone, answers after 1.2 s, window closed, 3/30", 1200.0, false, 3, 30, true },
        { "40 gone, answers after 5 ms, window open, 3/30", 5.0, true, 3, 30, true },
        { "control: 40 gone, answers after 1.2 s, window open, 1/55", 1200.0, true, 1, 55, true },
        { "answers after 1.2 s, window closed, 3/30", 1200.0, false, 3, 30 },
        { "answers after 5 ms, window open, 3/30", 5.0, true, 3, 30 },
        { "no answers, window closed, 3/30", SimulatedT4816::neverAnswers, false, 3, 30 },
        { "control: answers after 1.2 s, window open, 1/55", 1200.0, true, 1, 55 },
    };
    constexpr int channel = 2;
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editor, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editor, c.windowOpen);
        if (a == nullptr)
            return;
        auto b = anotherTrack (rig);
        if (b == nullptr)
            return;
        rig.settle (a.get());
        rig.instrument().answerProgramsAfter (c.answerMs);
        const auto from = rig.instrument().receivedCount();
        setBankRow (*a, channel, 1);
        setRow (*a, programNumberRow (channel), 30);
        blocksOf (rig, { a.get(), b.get() }, 3);
        rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
        blocksOf (rig, { a.get(), b.get() }, 2);
        setRow (*a, programNumberRow (channel), 40);
        blocksOf (rig, { a.get(), b.get() }, 10);
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        blocksOf (rig, { a.get(), b.get() }, 5);
        rig.instrument().plugIn ("-bank" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        if (c.afterTheOwedLeft)
        {
            rig.advanceUntil ([&] { return programsSentTo (rig, channel, from).contains ("1/40"); }, 1000.0);
            blocksOf (rig, { a.get(), b.get() }, 3);
            check (programsSentTo (rig, channel, from).contains ("1/40"), name + ": 40 left once the output was back");
        }
        const auto choiceFrom = rig.instrument().receivedCount();
        rig.instrument().chooseOnPanel (channel, c.chosenBank, c.chosenNumber);
        blocksOf (rig, { a.get(), b.get() }, 400);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        juce::StringArray wrong;
        if (const auto sent = programsSentTo (rig, channel, from); sent.isEmpty() || sent[0] != "1/30")
            wrong.add ("the host's 1/30 did not leave first (sent " + sent.joinIntoString (", ") + ")");
        if (const auto sent = programsSentTo (rig, channel, choiceFrom); ! sent.isEmpty())
            wrong.add ("after the player's choice channel 3 was sent " + sent.joinIntoString (", "));
        const int bank = rowValue (*a, programBankRow (channel), 63),
                  number = rowValue (*a, programNumberRow (channel));
        if (bank != c.chosenBank || number != c.chosenNumber)
            wrong.add ("A's rows show " + juce::String (bank) + "/" + juce::String (number) + ", the player chose " +
                       juce::String (c.chosenBank) + "/" + juce::String (c.chosenNumber));
        traceChannel (rig, channel, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, none);
        HostScenario::finish (a, editor);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 2. A key another track sounds, struck again behind more than the queue holds ----------------

/** Tracks A (window open) and B on one output. A strikes key 60 on channel 1 (it sounds). B plays
    about 90 s of system exclusive (past the queue's bound; dumps are never dropped) and then
    strikes key 60 too, so its note waits past the bound (or, the control, 1.5 s of it). Then A lets
    go of the key (removed, or its note-off), B releases it, and the output drains, is pulled and
    comes back, or B is removed; or B is removed while both hold the key and A then lets go. Nothing
    may sound at the end; while B's note sounds on the instrument and B still holds it, A's going
    must not silence it, nor B's going A's key. */
void aDroppedNoteOnAKeyAnotherTrackSounds (HostedInstrument& rig)
{
    enum class ALets
    {
        removed,
        released,
        holds // B is removed while both hold the key, then A lets go
    };
    enum class End
    {
        drained,
        pulled,
        bRemoved
    };
    struct Case
    {
        const char* name;
        double dumpsMs;
        ALets a;
        End end;
        bool noteBeforeTheBound = false; // B's note behind 1.5 s of dumps, the rest of them after it
    };
    const std::vector<Case> cases {
        { "past the bound, A removed, drained", 90000.0, ALets::removed, End::drained },
        { "past the bound, A removed, pulled", 90000.0, ALets::removed, End::pulled },
        { "past the bound, A removed, B removed", 90000.0, ALets::removed, End::bRemoved },
        { "past the bound, A released, drained", 90000.0, ALets::released, End::drained },
        { "past the bound, A released, pulled", 90000.0, ALets::released, End::pulled },
        { "B's note, then dumps past the bound, A removed, drained", 180000.0, ALets::removed, End::drained, true },
        { "B's note, then dumps past the bound, A removed, pulled", 180000.0, ALets::removed, End::pulled, true },
        { "B's note, then dumps past the bound, A removed, B removed", 180000.0, ALets::removed, End::bRemoved, true },
        { "B's note, then dumps past the bound, A released, drained", 180000.0, ALets::released, End::drained, true },
        { "B's note, then dumps past the bound, A released, pulled", 180000.0, ALets::released, End::pulled, true },
        { "control: 1.5 s of dumps, A removed, drained", 1500.0, ALets::removed, End::drained },
        { "control: 1.5 s of dumps, A removed, pulled", 1500.0, ALets::removed, End::pulled },
        { "past the bound, both hold, B removed, drained", 90000.0, ALets::holds, End::drained },
        { "B's note, then dumps past the bound, both hold, B removed, pulled", 180000.0, ALets::holds, End::pulled,
          true },
        { "control: 1.5 s of dumps, both hold, B removed once its note sounds", 1500.0, ALets::holds, End::drained },
    };
    int plugIns = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = anotherTrack (rig);
        if (b == nullptr)
            return;
        const auto from = rig.instrument().receivedCount();
        rig.processBlock (*a, oneMessage ({ 0x90, 60, 100 }));
        blocksOf (rig, { a.get(), b.get() }, 10);
        juce::StringArray wrong;
        if (rig.model().sounding().count ({ 0, 60 }) == 0)
            wrong.add ("A's key 60 does not sound");
        if (c.noteBeforeTheBound)
        {
            rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
            blocksOf (rig, { a.get(), b.get() }, 2);
            rig.processBlock (*b, oneMessage ({ 0x90, 60, 90 }));
            blocksOf (rig, { a.get(), b.get() }, 2);
            rig.processBlock (*b, HostScenario::dumpsFor (c.dumpsMs));
        }
        else
        {
            rig.processBlock (*b, HostScenario::dumpsFor (c.dumpsMs));
            blocksOf (rig, { a.get(), b.get() }, 2);
            rig.processBlock (*b, oneMessage ({ 0x90, 60, 90 }));
        }
        blocksOf (rig, { a.get(), b.get() }, 5);
        if (c.a == ALets::removed)
            HostScenario::finish (a, editorA);
        else if (c.a == ALets::released)
            rig.processBlock (*a, oneMessage ({ 0x80, 60, 0 }));
        blocksOf (rig, { a.get(), b.get() }, 20);
        const auto bStruck = [&]
        {
            const auto received = rig.instrument().receivedBytes();
            for (size_t i = from; i < received.size(); ++i)
                if (const auto& m = received[i]; m.size() == 3 && m[0] == 0x90 && m[1] == 60 && m[2] == 90)
                    return true;
            return false;
        };
        if (c.end == End::drained)
        {
            // Until B's note has left and sounds, while B still holds the key.
            rig.advanceUntil ([&] { return bStruck(); }, c.dumpsMs + 5000.0); // the dumps drain either way
            blocksOf (rig, { a.get(), b.get() }, 20);
            if (c.a == ALets::removed && bStruck() && rig.model().sounding().count ({ 0, 60 }) == 0)
                wrong.add ("B's key 60 went silent while B holds it");
        }
        if (c.a == ALets::holds)
        {
            const double t0 = juce::Time::getMillisecondCounterHiRes();
            HostScenario::finish (b, none);
            if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
                wrong.add ("B's removal took " + juce::String (took, 0) + " ms");
            blocksOf (rig, { a.get() }, 20);
            if (rig.model().sounding().count ({ 0, 60 }) == 0)
                wrong.add ("A's key 60 went silent at B's removal while A holds it");
            rig.processBlock (*a, oneMessage ({ 0x80, 60, 0 }));
        }
        else
            rig.processBlock (*b, oneMessage ({ 0x80, 60, 0 }));
        blocksOf (rig, { a.get(), b.get() }, 10);
        if (c.end == End::drained) // B's release may wait behind the dumps that followed its note
            rig.advance ((c.noteBeforeTheBound ? c.dumpsMs : 0.0) + 5000.0, 5.0);
        if (c.end == End::pulled)
        {
            rig.instrument().unplug (false, true);
            letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            blocksOf (rig, { a.get(), b.get() }, 5);
            rig.instrument().plugIn ("-key" + juce::String (++plugIns));
            letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
            blocksOf (rig, { a.get(), b.get() }, 100);
        }
        else if (c.end == End::bRemoved)
        {
            const double t0 = juce::Time::getMillisecondCounterHiRes();
            HostScenario::finish (b, none);
            if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > HostScenario::removalLimitMs)
                wrong.add ("B's removal took " + juce::String (took, 0) + " ms");
        }
        rig.settle (b.get());
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held + " (B's note " +
                       (bStruck() ? juce::String ("reached it") : juce::String ("never reached it")) + ")");
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        if (a != nullptr)
            HostScenario::finish (a, editorA);
        if (b != nullptr)
            HostScenario::finish (b, none);
        rig.settle();
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            check (false, name + ": after both tracks went the instrument still holds " + held);
    }
}

// -- 3. Notes between two tracks' values of one controller while what waits doubles -------------

/** Tracks A and B on one output set one value on channels 1-4 in turns, block after block (a
    controller row, or the data row of an NRPN both tracks selected), each value higher than the
    one before; after each value the other track plays a short note on each of those channels.
    Every tenth block A plays system exclusive: 2 s (the cable lags, within the bound) or 25 s
    (past the bound and past twice it), or none or 0.3 s (controls). Each note that reaches the
    instrument meets the value set before it (by the other track: a block before it, since two
    tracks' blocks run side by side) or a newer one, never an older one nor none, and the
    instrument ends on the last value. */
void notesBetweenTwoTracksValuesWhileWhatWaitsDoubles (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        int controller; // the row set in turns: 74, or 6 with NRPN 1/5 selected
        double dumpsMs;
        bool oneSetter = false; // A sets every value, B plays every note
        bool ownNotes = false;  // the track that sets the values plays the notes in the same block
        int programEvery = 0;   // the setter also sets the channels' Program No. rows every so many blocks
        bool lowHalf = false;   // data entry 38 set with 6: a 14-bit value
    };
    const std::vector<Case> cases {
        { "controller 74, lagging", 74, 2000.0 },
        { "controller 74, past the bound", 74, 25000.0 },
        { "NRPN 1/5 data, lagging", 6, 2000.0 },
        { "NRPN 1/5 data, past the bound", 6, 25000.0 },
        { "one track sets, NRPN 1/5 data, lagging", 6, 2000.0, true },
        { "one track sets, controller 74, lagging", 74, 2000.0, true },
        { "one track sets, NRPN 1/5 data, no dumps", 6, 0.0, true },
        { "one track sets, NRPN 1/5 data, 0.3 s of dumps", 6, 300.0, true },
        { "each track its own notes, NRPN 1/5 data, lagging", 6, 2000.0, false, true },
        { "each track its own notes, NRPN 1/5 data, past the bound", 6, 25000.0, false, true },
        { "each track its own notes, NRPN 1/5 data, no dumps", 6, 0.0, false, true },
        { "each track its own notes, controller 74, lagging", 74, 2000.0, false, true },
        { "14-bit NRPN data and programs, lagging", 6, 2000.0, false, false, 5, true },
        { "each track its own notes, 14-bit NRPN data and programs, lagging", 6, 2000.0, false, true, 5, true },
        { "each track its own notes, 14-bit NRPN data and programs, past the bound", 6, 25000.0, false, true, 5, true },
    };
    constexpr int channels = 4, blocks = 110;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        if (skipped (name))
            continue;
        std::vector<std::string> keys;
        const std::string key =
            c.controller == 6 ? std::string ("nrpn 1/5 msb") : "cc " + std::to_string (c.controller);
        keys.push_back (key);
        if (c.lowHalf)
            keys.push_back ("nrpn 1/5 lsb");
        std::unique_ptr<juce::AudioProcessorEditor> editorA, none;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = anotherTrack (rig);
        if (b == nullptr)
            return;
        for (auto* track : { a.get(), b.get() })
            for (int channel = 0; channel < channels; ++channel)
            {
                if (c.controller == 6)
                {
                    setRow (*track, HostScenario::rowOf (channel, 99), 1);
                    setRow (*track, HostScenario::rowOf (channel, 98), 5);
                }
                setRow (*track, HostScenario::rowOf (channel, c.controller), track == a.get() ? 2 : 3);
                if (c.lowHalf)
                    setRow (*track, HostScenario::rowOf (channel, 38), track == a.get() ? 2 : 3);
                rig.processBlock (*track);
            }
        blocksOf (rig, { a.get(), b.get() }, 50);
        rig.settle (b.get());
        const auto from = rig.instrument().receivedCount();
        const auto value = [] (int n) { return 10 + n; };
        const auto keyOf = [] (int n) { return 10 + n; };
        double dumped = 0.0;
        for (int n = 0; n < blocks; ++n)
        {
            auto& setter = n % 2 == 0 || c.oneSetter ? *a : *b;
            auto& player = c.ownNotes ? setter : n % 2 == 0 || c.oneSetter ? *b : *a;
            for (int channel = 0; channel < channels; ++channel)
            {
                if (c.programEvery > 0 && n % c.programEvery == 0)
                    setRow (setter, programNumberRow (channel), 20 + (n / c.programEvery) % 60);
                setRow (setter, HostScenario::rowOf (channel, c.controller), value (n));
                if (c.lowHalf)
                    setRow (setter, HostScenario::rowOf (channel, 38), value (n));
            }
            juce::MidiBuffer midi;
            if (n % 10 == 0 && &setter == a.get())
            {
                midi = HostScenario::dumpsFor (c.dumpsMs);
                dumped += c.dumpsMs;
            }
            if (! c.ownNotes)
                rig.processBlock (setter, midi);
            juce::MidiBuffer& notes = midi;
            if (! c.ownNotes)
                notes.clear();
            for (int channel = 0; channel < channels; ++channel)
            {
                const Bytes on { (juce::uint8) (0x90 | channel), (juce::uint8) keyOf (n), 100 },
                    off { (juce::uint8) (0x80 | channel), (juce::uint8) keyOf (n), 0 };
                notes.addEvent (on.data(), 3, 0);
                notes.addEvent (off.data(), 3, 200);
            }
            rig.processBlock (player, notes);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        rig.advance (dumped + 10000.0, 10.0);
        for (int channel = 0; channel < channels; ++channel)
            traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1));
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        const auto model = rig.model();
        juce::StringArray wrong;
        int met = 0;
        for (const auto& note : model.notes())
        {
            const int n = note.key - 10;
            if (note.order <= from || note.channel >= channels || n < 0 || n >= blocks)
                continue;
            ++met;
            for (const auto& k : keys)
            {
                const auto found = note.met.find (k);
                const int got = found == note.met.end() ? -1 : std::stoi (found->second);
                // Another track's block runs beside the setter's, at the same time: its note meets at
                // least the value set a block before. A track's own note comes after its block's rows.
                const int before = c.ownNotes ? value (n) : n == 0 ? 2 : value (n - 1);
                if (got < before && wrong.size() < 8)
                    wrong.add ("channel " + juce::String (note.channel + 1) + "'s note " + juce::String (note.key) +
                               " met " + (got < 0 ? juce::String ("none") : juce::String (got)) + ", set before it " +
                               juce::String (before) + " (" + juce::String (k) + ")");
            }
        }
        for (const auto& key : keys)
            for (int channel = 0; channel < channels; ++channel)
                if (const auto found = model.channel (channel).find (key);
                    found == model.channel (channel).end() || found->second != std::to_string (value (blocks - 1)))
                    wrong.add ("channel " + juce::String (channel + 1) + " ends on " +
                               (found == model.channel (channel).end() ? juce::String ("none")
                                                                       : juce::String (found->second)) +
                               ", the host's last " + juce::String (value (blocks - 1)));
        if (const auto held = HostedInstrument::heldText (model); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        if (tracing())
            std::fprintf (stderr, "-- %s: %d notes reached the instrument\n", c.name, met);
        check (met > 0, name + ": some notes reach the instrument");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, none);
        HostScenario::finish (a, editorA);
        rig.settle();
    }
}

// -- 4. Tracks made and removed one after another under the instrument's flood ------------------

/** The instrument floods the plug-in's input (clock, its system exclusive, notes, controllers,
    programs) while the host puts a track on, plays it a moment with a key and the pedal held and a
    controller row set (the host's pedal does not pass), opens and closes its window (or not), and
    removes it, six times in a row (a removal may take the close's second of sending and some room
    for a loaded machine: 2.5 s at most);
    a second track stays on the output through it all (or none does). Each removal is quick, each
    track's row reaches the instrument, and at the end nothing sounds and a fresh track's row
    arrives. */
void tracksMadeAndRemovedUnderAFlood (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    const std::vector<F> mix { F::clock,      F::instrumentSysex, F::noteOn, F::noteOff,
                               F::controller, F::program,         F::clock,  F::bankLsb };
    int seed = 40;
    for (const bool stayer : { false, true })
    {
        const juce::String name = stayer ? "a second track stays" : "alone";
        std::unique_ptr<juce::AudioProcessorEditor> none;
        std::unique_ptr<juce::AudioPluginInstance> staying;
        if (stayer && (staying = anotherTrack (rig)) == nullptr)
            return;
        const auto from = rig.instrument().receivedCount();
        juce::StringArray wrong;
        {
            HostScenario::InstrumentFlood flood (rig, ++seed, mix);
            for (int round = 0; round < 6; ++round)
            {
                const double t0 = juce::Time::getMillisecondCounterHiRes();
                auto track = rig.createInstance();
                check (track != nullptr, name + ": instance created: " + rig.error());
                if (track == nullptr)
                    return;
                rig.prepare (*track);
                if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > 5000.0)
                    wrong.add ("round " + juce::String (round + 1) + ": making the track took " +
                               juce::String (took, 0) + " ms");
                std::unique_ptr<juce::AudioProcessorEditor> editor;
                if (round % 2 == 0)
                    editor = HostedInstrument::openEditor (*track);
                juce::MidiBuffer hold;
                const Bytes pedal { 0xB3, 64, 127 }, key { 0x93, 60, 100 };
                hold.addEvent (pedal.data(), 3, 0);
                hold.addEvent (key.data(), 3, 1);
                rig.processBlock (*track, hold);
                setRow (*track, HostScenario::rowOf (5, 74), 40 + round);
                blocksOf (rig, { track.get(), staying.get() }, 20);
                const auto arrived = [&]
                {
                    const auto model = rig.model();
                    return model.channel (5).count ("cc 74") != 0 &&
                           model.channel (5).at ("cc 74") == std::to_string (40 + round);
                };
                // With every core busy the plug-in's own threads may hand the row over late.
                for (int wait = 0; wait < 40 && ! arrived(); ++wait)
                    blocksOf (rig, { track.get(), staying.get() }, 5);
                if (! arrived())
                    wrong.add ("round " + juce::String (round + 1) + ": controller 74 of channel 6 is not " +
                               juce::String (40 + round));
                if (editor != nullptr)
                {
                    HostedInstrument::closeEditor (*track, std::move (editor));
                    blocksOf (rig, { track.get(), staying.get() }, 2);
                }
                const double t1 = juce::Time::getMillisecondCounterHiRes();
                HostScenario::finish (track, none);
                if (const double took = juce::Time::getMillisecondCounterHiRes() - t1; took > 2500.0)
                    wrong.add ("round " + juce::String (round + 1) + ": removal took " + juce::String (took, 0) +
                               " ms");
                blocksOf (rig, { staying.get() }, 5);
            }
            flood.stop();
        }
        if (staying != nullptr)
        {
            const double t0 = juce::Time::getMillisecondCounterHiRes();
            HostScenario::finish (staying, none);
            if (const double took = juce::Time::getMillisecondCounterHiRes() - t0; took > 2500.0)
                wrong.add ("the staying track's removal took " + juce::String (took, 0) + " ms");
        }
        rig.settle();
        auto fresh = rig.createInstance();
        check (fresh != nullptr, name + ": a fresh instance: " + rig.error());
        if (fresh == nullptr)
            return;
        rig.prepare (*fresh);
        rig.play (*fresh, 300.0);
        setRow (*fresh, HostScenario::rowOf (5, 74), 90);
        rig.play (*fresh, 300.0);
        rig.settle (fresh.get());
        if (const auto model = rig.model();
            model.channel (5).count ("cc 74") == 0 || model.channel (5).at ("cc 74") != "90")
            wrong.add ("the fresh track's controller 74 of channel 6 did not arrive");
        HostScenario::finish (fresh, none);
        rig.settle();
        traceChannel (rig, 5, from, name + ", channel 6");
        traceChannel (rig, 3, from, name + ", channel 4");
        // The flood's own notes reach the plug-in's input, not the instrument; what the tracks held
        // must be let go.
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("the instrument still holds " + held);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
    }
}

// -- 5. Presets browsed while the player chooses on the panel and the window turns -----------------

/** One track; the instrument answers programs after 5 ms or 1.2 s. The host restores the sessions
    one after another 1-20 ms apart (seeded), on its message thread, with blocks, a note and the
    player's program choices on channels 1-4 between, and the window opened and closed every few
    restores. Once the burst has passed, the instrument plays the last session's programs with its
    controller 74, the rows show them, and nothing more goes out. */
void presetsBrowsedWhileThePlayerChoosesAndTheWindowTurns (HostedInstrument& rig)
{
    const auto sessions = sessionsByRows (rig, 5);
    if (sessions.size() != 5)
        return;
    for (const double answerMs : { 5.0, 1200.0 })
        for (int seed = 1; seed <= 2; ++seed)
        {
            const juce::String name =
                "answers after " + juce::String (answerMs, 0) + " ms, seed " + juce::String (seed);
            if (skipped (name))
                continue;
            std::unique_ptr<juce::AudioProcessorEditor> editor;
            auto plugin = HostScenario::startPastRestoreWindow (rig, editor);
            if (plugin == nullptr)
                return;
            rig.settle (plugin.get());
            rig.instrument().answerProgramsAfter (answerMs);
            juce::Random random (seed);
            int last = 0;
            for (int n = 0; n < 40; ++n)
            {
                last = random.nextInt (5);
                plugin->setStateInformation (sessions[(size_t) last].getData(),
                                             (int) sessions[(size_t) last].getSize());
                if (n % 3 == 0)
                    rig.instrument().chooseOnPanel (random.nextInt (4), 0, 90 + random.nextInt (20));
                if (n % 7 == 3)
                {
                    if (editor != nullptr)
                        HostedInstrument::closeEditor (*plugin, std::move (editor));
                    else
                        editor = HostedInstrument::openEditor (*plugin);
                }
                juce::MidiBuffer note;
                const Bytes on { 0x95, (juce::uint8) (40 + n), 90 }, off { 0x85, (juce::uint8) (40 + n), 0 };
                note.addEvent (on.data(), 3, 0);
                note.addEvent (off.data(), 3, 300);
                rig.processBlock (*plugin, note);
                HostedInstrument::runMessages (1);
                rig.advance (1.0 + random.nextInt (20));
            }
            const int k = last;
            blocksOf (rig, { plugin.get() }, 300);
            HostedInstrument::passRealTime (2100);
            blocksOf (rig, { plugin.get() }, 100);
            check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
            juce::StringArray wrong;
            for (int channel = 0; channel < 4; ++channel)
            {
                const int wanted = 10 + k * 7 + channel;
                if (! rig.programsHeld()[channel].endsWith (" " + juce::String (wanted)))
                    wrong.add ("channel " + juce::String (channel + 1) + " plays " + rig.programsHeld()[channel] +
                               ", the last session's " + juce::String (wanted));
                if (const int r = rowValue (*plugin, programNumberRow (channel)); r != wanted)
                    wrong.add ("channel " + juce::String (channel + 1) + "'s row is " + juce::String (r) +
                               ", the last session's " + juce::String (wanted));
            }
            if (const auto model = rig.model(); model.channel (0).count ("cc 74") == 0 ||
                                                model.channel (0).at ("cc 74") != std::to_string (20 + k * 13))
                wrong.add ("controller 74 of channel 1 is not the last session's " + juce::String (20 + k * 13));
            const auto quietFrom = rig.instrument().receivedCount();
            blocksOf (rig, { plugin.get() }, 200);
            for (int channel = 0; channel < 4; ++channel)
                if (const auto sent = programsSentTo (rig, channel, quietFrom); ! sent.isEmpty())
                    wrong.add ("at rest channel " + juce::String (channel + 1) + " was sent " +
                               sent.joinIntoString (", "));
            check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
            HostScenario::finish (plugin, editor);
            rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
            rig.settle();
        }
}

const HostScenario::Registration otherBank ("attack14_the_same_number_in_another_bank_while_its_answer_is_owed",
                                            theSameNumberInAnotherBankWhileItsAnswerIsOwed);
const HostScenario::Registration otherBankBack ("attack14_the_same_number_in_another_bank_as_the_output_comes_back",
                                                theSameNumberInAnotherBankAsTheOutputComesBack);
const HostScenario::Registration droppedNote ("attack14_a_dropped_note_on_a_key_another_track_sounds",
                                              aDroppedNoteOnAKeyAnotherTrackSounds);
const HostScenario::Registration madeAndRemoved ("attack14_tracks_made_and_removed_under_a_flood",
                                                 tracksMadeAndRemovedUnderAFlood);
const HostScenario::Registration
    presetsWhileChoosing ("attack14_presets_browsed_while_the_player_chooses_and_the_window_turns",
                          presetsBrowsedWhileThePlayerChoosesAndTheWindowTurns);
const HostScenario::Registration twoTracksValues ("attack14_notes_between_two_tracks_values_while_what_waits_doubles",
                                                  notesBetweenTwoTracksValuesWhileWhatWaitsDoubles);
} // namespace
