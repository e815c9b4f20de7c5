#include "engine/HostParameters.h"

#include <cmath>

#include "engine/ToviraAudioProcessor.h"
#include "objects/QN6ObjectNames.h"
#include "parameters/ValueTexts.h"

namespace
{
constexpr int multiRow = AutomationParamTable::RowRfuMulti;

// The row and value that reportToHost is telling the host about on this thread. The host's
// answer (JUCE calls setValue inside setValueNotifyingHost) then carries the engine's exact
// value rather than the one read back from the normalised float, which the row's range and
// the float's precision would bend.
// The restore count it was taken at comes along: a value the engine queued before a session
// was restored no longer stands, and is not stored again. A report that only tells the host
// what a row holds stores and sends nothing.
struct ReportInProgress
{
    int row = -1;
    int value = 0;
    juce::uint32 restore = 0;
    bool tellOnly = false;
};
thread_local ReportInProgress reportInProgress;
} // namespace

// -- HostParameter --------------------------------------------------------------------------

HostParameter::HostParameter (HostParameters& o, int r) : HostParameter (o, r, idForRow (r)) {}

HostParameter::HostParameter (HostParameters& o, int r, const juce::String& id)
    : juce::AudioProcessorParameterWithID (juce::ParameterID { id, 1 }, id), row (r), owner (o),
      defaultValue (getValue()), discrete (listsValues (MidiCntrState::entryOf (o.table().paramFormat, r),
                                                        MidiCntrState::entryOf (o.table().paramMax, r) -
                                                            MidiCntrState::entryOf (o.table().paramMin, r)))
{
}

bool HostParameter::listsValues (int format, int span) noexcept
{
    // A host turns a discrete row into a menu of every value (LV2 writes each one into the
    // plug-in's description): worth it for a few named choices, not for numbers or names by
    // the thousand.
    const bool choice =
        format == DisplayFormat::OnOff || format == DisplayFormat::PlayingMode || format == DisplayFormat::Bank;
    return choice && span >= 1 && span < 128;
}

juce::String HostParameter::idForRow (int r)
{
    // Built by hand: every instance makes 2314 of these, and a printf per row is most of the
    // cost of a further instance.
    if (r < 0 || r > 9999)
        return juce::String::formatted ("p%04d", r);
    const char text[] = {
        'p', (char) ('0' + r / 1000), (char) ('0' + r / 100 % 10), (char) ('0' + r / 10 % 10), (char) ('0' + r % 10), 0
    };
    return juce::String (text);
}

float HostParameter::getValue() const
{
    const auto& engine = owner.table();
    return juce::jlimit (0.0f, 1.0f, owner.normalised (row, engine.currentValue (row)));
}

void HostParameter::setValue (float newValue)
{
    owner.setFromHost (row, newValue);
}

float HostParameter::getDefaultValue() const
{
    return defaultValue;
}

juce::String HostParameter::getName (int maximumStringLength) const
{
    const auto name = owner.nameOf (row);
    return maximumStringLength > 0 ? name.substring (0, maximumStringLength) : name;
}

juce::String HostParameter::getText (float normalisedValue, int maximumStringLength) const
{
    const auto text = owner.valueText (row, owner.raw (row, normalisedValue));
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

float HostParameter::getValueForText (const juce::String& text) const
{
    return juce::jlimit (0.0f, 1.0f, owner.normalised (row, text.trim().getIntValue()));
}

int HostParameter::getNumSteps() const
{
    const auto& engine = owner.table();
    const int span = MidiCntrState::entryOf (engine.paramMax, row) - MidiCntrState::entryOf (engine.paramMin, row);
    return juce::jmax (2, span + 1);
}

// -- HostParameters -------------------------------------------------------------------------

HostParameters::HostParameters (ToviraAudioProcessor& p)
    : juce::Thread ("Veltmore parameter sender"),
      rowsComeWithBlocks (p.wrapperType == juce::AudioProcessor::wrapperType_LV2),
      editControllerPassesRows (p.wrapperType == juce::AudioProcessor::wrapperType_VST3), processor (p),
      engine (p.engine), sendLock (p.engine.sendOrderLock)
{
    queued = std::make_unique<QueuedRow[]> ((size_t) queueCapacity);
    const int rows = engine.paramValue.size();
    pendingValues = std::make_unique<std::atomic<int>[]> ((size_t) rows);
    pendingPairs = std::make_unique<std::atomic<int>[]> ((size_t) rows);
    pendingWords = ((size_t) rows + 63) / 64;
    pendingBits = std::make_unique<std::atomic<juce::uint64>[]> (pendingWords);
    reportBits = std::make_unique<std::atomic<juce::uint64>[]> (pendingWords);
    restoredBits = std::make_unique<std::atomic<juce::uint64>[]> (pendingWords);
    supersededBits = std::make_unique<std::atomic<juce::uint64>[]> (pendingWords);
    overflowHolders = std::make_unique<std::atomic<int>[]> ((size_t) rows);
    gestureOpen = std::make_unique<std::atomic<bool>[]> ((size_t) rows);
    heldReports.assign ((size_t) rows, {});
    echoes.assign ((size_t) rows, {});
    heldOrder.reserve ((size_t) rows);
    drainRows.ensureStorageAllocated (MidiCntrState::maxQueuedEvents);
    drainValues.ensureStorageAllocated (MidiCntrState::maxQueuedEvents);

    parameters.reserve ((size_t) rows);
    for (int row = 0; row < rows; ++row)
    {
        auto* parameter = new HostParameter (*this, row);
        parameters.push_back (parameter);
        processor.addParameter (parameter);
    }
    {
        const juce::ScopedLock sl (sendLock);
        engine.rowsWaiting = this;
    }
    startThread();
}

HostParameters::~HostParameters()
{
    // A drain hands over what is queued and ends, so the thread ends soon; it is waited for, never
    // left running on the rows and the engine this frees.
    stopThread (-1);
    // Values the host set last still reach the instrument, the groups of a last hand-over too.
    sendChangedGroups();
    sendPending (false);
    const juce::ScopedLock sl (sendLock);
    if (engine.rowsWaiting == this)
        engine.rowsWaiting = nullptr;
}

HostParameter* HostParameters::parameter (int row) const
{
    return juce::isPositiveAndBelow (row, numRows()) ? parameters[(size_t) row] : nullptr;
}

float HostParameters::normalised (int row, int value) const
{
    const float min = (float) MidiCntrState::entryOf (engine.paramMin, row);
    const float max = (float) MidiCntrState::entryOf (engine.paramMax, row);
    return max > min ? ((float) value - min) / (max - min) : 0.0f;
}

int HostParameters::raw (int row, float x) const
{
    const int min = MidiCntrState::entryOf (engine.paramMin, row);
    const int max = MidiCntrState::entryOf (engine.paramMax, row);
    const float product = (float) (max - min) * x;
    return min + (int) std::nearbyint (product); // the default rounding mode sends halves to even
}

juce::String HostParameters::nameOf (int row) const
{
    if (! juce::isPositiveAndBelow (row, numRows()))
        return {};
    const auto base = engine.parameterBaseName (row);
    const int nameKind = MidiCntrState::entryOf (engine.paramNameKind, row);
    if (nameKind == ParamNameKind::Mixer || nameKind == ParamNameKind::Controller)
        return base + " Ch." + juce::String (MidiCntrState::entryOf (engine.paramChannel, row) + 1);
    return base;
}

juce::String HostParameters::valueText (int row, int value) const
{
    if (! juce::isPositiveAndBelow (row, numRows()))
        return {};
    // A channel's "Program No." shows the whole program: its bank row sits just before it.
    if (MidiCntrState::entryOf (engine.paramFormat, row) == DisplayFormat::BankedProgramName)
        value += engine.currentValue (row - 1) * 128;
    juce::String text;
    formatParameterValue (text, engine.objectSet, MidiCntrState::entryOf (engine.paramFormat, row), value);
    return text;
}

void HostParameters::setFromHost (int row, float x)
{
    if (! juce::isPositiveAndBelow (row, numRows()))
        return;
    // A host value outside 0..1 would give a raw value outside the row's range, which the
    // instrument cannot take; it is held to the range's ends. A report of the engine's own
    // value keeps that value exactly.
    const bool ownReport = reportInProgress.row == row;
    if (rowsComeWithBlocks && ! ownReport)
        beginHandOver();
    // A value that is not a number (a broken automation curve) names no value at all: the row
    // keeps its own, and the host is told it again.
    if (! ownReport && std::isnan (x))
    {
        reportLater (row);
        return;
    }
    const int newValue = ownReport ? reportInProgress.value : raw (row, juce::jlimit (0.0f, 1.0f, x));
    // An LV2 host's rows reach the plug-in only inside the wrapper's block call: it hands them
    // over on the thread about to run the block, in row order, before the block. In a new
    // instance's first block (JUCE's LV2 hosting makes a new instance at every prepare), or the
    // first on a thread the host has moved its processing to, the plug-in has not yet seen that
    // thread run a block; the rows name it, so that the hand-over is the block's like any other
    // and a data row leaves with the numbers set with it, not alone ahead of them. The plug-in's
    // own reports are no hand-over. (With its window open, JUCE's LV2 wrapper makes the thread
    // the host shows it on the plug-in's message thread; a host that also runs its blocks there
    // hands the rows over there, and that thread runs the blocks.)
    if (rowsComeWithBlocks && ! ownReport)
        noteAudioThread();
    // A value the plug-in reported, or one the host handed over with a block, coming back from
    // the host's side after the row has moved on is no change of the host's: taking it would
    // put the row and the instrument back where they were. The row already stands where the
    // host is told it stands, so nothing is reported either.
    if (! ownReport && isStaleEcho (row, newValue))
        return;
    const bool toSend = storeAndMarkPending (row, newValue);
    handOverOverflow();
    // A value the row does not take (the host's FX chain rows, a Program No. while program
    // changes are not automated, a report overtaken by a restored session): the host is told
    // the value that stands, so it does not show one the instrument never got.
    if (engine.currentValue (row) != newValue)
        reportLater (row);
    if (toSend && juce::MessageManager::existsAndIsCurrentThread())
        sendPending();
}

void HostParameters::beginHandOver() noexcept
{
    lastHandOverAt.store (juce::Time::getMillisecondCounter());
    handOversBegun.fetch_add (1);
}

bool HostParameters::handOverUnderWay (juce::uint32 begun) const noexcept
{
    return handOversEnded.load() != begun &&
           juce::Time::getMillisecondCounter() - lastHandOverAt.load() < handOverLimitMs;
}

bool HostParameters::isStaleEcho (int row, int value)
{
    // The block thread is the one that hands the block's rows over; a host that runs its blocks
    // on its message thread (an offline render, a console host) hands them over there too, and
    // there a value may be either kind of echo.
    const bool messageThread = juce::MessageManager::existsAndIsCurrentThread();
    const bool blockThread = onAudioThread();
    const bool fromEditController = passedOnBetweenBlocks();
    const auto handedOver = handOvers.load();
    const juce::SpinLock::ScopedLockType sl (storeLock);
    auto& ledger = echoes[(size_t) row];
    const bool moved = value != engine.currentValue (row);

    if (blockThread && ledger.reportMayReturn && ledger.reported == value && handedOver == ledger.reportedAt)
    {
        ledger.reportMayReturn = false;
        if (moved)
            return true;
    }

    if ((! blockThread || messageThread) && ledger.blockValueMayReturn && ledger.blockValue == value)
    {
        ledger.blockValueMayReturn = false;
        if (moved)
            return true;
    }

    if (fromEditController && ledger.toldAsideMayReturn && ledger.toldAside == value)
    {
        ledger.toldAsideMayReturn = false;
        if (moved)
            return true;
    }

    // The report before the last, coming back while the host may not yet hold the last one, or
    // in the block after the one under way when it got it (what the host read before the last
    // report came may reach the plug-in only then): held undecided, the row as it stands. The
    // host's own word comes again, through the other road, before the second block; a value the
    // host read before it held the last report does not.
    const bool held = ledger.holding && ledger.held == value && handedOver - ledger.heldAt <= 1;
    if (held && ! ledger.heldAfterDelivery && moved)
        return true; // first came while the last report was on its way: the two roads may both be stale
    if (! held && moved && (blockThread || fromEditController) && ledger.earlierMayReturn && ledger.earlier == value &&
        (ledger.reportsInFlight > 0 || handedOver - ledger.deliveredAt <= 1))
    {
        ledger.holding = true;
        ledger.held = value;
        ledger.heldAt = handedOver;
        ledger.heldAfterDelivery = ledger.reportsInFlight == 0;
        return true;
    }

    // The host's word: its side now holds it, over every value reported before, which can
    // therefore no longer come back (a block already under way may still carry one, and the
    // host's word follows with the block after it).
    ledger.hostValue = value;
    ledger.hostSpoke = true;
    ledger.reportMayReturn = false;
    ledger.earlierMayReturn = false;
    ledger.holding = false;
    if (blockThread && ! messageThread)
    {
        ledger.blockValue = value;
        ledger.blockValueMayReturn = true;
    }
    return false;
}

void HostParameters::noteReported (int row, int value, bool stored)
{
    const auto now = handOvers.load();
    const auto host = hostThread.load (std::memory_order_relaxed);
    const bool aside = editControllerPassesRows && host != nullptr && host != juce::Thread::getCurrentThreadId();
    const bool beside = ! onAudioThread();
    const juce::SpinLock::ScopedLockType sl (storeLock);
    auto& ledger = echoes[(size_t) row];
    // The report this one follows may still come back while this one is on its way to the host,
    // or in the block or flush the host began before it arrived (see EchoLedger): told on the
    // thread that runs the blocks, this one reaches the host before it begins the next. Only a
    // VST3 host tells a row it sets by two roads, which the held value waits for; an LV2 host's
    // word comes once, with its block, and is taken. The same
    // value told again keeps the one before it as the earlier report.
    if (value != ledger.reported)
    {
        ledger.earlier = ledger.reported;
        ledger.earlierMayReturn =
            editControllerPassesRows && beside && ledger.reportedStored &&
            (ledger.reportMayReturn || (ledger.toldAsideMayReturn && ledger.toldAside == ledger.reported));
        ledger.holding = false;
    }
    ++ledger.reportsInFlight;
    ledger.reportedStored = stored;
    // The host keeps one value per row, the last it was told: once this report has reached it,
    // an older one can no longer come back (a value the host gives that equals an older report
    // is the host's own word). Only this one may return, with the next block, while the row
    // has moved on and its new value is still to be reported: a second choice made before the
    // host took the first one's values. Telling the host what it set itself records nothing:
    // should it come back, it is the host's own value.
    ledger.reported = value;
    ledger.reportedAt = now;
    ledger.reportMayReturn = ! (ledger.hostSpoke && ledger.hostValue == value);
    // Told off the host's message thread, it may come back from its edit controller there, after
    // whatever the host sets meanwhile (see EchoLedger).
    if (aside)
    {
        ledger.toldAside = value;
        ledger.toldAsideMayReturn = true;
    }
}

void HostParameters::noteReportDelivered (int row)
{
    const auto now = handOvers.load();
    const juce::SpinLock::ScopedLockType sl (storeLock);
    auto& ledger = echoes[(size_t) row];
    ledger.reportsInFlight = juce::jmax (0, ledger.reportsInFlight - 1);
    ledger.deliveredAt = now;
}

void HostParameters::forgetHandedOverValues() noexcept
{
    const juce::SpinLock::ScopedLockType sl (storeLock);
    for (auto& ledger : echoes)
        ledger.blockValueMayReturn = false;
}

void HostParameters::reportLater (int row)
{
    // Told from the sender's side (the message thread reports it), so the calling thread takes
    // no lock; and not from inside the host's own call, where a plug-in wrapper may hold back
    // what the plug-in reports about other parameters.
    reportBits[(size_t) row / 64].fetch_or ((juce::uint64) 1 << (row % 64));
    if (! anyPending.exchange (true))
        notify();
}

bool HostParameters::storeAndMarkPending (int row, int newValue)
{
    // Two host threads may set rows at the same moment; the stored value and the value
    // waiting to be sent change together, so the instrument ends on what the table holds.
    // The section is a few loads and stores: no allocation, no system call.
    const juce::SpinLock::ScopedLockType sl (storeLock);
    // A value the engine queued for the host before a session was restored is reported, but
    // the session's value stays.
    if (reportInProgress.row == row && (reportInProgress.tellOnly || reportInProgress.restore != restoreCount.load()))
        return false;
    const int kind = MidiCntrState::entryOf (engine.paramKind, row);
    auto valueOf = [this] (int r) { return engine.currentValue (r); };
    // The session restored before this still owes the instrument the channel's group: it goes
    // first, with its own numbers and data, before the host's row changes the rows.
    if (isParameterNumberRow (row))
        sendOwedSessionGroup (juce::jlimit (0, 15, MidiCntrState::entryOf (engine.paramChannel, row)));

    if (kind == ParamKind::ProgramNumber)
    {
        // The number half of a channel's program: bank and number go out together as the
        // channel's Program row, also when the number itself did not change (the bank may have).
        if (! engine.programChangeAutomation)
            return false;
        engine.setParameterCurrentValue (row, newValue);
        const int program = valueOf (row - 1) * 128 + newValue;
        if (program < 1)
            return false; // bank 0, number 0 is no program
        // The channel's Program row follows the program sent, so an arrangement or a session
        // captured afterwards holds the program the instrument plays; the host reads it anew.
        if (valueOf (row - 4) != program)
        {
            engine.setParameterCurrentValue (row - 4, program);
            reportLater (row - 4);
        }
        return markPending (row - 4, program);
    }

    // The (N)RPN rows a wrapper hands over with a block: the block's group goes out when the
    // block starts (sendChangedGroups), since the wrapper's order and its silence about rows at
    // their held value say nothing about what the host meant. An increment or decrement waits
    // for the block too: a wrapper handing rows over in row order gives it before the numbers
    // the host set with it, and it steps the parameter those numbers select.
    if (kind == ParamKind::Controller && onAudioThread())
    {
        const int controller = MidiCntrState::entryOf (engine.paramTargetId, row) & 0x7F;
        if (controller == 6 || controller == 38 || (controller >= 96 && controller <= 101))
        {
            if (! passedOnBetweenBlocks())
            {
                markGroupRow (row, controller, newValue);
                return false;
            }
            noteBetweenBlocks (row, controller);
        }
    }

    // A row set to the value it holds sends nothing, except the (N)RPN numbers and data entries:
    // each of those means something only where it stands among its neighbours, so the host's
    // every setting goes out.
    if (newValue == valueOf (row) && ! isParameterNumberRow (row))
        return false;

    switch (kind)
    {
    case ParamKind::ProgramBank:
        engine.setParameterCurrentValue (row, newValue);
        return false;
    case ParamKind::Program:
    case ParamKind::MultiReserved:
        // A channel's Program row and the multi row hold what the instrument was sent: the
        // bank and number rows (the channel's, the setup's) send it, and these rows follow.
        // Set alone by the host they send nothing, so they keep their value (the host is told
        // it again): a session saved afterwards brings the instrument back to what it plays.
    case ParamKind::InsertChain:
    case ParamKind::Aux1Chain:
    case ParamKind::Aux2Chain:
        return false;
    case ParamKind::MultiBank:
    case ParamKind::MultiProgram:
    {
        // Either half of the setup number sends the whole setup. The multi row follows the
        // setup sent, so an arrangement or a session captured afterwards holds the setup the
        // instrument plays, and the editor shows it.
        engine.setParameterCurrentValue (row, newValue);
        const int multi =
            valueOf (AutomationParamTable::RowMultiBank) * 128 + valueOf (AutomationParamTable::RowMultiProgram);
        if (multi >= 1 && valueOf (multiRow) != multi)
        {
            engine.setParameterCurrentValue (multiRow, multi);
            reportLater (multiRow);
        }
        return markPending (multiRow, multi);
    }
    default:
        engine.setParameterCurrentValue (row, newValue);
        selectIfNumberRow (row, newValue);
        return markPending (row, newValue);
    }
}

namespace
{
// A value that found the hand-over full on this thread, handed over by handOverOverflow.
struct Overflow
{
    int row = -1;
    int value = 0;
    juce::uint32 restore = 0; // the restore count when the value was set
    int pair = -1;            // the (N)RPN pair it leaves with
};
thread_local Overflow overflow;
} // namespace

void HostParameters::markGroupRow (int row, int controller, int value)
{
    const int channel = juce::jlimit (0, 15, MidiCntrState::entryOf (engine.paramChannel, row));
    engine.setParameterCurrentValue (row, value);
    int change = 0;
    if (controller >= 98 && controller <= 101)
    {
        engine.selectGroupNumber (channel, controller, value);
        change = controller >= 100 ? 2 : 1;
    }
    else
        change = controller == 6 ? 4 : controller == 38 ? 8 : controller == 96 ? 16 : 32;
    groupChanges[channel].fetch_or (change);
    anyGroupChanges.store (true);
}

void HostParameters::noteBetweenBlocks (int row, int controller)
{
    // The wrapper passes no data row the host sets to the value it holds: a pair selected with
    // no data entry 6 or step behind it may have had one. The next block sends it the data the
    // row holds, as a block that changed only the numbers does.
    const int channel = juce::jlimit (0, 15, MidiCntrState::entryOf (engine.paramChannel, row));
    if (controller >= 98 && controller <= 101)
    {
        groupChanges[channel].fetch_or (selectedWithoutData);
        anyGroupChanges.store (true);
    }
    else if (controller == 6 || controller == 96 || controller == 97)
        groupChanges[channel].fetch_and (~selectedWithoutData);
    else if (controller == 38 && (groupChanges[channel].fetch_and (~selectedWithoutData) & selectedWithoutData) != 0)
    {
        // A pair selected and given only its fine half: the coarse half the row holds goes out
        // first, in front of it, as a block's group sends it. An instrument takes data entry 6
        // as a new coarse value and clears the fine half with it: sent with the next block,
        // behind this 38, it would undo it.
        const int coarseRow = AutomationParamTable::controllerRow (channel, 6);
        markPending (coarseRow, engine.currentValue (coarseRow));
    }
}

void HostParameters::sendChangedGroups() noexcept
{
    if (! anyGroupChanges.load())
        return;
    {
        const juce::SpinLock::ScopedLockType sl (storeLock);
        anyGroupChanges.store (false);
        for (int channel = 0; channel < 16; ++channel)
        {
            const int change = groupChanges[channel].exchange (0);
            if (change == 0)
                continue;
            // The pair whose numbers this block changed is the one selected; when the block
            // changed both (a wrapper hands rows over in its own order), or neither, the pair
            // set last stands.
            if ((change & 3) == 1 || (change & 3) == 2)
                engine.groupKind[channel].store (change & 3);
            const int base = AutomationParamTable::controllerRow (channel, 0);
            // Data entry 6 carries the group (the numbers go out in front of it); 38 follows
            // when the block set it. Then the steps the block set, each behind the numbers too;
            // a block that set only steps sends no data, which would undo what they stepped.
            if (((change & 15) != 0 && ((change & 4) != 0 || engine.groupKind[channel].load() != 0)) ||
                (change & selectedWithoutData) != 0)
                markPending (base + 6, engine.currentValue (base + 6));
            if ((change & 8) != 0)
                markPending (base + 38, engine.currentValue (base + 38));
            if ((change & 16) != 0)
                markPending (base + 96, engine.currentValue (base + 96));
            if ((change & 32) != 0)
                markPending (base + 97, engine.currentValue (base + 97));
        }
    }
}

bool HostParameters::markPending (int row, int value, int givenPair)
{
    if (! juce::isPositiveAndBelow (row, numRows()))
        return false;
    // Handed over in the order the host made it, numbered with the host's MIDI; which value may
    // stand in for which is the output queue's one rule, not decided here.
    // A data row leaves with the pair the host's rows select now, however late it is handed
    // over: the host may select another before the sender thread comes to it.
    const int pair = givenPair != -3 ? givenPair : pairAtSetTime (row);
    if (queueCount < queueCapacity)
    {
        const auto ticket = engine.takeSendTicket();
        queued[(size_t) ((queueHead + queueCount) % queueCapacity)] = { row, value, ticket, pair };
        if (queueCount++ == 0)
            oldestQueuedTicket.store (ticket);
    }
    else if (! onAudioThread())
    {
        // The hand-over is full: the calling thread hands it over itself (handOverOverflow)
        // and queues this value behind it, so nothing leaves out of order.
        overflow = { row, value, restoreCount.load(), pair };
        overflowHolders[(size_t) row].fetch_add (1);
    }
    else
    {
        // The audio thread waits for nobody: should it ever set more rows between two passes of
        // the sender thread than the hand-over holds, the rest wait in their rows' slots.
        pendingValues[(size_t) row].store (value);
        pendingPairs[(size_t) row].store (pair);
        pendingBits[(size_t) row / 64].fetch_or ((juce::uint64) 1 << (row % 64));
    }
    // The first value after the slots were emptied wakes the sender thread; later ones find the
    // flag already set and cost no signal.
    if (! anyPending.exchange (true))
        notify();
    return true;
}

void HostParameters::handOverOverflow()
{
    if (overflow.row < 0)
        return;
    const auto waiting = std::exchange (overflow, Overflow {});
    sendPending();
    const juce::SpinLock::ScopedLockType sl (storeLock);
    overflowHolders[(size_t) waiting.row].fetch_sub (1);
    // A session restored while this thread handed the rest over has superseded the value, as it
    // does every value still waiting: queued now, it would follow the session to the instrument.
    // That restore noted the row as one it dropped (its session may have gone out already, while
    // this thread waited for the hand-over under way).
    if (restoreCount.load() != waiting.restore)
        return;
    // So has a program selected meanwhile (an arrangement's) that set a level, pan or controller
    // row to the program's own, and a later value of the row: queued now, behind that program or
    // that value, it would leave the instrument where the row no longer is. The (N)RPN rows
    // mean something wherever they stand, and go out as ever.
    const int kind = MidiCntrState::entryOf (engine.paramKind, waiting.row);
    if ((kind == ParamKind::MixerParam || kind == ParamKind::Controller) && ! isParameterNumberRow (waiting.row) &&
        engine.currentValue (waiting.row) != waiting.value)
        return;
    markPending (waiting.row, waiting.value, waiting.pair);
}

int HostParameters::pairAtSetTime (int row) const
{
    if (MidiCntrState::entryOf (engine.paramKind, row) != ParamKind::Controller)
        return -1;
    const int controller = MidiCntrState::entryOf (engine.paramTargetId, row) & 0x7F;
    if (controller >= 98 && controller <= 101)
        return -2;
    if (controller != 6 && controller != 38 && controller != 96 && controller != 97)
        return -1;
    return engine.groupPairOf (MidiCntrState::entryOf (engine.paramChannel, row));
}

void HostParameters::selectIfNumberRow (int row, int value)
{
    if (MidiCntrState::entryOf (engine.paramKind, row) != ParamKind::Controller)
        return;
    const int controller = MidiCntrState::entryOf (engine.paramTargetId, row) & 0x7F;
    if (controller >= 98 && controller <= 101)
        engine.selectGroupNumber (MidiCntrState::entryOf (engine.paramChannel, row), controller, value);
}

bool HostParameters::passedOnBetweenBlocks() const
{
    // A VST3 host sets a row on its message thread through the plug-in's edit controller, and
    // JUCE's wrapper passes that on to the processor at once while the host's transport is
    // stopped (JuceVST3EditController::Param::setNormalized), in the host's order, between
    // blocks; the block after it hands over only the rows that still differ, and none does. With
    // the transport running the wrapper passes nothing there, and the rows come with the block.
    // The wrapper reads the transport from the block it last began, as the play head does. It
    // begins a block by taking that block's transport, then hands over the rows the host set
    // since the block before, then runs it: a block that stops the transport hands over, in row
    // order, what the host set while the one before ran, which the wrapper did not pass on. So a
    // row is passed on between blocks only while the play head and the last block run both say
    // stopped.
    if (! editControllerPassesRows || ! onHostsMessageThread())
        return false;
    if (lastBlockPlaying.load (std::memory_order_relaxed))
        return false;
    auto* head = processor.getPlayHead();
    if (head == nullptr)
        return true;
    const auto position = head->getPosition();
    return ! position.hasValue() || ! position->getIsPlaying();
}

bool HostParameters::onHostsMessageThread() const noexcept
{
    // JUCE's Linux VST3 wrapper makes the host's message thread the plug-in's only while an
    // editor is attached to the host's run loop; with the window closed the plug-in's messages
    // run on a thread of the wrapper's own, and the host's thread is known as the one that
    // started the instance (a VST3 host activates it on its message thread).
    if (juce::MessageManager::existsAndIsCurrentThread())
        return true;
    const auto host = hostThread.load (std::memory_order_relaxed);
    return host != nullptr && host == juce::Thread::getCurrentThreadId();
}

bool HostParameters::onAudioThread() const noexcept
{
    return audioThread.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId();
}

bool HostParameters::isParameterNumberRow (int row) const
{
    if (MidiCntrState::entryOf (engine.paramKind, row) != ParamKind::Controller)
        return false;
    const int controller = MidiCntrState::entryOf (engine.paramTargetId, row) & 0x7F;
    return controller != 0 && controller != 32 && MIDI_PORTS_Control::isGroupController (controller);
}

void HostParameters::setSendBudget (double bytesPerSecond, double)
{
    if (engine.ports != nullptr)
        engine.ports->setCableRate (bytesPerSecond);
}

void HostParameters::sendPending (bool)
{
    // The lock comes before the look at the flag: a drain under way on the sender thread
    // (which has already taken the flag) is finished first, so whatever was pending when
    // this was called has gone to the output's queue by the time it returns.
    const juce::ScopedLock sl (sendLock);
    if (! anyPending.exchange (false))
        return;

    // The rows the host is to read anew are told on the message thread, as the rows a
    // restored session changed are: told only. A report that stored the value again would
    // make a channel's Program row anew from its bank and number rows (or the multi from its
    // halves), and send it, long after the host's own change was refused.
    bool anyToTell = false;
    for (size_t word = 0; word < pendingWords; ++word)
        if (const auto bits = reportBits[word].exchange (0); bits != 0)
        {
            restoredBits[word].fetch_or (bits);
            anyToTell = true;
        }
    if (anyToTell)
        engine.hostNotifier->notifyHost();

    // Everything queued goes to the output's queue at once, in the order the host set it, each
    // behind the host's messages made before it: the output's queue waits for the cable.
    sendQueuedRows (~(juce::uint64) 0);

    const int latency = engine.parameterLatencyMs();
    for (size_t n = 0; n < pendingWords; ++n)
    {
        // Each drain starts where the previous one stopped, so no row waits behind rows that
        // change all the time.
        const size_t word = (nextWord + n) % pendingWords;
        juce::uint64 bits = 0;
        juce::uint32 takenAt = 0;
        {
            // Taken with the restore count of this moment: a session restored meanwhile (which
            // does not wait for this drain) supersedes what was taken, and it stays unsent.
            const juce::SpinLock::ScopedLockType storeSl (storeLock);
            bits = pendingBits[word].exchange (0);
            takenAt = restoreCount.load();
        }
        while (bits != 0 && restoreCount.load() == takenAt)
        {
            const int bit = juce::countNumberOfBits ((bits & (~bits + 1)) - 1); // lowest set bit
            const int row = (int) word * 64 + bit;
            bits &= bits - 1;
            const int value = pendingValues[(size_t) row].load();
            engine.sendParameterChange (row, value, latency, engine.sampleRate, pendingPairs[(size_t) row].load());
            if (restoreCount.load() == takenAt)
                engine.postParameterPair (row, value);
        }
        for (; bits != 0; bits &= bits - 1)
            noteSuperseded ((int) word * 64 + juce::countNumberOfBits ((bits & (~bits + 1)) - 1));
    }
    nextWord = 0;
}

void HostParameters::sendQueuedRows (juce::uint64 ticket)
{
    // Under the send lock: the one hand-over of the host's rows and messages at a time.
    const int latency = engine.parameterLatencyMs();
    for (;;)
    {
        QueuedRow next {};
        juce::uint32 takenAt = 0;
        {
            const juce::SpinLock::ScopedLockType sl (storeLock);
            if (queueCount == 0 || queued[(size_t) queueHead].ticket >= ticket)
                return;
            next = queued[(size_t) queueHead];
            queueHead = (queueHead + 1) % queueCapacity;
            --queueCount;
            oldestQueuedTicket.store (queueCount > 0 ? queued[(size_t) queueHead].ticket : ~(juce::uint64) 0);
            takenAt = restoreCount.load();
        }
        if (auto* messages = engine.hostMessagesWaiting)
            messages->sendMessagesBefore (next.ticket);
        // A session restored since the row was taken (restoreValues takes no send lock) has
        // superseded it: it is neither sent nor shown.
        if (restoreCount.load() != takenAt)
        {
            noteSuperseded (next.row);
            continue;
        }
        engine.sendParameterChange (next.row, next.value, latency, engine.sampleRate, next.pair);
        if (restoreCount.load() == takenAt)
            engine.postParameterPair (next.row, next.value);
    }
}

void HostParameters::discardPendingSends()
{
    const juce::ScopedLock sl (sendLock);
    {
        const juce::SpinLock::ScopedLockType storeSl (storeLock);
        discardQueuedRows();
        discardPendingSlots();
    }
    nextWord = 0;
}

void HostParameters::discardQueuedRows()
{
    // The groups the last hand-over changed are superseded with the rows.
    anyGroupChanges.store (false);
    for (auto& change : groupChanges)
        change.store (0);
    queueHead = queueCount = 0;
    oldestQueuedTicket.store (~(juce::uint64) 0);
}

void HostParameters::discardPendingSlots()
{
    anyPending.store (false);
    for (size_t word = 0; word < pendingWords; ++word)
        pendingBits[word].store (0);
    // Rows the host is to read anew are still reported: the host shows what stands.
    for (size_t word = 0; word < pendingWords; ++word)
        if (reportBits[word].load() != 0)
            anyPending.store (true);
}

void HostParameters::restoreValues (const std::vector<int>& values, const std::vector<int>& pairsSelected)
{
    // What the host set before and has not gone out yet is superseded; so is every value
    // that waits to be reported to the host (see storeAndMarkPending). The drop, the count
    // and the values are one step for every thread that marks a send: a send marked under the
    // store lock with the count it read either comes before the step and is dropped, or
    // after it and sees the new count.
    // Only the store lock is taken, never the send lock: a drain under way may be handing
    // thousands of rows to the output's queue, and a host restoring its session (on whatever
    // thread) does not wait for that. A drain takes each row with the count of that moment
    // and lets go of it unsent once the count has moved (sendQueuedRows); the session's own
    // sends go out later on the message thread, under the send lock, so behind the drain.
    bool anyChanged = false;
    {
        const juce::SpinLock::ScopedLockType sl (storeLock);
        // The instrument has not heard the values dropped here: their rows go out with the
        // session even where it holds the value they held before it.
        for (int i = 0; i < queueCount; ++i)
            noteSuperseded (queued[(size_t) ((queueHead + i) % queueCapacity)].row);
        for (size_t word = 0; word < pendingWords; ++word)
            supersededBits[word].fetch_or (pendingBits[word].load());
        for (int row = 0; row < numRows(); ++row)
            if (overflowHolders[(size_t) row].load() > 0)
                noteSuperseded (row);
        discardQueuedRows();
        discardPendingSlots();
        ++restoreCount;
        bool groupChanged[16] {};
        for (int row = 0; row < juce::jmin (numRows(), (int) values.size()); ++row)
            if (engine.currentValue (row) != values[(size_t) row])
            {
                if (MidiCntrState::entryOf (engine.paramKind, row) == ParamKind::Controller)
                {
                    const int controller = MidiCntrState::entryOf (engine.paramTargetId, row) & 0x7F;
                    if (controller == 6 || controller == 38 || (controller >= 98 && controller <= 101))
                        groupChanged[juce::jlimit (0, 15, MidiCntrState::entryOf (engine.paramChannel, row))] = true;
                }
                engine.storeValue (row, values[(size_t) row]);
                // The session's (N)RPN numbers select from here on, in row order (then the pair
                // the session says it selected last, below): a data row the host sets before the
                // message thread brings the
                // instrument to the session (on LV2 it always comes later) belongs to the
                // parameter the rows now select, not to the one the session before selected.
                selectIfNumberRow (row, values[(size_t) row]);
                restoredBits[(size_t) row / 64].fetch_or ((juce::uint64) 1 << (row % 64));
                // The session is the host's word for the row: a value reported before it,
                // should the host set it now, is the host's too.
                echoes[(size_t) row].reportMayReturn = false;
                echoes[(size_t) row].earlierMayReturn = false;
                echoes[(size_t) row].holding = false;
                anyChanged = true;
            }
        // The pair each channel selected when the session was saved, whichever pair's numbers
        // come last in row order: a data row set from here on, and the session's own data as
        // the message thread sends it, go with that pair. (In a new instance every number row
        // the session holds changed; without the session's word the RPN's would win.)
        for (int channel = 0; channel < 16; ++channel)
        {
            if ((size_t) channel < pairsSelected.size() &&
                (pairsSelected[(size_t) channel] == 1 || pairsSelected[(size_t) channel] == 2))
                engine.groupKind[channel].store (pairsSelected[(size_t) channel]);
            // What the instrument is to hear of the channel's (N)RPN rows once the message
            // thread brings it to the session (an earlier session of a burst that still owes
            // its group gives way to this one).
            auto& owed = sessionGroups[channel];
            if (groupChanged[channel] || owed.owed)
            {
                const int base = AutomationParamTable::controllerRow (channel, 0);
                owed = { true,
                         engine.groupPairOf (channel),
                         engine.currentValue (base + 6),
                         engine.currentValue (base + 38),
                         engine.currentValue (base + 96),
                         engine.currentValue (base + 97) };
            }
        }
    }
    // A host that reads values only when told of them (LV2) hears of every row that changed:
    // told only, so that no program goes out again behind the session's mixer values.
    if (anyChanged)
        engine.hostNotifier->notifyHost();
}

void HostParameters::noteSuperseded (int row) noexcept
{
    if (juce::isPositiveAndBelow (row, numRows()))
        supersededBits[(size_t) row / 64].fetch_or ((juce::uint64) 1 << (row % 64));
}

bool HostParameters::takeSuperseded (int row)
{
    if (! juce::isPositiveAndBelow (row, numRows()))
        return false;
    const auto bit = (juce::uint64) 1 << (row % 64);
    return (supersededBits[(size_t) row / 64].fetch_and (~bit) & bit) != 0;
}

void HostParameters::resendStoredValue (int row)
{
    const int kind = MidiCntrState::entryOf (engine.paramKind, row);
    if (kind == ParamKind::MixerParam || kind == ParamKind::Controller)
    {
        {
            const juce::SpinLock::ScopedLockType sl (storeLock);
            selectIfNumberRow (row, engine.currentValue (row));
            markPending (row, engine.currentValue (row));
        }
        handOverOverflow();
    }
}

void HostParameters::resendSessionValue (int row)
{
    const int kind = MidiCntrState::entryOf (engine.paramKind, row);
    if (kind != ParamKind::MixerParam && kind != ParamKind::Controller)
        return;
    const int controller =
        kind == ParamKind::Controller ? MidiCntrState::entryOf (engine.paramTargetId, row) & 0x7F : -1;
    // A channel's (N)RPN numbers selected as the session was restored (restoreValues), and the
    // host may have selected others since: sent again here, in row order, they would select the
    // last pair in that order, and the data would land on a parameter it never belonged to. A
    // number row alone sends nothing.
    if (controller >= 98 && controller <= 101)
        return;
    {
        const juce::SpinLock::ScopedLockType sl (storeLock);
        if (controller == 6 || controller == 38 || controller == 96 || controller == 97)
        {
            // The session's data, with the pair the session selected. The host may have set the
            // channel's rows since (they no longer hold the session's group): then the session's
            // group went out in front of the host's row, and is not sent again behind it. A step
            // row holds no value of the parameter: it goes out only behind the session's data,
            // when the session stepped it (see SessionGroup); sent alone it would step once more.
            const auto& owed = sessionGroups[juce::jlimit (0, 15, MidiCntrState::entryOf (engine.paramChannel, row))];
            const int value = controller == 6    ? owed.coarse
                              : controller == 38 ? owed.fine
                              : controller == 96 ? owed.increment
                                                 : owed.decrement;
            if (owed.owed && (controller < 96 || value != 0))
                markPending (row, value, owed.pair);
        }
        else
            markPending (row, engine.currentValue (row));
    }
    handOverOverflow();
}

void HostParameters::sessionGroupsSent()
{
    const juce::SpinLock::ScopedLockType sl (storeLock);
    for (auto& owed : sessionGroups)
        owed.owed = false;
}

void HostParameters::sendOwedSessionGroup (int channel)
{
    auto& owed = sessionGroups[channel];
    // A hand-over too full for the group leaves it to the message thread, behind the host's row.
    if (! owed.owed || queueCount + 4 > queueCapacity)
        return;
    owed.owed = false;
    const int base = AutomationParamTable::controllerRow (channel, 0);
    markPending (base + 6, owed.coarse, owed.pair);
    markPending (base + 38, owed.fine, owed.pair);
    if (owed.increment != 0)
        markPending (base + 96, owed.increment, owed.pair);
    if (owed.decrement != 0)
        markPending (base + 97, owed.decrement, owed.pair);
}

std::vector<int> HostParameters::pairsSelected() const
{
    std::vector<int> pairs (16);
    for (int channel = 0; channel < 16; ++channel)
        pairs[(size_t) channel] = engine.groupKind[channel].load();
    return pairs;
}

bool HostParameters::hasPendingSends() const
{
    // Taken under the send lock, so a drain under way is seen whole.
    const juce::ScopedLock sl (sendLock);
    if (anyPending.load() || oldestQueuedTicket.load() != ~(juce::uint64) 0)
        return true;
    for (size_t word = 0; word < pendingWords; ++word)
        if (pendingBits[word].load() != 0 || reportBits[word].load() != 0)
            return true;
    return false;
}

void HostParameters::run()
{
    while (! threadShouldExit())
    {
        sendPending();
        // Values the budget could not pay for yet are looked at again shortly; with nothing
        // pending the thread sleeps until markPending signals it (a signal given meanwhile is
        // kept by the event, so none is lost).
        wait (anyPending.load() ? senderIntervalMs : -1);
    }
}

void HostParameters::reportToHost (int row, int value)
{
    reportToHost (row, value, restoreCount.load(), false);
}

void HostParameters::reportToHost (int row, int value, juce::uint32 restore, bool tellOnly, bool asTouch)
{
    auto* p = parameter (row);
    if (p == nullptr)
        return;
    // Each report is one whole gesture, so touch and latch automation let go of the row
    // afterwards. A report of the same row already under way on another thread carries
    // this one inside its gesture.
    // Only on the thread the host restores on, though (before it ever restored: the thread it
    // started the instance on, where it restores too): a VST3 wrapper drops a gesture's half that
    // comes while the host is restoring, so a restore starting or ending on another thread
    // between the halves leaves the host a lone begin (the row held touched) or a lone end; the
    // first restore as much as any later one. A VST3 on Linux with no editor open tells its rows
    // on a thread of its own, beside the host's; once the editor is open that thread is the host's.
    const auto restorer = restoringThread.load();
    const auto current = juce::Thread::getCurrentThreadId();
    const auto host = hostThread.load (std::memory_order_relaxed);
    const bool touch = asTouch && (restorer != nullptr ? restorer == current : (host == nullptr || host == current));
    const bool opened = touch && ! gestureOpen[(size_t) row].exchange (true);
    if (opened)
        p->beginChangeGesture();
    noteReported (row, value, tellOnly);
    // A hand-over of the host's rows under way on the block thread, or begun meanwhile, may have
    // kept this report from the host (see beginHandOver): it is told again after it.
    const bool besideHandOvers = rowsComeWithBlocks && ! onAudioThread();
    const auto begunBefore = handOversBegun.load();
    const bool metHandOver = besideHandOvers && handOverUnderWay (begunBefore);
    const auto outer = reportInProgress;
    reportInProgress = { row, value, restore, tellOnly };
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised (row, value)));
    reportInProgress = outer;
    if (metHandOver || (besideHandOvers && handOversBegun.load() != begunBefore))
        reportLater (row);
    noteReportDelivered (row);
    if (opened)
    {
        p->endChangeGesture();
        gestureOpen[(size_t) row].store (false);
    }
}

void HostParameters::setParameterValue (int row, int value)
{
    if (! juce::isPositiveAndBelow (row, numRows()))
        return;
    const int kind = MidiCntrState::entryOf (engine.paramKind, row);

    if (kind == ParamKind::Program)
    {
        // No program 0: a value below 1 selects nothing and reports nothing, so the host
        // does not send the instrument program 0 through the Program No. row.
        if (value < 1)
            return;
        const int channel = MidiCntrState::entryOf (engine.paramChannel, row);
        engine.selectChannelProgram (value, channel);
        engine.queueProgramHalves (channel, value);
        return;
    }

    if (kind == ParamKind::InsertChain || kind == ParamKind::Aux1Chain || kind == ParamKind::Aux2Chain)
    {
        // A new FX chain of the channel's insert, AUX 1 or AUX 2 path: the channel's program
        // structure is read again with it in its place (as a change from the instrument is),
        // then the value is reported and stored. This road is the editor's, on the message
        // thread; the host's own automation of these rows changes nothing.
        engine.readStructureWithChain (row, value);
    }

    if (kind == ParamKind::MultiReserved)
    {
        engine.setParameterCurrentValue (row, value);
        reportToHost (row, value);
        return;
    }

    reportToHost (row, value);
    engine.setParameterCurrentValue (row, value);
}

void HostParameters::reportQueuedPairs()
{
    // Read before the pairs are taken: a session restored meanwhile has superseded them.
    const auto restore = restoreCount.load();
    engine.takeHostParameterPairs (drainRows, drainValues);
    // Each row waits once, with the last value queued for it: an earlier one no longer
    // stands, and reporting it would store it again and send it to the instrument on the way.
    // Rows keep the order in which they first came.
    const int count = juce::jmin (drainRows.size(), drainValues.size());
    for (int i = 0; i < count; ++i)
    {
        const int row = drainRows.getUnchecked (i);
        if (! juce::isPositiveAndBelow (row, numRows()))
            continue;
        auto& held = heldReports[(size_t) row];
        if (! held.waiting)
            heldOrder.push_back (row);
        held = { drainValues.getUnchecked (i), restore, true };
    }

    // A pass reports for at most reportPassMs, then leaves the message thread to its other
    // work (a host opening the editor waits for the pass under way); what is left is reported
    // in the next pass, merged with what comes meanwhile.
    const double passEnd = juce::Time::getMillisecondCounterHiRes() + reportPassMs;
    auto timeIsUp = [passEnd] { return juce::Time::getMillisecondCounterHiRes() >= passEnd; };
    size_t done = 0;
    while (done < heldOrder.size() && ! (done > 0 && timeIsUp()))
    {
        const int row = heldOrder[done++];
        auto& held = heldReports[(size_t) row];
        held.waiting = false;
        // Once a session is restored the host is told what the rows hold now. So is it for the
        // rows the engine stores as it queues them: the host is told the row's value now, and
        // only told (it is stored already, and the instrument has it or gets it by the engine's
        // own road). A value queued before the engine moved on (a burst of arrangements, a
        // flood from the instrument) no longer stands; storing it again would put an earlier
        // state under a host thread that is storing and sending a later one.
        if (storedByEngine (row))
        {
            reportToHost (row, engine.currentValue (row), held.restore, true);
            sendProgramOfNumberRow (row, held.restore);
            sendSetupOfNumberRow (row, held.restore);
        }
        else
        {
            const bool superseded = restoreCount.load() != held.restore;
            reportToHost (row, superseded ? engine.currentValue (row) : held.value, held.restore, false);
        }
    }
    heldOrder.erase (heldOrder.begin(), heldOrder.begin() + (std::ptrdiff_t) done);

    for (size_t word = 0; word < pendingWords && heldOrder.empty(); ++word)
    {
        auto bits = restoredBits[word].exchange (0);
        for (; bits != 0 && ! timeIsUp(); bits &= bits - 1)
        {
            const int row = (int) word * 64 + juce::countNumberOfBits ((bits & (~bits + 1)) - 1);
            // No touch: the host restored the session itself, or is only to read the row anew.
            // A gesture's two halves would not even reach a VST3 host alike: its wrapper drops
            // the half that comes while the host is restoring a session, and the host restores
            // on its own thread while these reports run on ours, often right as it finishes.
            reportToHost (row, engine.currentValue (row), restoreCount.load(), true, false);
        }
        if (bits != 0)
            restoredBits[word].fetch_or (bits);
    }

    if (! heldOrder.empty() || hasRestoredRowsToReport())
        engine.hostNotifier->notifyHost();
}

void HostParameters::sendProgramOfNumberRow (int row, juce::uint32 restore)
{
    // The number row's report sends the program the channel's bank and number rows make when
    // program changes are automated, not when a restored session has superseded the report.
    const int channel = row / AutomationParamTable::mixerRowsPerChannel;
    if (MidiCntrState::entryOf (engine.paramKind, row) != ParamKind::ProgramNumber ||
        ! juce::isPositiveAndBelow (channel, 16) || ! engine.programChangeAutomation)
        return;
    {
        // The count, the rows and the mark together: a session restored on another thread
        // meanwhile either drops the mark or is seen here, so no program it superseded goes
        // out behind it.
        const juce::SpinLock::ScopedLockType sl (storeLock);
        if (restoreCount.load() != restore)
            return;
        const int program = engine.currentValue (AutomationParamTable::programBankRow (channel)) * 128 +
                            engine.currentValue (AutomationParamTable::programNumberRow (channel));
        // The arrangement that stored the rows sends this program itself, ahead of whatever
        // comes after it (the values it puts behind it, a later session of another instance on
        // the output): sent again now, at the report, it would leave after those.
        if (engine.programSentByArrangement[channel].load() == program)
            return;
        // The instrument's player chose the program on the panel: the instrument plays it, and
        // the report only tells the host (also when the host's rows moved on since: a host's
        // change sends its own program). Every report of it does, until another road queues
        // the channel's program: the player's choices in quick turns make reports that merge or
        // come apart, and one that came after the mark was taken would send a choice back.
        if (engine.programFromInstrument[channel].load() != 0)
            return;
        if (program < 1 || ! markPending (AutomationParamTable::programRow (channel), program))
            return;
    }
    // Sent at once, as a host's own change on this thread is, so the channels' programs leave
    // in the order their reports came.
    sendPending();
    handOverOverflow();
}

void HostParameters::sendSetupOfNumberRow (int row, juce::uint32 restore)
{
    // The setup the editor chose: its bank and number rows are stored, and reported only;
    // the number row's report sends the whole setup, once, as either half set by the host
    // does. A restored session that superseded the report keeps its own setup.
    if (MidiCntrState::entryOf (engine.paramKind, row) != ParamKind::MultiProgram)
        return;
    {
        const juce::SpinLock::ScopedLockType sl (storeLock);
        if (restoreCount.load() != restore)
            return;
        const int multi = engine.currentValue (AutomationParamTable::RowMultiBank) * 128 +
                          engine.currentValue (AutomationParamTable::RowMultiProgram);
        if (multi < 1)
            return;
        // The multi row follows the setup sent, as it does for the host's own change.
        if (engine.currentValue (multiRow) != multi)
        {
            engine.setParameterCurrentValue (multiRow, multi);
            reportLater (multiRow);
        }
        if (! markPending (multiRow, multi))
            return;
    }
    sendPending();
    handOverOverflow();
}

bool HostParameters::hasReportsWaiting() const
{
    return ! heldOrder.empty() || ! engine.pendingHostParameterPairs().empty();
}

bool HostParameters::storedByEngine (int row) const
{
    const int kind = MidiCntrState::entryOf (engine.paramKind, row);
    return kind == ParamKind::MixerParam || kind == ParamKind::Controller || kind == ParamKind::Program ||
           kind == ParamKind::ProgramBank || kind == ParamKind::ProgramNumber || kind == ParamKind::MultiBank ||
           kind == ParamKind::MultiProgram;
}

bool HostParameters::hasRestoredRowsToReport() const
{
    for (size_t word = 0; word < pendingWords; ++word)
        if (restoredBits[word].load() != 0)
            return true;
    return false;
}

// -- the processor's side of the interface --------------------------------------------------

void ToviraAudioProcessor::setParameterValue (int row, int value)
{
    // The editor's road; the engine's own changes on host threads (an arrangement's playing
    // mode) go to hostParameters directly.
    JUCE_ASSERT_MESSAGE_THREAD
    hostParameters->setParameterValue (row, value);
}

void ToviraAudioProcessor::markParameterChanged (int row)
{
    // Kept for callers that announce a change before making it: the change itself is
    // reported to the host as one whole gesture by setParameterValue.
    juce::ignoreUnused (row);
}

void ToviraAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != engine.hostNotifier.get() || hostParameters == nullptr)
        return;
    if (juce::Thread::getCurrentThreadId() == hostThread)
    {
        tellHost (true);
        return;
    }
    // The plug-in's own message thread: the host's side may be half built or half taken down
    // unless the instance is started (see hostLinkLock); what waits is told at the next start.
    const std::lock_guard<std::mutex> lock (hostLinkLock);
    if (hostLinkOpen)
        tellHost (false);
}

void ToviraAudioProcessor::tellHost (bool onHostThread)
{
    hostParameters->reportQueuedPairs();

    // Off the host's thread the renames and the program wait (see editorShown): asked for a
    // restart from here, the wrapper would make it on this thread. They are asked for again
    // while an editor is open, as the host is about to run the plug-in's messages.
    if (! onHostThread)
    {
        if (editorShown.load() && (engine.parameterNamesChanged.load() || engine.programNamesChanged.load()))
            namesForHostThread.startTimer (namesRetryMs);
        return;
    }

    // Names the host shows changed (controller rows renamed by a program's structure,
    // arrangements renamed or loaded): one display update however many changed.
    const bool parameterNames = engine.parameterNamesChanged.exchange (false);
    // A VST3 instance that names no program yet gives the wrapper no current program to
    // report (it would report a value below the program list).
    const bool programNames = engine.programNamesChanged.exchange (false) && getCurrentProgram() >= 0;
    if (parameterNames || programNames)
        updateHostDisplay (ChangeDetails().withParameterInfoChanged (parameterNames).withProgramChanged (programNames));
}

void ToviraAudioProcessor::editorOpened (bool open)
{
    editorShown = open;
    if (open)
        engine.hostNotifier->notifyHost();
    else
        namesForHostThread.stopTimer();
}

void ToviraAudioProcessor::openHostLink (bool open)
{
    {
        const std::lock_guard<std::mutex> lock (hostLinkLock);
        hostLinkOpen = open;
    }
    // What waited while the instance was stopped is told now.
    if (open)
        engine.hostNotifier->notifyHost();
}

void ToviraAudioProcessor::stateCableEvent (int kind, int row, int value)
{
    if (kind == ReportToHost)
        hostParameters->reportToHost (row, value);
}
