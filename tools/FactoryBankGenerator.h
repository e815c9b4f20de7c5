#pragma once

// Writes the plug-in's factory library: the tagged bank texts of programs, setups and FX
// chains that the plug-in embeds and loads into its object stores at start-up.
//
// The instrument maker's own library is not ours to ship, so this library is made up:
// every object is laid out the way the plug-in's readers walk it (program header, layers,
// controller-name and parameter-table blocks; setup common part and zone blocks; FX chain
// marker, effect entries and name list), the names are plain placeholders ("Program 0001"),
// and sizes and record numbers follow the instrument's factory bank. Everything is derived
// from fixed seeds, so every build writes the same bytes.
//
// Header-only standard C++, shared by the build-time tool (make_factory_banks.cpp) and the
// tests, which build small banks from the same object builders.

#include "objects/FactoryBankTags.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace FactoryBankGenerator
{
using Bytes = std::vector<uint8_t>;

struct Record
{
    int number = 0;
    Bytes object;
};

// -- sizes of the factory library ---------------------------------------------------------
inline constexpr int lastRecordTag = 8192;
inline constexpr size_t programTextSize = 5972824;
inline constexpr size_t setupTextSize = 14714543;
inline constexpr size_t fxChainTextSize = 2317682;
inline constexpr size_t largestProgram = 11950;
inline constexpr size_t largestSetup = 41334;
inline constexpr size_t largestFxChain = 1241;

// -- small helpers --------------------------------------------------------------------------
/** splitmix64: a tiny deterministic generator. */
class Random
{
public:
    explicit Random (uint64_t seed) : state (seed) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /** A number from lo to hi inclusive. */
    int between (int lo, int hi) { return lo + (int) (next() % (uint64_t) (hi - lo + 1)); }

private:
    uint64_t state;
};

inline void put8 (Bytes& b, size_t pos, int v)
{
    if (pos >= b.size())
        b.resize (pos + 1, 0);
    b[pos] = (uint8_t) (v & 0xff);
}
inline void put16 (Bytes& b, size_t pos, int v)
{
    put8 (b, pos, v >> 8);
    put8 (b, pos + 1, v);
}
inline void put32 (Bytes& b, size_t pos, int64_t v)
{
    put16 (b, pos, (int) ((v >> 16) & 0xffff));
    put16 (b, pos + 2, (int) (v & 0xffff));
}
inline void putText (Bytes& b, size_t pos, const std::string& text, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        put8 (b, pos + i, i < text.size() ? (uint8_t) text[i] : ' ');
}
inline std::string fourDigits (int n)
{
    char d[5] = {};
    FactoryBankTags::writeRecordDigits (d, n);
    return d;
}

// -- controller-name blocks (programs and FX chains) ----------------------------------------
struct NameEntry
{
    int id = 0;
    int value = 0;
    std::string name;
};

/** Head 01 02, the entry count, then entries: 00 00, id, value, text length, text
    (the name and a closing zero byte). */
inline Bytes makeNameBlock (const std::vector<NameEntry>& entries)
{
    Bytes b;
    put16 (b, 0, 0x0102);
    put16 (b, 2, (int) entries.size());
    size_t pos = 4;
    for (const auto& e : entries)
    {
        const size_t length = e.name.size() + 1;
        put16 (b, pos, 0);
        put16 (b, pos + 2, e.id);
        put16 (b, pos + 4, e.value);
        put16 (b, pos + 6, (int) length);
        putText (b, pos + 8, e.name, e.name.size());
        put8 (b, pos + 8 + e.name.size(), 0);
        pos += 8 + length;
    }
    return b;
}

// -- programs ----------------------------------------------------------------------------
struct VptRow
{
    int subSystem = 1, uniqueId = 0, value = 0, controller = 0xFF;
};

struct ProgramRecipe
{
    std::string name = "Program";
    int category = 0;
    int subCategory = 0;
    int layers = 1;     // 1..32
    int layerByte = -1; // raw byte 60 when >= 0 (to build damaged programs)
    int insertChain = 0, aux1Chain = 0, aux2Chain = 0;
    // Header byte 80 is the level in dB (signed, -96..24) and byte 83 the pan (signed,
    // -64..64, 0 in the centre).
    int level = 0, pan = 0;
    bool organ = false; // a tonewheel-organ program: 'x' in header byte 157
    std::vector<NameEntry> names;
    std::vector<VptRow> vpt;
    size_t extraBytes = 0; // further program data behind the parameter table
};

/** Where the blocks behind the layers start: 250 + 318 per layer, 10425 for 32 layers. */
inline size_t programLayerEnd (int layers)
{
    return layers == 32 ? 10425 : 250 + 318 * (size_t) std::max (0, layers);
}

inline size_t programSize (const ProgramRecipe& s)
{
    size_t names = 4;
    for (const auto& e : s.names)
        names += 8 + e.name.size() + 1;
    return programLayerEnd (s.layers) + names + 4 + 4 * s.vpt.size() + s.extraBytes;
}

inline Bytes makeProgram (const ProgramRecipe& s)
{
    Bytes b (programLayerEnd (s.layers), 0);
    putText (b, 0, s.name, 20);
    putText (b, 20, "QN6", 3);
    putText (b, 25, "QN6", 3);
    put8 (b, 30, s.category);
    put8 (b, 31, s.subCategory);
    put8 (b, 36, 19);
    putText (b, 37, "keyword " + s.name.substr (0, 11), 19);
    put8 (b, 60, s.layerByte >= 0 ? s.layerByte : s.layers);
    put8 (b, 80, s.level);
    put8 (b, 83, s.pan);
    put8 (b, 108, s.insertChain != 0 ? 1 : 0);
    put16 (b, 109, s.insertChain);
    put8 (b, 111, 0x80 | 40);
    put8 (b, 112, 0x80 | 20);
    put16 (b, 121, s.aux1Chain);
    put16 (b, 133, s.aux2Chain);
    if (s.organ)
        put8 (b, 157, 'x');
    for (int layer = 0; layer < s.layers && 250 + 318 * (size_t) layer < b.size(); ++layer)
        put8 (b, 250 + 318 * (size_t) layer, layer + 1);

    const Bytes names = makeNameBlock (s.names);
    b.insert (b.end(), names.begin(), names.end());
    const size_t vptAt = b.size();
    put16 (b, vptAt, 3);
    put16 (b, vptAt + 2, (int) s.vpt.size());
    for (size_t i = 0; i < s.vpt.size(); ++i)
    {
        put8 (b, vptAt + 4 + 4 * i, s.vpt[i].subSystem);
        put8 (b, vptAt + 5 + 4 * i, s.vpt[i].uniqueId);
        put8 (b, vptAt + 6 + 4 * i, s.vpt[i].value);
        put8 (b, vptAt + 7 + 4 * i, s.vpt[i].controller);
    }
    for (size_t i = 0; i < s.extraBytes; ++i)
        b.push_back ((uint8_t) (i % 97));
    return b;
}

// -- setups ---------------------------------------------------------------------------------
struct ZoneRecipe
{
    int status = 2;
    int lowKey = 0, highKey = 127;
    int program = 1;           // signed 16-bit at tail + 45
    int firstEntries = 0;      // entries of 53 bytes in the first list
    int secondEntries = 0;     // entries of 157 bytes in the second list
    int subBlockKinds[8] = {}; // 0..4
    int partLength = 0;        // bytes of the first length-prefixed part
    int tailCount = 185;       // 4-byte entries of the tail list
    bool rotatedTail = false;  // tail bytes 54..65 that the zone walk rotates
};

inline int subBlockSize (int kind)
{
    switch (kind)
    {
    case 0:
        return 10;
    case 1:
        return 12;
    case 2:
        return 21;
    case 3:
        return 39;
    case 4:
        return 9;
    default:
        return 6;
    }
}

inline size_t zoneSize (const ZoneRecipe& z)
{
    size_t t = 43 + 53 * (size_t) z.firstEntries + 8 + 157 * (size_t) z.secondEntries;
    for (int k : z.subBlockKinds)
        t += (size_t) subBlockSize (k);
    const size_t tail = t + 50 + 24 + (size_t) z.partLength;
    return tail + 4 * (size_t) z.tailCount + 56;
}

/** Spreads size over the tail list and the first part so that the zone is exactly size. */
inline ZoneRecipe zoneOfSize (ZoneRecipe z, size_t size)
{
    z.partLength = 0;
    z.tailCount = 0;
    const size_t base = zoneSize (z);
    if (size < base)
        throw std::logic_error ("zone too small for its lists");
    size_t rest = size - base;
    z.tailCount = (int) std::min<size_t> (rest / 4, 400);
    if (z.rotatedTail && z.tailCount < 3)
        throw std::logic_error ("a rotated tail needs three tail entries");
    z.partLength = (int) (rest - 4 * (size_t) z.tailCount);
    if (z.partLength > 0xFFFF)
        throw std::logic_error ("zone part too long");
    return z;
}

/** A zone block laid out as the setup zone walk reads it. */
inline Bytes makeZone (const ZoneRecipe& z)
{
    Bytes b (zoneSize (z), 0);
    put8 (b, 2, z.status);
    put8 (b, 18, z.lowKey);
    put8 (b, 19, z.highKey);
    put32 (b, 40, z.firstEntries);
    size_t r = 43;
    for (int e = 0; e < z.firstEntries; ++e, r += 53)
    {
        put8 (b, r + 3, 10 + e);
        put16 (b, r + 4, 100 + e);
        put16 (b, r + 14, 200 + e);
        put16 (b, r + 16, -5 - e);
        put8 (b, r + 18, e);
        put8 (b, r + 21, 64);
        put8 (b, r + 23, 127 - e);
    }
    put32 (b, r + 5, z.secondEntries);
    size_t s = r + 8;
    for (int e = 0; e < z.secondEntries; ++e, s += 157)
    {
        put8 (b, s + 3, 1 + e);
        put8 (b, s + 4, 2 + e);
        put16 (b, s + 5, 300 + e);
        put16 (b, s + 25, 12);
        put16 (b, s + 27, -12);
        put8 (b, s + 33, 5);
        put8 (b, s + 35, 6);
        for (int f = 45; f <= 55; ++f)
            put8 (b, s + (size_t) f, f - 40);
    }
    size_t t = s;
    for (int k : z.subBlockKinds)
    {
        put32 (b, t + 3, k);
        t += (size_t) subBlockSize (k);
    }
    size_t x = t + 50;
    for (int part = 0; part < 4; ++part)
    {
        const int length = part == 0 ? z.partLength : 0;
        if (length > 0)
        {
            put8 (b, x + 3, 1);
            put16 (b, x + 5, length);
        }
        x += 6 + (size_t) length;
    }
    const size_t tail = x;
    put16 (b, tail + 45, z.program);
    put16 (b, tail + 52, z.tailCount);
    for (int e = 0; e < z.tailCount; ++e)
    {
        put8 (b, tail + 57 + 4 * (size_t) e, e & 0x7f);
        put8 (b, tail + 59 + 4 * (size_t) e, 0xFF);
    }
    if (z.rotatedTail)
    {
        const uint8_t group[12] = { 0x00, 0x01, 0x00, 0xFF, 0x00, 0x07, 0x6E, 0xFF, 0x00, 0x0A, 0x40, 0xFF };
        for (size_t i = 0; i < 12; ++i)
            put8 (b, tail + 54 + i, group[i]);
    }
    return b;
}

struct SetupRecipe
{
    std::string name = "Setup";
    std::vector<ZoneRecipe> zones;
    std::vector<size_t> zoneSizes; // exact size of each zone
    int zoneCountByte = -1;        // raw byte 67 when >= 0
    size_t extraBytes = 0;
};

inline size_t setupSize (const SetupRecipe& s)
{
    return 462 + std::accumulate (s.zoneSizes.begin(), s.zoneSizes.end(), (size_t) 0) + s.extraBytes;
}

inline Bytes makeSetup (const SetupRecipe& s)
{
    Bytes b (462, 0);
    putText (b, 0, s.name, 20);
    putText (b, 20, "QN6", 3);
    put8 (b, 26, 1);
    const int zones = (int) s.zones.size();
    put8 (b, 67, s.zoneCountByte >= 0 ? s.zoneCountByte : zones);
    for (int k = 0; k < 16; ++k)
    {
        put8 (b, 70 + (size_t) k, k < zones ? 1 : 0);
        put8 (b, 86 + (size_t) k, k);
        put16 (b, 102 + 2 * (size_t) k, k * 3 - 8);
        put16 (b, 134 + 2 * (size_t) k, 100 - k);
        put8 (b, 199 + 2 * (size_t) k, k + 1);
        put8 (b, 231 + 2 * (size_t) k, 127 - k);
    }
    put16 (b, 294, 120);
    put16 (b, 296, -3);
    put8 (b, 301, 1);
    put8 (b, 307, 4);
    put8 (b, 309, 2);
    put8 (b, 312, 64);
    put8 (b, 313, 100);
    for (int i = 0; i < zones; ++i)
    {
        const Bytes zone = makeZone (zoneOfSize (s.zones[(size_t) i], s.zoneSizes[(size_t) i]));
        b.insert (b.end(), zone.begin(), zone.end());
    }
    for (size_t i = 0; i < s.extraBytes; ++i)
        b.push_back ((uint8_t) (i % 89));
    return b;
}

// -- FX chains --------------------------------------------------------------------------------
struct EffectEntry
{
    int effectId = 0;
    int values = 0; // number of 16-bit values
};

struct FxChainRecipe
{
    std::string name = "FX Chain";
    bool marker = true; // 0x14 behind two zero bytes at position 24
    int countByte = -1; // raw effect count byte when >= 0
    std::vector<EffectEntry> effects;
    std::vector<NameEntry> names;
    size_t extraBytes = 0;
};

inline constexpr size_t fxMarkerPosition = 24;

inline size_t fxChainSize (const FxChainRecipe& s)
{
    size_t size = fxMarkerPosition + 350;
    for (const auto& e : s.effects)
        size += 8 + 2 * (size_t) e.values;
    size_t names = 4;
    for (const auto& e : s.names)
        names += 8 + e.name.size() + 1;
    return size + names + s.extraBytes;
}

inline Bytes makeFxChain (const FxChainRecipe& s)
{
    const size_t p = fxMarkerPosition;
    Bytes b (p + 350, 0);
    putText (b, 0, s.name, 20);
    if (s.marker)
        put8 (b, p, 0x14);
    put8 (b, 26, 1);
    put8 (b, p + 349, s.countByte >= 0 ? s.countByte : (int) s.effects.size());
    for (const auto& e : s.effects)
    {
        const size_t at = b.size();
        b.resize (at + 8 + 2 * (size_t) e.values, 0);
        put16 (b, at, e.effectId);
        put16 (b, at + 6, e.values);
        for (int v = 0; v < e.values; ++v)
            put16 (b, at + 8 + 2 * (size_t) v, (v * 13) & 0x7f);
    }
    const Bytes names = makeNameBlock (s.names);
    b.insert (b.end(), names.begin(), names.end());
    for (size_t i = 0; i < s.extraBytes; ++i)
        b.push_back ((uint8_t) (i % 83));
    return b;
}

// -- bank texts ---------------------------------------------------------------------------------
/** The tagged text of a bank: every record tag from 1 to lastRecord in order (with the
    inner tags of programs, setups and FX chains), the objects of records (sorted by
    number) between their tags, empty slots for the rest. */
inline Bytes makeBankText (int objectType, const std::vector<Record>& records, int lastRecord = lastRecordTag)
{
    const auto* tags = FactoryBankTags::forType (objectType);
    if (tags == nullptr)
        throw std::logic_error ("object type without tags");
    const bool inner = FactoryBankTags::hasInnerTags (*tags);
    size_t total = 20;
    for (const auto& r : records)
        total += r.object.size();
    Bytes text;
    text.reserve (total + (size_t) lastRecord * 48);

    char tag[16];
    FactoryBankTags::bankOpenTag (*tags, tag);
    text.insert (text.end(), tag, tag + 10);
    size_t next = 0;
    for (int n = 1; n <= lastRecord; ++n)
    {
        const std::string digits = fourDigits (n);
        text.insert (text.end(), tags->recordPrefix, tags->recordPrefix + 10);
        text.insert (text.end(), digits.begin(), digits.end());
        if (inner)
            text.insert (text.end(), tags->innerOpen, tags->innerOpen + 10);
        while (next < records.size() && records[next].number < n)
            ++next;
        if (next < records.size() && records[next].number == n)
            text.insert (text.end(), records[next].object.begin(), records[next].object.end());
        if (inner)
            text.insert (text.end(), tags->innerClose, tags->innerClose + 10);
        text.push_back ('<');
        text.insert (text.end(), tags->recordPrefix, tags->recordPrefix + 9);
        text.insert (text.end(), digits.begin(), digits.end());
    }
    FactoryBankTags::bankCloseTag (*tags, tag);
    text.insert (text.end(), tag, tag + 10);
    return text;
}

// -- the factory library ---------------------------------------------------------------------------
namespace detail
{
    inline const std::vector<std::string>& parameterNames()
    {
        static const std::vector<std::string> names = {
            "Reverb Amount", "Delay Amount",  "Filter Cutoff", "Resonance",    "Attack Time", "Decay Time",
            "Release Time",  "Vibrato Depth", "Tremolo Rate",  "Chorus Mix",   "Pan Spread",  "Brightness",
            "Detune",        "Drive",         "Tone",          "Volume",       "Mod Depth",   "LFO Rate",
            "Env Amount",    "Portamento",    "Sustain Level", "Stereo Width", "Wet Level",   "Dry Level",
            "Feedback",      "Time",          "Rate",          "Depth",        "Mix",         "Gain",
            "Low EQ",        "High EQ",       "Mid EQ",        "Threshold",    "Ratio",       "Speed",
            "Shape",         "Color",         "Size",          "Damping"
        };
        return names;
    }

    /** Picks count distinct numbers from lo..hi (always including the ones in must),
        sorted. */
    inline std::vector<int> pickRecords (Random& rng, int lo, int hi, size_t count, std::vector<int> must)
    {
        std::vector<int> pool;
        for (int n = lo; n <= hi; ++n)
            if (std::find (must.begin(), must.end(), n) == must.end())
                pool.push_back (n);
        for (size_t i = pool.size(); i > 1; --i)
            std::swap (pool[i - 1], pool[(size_t) (rng.next() % i)]);
        std::vector<int> out = must;
        out.insert (out.end(), pool.begin(), pool.begin() + (ptrdiff_t) (count - must.size()));
        std::sort (out.begin(), out.end());
        return out;
    }

    /** Adds padding so that the sizes sum to target: the object at index big becomes exactly
        largest, the others grow evenly and never beyond largest - 1. */
    inline std::vector<size_t> padTo (const std::vector<size_t>& base, size_t target, size_t big, size_t largest)
    {
        std::vector<size_t> pad (base.size(), 0);
        if (base[big] > largest)
            throw std::logic_error ("largest object too large");
        pad[big] = largest - base[big];
        size_t sum = std::accumulate (base.begin(), base.end(), (size_t) 0) + pad[big];
        if (sum > target)
            throw std::logic_error ("objects larger than the target text");
        size_t rest = target - sum;
        while (rest > 0)
        {
            size_t room = 0;
            for (size_t i = 0; i < base.size(); ++i)
                if (i != big && base[i] + pad[i] < largest - 1)
                    ++room;
            if (room == 0)
                throw std::logic_error ("no room for padding");
            const size_t each = std::max<size_t> (1, rest / room);
            for (size_t i = 0; i < base.size() && rest > 0; ++i)
            {
                if (i == big)
                    continue;
                const size_t space = largest - 1 - std::min (largest - 1, base[i] + pad[i]);
                const size_t add = std::min ({ each, space, rest });
                pad[i] += add;
                rest -= add;
            }
        }
        return pad;
    }

    inline size_t tagBytes()
    {
        return 20 + (size_t) lastRecordTag * 48;
    }
} // namespace detail

/** The effect ids of the factory FX chains; chain 39 holds 332, 250, 312 and 161. */
inline const std::vector<int>& commonEffectIds()
{
    static const std::vector<int> ids = { 1,   4,   3,   50,  53,  100, 104, 105, 150, 170, 190, 200, 225, 250, 255,
                                          270, 275, 280, 284, 285, 290, 297, 298, 300, 306, 310, 317, 318, 321, 330,
                                          340, 341, 343, 350, 360, 370, 372, 380, 381, 384, 385, 387, 390, 392, 400,
                                          403, 404, 409, 450, 453, 454, 459, 498, 500, 580, 600, 34,  161, 700 };
    return ids;
}

/** FX chain records of the factory library (2790 chains within 1..4085). */
inline std::vector<Record> factoryFxChainRecords()
{
    Random rng (0xF0C4A1);
    const auto numbers = detail::pickRecords (rng, 1, 4085, 2790, { 1, 2, 3, 4, 5, 6, 7, 8, 39, 4085 });
    std::vector<FxChainRecipe> specs;
    const auto& paramNames = detail::parameterNames();
    for (int n : numbers)
    {
        FxChainRecipe s;
        s.name = "FX Chain " + fourDigits (n);
        const int effects = rng.between (1, 6);
        for (int e = 0; e < effects; ++e)
        {
            const auto& ids = commonEffectIds();
            s.effects.push_back ({ ids[(size_t) rng.between (0, (int) ids.size() - 1)], rng.between (0, 12) });
        }
        const int names = rng.between (2, 6);
        for (int i = 0; i < names; ++i)
            s.names.push_back (
                { 60 + i, rng.between (0, 127), paramNames[(size_t) ((n + 7 * i) % (int) paramNames.size())] });
        switch (n)
        {
        case 2:
            s.effects = { { 4, 6 }, { 100, 4 } };
            break; // two reverbs
        case 3:
            s.effects.assign (16, { 330, 2 });
            break; // too many effects to classify
        case 4:
            s.effects.clear();
            break; // no effects
        case 5:
            s.marker = false;
            break; // no marker
        case 6:
            s.effects = { { 403, 8 } };
            break; // chorus delay reverb
        case 39:
            s.effects = { { 332, 10 }, { 250, 6 }, { 312, 8 }, { 161, 4 } };
            break;
        default:
            break;
        }
        specs.push_back (s);
    }
    std::vector<size_t> base;
    size_t big = 0;
    for (size_t i = 0; i < specs.size(); ++i)
    {
        base.push_back (fxChainSize (specs[i]));
        if (base[i] > base[big])
            big = i;
    }
    const auto pad = detail::padTo (base, fxChainTextSize - detail::tagBytes(), big, largestFxChain);
    std::vector<Record> records;
    for (size_t i = 0; i < specs.size(); ++i)
    {
        specs[i].extraBytes = pad[i];
        records.push_back ({ numbers[i], makeFxChain (specs[i]) });
    }
    return records;
}

namespace detail
{
    /** A factory program's table puts its parameters on controllers that a player's keyboard
        does not send for something else: never on data entry, the (N)RPN selectors or the
        pedals (each such one moves to an undefined controller of its own, so no two collide),
        and never on the controllers the editor's parameter sequences use (110 and above are
        never drawn). */
    inline int factoryController (int controller)
    {
        switch (controller)
        {
        case 6:
            return 14; // data entry
        case 38:
            return 15; // data entry, low part
        case 64:
            return 16; // sustain pedal
        case 65:
            return 17; // portamento switch
        case 66:
            return 18; // sostenuto
        case 67:
            return 19; // soft pedal
        case 68:
            return 20; // legato switch
        case 69:
            return 21; // hold 2
        case 96:
            return 102; // data increment
        case 97:
            return 103; // data decrement
        case 98:
            return 104; // NRPN select
        case 99:
            return 105;
        case 100:
            return 106; // RPN select
        case 101:
            return 107;
        default:
            return controller;
        }
    }

    /** A parameter that shares a standard controller starts where a player expects that
        controller: wheels and pedals at rest, volume near the top, pan and balance centred,
        expression full. Other parameters keep their value. */
    inline int factoryValue (int controller, int value)
    {
        if (value == 0xFF)
            return value; // no value to show
        switch (controller)
        {
        case 1:  // modulation wheel
        case 2:  // breath
        case 4:  // foot controller
        case 5:  // portamento time
        case 84: // portamento control
            return 0;
        case 7:
            return 100; // volume
        case 8:         // balance
        case 10:        // pan
            return 64;
        case 11:
            return 127; // expression
        default:
            return value;
        }
    }

    /** Every table row of a factory program as the two rules above have it. Only values
        change, so every size stays as it was. */
    inline void makeTablesFactoryLike (ProgramRecipe& s)
    {
        for (auto& row : s.vpt)
            if (row.controller != 0xFF)
            {
                row.controller = factoryController (row.controller);
                row.value = factoryValue (row.controller, row.value);
            }
    }

} // namespace detail

/** The controller-name ids of a factory FX chain as the program generator knows them. */
inline std::vector<int> fxNameIds (int names)
{
    std::vector<int> ids;
    for (int i = 0; i < names; ++i)
        ids.push_back (60 + i);
    return ids;
}

/** Program 1 of the factory library: 16 layers, 19 controller names (the first id 28
    "Reverb Amount") and a parameter table of 41 rows (the first 1, 28, 10, 28). */
inline ProgramRecipe factoryProgramOne()
{
    ProgramRecipe s;
    s.name = "Program 0001";
    s.category = 1;
    s.subCategory = 2;
    s.layers = 16;
    s.insertChain = 6;
    s.aux1Chain = 1;
    s.aux2Chain = 39;
    const auto& paramNames = detail::parameterNames();
    for (int i = 0; i < 19; ++i)
        s.names.push_back ({ 28 + i, i == 0 ? 127 : 0xFFFF, paramNames[(size_t) i] });
    s.vpt.push_back ({ 1, 28, 10, 28 });
    for (int i = 1; i < 41; ++i)
    {
        const int sub = i < 30 ? 1 : 2 + i % 3;
        const int id = sub == 1 ? 28 + i % 19 : 60 + i % 2;
        const int controller = i % 5 == 4 ? 0xFF : (i * 7) % 100 + 1;
        s.vpt.push_back ({ sub, id, i % 9 == 0 ? 0xFF : i * 3 % 128, controller == 32 ? 33 : controller });
    }
    detail::makeTablesFactoryLike (s);
    return s;
}

namespace detail
{
    /** Turns the first few ORGAN programs with room for it into tonewheel-organ programs: the
        organ mark, and a parameter table whose controllers start with the nine drawbars and the
        nine organ switches. Only controller bytes change, so every size stays as it was. */
    inline void makeOrganPrograms (std::vector<ProgramRecipe>& specs, const std::vector<int>& numbers)
    {
        static const int organControllers[] = { 12, 13, 22, 23, 24, 25, 26, 27, 28, 80, 81, 82, 83, 85, 86,
                                                87, 89, 90, 7,  11, 1,  71, 74, 91, 93, 73, 72, 5,  84, 94 };
        constexpr int organCategory = 4;
        constexpr size_t organCount = 3;
        size_t made = 0;
        for (size_t i = 0; i < specs.size() && made < organCount; ++i)
        {
            auto& s = specs[i];
            if (numbers[i] <= 2 || numbers[i] == 2047 || s.category != organCategory || s.vpt.size() < 24)
                continue;
            s.organ = true;
            for (size_t row = 0; row < s.vpt.size() && row < std::size (organControllers); ++row)
                s.vpt[row].controller = organControllers[row];
            ++made;
        }
    }
} // namespace detail

/** The programs that the plug-in's own factory data names: the channel programs of the
    default arrangements ("EDM", "Hip Hop", "Rock") and the zone programs of setup 1. The
    library holds each of them. */
inline const std::vector<int>& namedFactoryPrograms()
{
    static const std::vector<int> numbers = {
        // EDM
        42, 542, 631, 600, 521, 1373, 508, 507, 1267, 937, 1501, 1502, 1503, 1469, 1228, 1346,
        // Hip Hop
        54, 878, 631, 628, 523, 306, 676, 840, 571, 894, 883, 930, 31, 126, 294, 993,
        // Rock
        14, 59, 867, 841, 845, 161, 681, 112, 53, 884, 883, 952, 966, 429, 277, 606,
        // setup 1's zones
        1, 2, 3, 4
    };
    return numbers;
}

namespace detail
{
    /** Puts each named number into the picked ones (sorted) in place of the nearest picked
        number that nothing names, so the count stays, and the list stays sorted. With no
        picked number between the two, every position of the list keeps its object but for
        the number; otherwise the numbers between move up or down one position. */
    inline void holdNamedNumbers (std::vector<int>& picked, const std::vector<int>& named)
    {
        const auto isNamed = [&named] (int n) { return std::find (named.begin(), named.end(), n) != named.end(); };
        for (int wanted : named)
        {
            if (std::binary_search (picked.begin(), picked.end(), wanted))
                continue;
            auto choice = picked.end();
            for (auto it = picked.begin(); it != picked.end(); ++it)
                if (! isNamed (*it) &&
                    (choice == picked.end() || std::abs (*it - wanted) < std::abs (*choice - wanted)))
                    choice = it;
            if (choice == picked.end())
                throw std::logic_error ("no room for a named program");
            *choice = wanted;
            std::sort (picked.begin(), picked.end());
        }
    }
} // namespace detail

/** Program records of the factory library (1544 programs within 1..2047, holding every
    program that namedFactoryPrograms lists; the first three ORGAN programs with at least 24
    table rows are organ programs). */
inline std::vector<Record> factoryProgramRecords (const std::vector<int>& fxChainNumbers)
{
    Random rng (0x9806A);
    auto numbers = detail::pickRecords (rng, 1, 2047, 1544, { 1, 2, 2047 });
    detail::holdNamedNumbers (numbers, namedFactoryPrograms());
    const auto& paramNames = detail::parameterNames();
    static const int layerChoices[] = { 1, 1, 2, 2, 2, 3, 4, 4, 4, 6, 6, 8, 8, 10, 12, 16, 24, 32 };
    std::vector<ProgramRecipe> specs;
    int index = 0;
    for (int n : numbers)
    {
        ProgramRecipe s;
        if (n == 1)
            s = factoryProgramOne();
        else
        {
            s.name = "Program " + fourDigits (n);
            s.category = index % 15;
            s.subCategory = rng.between (0, 9);
            s.layers = n == 2 ? 32 : layerChoices[rng.between (0, (int) std::size (layerChoices) - 1)];
            // A level a little below unity (0..-12 dB) and the pan in the centre. Both draws
            // stay, so every later byte of the library is what it always was.
            s.level = -((rng.between (60, 127) - 60) % 13);
            (void) rng.between (0, 127);
            s.pan = 0;
            auto chain = [&] { return fxChainNumbers[(size_t) rng.between (0, (int) fxChainNumbers.size() - 1)]; };
            s.insertChain = rng.between (0, 3) == 0 ? 0 : chain();
            s.aux1Chain = chain();
            s.aux2Chain = chain();
            const int names = rng.between (4, 16);
            for (int i = 0; i < names; ++i)
                s.names.push_back (
                    { 28 + i, rng.between (0, 127), paramNames[(size_t) ((n + i) % (int) paramNames.size())] });
            const int rows = rng.between (4, 30);
            for (int i = 0; i < rows; ++i)
            {
                const int sub = rng.between (0, 5) == 0 ? 2 + rng.between (0, 2) : 1;
                const int id = sub == 1 ? 28 + rng.between (0, names - 1) : 60 + rng.between (0, 1);
                int controller = rng.between (0, 6) == 0 ? 0xFF : rng.between (1, 102);
                if (controller == 32)
                    controller = 33;
                s.vpt.push_back ({ sub, id, rng.between (0, 8) == 0 ? 0xFF : rng.between (0, 127), controller });
            }
        }
        specs.push_back (s);
        ++index;
    }
    detail::makeOrganPrograms (specs, numbers);
    for (auto& s : specs)
        detail::makeTablesFactoryLike (s);
    std::vector<size_t> base;
    size_t big = 0;
    for (size_t i = 0; i < specs.size(); ++i)
    {
        base.push_back (programSize (specs[i]));
        if (base[i] > base[big])
            big = i;
    }
    const auto pad = detail::padTo (base, programTextSize - detail::tagBytes(), big, largestProgram);
    std::vector<Record> records;
    for (size_t i = 0; i < specs.size(); ++i)
    {
        specs[i].extraBytes = pad[i];
        records.push_back ({ numbers[i], makeProgram (specs[i]) });
    }
    return records;
}

/** Setup 1 of the factory library: four zones at 462, 3479, 5595 and 8672, the last
    ending at 12369. */
inline SetupRecipe factorySetupOne()
{
    SetupRecipe s;
    s.name = "Setup 0001";
    for (int i = 0; i < 4; ++i)
    {
        ZoneRecipe z;
        z.lowKey = i * 24;
        z.highKey = i * 24 + 35;
        z.program = i + 1;
        z.firstEntries = i % 2 + 1;
        z.secondEntries = 1;
        z.subBlockKinds[1] = i;
        z.subBlockKinds[5] = 4;
        s.zones.push_back (z);
    }
    s.zoneSizes = { 3017, 2116, 3077, 3697 };
    return s;
}

/** Setup records of the factory library (775 setups: 1..771 and 2044..2047). */
inline std::vector<Record> factorySetupRecords (const std::vector<int>& programNumbers)
{
    Random rng (0x5E7A9);
    std::vector<int> numbers;
    for (int n = 1; n <= 771; ++n)
        numbers.push_back (n);
    for (int n = 2044; n <= 2047; ++n)
        numbers.push_back (n);
    std::vector<SetupRecipe> specs;
    for (int n : numbers)
    {
        SetupRecipe s;
        if (n == 1)
            s = factorySetupOne();
        else
        {
            s.name = "Setup " + fourDigits (n);
            const int zones = n == 2 ? 16 : rng.between (1, 16);
            for (int i = 0; i < zones; ++i)
            {
                ZoneRecipe z;
                z.status = rng.between (0, 5) == 0 ? 0 : 2;
                z.lowKey = rng.between (0, 60);
                z.highKey = z.lowKey + rng.between (12, 67);
                z.program = programNumbers[(size_t) rng.between (0, (int) programNumbers.size() - 1)];
                z.firstEntries = rng.between (0, 3);
                z.secondEntries = rng.between (0, 2);
                for (int& k : z.subBlockKinds)
                    k = rng.between (0, 4);
                z.rotatedTail = (n == 3 && i == 0);
                ZoneRecipe bare = z;
                bare.tailCount = 0;
                s.zones.push_back (z);
                s.zoneSizes.push_back (zoneSize (bare) + (size_t) rng.between (760, 1400));
            }
        }
        specs.push_back (s);
    }
    std::vector<size_t> base;
    size_t big = 0;
    for (size_t i = 0; i < specs.size(); ++i)
    {
        base.push_back (setupSize (specs[i]));
        if (base[i] > base[big])
            big = i;
    }
    const auto pad = detail::padTo (base, setupTextSize - detail::tagBytes(), big, largestSetup);
    std::vector<Record> records;
    for (size_t i = 0; i < specs.size(); ++i)
    {
        specs[i].extraBytes = pad[i];
        records.push_back ({ numbers[i], makeSetup (specs[i]) });
    }
    return records;
}

struct Library
{
    Bytes programs, setups, fxChains;
};

/** The three factory bank texts. */
inline Library makeFactoryLibrary()
{
    const auto fx = factoryFxChainRecords();
    std::vector<int> fxNumbers;
    for (const auto& r : fx)
        if (r.number > 8 && r.number != 39)
            fxNumbers.push_back (r.number);
    const auto programs = factoryProgramRecords (fxNumbers);
    std::vector<int> programNumbers;
    for (const auto& r : programs)
        programNumbers.push_back (r.number);
    const auto setups = factorySetupRecords (programNumbers);
    return { makeBankText (ObjectType::Program, programs), makeBankText (ObjectType::Setup, setups),
             makeBankText (ObjectType::FxChain, fx) };
}
} // namespace FactoryBankGenerator
