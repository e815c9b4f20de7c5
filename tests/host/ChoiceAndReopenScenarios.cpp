// A host's program choices and reopened sessions through the built bundles, with the simulated
// instrument behind the plug-in's ports answering as the T4816 does: the first choice of a new
// instance (the first program too) takes effect when made, a program held by the 100 ms throttle
// gives way to any later program of its channel, and a damaged session image leaves the instance
// able to take the whole one afterwards.

#include "host/HostedInstrument.h"

#include <map>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;

const Bytes& identityRequest = HostedInstrument::identityRequest();

juce::String othersHeard (HostedInstrument& rig)
{
    juce::StringArray heard;
    for (const auto& message : rig.instrument().receivedBytes())
        if (message != identityRequest && heard.size() < 8)
            heard.add (InstrumentModel::hex (message));
    return heard.joinIntoString ("; ");
}

/** The T4816 repeats a program change when its program is selected, by MIDI too: each program it
    is sent (a host program change after controllers 0 and 32, or the maker's channel program
    message) comes back as controller 32 and a program change on its channel. */
void answerProgramsAsTheInstrumentDoes (HostedInstrument& rig)
{
    auto banks = std::make_shared<std::map<int, int>>();
    rig.instrument().addResponder (
        [banks] (const SimulatedT4816::Received& message, SimulatedT4816& instrument)
        {
            const auto& b = message.bytes;
            if (b.size() == 3 && (b[0] & 0xF0) == 0xB0 && b[1] == 32)
                (*banks)[b[0] & 15] = b[2];
            else if (b.size() == 2 && (b[0] & 0xF0) == 0xC0)
            {
                const int channel = b[0] & 15;
                instrument.queueReply ({ (juce::uint8) (0xB0 | channel), 32, (juce::uint8) (*banks)[channel] });
                instrument.queueReply ({ b[0], b[1] });
            }
            else if (b.size() == 10 && b[0] == 0xF0 && b[1] == 0x07 && b[2] == 0x46 && b[5] == 0x20)
            {
                const int channel = b[6] & 15;
                instrument.queueReply ({ (juce::uint8) (0xB0 | channel), 32, b[7] });
                instrument.queueReply ({ (juce::uint8) (0xC0 | channel), b[8] });
            }
        });
}

struct Reference
{
    std::vector<float> rows;
    juce::StringArray programs;
};

/** What an instance ends on when the host chooses only this program (after another one, so the
    first program's choice is a change too). */
Reference referenceFor (HostedInstrument& rig, int program, int before)
{
    Reference r;
    auto author = rig.createInstance();
    if (author == nullptr)
        return r;
    auto editor = HostedInstrument::openEditor (*author);
    rig.prepare (*author);
    author->setCurrentProgram (before);
    rig.play (*author, 300.0);
    author->setCurrentProgram (program);
    rig.play (*author, 600.0);
    r.rows = HostedInstrument::readRows (*author, HostedInstrument::arrangementRows());
    r.programs = rig.programsHeld();
    author->releaseResources();
    HostedInstrument::closeEditor (*author, std::move (editor));
    return r;
}

/** A new VST3 instance's first program choice, the first program as well as another, made before
    or after the host prepares: nothing but identity requests reach the instrument before it, and
    when it is made the instrument, the rows and the host's program end on it. With the window
    open, as a user works: with it closed the plug-in's messages run on a thread of its own and
    JUCE's VST3 hosting asserts on the restart requests the host's program change brings. */
void firstChoiceTakesEffect (HostedInstrument& rig)
{
    // JUCE's LV2 hosting takes a program choice as a preset on its message thread only.
    if (rig.format() != "VST3")
        return;
    int rock = 2;
    {
        auto probe = rig.createInstance();
        check (probe != nullptr, "instance created: " + rig.error());
        if (probe == nullptr)
            return;
        rock = HostedInstrument::programIndexNamed (*probe, "Rock", 2);
    }
    const auto rows = HostedInstrument::arrangementRows();
    const std::map<int, Reference> references { { 0, referenceFor (rig, 0, rock) },
                                                { rock, referenceFor (rig, rock, 0) } };

    struct Case
    {
        const char* name;
        int program;
        bool editorOpen, chosenBeforePrepare;
    };
    const Case cases[] = {
        { "the first program, window open, after prepare", 0, true, false },
        { "the first program, window open, before prepare", 0, true, true },
        { "another program, window open, after prepare", rock, true, false },
    };
    for (const auto& c : cases)
    {
        rig.instrument().clearReceived();
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (c.editorOpen)
            editor = HostedInstrument::openEditor (*plugin);
        if (! c.chosenBeforePrepare)
        {
            rig.prepare (*plugin);
            rig.play (*plugin, 300.0);
            check (othersHeard (rig).isEmpty(), juce::String (c.name) +
                                                    ": before the choice the instrument hears only "
                                                    "identity requests, heard " +
                                                    othersHeard (rig));
        }
        plugin->setCurrentProgram (c.program);
        if (c.chosenBeforePrepare)
            rig.prepare (*plugin);
        rig.play (*plugin, 600.0);
        const auto& wanted = references.at (c.program);
        // A busy machine may run the rows' reports late: they get up to five seconds more.
        for (int waited = 0; waited < 5000 && (HostedInstrument::differing (HostedInstrument::readRows (*plugin, rows),
                                                                            wanted.rows, rows)
                                                   .isNotEmpty() ||
                                               rig.programsHeld() != wanted.programs);
             waited += 100)
            rig.play (*plugin, 100.0);
        juce::StringArray wrong;
        if (plugin->getCurrentProgram() != c.program)
            wrong.add ("the host's program is " + juce::String (plugin->getCurrentProgram()));
        if (const auto d = HostedInstrument::differing (HostedInstrument::readRows (*plugin, rows), wanted.rows, rows);
            d.isNotEmpty())
            wrong.add ("rows: " + d);
        if (const auto held = rig.programsHeld(); held != wanted.programs)
            wrong.add ("the instrument holds " + held.joinIntoString (" ") + ", wanted " +
                       wanted.programs.joinIntoString (" "));
        check (wrong.isEmpty(), juce::String (c.name) + ": " + wrong.joinIntoString ("; "));
        plugin->releaseResources();
        if (editor != nullptr)
            HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin.reset();
    }
}

/** Programs given one after another within the throttle's 100 ms, by a choice or a session, on
    one instance or two on the output, with the instrument repeating every program it is sent:
    the instrument, the rows and the host's program end on the last, and the instrument's answer
    about the superseded program never writes the rows of the one that followed. */
void heldProgramGivesWay (HostedInstrument& rig)
{
    // JUCE's LV2 hosting takes a program choice as a preset on its message thread only.
    if (rig.format() != "VST3")
        return;
    answerProgramsAsTheInstrumentDoes (rig);
    const auto rows = HostedInstrument::arrangementRows();
    int rock = 2, other = 1;
    {
        auto probe = rig.createInstance();
        check (probe != nullptr, "instance created: " + rig.error());
        if (probe == nullptr)
            return;
        rock = HostedInstrument::programIndexNamed (*probe, "Rock", 2);
        other = HostedInstrument::programIndexNamed (*probe, "Hip Hop", 1);
    }
    // A session: another arrangement chosen, saved (its programs differ from the start state's
    // and from Rock's on most channels).
    juce::MemoryBlock session;
    Reference sessionRef, rockRef;
    {
        auto author = rig.createInstance();
        if (author == nullptr)
            return;
        auto editor = HostedInstrument::openEditor (*author);
        rig.prepare (*author);
        author->setCurrentProgram (other);
        rig.play (*author, 600.0);
        sessionRef.rows = HostedInstrument::readRows (*author, rows);
        sessionRef.programs = rig.programsHeld();
        author->getStateInformation (session);
        author->setCurrentProgram (rock);
        rig.play (*author, 600.0);
        rockRef.rows = HostedInstrument::readRows (*author, rows);
        rockRef.programs = rig.programsHeld();
        author->releaseResources();
        HostedInstrument::closeEditor (*author, std::move (editor));
    }
    check (sessionRef.programs != rockRef.programs, "the two arrangements hold different programs");
    const auto restore = [&session] (juce::AudioPluginInstance& p)
    { p.setStateInformation (session.getData(), (int) session.getSize()); };

    struct Case
    {
        const char* name;
        bool vst3Only;
        std::function<void (juce::AudioPluginInstance&)> host;
        bool endsOnSession;
    };
    const Case cases[] = {
        { "a choice, then at once the session", true,
          [&] (juce::AudioPluginInstance& p)
          {
              p.setCurrentProgram (rock);
              restore (p);
          },
          true },
        { "a choice, 20 ms later the session", true,
          [&] (juce::AudioPluginInstance& p)
          {
              p.setCurrentProgram (rock);
              rig.play (p, 20.0);
              restore (p);
          },
          true },
        { "the session, then at once a choice", true,
          [&] (juce::AudioPluginInstance& p)
          {
              restore (p);
              p.setCurrentProgram (rock);
          },
          false },
        { "the session, 20 ms later a choice", true,
          [&] (juce::AudioPluginInstance& p)
          {
              restore (p);
              rig.play (p, 20.0);
              p.setCurrentProgram (rock);
          },
          false },
        { "a choice, 20 ms later another choice", true,
          [&] (juce::AudioPluginInstance& p)
          {
              p.setCurrentProgram (other);
              rig.play (p, 20.0);
              p.setCurrentProgram (rock);
          },
          false },
        { "three choices within 30 ms", true,
          [&] (juce::AudioPluginInstance& p)
          {
              p.setCurrentProgram (rock);
              rig.play (p, 10.0);
              p.setCurrentProgram (0);
              rig.play (p, 20.0);
              p.setCurrentProgram (other);
          },
          true },
        { "the session restored, 20 ms later restored again", false,
          [&] (juce::AudioPluginInstance& p)
          {
              restore (p);
              rig.play (p, 20.0);
              restore (p);
          },
          true },
    };
    for (const auto& c : cases)
    {
        if (c.vst3Only && rig.format() != "VST3")
            continue;
        rig.instrument().clearReceived();
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        auto editor = HostedInstrument::openEditor (*plugin);
        rig.prepare (*plugin);
        rig.play (*plugin, 200.0);
        c.host (*plugin);
        // Past the 2 s in which a restored session's answers are set aside: the instrument's late
        // answers must not move the rows after it either.
        rig.play (*plugin, 800.0);
        HostedInstrument::passRealTime (2100);
        rig.play (*plugin, 300.0);
        const auto& wanted = c.endsOnSession ? sessionRef : rockRef;
        juce::StringArray wrong;
        if (rig.format() == "VST3" && plugin->getCurrentProgram() != (c.endsOnSession ? other : rock))
            wrong.add ("the host's program is " + juce::String (plugin->getCurrentProgram()));
        if (const auto d = HostedInstrument::differing (HostedInstrument::readRows (*plugin, rows), wanted.rows, rows);
            d.isNotEmpty())
            wrong.add ("rows: " + d);
        if (const auto held = rig.programsHeld(); held != wanted.programs)
            wrong.add ("the instrument holds " + held.joinIntoString (" ") + ", wanted " +
                       wanted.programs.joinIntoString (" "));
        check (wrong.isEmpty(), juce::String (c.name) + ": " + wrong.joinIntoString ("; "));
        plugin->releaseResources();
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin.reset();
    }

    // Two instances on the output: one chooses, the other restores the session at once after.
    if (rig.format() == "VST3")
    {
        rig.instrument().clearReceived();
        auto first = rig.createInstance();
        auto second = rig.createInstance();
        if (first == nullptr || second == nullptr)
            return;
        auto firstEditor = HostedInstrument::openEditor (*first);
        auto secondEditor = HostedInstrument::openEditor (*second);
        rig.prepare (*first);
        rig.prepare (*second);
        rig.play (*first, 200.0);
        first->setCurrentProgram (rock);
        restore (*second);
        for (int i = 0; i < 100; ++i)
        {
            rig.processBlock (*second);
            rig.play (*first, 10.0);
        }
        const auto held = rig.programsHeld();
        check (held == sessionRef.programs,
               "two instances: the later session is what the instrument holds, holds " + held.joinIntoString (" "));
        check (HostedInstrument::differing (HostedInstrument::readRows (*first, rows), rockRef.rows, rows).isEmpty(),
               "two instances: the first keeps its own choice's rows: " +
                   HostedInstrument::differing (HostedInstrument::readRows (*first, rows), rockRef.rows, rows));
        first->releaseResources();
        second->releaseResources();
        HostedInstrument::closeEditor (*second, std::move (secondEditor));
        HostedInstrument::closeEditor (*first, std::move (firstEditor));
    }
}

/** A choice the plug-in has reported to the host (its rows told, on the message thread) and a
    second choice before the host's next audio block: JUCE's VST3 hosting hands every value a
    plug-in reports back to its processor with the next block, as a host's own change. Those
    values are the first choice's; the instrument, the rows and the host's program must still
    end on the second. A host stepping through its program list meets this whenever two
    choices fall within one audio block; on a busy machine the held-program scenario met it
    when a report pass ran out of its time and finished in the turn before the next choice. */
void reportedChoiceThenAnother (HostedInstrument& rig)
{
    if (rig.format() != "VST3")
        return;
    answerProgramsAsTheInstrumentDoes (rig);
    const auto rows = HostedInstrument::arrangementRows();
    int rock = 2, other = 1;
    {
        auto probe = rig.createInstance();
        check (probe != nullptr, "instance created: " + rig.error());
        if (probe == nullptr)
            return;
        rock = HostedInstrument::programIndexNamed (*probe, "Rock", 2);
        other = HostedInstrument::programIndexNamed (*probe, "Hip Hop", 1);
    }
    const auto rockRef = referenceFor (rig, rock, other);
    for (int first : { other, 0 })
    {
        rig.instrument().clearReceived();
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        auto editor = HostedInstrument::openEditor (*plugin);
        rig.prepare (*plugin);
        rig.play (*plugin, 200.0);
        plugin->setCurrentProgram (first);
        // The plug-in's reports of the first choice reach the host; no block runs meanwhile.
        for (int turn = 0; turn < 20; ++turn)
            HostedInstrument::runMessages (5);
        plugin->setCurrentProgram (rock);
        rig.play (*plugin, 800.0);
        juce::StringArray wrong;
        if (plugin->getCurrentProgram() != rock)
            wrong.add ("the host's program is " + juce::String (plugin->getCurrentProgram()));
        if (const auto d = HostedInstrument::differing (HostedInstrument::readRows (*plugin, rows), rockRef.rows, rows);
            d.isNotEmpty())
            wrong.add ("rows: " + d);
        if (const auto held = rig.programsHeld(); held != rockRef.programs)
            wrong.add ("the instrument holds " + held.joinIntoString (" ") + ", wanted " +
                       rockRef.programs.joinIntoString (" "));
        check (wrong.isEmpty(),
               "program " + juce::String (first) + " reported, then Rock: " + wrong.joinIntoString ("; "));
        plugin->releaseResources();
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin.reset();
    }
}

/** Session images cut short, cut inside the bank, or with bytes flipped, as a host hands over a
    damaged project: the instance neither crashes nor hangs, its rows are either its own or the
    session's, never a mix, and the whole image restored afterwards puts the session in place
    on the rows and the instrument. */
void damagedSessionThenWhole (HostedInstrument& rig)
{
    const auto rows = HostedInstrument::arrangementRows();
    juce::MemoryBlock session;
    Reference sessionRef, startRef;
    {
        auto author = rig.createInstance();
        check (author != nullptr, "instance created: " + rig.error());
        if (author == nullptr)
            return;
        auto editor = HostedInstrument::openEditor (*author);
        rig.prepare (*author);
        startRef.rows = HostedInstrument::readRows (*author, rows);
        author->setCurrentProgram (HostedInstrument::programIndexNamed (*author, "Rock", 2));
        rig.play (*author, 600.0);
        // The plug-in tells the host of the arrangement's rows from its message thread, as the
        // machine lets it: they are read once they left the starting rows and then stood still
        // for a hundred turns of blocks and the message loop.
        std::vector<float> last;
        int still = 0;
        sessionRef.rows = rig.readRowsOnceTold (
            *author, rows,
            [&] (const std::vector<float>& got)
            {
                still = got == last ? still + 1 : 0;
                last = got;
                return still >= 100 && HostedInstrument::differing (got, startRef.rows, rows).isNotEmpty();
            });
        sessionRef.programs = rig.programsHeld();
        author->getStateInformation (session);
        author->releaseResources();
        HostedInstrument::closeEditor (*author, std::move (editor));
    }
    const int size = (int) session.getSize();
    check (size > 16, "a session image: " + juce::String (size) + " bytes");
    struct Damage
    {
        const char* name;
        juce::MemoryBlock image;
        bool rowsWhole; // a flipped byte may be a row's value: only a cut image must not mix
    };
    std::vector<Damage> damages;
    for (int cut : { 0, 1, 8, size / 3, size / 2, size - 64, size - 1 })
        damages.push_back (
            { "cut", juce::MemoryBlock (session.getData(), (size_t) juce::jlimit (0, size, cut)), true });
    for (int at : { 0, 4, 12, size / 2, size - 2 })
    {
        juce::MemoryBlock flipped (session);
        static_cast<char*> (flipped.getData())[juce::jlimit (0, size - 1, at)] ^= 0x5A;
        damages.push_back ({ "flipped", flipped, false });
    }
    for (size_t i = 0; i < damages.size(); ++i)
    {
        rig.instrument().clearReceived();
        auto plugin = rig.createInstance();
        if (plugin == nullptr)
            return;
        auto editor = HostedInstrument::openEditor (*plugin);
        rig.prepare (*plugin);
        const auto& image = damages[i].image;
        plugin->setStateInformation (image.getData(), (int) image.getSize());
        rig.play (*plugin, 400.0);
        // The rows restored reach the host as the plug-in tells them (see readRowsOnceTold):
        // part of them told looks like a mix until the rest is.
        const auto isOwnOrTheSession = [&] (const std::vector<float>& got)
        {
            return HostedInstrument::differing (got, startRef.rows, rows).isEmpty() ||
                   HostedInstrument::differing (got, sessionRef.rows, rows).isEmpty();
        };
        const auto after = damages[i].rowsWhole ? rig.readRowsOnceTold (*plugin, rows, isOwnOrTheSession)
                                                : HostedInstrument::readRows (*plugin, rows);
        const bool own = HostedInstrument::differing (after, startRef.rows, rows).isEmpty();
        const bool theSession = HostedInstrument::differing (after, sessionRef.rows, rows).isEmpty();
        const auto label = juce::String (damages[i].name) + " image " + juce::String ((int) i) + " (" +
                           juce::String ((int) image.getSize()) + " bytes)";
        check (! damages[i].rowsWhole || own || theSession,
               label + ": rows are neither the instance's own nor the session's: " +
                   HostedInstrument::differing (after, startRef.rows, rows));
        plugin->setStateInformation (session.getData(), size);
        rig.play (*plugin, 600.0);
        juce::StringArray wrong;
        if (const auto d = HostedInstrument::differing (rig.readRowsOnceTold (*plugin, rows, sessionRef.rows),
                                                        sessionRef.rows, rows);
            d.isNotEmpty())
            wrong.add ("rows: " + d);
        if (const auto held = rig.programsHeld(); held != sessionRef.programs)
            wrong.add ("the instrument holds " + held.joinIntoString (" "));
        check (wrong.isEmpty(), label + ", then the whole: " + wrong.joinIntoString ("; "));
        plugin->releaseResources();
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin.reset();
    }
}

const HostScenario::Registration firstChoice ("first_choice_takes_effect", firstChoiceTakesEffect);
const HostScenario::Registration givesWay ("held_program_gives_way", heldProgramGivesWay);
const HostScenario::Registration reportedThenAnother ("reported_choice_then_another", reportedChoiceThenAnother);
const HostScenario::Registration damaged ("damaged_session_then_whole", damagedSessionThenWhole);
} // namespace
