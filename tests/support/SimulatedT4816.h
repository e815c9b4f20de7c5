#pragma once

#include "support/VirtualMidiDevices.h"

#include <functional>
#include <vector>

/** A T4816 behind a virtual MIDI port pair, for tests of everything that talks to the
    instrument. It records every message it receives with the time it is due, answers the
    universal identity request, and can send any message to the plug-in, system-exclusive
    messages split across several input callbacks included.

    Its ports are called portName on both sides: the plug-in's output port of that name
    leads into the instrument, its input port of that name carries what the instrument
    sends. Constructing one installs its device layer for new port objects (and so for
    every engine built afterwards); destroying it restores the system's devices. Build the
    instrument before the engine and destroy it after.

    Replies (the identity reply and whatever a responder queues) are by default held in
    an outbox until deliverReplies(), so a test decides on which thread and when they
    arrive; with replyInline they go to the input as soon as the request is received. */
class SimulatedT4816
{
public:
    static constexpr const char* portName = "VELTMORE T4816";
    static constexpr const char* portIdentifier = "virtual-t4816";

    /** One message the instrument received. */
    struct Received
    {
        std::vector<juce::uint8> bytes;
        double dueMs = 0.0;
    };

    /** Called for every message received, after it is recorded; may queue replies.
        Issues that teach the instrument more (object transfer, edit data) add responders. */
    using Responder = std::function<void (const Received& message, SimulatedT4816& instrument)>;

    explicit SimulatedT4816 (bool installLayer = true);
    ~SimulatedT4816();

    VirtualMidiDevices& devices() noexcept { return virtualDevices; }

    // -- the cable ----------------------------------------------------------------------
    /** The instrument is unplugged: its ports (both, or the one given) leave the system's
        device lists. */
    void unplug (bool input = true, bool output = true);
    /** Plugged in again: whichever of its ports were gone are listed again under the same
        name, with identifiers the system gives them (identifierSuffix added to the usual). */
    void plugIn (const juce::String& identifierSuffix = {});
    /** The identifier its input port is listed under now. */
    juce::String inputIdentifier() const;

    // -- what arrived -------------------------------------------------------------------
    std::vector<Received> received() const;
    /** The bytes of every message received, in order. */
    std::vector<std::vector<juce::uint8>> receivedBytes() const;
    /** All received bytes in one row, as they would pass the MIDI cable. */
    std::vector<juce::uint8> receivedStream() const;
    size_t receivedCount() const;
    void clearReceived();

    // -- answers ------------------------------------------------------------------------
    /** Answer F0 7E 7F 06 01 F7 (and F0 7E <any> 06 01 F7) with identityReply. */
    bool answerIdentity = true;
    /** A T4816 identity reply: family 46 at byte 6, member 02 at byte 8. */
    std::vector<juce::uint8> identityReply { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x07, 0x46, 0x00,
                                             0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF7 };
    bool replyInline = false;
    void addResponder (Responder responder);

    /** The T4816 answers each channel program it is sent (the maker's channel program message)
        with that program as it now plays it: controller 32 with the bank and a program change,
        on that channel. The answer goes out this long after the program arrived, by the
        instrument's clock (the held clock when the devices hold it); negative: it never answers
        (the default). */
    void answerProgramsAfter (double ms);
    static constexpr double neverAnswers = -1.0;
    /** Whether it also answers a plain program change (C0) it is sent, as it answers a channel
        program, after the same delay: controller 32 with the bank the channel holds (the last
        controller 32 or channel program that reached it; 0 before any) and the program change. */
    void answerProgramChanges (bool on);
    /** The player chooses a program on the instrument's panel: it announces it as it announces
        an answer (controller 32 with the bank, then the program change), at once. */
    void chooseOnPanel (int channel, int bank, int number);

    /** Puts a message into the outbox (or sends it at once with replyInline). */
    void queueReply (std::vector<juce::uint8> bytes);
    /** Puts a message into the outbox, to go out once the instrument's clock reaches dueMs. */
    void queueReplyAt (std::vector<juce::uint8> bytes, double dueMs);
    /** Sends every message of the outbox whose time has come to the plug-in's input, in the
        order they were queued (a later one never overtakes an earlier one still waiting);
        returns how many. */
    int deliverReplies();
    size_t pendingReplies() const;

    // -- sending to the plug-in ---------------------------------------------------------
    /** Sends one complete message to the plug-in's open input; false when it is closed. */
    bool inject (const juce::MidiMessage& message);
    bool inject (const std::vector<juce::uint8>& bytes);
    /** Sends a system-exclusive message in pieces: a partial callback with the bytes so far
        at each cut position (counted from the message start, ascending), then the whole
        message, as JUCE's input thread reports a long message. */
    bool injectSplit (const std::vector<juce::uint8>& bytes, const std::vector<int>& cutPositions);

private:
    void receive (const juce::MidiMessage& message, double dueMs);
    void answerProgram (const std::vector<juce::uint8>& bytes);

    VirtualMidiDevices virtualDevices;
    mutable juce::CriticalSection plugLock;
    juce::String inputId { portIdentifier }, outputId { portIdentifier };
    bool inputListed = true, outputListed = true;
    std::unique_ptr<VirtualMidiDevices::ScopedInstall> installation;
    mutable juce::CriticalSection lock;
    std::vector<Received> log;
    struct Reply
    {
        std::vector<juce::uint8> bytes;
        double dueMs = 0.0;
    };
    std::vector<Reply> outbox;
    std::vector<Responder> responders;
    double programAnswerMs = neverAnswers;
    bool answersProgramChanges = false;
    int bankHeld[16] {}; // per channel, the bank a program change selects from
};
