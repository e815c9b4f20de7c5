#pragma once

#include <juce_core/juce_core.h>

/* The maker's system-exclusive protocol.

   Every maker message starts with the header F0 07 46 02 <device id> and ends with F7;
   byte 5 is the maker command. Between F0 and F7 every byte is a data byte (bit 7 clear):
   a byte of 0x80 or above inside the message would be read by the instrument as a new
   status byte and end the message early, so every builder here masks what it writes to
   7 bits. Numbers that span several bytes are split into 7-bit groups, least significant
   group first, unless a layout names a high and a low part.

   Object data is 8-bit; inside a message it travels "7-bit packed": the data bytes are one
   bit stream (least significant bit of byte 0 first) that is cut into 7-bit groups, so 7
   data bytes become 8 packed bytes. */

/** Packs data into 7-bit bytes and appends them to out; returns the packed length
    (8 per full group of 7 bytes, r + 1 for a tail of r bytes). */
size_t packBytes7Bit (const void* data, size_t size, juce::MemoryBlock& out);

/** The packed length of size data bytes. */
size_t packedLength7Bit (size_t size) noexcept;

/** Replaces out with a sender buffer for an edit-data write (4 placeholder bytes, then the
    message from its maker command to its F7): F0 07 ?? ?? 02 00 00 slot subType 00
    operation, the packed data, F7. The buffer is 12 bytes longer than the packed data. */
void pack7Bit (int slot, int subType, const juce::MemoryBlock& data, int operation, juce::MemoryBlock& out);

/** The bytes a packed range carries. A closing F7 is dropped first; a trailing group of one
    byte carries no whole byte and gives nothing. Bit 7 of each packed byte is ignored. */
juce::MemoryBlock unpack7Bit (const juce::MemoryBlock& packed);
juce::MemoryBlock unpack7Bit (const void* packed, size_t size);

namespace MakerSysex
{
/** Header bytes 1-3: maker id, model family, model member. */
inline constexpr juce::uint8 makerId = 0x07, familyCode = 0x46, memberCode = 0x02;
inline constexpr int headerSize = 5;

/** The maker command: byte 5 of every maker message. */
enum MakerCommand
{
    ProgramData = 0x02,
    MasterData = 0x04,
    EditCommand05 = 0x05,
    SetupData = 0x0B,
    EditCommand0D = 0x0D,
    MultiSelect = 0x11,
    ChannelProgram = 0x20,
    CurrentChannel = 0x40,
    ObjectTransfer = 0x5A,
    ObjectTransferB = 0x5B
};

/** Byte 6 of an object-transfer message. */
enum ObjectTransferOp
{
    ReadData = 0x00,
    DataReply = 0x01,
    Ack = 0x02,
    Nack = 0x03,
    InfoReply = 0x05,
    InfoRequest = 0x20
};

/** Byte 11 of an edit-data message. */
enum EditOperation
{
    EditDataSent = 1,
    EditDataWritten = 3,
    EditName = 0x11
};

/** A received message is a maker message when bytes 2 and 3 are 46 02 (bytes 1 and 4
    are not compared). */
bool isMakerMessage (const void* data, size_t size) noexcept;

/** Replaces out with F0 07 46 02 <device id>, the payload (each byte masked to 7 bits)
    and F7. */
void frameMessage (int deviceId, const void* payload, size_t size, juce::MemoryBlock& out);

/** Appends groups 7-bit groups of value, least significant first. */
void appendGroups (juce::MemoryBlock& out, int value, int groups);

/** Payloads for MIDI_PORTS_Control::sendSysexPayload (maker command first). */
juce::MemoryBlock channelProgramPayload (int channel, int program); // 20 ch hi lo
juce::MemoryBlock multiSelectPayload (int multi);                   // 11 hi lo
juce::MemoryBlock currentChannelPayload (int channel);              // 40 ch

/** Sender buffers (4 placeholders, then the message from its maker command to F7) for
    the object-transfer requests: 12 bytes for an InfoRequest, 18 for a ReadData. */
juce::MemoryBlock infoRequestBody (int objectType, int objectId);
juce::MemoryBlock readDataBody (int objectType, int objectId, int offset, int length);

/** The 31-byte ObjectNameMessage: command 0x02 (program) or 0x0B (setup), the object id
    as two 7-bit halves high first, the slot, 00 00 11, sixteen character codes of the
    name padded with spaces, 00 00 F7. */
juce::MemoryBlock objectNameMessage (int deviceId, int command, int objectId, int slot, const juce::String& name);

/** The byte that stands for one character in an instrument name: its code point for a
    text of exactly one character from 20 to 127 (decimal); a space for anything else, an
    empty or longer text included. Characters 128 and above never become name bytes:
    they would be status bytes inside the message. */
int nameCharCode (const juce::String& character);
} // namespace MakerSysex
