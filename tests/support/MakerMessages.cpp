/*
 * Builds each message as a plain byte vector that the caller owns. The transfer replies grow from
 * transferHead, which itself grows from prefix, while edit data and the two selections start from
 * prefix directly. Each builder appends its fields in wire order and closes with F7, so the shared
 * heads must stay unterminated.
 */
#include "support/MakerMessages.h"

#include "objects/SysexPacking.h"

namespace MakerMessages
{
Bytes prefix()
{
    return { 0xF0, 0x07, 0x46, 0x02, 0x00 };
}

void appendGroups (Bytes& m, int value, int count)
{
    // Bits above the last group are dropped: 300 in two groups gives 2C 02, but in one group only
    // 2C.
    for (int g = 0; g < count; ++g)
        m.push_back ((juce::uint8) ((value >> (7 * g)) & 0x7f));
}

Bytes transferHead (int op, int type, int id, int command)
{
    auto m = prefix();
    m.push_back ((juce::uint8) command);
    m.push_back ((juce::uint8) op);
    m.push_back (0x00);
    appendGroups (m, type, 2);
    appendGroups (m, id, 2);
    return m;
}

Bytes infoReply (int type, int id, int size, const juce::String& name, int command)
{
    auto m = transferHead (infoReplyOp, type, id, command);
    appendGroups (m, size, 3);
    m.push_back (0x00);
    // A longer name is cut at 20 characters, so the reply's length never varies.
    for (int i = 0; i < 20; ++i)
        m.push_back ((juce::uint8) (i < name.length() ? (name[i] & 0x7f) : 0x20));
    m.push_back (0xF7);
    return m;
}

Bytes dataReply (int type, int id, int offset, int length, const juce::MemoryBlock& chunk, int command)
{
    auto m = transferHead (dataReplyOp, type, id, command);
    // Offset and length go out as given, unchecked against the chunk, so a test can make them
    // disagree.
    appendGroups (m, offset, 3);
    appendGroups (m, length, 3);
    juce::MemoryBlock packed;
    packBytes7Bit (chunk.getData(), chunk.getSize(), packed);
    const auto* p = static_cast<const juce::uint8*> (packed.getData());
    m.insert (m.end(), p, p + packed.getSize());
    int sum = 0;
    for (size_t i = 0; i < packed.getSize(); ++i)
        sum += p[i];
    // The sum covers the packed bytes alone, low group first.
    m.push_back ((juce::uint8) (sum & 0x7f));
    m.push_back ((juce::uint8) ((sum >> 7) & 0x7f));
    m.push_back (0xF7);
    return m;
}

Bytes nack (int type, int id, int code, int command)
{
    auto m = transferHead (nackOp, type, id, command);
    if (code >= 0)
        m.push_back ((juce::uint8) (code & 0x7f));
    m.push_back (0xF7);
    return m;
}

Bytes bareTransfer (int op, int type, int id, int command)
{
    auto m = transferHead (op, type, id, command);
    m.push_back (0xF7);
    return m;
}

Bytes editData (int command, int slot, int subType, int index, int operation, const juce::MemoryBlock& data,
                int totalLength)
{
    auto m = prefix();
    for (int b : { command, 0, 0, slot, subType, index, operation })
        m.push_back ((juce::uint8) b);
    juce::MemoryBlock packed;
    packBytes7Bit (data.getData(), data.getSize(), packed);
    const auto* p = static_cast<const juce::uint8*> (packed.getData());
    m.insert (m.end(), p, p + packed.getSize());
    // Stops one byte short so that F7 brings the message to exactly totalLength; a longer message
    // is not cut.
    while (totalLength > 0 && (int) m.size() < totalLength - 1)
        m.push_back (0);
    m.push_back (0xF7);
    return m;
}

Bytes channelProgram (int channel, int value)
{
    auto m = prefix();
    // Here 300 becomes 02 2C; values from 16384 up would overflow the high group's seven bits.
    for (int b : { 0x20, channel, value / 128, value % 128, 0xF7 })
        m.push_back ((juce::uint8) b);
    return m;
}

Bytes multiSelect (int setup)
{
    auto m = prefix();
    for (int b : { 0x11, setup / 128, setup % 128, 0xF7 })
        m.push_back ((juce::uint8) b);
    return m;
}

juce::MemoryBlock withoutF0 (const Bytes& message)
{
    // Without this, size() - 1 would wrap round to a huge length.
    if (message.empty())
        return {};
    return juce::MemoryBlock (message.data() + 1, message.size() - 1);
}
} // namespace MakerMessages
