/*
 * Loads a stored setup into the multi being edited and answers value lookups on its parts.
 * fetchSetup copies the record, cuts off the common part and, zone by zone, has computeZoneLayout
 * locate the blocks before parseZone receives a copy of its own. Both rely on walkZone, once over
 * the whole setup and once over a single zone, and that walk may rotate bytes in the buffer it is
 * given. The list readers of a zone use the counts and positions parseZone stored, so a zone has
 * to be parsed before it is read.
 */
#include "objects/SetupObject.h"

namespace
{
constexpr int minimumWalkedSize = 1000;
constexpr int commonPartSize = 462;
constexpr int maxZones = 16;

// The walk counts in 64 bits and the results are stored as int. A plain cast could turn a huge
// count negative, which the list readers would take for an empty list; here it becomes the largest
// int instead.
int clampToInt (int64_t v) noexcept
{
    return (int) juce::jlimit ((int64_t) std::numeric_limits<int>::min(), (int64_t) std::numeric_limits<int>::max(), v);
}
} // namespace

ZoneWalk walkZone (juce::MemoryBlock& bytes, int64_t a, int secondStride)
{
    using namespace BlockRead;
    const int64_t size = (int64_t) bytes.getSize();
    ZoneWalk w;

    // 1. First list: entries of 53 bytes, or 3 where the byte 3 ahead is 0xFF.
    w.firstListCount = u32 (bytes, a + 40);
    // Each entry's own marker decides its length, so the list can only be followed from the front.
    // With a = 462 the entries begin at 505: a 0xFF at 508 makes the first one 3 bytes long, and
    // the next, without 0xFF at 511, runs from 508 to 561.
    int64_t r = a + 43;
    for (int64_t i = 0; i < w.firstListCount && r < size; ++i)
        r += u8 (bytes, r + 3) == 0xFF ? 3 : 53;
    w.secondListCountPos = r;

    // 2. Second list: entries of 157 (or 153) bytes, or 4 where the byte 4 ahead is 0xFF.
    w.secondListCount = u32 (bytes, r + 5);
    int64_t s = r + 8;
    w.secondListStart = s;
    for (int64_t i = 0; i < w.secondListCount && s < size; ++i)
        s += u8 (bytes, s + 4) == 0xFF ? 4 : secondStride;

    // 3. Eight sub-blocks whose size follows from their kind.
    int64_t t = s;
    // Each kind is read where the previous block ended, so a wrong size for one block would
    // misplace everything behind it. The loop needs no end check: eight blocks advance t by 312
    // bytes at most.
    for (int i = 0; i < 8; ++i)
    {
        switch (u32 (bytes, t + 3))
        {
        case 0:
            t += 10;
            break;
        case 1:
            t += 12;
            break;
        case 2:
            t += 21;
            break;
        case 3:
            t += 39;
            break;
        case 4:
            t += 9;
            break;
        default:
            t += 6;
            break;
        }
    }
    w.afterSubBlocks = t;

    // 4.-5. Four length-prefixed parts, or the compact form that the flag at T + 46 selects.
    int64_t tail;
    if (u8 (bytes, t + 46) != 1)
    {
        // Each part takes 6 bytes plus the length at x + 5, which counts only when the byte at x +
        // 3 is positive. A length of 20 moves x by 26, a zero or negative byte by just 6.
        int64_t x = t + 50;
        for (int i = 0; i < 4; ++i)
            x += 6 + (s8 (bytes, x + 3) > 0 ? u16 (bytes, x + 5) : 0);
        tail = x;
    }
    else
    {
        // Each offset byte is found through the ones before it, so the order of these reads is
        // fixed. With t = 1000 and offsets 4, 10, 6 and 2, aa is 1004, e is read at 1066, f at
        // 1082 and the last at 1098, which puts tail at 1096.
        const int64_t aa = t + u8 (bytes, t + 56);
        const int64_t e = u8 (bytes, aa + 62);
        const int64_t f = u8 (bytes, aa + e + 68);
        tail = aa + e + f + u8 (bytes, aa + e + f + 78) + 74;
    }
    w.tail = tail;

    // 6.-7. The tail list of 4-byte entries ends the zone.
    w.end = tail + 4 * (int64_t) u16 (bytes, tail + 52) + 56;

    // 8. A flagged tail group is stored rotated: its first four bytes belong behind the other eight.
    if (u8 (bytes, tail + 55) == 1 && tail + 66 <= size)
    {
        // The flag is itself the second byte of the group, so the rotation carries it from tail +
        // 55 to tail + 63 and brings the byte from tail + 59 into its place. A later walk over the
        // same bytes tests that byte and may rotate again or not. The entry count at tail + 52
        // lies before the group, so this zone's size stays the same.
        auto* group = static_cast<juce::uint8*> (bytes.getData()) + tail + 54;
        std::rotate (group, group + 4, group + 12);
    }
    return w;
}

// -- subObjMltCommon ---------------------------------------------------------------------------------

int subObjMltCommon::parameterValue (int id) const
{
    using namespace BlockRead;
    const auto& b = commonBytes;
    // In the five id ranges the long form lies 18 bytes further on than the short one. The single
    // ids from 3162 on have distances of their own, 82 to 88 bytes, so both positions are spelled
    // out for each.
    const bool f = formFlag;
    auto k = [id] (int base) { return id - base; };

    if (id >= 3000 && id <= 3015)
    {
        // The value is the sum of two byte tables, 16 bytes apart, but a 0 in the first means 0
        // whatever the second holds. In the long form id 3002 reads bytes 72 and 88: 5 and 3 give
        // 8, 0 and 3 give 0.
        const int v = u8 (b, (f ? 70 : 52) + k (3000));
        return v == 0 ? 0 : v + u8 (b, (f ? 86 : 68) + k (3000));
    }
    // Entries are two bytes apart although one byte is read from each: id 3101 reads byte 201 in
    // the long form.
    if (id >= 3100 && id <= 3115)
        return u8 (b, (f ? 199 : 181) + 2 * k (3100));
    if (id >= 3200 && id <= 3215)
        return u8 (b, (f ? 231 : 213) + 2 * k (3200));
    if (id >= 3300 && id <= 3315)
        return s16 (b, (f ? 102 : 84) + 2 * k (3300));
    if (id >= 3400 && id <= 3415)
        return s16 (b, (f ? 134 : 116) + 2 * k (3400));
    switch (id)
    {
    case 3162:
        return s16 (b, f ? 294 : 212);
    case 3164:
        return s16 (b, f ? 296 : 214);
    case 3167:
        return u8 (b, f ? 301 : 217);
    case 3171:
        return u8 (b, f ? 307 : 221);
    case 3173:
        return u8 (b, f ? 309 : 223);
    case 3174:
        return u8 (b, f ? 312 : 224);
    case 3175:
        return u8 (b, f ? 313 : 225);
    default:
        return 0;
    }
}

// -- subObjZone ----------------------------------------------------------------------------------

void subObjZone::parseZone (const juce::MemoryBlock& bytes)
{
    // Set before the walk because it picks the entry stride; secondListValue later takes its
    // stride and field offsets from the same flag, so the two must agree.
    formFlag = true;
    // (JUCE's copy assignment would hand memcpy a null source for an empty block.)
    if (bytes.isEmpty())
        zoneBytes.reset();
    else
        zoneBytes = bytes;
    if (zoneBytes.getSize() < (size_t) minimumWalkedSize)
    {
        afterBlocksPos = tailFieldPos = secondListStart = firstListStart = 0;
        firstListCount = secondListCount = 0;
        return;
    }
    // Walking the zone's own copy from 0 makes all stored positions relative to the zone, and a
    // rotation here leaves the setup's bytes alone.
    const auto walk = walkZone (zoneBytes, 0, formFlag ? 157 : 153);
    firstListCount = clampToInt (walk.firstListCount);
    firstListStart = 35;
    secondListStart = clampToInt (walk.secondListStart);
    secondListCount = clampToInt (walk.secondListCount);
    afterBlocksPos = clampToInt (walk.afterSubBlocks + 5);
    tailFieldPos = clampToInt (walk.tail + 45);
}

int subObjZone::firstListValue (int code) const
{
    using namespace BlockRead;
    const int entry = code / 10;
    // Codes -1 to -9 divide to entry 0 and can pass this check, but their negative field number
    // ends in the default below and gives 0.
    if (entry < 0 || entry >= firstListCount)
        return 0;
    const int64_t size = (int64_t) zoneBytes.getSize();
    // 35 + 8 = 43, where walkZone starts the first list of a zone at 0. The steps below have to
    // match that walk too.
    int64_t r = firstListStart + 8;
    for (int i = 0; i < entry && r < size; ++i)
        r += u8 (zoneBytes, r + 3) == 0xFF ? 3 : 53;
    switch (code % 10)
    {
    case 0:
        return s16 (zoneBytes, r + 4);
    case 2:
        return s16 (zoneBytes, r + 14);
    case 3:
        return s16 (zoneBytes, r + 16);
    case 4:
        return s8 (zoneBytes, r + 21);
    case 5:
        return s8 (zoneBytes, r + 23);
    case 6:
        return s8 (zoneBytes, r + 18);
    case 7:
        return s8 (zoneBytes, r + 3);
    default:
        return 0;
    }
}

int subObjZone::secondListValue (int code) const
{
    using namespace BlockRead;
    // Code 312 is field 12 of entry 3, read at s + 48 in the long form and s + 44 in the short
    // one.
    const int entry = code / 100;
    if (entry < 0 || entry >= secondListCount)
        return 0;
    const int64_t size = (int64_t) zoneBytes.getSize();
    const int stride = formFlag ? 157 : 153;
    int64_t s = secondListStart;
    for (int i = 0; i < entry && s < size; ++i)
        s += u8 (zoneBytes, s + 4) == 0xFF ? 4 : stride;
    const bool f = formFlag;
    const int field = code % 100;
    switch (field)
    {
    case 0:
        return s16 (zoneBytes, s + 5);
    case 2:
        // Fields 2 and 3 are two bytes wide in the long form and one in the short. The fields from
        // byte 33 [29] on are shifted by four bytes, the difference between the two strides.
        return f ? s16 (zoneBytes, s + 25) : s8 (zoneBytes, s + 25);
    case 3:
        return f ? s16 (zoneBytes, s + 27) : s8 (zoneBytes, s + 26);
    case 4:
        return s8 (zoneBytes, s + (f ? 33 : 29));
    case 5:
        return s8 (zoneBytes, s + (f ? 35 : 31));
    case 6:
        return s8 (zoneBytes, s + 3);
    case 7:
        return s8 (zoneBytes, s + 4);
    case 18:
        return s8 (zoneBytes, s + (f ? 45 : 41));
    case 19:
        return s8 (zoneBytes, s + (f ? 54 : 50));
    default:
        // Fields 8 to 17 lie one after the other from byte 54 [50], then 46 [42] on.
        if (field == 8 || field == 9)
            return s8 (zoneBytes, s + (f ? 54 : 50) + (field - 8));
        // Field 17 ends this run at byte 53 [49], directly before field 8.
        if (field >= 10 && field <= 17)
            return s8 (zoneBytes, s + (f ? 46 : 42) + (field - 10));
        return 0;
    }
}

// -- ObjMultiClass -----------------------------------------------------------------------------------

ObjMultiClass::ObjMultiClass()
{
    // All 16 zones exist from the start, so an index below a count capped at maxZones is valid
    // before any setup is loaded.
    for (int i = 0; i < maxZones; ++i)
        zones.add (new subObjZone());
}

void ObjMultiClass::computeZoneLayout()
{
    if (zoneStarts.size() <= 3)
    {
        zoneStarts.clearQuick();
        zoneSizes.clearQuick();
        zoneStarts.insertMultiple (0, 0, maxZones);
        zoneSizes.insertMultiple (0, 0, maxZones);
    }
    if (setupBytes.getSize() < (size_t) minimumWalkedSize)
    {
        // A short setup has no zones to walk; the previous setup's layout must not survive
        // into it.
        zoneStarts.fill (0);
        zoneSizes.fill (0);
        return;
    }
    const int count = juce::jmin (maxZones, BlockRead::u8 (setupBytes, 67));
    int64_t a = commonPartSize;
    // A zone's start is known only once the zone before it has been walked. If the first ends at
    // 1962, it gets start 462 and size 1500, and the second starts at 1962.
    for (int i = 0; i < count; ++i)
    {
        const auto walk = walkZone (setupBytes, a, 157);
        zoneStarts.set (i, clampToInt (a));
        zoneSizes.set (i, clampToInt (walk.end - a));
        a = walk.end;
    }
}

// -- ObjSetupBankClass -----------------------------------------------------------------------------

void ObjSetupBankClass::fetchSetup (int n, ObjMultiClass& multi)
{
    multi.setupBytes = store.objectBytesAt (n);
    // The zone count is byte 67, so a setup needs at least 68 bytes to have one.
    const int zoneCount =
        juce::jmin (maxZones, multi.setupBytes.getSize() < 68 ? 0 : BlockRead::u8 (multi.setupBytes, 67));

    multi.common.formFlag = true;
    multi.common.commonBytes = copyByteRange (multi.setupBytes, 0, commonPartSize);

    if (multi.setupBytes.getSize() < (size_t) minimumWalkedSize)
    {
        multi.computeZoneLayout();
        for (int i = 0; i < zoneCount; ++i)
            multi.zones[i]->parseZone ({});
        return;
    }

    // Every pass of the layout works on the bytes as the previous pass left them (a pass may
    // rotate tail groups), exactly as the instrument's own editor does.
    for (int i = 0; i < zoneCount; ++i)
    {
        int start = commonPartSize;
        if (i > 0)
        {
            // The start comes from this pass and the size from the next. Three zones take 1 + 2 +
            // 2 = 5 passes; merging them would change how often a flagged tail group is rotated,
            // and so the bytes the zones receive.
            multi.computeZoneLayout();
            start = multi.zoneStarts[i];
        }
        multi.computeZoneLayout();
        const int size = multi.zoneSizes[i];
        multi.zones[i]->parseZone (copyByteRange (multi.setupBytes, start, size));
    }
}
