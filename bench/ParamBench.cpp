#include "objects/QN6Class.h"
#include "parameters/AutomationParamTable.h"
#include "parameters/ValueChoiceMenu.h"
#include "parameters/ValueTexts.h"

#include <benchmark/benchmark.h>

namespace
{
/** Every record of every list has a 20-character name, as a full factory bank does. */
class FullStores final : public ObjectNameSource
{
public:
    FullStores()
    {
        for (int i = 0; i < 8193; ++i)
            names.add (("Factory Object " + juce::String (i)).paddedRight (' ', 20));
    }

    juce::String objectName (ObjectList, int record) const override { return names[record]; }

private:
    juce::StringArray names;
};

const AutomationParamTable& builtTable()
{
    static const AutomationParamTable table = []
    {
        AutomationParamTable t;
        t.buildAutomationParameters();
        return t;
    }();
    return table;
}
} // namespace

// Build the 2314-row host parameter table, as every engine does while it starts.
static void BM_ParamBuildTable (benchmark::State& state)
{
    for (auto _ : state)
    {
        AutomationParamTable table;
        table.buildAutomationParameters();
        benchmark::DoNotOptimize (table.paramValue.size());
    }
}
BENCHMARK (BM_ParamBuildTable)->Unit (benchmark::kMicrosecond);

// The host's generic view asks for the text of every parameter: the start value of each row.
static void BM_ParamFormatEveryStartValue (benchmark::State& state)
{
    const auto& table = builtTable();
    const FullStores stores;
    juce::String text;
    for (auto _ : state)
    {
        for (int row = 0; row < AutomationParamTable::numRows; ++row)
            formatParameterValue (text, stores, table.paramFormat[row], table.paramValue[row]);
        benchmark::DoNotOptimize (text);
    }
    state.SetItemsProcessed (state.iterations() * AutomationParamTable::numRows);
}
BENCHMARK (BM_ParamFormatEveryStartValue)->Unit (benchmark::kMicrosecond);

// The same through the engine's object set.
static void BM_ParamFormatEveryStartValueObjectSet (benchmark::State& state)
{
    const auto& table = builtTable();
    QN6Class objectSet;
    juce::String text;
    for (auto _ : state)
    {
        for (int row = 0; row < AutomationParamTable::numRows; ++row)
            formatParameterValue (text, objectSet, table.paramFormat[row], table.paramValue[row]);
        benchmark::DoNotOptimize (text);
    }
    state.SetItemsProcessed (state.iterations() * AutomationParamTable::numRows);
}
BENCHMARK (BM_ParamFormatEveryStartValueObjectSet)->Unit (benchmark::kMicrosecond);

// A program row's value menu: 8191 named programs, built in full before it opens.
static void BM_ParamProgramMenuItems (benchmark::State& state)
{
    const FullStores stores;
    for (auto _ : state)
    {
        auto model = buildValueMenu (stores, FormatProgramName, 1, 8191);
        benchmark::DoNotOptimize (model.items.data());
    }
}
BENCHMARK (BM_ParamProgramMenuItems)->Unit (benchmark::kMillisecond);

// The same, up to the juce::PopupMenu that is shown.
static void BM_ParamProgramPopupMenu (benchmark::State& state)
{
    const FullStores stores;
    for (auto _ : state)
    {
        auto menu = buildValueMenu (stores, FormatProgramName, 1, 8191).toPopupMenu();
        benchmark::DoNotOptimize (menu.getNumItems());
    }
}
BENCHMARK (BM_ParamProgramPopupMenu)->Unit (benchmark::kMillisecond);
