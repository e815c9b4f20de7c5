#include "parameters/AutomationParamTable.h"

#include "parameters/ValueTexts.h"

namespace
{
struct MixerRowLayout
{
    const char* code;
    int kind;
    int target;
    int min;
    int max;
    int format;
};

// The 16 mixer rows of every channel, in k order. The three FX-chain rows share the
// reserved code 216 and run to 8192; the program row starts at 0 though its minimum is 1
// (selecting program 1 at start-up writes the real values).
const MixerRowLayout mixerRows[16] = {
    { "216", ParamKindInsertChain, 84, 0, 8192, FormatFxChainName },
    { "201", ParamKindMixerParam, 83, 0, 1, FormatOnOff },
    { "202", ParamKindMixerParam, 100, 0, 1, FormatOnOff },
    { "216", ParamKindAux1Chain, 96, 0, 8192, FormatFxChainName },
    { "204", ParamKindMixerParam, 86, 0, 100, FormatPercent },
    { "205", ParamKindMixerParam, 95, 0, 1, FormatOnOff },
    { "216", ParamKindAux2Chain, 108, 0, 8192, FormatFxChainName },
    { "207", ParamKindMixerParam, 87, 0, 120, FormatDecibelOffset96 },
    { "208", ParamKindMixerParam, 187, 0, 1, FormatOnOff },
    { "209", ParamKindMixerParam, 58, -64, 64, FormatPan },
    { "210", ParamKindMixerParam, 55, -96, 24, FormatDecibel },
    { "211", ParamKindProgram, 0, 1, 8191, FormatProgramName },
    { "212", ParamKindMixerSwitch, 0, 0, 1, FormatOnOff },
    { "213", ParamKindMixerSwitch, 0, 0, 1, FormatOnOff },
    { "215", ParamKindProgramBank, 0, 0, 31, FormatBank },
    { "217", ParamKindProgramNumber, 0, 0, 127, FormatBankedProgramName },
};

struct GlobalRowLayout
{
    int code;
    int kind;
    int min;
    int max;
    int initial;
    int format;
};

// Rows 2304..2313 of the instrument's global parameters. Code 401 ("Multi") has no row.
const GlobalRowLayout globalRows[10] = {
    { 410, ParamKindMultiReserved, 1, 127, 1, FormatMultiName },
    { 400, ParamKindPlayingMode, 1, 2, 1, FormatPlayingMode },
    { 402, ParamKindAux1Override, 1, 2048, 1, FormatFxChainName },
    { 403, ParamKindAux1OverrideOn, 0, 1, 0, FormatOnOff },
    { 404, ParamKindAux1OverrideMod, 0, 255, 0, FormatNumber },
    { 405, ParamKindAux2Override, 1, 2048, 1, FormatFxChainName },
    { 406, ParamKindAux2OverrideOn, 0, 1, 0, FormatOnOff },
    { 407, ParamKindAux2OverrideMod, 0, 255, 0, FormatNumber },
    { 409, ParamKindMultiBank, 0, 31, 1, FormatBank },
    { 408, ParamKindMultiProgram, 0, 127, 1, FormatMultiName },
};

// The CONTROLS page's 27 front-panel controls as controller numbers, in control order:
// the nine organ drawbars, nine knobs and nine sliders.
const int controlPanelControllers[AutomationParamTable::numControlPanelRows] = {
    12, 13, 22, 23, 24, 25, 26, 27, 28,
    71, 73, 72, 79, 14, 17, 18, 3, 9,
    80, 81, 82, 83, 85, 86, 87, 89, 90,
};
} // namespace

void AutomationParamTable::buildAutomationParameters()
{
    for (auto* column : { &paramNumber, &paramKind, &paramTargetId, &paramNameKind, &paramChannel, &paramMin,
                          &paramMax, &paramValue, &paramFormat })
    {
        column->clearQuick();
        column->ensureStorageAllocated (numRows);
    }
    paramCode.clearQuick();
    paramCode.ensureStorageAllocated (numRows);
    paramFlag.clearQuick();
    paramFlag.ensureStorageAllocated (numRows);

    auto appendRow = [this] (int number, int kind, int target, int nameKind, int channel, int min, int max,
                             int value, int format, const juce::String& code)
    {
        paramNumber.add (number);
        paramKind.add (kind);
        paramTargetId.add (target);
        paramNameKind.add (nameKind);
        paramChannel.add (channel);
        paramMin.add (min);
        paramMax.add (max);
        paramValue.add (value);
        paramFormat.add (format);
        paramCode.add (code);
        paramFlag.add (1);
    };

    // 1. Mixer rows.
    for (int channel = 0; channel < 16; ++channel)
        for (int k = 0; k < mixerRowsPerChannel; ++k)
        {
            const auto& layout = mixerRows[k];
            appendRow (k, layout.kind, layout.target, NameKindMixer, channel, layout.min, layout.max, 0, layout.format,
                       layout.code);
        }

    // 2. Controller rows, controllers 0 and 32 included, flag 0 until step 4.
    for (int channel = 0; channel < 16; ++channel)
        for (int controller = 0; controller < 128; ++controller)
        {
            appendRow (controller, ParamKindController, controller, NameKindController, channel, 0, 127, 0,
                       FormatNumber, {});
            paramFlag.set (paramFlag.size() - 1, 0);
        }

    // 3. The CONTROLS page rows on channel 0.
    for (int entry = 0; entry < numControlPanelRows; ++entry)
        controlPanelRows[entry] = controllerRow (0, controlPanelControllers[entry]);

    // 4. The organ drawbar rows (the first nine) are flagged on every channel.
    for (int channel = 0; channel < 16; ++channel)
        for (int entry = 0; entry < 9; ++entry)
            paramFlag.set (controlPanelRows[entry] + channel * 128, 1);

    // 5. Global rows, named from the shared text table.
    for (int i = 0; i < 10; ++i)
    {
        const auto& layout = globalRows[i];
        appendRow (i, layout.kind, 84, NameKindGlobal, 0, layout.min, layout.max, layout.initial, layout.format,
                   juce::String (layout.code));
    }

    jassert (paramValue.size() == numRows);
}
