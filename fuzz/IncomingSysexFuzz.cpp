// libFuzzer target: everything the instrument can send, fed to the engine as the MIDI input
// thread feeds it, and program bytes fed to the program structure reader.
//
// The first input byte picks the road:
//   0: the rest is one system-exclusive message (F0 ... F7 added) for parseSysexMessage;
//   1: the rest is a stream of MIDI messages, each a length byte and that many bytes, for
//      handleIncomingMidiMessage, with partial-message reports between them;
//   2: the rest is a channel's program copy, read by the program structure reader;
//   3: the rest is edit data: the 12-byte head of a maker edit-data message comes from the
//      input's first bytes and the packed payload from the remainder.

#include "engine/MidiCntrState.h"
#include "engine/ProgramStructure.h"
#include "support/EngineQueueHelpers.h"
#include "support/MakerMessages.h"

#include <cstdint>
#include <cstdlib>

namespace
{
MidiCntrState& engine()
{
    // Kept for the whole process and never destroyed: JUCE's shutdown must not run among the
    // static destructors at exit, after its own singletons are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* state = new MidiCntrState();
    juce::ignoreUnused (juce);
    return *state;
}

juce::Array<juce::uint8> framed (const uint8_t* data, size_t size)
{
    juce::Array<juce::uint8> m;
    m.add (0xF0);
    m.addArray (data, (int) size);
    m.add (0xF7);
    return m;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The engine reads and writes its data folder under HOME: keep it in a scratch folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veltmore-fuzz-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    auto& e = engine();
    const int road = data[0] % 4;
    ++data;
    --size;

    switch (road)
    {
    case 0:
        e.parseSysexMessage (framed (data, size));
        break;
    case 1:
        for (size_t i = 0; i < size;)
        {
            size_t length = std::min<size_t> (data[i], size - i - 1);
            ++i;
            if (length == 0)
            {
                e.handlePartialSysexMessage (nullptr, data, 0, 0.0);
                continue;
            }
            // Messages in the shapes a MIDI input delivers: a short message as long as
            // its status byte says, anything else (system exclusive, pieces of it) of
            // four bytes or more.
            const auto first = data[i];
            if (first >= 0x80 && first != 0xF0 && first != 0xF7)
                length = (size_t) juce::MidiMessage::getMessageLengthFromFirstByte (first);
            else if (length < 4)
                length = 4;
            if (length > size - i)
                break;
            e.handleIncomingMidiMessage (nullptr, juce::MidiMessage (data + i, (int) length));
            i += length;
        }
        break;
    case 2:
    {
        const int channel = size > 0 ? data[0] % 16 : 0;
        {
            const juce::ScopedLock sl (e.lock);
            e.objectSet.channelPrograms[channel]->programBytes.replaceAll (data, size);
        }
        e.readProgramStructure (channel, size > 1 ? data[1] : 0, size > 2 ? data[2] : 0, size > 3 ? data[3] : 0);
        break;
    }
    default:
    {
        // A maker edit-data head with fuzzed command, slot, sub-type, index and length.
        const auto start = MakerMessages::prefix();
        juce::Array<juce::uint8> m (start.data(), (int) start.size());
        for (size_t i = 0; i < 7; ++i)
            m.add (i < size ? (juce::uint8) (data[i] & 0x7F) : 0);
        m.set (11, 1);
        for (size_t i = 7; i < size; ++i)
            m.add ((juce::uint8) (data[i] & 0x7F));
        m.add (0xF7);
        e.parseSysexMessage (m);
        break;
    }
    }
    // The engine's queues are drained by the editor and the host, and its change messages
    // by the message loop; here nobody does, so the target does it now and then.
    static int runs = 0;
    if (++runs % 256 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    clearEngineQueues (e);
    return 0;
}
