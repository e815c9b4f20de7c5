/*
 * Three passes fill the table through one shared lambda that writes ten columns of a row, so each
 * row gets a value in each of those columns. The passes cover adjoining row ranges that don't
 * overlap, and nothing is read back, so their order doesn't matter. The name kind tells the groups
 * apart: 15 for mixer rows, 17 for controller rows and 19 for global rows.
 */
#pragma once

#include "parameters/AutomationParamTable.h"

/** Fills the columns of the host parameter table that the senders read with the row
    layout of the table: mixer rows 0..255, controller rows 256..2303, global rows
    2304..2313. The real table gives the same values; this keeps the tests independent of
    whether it has been built yet. */
inline void applyParameterRowLayout (AutomationParamTable& t)
{
    struct Mixer { int kind, target, min, max, format; const char* code; };
    /* The position in this array is both the row's offset within its channel's block of 16 and its
       paramNumber, so reordering entries moves parameters to other rows. */
    static const Mixer mixer[16] = {
        { 12, 84, 0, 8192, 2200, "216" }, { 1, 83, 0, 1, 778, "201" },   { 1, 100, 0, 1, 778, "202" },
        { 13, 96, 0, 8192, 2200, "216" }, { 1, 86, 0, 100, 782, "204" }, { 1, 95, 0, 1, 778, "205" },
        { 14, 108, 0, 8192, 2200, "216" }, { 1, 87, 0, 120, 118, "207" }, { 1, 187, 0, 1, 778, "208" },
        { 1, 58, -64, 64, 107, "209" },   { 1, 55, -96, 24, 108, "210" }, { 2, 0, 1, 8191, 2100, "211" },
        { 0, 0, 0, 1, 778, "212" },       { 0, 0, 0, 1, 778, "213" },     { 20, 0, 0, 31, 744, "215" },
        { 21, 0, 0, 127, 2102, "217" },
    };
    struct Global { int kind, min, max, initial, format; const char* code; };
    static const Global global[10] = {
        { 3, 1, 127, 1, 2800, "410" }, { 5, 1, 2, 1, 400, "400" },  { 6, 1, 2048, 1, 2200, "402" },
        { 8, 0, 1, 0, 778, "403" },    { 10, 0, 255, 0, 0, "404" }, { 7, 1, 2048, 1, 2200, "405" },
        { 9, 0, 1, 0, 778, "406" },    { 11, 0, 255, 0, 0, "407" }, { 22, 0, 31, 1, 744, "409" },
        { 23, 0, 127, 1, 2800, "408" },
    };
    auto set = [&t] (int row, int number, int kind, int target, int nameKind, int channel, int min, int max,
                     int value, int format, const juce::String& code)
    {
        t.paramNumber.set (row, number);
        t.paramKind.set (row, kind);
        t.paramTargetId.set (row, target);
        t.paramNameKind.set (row, nameKind);
        t.paramChannel.set (row, channel);
        t.paramMin.set (row, min);
        t.paramMax.set (row, max);
        t.paramValue.set (row, value);
        t.paramFormat.set (row, format);
        t.paramCode.set (row, code);
    };
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 16; ++k)
        {
            auto& m = mixer[k];
            /* Channel 2, entry 9 lands on row 2 * 16 + 9 = 41 with target 58 and range -64..64. */
            set (c * 16 + k, k, m.kind, m.target, 15, c, m.min, m.max, 0, m.format, m.code);
        }
    /* Channel 3, controller 7 lands on row 256 + 3 * 128 + 7 = 647, its target being the
       controller number itself. */
    for (int c = 0; c < 16; ++c)
        for (int cc = 0; cc < 128; ++cc)
            set (256 + c * 128 + cc, cc, 18, cc, 17, c, 0, 127, 0, 0, {});
    for (int g = 0; g < 10; ++g)
    {
        auto& r = global[g];
        /* Unlike the other groups, these rows take their starting value from the table: entry 2
           gives row 2306 the value 1. */
        set (2304 + g, g, r.kind, 84, 19, 0, r.min, r.max, r.initial, r.format, r.code);
    }
}
