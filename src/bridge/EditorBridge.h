#pragma once

#include "bridge/EditorSettings.h"
#include "bridge/EngineNews.h"
#include "bridge/HostSide.h"
#include "engine/EngineTypes.h"

#include <juce_events/juce_events.h>

#include <atomic>

class AutomationParamTable;
class MidiCntrState;
class QN6Class;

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
    /** The object set: the stores of programs, setups, FX chains and the rest (each store
        takes its own lock), the names the value texts read, and the transfer. The channel
        program copies and the multi in it are shared with the MIDI input thread: read them
        through this bridge's snapshots, never here. */
    QN6Class& objects();
    const QN6Class& objects() const;
    /** The engine itself, while the editor moves onto this bridge; gone once nothing uses it. */
    MidiCntrState& engineDuringMove() { return engine; }
    /** The channel (1-16) the on-screen and computer keyboards play. */
    int keyboardChannel() const;
    void setKeyboardChannel (int channel);

    // -- commands -----------------------------------------------------------------------------
    /** A row edited in the editor: into the engine, sent to the instrument, told to the host. */
    void editRow (int row, int value);
    /** Tells the instrument to play programs (1) or the multi (2). */
    void setPlayingMode (int mode);
    /** Sends one parameter edit to the instrument as a controller sequence (edit kind, channel,
        layer, the three address bytes); an edit of header bits is merged into the channel's
        program copy first, so that the whole byte goes. */
    void sendParameterEdit (int editKind, int channel, int layer, int address1, int address2, int address3, int value);

    // -- the shell: ports, identity, keyboard, latency, transfer panel (src/editor) ----------

    // -- the pages: mixer, CONTROLS, program page, parameter table, write dialog (src/pages) --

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
    /** Sends a change message on the message thread whenever the instrument edited the
        multi; what changed is read through multiSnapshot. */
    juce::ChangeBroadcaster& multiChanges();
    /** The setup the multi was last loaded with as the one being edited (1 at start). */
    int currentSetup() const;
    /** Loads setup n of the setup store into the edited multi under the engine's lock (a
        number of 0 or below loads nothing); asCurrent makes n the setup being edited too. */
    void loadSetup (int setup, bool asCurrent);
    /** The user chose setup n in the setup list. Committed (clicked, stepped, typed): the host
        is told the multi bank and program rows (n / 128, n % 128) and sends the setup; only
        moved onto: the editor alone hears the shown-setup row. Loads nothing. */
    void reportSetupChoice (int setup, bool committed);
    /** Whether the host's program changes reach the instrument (an arrangement sent in multi
        mode then plays its setup). */
    bool programChangesAutomated() const;

    // -- the library window: libraries, banks, presets (src/library) ---------------------------

    // -- checks ---------------------------------------------------------------------------------
    /** Calls made on a thread an entry is not meant for, in this process (tests). */
    static int wrongThreadCalls() noexcept { return wrongThreadCount.load(); }

private:
    void engineStateChanged() override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { deliverNews(); }
    /** Counts (and asserts in a debug build) a call from a thread other than the message
        thread when no thread holds the message manager's lock for it. */
    void checkMessageThread() const;
    static std::atomic<int> wrongThreadCount;

    MidiCntrState& engine;
    HostSide& host;
    EditorSettings& settings;
    Listener* listener = nullptr;

    // The drained queues, kept between deliveries so that a delivery allocates nothing once
    // they have grown.
    juce::Array<int32_t> drainedEvents;
    juce::Array<uint64_t> drainedWords;
    EngineNews news;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBridge)
};
