#pragma once

#include "bridge/EditorBridge.h"
#include "engine/DeviceSeam.h"
#include "engine/HostParameters.h"
#include "engine/InstanceCounter.h"
#include "engine/MidiCntrState.h"
#include "engine/MidiOutSender.h"
#include "files/SessionImage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>

class FeelAndLook;

/** The object the host creates for each plug-in instance: passes audio through, answers the
    host's questions, exposes the 64 arrangements as programs, hands out and takes back the
    state images, builds the editor, runs the MIDI clock and writes the last arrangement and
    the arrangement bank when it is destroyed. */
class ToviraAudioProcessor : private InstanceCounter,
                             public juce::AudioProcessor,
                             public juce::ChangeListener,
                             public stateCable,
                             public HostSide,
                             public juce::ChangeBroadcaster
{
public:
    ToviraAudioProcessor();
    ~ToviraAudioProcessor() override;

    const juce::String getName() const override { return "Veltmore VST"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** A block the host bypasses runs as any other (see AudioBlock.cpp). */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return PlugBank::numRecords; }
    /** The arrangement in effect; -1 in a VST3 instance until one is chosen or restored. */
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& name) override;

    void getStateInformation (juce::MemoryBlock& dest) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int size) override;
    void setCurrentProgramStateInformation (const void* data, int size) override;

    // Host parameter interface (HostParameters.cpp)
    void stateCableEvent (int kind, int index, int value) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** A change of a parameter row from the editor (message thread only); reported to the host. */
    void setParameterValue (int row, int value) override;
    /** Announces a change of a row; the change itself is reported as one whole gesture. */
    void markParameterChanged (int row);

    // Arrangements: putting the current one into effect on the instrument.
    void setPlayingMode (int mode) override;
    void sendArrangement();
    /** Sends the rows that differ from the channels' programs behind them. */
    void sendRowsOverThePrograms (const std::vector<int>& rows);

    /** The session a host state image carries beyond the bank: the current arrangement and
        the value of every row, as captured now. */
    SessionImage captureSession();
    /** Puts a session back: the rows take its values at once (on any thread), and the
        instrument is brought there on the message thread (at once when called there). */
    void restoreSession (const SessionImage& session);
    /** True while a restored session has not reached the instrument whole yet (ask on the
        message thread). */
    bool isSessionRestorePending() const;

    /** The file "preset bank.t4816arrbank" of the data folder. */
    static juce::File arrangementBankPath();
    /** The file "preset.t4816arr" of the data folder. */
    static juce::File lastArrangementPath();

    int parameterCount = 0;
    juce::AudioPlayHead::CurrentPositionInfo positionInfo;
    MidiCntrState engine;
    /** The 2314 host parameters; built after the engine, gone before it. */
    std::unique_ptr<HostParameters> hostParameters;
    /** What the editor keeps while the plug-in lives, and its door into the engine. */
    EditorSettings editorSettings;
    EditorBridge editorBridge { engine, *this, editorSettings };
    /** Holds the process's skin painter from the first editor on, so that an editor opened
        again finds the panel pictures decoded (message thread; made by createEditor). */
    std::unique_ptr<juce::SharedResourcePointer<FeelAndLook>> skinKeptWarm;

    // Clock state of the MIDI clock generator.
    bool clockOn = true;
    bool wasPlaying = false;
    double lastClockPosition = -999.0;
    const double jumpTolerance = 0.001;
    double continuePosition = 0.0;
    juce::uint8 clockFlags = 0;
    const juce::MidiMessage timingClockMessage { juce::MidiMessage::midiClock() };
    const juce::MidiMessage continueMessage { juce::MidiMessage::midiContinue() };
    const juce::MidiMessage stopMessage { juce::MidiMessage::midiStop() };
    juce::MidiMessage songPositionMessage { juce::MidiMessage::songPositionPointer (0) };
    juce::MidiBuffer clockBuffer;
    int clockSentFrom = 0; // the first sample of clockBuffer not yet sent
    double clockStartMs = 0.0, clockRate = 48000.0;
    juce::CriticalSection clockLock;
    /** Bytes reserved for clockBuffer when the processor is built; the clock pass never grows it. */
    static constexpr int clockBufferReserve = 2048;

    // Block processing beyond the clock record: the beats per sample of the last playing
    // pass, the last timing clock sent (in 24ths of a quarter note), the due time of the
    // last message handed to the output (messages never overtake each other), and the
    // sender that takes the audio thread's output to the devices and the editor.
    double lastBeatsPerSample = 0.0;
    juce::int64 lastClockTick = 0;
    double lastDueMs = 0.0;
    MidiOutSender midiSender { engine };
    /** A test host serving the outputs by hand on a held clock (DeviceSeam.h) has this
        instance hand over its host rows and MIDI and flush the programs the throttle owes at
        once: registered while the instance is whole (the end of its constructor to the start
        of its destructor). */
    std::unique_ptr<DeviceSeam::ServedWork> servedWithTheOutputs;

private:
    void serveWithTheOutputs();
    void readPlayHead();
    void runClockPass (int numSamples, double startMs);
    void addClockMessage (const juce::MidiMessage& message, int offset);
    /** The clock pass's messages wait in clockBuffer for the host MIDI pass, which sends them
        at their samples between its own (sendClockUpTo) and the rest after it. */
    void startClockSends (double startMs, double rate);
    void sendClockUpTo (int sample);
    void runHostMidiPass (juce::MidiBuffer& midi, int numSamples, double nowMs, double latencyMs);
    void queueForInstrument (const juce::uint8* data, int size, double dueMs);

    static juce::AudioProcessor::BusesProperties busesProperties();

    // The host's side of the plug-in (its wrapper's controller and listeners) is built and
    // taken down by the host on its own thread. A VST3 on Linux with no editor open runs its
    // messages on a thread of the plug-in's own: reports and renames from there would reach a
    // controller the host is still building or already taking down. So off the host's thread
    // the host is told only while the instance is started (from prepareToPlay to
    // releaseResources, which a host calls before it builds the controller anew or ends it),
    // under hostLinkLock, which releaseResources and the destructor take: they wait for a
    // report under way. What waits meanwhile is told when the host starts the instance.
    /** The thread the host built the processor on: its calls come from there. */
    const juce::Thread::ThreadID hostThread = juce::Thread::getCurrentThreadId();
    std::mutex hostLinkLock;
    bool hostLinkOpen = false; // under hostLinkLock
    // Renamed rows and a changed current program reach a VST3 host only as a restart of the
    // component, which the VST3 rules allow from the host's own UI thread alone. JUCE's wrapper
    // makes that restart on the thread that runs the plug-in's messages, whatever thread asks:
    // with no editor open on Linux that is the plug-in's own thread, not the host's. So the
    // values are told from any message thread, but the names and the program wait for the
    // host's thread: they are told once the host runs the plug-in's messages, which it does
    // from the moment it shows the editor (the editor asks for them again as it opens). A
    // host that restores a session tells its own side of the program and values itself.
    /** The reports queued for the host; the renames and the program too when the host's
        thread is the one that calls. */
    void tellHost (bool onHostThread);
    void openHostLink (bool open);
    /** Set from the editor's start to its end: only while an editor is open does the host run
        the plug-in's messages, so only then is it worth asking again for what waits. */
    std::atomic<bool> editorShown { false };
    static constexpr int namesRetryMs = 50;

public:
    /** The editor opens (true) or closes (false): what waited for the host's thread is asked
        for again. */
    void editorOpened (bool open);

private:
    // The bytes of the arrangement files as last read or written, so that an instance that
    // changed nothing writes nothing when it goes.
    juce::MemoryBlock bankFileContent, arrangementFileContent;
    static constexpr int64_t arrangementFileLimit = 1 << 20;
    /** The bank as this instance started with it: the records that differ from it when the
        instance goes are its own changes, the only ones written over another instance's. */
    juce::MemoryBlock bankAsLoaded;

    // A restored session on its way to the instrument: the row values the instrument was
    // last told before the restore (what it still has), kept until the message thread runs;
    // then the mixer and controller rows to send once the programs have gone out.
    void bringInstrumentToSession();
    void sendSessionValues();
    // A restore under way on another thread has not put its rows in place yet: the message
    // thread leaves the instrument alone until it has (the restore calls again at its end).
    mutable juce::CriticalSection sessionLock;
    bool sessionPending = false;
    int restoresUnderWay = 0;
    // The send count taken as the first restore not brought to the instrument yet began: the
    // host's messages numbered from it on wait in the sender until the session is in the
    // output's queue (0: none waits).
    juce::uint64 notesHeldFrom = 0;
    std::vector<int> valuesBeforeSession;
    static constexpr int valueNotKnown = std::numeric_limits<int>::min();
    std::vector<int> sessionRowsToSend; // message thread
    // The last session sent as one unit of the output's queue (see MIDI_PORTS_Control::
    // beginUnit), while nothing but values has been sent after it: a session brought to the
    // instrument while that one still waits whole takes its place. With it, what the
    // instrument held before it (the rows it was sent against) and the rows it was sent from
    // (message thread; the unit is cleared by an arrangement on any thread).
    std::atomic<juce::uint32> lastSessionUnit { 0 };
    // Whether that unit is an arrangement's (its programs and the rows behind them) rather than
    // a session's (under the send order lock).
    std::atomic<bool> lastUnitIsArrangement { false };
    // When the last session or arrangement went to the output (the layer's clock): a session
    // brought within the throttle's 100 ms of it is part of a burst and is held back.
    std::atomic<double> lastStateSentMs { -1.0e9 };
    std::vector<int> lastSessionBefore, lastSessionValues;
    // The rows the last session sent behind its programs (message thread): what of them had not
    // gone out when it gave way, the next one sends.
    std::vector<int> lastSessionRowsSent;

    /** Set once an arrangement is in effect: the host or the editor chose one, or a session or
        an arrangement image put one in place. Until then the rows hold the starting state, and
        a VST3 instance names no current program. */
    std::atomic<bool> arrangementInEffect { false };
    /** Runs a call on the message thread: soon (trigger) or after a delay (startTimer). */
    struct MessageThreadCall final : public juce::AsyncUpdater, public juce::Timer
    {
        explicit MessageThreadCall (std::function<void()> f) : call (std::move (f)) {}
        ~MessageThreadCall() override
        {
            cancelPendingUpdate();
            stopTimer();
        }
        void handleAsyncUpdate() override { call(); }
        void timerCallback() override
        {
            stopTimer();
            call();
        }
        std::function<void()> call;
    };
    // Declared last: gone before anything they call.
    MessageThreadCall sessionToInstrument { [this] { bringInstrumentToSession(); } };
    MessageThreadCall sessionValuesToInstrument { [this] { sendSessionValues(); } };
    /** Asks again, a moment later, for the renames and program that wait for the host's
        thread while the editor opens (the host takes over the plug-in's messages once the
        editor is in its window, a little after the editor is built). */
    MessageThreadCall namesForHostThread { [this] { engine.hostNotifier->notifyHost(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToviraAudioProcessor)
};
