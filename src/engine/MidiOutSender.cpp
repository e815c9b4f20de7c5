#include "engine/MidiOutSender.h"

#include "engine/MidiCntrState.h"

MidiOutSender::MidiOutSender (MidiCntrState& e) : juce::Thread ("Veltmore MIDI out"), engine (e)
{
    bytes.calloc ((size_t) messageBytesCapacity);
    headers.calloc ((size_t) messageCapacity);
    words.calloc ((size_t) wordCapacity);
    scratch.calloc ((size_t) maxMessageSize);
    eventBatch.calloc ((size_t) maxEventsPerPass);
    batch.ensureSize (8192);
}

MidiOutSender::~MidiOutSender()
{
    stopSending();
}

void MidiOutSender::startSending()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::high);
}

void MidiOutSender::stopSending()
{
    // The pass under way ends within a bounded amount of work, so waiting for the thread to end
    // is short; a timeout would let the caller free the rings and the engine under a thread
    // that is still running (force-killing a thread does not stop it).
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

namespace
{
/** Copies count items behind the staged items of a ring, that is behind its published end;
    false when the ring's free space does not hold them as well. Nothing is published. */
template <typename Item>
bool stageInto (juce::AbstractFifo& fifo, Item* ring, int& staged, const Item* source, int count) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (staged + count, start1, size1, start2, size2);
    if (size1 + size2 < staged + count)
        return false;

    // The region's first staged items are taken; the new ones follow them, wrapping at most once.
    const int skipped1 = juce::jmin (staged, size1);
    const int skipped2 = staged - skipped1;
    const int first = juce::jmin (count, size1 - skipped1);
    std::memcpy (ring + start1 + skipped1, source, sizeof (Item) * (size_t) first);
    std::memcpy (ring + start2 + skipped2, source + first, sizeof (Item) * (size_t) (count - first));
    staged += count;
    return true;
}
} // namespace

bool MidiOutSender::stageMessage (const juce::uint8* data, int size, double dueMs) noexcept
{
    if (data == nullptr || size <= 0 || size > maxMessageSize || byteFifo.getFreeSpace() - stagedBytes < size ||
        headerFifo.getFreeSpace() - stagedHeaders < 1)
    {
        droppedMessages.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    // Both rings were checked for room, so both stagings succeed.
    const MessageHeader header { dueMs, size };
    stageInto (byteFifo, bytes.get(), stagedBytes, data, size);
    stageInto (headerFifo, headers.get(), stagedHeaders, &header, 1);
    return true;
}

bool MidiOutSender::stageEngineWord (int32_t word) noexcept
{
    if (! stageInto (wordFifo, words.get(), stagedWords, &word, 1))
    {
        droppedWords.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void MidiOutSender::publish() noexcept
{
    if (stagedBytes + stagedHeaders + stagedWords == 0)
        return;

    // The bytes are published before their headers, so a header the consumer sees always has
    // its bytes in place.
    if (stagedBytes > 0)
        byteFifo.finishedWrite (stagedBytes);
    if (stagedHeaders > 0)
        headerFifo.finishedWrite (stagedHeaders);
    if (stagedWords > 0)
        wordFifo.finishedWrite (stagedWords);
    stagedBytes = stagedHeaders = stagedWords = 0;
    wakeIfAsleep();
}

bool MidiOutSender::pushMessage (const juce::uint8* data, int size, double dueMs) noexcept
{
    const bool queued = stageMessage (data, size, dueMs);
    publish();
    return queued;
}

bool MidiOutSender::pushEngineWord (int32_t word) noexcept
{
    const bool queued = stageEngineWord (word);
    publish();
    return queued;
}

bool MidiOutSender::hasWork() const noexcept
{
    return headerFifo.getNumReady() > 0 || wordFifo.getNumReady() > 0;
}

void MidiOutSender::wakeIfAsleep() noexcept
{
    // The push is published before the flag is read, and the thread raises the flag before it
    // looks for work: either the thread sees the push or this sees the flag. Only the push that
    // clears the flag signals, so a busy sender costs the audio thread one atomic read.
    if (asleep.load() && asleep.exchange (false))
        notify();
}

void MidiOutSender::run()
{
    while (! threadShouldExit())
    {
        if (deliverPass (true))
            continue;

        asleep.store (true);
        if (hasWork() || threadShouldExit())
        {
            asleep.store (false);
            continue;
        }
        // A signal given before this wait is kept by the event, so no wake-up is lost.
        wait (-1);
        asleep.store (false);
    }
}

bool MidiOutSender::deliverPass (bool onSenderThread)
{
    const juce::ScopedLock sl (deliverLock);
    deliverMessages();
    return deliverWords (onSenderThread);
}

void MidiOutSender::deliverPending()
{
    while (deliverPass (false))
    {
    }
}

void MidiOutSender::deliverMessages()
{
    const int count = headerFifo.getNumReady();
    if (count == 0)
        return;

    // One timed block in microseconds from the first message's due time, so that the output
    // plays each message at its own due time and messages due together keep their order.
    batch.clear();
    double start = 0.0;
    for (int n = 0; n < count; ++n)
    {
        MessageHeader header {};
        {
            const auto scope = headerFifo.read (1);
            header = headers[scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2];
        }
        {
            const auto scope = byteFifo.read (header.size);
            std::memcpy (scratch, bytes + scope.startIndex1, (size_t) scope.blockSize1);
            std::memcpy (scratch + scope.blockSize1, bytes + scope.startIndex2, (size_t) scope.blockSize2);
        }
        if (n == 0)
            start = header.dueMs;
        const auto micros = juce::jmax (0.0, (header.dueMs - start) * 1000.0);
        batch.addEvent (scratch, header.size, (int) std::llround (juce::jmin (micros, 2.0e9)));
    }

    if (engine.ports != nullptr)
        engine.ports->sendBlock (batch, start, 1.0e6);
}

bool MidiOutSender::deliverWords (bool onSenderThread)
{
    // The words go to the engine as one batch per pass (one lock, one notice to the editor),
    // and a pass takes no more than fits the batch, so a full ring is worked off in slices
    // between which the thread can be stopped.
    int filled = 0;
    while (wordFifo.getNumReady() > 0 && filled + 129 <= maxEventsPerPass && ! (onSenderThread && threadShouldExit()))
    {
        int32_t word = 0;
        {
            const auto scope = wordFifo.read (1);
            word = words[scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2];
        }
        eventBatch[filled++] = word;

        // "All Notes Off" from the host also releases every key the editor shows on that
        // channel: the controller's word carries the channel as 1 to 16, the notes as 0 to 15.
        if (EngineEvent::code (word) == 0xB0 && ((EngineEvent::data (word) >> 8) & 0xff) == 123)
        {
            const int channel = EngineEvent::channel (word) - 1;
            for (int note = 0; note < 128; ++note)
                eventBatch[filled++] = EngineEvent::make (0x80, channel, note << 8);
        }
    }

    if (filled > 0)
        engine.postEngineEvents (eventBatch, filled);
    return wordFifo.getNumReady() > 0;
}
