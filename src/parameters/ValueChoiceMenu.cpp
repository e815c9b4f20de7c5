#include "parameters/ValueChoiceMenu.h"

#include "parameters/QN6ObjectNames.h"
#include "parameters/ValueTexts.h"

#include <limits>

namespace
{
// Objects that exist on the instrument but carry no name read "*/*"; they are not offered.
const juce::String unnamedObjectText ("*/*");

int showModally (juce::PopupMenu& menu)
{
    return menu.show();
}

ValueMenuPresenter& presenterSlot()
{
    static ValueMenuPresenter presenter;
    return presenter;
}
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

juce::PopupMenu ValueMenuModel::toPopupMenu() const
{
    juce::PopupMenu menu;
    for (const auto& item : items)
        menu.addItem (item.id, item.text, true, false);
    return menu;
}

ValueMenuModel buildValueMenu (const ObjectNameSource& names, int format, int min, int max)
{
    ValueMenuModel model;
    if (min > max)
        return model;

    const juce::int64 count = juce::jmin ((juce::int64) max - min + 1, (juce::int64) maxValueMenuItems);
    const juce::int64 last = (juce::int64) min + count - 1;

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

void setValueMenuPresenter (ValueMenuPresenter presenter)
{
    presenterSlot() = std::move (presenter);
}

std::optional<int> pickParameterValue (const ObjectNameSource& names, int format, int min, int max)
{
    const auto model = buildValueMenu (names, format, min, max);
    auto menu = model.toPopupMenu();
    const auto& presenter = presenterSlot();
    const int result = presenter ? presenter (menu) : showModally (menu);
    return model.valueForResult (result);
}

int chooseParameterValue (const QN6Class& objectSet, int format, int min, int max)
{
    const QN6ObjectNames names (objectSet);
    return pickParameterValue (names, format, min, max).value_or (valueMenuDismissed);
}
