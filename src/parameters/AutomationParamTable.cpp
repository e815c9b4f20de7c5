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
// (selecting program 1 at start-up writes the real values). Each range covers every value the
// engine can store in the row: programs run to 8191, so their bank to 63.
const MixerRowLayout mixerRows[16] = {
    { "216", ParamKind::InsertChain, 84, 0, 8192, DisplayFormat::FxChainName },
    { "201", ParamKind::MixerParam, 83, 0, 1, DisplayFormat::OnOff },
    { "202", ParamKind::MixerParam, 100, 0, 1, DisplayFormat::OnOff },
    { "216", ParamKind::Aux1Chain, 96, 0, 8192, DisplayFormat::FxChainName },
    { "204", ParamKind::MixerParam, 86, 0, 100, DisplayFormat::Percent },
    { "205", ParamKind::MixerParam, 95, 0, 1, DisplayFormat::OnOff },
    { "216", ParamKind::Aux2Chain, 108, 0, 8192, DisplayFormat::FxChainName },
    { "207", ParamKind::MixerParam, 87, 0, 120, DisplayFormat::DecibelOffset96 },
    { "208", ParamKind::MixerParam, 187, 0, 1, DisplayFormat::OnOff },
    { "209", ParamKind::MixerParam, 58, -64, 64, DisplayFormat::Pan },
    { "210", ParamKind::MixerParam, 55, -96, 24, DisplayFormat::Decibel },
    { "211", ParamKind::Program, 0, 1, 8191, DisplayFormat::ProgramName },
    { "212", ParamKind::MixerSwitch, 0, 0, 1, DisplayFormat::OnOff },
    { "213", ParamKind::MixerSwitch, 0, 0, 1, DisplayFormat::OnOff },
    { "215", ParamKind::ProgramBank, 0, 0, 63, DisplayFormat::Bank },
    { "217", ParamKind::ProgramNumber, 0, 0, 127, DisplayFormat::BankedProgramName },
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
// The multi runs as far as the setup store (8191, bank 63); the AUX override rows hold the
// arrangement record's 16-bit fields, whose blank records carry 0 and 0x7F00.
const GlobalRowLayout globalRows[10] = {
    { 410, ParamKind::MultiReserved, 1, 8191, 1, DisplayFormat::MultiName },
    { 400, ParamKind::PlayingMode, 1, 2, 1, DisplayFormat::PlayingMode },
    { 402, ParamKind::Aux1Override, 0, 65535, 1, DisplayFormat::FxChainName },
    { 403, ParamKind::Aux1OverrideOn, 0, 1, 0, DisplayFormat::OnOff },
    { 404, ParamKind::Aux1OverrideMod, 0, 255, 0, DisplayFormat::Number },
    { 405, ParamKind::Aux2Override, 0, 65535, 1, DisplayFormat::FxChainName },
    { 406, ParamKind::Aux2OverrideOn, 0, 1, 0, DisplayFormat::OnOff },
    { 407, ParamKind::Aux2OverrideMod, 0, 255, 0, DisplayFormat::Number },
    { 409, ParamKind::MultiBank, 0, 63, 1, DisplayFormat::Bank },
    { 408, ParamKind::MultiProgram, 0, 127, 1, DisplayFormat::MultiName },
};

// The CONTROLS page's 27 front-panel controls as controller numbers, in control order:
// the nine organ drawbars, nine knobs and nine sliders.
const int controlPanelControllers[AutomationParamTable::numControlPanelRows] = {
    12, 13, 22, 23, 24, 25, 26, 27, 28, 71, 73, 72, 79, 14, 17, 18, 3, 9, 80, 81, 82, 83, 85, 86, 87, 89, 90,
};
} // namespace

void AutomationParamTable::buildAutomationParameters()
{
    for (auto* column : { &paramNumber, &paramKind, &paramTargetId, &paramNameKind, &paramChannel, &paramMin, &paramMax,
                          &paramValue, &paramFormat })
    {
        column->clearQuick();
        column->ensureStorageAllocated (numRows);
    }
    paramCode.clearQuick();
    paramCode.ensureStorageAllocated (numRows);
    paramFlag.clearQuick();
    paramFlag.ensureStorageAllocated (numRows);

    auto appendRow = [this] (int number, int kind, int target, int nameKind, int channel, int min, int max, int value,
                             int format, const juce::String& code)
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
            appendRow (k, layout.kind, layout.target, ParamNameKind::Mixer, channel, layout.min, layout.max, 0,
                       layout.format, layout.code);
        }

    // 2. Controller rows, controllers 0 and 32 included, flag 0 until step 4.
    for (int channel = 0; channel < 16; ++channel)
        for (int controller = 0; controller < 128; ++controller)
        {
            appendRow (controller, ParamKind::Controller, controller, ParamNameKind::Controller, channel, 0, 127, 0,
                       DisplayFormat::Number, {});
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
        appendRow (i, layout.kind, 84, ParamNameKind::Global, 0, layout.min, layout.max, layout.initial, layout.format,
                   juce::String (layout.code));
    }

    jassert (paramValue.size() == numRows);
}
