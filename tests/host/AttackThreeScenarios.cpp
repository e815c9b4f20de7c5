// Cases tried from outside through the built bundles around bursts of session restores (a host
// applying presets as state restores while the user scrolls): restores around the burst's
// 100 ms, a session saved right after the last restore, a removal within the burst, the host's
// automation and notes among the restores, a second track on the same output, the arrangement
// in effect chosen again over edited rows, and the instrument's answers and a panel choice while
// the burst's last session still waits.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

namespace
{
using HostScenario::check;
using HostScenario::restore;
using HostScenario::rowOf;
using HostScenario::setRow;

int rowValue (juce::AudioPluginInstance& plugin, int row)
{
    auto* parameter = HostedInstrument::row (plugin, row);
    return parameter == nullptr ? -1 : juce::roundToInt (parameter->getValue() * 127.0f);
}

/** The host's controller edits the sessions carry over their arrangements' programs. */
std::vector<std::pair<int, int>> editedControllers()
{
    std::vector<std::pair<int, int>> edited;
    for (int channel = 0; channel < 16; channel += 3)
        for (int controller : { 7, 71, 74 })
            edited.push_back ({ channel, controller });
    return edited;
}

juce::Array<int> editedRows()
{
    juce::Array<int> rows;
    for (auto [channel, controller] : editedControllers())
        rows.add (rowOf (channel, controller));
    return rows;
}

/** The value makeSessions gives an edited row in its n-th session (0-127). */
int editedValue (int row, int n)
{
    return (row * 7 + n * 37) % 120 + 4;
}

juce::Array<int> rowsCompared()
{
    auto rows = HostedInstrument::arrangementRows();
    rows.addArray (editedRows());
    return rows;
}

/** What the instrument plays on the channels the sessions set: each channel's program and the
    edited controllers. */
juce::StringArray heldOfInterest (HostedInstrument& rig)
{
    const auto model = rig.model();
    juce::StringArray held;
    for (int channel = 0; channel < 16; ++channel)
    {
        const auto& values = model.channel (channel);
        const auto found = values.find ("program");
        held.add ("ch" + juce::String (channel + 1) + " program " +
                  (found != values.end() ? juce::String (found->second) : juce::String ("none")));
    }
    for (auto [channel, controller] : editedControllers())
    {
        const auto& values = model.channel (channel);
        const auto found = values.find ("cc " + std::to_string (controller));
        held.add ("ch" + juce::String (channel + 1) + " cc " + juce::String (controller) + " " +
                  (found != values.end() ? juce::String (found->second) : juce::String ("-")));
    }
    return held;
}

juce::String firstDifferences (const juce::StringArray& got, const juce::StringArray& wanted)
{
    juce::StringArray lines;
    for (int i = 0; i < juce::jmax (got.size(), wanted.size()) && lines.size() < 4; ++i)
        if (got[i] != wanted[i])
            lines.add (got[i] + " (wanted " + wanted[i] + ")");
    return lines.joinIntoString ("; ");
}

/** Sessions of one instance: different arrangements, with the host's controller edits over
    them that differ from session to session. */
std::vector<juce::MemoryBlock> makeSessions (HostedInstrument& rig, std::initializer_list<int> arrangements,
                                             bool programsOfTheirOwn = true)
{
    std::vector<juce::MemoryBlock> sessions;
    auto author = rig.createInstance();
    check (author != nullptr, "instance created: " + rig.error());
    if (author == nullptr)
        return sessions;
    auto editor = rig.startWithEditor (*author);
    int shift = 0, n = 0;
    for (int arrangement : arrangements)
    {
        author->setCurrentProgram (arrangement);
        rig.play (*author, 400.0);
        // Each channel's program of its own per session, by its Program No. row.
        for (int channel = 0; channel < 16 && programsOfTheirOwn; ++channel)
            setRow (*author, channel * 16 + 15, (channel * 5 + shift / 37 * 11 + 3) % 100);
        rig.play (*author, 400.0);
        for (int row : editedRows())
            setRow (*author, row, editedValue (row, n));
        shift += 37;
        ++n;
        rig.play (*author, 400.0);
        rig.settle (author.get());
        sessions.emplace_back();
        author->getStateInformation (sessions.back());
    }
    HostedInstrument::closeEditor (*author, std::move (editor));
    author->releaseResources();
    return sessions;
}

/** With VELTMORE_ATTACK_TRACE set, prints what channel 1 received (for reading a failure). */
void traceChannel1 (HostedInstrument& rig, const juce::String& what)
{
    if (std::getenv ("VELTMORE_ATTACK_TRACE") == nullptr)
        return;
    std::printf ("-- %s\n", what.toRawUTF8());
    for (const auto& r : rig.instrument().received())
        if ((r.bytes.size() == 10 && r.bytes[0] == 0xF0 && r.bytes[5] == 0x20 && (r.bytes[6] & 15) == 0) ||
            (r.bytes[0] < 0xF0 && (r.bytes[0] & 15) == 0) || (r.bytes[0] == 0xF0 && r.bytes.size() < 40))
            std::printf ("%10.1f %s\n", r.dueMs, InstrumentModel::hex (r.bytes).c_str());
}

/** What a session left alone leaves: the instrument's programs and edits, and the host's rows. */
struct Reference
{
    juce::StringArray held;
    std::vector<float> rows;
};

/** Each session restored alone into a fresh instance (after another session), settled. */
std::vector<Reference> referencesOf (HostedInstrument& rig, const std::vector<juce::MemoryBlock>& sessions)
{
    std::vector<Reference> references;
    for (size_t i = 0; i < sessions.size(); ++i)
    {
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return references;
        auto editor = rig.startWithEditor (*plugin);
        restore (*plugin, sessions[(i + 1) % sessions.size()]);
        rig.settle (plugin.get());
        restore (*plugin, sessions[i]);
        rig.play (*plugin, 300.0);
        rig.settle (plugin.get());
        // The host reads the rows once the plug-in has told it the session's: the edited rows,
        // which the plug-in tells after the arrangement rows below them, hold this session's
        // values (the session before held others).
        const auto edited = editedRows();
        rig.readRowsOnceTold (*plugin, edited,
                              [&] (const std::vector<float>&)
                              {
                                  for (int row : edited)
                                      if (rowValue (*plugin, row) != editedValue (row, (int) i))
                                          return false;
                                  return true;
                              });
        references.push_back ({ heldOfInterest (rig), HostedInstrument::readRows (*plugin, rowsCompared()) });
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin->releaseResources();
    }
    return references;
}

/** Checks that the instrument and the host's rows are where the reference leaves them. */
void checkEndsOn (HostedInstrument& rig, juce::AudioPluginInstance* plugin, const Reference& reference,
                  const juce::String& name)
{
    const auto held = heldOfInterest (rig);
    check (held == reference.held,
           name + ": the instrument ends elsewhere than the last session: " + firstDifferences (held, reference.held));
    if (plugin != nullptr)
    {
        // The plug-in tells the host of its rows from its message thread, as the machine lets it.
        const auto rows = rowsCompared();
        const auto differ =
            HostedInstrument::differing (rig.readRowsOnceTold (*plugin, rows, reference.rows), reference.rows, rows);
        check (differ.isEmpty(), name + ": the host's rows differ from the last session: " + differ);
    }
}

std::unique_ptr<juce::AudioPluginInstance> startOn (HostedInstrument& rig, const juce::MemoryBlock& session,
                                                    std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return {};
    editor = rig.startWithEditor (*plugin);
    restore (*plugin, session);
    rig.play (*plugin, 300.0);
    rig.settle (plugin.get());
    return plugin;
}

void finish (std::unique_ptr<juce::AudioPluginInstance>& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (plugin == nullptr)
        return;
    plugin->releaseResources();
    if (editor != nullptr)
        HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin.reset();
}

/** Presets browsed at one pace, the gap between restores 99 or 101 ms (either side of the
    burst's 100 ms), blocks played between. Right after the last restore the host saves
    the session. The instrument and the rows end on the last session; the session saved,
    reopened in a new instance, is the last session too. */
void restoresAroundTheBurstWindow (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig, { 2, 5, 8 });
    if (sessions.size() != 3)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 3)
        return;
    for (const double gap : { 99.0, 101.0 })
    {
        const juce::String name = "restores " + juce::String (gap) + " ms apart";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startOn (rig, sessions[0], editor);
        if (plugin == nullptr)
            return;
        const int restores = 8;
        size_t last = 0;
        for (int n = 0; n < restores; ++n)
        {
            last = (size_t) (n % 2 + 1);
            restore (*plugin, sessions[last]);
            rig.play (*plugin, gap);
        }
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        rig.play (*plugin, 500.0);
        rig.settle (plugin.get());
        checkEndsOn (rig, plugin.get(), references[last], name);
        finish (plugin, editor);

        // The session saved right after the burst, reopened over another.
        auto reopened = startOn (rig, sessions[0], editor);
        if (reopened == nullptr)
            return;
        restore (*reopened, saved);
        rig.play (*reopened, 300.0);
        rig.settle (reopened.get());
        checkEndsOn (rig, reopened.get(), references[last], name + ", the session saved right after it reopened");
        finish (reopened, editor);
    }
}

/** The track is removed within a burst, 1 ms after its last restore: the removal sends the
    session the burst held, and the instrument ends on it. Also with the instrument's output
    unplugged and plugged in again within the burst. */
void removalWithinABurst (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig, { 2, 5, 8 });
    if (sessions.size() != 3)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 3)
        return;
    for (const int restores : { 2, 3, 20 })
    {
        const juce::String name = juce::String (restores) + " restores, then the removal";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startOn (rig, sessions[0], editor);
        if (plugin == nullptr)
            return;
        size_t last = 0;
        for (int n = 0; n < restores; ++n)
        {
            last = (size_t) ((restores - 1 - n) % 2 == 0 ? 2 : 1);
            restore (*plugin, sessions[last]);
            rig.play (*plugin, 3.0);
        }
        plugin->releaseResources();
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin.reset();
        rig.advance (2000.0);
        rig.settle();
        traceChannel1 (rig, name);
        checkEndsOn (rig, nullptr, references[last], name);
    }
}

/** The host's automation among the restores: controller 74 of channel 1 set in a block between
    restores (superseded by the next restore) and, after the last restore, set once more; notes
    played in every block. The instrument ends on the last session with the host's last value of
    controller 74 over it; every note is released. */
void automationAndNotesWithinABurst (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig, { 2, 5, 8 });
    if (sessions.size() != 3)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 3)
        return;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = startOn (rig, sessions[0], editor);
    if (plugin == nullptr)
        return;
    rig.instrument().clearReceived();
    int notesPlayed = 0;
    const auto noteBlock = [&notesPlayed] (int key)
    {
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 90), 0);
        block.addEvent (juce::MidiMessage::noteOff (1, key), 200);
        ++notesPlayed;
        return block;
    };
    for (int n = 0; n < 30; ++n)
    {
        restore (*plugin, sessions[(size_t) (n % 2 + 1)]);
        rig.processBlock (*plugin, noteBlock (40 + n));
        setRow (*plugin, rowOf (0, 74), 10 + n);
        rig.processBlock (*plugin);
        rig.play (*plugin, (double) (n % 7 + 2));
    }
    // The last restore is of sessions[2] (n = 29 is odd); the host's value after it.
    setRow (*plugin, rowOf (0, 74), 99);
    rig.processBlock (*plugin, noteBlock (100));
    rig.play (*plugin, 500.0);
    rig.settle (plugin.get());

    auto wanted = references[2].held;
    for (auto& line : wanted)
        if (line.startsWith ("ch1 cc 74 "))
            line = "ch1 cc 74 99";
    const auto held = heldOfInterest (rig);
    check (held == wanted, "the instrument ends elsewhere than the last session with the host's 74 over it: " +
                               firstDifferences (held, wanted));
    check (rowValue (*plugin, rowOf (0, 74)) == 99,
           "the host's row of 74 ends on 99, not " + juce::String (rowValue (*plugin, rowOf (0, 74))));
    int noteOns = 0;
    for (const auto& bytes : rig.instrument().receivedBytes())
        if (bytes.size() == 3 && bytes[0] == 0x90 && bytes[2] > 0)
            ++noteOns;
    check (noteOns == notesPlayed,
           "the instrument got " + juce::String (noteOns) + " of the host's " + juce::String (notesPlayed) + " notes");
    const auto sounding = HostedInstrument::heldText (rig.model());
    check (sounding.isEmpty(), "the instrument still holds " + sounding);
    finish (plugin, editor);
}

/** Two tracks on one output: the first browses presets; after its last restore, within the
    burst's 100 ms, the second track sets channel 1's program by its Program No. row. The held
    session leaves before the second track's program, which takes its place: the instrument
    plays the second track's program on channel 1 and the session's on the others. */
void aSecondTrackWithinABurst (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig, { 2, 5, 8 });
    if (sessions.size() != 3)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 3)
        return;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = startOn (rig, sessions[0], editor);
    if (plugin == nullptr)
        return;
    auto second = rig.createInstance();
    check (second != nullptr, "second instance created");
    if (second == nullptr)
        return;
    rig.prepare (*second);
    rig.play (*second, 100.0);
    rig.settle (second.get());
    for (int n = 0; n < 20; ++n)
    {
        restore (*plugin, sessions[(size_t) (n % 2 + 1)]);
        rig.processBlock (*plugin);
        rig.processBlock (*second);
        rig.advance (4.0);
    }
    // The last restore is of sessions[2]; 10 ms later the second track's program.
    rig.advance (10.0);
    setRow (*second, 15, 77);
    rig.processBlock (*second);
    for (int n = 0; n < 100; ++n)
    {
        rig.processBlock (*plugin);
        rig.processBlock (*second);
        HostedInstrument::runMessages (1);
        rig.advance (5.0);
    }
    rig.settle (plugin.get());
    rig.settle (second.get());
    traceChannel1 (rig, "a second track");
    const auto wanted = references[2].held;
    const auto held = heldOfInterest (rig);
    // Channel 1 plays the second track's program 77 (of whatever bank its rows hold); the
    // other channels the last session's.
    const auto channel1 = rig.programsHeld()[0];
    check (channel1.startsWith ("sysex ") && channel1.getTrailingIntValue() % 128 == 77,
           "channel 1 plays " + channel1 + ", the second track chose program 77 after the burst's last restore");
    juce::StringArray others, othersWanted;
    for (int i = 1; i < held.size(); ++i)
        if (! held[i].startsWith ("ch1 "))
        {
            others.add (held[i]);
            othersWanted.add (wanted[i]);
        }
    check (others == othersWanted,
           "the other channels end elsewhere than the last session: " + firstDifferences (others, othersWanted));
    second->releaseResources();
    second.reset();
    finish (plugin, editor);
}

/** Within a burst, 10 ms after its last restore, the host's own MIDI selects channel 1's program
    77 (bank select and program change, as a sequencer track does) and plays a note. A later
    program of the channel, by any road, takes the held session's place: the instrument plays 77
    on channel 1 (the note meets it) and the last session's programs on the others. */
void theHostsMidiProgramWithinABurst (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig, { 2, 5, 8 });
    if (sessions.size() != 3)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 3)
        return;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = startOn (rig, sessions[0], editor);
    if (plugin == nullptr)
        return;
    for (int n = 0; n < 20; ++n)
    {
        restore (*plugin, sessions[(size_t) (n % 2 + 1)]);
        rig.processBlock (*plugin);
        rig.advance (4.0);
    }
    rig.advance (10.0);
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 0);
    block.addEvent (juce::MidiMessage::controllerEvent (1, 32, 0), 0);
    block.addEvent (juce::MidiMessage::programChange (1, 77), 0);
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    block.addEvent (juce::MidiMessage::noteOff (1, 60), 300);
    rig.processBlock (*plugin, block);
    rig.play (*plugin, 600.0);
    rig.settle (plugin.get());
    traceChannel1 (rig, "the host's MIDI program within a burst");
    const auto model = rig.model();
    const auto channel1 = rig.programsHeld()[0];
    check (channel1 == "bank 0/0 number 77",
           "channel 1 plays " + channel1 + ", the host's MIDI chose program 77 after the burst's last restore");
    const auto& notes = model.notes();
    const auto note = std::find_if (notes.rbegin(), notes.rend(), [] (const auto& n) { return n.key == 60; });
    const bool met =
        note != notes.rend() && note->met.count ("program") != 0 && note->met.at ("program") == "bank 0/0 number 77";
    check (met, "the note after the host's program met " +
                    juce::String (note == notes.rend() || note->met.count ("program") == 0 ? std::string ("nothing")
                                                                                           : note->met.at ("program")));
    const auto wanted = references[2].held;
    const auto held = heldOfInterest (rig);
    juce::StringArray others, othersWanted;
    for (int i = 0; i < held.size(); ++i)
        if (! held[i].startsWith ("ch1 "))
        {
            others.add (held[i]);
            othersWanted.add (wanted[i]);
        }
    check (others == othersWanted,
           "the other channels end elsewhere than the last session: " + firstDifferences (others, othersWanted));
    finish (plugin, editor);
}

/** Arrangements chosen from the host's program list and sessions restored by turns, 3 ms apart
    (a host browsing presets of both kinds), ending on a restore or on a choice. The instrument
    and the host's rows end on the last one. */
void restoresAndChoicesInterleaved (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig, { 2, 5, 8 });
    if (sessions.size() != 3)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 3)
        return;
    // What a choice of arrangement 7 alone leaves.
    juce::StringArray afterChoice;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startOn (rig, sessions[0], editor);
        if (plugin == nullptr)
            return;
        plugin->setCurrentProgram (7);
        rig.play (*plugin, 400.0);
        rig.settle (plugin.get());
        afterChoice = rig.programsHeld();
        finish (plugin, editor);
    }
    for (const bool endOnAChoice : { false, true })
    {
        const juce::String name = endOnAChoice ? "ending on a choice" : "ending on a restore";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startOn (rig, sessions[0], editor);
        if (plugin == nullptr)
            return;
        for (int n = 0; n < 24; ++n)
        {
            if (n % 2 == 0)
                restore (*plugin, sessions[(size_t) (n / 2 % 2 + 1)]);
            else
                plugin->setCurrentProgram (n / 2 % 2 == 0 ? 4 : 7);
            rig.play (*plugin, 3.0);
        }
        // The last choice is 7 (n = 23) and the last restore sessions[2] (n = 22).
        if (! endOnAChoice)
        {
            restore (*plugin, sessions[2]);
            rig.play (*plugin, 3.0);
        }
        rig.play (*plugin, 500.0);
        rig.settle (plugin.get());
        traceChannel1 (rig, name);
        if (endOnAChoice)
            check (rig.programsHeld() == afterChoice,
                   name + ": the instrument plays " + rig.programsHeld().joinIntoString (" ") +
                       ", the last choice's programs are " + afterChoice.joinIntoString (" "));
        else
            checkEndsOn (rig, plugin.get(), references[2], name);
        finish (plugin, editor);
    }
}

/** Two tracks on one output browse presets at once, by turns 3 ms apart, the second track's
    restore last. The instrument ends on the session the second track restored last (both
    sessions set every channel), and each track's rows show its own last session. */
void twoTracksBurstOnOneOutput (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig, { 2, 5, 8 });
    if (sessions.size() != 3)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 3)
        return;
    std::unique_ptr<juce::AudioProcessorEditor> editor, secondEditor;
    auto first = startOn (rig, sessions[0], editor);
    auto second = startOn (rig, sessions[0], secondEditor);
    if (first == nullptr || second == nullptr)
        return;
    for (int n = 0; n < 20; ++n)
    {
        restore (*first, sessions[(size_t) (n % 2 + 1)]);
        rig.processBlock (*first);
        rig.processBlock (*second);
        rig.advance (3.0);
        restore (*second, sessions[(size_t) ((n + 1) % 2 + 1)]);
        rig.processBlock (*first);
        rig.processBlock (*second);
        rig.advance (3.0);
    }
    // Last: the first track restored sessions[2], the second sessions[1].
    for (int n = 0; n < 100; ++n)
    {
        rig.processBlock (*first);
        rig.processBlock (*second);
        HostedInstrument::runMessages (1);
        rig.advance (5.0);
    }
    rig.settle (first.get());
    rig.settle (second.get());
    checkEndsOn (rig, second.get(), references[1], "two tracks bursting, the second last");
    const auto rows = rowsCompared();
    const auto differ =
        HostedInstrument::differing (HostedInstrument::readRows (*first, rows), references[2].rows, rows);
    check (differ.isEmpty(), "the first track's rows differ from its last session: " + differ);
    finish (second, secondEditor);
    finish (first, editor);
}

/** Sessions restored every 1 to 5 ms while the host plays blocks with notes, a sustain pedal held
    down; then the track is removed at once. (JUCE's hosting takes a state on its message thread
    only: both formats assert when a worker thread restores.) Nothing sounds on the instrument
    afterwards, and it ends on the last session. */
void workerRestoresThenRemovalWithNotesSounding (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig, { 2, 5, 8 });
    if (sessions.size() != 3)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 3)
        return;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = startOn (rig, sessions[0], editor);
    if (plugin == nullptr)
        return;
    int restored = 0;
    juce::MidiBuffer pedal;
    pedal.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    rig.processBlock (*plugin, pedal);
    for (int n = 0; n < 200; ++n)
    {
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::noteOn (1, 36 + n % 48, (juce::uint8) 90), 0);
        if (n % 3 == 0)
            block.addEvent (juce::MidiMessage::noteOff (1, 36 + n % 48), 100);
        rig.processBlock (*plugin, block);
        restore (*plugin, sessions[(size_t) (restored % 2 + 1)]);
        ++restored;
        HostedInstrument::runMessages (1);
        rig.advance ((double) (n % 5 + 1));
    }
    const auto last = (size_t) ((restored - 1) % 2 + 1);
    plugin->releaseResources();
    HostedInstrument::closeEditor (*plugin, std::move (editor));
    plugin.reset();
    rig.advance (3000.0);
    rig.settle();
    const auto held = HostedInstrument::heldText (rig.model());
    check (held.isEmpty(), "after the removal the instrument still holds " + held);
    checkEndsOn (rig, nullptr, references[last],
                 "removed 1 ms after the last of " + juce::String (restored) + " restores");
}

/** The arrangement in effect chosen again and again (a host's program list scrolled back and
    forth over the current one), 1 to 20 ms apart, over the host's edits of its rows. The rows
    keep the edits; the instrument ends on the arrangement's programs with the edits over them,
    and what it still gets after the burst is a session's worth, not the backlog. */
void theArrangementInEffectChosenAgain (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig, { 2, 5 }, false);
    if (sessions.size() != 2)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 2)
        return;
    for (const int choices : { 1, 200 })
    {
        const juce::String name = juce::String (choices) + " choices";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startOn (rig, sessions[1], editor);
        if (plugin == nullptr)
            return;
        const int current = plugin->getCurrentProgram();
        const auto beforeBurst = rig.instrument().receivedCount();
        juce::Random gaps (3);
        for (int n = 0; n < choices; ++n)
        {
            plugin->setCurrentProgram (current);
            rig.processBlock (*plugin);
            HostedInstrument::runMessages (1);
            rig.advance ((double) gaps.nextInt ({ 1, 21 }));
        }
        const auto atTheEnd = rig.instrument().receivedCount();
        rig.play (*plugin, 500.0);
        rig.settle (plugin.get());
        size_t owed = 0;
        const auto received = rig.instrument().receivedBytes();
        for (size_t i = atTheEnd; i < received.size(); ++i)
            owed += received[i].size();
        traceChannel1 (rig, name + ", " + juce::String ((int) (atTheEnd - beforeBurst)) + " messages during them");
        check (owed < 4000,
               name + ": after the burst the instrument still gets " + juce::String ((int) owed) + " bytes");
        const auto rows = editedRows();
        const auto differ = HostedInstrument::differing (
            HostedInstrument::readRows (*plugin, rows),
            std::vector<float> (references[1].rows.end() - rows.size(), references[1].rows.end()), rows);
        check (differ.isEmpty(), name + ": the host's edited rows were lost: " + differ);
        // What the rows say, the instrument plays: each edited controller's last value is the
        // row's, and volume's (7) after its channel's last program, which brings its own level
        // and pan. The instrument keeps its other controllers across a program change.
        juce::StringArray wrong;
        for (auto [channel, controller] : editedControllers())
        {
            const bool setBackByAProgram = controller == 7 || controller == 10;
            int heard = -1;
            for (const auto& bytes : received)
                if (bytes.size() == 10 && bytes[0] == 0xF0 && bytes[5] == 0x20 && (bytes[6] & 15) == channel)
                {
                    if (setBackByAProgram)
                        heard = -1;
                }
                else if (bytes.size() == 3 && bytes[0] == (juce::uint8) (0xB0 | channel) && bytes[1] == controller)
                    heard = bytes[2];
            const int row = rowValue (*plugin, rowOf (channel, controller));
            if (heard != row && wrong.size() < 4)
                wrong.add ("ch" + juce::String (channel + 1) + " cc " + juce::String (controller) + " plays " +
                           (heard >= 0          ? juce::String (heard)
                            : setBackByAProgram ? juce::String ("its program's own")
                                                : juce::String ("nothing sent")) +
                           ", the row holds " + juce::String (row));
        }
        check (wrong.isEmpty(),
               name + ": the instrument plays other edits than the rows hold: " + wrong.joinIntoString ("; "));
        finish (plugin, editor);
    }
}

/** The instrument answers each program it gets (5 ms or 1.2 s later) while presets are browsed:
    the answers change no row, and the instrument and the rows end on the last session. With
    panel: the host's program list is scrolled instead (arrangements 4 and 7 by turns, 5 ms
    apart), and 50 ms after the last choice (its programs still held) the player chooses program
    9 of bank 0 on channel 1's panel. The player's choice is the last: the held channel 1 program
    gives way to it and never leaves, and the host's Program No. row of channel 1 says 9. (A
    panel choice within two seconds of a session restore is taken as an answer, by design.) */
void answersAndAPanelChoiceWithinABurst (HostedInstrument& rig, bool panel)
{
    const auto sessions = makeSessions (rig, { 2, 5, 8 });
    if (sessions.size() != 3)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 3)
        return;
    struct Case
    {
        double answerMs;
        bool panel;
    };
    for (const Case c :
         panel ? std::vector<Case> { { 5.0, true }, { 1200.0, true }, { SimulatedT4816::neverAnswers, true } }
               : std::vector<Case> { { 5.0, false }, { 1200.0, false } })
    {
        const juce::String name = "answers " +
                                  (c.answerMs < 0 ? juce::String ("never") : juce::String (c.answerMs) + " ms") +
                                  (c.panel ? ", a panel choice 50 ms after the last arrangement chosen" : "");
        rig.instrument().answerProgramsAfter (c.answerMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        auto plugin = startOn (rig, sessions[0], editor);
        if (plugin == nullptr)
            return;
        // Past the two seconds after the restore in which the instrument's program changes are
        // taken as answers to what went before.
        rig.play (*plugin, 200.0);
        HostedInstrument::passRealTime (2100);
        rig.play (*plugin, 2500.0);
        rig.settle (plugin.get());
        for (int n = 0; n < 20; ++n)
        {
            if (c.panel)
                plugin->setCurrentProgram (n % 2 == 0 ? 4 : 7);
            else
                restore (*plugin, sessions[(size_t) (n % 2 + 1)]);
            rig.play (*plugin, 5.0);
        }
        double panelMs = 1.0e12;
        if (c.panel)
        {
            rig.play (*plugin, 50.0);
            panelMs = rig.now();
            rig.instrument().chooseOnPanel (0, 0, 9);
        }
        rig.play (*plugin, 3000.0);
        HostedInstrument::passRealTime (2100);
        rig.play (*plugin, 300.0);
        rig.settle (plugin.get());
        auto wanted = references[2].held;
        auto held = heldOfInterest (rig);
        if (c.panel)
        {
            // The instrument plays the player's choice: nothing for channel 1's program may
            // reach it after the choice.
            juce::StringArray after;
            for (const auto& r : rig.instrument().received())
                if (r.dueMs > panelMs &&
                    ((r.bytes.size() == 10 && r.bytes[0] == 0xF0 && r.bytes[5] == 0x20 && (r.bytes[6] & 15) == 0) ||
                     (r.bytes.size() == 2 && r.bytes[0] == 0xC0)))
                    after.add (juce::String (InstrumentModel::hex (r.bytes)));
            check (after.isEmpty(),
                   name + ": after the player chose 9 on channel 1 the instrument got " + after.joinIntoString (", "));
            check (rowValue (*plugin, 15) == 9, name + ": the host's Program No. row of channel 1 is " +
                                                    juce::String (rowValue (*plugin, 15)) + ", the instrument plays 9");
        }
        else
        {
            check (held == wanted, name + ": the instrument ends elsewhere: " + firstDifferences (held, wanted));
            const auto rows = rowsCompared();
            const auto differ =
                HostedInstrument::differing (HostedInstrument::readRows (*plugin, rows), references[2].rows, rows);
            check (differ.isEmpty(), name + ": the host's rows differ from the last session: " + differ);
        }
        finish (plugin, editor);
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

/** The instrument's output is pulled out right after a burst's last restore, before the burst's
    100 ms have passed on the instrument's clock, and plugged in again once the plug-in has seen
    it gone. Nothing of the held session could reach the instrument meanwhile: it is owed to the
    output opened again, and the instrument ends on the last session. */
void theOutputPulledWithinABurst (HostedInstrument& rig)
{
    const auto sessions = makeSessions (rig, { 2, 5, 8 });
    if (sessions.size() != 3)
        return;
    const auto references = referencesOf (rig, sessions);
    if (references.size() != 3)
        return;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    auto plugin = startOn (rig, sessions[0], editor);
    if (plugin == nullptr)
        return;
    for (int n = 0; n < 6; ++n)
    {
        restore (*plugin, sessions[(size_t) (n % 2 + 1)]);
        rig.processBlock (*plugin);
        rig.advance (3.0);
    }
    const auto beforeUnplug = rig.instrument().receivedCount();
    rig.instrument().unplug (false, true);
    // The devices are looked at every 750 ms of real time; the instrument's clock stands.
    for (int turn = 0; turn < 12; ++turn)
    {
        rig.processBlock (*plugin);
        HostedInstrument::runMessages (150);
    }
    rig.instrument().plugIn ("-again");
    for (int turn = 0; turn < 12; ++turn)
    {
        rig.processBlock (*plugin);
        HostedInstrument::runMessages (150);
    }
    rig.play (*plugin, 1000.0);
    rig.settle (plugin.get());
    traceChannel1 (rig, "the output pulled within a burst");
    const auto received = rig.instrument().receivedBytes();
    check (std::find (received.begin() + (std::ptrdiff_t) beforeUnplug, received.end(),
                      HostedInstrument::identityRequest()) != received.end(),
           "the output was opened again (the instrument was asked who it is)");
    checkEndsOn (rig, plugin.get(), references[2], "the output pulled within a burst");
    finish (plugin, editor);
}

const HostScenario::Registration pulled ("attack3_the_output_pulled_within_a_burst", theOutputPulledWithinABurst);
const HostScenario::Registration hostsMidi ("attack3_the_hosts_midi_program_within_a_burst",
                                            theHostsMidiProgramWithinABurst);
const HostScenario::Registration interleaved ("attack3_restores_and_choices_interleaved",
                                              restoresAndChoicesInterleaved);
const HostScenario::Registration twoBursting ("attack3_two_tracks_burst_on_one_output", twoTracksBurstOnOneOutput);
const HostScenario::Registration worker ("attack3_removal_with_notes_sounding_within_a_burst",
                                         workerRestoresThenRemovalWithNotesSounding);
const HostScenario::Registration window ("attack3_restores_around_the_burst_window", restoresAroundTheBurstWindow);
const HostScenario::Registration removal ("attack3_removal_within_a_burst", removalWithinABurst);
const HostScenario::Registration automation ("attack3_automation_and_notes_within_a_burst",
                                             automationAndNotesWithinABurst);
const HostScenario::Registration secondTrack ("attack3_a_second_track_within_a_burst", aSecondTrackWithinABurst);
const HostScenario::Registration inEffect ("attack3_the_arrangement_in_effect_chosen_again",
                                           theArrangementInEffectChosenAgain);
const HostScenario::Registration answers ("attack3_answers_within_a_burst", [] (HostedInstrument& rig)
                                          { answersAndAPanelChoiceWithinABurst (rig, false); });
const HostScenario::Registration panel ("attack3_a_panel_choice_within_a_burst_of_arrangements",
                                        [] (HostedInstrument& rig) { answersAndAPanelChoiceWithinABurst (rig, true); });
} // namespace
