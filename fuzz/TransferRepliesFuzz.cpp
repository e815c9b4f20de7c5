// libFuzzer target: the object transfer's reply parsing while a transfer runs, with real
// stores behind it, so that every reply reaches the code that reads it rather than the guard
// that drops replies when nothing is outstanding.
//
// Input: byte 0 picks the type (programs, setups, FX chains, a type without a filled store),
// bytes 1-2 the first id, byte 3 how many ids the range holds (1..16). Then one step per
// record, picked by its first byte:
//   0: a raw message (a length byte, that many bytes), as the mailbox receives it;
//   1: an InfoReply for the outstanding id, announcing a fuzzed size;
//   2: a DataReply for the outstanding id at a fuzzed or the asked offset, announcing one
//      length and carrying another;
//   3: a Nack for the outstanding or a fuzzed id, with a fuzzed or no code;
//   4: a transfer head (fuzzed operation, type, id) with a fuzzed tail;
//   5: the clock moves on (a time-out, a retry, the end);
//   6: the transfer is cancelled, or a new range starts;
//   7: the same as 1 or 2 with command 0x5B.

#include "objects/ObjectTestBanks.h"
#include "objects/transfer/ObjectTransfer.h"
#include "support/MakerMessages.h"

#include <cstdint>

namespace
{
using Bytes = MakerMessages::Bytes;

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool more() const noexcept { return at < size; }
    int byte() noexcept { return at < size ? data[at++] : 0; }
    int word() noexcept { return byte() | (byte() << 8); }
};

/** Small banks of every filled type, built once; each run stores into fresh copies. */
const juce::MemoryBlock& pristine (int type)
{
    using namespace ObjectTestBanks;
    static const juce::MemoryBlock programs =
        bankText (ObjectType::Program, { { 4096, plainObject (300, "P") }, { 4100, plainObject (900, "Q") } }, 4200);
    static const juce::MemoryBlock setups = bankText (ObjectType::Setup, { { 4096, plainObject (400, "S") } }, 4200);
    static const juce::MemoryBlock chains = bankText (ObjectType::FxChain, { { 4096, plainObject (200, "F") } }, 4200);
    return type == ObjectType::Program ? programs : type == ObjectType::Setup ? setups : chains;
}

juce::MemoryBlock withoutF0 (const Bytes& m)
{
    return m.size() > 1 ? juce::MemoryBlock (m.data() + 1, m.size() - 1) : juce::MemoryBlock();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 4 || size > 1 << 16)
        return 0;
    Input in { data, size };

    static const int types[] = { ObjectType::Program, ObjectType::Setup, ObjectType::FxChain, ObjectType::Keymap };
    const int type = types[in.byte() % 4];
    const int first = in.word() % 8192 + 1;
    const int count = in.byte() % 16 + 1;

    // The stores live across runs (filling them costs more than a run); a run that changed
    // one leaves it to be filled afresh by the next.
    static ObjectStore stores[3];
    static bool filled = false;
    for (int i = 0; i < 3; ++i)
        if (! filled || stores[i].changedSinceLoad())
            stores[i].parseTaggedBank (types[i], pristine (types[i]), QN6Class::maxRecordFor (types[i]));
    filled = true;
    auto storeOf = [] (int t) -> ObjectStore*
    {
        for (int i = 0; i < 3; ++i)
            if (types[i] == t)
                return &stores[i];
        return nullptr;
    };

    juce::uint32 clock = 1000;
    int sent = 0;
    TransferLink link;
    link.sendBody = [&sent] (const juce::MemoryBlock&) { ++sent; };
    link.storeObject = [&] (int t, int id, const juce::MemoryBlock& body, const juce::MemoryBlock& head)
    {
        auto* s = storeOf (t);
        return s != nullptr && s->replaceObject (id, body, head.getData(), head.getSize());
    };
    link.eraseObject = [&] (int t, int id)
    {
        if (auto* s = storeOf (t))
            s->replaceObject (id, {}, nullptr, 0);
    };
    link.now = [&clock] { return clock; };

    ObjectTransfer transfer (link);
    transfer.startRange (type, first, juce::jmin (first + count - 1, 16383));

    auto deliver = [&transfer] (const Bytes& m) { transfer.handleTransferMessage (withoutF0 (m)); };
    for (int steps = 0; in.more() && steps < 512; ++steps)
    {
        const int pick = in.byte();
        const int command = (pick & 0x80) != 0 ? MakerMessages::transferCommandB : MakerMessages::transferCommand;
        const int id = transfer.currentId;
        const int t = transfer.currentType;
        switch (pick & 7)
        {
        case 0:
        {
            const size_t length = juce::jmin ((size_t) in.byte(), in.size - in.at);
            transfer.handleTransferMessage (juce::MemoryBlock (in.data + in.at, length));
            in.at += length;
            break;
        }
        case 1:
        case 7:
            if ((pick & 8) == 0)
            {
                deliver (MakerMessages::infoReply (t, id, in.word() % 20000, "Fuzzed name", command));
                break;
            }
            [[fallthrough]];
        case 2:
        {
            const int offset = (pick & 0x10) != 0 ? in.word() : transfer.chunkOffset;
            const int announced = in.word() % 4096;
            const int carried = in.word() % 4096;
            juce::MemoryBlock chunk ((size_t) carried, true);
            for (int i = 0; i < carried && in.more(); i += 97)
                chunk[i] = (char) in.byte();
            auto m = MakerMessages::dataReply (t, id, offset, carried, chunk, command);
            // The announced length stands in bytes 15-17 (three 7-bit groups).
            if (m.size() > 18)
                for (int g = 0; g < 3; ++g)
                    m[(size_t) (15 + g)] = (juce::uint8) ((announced >> (7 * g)) & 0x7F);
            deliver (m);
            break;
        }
        case 3:
        {
            const int nackId = (pick & 0x10) != 0 ? in.word() % 16384 : id;
            const int code = (pick & 0x20) != 0 ? -1 : in.byte() % 16;
            deliver (MakerMessages::nack (t, nackId, code, command));
            break;
        }
        case 4:
        {
            auto m = MakerMessages::transferHead (in.byte() & 0x7F, in.word() % 16384, in.word() % 16384, command);
            const size_t tail = juce::jmin ((size_t) in.byte(), in.size - in.at);
            for (size_t i = 0; i < tail; ++i)
                m.push_back ((juce::uint8) (in.data[in.at + i] & 0x7F));
            in.at += tail;
            m.push_back (0xF7);
            deliver (m);
            break;
        }
        case 5:
            clock += (juce::uint32) in.byte() * 50u;
            transfer.tick ((pick & 0x40) != 0 ? clock - 10 : 0);
            break;
        case 6:
            if ((pick & 0x10) != 0)
                transfer.cancel();
            else
                transfer.startRange (types[in.byte() % 4], first, juce::jmin (first + count - 1, 16383));
            break;
        default:
            break;
        }

        // What the dialog reads must hold together after every step.
        if (! transfer.isActive() && transfer.getState() != ObjectTransfer::State::Idle)
            __builtin_trap();
        if (transfer.receivedData.getSize() > (size_t) juce::jmax (0, transfer.totalLength))
            __builtin_trap();
    }
    (void) transfer.summaryText();
    return 0;
}
