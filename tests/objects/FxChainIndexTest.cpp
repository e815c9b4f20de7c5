/*
 * Builds FX chain records from small recipes, parses them as a tagged bank into an ObjFXChainClass
 * and checks two indexes drawn from the stored bytes. The category index files record numbers
 * under the types of their effects, in one pass over the store that is not repeated. The slot
 * index measures the effect entries of one record and yields the position where they end. Both
 * read through fx.store, so a bank has to be parsed before either is built.
 */
#include "objects/ObjectTestBanks.h"

#include <gtest/gtest.h>

using namespace ObjectTestBanks;

namespace
{
// Three values make an effect entry 14 bytes long and ten make it 28, that is 8 bytes plus 2 per
// value; the slot test counts on this.
Gen::FxChainRecipe chainOf (std::vector<int> effectIds)
{
    Gen::FxChainRecipe s;
    s.name = "Chain";
    for (int id : effectIds)
        s.effects.push_back ({ id, 3 });
    s.names = { { 60, 1, "Mix" }, { 61, 2, "Time" } };
    return s;
}

// Walks the categories in ascending order, so expected lists must follow the enumerator order. A
// record filed twice in one list comes back twice, which is how the row with two reverbs would
// show a duplicate.
std::vector<int> listsOf (const ObjFXChainClass& fx, int record)
{
    std::vector<int> lists;
    for (int list = 0; list < ObjFXChainClass::numCategories; ++list)
        for (int n : fx.categoryLists[(size_t) list])
            if (n == record)
                lists.push_back (list);
    return lists;
}
} // namespace

TEST (FxChainIndex, ChainsJoinTheListsOfTheirEffectTypes)
{
    using C = ObjFXChainClass;
    struct Row
    {
        const char* what;
        int record;
        Gen::FxChainRecipe chain;
        std::vector<int> lists;
    };
    auto noMarker = chainOf ({ 4 });
    noMarker.marker = false;
    auto countZero = chainOf ({});
    auto negativeCount = chainOf ({ 4 });
    // 0x90 is 144 unsigned but -112 as a signed byte; such a chain must end up in no list.
    negativeCount.countByte = 0x90;
    // All rows share one bank, so each needs its own record number. The pair with 15 and 16
    // effects pins the limit: 15 are still classified, 16 are not.
    const std::vector<Row> rows = {
        { "Rvrb", 1, chainOf ({ 4 }), { C::Reverb } },
        { "CDRv", 2, chainOf ({ 403 }), { C::Reverb, C::Chorus } },
        { "Dly", 3, chainOf ({ 150 }), { C::Delay } },
        { "TW5", 4, chainOf ({ 290 }), { C::Organ } },
        { "a blank code", 5, chainOf ({ 34 }), {} },
        { "two reverbs stand once in the list", 6, chainOf ({ 4, 100 }), { C::Reverb } },
        { "16 effects", 7, chainOf (std::vector<int> (16, 4)), {} },
        { "15 effects", 8, chainOf (std::vector<int> (15, 330)), { C::Compressor } },
        { "no effects", 9, countZero, {} },
        { "no marker", 10, noMarker, {} },
        { "a count read negative", 11, negativeCount, {} },
        { "ids above 1500 have no code", 12, chainOf ({ 1600, 200 }), { C::Chorus } },
        { "like chain 39", 13, chainOf ({ 332, 250, 312, 161 }), { C::Phaser, C::Compressor, C::Guitar } },
        { "never classified above 8119", 8120, chainOf ({ 4 }), {} },
    };
    std::vector<Gen::Record> records;
    for (const auto& row : rows)
        records.push_back ({ row.record, Gen::makeFxChain (row.chain) });

    ObjFXChainClass fx;
    fx.store.parseTaggedBank (ObjectType::FxChain, bankText (ObjectType::FxChain, records), 8192);
    EXPECT_FALSE (fx.indexBuilt);
    fx.buildCategoryIndex();
    EXPECT_TRUE (fx.indexBuilt);
    // Four characters for each id from 0 to 1500: 1501 * 4 = 6004 bytes.
    EXPECT_EQ (fx.effectCodes.getSize(), 6004u);
    for (const auto& row : rows)
        EXPECT_EQ (listsOf (fx, row.record), row.lists) << row.what;

    // Built once: a chain received later is not classified.
    EXPECT_TRUE (fx.store.replaceObject (5, toBlock (Gen::makeFxChain (chainOf ({ 4 }))), nullptr, 0));
    // Record 5 was in no list because its code is blank. Its new effect 4 would put it under
    // Reverb if this call classified again.
    fx.buildCategoryIndex();
    EXPECT_TRUE (listsOf (fx, 5).empty());
}

TEST (FxChainIndex, EffectCodes)
{
    // Codes are padded to four characters. Ids on either side of the table, -1 and 1501, give four
    // blanks as well.
    const std::pair<int, const char*> rows[] = { { 1, "Rvrb" },    { 3, "GRvb" },    { 56, "RvCm" }, { 299, "TW5b" },
                                                 { 350, "EQ  " },  { 600, "Reso" },  { 34, "    " }, { 0, "    " },
                                                 { 1500, "    " }, { 1501, "    " }, { -1, "    " } };
    for (const auto& [id, code] : rows)
        EXPECT_EQ (ObjFXChainClass::effectCode (id), code) << id;
    EXPECT_STREQ (ObjFXChainClass::categoryName (ObjFXChainClass::Distortion), "Distortion");
}

TEST (FxChainIndex, SlotIndexMeasuresTheEffectEntries)
{
    auto big = chainOf ({ 4, 150, 403 });
    // One longer entry in the middle shows that positions are summed from the real sizes: 374,
    // 388, 416, and the end at 430.
    big.effects[1].values = 10;
    auto many = chainOf (std::vector<int> (40, 330));
    auto noMarker = chainOf ({ 4 });
    noMarker.marker = false;
    ObjFXChainClass fx;
    fx.store.parseTaggedBank (ObjectType::FxChain,
                              bankText (ObjectType::FxChain, { { 1, Gen::makeFxChain (big) },
                                                               { 2, Gen::makeFxChain (many) },
                                                               { 3, Gen::makeFxChain (noMarker) },
                                                               { 4, Gen::Bytes (20, 'x') } }),
                              8192);

    fx.buildSlotIndex (1);
    EXPECT_EQ (fx.effectCount, 3);
    EXPECT_EQ (fx.slotPositions[0], 24 + 350);
    EXPECT_EQ (fx.slotSizes[0], 14);
    EXPECT_EQ (fx.slotPositions[1], 24 + 350 + 14);
    EXPECT_EQ (fx.slotSizes[1], 28);
    EXPECT_EQ (fx.slotEffectIds[2], 403);
    EXPECT_EQ (fx.effectsEnd, 24 + 350 + 14 + 28 + 14);
    EXPECT_EQ (fx.listPosition, fx.effectsEnd);
    const auto names = fx.store.copyObjectRange (1, fx.effectsEnd, 4);
    EXPECT_EQ (BlockRead::u16 (names, 0), 0x0102);
    EXPECT_EQ (BlockRead::u16 (names, 2), 2);

    fx.buildSlotIndex (2);
    EXPECT_EQ (fx.effectCount, 40);
    EXPECT_EQ (fx.slotEffectIds.size(), 40) << "the lists grow past 32";

    // Record 3 lacks the marker, 4 has 20 bytes where entries would start at 374, and 5 and 0 hold
    // no chain. The 40 effects of the previous build must not linger.
    for (int n : { 3, 4, 5, 0 })
    {
        fx.buildSlotIndex (n);
        EXPECT_EQ (fx.effectCount, 0) << n;
        EXPECT_EQ (fx.effectsEnd, 0) << n;
        EXPECT_EQ (fx.measureChain (n).effectsEnd, 0) << n;
    }
    // Measures the record it is given, although the last slot index was built for record 0.
    EXPECT_EQ (fx.measureChain (1).effectsEnd, 24 + 350 + 56);
}
