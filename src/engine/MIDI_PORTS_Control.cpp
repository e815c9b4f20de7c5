#include "engine/MIDI_PORTS_Control.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/send/PortRegistry.h"
#include "objects/SysexPacking.h"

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
    leaveOutput (true);
    // Removed while the device was gone: what it left sounding there is still owed. Another
    // instance that has the device open again sends it now; otherwise the next one to open it.
    if (! releasesOwed.empty())
    {
        std::shared_ptr<PortQueue> back;
        for (const auto& device : devices.outputDevices())
            if (device.name == outputGoneName)
                if (auto queue = PortRegistry::find (devices, device.identifier); queue != nullptr && queue->isOpen())
                    back = std::move (queue);
        if (back != nullptr)
            back->oweReleases (releasesOwed);
        else
            PortRegistry::leaveReleases (devices, outputGoneName, releasesOwed);
        releasesOwed.clear();
    }

    closeDevice (true, selectedInput.load());
    closeDevice (false, selectedOutput.load());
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
            // The device is gone: nothing reaches it any more. The releases of what it left
            // sounding wait for the next output opened (it may come back), ahead of what follows.
            std::shared_ptr<PortQueue> gone;
            int tag = 0;
            {
                const juce::ScopedLock sl (lock);
                const double goneMs = keepWhenProgramsLeft();
                // A channel program of this instance still waiting never reaches the device
                // that went, nor is it answered: the channel's latest program goes out when an
                // output opens again, as one changed while no output was open does.
                if (output != nullptr)
                    for (int channel = 0; channel < 16; ++channel)
                        if (output->programWaits (sender, channel))
                            programOwed[channel] = true;
                forEachOwed (-1,
                             [goneMs] (OwedAnswer& entry)
                             {
                                 if (entry.leftMs == goneMs)
                                     entry.value = -1;
                                 return true;
                             });
                std::swap (gone, output);
                std::swap (tag, sender);
            }
            if (gone != nullptr)
            {
                outputGoneName = open->deviceName;
                gone->drop (tag, &releasesOwed);
                keepProgramsOthersSent (*gone, tag);
                // The addresses the channels last named go along, as at a port switch.
                if (! gone->isOpen())
                    latchesCarried = gone->latchesDue();
            }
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

    // What the port still owes goes out before it closes; what it cannot carry goes to the next.
    leaveOutput();
    outputNames = devices.outputNames();
    selectedOutput = -1;
    outputOpen = false;

    // Every entry lets go of its queue: a device no other instance of the process sends to
    // closes here, so the one chosen again opens fresh, with an idle cable.
    for (auto* entry : outputs)
        entry->openOutput.reset();

    if (! juce::isPositiveAndBelow (index, outputs.size()))
        return;
    MidiDeviceListEntry::Ptr entry = outputs.getUnchecked (index);
    auto opened = PortRegistry::open (devices, entry->deviceIdentifier);
    entry->openOutput = opened;
    if (opened == nullptr)
        return;
    {
        const juce::ScopedLock sl (lock);
        output = opened;
        sender = output->join();
        if (output->senders() == 1)
            output->setBytesPerSecond (bytesPerSecond);
    }
    selectedOutput = index;
    outputOpen = true;

    // What the previous output could not carry before it closed: the host's last values. They
    // were set before whatever the throttle still holds (anything set after a held block makes
    // it leave first), so they go straight to the queue, ahead of it.
    auto values = std::move (carried);
    carried.clear();
    const juce::ScopedLock sl (lock);
    for (const auto& bytes : values)
    {
        // A value is one message, or an address sequence of controllers of three bytes each.
        juce::MidiBuffer block;
        if (bytes.empty())
            continue;
        if (bytes[0] == 0xF0 || bytes.size() % 3 != 0)
            block.addEvent (bytes.data(), (int) bytes.size(), 0);
        else
            for (size_t i = 0; i + 2 < bytes.size(); i += 3)
                block.addEvent (bytes.data() + i, 3, 0);
        addToQueue (block);
        noteCarriedProgram (bytes);
    }
    // The playing mode and the setup set while no output was open: they set what every channel
    // plays, so they lead the programs and values owed. The instrument kept its own mode
    // meanwhile: whatever mode this one is, it may answer it with its state.
    // One that another instance on this device has sent since it was set (the host of each
    // track set one while the device was gone) stands in for it.
    bool modeOwed[2] {};
    for (int slot = 0; slot < 2; ++slot)
        modeOwed[slot] = ! owedWhileClosed[slot].isEmpty() &&
                         ! output->valueSetAfter (PortQueue::throttledKey (slot), owedWhileClosedMs[slot]);
    for (int slot = 0; slot < 2; ++slot)
        if (! modeOwed[slot])
            owedWhileClosed[slot].clear();
    // Another instance that came back to the device first has sent what its host set while it
    // was gone, and what it set since: a value of that set after one of these, and on a channel
    // this one resets (the mode and the setup every channel, a program its own), would be undone
    // by it. Such values go again in the order they were set among these, so the instrument ends
    // as if everything had gone out in that order; none when nothing of this instance is older.
    const auto later = laterValuesUndoneByWhatIsOwed (modeOwed);
    size_t nextLater = 0;
    const auto sendLaterSetBefore = [&] (double setMs)
    {
        for (; nextLater < later.size() && later[nextLater].setMs < setMs; ++nextLater)
            output->sendAgain (later[nextLater].key, later[nextLater].setMs);
    };
    for (int slot = 0; slot < 2; ++slot)
        if (modeOwed[slot])
        {
            const auto block = std::exchange (owedWhileClosed[slot], {});
            sendLaterSetBefore (owedWhileClosedMs[slot]);
            output->noteValueSet (PortQueue::throttledKey (slot), owedWhileClosedMs[slot], &block);
            if (slot == 0)
                output->forgetPlayingMode();
            sendBlockNow (block);
        }
    output->oweReleases (std::exchange (releasesOwed, {}));
    // And those of instances removed while this device was gone.
    output->oweReleases (PortRegistry::takeReleasesLeft (devices, entry->deviceName));
    output->oweLatches (std::exchange (latchesCarried, {}));
    // Programs changed while no output was open: each leaves ahead of the next message for its
    // channel, by any road, unless a later program of the channel stands in for it, and at the
    // latest with the throttle's flush. Among values sent again, in the order they were set.
    int channels[16];
    for (int channel = 0; channel < 16; ++channel)
        channels[channel] = channel;
    if (! later.empty())
        std::stable_sort (std::begin (channels), std::end (channels),
                          [this] (int x, int y) { return programSetMs[x] < programSetMs[y]; });
    bool owed = false;
    for (int channel : channels)
        if (std::exchange (programOwed[channel], false))
        {
            sendLaterSetBefore (programSetMs[channel]);
            holdProgram (channel);
            owed = true;
        }
    sendLaterSetBefore (std::numeric_limits<double>::infinity());
    if (owed)
        scheduleFlush();
}

std::vector<PortQueue::SetLater> MIDI_PORTS_Control::laterValuesUndoneByWhatIsOwed (const bool (&modeOwed)[2]) const
{
    // What this instance owes that resets channels: when it was set, and which channels.
    struct Reset
    {
        double setMs;
        juce::uint16 channels;
    };
    std::vector<Reset> resets;
    for (int slot = 0; slot < 2; ++slot)
        if (modeOwed[slot])
            resets.push_back ({ owedWhileClosedMs[slot], SendRule::everyChannel });
    for (int channel = 0; channel < 16; ++channel)
        if (programOwed[channel] && ! output->programSetAfter (channel, programSetMs[channel]))
            resets.push_back ({ programSetMs[channel], (juce::uint16) (1 << channel) });
    if (resets.empty())
        return {};
    const auto oldest = std::min_element (resets.begin(), resets.end(),
                                          [] (const Reset& x, const Reset& y) { return x.setMs < y.setMs; });
    auto later = output->valuesSetAfter (oldest->setMs);
    later.erase (std::remove_if (later.begin(), later.end(),
                                 [&] (const PortQueue::SetLater& value)
                                 {
                                     return std::none_of (resets.begin(), resets.end(),
                                                          [&] (const Reset& r) {
                                                              return r.setMs < value.setMs &&
                                                                     (r.channels & value.channels) != 0;
                                                          });
                                 }),
                 later.end());
    return later;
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
        leaveOutput();
        outputOpen = false;
    }
    entry->openOutput.reset();
}

// -- sending --------------------------------------------------------------------------------

void MIDI_PORTS_Control::leaveOutput (bool removed)
{
    std::shared_ptr<PortQueue> leaving;
    int tag = 0;
    double leftMs = 0.0;
    {
        const juce::ScopedLock sl (lock);
        leftMs = keepWhenProgramsLeft();
        std::swap (leaving, output);
        std::swap (tag, sender);
        closing = leaving;
        closingSender = tag;
    }
    if (leaving == nullptr)
        return;
    // Outside the lock: the last sender's leave waits (at most closeDrainMs) for the cable.
    leaving->leave (tag, closeDrainMs, &carried, removed && transportRunsAtRemoval.load());
    {
        const juce::ScopedLock sl (lock);
        keepWhenProgramsLeftInClose (*leaving, tag);
        closing.reset();
        // Others stay on the device: what this instance sent there still waits under its tag.
        leftBehind.erase (std::remove_if (leftBehind.begin(), leftBehind.end(),
                                          [] (const LeftBehind& l) { return l.queue.expired(); }),
                          leftBehind.end());
        if (leaving->isOpen())
        {
            if (leftBehind.size() >= leftBehindKept)
                leftBehind.erase (leftBehind.begin());
            leftBehind.push_back ({ leaving, tag, leftMs });
        }
    }
    // What the others sent there, the last sender's close included, is still answered here.
    keepProgramsOthersSent (*leaving, tag);
    // When the device closed with it, what its close left the instrument's latches on may not be
    // what the host named last: the next output owes that. A device that stays open keeps its own.
    if (! leaving->isOpen())
        latchesCarried = leaving->latchesDue();
    // The queue, and with it the device when this was its last sender, goes here, on this
    // thread, unless the device entry or another instance still holds it.
}

void MIDI_PORTS_Control::sendBlock (const juce::MidiBuffer& buffer, double start, double samplesPerSecond, bool)
{
    if (! outputOpen || samplesPerSecond <= 0.0 || buffer.isEmpty())
        return;
    // A program (or mode, or setup) a throttle holds back for a channel this block acts on was
    // set before it: the queue lets it leave first, this instance's or another's.
    const juce::ScopedLock sl (lock);
    if (output == nullptr)
        return;
    output->add (buffer, start, 1000.0 / samplesPerSecond, sender, unitHere());
    noteProgramChangesSent (buffer, start, 1000.0 / samplesPerSecond);
}

void MIDI_PORTS_Control::noteProgramChangesSent (const juce::MidiBuffer& block, double startMs, double msPerPosition)
{
    for (const auto event : block)
    {
        const auto* d = event.data;
        if (event.numBytes == 2 && (d[0] & 0xF0) == 0xC0)
        {
            // The host's own program change, owed its answer like this instance's channel
            // programs; it takes the place of a program the throttle still holds for the channel.
            // It selects from the bank the instrument holds when it arrives, which another
            // instance's bank select or channel program may set meanwhile: the queue tells which.
            const int channel = d[0] & 15;
            const double due = startMs + juce::jmax (0, event.samplePosition) * msPerPosition;
            noteAnswerOwed (channel, PortQueue::anyBank * 128 + (d[1] & 0x7F), juce::jmin (due, nowHiRes()), true);
            heldEntry[channel] = false;
        }
    }
}

void MIDI_PORTS_Control::addToQueue (const juce::MidiBuffer& block)
{
    // A held block leaves in its own turn: what it would flush first was set after it.
    const juce::ScopedLock sl (lock);
    if (output != nullptr && outputOpen)
        output->add (block, now(), 1.0, sender, unitHere());
}

juce::MidiBuffer MIDI_PORTS_Control::programBlock (int channel) const
{
    const auto* hi = static_cast<const juce::uint8*> (pendingHi.getData());
    const auto* lo = static_cast<const juce::uint8*> (pendingLo.getData());
    const juce::uint8 payload[] = { (juce::uint8) MakerSysex::ChannelProgram, (juce::uint8) (channel & 0x0F),
                                    (juce::uint8) (hi[channel] & 0x7F), (juce::uint8) (lo[channel] & 0x7F) };
    juce::MemoryBlock message;
    MakerSysex::frameMessage (deviceId, payload, sizeof (payload), message);
    juce::MidiBuffer block;
    block.addEvent (message.getData(), (int) message.getSize(), 0);
    return block;
}

void MIDI_PORTS_Control::holdProgram (int channel)
{
    // Held by the output's queue; without an output it is owed to the next one opened.
    if (output != nullptr && outputOpen)
    {
        // A program the queue lets go of ahead of a later message of its channel leaves
        // without the throttle's flush: its answer is owed from the moment it is held, or
        // the instrument's repeat of it, coming after the program that followed, would be
        // taken for a change on the panel and written into the rows. One still held when the
        // next replaces it was never sent: its entry goes to the replacement.
        if (std::exchange (heldEntry[channel], false) && output->isHeld (sender, channel))
            if (auto* last = lastOwed (channel))
            {
                last->value = -1;
                // The last slot taken: the replacement takes it again.
                if (last == &owedAnswers[(owedNext + answersKept - 1) % answersKept])
                    owedNext = (owedNext + answersKept - 1) % answersKept;
            }
        // An owed program another instance set a later one of since (while the device was gone,
        // say) is older than what the output has: it is not held, nor owed an answer.
        heldEntry[channel] =
            output->hold (sender, channel, programBlock (channel), unitHere(), programSetMs[channel]) &&
            noteProgramSent (channel);
    }
    else
        programOwed[channel] = true;
}

double MIDI_PORTS_Control::bytesOwed (double nowMs) const
{
    const juce::ScopedLock sl (lock);
    return output != nullptr ? output->bytesOwed (nowMs) : 0.0;
}

int MIDI_PORTS_Control::blocksWaiting() const
{
    const juce::ScopedLock sl (lock);
    return output != nullptr ? output->itemsWaiting() : 0;
}

MIDI_PORTS_Control::SendMark MIDI_PORTS_Control::sendMark() const
{
    const juce::ScopedLock sl (lock);
    return output != nullptr ? SendMark { output->identity(), output->nextMark() } : SendMark {};
}

bool MIDI_PORTS_Control::instrumentAnswersModeChange()
{
    const juce::ScopedLock sl (lock);
    return output != nullptr && output->modeChangeLeftSince (nowHiRes() - PortQueue::modeChangeAnswerMs);
}

bool MIDI_PORTS_Control::waitsBefore (const SendMark& mark) const
{
    const juce::ScopedLock sl (lock);
    return output != nullptr && mark.queue == output->identity() && output->waitsBefore (mark.serial);
}

void MIDI_PORTS_Control::pumpSends()
{
    std::shared_ptr<PortQueue> queue;
    {
        const juce::ScopedLock sl (lock);
        queue = output;
    }
    if (queue != nullptr)
        queue->pump();
}

void MIDI_PORTS_Control::setCableRate (double rate)
{
    const juce::ScopedLock sl (lock);
    bytesPerSecond = juce::jmax (1.0, rate);
    if (output != nullptr)
        output->setBytesPerSecond (bytesPerSecond);
}

double MIDI_PORTS_Control::cableRate() const
{
    const juce::ScopedLock sl (lock);
    return output != nullptr ? output->bytesPerSecond() : bytesPerSecond;
}

void MIDI_PORTS_Control::resetCable()
{
    const juce::ScopedLock sl (lock);
    if (output != nullptr)
        output->resetCable();
}

double MIDI_PORTS_Control::cableFreeAtMs() const
{
    const juce::ScopedLock sl (lock);
    return output != nullptr ? output->cableFreeAtMs() : 0.0;
}

bool MIDI_PORTS_Control::isGroupController (int controller) noexcept
{
    return SendRule::isGroupController (controller);
}

void MIDI_PORTS_Control::noteRowSet (int row, double setMs, const juce::MidiBuffer* block)
{
    const juce::ScopedLock sl (lock);
    if (output != nullptr)
        output->noteValueSet (row, setMs, block);
}

bool MIDI_PORTS_Control::rowSetAfter (int row, double setMs)
{
    const juce::ScopedLock sl (lock);
    return output != nullptr && output->valueSetAfter (row, setMs);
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

void MIDI_PORTS_Control::sendThrottled (int slot, const juce::MidiBuffer& block)
{
    const juce::ScopedLock sl (lock);
    const double setMs = nowHiRes();
    if (! outputOpen || output == nullptr)
    {
        // No output to carry it: the instrument keeps its mode and setup meanwhile, so the next
        // output opened gets the last one set, ahead of the programs and values owed there.
        owedWhileClosed[slot] = block;
        owedWhileClosedMs[slot] = setMs;
        return;
    }
    // Another instance coming back to this device later with one it set while the device was
    // gone, before this one, leaves this one standing.
    output->noteValueSet (PortQueue::throttledKey (slot), setMs, &block);
    if (! heldFlag[slot])
    {
        heldFlag[slot] = true;
        sendBlockNow (block);
    }
    else if (flushScheduled)
    {
        // Held: it leaves before whatever comes after it. The mode and the setup set every
        // channel's program, so a program still held from before it is superseded by it.
        std::fill (std::begin (programOwed), std::end (programOwed), false);
        if (output != nullptr && outputOpen)
            output->hold (sender, PortQueue::modeSlot + slot, block, unitHere());
        scheduleFlush();
    }
    else
    {
        scheduleFlush();
        sendBlockNow (block);
    }
}

void MIDI_PORTS_Control::sendPlayingModeSequence (const juce::MidiBuffer& sequence)
{
    sendThrottled (0, sequence);
}

void MIDI_PORTS_Control::sendSetup (int multi)
{
    juce::MemoryBlock message;
    const auto payload = MakerSysex::multiSelectPayload (juce::jlimit (0, 16383, multi));
    MakerSysex::frameMessage (deviceId, static_cast<const juce::uint8*> (payload.getData()), payload.getSize(),
                              message);
    juce::MidiBuffer block;
    block.addEvent (message.getData(), (int) message.getSize(), 0);
    sendThrottled (1, block);
}

void MIDI_PORTS_Control::sendChannelProgramNow (int channel)
{
    channel &= 15;
    if (! outputOpen)
    {
        programOwed[channel] = true;
        return;
    }
    // Sent now, it stands in for a program of the channel the queue still holds.
    programOwed[channel] = false;
    sendBlockNow (programBlock (channel));
    noteProgramSent (channel);
    heldEntry[channel] = false;
}

bool MIDI_PORTS_Control::noteProgramSent (int channel)
{
    const int value = static_cast<const juce::uint8*> (pendingHi.getData())[channel] * 128 +
                      static_cast<const juce::uint8*> (pendingLo.getData())[channel];
    return noteAnswerOwed (channel, value, nowHiRes());
}

MIDI_PORTS_Control::OwedAnswer* MIDI_PORTS_Control::lastOwed (int channel)
{
    for (int i = 1; i <= answersKept; ++i)
        if (auto& entry = owedAnswers[(owedNext + answersKept - i) % answersKept];
            entry.value >= 0 && entry.channel == channel)
            return &entry;
    return nullptr;
}

bool MIDI_PORTS_Control::noteAnswerOwed (int channel, int value, double atMs, bool bankOnLeaving)
{
    // Each send owes its own answer, the same program sent again too: the instrument repeats
    // every program it gets, and both leave when something of the channel stands between them
    // in the queue (an arrangement's mode between two sends of its programs). One that gives way
    // to the later send never leaves; its entry finds the later one's departure and is settled
    // by the one answer that comes.
    // The oldest slot: free, or a program sent longer ago than the cable can carry programs in
    // the answer window.
    owedAnswers[owedNext] = { channel, value, atMs, -1.0, bankOnLeaving, false };
    owedNext = (owedNext + 1) % answersKept;
    return true;
}

double MIDI_PORTS_Control::owedLeftAt (const PortQueue& queue, int tag, OwedAnswer& entry, int answer)
{
    // A program change sent twice may have left in two banks (another instance's bank select
    // between them): an answer is asked for in its own bank, and the entry keeps its number
    // alone until no answer names the bank.
    if (entry.bankOnLeaving && answer >= 0)
        return queue.programLeftAt (tag, entry.channel, answer, entry.atMs - stampSlackMs);
    int leftValue = entry.value;
    const double left = queue.programLeftAt (tag, entry.channel, entry.value, entry.atMs - stampSlackMs, &leftValue);
    if (left >= 0.0 && entry.bankOnLeaving)
    {
        entry.value = leftValue;
        entry.bankOnLeaving = false;
    }
    return left;
}

void MIDI_PORTS_Control::noteCarriedProgram (const std::vector<juce::uint8>& bytes)
{
    // The close of the last sender carries what waited there, whoever set it: a program another
    // instance (removed since, perhaps) set leaves here as this one's, and the instrument
    // answers it. This instance's own carried programs are owed their answers already.
    int channel = -1, value = -1;
    if (bytes.size() == 10 && MakerSysex::isMakerMessage (bytes.data(), 10) && bytes[5] == MakerSysex::ChannelProgram)
    {
        channel = bytes[6] & 15;
        value = (bytes[7] & 0x7F) * 128 + (bytes[8] & 0x7F);
    }
    else if (bytes.size() == 2 && (bytes[0] & 0xF0) == 0xC0)
    {
        channel = bytes[0] & 15;
        value = PortQueue::anyBank * 128 + (bytes[1] & 0x7F);
    }
    if (channel < 0)
        return;
    bool owed = false;
    forEachOwed (channel,
                 [&] (OwedAnswer& entry)
                 {
                     owed = PortQueue::sameProgram (entry.value, value);
                     return ! owed;
                 });
    // A program change selects from the bank the instrument holds when it leaves here.
    if (! owed)
        noteAnswerOwed (channel, value, nowHiRes(), value >= PortQueue::anyBank * 128);
}

double MIDI_PORTS_Control::keepWhenProgramsLeft()
{
    const double now = nowHiRes();
    if (output == nullptr)
        return now;
    // The answers of what went to this output still come (the input stays), but the next output's
    // queue knows nothing of it: what was still waiting is sent or carried by the close now.
    // A program carried from an earlier output may have left on this one, or be carried on again.
    forEachOwed (-1,
                 [this, now] (OwedAnswer& entry)
                 {
                     const double left = owedLeftAt (*output, sender, entry);
                     if (left >= 0.0 && now - juce::jmax (entry.leftMs, left) > answerWindowMs)
                         entry.value = -1; // its answer can come no more
                     else if (left >= 0.0)
                     {
                         entry.leftMs = juce::jmax (entry.leftMs, left);
                         entry.carried = false;
                     }
                     else if (entry.leftMs < 0.0 || (entry.carried && output->programWaits (sender, entry.channel)))
                     {
                         // Still waiting here (a later program of its channel waiting is another
                         // one: this one left for the device an output or more ago).
                         entry.leftMs = now;
                         entry.carried = true;
                     }
                     return true;
                 });
    return now;
}

void MIDI_PORTS_Control::keepWhenProgramsLeftInClose (const PortQueue& queue, int tag)
{
    // The last sender's close sends what waits for up to a second, behind seconds of traffic
    // perhaps: a program it carried out leaves late in that second, and the instrument answers
    // it from then, not from when the close began. One the close carried to the next output
    // counts from when it leaves there (answerOwed asks that output's queue).
    forEachOwed (-1,
                 [&] (OwedAnswer& entry)
                 {
                     if (const double left = owedLeftAt (queue, tag, entry); left >= 0.0)
                     {
                         entry.leftMs = juce::jmax (entry.leftMs, left);
                         entry.carried = false;
                     }
                     return true;
                 });
}

void MIDI_PORTS_Control::keepProgramsOthersSent (const PortQueue& queue, int tag)
{
    for (int channel = 0; channel < 16; ++channel)
    {
        PortQueue::ProgramLeft sent[othersKept];
        const int n = queue.programsOthersSent (tag, channel, sent, othersKept);
        const juce::ScopedLock sl (lock);
        auto& kept = othersLeft[channel];
        for (int i = 0; i < n; ++i)
        {
            // Kept already, from an earlier leave of the same queue (answered or not): a host
            // switching the output back and forth would otherwise fill the slots with copies of
            // one send and push out the others, whose answers then look like the player's.
            if (std::any_of (std::begin (kept), std::end (kept),
                             [&] (const auto& k) {
                                 return k.atMs == sent[i].atMs && (k.value == sent[i].value || k.value == answeredLeft);
                             }))
                continue;
            auto* slot = std::min_element (std::begin (kept), std::end (kept),
                                           [] (const auto& x, const auto& y) { return x.atMs < y.atMs; });
            if (slot->atMs < sent[i].atMs)
                *slot = sent[i];
        }
    }
}

bool MIDI_PORTS_Control::takeSentByAnotherBefore (int channel, int value, double beforeMs)
{
    // The earliest such send takes the answer: the instrument answers what it gets in order.
    const double now = nowHiRes();
    PortQueue::ProgramLeft* earliest = nullptr;
    for (auto& kept : othersLeft[channel])
        if (kept.value >= 0 && PortQueue::sameProgram (kept.value, value) && kept.atMs >= 0.0 &&
            now - kept.atMs <= answerWindowMs && kept.atMs < beforeMs &&
            (earliest == nullptr || kept.atMs < earliest->atMs))
            earliest = &kept;
    if (earliest == nullptr)
        return false;
    // Answered: it keeps its time, so that the next leave of that queue does not keep it again.
    earliest->value = answeredLeft;
    return true;
}

bool MIDI_PORTS_Control::answerOwed (OwedAnswer& entry, int answer)
{
    // Left for an output this instance has left since; a program that output carried over to the
    // next one leaves there later, and its answer counts from then.
    const double now = nowHiRes();
    if (entry.leftMs >= 0.0 && now - entry.leftMs <= answerWindowMs)
        return true;
    if (output == nullptr)
        return false;
    const double left = owedLeftAt (*output, sender, entry, answer);
    if (left >= 0.0)
    {
        if (now - left <= answerWindowMs)
            return true;
        // Its answer can come no more: the slot is free, and later answers need not ask again.
        entry.value = -1;
        return false;
    }
    return output->programWaits (sender, entry.channel);
}

void MIDI_PORTS_Control::answeredUpTo (int channel, double atMs)
{
    unansweredFrom[channel] = juce::jmax (unansweredFrom[channel], std::nextafter (atMs, atMs + 1.0));
}

MIDI_PORTS_Control::ProgramAnswer MIDI_PORTS_Control::answerToProgramSent (int channel, int value)
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return ProgramAnswer::none;
    const juce::ScopedLock sl (lock);
    // Another instance's send of the same program that left before this one's and is not
    // answered yet: the instrument answers in order, so this answer is that one's.
    const double othersFirst =
        output == nullptr
            ? -1.0
            : output->programFirstLeftAt (sender, true, channel, value,
                                          juce::jmax (unansweredFrom[channel], nowHiRes() - answerWindowMs));
    // A program change is owed in the bank it left with, which the queue knows.
    OwedAnswer* answered = nullptr;
    forEachOwed (channel,
                 [&] (OwedAnswer& entry)
                 {
                     if (PortQueue::sameProgram (entry.value, value) && answerOwed (entry, value))
                         answered = &entry;
                     return answered == nullptr;
                 });
    if (answered == nullptr)
    {
        // Another instance chose it on an output this instance has left since (closed, gone, or
        // left for another): that send came before anything handed to this output, and this is
        // its answer.
        if (takeSentByAnotherBefore (channel, value))
            return ProgramAnswer::superseded;
        // Another instance on the output chose it and its send is not answered yet: this is its
        // answer. One whose answer came already is answered: what follows is the player's.
        if (othersFirst >= 0.0)
        {
            answeredUpTo (channel, othersFirst);
            return ProgramAnswer::superseded;
        }
        // Or on the output this instance is leaving, while its close still sends.
        if (closing != nullptr && closing->programSentByAnother (closingSender, channel, value, answerWindowMs))
            return ProgramAnswer::superseded;
        return ProgramAnswer::none;
    }
    const int latest = static_cast<const juce::uint8*> (pendingHi.getData())[channel] * 128 +
                       static_cast<const juce::uint8*> (pendingLo.getData())[channel];
    // A program that has not left yet cannot have been answered: the repeat is the answer to
    // the same program from another instance (or the player choosing it on the panel). It
    // changes nothing, and this program and the ones before it, which did leave, are still
    // owed their answers: settling them here would make the instrument's answer to an earlier one,
    // coming next, look like a choice on the panel.
    if (answered->leftMs < 0.0 && (output == nullptr || owedLeftAt (*output, sender, *answered, value) < 0.0))
    {
        if (! takeSentByAnotherBefore (channel, value) && othersFirst >= 0.0)
            answeredUpTo (channel, othersFirst);
        return value == latest ? ProgramAnswer::latest : ProgramAnswer::superseded;
    }
    // This instance's send left after another's of the same program still unanswered: the
    // answer is the other's, and this one's comes next.
    const double ownFirst =
        answered->leftMs >= 0.0
            ? answered->leftMs
            : output->programFirstLeftAt (sender, false, channel, value,
                                          juce::jmax (unansweredFrom[channel], answered->atMs - stampSlackMs));
    if (ownFirst >= 0.0 && takeSentByAnotherBefore (channel, value, ownFirst))
        return value == latest ? ProgramAnswer::latest : ProgramAnswer::superseded;
    if (othersFirst >= 0.0 && ownFirst >= 0.0 && othersFirst < ownFirst)
    {
        answeredUpTo (channel, othersFirst);
        return value == latest ? ProgramAnswer::latest : ProgramAnswer::superseded;
    }
    if (ownFirst >= 0.0)
        answeredUpTo (channel, ownFirst);
    // This answer and those owed for the programs before it are settled.
    bool before = true;
    forEachOwed (channel,
                 [&] (OwedAnswer& entry)
                 {
                     before = &entry != answered;
                     entry.value = -1;
                     return before;
                 });
    if (lastOwed (channel) == nullptr)
        heldEntry[channel] = false;
    return value == latest ? ProgramAnswer::latest : ProgramAnswer::superseded;
}

void MIDI_PORTS_Control::programChosenOnPanel (int channel)
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return;
    const juce::ScopedLock sl (lock);
    programOwed[channel] = false;
    if (output == nullptr)
        return;
    // What this instance left waiting on this device under an earlier tag gives way too (here,
    // or already, where another instance heard the choice first); its answer was owed from when
    // the instance left. What never left under that tag never will: it is owed no answer, and
    // the player choosing that program later is a choice.
    for (const auto& left : leftBehind)
        if (! left.queue.owner_before (output) && ! output.owner_before (left.queue))
        {
            output->withdrawPrograms (left.tag, channel);
            forEachOwed (channel,
                         [&] (OwedAnswer& entry)
                         {
                             if (entry.leftMs == left.leftMs && entry.carried &&
                                 owedLeftAt (*output, left.tag, entry) < 0.0)
                                 entry.value = -1;
                             return true;
                         });
        }
    if (! output->withdrawPrograms (sender, channel))
        return;
    // What never leaves is owed no answer: a later program waiting for the channel would
    // otherwise make the player's choice of one of these look like its answer. The host's own
    // program changes (in its bank when they leave) stay in the queue and leave after the
    // choice, and each is still owed its answer.
    forEachOwed (channel,
                 [this] (OwedAnswer& entry)
                 {
                     if (! entry.bankOnLeaving && entry.leftMs < 0.0 && owedLeftAt (*output, sender, entry) < 0.0)
                         entry.value = -1;
                     return true;
                 });
    heldEntry[channel] = false;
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
    programSetMs[channel] = nowHiRes();

    if (flags[channel] <= 0)
    {
        flags[channel] = 1;
        sendChannelProgramNow (channel);
    }
    else if (flushScheduled)
    {
        // Held, not sent: the flush owes it, even when an earlier burst sent the same value
        // (the instrument's panel may have changed it since).
        holdProgram (channel);
        scheduleFlush();
    }
    else
    {
        scheduleFlush();
        sendChannelProgramNow (channel);
    }
}

void MIDI_PORTS_Control::flushPendingPrograms()
{
    const juce::ScopedLock sl (lock);
    stopTimer();
    flushScheduled = false;
    // What the queue holds for this instance leaves in the order it was set (the held mode and
    // setup, the programs neither of them superseded); what was held while no output was open
    // stays owed to the next one.
    heldFlag[0] = heldFlag[1] = false;
    // The held programs leave now; their answers were owed from the moment they were held, and
    // the output's queue tells when they leave.
    std::fill (std::begin (heldEntry), std::end (heldEntry), false);
    std::fill (static_cast<juce::int8*> (pendingFlags.getData()),
               static_cast<juce::int8*> (pendingFlags.getData()) + 16, (juce::int8) 0);
    if (output != nullptr && outputOpen)
        output->releaseHeld (sender, unitHere());
}

juce::uint32 MIDI_PORTS_Control::unitHere() const
{
    return unitOpen != 0 && unitThread == std::this_thread::get_id() ? unitOpen : 0;
}

bool MIDI_PORTS_Control::buildingUnitHere() const
{
    const juce::ScopedLock sl (lock);
    return unitHere() != 0;
}

juce::uint32 MIDI_PORTS_Control::beginUnit (bool holdBack)
{
    const juce::ScopedLock sl (lock);
    unitOpen = output != nullptr && outputOpen ? output->openUnit (sender, holdBack) : 0;
    unitThread = std::this_thread::get_id();
    unitHeld = unitOpen != 0 && holdBack;
    return unitOpen;
}

void MIDI_PORTS_Control::endUnit()
{
    const juce::ScopedLock sl (lock);
    // A unit held back leaves with the flush 100 ms after the last of the burst (the unit's own
    // programs went into it with a flush of their own).
    if (std::exchange (unitHeld, false) && output != nullptr && outputOpen)
        scheduleFlush();
    unitOpen = 0;
}

bool MIDI_PORTS_Control::withdrawUnit (juce::uint32 unit)
{
    const juce::ScopedLock sl (lock);
    if (unit == 0 || output == nullptr || ! outputOpen || ! output->withdrawUnit (sender, unit))
        return false;
    // The programs it held never leave and are owed no answer: the instrument's repeat of one
    // the next state sends again answers that one.
    forEachOwed (-1,
                 [this] (OwedAnswer& entry)
                 {
                     if (entry.leftMs < 0.0 && owedLeftAt (*output, sender, entry) < 0.0 &&
                         ! output->programWaits (sender, entry.channel))
                     {
                         entry.value = -1;
                         heldEntry[entry.channel] = false;
                     }
                     return true;
                 });
    return true;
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
