// System-exclusive messages from the instrument: the universal identity reply, the maker's
// object-transfer replies (handed to the transfer engine) and the maker's edit data (applied
// to the engine's copies of the channel programs, the master data and the multi).
//
// Runs on the MIDI input thread. Every message comes from outside: each field is read only
// when the message holds it, and every index taken from a message (channel slot, layer,
// zone, master entry) is checked against what exists before it is used.

#include "engine/MidiCntrState.h"
#include "files/BlockRead.h"
#include "objects/SysexPacking.h"

namespace
{
/** Byte 4 of a universal General Information message: 01 asks, 02 answers. */
constexpr int identityReplyByte = 0x02;

/** Edit-data message fields (byte numbers from the F0). */
constexpr int commandByte = 5, slotByte = 8, subTypeByte = 9, indexByte = 10, operationByte = 11;
constexpr int payloadStart = 12;
/** A slot of 0x20 addresses no channel: the instrument's "current" marker. */
constexpr int noSlot = 0x20;
constexpr int editDataSent = 1;
/** The setup name of setup edit data sits before its packed part. */
constexpr int setupNameStart = 12, setupNameLength = 20, setupPackedStart = 32;

/** Device names from the identity reply. The first rule covers the older family (byte 7
    0x40, model in byte 9), the second the family codes of byte 6 with the member in byte 8. */
juce::String firstRuleName (int member)
{
    switch (member)
    {
    case 10:
        return "VELTMORE QN6MX";
    case 11:
        return "VELTMORE RD2";
    case 15:
        return "VELTMORE QN6R";
    case 16:
        return "VELTMORE RD3";
    case 19:
        return "VELTMORE ZANTO";
    case 64:
        return "VELTMORE QN6";
    default:
        return "Connected - Device Unknown";
    }
}

/** Empty when the second rule does not cover the family. */
juce::String secondRuleName (int family, int member)
{
    const juce::String unknown ("Connected - Device Unknown");
    switch (family)
    {
    case 0x41:
        return member == 3 ? "QN8 SE" : member == 1 ? "VELTMORE MELVO" : unknown;
    case 0x42:
        return member == 1 ? "VELTMORE MELVO SE" : unknown;
    case 0x44:
        return member == 3 ? "VELTMORE RD5" : unknown;
    case 0x46:
        return member == 3   ? "VELTMORE QN8 SE"
               : member == 2 ? "VELTMORE T4816"
               : member == 1 ? "VELTMORE QN8"
                             : unknown;
    default:
        return {};
    }
}

juce::MemoryBlock unpackFrom (const juce::Array<juce::uint8>& message, int start)
{
    if (start >= message.size())
        return {};
    return unpack7Bit (message.getRawDataPointer() + start, (size_t) (message.size() - start));
}

/** Empties block and fills it with data when there are any. */
void replaceBlock (juce::MemoryBlock& block, const juce::MemoryBlock& data)
{
    block.reset();
    if (! data.isEmpty())
        block = data;
}

/** Copies data into block at position, touching only positions the block has. */
void writeInto (juce::MemoryBlock& block, int position, const void* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (position + i < block.getSize())
            block[position + i] = static_cast<const char*> (data)[i];
}
} // namespace

juce::String MidiCntrState::identifiedDeviceName (const juce::Array<juce::uint8>& m, const juce::String& previous)
{
    juce::String name = previous;
    const int size = m.size();
    // A short reply reads its missing member codes as 0.
    const int member9 = size >= 10 ? m[9] : 0;
    const int member8 = size > 8 ? m[8] : 0;
    if (size >= 8 && m[7] == 0x40)
        name = firstRuleName (member9);
    if (size >= 7)
        if (const auto second = secondRuleName (m[6], member8); second.isNotEmpty())
            name = second;
    return name;
}

void MidiCntrState::parseSysexMessage (const juce::Array<juce::uint8>& m)
{
    const int size = m.size();
    if (size < 4)
        return;

    if (m[3] == 0x06)
    {
        // The identity reply. An identity request that comes back through a MIDI loop or a
        // thru connection is not an instrument answering: it must not put the editor on-line.
        if (m[1] != 0x7E || size < 5 || m[4] != identityReplyByte)
            return;
        {
            const juce::ScopedLock sl (lock);
            connectedDeviceName = identifiedDeviceName (m, connectedDeviceName);
        }
        // Nothing is sent back: an identity reply comes after every identity request (the
        // editor asks whenever its MIDI window opens or closes and a port is chosen), and the
        // instrument must not hear of anything the user did not change. A Level edit of the
        // sixteenth channel here would set that channel to -1 dB behind the mixer's back.
        postEngineEvent (EngineEvent::make (EngineEventCode::InstrumentOnline, 0, 0));
        return;
    }

    if (m[2] != MakerSysex::familyCode || m[3] != MakerSysex::memberCode || size <= commandByte)
        return;
    const int command = m[commandByte];

    // The instrument answers transfer requests with either object-transfer command.
    if (transferActive || command == MakerSysex::ObjectTransfer || command == MakerSysex::ObjectTransferB)
    {
        handToTransfer (m);
        // During a transfer every maker message belongs to it.
        if (transferActive)
            return;
    }
    else if (size >= 14 && m[slotByte] != noSlot && m[operationByte] == editDataSent && command >= 0x02 &&
             command <= 0x0D)
    {
        applyEditData (m);
    }

    if (size >= 11 && command == MakerSysex::MasterData && m[subTypeByte] == 3)
        reapplyMasterPrograms();
}

void MidiCntrState::handToTransfer (const juce::Array<juce::uint8>& m)
{
    // The mailbox queues the message (from its maker id on: byte k is message byte k + 1)
    // and hands each one to the transfer on the message thread, in the order they came.
    objectSet.fifo.pushMessage (m.getRawDataPointer() + 1, (size_t) (m.size() - 1));
}

void MidiCntrState::applyEditData (const juce::Array<juce::uint8>& m)
{
    const int size = m.size();
    const int command = m[commandByte];
    const int slot = m[slotByte];
    const int subType = m[subTypeByte];
    const int index = m[indexByte];

    if (command == MakerSysex::ProgramData)
    {
        // The slot is the MIDI channel whose program copy is meant.
        auto* copy = juce::isPositiveAndBelow (slot, 16) ? objectSet.channelPrograms[slot] : nullptr;
        if (copy == nullptr)
            return;
        switch (subType)
        {
        case 1:
        {
            if (size != 377)
                return;
            const auto layer = unpackFrom (m, payloadStart);
            {
                const juce::ScopedLock sl (lock);
                auto* target = copy->layers[index];
                if (target == nullptr)
                    return;
                replaceBlock (*target, layer);
                copy->changeCode = index;
            }
            break;
        }
        case 2:
        {
            if (size != 119)
                return;
            const juce::ScopedLock sl (lock);
            copy->changeCode = ObjProgramEditClass::ShortBlockArrived;
            break;
        }
        case 4:
        {
            const juce::ScopedLock sl (lock);
            copy->changeCode = ObjProgramEditClass::VptBlockArrived;
            break;
        }
        case 6:
        {
            const auto extra = unpackFrom (m, payloadStart);
            const juce::ScopedLock sl (lock);
            replaceBlock (copy->extraBytes, extra);
            copy->changeCode = ObjProgramEditClass::TrailingBlockArrived;
            break;
        }
        default:
            return;
        }
        copy->sendChangeMessage();
        return;
    }

    if (command == MakerSysex::MasterData)
    {
        auto& master = objectSet.master;
        if (subType > 3)
            return;
        // Sub-types 2, 1, 0 and 3 fill blocks 1, 2, 3 and 4.
        static constexpr int blockForSubType[] = { 3, 2, 1, 4 };
        const int blockNumber = blockForSubType[subType];
        const auto data = unpackFrom (m, payloadStart);
        {
            const juce::ScopedLock sl (lock);
            replaceBlock (master.blocks[blockNumber - 1], data);
            master.lastBlock = blockNumber;
        }
        master.sendChangeMessage();
        return;
    }

    if (command == MakerSysex::SetupData)
    {
        auto& multi = objectSet.multi;
        auto& common = multi.common;
        switch (subType)
        {
        case 0:
        {
            if (size != 85)
                return;
            // The setup name travels unpacked in bytes 12-31, a zero byte standing for the
            // space that pads names in the setup object.
            char name[setupNameLength];
            for (int i = 0; i < setupNameLength; ++i)
                name[i] = m[setupNameStart + i] == 0 ? ' ' : (char) m[setupNameStart + i];
            const auto data = unpackFrom (m, setupPackedStart);
            const juce::ScopedLock sl (lock);
            writeInto (common.commonBytes, 0, name, setupNameLength);
            if (data.getSize() == 45)
                writeInto (common.commonBytes, 23, data.getData(), data.getSize());
            multi.changeCode = ObjMultiClass::CommonNameArrived;
            break;
        }
        case 1:
        {
            if (size != 464)
                return;
            const auto data = unpackFrom (m, payloadStart);
            const juce::ScopedLock sl (lock);
            if (common.formFlag && data.getSize() == 394)
                writeInto (common.commonBytes, 68, data.getData(), data.getSize());
            else if (! common.formFlag && data.getSize() == 319)
                writeInto (common.commonBytes, 50, data.getData(), data.getSize());
            multi.changeCode = ObjMultiClass::CommonBodyArrived;
            break;
        }
        case 2:
        {
            const auto data = unpackFrom (m, payloadStart);
            const juce::ScopedLock sl (lock);
            const int zoneCount = BlockRead::u8 (common.commonBytes, common.formFlag ? 67 : 49);
            // The instrument names a zone up to one past its count; the multi has 16.
            auto* zone = index <= zoneCount + 1 ? multi.zones[index] : nullptr;
            if (zone == nullptr)
                return;
            zone->parseZone (data);
            multi.changeCode = index;
            break;
        }
        default:
            return;
        }
        multi.sendChangeMessage();
    }
}

void MidiCntrState::reapplyMasterPrograms()
{
    // Block 4 of the master data holds, for each MIDI channel, an 8-byte entry whose bytes
    // 2-3 are the program the instrument plays on it. Where the engine's Program row differs,
    // the channel takes the instrument's program.
    // Master data that comes just after a restored session describes the programs before it.
    if (answersHeldForSession())
        return;
    juce::MemoryBlock entries;
    {
        const juce::ScopedLock sl (lock);
        if (const auto& block = objectSet.master.blocks[3]; ! block.isEmpty())
            entries = block;
    }
    for (int channel = 0; channel < 16; ++channel)
    {
        const int at = 8 * channel + 2;
        // A block too short for the entry tells nothing about the channel, and program 0
        // is no program (the stores count from 1): both leave the channel alone.
        if (at + 2 > (int) entries.getSize())
            break;
        const int program = BlockRead::u16 (entries, at);
        if (program < 1)
            continue;
        const int row = programRow (channel);
        int current = 0;
        {
            const juce::ScopedLock sl (lock);
            current = currentValue (row);
        }
        if (current <= 0)
            current = 1;
        if (current != program)
            applyParameterChange (row, program, false);
    }
}
