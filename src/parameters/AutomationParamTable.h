#pragma once

#include "parameters/DisplayFormat.h"

#include <juce_core/juce_core.h>

/** How a change of a host parameter row is stored and handed to the instrument sender. */
namespace ParamKind
{
enum Code : int
{
    MixerSwitch = 0,
    MixerParam = 1,
    Program = 2,
    MultiReserved = 3,
    PlayingMode = 5,
    Aux1Override = 6,
    Aux2Override = 7,
    Aux1OverrideOn = 8,
    Aux2OverrideOn = 9,
    Aux1OverrideMod = 10,
    Aux2OverrideMod = 11,
    InsertChain = 12,
    Aux1Chain = 13,
    Aux2Chain = 14,
    Controller = 18,
    ProgramBank = 20,
    ProgramNumber = 21,
    MultiBank = 22,
    MultiProgram = 23
};
} // namespace ParamKind

/** Which rule builds a row's host parameter name. */
namespace ParamNameKind
{
enum Code : int
{
    Mixer = 15,
    Controller = 17,
    Global = 19
};
} // namespace ParamNameKind

/** The 2314 host parameters as parallel columns: row r is entry r of every column.
    Rows 0..255 are the mixer rows (channel x 16 + k), 256..2303 the controller rows
    (256 + channel x 128 + controller) and 2304..2313 the global rows.
    The engine holds the table; only the value column changes after the build. */
struct AutomationParamTable
{
    static constexpr int numRows = 2314;
    static constexpr int mixerRowsPerChannel = 16;
    static constexpr int firstControllerRow = 256;
    static constexpr int firstGlobalRow = 2304;
    static constexpr int numControlPanelRows = 27;

    /** Mixer row numbers k within a channel. */
    enum MixerRow : int
    {
        MixerInsertChain = 0,
        MixerInsertOut = 1,
        MixerFxAlloc = 2,
        MixerAux1Chain = 3,
        MixerAux1Level = 4,
        MixerAux1Out = 5,
        MixerAux2Chain = 6,
        MixerAux2Level = 7,
        MixerAux2Out = 8,
        MixerPan = 9,
        MixerLevel = 10,
        MixerProgram = 11,
        MixerSolo = 12,
        MixerMute = 13,
        MixerProgramBank = 14,
        MixerProgramNumber = 15
    };

    /** Global rows. The bank row carries the higher code (409), the program row the lower (408). */
    enum GlobalRow : int
    {
        RowRfuMulti = 2304,
        RowPlayingMode = 2305,
        RowAux1Override = 2306,
        RowAux1OverrideOn = 2307,
        RowAux1OverrideMod = 2308,
        RowAux2Override = 2309,
        RowAux2OverrideOn = 2310,
        RowAux2OverrideMod = 2311,
        RowMultiBank = 2312,
        RowMultiProgram = 2313
    };

    /** The row of mixer parameter k (a MixerRow) of a channel 0..15. */
    static constexpr int mixerRow (int channel, int k) noexcept { return channel * mixerRowsPerChannel + k; }

    /** A channel's Program row (the program 1..16383 as one number) and the two rows that
        carry it split for the host: Program Bank (program / 128) and Program No.
        (program % 128). */
    static constexpr int programRow (int channel) noexcept { return mixerRow (channel, MixerProgram); }
    static constexpr int programBankRow (int channel) noexcept { return mixerRow (channel, MixerProgramBank); }
    static constexpr int programNumberRow (int channel) noexcept { return mixerRow (channel, MixerProgramNumber); }

    static constexpr int controllerRow (int channel, int controller) noexcept
    {
        return firstControllerRow + channel * 128 + controller;
    }

    juce::Array<int> paramNumber;
    juce::Array<int> paramKind;
    juce::Array<int> paramTargetId;
    juce::Array<int> paramNameKind;
    juce::Array<int> paramChannel;
    juce::Array<int> paramMin;
    juce::Array<int> paramMax;
    juce::Array<int> paramValue;
    juce::Array<int> paramFormat;
    juce::StringArray paramCode;
    juce::Array<juce::uint8> paramFlag;

    /** The rows, on channel 0, of the 27 front-panel controls of the CONTROLS page; add
        channel x 128 to reach another channel. The first nine are the organ drawbar controls. */
    int controlPanelRows[numControlPanelRows] {};

    /** Fills every column with its 2314 rows (run once while the engine starts). */
    void buildAutomationParameters();

    /** The current value of a row, 0 beyond the table. Host threads, the MIDI input thread and
        the message thread all read and write the value column: its storage never moves after
        the build, and these two accesses read and write an entry whole (atomically, with no
        ordering), so no reader ever sees a torn or stale-cached value. */
    int currentValue (int row) const noexcept { return loadEntry (paramValue, row); }

    /** Stores a row's value; a row beyond the table is ignored. */
    void storeValue (int row, int value) noexcept { storeEntry (paramValue, row, value); }

    /** The whole-entry access behind currentValue and storeValue, for code that is handed
        the value column as an array (the arrangement bank): entry row of values read or
        written atomically with no ordering; 0 / ignored beyond the array. */
    static int loadEntry (const juce::Array<int>& values, int row) noexcept
    {
        if (! juce::isPositiveAndBelow (row, values.size()))
            return 0;
        return __atomic_load_n (values.begin() + row, __ATOMIC_RELAXED);
    }
    static void storeEntry (juce::Array<int>& values, int row, int value) noexcept
    {
        if (juce::isPositiveAndBelow (row, values.size()))
            __atomic_store_n (values.begin() + row, value, __ATOMIC_RELAXED);
    }

    /** The value a row takes from a stored image (a host's state, an arrangement record, an
        arrangement file): the value itself when it lies in the row's range, else the nearest
        end of the range, so that what the editor shows and what goes to the instrument are
        the same. 0 stays in a row that counts from 1 (a channel's program, the multi, the
        playing mode): the blank arrangements carry it for "none", which sends nothing. */
    int valueFromImage (int row, int value) const noexcept
    {
        const int min = entryOf (paramMin, row), max = entryOf (paramMax, row);
        if (value == 0 && min == 1)
            return 0;
        return juce::jlimit (min, juce::jmax (min, max), value);
    }

    /** Column reads that yield 0 (or an empty text) beyond the end of a column. */
    static int entryOf (const juce::Array<int>& column, int row) noexcept { return column[row]; }
    juce::String codeOf (int row) const { return paramCode[row]; }

    /** The global row of a global parameter code 400..410 has its name at this entry of
        paramTextTable. */
    static constexpr int globalNameEntry (int code) noexcept { return 128 + (code - 400); }
};
