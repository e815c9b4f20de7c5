#include "engine/MIDI_PORTS_Control.h"

#include "objects/SysexPacking.h"

MIDI_PORTS_Control::MIDI_PORTS_Control() : devices (MidiDeviceLayer::current())
{
    pendingHi.setSize (16, true);
    pendingLo.setSize (16, true);
    pendingFlags.setSize (16, true);
}

MIDI_PORTS_Control::~MIDI_PORTS_Control()
{
    // Program values still owed to the instrument go out before the output closes, so a
    // burst that ends just before the plug-in is removed leaves the instrument on the last
    // program rather than on one from the middle of the burst.
    stopTimer();
    flushPendingPrograms();

    closeDevice (true, selectedInput.load());
    closeDevice (false, selectedOutput.load());
    setCurrentOutput (nullptr);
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
        }
    }
    else if (open != nullptr)
    {
        // The open entry stays but may have moved.
        (isInput ? selectedInput : selectedOutput) = fresh.indexOf (open);
    }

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
        pacer.reset(); // a new cable, with nothing on it yet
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
        outputOpen = false;
        setCurrentOutput (nullptr);
    }
    entry->openOutput.reset();
}

// -- sending --------------------------------------------------------------------------------

std::shared_ptr<MidiOutputHandle> MIDI_PORTS_Control::currentOutput() const
{
    const juce::SpinLock::ScopedLockType sl (outputLock);
    return activeOutput;
}

void MIDI_PORTS_Control::setCurrentOutput (std::shared_ptr<MidiOutputHandle> output)
{
    {
        const juce::SpinLock::ScopedLockType sl (outputLock);
        std::swap (activeOutput, output);
    }
    // The previous output (now in 'output') is released here, outside the lock.
}

void MIDI_PORTS_Control::sendBlock (const juce::MidiBuffer& buffer, double start, double samplesPerSecond)
{
    if (! outputOpen || samplesPerSecond <= 0.0)
        return;
    auto out = currentOutput();
    if (out == nullptr)
        return;

    // Every message is given the time at which the cable is free for it, in the order of the
    // block, and the block goes to the output timed in microseconds from its own start. The
    // output's thread plays each message then; nobody here waits for the cable. A block is
    // placed whole: a parameter sequence sent from one thread is never split on the cable by
    // messages another thread sends at the same moment (the instrument would read a mixed
    // address). The lock is held for the placing and the hand-over only.
    const juce::ScopedLock sl (lock);
    juce::MidiBuffer paced;
    paced.ensureSize ((size_t) buffer.data.size());
    const double msPerPosition = 1000.0 / samplesPerSecond;
    for (const auto event : buffer)
    {
        const double due = start + juce::jmax (0, event.samplePosition) * msPerPosition;
        const double leaves = pacer.place (event.data, event.numBytes, due);
        const double micros = juce::jlimit (0.0, 2.0e9, (leaves - start) * 1000.0);
        paced.addEvent (event.data, event.numBytes, (int) std::llround (micros));
    }
    out->sendBlockOfMessages (paced, start, 1.0e6);
}

void MIDI_PORTS_Control::sendBlockNow (const juce::MidiBuffer& buffer)
{
    sendBlock (buffer, now(), 1000.0);
}

void MIDI_PORTS_Control::sendRawBytes (const void* data, int size)
{
    if (! outputOpen || data == nullptr || size <= 0)
        return;
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage (data, size), 0);
    sendBlockNow (buffer);
}

void MIDI_PORTS_Control::sendSysexPayload (const juce::MemoryBlock& payload)
{
    sendSysexPayload (static_cast<const juce::uint8*> (payload.getData()), (int) payload.getSize());
}

void MIDI_PORTS_Control::sendSysexPayload (const juce::uint8* payload, int size)
{
    if (! outputOpen)
        return;
    juce::MemoryBlock message;
    MakerSysex::frameMessage (deviceId, payload, (size_t) juce::jmax (0, size), message);
    sendRawBytes (message.getData(), (int) message.getSize());
}

// -- program throttle -----------------------------------------------------------------------

void MIDI_PORTS_Control::sendChannelProgramNow (int channel, int hi, int lo)
{
    const juce::uint8 payload[] = { (juce::uint8) MakerSysex::ChannelProgram, (juce::uint8) (channel & 0x7F),
                                    (juce::uint8) (hi & 0x7F), (juce::uint8) (lo & 0x7F) };
    sendSysexPayload (payload, (int) sizeof (payload));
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
            sendChannelProgramNow (channel, hi[channel], lo[channel]);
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
