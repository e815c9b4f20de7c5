/*
 * Converts 8-bit data to and from the 7-bit bytes a MIDI system exclusive message can carry, and
 * builds messages for the instrument. The payload functions return bare bytes without header or
 * end byte, which frameMessage adds, as objectNameMessage shows. pack7Bit and the transfer bodies
 * instead start with four bytes reserved for the header and bring their own 0xF7. Numbers above
 * 127 are split into 7-bit groups, high group first in the payloads and low group first in the
 * transfer bodies.
 */
#include "objects/SysexPacking.h"

size_t packedLength7Bit (size_t size) noexcept
{
    // A rest of k bytes has 8k bits and needs k + 1 packed bytes. 16 bytes are two full groups and
    // a rest of 2: 16 + 3 = 19.
    const size_t rest = size % 7;
    return (size / 7) * 8 + (rest > 0 ? rest + 1 : 0);
}

size_t packBytes7Bit (const void* data, size_t size, juce::MemoryBlock& out)
{
    const auto* in = static_cast<const juce::uint8*> (data);
    const size_t packedSize = packedLength7Bit (size);
    // The packed bytes are appended, so what out already holds, such as the head from pack7Bit,
    // stays in front. The write pointer is taken after the resize because that may move the block.
    const size_t start = out.getSize();
    out.setSize (start + packedSize, true);
    auto* dest = static_cast<juce::uint8*> (out.getData()) + start;

    // Each group of 7 data bytes is 56 bits; the packed bytes take them 7 at a time, least
    // significant first. A short last group is padded with zero bytes and cut after the
    // packed byte that holds its last bit.
    for (size_t group = 0; group * 7 < size; ++group)
    {
        juce::uint8 b[7] {};
        const size_t count = juce::jmin ((size_t) 7, size - group * 7);
        std::memcpy (b, in + group * 7, count);
        // Each packed byte joins the low bits of one data byte to the high bits left over from the
        // one before. The two bytes FF 01 become 7F 03 00.
        const juce::uint8 packed[8] = {
            (juce::uint8) (b[0] & 0x7F),
            (juce::uint8) (((b[1] << 1) & 0x7E) | (b[0] >> 7)),
            (juce::uint8) (((b[2] << 2) & 0x7C) | (b[1] >> 6)),
            (juce::uint8) (((b[3] << 3) & 0x78) | (b[2] >> 5)),
            (juce::uint8) (((b[4] << 4) & 0x70) | (b[3] >> 4)),
            (juce::uint8) (((b[5] << 5) & 0x60) | (b[4] >> 3)),
            (juce::uint8) (((b[6] << 6) & 0x40) | (b[5] >> 2)),
            (juce::uint8) (b[6] >> 1),
        };
        const size_t produced = count == 7 ? 8 : count + 1;
        std::memcpy (dest, packed, produced);
        dest += produced;
    }
    return packedSize;
}

// Replaces out by an 11-byte head, the packed data and the end byte, so 7 data bytes give 11 + 8 +
// 1 = 20. Slot, sub-type and operation keep their low 7 bits only: slot 130 is sent as 2.
void pack7Bit (int slot, int subType, const juce::MemoryBlock& data, int operation, juce::MemoryBlock& out)
{
    out.reset();
    // Bytes 0-3 stand in for the header, which the sender writes over them; from byte 4 on
    // the buffer is the message from its maker command (program data) on.
    const juce::uint8 head[] = { 0xF0,
                                 MakerSysex::makerId,
                                 0x00,
                                 0x00,
                                 MakerSysex::ProgramData,
                                 0x00,
                                 0x00,
                                 (juce::uint8) (slot & 0x7F),
                                 (juce::uint8) (subType & 0x7F),
                                 0x00,
                                 (juce::uint8) (operation & 0x7F) };
    out.append (head, sizeof (head));
    packBytes7Bit (data.getData(), data.getSize(), out);
    const juce::uint8 end = 0xF7;
    out.append (&end, 1);
}

juce::MemoryBlock unpack7Bit (const juce::MemoryBlock& packed)
{
    return unpack7Bit (packed.getData(), packed.getSize());
}

juce::MemoryBlock unpack7Bit (const void* data, size_t size)
{
    const auto* in = static_cast<const juce::uint8*> (data);
    // The end byte is optional. Left in, it would be masked to 0x77 and decoded as data; a packed
    // byte is below 0x80, so it cannot be mistaken for the end.
    if (size > 0 && in[size - 1] == 0xF7)
        --size;

    const size_t groups = size / 8, tail = size % 8;
    // A tail of n packed bytes yields n - 1 data bytes. A single leftover byte has just 7 bits,
    // too few for a data byte, and is dropped.
    const size_t resultSize = groups * 7 + (tail >= 2 ? tail - 1 : 0);
    juce::MemoryBlock result (resultSize, true);
    auto* out = static_cast<juce::uint8*> (result.getData());

    for (size_t group = 0; group * 8 < size; ++group)
    {
        juce::uint8 p[8] {};
        const size_t count = juce::jmin ((size_t) 8, size - group * 8);
        // Clearing bit 7 keeps a stray high bit from spilling into the neighbouring byte through
        // the shifts below.
        for (size_t i = 0; i < count; ++i)
            p[i] = (juce::uint8) (in[group * 8 + i] & 0x7F);
        // The reverse of the packing: each data byte takes the remaining high bits of one packed
        // byte and the low bits of the next, so 7F 03 00 gives FF 01 again.
        const juce::uint8 bytes[7] = {
            (juce::uint8) (p[0] | (p[1] << 7)),        (juce::uint8) ((p[1] >> 1) | (p[2] << 6)),
            (juce::uint8) ((p[2] >> 2) | (p[3] << 5)), (juce::uint8) ((p[3] >> 3) | (p[4] << 4)),
            (juce::uint8) ((p[4] >> 4) | (p[5] << 3)), (juce::uint8) ((p[5] >> 5) | (p[6] << 2)),
            (juce::uint8) ((p[6] >> 6) | (p[7] << 1)),
        };
        const size_t produced = count == 8 ? 7 : (count >= 2 ? count - 1 : 0);
        if (produced > 0)
            std::memcpy (out, bytes, produced);
        out += produced;
    }
    return result;
}

namespace MakerSysex
{
bool isMakerMessage (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    return bytes != nullptr && size >= 4 && bytes[0] == 0xF0 && bytes[2] == familyCode && bytes[3] == memberCode;
}

void frameMessage (int deviceId, const void* payload, size_t size, juce::MemoryBlock& out)
{
    // out is resized and overwritten before the payload is read, so the payload must not lie
    // inside out.
    out.setSize (size + headerSize + 1, false);
    auto* bytes = static_cast<juce::uint8*> (out.getData());
    bytes[0] = 0xF0;
    bytes[1] = makerId;
    bytes[2] = familyCode;
    bytes[3] = memberCode;
    bytes[4] = (juce::uint8) (deviceId & 0x7F);
    const auto* in = static_cast<const juce::uint8*> (payload);
    // A byte with bit 7 set would be a MIDI status byte and break up the message. The mask
    // prevents that but loses the bit, 200 becoming 72, so larger values have to be split into
    // groups beforehand.
    for (size_t i = 0; i < size; ++i)
        bytes[headerSize + i] = (juce::uint8) (in[i] & 0x7F);
    bytes[headerSize + size] = 0xF7;
}

void appendGroups (juce::MemoryBlock& out, int value, int groups)
{
    for (int i = 0; i < groups; ++i)
    {
        // 300 in two groups is 44, 2 (2 * 128 + 44). Bits beyond the groups asked for are dropped:
        // two groups reach 16383, three reach 2097151.
        const juce::uint8 b = (juce::uint8) (((unsigned) value >> (7 * i)) & 0x7F);
        out.append (&b, 1);
    }
}

static juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (int v : values)
    {
        const juce::uint8 b = (juce::uint8) (v & 0x7F);
        block.append (&b, 1);
    }
    return block;
}

juce::MemoryBlock channelProgramPayload (int channel, int program)
{
    // High group first, the reverse of appendGroups: program 300 is sent as 2, 44.
    return bytesOf ({ ChannelProgram, channel, program / 128, program % 128 });
}

juce::MemoryBlock multiSelectPayload (int multi)
{
    return bytesOf ({ MultiSelect, multi / 128, multi % 128 });
}

juce::MemoryBlock currentChannelPayload (int channel)
{
    return bytesOf ({ CurrentChannel, channel });
}

static juce::MemoryBlock transferBody (int op, int objectType, int objectId)
{
    // Four placeholders for the header, then 5A op 00 and the type and id, low group first.
    auto body = bytesOf ({ 0, 0, 0, 0, ObjectTransfer, op, 0 });
    appendGroups (body, objectType, 2);
    appendGroups (body, objectId, 2);
    return body;
}

juce::MemoryBlock infoRequestBody (int objectType, int objectId)
{
    // The body ends itself and must not pass through frameMessage, which would mask its 0xF7 to
    // 0x77 and add a second header.
    auto body = transferBody (InfoRequest, objectType, objectId);
    const juce::uint8 end = 0xF7;
    body.append (&end, 1);
    return body;
}

juce::MemoryBlock readDataBody (int objectType, int objectId, int offset, int length)
{
    auto body = transferBody (ReadData, objectType, objectId);
    // Offset and length get three groups where type and id get two, so the whole body is always 7
    // + 4 + 6 + 1 = 18 bytes.
    appendGroups (body, offset, 3);
    appendGroups (body, length, 3);
    const juce::uint8 end = 0xF7;
    body.append (&end, 1);
    return body;
}

int nameCharCode (const juce::String& character)
{
    // Whatever is not exactly one character in the accepted range becomes a space, so each name
    // position gives one 7-bit byte; a character with code 233 is sent as 32.
    if (character.length() != 1)
        return 32;
    const auto c = (int) character[0];
    return c >= 20 && c <= 127 ? c : 32;
}

juce::MemoryBlock objectNameMessage (int deviceId, int command, int objectId, int slot, const juce::String& name)
{
    juce::MemoryBlock payload = bytesOf ({ command, objectId / 128, objectId % 128, slot, 0, 0, EditName });
    // Short names are padded and the loop below reads the first 16 characters only, so the payload
    // is 7 + 16 + 2 = 25 bytes for a name of any length.
    auto padded = name;
    while (padded.length() < 16)
        padded << ' ';
    for (int i = 0; i < 16; ++i)
    {
        const juce::uint8 code = (juce::uint8) nameCharCode (padded.substring (i, i + 1));
        payload.append (&code, 1);
    }
    const juce::uint8 tail[] = { 0, 0 };
    payload.append (tail, 2);

    juce::MemoryBlock message;
    frameMessage (deviceId, payload.getData(), payload.getSize(), message);
    return message;
}
} // namespace MakerSysex
