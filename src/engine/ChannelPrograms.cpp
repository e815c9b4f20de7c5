// The engine's copy of each MIDI channel's program: selecting a program from the program
// store, the mixer rows its header gives, and applying a parameter change by its kind.
// These run on the MIDI input thread (program changes and master data from the instrument),
// the message thread and the host's threads; the copies and rows they write are shared, so
// every write happens under MidiCntrState::lock.

#include "engine/MidiCntrState.h"
#include "files/BlockRead.h"

namespace
{
// Header fields of a program object that give the channel's mixer rows.
constexpr int levelByte = 80;        // signed dB
constexpr int panByte = 83;          // signed, -64..64
constexpr int insertOutByte = 108;   // bit 0
constexpr int insertChainWord = 109; // FX chain number
constexpr int aux1Byte = 111;        // bits 0-6 level, bit 7 out
constexpr int aux2Byte = 112;
constexpr int aux1ChainWord = 121;
constexpr int aux2ChainWord = 133;

/** Shortest stored object that the selection copies. */
constexpr int minimumProgramLength = 21;

struct MixerValue
{
    int k, value;
};

/** The mixer rows a program's header gives its channel. */
std::array<MixerValue, 13> headerMixerValues (const juce::MemoryBlock& b, int program)
{
    using namespace BlockRead;
    using T = AutomationParamTable;
    const int aux1 = u8 (b, aux1Byte);
    const int aux2 = u8 (b, aux2Byte);
    return { {
        { T::MixerInsertChain, u16 (b, insertChainWord) },
        { T::MixerInsertOut, u8 (b, insertOutByte) & 1 },
        { T::MixerAux1Chain, u16 (b, aux1ChainWord) },
        { T::MixerAux1Level, aux1 & 0x7F },
        { T::MixerAux1Out, aux1 >> 7 },
        { T::MixerAux2Chain, u16 (b, aux2ChainWord) },
        { T::MixerAux2Level, aux2 & 0x7F },
        { T::MixerAux2Out, aux2 >> 7 },
        { T::MixerPan, s8 (b, panByte) },
        { T::MixerLevel, s8 (b, levelByte) },
        { T::MixerProgram, program },
        { T::MixerProgramBank, program >> 7 },
        { T::MixerProgramNumber, program & 127 },
    } };
}
} // namespace

bool MidiCntrState::programGivenValue (int row, int& value) const
{
    if (! juce::isPositiveAndBelow (row, numRows))
        return false;
    const juce::ScopedLock sl (lock);
    const int channel = paramChannel[row];
    if (! juce::isPositiveAndBelow (channel, 16))
        return false;
    if (paramNameKind[row] == ParamNameKind::Controller)
    {
        value = programControllerValues[(size_t) (channel * 128 + (paramTargetId[row] & 127))];
        return value >= 0;
    }
    const auto* copy = objectSet.channelPrograms[channel];
    if (paramNameKind[row] != ParamNameKind::Mixer || copy == nullptr || copy->programBytes.getSize() == 0)
        return false;
    for (const auto& given : headerMixerValues (copy->programBytes, selectedProgram[channel]))
        if (given.k == paramNumber[row])
        {
            value = given.value;
            return true;
        }
    return false;
}

bool MidiCntrState::controllerValueLeftOver (int row) const
{
    if (! juce::isPositiveAndBelow (row, numRows))
        return false;
    const juce::ScopedLock sl (lock);
    const int channel = paramChannel[row];
    if (paramNameKind[row] != ParamNameKind::Controller || ! juce::isPositiveAndBelow (channel, 16))
        return false;
    const int leftover = leftoverControllerValues[(size_t) (channel * 128 + (paramTargetId[row] & 127))];
    return leftover >= 0 && currentValue (row) == leftover;
}

void MidiCntrState::selectChannelProgram (int program, int channel, bool keepRowValues)
{
    if (program < 1 || ! juce::isPositiveAndBelow (channel, 16))
        return;
    {
        const juce::ScopedLock sl (lock);
        if (selectedProgram[channel] == program)
            return;
    }

    // The program's object and its chains' name lists are copied out of their stores before
    // the engine lock is taken: the instrument may send program changes as fast as its port
    // delivers them, and every hold of the lock keeps the editor and the host waiting.
    // A number the store holds no object for leaves the plug-in without that program's
    // bytes: the copy is emptied rather than showing the previous program's header and
    // structure under the new number.
    auto& store = objectSet.programBank.store;
    juce::MemoryBlock bytes;
    if (store.objectLength (program) >= minimumProgramLength)
        bytes = store.objectBytesAt (program);
    // Rows kept as they stand (a restored session) keep their FX chains too: the structure is
    // read with the chains the rows name rather than the program's own.
    const auto chainLists =
        keepRowValues ? readChainLists (currentValue (mixerRow (channel, MixerInsertChain)),
                                        currentValue (mixerRow (channel, MixerAux1Chain)),
                                        currentValue (mixerRow (channel, MixerAux2Chain)))
                      : readChainLists (BlockRead::u16 (bytes, insertChainWord), BlockRead::u16 (bytes, aux1ChainWord),
                                        BlockRead::u16 (bytes, aux2ChainWord));

    const juce::ScopedLock sl (lock);
    if (selectedProgram[channel] == program)
        return;
    // A program chosen here (not by the instrument's program change) becomes the one the
    // instrument's program changes are compared with. Its next program change counts again
    // when it repeats the last one it sent (the channel no longer plays that program); one of
    // the program chosen here is how the instrument announces the program the engine sent it,
    // and the channel has that program already: sent back, the choice would leave twice. The
    // selection at start-up is not such a choice.
    if (selectedProgram[channel] >= 1)
        incomingPrograms.set (channel, (juce::uint16) program);
    selectedProgram.set (channel, program);

    auto* copy = objectSet.channelPrograms[channel];
    if (copy == nullptr)
        return;
    copy->programBytes.swapWith (bytes);

    const auto rows = headerMixerValues (copy->programBytes, program);
    // The host shows these rows too: a value the program changes is reported, so the host
    // never shows the previous program's mixer settings. The program, bank and number rows
    // are reported by the callers, whose bank and number reports send the program.
    if (! keepRowValues)
        for (auto& row : rows)
        {
            const int r = mixerRow (channel, row.k);
            const bool reported = row.k != MixerProgram && row.k != MixerProgramBank && row.k != MixerProgramNumber;
            // Stored before it is queued: the host is told the row's value as it stands.
            const bool changed = currentValue (r) != row.value;
            setParameterCurrentValue (r, row.value);
            if (reported && changed)
                queueParameterEvent (r, row.value);
        }

    applyProgramStructure (channel, chainLists, keepRowValues);
}

void MidiCntrState::applyParameterChange (int row, int value, bool notify, bool byArrangement)
{
    // Rows come from the instrument's master data and from arrangements; a row outside the
    // table names no parameter.
    if (! juce::isPositiveAndBelow (row, numRows))
        return;

    int kind = 0, channel = 0;
    {
        const juce::ScopedLock sl (lock);
        kind = paramKind[row];
        channel = paramChannel[row];
    }

    switch (kind)
    {
    case ParamKind::Program:
        // The Program row itself is stored by the selection; the host hears the bank and
        // number rows, which send the program to the instrument when automation is on.
        // Program 0 (a damaged or foreign arrangement, bank 0 number 0) is none: refused.
        if (value < 1)
            return;
        selectChannelProgram (value, channel);
        queueParameterEvent (row, value); // the host's own view of the Program row
        queueProgramHalves (channel, value, false, byArrangement);
        if (notify)
            postParameterPair (row, value);
        return;
    case ParamKind::InsertChain:
    case ParamKind::Aux1Chain:
    case ParamKind::Aux2Chain:
        readStructureWithChain (row, value);
        break;
    default:
        break;
    }

    {
        const juce::ScopedLock sl (lock);
        setParameterCurrentValue (row, value);
    }
    queueParameterEvent (row, value); // after the store: the host is told what the row holds
    if (notify)
        postParameterPair (row, value);
}

void MidiCntrState::readStructureWithChain (int row, int value)
{
    const int kind = entryOf (paramKind, row);
    if (kind != ParamKind::InsertChain && kind != ParamKind::Aux1Chain && kind != ParamKind::Aux2Chain)
        return;
    const int channel = entryOf (paramChannel, row);
    if (! juce::isPositiveAndBelow (channel, 16))
        return;

    // Held over the read of the stored chains and the rebuild, so a program selected at the
    // same moment on another thread (which writes all three chain rows under the lock) is
    // seen whole, never half.
    const juce::ScopedLock sl (lock);
    int insertChain = currentValue (mixerRow (channel, MixerInsertChain));
    int aux1Chain = currentValue (mixerRow (channel, MixerAux1Chain));
    int aux2Chain = currentValue (mixerRow (channel, MixerAux2Chain));
    switch (kind)
    {
    case ParamKind::InsertChain:
        insertChain = value;
        break;
    case ParamKind::Aux1Chain:
        aux1Chain = value;
        break;
    default:
        aux2Chain = value;
        break;
    }
    readProgramStructure (channel, insertChain, aux1Chain, aux2Chain);
}

juce::String MidiCntrState::deviceNameForDisplay() const
{
    const juce::ScopedLock sl (lock);
    return connectedDeviceName;
}

void MidiCntrState::sendParameterEdit (juce::uint8 editMode, juce::uint8 a110, juce::uint8 channel, juce::uint8 a111,
                                       juce::uint8 a112, juce::uint8 a113, juce::uint8 a114, int value, bool latestWins)
{
    int sent = value;
    auto addressIs = [&] (int p110, int p111, int p112, int p113, int p114)
    { return a110 == p110 && (p111 < 0 || a111 == p111) && a112 == p112 && a113 == p113 && a114 == p114; };

    if (editMode != 0)
    {
        const juce::ScopedLock sl (lock);
        auto* copy = channel < 16 ? objectSet.channelPrograms[channel] : nullptr;
        juce::MemoryBlock empty;
        auto& bytes = copy != nullptr ? copy->programBytes : empty;
        auto byteOf = [&bytes] (int position) { return BlockRead::u8 (bytes, position); };
        auto setByte = [&bytes] (int position, int newValue)
        {
            if ((size_t) position < bytes.getSize())
                bytes[(size_t) position] = (char) (newValue & 0xFF);
        };
        // A header byte edited bit by bit: the instrument takes the whole byte.
        auto setBit = [&] (int position, int bit)
        {
            setByte (position, byteOf (position) | (1 << bit));
            sent = byteOf (position);
        };
        // Aux level bytes: bits 0-6 the level, bit 7 the out switch.
        auto mergeAux = [&] (int position)
        {
            if (editMode == 1)
                setByte (position, value + (byteOf (position) & 0x80));
            else if (editMode == 2)
                setByte (position, (value << 7) | (byteOf (position) & 0x7F));
            sent = byteOf (position);
        };

        if (addressIs (5, 0, 5, 0, 24))
        {
            // The master tune word (bytes 23-24 of master block 3) in hundredths; a block
            // too short to hold it reads as no word.
            const int word = BlockRead::u16 (objectSet.master.blocks[2], 23);
            sent = value != 0 ? 0 : (word < 100 ? 120 : word / 100);
        }
        else if (addressIs (1, 0, 1, 0, 19))
        {
            if (editMode == 6)
                sent = -value;
        }
        else if (addressIs (1, 0, 5, 0, 0) && value == 1)
        {
            if (editMode <= 3)
                setBit (108, editMode - 1);
            sent = byteOf (108);
        }
        else if (addressIs (1, 0, 1, 0, 2) && value == 1)
        {
            if (editMode <= 5)
                setBit (61, editMode - 1);
            sent = byteOf (61);
        }
        else if (addressIs (1, -1, 5, 0, 2))
        {
            mergeAux (111);
        }
        else if (addressIs (1, -1, 5, 0, 3))
        {
            mergeAux (112);
        }
    }

    if (ports == nullptr || ! ports->outputOpen)
        return;
    juce::Array<juce::uint8> triples;
    buildControllerSequence (triples, channel, a110, a111, a112, a113, a114, sent);
    juce::MidiBuffer buffer;
    addControllerSequence (buffer, triples);
    ports->sendBlockNow (buffer, latestWins);
}
