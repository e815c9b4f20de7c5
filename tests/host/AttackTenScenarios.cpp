// Cases tried from outside through the built bundles, as a user meets them: the instrument's
// slow answer to a program sent before its output was pulled, arriving after the host (this track
// or another on the output) moved the channel on; 14-bit data groups and programs set by the rows
// on many channels beside notes, each value checked against the program and parameter in force
// when the host set it; sessions carrying NRPN data restored one at a time, and browsed from a
// worker thread while two tracks share the output, with automation, notes, the other track's
// system exclusive and arrangement choices between; a track removed (under the instrument's
// flood) while another holds the same key; and an arrangement waiting behind another track's
// system exclusive when the output is pulled, the player choosing on the panel meanwhile.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;
using HostScenario::heldValueOf;
using HostScenario::isMakersProgram;
using HostScenario::letTheDevicesBeLookedAt;
using HostScenario::programNumberRow;
using HostScenario::programsSentTo;
using HostScenario::rowOf;
using HostScenario::rowValue;
using HostScenario::sessionsSetBy;
using HostScenario::setRow;
using HostScenario::traceChannel;
using HostScenario::tracing;

// -- 1. An answer from before the pull arrives after the host moved on ---------------------------

/** Two tracks on one output (A's window open). A sets channel 1 to program 5 by its row; it
    leaves at once and the instrument answers it 1.2 s later. 100 ms after it left the output's
    device is pulled and noticed; while it is gone A (or B) sets channel 1 to 9. The answer to 5
    comes while the output is still gone, or only after it is back (the clock held meanwhile).
    The instrument ends on 9, gets no program for channel 1 after the 9, the 9 goes out once; the
    answer to 5 moves no row (the setter's row stays on 9, the other track's on what it held),
    and nothing goes back to the instrument for it. */
void anAnswerFromBeforeThePullAfterTheHostMovedOn (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        bool answerWhileGone, otherTrackMovesOn;
    };
    const std::vector<Case> cases {
        { "the answer comes while the output is gone, A moves on", true, false },
        { "the answer comes once the output is back, A moves on", false, false },
        { "the answer comes while the output is gone, B moves on", true, true },
        { "the answer comes once the output is back, B moves on", false, true },
    };
    int plugIns = 0, k = 0;
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        const int first = 5 + k, next = 9 + k; // other programs each case: the instrument keeps them
        k += 10;
        rig.instrument().answerProgramsAfter (1200.0);
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = rig.createInstance();
        check (b != nullptr, "instance created: " + rig.error());
        if (b == nullptr)
            return;
        rig.prepare (*b);
        rig.play (*b, 200.0);
        HostedInstrument::passRealTime (2100);
        rig.settle (b.get());
        const int bFirst = rowValue (*b, programNumberRow (0));
        const auto from = rig.instrument().receivedCount();

        setRow (*a, programNumberRow (0), first);
        for (int t = 0; t < 100; t += 10)
        {
            rig.processBlock (*a);
            rig.processBlock (*b);
            HostedInstrument::runMessages (2);
            rig.advance (10.0);
        }
        check (programsSentTo (rig, 0, from) == juce::StringArray ({ juce::String (first) }),
               name + ": the first program left before the pull (" +
                   programsSentTo (rig, 0, from).joinIntoString (", ") + ")");
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        auto& mover = c.otherTrackMovesOn ? *b : *a;
        setRow (mover, programNumberRow (0), next);
        rig.processBlock (*a);
        rig.processBlock (*b);
        HostedInstrument::runMessages (20);
        if (c.answerWhileGone)
            for (int t = 0; t < 1400; t += 10)
            {
                rig.processBlock (*a);
                rig.processBlock (*b);
                HostedInstrument::runMessages (1);
                rig.advance (10.0);
            }
        const auto beforePlugIn = rig.instrument().receivedCount();
        rig.instrument().plugIn ("-answer" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        for (int t = 0; t < 3000; t += 10)
        {
            rig.processBlock (*a);
            rig.processBlock (*b);
            HostedInstrument::runMessages (1);
            rig.advance (10.0);
        }
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        traceChannel (rig, 0, from, name);
        juce::StringArray wrong;
        if (const auto held = rig.programsHeld(); ! held[0].endsWith (" " + juce::String (next)))
            wrong.add ("channel 1 plays " + held[0] + ", wanted " + juce::String (next));
        if (const auto sent = programsSentTo (rig, 0, beforePlugIn);
            sent != juce::StringArray ({ juce::String (next) }))
            wrong.add ("after the output came back channel 1 was sent " + sent.joinIntoString (", ") + ", wanted " +
                       juce::String (next) + " once");
        if (const int r = rowValue (mover, programNumberRow (0)); r != next)
            wrong.add (juce::String (c.otherTrackMovesOn ? "B" : "A") + "'s channel 1 row is " + juce::String (r) +
                       ", the host set " + juce::String (next));
        if (c.otherTrackMovesOn)
        {
            if (const int r = rowValue (*a, programNumberRow (0)); r != first)
                wrong.add ("A's channel 1 row is " + juce::String (r) + ", it set " + juce::String (first));
        }
        else if (const int r = rowValue (*b, programNumberRow (0)); r != bFirst)
            wrong.add ("B's channel 1 row moved from " + juce::String (bFirst) + " to " + juce::String (r));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, editorB);
        HostScenario::finish (a, editorA);
        rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
        rig.settle();
    }
}

// -- 2. Data groups and programs by the rows on many channels beside notes ---------------------

/** One track (window open or closed) sets, in every block, 14-bit NRPN data on channels 1-12
    (NRPN 1/1-1/3 by its number rows, coarse always, fine now and then, each value tagged with
    its parameter: tag * 40 + 0-39), and now and then a new program on some of those channels by
    the Program No. row (one in 40 blocks a channel, so that the programs and the groups that
    must go ahead of them leave the notes room); a note on channel 13 every fourth block. Far
    more than the cable carries. Every data entry the instrument gets lands on the parameter it was set for and
    after the program that was in force when the host set it (a value never crosses its
    channel's program), every parameter and program ends on the host's last, each note arrives
    under 0.5 s after its block, and the queue empties soon after the host stops. */
void dataGroupsAndProgramsByRowsBesideNotes (HostedInstrument& rig)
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
        constexpr int channels = 12;
        juce::Random random (windowOpen ? 21 : 22);
        std::map<std::string, int> last[channels];
        int program[channels], startProgram[channels];
        for (int c = 0; c < channels; ++c)
            program[c] = startProgram[c] = rowValue (*plugin, programNumberRow (c));
        // (channel, program, key, value) of every data value the host set.
        std::set<std::tuple<int, int, std::string, int>> setUnder;
        std::map<int, double> noteMadeAt;
        const double blockMs = 512.0 / 48.0;
        int programsSet = 0;
        for (int block = 0; block < 240; ++block)
        {
            for (int c = 0; c < channels; ++c)
            {
                // A value set in the block that changes the program may go with either program:
                // the host set both at once.
                const int before = program[c];
                if (random.nextInt (40) == 0)
                {
                    int p = 2 + random.nextInt (100);
                    if (p == program[c])
                        ++p;
                    program[c] = p;
                    setRow (*plugin, programNumberRow (c), p);
                    ++programsSet;
                }
                const int parameter = random.nextInt (3);
                const std::string key = "nrpn 1/" + std::to_string (parameter + 1);
                setRow (*plugin, rowOf (c, 99), 1);
                setRow (*plugin, rowOf (c, 98), parameter + 1);
                const int msb = parameter * 40 + random.nextInt (40);
                setRow (*plugin, rowOf (c, 6), msb);
                last[c][key + " msb"] = msb;
                setUnder.insert ({ c, program[c], key + " msb", msb });
                setUnder.insert ({ c, before, key + " msb", msb });
                if (random.nextInt (3) == 0)
                {
                    const int lsb = parameter * 40 + random.nextInt (40);
                    setRow (*plugin, rowOf (c, 38), lsb);
                    last[c][key + " lsb"] = lsb;
                    setUnder.insert ({ c, program[c], key + " lsb", lsb });
                    setUnder.insert ({ c, before, key + " lsb", lsb });
                }
            }
            juce::MidiBuffer midi;
            if (block % 4 == 0)
            {
                const auto key = (juce::uint8) (30 + (block / 4) % 60);
                const Bytes on { 0x9C, key, 100 }, off { 0x8C, key, 0 };
                midi.addEvent (on.data(), 3, 0);
                midi.addEvent (off.data(), 3, 200);
                noteMadeAt[key] = rig.now();
            }
            rig.processBlock (*plugin, midi);
            HostedInstrument::runMessages (1);
            rig.advance (blockMs, blockMs / 4.0);
        }
        const double stoppedAt = rig.now();
        check (rig.settle (plugin.get()), name + ": the plug-in comes to rest");
        const double restAt = rig.now();
        juce::StringArray wrong;
        int nrpnOf[16] {}, programOf[16];
        for (int c = 0; c < 16; ++c)
            programOf[c] = c < channels ? startProgram[c] : -1;
        std::map<int, int> notesSeen;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
        {
            const auto& m = all[i].bytes;
            if (isMakersProgram (m))
            {
                programOf[m[6] & 15] = m[8];
                continue;
            }
            if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && (m[0] & 15) == 12 && m[2] > 0)
            {
                if (const auto made = noteMadeAt.find (m[1]);
                    made != noteMadeAt.end() && all[i].dueMs - made->second > 500.0 && wrong.size() < 6)
                    wrong.add ("the note " + juce::String (m[1]) + " came " +
                               juce::String (all[i].dueMs - made->second, 0) + " ms after its block");
                ++notesSeen[m[1]];
                continue;
            }
            if (m.size() != 3 || (m[0] & 0xF0) != 0xB0 || (m[0] & 15) >= channels)
                continue;
            const int c = m[0] & 15;
            if (m[1] == 98)
                nrpnOf[c] = m[2];
            else if (m[1] == 6 || m[1] == 38)
            {
                const std::string key = "nrpn 1/" + std::to_string (nrpnOf[c]) + (m[1] == 6 ? " msb" : " lsb");
                if (setUnder.count ({ c, programOf[c], key, m[2] }) == 0 && wrong.size() < 12)
                    wrong.add ("channel " + juce::String (c + 1) + " cc " + juce::String (m[1]) + " " +
                               juce::String (m[2]) + " lands on " + juce::String (key) + " under program " +
                               juce::String (programOf[c]) + " at " + juce::String (all[i].dueMs, 1) +
                               ": never set so");
            }
        }
        if ((int) notesSeen.size() != (int) noteMadeAt.size())
            wrong.add (juce::String ((int) notesSeen.size()) + " of " + juce::String ((int) noteMadeAt.size()) +
                       " keys reached the instrument");
        const auto model = rig.model();
        const auto held = rig.programsHeld();
        for (int c = 0; c < channels; ++c)
        {
            if (! held[c].endsWith (" " + juce::String (program[c])) && wrong.size() < 16)
                wrong.add ("channel " + juce::String (c + 1) + " plays " + held[c] + ", last set " +
                           juce::String (program[c]));
            for (const auto& [key, value] : last[c])
                if (const auto h = heldValueOf (model, c, key); h != juce::String (value) && wrong.size() < 16)
                    wrong.add ("channel " + juce::String (c + 1) + " " + juce::String (key) + " is " + h +
                               ", last set " + juce::String (value));
        }
        if (restAt - stoppedAt > 30000.0)
            wrong.add ("the queue took " + juce::String ((restAt - stoppedAt) / 1000.0, 1) + " s to empty");
        if (tracing())
            std::fprintf (stderr, "%s: %d programs set, rest %.0f ms after the host stopped\n", name.toRawUTF8(),
                          programsSet, restAt - stoppedAt);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

// -- 3. Presets with NRPN data browsed from a worker beside another track ----------------------

/** Sessions of channels 1-4 on programs of their own, controller 74 of channel 1 and NRPN 2/k
    of channel 2 set by the rows. */
int presetProgram (int k, int channel)
{
    return 12 + k * 9 + channel;
}
int presetBrightness (int k)
{
    return 15 + k * 17;
}
int presetData (int k)
{
    return 100 - k * 11;
}

enum class PresetData
{
    ownNumber,  ///< NRPN 2/(k+1) of channel 2 set in preset k
    sameNumber, ///< NRPN 2/1 of channel 2 set in every preset, to a value of each preset's own
    none,       ///< no NRPN data
    rpnOwn      ///< RPN 0/(k+1) of channel 2 set in preset k instead
};

std::vector<juce::MemoryBlock> presetsWithData (HostedInstrument& rig, int count,
                                                PresetData data = PresetData::ownNumber)
{
    return sessionsSetBy (rig, count,
                          [data] (juce::AudioPluginInstance& author, int k)
                          {
                              for (int channel = 0; channel < 4; ++channel)
                                  setRow (author, programNumberRow (channel), presetProgram (k, channel));
                              setRow (author, rowOf (0, 74), presetBrightness (k));
                              if (data == PresetData::rpnOwn)
                              {
                                  setRow (author, rowOf (1, 100), k + 1);
                                  setRow (author, rowOf (1, 6), presetData (k));
                              }
                              else if (data != PresetData::none)
                              {
                                  setRow (author, rowOf (1, 99), 2);
                                  setRow (author, rowOf (1, 98), data == PresetData::sameNumber ? 1 : k + 1);
                                  setRow (author, rowOf (1, 6), presetData (k));
                              }
                          });
}

juce::StringArray notOnPreset (HostedInstrument& rig, int k, PresetData data = PresetData::ownNumber)
{
    juce::StringArray wrong;
    const auto model = rig.model();
    const auto held = rig.programsHeld();
    for (int channel = 0; channel < 4; ++channel)
        if (! held[channel].endsWith (" " + juce::String (presetProgram (k, channel))))
            wrong.add ("channel " + juce::String (channel + 1) + " plays " + held[channel] + ", the session " +
                       juce::String (presetProgram (k, channel)));
    if (const auto v = heldValueOf (model, 0, "cc 74"); v != juce::String (presetBrightness (k)))
        wrong.add ("channel 1 cc 74 is " + v + ", the session " + juce::String (presetBrightness (k)));
    const std::string key = data == PresetData::rpnOwn
                                ? "rpn 0/" + std::to_string (k + 1) + " msb"
                                : "nrpn 2/" + std::to_string (data == PresetData::sameNumber ? 1 : k + 1) + " msb";
    if (data == PresetData::none)
        return wrong;
    if (const auto v = heldValueOf (model, 1, key); v != juce::String (presetData (k)))
        wrong.add ("channel 2 " + juce::String (key) + " is " + v + ", the session " + juce::String (presetData (k)));
    return wrong;
}

/** The (N)RPN groups a channel got from the from-th message on: "99/98=v" of each data entry, as
    the numbers the instrument held when it came. */
juce::StringArray dataGroupsOn (HostedInstrument& rig, int channel, size_t from, bool rpn = false)
{
    const int msbNumber = rpn ? 101 : 99, lsbNumber = rpn ? 100 : 98;
    juce::StringArray groups;
    int msb = -1, lsb = -1;
    const auto all = rig.instrument().receivedBytes();
    for (size_t i = from; i < all.size(); ++i)
        if (const auto& m = all[i]; m.size() == 3 && m[0] == (juce::uint8) (0xB0 | channel))
        {
            if (m[1] == msbNumber)
                msb = m[2];
            else if (m[1] == lsbNumber)
                lsb = m[2];
            else if (m[1] == 6)
                groups.add (juce::String (msb) + "/" + juce::String (lsb) + "=" + juce::String (m[2]));
        }
    return groups;
}

/** Presets each with NRPN 2/(k+1) of channel 2 set to a value of its own (besides programs and a
    controller), restored one at a time on the host's message thread, the instrument settled
    between: into one track (window open or closed) in an order of their own, or each into a new
    track; and presets with RPN 0/(k+1) instead. Each restore's data reaches the instrument with
    the preset's own numbers (99 2, 98 k+1; or 101 0, 100 k+1), and the instrument ends on the
    preset. */
void aSessionsDataGoesWithItsOwnNumbers (HostedInstrument& rig)
{
    const std::vector<juce::MemoryBlock> presetsOf[2] { presetsWithData (rig, 6),
                                                        presetsWithData (rig, 6, PresetData::rpnOwn) };
    if (presetsOf[0].size() != 6 || presetsOf[1].size() != 6)
        return;
    struct Case
    {
        const char* name;
        bool windowOpen, newTrackEach, rpn;
    };
    for (const auto& c :
         { Case { "one track, window open", true, false, false },
           Case { "one track, window closed", false, false, false }, Case { "a new track each", true, true, false },
           Case { "one track, window open, RPNs", true, false, true } })
    {
        const auto& presets = presetsOf[c.rpn ? 1 : 0];
        const auto data = c.rpn ? PresetData::rpnOwn : PresetData::ownNumber;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        for (const int k : { 3, 1, 4, 0, 5, 2 })
        {
            if (plugin == nullptr)
            {
                plugin = HostScenario::startPastRestoreWindow (rig, editor);
                if (plugin == nullptr)
                    return;
                if (! c.windowOpen)
                {
                    HostedInstrument::closeEditor (*plugin, std::move (editor));
                    rig.play (*plugin, 100.0);
                }
                rig.settle (plugin.get());
            }
            const auto from = rig.instrument().receivedCount();
            plugin->setStateInformation (presets[(size_t) k].getData(), (int) presets[(size_t) k].getSize());
            rig.play (*plugin, 400.0);
            rig.settle (plugin.get());
            traceChannel (rig, 1, from, juce::String (c.name) + ", preset " + juce::String (k));
            auto wrong = notOnPreset (rig, k, data);
            const auto groups = dataGroupsOn (rig, 1, from, c.rpn);
            const juce::String want =
                juce::String (c.rpn ? "0/" : "2/") + juce::String (k + 1) + "=" + juce::String (presetData (k));
            if (groups.isEmpty() || groups[groups.size() - 1] != want)
                wrong.add ("channel 2 got the data " + groups.joinIntoString (", ") + ", wanted " + want);
            check (wrong.isEmpty(),
                   juce::String (c.name) + ", preset " + juce::String (k) + ": " + wrong.joinIntoString ("; "));
            if (c.newTrackEach)
            {
                HostScenario::finish (plugin, editor);
                rig.settle();
            }
        }
        HostScenario::finish (plugin, editor);
        rig.settle();
    }
}

/** Two tracks on one output. A sets NRPN 2/4 of channel 2 to 67 by its rows; then B sets NRPN
    2/1 of channel 2 to 10. The host prepares A again (JUCE's LV2 hosting makes a new instance
    and restores A's state into it; a VST3 instance stays). The instrument still holds 10 on NRPN
    2/1 and 67 on NRPN 2/4: whatever A sends of its data goes with its own numbers. */
void aPrepareKeepsAnotherTracksParameter (HostedInstrument& rig)
{
    std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
    auto a = HostScenario::startPastRestoreWindow (rig, editorA);
    if (a == nullptr)
        return;
    auto b = rig.createInstance();
    check (b != nullptr, "instance created: " + rig.error());
    if (b == nullptr)
        return;
    rig.prepare (*b);
    rig.play (*b, 200.0);
    const auto from = rig.instrument().receivedCount();
    setRow (*a, rowOf (1, 99), 2);
    setRow (*a, rowOf (1, 98), 4);
    setRow (*a, rowOf (1, 6), 67);
    rig.play (*a, 300.0);
    setRow (*b, rowOf (1, 99), 2);
    setRow (*b, rowOf (1, 98), 1);
    setRow (*b, rowOf (1, 6), 10);
    rig.play (*b, 300.0);
    rig.settle (a.get());
    HostedInstrument::closeEditor (*a, std::move (editorA));
    a->releaseResources();
    editorA = rig.startWithEditor (*a);
    rig.play (*a, 500.0);
    rig.processBlock (*b);
    rig.settle (a.get());
    traceChannel (rig, 1, from, "channel 2");
    const auto model = rig.model();
    juce::StringArray wrong;
    if (const auto v = heldValueOf (model, 1, "nrpn 2/1 msb"); v != "10")
        wrong.add ("B's NRPN 2/1 is " + v + ", B set 10 (channel 2 got " +
                   dataGroupsOn (rig, 1, from).joinIntoString (", ") + ")");
    if (const auto v = heldValueOf (model, 1, "nrpn 2/4 msb"); v != "67")
        wrong.add ("A's NRPN 2/4 is " + v + ", A set 67");
    check (wrong.isEmpty(), wrong.joinIntoString ("; "));
    HostScenario::finish (b, editorB);
    HostScenario::finish (a, editorA);
}

/** Two tracks on one output: A browses six presets from a worker thread (a restore every 1-20 ms,
    80 of them); meanwhile the host automates controller 1 of channel 16 on A, A plays notes on
    channel 16, B sends 100 ms of system exclusive every 150 blocks and plays notes on channel
    15, and (in most cases) A's arrangement is chosen on the message thread now and then until the
    browsing's last ten restores. The presets carry an NRPN of their own, the same NRPN, or none.
    The instrument ends on the last preset restored (programs, controller 74, the NRPN value),
    every note arrives, the queue empties within its bound, and A's removal afterwards takes
    under a second. (The notes keep the sessions they wait behind, so they may come late.) */
void presetsWithDataFromAWorkerBesideAnotherTrack (HostedInstrument& rig)
{
    std::map<PresetData, std::vector<juce::MemoryBlock>> presetsOf;
    for (const auto data : { PresetData::ownNumber, PresetData::sameNumber, PresetData::none })
        if (presetsOf[data] = presetsWithData (rig, 6, data); presetsOf[data].size() != 6)
            return;
    struct Case
    {
        const char* name;
        bool windowOpen;
        PresetData data;
        bool arrangements;
    };
    const std::vector<Case> cases {
        { "A's window open, an NRPN of each preset's own, arrangements between", true, PresetData::ownNumber, true },
        { "A's window closed, an NRPN of each preset's own, arrangements between", false, PresetData::ownNumber, true },
        { "A's window closed, the same NRPN in every preset, arrangements between", false, PresetData::sameNumber,
          true },
        { "A's window closed, no NRPN, arrangements between", false, PresetData::none, true },
        { "A's window closed, the same NRPN in every preset, no arrangements", false, PresetData::sameNumber, false },
        { "A's window closed, no NRPN, no arrangements", false, PresetData::none, false },
    };
    for (const auto& c : cases)
    {
        const auto& presets = presetsOf[c.data];
        const bool windowOpen = c.windowOpen;
        const juce::String name = c.name;
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA, windowOpen);
        if (a == nullptr)
            return;
        auto b = rig.createInstance();
        check (b != nullptr, "instance created: " + rig.error());
        if (b == nullptr)
            return;
        rig.prepare (*b);
        rig.play (*b, 200.0);
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        constexpr int restores = 80;
        std::atomic<int> done { 0 }, lastPreset { -1 };
        std::thread browser (
            [&]
            {
                juce::Random r (windowOpen ? 31 : 32);
                for (int n = 0; n < restores; ++n)
                {
                    int which = r.nextInt (6);
                    if (which == lastPreset.load())
                        which = (which + 1) % 6;
                    const auto& s = presets[(size_t) which];
                    a->setStateInformation (s.getData(), (int) s.getSize());
                    lastPreset = which;
                    done = n + 1;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1 + r.nextInt (20)));
                }
            });
        std::map<std::pair<int, int>, double> noteMadeAt; // (channel, key) -> held clock
        int block = 0;
        juce::Random random (windowOpen ? 41 : 42);
        while (done.load() < restores)
        {
            juce::MidiBuffer midiA, midiB;
            setRow (*a, rowOf (15, 1), block % 128);
            if (block % 6 == 0)
            {
                const auto key = (juce::uint8) (40 + (block / 6) % 40);
                const Bytes on { 0x9F, key, 90 }, off { 0x8F, key, 0 };
                midiA.addEvent (on.data(), 3, 0);
                midiA.addEvent (off.data(), 3, 60);
                noteMadeAt[{ 15, key }] = rig.now();
            }
            if (block % 150 == 5)
                midiB = HostScenario::dumpsFor (100.0);
            if (block % 7 == 3)
            {
                const auto key = (juce::uint8) (50 + (block / 7) % 30);
                const Bytes on { 0x9E, key, 90 }, off { 0x8E, key, 0 };
                midiB.addEvent (on.data(), 3, 10);
                midiB.addEvent (off.data(), 3, 100);
                noteMadeAt[{ 14, key }] = rig.now();
            }
            if (c.arrangements && block % 25 == 12 && done.load() < restores - 10)
                a->setCurrentProgram (random.nextInt (10));
            rig.processBlock (*a, midiA, 128);
            rig.processBlock (*b, midiB, 128);
            HostedInstrument::runMessages (1);
            rig.advance (128.0 / 48.0);
            ++block;
        }
        browser.join();
        const int k = lastPreset.load();
        const double lastAt = rig.now();
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        const double restAt = rig.now();
        juce::StringArray wrong = notOnPreset (rig, k, c.data);
        // Sessions a note waits behind leave whole, and the notes wait behind them: the queue
        // stays within its bound (about 80 s of cable), and every note arrives.
        if (restAt - lastAt > 80000.0)
            wrong.add ("the queue took " + juce::String ((restAt - lastAt) / 1000.0, 1) +
                       " s to empty after the last restore");
        double worst = 0.0;
        std::set<std::pair<int, int>> seen;
        const auto all = rig.instrument().received();
        for (size_t i = from; i < all.size(); ++i)
            if (const auto& m = all[i].bytes; m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0)
                if (const auto made = noteMadeAt.find ({ m[0] & 15, m[1] });
                    made != noteMadeAt.end() && seen.insert (made->first).second)
                    worst = juce::jmax (worst, all[i].dueMs - made->second);
        if ((int) seen.size() != (int) noteMadeAt.size())
            wrong.add (juce::String ((int) seen.size()) + " of " + juce::String ((int) noteMadeAt.size()) +
                       " notes reached the instrument");
        if (tracing())
            std::fprintf (stderr, "%s: %d blocks, last preset %d, rest %.0f ms after, the latest note %.0f ms\n",
                          name.toRawUTF8(), block, k, restAt - lastAt, worst);
        traceChannel (rig, 1, from, name + ", channel 2");
        a->releaseResources();
        if (editorA != nullptr)
            HostedInstrument::closeEditor (*a, std::move (editorA));
        const double start = juce::Time::getMillisecondCounterHiRes();
        a.reset();
        if (const double took = juce::Time::getMillisecondCounterHiRes() - start; took > HostScenario::removalLimitMs)
            wrong.add ("A's removal took " + juce::String (took, 0) + " ms");
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (b, editorB);
        rig.settle();
    }
}

// -- 4. A removed track's key another track still holds --------------------------------------

/** Two tracks on one output (A's window open) strike key 60 on channel 1, one after the other,
    A also 62 and B 64, all heard by the instrument; under the instrument's flood (notes,
    controllers, clock, its own and foreign system exclusive) or not, with 1.5 s of B's system
    exclusive waiting or not, A's window closes and opens again and B is removed. B's removal
    takes under a second; the instrument gets no note-off of 60 (A still holds it) and 64's;
    once A lets its keys go nothing sounds. */
void aRemovedTracksKeyAnotherStillHolds (HostedInstrument& rig)
{
    using F = HostScenario::FloodMessage;
    struct Case
    {
        const char* name;
        bool aFirst, flooded, dumpsWaiting;
    };
    const std::vector<Case> cases {
        { "A strikes first, quiet", true, false, false },
        { "B strikes first, quiet", false, false, false },
        { "A strikes first, flooded, B's dumps waiting", true, true, true },
        { "B strikes first, flooded, B's dumps waiting", false, true, true },
        { "B strikes first, quiet, B's dumps waiting", false, false, true },
    };
    for (const auto& c : cases)
    {
        const juce::String name = c.name;
        std::unique_ptr<HostScenario::InstrumentFlood> flood;
        if (c.flooded)
            flood = std::make_unique<HostScenario::InstrumentFlood> (
                rig, 17,
                std::vector<F> { F::noteOn, F::noteOff, F::controller, F::clock, F::instrumentSysex, F::foreignSysex });
        std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
        auto a = HostScenario::startPastRestoreWindow (rig, editorA);
        if (a == nullptr)
            return;
        auto b = rig.createInstance();
        check (b != nullptr, "instance created: " + rig.error());
        if (b == nullptr)
            return;
        rig.prepare (*b);
        rig.play (*b, 200.0);
        rig.settle (a.get());
        const auto from = rig.instrument().receivedCount();
        auto strike = [&] (juce::AudioPluginInstance& p, std::initializer_list<int> keys)
        {
            juce::MidiBuffer midi;
            int at = 0;
            for (const int key : keys)
            {
                const Bytes on { 0x90, (juce::uint8) key, 100 };
                midi.addEvent (on.data(), 3, at++ * 10);
            }
            rig.processBlock (p, midi);
        };
        auto blocks = [&] (int count)
        {
            for (int n = 0; n < count; ++n)
            {
                rig.processBlock (*a);
                if (b != nullptr)
                    rig.processBlock (*b);
                HostedInstrument::runMessages (2);
                rig.advance (10.0);
            }
        };
        if (c.aFirst)
        {
            strike (*a, { 60, 62 });
            blocks (3);
            strike (*b, { 60, 64 });
        }
        else
        {
            strike (*b, { 60, 64 });
            blocks (3);
            strike (*a, { 60, 62 });
        }
        blocks (20);
        const auto heldBefore = HostedInstrument::heldText (rig.model());
        if (c.dumpsWaiting)
            rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
        blocks (5);
        HostedInstrument::closeEditor (*a, std::move (editorA));
        rig.processBlock (*a);
        editorA = HostedInstrument::openEditor (*a);
        b->releaseResources();
        const double start = juce::Time::getMillisecondCounterHiRes();
        b.reset();
        const double took = juce::Time::getMillisecondCounterHiRes() - start;
        blocks (250);
        if (flood != nullptr)
            flood->stop();
        rig.settle (a.get());
        juce::StringArray wrong;
        if (took > HostScenario::removalLimitMs)
            wrong.add ("B's removal took " + juce::String (took, 0) + " ms");
        const auto sounding = rig.model().sounding();
        const std::set<std::pair<int, int>> want { { 0, 60 }, { 0, 62 } };
        if (sounding != want)
            wrong.add ("after B's removal the instrument holds " + HostedInstrument::heldText (rig.model()) +
                       ", wanted 1/60 and 1/62 (before: " + heldBefore + ")");
        juce::MidiBuffer release;
        const Bytes off60 { 0x80, 60, 0 }, off62 { 0x80, 62, 0 };
        release.addEvent (off60.data(), 3, 0);
        release.addEvent (off62.data(), 3, 5);
        rig.processBlock (*a, release);
        blocks (30);
        rig.settle (a.get());
        if (const auto held = HostedInstrument::heldText (rig.model()); held.isNotEmpty())
            wrong.add ("once A let go the instrument holds " + held);
        traceChannel (rig, 0, from, name);
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        HostScenario::finish (a, editorA);
        rig.settle();
    }
}

// -- 5. An arrangement behind another track's system exclusive when the output is pulled ------

/** Two tracks on one output; A (window open) is on arrangement 4, and the instrument answers
    programs 1.2 s after it gets them. B sends 1.5 s of system exclusive and A chooses arrangement
    7, which waits behind it; 200 ms later the output's device is pulled and noticed, the player
    chooses program 77 on channel 3 of the panel (the input stays), and the device comes back.
    The instrument ends on arrangement 7's programs on every channel but 3, which gets no program
    after the player's choice; A's rows show arrangement 7's programs, 77 on channel 3, and no
    answer moves them. */
void anArrangementBehindAnotherTracksDumpsWhenThePullComes (HostedInstrument& rig)
{
    rig.instrument().answerProgramsAfter (1200.0);
    std::unique_ptr<juce::AudioProcessorEditor> editorA, editorB;
    auto a = HostScenario::startPastRestoreWindow (rig, editorA);
    if (a == nullptr)
        return;
    auto b = rig.createInstance();
    check (b != nullptr, "instance created: " + rig.error());
    if (b == nullptr)
        return;
    rig.prepare (*b);
    auto blocks = [&] (int count)
    {
        for (int n = 0; n < count; ++n)
        {
            rig.processBlock (*a);
            rig.processBlock (*b);
            HostedInstrument::runMessages (2);
            rig.advance (10.0);
        }
    };
    std::map<int, juce::StringArray> wanted;
    std::map<int, std::vector<int>> rowsOf;
    for (const int arrangement : { 7, 4 })
    {
        a->setCurrentProgram (arrangement);
        blocks (300);
        rig.settle (a.get());
        wanted[arrangement] = rig.programsHeld();
        for (int channel = 0; channel < 16; ++channel)
            rowsOf[arrangement].push_back (rowValue (*a, programNumberRow (channel)));
    }
    int plugIns = 0;
    for (const bool panelChoice : { true, false })
    {
        const juce::String name = panelChoice ? "a panel choice while it is gone" : "no panel choice";
        const auto from = rig.instrument().receivedCount();
        rig.processBlock (*b, HostScenario::dumpsFor (1500.0));
        a->setCurrentProgram (7);
        blocks (20);
        rig.instrument().unplug (false, true);
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        double panelAt = -1.0;
        if (panelChoice)
        {
            rig.instrument().chooseOnPanel (2, 0, 77);
            panelAt = rig.now();
        }
        blocks (5);
        rig.instrument().plugIn ("-arrb" + juce::String (++plugIns));
        letTheDevicesBeLookedAt (rig, { a.get(), b.get() });
        blocks (400);
        check (rig.settle (a.get()), name + ": the plug-in comes to rest");
        rig.settle (b.get());
        for (int channel = 0; channel < 4; ++channel)
            traceChannel (rig, channel, from, name + ", channel " + juce::String (channel + 1));
        juce::StringArray wrong;
        const auto held = rig.programsHeld();
        for (int channel = 0; channel < 16; ++channel)
        {
            if (panelChoice && channel == 2)
                continue;
            if (held[channel] != wanted[7][channel])
                wrong.add ("channel " + juce::String (channel + 1) + " plays " + held[channel] + ", wanted " +
                           wanted[7][channel] + " (sent " + programsSentTo (rig, channel, from).joinIntoString (", ") +
                           ")");
            if (const int r = rowValue (*a, programNumberRow (channel)); r != rowsOf[7][(size_t) channel])
                wrong.add ("A's channel " + juce::String (channel + 1) + " row is " + juce::String (r) +
                           ", arrangement 7's " + juce::String (rowsOf[7][(size_t) channel]));
        }
        if (panelChoice)
        {
            const auto all = rig.instrument().received();
            for (size_t i = from; i < all.size(); ++i)
                if (const auto& m = all[i].bytes;
                    all[i].dueMs >= panelAt &&
                    ((isMakersProgram (m) && (m[6] & 15) == 2) || (m.size() == 2 && m[0] == 0xC2)))
                    wrong.add ("after the player's choice channel 3 got " + juce::String (InstrumentModel::hex (m)));
            if (const int r = rowValue (*a, programNumberRow (2)); r != 77)
                wrong.add ("A's channel 3 row is " + juce::String (r) + ", the player chose 77");
        }
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));
        a->setCurrentProgram (4);
        blocks (300);
        rig.settle (a.get());
    }
    HostScenario::finish (b, editorB);
    HostScenario::finish (a, editorA);
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
    rig.settle();
}

const HostScenario::Registration answerAfterPull ("attack10_an_answer_from_before_the_pull_after_the_host_moved_on",
                                                  anAnswerFromBeforeThePullAfterTheHostMovedOn);
const HostScenario::Registration dataAndPrograms ("attack10_data_groups_and_programs_by_rows_beside_notes",
                                                  dataGroupsAndProgramsByRowsBesideNotes);
const HostScenario::Registration presetsWorker ("attack10_presets_with_data_from_a_worker_beside_another_track",
                                                presetsWithDataFromAWorkerBesideAnotherTrack);
const HostScenario::Registration ownNumbers ("attack10_a_sessions_data_goes_with_its_own_numbers",
                                             aSessionsDataGoesWithItsOwnNumbers);
const HostScenario::Registration prepareKeeps ("attack10_a_prepare_keeps_another_tracks_parameter",
                                               aPrepareKeepsAnotherTracksParameter);
const HostScenario::Registration removedKey ("attack10_a_removed_tracks_key_another_still_holds",
                                             aRemovedTracksKeyAnotherStillHolds);
const HostScenario::Registration
    arrangementBehind ("attack10_an_arrangement_behind_another_tracks_dumps_when_the_pull_comes",
                       anArrangementBehindAnotherTracksDumpsWhenThePullComes);
} // namespace
