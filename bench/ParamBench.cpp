#include "objects/QN6Class.h"
#include "objects/QN6ObjectNames.h"
#include "parameters/AutomationParamTable.h"
#include "parameters/ValueTexts.h"
#include "widgets/ValueMenuPresenter.h"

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

/** An object set holding the factory library's programs, setups and FX chains. */
const QN6Class& factoryLibrary()
{
    static const auto set = []
    {
        auto s = std::make_unique<QN6Class>();
        for (int type : { ObjectType::Program, ObjectType::Setup, ObjectType::FxChain })
            s->loadFactoryBank (type);
        return s;
    }();
    return *set;
}

// The same through the engine's object set with the factory library loaded.
static void BM_ParamFormatEveryStartValueObjectSet (benchmark::State& state)
{
    const auto& table = builtTable();
    const auto& objectSet = factoryLibrary();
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
        auto model = buildValueMenu (stores, DisplayFormat::ProgramName, 1, 8191);
        benchmark::DoNotOptimize (model.items.data());
    }
}
BENCHMARK (BM_ParamProgramMenuItems)->Unit (benchmark::kMillisecond);

// The program menu from the factory library's program store, as the pages open it.
static void BM_ParamProgramMenuFactoryLibrary (benchmark::State& state)
{
    const QN6ObjectNames names (factoryLibrary());
    for (auto _ : state)
    {
        auto menu = toPopupMenu (buildValueMenu (names, DisplayFormat::ProgramName, 1, 8191));
        benchmark::DoNotOptimize (menu.getNumItems());
    }
}
BENCHMARK (BM_ParamProgramMenuFactoryLibrary)->Unit (benchmark::kMillisecond);

// The same, up to the juce::PopupMenu that is shown.
static void BM_ParamProgramPopupMenu (benchmark::State& state)
{
    const FullStores stores;
    for (auto _ : state)
    {
        auto menu = toPopupMenu (buildValueMenu (stores, DisplayFormat::ProgramName, 1, 8191));
        benchmark::DoNotOptimize (menu.getNumItems());
    }
}
BENCHMARK (BM_ParamProgramPopupMenu)->Unit (benchmark::kMillisecond);
