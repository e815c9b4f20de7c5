/*
 * Holds the page's arithmetic, text shaping and routing as free functions that keep no state.
 * routeOf goes from a table row to the part of the page that shows it, while actionFor goes the
 * other way, from a control's word to a row and value. Both test the control index against
 * numStripControls, and routeOf handles the program row besides.
 */
#include "pages/MixerRules.h"

#include "engine/EngineTypes.h"
#include "parameters/AutomationParamTable.h"

namespace MixerRules
{
int leftMarginFor (int pageWidth) noexcept
{
    // Integer division gives 13 for a width of 1000; 973 itself gives -1 / 2, which truncates to
    // 0.
    return pageWidth < 973 ? 0 : (pageWidth - 974) / 2;
}

juce::String programNumberText (int value)
{
    auto text = juce::String (value);
    while (text.length() < 4)
        text = "0" + text;
    return text;
}

NameLines splitProgramName (const juce::String& name)
{
    const int firstSpace = name.indexOfChar (' ');
    if (name.length() <= 9 || firstSpace < 0)
        return { name, {} };

    int breakAt = firstSpace;
    // "Big Bad Organ" breaks at its second space into "Big Bad" and "Organ"; "Old Harmonium" has
    // no second space and keeps the first.
    if (firstSpace < 5)
        if (const int secondSpace = name.indexOfChar (firstSpace + 1, ' '); secondSpace >= 0)
            breakAt = secondSpace;

    return { name.substring (0, breakAt), name.substring (breakAt + 1) };
}

ProgramLabel programLabelOf (const void* bytes, size_t size)
{
    ProgramLabel label;
    const auto* b = static_cast<const juce::uint8*> (bytes);
    if (b == nullptr)
        return label;

    constexpr size_t nameLength = 20, categoryByte = 30;
    char name[nameLength + 1] {};
    int length = 0;
    // A dropped byte leaves no gap, because length advances only for kept ones; a copy under 20
    // bytes is read just to its end.
    for (size_t i = 0; i < juce::jmin (size, nameLength); ++i)
        if (b[i] >= 1 && b[i] <= 127)
            name[length++] = (char) b[i];
    label.name = juce::String (name, (size_t) length);

    if (size > categoryByte)
        label.categoryCode = (int) (juce::int8) b[categoryByte];
    return label;
}

RowRoute routeOf (const AutomationParamTable& table, int row) noexcept
{
    if (AutomationParamTable::entryOf (table.paramNameKind, row) != ParamNameKind::Mixer)
        return RowRoute::nothing;
    const int k = AutomationParamTable::entryOf (table.paramNumber, row);
    if (k == AutomationParamTable::MixerProgram)
        return RowRoute::channelStrip;
    if (juce::isPositiveAndBelow (k, numStripControls))
        return RowRoute::controlText;
    return RowRoute::nothing;
}

ControlAction actionFor (uint64_t word) noexcept
{
    ControlAction action;
    const int kind = UiEventWord::kind (word);
    const int k = UiEventWord::index (word);
    action.channel = UiEventWord::channel (word);
    if (! juce::isPositiveAndBelow (k, numStripControls))
        return action;

    if (kind == UiEventKind::ValueChanged || kind == UiEventKind::ValueCommitted || kind == UiEventKind::SwitchToggled)
    {
        action.row = AutomationParamTable::mixerRow (action.channel, k);
        action.value = UiEventWord::value (word);
    }
    // This stands outside the kind test, so a hover word from control 3 gives row -1 together with
    // fxChainSlot 3.
    if (isFxChainRow (k))
        action.fxChainSlot = k;
    return action;
}
} // namespace MixerRules
