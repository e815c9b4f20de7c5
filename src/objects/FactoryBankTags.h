#pragma once

// The tags of the tagged bank text in which the plug-in carries and caches the instrument's
// objects. Each record is wrapped in a 14-character open tag (a 10-character record prefix and
// the record number as four digits), for programs, setups and FX chains also in a 10-character
// inner tag pair, and closed by the matching close tags. The bank itself is wrapped in a bank
// tag pair. Plain C++ with no JUCE, so that the factory bank generator in tools/ shares it.

#include "objects/ObjectType.h"

#include <cstring>

namespace FactoryBankTags
{
struct Tags
{
    int objectType;
    const char* recordPrefix; // 10 characters, the search template
    const char* innerOpen;    // 10 characters or empty
    const char* innerClose;   // 10 characters or empty
    const char* bankPrefix;   // 5 characters
};

inline constexpr int recordTagLength = 14;
inline constexpr int prefixLength = 10;

inline constexpr Tags table[] = {
    { ObjectType::Program, "Prog*Dat*>", "Prog_Dat*>", "<Prog_Dat*", "Prog*" },
    { ObjectType::Setup, "Set**Dat*>", "Set*-Dat*>", "<Set*-Dat*", "Set**" },
    { ObjectType::FxChain, "FX***Data>", "FX*-*Data>", "<FX*-*Data", "FX***" },
    { ObjectType::Song, "Song*Dat*>", "", "", "Song*" },
    { ObjectType::Algorithm, "Alg**Data>", "", "", "Alg**" },
    { ObjectType::Keymap, "KeyM*Dat*>", "", "", "KeyM*" },
    { ObjectType::IntonationTable, "IntT*Dat*>", "", "", "IntT*" },
    { ObjectType::ShiftPattern, "PatS*Dat*>", "", "", "PatS*" },
    { ObjectType::VelocityPattern, "PatV*Dat*>", "", "", "PatV*" },
    { ObjectType::Sample, "Samp*Dat*>", "", "", "Samp*" },
    { ObjectType::Arpeggiator, "Arp *Dat*>", "", "", "Arp *" },
};

/** The tags of an object type; nullptr for a type without tags (FX presets, unknown codes). */
inline const Tags* forType (int objectType) noexcept
{
    for (const auto& t : table)
        if (t.objectType == objectType)
            return &t;
    return nullptr;
}

inline bool hasInnerTags (const Tags& t) noexcept
{
    return t.innerOpen[0] != 0;
}

/** Writes the four digits of a record number (1..9999) with leading zeros. */
inline void writeRecordDigits (char* out, int record) noexcept
{
    out[0] = (char) ('0' + (record / 1000) % 10);
    out[1] = (char) ('0' + (record / 100) % 10);
    out[2] = (char) ('0' + (record / 10) % 10);
    out[3] = (char) ('0' + record % 10);
}

/** "P" + "Bank>" and "<" + "P" + "Bank", 10 characters each. */
inline void bankOpenTag (const Tags& t, char out[10]) noexcept
{
    std::memcpy (out, t.bankPrefix, 5);
    std::memcpy (out + 5, "Bank>", 5);
}
inline void bankCloseTag (const Tags& t, char out[10]) noexcept
{
    out[0] = '<';
    std::memcpy (out + 1, t.bankPrefix, 5);
    std::memcpy (out + 6, "Bank", 4);
}
} // namespace FactoryBankTags
