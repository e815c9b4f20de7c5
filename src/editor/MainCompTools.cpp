// The virtual parameter table popup and the write dialog: building, opening, closing and
// laying them out, and their words.
#include "editor/MainComp.h"

#include "engine/ToviraAudioProcessor.h"
#include "pages/VinfoPclass.h"

void MainComp::showVptPopup (bool show, int channel)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (! show)
    {
        if (auto* popup = vptPopup.get(); popup != nullptr && vptPopupOpen)
        {
            popup->savedBounds = popup->getBounds();
            popup->isOpen = false;
            popup->setVisible (false);
            popup->setBounds (-4000, -3000, 50, 50);
        }
        vptPopupOpen = false;
        return;
    }

    if (! vptPopup)
    {
        auto& popup = vptPopup.create (&engine);
        addChildComponent (popup);
        popup.addChangeListener (this);
    }
    auto& popup = *vptPopup.get();
    popup.isOpen = true;
    vptPopupOpen = true;
    popup.showChannel (channel);
    popup.setBounds (pageArea());
    popup.setVisible (true);
    popup.toFront (false);
}

void MainComp::showWriteDialog (bool show, int kind, int channel, int objectNumber, int mode)
{
    juce::ignoreUnused (show, kind, channel, objectNumber, mode);
}

void MainComp::toolsEngineUpdate (const juce::Array<int32_t>& events, const juce::Array<uint64_t>& parameterWords)
{
    // A new program or structure on the shown channel reaches the table with the next drain.
    if (vptPopupOpen && vptPopup && (! events.isEmpty() || ! parameterWords.isEmpty()))
        vptPopup->refreshTable();
}

bool MainComp::toolsChangeMessage (juce::ChangeBroadcaster* source)
{
    auto* popup = vptPopup.get();
    if (popup == nullptr || source != popup)
        return false;

    const auto words = std::exchange (popup->events, {});
    for (auto word : words)
        if (UiEventWord::kind (word) == UiEventKind::SelectorClosed)
            showVptPopup (false, popup->channel);
    return true;
}

void MainComp::layoutToolsPages (juce::Rectangle<int> area)
{
    if (vptPopupOpen && vptPopup)
        vptPopup->setBounds (area);
}
