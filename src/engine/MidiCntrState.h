#pragma once

#include "engine/EngineTypes.h"
#include "engine/MIDI_PORTS_Control.h"
#include "engine/PlugBank.h"
#include "objects/QN6Class.h"
#include "parameters/AutomationParamTable.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

class FeelAndLook;
class StsResor;

/** Something the editor's side makes and the engine keeps for the rest of its life (the
    skin painter, the widget images): the engine owns it without knowing its type, so the
    engine builds without the widget set. The maker hands in the matching deleter. */
template <typename Type>
using UiOwned = std::unique_ptr<Type, void (*) (Type*)>;

/** Wakes the processor on the message thread when parameter values are queued for the host.
    Hosts create and destroy plug-ins on threads of their choosing, where JUCE's listener lists
    may not be touched; so the one listener, the processor, is held in an atomic and called
    from an asynchronous update with this object as the source. */
class HandlerComp : public juce::ChangeBroadcaster, private juce::AsyncUpdater
{
public:
    HandlerComp() = default;
    ~HandlerComp() override { cancelPendingUpdate(); }

    void setHostListener (juce::ChangeListener* newListener) noexcept { hostListener.store (newListener); }

    /** Safe from any thread: the listener runs later on the message thread. */
    void notifyHost() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override
    {
        if (auto* listener = hostListener.load())
            listener->changeListenerCallback (this);
    }

    std::atomic<juce::ChangeListener*> hostListener { nullptr };
};

/** The engine: everything the plug-in knows about the link to the instrument. The processor
    holds exactly one for its whole life. It owns the MIDI ports, the settings list, the host
    parameter table, the object set with its stores, the arrangement bank, the skin holders,
    the queues towards the editor and the host, and the lock that guards what threads share. */
class MidiCntrState : public juce::MidiInputCallback,
                      private juce::Timer,
                      public MIDI_OUTListener,
                      public AutomationParamTable
{
public:
    MidiCntrState();
    ~MidiCntrState() override;

    // Incoming MIDI (MIDI input thread)
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int numBytesSoFar, double timestamp) override;

    // Ports
    void openMidiPort (bool isInput, int deviceIndex) override;
    void portIdle() override {}

    // The mute window after a playing-mode change
    void armModeChangeMute();
    static constexpr int modeChangeMuteMs = 2000;

    /** Posts EngineEventCode::InstrumentOffline and sends the universal identity request. */
    void sendIdentityRequest();

    // Queues towards the editor and the host (EngineQueues.cpp)
    void postEngineEvent (int32_t word);
    void postParameterPair (int row, int value);
    void queueParameterEvent (int row, int value);
    void addToHostMidi (const juce::MidiMessage& message);
    /** addToHostMidi with the millisecond counter given (tests). */
    void addToHostMidiAt (const juce::MidiMessage& message, juce::uint32 nowMs);
    void addStateListener (stateListener* listener);
    void removeStateListener (stateListener* listener);
    /** Hands both editor queues over whole (oldest first) and empties them, keeping their storage. */
    void takeEditorQueues (juce::Array<int32_t>& events, juce::Array<uint64_t>& parameterWords);
    /** Hands the host-notification pairs over whole and empties them. */
    void takeHostParameterPairs (juce::Array<int>& rows, juce::Array<int>& values);

    // Maker messages and MIDI senders (MidiSenders.cpp)
    void sendSysexBody (const void* buffer, int length);
    static void sendSysexPayload (MIDI_PORTS_Control& ports, const juce::MemoryBlock& payload);
    void sendObjectName (int command, int objectId, int slot, const juce::String& name);
    static int charCodeOf (const juce::String& character);
    void requestObject (int kind, int objectId);
    // Object transfer (objects/transfer/TransferEngineLink.cpp): wires the mailbox to the
    // sender, the stores and the device layer's clock.
    void connectObjectTransfer();
    static void buildControllerSequence (juce::Array<juce::uint8>& out, int channel, int address1, int address2,
                                         int address3, int address4, int address5, int value);
    /** Adds the seven controller changes of a built sequence to buffer at samplePosition. */
    static void addControllerSequence (juce::MidiBuffer& buffer, const juce::Array<juce::uint8>& triples, int samplePosition = 0);
    void sendControllerAddress (int channel, int parameter, int value);
    void sendNoteOn (int channel, int key, int velocity);
    void sendNoteOff (int channel, int key);
    void sendPitchBend (int channel, int value, bool alsoToHost);
    void sendModWheel (int channel, int value, bool alsoToHost);
    void sendModWheelToHost (int channel, int value);
    void sendPitchBendToHost (int channel, int value);
    juce::String parameterBaseName (int row) const;

    // Parameter sender (ParameterSender.cpp)
    void sendParameterChange (int row, int value, int latencyMs, double sampleRate);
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
    /** incomingPrograms value of a channel whose program was last chosen elsewhere. */
    static constexpr juce::uint16 noIncomingProgram = 0xFFFF;

    // Channel programs and their structure
    void selectChannelProgram (int program, int channel);
    void applyParameterChange (int row, int value, bool notify);
    void readProgramStructure (int channel, int insertChain, int aux1Chain, int aux2Chain);
    /** For an Insert, AUX 1 or AUX 2 FX chain row: reads the row's channel structure again
        with value as that path's chain and the channel's stored chains on the other two
        paths; other rows are left alone. Takes the lock: message and MIDI input threads. */
    void readStructureWithChain (int row, int value);
    /** Sends a parameter edit as a controller sequence; edits of header bits are merged into
        the channel's program copy first so that the whole byte is sent. */
    void sendParameterEdit (juce::uint8 editMode, juce::uint8 address110, juce::uint8 channel, juce::uint8 address111,
                            juce::uint8 address112, juce::uint8 address113, juce::uint8 address114, int value);
    /** The connected instrument's name, read under the lock (the input thread writes it). */
    juce::String deviceNameForDisplay() const;

    // Settings file
    void settingsFileIo (int save);
    void defaultSettings();
    static juce::String joinSettingsFields (const juce::StringArray& fields);
    static juce::StringArray splitSettingsFields (const juce::String& text);
    int settingAsNumber (int field) const;
    static juce::File settingsFilePath();

    // Port-name file and data folder
    void loadPortsFile (int save);
    void savePortsFile();
    static juce::MemoryBlock encodePortNames (const juce::StringArray& names);
    static bool decodePortNames (const juce::MemoryBlock& data, juce::StringArray& names);
    static juce::File portsFilePath();

    // -- members --------------------------------------------------------------------------
    juce::Array<int> hostParamValues;
    juce::Array<int> hostParamIndexes;
    juce::Array<stateCable*> stateCables;
    std::unique_ptr<HandlerComp> hostNotifier;
    /** Knob and fader-cap images, made by StsResor::forEngine on first use (message thread). */
    UiOwned<StsResor> widgetImages { nullptr, nullptr };
    std::unique_ptr<MIDI_PORTS_Control> ports;
    juce::StringArray savedPortNames;
    juce::Array<int32_t> engineEvents;
    juce::Array<uint64_t> parameterEvents;
    /** Written by the audio thread (and prepareToPlay), read by the parameter senders. */
    std::atomic<double> sampleRate { 44100.0 };
    int blockSize = 0;
    juce::String connectedDeviceName;
    int latencyMode = 0;
    juce::Array<int> userLatencies;
    std::atomic<int> sampleRateCode { 0 };
    bool overlayShown = false;
    int hostUsesLatency = 0;
    std::atomic<bool> clockEnabled { false };
    int midiChannel = 1;
    bool keyboardVisible = false;
    std::atomic<bool> thruMidiInToHost { false };
    std::atomic<bool> thruHostToMidiOut { false };
    std::atomic<bool> programChangeAutomation { false };
    std::atomic<bool> transferActive { false };
    std::atomic<bool> modeChangePending { false };
    /** Hosts ask for and set the current program on threads of their choosing. */
    std::atomic<int> currentArrangement { 0 };
    int keyboardOctave = 3;
    int keyboardVelocity = 100;
    juce::StringArray settings;
    juce::Array<juce::uint8> bankSelectLsb;
    juce::Array<juce::uint8> programChangeNumbers;
    juce::Array<juce::uint16> incomingPrograms;
    juce::MemoryBlock structureCounts[4];
    juce::MemoryBlock structureTables[4];
    juce::Array<int> selectedProgram;
    QN6Class objectSet;
    int playingMode = 1;
    PlugBank plugBank;
    /** The editor's look-and-feel, made by FeelAndLook::forEngine on first use (message thread). */
    UiOwned<FeelAndLook> skinPainter { nullptr, nullptr };
    bool setupPanelOpen = false;
    juce::Array<juce::uint8> sysexBuffer;
    juce::MidiBuffer hostMidi;
    juce::CriticalSection lock;
    juce::Array<stateListener*> stateListeners;

    /** Events older than this are dropped from hostMidi at each insert. */
    static constexpr int hostMidiMaxAgeMs = 500;
    /** Engine-to-editor and host-notification queues keep at most this many entries while
        nobody drains them; what the editor and host need (the latest on-line state, the
        latest value of every row) survives the bound. */
    static constexpr int maxQueuedEvents = 4096;

private:
    void initialise();
    void timerCallback() override;
    void notifyStateListeners();
    void prepareQueues();
    void compactEngineEvents();
    void compactParameterEvents();
    void compactHostParameterPairs();
    juce::MidiBuffer hostMidiScratch;
    std::vector<int> rowLastIndex; // one entry per 16-bit row, for the queue compaction
    void openSavedPort (bool isInput);
    void writeCacheFiles();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCntrState)
};
