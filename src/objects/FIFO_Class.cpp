#include "objects/FIFO_Class.h"

#include "objects/SysexPacking.h"

FIFO_Class::FIFO_Class() : ObjectTransfer (TransferLink {})
{
    inbox.deliver = [this] (const juce::MemoryBlock& message)
    {
        lastMessage = message;
        transferEventCode = TransferEventCode::MessageArrived;
        handleTransferMessage (message);
    };
    onProgress = [this] { sendChangeMessage(); };
    onEnded = [this]
    {
        stopTimer();
        transferEventCode = TransferEventCode::TransferEnded;
        if (onRunningChanged)
            onRunningChanged (false);
        sendChangeMessage();
    };
}

FIFO_Class::~FIFO_Class()
{
    stopTimer();
    inbox.deliver = nullptr;
}

void FIFO_Class::connect (TransferLink newLink)
{
    clock = newLink.now;
    if (! newLink.unreadableMessages)
        newLink.unreadableMessages = [this] { return inbox.unreadableMessages(); };
    setLink (std::move (newLink));
}

void FIFO_Class::pushMessage (const void* data, size_t size)
{
    // Block byte k is message byte k + 1: 07 46 02 dd command ...
    const auto* b = static_cast<const juce::uint8*> (data);
    if (b == nullptr || size < 5 || b[1] != MakerSysex::familyCode || b[2] != MakerSysex::memberCode ||
        (b[4] != MakerSysex::ObjectTransfer && b[4] != MakerSysex::ObjectTransferB))
        return;
    inbox.push (data, size);
}

void FIFO_Class::noteLinkActivity()
{
    inbox.noteActivity (clock ? clock() : juce::Time::getMillisecondCounter());
}

void FIFO_Class::startRangeTransfer (int type, int from, int to)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Replies to an earlier transfer that are still queued belong to nobody now.
    inbox.clear();
    if (onRunningChanged)
        onRunningChanged (true);
    startRange (type, from, to);
    if (isActive())
        startTimer (100);
    else if (onRunningChanged)
        onRunningChanged (false);
}

void FIFO_Class::startSingleTransfer (int type, int id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    inbox.clear();
    if (onRunningChanged)
        onRunningChanged (true);
    startSingle (type, id);
    if (isActive())
        startTimer (100);
    else if (onRunningChanged)
        onRunningChanged (false);
}

void FIFO_Class::cancelTransfer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    inbox.clear();
    const bool wasRunning = isActive();
    cancel();
    if (wasRunning && onRunningChanged)
        onRunningChanged (false);
    sendChangeMessage();
}

void FIFO_Class::stopForLostLink()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Replies that arrived whole before the port went are still good: they are taken first.
    inbox.drain();
    // The transfer's end calls onEnded, which stops the timer and tells the engine and the
    // dialog.
    ObjectTransfer::stopForLostLink();
    inbox.clear();
}

void FIFO_Class::shutDown()
{
    // After cancel() nothing reaches the link: ticks and replies find no transfer running.
    onRunningChanged = nullptr;
    stopTimer();
    inbox.clear();
    cancel();
}

void FIFO_Class::processPending()
{
    inbox.drain();
}

void FIFO_Class::checkTimeout()
{
    // A reply waiting in the queue is not silence: hand it over before looking at the clock.
    inbox.drain();
    if (! isActive())
    {
        stopTimer();
        return;
    }
    tick (inbox.lastActivity());
}
