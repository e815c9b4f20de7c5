// The engine's hand-offs between threads: events and parameter values for the editor,
// parameter rows for the host, and MIDI for the host. Producers append under
// MidiCntrState::lock; consumers take a whole queue under it and work on their copy.

#include "engine/MidiCntrState.h"

void MidiCntrState::prepareQueues()
{
    // Storage for the bounded queues is taken once here, so an append on the audio thread
    // or the MIDI input thread does not allocate.
    engineEvents.ensureStorageAllocated (maxQueuedEvents);
    parameterEvents.ensureStorageAllocated (maxQueuedEvents);
    hostParamIndexes.ensureStorageAllocated (maxQueuedEvents);
    hostParamValues.ensureStorageAllocated (maxQueuedEvents);
    hostMidi.ensureSize (8192);
    hostMidiScratch.ensureSize (8192);
    rowLastIndex.assign (65536, -1);
}

void MidiCntrState::notifyStateListeners()
{
    // Listeners only schedule work and return at once, so they are called under the lock:
    // a listener that removes itself on another thread waits until the call is over.
    const juce::ScopedLock sl (lock);
    for (int i = stateListeners.size(); --i >= 0;)
        stateListeners.getUnchecked (i)->engineStateChanged();
}

void MidiCntrState::compactEngineEvents()
{
    // The editor needs the latest on-line or off-line state and acts on the newest notes
    // and wheels; the older half of the backlog is dropped except for that state word and
    // arrangement notices.
    const int dropEnd = engineEvents.size() / 2;
    int latestStatus = -1;
    for (int i = 0; i < dropEnd; ++i)
    {
        const int code = EngineEvent::code (engineEvents.getUnchecked (i));
        if (code == EngineEventCode::InstrumentOnline || code == EngineEventCode::InstrumentOffline)
            latestStatus = i;
    }
    int write = 0;
    for (int i = 0; i < engineEvents.size(); ++i)
    {
        const auto word = engineEvents.getUnchecked (i);
        const int code = EngineEvent::code (word);
        const bool keep = i >= dropEnd || i == latestStatus || code == EngineEventCode::ArrangementSent;
        if (keep)
            engineEvents.getReference (write++) = word;
    }
    engineEvents.removeLast (engineEvents.size() - write);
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

void MidiCntrState::compactParameterEvents()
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

void MidiCntrState::compactHostParameterPairs()
{
    auto& rows = hostParamIndexes;
    auto& values = hostParamValues;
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

void MidiCntrState::postEngineEvent (int32_t word)
{
    const juce::ScopedLock sl (lock);
    if (engineEvents.size() >= maxQueuedEvents)
        compactEngineEvents();
    engineEvents.add (word);
    notifyStateListeners();
}

void MidiCntrState::postParameterPair (int row, int value)
{
    const juce::ScopedLock sl (lock);
    if (parameterEvents.size() >= maxQueuedEvents)
        compactParameterEvents();
    parameterEvents.add (UiEventWord::make (UiEventKind::ValueChanged, row, 0, 0, value));
    notifyStateListeners();
}

void MidiCntrState::queueParameterEvent (int row, int value)
{
    {
        const juce::ScopedLock sl (lock);
        if (hostParamIndexes.size() >= maxQueuedEvents)
            compactHostParameterPairs();
        hostParamIndexes.add (row);
        hostParamValues.add (value);
    }
    hostNotifier->notifyHost();
}

void MidiCntrState::takeEditorQueues (juce::Array<int32_t>& events, juce::Array<uint64_t>& parameterWords)
{
    const juce::ScopedLock sl (lock);
    events.clearQuick();
    events.addArray (engineEvents);
    engineEvents.clearQuick();
    parameterWords.clearQuick();
    parameterWords.addArray (parameterEvents);
    parameterEvents.clearQuick();
}

void MidiCntrState::takeHostParameterPairs (juce::Array<int>& rows, juce::Array<int>& values)
{
    const juce::ScopedLock sl (lock);
    rows.clearQuick();
    rows.addArray (hostParamIndexes);
    values.clearQuick();
    values.addArray (hostParamValues);
    hostParamIndexes.clearQuick();
    hostParamValues.clearQuick();
}

void MidiCntrState::addToHostMidi (const juce::MidiMessage& message)
{
    addToHostMidiAt (message, juce::Time::getMillisecondCounter());
}

void MidiCntrState::addToHostMidiAt (const juce::MidiMessage& message, juce::uint32 nowMs)
{
    const juce::ScopedLock sl (lock);
    hostMidi.addEvent (message, (int) nowMs);

    // Events more than 500 ms old are dropped, so the buffer stays small when no audio
    // block collects it. Ages are taken on the unsigned counter, so the counter passing
    // 2^31 (after 24.8 days) does not make old events look new.
    auto isStale = [nowMs] (int position) { return (juce::uint32) (nowMs - (juce::uint32) position) > (juce::uint32) hostMidiMaxAgeMs; };
    bool anyStale = false;
    for (const auto metadata : hostMidi)
        if (isStale (metadata.samplePosition))
        {
            anyStale = true;
            break;
        }
    if (! anyStale)
        return;
    hostMidiScratch.clear();
    for (const auto metadata : hostMidi)
        if (! isStale (metadata.samplePosition))
            hostMidiScratch.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
    hostMidi.swapWith (hostMidiScratch);
    hostMidiScratch.clear();
}

void MidiCntrState::addStateListener (stateListener* listener)
{
    const juce::ScopedLock sl (lock);
    stateListeners.addIfNotAlreadyThere (listener);
}

void MidiCntrState::removeStateListener (stateListener* listener)
{
    const juce::ScopedLock sl (lock);
    stateListeners.removeAllInstancesOf (listener);
}
