#pragma once

#include "objects/transfer/ObjectTransfer.h"
#include "objects/transfer/SpoolClass.h"
#include "objects/transfer/TransferInbox.h"

#include <juce_events/juce_events.h>

/** The receive side of the object transfer: the mailbox into which the MIDI input thread puts
    the instrument's object-transfer messages, and the state of the running transfer (the
    ObjectTransfer base: transferActive, firstId, lastId, currentId, currentType, chunkOffset,
    transferMode, ...).

    Messages are queued, not kept in one slot: each reaches the transfer once and in order on
    the message thread, however fast they arrive. A change message follows every step the
    transfer takes (a request, a refusal, the end), and the dialog reads the state from here.
    While a transfer runs, a timer checks every 100 ms whether its request went unanswered. */
class FIFO_Class : public juce::ChangeBroadcaster, public ObjectTransfer, private juce::Timer
{
public:
    FIFO_Class();
    ~FIFO_Class() override;

    /** Connects the transfer to its sender, the stores and the clock (done by the engine). */
    void connect (TransferLink link);

    // -- MIDI input thread ---------------------------------------------------------------------
    /** A maker message from the instrument without its leading F0, F7 last. Object-transfer
        messages (commands 0x5A and 0x5B) are queued for the transfer; anything else would be
        consumed without effect and is dropped here. */
    void pushMessage (const void* messageWithoutF0, size_t size);
    /** The instrument sent a byte (a whole message or a piece of a long one) just now. */
    void noteLinkActivity();
    /** A long system-exclusive message is arriving: bytesSoFar of it so far. */
    void notePiece (int bytesSoFar) noexcept { inbox.notePiece (bytesSoFar); }
    /** A whole system-exclusive message arrived. */
    void noteWholeMessage() noexcept { inbox.noteWhole(); }

    // -- message thread ------------------------------------------------------------------------
    void startRangeTransfer (int type, int from, int to);
    void startSingleTransfer (int type, int id);
    /** Ends the running transfer and forgets every queued reply. */
    void cancelTransfer();
    /** The instrument's port went: the running transfer ends and says so, and whoever follows
        it is told as for any end (onRunningChanged, the change message). */
    void stopForLostLink();
    /** Hands every queued message to the transfer now (otherwise done asynchronously). */
    void processPending();
    /** Delivers what is queued, then re-sends or ends an unanswered request (the timer's job). */
    void checkTimeout();

    SpoolClass outgoing;
    /** The last message handed to the transfer, without its leading F0, F7 last. */
    juce::MemoryBlock lastMessage;
    /** 2012 after a message was handed to the transfer; 13 when a transfer has ended. */
    int transferEventCode = 0;

    /** Called on the message thread with true just before a transfer sends its first request,
        and with false once it has ended (by itself or cancelled), before the change message
        that tells the dialog. The engine keeps its own flag with it, so that the dispatcher
        hands every maker message to the transfer while one runs, and keeps what was received. */
    std::function<void (bool running)> onRunningChanged;

    /** Ends a running transfer without telling anyone (no change message, no onRunningChanged):
        for an owner being destroyed, on any thread the host chooses, so that no timer tick or
        queued reply reaches the stores or the sender afterwards. */
    void shutDown();

private:
    void timerCallback() override { checkTimeout(); }

    TransferInbox inbox;
    std::function<juce::uint32()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FIFO_Class)
};
