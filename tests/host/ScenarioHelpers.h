#pragma once

// Pieces the host scenarios share: the host's controller rows, the instrument's traffic on one
// channel, the instrument flooding the plug-in's input from a thread of its own, and the
// sessions an instance leaves with one arrangement after another chosen.

#include "host/HostedInstrument.h"

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

namespace HostScenario
{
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
    /** The most of the instrument's messages that may wait for the plug-in's input before a
        sender of many waits (a cable carries no more than the far end reads). */
    static constexpr size_t maxBacklog = 256;

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> count { 0 };
    std::thread thread;
};

/** Sessions of one instance (window closed) with different arrangements chosen by the host, one
    after another, each played for playMs and settled before its state is taken. Empty (and a
    failed check) when the instance cannot be made. */
std::vector<juce::MemoryBlock> sessionsOfArrangements (HostedInstrument& rig, std::initializer_list<int> arrangements,
                                                       double playMs = 300.0);
} // namespace HostScenario
