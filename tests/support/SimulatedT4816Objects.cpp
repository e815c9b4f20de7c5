#include "support/SimulatedT4816Objects.h"

#include "objects/ObjectType.h"
#include "objects/SysexPacking.h"

namespace
{
using Bytes = SimulatedT4816Objects::Bytes;

void groups (Bytes& m, int value, int count)
{
    for (int g = 0; g < count; ++g)
        m.push_back ((juce::uint8) ((value >> (7 * g)) & 0x7f));
}

Bytes head (int command, int op, int type, int id)
{
    Bytes m{0xF0, 0x07, 0x46, 0x02, 0x00, (juce::uint8)command, (juce::uint8)op, 0x00};
    groups (m, type, 2);
    groups (m, id, 2);
    return m;
}
} // namespace

SimulatedT4816Objects::SimulatedT4816Objects (SimulatedT4816& i) : instrument (i)
{
    instrument.addResponder ([this] (const SimulatedT4816::Received& m, SimulatedT4816&) { respond (m); });
}

void SimulatedT4816Objects::put (int type, int id, const juce::String& name, const juce::MemoryBlock& body)
{
    const juce::ScopedLock sl (lock);
    objects[{type, id}] = {name, body};
}

void SimulatedT4816Objects::put (int type, int id, const juce::String& name, int size)
{
    put (type, id, name, patternBody (size, id));
}

const juce::MemoryBlock& SimulatedT4816Objects::bodyOf (int type, int id) const
{
    const juce::ScopedLock sl (lock);
    return objects.at ({type, id}).second;
}

juce::MemoryBlock SimulatedT4816Objects::storedForm (int type, int id) const
{
    const juce::ScopedLock sl (lock);
    const auto& [name, body] = objects.at ({type, id});
    juce::MemoryBlock stored;
    if (type != ObjectType::Algorithm)
        stored.append (name.paddedRight (' ', 20).substring (0, 20).toRawUTF8(), 20);
    stored.append (body.getData(), body.getSize());
    return stored;
}

juce::MemoryBlock SimulatedT4816Objects::patternBody (int size, int seed)
{
    juce::MemoryBlock block ((size_t)juce::jmax (0, size));
    auto* b = static_cast<juce::uint8*> (block.getData());
    for (int i = 0; i < size; ++i)
        b[i] = (juce::uint8) ((i * 131 + seed * 17 + (i >> 8)) & 0xff);
    return block;
}

Bytes SimulatedT4816Objects::infoReply (int command, int type, int id, int size, const juce::String& name)
{
    auto m = head (command, 0x05, type, id);
    groups (m, size, 3);
    m.push_back (0x00);
    for (int i = 0; i < 20; ++i)
        m.push_back ((juce::uint8) (i < name.length() ? (name[i] & 0x7f) : 0x20));
    m.push_back (0xF7);
    return m;
}

Bytes SimulatedT4816Objects::dataReply (int command, int type, int id, int offset, int length,
                                        const juce::MemoryBlock& chunk)
{
    auto m = head (command, 0x01, type, id);
    groups (m, offset, 3);
    groups (m, length, 3);
    juce::MemoryBlock packed;
    packBytes7Bit (chunk.getData(), chunk.getSize(), packed);
    const auto* p = static_cast<const juce::uint8*> (packed.getData());
    m.insert (m.end(), p, p + packed.getSize());
    // Two check bytes: a 14-bit sum of the packed data (the plug-in does not read them).
    int sum = 0;
    for (size_t i = 0; i < packed.getSize(); ++i)
        sum += p[i];
    m.push_back ((juce::uint8) (sum & 0x7f));
    m.push_back ((juce::uint8) ((sum >> 7) & 0x7f));
    m.push_back (0xF7);
    return m;
}

Bytes SimulatedT4816Objects::nack (int command, int type, int id, int code)
{
    auto m = head (command, 0x03, type, id);
    m.push_back ((juce::uint8) (code & 0x7f));
    m.push_back (0xF7);
    return m;
}

void SimulatedT4816Objects::respond (const SimulatedT4816::Received& message)
{
    const auto& b = message.bytes;
    // Object-transfer requests only: F0 07 46 02 dd 5A op 00 type id ...
    if (b.size() < 13 || b[0] != 0xF0 || b[2] != 0x46 || b[3] != 0x02 || b[5] != 0x5A)
        return;
    Request r;
    r.op = b[6];
    r.type = b[8] | (b[9] << 7);
    r.id = b[10] | (b[11] << 7);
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
        if (faults.refusals.count (key))
            replies.push_back (nack (command, r.type, r.id, faults.refusals[key]));
        else if (found == objects.end())
            replies.push_back (nack (command, r.type, r.id, faults.missingCode));
        else if (r.op == 0x20)
        {
            auto m = infoReply (command, r.type, r.id, (int)found->second.second.getSize() + faults.sizeDelta,
                                found->second.first);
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
            const int available = juce::jlimit (0, r.length, (int)body.getSize() - r.offset);
            int chunkLength = available;
            if (faults.chunkDelta != 0 && faults.chunkFaultsLeft != 0)
            {
                chunkLength = juce::jmax (0, available + faults.chunkDelta);
                if (faults.chunkFaultsLeft > 0)
                    --faults.chunkFaultsLeft;
            }
            juce::MemoryBlock chunk;
            if (available > 0)
                chunk.append (static_cast<const char*> (body.getData()) + r.offset,
                              (size_t)juce::jmin (available, chunkLength));
            if (chunkLength > available)
                chunk.append (patternBody (chunkLength - available, 99).getData(), (size_t)(chunkLength - available));
            auto m = dataReply (command, r.type, r.id, r.offset, r.length + faults.lengthDelta, chunk);
            if (faults.shortDataReply)
            {
                m.resize (18);
                m.back() = 0xF7;
            }
            replies.push_back (m);
        }
        if (faults.duplicate)
            replies.push_back (replies.back());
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
            send ({0xF0, 0x07, 0x46, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x11, 0x22, 0xF7});
            auto ack = head (faults.replyCommand, 0x02, r.type, r.id);
            ack.push_back (0xF7);
            send (ack);
            auto op4 = head (faults.replyCommand, 0x04, r.type, r.id);
            op4.push_back (0xF7);
            send (op4);
        }
        send (reply);
    }
}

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
    else if (!cuts.empty())
        instrument.injectSplit (reply, cuts);
    else
        instrument.queueReply (reply);
}

int SimulatedT4816Objects::releaseHeld()
{
    std::vector<Bytes> late;
    {
        const juce::ScopedLock sl (lock);
        late.swap (held);
    }
    for (auto& m : late)
        send (m);
    return (int)late.size();
}

void SimulatedT4816Objects::sendUnsolicited (int type, int id, const juce::String& name, const juce::MemoryBlock& body)
{
    send (infoReply (faults.replyCommand, type, id, (int)body.getSize(), name));
    send (dataReply (faults.replyCommand, type, id, 0, (int)body.getSize(), body));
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

size_t SimulatedT4816Objects::replyBytes() const
{
    const juce::ScopedLock sl (lock);
    return sentBytes;
}
