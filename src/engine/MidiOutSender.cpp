#include "engine/MidiOutSender.h"

#include "engine/MidiCntrState.h"
#include "engine/send/CablePacer.h"

MidiOutSender::MidiOutSender (MidiCntrState& e) : juce::Thread ("Veltmore MIDI out"), engine (e)
{
    bytes.calloc ((size_t) messageBytesCapacity);
    headers.calloc ((size_t) messageCapacity);
    words.calloc ((size_t) wordCapacity);
    scratch.calloc ((size_t) maxMessageSize);
    eventBatch.calloc ((size_t) maxEventsPerPass);
    batch.ensureSize (8192);
    const juce::ScopedLock sl (engine.sendOrderLock);
    engine.hostMessagesWaiting = this;
}

MidiOutSender::~MidiOutSender()
{
    stopSending();
    const juce::ScopedLock sl (engine.sendOrderLock);
    if (engine.hostMessagesWaiting == this)
        engine.hostMessagesWaiting = nullptr;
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

bool MidiOutSender::makeRoom (juce::AbstractFifo& fifo, Staging& staging, int needed) noexcept
{
    if (staging.count + needed <= staging.room)
        return true;
    // Only this thread moves the published end, so the start found when nothing is staged
    // holds until the next publish; the room only grows as the consumer reads.
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (fifo.getTotalSize(), start1, size1, start2, size2);
    staging.room = size1 + size2;
    if (staging.count == 0)
        staging.start = start1;
    return staging.count + needed <= staging.room;
}

void MidiOutSender::publishStaged (juce::AbstractFifo& fifo, Staging& staging) noexcept
{
    if (staging.count == 0)
        return;
    fifo.finishedWrite (staging.count);
    staging.start += staging.count;
    if (staging.start >= fifo.getTotalSize())
        staging.start -= fifo.getTotalSize();
    staging.room -= staging.count;
    staging.count = 0;
}

bool MidiOutSender::stageMessage (const juce::uint8* data, int size, double dueMs) noexcept
{
    // A system-exclusive message (anything longer than a channel message) leaves the rings'
    // reserve free: the host's dumps filling them must not cost a note-off or a pedal's lift
    // behind them in the same block, which would leave a note ringing that the host ended. A
    // dump with no room beside the reserve is the one dropped.
    const bool longMessage = size > 3;
    if (data == nullptr || size <= 0 || size > maxMessageSize ||
        ! makeRoom (byteFifo, stagedBytes, size + (longMessage ? shortMessageByteReserve : 0)) ||
        ! makeRoom (headerFifo, stagedHeaders, 1 + (longMessage ? shortMessageReserve : 0)))
    {
        droppedMessages.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    // The bytes behind the staged ones, wrapping at the ring's end.
    int at = stagedBytes.start + stagedBytes.count;
    if (at >= messageBytesCapacity)
        at -= messageBytesCapacity;
    const int first = juce::jmin (size, messageBytesCapacity - at);
    if (size <= 4 && first == size)
        for (int i = 0; i < size; ++i)
            bytes[at + i] = data[i];
    else
    {
        std::memcpy (bytes + at, data, (size_t) first);
        std::memcpy (bytes.get(), data + first, (size_t) (size - first));
    }
    stagedBytes.count += size;

    int slot = stagedHeaders.start + stagedHeaders.count;
    if (slot >= messageCapacity)
        slot -= messageCapacity;
    const auto ticket = engine.takeSendTicket();
    headers[slot] = { dueMs, size, ticket };
    if (! CablePacer::isTimingMessage (data, size))
        engine.lastHostMessageTicket[data[0] >= 0x80 && data[0] < 0xF0 ? (data[0] & 15) : 16].store (ticket);
    ++stagedHeaders.count;
    return true;
}

bool MidiOutSender::stageEngineWord (int32_t word) noexcept
{
    if (! makeRoom (wordFifo, stagedWords, 1))
    {
        droppedWords.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    int slot = stagedWords.start + stagedWords.count;
    if (slot >= wordCapacity)
        slot -= wordCapacity;
    words[slot] = word;
    ++stagedWords.count;
    return true;
}

void MidiOutSender::publish() noexcept
{
    if (stagedBytes.count + stagedHeaders.count + stagedWords.count == 0)
        return;

    // The bytes are published before their headers, so a header the consumer sees always has
    // its bytes in place.
    publishStaged (byteFifo, stagedBytes);
    publishStaged (headerFifo, stagedHeaders);
    publishStaged (wordFifo, stagedWords);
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
    bool active = false;
    juce::uint32 lastWorkMs = 0;
    while (! threadShouldExit())
    {
        if (hasWork())
        {
            active = true;
            lastWorkMs = juce::Time::getMillisecondCounter();
            deliverPass (true);
            if (heldBack.load())
                wait (activePollMs);
            continue;
        }

        // A playing host hands work over every block: look for it again shortly rather than
        // have the audio thread pay for a wake-up each block.
        if (active && juce::Time::getMillisecondCounter() - lastWorkMs < activeSpellMs)
        {
            wait (activePollMs);
            continue;
        }
        active = false;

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
    const juce::ScopedLock sl (engine.sendOrderLock);
    deliverMessages();
    return deliverWords (onSenderThread);
}

void MidiOutSender::deliverPending()
{
    while (deliverPass (false))
    {
    }
}

void MidiOutSender::deliverMessages (juce::uint64 limit)
{
    // A row value's hand-over asks for the messages before it while this pass hands a row over.
    if (delivering)
        return;
    if (headerFifo.getNumReady() == 0)
    {
        heldBack = false;
        return;
    }
    // The host's MIDI is no part of a whole state: while this thread sends one (a session's
    // rows drain what the host set before them), the host's messages wait until it is in the
    // output's queue, as those made after a restore do, and are not taken into it.
    if (engine.ports != nullptr && engine.ports->buildingUnitHere())
    {
        heldBack = true;
        return;
    }
    const juce::ScopedValueSetter<bool> nested (delivering, true);
    // The messages made after a restore whose session has not reached the output wait for it.
    const auto holdAt = heldFrom.load();
    const bool holding = holdAt != 0 && juce::Time::getMillisecondCounterHiRes() - heldSinceMs.load() < longestHoldMs;
    bool held = false;

    // Timed blocks in microseconds from the first message's due time, so that the output plays
    // each message at its own due time and messages due together keep their order. A block
    // ends where a row value the host set before the next message must go first.
    batch.clear();
    double start = 0.0;
    const auto handBatch = [this, &start]
    {
        if (! batch.isEmpty() && engine.ports != nullptr)
            engine.ports->sendBlock (batch, start, 1.0e6);
        batch.clear();
    };
    // What is ready now, no more: a pass stays bounded while the audio thread keeps adding.
    for (int count = headerFifo.getNumReady(); count > 0; --count)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        headerFifo.prepareToRead (1, start1, size1, start2, size2);
        const MessageHeader header = headers[size1 > 0 ? start1 : start2];
        if (header.ticket >= limit)
            break;
        if (holding && header.ticket >= holdAt)
        {
            held = true;
            break;
        }
        if (auto* rows = engine.rowsWaiting; rows != nullptr && rows->oldestRowTicket() < header.ticket)
        {
            handBatch();
            rows->sendRowsBefore (header.ticket);
        }
        headerFifo.finishedRead (1);
        {
            const auto scope = byteFifo.read (header.size);
            std::memcpy (scratch, bytes + scope.startIndex1, (size_t) scope.blockSize1);
            std::memcpy (scratch + scope.blockSize1, bytes + scope.startIndex2, (size_t) scope.blockSize2);
        }
        if (batch.isEmpty())
            start = header.dueMs;
        const auto micros = juce::jmax (0.0, (header.dueMs - start) * 1000.0);
        batch.addEvent (scratch, header.size, (int) std::llround (juce::jmin (micros, 2.0e9)));
    }
    handBatch();
    heldBack = held;
}

void MidiOutSender::holdFrom (juce::uint64 ticket) noexcept
{
    const auto held = heldFrom.load();
    if (held != 0 && held <= ticket)
        return;
    if (held == 0)
        heldSinceMs = juce::Time::getMillisecondCounterHiRes();
    heldFrom = ticket;
}

void MidiOutSender::releaseHeld (juce::uint64 stillHeldFrom)
{
    const juce::ScopedLock sl (engine.sendOrderLock);
    heldSinceMs = juce::Time::getMillisecondCounterHiRes();
    heldFrom = stillHeldFrom;
    deliverMessages();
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
