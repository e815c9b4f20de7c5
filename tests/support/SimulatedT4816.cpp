/*
 * Plays the instrument's side of a virtual MIDI port pair. Messages sent to its output port reach
 * receive(), which records them, answers identity requests and programs itself, then hands the
 * message to the responders. Answers normally wait in the outbox until deliverReplies() passes
 * them to inject(), which delivers to the input port under its current identifier. Port
 * identifiers and listing flags are guarded by plugLock; the log, outbox, responders and program
 * state by lock. Neither is held while a message is delivered or a port is added or removed,
 * because the devices' lock comes first in the order.
 */
#include "support/SimulatedT4816.h"

#include <algorithm>
#include <iterator>

SimulatedT4816::SimulatedT4816 (bool installLayer)
{
    virtualDevices.addInput (portName, portIdentifier);
    virtualDevices.addOutput (portName, portIdentifier,
                              [this] (const juce::MidiMessage& m, double dueMs) { receive (m, dueMs); });
    // The installation is declared after virtualDevices, so it is destroyed first, while the
    // devices it refers to still exist.
    if (installLayer)
        installation = std::make_unique<VirtualMidiDevices::ScopedInstall> (virtualDevices);
}

SimulatedT4816::~SimulatedT4816() = default;

// A side that is already gone is skipped, so unplugging twice removes nothing the second time.
void SimulatedT4816::unplug (bool input, bool output)
{
    // The device lists are changed outside the instrument's locks: the input thread holds
    // the devices' lock while the engine's answers reach receive().
    juce::String in, out;
    {
        const juce::ScopedLock sl (plugLock);
        if (input && inputListed)
            in = inputId;
        if (output && outputListed)
            out = outputId;
        inputListed = inputListed && ! input;
        outputListed = outputListed && ! output;
    }
    if (in.isNotEmpty())
        virtualDevices.removeInput (in);
    if (out.isNotEmpty())
        virtualDevices.removeOutput (out);
}

// A port still listed keeps its identifier. After unplug (true, false), plugIn ("-2") lists the
// input as "virtual-t4816-2" while the output stays "virtual-t4816".
void SimulatedT4816::plugIn (const juce::String& identifierSuffix)
{
    const auto identifier = juce::String (portIdentifier) + identifierSuffix;
    bool addIn = false, addOut = false;
    {
        const juce::ScopedLock sl (plugLock);
        addIn = ! inputListed;
        addOut = ! outputListed;
        if (addIn)
            inputId = identifier;
        if (addOut)
            outputId = identifier;
        inputListed = outputListed = true;
    }
    if (addIn)
        virtualDevices.addInput (portName, identifier);
    if (addOut)
        virtualDevices.addOutput (portName, identifier,
                                  [this] (const juce::MidiMessage& m, double dueMs) { receive (m, dueMs); });
}

juce::String SimulatedT4816::inputIdentifier() const
{
    const juce::ScopedLock sl (plugLock);
    // Unplugging leaves inputId as it was, so until plugIn() this is the identifier the port last
    // had.
    return inputId;
}

void SimulatedT4816::receive (const juce::MidiMessage& message, double dueMs)
{
    Received r;
    const auto* data = message.getRawData();
    r.bytes.assign (data, data + message.getRawDataSize());
    r.dueMs = dueMs;

    std::vector<Responder> toCall;
    {
        const juce::ScopedLock sl (lock);
        log.push_back (r);
        // Responders run from a copy, without the lock: one may add another, which takes part from
        // the next message on, or send at once into the plug-in.
        toCall = responders;
    }

    const auto& b = r.bytes;
    if (answerIdentity && b.size() == 6 && b[0] == 0xF0 && b[1] == 0x7E && b[3] == 0x06 && b[4] == 0x01 && b[5] == 0xF7)
        queueReply (identityReply);
    answerProgram (b);

    for (auto& responder : toCall)
        responder (r, *this);
}

// Works out bank, channel and number from either kind of message and queues the two-message
// answer. For example, B3 20 05 then C3 07, with program changes answered, gives B3 20 05 and C3
// 07 again.
void SimulatedT4816::answerProgram (const std::vector<juce::uint8>& b)
{
    // The maker's channel program message: F0 07 46 02 dev 20 channel hi lo F7; or a program
    // change, which selects from the bank the channel holds.
    const bool maker =
        b.size() == 10 && b[0] == 0xF0 && b[1] == 0x07 && b[2] == 0x46 && b[3] == 0x02 && b[5] == 0x20 && b[9] == 0xF7;
    const bool programChange = b.size() == 2 && (b[0] & 0xF0) == 0xC0;
    double delay = neverAnswers;
    int bank = 0;
    {
        const juce::ScopedLock sl (lock);
        // The bank is noted before any early return, so it is right even if answering is switched
        // on later.
        if (b.size() == 3 && (b[0] & 0xF0) == 0xB0 && b[1] == 32)
            bankHeld[b[0] & 15] = b[2] & 0x7F;
        if (maker)
            bankHeld[b[6] & 15] = b[7] & 0x7F;
        if (! maker && ! (programChange && answersProgramChanges))
            return;
        delay = programAnswerMs;
        bank = bankHeld[(maker ? b[6] : b[0]) & 15];
    }
    if (delay < 0.0)
        return;
    const auto channel = (juce::uint8) ((maker ? b[6] : b[0]) & 15);
    const auto number = (juce::uint8) ((maker ? b[8] : b[1]) & 0x7F);
    // The clock is read with the lock released, in keeping with the lock order. Both messages get
    // the same due time, so neither falls due before the other, and they go through the outbox
    // even with replyInline.
    const double due = virtualDevices.millisecondCounterHiRes() + delay;
    queueReplyAt ({ (juce::uint8) (0xB0 | channel), 32, (juce::uint8) bank }, due);
    queueReplyAt ({ (juce::uint8) (0xC0 | channel), number }, due);
}

void SimulatedT4816::answerProgramChanges (bool on)
{
    const juce::ScopedLock sl (lock);
    answersProgramChanges = on;
}

void SimulatedT4816::answerProgramsAfter (double ms)
{
    const juce::ScopedLock sl (lock);
    // Zero is a real delay, meaning due at once. The value is read when a program arrives, so
    // answers already queued keep their time.
    programAnswerMs = ms < 0.0 ? neverAnswers : ms;
}

// Goes straight to the input, ahead of anything waiting in the outbox, and leaves bankHeld
// unchanged. Channels count from 0 and wrap, so 16 means channel 0.
void SimulatedT4816::chooseOnPanel (int channel, int bank, int number)
{
    channel &= 15;
    inject (std::vector<juce::uint8> { (juce::uint8) (0xB0 | channel), 32, (juce::uint8) (bank & 0x7F) });
    inject (std::vector<juce::uint8> { (juce::uint8) (0xC0 | channel), (juce::uint8) (number & 0x7F) });
}

std::vector<SimulatedT4816::Received> SimulatedT4816::received() const
{
    const juce::ScopedLock sl (lock);
    return log;
}

std::vector<std::vector<juce::uint8>> SimulatedT4816::receivedBytes() const
{
    const juce::ScopedLock sl (lock);
    std::vector<std::vector<juce::uint8>> result;
    for (auto& r : log)
        result.push_back (r.bytes);
    return result;
}

std::vector<juce::uint8> SimulatedT4816::receivedStream() const
{
    const juce::ScopedLock sl (lock);
    std::vector<juce::uint8> result;
    for (auto& r : log)
        result.insert (result.end(), r.bytes.begin(), r.bytes.end());
    return result;
}

size_t SimulatedT4816::receivedCount() const
{
    const juce::ScopedLock sl (lock);
    return log.size();
}

void SimulatedT4816::clearReceived()
{
    const juce::ScopedLock sl (lock);
    log.clear();
}

void SimulatedT4816::addResponder (Responder responder)
{
    const juce::ScopedLock sl (lock);
    responders.push_back (std::move (responder));
}

void SimulatedT4816::queueReply (std::vector<juce::uint8> bytes)
{
    if (replyInline)
    {
        inject (bytes);
        return;
    }
    const juce::ScopedLock sl (lock);
    // A due time of 0.0 has already passed on the instrument's clock, so only an earlier reply
    // still waiting can hold this one back.
    outbox.push_back ({ std::move (bytes), 0.0 });
}

void SimulatedT4816::queueReplyAt (std::vector<juce::uint8> bytes, double dueMs)
{
    const juce::ScopedLock sl (lock);
    outbox.push_back ({ std::move (bytes), dueMs });
}

// Takes the leading run of due replies and stops at the first that is not. With due times 0, 50
// and 10 at clock 20, only the first goes; the third waits behind the second.
int SimulatedT4816::deliverReplies()
{
    // The clock is read outside the lock: the devices' lock is taken before it (see unplug).
    const double now = virtualDevices.millisecondCounterHiRes();
    std::vector<Reply> toSend;
    {
        const juce::ScopedLock sl (lock);
        const auto firstNotDue =
            std::find_if (outbox.begin(), outbox.end(), [now] (const Reply& r) { return r.dueMs > now; });
        toSend.assign (std::make_move_iterator (outbox.begin()), std::make_move_iterator (firstNotDue));
        outbox.erase (outbox.begin(), firstNotDue);
    }
    // Sent with the lock released, as the plug-in's reaction may come back through receive().
    // Replies queued meanwhile wait for the next call, and the count includes messages a closed
    // input refused.
    for (auto& reply : toSend)
        inject (reply.bytes);
    return (int) toSend.size();
}

size_t SimulatedT4816::pendingReplies() const
{
    const juce::ScopedLock sl (lock);
    return outbox.size();
}

bool SimulatedT4816::inject (const juce::MidiMessage& message)
{
    return virtualDevices.deliver (inputIdentifier(), message);
}

bool SimulatedT4816::inject (const std::vector<juce::uint8>& bytes)
{
    if (bytes.empty())
        return false;
    return inject (juce::MidiMessage (bytes.data(), (int) bytes.size()));
}

bool SimulatedT4816::injectSplit (const std::vector<juce::uint8>& bytes, const std::vector<int>& cutPositions)
{
    // Cuts at or beyond either end are skipped: for 15 bytes, cuts 4, 10 and 15 give partials of 4
    // and 10 bytes, then the whole message. A refused partial ends the attempt before the complete
    // message is sent.
    for (int cut : cutPositions)
        if (cut > 0 && cut < (int) bytes.size())
            if (! virtualDevices.deliverPartial (inputIdentifier(), bytes.data(), cut))
                return false;
    return inject (bytes);
}
