// The host's MIDI on its way to the instrument (thru, with the controller filter), into the
// engine (the editor's keyboard and wheels follow the host), and the plug-in's own MIDI on
// its way back to the host.

#include "AudioBlockRig.h"

#include <gtest/gtest.h>

#include "support/TempHome.h"

using namespace blockrig;

namespace
{
juce::MidiBuffer oneEvent (const std::vector<juce::uint8>& b, int offset = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (b.data(), (int) b.size(), offset);
    return midi;
}

std::vector<int32_t> takeEngineEvents (ToviraAudioProcessor& processor)
{
    const auto taken = processor.engine.takeEngineEvents();
    return { taken.begin(), taken.end() };
}
} // namespace

class Thru : public ::testing::Test
{
protected:
    TempHome home;
};

TEST_F (Thru, ControllerFilterPassesBankSelectAndModulationOnly)
{
    struct Case
    {
        const char* name;
        std::vector<juce::uint8> message;
        bool reaches;
    };
    const Case cases[] = {
        { "bank select MSB", bytes ({ 0xB0, 0, 3 }), true },
        { "modulation wheel", bytes ({ 0xB3, 1, 64 }), true },
        { "bank select LSB", bytes ({ 0xBF, 32, 1 }), true },
        { "controller 2", bytes ({ 0xB0, 2, 1 }), false },
        { "volume", bytes ({ 0xB0, 7, 100 }), false },
        { "controller 31", bytes ({ 0xB0, 31, 1 }), false },
        { "controller 33", bytes ({ 0xB0, 33, 1 }), false },
        { "all sound off", bytes ({ 0xB0, 120, 0 }), false },
        { "reset all controllers", bytes ({ 0xB0, 121, 0 }), false },
        { "local control", bytes ({ 0xB0, 122, 0 }), false },
        { "all notes off", bytes ({ 0xB0, 123, 0 }), false },
        { "poly mode on", bytes ({ 0xB0, 127, 0 }), false },
        { "note on", bytes ({ 0x91, 60, 100 }), true },
        { "note off", bytes ({ 0x81, 60, 0 }), true },
        { "poly aftertouch", bytes ({ 0xA0, 60, 10 }), true },
        { "program change", bytes ({ 0xC4, 12 }), true },
        { "channel pressure", bytes ({ 0xD0, 40 }), true },
        { "pitch bend", bytes ({ 0xE2, 0, 64 }), true },
        { "system exclusive", bytes ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x11, 0x00, 0x01, 0xF7 }), true },
        { "timing clock", bytes ({ 0xF8 }), true },
        { "start", bytes ({ 0xFA }), true },
        { "active sensing", bytes ({ 0xFE }), true },
        { "song position", bytes ({ 0xF2, 0x10, 0x00 }), true },
        { "tune request", bytes ({ 0xF6 }), true },
        // The host's real-time messages pass, a system reset among them: the host's own word.
        { "system reset", bytes ({ 0xFF }), true },
    };

    Rig rig;
    rig.processor->engine.thruHostToMidiOut = true;
    rig.processor->engine.clockEnabled = false;
    rig.head.available = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto midi = oneEvent (c.message, 7);
        rig.block (64, &midi);
        const auto sent = rig.sent();
        std::vector<std::vector<juce::uint8>> thru;
        for (auto& m : sent)
            if (m.bytes != stopBytes && m.bytes != spp (0))
                thru.push_back (m.bytes);
        if (c.reaches)
            EXPECT_EQ (thru, (std::vector<std::vector<juce::uint8>> { c.message }));
        else
            EXPECT_TRUE (thru.empty());
    }

    // Thru switched off: nothing from the host reaches the instrument.
    rig.processor->engine.thruHostToMidiOut = false;
    const auto note = oneEvent (bytes ({ 0x90, 60, 100 }));
    rig.block (64, &note);
    EXPECT_TRUE (rig.sent().empty());
}

TEST_F (Thru, HostEventsBecomeEngineEvents)
{
    const auto word = [] (int code, int channel, int data) { return EngineEvent::make (code, channel, data); };
    std::vector<int32_t> allNotesOff { word (0xB0, 3, (123 << 8) | 0) };
    for (int note = 0; note < 128; ++note)
        allNotesOff.push_back (word (0x80, 2, note << 8));

    struct Case
    {
        const char* name;
        std::vector<juce::uint8> message;
        std::vector<int32_t> words;
    };
    const Case cases[] = {
        { "note on", bytes ({ 0x92, 60, 100 }), { word (0x90, 2, (60 << 8) | 100) } },
        { "note on at velocity 0", bytes ({ 0x92, 60, 0 }), { word (0x80, 2, 60 << 8) } },
        { "note off", bytes ({ 0x82, 61, 30 }), { word (0x80, 2, 61 << 8) } },
        { "bank select", bytes ({ 0xB2, 0, 5 }), {} },
        { "modulation wheel, channel 0-15", bytes ({ 0xB2, 1, 64 }), { word (0xB0, 2, (1 << 8) | 64) } },
        { "bank select LSB, channel 1-16", bytes ({ 0xB2, 32, 3 }), { word (0xB0, 3, (32 << 8) | 3) } },
        { "volume", bytes ({ 0xB2, 7, 99 }), { word (0xB0, 3, (7 << 8) | 99) } },
        { "all notes off releases every key", bytes ({ 0xB2, 123, 0 }), allNotesOff },
        { "pitch bend", bytes ({ 0xE2, 0x05, 0x41 }), { word (0xE0, 2, 0x41 * 128 + 0x05) } },
        { "program change", bytes ({ 0xC2, 17 }), { word (0xC0, 3, 17) } },
        { "channel pressure", bytes ({ 0xD2, 17 }), {} },
        { "system exclusive", bytes ({ 0xF0, 0x01, 0xF7 }), {} },
    };

    Rig rig;
    rig.head.available = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        takeEngineEvents (*rig.processor);
        const auto midi = oneEvent (c.message);
        rig.block (64, &midi);
        EXPECT_EQ (takeEngineEvents (*rig.processor), c.words);
    }
}

TEST_F (Thru, NoteOffNeverOvertakesItsNoteOnWithLatency)
{
    Rig rig;
    rig.processor->engine.thruHostToMidiOut = true;
    rig.processor->engine.latencyMode = 403; // "LARGE": 128 ms at 48000 Hz
    rig.head.available = false;
    rig.block (512);
    rig.sent();

    // The host plays a note-on late in one block and its note-off at the very start of the
    // next, and runs the two blocks 1 ms apart (hosts process ahead in bursts).
    auto& processor = *rig.processor;
    juce::AudioBuffer<float> audio (2, 512);
    auto on = oneEvent (bytes ({ 0x90, 64, 100 }), 500);
    rig.setNow (20000.0);
    processor.processBlock (audio, on);
    auto off = oneEvent (bytes ({ 0x80, 64, 0 }), 0);
    rig.setNow (20001.0);
    processor.processBlock (audio, off);
    processor.midiSender.deliverPending();

    const auto sent = rig.sentRaw();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].bytes, bytes ({ 0x90, 64, 100 }));
    EXPECT_NEAR (sent[0].dueMs, 20000.0 + 128.0 + 500 * 1000.0 / 48000.0, 0.01);
    EXPECT_EQ (sent[1].bytes, bytes ({ 0x80, 64, 0 }));
    EXPECT_GE (sent[1].dueMs, sent[0].dueMs);

    // An event at offset 0 is delayed like every other: the latency applies to all.
    auto first = oneEvent (bytes ({ 0x90, 65, 100 }), 0);
    rig.setNow (30000.0);
    processor.processBlock (audio, first);
    processor.midiSender.deliverPending();
    const auto alone = rig.sentRaw();
    ASSERT_EQ (alone.size(), 1u);
    EXPECT_NEAR (alone[0].dueMs, 30128.0, 0.01);
}

TEST_F (Thru, PluginMidiIsSpreadOverTheBlock)
{
    Rig rig;
    rig.head.available = false;
    auto& engine = rig.processor->engine;

    struct Case
    {
        const char* name;
        std::vector<int> stamps;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        { "three events over 20 ms", { 1000, 1010, 1020 }, { 0, 244, 488 } },
        { "one event alone", { 5000 }, { 0 } },
        { "two at the same time", { 7000, 7000 }, { 0, 0 } },
        { "far apart", { 0, 100000 }, { 0, 511 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            juce::MidiBuffer waiting;
            for (int stamp : c.stamps)
                waiting.addEvent (juce::MidiMessage::controllerEvent (1, 1, 10), stamp);
            engine.replacePendingHostMidi (waiting);
        }
        // The host's own events do not come back.
        const auto hostEvents = oneEvent (bytes ({ 0x90, 60, 100 }), 3);
        rig.block (512, &hostEvents);
        std::vector<int> offsets;
        for (const auto metadata : rig.hostMidi)
        {
            EXPECT_EQ (metadata.getMessage().getControllerNumber(), 1);
            offsets.push_back (metadata.samplePosition);
        }
        EXPECT_EQ (offsets, c.offsets);
        EXPECT_TRUE (engine.pendingHostMidi().isEmpty());
    }
}

TEST_F (Thru, AudioPassesThroughUnchanged)
{
    Rig rig;
    rig.processor->engine.thruHostToMidiOut = true;
    juce::AudioBuffer<float> audio (2, 300);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            audio.setSample (ch, i, std::sin ((float) i * 0.01f * (float) (ch + 1)));
    juce::AudioBuffer<float> original (audio);
    juce::MidiBuffer midi = oneEvent (bytes ({ 0x90, 60, 100 }), 4);
    rig.processor->processBlock (audio, midi);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (audio.getReadPointer (ch), original.getReadPointer (ch), sizeof (float) * 300), 0);
}

TEST_F (Thru, InstrumentMidiBeyondABlocksRoomWaitsForTheNextBlockAndAFloodIsBounded)
{
    Rig rig;
    rig.head.available = false;
    auto& engine = rig.processor->engine;
    engine.thruMidiInToHost = true;

    // 600 notes from the instrument (about 5400 bytes with their headers) arrive between two
    // blocks; the host's buffer has room for 2048 bytes a block.
    auto note = [] (int n) { return juce::MidiMessage::noteOn (1 + n % 16, n % 128, (juce::uint8) (1 + n % 127)); };
    for (int n = 0; n < 600; ++n)
        engine.handleIncomingMidiMessage (nullptr, note (n));

    std::vector<std::vector<juce::uint8>> reachedHost;
    for (int blocks = 0; blocks < 5; ++blocks)
    {
        rig.block (512);
        EXPECT_LE (rig.hostMidi.data.size(), 2048);
        for (const auto metadata : rig.hostMidi)
            reachedHost.emplace_back (metadata.data, metadata.data + metadata.numBytes);
    }
    ASSERT_EQ (reachedHost.size(), 600u);
    for (int n = 0; n < 600; ++n)
    {
        const auto expected = note (n);
        EXPECT_EQ (reachedHost[(size_t) n], std::vector<juce::uint8> (expected.getRawData(), expected.getRawData() + 3))
            << "note " << n;
    }
    EXPECT_EQ (engine.hostMidiDropCount(), 0u);

    // A flood with no block to collect it stays within its buffer; what did not fit is counted.
    for (int n = 0; n < 5000; ++n)
        engine.handleIncomingMidiMessage (nullptr, note (n));
    const int kept = engine.pendingHostMidi().getNumEvents();
    EXPECT_LE (engine.pendingHostMidi().data.size(), EngineQueues::hostMidiCapacity);
    EXPECT_GT (kept, 0);
    // Events older than half a second also leave (a slow machine ages some on the way), so
    // what is kept and what is counted as dropped make at most the whole flood.
    EXPECT_GT (engine.hostMidiDropCount(), 0u);
    EXPECT_LE ((int) engine.hostMidiDropCount() + kept, 5000);
}

namespace
{
/** A system-exclusive message of size bytes whose body tells it apart from every other. */
std::vector<juce::uint8> numberedSysex (int number, int size)
{
    std::vector<juce::uint8> m ((size_t) size, 0);
    m.front() = 0xF0;
    m.back() = 0xF7;
    for (int i = 1; i < size - 1; ++i)
        m[(size_t) i] = (juce::uint8) ((number * 31 + i) & 0x7F);
    if (size > 3)
    {
        m[1] = (juce::uint8) (number & 0x7F);
        m[2] = (juce::uint8) ((number >> 7) & 0x7F);
    }
    return m;
}
} // namespace

TEST_F (Thru, ABlockBeyondTheRingsRoomKeepsWhatFitsInOrderAndCountsTheRest)
{
    Rig rig;
    rig.processor->engine.thruHostToMidiOut = true;
    rig.processor->engine.clockEnabled = false;
    rig.head.available = false;
    rig.block (64);
    rig.sent();

    // 300 messages of 1000 bytes in one block are more than the ring's bytes hold beside the
    // room kept for channel messages; a note after them still has room.
    constexpr int size = 1000, count = 300;
    const int fits = (MidiOutSender::messageBytesCapacity - 1 - MidiOutSender::shortMessageByteReserve) / size;
    ASSERT_LT (fits, count);
    juce::MidiBuffer midi;
    for (int n = 0; n < count; ++n)
    {
        const auto m = numberedSysex (n, size);
        midi.addEvent (m.data(), size, n / 10);
    }
    const auto note = bytes ({ 0x90, 60, 100 });
    midi.addEvent (note.data(), 3, 63);
    const int droppedBefore = rig.processor->midiSender.droppedMessages.load();
    rig.block (64, &midi);

    std::vector<std::vector<juce::uint8>> expected;
    for (int n = 0; n < fits; ++n)
        expected.push_back (numberedSysex (n, size));
    expected.push_back (note);
    std::vector<std::vector<juce::uint8>> received;
    for (auto& m : rig.sentRaw())
        received.push_back (m.bytes);
    EXPECT_EQ (received, expected);
    EXPECT_EQ (rig.processor->midiSender.droppedMessages.load() - droppedBefore, count - fits);

    // The next block's events follow once the ring has been read.
    const auto after = oneEvent (bytes ({ 0x80, 60, 0 }), 5);
    rig.block (64, &after);
    const auto next = rig.sentRaw();
    ASSERT_EQ (next.size(), 1u);
    EXPECT_EQ (next[0].bytes, bytes ({ 0x80, 60, 0 }));
}

TEST_F (Thru, BlocksHandedOverTogetherKeepTheirOrderTimesAndEngineEventsAcrossRingWraps)
{
    Rig rig;
    rig.processor->engine.thruHostToMidiOut = true;
    rig.processor->engine.clockEnabled = false;
    rig.head.available = false;
    rig.block (256);
    rig.sent();
    rig.processor->engine.takeEngineEvents();

    // 40 blocks of notes, bends and messages of many lengths, read out only after every fifth
    // block: several blocks wait in the rings together, and the byte ring wraps inside
    // messages several times over the run. The output gets its times to the microsecond.
    // (Far more than a cable carries: the transport's times are checked here, the cable's
    // pace elsewhere, so the cable is made as fast as need be.)
    auto& processor = *rig.processor;
    processor.engine.ports->setCableRate (1.0e12);
    constexpr int blockSize = 256;
    std::vector<std::vector<juce::uint8>> expectedBytes;
    std::vector<double> expectedDue;
    std::vector<int32_t> expectedWords;
    std::vector<SentMessage> received;
    int number = 0;
    for (int b = 0; b < 40; ++b)
    {
        juce::MidiBuffer midi;
        for (int e = 0; e < 60; ++e, ++number)
        {
            std::vector<juce::uint8> m;
            switch (number % 4)
            {
            case 0:
                m = bytes ({ 0x90 | (number % 16), number % 128, 1 + number % 127 });
                expectedWords.push_back (
                    EngineEvent::make (0x90, number % 16, ((number % 128) << 8) | (1 + number % 127)));
                break;
            case 1:
                m = bytes ({ 0xE0 | (number % 16), number % 128, (number / 128) % 128 });
                expectedWords.push_back (
                    EngineEvent::make (0xE0, number % 16, ((number / 128) % 128) * 128 + number % 128));
                break;
            default:
                m = numberedSysex (number, 5 + (number * 389) % 3000);
                break;
            }
            const int offset = e * blockSize / 60;
            midi.addEvent (m.data(), (int) m.size(), offset);
            expectedBytes.push_back (m);
            expectedDue.push_back (Rig::startMs + ((double) rig.samplesDone + offset) * 1000.0 / rig.rate());
        }

        rig.setNow (Rig::startMs + (double) rig.samplesDone * 1000.0 / rig.rate());
        juce::AudioBuffer<float> audio (2, blockSize);
        processor.processBlock (audio, midi);
        rig.samplesDone += blockSize;
        if (b % 5 == 4)
        {
            processor.midiSender.deliverPending();
            for (auto& m : rig.sentRaw())
                received.push_back (m);
        }
    }

    EXPECT_EQ (processor.midiSender.droppedMessages.load(), 0);
    EXPECT_EQ (processor.midiSender.droppedWords.load(), 0);
    ASSERT_EQ (received.size(), expectedBytes.size());
    for (size_t i = 0; i < received.size(); ++i)
    {
        ASSERT_EQ (received[i].bytes, expectedBytes[i]) << "message " << i;
        ASSERT_NEAR (received[i].dueMs, expectedDue[i], 1.0e-3) << "message " << i;
    }
    EXPECT_EQ (takeEngineEvents (processor), expectedWords);
}
