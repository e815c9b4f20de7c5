/*
 * Checks the bytes the engine's send methods put on the wire, and which calls must send nothing.
 * One table drives most of it: an entry pairs a call with the messages expected, and a single loop
 * runs the entries against one simulated instrument, clearing its record and the cable's timing
 * before each. Separate tests follow the wheels' second path into the queue of MIDI for the host,
 * try senders with the output closed, and look up parameter names.
 */
#include "MidiLinkFixture.h"
#include "support/ControllerSequence.h"

#include "objects/SysexPacking.h"

#include <functional>

namespace
{
// One row of the sender table. An empty expected list is a check too: the call must then send
// nothing at all.
struct SenderCase
{
    const char* name;
    std::function<void (MidiCntrState&)> action;
    std::vector<Bytes> expected;
};

// Builds a complete name message: the given head, sixteen characters, two zeros and the closing
// F7. Exactly sixteen characters are read with no look at the terminator, so callers must pad
// shorter names with spaces themselves.
Bytes nameMessage (std::initializer_list<int> head, const char* name16)
{
    auto b = bytesOf (head);
    for (int i = 0; i < 16; ++i)
        b.push_back ((juce::uint8) name16[i]);
    b.push_back (0);
    b.push_back (0);
    b.push_back (0xF7);
    return b;
}

// Copies the bytes out because each entry only points into the MIDI buffer. Reading leaves the
// queue as it was, which lets a test count earlier messages again later.
std::vector<Bytes> hostMidiOf (MidiCntrState& engine)
{
    std::vector<Bytes> out;
    for (const auto m : engine.pendingHostMidi())
        out.emplace_back (m.data, m.data + m.numBytes);
    return out;
}
} // namespace

TEST (MidiSenders, EverySenderGoesOutByteForByte)
{
    // Number formats differ between senders. A name carries its object id high seven bits first
    // (1000 = 7 * 128 + 104, so 07 68), a request low bits first (4097 = 32 * 128 + 1, so 01 20).
    // Controller addresses count channels from 0, hold larger ones to 15 and add 8192 to the
    // value, so -1 becomes 8191, sent as 3F 7F. Notes and wheels count channels from 1.
    const SenderCase cases[] = {
        { "identity request",
          [] (MidiCntrState& e) { e.sendIdentityRequest(); },
          { bytesOf ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }) } },
        { "program name Grand",
          [] (MidiCntrState& e) { e.sendObjectName (0x02, 1000, 3, "Grand"); },
          { nameMessage ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x02, 0x07, 0x68, 0x03, 0x00, 0x00, 0x11 },
                         "Grand           ") } },
        { "setup name of 20 characters is cut to 16",
          [] (MidiCntrState& e) { e.sendObjectName (0x0B, 1, 0, "ABCDEFGHIJKLMNOPQRST"); },
          { nameMessage ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11 },
                         "ABCDEFGHIJKLMNOP") } },
        { "empty name is sixteen spaces",
          [] (MidiCntrState& e) { e.sendObjectName (0x02, 5, 0, {}); },
          { nameMessage ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0x11 },
                         "                ") } },
        { "name of object 0 sends nothing", [] (MidiCntrState& e) { e.sendObjectName (0x02, 0, 0, "X"); }, {} },
        { "request setup 4097",
          [] (MidiCntrState& e) { e.requestObject (11, 4097); },
          { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x5A, 0x20, 0x00, 0x1B, 0x01, 0x01, 0x20, 0xF7 }) } },
        { "request program 5",
          [] (MidiCntrState& e) { e.requestObject (2, 5); },
          { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x5A, 0x20, 0x00, 0x0A, 0x01, 0x05, 0x00, 0xF7 }) } },
        { "request of kind 3 or id 0 sends nothing",
          [] (MidiCntrState& e)
          {
              e.requestObject (3, 5);
              e.requestObject (2, 0);
          },
          {} },
        { "controller address (4, 1, 0)", [] (MidiCntrState& e) { e.sendControllerAddress (4, 1, 0); },
          controllerSequence (0xB4, { 1, 0, 0, 0, 1, 0x40, 0x00 }) },
        { "controller address on channel 15", [] (MidiCntrState& e) { e.sendControllerAddress (15, 0, -1); },
          controllerSequence (0xBF, { 1, 0, 0, 0, 0, 0x3F, 0x7F }) },
        { "controller address above channel 15", [] (MidiCntrState& e) { e.sendControllerAddress (20, 0, 8191); },
          controllerSequence (0xBF, { 1, 0, 0, 0, 0, 0x7F, 0x7F }) },
        { "controller address with -8192", [] (MidiCntrState& e) { e.sendControllerAddress (0, 0, -8192); },
          controllerSequence (0xB0, { 1, 0, 0, 0, 0, 0x00, 0x00 }) },
        { "note on channel 16, velocity held to 127",
          [] (MidiCntrState& e) { e.sendNoteOn (16, 60, 200); },
          { bytesOf ({ 0x9F, 0x3C, 0x7F }) } },
        { "note on channel 0 plays on the first",
          [] (MidiCntrState& e) { e.sendNoteOn (0, 60, 100); },
          { bytesOf ({ 0x90, 0x3C, 0x64 }) } },
        { "note on channel 17 or key 128 sends nothing",
          [] (MidiCntrState& e)
          {
              // Channel 0 is accepted as the first channel, but -1 and 17 are refused, as is a key
              // above 127. Velocity differs: it is held to 127 and the note still goes out.
              e.sendNoteOn (17, 60, 100);
              e.sendNoteOn (1, 128, 100);
              e.sendNoteOn (-1, 60, 100);
              e.sendNoteOff (17, 60);
          },
          {} },
        { "note off", [] (MidiCntrState& e) { e.sendNoteOff (2, 61); }, { bytesOf ({ 0x81, 0x3D, 0x00 }) } },
        { "pitch bend centre",
          [] (MidiCntrState& e) { e.sendPitchBend (1, 8192, false); },
          { bytesOf ({ 0xE0, 0x00, 0x40 }) } },
        { "pitch bend top",
          [] (MidiCntrState& e) { e.sendPitchBend (3, 16383, false); },
          { bytesOf ({ 0xE2, 0x7F, 0x7F }) } },
        { "modulation wheel",
          [] (MidiCntrState& e) { e.sendModWheel (5, 100, false); },
          { bytesOf ({ 0xB4, 0x01, 0x64 }) } },
        { "sysex body",
          [] (MidiCntrState& e)
          {
              // The four leading 9s are placeholders: the sender writes 07 46 02 00 over them and
              // puts F0 in front. The body brings its own F7.
              const juce::uint8 body[] = { 9, 9, 9, 9, 0x40, 0x03, 0xF7 };
              e.sendSysexBody (body, (int) sizeof (body));
          },
          { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x40, 0x03, 0xF7 }) } },
        { "edit-data write packed by pack7Bit",
          [] (MidiCntrState& e)
          {
              juce::MemoryBlock body;
              // Eight-bit data is repacked into seven-bit bytes, lowest bits first. For 61 62 63,
              // the first byte stays 61; 62 shifted left by one gives C4, of which 44 is sent and
              // 1 carried; 63 shifted by two plus that carry is 18D, giving 0D and a last byte of
              // 03.
              pack7Bit (3, 4, juce::MemoryBlock ("abc", 3), 3, body);
              e.sendSysexBody (body.getData(), (int) body.getSize());
          },
          { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x02, 0x00, 0x00, 0x03, 0x04, 0x00, 0x03, 0x61, 0x44, 0x0D, 0x03,
                       0xF7 }) } },
        { "current channel",
          [] (MidiCntrState& e) { e.ports->sendSysexPayload (MakerSysex::currentChannelPayload (9)); },
          { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x40, 0x09, 0xF7 }) } },
        { "sysex payload",
          [] (MidiCntrState& e)
          {
              // Unlike a body, a payload has neither reserved head bytes nor an F7; the sender
              // adds both ends.
              const juce::uint8 payload[] = { 0x11, 0x02, 0x05 };
              MidiCntrState::sendSysexPayload (*e.ports, juce::MemoryBlock (payload, sizeof (payload)));
          },
          { bytesOf ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, 0x02, 0x05, 0xF7 }) } },
    };

    HeadlessEngine link;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        link.instrument.clearReceived();
        link.ports().resetCable(); // an idle cable for each case
        c.action (*link.engine);
        // Nothing waits here, so a sender must have handed over its messages by the time it
        // returns.
        EXPECT_EQ (link.instrument.receivedBytes(), c.expected);
        // A byte takes 0.32 ms, so after a three-byte message due at 10000 the next is due at
        // 10000.96.
        expectBackToBack (link.instrument.received(), 10000.0); // at once, at the cable's pace
    }
}

TEST (MidiSenders, WheelsReachTheHostWithOrWithoutAnOutput)
{
    HeadlessEngine link;
    auto& e = *link.engine;
    e.sendModWheel (5, 100, true);
    EXPECT_EQ (hostMidiOf (e), (std::vector<Bytes> { bytesOf ({ 0xB4, 0x01, 0x64 }) }));
    EXPECT_EQ (link.instrument.receivedBytes(), (std::vector<Bytes> { bytesOf ({ 0xB4, 0x01, 0x64 }) }));

    e.sendModWheelToHost (3, 130); // a value byte of 128 or more is not a wheel position
    // Channel 17 is refused for both wheels, so the host's queue still holds just the first
    // message.
    e.sendModWheelToHost (17, 10);
    e.sendPitchBendToHost (17, 10);
    EXPECT_EQ (hostMidiOf (e).size(), 1u);

    e.openMidiPort (false, -1);
    // With the output closed the host still gets the bend, while the instrument's count stays at 1
    // from the wheel before.
    e.sendPitchBend (2, 8192, true);
    EXPECT_EQ (hostMidiOf (e).back(), bytesOf ({ 0xE1, 0x00, 0x40 }));
    EXPECT_EQ (link.instrument.receivedCount(), 1u);
}

// The note, name, request and controller address calls use arguments that do send through an open
// output, so their silence comes from the closed port and not from a refused argument.
TEST (MidiSenders, NothingReachesAClosedOutput)
{
    HeadlessEngine link (false);
    auto& e = *link.engine;
    e.sendNoteOn (1, 60, 100);
    e.sendObjectName (2, 1, 0, "X");
    e.requestObject (2, 1);
    e.sendControllerAddress (0, 1, 0);
    e.sendParameterChange (250, -1, 0, 0.0);
    e.sendParameterChange (11, 1000, 0, 0.0);
    EXPECT_EQ (link.instrument.receivedCount(), 0u);
}

TEST (MidiSenders, ParameterBaseNames)
{
    HeadlessEngine link (false);
    auto& e = *link.engine;
    EXPECT_EQ (e.parameterBaseName (AutomationParamTable::controllerRow (3, 74)), "MIDI 74");
    EXPECT_EQ (e.parameterBaseName (AutomationParamTable::RowPlayingMode), "Playing Mode");
    EXPECT_EQ (e.parameterBaseName (AutomationParamTable::RowRfuMulti), "RFU Multi");
    EXPECT_EQ (e.parameterBaseName (1), "Insert Out");
    EXPECT_EQ (e.parameterBaseName (2314), "N -00");
    // A negative row must still return a name, the same one that row 2314 gives.
    EXPECT_EQ (e.parameterBaseName (-1), "N -00");
}
