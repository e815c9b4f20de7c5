#pragma once

#include <juce_core/juce_core.h>

/** The 2314 host parameters as parallel columns: row r is entry r of every column.
    Rows 0..255 are the mixer rows (channel x 16 + k), 256..2303 the controller rows
    (256 + channel x 128 + controller) and 2304..2313 the global rows.
    The engine holds the table; only the value column changes after the build. */
struct AutomationParamTable
{
    static constexpr int numRows = 2314;
    static constexpr int firstControllerRow = 256;
    static constexpr int firstGlobalRow = 2304;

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

    /** The 27 rows tied to the front-panel controls of the CONTROLS page. */
    int controlPanelRows[27] {};

    /** Fills every column with its 2314 rows (run once while the engine starts). */
    void buildAutomationParameters();

    /** Column reads that yield 0 (or an empty text) beyond the end of a column. */
    static int entryOf (const juce::Array<int>& column, int row) noexcept { return column[row]; }
    juce::String codeOf (int row) const { return paramCode[row]; }
};
