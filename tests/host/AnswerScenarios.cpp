// The instrument's answers through the built bundles: the T4816 repeats each program it is sent
// (controller 32 with the bank, then the program change) once it has selected it, which may be
// a moment or more than a second later, and behind whatever waited on the cable before the
// program. Such a repeat is the answer to a program the host chose, never a choice of the
// player's: the rows keep the host's program and nothing goes back to the instrument. A program
// chosen on the instrument's panel reaches the rows and the host, and stays where it is.

#include "host/HostedInstrument.h"
#include "host/ScenarioHelpers.h"

#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;
using HostScenario::check;
using HostScenario::dumpsFor;
using HostScenario::programNumberRow;

// Channel 1's Program row (the program as one number, bank x 128 + number); its Program No. row,
// programNumberRow (0), makes the channel's program with the bank row.
constexpr int channel1Program = 11;

/** The channel programs the instrument received for channel 1, as the numbers it was sent. */
juce::StringArray programsSentToChannel1 (HostedInstrument& rig)
{
    juce::StringArray sent;
    for (const auto& m : rig.instrument().receivedBytes())
        if (m.size() == 10 && m[0] == 0xF0 && m[5] == 0x20 && (m[6] & 15) == 0)
            sent.add (juce::String (m[7] * 128 + m[8]));
        else if (m.size() == 2 && m[0] == 0xC0)
            sent.add ("change " + juce::String (m[1]));
    return sent;
}

/** A row's value as the host holds it: Program No. runs from 0 to 127, Program from 1 to 8191. */
int rowValue (juce::AudioPluginInstance& plugin, int row)
{
    auto* parameter = HostedInstrument::row (plugin, row);
    if (parameter == nullptr)
        return -1;
    return row == channel1Program ? 1 + juce::roundToInt (parameter->getValue() * 8190.0f)
                                  : juce::roundToInt (parameter->getValue() * 127.0f);
}

void setProgramNumber (HostedInstrument& rig, juce::AudioPluginInstance& plugin, int number)
{
    if (auto* parameter = HostedInstrument::row (plugin, programNumberRow (0)))
        parameter->setValueNotifyingHost ((float) number / 127.0f);
    // An LV2 host hands parameter values over while it processes.
    rig.processBlock (plugin);
}

juce::MidiBuffer one (const Bytes& message)
{
    juce::MidiBuffer block;
    block.addEvent (message.data(), (int) message.size(), 0);
    return block;
}

/** The host sets channel 1's Program No. row to 5, plays a note, and 0.8 s later sets the row to
    6, with the instrument answering each program after a delay (a moment; 1.2 s, past the next
    choice; never), with or without 1.5 s of the host's system exclusive waiting ahead of the
    first program. The instrument ends on 6, and so do the host's rows; the instrument is sent
    the two programs and nothing more (an answer sent back would put 5 in place again, and with
    answers slower than the host's choices go round for ever). Then, past the time an answer may
    take, the player chooses on the instrument's panel: the program the host chose before, and
    another one. Each reaches the rows and the host, and nothing goes back to the instrument. */
void theInstrumentsAnswersAreNoChoices (HostedInstrument& rig)
{
    struct Case
    {
        const char* name;
        double answerMs, waitingMs;
    };
    const Case cases[] = {
        { "answers after 5 ms", 5.0, 0.0 },
        { "answers after 5 ms, 1.5 s of system exclusive waiting", 5.0, 1500.0 },
        { "answers after 1.2 s", 1200.0, 0.0 },
        { "answers after 1.2 s, 1.5 s of system exclusive waiting", 1200.0, 1500.0 },
        { "never answers", SimulatedT4816::neverAnswers, 0.0 },
    };
    for (const auto& c : cases)
    {
        const juce::String name (c.name);
        rig.instrument().answerProgramsAfter (c.answerMs);
        auto plugin = rig.createInstance();
        check (plugin != nullptr, "instance created: " + rig.error());
        if (plugin == nullptr)
            return;
        auto editor = rig.startWithEditor (*plugin);
        rig.play (*plugin, 200.0);
        // JUCE's LV2 hosting restores the state of the instance it made before into the one it
        // makes at the prepare: for 2 s of real time after a restore the instrument's program
        // changes are taken as answers to what went before the session, and change no row.
        HostedInstrument::passRealTime (2100);
        rig.instrument().clearReceived();

        if (c.waitingMs > 0.0)
            rig.processBlock (*plugin, dumpsFor (c.waitingMs));
        setProgramNumber (rig, *plugin, 5);
        rig.processBlock (*plugin, one ({ 0x90, 60, 100 }));
        rig.play (*plugin, 800.0);
        setProgramNumber (rig, *plugin, 6);
        rig.processBlock (*plugin, one ({ 0x80, 60, 0 }));
        // The cable, the slowest answer and the host's reports of it, twice over.
        rig.play (*plugin, c.waitingMs + 3000.0);
        rig.settle (plugin.get());

        juce::StringArray wrong;
        if (const auto sent = programsSentToChannel1 (rig); sent != juce::StringArray ({ "5", "6" }))
            wrong.add ("the instrument was sent the programs " + sent.joinIntoString (", ") + ", wanted 5, 6");
        if (const auto held = rig.programsHeld()[0]; held != "sysex 6")
            wrong.add ("the instrument plays " + held);
        if (const int number = rowValue (*plugin, programNumberRow (0)); number != 6)
            wrong.add ("the host's Program No. row is " + juce::String (number));
        if (const int program = rowValue (*plugin, channel1Program); program != 6)
            wrong.add ("the host's Program row is " + juce::String (program));
        check (wrong.isEmpty(), name + ": " + wrong.joinIntoString ("; "));

        // The player's choices on the panel, each past the time the instrument may take to answer
        // what the plug-in sent before: the program the host chose first, then another.
        for (const int number : { 5, 9 })
        {
            rig.instrument().clearReceived();
            rig.instrument().chooseOnPanel (0, 0, number);
            rig.play (*plugin, 3000.0);
            rig.settle (plugin.get());
            juce::StringArray panel;
            if (const auto sent = programsSentToChannel1 (rig); ! sent.isEmpty())
                panel.add ("the instrument was sent the programs " + sent.joinIntoString (", "));
            if (const int row = rowValue (*plugin, programNumberRow (0)); row != number)
                panel.add ("the host's Program No. row is " + juce::String (row));
            if (const int program = rowValue (*plugin, channel1Program); program != number)
                panel.add ("the host's Program row is " + juce::String (program));
            check (panel.isEmpty(),
                   name + ", then " + juce::String (number) + " chosen on the panel: " + panel.joinIntoString ("; "));
        }

        plugin->releaseResources();
        HostedInstrument::closeEditor (*plugin, std::move (editor));
        plugin.reset();
    }
    rig.instrument().answerProgramsAfter (SimulatedT4816::neverAnswers);
}

const HostScenario::Registration answers ("the_instruments_answers_are_no_choices", theInstrumentsAnswersAreNoChoices);
} // namespace
