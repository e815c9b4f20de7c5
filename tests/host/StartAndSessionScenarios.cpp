// A new instance and a reopened session through the built bundles, with the simulated
// instrument behind the plug-in's ports: a new instance keeps its starting state, its files
// and the instrument's silence; a session or program the host gives it, in any order and from
// any thread, is what the rows, the host's program and the instrument end on.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <map>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;
using HostScenario::repeats;

const Bytes& identityRequest = HostedInstrument::identityRequest();

const int channel3Cc74 = 256 + 2 * 128 + 74, channel1Cc7 = 256 + 0 * 128 + 7, channel10Cc10 = 256 + 9 * 128 + 10,
          channel4ProgramNumber = 3 * 16 + 15;

/** The arrangement's rows and the controllers the session below sets beside them. */
juce::Array<int> sessionRows()
{
    auto rows = HostedInstrument::arrangementRows();
    rows.addArray ({ channel3Cc74, channel1Cc7, channel10Cc10 });
    return rows;
}

juce::StringArray readTexts (juce::AudioPluginInstance& plugin, const juce::Array<int>& rows)
{
    juce::StringArray texts;
    for (int row : rows)
        if (auto* p = HostedInstrument::row (plugin, row))
            texts.add (p->getName (30) + ": " + p->getText (p->getValue(), 30));
    return texts;
}

juce::File dataFile (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Tovira T4816")
        .getChildFile (name);
}

/** A new instance, put on a track and played with nothing chosen, holds the starting state,
    sends the instrument nothing but identity requests, and leaves the files a run that changed
    nothing leaves: those of an instance the host never started, not written again. */
void newInstanceKeepsItsStartState (HostedInstrument& rig)
{
    const auto rows = HostedInstrument::arrangementRows();
    juce::StringArray startTexts;
    {
        auto untouched = rig.createInstance();
        check (untouched != nullptr, "instance created: " + rig.error());
        if (untouched == nullptr)
            return;
        auto editor = HostedInstrument::openEditor (*untouched);
        startTexts = readTexts (*untouched, rows);
        HostedInstrument::closeEditor (*untouched, std::move (editor));
    }
    const auto arrangementFile = dataFile ("preset.t4816arr");
    juce::MemoryBlock startFile;
    arrangementFile.loadFileAsData (startFile);
    check (startFile.getSize() > 0, "an instance leaves its last arrangement's file");
    const auto writtenAt = arrangementFile.getLastModificationTime();

    for (int run = 0; run < 2; ++run)
    {
        rig.instrument().clearReceived();
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        // With the window open, as a user works (the plug-in's messages then run on the host's
        // message thread, where JUCE's VST3 hosting wants a plug-in's restart requests).
        auto editor = HostedInstrument::openEditor (*plugin);
        rig.prepare (*plugin);
        rig.play (*plugin, 500.0);
        plugin->releaseResources();
        rig.prepare (*plugin, 44100.0, 512);
        rig.play (*plugin, 200.0);

        const auto texts = readTexts (*plugin, rows);
        int differ = 0;
        for (int i = 0; i < juce::jmin (texts.size(), startTexts.size()); ++i)
            differ += texts[i] == startTexts[i] ? 0 : 1;
        check (texts.size() == startTexts.size() && differ == 0, "a started instance shows the starting state; " +
                                                                     juce::String (differ) + " texts differ, such as " +
                                                                     texts.joinIntoString (", ").substring (0, 200));
        int others = 0;
        juce::StringArray heard;
        for (const auto& message : rig.instrument().receivedBytes())
            if (message != identityRequest && others++ < 8)
                heard.add (InstrumentModel::hex (message));
        // JUCE's own LV2 hosting makes a new instance at every prepare and restores into it the
        // state it took from the old one: a session restore, which the instrument hears. Other LV2
        // hosts start an instance once.
        if (rig.format() == "VST3")
            check (others == 0, "the instrument hears nothing but identity requests; " + juce::String (others) +
                                    " other messages, such as " + heard.joinIntoString ("; "));
        plugin->releaseResources();
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin.reset();

        juce::MemoryBlock file;
        arrangementFile.loadFileAsData (file);
        check (file == startFile, "the last arrangement's file is the starting state's");
        check (arrangementFile.getLastModificationTime() == writtenAt, "a run that changed nothing writes no file");
    }
}

/** A session and a program given to new instances in the orders and on the threads hosts use:
    prepared before or after the state, a program chosen on a thread of the host's own while the
    audio thread prepares, the state restored twice in quick succession. Each ends on what the
    host gave it last: its rows, the host's program and the instrument's programs, 20 runs of each
    in the race run (a share in the suite). */
void sessionOrProgramInAnyOrder (HostedInstrument& rig)
{
    const auto rows = sessionRows();
    juce::MemoryBlock session;
    std::vector<float> rockRows, sessionValues;
    juce::StringArray rockPrograms, sessionPrograms;
    int rock = 2;
    {
        auto author = rig.createInstance();
        check (author != nullptr, "instance created: " + rig.error());
        if (author == nullptr)
            return;
        auto editor = HostedInstrument::openEditor (*author);
        rig.prepare (*author);
        rock = HostedInstrument::programIndexNamed (*author, "Rock", 2);
        author->setCurrentProgram (rock);
        rig.play (*author, 400.0);
        rockRows = HostedInstrument::readRows (*author, rows);
        rockPrograms = rig.programsHeld();
        // Four rows of the user's own beside the arrangement.
        HostedInstrument::row (*author, channel3Cc74)->setValueNotifyingHost (100.0f / 127.0f);
        HostedInstrument::row (*author, channel1Cc7)->setValueNotifyingHost (90.0f / 127.0f);
        // Program No. runs from 0 to 127: three programs on, a value on one of its steps.
        auto* number = HostedInstrument::row (*author, channel4ProgramNumber);
        const int programNumber = (juce::roundToInt (number->getValue() * 127.0f) + 3) % 128;
        number->setValueNotifyingHost ((float) programNumber / 127.0f);
        HostedInstrument::row (*author, channel10Cc10)->setValueNotifyingHost (30.0f / 127.0f);
        rig.play (*author, 400.0);
        sessionValues = HostedInstrument::readRows (*author, rows);
        sessionPrograms = rig.programsHeld();
        author->getStateInformation (session);
        author->releaseResources();
        HostedInstrument::closeEditor (*author, std::move (editor));
    }
    check (sessionPrograms != rockPrograms, "the session's programs differ from the arrangement's");

    const auto restore = [&session] (juce::AudioPluginInstance& p)
    { p.setStateInformation (session.getData(), (int) session.getSize()); };
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioPluginInstance&)> host;
        bool endsOnSession;
    };
    const Case cases[] = {
        { "prepared, then the state",
          [&] (juce::AudioPluginInstance& p)
          {
              rig.prepare (p);
              rig.processBlock (p);
              restore (p);
          },
          true },
        { "the state, then prepared",
          [&] (juce::AudioPluginInstance& p)
          {
              restore (p);
              rig.prepare (p);
          },
          true },
        { "a program chosen on a host thread while the first prepare runs",
          [&] (juce::AudioPluginInstance& p)
          {
              std::thread chooser ([&] { p.setCurrentProgram (rock); });
              rig.prepare (p);
              chooser.join();
          },
          false },
        { "the state restored twice in quick succession",
          [&] (juce::AudioPluginInstance& p)
          {
              rig.prepare (p);
              restore (p);
              rig.processBlock (p);
              restore (p);
          },
          true },
    };
    for (const auto& c : cases)
    {
        // JUCE's LV2 hosting takes a program choice on its message thread only, as a preset
        // whose control ports then set the rows back to the values they held: a program is
        // chosen through the VST3 alone here.
        if (! c.endsOnSession && rig.format() != "VST3")
            continue;
        int failedRuns = 0;
        juce::String firstFailure;
        const int runs = repeats (20, 3);
        for (int run = 0; run < runs; ++run)
        {
            rig.instrument().clearReceived();
            auto plugin = rig.createInstance();
            if (plugin == nullptr)
                return;
            auto editor = HostedInstrument::openEditor (*plugin);
            c.host (*plugin);
            rig.play (*plugin, 600.0);
            juce::StringArray wrong;
            if (const auto rowsDiffer = HostedInstrument::differing (HostedInstrument::readRows (*plugin, rows),
                                                                     c.endsOnSession ? sessionValues : rockRows, rows);
                rowsDiffer.isNotEmpty())
                wrong.add ("rows: " + rowsDiffer);
            if (rig.format() == "VST3" && plugin->getCurrentProgram() != rock)
                wrong.add ("the host's program is " + juce::String (plugin->getCurrentProgram()));
            if (const auto held = rig.programsHeld(); held != (c.endsOnSession ? sessionPrograms : rockPrograms))
                wrong.add ("the instrument holds " + held.joinIntoString (" "));
            if (! wrong.isEmpty() && failedRuns++ == 0)
                firstFailure = wrong.joinIntoString ("; ");
            plugin->releaseResources();
            HostedInstrument::closeEditor (*plugin, std::move (editor));
            plugin.reset();
        }
        check (failedRuns == 0, juce::String (c.name) + ": " + juce::String (failedRuns) + " of " +
                                    juce::String (runs) + " runs end elsewhere, the first: " + firstFailure);
    }
}

const HostScenario::Registration startState ("new_instance_keeps_its_start_state", newInstanceKeepsItsStartState);
const HostScenario::Registration anyOrder ("session_or_program_in_any_order", sessionOrProgramInAnyOrder);
} // namespace

namespace
{
/** Counts the gestures the plug-in begins and ends on the host's rows, from whatever thread. */
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int row, bool starting) override
    {
        const juce::ScopedLock sl (lock);
        (starting ? begun : ended)[row]++;
    }
    juce::CriticalSection lock;
    std::map<int, int> begun, ended;
};

/** A session the host restores is no touch of the rows: the host is told the rows it changed
    without a gesture, so touch and latch automation record nothing of it. A gesture could not
    even be kept whole there: a VST3 host restores on its own thread while the rows are told on
    the plug-in's, and the wrapper drops a gesture's half that comes while the restore is under
    way (JUCE's hosting asserts on the lone end). Restored into a window-less instance several
    times over, as a DAW opening a project or a player browsing presets does. */
void aRestoreIsNoTouchOfTheRows (HostedInstrument& rig)
{
    const auto sessions = HostScenario::sessionsOfArrangements (rig, { 7, 1, 12 });
    if (sessions.empty())
        return;

    auto plugin = rig.createInstance();
    check (plugin != nullptr, "instance created: " + rig.error());
    if (plugin == nullptr)
        return;
    rig.prepare (*plugin);
    rig.play (*plugin, 200.0);
    rig.settle (plugin.get());
    GestureCounter gestures;
    for (auto* parameter : plugin->getParameters())
        parameter->addListener (&gestures);
    for (int round = 0; round < 4; ++round)
        for (const auto& session : sessions)
        {
            plugin->setStateInformation (session.getData(), (int) session.getSize());
            rig.play (*plugin, 150.0);
        }
    rig.settle (plugin.get());
    for (auto* parameter : plugin->getParameters())
        parameter->removeListener (&gestures);

    const juce::ScopedLock sl (gestures.lock);
    juce::StringArray touched;
    for (const auto& [row, count] : gestures.begun)
        touched.add (juce::String (row) + " (" + juce::String (count) + "x)");
    check (touched.isEmpty(), "restores touched rows " + touched.joinIntoString (", ", 0, 12));
    juce::StringArray unmatched;
    for (const auto& [row, count] : gestures.ended)
        if (gestures.begun.count (row) == 0 || gestures.begun.at (row) != count)
            unmatched.add (juce::String (row));
    check (unmatched.isEmpty(), "gestures ended that never began: rows " + unmatched.joinIntoString (", ", 0, 12));
    plugin->releaseResources();
    plugin.reset();
}

const HostScenario::Registration noTouch ("a_restore_is_no_touch_of_the_rows", aRestoreIsNoTouchOfTheRows);
} // namespace
