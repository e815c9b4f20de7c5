#include "objects/transfer/ObjectTransfer.h"

#include "objects/ObjectType.h"
#include "objects/SysexPacking.h"

namespace
{
using MakerSysex::DataReply;
using MakerSysex::InfoReply;
using MakerSysex::Nack;

/** The message bytes from F0 on: the mailbox keeps messages without their F0, so byte k of
    the message is byte k - 1 of the block; byte 0 reads as F0. */
struct MessageView
{
    const juce::uint8* block;
    int blockSize;

    int size() const noexcept { return blockSize + 1; }
    int operator[] (int k) const noexcept
    {
        if (k == 0)
            return 0xF0;
        return (k >= 1 && k <= blockSize) ? block[k - 1] : 0;
    }
    int twoGroups (int k) const noexcept { return ((*this)[k] & 0x7f) | (((*this)[k + 1] & 0x7f) << 7); }
    int threeGroups (int k) const noexcept
    {
        return ((*this)[k] & 0x7f) | (((*this)[k + 1] & 0x7f) << 7) | (((*this)[k + 2] & 0x7f) << 14);
    }
};

} // namespace

juce::String nackCodeName (int code)
{
    switch (code)
    {
    case NackCode::BadChecksum:
        return "Nack_bad_checksum";
    case NackCode::BadTypeOrId:
        return "Nack_bad_type_or_id";
    case NackCode::ObjectNotFound:
        return "Nack_object_not_found";
    case NackCode::ObjectNotPrepared:
        return "Nack_object_not_prepared";
    case NackCode::SizeOrOffsetBad:
        return "Nack_size_or_offset_bad";
    case NackCode::NoMemToProcess:
        return "Nack_no_mem_to_process";
    case NackCode::ObjectBeingEdited:
        return "Nack_object_being_edited";
    case NackCode::MismatchedTypeId:
        return "Nack_mismatched_type_id";
    default:
        break;
    }
    return code < 0 ? juce::String ("Nack") : "Nack code " + juce::String (code);
}

ObjectTransfer::ObjectTransfer (TransferLink l)
{
    setLink (std::move (l));
}

void ObjectTransfer::setLink (TransferLink l)
{
    link = std::move (l);
    if (! link.now)
        link.now = [] { return juce::Time::getMillisecondCounter(); };
}

// -- requests -------------------------------------------------------------------------------

void ObjectTransfer::startRange (int type, int from, int to)
{
    begin (type, from, to, TransferMode::RangeTransfer);
}

void ObjectTransfer::startSingle (int type, int id)
{
    begin (type, id, id, TransferMode::SingleObjectTransfer);
}

void ObjectTransfer::begin (int type, int from, int to, int mode)
{
    cancel();
    endReason = EndReason::None;
    problemText = {};
    lastEventWasProblem = false;
    counts = {};
    notStored.clear();
    erasedIds.clear();
    transferActive = true;
    currentId = from;
    currentType = type;
    chunkOffset = 0;
    firstId = from;
    lastId = to;
    transferMode = mode;
    requestObjectInfo (type, from);
}

void ObjectTransfer::cancel()
{
    if (transferActive)
        endReason = EndReason::Cancelled;
    transferActive = false;
    state = State::Idle;
    totalLength = 0;
    receivedData.reset();
    outstanding.reset();
}

void ObjectTransfer::stopForLostLink()
{
    if (! transferActive)
        return;
    // A reply cut off by the unplugging counts for nothing: the object it carried is asked
    // for again when the range is started again.
    setProblem ("The instrument went away at ID#: " + juce::String (currentId) + " - transfer stopped");
    endTransfer (EndReason::LinkLost);
}

void ObjectTransfer::requestObjectInfo (int type, int id)
{
    if (! transferActive)
        return;
    if (id > lastId)
    {
        endTransfer (EndReason::Completed);
        return;
    }
    objectName = {};
    nameBlock.reset();
    receivedData.reset();
    totalLength = 0;
    chunkOffset = 0;
    outstanding = MakerSysex::infoRequestBody (type, id);
    state = State::AwaitingInfo;
    attempts = 0;
    sendOutstanding();
}

void ObjectTransfer::requestChunk (int offset, int length)
{
    chunkOffset = offset;
    requestedLength = length;
    outstanding = MakerSysex::readDataBody (currentType, currentId, offset, length);
    state = State::Reading;
    attempts = 0;
    lastEventWasProblem = false;
    progress();
    sendOutstanding();
}

int ObjectTransfer::unreadableSinceAsk() const
{
    return link.unreadableMessages ? link.unreadableMessages() - unreadableAtAsk : 0;
}

void ObjectTransfer::sendOutstanding()
{
    if (attempts == 0 && link.unreadableMessages)
        unreadableAtAsk = link.unreadableMessages();
    ++attempts;
    sentAtMs = link.now();
    if (link.sendBody)
        link.sendBody (outstanding);
}

// -- replies --------------------------------------------------------------------------------

void ObjectTransfer::handleTransferMessage (const juce::MemoryBlock& message)
{
    const MessageView m { static_cast<const juce::uint8*> (message.getData()), (int) message.getSize() };
    // Whole maker messages only (bytes 2 and 3 say 46 02, F7 last: a piece of a message still
    // arriving is never taken for a reply), and only the object transfer commands; edit data
    // routed here while a dialog is open is consumed without effect.
    if (m.size() < 7 || m[2] != MakerSysex::familyCode || m[3] != MakerSysex::memberCode || m[m.size() - 1] != 0xF7)
        return;
    if (m[5] == MakerSysex::ObjectTransfer || m[5] == MakerSysex::ObjectTransferB)
        handleObjectTransferReply (message);
}

void ObjectTransfer::handleObjectTransferReply (const juce::MemoryBlock& message)
{
    if (! transferActive)
        return; // nothing is outstanding: unsolicited, late or after CANCEL

    const auto* bytes = static_cast<const juce::uint8*> (message.getData());
    const int n = (int) message.getSize() + 1;
    const MessageView m { bytes, n - 1 };

    switch (m[6])
    {
    case InfoReply:
        handleInfoReply (bytes, n);
        break;
    case DataReply:
        handleDataReply (bytes, n);
        break;
    case Nack:
        handleNack (bytes, n);
        break;
    default:
        break; // Ack, operation 04 and the rest
    }
}

void ObjectTransfer::handleInfoReply (const juce::uint8* bytes, int n)
{
    const MessageView m { bytes, n - 1 };
    if (state != State::AwaitingInfo || n < 13 || m.twoGroups (8) != currentType || m.twoGroups (10) != currentId)
        return;

    if (n < 16)
    {
        // Answers our request but is too short to carry the size: ask again.
        setProblem ("Short reply for ID#: " + juce::String (currentId));
        retryOrGiveUp (false);
        return;
    }

    const int size = m.threeGroups (12);

    // The name: bytes 16-35 or up to the end; anything outside 0x14..0x7F (F7 included) is a space.
    nameBlock.setSize ((size_t) nameLength, false);
    auto* name = static_cast<juce::uint8*> (nameBlock.getData());
    for (int i = 0; i < nameLength; ++i)
    {
        const int k = 16 + i;
        const int c = k < n ? m[k] : 0x20;
        name[i] = (juce::uint8) ((c >= 0x14 && c <= 0x7f) ? c : 0x20);
    }
    objectName = juce::String::fromUTF8 (static_cast<const char*> (nameBlock.getData()), nameLength);
    receivedData.reset();
    objectSize = size;
    totalLength = size;

    if (size == 0)
    {
        // Nothing to read: the instrument holds an empty object under this id.
        objectDone();
        return;
    }
    requestChunk (0, juce::jmin (size, maxChunk));
}

void ObjectTransfer::handleDataReply (const juce::uint8* bytes, int n)
{
    const MessageView m { bytes, n - 1 };
    if (state != State::Reading || n < 13 || m.twoGroups (8) != currentType || m.twoGroups (10) != currentId)
        return;
    if (n < 21)
    {
        setProblem ("Short reply for ID#: " + juce::String (currentId));
        retryOrGiveUp (false);
        return;
    }
    if (m.threeGroups (12) != chunkOffset)
        return; // a late answer to an earlier chunk of this object

    const int announced = m.threeGroups (15);
    // The chunk: bytes 18 to N-4, 7-bit packed; N-3 and N-2 are the instrument's check bytes.
    const auto chunk = unpack7Bit (bytes + 17, (size_t) (n - 21));
    const int carried = (int) chunk.getSize();

    // Whole when it announces what was asked for and carries at least that (a longer chunk is
    // cut: the object never grows past its announced size), or when it announces less and
    // carries exactly what it announces: the instrument may answer in shorter pieces, and the
    // rest is asked for from the count received. Anything else contradicts itself.
    const bool asked = announced == requestedLength && carried >= requestedLength;
    const bool shorter = announced > 0 && announced < requestedLength && carried == announced;
    if (! asked && ! shorter)
    {
        setProblem ("Bad chunk for ID#: " + juce::String (currentId));
        retryOrGiveUp (false);
        return;
    }

    objectSize = announced;
    receivedData.append (chunk.getData(), (size_t) announced);
    const int received = (int) receivedData.getSize();
    if (received < totalLength)
    {
        requestChunk (received, juce::jmin (maxChunk, totalLength - received));
        return;
    }
    objectDone();
}

void ObjectTransfer::handleNack (const juce::uint8* bytes, int n)
{
    const MessageView m { bytes, n - 1 };
    if (state == State::Idle)
        return;
    // Only a Nack naming our type and id answers our request; one too short to name any
    // object answers nothing we can tell (see the class comment).
    if (n < 13 || m.twoGroups (8) != currentType || m.twoGroups (10) != currentId)
        return;
    const int code = n >= 14 ? m[12] : -1;

    objectName = {};
    ++counts.refused;
    if (code == NackCode::ObjectNotFound && link.isFactoryObject && link.isFactoryObject (currentType, currentId))
    {
        // A factory object stays in the editor whatever this instrument holds.
        ++counts.factoryKept;
        noteNotStored (NotStoredReason::FactoryKept, code);
        lastEventWasProblem = false;
    }
    else if (code == NackCode::ObjectNotFound)
    {
        // The instrument has no such object: the local record is emptied, as the instrument
        // holds it, and the account says so.
        if (link.eraseObject)
            link.eraseObject (currentType, currentId);
        ++counts.erased;
        erasedIds.push_back (currentId);
        lastEventWasProblem = false;
    }
    else
    {
        // Any other refusal is passing or ours (checksum, memory, being edited...): keep the local copy.
        noteNotStored (NotStoredReason::Refused, code);
        setProblem ("Refused ID#: " + juce::String (currentId) + " " + nackCodeName (code) + " - local copy kept");
    }
    progress();
    nextObject();
}

void ObjectTransfer::objectDone()
{
    // The object arrived whole (or was announced empty): store it with its name in front.
    juce::MemoryBlock head;
    if (currentType != ObjectType::Algorithm)
        head = nameBlock;
    else
        nameBlock.reset();

    bool stored = false;
    if (link.storeObject)
        stored = link.storeObject (currentType, currentId, receivedData, head);
    ++(stored ? counts.stored : counts.dropped);
    if (! stored)
        noteNotStored (NotStoredReason::Dropped);

    if (transferMode == TransferMode::SingleObjectTransfer)
    {
        endTransfer (EndReason::Completed);
        return;
    }
    nextObject();
}

void ObjectTransfer::nextObject()
{
    receivedData.reset();
    totalLength = 0;
    ++currentId;
    requestObjectInfo (currentType, currentId);
}

// -- time-out and retry ---------------------------------------------------------------------------

void ObjectTransfer::tick (juce::uint32 lastByteMs)
{
    if (! transferActive || state == State::Idle)
        return;
    const auto now = link.now();
    // A request still waiting behind other sends has not reached the instrument: nothing is
    // owed back yet, and its wait starts once it has left.
    if (link.requestWaiting && link.requestWaiting())
    {
        sentAtMs = now;
        return;
    }
    // Silence counts from the later of our request and the instrument's last byte; unsigned
    // differences keep this right across the 32-bit counter's wrap.
    const auto sinceRequest = now - sentAtMs;
    const auto sinceByte = now - lastByteMs;
    const auto silence = (lastByteMs != 0 && sinceByte < sinceRequest) ? sinceByte : sinceRequest;
    if (silence >= replyTimeoutMs || sinceRequest >= longestWaitMs)
        retryOrGiveUp (true);
}

void ObjectTransfer::retryOrGiveUp (bool linkSilent)
{
    // Silence after answers that reached the input but could not be read is not the
    // instrument ignoring us: the user is told what went wrong.
    const int unreadable = linkSilent ? unreadableSinceAsk() : 0;
    if (attempts < maxAttempts)
    {
        ++counts.retries;
        if (linkSilent)
        {
            setProblem ((unreadable > 0 ? "Reply for ID#: " + juce::String (currentId) + " could not be read"
                                        : "No reply for ID#: " + juce::String (currentId)) +
                        " - asking again");
            progress();
        }
        sendOutstanding();
        return;
    }

    if (linkSilent && unreadable > 0)
    {
        setProblem (juce::String (unreadable) + (unreadable == 1 ? " reply" : " replies") + " for ID#: " +
                    juce::String (currentId) + " arrived broken and could not be read - transfer stopped");
        endTransfer (EndReason::Unreadable);
        return;
    }

    if (linkSilent)
    {
        // The instrument stopped answering: end cleanly, every store as it was.
        setProblem ("No reply from the instrument at ID#: " + juce::String (currentId) + " - transfer stopped");
        endTransfer (EndReason::NoReply);
        return;
    }

    // The instrument answers but never with a whole object: skip it, store nothing.
    setProblem ("ID#: " + juce::String (currentId) + " did not arrive whole - not stored");
    ++counts.incomplete;
    noteNotStored (NotStoredReason::Incomplete);
    if (transferMode == TransferMode::SingleObjectTransfer)
    {
        endTransfer (EndReason::Completed);
        return;
    }
    progress();
    nextObject();
}

void ObjectTransfer::endTransfer (EndReason reason)
{
    transferActive = false;
    state = State::Idle;
    totalLength = 0;
    receivedData.reset();
    outstanding.reset();
    endReason = reason;
    if (reason == EndReason::Completed && transferMode == TransferMode::RangeTransfer)
        currentId = 0;
    progress();
    if (onEnded)
        onEnded();
}

void ObjectTransfer::setProblem (const juce::String& text)
{
    problemText = text;
    lastEventWasProblem = true;
}

void ObjectTransfer::noteNotStored (NotStoredReason reason, int code)
{
    notStored.push_back ({ currentId, reason, code });
}

juce::String ObjectTransfer::summaryText() const
{
    juce::StringArray parts;
    auto add = [&parts] (int count, const char* what)
    {
        if (count > 0)
            parts.add (juce::String (count) + " " + what);
    };
    add (counts.stored, "stored");
    add (counts.erased, "erased (not on the instrument)");
    add (counts.factoryKept, "kept from the factory library (not on the instrument)");
    add (counts.refused - counts.erased - counts.factoryKept, "refused");
    add (counts.incomplete, "skipped (incomplete)");
    add (counts.dropped, "dropped (no place here)");
    if (parts.isEmpty())
        parts.add ("nothing received");

    juce::String range = firstId == lastId ? "ID# " + juce::String (firstId)
                                           : "ID# " + juce::String (firstId) + "-" + juce::String (lastId);
    if (endReason == EndReason::Cancelled)
        range << " (cancelled)";
    else if (endReason == EndReason::NoReply)
        range << " (stopped: no reply)";
    else if (endReason == EndReason::Unreadable)
        range << " (stopped: replies could not be read)";
    else if (endReason == EndReason::LinkLost)
        range << " (stopped: the instrument went away)";
    juce::String text = range + ": " + parts.joinIntoString (", ");

    auto reasonName = [] (NotStoredReason r)
    {
        switch (r)
        {
        case NotStoredReason::Refused:
            return " refused";
        case NotStoredReason::Dropped:
            return " dropped";
        case NotStoredReason::Incomplete:
            return " skipped";
        case NotStoredReason::FactoryKept:
            return " kept (factory)";
        }
        return "";
    };
    // Runs of consecutive ids with the same label fold into one entry.
    auto listed = [] (size_t count, auto idAt, auto labelAt)
    {
        constexpr int maxEntries = 24;
        juce::StringArray entries;
        int folded = 0;
        for (size_t i = 0; i < count;)
        {
            size_t j = i;
            while (j + 1 < count && juce::String (labelAt (j + 1)) == labelAt (i) && idAt (j + 1) == idAt (j) + 1)
                ++j;
            if (entries.size() < maxEntries)
            {
                juce::String entry (idAt (i));
                if (j > i)
                    entry << "-" << idAt (j);
                entry << labelAt (i);
                entries.add (entry);
            }
            else
                ++folded;
            i = j + 1;
        }
        if (folded > 0)
            entries.add ("and " + juce::String (folded) + " more");
        return entries.joinIntoString ("; ");
    };

    if (! notStored.empty())
        text << "\nNot stored: "
             << listed (
                    notStored.size(), [this] (size_t i) { return notStored[i].id; },
                    [this, reasonName] (size_t i) { return reasonName (notStored[i].reason); });
    if (! erasedIds.empty())
        text << "\nEmptied here (not on the instrument): "
             << listed (
                    erasedIds.size(), [this] (size_t i) { return erasedIds[i]; }, [] (size_t) { return ""; });
    return text;
}

void ObjectTransfer::progress()
{
    if (onProgress)
        onProgress();
}
