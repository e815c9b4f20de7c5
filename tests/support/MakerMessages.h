#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The T4816's own system-exclusive messages, built byte by byte as the instrument sends them,
    for the tests, the benchmarks and the fuzz targets. They are written out here on purpose
    rather than taken from the plug-in's senders, so that a fault in those cannot hide itself
    in what a test expects.

    Every maker message opens with F0 07 46 02 <device id>: the manufacturer, the family, the
    member and the device (always 0 here). The object-transfer messages go on with
    <command> <operation> 00 <type: two 7-bit groups> <id: two 7-bit groups>; numbers are sent
    low group first. */
namespace MakerMessages
{
using Bytes = std::vector<juce::uint8>;

/** The object-transfer command the plug-in sends; the instrument answers with it, or with
    transferCommandB, which is read the same way. */
constexpr int transferCommand = 0x5A;
constexpr int transferCommandB = 0x5B;

/** The transfer operations. */
constexpr int readDataOp = 0x00;
constexpr int dataReplyOp = 0x01;
constexpr int ackOp = 0x02;
constexpr int nackOp = 0x03;
constexpr int infoReplyOp = 0x05;
constexpr int infoRequestOp = 0x20;

/** F0 07 46 02 00: the start every maker message shares. */
Bytes prefix();

/** value as count 7-bit groups, low group first, appended to m. */
void appendGroups (Bytes& m, int value, int count);

/** The head of an object-transfer message, up to and including the id (12 bytes, no F7). */
Bytes transferHead (int op, int type, int id, int command = transferCommand);

/** What the instrument answers to an InfoRequest for an object it holds: the object's size
    (three groups), a zero byte and the name in 20 characters, padded with spaces. */
Bytes infoReply (int type, int id, int size, const juce::String& name, int command = transferCommand);

/** One chunk of an object, answering a ReadData: offset and length (three groups each), the
    chunk packed 7 bits to the byte, and two check bytes (a 14-bit sum of the packed bytes,
    which the plug-in does not read). */
Bytes dataReply (int type, int id, int offset, int length, const juce::MemoryBlock& chunk,
                 int command = transferCommand);

/** The instrument's refusal, with its reason code; a negative code leaves the code out (a
    Nack cut short). */
Bytes nack (int type, int id, int code, int command = transferCommand);

/** A transfer message with nothing after the head: an Ack, or any other operation. */
Bytes bareTransfer (int op, int type, int id, int command = transferCommand);

/** Edit data: F0 07 46 02 00 <command> 00 00 <slot> <sub-type> <index> <operation>, the data
    packed 7 bits to the byte (padded with zero bytes up to totalLength when one is given), F7. */
Bytes editData (int command, int slot, int subType, int index, int operation, const juce::MemoryBlock& data,
                int totalLength = 0);

/** A channel's program selection: command 20, the channel and the program number in two
    groups, high group first. */
Bytes channelProgram (int channel, int value);

/** The multi select: command 11 and the setup number in two groups, high group first. */
Bytes multiSelect (int setup);

/** A message as the object transfer's mailbox takes it: everything after the F0. */
juce::MemoryBlock withoutF0 (const Bytes& message);
} // namespace MakerMessages
