// Turns a new value of a host parameter row into what the instrument expects: a
// controller sequence for the mixer settings, a channel program message through the
// 100 ms throttle, a multi select, the playing-mode sequence, or one controller change.

#include "engine/MidiCntrState.h"
#include "objects/SysexPacking.h"

namespace
{
/** Controller-sequence addresses of the mixer rows by mixer row number k; an empty entry
    sends nothing. */
struct MixerAddress
{
    bool sends;
    int a[5];
};

MixerAddress mixerAddressOf (int k)
{
    switch (k)
    {
    case AutomationParamTable::MixerInsertOut:
        return { true, { 1, 0, 5, 0, 0 } };
    case AutomationParamTable::MixerAux1Level:
        return { true, { 1, 0, 5, 0, 2 } };
    case AutomationParamTable::MixerAux2Level:
        return { true, { 1, 0, 5, 0, 3 } };
    case AutomationParamTable::MixerPan:
        return { true, { 1, 0, 1, 0, 22 } };
    case AutomationParamTable::MixerLevel:
        return { true, { 1, 0, 1, 0, 20 } };
    default:
        return { false, {} }; // FX Alloc, AUX 1 Out, AUX 2 Out
    }
}
} // namespace

void MidiCntrState::setParameterCurrentValue (int row, int value)
{
    storeValue (row, value);
}

int MidiCntrState::parameterLatencyMs() const
{
    static const int table401[] = { 66, 62, 34, 32, 22, 20 };
    static const int table402[] = { 67, 64, 34, 31, 23, 20 };
    static const int table403[] = { 138, 128, 70, 64, 45, 40 };
    const int code = sampleRateCode;
    auto fromTable = [code] (const int* table) { return juce::isPositiveAndBelow (code, 6) ? table[code] : 0; };

    const int mode = latencyMode.load (std::memory_order_relaxed);
    if (mode <= 99)
        return userLatencies[code];
    switch (mode)
    {
    case 400:
        return userLatencies[6];
    case 401:
        return fromTable (table401);
    case 402:
        return fromTable (table402);
    case 403:
        return fromTable (table403);
    default:
        return 0;
    }
}

void MidiCntrState::selectGroupNumber (int channel, int controller, int value) noexcept
{
    const int ch = juce::jlimit (0, 15, channel);
    const int slot = controller == 99 ? 0 : controller == 98 ? 1 : controller == 101 ? 2 : 3;
    groupNumbers[ch][slot].store (value & 0x7F);
    groupKind[ch].store (controller >= 100 ? 2 : 1);
}

int MidiCntrState::groupPairOf (int channel) const noexcept
{
    const int ch = juce::jlimit (0, 15, channel);
    const int kind = groupKind[ch].load();
    if (kind != 1 && kind != 2)
        return 0;
    const int first = groupNumbers[ch][kind == 2 ? 2 : 0].load() & 0x7F;
    const int second = groupNumbers[ch][kind == 2 ? 3 : 1].load() & 0x7F;
    return kind * 16384 + first * 128 + second;
}

void MidiCntrState::sendParameterChange (int row, int value, int latencyMs, double rate, int pair, double setAtMs)
{
    if (ports == nullptr || ! juce::isPositiveAndBelow (row, paramKind.size()))
        return;
    const int kind = entryOf (paramKind, row);
    const int nameKind = entryOf (paramNameKind, row);
    const int k = entryOf (paramNumber, row);
    const int channel = entryOf (paramChannel, row);

    juce::MidiBuffer buffer;
    if (nameKind == ParamNameKind::Mixer && k == MixerPan)
    {
        // The pan also goes out as controller 10, centred on 63.
        const int pan = value > -63 ? value + 63 : 0;
        buffer.addEvent (juce::MidiMessage::controllerEvent (juce::jlimit (1, 16, channel + 1), 10, pan & 0x7F), 0);
    }
    if (nameKind == ParamNameKind::Mixer && (k == MixerFxAlloc || k == MixerAux1Out || k == MixerAux2Out))
        return;

    switch (kind)
    {
    case ParamKind::MixerParam:
    {
        const auto address = mixerAddressOf (k);
        if (! address.sends)
            return;
        juce::Array<juce::uint8> triples;
        buildControllerSequence (triples, channel, address.a[0], address.a[1], address.a[2], address.a[3], address.a[4],
                                 value);
        addControllerSequence (buffer, triples);
        break;
    }

    case ParamKind::Program:
        // Programs count from 1: 0 (a damaged record, bank 0 number 0) names none.
        if (value >= 1)
            ports->sendChannelProgram (channel, value);
        return;

    case ParamKind::MultiReserved:
        // With no output open the ports keep it for the next one opened.
        ports->sendSetup (value);
        return;

    case ParamKind::PlayingMode:
        // The instrument's playing mode: address 12 0 0 0 11 on the first channel,
        // value 1 (program mode) or 2 (multi mode); due at once.
        sendPlayingMode (value);
        return;

    case ParamKind::Controller:
    {
        // The (N)RPN rows: a number row selects, a data-entry row sets what the numbers select.
        // A number row alone sends nothing and every data-entry row leaves with the two numbers
        // of its pair, as one group: the data can never land on another parameter, and a later
        // group of the same parameter may stand in for it while it waits. An increment or a
        // decrement (96, 97) steps what the numbers select: it leaves behind the numbers too,
        // so that it steps the parameter the host selected whatever went out before it or was
        // let go at a close (it stays three messages, never replaced: a step is no value). Rows a wrapper hands
        // over with a block never come here one by one: the block's start queues one data row
        // per channel whose rows changed, and the steps the block set, with the pair the block selected
        // (HostParameters::sendChangedGroups). The pair is the one the rows selected when the host
        // set the data (the numbers select as they are set, in the host's order), however late
        // the rows are handed over here.
        const int cc = entryOf (paramTargetId, row) & 0x7F;
        const int ch = juce::jlimit (0, 15, channel);
        // A number row selects. The host's rows select when the host sets them (HostParameters
        // stores them then, in the host's order, and hands them over with a pair of 0 or more).
        if (cc >= 98 && cc <= 101)
        {
            if (pair == -1)
                selectGroupNumber (ch, cc, value);
            return;
        }
        if (cc == 6 || cc == 38 || cc == 96 || cc == 97)
        {
            if (pair == -1)
                pair = groupPairOf (ch);
            if (pair > 0)
            {
                const bool rpn = pair / 16384 == 2;
                buffer.addEvent (juce::MidiMessage::controllerEvent (ch + 1, rpn ? 101 : 99, (pair / 128) & 0x7F), 0);
                buffer.addEvent (juce::MidiMessage::controllerEvent (ch + 1, rpn ? 100 : 98, pair & 0x7F), 0);
            }
        }
        buffer.addEvent (juce::MidiMessage::controllerEvent (juce::jlimit (1, 16, channel + 1),
                                                             entryOf (paramTargetId, row) & 0x7F, value & 0x7F),
                         0);
        break;
    }

    default:
        return; // Solo, Mute and the AUX override rows have no message.
    }

    const double setMs = setAtMs >= 0.0 ? setAtMs : ports->nowHiRes();
    if (! ports->outputOpen)
    {
        keepRowUnsent (row, setMs);
        return;
    }
    // The output keeps when the row was last set: an instance that comes back to it later with
    // an older value of the row, set while the device was gone, leaves this one standing.
    ports->noteRowSet (row, setMs, &buffer);
    // The row's message: a later value of the row replaces it while it waits for the cable.
    if (latencyMs > 0 && rate > 0.0)
        ports->sendBlock (buffer, ports->nowHiRes() + latencyMs, rate, true);
    else
        ports->sendBlockNow (buffer, true);
}

void MidiCntrState::keepRowUnsent (int row, double setMs)
{
    // No output to carry it: the next one opened gets the row's value then (a device pulled and
    // plugged back in keeps what it had, and would never hear this one).
    if (outputHadOpened.load() && juce::isPositiveAndBelow (row, AutomationParamTable::numRows))
    {
        rowUnsentMs[(size_t) row].store (setMs);
        rowsUnsent[(size_t) row / 64].fetch_or ((juce::uint64) 1 << (row % 64));
    }
}

void MidiCntrState::sendRowsUnsent()
{
    if (ports == nullptr || ! ports->outputOpen)
        return;
    // Each row behind the program its channel is owed (the output holds that one, and it leaves
    // ahead of the channel's next message), since the program sets the channel's mixer and
    // controllers back. No send order lock: this runs under the device watch's lock. A drain of
    // the host's values under way meanwhile sends what the host set later than these: each row
    // ends on its latest value either way.
    for (size_t word = 0; word < unsentWords; ++word)
        for (auto bits = rowsUnsent[word].exchange (0); bits != 0; bits &= bits - 1)
        {
            const int row = (int) word * 64 + juce::countNumberOfBits ((bits & (~bits + 1)) - 1);
            // Another instance on this output already sent the row's value set later than this
            // one (the host of each track set it while the device was gone): that one stands.
            const double setMs = rowUnsentMs[(size_t) row].load();
            if (! ports->rowSetAfter (row, setMs))
                sendParameterChange (row, currentValue (row), 0, 0.0, -1, setMs);
        }
}
