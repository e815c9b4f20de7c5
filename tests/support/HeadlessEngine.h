#pragma once

#include "engine/MidiCntrState.h"
#include "support/SimulatedT4816.h"
#include "support/TempHome.h"

#include <memory>

/** Writes the port-name file in the data folder under the current HOME, so that the next
    engine opens these ports at start (the second input stays "NONE"). */
void writePortNames (const juce::String& input, const juce::String& output);

/** What every test of the engine needs around it, built in the order the engine needs it and
    taken down the other way round: HOME in a fresh temporary folder (so the data folder, its
    settings, port names and caches are the test's own), a simulated T4816 behind virtual ports
    (its device layer installed before the engine looks for ports), the port-name file naming
    the instrument's ports, the engine, and the device clock held still at holdClockAt.

    Without connect no port-name file is written: the engine starts as on a first run and
    opens no port, while the instrument's ports are still listed. */
class HeadlessEngine
{
public:
    static constexpr double holdClockAt = 10000.0;

    explicit HeadlessEngine (bool connect = true);
    ~HeadlessEngine();

    TempHome home;
    SimulatedT4816 instrument;
    std::unique_ptr<MidiCntrState> engine;

    MIDI_PORTS_Control& ports() { return *engine->ports; }

    /** Closes the engine and starts a new one in the same home on the same devices, as a host
        does when it loads the plug-in again. */
    MidiCntrState& restart();
};
