#pragma once

#include "engine/DataFolder.h"
#include "engine/MidiCntrState.h"
#include "support/SimulatedT4816.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>

#include <initializer_list>
#include <vector>

using Bytes = std::vector<juce::uint8>;

inline Bytes bytesOf (std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back ((juce::uint8) v);
    return b;
}

inline Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const juce::uint8*> (block.getData());
    return Bytes (p, p + block.getSize());
}

/** Writes the port-name file so that the next engine opens the simulated instrument's
    ports (or the names given). */
inline void savePortNames (const juce::String& input, const juce::String& output)
{
    DataFolder::replaceFileContent (SettingsFiles::portsFilePath(),
                                    SettingsFiles::encodePortNames ({ input, output, "NONE" }));
}

/** An engine connected to a simulated T4816 through the virtual ports, both opened at
    start-up from the port-name file. */
struct LinkedEngine
{
    TempHome home;
    SimulatedT4816 instrument;
    std::unique_ptr<MidiCntrState> engine;

    explicit LinkedEngine (bool connect = true)
    {
        if (connect)
            savePortNames (SimulatedT4816::portName, SimulatedT4816::portName);
        engine = std::make_unique<MidiCntrState>();
        instrument.devices().setClock (10000.0);
    }

    ~LinkedEngine() { engine.reset(); }

    MIDI_PORTS_Control& ports() { return *engine->ports; }
};
