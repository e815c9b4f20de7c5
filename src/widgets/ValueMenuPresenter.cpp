/*
 * Builds a pop-up menu from a value model, has it shown by the installed presenter or the real
 * modal menu, and maps the resulting item id back to a value through the same model.
 */
#include "widgets/ValueMenuPresenter.h"

#include "widgets/FeelAndLook.h"

namespace
{
int showModally (juce::PopupMenu& menu)
{
    // Black and white, as every menu of the editor.
    const auto look = createPopupMenuLook();
    menu.setLookAndFeel (look.get());
    const int result = menu.show();
    // The menu does not own the look and outlives it, so the two are parted before look is
    // destroyed on return.
    menu.setLookAndFeel (nullptr);
    return result;
}

ValueMenuPresenter& presenterSlot()
{
    // Made at first use and empty until a presenter is set.
    static ValueMenuPresenter presenter;
    return presenter;
}
} // namespace

juce::PopupMenu toPopupMenu (const ValueMenuModel& model)
{
    juce::PopupMenu menu;
    for (const auto& item : model.items)
        menu.addItem (item.id, item.text, true, false);
    return menu;
}

void setValueMenuPresenter (ValueMenuPresenter presenter)
{
    presenterSlot() = std::move (presenter);
}

std::optional<int> pickParameterValue (const ObjectNameSource& names, int format, int min, int max)
{
    const auto model = buildValueMenu (names, format, min, max);
    auto menu = toPopupMenu (model);
    const auto& presenter = presenterSlot();
    const int result = presenter ? presenter (menu) : showModally (menu);
    return model.valueForResult (result);
}

int chooseParameterValue (const ObjectNameSource& names, int format, int min, int max)
{
    return pickParameterValue (names, format, min, max).value_or (valueMenuDismissed);
}
