/*
 * Checks what the engine queues for others: events and parameter words for an editor, row and
 * value pairs and MIDI for the host. Posting to the editor queues also calls the registered
 * listeners, and the take calls hand a backlog over and leave it empty, while the pending calls
 * only look. Undrained queues are held to a size limit, except host MIDI, which is trimmed by age.
 */
#include "MidiLinkFixture.h"

namespace
{
// Writes its id to a log shared by several listeners, so one vector shows both how often and in
// what order they were called. The log is held by reference and must outlive the listener.
struct CountingListener final : stateListener
{
    CountingListener (std::vector<int>& log, int id) : calls (log), tag (id) {}
    void engineStateChanged() override { calls.push_back (tag); }
    std::vector<int>& calls;
    int tag;
};

// Copies the bytes out, as the iterator's data pointer points into the buffer it walks. Nothing is
// drained, so a test can look between two additions.
std::vector<std::pair<int, Bytes>> hostMidiOf (MidiCntrState& engine)
{
    std::vector<std::pair<int, Bytes>> out;
    for (const auto m : engine.pendingHostMidi())
        out.emplace_back (m.samplePosition, Bytes (m.data, m.data + m.numBytes));
    return out;
}
} // namespace

TEST (EngineQueues, ParameterWordsCarryRowAndSixteenBitValue)
{
    HeadlessEngine link (false);
    auto& e = *link.engine;
    e.postParameterPair (250, -1);
    e.postParameterPair (11, 1000);
    ASSERT_EQ (e.pendingParameterWords().size(), 2);
    // Row 250 is 0x00FA in bits 32 to 47, and -1 fills just the low 16 bits, without its sign
    // spreading into the bits above.
    EXPECT_EQ (e.pendingParameterWords()[0], 0x000100FA0000FFFFull);
    EXPECT_EQ (e.pendingParameterWords()[1], 0x0001000B000003E8ull);
    e.postEngineEvent (EngineEvent::make (EngineEventCode::InstrumentOnline, 0, 0));
    EXPECT_EQ ((juce::uint32) e.pendingEngineEvents().getLast(), 0x03000000u);
}

TEST (EngineQueues, ListenersAreCalledLastRegisteredFirstAndOnlyOnce)
{
    HeadlessEngine link (false);
    auto& e = *link.engine;
    std::vector<int> calls;
    CountingListener a (calls, 1), b (calls, 2);

    e.postEngineEvent (EngineEvent::make (EngineEventCode::InstrumentOffline, 0, 0)); // nobody listens yet
    EXPECT_TRUE (calls.empty());

    e.addStateListener (&a);
    e.addStateListener (&b);
    // A repeated registration neither adds an entry nor moves the old one: had it moved to the
    // end, the order below would be 1, 2.
    e.addStateListener (&a);
    EXPECT_EQ (e.stateListenerCount(), 2);

    e.postParameterPair (3, 4);
    EXPECT_EQ (calls, (std::vector<int> { 2, 1 }));

    // The backlog from before the registration arrives with the first drain.
    juce::Array<int32_t> events;
    juce::Array<uint64_t> words;
    e.takeEditorQueues (events, words);
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (EngineEvent::code (events[0]), EngineEventCode::InstrumentOffline);
    EXPECT_EQ (words.size(), 1);
    EXPECT_TRUE (e.pendingEngineEvents().isEmpty());
    EXPECT_TRUE (e.pendingParameterWords().isEmpty());

    // Both listeners are declared after the engine and so destroyed before it; they are removed
    // while their pointers are still valid.
    e.removeStateListener (&b);
    e.removeStateListener (&a);
    calls.clear();
    e.postParameterPair (3, 5);
    EXPECT_TRUE (calls.empty());
}

TEST (EngineQueues, UndrainedEditorQueuesStayBoundedAndKeepWhatTheEditorShows)
{
    HeadlessEngine link (false);
    auto& e = *link.engine;
    // Posted first, these two would be the first to go if the queue simply dropped its oldest
    // entries.
    e.postEngineEvent (EngineEvent::make (EngineEventCode::InstrumentOnline, 0, 0));
    e.postEngineEvent (EngineEvent::make (EngineEventCode::ArrangementSent, 0, 0));
    for (int i = 0; i < 50000; ++i)
    {
        e.postEngineEvent (EngineEvent::make (0x90, i % 16, (60 << 8) | 100));
        e.postParameterPair (256 + (i % 300), i);
    }
    EXPECT_LE (e.pendingEngineEvents().size(), MidiCntrState::maxQueuedEvents);
    EXPECT_LE (e.pendingParameterWords().size(), MidiCntrState::maxQueuedEvents);

    // The on-line state and the arrangement notice survive, in order, before the newest notes.
    EXPECT_EQ (EngineEvent::code (e.pendingEngineEvents()[0]), EngineEventCode::InstrumentOnline);
    EXPECT_EQ (EngineEvent::code (e.pendingEngineEvents()[1]), EngineEventCode::ArrangementSent);
    EXPECT_EQ (EngineEvent::code (e.pendingEngineEvents().getLast()), 0x90);
    EXPECT_EQ (EngineEvent::channel (e.pendingEngineEvents().getLast()), 49999 % 16);

    // The latest value of every row is there, and no row appears with an older value after it.
    std::map<int, int> latest;
    // A later word overwrites an earlier one for the same row, so a stale value queued after a
    // newer one would show up here.
    for (auto w : e.pendingParameterWords())
        latest[UiEventWord::index (w)] = UiEventWord::value (w);
    ASSERT_EQ (latest.size(), 300u);
    // The last 300 posts touch each row once. For i = 49999 the row is 256 + 199 = 455 and the
    // value narrows to -15537.
    for (int i = 50000 - 300; i < 50000; ++i)
        EXPECT_EQ (latest[256 + (i % 300)], (int) (int16_t) i);
}

TEST (EngineQueues, HostPairsStayBoundedWithTheLatestValuePerRow)
{
    HeadlessEngine link (false);
    auto& e = *link.engine;
    for (int i = 0; i < 20000; ++i)
        e.queueParameterEvent (i % 10, i);
    juce::Array<int> rows, values;
    e.takeHostParameterPairs (rows, values);
    EXPECT_LE (rows.size(), MidiCntrState::maxQueuedEvents);
    ASSERT_EQ (rows.size(), values.size());
    std::map<int, int> latest;
    for (int i = 0; i < rows.size(); ++i)
        latest[rows[i]] = values[i];
    // Row r was last written at i = 19990 + r, for example 19997 for row 7.
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ (latest[r], 19990 + r);
    EXPECT_TRUE (e.pendingHostParameterPairs().empty());
}

TEST (EngineQueues, HostMidiDropsEventsOlderThan500ms)
{
    HeadlessEngine link (false);
    auto& e = *link.engine;
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    e.addToHostMidiAt (note, 1000);
    e.addToHostMidiAt (note, 1200);
    // Age is measured from the newest stamp: 1000 is 700 ms old and goes, while 1200 is exactly
    // 500 ms old and stays.
    e.addToHostMidiAt (note, 1700);
    auto kept = hostMidiOf (e);
    ASSERT_EQ (kept.size(), 2u);
    EXPECT_EQ (kept[0].first, 1200);
    EXPECT_EQ (kept[1].first, 1700);

    // Equal stamps keep their order.
    e.addToHostMidiAt (juce::MidiMessage::noteOff (1, 60), 1700);
    kept = hostMidiOf (e);
    EXPECT_EQ (kept.back().second, bytesOf ({ 0x80, 0x3C, 0x00 }));
}

TEST (EngineQueues, HostMidiTrimSurvivesTheCounterPassingTwoToThe31)
{
    HeadlessEngine link (false);
    auto& e = *link.engine;
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    e.addToHostMidiAt (note, 0x7FFFFF00u);
    // As a signed int this stamp is negative and would sort before the first, so the age must come
    // from the wrapped difference, 0x200.
    e.addToHostMidiAt (note, 0x80000100u); // 512 ms later, past the sign change
    EXPECT_EQ (hostMidiOf (e).size(), 1u);
    // Only 256 ms after the previous note, so both stay.
    e.addToHostMidiAt (note, 0x80000200u);
    EXPECT_EQ (hostMidiOf (e).size(), 2u);
}
