// The editor bridge's entries for the pages: mixer, CONTROLS, program page, parameter table and write dialog.

#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"

namespace
{
/** The maker command that names the channel the editor works on, followed by the channel. */
constexpr juce::uint8 currentChannelCommand = 0x40;
} // namespace

EditorBridge::ChannelProgram EditorBridge::channelProgram (int channel, ProgramParts parts) const
{
    checkMessageThread();
    ChannelProgram out;
    const juce::ScopedLock sl (engine.lock);
    const auto* copy = engine.objectSet.channelPrograms[channel];
    if (copy == nullptr)
        return out;
    out.programBytes = copy->programBytes;
    out.structure = copy->structure;
    if (parts == ProgramParts::whole)
    {
        out.layers.ensureStorageAllocated (copy->layers.size());
        for (const auto* layer : copy->layers)
            out.layers.add (*layer);
        out.extraBytes = copy->extraBytes;
    }
    out.changeCode = copy->changeCode;
    return out;
}

EditorBridge::ProgramHead EditorBridge::channelProgramHead (int channel) const
{
    checkMessageThread();
    // Only the head is copied; the lock is held for no longer.
    ProgramHead head;
    const juce::ScopedLock sl (engine.lock);
    if (const auto* copy = engine.objectSet.channelPrograms[channel])
    {
        head.size = (int) juce::jmin (sizeof (head.bytes), copy->programBytes.getSize());
        if (head.size > 0)
            std::memcpy (head.bytes, copy->programBytes.getData(), (size_t) head.size);
    }
    return head;
}

StructureTables EditorBridge::structureTables() const
{
    checkMessageThread();
    return engine.copyStructureTables();
}

EditorBridge::AssignedControls EditorBridge::assignedControls (int channel) const
{
    checkMessageThread();
    AssignedControls out;
    out.channel = channel;
    // The structure reader writes the tables and the controller rows' names together under
    // the lock; both are read in the same hold.
    const juce::ScopedLock sl (engine.lock);
    out.tables = engine.copyStructureTables();
    if (juce::isPositiveAndBelow (channel, 16))
    {
        // A table entry is a byte: a damaged one above 127 names a row past the channel's.
        out.controllerCodes.ensureStorageAllocated (256);
        for (int controller = 0; controller < 256; ++controller)
            out.controllerCodes.add (engine.codeOf (AutomationParamTable::controllerRow (channel, controller)));
    }
    return out;
}

juce::String EditorBridge::parameterBaseName (int row) const
{
    checkMessageThread();
    return engine.parameterBaseName (row);
}

bool EditorBridge::programMode() const
{
    checkMessageThread();
    return engine.playingMode.load() == 1;
}

void EditorBridge::selectProgram (int channel, int program, ProgramReport report)
{
    checkMessageThread();
    const int programRow = AutomationParamTable::programRow (channel);
    const int engineChannel = AutomationParamTable::entryOf (engine.paramChannel, programRow);
    engine.selectChannelProgram (program, engineChannel);
    if (report == ProgramReport::bankAndNumberRows)
        engine.queueProgramHalves (channel, program);
    else
    {
        engine.postParameterPair (programRow, program);
    }
}

void EditorBridge::takeSentProgram (int channel, int program)
{
    checkMessageThread();
    if (program < 1 || ! juce::isPositiveAndBelow (channel, 16))
        return;
    const int programRow = AutomationParamTable::programRow (channel);
    const int engineChannel = AutomationParamTable::entryOf (engine.paramChannel, programRow);
    if (! juce::isPositiveAndBelow (engineChannel, 16))
        return;
    {
        // The selection skips a program the channel has; this one is taken again.
        const juce::ScopedLock sl (engine.lock);
        if (engine.selectedProgram[engineChannel] == program)
            engine.selectedProgram.set (engineChannel, 0);
    }
    engine.selectChannelProgram (program, engineChannel);
    {
        // The rows hold the program at once, so every page reads it; the host is told the
        // Program and bank rows, which send nothing. The number row is stored, not reported:
        // with program changes automated its report would send the program change that loads
        // the instrument's own stored program over the one just sent.
        const juce::ScopedLock sl (engine.lock);
        engine.setParameterCurrentValue (programRow, program);
        engine.setParameterCurrentValue (AutomationParamTable::programBankRow (channel), program / 128);
        engine.setParameterCurrentValue (AutomationParamTable::programNumberRow (channel), program % 128);
    }
    engine.queueParameterEvent (programRow, program);
    engine.queueParameterEvent (AutomationParamTable::programBankRow (channel), program / 128);
    engine.postParameterPair (programRow, program);
}

void EditorBridge::sendCurrentChannel (int channel)
{
    checkMessageThread();
    if (engine.ports == nullptr)
        return;
    const juce::uint8 payload[] = { currentChannelCommand, (juce::uint8) channel };
    engine.ports->sendSysexPayload (payload, (int) sizeof (payload));
}

bool EditorBridge::writeChannelProgramBytes (int channel, const std::function<bool (juce::MemoryBlock&)>& write)
{
    checkMessageThread();
    const juce::ScopedLock sl (engine.lock);
    if (auto* copy = engine.objectSet.channelPrograms[channel])
        return write (copy->programBytes);
    return false;
}

void EditorBridge::readStructureWithChain (int row, int value)
{
    checkMessageThread();
    engine.readStructureWithChain (row, value);
}

void EditorBridge::sendControllerAddress (int channel, int parameter, int value)
{
    checkMessageThread();
    engine.sendControllerAddress (channel, parameter, value);
}

void EditorBridge::sendSysexBody (const juce::MemoryBlock& body)
{
    checkMessageThread();
    engine.sendSysexBody (body.getData(), (int) body.getSize());
}

void EditorBridge::sendObjectName (int command, int objectId, int slot, const juce::String& name)
{
    checkMessageThread();
    engine.sendObjectName (command, objectId, slot, name);
}

void EditorBridge::requestObject (int kind, int objectId)
{
    checkMessageThread();
    engine.transferActive = true;
    engine.requestObject (kind, objectId);
}

void EditorBridge::finishObjectRequest()
{
    checkMessageThread();
    if (! engine.objectSet.fifo.isActive())
        engine.transferActive = false;
}
