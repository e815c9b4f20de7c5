#pragma once

#include "bridge/BridgeTypes.h"
#include "bridge/EditorSettings.h"
#include "bridge/EngineNews.h"
#include "bridge/HostSide.h"
#include "bridge/TransferHandle.h"
#include "engine/EngineTypes.h"
#include "objects/ObjectStore.h"
#include "objects/ProgramLayout.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class AutomationParamTable;
class MidiCntrState;
class ObjectNameSource;

/** The one door between the editor and the engine. The editor's pages, selectors, dialogs
    and library window hold an EditorBridge, never the engine or the processor: they give it
    commands (select a program, edit a row, send or write an object, open a port), read
    snapshots it returns by value, and hear the engine's news as typed values on the message
    thread.

    Threads. Every entry is for the message thread (or a thread holding the message manager's
    lock, as a host that builds its editor elsewhere does): each one checks it, a debug build
    asserts, and wrongThreadCalls() counts the calls made elsewhere. What the engine shares
    with its other threads is read here under the engine's lock (see the threading contract
    in MidiCntrState.h); the editor never takes that lock, and no snapshot keeps it.

    Channels cross it as Channel (index 0-15), stored programs and setups as ProgramNumber and
    SetupNumber (the record number, bank * 128 + number in bank); the engine's own counting
    (the keyboards' channel 1-16) stays behind it.

    The processor owns one for its whole life, next to the engine and the editor's settings;
    a page test may build one over a headless engine with a stub HostSide. */
class EditorBridge : private stateListener, private juce::AsyncUpdater
{
public:
    EditorBridge (MidiCntrState& engine, HostSide& host, EditorSettings& settings);
    ~EditorBridge() override;

    // -- news from the engine ---------------------------------------------------------------
    /** Hears the engine's news on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void engineNewsArrived (const EngineNews& news) = 0;
    };
    /** The one listener (the editor's main component), or nullptr when the editor goes. From
        then on the engine's posts schedule a delivery to it. */
    void setListener (Listener* newListener);
    /** Takes what the engine reported and hands it to the listener now. */
    void deliverNews();
    /** Delivers on the next turn of the message loop (any thread). */
    void deliverNewsSoon() { triggerAsyncUpdate(); }

    // -- the editor's own settings and the tables every page reads ----------------------------
    EditorSettings& editorSettings();
    /** The parameter table's fixed columns (kinds, channels, ranges, formats) and the value
        column, which is read without a lock. */
    const AutomationParamTable& parameters() const;
    /** A row's value as the engine holds it now. */
    int rowValue (int row) const;
    /** The text the pages show for a value of a row: the row's display format, object names
        read from the stores. */
    juce::String rowValueText (int row, int value) const;
    /** The channel the on-screen and computer keyboards play. */
    Channel keyboardChannel() const;
    /** Outside the 16 channels the keyboards play the nearest one. */
    void setKeyboardChannel (Channel channel);

    // -- commands -----------------------------------------------------------------------------
    /** A row edited in the editor: into the engine, sent to the instrument, told to the host. */
    void editRow (int row, int value);
    /** Tells the instrument to play programs (1) or the multi (2). */
    void setPlayingMode (int mode);
    /** Sends one parameter edit to the instrument as a controller sequence (edit kind, channel,
        layer, the three address bytes); an edit of header bits is merged into the channel's
        program copy first, so that the whole byte goes. */
    void sendParameterEdit (int editKind, Channel channel, int layer, int address1, int address2, int address3,
                            int value);
    /** A zone edit of the multi is edit kind 5 with the zone as layer, address (0, 0, mode):
        mode 14 the zone's program, 15 its low key, 16 its high key. The instrument does not
        always echo one back, so sendParameterEdit also writes it into the edited multi: the
        setup page shows what the user sent when it comes back. */
    static constexpr int zoneEditKind = 5, zoneProgramMode = 14, zoneLowKeyMode = 15, zoneHighKeyMode = 16;

    // -- the shell: ports, identity, keyboard, latency, transfer panel (src/editor) ----------
    /** The MIDI ports as the MIDI window lists them: each device's name and identifier, the
        chosen devices (index into the lists, -1 none) and whether the chosen ports are open;
        and for the advice the editor gives, what became of the device the user chose. */
    struct MidiPortsView
    {
        /** False when the engine has no port control (nothing to list, nothing chosen). */
        bool available = false;
        juce::StringArray inputNames, inputIds, outputNames, outputIds;
        int selectedInput = -1, selectedOutput = -1, selectedInput2 = -1;
        bool inputOpen = false, outputOpen = false;

        /** What stands behind a port. */
        enum class PortState
        {
            /** No device chosen (NONE). */
            NotChosen,
            Open,
            /** The chosen device is not listed (unplugged, switched off): it is opened again
                by itself when it comes back. */
            Gone,
            /** The chosen device is listed but could not be opened. */
            NotOpened
        };
        PortState inputState = PortState::NotChosen, outputState = PortState::NotChosen;
        /** The device names the user chose ("" for none), kept while the devices are gone. */
        juce::String chosenInput, chosenOutput;
        /** The system lists no MIDI device at all. */
        bool noDevice() const noexcept { return available && inputNames.isEmpty() && outputNames.isEmpty(); }
    };
    /** The ports now; with refreshDeviceLists the system's device lists are read again first
        (a device may have come or gone since the last look; the engine's device watch keeps
        them within one look of the system's otherwise). */
    MidiPortsView midiPorts (bool refreshDeviceLists);
    /** Opens the port of the device with this identifier, found in the system's list as it
        is now; an empty identifier, or a device that went, closes the port. Returns whether
        the port is open afterwards. */
    bool openPort (bool isInput, const juce::String& deviceIdentifier);
    /** The port name kept for the next start ("NONE" for none), and the file that keeps it. */
    void setSavedPortName (bool isInput, const juce::String& name);
    void savePortNames();
    /** Asks the instrument who it is; the answer (or its absence) comes as news. */
    void sendIdentityRequest();
    /** The name of the instrument on the ports, as the footer shows it. */
    juce::String connectedDeviceName() const;
    /** Why the received objects could not be written to the data folder when a transfer last
        ended ("" when they were): the transfer dialog's last line. */
    juce::String libraryWriteProblem() const;

    /** The on-screen and computer keyboards: notes and wheels on a channel, the wheels also to
        the host. */
    void sendNoteOn (Channel channel, int key, int velocity);
    void sendNoteOff (Channel channel, int key);
    /** value: the bend's 14 bits (8192 centre). */
    void sendPitchBend (Channel channel, int value);
    void sendModWheel (Channel channel, int value);
    /** Shows or hides the keyboard panel: kept in the editor's settings for the next opening. */
    void setKeyboardVisible (bool visible);

    /** A field of the settings list (SettingsField), and the file that keeps the list. */
    void setSetting (int field, const juce::String& value);
    void saveSettings();

    /** The MIDI latency the engine adds to clock, thru and parameter messages, as the latency
        panel shows it: whether the host brings latency presets, the latency mode (0..99 the
        user's latencies by rate, 400 the "USER" entry, 401..403 a built-in table), the
        sample rate's code and the user's latencies in ms. */
    struct LatencySettings
    {
        int hostUsesLatency = 0;
        int latencyMode = 0;
        int sampleRateCode = 0;
        juce::Array<int> userLatencies;
    };
    LatencySettings latency() const;
    /** The latency panel's edit: into the engine (the audio thread reads it) and the settings
        file. Entries past the engine's seven are ignored. */
    void setLatency (int latencyMode, const juce::Array<int>& userLatencies);

    /** The MIDI window's switches: the clock to the instrument, the thru paths and program
        changes as host automation. */
    enum class MidiSwitch
    {
        Clock,
        ThruHostToMidiOut,
        ThruMidiInToHost,
        ProgramChangeAutomation
    };
    bool midiSwitch (MidiSwitch which) const;
    /** Sets a switch in the engine and in the settings list (the file is written by saveSettings). */
    void setMidiSwitch (MidiSwitch which, bool on);

    /** While a receive dialog is open the instrument's maker messages go to the transfer
        mailbox rather than to the parameter rows; endReceive gives them back to the rows
        (the dialog closed, the panel or the editor went). */
    void startReceive();
    void endReceive();

    // -- the pages: mixer, CONTROLS, program page, parameter table, write dialog (src/pages) --
    /** A copy of a channel's program as the engine holds it now: its bytes, layers and trailing
        block, the structure read from them and what the instrument's last edit changed. The
        MIDI input thread replaces these when the instrument sends a program, so the copy is
        taken under the engine's lock; an empty copy for a channel outside 0-15. */
    struct ChannelProgram
    {
        juce::MemoryBlock programBytes;
        juce::Array<juce::MemoryBlock> layers;
        juce::MemoryBlock extraBytes;
        ProgramStructure structure;
        int changeCode = 0;
    };
    /** Which parts a copy holds: the parameter table needs only the bytes and the structure,
        and the layers are most of a program's size. */
    enum class ProgramParts
    {
        whole,
        bytesAndStructure
    };
    ChannelProgram channelProgram (Channel channel, ProgramParts parts = ProgramParts::whole) const;
    /** The head of a channel's program copy (name, bytes 0-19, and category, byte 30), at most
        32 bytes, copied under the lock without copying the rest: what a mixer strip shows. */
    struct ProgramHead
    {
        juce::uint8 bytes[32] {};
        int size = 0;
    };
    ProgramHead channelProgramHead (Channel channel) const;
    /** The controllers each channel's program assigns (EngineTypes.h), copied under the lock:
        the MIDI input thread rewrites them when a program arrives. */
    StructureTables structureTables() const;
    /** The structure tables with the names the structure reader gave the rows of channel's
        controllers (the labels of the program page's controls; indexed by the table's byte,
        0-255), both read in one go under the lock so that a name belongs to the table it is
        shown with. */
    struct AssignedControls
    {
        Channel channel;
        StructureTables tables;
        juce::StringArray controllerCodes;
    };
    AssignedControls assignedControls (Channel channel) const;
    /** A row's name without its channel, as the pages' hover labels show it. */
    juce::String parameterBaseName (int row) const;
    /** True for a controller row that the channel's program assigns without a value (its
        parameter table's entry value reads "---") while the row still holds what was there
        before the program came: the row has no value of this program to show. */
    bool controllerValueLeftOver (int row) const;
    /** True when the instrument plays programs (playing mode 1), false for the multi. */
    bool programMode() const;
    /** What the host hears of a program chosen on the program page. */
    enum class ProgramReport
    {
        bankAndNumberRows, // the user chose it: the bank and number rows, whose parameter calls send it
        programRow         // it was applied: the channel's program row
    };
    /** Puts a stored program into channel's copy, reads its structure and tells the host. */
    void selectProgram (Channel channel, ProgramNumber program, ProgramReport report);
    /** SEND put a stored program into channel's edit slot: the channel now plays it,
        as if the instrument had selected it. Its copy is taken from the store again (also
        when it was the channel's program already, whose copy may hold edits), the structure
        is read, the host hears the Program and bank rows and the pages the channel's program
        row. Nothing goes to the instrument: it holds the program's bytes already, and a program
        change would load its own stored program over them. */
    void takeSentProgram (Channel channel, ProgramNumber program);
    /** In program mode, tells the instrument which channel the editor works on (the maker
        command 0x40 with the channel); nothing without an output port. */
    void sendCurrentChannel (Channel channel);
    /** Changes the bytes of a channel's program copy under the lock: write gets the copy's
        program bytes and returns whether it changed them, as this does. The change stays in
        the editor's copy until it is sent; write must be short and must not call the bridge. */
    bool writeChannelProgramBytes (Channel channel, const std::function<bool (juce::MemoryBlock&)>& write);
    /** For an Insert, AUX 1 or AUX 2 FX chain row: reads the row's channel structure again with
        value as that path's chain and the channel's stored chains on the other two. */
    void readStructureWithChain (int row, int value);
    /** Sends a program's category (parameter 0) or sub-category (1) choice on a channel as a
        controller sequence. */
    void sendControllerAddress (Channel channel, int parameter, int value);
    /** Sends one edit-data message body (maker header and end added on the way). */
    void sendSysexBody (const juce::MemoryBlock& body);
    /** Names a program (with the channel's slot) or a setup at a position of the instrument:
        the write of the write dialog. Nothing goes for a number below 1. */
    void sendObjectName (ProgramNumber destination, Channel channel, const juce::String& name);
    void sendObjectName (SetupNumber destination, const juce::String& name);
    /** Asks the instrument for one stored program or setup through the object transfer. The
        transfer flag goes up before the request leaves, so that the instrument's first answer
        already takes the transfer's road; finishObjectRequest lowers it again. */
    void requestObject (ProgramNumber program);
    void requestObject (SetupNumber setup);
    /** Lowers the transfer flag unless the object transfer still runs (another range, or the
        request that did start). */
    void finishObjectRequest();

    // -- the setup page and the object selectors (src/selectors) -------------------------------
    /** One zone of the edited multi as the setup page shows it, the bytes as the instrument
        stored them, before the page's limits: the status (signed byte 2), the program (signed
        16 bits at the zone's tail field), the lowest and the highest key (bytes 18 and 19). */
    struct ZoneFields
    {
        bool present = false; // false: the multi holds no zone there, which reads as zeros
        int status = 0;
        int program = 0;
        int lowKey = 0;
        int highKey = 0;
    };
    /** The edited multi as the setup page shows it: the zone count of its common part as
        stored (0-255; the long form keeps it at byte 67, the short one at 49) and the fields
        of the first min (count, 16) zones. */
    struct MultiSnapshot
    {
        static constexpr int maxZones = 16;
        int zoneCount = 0;
        std::array<ZoneFields, maxZones> zones {};
    };
    /** Copies the edited multi under the engine's lock, where the MIDI input thread writes
        the instrument's edits of it; the zone layout is walked again first, as every reader
        of the multi's zones does. */
    MultiSnapshot multiSnapshot();
    /** Writes a zone edit sent to the instrument (mode 14, 15 or 16 of zone 0-15) into the
        edited multi, under the engine's lock. A zone the multi lacks, or too short to hold
        the field, keeps its bytes. */
    void keepZoneEdit (int zone, int mode, int value);
    /** Sends a change message on the message thread whenever the instrument edited the
        multi; what changed is read through multiSnapshot. */
    juce::ChangeBroadcaster& multiChanges();
    /** The setup the multi was last loaded with as the one being edited (1 at start). */
    SetupNumber currentSetup() const;
    /** Loads a setup of the setup store into the edited multi under the engine's lock (a
        number of 0 or below loads nothing); asCurrent makes it the setup being edited too. */
    void loadSetup (SetupNumber setup, bool asCurrent);
    /** The user chose a setup in the setup list. Committed (clicked, stepped, typed): the multi
        bank and program rows (bank, number in bank) hold it and the host is told them; the
        number row's report sends the setup, once. Only moved onto: the editor alone hears the
        shown-setup row. Loads nothing. */
    void reportSetupChoice (SetupNumber setup, bool committed);
    /** Whether the host's program changes reach the instrument (an arrangement sent in multi
        mode then plays its setup). */
    bool programChangesAutomated() const;

    // -- the object stores, read-only, and the object transfer ---------------------------------
    // The stores change only on the message thread (a transfer storing what it received), and
    // every read of a store takes the store's own lock: a const store is a safe view of it.
    const ObjectStore& programStore() const;
    const ObjectStore& setupStore() const;
    const ObjectStore& fxChainStore() const;
    /** The store of an object type (nullptr for FX presets and unknown codes): the lists of
        the object selectors and the transfer dialog's guess of what a range holds. */
    const ObjectStore* storeFor (int objectType) const;
    /** Sends a change message on the message thread whenever the program, setup or FX-chain
        store changed (a receive stored what the instrument sent, a write came back, a bank
        was loaded into it); nullptr for other types. Every view that names an object of the
        store listens, and reads the names again. */
    juce::ChangeBroadcaster* storeChanges (int objectType);
    /** Where value texts and value menus read object names: the stores above. */
    const ObjectNameSource& objectNames() const;
    /** The FX chains of an effect category (FxChainCategory, 0..count-1; none outside), in
        the index's order: a copy, taken under the chains' measure lock. The index is built
        on the first call. */
    juce::Array<int> fxChainsOfCategory (int category);
    /** The object transfer as the transfer and write dialogs drive it. */
    TransferHandle& transfer();

    // -- the library window: libraries, banks, presets (src/library) ---------------------------
    // The arrangement bank (the 64 arrangements the host sees as programs) is shared with the
    // host's threads and guarded by its own lock, which each of these takes for the one read or
    // write; the engine's lock is not needed for it.
    /** A slot's name as the bank holds it (trailing spaces kept); empty outside 0-63. */
    juce::String arrangementName (int slot) const;
    /** A copy of a slot's 300-byte record; empty outside 0-63. */
    juce::MemoryBlock arrangementRecord (int slot) const;
    /** Replaces a slot's record (LOAD PRESET; the caller has checked the record). */
    void storeArrangementRecord (int slot, const juce::MemoryBlock& record);
    /** Gives a slot a new name (RENAME). */
    void renameArrangement (int slot, const juce::String& name);
    /** Stores the instrument's present set-up into a slot under a name (SET CURRENT): the
        channel programs and the arrangement rows as the engine holds them now, the reserved
        bytes of the bank's current record. */
    void storeCurrentArrangement (int slot, const juce::String& name);
    /** A slot shown in the PRESET BANK becomes the bank's current record, so that a SET
        CURRENT that follows builds on it; returns its 16 channel programs (by channel index). */
    std::array<ProgramNumber, Channel::count> pickArrangement (int slot);
    /** The whole bank as a bank file holds it: the tag, the version, the 64 records (the
        host's state adds the session, a bank file does not). */
    juce::MemoryBlock arrangementBankImage() const;
    /** Slots were edited since the bank last came from or went to a bank file. The bank keeps
        this, so that it outlives the library window. */
    bool arrangementBankEdited() const;
    void setArrangementBankEdited (bool edited);
    /** Loads a bank image (checked by the caller) as the host's state would be loaded. */
    void loadArrangementBank (const juce::MemoryBlock& image);
    /** Makes a slot the host's current program (APPLY): its arrangement goes to the instrument. */
    void selectArrangement (int slot);
    /** The current arrangement as an arrangement file image, as the host gets it (ADD CURRENT). */
    juce::MemoryBlock currentArrangementImage();
    /** Puts an arrangement file image into effect, as the host's program state would be
        (APPLY of a library entry; the caller has checked it). */
    void applyArrangementImage (const juce::MemoryBlock& image);

    // -- checks ---------------------------------------------------------------------------------
    /** Calls made on a thread an entry is not meant for, in this process (tests). */
    static int wrongThreadCalls() noexcept { return wrongThreadCount.load(); }
    /** While one lives, such calls are counted without the debug build's assertion (the
        tests of the check itself). */
    struct QuietThreadCheck
    {
        QuietThreadCheck() noexcept { ++quietChecks; }
        ~QuietThreadCheck() { --quietChecks; }
    };

private:
    void engineStateChanged() override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { deliverNews(); }
    /** Counts (and asserts in a debug build) a call from a thread other than the message
        thread when no thread holds the message manager's lock for it. */
    void checkMessageThread() const;
    static std::atomic<int> wrongThreadCount, quietChecks;

    MidiCntrState& engine;
    HostSide& host;
    EditorSettings& settings;
    Listener* listener = nullptr;
    std::unique_ptr<ObjectNameSource> names;
    TransferHandle transferHandle;

    // The drained queues, kept between deliveries so that a delivery allocates nothing once
    // they have grown.
    juce::Array<int32_t> drainedEvents;
    juce::Array<uint64_t> drainedWords;
    EngineNews news;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBridge)
};
