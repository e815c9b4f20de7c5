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
        }
        out->sendBlockOfMessages (handing, start, 1.0e6);
        return;
    }

    // Timing messages keep their own time and go to the output at once; the rest of the
    // block waits whole for the cable, behind what waits already.
    handing.clear();
    double blockDue = -1.0;
    int blockBytes = 0;
    for (const auto event : buffer)
    {
        const double due = start + juce::jmax (0, event.samplePosition) * msPerPosition;
        if (CablePacer::isTimingMessage (event.data, event.numBytes))
        {
            const double leaves = pacer.place (event.data, event.numBytes, due);
            handing.addEvent (event.data, event.numBytes,
                              (int) std::llround (juce::jlimit (0.0, 2.0e9, (leaves - start) * 1000.0)));
            continue;
        }
        if (blockDue < 0.0)
            blockDue = due;
        blockBytes += event.numBytes;
    }
    if (! handing.isEmpty())
        out->sendBlockOfMessages (handing, start, 1.0e6);
    if (blockDue < 0.0)
        return;

    const auto key = latestWins ? replaceKeyOf (buffer) : (juce::uint64) 0;
    Waiting* block = nullptr;
    if (key != 0)
        if (const auto found = waitingByKey.find (key); found != waitingByKey.end())
        {
            // The same row still waits: it takes the new messages where it stands, and leaves
            // at the time it was due to.
            block = &waiting[(size_t) (found->second - firstWaitingNumber)];
            waitingBytes -= block->bytes;
            block->messages.clear();
            blockDue = block->dueMs;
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
        if (key != 0)
            waitingByKey[key] = firstWaitingNumber + waiting.size() - 1;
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

double MIDI_PORTS_Control::handOver (MidiOutputHandle& out, double nowMs, double untilMs)
{
    const double lead = out.handOverLeadMs();
    const double limit = untilMs >= 0.0 ? untilMs : (lead < 0.0 ? std::numeric_limits<double>::max() : nowMs + lead);
    handing.clear();
    double next = -1.0;
    while (! waiting.empty())
    {
        auto& block = waiting.front();
        // A block that waited does not leave before now: the cable is busy from here on.
        const double due = juce::jmax (block.dueMs, nowMs);
        const double leaves = juce::jmax (due, pacer.freeAtMs());
        if (leaves > limit)
        {
            next = leaves;
            break;
        }
        for (const auto event : block.messages)
        {
            const double at = juce::jmax (nowMs, block.dueMs + event.samplePosition / 1000.0);
            const double placed = pacer.place (event.data, event.numBytes, at);
            handing.addEvent (event.data, event.numBytes,
                              (int) std::llround (juce::jlimit (0.0, 2.0e9, (placed - nowMs) * 1000.0)));
        }
        if (block.key != 0)
            if (const auto found = waitingByKey.find (block.key);
                found != waitingByKey.end() && found->second == firstWaitingNumber)
                waitingByKey.erase (found);
        waitingBytes -= block.bytes;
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
}

double MIDI_PORTS_Control::bytesOwed (double nowMs) const
{
    const juce::ScopedLock sl (lock);
    return pacer.bytesWaiting (nowMs) + waitingBytes;
}

int MIDI_PORTS_Control::blocksWaiting() const
{
    const juce::ScopedLock sl (lock);
    return (int) waiting.size();
}

void MIDI_PORTS_Control::sendWhatWaits (double maxWaitMs)
{
    auto out = currentOutput();
    const double start = nowHiRes();
    double lastLeaves = 0.0;
    {
        const juce::ScopedLock sl (lock);
        if (out != nullptr && outputOpen)
            handOver (*out, start, start + maxWaitMs);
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

juce::uint64 MIDI_PORTS_Control::replaceKeyOf (const juce::MidiBuffer& buffer)
{
    const int count = buffer.getNumEvents();
    if (count == 1)
    {
        const auto event = *buffer.begin();
        const auto* d = event.data;
        const int n = event.numBytes;
        if (n == 3 && (d[0] & 0xF0) == 0xB0)
            return (1ull << 56) | ((juce::uint64) (d[0] & 15) << 8) | d[1];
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
