#include "parameters/AutomationParamTable.h"

void AutomationParamTable::buildAutomationParameters()
{
    // Placeholder rows until the full table lands: every column holds numRows entries
    // so that the processor and the engine see the right host parameter count.
    for (auto* column : { &paramNumber, &paramKind, &paramTargetId, &paramNameKind, &paramChannel,
                          &paramMin, &paramMax, &paramValue, &paramFormat })
    {
        column->clearQuick();
        column->insertMultiple (0, 0, numRows);
    }
    paramMax.fill (1);
    paramCode.clear();
    for (int r = 0; r < numRows; ++r)
        paramCode.add ({});
    paramFlag.clearQuick();
    paramFlag.insertMultiple (0, 0, numRows);
}
