// Producers append under MidiCntrState::lock; consumers take a whole queue under it and
// work on their copy.

#include "engine/EngineQueues.h"

EngineQueues::EngineQueues()
{
    // Storage for the bounded queues is taken once here, so an append on the audio thread
    // or the MIDI input thread does not allocate.
    events.ensureStorageAllocated (maxQueuedEvents);
    parameterEvents.ensureStorageAllocated (maxQueuedEvents);
    hostRows.ensureStorageAllocated (maxQueuedEvents);
    hostValues.ensureStorageAllocated (maxQueuedEvents);
    hostMidiEvents.ensureSize (hostMidiCapacity);
    hostMidiScratch.ensureSize (hostMidiCapacity);
    rowLastIndex.assign (65536, -1);
}

void EngineQueues::compactEngineEvents()
{
    // The editor needs the latest on-line or off-line state and acts on the newest notes
    // and wheels; the older half of the backlog is dropped except for that state word, the
    // latest notice that the device lists changed and the one arrangement notice (there is
    // never more than one queued). So a compaction leaves at most half the bound plus three
    // words and runs once per half-bound appends:
    // its cost per append stays constant however long nobody drains the queue.
    const int dropEnd = events.size() / 2;
    int latestStatus = -1, latestDevices = -1;
    for (int i = 0; i < dropEnd; ++i)
    {
        const int code = EngineEvent::code (events.getUnchecked (i));
        if (code == EngineEventCode::InstrumentOnline || code == EngineEventCode::InstrumentOffline)
            latestStatus = i;
        else if (code == EngineEventCode::DevicesChanged)
            latestDevices = i;
    }
    int write = 0;
    for (int i = 0; i < events.size(); ++i)
    {
        const auto word = events.getUnchecked (i);
        const int code = EngineEvent::code (word);
        const bool keep =
            i >= dropEnd || i == latestStatus || i == latestDevices || code == EngineEventCode::ArrangementSent;
        if (keep)
            events.getReference (write++) = word;
    }
    events.removeLast (events.size() - write);
}

namespace
{
// Keeps the last entry of every row, in the order of those last entries, moving the kept
// entries down to the front; returns how many are kept. lastIndex has one entry per
// 16-bit row, all -1 between calls.
template <typename RowOf, typename Move>
int keepLatestPerRow (int size, std::vector<int>& lastIndex, RowOf rowOf, Move move)
{
    for (int i = 0; i < size; ++i)
        lastIndex[(size_t) (rowOf (i) & 0xffff)] = i;
    int write = 0;
    for (int i = 0; i < size; ++i)
        if (lastIndex[(size_t) (rowOf (i) & 0xffff)] == i)
            move (i, write++);
    for (int i = 0; i < write; ++i)
        lastIndex[(size_t) (rowOf (i) & 0xffff)] = -1;
    return write;
}
} // namespace

void EngineQueues::compactParameterEvents()
{
    // The editor shows the latest value of each row, so older values of a row are dropped.
    auto& q = parameterEvents;
    const int newSize = keepLatestPerRow (
        q.size(), rowLastIndex, [&] (int i) { return UiEventWord::index (q.getUnchecked (i)); },
        [&] (int from, int to) { q.getReference (to) = q.getUnchecked (from); });
    q.removeLast (q.size() - newSize);
    // A backlog of more distinct rows than the bound holds keeps its newest half.
    if (q.size() >= maxQueuedEvents)
        q.removeRange (0, q.size() - maxQueuedEvents / 2);
}

void EngineQueues::compactHostParameterPairs()
{
    auto& rows = hostRows;
    auto& values = hostValues;
    const int size = juce::jmin (rows.size(), values.size());
    const int newSize = keepLatestPerRow (
        size, rowLastIndex, [&] (int i) { return rows.getUnchecked (i); },
        [&] (int from, int to)
        {
            rows.getReference (to) = rows.getUnchecked (from);
            values.getReference (to) = values.getUnchecked (from);
        });
    rows.removeLast (rows.size() - newSize);
    values.removeLast (values.size() - newSize);
    if (rows.size() >= maxQueuedEvents)
    {
        const int drop = rows.size() - maxQueuedEvents / 2;
        rows.removeRange (0, drop);
        values.removeRange (0, drop);
    }
}

void EngineQueues::addEngineEvent (int32_t word)
{
    // "An arrangement was sent" makes the editor read the engine's current state; one such
    // notice waiting says all that any number of them would.
    const bool arrangementNotice = EngineEvent::code (word) == EngineEventCode::ArrangementSent;
    if (arrangementNotice && arrangementQueued)
        return;
    if (events.size() >= maxQueuedEvents)
        compactEngineEvents();
    events.add (word);
    arrangementQueued = arrangementQueued || arrangementNotice;
}

void EngineQueues::addParameterWord (uint64_t word)
{
    if (parameterEvents.size() >= maxQueuedEvents)
        compactParameterEvents();
    parameterEvents.add (word);
}

void EngineQueues::addHostParameterPair (int row, int value)
{
    if (hostRows.size() >= maxQueuedEvents)
        compactHostParameterPairs();
    hostRows.add (row);
    hostValues.add (value);
}

void EngineQueues::takeEditorQueues (juce::Array<int32_t>& eventWords, juce::Array<uint64_t>& parameterWords)
{
    eventWords.clearQuick();
    eventWords.addArray (events);
    events.clearQuick();
    arrangementQueued = false;
    parameterWords.clearQuick();
    parameterWords.addArray (parameterEvents);
    parameterEvents.clearQuick();
}

void EngineQueues::takeEngineEvents (juce::Array<int32_t>& eventWords)
{
    eventWords.clearQuick();
    eventWords.addArray (events);
    events.clearQuick();
    arrangementQueued = false;
}

void EngineQueues::takeHostParameterPairs (juce::Array<int>& rows, juce::Array<int>& values)
{
    rows.clearQuick();
    rows.addArray (hostRows);
    values.clearQuick();
    values.addArray (hostValues);
    hostRows.clearQuick();
    hostValues.clearQuick();
}

void EngineQueues::clearHostParameterPairs()
{
    hostRows.clearQuick();
    hostValues.clearQuick();
}

void EngineQueues::clearEditorAndHostQueues()
{
    events.clearQuick();
    arrangementQueued = false;
    parameterEvents.clearQuick();
    hostRows.clearQuick();
    hostValues.clearQuick();
}

void EngineQueues::addHostMidi (const juce::MidiMessage& message, juce::uint32 nowMs)
{
    // Events more than 500 ms old are dropped, so the buffer stays small when no audio
    // block collects it. Ages are taken on the unsigned counter, so the counter passing
    // 2^31 (after 24.8 days) does not make old events look new.
    auto isStale = [nowMs] (int position)
    { return (juce::uint32) (nowMs - (juce::uint32) position) > (juce::uint32) hostMidiMaxAgeMs; };
    bool anyStale = false;
    for (const auto metadata : hostMidiEvents)
        if (isStale (metadata.samplePosition))
        {
            anyStale = true;
            break;
        }
    if (anyStale)
    {
        hostMidiScratch.clear();
        for (const auto metadata : hostMidiEvents)
            if (! isStale (metadata.samplePosition))
                hostMidiScratch.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
        hostMidiEvents.swapWith (hostMidiScratch);
        hostMidiScratch.clear();
    }

    // A flood faster than the host's blocks take it is bounded: the newest events that do
    // not fit are dropped and counted.
    constexpr int eventHeader = (int) (sizeof (int32_t) + sizeof (uint16_t));
    if (hostMidiEvents.data.size() + eventHeader + message.getRawDataSize() > hostMidiCapacity)
    {
        ++hostMidiDropped;
        return;
    }
    hostMidiEvents.addEvent (message, (int) nowMs);
}

void EngineQueues::dropFirstHostMidiEvents (int count)
{
    if (count <= 0)
        return;
    hostMidiScratch.clear();
    int index = 0;
    for (const auto metadata : hostMidiEvents)
        if (index++ >= count)
            hostMidiScratch.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
    hostMidiEvents.swapWith (hostMidiScratch);
    hostMidiScratch.clear();
}
