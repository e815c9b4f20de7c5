// The engine's small senders: maker system-exclusive framing, name writes, object
// requests, controller sequences, notes and wheels to the instrument and to the host.
// Everything for the instrument leaves through the open output of MIDI_PORTS_Control;
// everything for the host goes into hostMidi.

#include "engine/MidiCntrState.h"
#include "objects/SysexPacking.h"
#include "parameters/ValueTexts.h"

namespace
{
/** Channel 1-16 as the status nibble; channel 0 plays on the first channel. */
int statusChannel (int channel) noexcept
{
    return channel == 0 ? 0 : channel - 1;
}

} // namespace

// -- maker system-exclusive messages ------------------------------------------------------

void MidiCntrState::sendSysexBody (const void* buffer, int length)
{
    // The caller's buffer starts with four placeholders for the header and ends with its F7;
    // from its byte 4 on it is the message from the maker command on.
    if (ports == nullptr || buffer == nullptr || length < 5)
        return;
    const auto* body = static_cast<const juce::uint8*> (buffer);
    juce::MemoryBlock message;
    MakerSysex::frameMessage (ports->deviceId, body + 4, (size_t) length - 5, message);
    ports->sendRawBytes (message.getData(), (int) message.getSize());
}

void MidiCntrState::sendSysexPayload (MIDI_PORTS_Control& target, const juce::MemoryBlock& payload)
{
    target.sendSysexPayload (payload);
}

int MidiCntrState::charCodeOf (const juce::String& character)
{
    return MakerSysex::nameCharCode (character);
}

void MidiCntrState::sendObjectName (int command, int objectId, int slot, const juce::String& name)
{
    if (objectId <= 0 || ports == nullptr)
        return;
    const auto message = MakerSysex::objectNameMessage (ports->deviceId, command, objectId, slot, name);
    ports->sendRawBytes (message.getData(), (int) message.getSize());
}

void MidiCntrState::requestObject (int kind, int objectId)
{
    if (objectId <= 0 || (kind != MakerSysex::ProgramData && kind != MakerSysex::SetupData))
        return;
    const int type = kind == MakerSysex::ProgramData ? ObjectType::Program : ObjectType::Setup;
    // The mailbox takes the single-object receive and sends its InfoRequest.
    objectSet.fifo.startSingleTransfer (type, objectId);
}

// -- controller sequences -------------------------------------------------------------------

void MidiCntrState::buildControllerSequence (juce::Array<juce::uint8>& out, int channel, int address1, int address2,
                                             int address3, int address4, int address5, int value)
{
    // A parameter address of five numbers on controllers 110-114, then the value + 8192 as
    // its high and low 7 bits on controllers 118 and 119.
    const int v = value + 8192;
    const int triples[7][2] = { { 110, address1 }, { 111, address2 }, { 112, address3 }, { 113, address4 },
                                { 114, address5 }, { 118, v / 128 },  { 119, v % 128 } };
    out.clearQuick();
    for (auto& t : triples)
    {
        out.add ((juce::uint8) channel);
        out.add ((juce::uint8) t[0]);
        out.add ((juce::uint8) t[1]);
    }
}

void MidiCntrState::addControllerSequence (juce::MidiBuffer& buffer, const juce::Array<juce::uint8>& triples,
                                           int samplePosition)
{
    for (int i = 0; i + 2 < triples.size(); i += 3)
    {
        // Channels above 15 all use the sixteenth channel's status.
        const int channel = triples[i];
        const juce::uint8 message[] = { (juce::uint8) (channel <= 14 ? 0xB0 + channel : 0xBF),
                                        (juce::uint8) (triples[i + 1] & 0x7F), (juce::uint8) (triples[i + 2] & 0x7F) };
        buffer.addEvent (message, 3, samplePosition);
    }
}

void MidiCntrState::sendControllerAddress (int channel, int parameter, int value)
{
    // The address 1 0 0 0 <parameter>, sent as it stands (no program bytes merged).
    sendParameterEdit (0, 1, (juce::uint8) channel, 0, 0, 0, (juce::uint8) parameter, value);
}

// -- notes and wheels -----------------------------------------------------------------------

void MidiCntrState::sendNoteOn (int channel, int key, int velocity)
{
    if (key < 0 || key > 127 || channel < 0 || channel > 16 || ports == nullptr || ! ports->outputOpen)
        return;
    const juce::uint8 message[] = { (juce::uint8) (0x90 + statusChannel (channel)), (juce::uint8) key,
                                    (juce::uint8) juce::jmin (127, velocity & 0xff) };
    ports->sendRawBytes (message, 3);
}

void MidiCntrState::sendNoteOff (int channel, int key)
{
    if (key < 0 || key > 127 || channel < 0 || channel > 16 || ports == nullptr || ! ports->outputOpen)
        return;
    const juce::uint8 message[] = { (juce::uint8) (0x80 + statusChannel (channel)), (juce::uint8) key, 0 };
    ports->sendRawBytes (message, 3);
}

void MidiCntrState::sendModWheel (int channel, int value, bool alsoToHost)
{
    if (alsoToHost)
        sendModWheelToHost (channel, value);
    if (channel < 0 || channel > 16 || ports == nullptr || ! ports->outputOpen)
        return;
    const juce::uint8 message[] = { (juce::uint8) (0xB0 + statusChannel (channel)), 1, (juce::uint8) (value & 0x7F) };
    ports->sendRawBytes (message, 3);
}

void MidiCntrState::sendPitchBend (int channel, int value, bool alsoToHost)
{
    if (alsoToHost)
        sendPitchBendToHost (channel, value);
    if (channel < 0 || channel > 16 || ports == nullptr || ! ports->outputOpen)
        return;
    const juce::uint8 message[] = { (juce::uint8) (0xE0 + statusChannel (channel)), (juce::uint8) (value & 0x7F),
                                    (juce::uint8) ((value >> 7) & 0x7F) };
    ports->sendRawBytes (message, 3);
}

void MidiCntrState::sendModWheelToHost (int channel, int value)
{
    // The channel is read as its low byte; a channel byte of 0 plays on the first channel.
    const int c = channel & 0xff;
    if (c > 16 || (value & 0xff) >= 128)
        return;
    addToHostMidi (juce::MidiMessage ((juce::uint8) (0xB0 + statusChannel (c)), 1, (juce::uint8) (value & 0x7F)));
}

void MidiCntrState::sendPitchBendToHost (int channel, int value)
{
    const int c = channel & 0xff;
    if (c > 16)
        return;
    addToHostMidi (juce::MidiMessage ((juce::uint8) (0xE0 + statusChannel (c)), (juce::uint8) (value & 0x7F),
                                      (juce::uint8) ((value >> 7) & 0x7F)));
}

// -- parameter names ------------------------------------------------------------------------

juce::String MidiCntrState::parameterBaseName (int row) const
{
    if (! juce::isPositiveAndBelow (row, paramValue.size()))
        return "N -00";
    juce::String codeText;
    {
        // The program-structure reader renames controller rows on the MIDI input and message
        // threads while hosts ask for names on theirs. A host reads every row's name at once:
        // under the engine lock each read would wait for whatever the MIDI input thread is
        // doing, so the names have a lock of their own, held only to copy one of them.
        const juce::SpinLock::ScopedLockType names (codeLock);
        codeText = codeOf (row);
    }
    const int code = codeText.getIntValue();
    switch (entryOf (paramNameKind, row))
    {
    case ParamNameKind::Mixer:
    {
        juce::String name;
        mixerParamName (name, code);
        return name;
    }
    case ParamNameKind::Controller:
        return codeText.isNotEmpty() ? codeText : "MIDI " + juce::String (entryOf (paramNumber, row));
    case ParamNameKind::Global:
        return juce::isPositiveAndBelow (code - 400, 11) ? paramText (globalNameEntry (code)) : juce::String();
    default:
        return {};
    }
}
