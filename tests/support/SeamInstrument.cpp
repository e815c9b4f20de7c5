/*
 * Carries MIDI both ways between a plug-in and a simulated instrument. What the plug-in sends goes
 * through a static callback to a virtual output, opened at the first message for its identifier.
 * What the instrument sends is collected in pending and handed over by flushToPlugin, which serve
 * calls last. Nothing is passed to the plug-in until attach has succeeded, and setClock brings the
 * instrument's device clock level with the one the plug-in reads.
 */
#include "support/SeamInstrument.h"

SeamInstrument::SeamInstrument (double startMs)
{
    clockMs = startMs;
    instrument.devices().setClock (startMs);
    followInput();
}

SeamInstrument::~SeamInstrument()
{
    // The input closes first, so that no message comes in while the outputs are closed.
    forwarder.reset();
    const std::lock_guard<std::mutex> guard (outputsLock);
    outputs.clear();
}

VeltmoreDeviceSeam SeamInstrument::table (double handOverLeadMs)
{
    VeltmoreDeviceSeam t {};
    t.version = VELTMORE_DEVICE_SEAM_VERSION;
    t.context = this;
    t.listPorts = &SeamInstrument::listPorts;
    t.send = &SeamInstrument::send;
    t.now = [] (void* c) { return static_cast<SeamInstrument*> (c)->clockMs.load(); };
    // A held clock: the plug-in's wait moves it there (a closing port waiting for the cable).
    t.waitUntil = [] (void* c, double ms)
    {
        auto& clock = static_cast<SeamInstrument*> (c)->clockMs;
        // A failed exchange reloads now, so the clock cannot go back: waiting for 150 while
        // another thread moves it from 100 to 200 ends with 200 kept.
        for (double now = clock.load(); now < ms && ! clock.compare_exchange_weak (now, ms);)
        {
        }
    };
    t.handOverLeadMs = handOverLeadMs;
    return t;
}

bool SeamInstrument::attach (const EntryPoints& entryPoints, double handOverLeadMs)
{
    if (isAttached || ! entryPoints.complete())
        return false;
    entry = entryPoints;
    const auto t = table (handOverLeadMs);
    isAttached = entry.attach (&t) == 1;
    return isAttached;
}

bool SeamInstrument::detach()
{
    if (! isAttached)
        return true;
    // A refusal leaves isAttached set, so serving goes on and detach can be called again.
    if (entry.detach() != 1)
        return false;
    isAttached = false;
    return true;
}

void SeamInstrument::setClock (double ms)
{
    for (double now = clockMs.load(); now < ms && ! clockMs.compare_exchange_weak (now, ms);)
    {
    }
    // Uses the clock as it stands, not ms, because a wait of the plug-in may already have moved it
    // further.
    instrument.devices().setClock (clockMs.load());
}

double SeamInstrument::serve()
{
    const double next = isAttached ? entry.serve() : -1.0;
    // Comes after the plug-in's outputs are served, so an answer that is ready by then reaches the
    // plug-in within this same call.
    instrument.deliverReplies();
    flushToPlugin();
    return next;
}

void SeamInstrument::listPorts (void* context, int outputs, VeltmoreSeamAddPort add, void* sink)
{
    auto& devices = static_cast<SeamInstrument*> (context)->instrument.devices();
    for (auto& device : outputs != 0 ? devices.outputDevices() : devices.inputDevices())
        add (sink, device.name.toRawUTF8(), device.identifier.toRawUTF8());
}

void SeamInstrument::send (void* context, const char* identifier, const uint8_t* bytes, int size, double dueMs)
{
    auto& seam = *static_cast<SeamInstrument*> (context);
    if (identifier == nullptr || bytes == nullptr || size <= 0)
        return;
    {
        std::unique_lock<std::mutex> hold (seam.holdLock);
        // The thread that set the hold passes, since it would otherwise wait for a release that it
        // has to give itself. Clearing the flag after the wait lets later sends through, even when
        // the 5 seconds ran out.
        if (seam.holding && std::this_thread::get_id() != seam.holdSetBy)
        {
            seam.holdEnded.wait_for (hold, std::chrono::seconds (5), [&seam] { return ! seam.holding; });
            seam.holding = false;
        }
    }
    const std::lock_guard<std::mutex> guard (seam.outputsLock);
    // An identifier that could not be opened keeps a null entry, so its message is dropped and the
    // next send tries to open it again.
    auto& output = seam.outputs[identifier];
    if (output == nullptr)
        output = seam.instrument.devices().openOutputDevice (juce::String::fromUTF8 (identifier));
    if (output == nullptr)
        return;
    // The virtual output hands a block's message to the instrument with the time it is due.
    juce::MidiBuffer message;
    message.addEvent (bytes, size, 0);
    // At a rate of 1000 one sample is one millisecond, and the event at sample 0 is due exactly at
    // dueMs.
    output->sendBlockOfMessages (message, dueMs, 1000.0);
}

void SeamInstrument::holdNextSend()
{
    const std::lock_guard<std::mutex> hold (holdLock);
    holding = true;
    holdSetBy = std::this_thread::get_id();
}

void SeamInstrument::releaseSend()
{
    {
        const std::lock_guard<std::mutex> hold (holdLock);
        holding = false;
    }
    holdEnded.notify_all();
}

void SeamInstrument::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> guard (pendingLock);
    pending.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
}

void SeamInstrument::followInput()
{
    // Plugged in again, the instrument's input may be listed under another identifier.
    const auto identifier = instrument.inputIdentifier();
    if (forwarder != nullptr && identifier == forwardedIdentifier)
        return;
    forwarder.reset();
    forwardedIdentifier = identifier;
    forwarder = instrument.devices().openInputDevice (identifier, *this);
}

void SeamInstrument::flushToPlugin()
{
    followInput();
    std::vector<std::vector<juce::uint8>> taken;
    {
        const std::lock_guard<std::mutex> guard (pendingLock);
        taken.swap (pending);
    }
    // The messages have already been taken out of pending, so those that arrive while nothing is
    // attached are dropped, not kept for a later attach.
    if (! isAttached)
        return;
    for (auto& bytes : taken)
        entry.deliver (forwardedIdentifier.toRawUTF8(), bytes.data(), (int) bytes.size());
}

size_t SeamInstrument::waitingForPlugin()
{
    const std::lock_guard<std::mutex> guard (pendingLock);
    return pending.size();
}

int SeamInstrument::deliver (const std::vector<juce::uint8>& bytes)
{
    if (! isAttached)
        return -1;
    // Goes past pending, so these bytes arrive ahead of messages still waiting there.
    return entry.deliver (instrument.inputIdentifier().toRawUTF8(), bytes.data(), (int) bytes.size());
}
