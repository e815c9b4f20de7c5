#pragma once

#include "engine/EngineQueues.h"
#include "engine/EngineTypes.h"
#include "engine/MIDI_PORTS_Control.h"
#include "engine/SettingsFiles.h"
#include "files/PlugBank.h"
#include "objects/QN6Class.h"
#include "parameters/AutomationParamTable.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

/** The user's MIDI latencies in ms, by sample-rate code 0..5 and entry 6 for the "USER"
    preset. The editor's latency panel writes them on the message thread while the audio
    thread and the parameter senders read them: a fixed row of atomics, never resized. */
class LatencyEntries
{
public:
    static constexpr int count = 7;
    /** The longest latency the MIDI window's slider offers. */
    static constexpr int mostMs = 1000;
    /** A stored latency as the engine takes it: held to what the slider offers (0 to mostMs).
        The settings file comes from outside; a minute there would hold the host's notes back a
        minute, and below zero means none. */
    static constexpr int offered (juce::int64 ms) noexcept { return ms < 0 ? 0 : (ms > mostMs ? mostMs : (int) ms); }

    LatencyEntries() = default;
    LatencyEntries (std::initializer_list<int> values) { *this = values; }
    LatencyEntries& operator= (std::initializer_list<int> values)
    {
        int i = 0;
        for (int v : values)
            if (i < count)
                set (i++, v);
        while (i < count)
            set (i++, 0);
        return *this;
    }

    int size() const noexcept { return count; }
    /** Entry i, 0 outside the row. */
    int operator[] (int i) const noexcept
    {
        return juce::isPositiveAndBelow (i, count) ? entries[(size_t) i].load (std::memory_order_relaxed) : 0;
    }
    /** Sets entry i; an index outside the row changes nothing. */
    void set (int i, int value) noexcept
    {
        if (juce::isPositiveAndBelow (i, count))
            entries[(size_t) i].store (value, std::memory_order_relaxed);
    }
    void clearQuick() noexcept
    {
        for (auto& e : entries)
            e.store (0, std::memory_order_relaxed);
    }
    juce::Array<int> toArray() const
    {
        juce::Array<int> out;
        for (int i = 0; i < count; ++i)
            out.add ((*this)[i]);
        return out;
    }

private:
    std::array<std::atomic<int>, count> entries {};
};

/** Wakes the processor on the message thread when parameter values are queued for the host.
    Hosts create and destroy plug-ins on threads of their choosing, where JUCE's listener lists
    may not be touched; so the one listener, the processor, is held in an atomic and called
    from an asynchronous update with this object as the source.

    After each call the listener rests for twice as long as the call took (1 to restMs
    milliseconds) before it is called again: a notification that comes meanwhile is kept and
    answered when the rest ends. A flood from the instrument
    notifies with every message; without the rest each report pass would post the next one,
    and the message loop, which takes posted messages until none is left, would run pass after
    pass and nothing else (a host opening the editor would wait for all of them). */
class HandlerComp : public juce::ChangeBroadcaster, private juce::AsyncUpdater, private juce::Timer
{
public:
    HandlerComp() = default;
    ~HandlerComp() override
    {
        cancelPendingUpdate();
        stopTimer();
    }

    /** Once this returns, a call of the listener before it has ended, and none is made to the
        old listener after it: a processor taking itself off is never called half destroyed. */
    void setHostListener (juce::ChangeListener* newListener)
    {
        const std::lock_guard<std::mutex> lock (listenerLock);
        hostListener.store (newListener);
    }

    /** Safe from any thread: the listener runs later on the message thread. */
    void notifyHost()
    {
        if (! resting.load())
        {
            triggerAsyncUpdate();
            return;
        }
        wanted.store (true);
        // The rest may have ended between the two looks; then nobody else answers.
        if (! resting.load())
            triggerAsyncUpdate();
    }

    static constexpr int restMs = 20;

private:
    void handleAsyncUpdate() override { callListener(); }

    void timerCallback() override
    {
        stopTimer();
        resting.store (false);
        if (wanted.exchange (false))
            callListener();
    }

    void callListener()
    {
        resting.store (true);
        const double start = juce::Time::getMillisecondCounterHiRes();
        {
            const std::lock_guard<std::mutex> lock (listenerLock);
            if (auto* listener = hostListener.load())
                listener->changeListenerCallback (this);
        }
        const double took = juce::Time::getMillisecondCounterHiRes() - start;
        startTimer (juce::jlimit (1, restMs, juce::roundToInt (2.0 * took)));
    }

    std::atomic<juce::ChangeListener*> hostListener { nullptr };
    std::mutex listenerLock; // held while the listener is called
    std::atomic<bool> resting { false };
    std::atomic<bool> wanted { false };
};

/** The engine: everything the plug-in knows about the link to the instrument. The processor
    holds exactly one for its whole life. It owns the MIDI ports, the settings list, the host
    parameter table, the object set with its stores, the arrangement bank, the queues towards
    the editor and the host, and the lock that guards what threads share. The editor reaches
    it only through its bridge (bridge/EditorBridge.h), which keeps the editor's side of this
    contract: it takes the lock, copies, and hands the editor values.

    Threading contract
    ------------------
    Threads: the message thread (editor, transfer, timers, the host notifier), the MIDI input
    thread (incoming messages and system-exclusive replies), the audio thread (processBlock),
    the output sender thread (MidiOutSender, delivering what the audio thread produced), the
    parameter sender threads (HostParameters) and host threads (parameter, program and state
    calls, plug-in construction and destruction, on threads of the host's choosing).

    Guarded by `lock` (a recursive juce::CriticalSection; every reader and writer holds it):
      - the queues (EngineQueues): editor events and parameter words, host-notification
        pairs, MIDI for the host. Written by every thread (the audio thread only through the
        output sender thread); taken whole by the message thread (takeEditorQueues,
        takeHostParameterPairs) and by the audio thread with a try-lock (collectHostMidi,
        which leaves the events for the next block when the lock is busy).
      - the state listeners and state cables: added and removed by the editor's bridge and the
        processor on the message thread or host threads; listeners are called under the lock.
      - the channel program copies (objectSet.channelPrograms: programBytes, layers,
        extraBytes, structure, changeCode), the multi and its zones (changeCode too), the
        master blocks, the structure tables, paramCode (also under codeLock, for the host's
        name reads), selectedProgram and incomingPrograms,
        connectedDeviceName. Written by the MIDI input thread and by the message and host
        threads that select programs; the editor's bridge reads them under the lock and hands
        the editor copies, so no lock is held while the editor paints or sends.

    Owned by one thread, no lock:
      - the system-exclusive assembly buffer and the bank-select and program-change
        numbers of incoming channel messages: MIDI input thread.
      - the settings list, the port names, midiChannel: message thread (and the constructor and destructor).

    Atomics, read on any thread: latencyMode and userLatencies, sampleRate and sampleRateCode (written by the audio
   thread and prepareToPlay), clockEnabled, the thru switches, programChangeAutomation, transferActive,
   modeChangePending, currentArrangement, playingMode. The parameter value column (paramValue) is read and written on
   every thread without the lock: see AutomationParamTable. Everything else has its own lock: the stores (ObjectStore's
   locked reads), the arrangement bank (PlugBank::lock), the ports (their output and flush locks), the host parameter
   senders (HostParameters).

    Lock order. A thread that holds a lock of this list takes only locks further down it,
    never one above:
      0. the host notifier's listener lock (HandlerComp), then the processor's host-link lock
         (hostLinkLock): held while the host is told of reports and renames, which drains and
         sends through everything below; taken with no other lock held (releaseResources, the
         destructor, setHostListener);
      1. the processor's clock lock (the audio block only tries the engine lock inside it);
      2. the send order lock (sendOrderLock: HostParameters' send lock, under which a drain of
         the pending values sends and posts through the engine, and under which MidiOutSender's
         pass hands the host's messages over and posts the audio thread's words to the engine);
      3. the device layer's locks, in this order: the device-list watch lock (its listeners,
         on the message thread, close and reopen ports and post), the shared inputs' registry
         lock (opening an input), a shared input's fan-out lock (the device's thread calls
         every instance's input callback under it, which takes the engine lock);
      4. the engine lock (`lock`);
      5. a store's lock, the bank's, the ports' program lock, codeLock, the ports' output
         spin lock and HostParameters' store spin lock: leaves, under which no other lock of
         ours is taken.
    So nobody takes the send lock, the deliver lock or a device-layer lock while holding the
    engine lock, and nobody opens or closes an input while holding it.

    And no lock is held for unbounded work, so a thread waiting on one waits briefly: the
    queues are bounded and their compaction costs a constant per append (EngineQueues); a
    parameter drain sends no more than the send budget pays for (plus one report per row);
    an output pass takes at most MidiOutSender::maxEventsPerPass words; a listener call
    only schedules an update. The message thread does wait for the send lock (a host
    answers a report by setting the value, which drains on the message thread) and for the
    engine lock; both holders finish in bounded time. */
class MidiCntrState : public juce::MidiInputCallback,
                      private juce::Timer,
                      public MIDI_OUTListener,
                      public AutomationParamTable,
                      private MidiDeviceListListener
{
public:
    MidiCntrState();
    ~MidiCntrState() override;

    // Incoming MIDI (MIDI input thread)
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int numBytesSoFar,
                                    double timestamp) override;

    // Ports
    void openMidiPort (bool isInput, int deviceIndex) override;
    void portIdle() override {}

    // The mute window after a playing-mode change
    void armModeChangeMute();
    /** Tells the instrument to play in mode 1 (programs) or 2 (the multi); other values send
        nothing. The input is muted for the mute window only when the mode differs from the
        one last sent and an output is open: only then does the instrument switch (any thread). */
    void sendPlayingMode (int mode);
    static constexpr int modeChangeMuteMs = 2000;

    // The instrument's answers to programs chosen before a restored session
    /** A session is being restored (any thread): the program changes and controllers the
        instrument sends from now on answer programs chosen before it (each program it is sent
        comes back as a program change and the program's own controller values, behind
        whatever was sent before), so none of them changes a row until the session has gone
        out and sessionAnswerMuteMs have passed (sessionSentToInstrument). */
    void holdAnswersForSession() noexcept;
    /** The restored session has been handed to the output (message thread): answers still
        arriving until sessionAnswerMuteMs after it has left for the instrument (it may wait
        behind other traffic for seconds) belong to programs chosen before it, or to the
        session's own programs, whose controllers the session's values follow. */
    void sessionSentToInstrument();
    /** A session is brought to the instrument while no output is open (message thread): the
        next output opened is owed the values it sends as well as its programs, also where none
        has opened yet (a track made while the device is gone, or the new instance an LV2 host
        restores the state into at a prepare). */
    void oweSessionValuesToTheNextOutput() noexcept { outputHadOpened = true; }
    /** True while the instrument's program changes and controllers change no row (any thread;
        no lock, no allocation: the MIDI input thread asks for each message). */
    bool answersHeldForSession() const noexcept;
    static constexpr int sessionAnswerMuteMs = 2000;

    /** Posts EngineEventCode::InstrumentOffline and sends the universal identity request. */
    void sendIdentityRequest();

    /** The instrument comes and goes (message thread; the device layer calls it when its
        list of devices changes). A chosen port whose device is gone is closed and the
        editor told OFF-LINE; a device that has the saved name of a port that is not open is
        opened, and the instrument asked who it is. A transfer running while a port is
        missing stops (the instrument went away). Nothing is sent when the ports are as they
        were; the editor is told that the device lists changed. */
    void midiDevicesChanged() override;

    // Queues towards the editor and the host (any thread; each call takes the lock)
    void postEngineEvent (int32_t word);
    /** Posts count words in order under one lock, with one notice to the listeners. */
    void postEngineEvents (const int32_t* words, int count);
    void postParameterPair (int row, int value);
    void queueParameterEvent (int row, int value);
    /** Stores the channel's bank and number rows for program, then queues them for the host;
        the number row's report sends the program when program changes are automated, unless the
        instrument chose it (fromInstrument: it plays the program already) or an arrangement
        sends it itself (byArrangement). */
    void queueProgramHalves (int channel, int program, bool fromInstrument = false, bool byArrangement = false);
    /** Stores the multi's bank and number rows for setup, then queues them for the host; the
        number row's report sends the setup. Neither half's report sends a setup made of one
        new half and one old. */
    void queueSetupHalves (int setup);
    void addToHostMidi (const juce::MidiMessage& message);
    /** addToHostMidi with the millisecond counter given (tests). */
    void addToHostMidiAt (const juce::MidiMessage& message, juce::uint32 nowMs);
    void addStateListener (stateListener* listener);
    void removeStateListener (stateListener* listener);
    int stateListenerCount() const;
    /** The processor registers itself as the one state cable. */
    void addStateCable (stateCable* cable);
    void removeStateCable (stateCable* cable);
    bool hasStateCable (stateCable* cable) const;
    /** Hands both editor queues over whole (oldest first) and empties them, keeping their
        storage. Message thread: the editor's drain. */
    void takeEditorQueues (juce::Array<int32_t>& events, juce::Array<uint64_t>& parameterWords);
    /** Hands the host-notification pairs over whole and empties them. */
    void takeHostParameterPairs (juce::Array<int>& rows, juce::Array<int>& values);
    /** Audio thread: when the lock is free at once and MIDI for the host is waiting, calls
        f (const juce::MidiBuffer& events) under the lock; f returns how many of the events
        (from the first) it took, and those leave the buffer while the rest wait for the next
        block. When another thread holds the lock the events wait for the next block. The
        events are stamped on the millisecond counter. */
    template <typename Function> void collectHostMidi (Function&& f)
    {
        const juce::ScopedTryLock tryLock (lock);
        if (! tryLock.isLocked() || queues.hostMidi().isEmpty())
            return;
        const int taken = f (static_cast<const juce::MidiBuffer&> (queues.hostMidi()));
        if (taken >= queues.hostMidi().getNumEvents())
            queues.hostMidi().clear();
        else
            queues.dropFirstHostMidiEvents (taken);
    }
    /** MIDI for the host dropped because a flood filled its buffer (any thread). */
    juce::uint32 hostMidiDropCount() const;
    void discardHostMidi();

    // What the queues hold, copied under the lock without taking it (tests, benchmarks).
    juce::Array<int32_t> pendingEngineEvents() const;
    juce::Array<uint64_t> pendingParameterWords() const;
    std::vector<std::pair<int, int>> pendingHostParameterPairs() const;
    juce::MidiBuffer pendingHostMidi() const;
    /** Replaces the MIDI waiting for the host by events stamped as given (tests). */
    void replacePendingHostMidi (const juce::MidiBuffer& events);
    /** Empties the editor and host-notification queues (not the host MIDI). */
    void discardQueues();
    /** Drops the values waiting to be reported to the host, which no longer stand. */
    void discardHostParameterPairs();
    /** Hands the editor events over and empties that queue alone (tests). */
    juce::Array<int32_t> takeEngineEvents();

    // Maker messages and MIDI senders (MidiSenders.cpp)
    void sendSysexBody (const void* buffer, int length);
    static void sendSysexPayload (MIDI_PORTS_Control& ports, const juce::MemoryBlock& payload);
    void sendObjectName (int command, int objectId, int slot, const juce::String& name);
    static int charCodeOf (const juce::String& character);
    void requestObject (int kind, int objectId);
    // Object transfer (objects/transfer/TransferEngineLink.cpp): wires the mailbox to the
    // sender, the stores and the device layer's clock.
    void connectObjectTransfer();
    /** Message thread: the transfer stored, replaced or emptied record id of a store and its
        bytes are not what they were. The channels that play it take it again (a program: its
        copy and structure; an FX chain: the structure that names its controllers), their rows
        kept as they stand, and the store's owner announces the change to the editor. */
    void storedObjectChanged (int objectType, int id);
    static void buildControllerSequence (juce::Array<juce::uint8>& out, int channel, int address1, int address2,
                                         int address3, int address4, int address5, int value);
    /** Adds the seven controller changes of a built sequence to buffer at samplePosition. */
    static void addControllerSequence (juce::MidiBuffer& buffer, const juce::Array<juce::uint8>& triples,
                                       int samplePosition = 0);
    void sendControllerAddress (int channel, int parameter, int value);
    void sendNoteOn (int channel, int key, int velocity);
    void sendNoteOff (int channel, int key);
    void sendPitchBend (int channel, int value, bool alsoToHost);
    void sendModWheel (int channel, int value, bool alsoToHost);
    void sendModWheelToHost (int channel, int value);
    void sendPitchBendToHost (int channel, int value);
    juce::String parameterBaseName (int row) const;

    // Parameter sender (ParameterSender.cpp)
    /** pair: for a data-entry, increment or decrement row, the (N)RPN pair the host's rows
        selected when the host set it (groupPairOf); -1 takes the pair selected now (and a number
        row selects now); -2, for a number row, says it selected when it was set. setAtMs: when
        the value was set (negative: now), which the output keeps for the row. */
    void sendParameterChange (int row, int value, int latencyMs, double sampleRate, int pair = -1,
                              double setAtMs = -1.0);
    /** The pair a channel's rows select now, packed for sendParameterChange: 0 none, else the
        kind (1 NRPN, 2 RPN) x 16384 + the first number x 128 + the second. */
    int groupPairOf (int channel) const noexcept;
    /** A number row (99, 98, 101, 100) of a channel selects its pair. */
    void selectGroupNumber (int channel, int controller, int value) noexcept;
    /** The MIDI latency in ms that parameter sends add, from the latency mode and sample rate. */
    int parameterLatencyMs() const;
    void setParameterCurrentValue (int row, int value);

    // Incoming channel messages and system-exclusive dispatch (MIDI input thread)
    void storeChannelParameter (int channel, int controller, int value);
    void handleChannelMessage (const juce::MidiMessage& message);
    void parseSysexMessage (const juce::Array<juce::uint8>& message);
    /** The device name an identity reply gives: previous when no rule covers its bytes. */
    static juce::String identifiedDeviceName (const juce::Array<juce::uint8>& reply, const juce::String& previous);
    void handToTransfer (const juce::Array<juce::uint8>& message);
    void applyEditData (const juce::Array<juce::uint8>& message);
    void reapplyMasterPrograms();
    /** Largest system-exclusive message assembled from pieces; a longer one is dropped. */
    static constexpr int maxSysexAssembly = 65536;
    /** Closes and reopens the open input (message thread). The device's own byte assembler
        keeps a system-exclusive message that never ends until the input is closed; a partial
        report past maxSysexAssembly asks for this, so the link resynchronises on the next
        status byte instead of growing without bound. */
    void resynchroniseInput();
    /** Input thread: asks the message thread for resynchroniseInput, once until it has run. */
    void requestInputResync();
    /** How many times an endless system-exclusive message made the input resynchronise. */
    int inputResyncCount() const noexcept { return inputResyncs.load(); }

    // Channel programs and their structure
    /** Copies the program from the store into the channel and reads its structure. The
        channel's mixer rows take the values the program's header gives (reported to the host),
        unless keepRowValues: then every row, controller rows included, keeps its value (a
        restored session holds them) and the structure is read with the FX chains the rows
        name. */
    void selectChannelProgram (int program, int channel, bool keepRowValues = false);
    /** byArrangement: a Program row an arrangement stores and sends itself, in its own turn. */
    void applyParameterChange (int row, int value, bool notify, bool byArrangement = false);
    void readProgramStructure (int channel, int insertChain, int aux1Chain, int aux2Chain);
    /** The name-list blocks of three FX chains as the chain store holds them. Reading them
        copies objects out of the store, which needs no engine lock. */
    struct ChainLists
    {
        int chains[3] {};
        juce::MemoryBlock lists[3];
    };
    ChainLists readChainLists (int insertChain, int aux1Chain, int aux2Chain) const;
    /** readProgramStructure with the chain lists read beforehand (under the lock). The
        controller rows the program assigns take its values, unless keepRowValues. */
    void applyProgramStructure (int channel, const ChainLists& chains, bool keepRowValues = false);
    /** The value the channel's program itself gives a mixer or controller row: its header's
        mixer settings, the value its parameter table gives an assigned controller. What the
        instrument holds for the row right after a program change. False for a row the
        program gives no value. */
    bool programGivenValue (int row, int& value) const;
    /** True for a controller row whose program assigns it without a value and which still
        holds the value an earlier program (or controller) left there: the pages show no value
        for it, as the program's parameter table does, until the row gets another value. */
    bool controllerValueLeftOver (int row) const;
    /** For an Insert, AUX 1 or AUX 2 FX chain row: reads the row's channel structure again
        with value as that path's chain and the channel's stored chains on the other two
        paths; other rows are left alone. Takes the lock: message and MIDI input threads. */
    void readStructureWithChain (int row, int value);
    /** Sends a parameter edit as a controller sequence; edits of header bits are merged into
        the channel's program copy first so that the whole byte is sent. With latestWins a
        later edit of the same address replaces this one while it still waits for the cable. */
    void sendParameterEdit (juce::uint8 editMode, juce::uint8 address110, juce::uint8 channel, juce::uint8 address111,
                            juce::uint8 address112, juce::uint8 address113, juce::uint8 address114, int value,
                            bool latestWins = false);
    /** The connected instrument's name, read under the lock (the input thread writes it). */
    juce::String deviceNameForDisplay() const;

    /** The structure tables (EngineTypes.h), copied under the lock: the MIDI input thread
        rewrites them when a program arrives. */
    StructureTables copyStructureTables() const;

    /** What the MIDI input thread tracks of incoming program changes, per channel. */
    struct IncomingProgramTracking
    {
        juce::Array<juce::uint8> bankSelectLsb;
        juce::Array<juce::uint8> programChangeNumbers;
        /** Per channel, the program last received, or the one chosen here since (0: none yet). */
        juce::Array<juce::uint16> incomingPrograms;
    };
    /** A copy (tests; the input thread writes the first two without the lock, so read it when
        no input is arriving). */
    IncomingProgramTracking incomingProgramTracking() const;

    /** Bytes of a system-exclusive message assembled so far (tests: read it when no input is
        arriving). */
    int pendingSysexSize() const noexcept { return sysexBuffer.size(); }

    /** Why the received objects could not be written to the data folder at the last attempt
        ("" when they were, or nothing needed writing). Message thread. */
    juce::String libraryWriteProblem() const { return writeProblem; }

    /** Writes the stores that changed since they were loaded or last saved to their cache
        files, merged over what other instances wrote meanwhile. Done when a transfer ends and
        when the engine goes; the write dialog calls it after the user writes an object. A
        failure is kept in libraryWriteProblem() and the changes are tried again at the next
        call. lastChance writes even when another instance holds the folder's lock too long.
        Message thread (or the engine's destructor). */
    bool saveReceivedObjects (bool lastChance = false);

    // Settings and port-name files (SettingsFiles; message thread)
    void settingsFileIo (int save) { files.settingsFileIo (save); }
    int settingAsNumber (int field) const { return files.settingAsNumber (field); }
    void loadPortsFile (int save) { files.loadPortsFile (save); }
    const juce::StringArray& savedPortNames() const noexcept { return files.savedPortNames(); }
    void setSavedPortName (int entry, const juce::String& name) { files.setSavedPortName (entry, name); }

    // -- members --------------------------------------------------------------------------
    std::unique_ptr<HandlerComp> hostNotifier;
    std::unique_ptr<MIDI_PORTS_Control> ports;

    /** One count for what the host makes for the instrument: each message of the host's the
        audio thread hands over (MidiOutSender) and each row value a host sets (HostParameters)
        takes the next number, and the two reach the ports in that order, whichever thread
        hands them over. */
    juce::uint64 takeSendTicket() noexcept { return sendTickets.fetch_add (1); }
    /** Held while the host's messages or row values are handed to the ports. */
    juce::CriticalSection sendOrderLock;
    /** Row values waiting to be sent, for the host messages' hand-over (under sendOrderLock). */
    struct RowsWaiting
    {
        virtual ~RowsWaiting() = default;
        /** The number of the oldest row value waiting, or the highest number when none waits. */
        virtual juce::uint64 oldestRowTicket() const noexcept = 0;
        /** Sends every row value numbered below ticket, in order. */
        virtual void sendRowsBefore (juce::uint64 ticket) = 0;
    };
    /** Host messages waiting to be handed over, for the rows' hand-over (under sendOrderLock). */
    struct HostMessagesWaiting
    {
        virtual ~HostMessagesWaiting() = default;
        /** Hands the ports every host message numbered below ticket, in order. */
        virtual void sendMessagesBefore (juce::uint64 ticket) = 0;
    };
    /** Set and cleared under sendOrderLock by their owners. */
    RowsWaiting* rowsWaiting = nullptr;
    HostMessagesWaiting* hostMessagesWaiting = nullptr;
    std::atomic<juce::uint64> sendTickets { 1 };
    /** Per channel (16: a message for the whole instrument), the ticket of the last host
        message the audio thread handed over (timing messages aside). */
    std::atomic<juce::uint64> lastHostMessageTicket[17] {};
    /** Written by the audio thread (and prepareToPlay), read by the parameter senders. */
    std::atomic<double> sampleRate { 44100.0 };
    int blockSize = 0;
    juce::String connectedDeviceName;
    /** 0..99 the user's latency of the current rate, 400 entry 6, 401..403 a built-in table;
        written by the editor, read by the audio thread. */
    std::atomic<int> latencyMode { 0 };
    /** The (N)RPN number rows as the host set them, per channel (99, 98, 101, 100), and which
        pair was set last (0: none yet, 1: NRPN, 2: RPN): a data-entry row leaves with the pair
        they select when the host sets it, as one group, however late it is handed over. */
    std::atomic<int> groupNumbers[16][4] {};
    std::atomic<int> groupKind[16] {};
    LatencyEntries userLatencies;
    std::atomic<int> sampleRateCode { 0 };
    int hostUsesLatency = 0;
    std::atomic<bool> clockEnabled { false };
    int midiChannel = 1;
    std::atomic<bool> thruMidiInToHost { false };
    std::atomic<bool> thruHostToMidiOut { false };
    std::atomic<bool> programChangeAutomation { false };
    /** Per channel, a program the instrument announced (its player chose it on the panel): the
        number row's reports of it, however many come, tell the host and send nothing, since the
        instrument plays the program already, and a program sent back would be answered again
        (0: none). A program queued for the channel by any other road clears it. */
    std::atomic<int> programFromInstrument[16] {};
    /** Per channel, the program the last arrangement stored and sends itself, while no other
        road has queued the channel's program halves since: the number row's reports of it, as
        many as come and however late (a burst's reports merge, and one may come while the next
        choice stores the rows), only tell the host; sent again at a report, the program would
        leave after the values the arrangement put behind it (0: none). */
    std::atomic<int> programSentByArrangement[16] {};
    std::atomic<bool> transferActive { false };
    std::atomic<bool> modeChangePending { false };
    /** When the mute window ends, on the hi-res millisecond counter. */
    std::atomic<double> modeChangeMuteEnds { 0.0 };
    /** When the instrument's answers write rows again (hi-res millisecond counter); infinite
        while a restored session has not gone out yet. */
    std::atomic<double> sessionAnswerMuteEnds { 0.0 };
    /** Looks on the message thread, while the restored session waits in the output's queue,
        for when it has left: the instrument's answers come from then on. */
    struct SessionLeaving : juce::Timer
    {
        explicit SessionLeaving (MidiCntrState& e) : engine (e) {}
        void timerCallback() override { engine.sessionMaybeLeft(); }
        MidiCntrState& engine;
        MIDI_PORTS_Control::SendMark mark;
        static constexpr int lookMs = 10;
    };
    SessionLeaving sessionLeaving { *this };
    /** Set while a restored session has not been handed to the output yet (any thread). */
    std::atomic<bool> sessionRestoreUnderWay { false };
    /** Set while a restored session waits for an output to open (message thread). */
    std::atomic<bool> sessionOwedToOutput { false };
    void sessionMaybeLeft();
    /** Set when a controller row's name or an arrangement's name changed; the processor
        tells the host (on the message thread, once for any number of changes). */
    std::atomic<bool> parameterNamesChanged { false };
    std::atomic<bool> programNamesChanged { false };
    /** Hosts ask for and set the current program on threads of their choosing. */
    std::atomic<int> currentArrangement { 0 };
    juce::StringArray settings;
    juce::Array<int> selectedProgram;
    QN6Class objectSet;
    /** The playing mode last sent to the instrument (1 programs, 2 the multi); written by
        host threads (programs, state calls, automation) and the message thread. */
    std::atomic<int> playingMode { 1 };
    PlugBank plugBank;
    /** Guards what the threads share: see the threading contract above. */
    mutable juce::CriticalSection lock;
    /** Guards paramCode, the controller rows' names: written under both locks (engine lock
        first), read under either. Held only to copy or set one name. */
    mutable juce::SpinLock codeLock;

    static constexpr int hostMidiMaxAgeMs = EngineQueues::hostMidiMaxAgeMs;
    static constexpr int maxQueuedEvents = EngineQueues::maxQueuedEvents;

private:
    void initialise();
    void timerCallback() override;
    void notifyStateListeners();
    /** Opens the port of the saved name when the system lists it; true when it opened. */
    bool openSavedPort (bool isInput);
    /** The rows whose value was to go out while no output was open, after one had been (the
        device gone, or the output closed): one bit a row, set by sendParameterChange on any
        thread. The next output opened gets each such row's value as it stands then. */
    static constexpr size_t unsentWords = (AutomationParamTable::numRows + 63) / 64;
    std::array<std::atomic<juce::uint64>, unsentWords> rowsUnsent {};
    /** When each such row was set: another instance on the next output that sent the row's
        value set later than that has the last word. */
    std::array<std::atomic<double>, AutomationParamTable::numRows> rowUnsentMs {};
    std::atomic<bool> outputHadOpened { false };
    /** Message thread, just after an output opened: sends what rowsUnsent names. */
    void sendRowsUnsent();
    /** Names the row in rowsUnsent, set at setMs, when an output had been open (any thread). */
    void keepRowUnsent (int row, double setMs);
    /** Message thread: a transfer ended or was cancelled. */
    void transferEnded();
    juce::String writeProblem;

    struct InputResync;
    std::shared_ptr<InputResync> inputResync;
    std::atomic<bool> inputResyncPending { false };
    std::atomic<int> inputResyncs { 0 };

    // Guarded by lock.
    EngineQueues queues;
    juce::Array<stateListener*> stateListeners;
    juce::Array<stateCable*> stateCables;
    juce::MemoryBlock structureCounts[4];
    juce::MemoryBlock structureTables[4];
    juce::Array<juce::uint16> incomingPrograms;
    /** Per channel and controller, the value the channel's program table gives it (-1: none). */
    std::array<juce::int16, 16 * 128> programControllerValues {};
    /** Per channel and controller, for a controller the channel's program assigns without a
        value (entry value 0xFF): the value its row held from before the program was read; -1
        for every other controller. The row keeps that value (its range has no "none"), but it
        is not the program's: see controllerValueLeftOver. */
    std::array<juce::int16, 16 * 128> leftoverControllerValues {};

    // MIDI input thread only.
    juce::Array<juce::uint8> bankSelectLsb;
    juce::Array<juce::uint8> programChangeNumbers;
    juce::Array<juce::uint8> sysexBuffer;

    // Message thread.
    SettingsFiles files { settings };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCntrState)
};
