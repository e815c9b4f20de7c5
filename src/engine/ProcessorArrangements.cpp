// The host's programs are the 64 arrangements of the bank; the host's state images are the
// arrangement bank and the current arrangement. Selecting a program or restoring an
// arrangement image puts the arrangement into effect on the instrument.

#include "engine/ToviraAudioProcessor.h"

#include <algorithm>

namespace
{
/** Puts an arrangement record's fields into values (the engine's rows or a copy of them). A
    record comes from a host's state or a file: a field outside its row's range takes the
    nearest value of the range, so the editor shows what the instrument is sent. */
void applyRecord (MidiCntrState& engine, const juce::MemoryBlock& record, juce::Array<int>& values)
{
    // Read into a list of its own first (the 16 programs, then rows 2304 to 2311), so that no
    // other thread reads a raw field from the rows.
    juce::Array<int> fields;
    engine.plugBank.applyArrangement (record, fields);
    for (int i = 0; i < fields.size(); ++i)
    {
        const int row = i < 16 ? AutomationParamTable::programRow (i) : AutomationParamTable::RowRfuMulti + (i - 16);
        AutomationParamTable::storeEntry (values, row, engine.valueFromImage (row, fields[i]));
    }
}

/** Whether a row is a channel's volume or pan controller, which the instrument sets back to the
    program's own at every program change and playing mode. */
bool isSetBackByAProgram (int row)
{
    using T = AutomationParamTable;
    if (row < T::firstControllerRow || row >= T::firstGlobalRow)
        return false;
    const int controller = (row - T::firstControllerRow) % 128;
    return controller == 7 || controller == 10;
}

/** Whether a row is one of a channel's (N)RPN rows (numbers 98-101, data entries 6 and 38,
    steps 96 and 97) or channel-mode controllers (120-127): what a state that gives way sent of
    those still leaves (see PortQueue::withdrawUnit). */
bool staysWhenAStateGivesWay (int row)
{
    using T = AutomationParamTable;
    if (row < T::firstControllerRow || row >= T::firstGlobalRow)
        return false;
    const int controller = (row - T::firstControllerRow) % 128;
    return controller == 6 || controller == 38 || (controller >= 96 && controller <= 101) || controller >= 120;
}

} // namespace

void ToviraAudioProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, PlugBank::numRecords))
        return;
    arrangementInEffect = true;
    engine.currentArrangement = index;
    applyRecord (engine, engine.plugBank.getRecord (index), engine.paramValue);
    sendArrangement();
}

int ToviraAudioProcessor::getCurrentProgram()
{
    // A new VST3 instance names no program until one is chosen or restored: JUCE's VST3
    // wrapper hands a host's choice on only when it differs from getCurrentProgram(), so an
    // instance that named its first program would ignore a first choice of it. Until then the
    // rows hold the starting state, which is no arrangement of the bank, and nothing is sent.
    if (wrapperType == wrapperType_VST3 && ! arrangementInEffect.load())
        return -1;
    return engine.currentArrangement;
}

const juce::String ToviraAudioProcessor::getProgramName (int index)
{
    return engine.plugBank.getArrangementName (index);
}

void ToviraAudioProcessor::changeProgramName (int index, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (index, PlugBank::numRecords))
        return;
    engine.plugBank.renameArrangement (index, name);
    engine.currentArrangement = index;
}

void ToviraAudioProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    // The bank image first, as older sessions and the bank file hold it, then the session.
    engine.plugBank.appendBankImage (dest);
    captureSession().appendTo (dest);
}

void ToviraAudioProcessor::getCurrentProgramStateInformation (juce::MemoryBlock& dest)
{
    const int index = engine.currentArrangement;
    juce::MemoryBlock record;
    engine.plugBank.captureArrangement (record, engine.paramValue, engine.plugBank.getArrangementName (index), index);
    PlugBank::appendArrangementImage (dest, record);
}

void ToviraAudioProcessor::setStateInformation (const void* data, int size)
{
    hostParameters->noteRestoringThread();
    if (! engine.plugBank.loadBankImage (data, size))
        return;
    // A whole bank followed by a session puts the session back too; a bank image alone (an
    // older session, a bank file) leaves the current settings as they are.
    SessionImage session;
    if (size > PlugBank::bankImageSize &&
        session.readFrom (static_cast<const char*> (data) + PlugBank::bankImageSize,
                          (size_t) (size - PlugBank::bankImageSize), engine.paramValue.size()))
        restoreSession (session);
}

void ToviraAudioProcessor::setCurrentProgramStateInformation (const void* data, int size)
{
    hostParameters->noteRestoringThread();
    juce::MemoryBlock record;
    if (! PlugBank::readArrangementImage (data, size, record))
        return;
    arrangementInEffect = true;
    applyRecord (engine, record, engine.paramValue);
    sendArrangement();
}

void ToviraAudioProcessor::setPlayingMode (int mode)
{
    // The row holds the mode before the host hears of it, so the host's answer sends nothing
    // a second time.
    const int modeRow = AutomationParamTable::RowPlayingMode;
    engine.storeValue (modeRow, mode);
    engine.sendPlayingMode (mode);
    hostParameters->reportToHost (modeRow, mode);
}

void ToviraAudioProcessor::sendArrangement()
{
    // Part of a burst when it comes within the throttle's 100 ms of the last session or
    // arrangement sent.
    bool withinBurst = false;
    if (engine.ports != nullptr)
    {
        const double now = engine.ports->now();
        withinBurst = now - lastStateSentMs.exchange (now) < MIDI_PORTS_Control::programFlushMs;
    }
    // What the host set before the arrangement goes to the instrument before it.
    hostParameters->sendPending();
    const int modeRow = AutomationParamTable::RowPlayingMode;
    const int multiRow = AutomationParamTable::RowRfuMulti;
    // With "Control Program Change with Automation" off the plug-in leaves what the
    // instrument plays alone: the rows change, nothing is sent.
    const bool drivesInstrument = engine.programChangeAutomation;

    // A record without a playing mode (the blank arrangements) plays in program mode. The
    // mode goes out even when the row already held it: the instrument may have been switched
    // on its own panel since. (A record's mode beyond 1 and 2 was held to the nearer of them.)
    if (engine.currentValue (modeRow) == 0)
        engine.storeValue (modeRow, 1);
    const int mode = engine.currentValue (modeRow);

    // The channels that play their program already, before it is selected below.
    bool programKept[16] {};
    {
        const juce::ScopedLock sl (engine.lock);
        for (int channel = 0; channel < 16; ++channel)
            programKept[channel] =
                engine.selectedProgram[channel] == engine.currentValue (AutomationParamTable::programRow (channel));
    }

    // A channel that played its program already keeps the rows it had (nothing new was
    // selected), while the instrument takes the program's own mixer and controller values
    // again: the values the rows hold over those go out behind the program, as a restored
    // session's do. (A channel given another program takes that program's values into its
    // rows.) The mixer of a program the library does not hold is not known: a channel that kept
    // such a program sends its mixer rows as the editor shows them, as a restored session does.
    const auto rowsOverThePrograms = [&] (bool keptOnly)
    {
        std::vector<int> rows;
        if (! drivesInstrument)
            return rows;
        for (int channel = 0; channel < 16; ++channel)
        {
            if (engine.currentValue (AutomationParamTable::programRow (channel)) < 1 ||
                (keptOnly && ! programKept[channel]))
                continue;
            auto consider = [&] (int row)
            {
                int given = 0;
                if (engine.programGivenValue (row, given) && given != engine.currentValue (row))
                    rows.push_back (row);
            };
            int level = 0;
            const bool mixerKnown = engine.programGivenValue (
                AutomationParamTable::mixerRow (channel, AutomationParamTable::MixerLevel), level);
            for (int k = 0; k < AutomationParamTable::mixerRowsPerChannel; ++k)
                if (MidiCntrState::entryOf (engine.paramKind, AutomationParamTable::mixerRow (channel, k)) ==
                    ParamKind::MixerParam)
                {
                    if (mixerKnown)
                        consider (AutomationParamTable::mixerRow (channel, k));
                    else if (programKept[channel])
                        rows.push_back (AutomationParamTable::mixerRow (channel, k));
                }
            for (int cc = 0; cc < 128; ++cc)
                consider (AutomationParamTable::controllerRow (channel, cc));
        }
        return rows;
    };

    auto* ports = engine.ports.get();
    if (ports == nullptr || rowsOverThePrograms (true).empty())
    {
        // An arrangement sent after a session stands on it: that session no longer gives way.
        lastSessionUnit = 0;
        if (mode == 1 || mode == 2)
        {
            if (drivesInstrument)
                setPlayingMode (mode);
            else
                hostParameters->reportToHost (modeRow, mode);
        }
        if (mode == 2)
        {
            const int multi = engine.currentValue (multiRow);
            engine.applyParameterChange (multiRow, multi, true);
            if (drivesInstrument && multi >= 1)
                engine.sendParameterChange (multiRow, multi, 0, 0.0);
        }
        for (int channel = 0; channel < 16; ++channel)
        {
            const int row = AutomationParamTable::programRow (channel);
            const int program = engine.currentValue (row);
            engine.applyParameterChange (row, program, true, drivesInstrument && program >= 1);
            // The program leaves now, in the arrangement's turn, after its mode and setup: a
            // program given later by any road (another instance's session on the output among
            // them) leaves after it and stays on the instrument. The number rows' report that
            // follows only tells the host.
            if (drivesInstrument && program >= 1)
            {
                // A value the host set before the selection above put the program's own mixer
                // into the rows may still wait to be handed over (the first hand-over of this
                // arrangement is some way back, and a drain on another thread may have held it
                // since): it leaves now, ahead of the program that sets it back, as the rows
                // show. One set after the selection stands in its row, and the rows that differ
                // from the program's go out behind it below.
                hostParameters->sendPending();
                engine.sendParameterChange (row, program, 0, 0.0);
            }
        }
        sendRowsOverThePrograms (rowsOverThePrograms (false));
    }
    else
    {
        // The programs with rows behind them are a whole state, sent as a session is: one unit
        // of the output's queue. Within a burst it waits whole, held back, and leaves 100 ms
        // after the burst; the next choice of that kind, or the next session brought to the
        // instrument, takes its place while none of it has gone out. So choosing the
        // arrangement in effect again and again over the host's edits (a host handing its
        // current program back at every loop) sends a few of the choices, the first and the last
        // among them, and the instrument ends on the programs with the rows' values over them.
        const int multi = engine.currentValue (multiRow);
        if (mode == 2)
            engine.applyParameterChange (multiRow, multi, true);
        int programs[16] {};
        for (int channel = 0; channel < 16; ++channel)
        {
            const int row = AutomationParamTable::programRow (channel);
            programs[channel] = engine.currentValue (row);
            engine.applyParameterChange (row, programs[channel], true, programs[channel] >= 1);
        }
        {
            // Under the send order lock, as a session is sent: the two never build a unit at
            // once, and a drain of the host's values under way is finished first.
            const juce::ScopedLock sendOrder (engine.sendOrderLock);
            // What the host set before (a value the selection above set back among it) leaves
            // ahead of the unit, no part of it: a unit that gives way never takes the host's own
            // values along.
            hostParameters->sendPending();
            // The rows that differ from the programs are read only now, once every value handed
            // over ahead of the unit has gone: one the host set while this waited for the lock
            // (a drain under way holds it, and hands over what comes meanwhile) left ahead of the
            // programs, which set it back, and goes out again behind them. Read before the lock,
            // such a value would be missing from them, and the row would show a value the
            // instrument no longer holds. One the host sets from here on is handed over behind
            // the programs.
            const auto rows = rowsOverThePrograms (false);
            // One that still waits whole gives way to this one, which sends all sixteen programs
            // and every row that differs from them: nothing it would have set is lost. A
            // session's stays (this one does not carry the session's other values).
            const auto previous = lastSessionUnit.exchange (0);
            if (lastUnitIsArrangement.load())
                ports->withdrawUnit (previous);
            const auto unit = ports->beginUnit (withinBurst);
            if (mode == 1 || mode == 2)
            {
                // As setPlayingMode does; the host hears of it below.
                engine.storeValue (modeRow, mode);
                engine.sendPlayingMode (mode);
            }
            if (mode == 2 && multi >= 1)
                engine.sendParameterChange (multiRow, multi, 0, 0.0);
            for (int channel = 0; channel < 16; ++channel)
                if (programs[channel] >= 1)
                    engine.sendParameterChange (AutomationParamTable::programRow (channel), programs[channel], 0, 0.0);
            sendRowsOverThePrograms (rows);
            // The rows' values go to the queue now, inside the unit, not with a later drain.
            hostParameters->sendPending();
            ports->endUnit();
            lastUnitIsArrangement = true;
            lastSessionUnit = unit;
        }
        // Outside the send order lock: the host may answer on this thread, and its listener
        // take locks of its own.
        if (mode == 1 || mode == 2)
            hostParameters->reportToHost (modeRow, mode);
    }

    // The host is told the rest of the record's rows too, which nothing sends, so that it
    // shows what the arrangement holds; the playing mode again, by the same road: a VST3 host's
    // choice comes inside its wrapper's own parameter callback, which lets the direct report
    // above go nowhere.
    for (int row : { multiRow, (int) AutomationParamTable::RowPlayingMode, (int) AutomationParamTable::RowAux1Override,
                     (int) AutomationParamTable::RowAux1OverrideOn, (int) AutomationParamTable::RowAux1OverrideMod,
                     (int) AutomationParamTable::RowAux2Override, (int) AutomationParamTable::RowAux2OverrideOn,
                     (int) AutomationParamTable::RowAux2OverrideMod })
        engine.queueParameterEvent (row, engine.currentValue (row));

    engine.postEngineEvent (EngineEvent::make (EngineEventCode::ArrangementSent, 0, 0));
}

void ToviraAudioProcessor::sendRowsOverThePrograms (const std::vector<int>& rows)
{
    // A program the throttle still owes would set them back: it goes out first.
    if (! rows.empty() && engine.ports != nullptr && engine.ports->isFlushScheduled())
        engine.ports->flushPendingPrograms();
    for (int row : rows)
        hostParameters->resendStoredValue (row);
}

SessionImage ToviraAudioProcessor::captureSession()
{
    SessionImage session;
    session.arrangement = engine.currentArrangement;
    engine.plugBank.captureArrangement (session.record, engine.paramValue,
                                        engine.plugBank.getArrangementName (session.arrangement), session.arrangement);
    const int rows = engine.paramValue.size();
    session.values.resize ((size_t) rows);
    for (int row = 0; row < rows; ++row)
        session.values[(size_t) row] = engine.currentValue (row);
    session.pairsSelected = hostParameters->pairsSelected();
    return session;
}

void ToviraAudioProcessor::restoreSession (const SessionImage& session)
{
    const int rows = engine.paramValue.size();
    // Only a session that moves a channel to another program, or the instrument to another mode
    // or setup, changes what the host's notes play: one that keeps them all (an LV2 host's
    // prepare restores the instance's own state into a new instance) holds no note back.
    const auto movesFromRows = [&]
    {
        const auto differs = [&] (int row)
        {
            return row >= (int) session.values.size() ||
                   engine.valueFromImage (row, session.values[(size_t) row]) != engine.currentValue (row);
        };
        for (int channel = 0; channel < 16; ++channel)
            if (differs (AutomationParamTable::programRow (channel)))
                return true;
        for (const int row : { (int) AutomationParamTable::RowRfuMulti, (int) AutomationParamTable::RowPlayingMode,
                               (int) AutomationParamTable::RowMultiBank, (int) AutomationParamTable::RowMultiProgram })
            if (differs (row))
                return true;
        return false;
    };
    const bool changesWhatNotesPlay = movesFromRows();
    // Before any row takes the session: what the instrument still sends about the programs
    // chosen before it must not write over the session's rows.
    engine.holdAnswersForSession();
    {
        const juce::ScopedLock sl (sessionLock);
        // The instrument still has what it was told before the first of several restores
        // that the message thread has not caught up with, except the rows that changed since:
        // the host or the user may have sent those between the restores, so the instrument's
        // value is not known and they go out again.
        if (! sessionPending)
        {
            valuesBeforeSession.resize ((size_t) rows);
            for (int row = 0; row < rows; ++row)
                valuesBeforeSession[(size_t) row] = engine.currentValue (row);
        }
        else
        {
            for (int row = 0; row < juce::jmin (rows, (int) valuesBeforeSession.size()); ++row)
                if (valuesBeforeSession[(size_t) row] != engine.currentValue (row))
                    valuesBeforeSession[(size_t) row] = valueNotKnown;
        }
        sessionPending = true;
        ++restoresUnderWay;
        // The host's notes from here on leave behind the session's programs, however late the
        // message thread brings the instrument to it: a note played right after a preset change
        // plays the preset.
        if (notesHeldFrom == 0 && changesWhatNotesPlay)
        {
            notesHeldFrom = engine.takeSendTicket();
            midiSender.holdFrom (notesHeldFrom);
        }
    }

    // The values the rows take: the arrangement record's fields, then every row the session
    // holds. They stand from here on, whatever thread this is: what the host set before and
    // has not reached the instrument yet, and the values waiting to be reported to the host,
    // are superseded, and bringing the instrument there later changes no row.
    juce::Array<int> values;
    for (int row = 0; row < rows; ++row)
        values.add (engine.currentValue (row));
    applyRecord (engine, session.record, values);
    std::vector<int> restored ((size_t) rows);
    for (int row = 0; row < rows; ++row)
        restored[(size_t) row] =
            row < (int) session.values.size() ? engine.valueFromImage (row, session.values[(size_t) row]) : values[row];
    // The values queued for the host before this point are dropped before the restore is
    // counted: the message thread judges the pairs it takes by the count it read before
    // taking them, so a pair queued earlier but taken after the count moved would be
    // reported, and stored, as if it were newer than the session.
    engine.discardHostParameterPairs();
    hostParameters->restoreValues (restored, session.pairsSelected);
    engine.discardHostParameterPairs();
    engine.currentArrangement = juce::jlimit (0, PlugBank::numRecords - 1, session.arrangement);
    arrangementInEffect = true;

    // Each channel takes its program now, with the session's mixer values and FX chains
    // rather than the program's own.
    for (int channel = 0; channel < 16; ++channel)
        engine.selectChannelProgram (restored[(size_t) AutomationParamTable::programRow (channel)], channel, true);

    {
        const juce::ScopedLock sl (sessionLock);
        --restoresUnderWay;
    }
    if (juce::MessageManager::existsAndIsCurrentThread())
        bringInstrumentToSession();
    else
        sessionToInstrument.triggerAsyncUpdate();
}

bool ToviraAudioProcessor::isSessionRestorePending() const
{
    const juce::ScopedLock sl (sessionLock);
    return sessionPending || ! sessionRowsToSend.empty();
}

void ToviraAudioProcessor::bringInstrumentToSession()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    std::vector<int> before;
    {
        const juce::ScopedLock sl (sessionLock);
        // A restore on another thread that has not stored its rows yet brings the instrument
        // there itself when it has: sent now, its rows would be the ones it replaces.
        if (! sessionPending || restoresUnderWay > 0)
            return;
        sessionPending = false;
        before.swap (valuesBeforeSession);
        // What the host made since goes behind this session; a restore from here on holds its
        // own.
        notesHeldFrom = 0;
    }

    // The rows hold the session (and whatever the host has set since); this only sends, and
    // changes no row. The arrangement first: playing mode, multi and the sixteen programs,
    // which reach the instrument now, ahead of the values below. With "Control Program Change
    // with Automation" off the plug-in leaves what the instrument plays alone.
    // All of it under the send order lock: a drain of the host's values that took a row before
    // the restore may still be handing it over, and it must reach the output ahead of the
    // programs, which set such a value back, never after them.
    const juce::ScopedLock sendOrder (engine.sendOrderLock);
    const int rows = engine.paramValue.size();
    auto* ports = engine.ports.get();
    if (ports != nullptr && ! ports->outputOpen)
        engine.oweSessionValuesToTheNextOutput();

    // A burst of restores (a host applies each preset as one) brings a session here while the
    // one before it still waits whole: that one gives way and never leaves, and this one goes
    // out with every row that one changed, as well as its own (the instrument holds those as it
    // was before that session, or as its programs left it). What the host set meanwhile went out
    // on its own, ahead of this, and stays; so do its (N)RPN groups and data entries and its
    // channel-mode controllers (the queue keeps them in its place). Volume and pan (controllers 7 and
    // 10) are the exception when this session sends its programs: the playing mode and each
    // program set them back on every channel, so what that session would have set there is
    // gone either way, and only this session's own change of them goes out.
    const bool programsSetBack = engine.programChangeAutomation;
    // An arrangement's unit that gave way set nothing this session does not send again: the
    // programs and the rows that differ from them.
    const bool arrangementBefore = lastUnitIsArrangement.exchange (false);
    const bool withdrew = ports != nullptr && ports->withdrawUnit (lastSessionUnit.exchange (0));
    if (withdrew && ! arrangementBefore)
    {
        // A channel's (N)RPN rows are not sent again: the groups and data entries that session
        // sent leave all the same (the queue keeps them where they were), each with the numbers
        // it was sent with; sent again here they would go with this session's numbers. Its
        // channel-mode controllers leave as well.
        const auto sendAgain = [&] (int row)
        {
            if (row < (int) before.size() && ! staysWhenAStateGivesWay (row) &&
                ! (programsSetBack && isSetBackByAProgram (row)))
                before[(size_t) row] = valueNotKnown;
        };
        for (int row = 0; row < juce::jmin (rows, (int) before.size()); ++row)
        {
            const auto r = (size_t) row;
            if (r >= lastSessionValues.size() || r >= lastSessionBefore.size() ||
                lastSessionBefore[r] != lastSessionValues[r])
                sendAgain (row);
        }
        // The rows it sent over its programs may not all have gone out (it gives way, while the
        // cable is behind, also once part of it has): this one sends each of them again, as its
        // programs set them back too (a row unchanged by it says nothing of what the instrument
        // holds once a program has come after the row's last value).
        for (int row : lastSessionRowsSent)
            sendAgain (row);
    }
    lastSessionRowsSent.clear();
    lastSessionBefore = before;
    // What the host set before this and has not gone out yet goes now, ahead of the session and
    // no part of it: a session that gives way never takes the host's own values along.
    hostParameters->sendPending();
    lastSessionValues.resize ((size_t) rows);
    for (int row = 0; row < rows; ++row)
        lastSessionValues[(size_t) row] = engine.currentValue (row);
    // The first of a burst leaves at once; the rest wait, each in place of the one before,
    // and the last leaves 100 ms after the burst (or ahead of whatever is sent meanwhile).
    bool withinBurst = false;
    if (ports != nullptr)
    {
        const double now = ports->now();
        withinBurst = now - lastStateSentMs.exchange (now) < MIDI_PORTS_Control::programFlushMs;
    }
    const auto unit = ports != nullptr ? ports->beginUnit (withinBurst) : 0;

    const bool programsSent = engine.programChangeAutomation;
    if (programsSent)
    {
        // A record without a playing mode (the blank arrangements) plays in program mode.
        const int mode = engine.currentValue (AutomationParamTable::RowPlayingMode);
        engine.sendPlayingMode (mode == 0 ? 1 : mode);
        const int multiRow = AutomationParamTable::RowRfuMulti;
        const int multi = engine.currentValue (multiRow);
        if (mode == 2 && multi >= 1)
        {
            engine.sendParameterChange (multiRow, multi, 0, 0.0);
            engine.postParameterPair (multiRow, multi);
        }
        for (int channel = 0; channel < 16; ++channel)
        {
            const int row = AutomationParamTable::programRow (channel);
            const int program = engine.currentValue (row);
            if (program < 1)
                continue;
            engine.sendParameterChange (row, program, 0, 0.0);
            engine.postParameterPair (row, program);
        }
    }
    engine.postEngineEvent (EngineEvent::make (EngineEventCode::ArrangementSent, 0, 0));

    // Only what the instrument does not hold already goes out. A program change sets the
    // instrument's mixer values from the program's header and its parameters to the values
    // the program stores (the controllers its table assigns): a row the session holds at
    // that value needs nothing more. The mixer of a program the library does not hold is
    // not known here, so it goes out as the editor shows it. Any other row goes out when
    // the session changed it.
    sessionRowsToSend.clear();
    for (int row = 0; row < rows; ++row)
    {
        const int kind = MidiCntrState::entryOf (engine.paramKind, row);
        if (kind != ParamKind::MixerParam && kind != ParamKind::Controller)
            continue;
        const int wanted = engine.currentValue (row);
        int given = 0;
        const bool programGives = programsSent && engine.programGivenValue (row, given);
        // A value the host set before the session and that the session dropped unsent left the
        // instrument where it was before that value: the row's value then says nothing of it.
        const bool superseded = hostParameters->takeSuperseded (row);
        if (superseded && row < (int) lastSessionBefore.size())
            lastSessionBefore[(size_t) row] = valueNotKnown;
        const bool changed = superseded || row >= (int) before.size() || before[(size_t) row] != wanted;
        const bool unknownMixer = programsSent && ! programGives && kind == ParamKind::MixerParam;
        // Volume and pan by controller: the programs just sent set them back, so the session's
        // own value goes out again whether the restore changed it or not, unless the row is at
        // its starting 0, which says nothing was set there over the program.
        const bool setBack = programsSent && isSetBackByAProgram (row) && wanted != 0;
        if (programGives ? given != wanted : (changed || unknownMixer || setBack))
            sessionRowsToSend.push_back (row);
    }
    // A channel's (N)RPN data goes with the pair the session selected, which the restore
    // selected already: its numbers are not sent alone (resendSessionValue).
    lastSessionRowsSent = sessionRowsToSend;
    sendSessionValues();
    if (ports != nullptr)
        ports->endUnit();
    lastSessionUnit = unit;
    const juce::ScopedLock sl (sessionLock);
    midiSender.releaseHeld (notesHeldFrom);
}

void ToviraAudioProcessor::sendSessionValues()
{
    // A program the throttle still owes would set the mixer values back when it goes out:
    // it goes out now, and the values follow it on the cable, which carries both in order
    // without a pause between them.
    if (engine.ports != nullptr && engine.ports->isFlushScheduled())
        engine.ports->flushPendingPrograms();
    for (auto row : sessionRowsToSend)
        hostParameters->resendSessionValue (row);
    hostParameters->sessionGroupsSent();
    sessionRowsToSend.clear();
    hostParameters->sendPending();
    engine.sessionSentToInstrument();
}
