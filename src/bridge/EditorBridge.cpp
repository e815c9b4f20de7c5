/*
 * Turns engine event words into typed news for one listener, and passes row, playing mode,
 * keyboard channel and parameter edits back towards the engine. A post from the engine only
 * schedules an asynchronous update; deliverNews then drains the engine's queues on the message
 * thread, translates the words and calls the listener directly. The drained arrays and the news
 * object are reused without a lock of their own, which is why delivery has to stay on that thread.
 * News flows by itself only after setListener has registered the bridge.
 */
#include "bridge/EditorBridge.h"

#include "engine/MidiCntrState.h"
#include "objects/QN6ObjectNames.h"
#include "parameters/ValueTexts.h"

std::atomic<int> EditorBridge::wrongThreadCount { 0 }, EditorBridge::quietChecks { 0 };

namespace
{
/** The typed form of an engine event word: an engine code or a channel message's status. */
EngineNotice noticeOf (int32_t word)
{
    EngineNotice notice;
    const int code = EngineEvent::code (word);
    const int data = EngineEvent::data (word);
    switch (code)
    {
    // Engine codes are compared whole, before the mask below can reduce them to a status nibble.
    // They return early, so their notices keep the default channel, number and value.
    case EngineEventCode::InstrumentOnline:
        notice.kind = EngineNotice::Kind::InstrumentOnline;
        return notice;
    case EngineEventCode::InstrumentOffline:
        notice.kind = EngineNotice::Kind::InstrumentOffline;
        return notice;
    case EngineEventCode::ArrangementSent:
        notice.kind = EngineNotice::Kind::ArrangementSent;
        return notice;
    case EngineEventCode::DevicesChanged:
        notice.kind = EngineNotice::Kind::DevicesChanged;
        return notice;
    default:
        break;
    }

    notice.channel = EngineEvent::channel (word) & 0x0f;
    switch (code & 0xf0)
    {
    // Example: data 0x3C64 gives key 0x3C = 60 and velocity 0x64 = 100. A velocity of 0 still
    // yields NoteOn, so a listener has to treat that case itself.
    case 0x90: // key bits 8-14, velocity bits 0-6
        notice.kind = EngineNotice::Kind::NoteOn;
        notice.number = (data >> 8) & 0x7f;
        notice.value = data & 0x7f;
        break;
    case 0x80:
        notice.kind = EngineNotice::Kind::NoteOff;
        notice.number = (data >> 8) & 0x7f;
        break;
    case 0xB0: // controller bits 8-14, value bits 0-6
        notice.kind = EngineNotice::Kind::Controller;
        notice.number = (data >> 8) & 0x7f;
        notice.value = data & 0x7f;
        break;
    // One continuous 14-bit number, unlike the byte pairs above: 0x2000 is 8192, the centre.
    case 0xE0: // the bend's 14 bits
        notice.kind = EngineNotice::Kind::PitchBend;
        notice.value = data & 0x3fff;
        break;
    default:
        notice.kind = EngineNotice::Kind::Other;
        notice.number = code;
        notice.value = data;
        break;
    }
    return notice;
}
} // namespace

// Engine, host and settings are held by reference and must outlive the bridge; the destructor
// still calls the engine.
EditorBridge::EditorBridge (MidiCntrState& e, HostSide& h, EditorSettings& s)
    : engine (e), host (h), settings (s), names (std::make_unique<QN6ObjectNames> (e.objectSet)),
      transferHandle (e.objectSet.fifo)
{
}

EditorBridge::~EditorBridge()
{
    // Unregister before cancelling: in the other order an engine post could schedule a new update
    // after the cancel.
    engine.removeStateListener (this);
    cancelPendingUpdate();
}

void EditorBridge::checkMessageThread() const
{
    // Without a message manager there is no thread to compare with, so the call passes uncounted.
    // A wrong call is counted but not stopped: the entry goes on.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
        return;
    ++wrongThreadCount;
    jassert (quietChecks.load() > 0); // an editor entry called from another thread
}

// -- news ----------------------------------------------------------------------------------------

void EditorBridge::setListener (Listener* newListener)
{
    checkMessageThread();
    // Off the engine's list first: an engine thread could otherwise schedule a delivery to a
    // listener that is going.
    engine.removeStateListener (this);
    cancelPendingUpdate();
    listener = newListener;
    if (listener != nullptr)
        engine.addStateListener (this);
}

void EditorBridge::deliverNews()
{
    checkMessageThread();
    // The engine hands its queues over under its lock and keeps its own storage, so the MIDI
    // input thread goes on appending without allocating.
    engine.takeEditorQueues (drainedEvents, drainedWords);

    news.notices.clearQuick();
    news.rows.clearQuick();
    for (auto word : drainedEvents)
        news.notices.add (noticeOf (word));
    for (auto word : drainedWords)
        if (UiEventWord::kind (word) == UiEventKind::ValueChanged)
            news.rows.add ({ UiEventWord::index (word), UiEventWord::value (word) });

    // The call is synchronous and news is refilled by the next delivery, so a listener copies what
    // it wants to keep. Without a listener the drained news is dropped.
    if (listener != nullptr && ! news.isEmpty())
        listener->engineNewsArrived (news);
}

// -- settings and tables -------------------------------------------------------------------------

EditorSettings& EditorBridge::editorSettings()
{
    checkMessageThread();
    return settings;
}

const AutomationParamTable& EditorBridge::parameters() const
{
    return engine;
}

int EditorBridge::rowValue (int row) const
{
    return engine.currentValue (row);
}

juce::String EditorBridge::rowValueText (int row, int value) const
{
    checkMessageThread();
    juce::String text;
    formatParameterValue (text, *names, AutomationParamTable::entryOf (engine.paramFormat, row), value);
    return text;
}

Channel EditorBridge::keyboardChannel() const
{
    checkMessageThread();
    // The engine and the settings file count the keyboards' channel 1-16.
    return Channel::fromNumber (engine.midiChannel);
}

void EditorBridge::setKeyboardChannel (Channel channel)
{
    checkMessageThread();
    // Index -1 is number 0 and becomes 1; index 20 is number 21 and becomes 16.
    engine.midiChannel = juce::jlimit (1, 16, channel.number());
}

// -- commands ------------------------------------------------------------------------------------

void EditorBridge::editRow (int row, int value)
{
    checkMessageThread();
    host.setParameterValue (row, value);
}

void EditorBridge::setPlayingMode (int mode)
{
    checkMessageThread();
    host.setPlayingMode (mode);
}

void EditorBridge::sendParameterEdit (int editKind, Channel channel, int layer, int address1, int address2,
                                      int address3, int value)
{
    checkMessageThread();
    engine.sendParameterEdit (0, (juce::uint8) editKind, (juce::uint8) channel.index(), (juce::uint8) layer,
                              (juce::uint8) address1, (juce::uint8) address2, (juce::uint8) address3, value);
    // Example: kind 5, layer 3, address (0, 0, 15), value 36 stores 36 as the low key of zone 3.
    if (editKind == zoneEditKind && address1 == 0 && address2 == 0)
        keepZoneEdit (layer, address3, value);
}
