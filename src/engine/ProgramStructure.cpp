#include "engine/ProgramStructure.h"

#include "engine/MidiCntrState.h"
#include "files/BlockRead.h"

#include <algorithm>

namespace ProgramBlocks
{
void readProgramLists (ProgramStructure& s, const ObjProgramEditClass& copy)
{
    const auto& program = copy.programBytes;
    const int t = trailingBlockPosition (program);
    if (t < 0 || BlockRead::u8 (program, (int64_t) t + 3) == 0)
        return;

    const int nameLength = ProgramLayout::nameBlockSize (program, t);
    if (nameLength < minimumBlockSize)
        return;
    const auto nameBlock = copyByteRange (program, t, nameLength);
    s.programCount = 0;
    if ((int) nameBlock.getSize() >= minimumBlockSize)
        s.programCount = readNameList (nameBlock, s.programIds, s.programNames);

    const int vptLength = copy.vptBlockSize();
    if (vptLength < minimumBlockSize)
        return;
    // Only the part of the table that the program holds is taken: a count of up to 65535
    // entries in a damaged program claims far more.
    const int64_t vptStart = (int64_t) t + nameLength;
    const int64_t held = std::clamp<int64_t> ((int64_t) program.getSize() - vptStart, 0, vptLength);
    const auto vpt = copyByteRange (program, (int) vptStart, (int) held);
    s.vptCount = 0;
    if (vpt.getSize() < 6)
        return;
    const int claimed = BlockRead::u16 (vpt, 2);
    int i = 0;
    for (; i < claimed && 4 + 4 * (int64_t) i < (int64_t) vpt.getSize(); ++i)
    {
        // Four signed bytes: sub system, unique id, value, assigned controller (0xFF: none).
        const int64_t e = 4 + 4 * (int64_t) i;
        s.vptSubSystems.set (i, BlockRead::s8 (vpt, e));
        s.vptUniqueIds.set (i, BlockRead::s8 (vpt, e + 1));
        s.vptValues.set (i, BlockRead::s8 (vpt, e + 2));
        s.vptAssigned.set (i, BlockRead::s8 (vpt, e + 3));
    }
    s.vptCount = i;
}
} // namespace ProgramBlocks

// -- the engine's reader ----------------------------------------------------------------

namespace
{
/** VPT sub systems that carry controller assignments, in the order of the engine's count
    and table blocks: Synth (1), Prg Insert (4), Aux 1 (2), Aux 2 (3). */
int assignmentBlockOf (int subSystem) noexcept
{
    switch (subSystem)
    {
    case 1:
        return 0;
    case 4:
        return 1;
    case 2:
        return 2;
    case 3:
        return 3;
    default:
        return -1;
    }
}
} // namespace

MidiCntrState::ChainLists MidiCntrState::readChainLists (int insertChain, int aux1Chain, int aux2Chain) const
{
    ChainLists lists;
    const int chainNumbers[] = { insertChain, aux1Chain, aux2Chain };
    auto& chains = objectSet.fxChainBank;
    for (int i = 0; i < 3; ++i)
    {
        const int chain = chainNumbers[i];
        lists.chains[i] = chain;
        // The chain's list starts behind its effect entries; a chain without the marker of
        // its effect slots (listed at 0), and one under 21 bytes, has no list.
        const auto slots = chains.measureChain (chain);
        if (chains.store.objectLength (chain) >= 21 && slots.effectsEnd > 0)
        {
            const auto object = chains.store.objectBytesAt (chain);
            const int length = ProgramLayout::nameBlockSize (object, slots.effectsEnd);
            lists.lists[i] = chains.store.copyObjectRange (chain, slots.effectsEnd, length);
        }
    }
    return lists;
}

void MidiCntrState::readProgramStructure (int channel, int insertChain, int aux1Chain, int aux2Chain)
{
    if (! juce::isPositiveAndBelow (channel, 16) || objectSet.channelPrograms[channel] == nullptr)
        return;
    // The chains' objects are copied out of their store before the engine lock is taken.
    applyProgramStructure (channel, readChainLists (insertChain, aux1Chain, aux2Chain));
}

void MidiCntrState::applyProgramStructure (int channel, const ChainLists& chainLists, bool keepRowValues)
{
    if (! juce::isPositiveAndBelow (channel, 16))
        return;
    auto* copy = objectSet.channelPrograms[channel];
    if (copy == nullptr)
        return;

    // Pages and the host read the record, the blocks and the controller rows' names on
    // other threads; they are rewritten here as one piece.
    const juce::ScopedLock sl (lock);
    auto& s = copy->structure;

    ProgramBlocks::readProgramLists (s, *copy);

    const struct
    {
        int& count;
        juce::Array<int>& ids;
        juce::StringArray& names;
    } paths[] = { { s.insertCount, s.insertIds, s.insertNames },
                  { s.aux1Count, s.aux1Ids, s.aux1Names },
                  { s.aux2Count, s.aux2Ids, s.aux2Names } };
    for (int i = 0; i < 3; ++i)
        ProgramBlocks::readChainList (chainLists.lists[i], paths[i].count, paths[i].ids, paths[i].names);

    // Controller assignments: each VPT entry of the four sub systems that names a
    // controller gives that controller's row the entry's description and value. Bank select
    // (0 and 32) is never a parameter; the first entry to claim a controller keeps it.
    bool namesChanged = false;
    auto setCode = [this, &namesChanged] (int row, const juce::String& code)
    {
        if (juce::isPositiveAndBelow (row, paramCode.size()) && paramCode.getReference (row) != code)
        {
            const juce::SpinLock::ScopedLockType names (codeLock);
            paramCode.set (row, code);
            namesChanged = true;
        }
    };
    bool taken[128] {};
    taken[0] = taken[32] = true;
    std::fill_n (programControllerValues.begin() + channel * 128, 128, (juce::int16) -1);
    std::fill_n (leftoverControllerValues.begin() + channel * 128, 128, (juce::int16) -1);
    for (auto& counts : structureCounts)
        if ((size_t) channel < counts.getSize())
            counts[(size_t) channel] = 0;

    for (int j = 0; j < s.vptCount; ++j)
    {
        const int assigned = s.vptAssigned[j];
        const int block = assignmentBlockOf (s.vptSubSystems[j]);
        if (assigned < 0 || assigned > 127 || block < 0 || taken[assigned])
            continue;
        auto& counts = structureCounts[block];
        auto& table = structureTables[block];
        const int n = BlockRead::u8 (counts, channel);
        if ((size_t) (channel * 128 + n) < table.getSize())
        {
            table[(size_t) (channel * 128 + n)] = (char) assigned;
            counts[(size_t) channel] = (char) (n + 1);
        }
        const int row = controllerRow (channel, assigned);
        setCode (row, s.entryName (j));
        // An entry value of 0xFF (-1) means the parameter has no value to show; the row's
        // range is 0..127, so it keeps its value. Rows kept as they stand keep theirs too.
        if (s.vptValues[j] >= 0)
            programControllerValues[(size_t) (channel * 128 + assigned)] = (juce::int16) s.vptValues[j];
        else if (! keepRowValues)
            // Rows kept as they stand (a restored session) hold their own values.
            leftoverControllerValues[(size_t) (channel * 128 + assigned)] = (juce::int16) currentValue (row);
        if (const int value = s.vptValues[j]; ! keepRowValues && value >= 0 && currentValue (row) != value)
        {
            setParameterCurrentValue (row, value);
            queueParameterEvent (row, value); // the host shows the program's value
        }
        taken[assigned] = true;
    }

    // A controller the program does not assign is no longer named after an earlier
    // program's parameter: the host shows it as the plain MIDI controller again.
    for (int controller = 0; controller < 128; ++controller)
        if (! taken[controller])
            setCode (controllerRow (channel, controller), {});

    // The host shows the controller rows by these names: it is told when one changed.
    if (namesChanged)
    {
        parameterNamesChanged = true;
        hostNotifier->notifyHost();
    }
}
