#include "engine/send/PortQueue.h"

#include "objects/SysexPacking.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

using SendRule::Class;

namespace
{
/** The first of a key's holders, other than sender, that is still on the device (0: none). */
int anotherHolderOnTheDevice (const juce::uint32 (&tags)[4], int sender, const std::vector<int>& joined)
{
    for (auto tag : tags)
        if (tag != 0 && tag != (juce::uint32) sender &&
            std::find (joined.begin(), joined.end(), (int) tag) != joined.end())
            return (int) tag;
    return 0;
}
} // namespace

/** Sends what waits as its time comes: sleeps while nothing waits, and otherwise wakes when the
    next message is due. */
class PortQueue::Feeder final : public juce::Thread
{
public:
    explicit Feeder (PortQueue& q) : juce::Thread ("Veltmore cable"), queue (q) {}
    ~Feeder() override
    {
        signalThreadShouldExit();
        notify();
        stopThread (-1);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            const double next = queue.pump();
            const double now = queue.layer.millisecondCounterHiRes();
            if (next < 0.0)
                wait (-1);
            else
                wait (juce::jlimit (1, 1000, (int) std::floor (next - now)));
        }
    }

    PortQueue& queue;
};

PortQueue::PortQueue (std::unique_ptr<MidiOutputHandle> output, MidiDeviceLayer& l)
    : layer (l), out (std::move (output)), takesTimedBlocks (out != nullptr && out->handOverLeadMs() < 0.0)
{
    std::fill (std::begin (bankLeft), std::end (bankLeft), -1);
    clockKept.ensureSize (4096);
}

juce::uint64 PortQueue::newIdentity() noexcept
{
    static std::atomic<juce::uint64> made { 0 };
    return ++made;
}

PortQueue::~PortQueue()
{
    closeDevice();
}

void PortQueue::closeDevice()
{
    // The feeder stops first, so nothing sends to the device any more; then the device closes
    // here, on the calling (message) thread, whoever still holds this queue.
    std::unique_ptr<Feeder> stopping;
    {
        const juce::ScopedLock sl (lock);
        std::swap (stopping, feeder);
        closed = true;
    }
    stopping.reset();
    // The device's port is destroyed after the queue's locks are released: its deletion takes
    // the MIDI client's lock, under which the client's input thread delivers to the instances,
    // which ask this queue (under its lock) whether a mode change left lately.
    std::unique_ptr<MidiOutputHandle> device;
    const juce::ScopedLock send (sendLock);
    const juce::ScopedLock sl (lock);
    outbox.clear();
    entries.clear();
    for (auto& waiting : programsWaiting)
        waiting.clear();
    held.clear();
    heldUnits.clear();
    gaveWayWaits = false;
    ticks.clear();
    transportWaiting.clear();
    releasesWaiting = 0;
    latestByKey.clear();
    liveBytes = liveItems = 0;
    std::swap (device, out);
}

bool PortQueue::isOpen() const
{
    const juce::ScopedLock sl (lock);
    return out != nullptr;
}

int PortQueue::join()
{
    const juce::ScopedLock sl (lock);
    // A tag no living sender has: a sounding note or a held pedal is released for the sender
    // that struck it, so two senders may never share one. Tags count up and are not reused
    // until two billion joins later, and then only one that no sender on the device holds.
    int sender = 0;
    do
    {
        sender = (int) nextSender;
        nextSender = nextSender >= 0x7FFFFFFFu ? 1u : nextSender + 1u;
    } while (std::find (joined.begin(), joined.end(), sender) != joined.end());
    joined.push_back (sender);
    return sender;
}

int PortQueue::senders() const
{
    const juce::ScopedLock sl (lock);
    return (int) joined.size();
}

void PortQueue::forget (int sender)
{
    joined.erase (std::remove (joined.begin(), joined.end(), sender), joined.end());
    held.erase (std::remove_if (held.begin(), held.end(), [sender] (const Held& h) { return h.sender == sender; }),
                held.end());
    units.erase (
        std::remove_if (units.begin(), units.end(), [sender] (const UnitState& u) { return u.sender == sender; }),
        units.end());
    heldUnits.erase (std::remove_if (heldUnits.begin(), heldUnits.end(),
                                     [sender] (const HeldUnit& u) { return u.sender == sender; }),
                     heldUnits.end());
}

// -- held by a sender's throttle -------------------------------------------------------------

bool PortQueue::hold (int sender, int slot, const juce::MidiBuffer& block, juce::uint32 unit, double setAtMs)
{
    if (block.isEmpty() || ! juce::isPositiveAndBelow (slot, setupSlot + 1))
        return false;
    const juce::ScopedLock sl (lock);
    if (out == nullptr)
        return false;
    // A program set before the channel's latest one here is older: the later one stays.
    const double setAt = setAtMs >= 0.0 ? setAtMs : layer.millisecondCounterHiRes();
    if (slot < modeSlot)
    {
        if (setAt < programSetMs[slot])
            return false;
        programSetMs[slot] = setAt;
        for (const auto event : block)
            keepLastProgram (slot, setAt, event.data, event.numBytes);
    }
    // A unit of the sender's held back before this leaves ahead of it: held blocks leave in the
    // order they were set. One held within the unit being sent goes into it with the flush.
    const auto adding = std::exchange (addingUnit, unit);
    for (size_t i = 0; i < heldUnits.size(); ++i)
        if (heldUnits[i].sender == sender && heldUnits[i].unit != unit)
        {
            addingUnit = adding;
            releaseHeldOnlyUnitsOf (sender, unit);
            break;
        }
    addingUnit = adding;
    const auto item = SendRule::isOneItem (block) ? SendRule::classify (block)
                                                  : SendRule::Item { 0, SendRule::everyChannel, Class::global };
    const bool setsEveryProgram = slot >= modeSlot;
    held.erase (std::remove_if (held.begin(), held.end(),
                                [&] (const Held& h)
                                {
                                    return (h.sender == sender &&
                                            (h.slot == slot || (setsEveryProgram && h.slot < 16))) ||
                                           (item.key != 0 && h.item.key == item.key);
                                }),
                held.end());
    held.push_back ({ sender, slot, ++heldSets, item, block });
    return true;
}

void PortQueue::releaseHeld (int sender, juce::uint32 unit)
{
    {
        const juce::ScopedLock sl (lock);
        if (out == nullptr || (held.empty() && heldUnits.empty()))
            return;
        addingUnit = unit;
        releaseHeldOn (0, sender);
        addingUnit = 0;
    }
    if (sendLock.tryEnter())
    {
        sendDue();
        sendLock.exit();
    }
}

bool PortQueue::isHeld (int sender, int slot) const
{
    const juce::ScopedLock sl (lock);
    return std::any_of (held.begin(), held.end(), [&] (const Held& h) { return h.sender == sender && h.slot == slot; });
}

void PortQueue::releaseHeldBefore (const juce::MidiBuffer& block)
{
    if (held.empty() && heldUnits.empty())
        return;
    juce::uint16 channels = 0;
    if (SendRule::isOneItem (block))
    {
        const auto item = SendRule::classify (block);
        // Clock ticks and requests change nothing a held block sets: they pass it.
        if (item.kind == Class::timing || item.kind == Class::request)
            return;
        channels = item.channels;
        // Nothing added since a held value acted on its channels (it would have left), so the
        // later value of its key stands in for it on the instrument.
        if (item.key != 0)
            held.erase (std::remove_if (held.begin(), held.end(),
                                        [&] (const Held& h) { return SendRule::setsAgainWhatIsHeld (item, h.item); }),
                        held.end());
    }
    else
        for (const auto event : block)
            if (const auto item = SendRule::classify (event.data, event.numBytes);
                item.kind != Class::timing && item.kind != Class::request)
                channels |= item.channels;
    if (channels != 0)
        releaseHeldOn (channels, 0);
}

void PortQueue::releaseHeldOn (juce::uint16 channels, int sender)
{
    // A held unit acts on every channel and was set before the blocks its sender's throttle
    // holds now (those held while it was sent are in it): it leaves first, and stays a unit, so
    // the next whole state of its sender may still take its place while it waits.
    if (channels != 0)
    {
        std::vector<int> holders;
        for (const auto& unit : heldUnits)
            holders.push_back (unit.sender);
        for (int holder : holders)
            releaseHeldOnlyUnitsOf (holder, fillingUnit != 0 ? fillingUnit : addingUnit);
    }
    else if (sender != 0)
    {
        // A unit held back acts on every channel: each one, this sender's or another's, begun
        // before the last block this sender lets go of leaves ahead of that block, and the blocks
        // held before the unit leave ahead of the unit, so all leave in the order they were set.
        // A playing mode one instance's throttle holds, set after another's session held back,
        // leaves behind the session's mode and programs, not ahead of them.
        const auto except = fillingUnit != 0 ? fillingUnit : addingUnit;
        juce::uint64 last = 0;
        for (const auto& h : held)
            if (h.sender == sender)
                last = std::max (last, h.order);
        for (const auto& unit : heldUnits)
            if (unit.sender == sender && unit.unit != except)
                last = std::max (last, unit.order);
        for (;;)
        {
            const HeldUnit* first = nullptr;
            for (const auto& unit : heldUnits)
                if (unit.unit != except && unit.order <= last && (first == nullptr || unit.order < first->order))
                    first = &unit;
            if (first == nullptr)
                break;
            const int holder = first->sender;
            releaseHeldSetBefore (first->order);
            releaseHeldOnlyUnitsOf (holder, except);
        }
    }
    if (held.empty())
        return;
    // From the last set to the first: a block that leaves takes with it every block set before
    // it that shares a channel with it, so that on each channel the held blocks keep their order.
    std::vector<bool> leaving (held.size(), false);
    bool any = false;
    for (size_t i = held.size(); i-- > 0;)
        if ((held[i].sender == sender && sender != 0) || (held[i].item.channels & channels) != 0)
        {
            leaving[i] = any = true;
            channels |= held[i].item.channels;
        }
    if (! any)
        return;
    std::vector<Held> staying, released;
    for (size_t i = 0; i < held.size(); ++i)
        (leaving[i] ? released : staying).push_back (std::move (held[i]));
    held.swap (staying);
    addReleased (released);
}

void PortQueue::releaseHeldSetBefore (juce::uint64 order)
{
    std::vector<Held> staying, released;
    for (auto& h : held)
        (h.order < order ? released : staying).push_back (std::move (h));
    held.swap (staying);
    addReleased (released);
}

void PortQueue::addReleased (std::vector<Held>& released)
{
    const double now = layer.millisecondCounterHiRes();
    for (auto& h : released)
        if (keepInHeldUnit (h.block, addingUnit, h.sender))
            continue;
        else if (takesTimedBlocks)
            addTimed (h.block, now, 0.0, h.sender);
        else
            addItems (h.block, now, 0.0, h.sender);
}

void PortQueue::releaseHeldOnlyUnitsOf (int sender, juce::uint32 except)
{
    for (size_t i = 0; i < heldUnits.size();)
    {
        if (heldUnits[i].sender != sender || heldUnits[i].unit == except)
        {
            ++i;
            continue;
        }
        auto unit = std::move (heldUnits[i]);
        heldUnits.erase (heldUnits.begin() + (std::ptrdiff_t) i);
        const double now = layer.millisecondCounterHiRes();
        const auto adding = std::exchange (addingUnit, unit.unit);
        for (const auto& block : unit.blocks)
            if (takesTimedBlocks)
                addTimed (block, now, 0.0, unit.sender);
            else
                addItems (block, now, 0.0, unit.sender);
        addingUnit = adding;
    }
}

bool PortQueue::keepInHeldUnit (const juce::MidiBuffer& block, juce::uint32 unit, int sender)
{
    if (unit == 0)
        return false;
    const auto found =
        std::find_if (heldUnits.begin(), heldUnits.end(),
                      [unit, sender] (const HeldUnit& u) { return u.unit == unit && u.sender == sender; });
    if (found == heldUnits.end())
        return false;
    found->blocks.push_back (block);
    return true;
}

// -- adding ---------------------------------------------------------------------------------

void PortQueue::add (const juce::MidiBuffer& block, double startMs, double msPerPosition, int sender, juce::uint32 unit)
{
    if (block.isEmpty())
        return;
    {
        const juce::ScopedLock sl (lock);
        if (out == nullptr)
            return;
        const auto& kept = withOneClock (block, sender);
        if (kept.isEmpty())
            return;
        addKept (kept, startMs, msPerPosition, sender, unit);
        if (takesTimedBlocks)
            return;
    }
    // What is due goes now, on this thread, unless another thread is sending to the device (it
    // or the feeder, woken above, takes it): nobody waits here for a device that is slow to take.
    if (sendLock.tryEnter())
    {
        sendDue();
        sendLock.exit();
    }
}

void PortQueue::addKept (const juce::MidiBuffer& block, double startMs, double msPerPosition, int sender,
                         juce::uint32 unit)
{
    // A value sent again keeps the time it was set.
    if (! addingAgain)
        for (const auto event : block)
            if (const int channel = programChannel (event.data, event.numBytes); channel >= 0)
            {
                const double now = layer.millisecondCounterHiRes();
                programSetMs[channel] = juce::jmax (programSetMs[channel], now);
                keepLastProgram (channel, now, event.data, event.numBytes);
            }
    // Held blocks this block sets free leave ahead of it as they were set, outside its unit
    // (a unit held back that it belongs to stays held, and keeps it).
    fillingUnit = unit;
    releaseHeldBefore (block);
    fillingUnit = 0;
    if (keepInHeldUnit (block, unit, sender))
        return;
    addingUnit = unit;
    if (takesTimedBlocks)
        addTimed (block, startMs, msPerPosition, sender);
    else
        addItems (block, startMs, msPerPosition, sender);
    addingUnit = 0;
}

const juce::MidiBuffer& PortQueue::withOneClock (const juce::MidiBuffer& block, int sender)
{
    const auto isClock = [] (const juce::uint8* d, int size)
    { return size >= 1 && (d[0] == 0xF8 || d[0] == 0xFA || d[0] == 0xFB || d[0] == 0xFC || d[0] == 0xF2); };
    bool any = false;
    for (const auto event : block)
        any = any || isClock (event.data, event.numBytes);
    if (! any || sender == 0)
        return block;
    for (const auto event : block)
    {
        const auto status = event.numBytes >= 1 ? event.data[0] : 0;
        const auto running = std::find (transportsRunning.begin(), transportsRunning.end(), sender);
        if ((status == 0xFA || status == 0xFB) && running == transportsRunning.end())
            transportsRunning.push_back (sender);
        else if (status == 0xFC && running != transportsRunning.end())
            transportsRunning.erase (running);
    }
    // The first sender with a clock keeps it while it stays on the device.
    if (clockSender == 0 || std::find (joined.begin(), joined.end(), clockSender) == joined.end())
        clockSender = sender;
    if (clockSender == sender)
        return block;
    clockKept.clear();
    for (const auto event : block)
        if (! isClock (event.data, event.numBytes))
            clockKept.addEvent (event.data, event.numBytes, event.samplePosition);
    return clockKept;
}

bool PortQueue::leaveTheClock (int sender)
{
    const auto running = std::find (transportsRunning.begin(), transportsRunning.end(), sender);
    if (running != transportsRunning.end())
        transportsRunning.erase (running);
    const auto on = [this] (int tag) { return std::find (joined.begin(), joined.end(), tag) != joined.end(); };
    // Another's clock runs the instrument: this one's was let go.
    if (clockSender != sender && clockSender != 0 && on (clockSender))
        return false;
    // Another track on the same transport runs on: its clock goes on where this one's stops.
    clockSender = 0;
    for (const int other : transportsRunning)
        if (other != sender && on (other))
        {
            clockSender = other;
            return false;
        }
    return true;
}

void PortQueue::addItems (const juce::MidiBuffer& block, double startMs, double msPerPosition, int sender)
{
    const auto dueOf = [&] (int position) { return startMs + juce::jmax (0, position) * msPerPosition; };
    const auto addTick = [this] (const juce::uint8* data, int size, double due)
    {
        // Ticks come in time order from one clock; one out of order is put in its place. A tick
        // made while a Start, Continue, Stop or song position waits leaves after it: the
        // instrument counts its ticks from that message, so a tick ahead of it would be lost to
        // the count (late is better than early).
        auto at = ticks.end();
        while (at != ticks.begin() && std::prev (at)->dueMs > due)
            --at;
        ticks.insert (at, Tick { due, transportWaiting.empty() ? 0 : transportWaiting.back(),
                                 std::vector<juce::uint8> (data, data + size) });
    };

    if (SendRule::isOneItem (block))
    {
        const auto item = SendRule::classify (block);
        const auto first = *block.begin();
        if (item.kind == Class::timing)
            addTick (first.data, first.numBytes, dueOf (first.samplePosition));
        else if (block.getNumEvents() == 1)
            addItem (first.data, first.numBytes, 0, item, dueOf (first.samplePosition), sender);
        else
        {
            std::vector<juce::uint8> bytes;
            bytes.reserve ((size_t) block.getNumEvents() * 3);
            for (const auto event : block)
                bytes.insert (bytes.end(), event.data, event.data + event.numBytes);
            addItem (bytes.data(), (int) bytes.size(), 3, item, dueOf (first.samplePosition), sender);
        }
    }
    else
    {
        for (const auto event : block)
        {
            const auto item = SendRule::classify (event.data, event.numBytes);
            if (item.kind == Class::timing)
                addTick (event.data, event.numBytes, dueOf (event.samplePosition));
            else
                addItem (event.data, event.numBytes, 0, item, dueOf (event.samplePosition), sender);
        }
    }

    if (! entries.empty() || ! ticks.empty())
        wakeFeeder();
}

bool PortQueue::relatch (const juce::uint8* data, int size, int split, std::vector<juce::uint8>& withLatch)
{
    // The instrument keeps the address and the value's high half the last sequence of a channel
    // set (119 commits the value there), and a lone part of one (a host's row of controller
    // 110-114, 118 or 119) acts on what it keeps. A sequence may have taken the place of an
    // earlier one of its address across another address of its channel, so the instrument may
    // keep another address than the host's order left: in front of the first lone part after a
    // sequence go the channel's last sequence's address and high half again (without the 119
    // that would commit a value), one item with the part, which then acts where the host's
    // order put it.
    const bool sequence = split == 3 && size >= 21 && data[size - 2] == 119 && data[size - 20] == 110;
    if (sequence)
    {
        auto& latch = lastLatch[data[0] & 15];
        latch.assign (data + size - 21, data + size - 3);
        return false;
    }
    if (size != 3 || (data[0] & 0xF0) != 0xB0 || ! SendRule::isAddressPart (data[1]))
        return false;
    auto& latch = lastLatch[data[0] & 15];
    if (latch.empty())
        return false;
    withLatch = latch;
    withLatch.insert (withLatch.end(), data, data + size);
    latch.clear();
    return true;
}

PortQueue::Latches PortQueue::latchesDue() const
{
    const juce::ScopedLock sl (lock);
    Latches due;
    for (int channel = 0; channel < 16; ++channel)
        due[(size_t) channel] = lastLatch[channel];
    return due;
}

void PortQueue::oweLatches (const Latches& latches)
{
    const juce::ScopedLock sl (lock);
    for (int channel = 0; channel < 16; ++channel)
        if (! latches[(size_t) channel].empty())
            lastLatch[channel] = latches[(size_t) channel];
}

void PortQueue::addTimed (const juce::MidiBuffer& block, double startMs, double msPerPosition, int sender)
{
    // An output that plays in time itself: every message is placed on the cable now and handed
    // over at once with the time the cable is free for it.
    if (addingUnit != 0)
        unitStarted (addingUnit);
    handing.clear();
    for (const auto event : block)
    {
        const double due = startMs + juce::jmax (0, event.samplePosition) * msPerPosition;
        const double leaves = pacer.place (event.data, event.numBytes, due);
        handing.addEvent (event.data, event.numBytes,
                          (int) std::llround (juce::jlimit (0.0, 2.0e9, (leaves - startMs) * 1000.0)));
        follow (event.data, event.numBytes, sender, leaves);
    }
    out->sendBlockOfMessages (handing, startMs, 1.0e6);
}

void PortQueue::addItem (const juce::uint8* data, int size, int split, const SendRule::Item& given, double dueMs,
                         int sender)
{
    if (data == nullptr || size <= 0)
        return;
    auto item = given;
    std::vector<juce::uint8> withLatch;
    if (relatch (data, size, split, withLatch))
    {
        data = withLatch.data();
        size = (int) withLatch.size();
        split = 3;
        // The latch sent again belongs to where this part stands: a later part of the same
        // controller must not take its place (and with it the latch).
        item.key = 0;
    }
    dropWhatGaveWay (item, data, size, sender);
    if (liftAlreadyWaits (item, data, size, sender))
        return;
    std::vector<juce::uint8> merged;
    if (item.key != 0)
        if (const auto found = latestByKey.find (item.key); found != latestByKey.end())
            if (auto* waiting = entryAt (found->second); waiting != nullptr && waiting->live && waiting->sent == 0 &&
                                                         mayGiveWay (found->second, waiting->item, notesLag()))
            {
                auto bytes =
                    SendRule::valueInPlaceOf (item, waiting->bytes, std::vector<juce::uint8> (data, data + size));
                if (groupOfAnotherParameterAfter (found->second, item))
                {
                    // A whole group gives way across groups of other parameters of its channel,
                    // but the later one leaves where it was made: it selects its parameter
                    // after theirs, as the host's last group did.
                    if (bytes.size() != (size_t) size)
                        split = 3;
                    merged = std::move (bytes);
                    data = merged.data();
                    size = (int) merged.size();
                    kill (*waiting);
                }
                else
                {
                    // The later value takes the waiting one's place: nothing between them can tell.
                    liveBytes += (int) bytes.size() - (int) waiting->bytes.size();
                    countWaitingProgram (*waiting, -1);
                    waiting->split = bytes.size() == (size_t) size ? split : 3;
                    waiting->bytes = std::move (bytes);
                    waiting->sender = sender;
                    waiting->item = item;
                    // Where it stands it is no part of a unit but its own: a unit that gives way
                    // later must not take a value set after it (or before it) along.
                    if (waiting->unit != addingUnit)
                        waiting->unit = 0;
                    countWaitingProgram (*waiting, 1);
                    return;
                }
            }

    Entry entry;
    entry.item = item;
    entry.dueMs = dueMs;
    entry.sender = sender;
    entry.unit = addingUnit;
    entry.split = split;
    entry.bytes.assign (data, data + size);
    append (std::move (entry));

    if (liveBytes < boundBytes && liveItems < boundItems)
    {
        reduceAtBytes = boundBytes;
        reduceAtItems = boundItems;
        // Each time what waits has doubled, values that whole stretches of later values
        // superseded give way (which the look at one waiting value above cannot see).
        if (liveItems >= collapseAtItems)
        {
            if (collapseByRule (notesLag()))
                reindex();
            collapseAtItems = juce::jmax (minCollapseItems, liveItems * 2);
        }
        else if (liveItems < collapseAtItems / 4)
            collapseAtItems = juce::jmax (minCollapseItems, liveItems * 2);
    }
    else if (liveBytes > reduceAtBytes || liveItems > reduceAtItems)
        reduce();
}

void PortQueue::append (Entry&& entry)
{
    const auto seq = firstSeq + entries.size();
    entry.serial = nextSerial++;
    if (addingGaveWay)
    {
        entry.gaveWay = true;
        gaveWayWaits = true;
    }
    if (entry.item.kind == Class::transport)
        transportWaiting.push_back (entry.serial);
    if (entry.release)
        ++releasesWaiting;
    if (entry.item.key != 0)
        latestByKey[entry.item.key] = seq;
    for (int c = 0; c < 16; ++c)
        if ((entry.item.channels >> c) & 1)
            lastOf[c][(int) entry.item.kind] = seq;
    liveBytes += (int) entry.bytes.size();
    ++liveItems;
    countWaitingProgram (entry, 1);
    entries.push_back (std::move (entry));
}

bool PortQueue::mayGiveWay (juce::uint64 seq, const SendRule::Item& waiting, bool lagging) const
{
    for (int c = 0; c < 16; ++c)
        if ((waiting.channels >> c) & 1)
            for (int k = 0; k < classCount; ++k)
                if (lastOf[c][k] > seq && SendRule::classBlocks ((Class) k, waiting.kind, lagging))
                    return false;
    return true;
}

bool PortQueue::groupOfAnotherParameterAfter (juce::uint64 seq, const SendRule::Item& group) const
{
    if (group.kind != Class::parameter)
        return false;
    for (int c = 0; c < 16; ++c)
        if (((group.channels >> c) & 1) && lastOf[c][(int) Class::parameter] > seq)
            return true;
    return false;
}

bool PortQueue::notesLag() const
{
    // What waits for its time (the MIDI latency puts the host's messages up to a second ahead)
    // is no backlog. The cable is behind where a waiting message, with everything before it
    // played onto the cable from now, would leave more than lagSeconds after its time, or after
    // now where its time has passed: a message's age alone (one held for an answer or by the
    // program throttle) is no backlog either. With everything due by now that is the bytes
    // waiting, so what is due never counts for less than it did.
    const double lagBytes = SendRule::lagSeconds * pacer.bytesPerSecond();
    if ((double) liveBytes <= lagBytes)
        return false;
    const double nowMs = layer.millisecondCounterHiRes();
    const double msPerByte = 1000.0 / pacer.bytesPerSecond();
    const double lagMs = SendRule::lagSeconds * 1000.0;
    double time = nowMs, cableFree = nowMs;
    for (const auto& entry : entries)
    {
        if (! entry.live)
            continue;
        if (entry.dueMs > time)
        {
            time = entry.dueMs;
            cableFree = juce::jmax (cableFree, time);
        }
        cableFree += (double) entry.bytes.size() * msPerByte;
        if (cableFree - time > lagMs)
            return true;
    }
    return false;
}

PortQueue::Entry* PortQueue::entryAt (juce::uint64 seq)
{
    if (seq < firstSeq || seq - firstSeq >= entries.size())
        return nullptr;
    return &entries[(size_t) (seq - firstSeq)];
}

// -- sending --------------------------------------------------------------------------------

double PortQueue::pump()
{
    const juce::ScopedLock sl (sendLock);
    return sendDue();
}

double PortQueue::sendDue()
{
    // Under sendLock: what is due is taken from the queue under its lock, and handed to the
    // device outside it, so that senders adding to the queue never wait on the device.
    double next = -1.0;
    {
        const juce::ScopedLock sl (lock);
        next = pumpAt (layer.millisecondCounterHiRes());
    }
    if (out != nullptr)
        for (const auto& message : outbox)
            out->sendMessageNow (message);
    outbox.clear();
    return next;
}

double PortQueue::pumpAt (double now)
{
    if (out == nullptr || takesTimedBlocks)
        return -1.0;
    // A feeder that woke this much late sends what it owes back to back; after a longer stall
    // the pace starts again from now, so the device never gets more than the cable carries.
    pacer.freeNoEarlierThan (now - catchUpMs);
    constexpr double never = std::numeric_limits<double>::max();
    for (;;)
    {
        while (! entries.empty() && ! entries.front().live)
            popFront();
        const double tickDue = ticks.empty() || tickHeldBack (ticks.front()) ? never : ticks.front().dueMs;
        const double itemAt = entries.empty() ? never : juce::jmax (entries.front().dueMs, pacer.freeAtMs());
        if (tickDue == never && itemAt == never)
            return -1.0;
        if (tickDue <= itemAt)
        {
            if (tickDue > now)
                return tickDue;
            // A tick keeps its own time (or leaves now, when it is overdue) and takes its share;
            // one that waited for a transport message leaves after it.
            double at = juce::jmax (tickDue, now - catchUpMs);
            if (ticks.front().afterSerial != 0)
                at = juce::jmax (at, lastTransportLeftMs);
            const auto bytes = std::move (ticks.front().bytes);
            ticks.pop_front();
            pacer.place (bytes.data(), (int) bytes.size(), at);
            sendNow (bytes.data(), (int) bytes.size(), at, 0);
            continue;
        }
        if (itemAt > now)
            return itemAt;
        auto& entry = entries.front();
        if (entry.unit != 0 && entry.sent == 0)
            unitStarted (entry.unit);
        const auto* data = entry.dataOf (entry.sent);
        const int size = entry.sizeOf (entry.sent);
        const double leaves = pacer.place (data, size, entry.dueMs);
        sendNow (data, size, leaves, entry.sender);
        if (++entry.sent >= entry.messages())
        {
            if (entry.item.key != 0)
                keysSent.insert (entry.item.key);
            if (entry.item.kind == Class::transport)
            {
                lastTransportLeftMs = leaves;
                transportWaiting.erase (std::remove (transportWaiting.begin(), transportWaiting.end(), entry.serial),
                                        transportWaiting.end());
            }
            if (entry.release)
                --releasesWaiting;
            liveBytes -= (int) entry.bytes.size();
            --liveItems;
            countWaitingProgram (entry, -1);
            entry.live = false;
            popFront();
        }
    }
}

void PortQueue::popFront()
{
    auto& entry = entries.front();
    if (entry.item.key != 0)
        if (const auto found = latestByKey.find (entry.item.key);
            found != latestByKey.end() && found->second == firstSeq)
            latestByKey.erase (found);
    entries.pop_front();
    ++firstSeq;
}

void PortQueue::sendNow (const juce::uint8* data, int size, double atMs, int sender)
{
    outbox.emplace_back (data, size, atMs);
    follow (data, size, sender, atMs);
}

int PortQueue::programChannel (const juce::uint8* d, int size) noexcept
{
    // The maker's channel program message, F0 maker family member device 20 channel hi lo F7.
    if (size == 10 && d[0] == 0xF0 && d[1] == MakerSysex::makerId && d[2] == MakerSysex::familyCode &&
        d[3] == MakerSysex::memberCode && d[5] == MakerSysex::ChannelProgram && d[9] == 0xF7)
        return d[6] & 15;
    // A program change: the host's own, which the instrument answers the same way.
    if (size == 2 && (d[0] & 0xF0) == 0xC0)
        return d[0] & 15;
    return -1;
}

void PortQueue::countWaitingProgram (const Entry& entry, int delta)
{
    // Called as a live entry comes, goes (sent or dropped) or changes: a program is one message.
    if (entry.split != 0)
        return;
    // The maker's message alone: a sender's program waiting here may be one whose answer is owed
    // (see programWaits), which a program change of the host's, of another value, is not.
    const int channel = programChannel (entry.bytes.data(), (int) entry.bytes.size());
    if (channel < 0 || entry.bytes.size() != 10)
        return;
    auto& counts = programsWaiting[channel];
    auto found = std::find_if (counts.begin(), counts.end(), [&] (const auto& c) { return c.first == entry.sender; });
    if (found == counts.end())
    {
        if (delta > 0)
            counts.emplace_back (entry.sender, delta);
        return;
    }
    found->second += delta;
    if (found->second <= 0)
        counts.erase (found);
}

void PortQueue::follow (const juce::uint8* d, int size, int sender, double atMs)
{
    followSounding (noteHolders, holdSender, d, size, sender);
    if (size >= 1 && d[0] == 0xFF)
        std::memset (liftLeft, 0, sizeof (liftLeft));
    else if (size == 3 && (d[0] & 0xF0) == 0xB0 && SendRule::isHoldController (d[1] & 0x7F))
        liftLeft[d[0] & 15][(d[1] & 0x7F) - 64] = d[2] == 0;
    else if (size == 3 && (d[0] & 0xF0) == 0xB0 && (d[1] & 0x7F) == 121)
        for (auto& up : liftLeft[d[0] & 15])
            up = true;
    // The instrument answers a channel program once it has it, and every instance on the input
    // hears the answer: kept with when it left for the instrument. It answers a program change
    // with the bank it selected it from: the last bank select of the channel, or the bank of the
    // last maker channel program (which selects bank and number at once).
    if (size == 3 && (d[0] & 0xF0) == 0xB0 && d[1] == 32)
        bankLeft[d[0] & 15] = d[2] & 0x7F;
    // The playing mode is the first channel's address 12 0 0 0 11, committed by controller 119
    // with the high half 118 last set: the instrument takes the address parts as they last left.
    if (size == 3 && d[0] == 0xB0)
    {
        const int controller = d[1] & 0x7F, value = d[2] & 0x7F;
        if (controller >= 110 && controller <= 114)
            modeAddress[controller - 110] = value;
        else if (controller == 118)
            modeHigh = value;
        else if (controller == 119 && modeAddress[0] == 12 && modeAddress[1] == 0 && modeAddress[2] == 0 &&
                 modeAddress[3] == 0 && modeAddress[4] == 11)
        {
            const int mode = (modeHigh < 0 ? 64 : modeHigh) * 128 + value - 8192; // sent as value + 8192
            if (mode != modeLeft)
                modeChangedAtMs = atMs;
            modeLeft = mode;
        }
    }
    if (const int channel = programChannel (d, size); channel >= 0)
    {
        int value = 0;
        if (size == 2)
            value = (bankLeft[channel] >= 0 ? bankLeft[channel] : anyBank) * 128 + (d[1] & 0x7F);
        else
        {
            bankLeft[channel] = d[7] & 0x7F;
            value = (d[7] & 0x7F) * 128 + (d[8] & 0x7F);
        }
        programsSent[programsSentNext] = { sender, channel, value, atMs };
        programsSentNext = (programsSentNext + 1) % programsKept;
    }
}

void PortQueue::forgetPlayingMode()
{
    const juce::ScopedLock sl (lock);
    modeLeft = -1;
}

bool PortQueue::modeChangeLeftSince (double sinceMs) const
{
    const juce::ScopedLock sl (lock);
    return modeChangedAtMs >= 0.0 && modeChangedAtMs >= sinceMs;
}

double PortQueue::programLeftAt (int sender, int channel, int value, double notBeforeMs, int* leftValue) const
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return -1.0;
    const juce::ScopedLock sl (lock);
    // The latest: a program sent again while an earlier send of it still waited leaves after
    // it, perhaps seconds after (behind what was queued between them). Each of the two owes an
    // answer, and the instrument's answer to the later one comes only after that one left.
    double latest = -1.0;
    for (const auto& sent : programsSent)
        if (sent.channel == channel && sent.sender == sender && sent.value >= 0 && sameProgram (sent.value, value) &&
            sent.atMs >= notBeforeMs && sent.atMs > latest)
        {
            latest = sent.atMs;
            if (leftValue != nullptr)
                *leftValue = sent.value;
        }
    return latest;
}

int PortQueue::programsOthersSent (int sender, int channel, ProgramLeft* out, int capacity) const
{
    if (! juce::isPositiveAndBelow (channel, 16) || out == nullptr)
        return 0;
    const juce::ScopedLock sl (lock);
    // The latest first: their answers are the ones still to come.
    int n = 0;
    for (int i = 1; i <= programsKept && n < capacity; ++i)
        if (const auto& sent = programsSent[(programsSentNext + programsKept - i) % programsKept];
            sent.channel == channel && sent.value >= 0 && sent.sender != sender)
            out[n++] = { sent.value, sent.atMs };
    return n;
}

bool PortQueue::programWaits (int sender, int channel) const
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return false;
    const juce::ScopedLock sl (lock);
    if (std::any_of (held.begin(), held.end(), [&] (const Held& h) { return h.sender == sender && h.slot == channel; }))
        return true;
    for (const auto& unit : heldUnits)
        if (unit.sender == sender)
            for (const auto& block : unit.blocks)
                for (const auto event : block)
                    if (programChannel (event.data, event.numBytes) == channel)
                        return true;
    const auto& counts = programsWaiting[channel];
    return std::any_of (counts.begin(), counts.end(), [&] (const auto& c) { return c.first == sender; });
}

void PortQueue::noteValueSet (int key, double setMs, const juce::MidiBuffer* block)
{
    if (! juce::isPositiveAndBelow (key, valueKeys))
        return;
    const juce::ScopedLock sl (lock);
    auto& latest = valueSetMs[(size_t) key];
    latest = juce::jmax (latest, setMs);
    if (block != nullptr)
        keepLastValue (key, setMs, *block);
    else if (auto& last = lastValues[(size_t) key]; setMs >= last.setMs)
    {
        last = LastValue {}; // a later value whose messages are not known
        last.setMs = setMs;
    }
}

void PortQueue::keepLastValue (int key, double setMs, const juce::MidiBuffer& block)
{
    auto& last = lastValues[(size_t) key];
    if (setMs < last.setMs)
        return;
    last.setMs = setMs;
    last.size = 0;
    last.channels = 0;
    last.data = false;
    // Only what sets a value the same way again: no step (it would step twice), no data entry
    // without its pair (it would set whatever its channel selects then), no note, pedal, switch
    // or channel-mode message, nothing too long to keep.
    juce::uint16 channels = 0, numbered = 0;
    int size = 0;
    for (const auto event : block)
    {
        const auto* d = event.data;
        const int n = event.numBytes;
        if (n <= 0 || size + n > (int) last.bytes.size())
            return;
        if (d[0] == 0xF0)
            channels = SendRule::everyChannel;
        else if (d[0] > 0xF0 || (d[0] & 0xF0) < 0xA0)
            return;
        else
        {
            const int channel = d[0] & 15;
            if ((d[0] & 0xF0) == 0xB0 && n >= 3)
            {
                const int cc = d[1] & 0x7F;
                const bool data = cc == 6 || cc == 38;
                if (cc == 96 || cc == 97 || (data && (numbered & (1 << channel)) == 0))
                {
                    unkeptDataMs[channel] = juce::jmax (unkeptDataMs[channel], setMs);
                    return;
                }
                if ((cc >= 64 && cc <= 69) || cc >= 120)
                    return;
                if (cc >= 98 && cc <= 101)
                    numbered = (juce::uint16) (numbered | (1 << channel));
                last.data = last.data || data;
            }
            channels = (juce::uint16) (channels | (1 << channel));
        }
        std::copy (d, d + n, last.bytes.begin() + size);
        size += n;
    }
    // The playing mode (an address of the first channel) and the setup set every channel.
    if (key == throttledKey (0) || key == throttledKey (1))
        channels = SendRule::everyChannel;
    last.size = (juce::uint8) size;
    last.channels = channels;
}

void PortQueue::keepLastProgram (int channel, double setMs, const juce::uint8* data, int size)
{
    auto& last = lastValues[(size_t) programKey (channel)];
    if (setMs < last.setMs)
        return;
    // A program change alone selects from whatever bank the instrument holds when it comes:
    // it is not sent again.
    const bool maker = size == 10 && data[0] == 0xF0;
    last.setMs = setMs;
    last.size = maker ? (juce::uint8) size : 0;
    last.channels = (juce::uint16) (1 << (channel & 15));
    if (maker)
        std::copy (data, data + size, last.bytes.begin());
}

std::vector<PortQueue::SetLater> PortQueue::valuesSetAfter (double setMs) const
{
    std::vector<SetLater> later;
    {
        const juce::ScopedLock sl (lock);
        for (size_t key = 0; key < lastValues.size(); ++key)
            if (const auto& last = lastValues[key]; last.size > 0 && last.setMs > setMs)
            {
                bool stepped = false;
                for (int channel = 0; channel < 16 && last.data; ++channel)
                    stepped = stepped || ((last.channels >> channel & 1) != 0 && unkeptDataMs[channel] > last.setMs);
                if (! stepped)
                    later.push_back ({ (int) key, last.setMs, last.channels });
            }
    }
    std::stable_sort (later.begin(), later.end(),
                      [] (const SetLater& x, const SetLater& y) { return x.setMs < y.setMs; });
    return later;
}

void PortQueue::sendAgain (int key, double setMs)
{
    if (! juce::isPositiveAndBelow (key, (int) lastValues.size()))
        return;
    {
        const juce::ScopedLock sl (lock);
        const auto& last = lastValues[(size_t) key];
        if (out == nullptr || last.size == 0 || last.setMs != setMs)
            return;
        juce::MidiBuffer block;
        for (int i = 0; i < last.size;)
        {
            int n = 0;
            if (last.bytes[(size_t) i] == 0xF0)
            {
                const auto end = std::find (last.bytes.begin() + i, last.bytes.begin() + last.size, (juce::uint8) 0xF7);
                n = (int) (end - (last.bytes.begin() + i)) + 1;
            }
            else
                n = juce::MidiMessage::getMessageLengthFromFirstByte (last.bytes[(size_t) i]);
            if (n <= 0 || i + n > last.size)
                break;
            block.addEvent (last.bytes.data() + i, n, 0);
            i += n;
        }
        if (block.isEmpty())
            return;
        addingAgain = true;
        addKept (block, layer.millisecondCounter(), 1.0, againSender, 0);
        addingAgain = false;
        if (takesTimedBlocks)
            return;
    }
    if (sendLock.tryEnter())
    {
        sendDue();
        sendLock.exit();
    }
}

bool PortQueue::programSetAfter (int channel, double setMs) const
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return false;
    const juce::ScopedLock sl (lock);
    return programSetMs[channel] > setMs;
}

bool PortQueue::valueSetAfter (int key, double setMs) const
{
    if (! juce::isPositiveAndBelow (key, valueKeys))
        return false;
    const juce::ScopedLock sl (lock);
    return valueSetMs[(size_t) key] > setMs;
}

bool PortQueue::withdrawPrograms (int sender, int channel)
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return false;
    const juce::ScopedLock sl (lock);
    // The instrument plays the program its panel chose, the last one asked for: a program set
    // before it and still waiting would take the channel away from the player's choice and from
    // the rows, which show that choice. The message under way has left already; it was heard
    // before the choice. The host's own program changes are its MIDI, which passes through as
    // it was played: they still leave after the choice.
    // Nor is a program of the channel sent again over it (sendAgain).
    lastValues[(size_t) programKey (channel)].size = 0;
    const auto heldBefore = held.size();
    held.erase (std::remove_if (held.begin(), held.end(),
                                [&] (const Held& h) { return h.sender == sender && h.slot == channel; }),
                held.end());
    bool any = held.size() != heldBefore;
    for (auto& unit : heldUnits)
        if (unit.sender == sender)
            for (auto& block : unit.blocks)
            {
                juce::MidiBuffer kept;
                for (const auto event : block)
                    if (programChannel (event.data, event.numBytes) != channel)
                        kept.addEvent (event.data, event.numBytes, event.samplePosition);
                if (kept.getNumEvents() != block.getNumEvents())
                {
                    block.swapWith (kept);
                    any = true;
                }
            }
    // So is one an instance set before it left the device (removed, or gone to another output):
    // still waiting under its tag, it would leave after the player's choice.
    const auto mineOrLeft = [this, sender] (int tag)
    { return tag == sender || (tag != 0 && std::find (joined.begin(), joined.end(), tag) == joined.end()); };
    bool killed = false;
    for (auto& entry : entries)
        if (entry.live && entry.sent == 0 && mineOrLeft (entry.sender) && entry.split == 0 &&
            entry.bytes.size() == 10 && programChannel (entry.bytes.data(), (int) entry.bytes.size()) == channel)
        {
            kill (entry);
            killed = true;
        }
    if (killed)
        reindex();
    return any || killed;
}

juce::uint32 PortQueue::openUnit (int sender, bool holdBack)
{
    const juce::ScopedLock sl (lock);
    const auto unit = nextUnit++;
    units.erase (
        std::remove_if (units.begin(), units.end(), [sender] (const UnitState& u) { return u.sender == sender; }),
        units.end());
    units.push_back ({ sender, unit, false });
    if (holdBack && out != nullptr)
    {
        // What the sender held back before leaves ahead of it.
        releaseHeldOn (0, sender);
        heldUnits.push_back ({ sender, unit, ++heldSets, {} });
    }
    return unit;
}

void PortQueue::unitStarted (juce::uint32 unit) noexcept
{
    for (auto& u : units)
        if (u.unit == unit)
            u.started = true;
}

// What a unit that may give way holds: values the next state sets again (programs, the mode and
// the setup, controllers and parameter addresses, a pedal's or switch's press), and what stays
// in the queue where the unit put it when the rest of the unit gives way (see staysBehind), a
// pedal's or switch's lift among it. A step (96, 97, or numbers sent alone) moves a parameter
// once more and no value stands in for it; and a note or transport message the sender's host
// handed over meanwhile is no part of a state: a unit with one of those stays.
static bool partOfAState (const SendRule::Item& item) noexcept
{
    switch (item.kind)
    {
    case Class::program:
    case Class::global:
    case Class::continuous:
    case Class::address:
    case Class::parameter:
    case Class::loneData:
    case Class::channelMode:
    case Class::hold:
        return true;
    case Class::note:
    case Class::group:
    case Class::transport:
    case Class::request:
    case Class::timing:
        return false;
    }
    return false;
}

// What of a unit that gives way still leaves, in its place: (N)RPN groups and data entries (a
// group sets the parameter its own numbers select, which the next state's rows need not
// select again, and a data entry sets whatever its channel selected when it came) and the
// channel-mode controllers (they act on the values and notes of their channel as they stand
// when they come), a pedal's or switch's lift (it acts on the notes it held down, and no press
// stands in for it); and its programs, playing mode and setup where a note it went out ahead of
// needs them (see withdrawUnit). They leave in the order the unit gave them, unless the sender's
// next state sends the same group (the same parameter), data entry, channel-mode controller,
// program, mode or setup again with no note between:
// then that one stands for it where it is sent, as the later of the two would on the
// instrument (dropWhatGaveWay), so a burst leaves at most one of each waiting.
static bool staysBehind (const SendRule::Item& item) noexcept
{
    return item.kind == Class::parameter || item.kind == Class::loneData || item.kind == Class::channelMode ||
           (item.kind == Class::hold && item.key == 0);
}

// The playing mode (a whole address sequence for the instrument) or the setup (the maker's
// message): what sets every channel's program. A part of an address sent alone is no such.
static bool setsEveryProgram (const SendRule::Item& item, size_t size) noexcept
{
    return item.kind == Class::global && item.key != 0 && size > 3;
}

bool PortQueue::withdrawUnit (int sender, juce::uint32 unit)
{
    if (unit == 0)
        return false;
    const juce::ScopedLock sl (lock);
    const auto state = std::find_if (units.begin(), units.end(),
                                     [&] (const UnitState& u) { return u.sender == sender && u.unit == unit; });
    if (out == nullptr || state == units.end())
        return false;
    // Still held back: nothing was added after it (anything for a channel would have let it go).
    const auto heldUnit =
        std::find_if (heldUnits.begin(), heldUnits.end(), [unit] (const HeldUnit& u) { return u.unit == unit; });
    if (heldUnit != heldUnits.end())
    {
        std::vector<juce::MidiBuffer> staying;
        for (const auto& block : heldUnit->blocks)
        {
            // A block that leaves as one (an (N)RPN group, an address sequence) is one item.
            if (SendRule::isOneItem (block))
            {
                const auto item = SendRule::classify (block);
                if (! partOfAState (item))
                    return false;
                if (staysBehind (item))
                    staying.push_back (block);
                continue;
            }
            juce::MidiBuffer stays;
            for (const auto event : block)
            {
                const auto item = SendRule::classify (event.data, event.numBytes);
                if (! partOfAState (item))
                    return false;
                if (staysBehind (item))
                    stays.addEvent (event.data, event.numBytes, event.samplePosition);
            }
            if (! stays.isEmpty())
                staying.push_back (std::move (stays));
        }
        const int holder = heldUnit->sender;
        heldUnits.erase (heldUnit);
        units.erase (state);
        const double now = layer.millisecondCounterHiRes();
        addingGaveWay = true;
        for (const auto& block : staying)
            if (takesTimedBlocks)
                addTimed (block, now, 0.0, holder);
            else
                addItems (block, now, 0.0, holder);
        addingGaveWay = false;
        return true;
    }
    // While the cable is behind, a unit gives way as a value does under the lag rule: also once
    // part of it has gone out (the next state sends again every value it changed, so what has
    // not gone yet is not missed), and across the notes and programs behind it, which keep their
    // place: a note played while states come faster than the cable carries them meets what of
    // them has gone out, and the notes keep near their time. Otherwise only a unit none of which
    // has gone out gives way, with nothing behind it that could tell.
    const bool lagging = notesLag();
    if (state->started && ! lagging)
        return false;
    // What the instrument never hears of the unit must not have been needed by whatever stands
    // behind it. Values of any key do not (the whole state sent next carries each value the unit
    // set that still counts). A note would meet the state before the unit instead of the
    // unit's (its programs, its playing mode, its setup), and so would a program (the host's
    // own, or another instance's; the next state sends its programs over it either way): only
    // while the cable is behind. Bank selects and (N)RPN numbers or steps sent alone, data
    // entries sent alone (they set what the unit's groups selected), the channel-mode
    // controllers (they act on the unit's values and on the notes sounding) and messages for
    // every channel act on what the unit set.
    auto first =
        std::find_if (entries.begin(), entries.end(), [unit] (const Entry& e) { return e.live && e.unit == unit; });
    bool noteBehind = false, programBehind = false;
    for (auto it = first; it != entries.end(); ++it)
    {
        if (! it->live || it->unit == unit)
            continue;
        switch (it->item.kind)
        {
        case Class::note:
            noteBehind = true;
            break;
        case Class::program:
            // Bank selects are programs' halves: one sent alone selects what a later program
            // change of the host's takes.
            if (it->bytes.size() == 3 && (it->bytes[0] & 0xF0) == 0xB0)
                return false;
            programBehind = true;
            break;
        case Class::group:
        case Class::loneData:
        case Class::channelMode:
        case Class::global:
            return false;
        case Class::hold:
        case Class::continuous:
        case Class::address:
        case Class::parameter:
        case Class::transport:
        case Class::request:
        case Class::timing:
            break;
        }
    }
    if ((noteBehind || programBehind) && ! lagging)
        return false;
    for (auto it = first; it != entries.end(); ++it)
        if (it->live && it->unit == unit && it->sent == 0 && ! partOfAState (it->item))
            return false;
    // Once part of it has gone out (its playing mode or setup first, which set every channel's
    // program), its programs stay too, and leave right after what went (the unit is at the
    // front): the instrument then plays the programs of a preset, not those a mode change
    // leaves, until the next state's programs come. The next state's own may still give way.
    // So do they, with its playing mode and setup, where notes stand behind it: a note played
    // after a preset meets that preset's programs, or a later one's, never an earlier one's.
    const bool programsStay = state->started || noteBehind;
    const auto stays = [&] (const Entry& entry)
    {
        return staysBehind (entry.item) || (programsStay && entry.item.kind == Class::program) ||
               (noteBehind && setsEveryProgram (entry.item, entry.bytes.size()));
    };
    bool killed = false;
    for (auto it = first; it != entries.end(); ++it)
        if (it->live && it->unit == unit)
        {
            if (it->sent == 0 && ! stays (*it))
            {
                kill (*it);
                killed = true;
            }
            else
            {
                it->unit = 0;
                it->gaveWay = it->sent == 0;
                gaveWayWaits = gaveWayWaits || it->gaveWay;
            }
        }
    if (killed)
        reindex();
    units.erase (state);
    return true;
}

void PortQueue::dropWhatGaveWay (const SendRule::Item& item, const juce::uint8* data, int size, int sender)
{
    const bool state = item.kind == Class::program || setsEveryProgram (item, (size_t) size);
    if (! gaveWayWaits || addingUnit == 0 || ! (staysBehind (item) || (state && item.key != 0)))
        return;
    // Channel-mode controllers and lifts have no key: the same controller of the channel.
    const bool channelMode = item.kind == Class::channelMode || item.kind == Class::hold;
    if (channelMode && size < 2)
        return;
    bool any = false, killed = false, noteAfter = false;
    for (auto i = entries.size(); i-- > 0;)
    {
        auto& entry = entries[i];
        if (entry.live && entry.item.kind == Class::note)
            noteAfter = true;
        if (! entry.live || ! entry.gaveWay)
            continue;
        any = true;
        if (entry.sender != sender || entry.sent != 0 || entry.item.kind != item.kind)
            continue;
        // A program, mode, setup or lift left for the notes behind it stays for them.
        if ((state || item.kind == Class::hold) && noteAfter)
            continue;
        if (channelMode ? (entry.bytes.size() >= 2 && entry.bytes[0] == data[0] && entry.bytes[1] == data[1])
                        : entry.item.key == item.key)
        {
            kill (entry);
            killed = true;
        }
    }
    gaveWayWaits = any;
    if (killed)
        reindex();
}

bool PortQueue::liftAlreadyWaits (const SendRule::Item& item, const juce::uint8* data, int size, int sender) const
{
    // A session's lift adds nothing behind a lift of the same pedal that still waits with no
    // press of it between: the pedal is up when it arrives, and holds no note it could release.
    // Presets scrolled while notes play leave each lift in place for the notes behind it (see
    // dropWhatGaveWay); without this every preset that lifts a pedal added one more.
    // Only a lift to 0 after a lift to 0: the instrument then holds exactly what it would set.
    // What a held unit that gave way left is added as no unit's, but is a session's too.
    if ((addingUnit == 0 && ! addingGaveWay) || item.kind != Class::hold || item.key != 0 || size != 3 || data[2] != 0)
        return false;
    for (auto i = entries.size(); i-- > 0;)
    {
        const auto& entry = entries[i];
        if (! entry.live || entry.bytes.size() < 3 || entry.bytes[0] != data[0] || entry.bytes[1] != data[1])
            continue;
        // The sender's own: another's may be dropped when that sender leaves.
        return entry.item.kind == Class::hold && entry.item.key == 0 && entry.bytes.size() == 3 &&
               entry.bytes[2] == 0 && entry.sent == 0 && entry.sender == sender;
    }
    // Nothing of the pedal waits: the last of it that left says.
    return liftLeft[data[0] & 15][(data[1] & 0x7F) - 64];
}

bool PortQueue::programSentByAnother (int sender, int channel, int value, double withinMs) const
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return false;
    const juce::ScopedLock sl (lock);
    const double oldest = layer.millisecondCounterHiRes() - withinMs;
    for (const auto& sent : programsSent)
        if (sent.channel == channel && sent.value >= 0 && sameProgram (sent.value, value) && sent.sender != sender &&
            sent.atMs >= oldest)
            return true;
    return false;
}

double PortQueue::programFirstLeftAt (int sender, bool byOthers, int channel, int value, double notBeforeMs) const
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return -1.0;
    const juce::ScopedLock sl (lock);
    double first = -1.0;
    for (const auto& sent : programsSent)
        if (sent.channel == channel && sent.value >= 0 && sameProgram (sent.value, value) &&
            (sent.sender != sender) == byOthers && sent.atMs >= notBeforeMs && (first < 0.0 || sent.atMs < first))
            first = sent.atMs;
    return first;
}

bool PortQueue::tickHeldBack (const Tick& tick) const noexcept
{
    return ! transportWaiting.empty() && transportWaiting.front() <= tick.afterSerial;
}

bool PortQueue::Holders::has (int sender) const noexcept
{
    for (auto t : tag)
        if (t != 0 && t == (juce::uint32) sender)
            return true;
    return false;
}

void PortQueue::Holders::add (int sender) noexcept
{
    if (sender == 0 || has (sender))
        return;
    int n = 0;
    while (n < 4 && tag[n] != 0)
        ++n;
    if (n == 4)
    {
        // Full: the oldest is forgotten (the others still hold the key).
        std::memmove (tag, tag + 1, 3 * sizeof (tag[0]));
        n = 3;
    }
    tag[n] = (juce::uint32) sender;
}

void PortQueue::followSounding (Holders (&notes)[16][128], juce::uint32 (&holds)[16][6], const juce::uint8* d, int size,
                                int sender)
{
    if (size < 1)
        return;
    if (d[0] == 0xFF)
    {
        // A system reset ends every note and lets every pedal go.
        std::memset (notes, 0, sizeof (notes));
        std::memset (holds, 0, sizeof (holds));
        return;
    }
    if (size < 3 || d[0] >= 0xF0)
        return;
    const int status = d[0] & 0xF0, channel = d[0] & 15, data1 = d[1] & 0x7F;
    if (status == 0x90 && d[2] != 0)
        notes[channel][data1].add (sender);
    else if (status == 0x80 || status == 0x90)
        notes[channel][data1].clear();
    else if (status == 0xB0)
    {
        if (SendRule::isHoldController (data1))
            holds[channel][data1 - 64] = d[2] != 0 ? (juce::uint32) sender : 0;
        else if (data1 == 120 || data1 == 123)
            for (auto& key : notes[channel])
                key.clear();
        else if (data1 == 121)
            std::memset (holds[channel], 0, sizeof (holds[channel]));
    }
}

void PortQueue::wakeFeeder()
{
    if (closed)
        return;
    if (feeder == nullptr)
        feeder = std::make_unique<Feeder> (*this);
    if (! feeder->isThreadRunning())
        feeder->startThread (juce::Thread::Priority::high);
    feeder->notify();
}

// -- the bound ------------------------------------------------------------------------------

void PortQueue::kill (Entry& entry)
{
    if (! entry.live)
        return;
    entry.live = false;
    liveBytes -= (int) entry.bytes.size();
    --liveItems;
    countWaitingProgram (entry, -1);
    if (entry.item.kind == Class::transport)
        transportWaiting.erase (std::remove (transportWaiting.begin(), transportWaiting.end(), entry.serial),
                                transportWaiting.end());
    if (entry.release)
        --releasesWaiting;
}

bool PortQueue::collapseByRule (bool lagging)
{
    // Back to front: a value gives way to the next value of its key when nothing that still
    // leaves between them blocks it (SendRule::blocks); what gives way itself no longer stands
    // between others. Everything after an entry is decided before it, so one pass settles all:
    // a burst of arrangements, each a mode and programs that block each other, gives way to the
    // last arrangement as a whole.
    constexpr size_t none = std::numeric_limits<size_t>::max();
    std::unordered_map<juce::uint64, size_t> next; // key -> index of its next value
    size_t nearestKept[16][classCount];
    for (auto& row : nearestKept)
        std::fill (std::begin (row), std::end (row), none);
    bool any = false;
    for (auto i = entries.size(); i-- > 0;)
    {
        auto& entry = entries[i];
        if (! entry.live)
            continue;
        bool givesWay = false;
        if (entry.item.key != 0)
        {
            auto found = next.find (entry.item.key);
            if (found != next.end() && entry.sent == 0)
            {
                const size_t later = found->second;
                givesWay = true;
                for (int c = 0; givesWay && c < 16; ++c)
                    if ((entry.item.channels >> c) & 1)
                        for (int k = 0; givesWay && k < classCount; ++k)
                            givesWay = ! (nearestKept[c][k] < later &&
                                          SendRule::classBlocks ((Class) k, entry.item.kind, lagging));
            }
            if (found != next.end() && ! givesWay)
                found->second = i;
            else if (found == next.end())
                next.emplace (entry.item.key, i);
        }
        if (givesWay)
        {
            const size_t laterIndex = next[entry.item.key];
            auto& later = entries[laterIndex];
            takeInto (later, entry);
            // The later value takes this one's place and leaves in its turn, as it does when
            // handed over while this one waits: nothing between them can tell, and a lagging
            // note between meets the newer value rather than none. A group that gives way
            // across groups of other parameters of its channel stays where it was made: it
            // selects its parameter after theirs.
            bool otherGroupBetween = false;
            if (entry.item.kind == Class::parameter)
                for (int c = 0; c < 16; ++c)
                    if (((entry.item.channels >> c) & 1) && nearestKept[c][(int) Class::parameter] < laterIndex)
                        otherGroupBetween = true;
            if (later.live && later.sent == 0 && ! otherGroupBetween)
            {
                const auto unitHere = entry.unit;
                std::swap (entry.item, later.item);
                std::swap (entry.bytes, later.bytes);
                std::swap (entry.sender, later.sender);
                std::swap (entry.split, later.split);
                std::swap (entry.unit, later.unit);
                std::swap (entry.release, later.release);
                // Where it stands now it is no part of a unit but its own: a unit that gives
                // way later must not take a value set after it (or before it) along.
                if (entry.unit != unitHere)
                    entry.unit = 0;
                kill (later);
                next[entry.item.key] = i;
                for (int c = 0; c < 16; ++c)
                    if ((entry.item.channels >> c) & 1)
                        nearestKept[c][(int) entry.item.kind] = i;
            }
            else
                kill (entry);
            any = true;
            continue;
        }
        for (int c = 0; c < 16; ++c)
            if ((entry.item.channels >> c) & 1)
                nearestKept[c][(int) entry.item.kind] = i;
    }
    return any;
}

bool PortQueue::dropNotesNotStarted()
{
    // Every note-on that waits has not started; its note-off goes with it. A note-off that ends
    // a note that sounds stays, and so does key pressure on it: a key the instrument sounds
    // (struck before, maybe struck again by a note-on dropped here) is ended by the first
    // note-off that waits for it, whichever strike the host meant it for.
    int dropped[16][128] {};
    bool any = false;
    bool ended[16][128] {}; // sounding keys a waiting note-off ends
    const auto endsSounding = [&] (int channel, int note)
    {
        if (! noteHolders[channel][note].any() || ended[channel][note])
            return false;
        ended[channel][note] = true;
        return true;
    };
    for (auto& entry : entries)
    {
        if (! entry.live || entry.sent != 0 || entry.item.kind != Class::note || entry.bytes.size() < 3)
            continue;
        const auto* d = entry.bytes.data();
        const int status = d[0] & 0xF0, channel = d[0] & 15, note = d[1] & 0x7F;
        if (status == 0x90 && d[2] != 0)
        {
            ++dropped[channel][note];
            recordUnsent (entry, false);
            kill (entry);
            any = true;
        }
        else if ((status == 0x80 || status == 0x90) && endsSounding (channel, note))
        {
            if (dropped[channel][note] > 0)
                --dropped[channel][note];
        }
        else if ((status == 0x80 || status == 0x90) && dropped[channel][note] > 0)
        {
            --dropped[channel][note];
            kill (entry);
        }
        else if (status == 0xA0 && (dropped[channel][note] > 0 || ! noteHolders[channel][note].any()))
            kill (entry);
    }
    return any;
}

void PortQueue::collapseOlderValues()
{
    // Only continuous values (controllers, bend, pressure, a channel's parameter addresses,
    // whole (N)RPN groups and lone data entries) give way here, the last of each key staying
    // where it is: a pedal's or switch's press acts on the notes struck after it, a program,
    // mode or setup on what every later message means.
    // A data entry sent alone sets whatever parameter its channel last selected: a group before
    // it that gave way to a later one would leave it on another parameter, and a lone one that
    // gave way across a group or (N)RPN numbers sent alone would set the parameter they
    // selected. So on one channel groups give way only to later ones with no lone data entry
    // between them, and lone data entries only to later ones with no group, numbers or reset of
    // the channel's controllers between (after a reset the later one sets no parameter at all).
    std::unordered_map<juce::uint64, size_t> last;
    std::unordered_map<juce::uint64, int> stretchOf;
    int lonesAfter[16] {}, groupsAfter[16] {};
    for (auto i = entries.size(); i-- > 0;)
    {
        auto& entry = entries[i];
        if (entry.live && entry.item.kind == Class::group && selectsAlone (entry))
            for (int c = 0; c < 16; ++c)
                if ((entry.item.channels >> c) & 1)
                    ++groupsAfter[c];
        if (const auto reset = entry.live ? resetsSelection (entry) : 0; reset != 0)
            for (int c = 0; c < 16; ++c)
                if ((reset >> c) & 1)
                    ++groupsAfter[c];
        if (! entry.live || entry.item.key == 0 || entry.sent != 0 ||
            (entry.item.kind != Class::continuous && entry.item.kind != Class::address &&
             entry.item.kind != Class::parameter && entry.item.kind != Class::loneData))
            continue;
        int stretch = 0;
        if (entry.item.kind == Class::parameter || entry.item.kind == Class::loneData)
        {
            const bool lone = isLoneData (entry);
            for (int c = 0; c < 16; ++c)
                if ((entry.item.channels >> c) & 1)
                {
                    stretch = lone ? groupsAfter[c] : lonesAfter[c];
                    ++(lone ? lonesAfter[c] : groupsAfter[c]);
                }
        }
        if (const auto found = last.find (entry.item.key); found != last.end() && stretchOf[entry.item.key] == stretch)
        {
            takeInto (entries[found->second], entry);
            kill (entry);
        }
        else
        {
            last[entry.item.key] = i;
            stretchOf[entry.item.key] = stretch;
        }
    }
}

void PortQueue::takeInto (Entry& later, const Entry& older)
{
    // The half of a 14-bit value the later one does not set goes along with it.
    if ((later.item.kind != Class::parameter && later.item.kind != Class::loneData) || ! later.live || later.sent != 0)
        return;
    auto bytes = SendRule::valueInPlaceOf (later.item, older.bytes, later.bytes);
    liveBytes += (int) bytes.size() - (int) later.bytes.size();
    // It carries a half set outside its unit now: the unit's giving way must not take that.
    if (later.unit != older.unit)
        later.unit = 0;
    later.split = 3;
    later.bytes = std::move (bytes);
    if (later.bytes.size() == 3)
        later.split = 0;
}

bool PortQueue::isLastOfKey (const Entry& entry, KeysSeen& seen)
{
    // Back to front: the first value of a key seen is its last. A parameter's data is two halves
    // (data entry 6 and 38): a value is also the last of its key when it sets a half that no
    // later one sets. A data entry sent alone sets whatever its channel selected last: past a
    // group, a reset of all controllers or anything else it may not pass, the later lone data
    // entries of its channel set another parameter (or none, after a reset selects the null
    // one), so it is the last of its own run.
    const bool lone = isLoneData (entry);
    if (! lone)
        for (int c = 0; c < 16; ++c)
            if (((entry.item.channels >> c) & 1) != 0 &&
                SendRule::classBlocks (entry.item.kind, Class::parameter, true))
                ++seen.selections[c];
    if (entry.item.key == 0)
        return false;
    int halves = 1;
    if (entry.item.kind == Class::parameter || entry.item.kind == Class::loneData)
    {
        halves = 0;
        for (int m = entry.sent; m < entry.messages(); ++m)
            if (entry.sizeOf (m) == 3)
                halves |= entry.dataOf (m)[1] == 6 ? 1 : entry.dataOf (m)[1] == 38 ? 2 : 0;
    }
    auto key = entry.item.key;
    if (lone)
        for (int c = 0; c < 16; ++c)
            if (((entry.item.channels >> c) & 1) != 0)
                key |= (seen.selections[c] & 0xFFFFFFFFFFull) << 8;
    auto& set = seen.halves[key];
    const bool last = (halves & ~set) != 0 || (set == 0 && halves == 0);
    set |= halves == 0 ? 4 : halves;
    return last;
}

bool PortQueue::selectsAlone (const Entry& entry) noexcept
{
    for (int m = 0; m < entry.messages(); ++m)
        if (entry.sizeOf (m) == 3 && (entry.dataOf (m)[0] & 0xF0) == 0xB0 && entry.dataOf (m)[1] >= 98 &&
            entry.dataOf (m)[1] <= 101)
            return true;
    return false;
}

juce::uint16 PortQueue::resetsSelection (const Entry& entry) noexcept
{
    juce::uint16 channels = 0;
    for (int m = entry.sent; m < entry.messages(); ++m)
    {
        const auto* data = entry.dataOf (m);
        if (entry.sizeOf (m) == 1 && data[0] == 0xFF)
            channels = 0xFFFF;
        else if (entry.sizeOf (m) == 3 && (data[0] & 0xF0) == 0xB0 && data[1] == 121)
            channels |= (juce::uint16) (1u << (data[0] & 15));
    }
    return channels;
}

bool PortQueue::isLoneData (const Entry& entry) noexcept
{
    return entry.item.kind == Class::loneData;
}

void PortQueue::reindex()
{
    std::deque<Entry> kept;
    for (auto& entry : entries)
        if (entry.live)
            kept.push_back (std::move (entry));
    entries.swap (kept);
    latestByKey.clear();
    std::memset (lastOf, 0, sizeof (lastOf));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto seq = firstSeq + i;
        const auto& item = entries[i].item;
        if (item.key != 0)
            latestByKey[item.key] = seq;
        for (int c = 0; c < 16; ++c)
            if ((item.channels >> c) & 1)
                lastOf[c][(int) item.kind] = seq;
    }
}

void PortQueue::reduce()
{
    // Continuous values give way across notes first (notes this far behind lag by any measure),
    // then notes that have not started go, which lets more give way; only when that is not
    // enough do a key's older values give way to its last one whatever stands between.
    collapseByRule (true);
    if (liveBytes > boundBytes || liveItems > boundItems)
    {
        dropNotesNotStarted();
        collapseByRule (true);
    }
    if (liveBytes > boundBytes || liveItems > boundItems)
        collapseOlderValues();
    reindex();
    // Groups and dumps are never dropped: when they alone fill the bound it moves up, so that a
    // reduction is not tried again at every addition.
    reduceAtBytes = juce::jmax (boundBytes, liveBytes * 2);
    reduceAtItems = juce::jmax (boundItems, liveItems * 2);
}

// -- leaving --------------------------------------------------------------------------------

void PortQueue::addReleases (int sender)
{
    // A key one of several leaves is released when no sender still on the device struck it
    // since it last ended: the note another instance holds keeps sounding.
    const auto released = [this, sender] (const Holders& h)
    {
        if (! h.any() || sender == 0)
            return h.any();
        return h.has (sender) && anotherHolderOnTheDevice (h.tag, sender, joined) == 0;
    };
    const auto owned = [sender] (juce::uint32 owner)
    { return owner != 0 && (sender == 0 || owner == (juce::uint32) sender); };
    const auto releasesOf = [&] (const Holders (&notes)[16][128], const juce::uint32 (&holds)[16][6])
    {
        juce::MidiBuffer releases;
        for (int channel = 0; channel < 16; ++channel)
        {
            int mine = 0, others = 0;
            for (int note = 0; note < 128; ++note)
                if (notes[channel][note].any())
                    ++(released (notes[channel][note]) ? mine : others);
            if (mine > 8 && others == 0)
            {
                // Many notes: one All Notes Off for the channel.
                const juce::uint8 off[] = { (juce::uint8) (0xB0 | channel), 123, 0 };
                releases.addEvent (off, 3, 0);
            }
            else
                for (int note = 0; note < 128; ++note)
                    if (released (notes[channel][note]))
                    {
                        const juce::uint8 off[] = { (juce::uint8) (0x80 | channel), (juce::uint8) note, 0 };
                        releases.addEvent (off, 3, 0);
                    }
            for (int k = 0; k < 6; ++k)
                if (owned (holds[channel][k]))
                {
                    const juce::uint8 up[] = { (juce::uint8) (0xB0 | channel), (juce::uint8) (64 + k), 0 };
                    releases.addEvent (up, 3, 0);
                }
        }
        return releases;
    };

    // When the last sender leaves, what sounds on the instrument now (what the cable carried and
    // what is under way) is released right after the message under way, ahead of everything
    // that waits: a long dump or a backlog ahead of them must not keep a note ringing, nor cost
    // the release at the close. (The close drops the notes that wait, so no note meets them.)
    // One of several leaves its releases behind what it sent: the others' notes that wait meet
    // what the host set before them.
    struct Sounding
    {
        Holders notes[16][128];
        juce::uint32 holds[16][6];
    };
    auto sounding = std::make_unique<Sounding>();
    auto& now = sounding->notes;
    auto& holds = sounding->holds;
    std::memcpy (now, noteHolders, sizeof (noteHolders));
    std::memcpy (holds, holdSender, sizeof (holds));
    const auto first = sender == 0 ? releasesOf (now, holds) : juce::MidiBuffer();
    for (const auto event : first)
        followSounding (now, holds, event.data, event.numBytes, 0);
    // What the waiting messages strike or press after those is released behind them.
    for (const auto& entry : entries)
        if (entry.live)
            for (int m = entry.sent; m < entry.messages(); ++m)
                followSounding (now, holds, entry.dataOf (m), entry.sizeOf (m), (int) entry.sender);
    const auto last = releasesOf (now, holds);
    // A key the leaving sender sounds, or strikes by a note that still waits, that another keeps
    // (struck again by a strike of its that still waits) is that one's now: should its strike be
    // dropped before it leaves (notes that have not started go when the queue outgrows its
    // bound), the key still sounds, and the one that kept it owes its release.
    if (sender != 0)
    {
        for (int channel = 0; channel < 16; ++channel)
            for (int note = 0; note < 128; ++note)
                if (auto& holders = noteHolders[channel][note]; holders.has (sender) && ! released (now[channel][note]))
                    for (auto tag : now[channel][note].tag)
                        if (tag != 0 && tag != (juce::uint32) sender &&
                            std::find (joined.begin(), joined.end(), (int) tag) != joined.end())
                            holders.add ((int) tag);
        for (auto& entry : entries)
            if (entry.live && entry.sent == 0 && entry.sender == sender && entry.split == 0 &&
                entry.bytes.size() == 3 && (entry.bytes[0] & 0xF0) == 0x90 && entry.bytes[2] != 0)
                if (const int kept =
                        anotherHolderOnTheDevice (now[entry.bytes[0] & 15][entry.bytes[1] & 0x7F].tag, sender, joined);
                    kept != 0)
                    entry.sender = kept;
    }

    // The instrument left running on the leaving sender's clock is stopped behind what waits,
    // in its turn (a Stop is no release to lead the close: the Continue before it must not pass it).
    const juce::uint8 stop[] = { 0xFC };
    const bool stops = std::exchange (stopOwed, false);
    if (takesTimedBlocks)
    {
        juce::MidiBuffer all (first);
        all.addEvents (last, 0, -1, 0);
        if (stops)
            all.addEvent (stop, 1, 0);
        if (! all.isEmpty())
            addTimed (all, layer.millisecondCounterHiRes(), 1.0, 0);
        return;
    }
    insertReleases (first, true);
    insertReleases (last, false);
    if (stops)
        addItem (stop, 1, 0, SendRule::classify (stop, 1), layer.millisecondCounterHiRes(), 0);
}

void PortQueue::insertReleases (const juce::MidiBuffer& releases, bool atFront)
{
    if (releases.isEmpty())
        return;
    const double now = layer.millisecondCounterHiRes();
    std::vector<Entry> made;
    for (const auto event : releases)
    {
        Entry entry;
        entry.item = SendRule::classify (event.data, event.numBytes);
        entry.dueMs = now;
        entry.release = true;
        entry.bytes.assign (event.data, event.data + event.numBytes);
        made.push_back (std::move (entry));
    }
    if (! atFront)
    {
        for (auto& entry : made)
            append (std::move (entry));
        return;
    }
    // After the entry under way (an address sequence part sent), ahead of everything else.
    size_t at = 0;
    while (at < entries.size() && ! entries[at].live)
        ++at;
    if (at < entries.size() && entries[at].sent != 0)
        ++at;
    for (auto& entry : made)
    {
        entry.serial = nextSerial++;
        ++releasesWaiting;
        liveBytes += (int) entry.bytes.size();
        ++liveItems;
    }
    entries.insert (entries.begin() + (long) at, std::make_move_iterator (made.begin()),
                    std::make_move_iterator (made.end()));
    reindex();
}

void PortQueue::releasesToFront()
{
    auto at = entries.begin();
    while (at != entries.end() && ! at->live)
        ++at;
    if (at != entries.end() && at->sent != 0)
        ++at;
    std::stable_partition (at, entries.end(), [] (const Entry& e) { return e.live && e.release && e.sent == 0; });
    reindex();
}

void PortQueue::oweReleases (const std::vector<std::vector<juce::uint8>>& releases)
{
    juce::MidiBuffer block;
    for (const auto& bytes : releases)
        if (! bytes.empty())
            block.addEvent (bytes.data(), (int) bytes.size(), 0);
    if (block.isEmpty())
        return;
    const juce::ScopedLock sl (lock);
    if (out == nullptr)
        return;
    if (takesTimedBlocks)
    {
        addTimed (block, layer.millisecondCounterHiRes(), 1.0, 0);
        return;
    }
    insertReleases (block, false);
    wakeFeeder();
}

bool PortQueue::carries (const Entry& entry, bool lastOfKey)
{
    // Every key's last value and whatever has no key (groups, dumps), but not notes (they have
    // not started) nor pedals: what sounded is released at the switch, and a pedal carried over
    // would hold the next notes.
    if (entry.item.kind == Class::note || entry.item.kind == Class::hold)
        return false;
    return entry.item.key == 0 || lastOfKey;
}

void PortQueue::selectForClose (double room, std::vector<std::vector<juce::uint8>>* carry)
{
    if (liveBytes <= room)
        return;
    // First each key's last value, the groups, the note-offs and what is under way; then, where
    // there is still room, older values and the rest, each in its place in the order.
    // Among the last values, first those of keys the instrument already heard an older value
    // of: no key is left on a value the host moved on from while another gets its first.
    const size_t n = entries.size();
    std::vector<char> rank (n, 3), last (n, 0), chosen (n, 0);
    KeysSeen seen;
    for (auto i = n; i-- > 0;)
    {
        const auto& entry = entries[i];
        if (! entry.live)
            continue;
        if (isLastOfKey (entry, seen))
            last[i] = 1;
        if (entry.sent != 0 || entry.item.kind == Class::group || entry.item.kind == Class::note ||
            entry.item.kind == Class::channelMode || entry.item.kind == Class::hold ||
            (last[i] && keysSent.count (entry.item.key) != 0))
            rank[i] = 0;
        else if (last[i])
            rank[i] = 1;
        else if (entry.item.key == 0)
            rank[i] = 2;
    }
    double budget = room;
    for (int pass = 0; pass < 4; ++pass)
        for (size_t i = 0; i < n; ++i)
            if (entries[i].live && ! chosen[i] && rank[i] <= pass &&
                (entries[i].sent != 0 || budget >= (double) entries[i].bytes.size()))
            {
                chosen[i] = 1;
                budget -= (double) entries[i].bytes.size();
            }
    // Nothing chosen may pass something left behind that it does not commute with: the next
    // port gets both, in their order. Nor a whole (N)RPN group one of another parameter of its
    // channel: the one left behind would not give way but leave later, selecting its parameter
    // where the host's last group had selected another.
    bool behind[16][classCount] {};
    for (size_t i = 0; i < n; ++i)
    {
        const auto& entry = entries[i];
        if (! entry.live || entry.sent != 0)
            continue;
        if (chosen[i])
            for (int c = 0; chosen[i] && c < 16; ++c)
                if ((entry.item.channels >> c) & 1)
                    for (int k = 0; chosen[i] && k < classCount; ++k)
                        if (behind[c][k] && (SendRule::classBlocks ((Class) k, entry.item.kind, false) ||
                                             SendRule::classBlocks (entry.item.kind, (Class) k, false) ||
                                             (k == (int) Class::parameter && entry.item.kind == Class::parameter)))
                            chosen[i] = 0;
        if (! chosen[i])
            for (int c = 0; c < 16; ++c)
                if ((entry.item.channels >> c) & 1)
                    behind[c][(int) entry.item.kind] = true;
    }
    // A data entry sent alone acts on whatever parameter its channel last selected: a group
    // before it that the next port gets none of would leave it on another one. So a group
    // left behind goes along, older value or not, when such a data entry follows it.
    std::vector<char> selects (n, 0);
    juce::uint16 loneAfter = 0;
    for (auto i = n; i-- > 0;)
        if (entries[i].live && ! chosen[i])
        {
            if (entries[i].item.kind == Class::parameter && (entries[i].item.channels & loneAfter) != 0)
                selects[i] = 1;
            if (entries[i].item.kind == Class::group || isLoneData (entries[i]))
                loneAfter |= entries[i].item.channels;
        }
    for (size_t i = 0; i < n; ++i)
        if (entries[i].live && ! chosen[i])
        {
            // What the next port is to get (see carries).
            const bool carried = carry != nullptr && (carries (entries[i], last[i] != 0) || selects[i] != 0);
            if (carried)
                carry->push_back (entries[i].bytes);
            recordUnsent (entries[i], carried);
            kill (entries[i]);
        }
    reindex();
}

void PortQueue::leave (int sender, double maxWaitMs, std::vector<std::vector<juce::uint8>>* carry, bool stopsTheClock)
{
    {
        const juce::ScopedLock sl (lock);
        // What its throttle still holds goes first, as a flush would send it.
        if (out != nullptr)
            releaseHeldOn (0, sender);
        forget (sender);
        // The instrument left running on the clock of a sender removed for good is stopped with
        // its releases; one that only leaves the device (and may come back) leaves it running.
        stopOwed = leaveTheClock (sender) && stopsTheClock;

        if (! joined.empty() || out == nullptr)
        {
            // Others stay on the device: what this one sent still goes out in its turn, and what
            // sounds of it is released after it.
            addReleases (sender);
            wakeFeeder();
            return;
        }
        if (takesTimedBlocks)
        {
            addReleases (0);
            return;
        }
        // The last one: notes that have not started are dropped, values nothing met any more
        // give way, and what the close's time carries goes out, last values first.
        closeRecord = {};
        recordingClose = true;
        // Releases still owed (what a device that went left sounding, what one of several
        // that left before struck) lead what waits, as this close's own do: first, so that no
        // note dropped here takes a note-off owed for what sounds with it.
        releasesToFront();
        dropNotesNotStarted();
        collapseByRule (true);
        reindex();
        const double now = layer.millisecondCounterHiRes();
        int releaseBytes = 0;
        for (auto& channel : noteHolders)
            for (auto& key : channel)
                releaseBytes += key.any() ? 3 : 0;
        releaseBytes += 6 * 16 * 3;
        const double room = maxWaitMs / 1000.0 * pacer.bytesPerSecond() - pacer.bytesWaiting (now) - releaseBytes;
        selectForClose (juce::jmax (0.0, room), carry);
        addReleases (0);
    }

    // The close waits for what its time carries, and in any case for the releases: they leave
    // behind the message under way, however long that is.
    const double deadline = layer.millisecondCounterHiRes() + maxWaitMs;
    for (;;)
    {
        const double next = pump();
        bool owed = false;
        {
            const juce::ScopedLock sl (lock);
            owed = releasesWaiting > 0;
        }
        if (next < 0.0 || (! owed && layer.millisecondCounterHiRes() >= deadline))
            break;
        layer.waitUntil (owed ? next : juce::jmin (next, deadline));
    }

    {
        const juce::ScopedLock sl (lock);
        collectCarry (carry);
        recordingClose = false;
    }
    closeDevice();
}

void PortQueue::collectCarry (std::vector<std::vector<juce::uint8>>* carry)
{
    // What the time did not carry waits for the next port: every key's last value and what
    // has no key but notes.
    KeysSeen seen;
    std::vector<std::vector<juce::uint8>> left;
    for (auto i = entries.size(); i-- > 0;)
        if (const auto& entry = entries[i]; entry.live)
        {
            const bool last = isLastOfKey (entry, seen);
            const bool carried = carry != nullptr && entry.sent == 0 && carries (entry, last);
            if (carried)
                left.push_back (entry.bytes);
            recordUnsent (entry, carried);
        }
    if (carry != nullptr)
        carry->insert (carry->begin(), left.rbegin(), left.rend());
    entries.clear();
    for (auto& waiting : programsWaiting)
        waiting.clear();
    ticks.clear();
    transportWaiting.clear();
    releasesWaiting = 0;
    latestByKey.clear();
    liveBytes = liveItems = 0;
}

void PortQueue::recordUnsent (const Entry& entry, bool carried)
{
    for (int m = entry.sent; m < entry.messages(); ++m)
    {
        const auto* data = entry.dataOf (m);
        const int size = entry.sizeOf (m);
        if (size == 3 && (data[0] & 0xF0) == 0x90 && data[2] != 0)
            ++droppedNoteOns[data[0] & 15][data[1] & 0x7F];
        if (recordingClose)
            (carried ? closeRecord.carried : closeRecord.cut).emplace_back (data, data + size);
    }
}

int PortQueue::notesDropped (int channel, int key) const
{
    const juce::ScopedLock sl (lock);
    return droppedNoteOns[channel & 15][key & 0x7F];
}

PortQueue::CloseRecord PortQueue::lastClose() const
{
    const juce::ScopedLock sl (lock);
    return closeRecord;
}

void PortQueue::drop (int sender, std::vector<std::vector<juce::uint8>>* owed)
{
    // The device is gone: nothing more reaches it. What it carried to the instrument may still
    // sound there (a reset interface leaves the instrument as it was), so the sender takes the
    // releases of what it struck and pressed to the port it opens next.
    bool last = false;
    {
        const juce::ScopedLock sl (lock);
        forget (sender);
        last = joined.empty();
        if (owed != nullptr && sender != 0)
            for (int channel = 0; channel < 16; ++channel)
            {
                for (int note = 0; note < 128; ++note)
                {
                    auto& holders = noteHolders[channel][note];
                    if (! holders.any())
                        continue;
                    if (anotherHolderOnTheDevice (holders.tag, sender, joined) != 0)
                        continue;
                    // Its own, or a key nobody still on the device holds (those that struck it
                    // left it to one whose strike never left): the first to go takes it along.
                    owed->push_back ({ (juce::uint8) (0x80 | channel), (juce::uint8) note, 0 });
                    if (! holders.has (sender))
                        holders.clear();
                }
                for (int k = 0; k < 6; ++k)
                    if (holdSender[channel][k] == (juce::uint32) sender)
                        owed->push_back ({ (juce::uint8) (0xB0 | channel), (juce::uint8) (64 + k), 0 });
            }
    }
    if (last)
        closeDevice();
}

// -- the cable ------------------------------------------------------------------------------

double PortQueue::bytesOwed (double nowMs) const
{
    const juce::ScopedLock sl (lock);
    return pacer.bytesWaiting (nowMs) + liveBytes;
}

int PortQueue::itemsWaiting() const
{
    const juce::ScopedLock sl (lock);
    return liveItems;
}

juce::uint64 PortQueue::nextMark() const
{
    const juce::ScopedLock sl (lock);
    return nextSerial;
}

bool PortQueue::waitsBefore (juce::uint64 mark) const
{
    // Releases go in at the front with new serials, so every entry is looked at.
    const juce::ScopedLock sl (lock);
    return std::any_of (entries.begin(), entries.end(), [mark] (const Entry& e) { return e.live && e.serial < mark; });
}

void PortQueue::setBytesPerSecond (double bytesPerSecond)
{
    const juce::ScopedLock sl (lock);
    if (pacer.bytesPerSecond() != juce::jmax (1.0, bytesPerSecond))
    {
        // A cable of another rate starts idle: what the old rate still owed is not carried over.
        pacer.setBytesPerSecond (bytesPerSecond);
        pacer.reset();
    }
}

double PortQueue::bytesPerSecond() const
{
    return pacer.bytesPerSecond();
}

void PortQueue::resetCable()
{
    const juce::ScopedLock sl (lock);
    pacer.reset();
}

double PortQueue::cableFreeAtMs() const
{
    return pacer.freeAtMs();
}
