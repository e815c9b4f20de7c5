/*
 * Builds the engine inside its temporary home, writing the port-name file before the engine starts
 * so that it finds its ports, and replaces the engine on restart.
 */
#include "support/HeadlessEngine.h"

#include "files/DataFolder.h"

void writePortNames (const juce::String& input, const juce::String& output)
{
    DataFolder::replaceFileContent (SettingsFiles::portsFilePath(),
                                    SettingsFiles::encodePortNames ({ input, output, "NONE" }));
}

HeadlessEngine::HeadlessEngine (bool connect)
{
    if (connect)
        writePortNames (SimulatedT4816::portName, SimulatedT4816::portName);
    engine = std::make_unique<MidiCntrState>();
    instrument.devices().setClock (holdClockAt);
}

HeadlessEngine::~HeadlessEngine()
{
    // The engine closes its ports on the instrument's devices, under the test's HOME.
    engine.reset();
}

MidiCntrState& HeadlessEngine::restart()
{
    // Assignment alone would build the new engine while the old one still held its ports.
    engine.reset();
    engine = std::make_unique<MidiCntrState>();
    return *engine;
}
