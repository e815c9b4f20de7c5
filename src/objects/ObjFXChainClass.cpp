/*
 * Finds the effect entries inside FX chain records and sorts the chains into category lists by the
 * effects they hold. findMarker locates the fixed point in a chain's bytes, measureInto walks the
 * entries from there, and the id of each entry leads through the code table to its category lists.
 * measureChain returns a measurement by value, while buildSlotIndex and buildCategoryIndex write
 * the shared members under measureLock. The store has to be filled before buildCategoryIndex first
 * runs, because the lists show the records of that moment.
 */
#include "objects/ObjFXChainClass.h"

namespace
{
// Valid effect ids run from 0 to 1500; the table holds four bytes for each.
constexpr int effectCodeCount = 1501;

struct CodeRange
{
    // Both ends belong to the range: { 4, 15, "Rvrb" } covers twelve ids.
    int first, last;
    const char* code;
};

// The instrument's effect ids and the four-character code of the effect type of each.
// clang-format off
const CodeRange codeRanges[] = {
    { 1, 2, "Rvrb" },     { 3, 3, "GRvb" },     { 4, 15, "Rvrb" },    { 50, 52, "RvCm" },   { 53, 55, "Vocl" },
    { 56, 56, "RvCm" },   { 100, 103, "Lvrb" }, { 104, 104, "GLvb" }, { 105, 106, "DlyR" }, { 150, 156, "Dly " },
    { 170, 174, "Dly " }, { 190, 192, "Dly " }, { 200, 203, "Chor" }, { 225, 227, "Flng" }, { 250, 251, "Phsr" },
    { 253, 259, "Phsr" }, { 270, 272, "Trem" }, { 275, 278, "Pan " }, { 280, 282, "Ster" }, { 284, 284, "Filt" },
    { 285, 285, "Guit" }, { 290, 296, "TW5 " }, { 297, 297, "Roto" }, { 298, 298, "TW5a" }, { 299, 299, "TW5b" },
    { 300, 305, "Dist" }, { 306, 307, "Shpr" }, { 308, 308, "QntA" }, { 309, 309, "QntF" }, { 310, 316, "Guit" },
    { 317, 317, "DstC" }, { 318, 318, "DstF" }, { 319, 319, "DstC" }, { 320, 320, "DstF" }, { 321, 321, "FShp" },
    { 322, 322, "ShpR" }, { 323, 323, "Dist" }, { 327, 327, "Guit" }, { 330, 337, "Cmpr" }, { 340, 340, "Expd" },
    { 341, 342, "CmpX" }, { 343, 344, "Gate" }, { 345, 345, "Cmpr" }, { 347, 348, "Cmpr" }, { 350, 354, "EQ  " },
    { 360, 368, "Filt" }, { 370, 371, "Enhc" }, { 372, 373, "Stim" }, { 374, 375, "Expd" }, { 380, 380, "RMod" },
    { 381, 382, "Pchr" }, { 383, 383, "PchR" }, { 384, 384, "FPch" }, { 385, 386, "Freq" }, { 387, 387, "PLFO" },
    { 388, 389, "Mod " }, { 390, 390, "Kaos" }, { 392, 396, "Snth" }, { 400, 402, "CDly" }, { 403, 403, "CDRv" },
    { 404, 404, "CRvb" }, { 405, 407, "CDly" }, { 408, 408, "CDRv" }, { 409, 412, "PchC" }, { 420, 422, "CDly" },
    { 423, 423, "CDRv" }, { 425, 427, "CDly" }, { 428, 428, "CDRv" }, { 429, 430, "PchC" }, { 450, 452, "FDly" },
    { 453, 453, "FDRv" }, { 454, 454, "FRvb" }, { 455, 457, "FDly" }, { 458, 458, "FDRv" }, { 459, 461, "PchF" },
    { 470, 472, "FDly" }, { 473, 473, "FDRv" }, { 475, 477, "FDly" }, { 478, 478, "FDRv" }, { 479, 480, "PchF" },
    { 498, 499, "Util" }, { 500, 502, "TDst" }, { 580, 580, "TW5a" }, { 600, 600, "Reso" },
};
// clang-format on

using C = ObjFXChainClass;

// Joined to codeRanges by the four characters of the code, so the spelling must agree in both
// tables, letter case and padding spaces included: "Pchr" and "PchR" are different types.
struct CodeCategories
{
    const char* code;
    int lists[2]; // -1 when the type leads to one list only
};

// Which category lists an effect type puts its chain into. No effect type leads to Echo or
// Drums.
// clang-format off
const CodeCategories codeCategories[] = {
    { "Rvrb", { C::Reverb, -1 } },   { "GRvb", { C::Reverb, -1 } },  { "Lvrb", { C::Reverb, -1 } },
    { "RMod", { C::Reverb, -1 } },   { "CRvb", { C::Reverb, C::Chorus } },
    { "CDRv", { C::Reverb, C::Chorus } },                    { "DlyR", { C::Reverb, C::Delay } },
    { "FRvb", { C::Reverb, C::Flanger } },                   { "FDRv", { C::Reverb, C::Flanger } },
    { "RvCm", { C::Reverb, C::Compressor } },                { "Chor", { C::Chorus, -1 } },
    { "CDly", { C::Chorus, C::Delay } },                     { "PchC", { C::Chorus, C::Pitcher } },
    { "Pchr", { C::Chorus, C::Pitcher } },                   { "DstC", { C::Chorus, C::Distortion } },
    { "Flng", { C::Flanger, -1 } },  { "PchF", { C::Flanger, -1 } }, { "FShp", { C::Flanger, -1 } },
    { "Phsr", { C::Phaser, -1 } },   { "PLFO", { C::Phaser, -1 } },  { "Trem", { C::Tremolo, -1 } },
    { "Pan ", { C::Panner, -1 } },   { "Ster", { C::Panner, -1 } },  { "TW5 ", { C::Organ, -1 } },
    { "TW5a", { C::Organ, -1 } },    { "TW5b", { C::Organ, -1 } },   { "Dly ", { C::Delay, -1 } },
    { "FDly", { C::Delay, -1 } },    { "Dist", { C::Distortion, -1 } },                { "Kaos", { C::Distortion, -1 } },
    { "Cmpr", { C::Compressor, -1 } },                           { "CmpX", { C::Compressor, -1 } },
    { "Enhc", { C::Enhancer, -1 } }, { "Filt", { C::Filter, -1 } },  { "Freq", { C::Pitcher, -1 } },
    { "Guit", { C::Guitar, -1 } },   { "GLvb", { C::Guitar, -1 } },  { "EQ  ", { C::EQ, -1 } },
};
// clang-format on

const juce::MemoryBlock& effectCodeTable()
{
    // Filled on first use; C++ runs the initialiser of a local static once, even when two threads
    // arrive together.
    static const juce::MemoryBlock table = []
    {
        juce::MemoryBlock t ((size_t) effectCodeCount * 4);
        auto* bytes = static_cast<char*> (t.getData());
        // Ids that lie in no range keep four spaces. That is what effectCode returns for them, and
        // no entry of codeCategories matches it.
        std::memset (bytes, ' ', t.getSize());
        for (const auto& range : codeRanges)
            for (int id = range.first; id <= range.last; ++id)
                std::memcpy (bytes + 4 * id, range.code, 4);
        return t;
    }();
    return table;
}

/** The category lists of an effect id (none for unknown ids and ids above 1500). */
const CodeCategories* categoriesOf (int effectId)
{
    // Keeps the table access below within its bounds, as the ids come straight from chain data.
    if (! juce::isPositiveAndBelow (effectId, effectCodeCount))
        return nullptr;
    const char* code = static_cast<const char*> (effectCodeTable().getData()) + 4 * effectId;
    for (const auto& entry : codeCategories)
        if (std::memcmp (entry.code, code, 4) == 0)
            return &entry;
    return nullptr;
}

/** The three slot lists (of a measurement or of the store's last-measured chain) start with 32
    entries and grow to hold count entries; they never shrink. */
template <typename SlotLists> void growSlotLists (SlotLists& lists, int count)
{
    // The three lists are filled and grown together, so the size of slotPositions stands for all
    // of them.
    if (lists.slotPositions.isEmpty())
    {
        lists.slotPositions.insertMultiple (0, 0, 32);
        lists.slotEffectIds.insertMultiple (0, 0, 32);
        lists.slotSizes.insertMultiple (0, 0, 32);
    }
    while (lists.slotPositions.size() < count)
    {
        lists.slotPositions.add (0);
        lists.slotEffectIds.add (0);
        lists.slotSizes.add (0);
    }
}

// Walks the entries one after the other, since the place of each follows from the size of the one
// before. A negative marker gives a count and an end of 0. Entries of an earlier measurement
// beyond the new count stay in the lists, so readers must go by effectCount, not by the list size.
void measureInto (const juce::MemoryBlock& chain, int marker, FxSlotIndex& out)
{
    out.effectCount = 0;
    out.effectsEnd = 0;
    growSlotLists (out, 0);
    if (marker < 0)
        return;
    // The count is read signed: a count byte of 0x80 or more means no entries. It is at most
    // 127, so the walk is short whatever the chain holds.
    out.effectCount = BlockRead::s8 (chain, marker + 349);
    growSlotLists (out, out.effectCount);
    int64_t m = marker + 350;
    for (int i = 0; i < out.effectCount; ++i)
    {
        // An entry is an 8-byte head, with the id in its first two bytes and the value count at
        // byte 6, followed by two bytes per value. A count of 5 makes 18 bytes, so an entry at 400
        // is followed by one at 418.
        const int size = 8 + 2 * BlockRead::u16 (chain, m + 6);
        out.slotPositions.set (i, (int) m);
        out.slotEffectIds.set (i, BlockRead::u16 (chain, m));
        out.slotSizes.set (i, size);
        m += size;
    }
    // Fits an int: 127 entries of at most 131078 bytes each come to less than 17 million.
    out.effectsEnd = (int) m;
}
} // namespace

ObjFXChainClass::ObjFXChainClass() = default;

juce::String ObjFXChainClass::effectCode (int effectId)
{
    if (! juce::isPositiveAndBelow (effectId, effectCodeCount))
        return "    ";
    // The table has no terminating zeros between codes, so the length of 4 is needed. Padding
    // stays in the result, as in "Dly ".
    return juce::String (static_cast<const char*> (effectCodeTable().getData()) + 4 * effectId, 4);
}

// The lowest matching position wins. With zeros at 29 and 30 and 0x14 at 31 the result is 31; -1
// means that no position from 20 to 59 fits.
int ObjFXChainClass::findMarker (const juce::MemoryBlock& chain) noexcept
{
    for (int p = 20; p <= 59; ++p)
        if (BlockRead::u8 (chain, p) == 0x14 && BlockRead::u8 (chain, p - 1) == 0 && BlockRead::u8 (chain, p - 2) == 0)
            return p;
    return -1;
}

FxSlotIndex ObjFXChainClass::measureChain (int n) const
{
    FxSlotIndex result;
    // The marker can stand at byte 20 at the earliest, so a shorter record cannot hold one.
    if (store.objectLength (n) < 21)
    {
        measureInto ({}, -1, result);
        return result;
    }
    // The walk works on a copy, so a record replaced on another thread meanwhile cannot change the
    // bytes under it.
    const auto chain = store.readableBytes (n);
    measureInto (chain, findMarker (chain), result);
    return result;
}

void ObjFXChainClass::buildSlotIndex (int n)
{
    // Measured before measureLock is taken, so that other threads wait only while the finished
    // result is copied into the members.
    auto result = measureChain (n);
    const juce::ScopedLock sl (measureLock);
    effectCount = result.effectCount;
    effectsEnd = result.effectsEnd;
    // The lists only grow, as they always have; entries beyond the count are left over.
    growSlotLists (*this, result.effectCount);
    for (int i = 0; i < result.effectCount; ++i)
    {
        slotPositions.set (i, result.slotPositions[i]);
        slotEffectIds.set (i, result.slotEffectIds[i]);
        slotSizes.set (i, result.slotSizes[i]);
    }
}

void ObjFXChainClass::buildCategoryIndex()
{
    // Held for the whole build: a second caller waits and then finds the index complete. The
    // store's own lock is taken inside this one for each record.
    const juce::ScopedLock sl (measureLock);
    if (indexBuilt)
        return;
    indexBuilt = true;
    effectCodes = effectCodeTable();
    for (auto& list : categoryLists)
        list.clearQuick();

    // Used again for each record, which saves allocating the lists anew; after the loop it still
    // holds the last chain measured.
    FxSlotIndex measured;
    for (int i = 0; i < indexedRecords; ++i)
    {
        if (store.objectLength (i) < 21)
            continue;
        const auto chain = store.readableBytes (i);
        measureInto (chain, findMarker (chain), measured);
        effectCount = measured.effectCount;
        effectsEnd = measured.effectsEnd;
        // Chains with a count outside 1 to 15 go into no category list, although their measurement
        // has already been noted above.
        if (measured.effectCount < 1 || measured.effectCount > 15)
            continue;
        // Records are visited in rising order, so comparing with the last element of a list is
        // enough to find a duplicate. A chain with effects 1 (Rvrb) and 105 (DlyR) enters Reverb
        // and Delay once each; an effect without an entry adds nothing.
        for (int e = 0; e < measured.effectCount; ++e)
            if (const auto* entry = categoriesOf (measured.slotEffectIds[e]))
                for (int list : entry->lists)
                    // A chain with two effects of one category stands once in that list.
                    if (list >= 0 &&
                        (categoryLists[(size_t) list].isEmpty() || categoryLists[(size_t) list].getLast() != i))
                        categoryLists[(size_t) list].add (i);
    }
    if (slotEffectIds.isEmpty())
        slotEffectIds.insertMultiple (0, 0, 32);
    // Brings the shared ids in line with effectCount, which the loop above left at the last chain
    // measured.
    for (int e = 0; e < measured.effectCount && e < measured.slotEffectIds.size(); ++e)
    {
        while (e >= slotEffectIds.size())
            slotEffectIds.add (0);
        slotEffectIds.set (e, measured.slotEffectIds[e]);
    }
}
