// The editor bridge's entries for the pages: mixer, CONTROLS, program page, parameter table and write dialog.

#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"
#include "objects/SysexPacking.h"

namespace
{
/** The maker command that names the channel the editor works on, followed by the channel. */
constexpr juce::uint8 currentChannelCommand = 0x40;
} // namespace

EditorBridge::ChannelProgram EditorBridge::channelProgram (Channel channel, ProgramParts parts) const
{
    checkMessageThread();
    ChannelProgram out;
    const juce::ScopedLock sl (engine.lock);
    const auto* copy = engine.objectSet.channelPrograms[channel.index()];
    if (copy == nullptr)
        return out;
    // Built by copy construction, never by copy assignment: juce::MemoryBlock's assignment hands
    // memcpy a null source for an empty block (a program the store lacks, a program with no
    // trailing block, the structure's unused scratch), which is undefined.
    out.programBytes = juce::MemoryBlock (copy->programBytes);
    out.structure = ProgramStructure (copy->structure);
    if (parts == ProgramParts::whole)
    {
        out.layers.ensureStorageAllocated (copy->layers.size());
        for (const auto* layer : copy->layers)
            out.layers.add (*layer);
        out.extraBytes = juce::MemoryBlock (copy->extraBytes);
    }
    out.changeCode = copy->changeCode;
    return out;
}

EditorBridge::ProgramHead EditorBridge::channelProgramHead (Channel channel) const
{
    checkMessageThread();
    // Only the head is copied; the lock is held for no longer.
    ProgramHead head;
    const juce::ScopedLock sl (engine.lock);
    if (const auto* copy = engine.objectSet.channelPrograms[channel.index()])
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

EditorBridge::AssignedControls EditorBridge::assignedControls (Channel channel) const
{
    checkMessageThread();
    AssignedControls out;
    out.channel = channel;
    // The structure reader writes the tables and the controller rows' names together under
    // the lock; both are read in the same hold.
    const juce::ScopedLock sl (engine.lock);
    out.tables = engine.copyStructureTables();
    if (channel.isValid())
    {
        // A table entry is a byte: a damaged one above 127 names a row past the channel's.
        out.controllerCodes.ensureStorageAllocated (256);
        for (int controller = 0; controller < 256; ++controller)
            out.controllerCodes.add (engine.codeOf (AutomationParamTable::controllerRow (channel.index(), controller)));
    }
    return out;
}

bool EditorBridge::controllerValueLeftOver (int row) const
{
    checkMessageThread();
    return engine.controllerValueLeftOver (row);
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

void EditorBridge::selectProgram (Channel channel, ProgramNumber program, ProgramReport report)
{
    checkMessageThread();
    const int programRow = AutomationParamTable::programRow (channel.index());
    const int engineChannel = AutomationParamTable::entryOf (engine.paramChannel, programRow);
    engine.selectChannelProgram (program.id(), engineChannel);
    if (report == ProgramReport::bankAndNumberRows)
        engine.queueProgramHalves (channel.index(), program.id());
    else
        engine.postParameterPair (programRow, program.id());
}

void EditorBridge::takeSentProgram (Channel channel, ProgramNumber sent)
{
    checkMessageThread();
    if (! sent.isSet() || ! channel.isValid())
        return;
    const int program = sent.id();
    const int programRow = AutomationParamTable::programRow (channel.index());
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
        engine.setParameterCurrentValue (AutomationParamTable::programBankRow (channel.index()), sent.bank());
        engine.setParameterCurrentValue (AutomationParamTable::programNumberRow (channel.index()), sent.numberInBank());
    }
    engine.queueParameterEvent (programRow, program);
    engine.queueParameterEvent (AutomationParamTable::programBankRow (channel.index()), sent.bank());
    engine.postParameterPair (programRow, program);
}

void EditorBridge::sendCurrentChannel (Channel channel)
{
    checkMessageThread();
    if (engine.ports == nullptr)
        return;
    const juce::uint8 payload[] = { currentChannelCommand, (juce::uint8) channel.index() };
    engine.ports->sendSysexPayload (payload, (int) sizeof (payload));
}

bool EditorBridge::writeChannelProgramBytes (Channel channel, const std::function<bool (juce::MemoryBlock&)>& write)
{
    checkMessageThread();
    const juce::ScopedLock sl (engine.lock);
    if (auto* copy = engine.objectSet.channelPrograms[channel.index()])
        return write (copy->programBytes);
    return false;
}

void EditorBridge::readStructureWithChain (int row, int value)
{
    checkMessageThread();
    engine.readStructureWithChain (row, value);
}

void EditorBridge::sendControllerAddress (Channel channel, int parameter, int value)
{
    checkMessageThread();
    engine.sendControllerAddress (channel.index(), parameter, value);
}

void EditorBridge::sendSysexBody (const juce::MemoryBlock& body)
{
    checkMessageThread();
    engine.sendSysexBody (body.getData(), (int) body.getSize());
}

void EditorBridge::sendObjectName (ProgramNumber destination, Channel channel, const juce::String& name)
{
    checkMessageThread();
    engine.sendObjectName (MakerSysex::ProgramData, destination.id(), channel.index(), name);
}

void EditorBridge::sendObjectName (SetupNumber destination, const juce::String& name)
{
    checkMessageThread();
    // A setup has no channel: its slot byte is 0.
    engine.sendObjectName (MakerSysex::SetupData, destination.id(), 0, name);
}

void EditorBridge::requestObject (ProgramNumber program)
{
    checkMessageThread();
    engine.transferActive = true;
    engine.requestObject (MakerSysex::ProgramData, program.id());
}

void EditorBridge::requestObject (SetupNumber setup)
{
    checkMessageThread();
    engine.transferActive = true;
    engine.requestObject (MakerSysex::SetupData, setup.id());
}

void EditorBridge::finishObjectRequest()
{
    checkMessageThread();
    if (! engine.objectSet.fifo.isActive())
        engine.transferActive = false;
}
