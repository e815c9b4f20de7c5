#include "engine/MidiCntrState.h"

#include "engine/HostDetection.h"
#include "files/DataFolder.h"

#include <limits>

namespace
{
const juce::uint8 identityRequest[] = { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 };
}

/** The input thread asks for the input's reopening; it runs on the message thread. The engine
    may be removed on another thread meanwhile (a host's cleanup): the removal detaches it under
    the lock that a reopening under way holds, so it waits for that one to end and none starts
    afterwards. Each request carries the link it runs through, so one still queued when the
    engine goes, or never delivered, reaches nothing and frees the link with itself. */
struct MidiCntrState::InputResync
{
    explicit InputResync (MidiCntrState& e) : engine (&e) {}
    static void request (std::shared_ptr<InputResync> link)
    {
        juce::MessageManager::callAsync (
            [link]
            {
                const std::lock_guard<std::mutex> sl (link->lock);
                if (link->engine != nullptr)
                    link->engine->resynchroniseInput();
            });
    }
    void detach()
    {
        const std::lock_guard<std::mutex> sl (lock);
        engine = nullptr;
    }
    std::mutex lock;
    MidiCntrState* engine; // under lock
};

MidiCntrState::MidiCntrState()
{
    for (int i = 0; i < 4; ++i)
    {
        structureCounts[i].setSize (16, true);
        structureTables[i].setSize (2048, true);
    }
    hostNotifier = std::make_unique<HandlerComp>();
    inputResync = std::make_shared<InputResync> (*this);
    initialise();
}

void MidiCntrState::initialise()
{
    // 1. Channel tracking arrays get their full size now so that the MIDI input thread
    //    only ever replaces entries.
    programControllerValues.fill (-1);
    leftoverControllerValues.fill (-1);
    for (int channel = 0; channel < 16; ++channel)
    {
        selectedProgram.add (-1);
        bankSelectLsb.add (0);
        programChangeNumbers.add (0);
        incomingPrograms.add (0);
    }

    // Temporary files that a crash during a save left in the data folder (a cache's is the
    // size of the cache) go before anything is read or written there.
    DataFolder::removeStaleTemporaryFiles();

    // 2.-3. Settings: 55 fields from the file, then 32 fields "0".
    settingsFileIo (0);
    for (int i = 0; i < 32; ++i)
        settings.add ("0");

    // 4. The MIDI channel: a stored channel outside 1..16 is repaired to "1"; the engine
    //    always starts on channel 1.
    if (const int channel = settingAsNumber (SettingsField::MidiChannel); channel >= 1 && channel <= 16)
        midiChannel = channel;
    else
        settings.set (SettingsField::MidiChannel, "1");
    midiChannel = 1;

    // 5. Host parameter table.
    buildAutomationParameters();

    // 6.-8. Factory banks, setup 1 into the multi, program 1 on every channel.
    objectSet.loadFactoryBank (ObjectType::Program);
    objectSet.loadFactoryBank (ObjectType::Setup);
    objectSet.loadFactoryBank (ObjectType::FxChain);
    objectSet.setupBank.fetchSetup (1, objectSet.multi);
    for (int channel = 0; channel < 16; ++channel)
        selectChannelProgram (1, channel);

    // 9.-12. Ports, the port-name file and the saved ports.
    ports = std::make_unique<MIDI_PORTS_Control>();
    connectObjectTransfer();
    loadPortsFile (0);
    // The lists are read once now, whatever the port file names, so that the editor can tell
    // a system without MIDI devices from ports not chosen; the device watch keeps them.
    ports->refreshDeviceList (true);
    ports->refreshDeviceList (false);
    openSavedPort (true);
    openSavedPort (false);
    // From now on a device that goes or comes back is noticed (see midiDevicesChanged).
    ports->layer().addDeviceListListener (this);

    // 13. Switches.
    clockEnabled = settingAsNumber (SettingsField::ClockEnabled) == 1;
    thruHostToMidiOut = settingAsNumber (SettingsField::ThruHostToMidiOut) == 1;
    thruMidiInToHost = settingAsNumber (SettingsField::ThruMidiInToHost) == 1;
    programChangeAutomation = settingAsNumber (SettingsField::ProgramChangeAutomation) == 1;

    // 14. Only Logic uses the stored latency mode.
    hostUsesLatency = HostDetection::hostIsLogic() ? 1 : 0;

    // 15.-16. The latency block; "333" marks that it has been written.
    if (settingAsNumber (SettingsField::LatencyBlockMarker) != 333)
    {
        settings.set (SettingsField::LatencyBlockMarker, "333");
        for (int field = SettingsField::FirstUserLatency; field <= SettingsField::LastUserLatency; ++field)
            settings.set (field, "0");
        settings.set (SettingsField::LatencyMode, "402");
        settings.set (SettingsField::UserLatencyAnyRate, "0");
    }
    latencyMode = hostUsesLatency == 1 ? settingAsNumber (SettingsField::LatencyMode) : 0;
    // The stored text is kept as it is; the engine takes each latency held to the slider's range
    // (read wide, so that a number past an int's range is not wrapped into it).
    const auto latencyOf = [this] (int field)
    { return LatencyEntries::offered (settings[field].trimStart().getLargeIntValue()); };
    userLatencies.clearQuick();
    for (int field = SettingsField::FirstUserLatency; field <= SettingsField::LastUserLatency; ++field)
        userLatencies.set (field - SettingsField::FirstUserLatency, latencyOf (field));
    userLatencies.set (6, latencyOf (SettingsField::UserLatencyAnyRate));
}

MidiCntrState::~MidiCntrState()
{
    // No device-list notice reaches the engine from here on (one under way is waited for).
    if (ports != nullptr)
        ports->layer().removeDeviceListListener (this);
    // A running transfer ends first, so that no tick of its timer and no queued reply can
    // reach a store or the sender while they are taken down.
    objectSet.fifo.shutDown();
    transferActive = false;
    // The mute windows' timers are stopped before anything is taken down.
    stopTimer();
    sessionLeaving.stopTimer();
    settingsFileIo (1);
    saveReceivedObjects (true);

    // The ports go first so that no MIDI input callback runs while the rest is taken down.
    // A reopening of the input under way on the message thread ends first, and none starts
    // after (this may run on another thread: a host's cleanup).
    inputResync->detach();
    // The inputs close before the reopening's link goes and before the pointer is cleared:
    // once closed, no input callback runs that could ask for a reopening or read the ports.
    for (int index = 0; index < ports->inputs.size(); ++index)
        ports->closeDevice (true, index);
    inputResync.reset();
    ports.reset();
}

void MidiCntrState::transferEnded()
{
    saveReceivedObjects();
}

bool MidiCntrState::saveReceivedObjects (bool lastChance)
{
    // Only a store whose bytes changed since it was loaded or last saved is written; a failed
    // write leaves it changed, so the next occasion (the next range's end, an object the user
    // writes, the engine's end) tries again.
    juce::String why;
    if (objectSet.saveChangedStores (why, lastChance))
    {
        writeProblem = {};
        return true;
    }
    writeProblem = "Received objects not saved to disk (kept in memory, saved again later): " + why;
    return false;
}

// -- ports --------------------------------------------------------------------------------

void MidiCntrState::openMidiPort (bool isInput, int deviceIndex)
{
    if (ports == nullptr)
        return;
    ports->openDevice (isInput, deviceIndex, *this);
    if (isInput || ! ports->outputOpen)
        return;
    // What was to go out while no output was open goes now, behind the programs owed.
    if (outputHadOpened.exchange (true))
        sendRowsUnsent();
    // A session restored while no output was open has gone out with them now: its answers are
    // held until it has left.
    if (sessionOwedToOutput.exchange (false))
        sessionSentToInstrument();
}

void MidiCntrState::requestInputResync()
{
    if (! inputResyncPending.exchange (true) && inputResync != nullptr)
        InputResync::request (inputResync);
}

void MidiCntrState::resynchroniseInput()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (! inputResyncPending.exchange (false) || ports == nullptr || ! ports->inputOpen)
        return;
    const auto entry = ports->selectedEntry (true);
    if (entry == nullptr)
        return;
    const auto name = entry->deviceName;
    ports->closeDevice (true, ports->selectedInput.load());
    {
        const juce::ScopedLock sl (lock);
        sysexBuffer.clearQuick();
    }
    const int index = MidiDeviceLayer::current().inputNames().indexOf (name);
    if (index >= 0)
    {
        ports->refreshDeviceList (true);
        openMidiPort (true, index);
    }
    ++inputResyncs;
}

bool MidiCntrState::openSavedPort (bool isInput)
{
    const auto name = files.savedPortNames()[isInput ? 0 : 1];
    if (name.length() < 3 || ports == nullptr)
        return false;
    // The index is looked up in the list the ports hold after the refresh, so a device that
    // comes or goes between two looks at the system's list cannot shift it.
    ports->refreshDeviceList (isInput);
    const auto& list = isInput ? ports->inputs : ports->outputs;
    int index = -1;
    for (int i = 0; i < list.size() && index < 0; ++i)
        if (list.getUnchecked (i)->deviceName == name)
            index = i;
    if (index < 0)
        return false;
    openMidiPort (isInput, index);
    return isInput ? ports->inputOpen.load() : ports->outputOpen.load();
}

void MidiCntrState::midiDevicesChanged()
{
    if (ports == nullptr)
        return;
    bool lost = false, reopened = false;
    for (const bool isInput : { true, false })
    {
        const auto& open = isInput ? ports->inputOpen : ports->outputOpen;
        const bool wasOpen = open.load();
        // A device that is no longer listed is dropped and its port closed.
        ports->refreshDeviceList (isInput);
        if (wasOpen && ! open.load())
            lost = true;
        // The port file still names the device the user chose: when it is back, so is the port.
        if (! open.load() && openSavedPort (isInput))
            reopened = true;
    }
    // A transfer cannot go on without both ports: it stops and says that the instrument went,
    // rather than waiting out its time-outs and blaming the replies cut off by the unplugging.
    if (lost && (! ports->inputOpen.load() || ! ports->outputOpen.load()))
        objectSet.fifo.stopForLostLink();

    if (reopened)
        sendIdentityRequest(); // OFF-LINE until the instrument answers
    else if (lost)
        postEngineEvent (EngineEvent::make (EngineEventCode::InstrumentOffline, 0, 0));
    else
        postEngineEvent (EngineEvent::make (EngineEventCode::DevicesChanged, 0, 0));
}

// -- mute window and identity ---------------------------------------------------------------

void MidiCntrState::armModeChangeMute()
{
    // A fresh 2000 ms from this change; the callback runs on the message thread.
    modeChangeMuteEnds = juce::Time::getMillisecondCounterHiRes() + modeChangeMuteMs;
    if (modeChangePending)
        stopTimer();
    modeChangePending = true;
    startTimer (modeChangeMuteMs);
}

void MidiCntrState::holdAnswersForSession() noexcept
{
    sessionRestoreUnderWay = true;
    sessionAnswerMuteEnds = std::numeric_limits<double>::infinity();
}

void MidiCntrState::sessionSentToInstrument()
{
    // The answers come once the session has reached the instrument, behind whatever waited for
    // the cable before it: they are held until it has left and sessionAnswerMuteMs after.
    // With no output open it goes out when one opens (openMidiPort), and is looked after then;
    // until then only answers to what left before can come.
    sessionRestoreUnderWay = false;
    sessionOwedToOutput = ports != nullptr && ! ports->outputOpen;
    sessionLeaving.mark = ports != nullptr ? ports->sendMark() : MIDI_PORTS_Control::SendMark {};
    if (ports != nullptr && ports->outputOpen && ports->waitsBefore (sessionLeaving.mark))
    {
        sessionAnswerMuteEnds = std::numeric_limits<double>::infinity();
        sessionLeaving.startTimer (SessionLeaving::lookMs);
        return;
    }
    sessionLeaving.stopTimer();
    sessionAnswerMuteEnds = juce::Time::getMillisecondCounterHiRes() + sessionAnswerMuteMs;
}

void MidiCntrState::sessionMaybeLeft()
{
    // A session restored since holds the answers itself until it has gone out, and then looks
    // for when it has left.
    if (sessionRestoreUnderWay.load())
    {
        sessionLeaving.stopTimer();
        return;
    }
    // The device went with the session still on its way: what it owes goes out when the output
    // opens again.
    if (ports != nullptr && ! ports->outputOpen)
        sessionOwedToOutput = true;
    else if (ports != nullptr && ports->waitsBefore (sessionLeaving.mark))
        return;
    sessionLeaving.stopTimer();
    sessionAnswerMuteEnds = juce::Time::getMillisecondCounterHiRes() + sessionAnswerMuteMs;
}

bool MidiCntrState::answersHeldForSession() const noexcept
{
    return juce::Time::getMillisecondCounterHiRes() < sessionAnswerMuteEnds.load();
}

void MidiCntrState::sendPlayingMode (int mode)
{
    if (mode != 1 && mode != 2)
        return;
    const bool linked = ports != nullptr && ports->outputOpen;
    // The instrument answers a change of mode with a burst of its own messages, which the
    // engine ignores while it switches; the same mode again changes nothing there.
    if (playingMode.exchange (mode) != mode && linked)
        armModeChangeMute();
    // Through the ports' throttle: a burst of arrangements sends the first mode and the last.
    // With no output open the ports keep it for the next one opened.
    if (ports == nullptr)
        return;
    juce::Array<juce::uint8> triples;
    buildControllerSequence (triples, 0, 12, 0, 0, 0, 11, mode);
    juce::MidiBuffer sequence;
    addControllerSequence (sequence, triples);
    ports->sendPlayingModeSequence (sequence);
}

void MidiCntrState::timerCallback()
{
    // The timer may fire early (JUCE's timer thread counts the time it slept before a start
    // against the new countdown): the stored end decides, and until it has passed the timer
    // is set again for what remains.
    const auto remainingMs = [this] { return modeChangeMuteEnds.load() - juce::Time::getMillisecondCounterHiRes(); };
    if (remainingMs() > 0.0)
    {
        startTimer (juce::jmax (1, (int) std::ceil (remainingMs())));
        return;
    }
    stopTimer();
    modeChangePending = false;
    // A change armed on another thread meanwhile keeps its window.
    if (const double remaining = remainingMs(); remaining > 0.0)
    {
        modeChangePending = true;
        startTimer (juce::jmax (1, (int) std::ceil (remaining)));
    }
}

void MidiCntrState::sendIdentityRequest()
{
    postEngineEvent (EngineEvent::make (EngineEventCode::InstrumentOffline, 0, 0));
    if (ports != nullptr)
        ports->sendRawBytes (identityRequest, (int) sizeof (identityRequest));
}

// -- queues and listeners -------------------------------------------------------------------

void MidiCntrState::notifyStateListeners()
{
    // Listeners only schedule work and return at once, so they are called under the lock:
    // a listener that removes itself on another thread waits until the call is over.
    const juce::ScopedLock sl (lock);
    for (int i = stateListeners.size(); --i >= 0;)
        stateListeners.getUnchecked (i)->engineStateChanged();
}

void MidiCntrState::postEngineEvent (int32_t word)
{
    const juce::ScopedLock sl (lock);
    queues.addEngineEvent (word);
    notifyStateListeners();
}

void MidiCntrState::postEngineEvents (const int32_t* words, int count)
{
    if (words == nullptr || count <= 0)
        return;
    const juce::ScopedLock sl (lock);
    for (int i = 0; i < count; ++i)
        queues.addEngineEvent (words[i]);
    notifyStateListeners();
}

void MidiCntrState::postParameterPair (int row, int value)
{
    const juce::ScopedLock sl (lock);
    queues.addParameterWord (UiEventWord::make (UiEventKind::ValueChanged, row, 0, 0, value));
    notifyStateListeners();
}

void MidiCntrState::queueParameterEvent (int row, int value)
{
    {
        const juce::ScopedLock sl (lock);
        queues.addHostParameterPair (row, value);
    }
    hostNotifier->notifyHost();
}

void MidiCntrState::queueProgramHalves (int channel, int program, bool fromInstrument, bool byArrangement)
{
    if (juce::isPositiveAndBelow (channel, 16))
    {
        programFromInstrument[channel].store (fromInstrument ? program : 0);
        programSentByArrangement[channel].store (byArrangement ? program : 0);
    }
    // Stored before they are queued, as every row the engine reports: the host is told what
    // the rows hold, and a report taken late never stores an older program over a newer one.
    const int bankRow = AutomationParamTable::programBankRow (channel);
    const int numberRow = AutomationParamTable::programNumberRow (channel);
    {
        const juce::ScopedLock sl (lock);
        setParameterCurrentValue (bankRow, program / 128);
        setParameterCurrentValue (numberRow, program % 128);
    }
    queueParameterEvent (bankRow, program / 128);
    queueParameterEvent (numberRow, program % 128);
}

void MidiCntrState::queueSetupHalves (int setup)
{
    // As a channel's program: both halves are stored before either is reported, and the
    // number half's report sends the whole setup once.
    {
        const juce::ScopedLock sl (lock);
        setParameterCurrentValue (RowMultiBank, setup / 128);
        setParameterCurrentValue (RowMultiProgram, setup % 128);
    }
    queueParameterEvent (RowMultiBank, setup / 128);
    queueParameterEvent (RowMultiProgram, setup % 128);
}

void MidiCntrState::takeEditorQueues (juce::Array<int32_t>& events, juce::Array<uint64_t>& parameterWords)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (lock);
    queues.takeEditorQueues (events, parameterWords);
}

void MidiCntrState::takeHostParameterPairs (juce::Array<int>& rows, juce::Array<int>& values)
{
    const juce::ScopedLock sl (lock);
    queues.takeHostParameterPairs (rows, values);
}

void MidiCntrState::addToHostMidi (const juce::MidiMessage& message)
{
    addToHostMidiAt (message, juce::Time::getMillisecondCounter());
}

void MidiCntrState::addToHostMidiAt (const juce::MidiMessage& message, juce::uint32 nowMs)
{
    const juce::ScopedLock sl (lock);
    queues.addHostMidi (message, nowMs);
}

juce::uint32 MidiCntrState::hostMidiDropCount() const
{
    const juce::ScopedLock sl (lock);
    return queues.hostMidiDropCount();
}

void MidiCntrState::discardHostMidi()
{
    const juce::ScopedLock sl (lock);
    queues.hostMidi().clear();
}

void MidiCntrState::addStateListener (stateListener* listener)
{
    const juce::ScopedLock sl (lock);
    stateListeners.addIfNotAlreadyThere (listener);
}

void MidiCntrState::removeStateListener (stateListener* listener)
{
    const juce::ScopedLock sl (lock);
    stateListeners.removeAllInstancesOf (listener);
}

int MidiCntrState::stateListenerCount() const
{
    const juce::ScopedLock sl (lock);
    return stateListeners.size();
}

void MidiCntrState::addStateCable (stateCable* cable)
{
    const juce::ScopedLock sl (lock);
    stateCables.addIfNotAlreadyThere (cable);
}

void MidiCntrState::removeStateCable (stateCable* cable)
{
    const juce::ScopedLock sl (lock);
    stateCables.removeAllInstancesOf (cable);
}

bool MidiCntrState::hasStateCable (stateCable* cable) const
{
    const juce::ScopedLock sl (lock);
    return stateCables.contains (cable);
}

juce::Array<int32_t> MidiCntrState::pendingEngineEvents() const
{
    const juce::ScopedLock sl (lock);
    return queues.engineEvents();
}

juce::Array<uint64_t> MidiCntrState::pendingParameterWords() const
{
    const juce::ScopedLock sl (lock);
    return queues.parameterWords();
}

std::vector<std::pair<int, int>> MidiCntrState::pendingHostParameterPairs() const
{
    const juce::ScopedLock sl (lock);
    std::vector<std::pair<int, int>> pairs;
    const auto& rows = queues.hostParameterRows();
    const auto& values = queues.hostParameterValues();
    for (int i = 0; i < juce::jmin (rows.size(), values.size()); ++i)
        pairs.emplace_back (rows.getUnchecked (i), values.getUnchecked (i));
    return pairs;
}

juce::MidiBuffer MidiCntrState::pendingHostMidi() const
{
    const juce::ScopedLock sl (lock);
    return queues.hostMidi();
}

void MidiCntrState::replacePendingHostMidi (const juce::MidiBuffer& events)
{
    const juce::ScopedLock sl (lock);
    queues.hostMidi().clear();
    queues.hostMidi().addEvents (events, 0, -1, 0);
}

juce::Array<int32_t> MidiCntrState::takeEngineEvents()
{
    const juce::ScopedLock sl (lock);
    juce::Array<int32_t> events;
    queues.takeEngineEvents (events);
    return events;
}

void MidiCntrState::discardHostParameterPairs()
{
    const juce::ScopedLock sl (lock);
    queues.clearHostParameterPairs();
}

void MidiCntrState::discardQueues()
{
    const juce::ScopedLock sl (lock);
    queues.clearEditorAndHostQueues();
}

// -- copies for pages and tests -------------------------------------------------------------

StructureTables MidiCntrState::copyStructureTables() const
{
    const juce::ScopedLock sl (lock);
    StructureTables copy;
    for (int block = 0; block < 4; ++block)
    {
        copy.counts[block] = structureCounts[block];
        copy.tables[block] = structureTables[block];
    }
    return copy;
}

MidiCntrState::IncomingProgramTracking MidiCntrState::incomingProgramTracking() const
{
    const juce::ScopedLock sl (lock);
    return { bankSelectLsb, programChangeNumbers, incomingPrograms };
}
