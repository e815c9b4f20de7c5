#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Codes of the transfer's mailbox and dialog. */
namespace TransferMode
{
enum Code : int
{
    RangeTransfer = 786,
    SingleObjectTransfer = 787
};
} // namespace TransferMode

namespace TransferEventCode
{
enum Code : int
{
    TransferEnded = 13,
    MessageArrived = 2012
};
} // namespace TransferEventCode

namespace TransferDirection
{
enum Code : int
{
    Receive = 2012,
    Transmit = 2013
};
} // namespace TransferDirection

/** Refusal codes that the instrument puts into a Nack. */
namespace NackCode
{
enum Code : int
{
    BadChecksum = 2,
    BadTypeOrId = 3,
    ObjectNotFound = 4,
    ObjectNotPrepared = 6,
    SizeOrOffsetBad = 7,
    NoMemToProcess = 8,
    ObjectBeingEdited = 9,
    MismatchedTypeId = 10
};
} // namespace NackCode

/** The name of a refusal code ("Nack_object_not_found"), or "Nack code n" for codes without one. */
juce::String nackCodeName (int code);

/** What the transfer needs from its surroundings. The engine wires these to its sender and
    its object stores; tests wire them to fakes. */
struct TransferLink
{
    /** Sends one maker message given as a sender buffer: 4 placeholder bytes, then the message
        from its command byte to its closing F7 (the form the engine's body sender takes). */
    std::function<void (const juce::MemoryBlock& senderBuffer)> sendBody;

    /** Replaces record id of the store of type; returns false when the type has no store or
        the record does not exist there (the object is then dropped). */
    std::function<bool (int type, int id, const juce::MemoryBlock& body, const juce::MemoryBlock& head)> storeObject;

    /** Empties record id of the store of type, keeping its place. */
    std::function<void (int type, int id)> eraseObject;

    /** Millisecond clock; the timeout is measured with it. */
    std::function<juce::uint32()> now;

    /** How many messages from the instrument have reached the input so far without arriving
        whole (cut up or mixed on their way), so that a request whose answers came but could
        not be read is not taken for one the instrument ignored. May be empty. */
    std::function<int()> unreadableMessages;

    /** True when the plug-in's own factory library holds an object under id of type: the
        editor's copy of it is never erased, whatever the instrument says. */
    std::function<bool (int type, int id)> isFactoryObject;

    /** True while the last request sent still waits on its way out, behind what was sent
        before it: its reply wait starts once it has left. May be empty. */
    std::function<bool()> requestWaiting;
};

/** The receive side of the maker's object transfer as a state machine.

    For each id of a range (or for one id) it sends an InfoRequest, reads the announced object
    with ReadData requests of at most 2048 bytes, stores it with its 20-byte name in front and
    moves on to the next id. Exactly one request is outstanding at a time, and a reply is only
    acted on when it answers that request: same operation, type and id, and for data the offset
    and length that were asked for. Anything else (late replies, duplicates, replies that arrive
    after the transfer ended, other traffic from the instrument) changes nothing.

    A request that stays unanswered is sent again once the link has been silent for
    replyTimeoutMs (measured from the later of the request leaving for the cable and the last
    byte the instrument sent, so neither a request queued behind seconds of other traffic nor a
    long reply crawling over a 31,250-baud cable counts as silence); after
    maxAttempts sends the transfer ends and says so. A malformed answer to the outstanding
    request (too short to read, a chunk carrying fewer bytes than it announces, a length
    announced longer than asked for) is asked for again at once within the same budget; when
    the budget runs out the object is skipped and not stored. A chunk that announces fewer
    bytes than asked for and carries exactly those is whole: the rest is asked for from the
    count received.

    A "not found" refusal empties the editor's copy of a user id, as the instrument holds it,
    and the account lists the ids so emptied. A factory id keeps its object: the plug-in
    ships the factory library whatever this instrument holds (a user may have deleted the
    object on the instrument, or the instrument may be another model), and an answer of
    nothing must not take the library from the editor.

    A Nack is taken only when it names the outstanding request's type and id. The
    instrument's refusals always carry them, in the head every object-transfer message
    shares, so a Nack without them cannot be tied to any request: it may be a stray, or a late
    answer to something else, and taking it would skip (or, for "not found", erase) an object
    the instrument is still sending. It is ignored; at worst the request runs into its
    time-out and is asked again.

    Every id of a range that was not stored is kept with the reason (notStored), and
    summaryText() gives the account the dialog shows at the end.

    Runs on the message thread only; FIFO_Class feeds it the instrument's messages in order. */
class ObjectTransfer
{
public:
    enum class State
    {
        Idle,
        AwaitingInfo,
        Reading
    };

    /** Why the last transfer stopped. */
    enum class EndReason
    {
        None,
        Completed,
        Cancelled,
        NoReply,
        /** Answers arrived but none could be read (see TransferLink::unreadableMessages). */
        Unreadable,
        /** The instrument's MIDI port went from the system (unplugged, switched off). */
        LinkLost
    };

    static constexpr int maxChunk = 2048;
    static constexpr int nameLength = 20;
    static constexpr juce::uint32 replyTimeoutMs = 2000;
    /** However busy the link, no request waits longer than this for its answer (a 2362-byte
        reply needs about 760 ms at 31,250 baud; an instrument that streams other messages
        must not keep a lost request waiting for ever). */
    static constexpr juce::uint32 longestWaitMs = 15000;
    static constexpr int maxAttempts = 3;

    explicit ObjectTransfer (TransferLink link);
    virtual ~ObjectTransfer() = default;
    /** Replaces the sender, the stores and the clock (an empty clock means the system's). */
    void setLink (TransferLink link);

    // -- starting and stopping ---------------------------------------------------------------
    /** Starts receiving ids from..to of type (already clamped by the caller). */
    void startRange (int type, int from, int to);
    /** Starts receiving one object. */
    void startSingle (int type, int id);
    /** Ends the running transfer at once; replies that still arrive change nothing. */
    void cancel();
    /** Ends the running transfer because the instrument's port is gone: nothing it asked
        can be answered any more, and what went wrong is the cable, not the replies. */
    void stopForLostLink();

    // -- input -------------------------------------------------------------------------------
    /** One maker message from the instrument without its leading F0 (block byte k is message byte k + 1). */
    void handleTransferMessage (const juce::MemoryBlock& message);
    /** Checks the outstanding request against the clock; lastByteMs is when the instrument last
        sent anything (0 when nothing yet). */
    void tick (juce::uint32 lastByteMs);

    // -- state, read by the dialog ---------------------------------------------------------------
    State getState() const noexcept { return state; }
    bool isActive() const noexcept { return transferActive; }

    int lastId = 0;
    int firstId = 0;
    int transferMode = 0;
    bool transferActive = false;
    int currentId = 0;
    int currentType = 0;
    int objectSize = 0;
    int chunkOffset = 0;
    int totalLength = 0;
    juce::MemoryBlock receivedData;
    juce::String objectName;
    juce::MemoryBlock nameBlock;

    EndReason endReason = EndReason::None;
    /** A short text about the last thing that went wrong ("" when nothing did). */
    juce::String problemText;
    /** True while the last event of the transfer was a problem (the dialog shows problemText). */
    bool lastEventWasProblem = false;

    struct Counts
    {
        int stored = 0, dropped = 0, refused = 0, erased = 0, incomplete = 0, retries = 0;
        /** Factory ids the instrument said it lacks: kept as the library holds them. */
        int factoryKept = 0;
    } counts;

    /** Why an id was not stored. */
    enum class NotStoredReason
    {
        /** The instrument refused it with another code than "not found": the local copy stays. */
        Refused,
        /** Received whole, but the store has no place for it (no record of that id, or a type
            without a filled store). */
        Dropped,
        /** It never arrived whole within the retries: skipped, the local copy stays. */
        Incomplete,
        /** A factory id the instrument does not hold: the library's object stays. */
        FactoryKept
    };
    struct NotStored
    {
        int id;
        NotStoredReason reason;
        /** The refusal code for Refused (-1 when the Nack carried none). */
        int code = -1;
    };
    /** Every id of the last transfer that was not stored, in the order they came. */
    std::vector<NotStored> notStored;
    /** Every user id whose copy the last transfer emptied (the instrument has no such object). */
    std::vector<int> erasedIds;

    /** True when every id of the last transfer was stored or erased as the instrument said. */
    bool everythingStored() const noexcept { return notStored.empty(); }
    /** True when the account holds more than counts: ids not stored, or copies emptied. */
    bool accountHasDetails() const noexcept { return ! notStored.empty() || ! erasedIds.empty(); }

    /** The account of the last transfer: one line of counts ("4096-4100: 3 stored, 1 erased,
        1 refused"), when anything was not stored a line listing those ids by reason, runs of
        ids folded ("Not stored: 4097-4099 refused; 4100 dropped"), and when copies were
        emptied a line listing them ("Emptied here: 4101-4120"). */
    juce::String summaryText() const;

    /** Called after every change the dialog shows (a request sent, a refusal, the end). */
    std::function<void()> onProgress;
    /** Called once when a transfer ends by itself (completed or no reply), not on cancel. */
    std::function<void()> onEnded;

private:
    void begin (int type, int from, int to, int mode);
    void requestObjectInfo (int type, int id);
    void requestChunk (int offset, int length);
    void handleObjectTransferReply (const juce::MemoryBlock& message);
    void handleInfoReply (const juce::uint8* m, int n);
    void handleDataReply (const juce::uint8* m, int n);
    void handleNack (const juce::uint8* m, int n);
    void objectDone();
    void nextObject();
    void sendOutstanding();
    void retryOrGiveUp (bool linkSilent);
    void endTransfer (EndReason reason);
    void setProblem (const juce::String& text);
    void noteNotStored (NotStoredReason reason, int code = -1);
    void progress();

    TransferLink link;
    State state = State::Idle;
    juce::MemoryBlock outstanding;
    int requestedLength = 0;
    int attempts = 0;
    juce::uint32 sentAtMs = 0;
    int unreadableAtAsk = 0;
    int unreadableSinceAsk() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectTransfer)
};
