#pragma once

// Pieces the host scenarios share: the host's controller rows, the instrument's traffic on one
// channel, the instrument flooding the plug-in's input from a thread of its own, and the
// sessions an instance leaves with one arrangement after another chosen; what the instrument was
// sent and holds, tracks played past their restore window, and the trace the attack scenarios
// print.

#include "host/HostedInstrument.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace HostScenario
{
/** The longest a track's removal may take before it counts as hanging the host: the last track
    on an output waits at most a second for what still waits for the cable, and the window's close
    and the ports' teardown come on top of it, longer on a loaded machine. */
constexpr double removalLimitMs = 2500.0;

/** The host's row of a controller (0-127) on a channel (0-15): the 16 rows of each channel's
    own settings come first, then each channel's 128 controllers. */
constexpr int rowOf (int channel, int controller)
{
    return 256 + channel * 128 + controller;
}
/** The host moves a row to value (0-127) as an automation lane does; a failed check when the
    plug-in does not list the row. */
void setRow (juce::AudioPluginInstance& plugin, int row, int value);
/** The channel messages the instrument heard on channel (0-15) from the from-th on, in hex,
    comma separated (system messages left out). */
juce::String channelTraffic (HostedInstrument& rig, int channel, size_t from = 0);
/** The instrument's data entries (6, 38) and steps (96, 97) on a channel (0-15) from the
    from-th message on, each with the parameter the channel had selected when it came ("rpn m/l",
    "nrpn m/l" or "unselected"); numbers heard before from select too. */
std::vector<std::pair<int, std::string>> entriesWithTheirParameters (HostedInstrument& rig, int channel, size_t from);
/** The bytes the instrument received from its from-th message on. */
size_t bytesFrom (HostedInstrument& rig, size_t from);
/** What the instrument holds on every channel and globally, key by key: "ch N key" -> value. */
std::map<std::string, std::string> heldByKey (const InstrumentModel& model);
/** The keys where got differs from wanted (a key one side lacks counts as "nothing"). */
juce::StringArray differences (const std::map<std::string, std::string>& wanted,
                               const std::map<std::string, std::string>& got);

/** One kind of message in the instrument's flood. The channel and a value byte are drawn from
    the flood's random sequence for every message, whatever its kind. */
enum class FloodMessage
{
    noteOn,          ///< a note on, velocity 100, its key walking up by one a message
    noteOff,         ///< a note off, its key the note on's walk shifted by the flood's noteOffShift
    controller,      ///< any controller below 120 with the drawn value
    bankLsb,         ///< the bank select's fine half (controller 32), bank 0 to 2
    program,         ///< a program change
    bend,            ///< pitch bend
    pressure,        ///< channel pressure
    nrpnLsb,         ///< an NRPN's low half (controller 98)
    nrpnMsbOne,      ///< an NRPN's high half, always 1 (controller 99)
    dataEntry,       ///< data entry's coarse half (controller 6)
    instrumentSysex, ///< the instrument's own one-parameter system exclusive
    clock,           ///< a timing clock
    foreignSysex     ///< a non-commercial system exclusive the instrument ignores
};

/** The instrument floods the plug-in's input from a thread of its own, from construction until
    stop() (or destruction): message n is of the kind mix[n % mix.size()], with the channel and
    value drawn from juce::Random (seed). About 16 messages a millisecond: many times a USB
    cable's flood, with room for the host's thread to take the devices' lock between them. It
    waits while more than maxBacklog of its messages wait for the plug-in's input. */
class InstrumentFlood
{
public:
    InstrumentFlood (HostedInstrument& rig, int seed, std::vector<FloodMessage> mix, int noteOffShift = 36);
    ~InstrumentFlood();
    /** Ends the flood; returns once its thread has. */
    void stop();
    /** How many messages the plug-in's input took so far. */
    int delivered() const { return count.load(); }
    /** The last value of a controller (0-127) on a channel (0-15) that the plug-in's input took
        from the flood, or -1 when it took none. */
    int lastController (int channel, int controller) const
    {
        return lastControllers[(size_t) (channel * 128 + controller)].load() - 1;
    }
    /** The most of the instrument's messages that may wait for the plug-in's input before a
        sender of many waits (a cable carries no more than the far end reads). */
    static constexpr size_t maxBacklog = 256;

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> count { 0 };
    std::array<std::atomic<int>, 16 * 128> lastControllers {}; // the value + 1, 0 for none
    std::thread thread;
};

/** A new instance, prepared for the host's blocks; null (and a failed check) when it cannot be
    made. */
std::unique_ptr<juce::AudioPluginInstance> preparedInstance (HostedInstrument& rig);

/** Sessions of one instance (window closed) with different arrangements chosen by the host, one
    after another, each played for playMs and settled before its state is taken. Empty (and a
    failed check) when the instance cannot be made. */
std::vector<juce::MemoryBlock> sessionsOfArrangements (HostedInstrument& rig, std::initializer_list<int> arrangements,
                                                       double playMs = 300.0);

/** Whether VELTMORE_ATTACK_TRACE is set: the scenarios then print what the instrument received. */
bool tracing();
/** VELTMORE_ATTACK_CASE: the scenarios then run only the cases whose names hold it (empty:
    every case). */
juce::String onlyCase();
/** Whether a case of that name is left out by VELTMORE_ATTACK_CASE. */
bool skipped (const juce::String& name);
/** A channel's (0-15) Program No. row. */
constexpr int programNumberRow (int channel)
{
    return channel * 16 + 15;
}
/** A channel's (0-15) Program Bank row. */
constexpr int programBankRow (int channel)
{
    return channel * 16 + 14;
}
/** A row's value in its own range (127 for controllers and program numbers, 63 for banks); -1
    when the plug-in does not list the row. */
int rowValue (juce::AudioPluginInstance& plugin, int row, int range = 127);
/** Channel 1's Program No. as the host's row shows it (-1 when the plug-in does not list it). */
int channel1ProgramNumber (juce::AudioPluginInstance& plugin);
/** Whether m is the maker's channel program message (its channel in m[6], bank and number in
    m[7] and m[8]). */
bool isMakersProgram (const std::vector<juce::uint8>& m);
/** The programs the instrument received for a channel (0-15) from the from-th message on: the
    maker's channel program message as its number (as bank/number with withBank), a program
    change as "pc n". */
juce::StringArray programsSentTo (HostedInstrument& rig, int channel, size_t from = 0, bool withBank = false);
/** The program numbers the instrument received for a channel from the from-th message on (the
    maker's channel program message and a program change alike), with the time each came. */
std::vector<std::pair<int, double>> programNumbersSentTo (HostedInstrument& rig, int channel, size_t from);
/** The programs the instrument received for channel 1 from the from-th message on, as the older
    scenarios count them: a channel program message (a 10-byte system exclusive with 0x20 in m[5],
    whatever its maker bytes) as bank x 128 + number, a program change as its bare number. */
juce::StringArray channel1ProgramsSent (HostedInstrument& rig, size_t from = 0);
/** Has the simulated instrument answer a program change from the host's MIDI as the T4816 does:
    controller 32 with the bank the channel's last bank select or channel program (the maker's
    message) chose, then the program change, the returned value's milliseconds after it came
    (negative, as at first: never). */
std::shared_ptr<std::atomic<double>> answerProgramChangesInTheirBank (HostedInstrument& rig);
/** The host restores a session into the instance, as it applies a preset. */
void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& session);
/** With the trace on: what the instrument received for a channel from the from-th message on
    (its channel messages, and the program messages isProgram takes, their channel in m[6]), each
    with the time it came, under the heading what. */
void traceChannel (HostedInstrument& rig, int channel, size_t from, const juce::String& what,
                   bool (*isProgram) (const std::vector<juce::uint8>&) = isMakersProgram);
/** Blocks of every track and the host's message loop for about ms of real time with the held
    clock still: the plug-in looks at the devices every 750 ms of real time. */
void letTheDevicesBeLookedAt (HostedInstrument& rig, std::initializer_list<juce::AudioPluginInstance*> plugins,
                              int ms = 1500);
/** The same for one track. */
void letTheDevicesBeLookedAt (HostedInstrument& rig, juce::AudioPluginInstance& plugin, int ms = 1500);
/** Blocks of every track, the host's message loop and 10 ms of held clock, count times. */
void blocksOf (HostedInstrument& rig, std::initializer_list<juce::AudioPluginInstance*> plugins, int count);
/** A short note in a block's MIDI: key struck on a channel (0-15) with velocity at sample onAt,
    and let go (a note off, velocity 0) at sample offAt. */
void addShortNote (juce::MidiBuffer& midi, int channel, int key, int velocity, int onAt, int offAt);
/** What the instrument holds for key on a channel (0-15), or absent when it holds nothing. */
juce::String heldValueOf (const InstrumentModel& model, int channel, const std::string& key,
                          const juce::String& absent = "nothing");
/** Whether the instrument plays this program number on the channel (0-15). */
bool plays (HostedInstrument& rig, int channel, int number);
/** A further track on the output, prepared and played a moment, past its restore window; null
    (and a failed check) when the instance cannot be made. */
std::unique_ptr<juce::AudioPluginInstance> anotherTrack (HostedInstrument& rig);
/** count sessions of one instance (window closed): for each k from 0, setSession(instance, k)
    sets what session k holds, the instance plays 300 ms and settles, and its state is taken.
    Empty (and a failed check) when the instance cannot be made. */
std::vector<juce::MemoryBlock> sessionsSetBy (HostedInstrument& rig, int count,
                                              const std::function<void (juce::AudioPluginInstance&, int)>& setSession);
/** The Program No. rows of channels 1-4 and controller 74 of channel 1 that session k of
    sessionsByRows sets. */
constexpr int sessionProgram (int k, int channel)
{
    return 10 + k * 7 + channel;
}
constexpr int sessionBrightness (int k)
{
    return 20 + k * 13;
}
/** count sessions made by the host's rows (an LV2 wrapper takes program choices as presets
    alike): channels 1-4 on programs of their own, controller 74 of channel 1 set. Empty (and a
    failed check) when the instance cannot be made. */
std::vector<juce::MemoryBlock> sessionsByRows (HostedInstrument& rig, int count);
/** Has the simulated instrument answer a change of playing mode (the address 12 0 0 0 11 on the
    first channel, committed by controller 119) as the T4816 does: a burst re-sending its state,
    each channel's bank and program as it holds them, afterMs after the change arrived. */
void answerModeChangesWithABurst (HostedInstrument& rig, double afterMs);
/** The settings file's 55 fields as a first start writes them: the version, no ports chosen, the
    editor's size left empty, every later field 0. */
juce::StringArray firstStartSettings();
/** Writes the settings file under HOME with these fields; whether it was written. */
bool writeSettingsFile (const juce::StringArray& fields);
/** What of session k of sessionsByRows the instrument and (when plugin is given) the host's rows
    do not show: channels 1-4's programs, channel 1's brightness. */
juce::StringArray notOnSession (HostedInstrument& rig, juce::AudioPluginInstance* plugin, int k);
/** The notes the instrument played on a channel (0-15) from its notesBefore-th note on whose keys
    struck takes, in the order they came: each key with the value of name the note met (absent
    where it met none). */
std::vector<std::pair<int, juce::String>> notesMeeting (const InstrumentModel& model, size_t notesBefore, int channel,
                                                        const std::function<bool (int key)>& struck,
                                                        const std::string& name,
                                                        const juce::String& absent = "nothing");
/** How long the host's removal of a track took, in ms of real time (released, window closed,
    deleted). */
double timedRemoval (std::unique_ptr<juce::AudioPluginInstance>& plugin,
                     std::unique_ptr<juce::AudioProcessorEditor>& editor);
/** Four sessions, program and multi mode in turn, each with a setup (row 2313) and channels 1-4
    on programs of their own (sessionProgram). Empty (and a failed check) when the instance cannot
    be made. */
std::vector<juce::MemoryBlock> sessionsOfBothPlayingModes (HostedInstrument& rig);
/** The host's audio thread: sets the rows of these controllers of channel 16 (when automate is
    true) and runs a block, about every millisecond, until stopped. */
class HostAutomation
{
public:
    HostAutomation (HostedInstrument& r, juce::AudioPluginInstance& p, std::vector<int> controllers, bool automate)
        : rig (r), plugin (p), automated (std::move (controllers))
    {
        for (const int cc : automated)
            rows.push_back (HostedInstrument::row (plugin, rowOf (15, cc)));
        start (automate);
    }
    ~HostAutomation() { stop(); }
    void start (bool automate)
    {
        stopping.store (false);
        thread = std::thread (
            [this, automate]
            {
                while (! stopping.load())
                {
                    if (automate)
                    {
                        const int value = (last.load() + 37) % 128;
                        setAll (value);
                    }
                    rig.processBlock (plugin);
                    if (other != nullptr)
                        rig.processBlock (*other);
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
    }
    void stop()
    {
        stopping.store (true);
        if (thread.joinable())
            thread.join();
    }
    /** Sets every automated row (value + cc) % 128 and remembers value as the host's last. */
    void setAll (int value)
    {
        for (size_t i = 0; i < automated.size(); ++i)
            if (rows[i] != nullptr)
                rows[i]->setValueNotifyingHost ((float) ((value + automated[i]) % 128) / 127.0f);
        last.store (value);
    }
    int hostsLast (int cc) const { return (last.load() + cc) % 128; }
    /** A second track on the output, its blocks run on the same thread (set while stopped). */
    juce::AudioPluginInstance* other = nullptr;

private:
    HostedInstrument& rig;
    juce::AudioPluginInstance& plugin;
    const std::vector<int> automated;
    std::vector<juce::AudioProcessorParameter*> rows;
    std::atomic<bool> stopping { false };
    std::atomic<int> last { 0 };
    std::thread thread;
};
} // namespace HostScenario
