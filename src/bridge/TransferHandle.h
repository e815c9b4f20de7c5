#pragma once

#include "objects/transfer/ObjectTransfer.h"

#include <juce_events/juce_events.h>

class FIFO_Class;

/** The object transfer as the editor's transfer and write dialogs drive it: they start a
    range, cancel, follow its change messages and read its state, and nothing else of the
    engine's transfer mailbox. The MIDI input thread only queues the instrument's messages
    there; the transfer itself, and so every entry here, belongs to the message thread. */
class TransferHandle
{
public:
    explicit TransferHandle (FIFO_Class& transferMailbox) noexcept : mailbox (transferMailbox) {}

    /** Sends a change message after every step of the transfer (a request, a refusal, the
        end): a listener's source is this broadcaster. */
    juce::ChangeBroadcaster& changes() noexcept;
    /** The state of the running transfer, or of the last one once it has ended: ids, counts,
        the end's reason, the problem and summary texts, the object arriving. */
    const ObjectTransfer& state() const noexcept;
    bool isActive() const noexcept;

    /** Starts receiving ids from..to of objectType (already checked by the dialog). */
    void startRange (int objectType, int from, int to);
    /** Ends the running transfer and forgets every queued reply. */
    void cancel();

    /** True when the running transfer, or the last one once it has ended, is the
        single-object read of (objectType, id): the write dialog's read-back, told apart
        from a range or from another dialog's read. */
    bool isSingleTransferOf (int objectType, int id) const noexcept;

private:
    FIFO_Class& mailbox;

    JUCE_DECLARE_NON_COPYABLE (TransferHandle)
};
