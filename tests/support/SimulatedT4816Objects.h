#pragma once

#include "support/SimulatedT4816.h"

#include <map>
#include <set>
#include <vector>

/** The object memory of a simulated T4816: answers the object transfer requests that reach
    the instrument (InfoRequest with an InfoReply or a Nack, ReadData with a DataReply) from a
    table of objects, with switches for every way a real link or instrument can misbehave.
    Attach one to a SimulatedT4816; its replies go out through the instrument (its outbox, or
    at once with replyInline; split replies always at once). */
class SimulatedT4816Objects
{
public:
    using Bytes = std::vector<juce::uint8>;

    /** One object-transfer request the instrument received. */
    struct Request
    {
        int op = 0, type = 0, id = 0, offset = 0, length = 0;
        bool operator== (const Request& o) const
        {
            return op == o.op && type == o.type && id == o.id && offset == o.offset && length == o.length;
        }
    };
    static Request info (int type, int id) { return { 0x20, type, id, 0, 0 }; }
    static Request read (int type, int id, int offset, int length) { return { 0x00, type, id, offset, length }; }

    explicit SimulatedT4816Objects (SimulatedT4816& instrument);

    // -- the object table ---------------------------------------------------------------
    void put (int type, int id, const juce::String& name, const juce::MemoryBlock& body);
    /** A body of size bytes whose contents depend on the id (so objects differ). */
    void put (int type, int id, const juce::String& name, int size);
    const juce::MemoryBlock& bodyOf (int type, int id) const;
    /** The bytes a store should hold for the object: the 20-byte name and the body. */
    juce::MemoryBlock storedForm (int type, int id) const;

    // -- fault switches -----------------------------------------------------------------
    struct Faults
    {
        int replyCommand = 0x5A;                     // 0x5B is read the same way
        int dropReplies = 0;                         // the next n requests get no answer at all
        int holdReplies = 0;                         // the next n requests are answered late: releaseHeld()
        bool duplicate = false;                      // every reply is sent twice
        int chunkDelta = 0;                          // bytes added to (negative: cut from) every chunk
        int chunkFaultsLeft = -1;                    // how many chunks get chunkDelta (-1: all)
        int lengthDelta = 0;                         // added to the chunk length a DataReply announces
        int sizeDelta = 0;                           // added to the size an InfoReply announces
        int missingCode = 4;                         // Nack code for an object not in the table
        std::map<std::pair<int, int>, int> refusals; // (type, id) -> Nack code
        bool shortInfoReply = false;                 // InfoReplies cut to 14 bytes
        bool shortDataReply = false;                 // DataReplies cut to 18 bytes
        bool unrelatedTraffic = false;               // edit data, an Ack and operation 04 before each reply
        std::vector<int> splitAt;                    // replies delivered in pieces cut at these positions
        int answerAtMost = 0;                  // chunks of at most this many bytes, announced as such (0: as asked)
        std::set<std::pair<int, int>> garbled; // (type, id): every DataReply announces a length not asked for
    } faults;

    /** When set, replies go here instead of to the instrument's output (a test that stands in
        for the engine's intake). */
    std::function<void (const Bytes& reply)> deliverTo;

    /** Sends the held (late) replies now; returns how many. */
    int releaseHeld();
    /** Sends an InfoReply and a DataReply that nobody asked for. */
    void sendUnsolicited (int type, int id, const juce::String& name, const juce::MemoryBlock& body);

    /** Every object-transfer request received so far, in order. */
    std::vector<Request> requests() const;
    void clearRequests();
    /** Total bytes of every reply sent so far (what the link had to carry). */
    size_t replyBytes() const;

    /** A body of size bytes whose contents depend on seed, so that objects differ. */
    static juce::MemoryBlock patternBody (int size, int seed);

private:
    void respond (const SimulatedT4816::Received& message);
    void send (const Bytes& reply);

    SimulatedT4816& instrument;
    mutable juce::CriticalSection lock;
    std::map<std::pair<int, int>, std::pair<juce::String, juce::MemoryBlock>> objects;
    std::vector<Request> log;
    std::vector<Bytes> held;
    size_t sentBytes = 0;
};

inline std::ostream& operator<< (std::ostream& os, const SimulatedT4816Objects::Request& r)
{
    return os << (r.op == 0x20 ? "Info(" : "Read(") << r.type << ", " << r.id << ", " << r.offset << ", " << r.length
              << ")";
}
