#include "engine/MIDI_PORTS_Control.h"

#include "objects/SysexPacking.h"

#include <limits>

/** Hands the output what waits for the cable as the cable frees (see the class note). It
    sleeps while nothing waits, and otherwise wakes when the next block is due within the
    output's lead. */
class MIDI_PORTS_Control::Feeder final : public juce::Thread
{
public:
    explicit Feeder (MIDI_PORTS_Control& p) : juce::Thread ("Veltmore cable"), ports (p) {}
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
            double next = -1.0, now = 0.0, lead = 0.0;
            {
                // The output is used under the lock only: it is never released on this thread.
                const juce::ScopedLock sl (ports.lock);
                if (auto* out = ports.currentOutput())
                {
                    now = ports.nowHiRes();
                    lead = juce::jmax (0.0, out->handOverLeadMs());
                    next = ports.handOver (*out, now);
                }
            }
            if (next < 0.0)
                wait (-1);
            else
                wait (juce::jlimit (1, 1000, (int) std::ceil (next - lead - now)));
        }
    }

    MIDI_PORTS_Control& ports;
};

MIDI_PORTS_Control::MIDI_PORTS_Control() : devices (MidiDeviceLayer::current())
{
    pendingHi.setSize (16, true);
    pendingLo.setSize (16, true);
    pendingFlags.setSize (16, true);
    std::fill (std::begin (programOwed), std::end (programOwed), false);
}

MIDI_PORTS_Control::~MIDI_PORTS_Control()
{
    // Program values still owed to the instrument go out before the output closes, so a
    // burst that ends just before the plug-in is removed leaves the instrument on the last
    // program rather than on one from the middle of the burst.
    stopTimer();
    flushPendingPrograms();
    sendWhatWaits();
    feeder.reset();

    closeDevice (true, selectedInput.load());
    closeDevice (false, selectedOutput.load());
    setCurrentOutput (nullptr);
    for (auto* entry : outputs)
        entry->openOutput.reset(); // here, whoever else still holds the entry
    inputs.clear();
    outputs.clear();
}

// -- device lists ---------------------------------------------------------------------------

void MIDI_PORTS_Control::refreshDeviceList (bool isInput)
{
    const auto listed = isInput ? devices.inputDevices() : devices.outputDevices();
    auto& list = isInput ? inputs : outputs;

    bool same = listed.size() == list.size();
    for (int i = 0; same && i < listed.size(); ++i)
        same = listed.getReference (i).name == list[i]->deviceName &&
               listed.getReference (i).identifier == list[i]->deviceIdentifier;
    if (same)
        return;

    juce::ReferenceCountedArray<MidiDeviceListEntry> fresh;
    for (auto& device : listed)
    {
        MidiDeviceListEntry::Ptr taken;
        for (auto* entry : list)
            if (entry->deviceName == device.name && entry->deviceIdentifier == device.identifier &&
                ! fresh.contains (entry))
            {
                taken = entry;
                break;
            }
        fresh.add (taken != nullptr ? taken : MidiDeviceListEntry::Ptr (new MidiDeviceListEntry (device)));
    }

    // The open device of this direction may be among the dropped entries: a dropped device
    // is gone from the system, so the port counts as closed from now on and no sender
    // reaches it.
    const int selected = isInput ? selectedInput.load() : selectedOutput.load();
    if (auto* open = list[selected].get(); open != nullptr && ! fresh.contains (open))
    {
        if (isInput)
        {
            inputOpen = false;
            selectedInput = -1;
        }
        else
        {
            outputOpen = false;
            selectedOutput = -1;
            setCurrentOutput (nullptr);
            const juce::ScopedLock sl (lock);
            dropWaiting();
        }
    }
    else if (open != nullptr)
    {
        // The open entry stays but may have moved.
        (isInput ? selectedInput : selectedOutput) = fresh.indexOf (open);
    }

    // A dropped entry's output closes here, on this thread, not with the entry's last holder.
    if (! isInput)
        for (auto* entry : list)
            if (! fresh.contains (entry))
                entry->openOutput.reset();

    for (int i = list.size(); --i >= 0;)
        list.remove (i);
    list.swapWith (fresh);
}

MidiDeviceListEntry::Ptr MIDI_PORTS_Control::selectedEntry (bool isInput) const
{
    return isInput ? inputs[selectedInput.load()] : outputs[selectedOutput.load()];
}

void MIDI_PORTS_Control::openDevice (bool isInput, int index, juce::MidiInputCallback& callback)
{
    if (isInput)
    {
        selectedInput = -1;
        inputOpen = false;
        inputNames = devices.inputNames();

        // One input feeds the engine: an input another entry still holds would deliver
        // every message twice.
        for (int i = 0; i < inputs.size(); ++i)
            if (i != index)
                inputs.getUnchecked (i)->openInput.reset();

        if (! juce::isPositiveAndBelow (index, inputs.size()))
            return;
        MidiDeviceListEntry::Ptr entry = inputs.getUnchecked (index);
        // Shared with the other instances of this process that chose the device: each
        // receives every whole message (see MidiDeviceLayer).
        auto opened = devices.openSharedInput (entry->deviceIdentifier, callback);
        entry->openInput = std::move (opened); // the new device is open before the old one goes
        if (entry->openInput != nullptr)
        {
            inputOpen = true;
            selectedInput = index;
        }
        return;
    }

    // What the port still owes goes out before it closes.
    sendWhatWaits();
    outputNames = devices.outputNames();
    selectedOutput = -1;
    outputOpen = false;
    setCurrentOutput (nullptr);

    for (int i = 0; i < outputs.size(); ++i)
        if (i != index)
            outputs.getUnchecked (i)->openOutput.reset();

    if (! juce::isPositiveAndBelow (index, outputs.size()))
        return;
    MidiDeviceListEntry::Ptr entry = outputs.getUnchecked (index);
    std::shared_ptr<MidiOutputHandle> opened = devices.openOutputDevice (entry->deviceIdentifier);
    entry->openOutput = opened;
    if (opened != nullptr)
    {
        {
            const juce::ScopedLock sl (lock);
            pacer.reset(); // a new cable, with nothing on it yet
            dropWaiting();
            // The new instrument has heard none of the stored programs: a flush owes them all.
            std::fill (std::begin (programOwed), std::end (programOwed), true);
        }
        setCurrentOutput (opened);
        selectedOutput = index;
        outputOpen = true;
    }
}

void MIDI_PORTS_Control::closeDevice (bool isInput, int index)
{
    auto& list = isInput ? inputs : outputs;
    if (! juce::isPositiveAndBelow (index, list.size()))
        return;
    MidiDeviceListEntry::Ptr entry = list.getUnchecked (index);
    const bool isSelected = index == (isInput ? selectedInput.load() : selectedOutput.load());

    if (isInput)
    {
        if (entry->openInput == nullptr)
            return;
        if (isSelected)
            inputOpen = false;
        entry->openInput.reset();
        return;
    }

    if (entry->openOutput == nullptr)
        return;
    if (isSelected)
    {
        sendWhatWaits();
        outputOpen = false;
        setCurrentOutput (nullptr);
    }
    entry->openOutput.reset();
}

// -- sending --------------------------------------------------------------------------------

MidiOutputHandle* MIDI_PORTS_Control::currentOutput() const
{
    return activeOutput.get();
}

void MIDI_PORTS_Control::setCurrentOutput (std::shared_ptr<MidiOutputHandle> output)
{
    {
        // Once the lock is released no sender and no feeder holds the previous output.
        const juce::ScopedLock sl (lock);
        std::swap (activeOutput, output);
    }
    // The previous output (now in 'output') is released here, outside the lock, on this
    // thread; its entry, released on this thread too, may still hold it open.
}

void MIDI_PORTS_Control::sendBlock (const juce::MidiBuffer& buffer, double start, double samplesPerSecond,
                                    bool latestWins)
{
    if (! outputOpen || samplesPerSecond <= 0.0 || buffer.isEmpty())
        return;

    // Every message is given the time at which the cable is free for it, in the order of the
    // block, and the block goes to the output timed in microseconds from its own start. The
    // output's thread plays each message then; nobody here waits for the cable. A block is
    // placed whole: a parameter sequence sent from one thread is never split on the cable by
    // messages another thread sends at the same moment (the instrument would read a mixed
    // address). The lock is held for the placing and the hand-over only.
    const double msPerPosition = 1000.0 / samplesPerSecond;
    const juce::ScopedLock sl (lock);
    // The output is used under the lock only: the message thread destroys it once it has
    // taken it away under the lock.
    auto* out = currentOutput();
    if (out == nullptr)
        return;
    // A program the throttle holds back for one of these channels was set before this block:
    // it leaves first.
    const auto channels = channelsOf (buffer);
    sendOwedProgramsOf (channels);

    if (out->handOverLeadMs() < 0.0 && waiting.empty())
    {
        // An output that takes everything at once with its time: placed and handed over now.
        handing.clear();
        for (const auto event : buffer)
        {
            const double due = start + juce::jmax (0, event.samplePosition) * msPerPosition;
            const double leaves = pacer.place (event.data, event.numBytes, due);
            const double micros = juce::jlimit (0.0, 2.0e9, (leaves - start) * 1000.0);
            handing.addEvent (event.data, event.numBytes, (int) std::llround (micros));
            followNotes (event.data, event.numBytes);
        }
        out->sendBlockOfMessages (handing, start, 1.0e6);
        return;
    }

    // Timing messages keep their own time and go to the output at once; the rest of the
    // block waits whole for the cable, behind what waits already.
    handing.clear();
    for (const auto event : buffer)
        if (CablePacer::isTimingMessage (event.data, event.numBytes))
        {
            const double due = start + juce::jmax (0, event.samplePosition) * msPerPosition;
            const double leaves = pacer.place (event.data, event.numBytes, due);
            handing.addEvent (event.data, event.numBytes,
                              (int) std::llround (juce::jlimit (0.0, 2.0e9, (leaves - start) * 1000.0)));
        }
    if (! handing.isEmpty())
        out->sendBlockOfMessages (handing, start, 1.0e6);

    enqueue (buffer, latestWins ? replaceKeyOf (buffer) : (juce::uint64) 0, channels, start, msPerPosition);

    // What the cable carries within the output's lead goes now; the feeder hands over the rest.
    if (handOver (*out, nowHiRes()) >= 0.0)
    {
        if (feeder == nullptr)
            feeder = std::make_unique<Feeder> (*this);
        if (! feeder->isThreadRunning())
            feeder->startThread (juce::Thread::Priority::high);
        feeder->notify();
    }
}

juce::uint16 MIDI_PORTS_Control::channelsOf (const juce::MidiBuffer& buffer)
{
    juce::uint16 channels = 0;
    for (const auto event : buffer)
    {
        const auto* d = event.data;
        if (event.numBytes <= 0 || CablePacer::isTimingMessage (d, event.numBytes))
            continue;
        if (d[0] >= 0x80 && d[0] < 0xF0)
            channels |= (juce::uint16) (1u << (d[0] & 15));
        else if (event.numBytes == 10 && d[0] == 0xF0 && d[1] == 0x07 && d[2] == 0x46 && d[3] == 0x02 &&
                 d[5] == MakerSysex::ChannelProgram)
            channels |= (juce::uint16) (1u << (d[6] & 15));
        else
            return everyChannel; // system exclusive and the rest act on the whole instrument
    }
    return channels;
}

MIDI_PORTS_Control::BlockKind MIDI_PORTS_Control::kindOf (juce::uint64 key, juce::uint16& channels)
{
    switch (key >> 56)
    {
    case 1: // a controller
    case 2: // a pitch bend
        return BlockKind::row;
    case 3: // a channel's program
        return BlockKind::program;
    case 4: // another maker message: the multi select and the like
        channels = everyChannel;
        return BlockKind::global;
    case 5:
        // A parameter address: a program's or the mixer's (the first address byte 1) belongs to
        // its channel; the master's and the system's (the playing mode) to the whole instrument.
        if (((key >> 28) & 0x7F) == 1)
            return BlockKind::row;
        channels = everyChannel;
        return BlockKind::global;
    default:
        return BlockKind::barrier;
    }
}

void MIDI_PORTS_Control::track (const Waiting& block, juce::uint64 number)
{
    for (int c = 0; c < 16; ++c)
        if ((block.channels >> c) & 1)
        {
            lastAny[c] = number;
            if (block.kind != BlockKind::row)
                lastNonRow[c] = number;
            if (block.kind == BlockKind::barrier)
                lastBarrier[c] = number;
        }
}

void MIDI_PORTS_Control::enqueue (const juce::MidiBuffer& buffer, juce::uint64 key, juce::uint16 channels, double start,
                                  double msPerPosition)
{
    double blockDue = -1.0;
    int blockBytes = 0;
    for (const auto event : buffer)
    {
        if (CablePacer::isTimingMessage (event.data, event.numBytes))
            continue;
        if (blockDue < 0.0)
            blockDue = start + juce::jmax (0, event.samplePosition) * msPerPosition;
        blockBytes += event.numBytes;
    }
    if (blockDue < 0.0)
        return;

    const BlockKind kind = kindOf (key, channels);
    if (channels == 0)
        channels = everyChannel;

    // Whether every channel of the block satisfies test (the number the waiting one has).
    const auto onEveryChannel = [channels] (auto&& test)
    {
        for (int c = 0; c < 16; ++c)
            if (((channels >> c) & 1) && ! test (c))
                return false;
        return true;
    };

    Waiting* block = nullptr;
    if (key != 0)
        if (const auto found = waitingByKey.find (key); found != waitingByKey.end())
        {
            const juce::uint64 number = found->second;
            auto& old = waiting[(size_t) (number - firstWaitingNumber)];
            const bool inPlace = old.kind == BlockKind::row
                                     ? onEveryChannel ([&] (int c) { return lastNonRow[c] <= number; })
                                     : onEveryChannel ([&] (int c) { return lastAny[c] <= number; });
            if (inPlace)
            {
                // Nothing behind it that the new value may not pass: it takes the new messages
                // where it stands, and leaves at the time it was due to.
                block = &old;
                waitingBytes -= block->bytes;
                block->messages.clear();
                blockDue = block->dueMs;
            }
            else if (onEveryChannel ([&] (int c) { return lastBarrier[c] < number; }))
            {
                // Nothing behind it meets its value: the new value takes over at the end.
                waitingBytes -= old.bytes;
                old.messages.clear();
                old.bytes = 0;
                old.key = 0;
                old.live = false;
                --liveBlocks;
                ++droppedBlocks;
                waitingByKey.erase (found);
            }
        }

    if (block == nullptr)
    {
        if (spare.empty())
            waiting.emplace_back();
        else
        {
            waiting.push_back (std::move (spare.back()));
            spare.pop_back();
        }
        block = &waiting.back();
        block->key = key;
        block->dueMs = blockDue;
        block->channels = channels;
        block->kind = kind;
        block->live = true;
        ++liveBlocks;
        const juce::uint64 number = firstWaitingNumber + waiting.size() - 1;
        if (key != 0)
            waitingByKey[key] = number;
        track (*block, number);
    }
    for (const auto event : buffer)
    {
        if (CablePacer::isTimingMessage (event.data, event.numBytes))
            continue;
        const double due = start + juce::jmax (0, event.samplePosition) * msPerPosition;
        const double micros = juce::jlimit (0.0, 2.0e9, (due - blockDue) * 1000.0);
        block->messages.addEvent (event.data, event.numBytes, (int) std::llround (micros));
    }
    block->bytes = blockBytes;
    waitingBytes += blockBytes;

    if (droppedBlocks > 256 && droppedBlocks > liveBlocks)
        compactWaiting();
}

void MIDI_PORTS_Control::compactWaiting()
{
    std::deque<Waiting> kept;
    for (auto& block : waiting)
        if (block.live)
            kept.push_back (std::move (block));
        else if (spare.size() < 64)
        {
            block.messages.clear();
            spare.push_back (std::move (block));
        }
    waiting.swap (kept);
    droppedBlocks = 0;
    waitingByKey.clear();
    std::fill (std::begin (lastAny), std::end (lastAny), 0);
    std::fill (std::begin (lastNonRow), std::end (lastNonRow), 0);
    std::fill (std::begin (lastBarrier), std::end (lastBarrier), 0);
    for (size_t i = 0; i < waiting.size(); ++i)
    {
        const auto number = firstWaitingNumber + i;
        if (waiting[i].key != 0)
            waitingByKey[waiting[i].key] = number;
        track (waiting[i], number);
    }
}

void MIDI_PORTS_Control::sendOwedProgramsOf (juce::uint16 channels)
{
    const auto* flags = static_cast<const juce::int8*> (pendingFlags.getData());
    const auto* hi = static_cast<const juce::uint8*> (pendingHi.getData());
    const auto* lo = static_cast<const juce::uint8*> (pendingLo.getData());
    for (int channel = 0; channel < 16; ++channel)
        if (((channels >> channel) & 1) && programOwed[channel] && flags[channel] > 0)
            sendChannelProgramNow (channel, hi[channel], lo[channel], true);
}

void MIDI_PORTS_Control::followNotes (const juce::uint8* data, int size) noexcept
{
    if (size < 3)
        return;
    const int status = data[0] & 0xF0, channel = data[0] & 15, note = data[1] & 0x7F;
    auto& bits = soundingNotes[channel][note >> 6];
    const auto bit = (juce::uint64) 1 << (note & 63);
    if (status == 0x90 && data[2] != 0)
        bits |= bit;
    else if (status == 0x80 || status == 0x90)
        bits &= ~bit;
    else if (status == 0xB0 && (data[1] == 123 || data[1] == 120))
        soundingNotes[channel][0] = soundingNotes[channel][1] = 0;
}

double MIDI_PORTS_Control::handOver (MidiOutputHandle& out, double nowMs, double untilMs)
{
    const double lead = out.handOverLeadMs();
    const double limit = untilMs >= 0.0 ? untilMs : (lead < 0.0 ? std::numeric_limits<double>::max() : nowMs + lead);
    handing.clear();
    double next = -1.0;
    while (! waiting.empty())
    {
        auto& block = waiting.front();
        if (block.live)
        {
            // A block that waited does not leave before now: the cable is busy from here on.
            const double due = juce::jmax (block.dueMs, nowMs);
            const double leaves = juce::jmax (due, pacer.freeAtMs());
            if (leaves > limit)
            {
                next = leaves;
                break;
            }
            // A row's block goes whole (an address and its value are never split); a longer one,
            // the host's MIDI of a pass, goes as far as the cable carries it within the limit, and
            // the rest waits here, so the output never holds more than its lead.
            bool cut = false;
            int handed = 0;
            for (const auto event : block.messages)
            {
                const double at = juce::jmax (nowMs, block.dueMs + event.samplePosition / 1000.0);
                if (const double leavesAt = juce::jmax (at, pacer.freeAtMs());
                    block.key == 0 && handed > 0 && leavesAt > limit)
                {
                    next = leavesAt;
                    cut = true;
                    break;
                }
                const double placed = pacer.place (event.data, event.numBytes, at);
                handing.addEvent (event.data, event.numBytes,
                                  (int) std::llround (juce::jlimit (0.0, 2.0e9, (placed - nowMs) * 1000.0)));
                followNotes (event.data, event.numBytes);
                ++handed;
            }
            if (cut)
            {
                rest.clear();
                int index = 0, restBytes = 0;
                for (const auto event : block.messages)
                    if (index++ >= handed)
                    {
                        rest.addEvent (event.data, event.numBytes, event.samplePosition);
                        restBytes += event.numBytes;
                    }
                std::swap (block.messages, rest);
                waitingBytes -= block.bytes - restBytes;
                block.bytes = restBytes;
                break;
            }
            if (block.key != 0)
                if (const auto found = waitingByKey.find (block.key);
                    found != waitingByKey.end() && found->second == firstWaitingNumber)
                    waitingByKey.erase (found);
            waitingBytes -= block.bytes;
            --liveBlocks;
        }
        else
            --droppedBlocks;
        block.messages.clear();
        block.key = 0;
        if (spare.size() < 64)
            spare.push_back (std::move (block));
        waiting.pop_front();
        ++firstWaitingNumber;
    }
    if (! handing.isEmpty())
        out.sendBlockOfMessages (handing, nowMs, 1.0e6);
    return next;
}

void MIDI_PORTS_Control::dropWaiting()
{
    firstWaitingNumber += waiting.size();
    waiting.clear();
    waitingByKey.clear();
    waitingBytes = 0;
    liveBlocks = droppedBlocks = 0;
}

double MIDI_PORTS_Control::bytesOwed (double nowMs) const
{
    const juce::ScopedLock sl (lock);
    return pacer.bytesWaiting (nowMs) + waitingBytes;
}

int MIDI_PORTS_Control::blocksWaiting() const
{
    const juce::ScopedLock sl (lock);
    return liveBlocks;
}

void MIDI_PORTS_Control::reduceForClose (double maxBytes)
{
    // What waits, message by message, in order: the keyed blocks whole, the rest split so
    // that the host's own program changes and controllers can give way to their last value.
    std::deque<Waiting> old;
    old.swap (waiting);
    const auto first = firstWaitingNumber;
    dropWaiting();
    firstWaitingNumber = first + old.size();

    // Notes that have not started are dropped, and with them their note-offs and key pressure;
    // a note-off of a note that sounds stays.
    juce::uint64 sounding[16][2];
    std::memcpy (sounding, soundingNotes, sizeof (sounding));
    juce::MidiBuffer single;
    for (auto& block : old)
    {
        if (! block.live)
            continue;
        if (block.key != 0)
        {
            enqueue (block.messages, block.key, block.channels, block.dueMs, 0.001);
            continue;
        }
        for (const auto event : block.messages)
        {
            const auto* d = event.data;
            const int n = event.numBytes;
            if (n >= 3 && (d[0] & 0xE0) == 0x80) // note on or off
            {
                const int channel = d[0] & 15, note = d[1] & 0x7F;
                auto& bits = sounding[channel][note >> 6];
                const auto bit = (juce::uint64) 1 << (note & 63);
                const bool on = (d[0] & 0xF0) == 0x90 && d[2] != 0;
                if (on || (bits & bit) == 0)
                    continue;
                bits &= ~bit;
            }
            else if (n >= 3 && (d[0] & 0xF0) == 0xA0 &&
                     (sounding[d[0] & 15][(d[1] & 0x7F) >> 6] & ((juce::uint64) 1 << (d[1] & 63))) == 0)
                continue;
            single.clear();
            single.addEvent (d, n, 0);
            // The host's single messages count as rows here, its program changes as programs.
            juce::uint64 key = replaceKeyOf (single);
            if (key == 0 && n == 2 && (d[0] & 0xF0) == 0xC0)
                key = (3ull << 56) | (1ull << 40) | (juce::uint64) (d[0] & 15);
            if (key == 0 && n == 2 && (d[0] & 0xF0) == 0xD0)
                key = (2ull << 56) | (1ull << 40) | (juce::uint64) (d[0] & 15);
            enqueue (single, key, channelsOf (single), block.dueMs + event.samplePosition / 1000.0, 0.001);
        }
    }

    // What still does not fit the time left goes, from the end; a channel whose note-offs go
    // with it is closed with All Notes Off.
    juce::uint16 cutChannels = 0;
    while (waitingBytes > maxBytes && ! waiting.empty())
    {
        auto& block = waiting.back();
        if (block.live)
        {
            for (const auto event : block.messages)
                if (event.numBytes >= 3 && (event.data[0] & 0xE0) == 0x80)
                    cutChannels |= (juce::uint16) (1u << (event.data[0] & 15));
            waitingBytes -= block.bytes;
            --liveBlocks;
        }
        else
            --droppedBlocks;
        waiting.pop_back();
    }
    waitingByKey.clear();
    for (int channel = 0; channel < 16; ++channel)
        if (((cutChannels >> channel) & 1) != 0)
        {
            single.clear();
            single.addEvent (juce::MidiMessage::allNotesOff (channel + 1), 0);
            enqueue (single, 0, (juce::uint16) (1u << channel), 0.0, 0.001);
        }
}

void MIDI_PORTS_Control::sendWhatWaits (double maxWaitMs)
{
    auto out = currentOutput();
    const double start = nowHiRes();
    double lastLeaves = 0.0;
    {
        const juce::ScopedLock sl (lock);
        if (out != nullptr && outputOpen)
        {
            // Room for what the cable carries in the time given, less what it still owes,
            // with some kept for the All Notes Off a cut may need.
            const double room = (maxWaitMs / 1000.0) * pacer.bytesPerSecond() - pacer.bytesWaiting (start) - 48.0;
            if (out->handOverLeadMs() >= 0.0 && ! waiting.empty())
                reduceForClose (juce::jmax (0.0, room));
            handOver (*out, start, start + maxWaitMs);
        }
        // What the cable could not carry in that time is dropped with the port.
        dropWaiting();
        lastLeaves = pacer.freeAtMs();
    }
    // An output that plays in time is closed once it has played what it holds.
    if (out == nullptr || out->handOverLeadMs() < 0.0)
        return;
    const double until = juce::jmin (start + maxWaitMs, lastLeaves + 2.0);
    while (nowHiRes() < until)
        juce::Thread::sleep (1);
}

bool MIDI_PORTS_Control::isGroupController (int controller) noexcept
{
    switch (controller)
    {
    case 0:
    case 32:
    case 6:
    case 38:
    case 96:
    case 97:
    case 98:
    case 99:
    case 100:
    case 101:
        return true;
    default:
        return false;
    }
}

juce::uint64 MIDI_PORTS_Control::replaceKeyOf (const juce::MidiBuffer& buffer)
{
    const int count = buffer.getNumEvents();
    if (count == 1)
    {
        const auto event = *buffer.begin();
        const auto* d = event.data;
        const int n = event.numBytes;
        if (n == 3 && (d[0] & 0xF0) == 0xB0)
            // Group controllers are never one row of their own.
            return isGroupController (d[1]) ? 0 : (1ull << 56) | ((juce::uint64) (d[0] & 15) << 8) | d[1];
        if (n == 3 && (d[0] & 0xF0) == 0xE0)
            return (2ull << 56) | (juce::uint64) (d[0] & 15);
        // F0 07 46 02, the device id, the maker command, its data, F7.
        if (n >= 7 && d[0] == 0xF0 && d[1] == 0x07 && d[2] == 0x46 && d[3] == 0x02 && d[n - 1] == 0xF7)
        {
            if (d[5] == MakerSysex::ChannelProgram && n == 10)
                return (3ull << 56) | (juce::uint64) d[6];
            return (4ull << 56) | (juce::uint64) d[5];
        }
        return 0;
    }

    // A parameter address and its value: controllers 110-114 and 118, 119 on one channel,
    // with the pan's controller 10 before them.
    if (count != 7 && count != 8)
        return 0;
    static constexpr int sequence[] = { 110, 111, 112, 113, 114, 118, 119 };
    int index = 0, status = -1;
    juce::uint64 address = 0;
    for (const auto event : buffer)
    {
        const auto* d = event.data;
        if (event.numBytes != 3 || (d[0] & 0xF0) != 0xB0 || (status >= 0 && d[0] != status))
            return 0;
        status = d[0];
        const int inSequence = index - (count - 7);
        if (inSequence < 0 ? d[1] != 10 : d[1] != sequence[inSequence])
            return 0;
        if (inSequence >= 0 && inSequence < 5)
            address = (address << 7) | (juce::uint64) (d[2] & 0x7F);
        ++index;
    }
    return (5ull << 56) | ((juce::uint64) (status & 15) << 40) | address;
}

void MIDI_PORTS_Control::sendBlockNow (const juce::MidiBuffer& buffer, bool latestWins)
{
    sendBlock (buffer, now(), 1000.0, latestWins);
}

void MIDI_PORTS_Control::sendRawBytes (const void* data, int size, bool latestWins)
{
    if (! outputOpen || data == nullptr || size <= 0)
        return;
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage (data, size), 0);
    sendBlockNow (buffer, latestWins);
}

void MIDI_PORTS_Control::sendSysexPayload (const juce::MemoryBlock& payload, bool latestWins)
{
    sendSysexPayload (static_cast<const juce::uint8*> (payload.getData()), (int) payload.getSize(), latestWins);
}

void MIDI_PORTS_Control::sendSysexPayload (const juce::uint8* payload, int size, bool latestWins)
{
    if (! outputOpen)
        return;
    juce::MemoryBlock message;
    MakerSysex::frameMessage (deviceId, payload, (size_t) juce::jmax (0, size), message);
    sendRawBytes (message.getData(), (int) message.getSize(), latestWins);
}

// -- program throttle -----------------------------------------------------------------------

void MIDI_PORTS_Control::sendChannelProgramNow (int channel, int hi, int lo, bool fromFlush)
{
    // The flush after a burst sends what the burst stored and did not send; a channel whose
    // last value went out at once (one click, or APPLY) owes nothing, and the flush would only
    // repeat it.
    channel &= 15;
    if (fromFlush && ! programOwed[channel])
        return;
    if (! outputOpen)
    {
        programOwed[channel] = true;
        return;
    }
    programOwed[channel] = false;
    const juce::uint8 payload[] = { (juce::uint8) MakerSysex::ChannelProgram, (juce::uint8) (channel & 0x7F),
                                    (juce::uint8) (hi & 0x7F), (juce::uint8) (lo & 0x7F) };
    sendSysexPayload (payload, (int) sizeof (payload), true);
}

void MIDI_PORTS_Control::scheduleFlush()
{
    flushDue = now() + programFlushMs;
    flushScheduled = true;
    startTimer (programFlushMs); // restarts the countdown when it already runs
}

void MIDI_PORTS_Control::sendChannelProgram (int channel, int value)
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return;
    // A program value outside 0..16383 (a host value outside 0..1) would not fit two
    // 7-bit bytes; the nearest program is sent instead.
    value = juce::jlimit (0, 16383, value);
    const int hi = value / 128, lo = value % 128;

    const juce::ScopedLock sl (lock);
    auto* flags = static_cast<juce::int8*> (pendingFlags.getData());
    static_cast<juce::uint8*> (pendingHi.getData())[channel] = (juce::uint8) hi;
    static_cast<juce::uint8*> (pendingLo.getData())[channel] = (juce::uint8) lo;

    if (flags[channel] <= 0)
    {
        flags[channel] = 1;
        sendChannelProgramNow (channel, hi, lo);
    }
    else if (flushScheduled)
    {
        // Stored, not sent: the flush owes it, even when an earlier burst sent the same value
        // (the instrument's panel may have changed it since).
        programOwed[channel] = true;
        scheduleFlush();
    }
    else
    {
        scheduleFlush();
        sendChannelProgramNow (channel, hi, lo);
    }
}

void MIDI_PORTS_Control::flushPendingPrograms()
{
    const juce::ScopedLock sl (lock);
    stopTimer();
    flushScheduled = false;
    auto* flags = static_cast<juce::int8*> (pendingFlags.getData());
    const auto* hi = static_cast<const juce::uint8*> (pendingHi.getData());
    const auto* lo = static_cast<const juce::uint8*> (pendingLo.getData());
    for (int channel = 0; channel < 16; ++channel)
        if (flags[channel] > 0)
        {
            sendChannelProgramNow (channel, hi[channel], lo[channel], true);
            flags[channel] = 0;
        }
}

void MIDI_PORTS_Control::timerCallback()
{
    // The timer may fire before the deadline: JUCE's timer thread counts the time it slept
    // before a restart against the new countdown. The stored deadline decides; until it has
    // passed the timer is set again for what remains.
    const juce::ScopedLock sl (lock);
    if (! flushScheduled)
    {
        stopTimer();
        return;
    }
    const double remaining = flushDue.load() - now();
    if (remaining > 0.0)
    {
        startTimer (juce::jmax (1, (int) std::ceil (remaining)));
        return;
    }
    flushPendingPrograms();
}
