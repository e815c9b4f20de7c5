/*
 * Turns a value range into menu items and maps a chosen id back to its value. Each text comes from
 * formatParameterValue, and the offset stored in the model while building is the one
 * valueForResult subtracts, so no lookup is needed.
 */
#include "parameters/ValueChoiceMenu.h"

#include "parameters/ValueTexts.h"

#include <limits>

namespace
{
// Objects that exist on the instrument but carry no name read "*/*"; they are not offered.
const juce::String unnamedObjectText ("*/*");
} // namespace

std::optional<int> ValueMenuModel::valueForResult (int menuResult) const
{
    if (menuResult == 0 || items.empty())
        return std::nullopt;
    const juce::int64 value = (juce::int64) menuResult - idOffset;
    if (value < items.front().value || value > items.back().value)
        return std::nullopt;
    return (int) value;
}

ValueMenuModel buildValueMenu (const ObjectNameSource& names, int format, int min, int max)
{
    ValueMenuModel model;
    if (min > max)
        return model;

    // Counted in 64 bits, because the full int range holds 2^32 values, more than an int can
    // carry.
    const juce::int64 count = juce::jmin ((juce::int64) max - min + 1, (juce::int64) maxValueMenuItems);
    const juce::int64 last = (juce::int64) min + count - 1;

    // With min -999 the first id is still 1; min -1000 would get id 0, so the offset becomes 1001
    // and ids start at 1.
    const bool classicIds = min > -1000 && last + 1000 <= std::numeric_limits<int>::max();
    model.idOffset = classicIds ? 1000 : 1 - (juce::int64) min;

    model.items.reserve ((size_t) count);
    juce::String text;
    for (juce::int64 v = min; v <= last; ++v)
    {
        formatParameterValue (text, names, format, (int) v);
        if (text == unnamedObjectText)
            continue;
        model.items.push_back ({ (int) (v + model.idOffset), (int) v, text });
    }
    return model;
}
