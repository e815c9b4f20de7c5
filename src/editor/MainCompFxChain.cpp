// The FX-chain selector: opened from an FX-chain box of the mixer or the program page for
// one channel's slot, its chosen chain applied to that mixer row, deleted when it closes and
// the page that opened it shown again.
#include "editor/MainComp.h"

#include "pages/PrgSelClass.h"
#include "parameters/AutomationParamTable.h"
#include "selectors/FxcSelClass.h"
#include "widgets/StsGrid.h"

namespace
{
const juce::Rectangle<int> selectorParked { -3200, -3000, 50, 50 };
} // namespace

void MainComp::showFxChainSelector (bool show, int slot, int channel, int chain)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (! show)
    {
        const bool wasOpen = static_cast<bool> (fxChainSelector);
        closeFxChainSelector();
        // Back to the page that opened the selector; it stayed open under it.
        if (wasOpen && ! mixerOpen && ! programOpen)
            showPage (PageCommand::MixerPage, true);
        return;
    }

    if (! FxcSelClass::isEffectSlot (slot))
        return;
    channel = juce::jlimit (0, 15, channel);
    chain = juce::jlimit (0, FxcSelClass::highestChain, chain);

    if (! fxChainSelector)
    {
        fxChainSelector.create (bridge);
        addChildComponent (*fxChainSelector.asComponent());
        fxChainSelector->addChangeListener (this);
    }

    auto& selector = *fxChainSelector.get();
    selector.slotKind = slot;
    selector.setList (FxcSelClass::makeChainList (bridge, slot, channel));
    auto& list = *selector.list;
    list.setFilter (GridNonEmpty, 0);
    // The slot's chain is highlighted where the list starts; that is no choice, so its word
    // is dropped.
    list.selectObject (chain, false);
    list.events.clearQuick();

    const auto area = fxChainSelectorArea();
    selector.openForSlot (channel, slot, area.getX(), area.getY(), area.getWidth(), area.getHeight(), chain);
    notePageOpened (PageTag::FxChainSelector);
    // The keyboard stays in front: a chain is tried by playing through it.
    bringKeyboardToFront();
    updateLitTabs();
}

void MainComp::closeFxChainSelector()
{
    if (! fxChainSelector)
        return;

    auto& selector = *fxChainSelector.get();
    selector.shown = false;
    selector.removeChangeListener (this);
    selector.setVisible (false);
    selector.setBounds (selectorParked);
    // Closing comes from the selector's own change message: it goes on a later turn.
    deleteLater (fxChainSelector.release());

    if (openPageTag == PageTag::FxChainSelector)
    {
        openPageTag = previousPageTag;
        previousPageTag = PageTag::FxChainSelector;
    }
}

bool MainComp::fxChainChangeMessage (juce::ChangeBroadcaster* source)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (! fxChainSelector || source != fxChainSelector.get())
        return false;

    // Taken whole first: closing deletes the array's owner.
    auto words = fxChainSelector->pendingEvents;
    fxChainSelector->pendingEvents.clearQuick();

    for (auto word : words)
    {
        const int kind = UiEventWord::kind (word);
        const int slot = UiEventWord::subKind (word);
        const int channel = UiEventWord::channel (word);
        const int chain = juce::jlimit (0, FxcSelClass::highestChain, UiEventWord::value (word));

        if (kind == UiEventKind::SelectorClosed)
        {
            showFxChainSelector (false, 0, 0, 0);
            return true;
        }
        if ((kind != UiEventKind::ValueCommitted && kind != UiEventKind::ValueApplied) ||
            ! FxcSelClass::isEffectSlot (slot))
            continue;

        const int row = AutomationParamTable::mixerRow (channel, slot);
        // A chosen chain goes to the host and the engine, which reads the channel's
        // controllers anew; a selection only moved is shown, not sent.
        if (kind == UiEventKind::ValueCommitted)
            bridge.editRow (row, chain);
        routeMixerRow (row, chain);
        if (programOpen && programPage)
            programPage->updateControlValue (row, chain);

        if (fxChainSelector)
            fxChainSelector->setSlotHeader (channel, slot, chain);
    }
    return true;
}

juce::Rectangle<int> MainComp::fxChainSelectorArea() const
{
    // With the keyboard shown the selector takes the room above it, so that a chain is tried
    // by playing while every button of the selector stays in reach. Where that room is too low
    // to be of use the selector covers the keyboard instead (raiseDialogs brings it forward).
    auto area = pageArea();
    if (bridge.editorSettings().keyboardVisible && keyboard)
    {
        const int above = keyboardArea().getY() - area.getY();
        if (above >= leastRoomAboveKeyboard)
            area.setHeight (above);
    }
    return area;
}

void MainComp::layoutFxChainSelector (juce::Rectangle<int> pageRect)
{
    juce::ignoreUnused (pageRect);
    if (! fxChainSelector || ! fxChainSelector->shown)
        return;
    const auto area = fxChainSelectorArea();
    auto& selector = *fxChainSelector.get();
    selector.openForSlot (selector.channel, selector.headerSlot, area.getX(), area.getY(), area.getWidth(),
                          area.getHeight(), selector.currentChain);
}
