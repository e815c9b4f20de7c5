/*
 * Gives the simulated instrument a store of objects and answers object-transfer requests from it.
 * The constructor registers respond() as a responder; it decodes a request, logs it, looks the
 * object up and builds an info, data or refusal reply, bent by whatever faults are set. Replies
 * leave through send(), or wait in held until releaseHeld(). The lock covers the lookup and the
 * building, and is released before anything is sent, since a delivered reply may bring the next
 * request.
 */
#include "support/SimulatedT4816Objects.h"

#include "objects/ObjectType.h"
#include "support/MakerMessages.h"

using Bytes = SimulatedT4816Objects::Bytes;

// The responder captures this object and the instrument offers no way to remove one, so this
// object must live as long as messages can reach the instrument.
SimulatedT4816Objects::SimulatedT4816Objects (SimulatedT4816& i) : instrument (i)
{
    instrument.addResponder ([this] (const SimulatedT4816::Received& m, SimulatedT4816&) { respond (m); });
}

void SimulatedT4816Objects::put (int type, int id, const juce::String& name, const juce::MemoryBlock& body)
{
    const juce::ScopedLock sl (lock);
    objects[{ type, id }] = { name, body };
}

void SimulatedT4816Objects::put (int type, int id, const juce::String& name, int size)
{
    // The id seeds the pattern, so equally long bodies of objects 1 and 2 differ at every byte.
    put (type, id, name, patternBody (size, id));
}

const juce::MemoryBlock& SimulatedT4816Objects::bodyOf (int type, int id) const
{
    const juce::ScopedLock sl (lock);
    return objects.at ({ type, id }).second;
}

// Builds a 20-byte name field padded with spaces, then the body: a 100-byte body gives 120 bytes,
// or 100 for an Algorithm, which gets no name. An unknown object makes at() throw.
juce::MemoryBlock SimulatedT4816Objects::storedForm (int type, int id) const
{
    const juce::ScopedLock sl (lock);
    const auto& [name, body] = objects.at ({ type, id });
    juce::MemoryBlock stored;
    if (type != ObjectType::Algorithm)
        stored.append (name.paddedRight (' ', 20).substring (0, 20).toRawUTF8(), 20);
    stored.append (body.getData(), body.getSize());
    return stored;
}

juce::MemoryBlock SimulatedT4816Objects::patternBody (int size, int seed)
{
    juce::MemoryBlock block ((size_t) juce::jmax (0, size));
    auto* b = static_cast<juce::uint8*> (block.getData());
    for (int i = 0; i < size; ++i)
        b[i] = (juce::uint8) ((i * 131 + seed * 17 + (i >> 8)) & 0xff);
    return block;
}

void SimulatedT4816Objects::respond (const SimulatedT4816::Received& message)
{
    const auto& b = message.bytes;
    // Object-transfer requests only: F0 07 46 02 dd 5A op 00 type id ...
    if (b.size() < 13 || b[0] != 0xF0 || b[2] != 0x46 || b[3] != 0x02 || b[5] != 0x5A)
        return;
    Request r;
    r.op = b[6];
    // Numbers travel as 7-bit bytes, lowest first: 05 01 is 5 + 128 = 133.
    r.type = b[8] | (b[9] << 7);
    r.id = b[10] | (b[11] << 7);
    // A data request too short for offset and length falls through to the return below, unlogged
    // and unanswered.
    if (r.op == 0x00 && b.size() >= 19)
    {
        r.offset = b[12] | (b[13] << 7) | (b[14] << 14);
        r.length = b[15] | (b[16] << 7) | (b[17] << 14);
    }
    else if (r.op != 0x20)
        return;

    std::vector<Bytes> replies;
    bool hold = false;
    {
        const juce::ScopedLock sl (lock);
        // Logged before the faults apply, so requests() also shows those that got no reply. Drops
        // are used up before holds: with one of each, the first request is dropped and the second
        // held.
        log.push_back (r);
        if (faults.dropReplies > 0)
        {
            --faults.dropReplies;
            return;
        }
        if (faults.holdReplies > 0)
        {
            --faults.holdReplies;
            hold = true;
        }

        const int command = faults.replyCommand;
        const auto key = std::make_pair (r.type, r.id);
        const auto found = objects.find (key);
        // Refusals are looked up before existence, so a refusal also applies to an id that was
        // never put.
        if (faults.refusals.count (key))
            replies.push_back (MakerMessages::nack (r.type, r.id, faults.refusals[key], command));
        else if (found == objects.end())
            replies.push_back (MakerMessages::nack (r.type, r.id, faults.missingCode, command));
        else if (r.op == 0x20)
        {
            auto m = MakerMessages::infoReply (r.type, r.id, (int) found->second.second.getSize() + faults.sizeDelta,
                                               found->second.first, command);
            if (faults.shortInfoReply)
            {
                m.resize (14);
                m.back() = 0xF7;
            }
            replies.push_back (m);
        }
        else
        {
            // The chunk as the instrument holds it: bytes past the object's end do not exist.
            const auto& body = found->second.second;
            const int asked = faults.answerAtMost > 0 ? juce::jmin (r.length, faults.answerAtMost) : r.length;
            // For a 100-byte body, offset 90 and length 64 leave 10 bytes; an offset at or past
            // the end leaves none.
            const int available = juce::jlimit (0, asked, (int) body.getSize() - r.offset);
            int chunkLength = available;
            // A negative chunkFaultsLeft never counts down, so every chunk is affected; a positive
            // one affects that many chunks.
            if (faults.chunkDelta != 0 && faults.chunkFaultsLeft != 0)
            {
                chunkLength = juce::jmax (0, available + faults.chunkDelta);
                if (faults.chunkFaultsLeft > 0)
                    --faults.chunkFaultsLeft;
            }
            juce::MemoryBlock chunk;
            if (available > 0)
                chunk.append (static_cast<const char*> (body.getData()) + r.offset,
                              (size_t) juce::jmin (available, chunkLength));
            // A chunk made longer than the object is filled up with pattern bytes: 10 available
            // and a delta of 3 give 10 real bytes and 3 of filler.
            if (chunkLength > available)
                chunk.append (patternBody (chunkLength - available, 99).getData(), (size_t) (chunkLength - available));
            // Normally the length asked for is announced, even when the chunk is shorter: 64 for
            // those last 10 bytes. With answerAtMost set, the chunk's own size is announced
            // instead.
            const int announced = (faults.answerAtMost > 0 ? (int) chunk.getSize() : r.length) + faults.lengthDelta +
                                  (faults.garbled.count (key) ? 5 : 0);
            auto m = MakerMessages::dataReply (r.type, r.id, r.offset, announced, chunk, command);
            if (faults.shortDataReply)
            {
                m.resize (18);
                m.back() = 0xF7;
            }
            replies.push_back (m);
        }
        if (faults.duplicate)
            replies.push_back (replies.back());
        // Held replies leave later through releaseHeld(), without the unrelated traffic added
        // below.
        if (hold)
        {
            held.insert (held.end(), replies.begin(), replies.end());
            return;
        }
    }

    for (auto& reply : replies)
    {
        if (faults.unrelatedTraffic)
        {
            // Program edit data, an Ack and an operation 04 from the instrument, about our object.
            send ({ 0xF0, 0x07, 0x46, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x11, 0x22, 0xF7 });
            send (MakerMessages::bareTransfer (MakerMessages::ackOp, r.type, r.id, faults.replyCommand));
            send (MakerMessages::bareTransfer (0x04, r.type, r.id, faults.replyCommand));
        }
        send (reply);
    }
}

// Chooses one of three routes: deliverTo wins over everything, cut positions send straight to the
// input in pieces, and otherwise the instrument's outbox or inline setting decides.
void SimulatedT4816Objects::send (const Bytes& reply)
{
    std::vector<int> cuts;
    {
        const juce::ScopedLock sl (lock);
        sentBytes += reply.size();
        cuts = faults.splitAt;
    }
    if (deliverTo)
        deliverTo (reply);
    else if (! cuts.empty())
        instrument.injectSplit (reply, cuts);
    else
        instrument.queueReply (reply);
}

int SimulatedT4816Objects::releaseHeld()
{
    std::vector<Bytes> late;
    {
        const juce::ScopedLock sl (lock);
        // Swapped out under the lock, so each held reply is released once. Duplicates count in the
        // result.
        late.swap (held);
    }
    for (auto& m : late)
        send (m);
    return (int) late.size();
}

// Sends an info reply and then the whole body as one chunk at offset 0. The object need not be in
// the store, and no request is logged.
void SimulatedT4816Objects::sendUnsolicited (int type, int id, const juce::String& name, const juce::MemoryBlock& body)
{
    send (MakerMessages::infoReply (type, id, (int) body.getSize(), name, faults.replyCommand));
    send (MakerMessages::dataReply (type, id, 0, (int) body.getSize(), body, faults.replyCommand));
}

std::vector<SimulatedT4816Objects::Request> SimulatedT4816Objects::requests() const
{
    const juce::ScopedLock sl (lock);
    return log;
}

void SimulatedT4816Objects::clearRequests()
{
    const juce::ScopedLock sl (lock);
    log.clear();
}

// Counts everything passed to send(), unrelated and unsolicited messages included; clearRequests()
// does not reset it.
size_t SimulatedT4816Objects::replyBytes() const
{
    const juce::ScopedLock sl (lock);
    return sentBytes;
}
