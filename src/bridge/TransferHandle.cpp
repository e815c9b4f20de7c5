/*
 * Passes each call straight to one mailbox, which is both the change broadcaster and the transfer
 * state, so the handle keeps no state of its own.
 */
#include "bridge/TransferHandle.h"

#include "objects/FIFO_Class.h"

juce::ChangeBroadcaster& TransferHandle::changes() noexcept
{
    return mailbox;
}

const ObjectTransfer& TransferHandle::state() const noexcept
{
    return mailbox;
}

bool TransferHandle::isActive() const noexcept
{
    return mailbox.isActive();
}

void TransferHandle::startRange (int objectType, int from, int to)
{
    mailbox.startRangeTransfer (objectType, from, to);
}

void TransferHandle::cancel()
{
    mailbox.cancelTransfer();
}

bool TransferHandle::isSingleTransferOf (int objectType, int id) const noexcept
{
    // A range with the same type and first id still fails on the mode.
    return mailbox.transferMode == TransferMode::SingleObjectTransfer && mailbox.firstId == id &&
           mailbox.currentType == objectType;
}
