// The editor bridge's entries for the library window: libraries, banks and presets.

#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"

// -- the arrangement bank ------------------------------------------------------------------------

juce::String EditorBridge::arrangementName (int slot) const
{
    checkMessageThread();
    return engine.plugBank.getArrangementName (slot);
}

juce::MemoryBlock EditorBridge::arrangementRecord (int slot) const
{
    checkMessageThread();
    return engine.plugBank.getRecord (slot);
}

void EditorBridge::storeArrangementRecord (int slot, const juce::MemoryBlock& record)
{
    checkMessageThread();
    engine.plugBank.setRecord (slot, record);
}

void EditorBridge::renameArrangement (int slot, const juce::String& name)
{
    checkMessageThread();
    engine.plugBank.renameArrangement (slot, name);
}

void EditorBridge::storeCurrentArrangement (int slot, const juce::String& name)
{
    checkMessageThread();
    // The value column is read without a lock, as the host's program state reads it.
    juce::MemoryBlock record;
    engine.plugBank.captureArrangement (record, engine.paramValue, name, slot);
    engine.plugBank.setRecord (slot, record);
}

std::array<ProgramNumber, Channel::count> EditorBridge::pickArrangement (int slot)
{
    checkMessageThread();
    // The record's fields land in a scratch column, not in the engine's rows: showing a slot
    // sends nothing and changes no row.
    juce::Array<int> fields;
    engine.plugBank.applyArrangement (engine.plugBank.getRecord (slot), fields);
    std::array<ProgramNumber, Channel::count> programs {};
    for (int channel = 0; channel < Channel::count; ++channel)
        programs[(size_t) channel] = ProgramNumber::fromId (
            engine.valueFromImage (AutomationParamTable::programRow (channel), fields[channel])); // as it would be sent
    return programs;
}

juce::MemoryBlock EditorBridge::arrangementBankImage() const
{
    checkMessageThread();
    juce::MemoryBlock image;
    engine.plugBank.appendBankImage (image);
    return image;
}

bool EditorBridge::arrangementBankEdited() const
{
    checkMessageThread();
    return engine.plugBank.editedSinceBankFile.load();
}

void EditorBridge::setArrangementBankEdited (bool edited)
{
    checkMessageThread();
    engine.plugBank.editedSinceBankFile = edited;
}

// -- the host's programs and state images --------------------------------------------------------

void EditorBridge::loadArrangementBank (const juce::MemoryBlock& image)
{
    checkMessageThread();
    host.setStateInformation (image.getData(), (int) image.getSize());
}

void EditorBridge::selectArrangement (int slot)
{
    checkMessageThread();
    host.setCurrentProgram (slot);
}

juce::MemoryBlock EditorBridge::currentArrangementImage()
{
    checkMessageThread();
    juce::MemoryBlock image;
    host.getCurrentProgramStateInformation (image);
    return image;
}

void EditorBridge::applyArrangementImage (const juce::MemoryBlock& image)
{
    checkMessageThread();
    host.setCurrentProgramStateInformation (image.getData(), (int) image.getSize());
}
