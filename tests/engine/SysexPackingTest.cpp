/*
 * Checks the code that spreads eight-bit data over bytes below 0x80 and back, and the builders and
 * recogniser of system-exclusive messages, against fixed byte lists. The helpers at the top
 * convert between juce::MemoryBlock, which the packing and message code uses, and std::vector,
 * which gtest can compare and print. Packing is checked by exact bytes, by length and by round
 * trip; the message tests pin framing, the order of split numbers, the name field and the header
 * check. The tests share no state, so they can run in any order.
 */
#include "objects/SysexPacking.h"
#include "objects/ObjectType.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

Bytes toBytes (const juce::MemoryBlock& b)
{
    const auto* p = static_cast<const juce::uint8*> (b.getData());
    return Bytes (p, p + b.getSize());
}

juce::MemoryBlock block (const Bytes& b)
{
    return juce::MemoryBlock (b.data(), b.size());
}

Bytes packed (const Bytes& data)
{
    juce::MemoryBlock out;
    packBytes7Bit (data.data(), data.size(), out);
    return toBytes (out);
}

Bytes text (const char* s)
{
    // The length from strlen leaves out the terminating zero, so "abc" gives three bytes.
    return Bytes (s, s + std::strlen (s));
}
} // namespace

TEST (SevenBitPacking, KnownVectorsPackAndUnpackWithOrWithoutF7)
{
    struct Case
    {
        const char* name;
        Bytes data, packedBytes;
    };
    // Bits go out lowest first, and what a byte has left over moves into the next. For "abc", 0x61
    // fits in seven bits and carries 0; 0x62 shifted left by one is 0xC4, which leaves 0x44 and
    // carries 1; 0x63 shifted left by two, plus that 1, is 0x18D, which leaves 0x0D and carries 3,
    // the last byte.
    const Case cases[] = {
        { "abc", text ("abc"), { 0x61, 0x44, 0x0D, 0x03 } },
        { "abcdefgh", text ("abcdefgh"), { 0x61, 0x44, 0x0D, 0x23, 0x56, 0x4C, 0x59, 0x33, 0x68, 0x00 } },
        { "one FF", { 0xFF }, { 0x7F, 0x01 } },
        { "seven FF", Bytes (7, 0xFF), { 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F } },
        { "empty", {}, {} },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (packed (c.data), c.packedBytes);
        EXPECT_EQ (toBytes (unpack7Bit (block (c.packedBytes))), c.data);
        // Unpacking must give the same data when the closing F7 is still attached: it ends the
        // data and adds no bits.
        auto withEnd = c.packedBytes;
        withEnd.push_back (0xF7);
        EXPECT_EQ (toBytes (unpack7Bit (block (withEnd))), c.data);
    }
}

TEST (SevenBitPacking, LengthsFollowTheGroupRule)
{
    // Each started group of seven bytes costs one extra: 2048 bytes make 293 groups, so 2048 + 293
    // = 2341.
    const std::pair<size_t, size_t> lengths[] = { { 0, 0 },  { 1, 2 },   { 6, 7 },      { 7, 8 },
                                                  { 8, 10 }, { 14, 16 }, { 2048, 2341 } };
    for (auto [data, expected] : lengths)
    {
        EXPECT_EQ (packed (Bytes (data, 0x55)).size(), expected) << data;
        EXPECT_EQ (packedLength7Bit (data), expected) << data;
    }
    // Nine packed bytes carry seven whole bytes: the ninth alone holds no whole byte.
    EXPECT_EQ (unpack7Bit (block (Bytes (9, 0x11))).getSize(), 7u);
    // One packed byte holds seven bits, too few for a whole byte, and a lone F7 holds no data.
    EXPECT_EQ (unpack7Bit (block ({ 0x12 })).getSize(), 0u);
    EXPECT_EQ (unpack7Bit (block ({ 0xF7 })).getSize(), 0u);
    EXPECT_EQ (unpack7Bit (block ({})).getSize(), 0u);
}

TEST (SevenBitPacking, RoundTripsEveryLengthAndNeverWritesBit7)
{
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    std::mt19937 random (4816);
    for (size_t length = 0; length <= 4096; ++length)
    {
        Bytes data (length);
        for (auto& b : data)
            b = (juce::uint8) random();
        const auto p = packed (data);
        ASSERT_EQ (p.size(), packedLength7Bit (length));
        for (auto b : p)
            ASSERT_LT (b, 0x80) << "length " << length;
        ASSERT_EQ (toBytes (unpack7Bit (block (p))), data) << "length " << length;
        auto withEnd = p;
        withEnd.push_back (0xF7);
        ASSERT_EQ (toBytes (unpack7Bit (block (withEnd))), data) << "length " << length << " with F7";
    }
}

TEST (SevenBitPacking, EditDataWriteBufferHasHeadPackedDataAndF7)
{
    juce::MemoryBlock out;
    pack7Bit (3, 4, block (text ("abc")), 3, out);
    EXPECT_EQ (toBytes (out), (Bytes { 0xF0, 0x07, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x04, 0x00, 0x03, 0x61, 0x44,
                                       0x0D, 0x03, 0xF7 }));
    // The same block is passed again without clearing: 12 bytes, the 11 of the head plus F7, show
    // that its old contents are replaced.
    pack7Bit (0, 0, {}, 1, out);
    EXPECT_EQ (out.getSize(), 12u);
    // Values the callers should never pass are still kept out of bit 7.
    pack7Bit (0x90, 0x85, {}, 0xFF, out);
    const auto bytes = toBytes (out);
    // Starts after the fixed F0 07 00 00 and stops before the closing F7, which has bit 7 set by
    // design.
    for (size_t i = 4; i + 1 < bytes.size(); ++i)
        EXPECT_LT (bytes[i], 0x80) << i;
}

TEST (MakerMessages, BuildersWriteTheProtocolsBytes)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock built;
        Bytes expected;
    };
    // The payload builders return only the inner bytes, so those cases are framed here; the other
    // builders' results are compared as they come.
    auto framed = [] (const juce::MemoryBlock& payload)
    {
        juce::MemoryBlock m;
        MakerSysex::frameMessage (0, payload.getData(), payload.getSize(), m);
        return m;
    };
    // The order of split numbers differs between messages. Channel program sends the high seven
    // bits first: 1000 = 7 * 128 + 104 gives 07 68. The info request sends the low ones first:
    // 4097 = 32 * 128 + 1 gives 01 20. Read data uses three bytes, low first, so 2048 becomes 00
    // 10 00.
    const Case cases[] = {
        { "channel program 3, 4096",
          framed (MakerSysex::channelProgramPayload (3, 4096)),
          { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, 0x03, 0x20, 0x00, 0xF7 } },
        { "channel program 0, 1000",
          framed (MakerSysex::channelProgramPayload (0, 1000)),
          { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x20, 0x00, 0x07, 0x68, 0xF7 } },
        { "multi select 2*128+5",
          framed (MakerSysex::multiSelectPayload (2 * 128 + 5)),
          { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, 0x02, 0x05, 0xF7 } },
        { "current channel 9",
          framed (MakerSysex::currentChannelPayload (9)),
          { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x40, 0x09, 0xF7 } },
        { "info request setup 4097",
          MakerSysex::infoRequestBody (ObjectType::Setup, 4097),
          { 0x00, 0x00, 0x00, 0x00, 0x5A, 0x20, 0x00, 0x1B, 0x01, 0x01, 0x20, 0xF7 } },
        { "read data 2048/2048",
          MakerSysex::readDataBody (ObjectType::Program, 5, 2048, 2048),
          { 0x00, 0x00, 0x00, 0x00, 0x5A, 0x00, 0x00, 0x0A, 0x01, 0x05, 0x00, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00,
            0xF7 } },
        { "name Pad",
          MakerSysex::objectNameMessage (0, 0x0B, 7, 0, "Pad"),
          { 0xF0, 0x07, 0x46, 0x02, 0x00, 0x0B, 0x00, 0x07, 0x00, 0x00, 0x00, 0x11, 0x50, 0x61, 0x64, 0x20,
            0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0xF7 } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (toBytes (c.built), c.expected);
    }
}

TEST (MakerMessages, NameCharactersAboveAsciiNeverBecomeStatusBytes)
{
    // Codes 20 to 127 are kept, with both edges tested; anything else, and a string that is not
    // exactly one character, becomes a space (32).
    const struct
    {
        const char* utf8;
        int code;
    } cases[] = { { "~", 126 },       { "\x14", 20 },  { "\x13", 32 }, { "\xc3\xa9", 32 }, { "\xc2\x90", 32 },
                  { "\xc2\x9f", 32 }, { "\x7f", 127 }, { "", 32 },     { "ab", 32 } };
    for (auto& c : cases)
        EXPECT_EQ (MakerSysex::nameCharCode (juce::String (juce::CharPointer_UTF8 (c.utf8))), c.code) << c.utf8;

    // A whole name of such characters: every byte between F0 and F7 is a data byte.
    const auto name =
        juce::String (juce::CharPointer_UTF8 ("\xc2\x90\xc2\x80\xc3\xa9t\xc3\xa9 Pad \xe2\x86\x92 long name cut"));
    // The name has more than 16 characters but its field holds 16, so the message stays at 31
    // bytes, as it does for the padded "Pad".
    const auto m = toBytes (MakerSysex::objectNameMessage (0, 0x02, 16383, 15, name));
    ASSERT_EQ (m.size(), 31u);
    for (size_t i = 1; i + 1 < m.size(); ++i)
        EXPECT_LT (m[i], 0x80) << "byte " << i;
    // The name starts at byte 12 with one byte per character, not per UTF-8 byte: three replaced
    // characters put the 't' at 15.
    EXPECT_EQ (m[12], 0x20);
    EXPECT_EQ (m[15], 't');
    // Number 16383 is the largest that fits in two seven-bit bytes, so both are 7F.
    EXPECT_EQ (m[6], 0x7F);
    EXPECT_EQ (m[7], 0x7F);
}

TEST (MakerMessages, RecognisesMakerMessagesByFamilyAndMember)
{
    // Bytes 1 and 4 differ from those the builders write, yet the message must be accepted; the
    // other one differs in byte 3 and must not be.
    const Bytes maker { 0xF0, 0x00, 0x46, 0x02, 0x33, 0x5A, 0xF7 };
    const Bytes other { 0xF0, 0x07, 0x46, 0x03, 0x00, 0x5A, 0xF7 };
    EXPECT_TRUE (MakerSysex::isMakerMessage (maker.data(), maker.size()));
    EXPECT_FALSE (MakerSysex::isMakerMessage (other.data(), other.size()));
    // Three bytes end before byte 3, which is needed to decide.
    EXPECT_FALSE (MakerSysex::isMakerMessage (maker.data(), 3));
}
