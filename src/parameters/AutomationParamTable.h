#pragma once

#include "parameters/DisplayFormat.h"

#include <juce_core/juce_core.h>

/** How a change of a host parameter row is stored and handed to the instrument sender. */
enum ParamKind : int
{
    ParamKindMixerSwitch = 0,
    ParamKindMixerParam = 1,
    ParamKindProgram = 2,
    ParamKindMultiReserved = 3,
    ParamKindPlayingMode = 5,
    ParamKindAux1Override = 6,
    ParamKindAux2Override = 7,
    ParamKindAux1OverrideOn = 8,
    ParamKindAux2OverrideOn = 9,
    ParamKindAux1OverrideMod = 10,
    ParamKindAux2OverrideMod = 11,
    ParamKindInsertChain = 12,
    ParamKindAux1Chain = 13,
    ParamKindAux2Chain = 14,
    ParamKindController = 18,
    ParamKindProgramBank = 20,
    ParamKindProgramNumber = 21,
    ParamKindMultiBank = 22,
    ParamKindMultiProgram = 23
};

/** Which rule builds a row's host parameter name. */
enum ParamNameKind : int
{
    NameKindMixer = 15,
    NameKindController = 17,
    NameKindGlobal = 19
};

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

    static constexpr int mixerRow (int channel, int k) noexcept { return channel * mixerRowsPerChannel + k; }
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

    /** Column reads that yield 0 (or an empty text) beyond the end of a column. */
    static int entryOf (const juce::Array<int>& column, int row) noexcept { return column[row]; }
    juce::String codeOf (int row) const { return paramCode[row]; }

    /** The global row of a global parameter code 400..410 has its name at this entry of
        paramTextTable. */
    static constexpr int globalNameEntry (int code) noexcept { return 128 + (code - 400); }
};
