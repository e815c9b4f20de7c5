// The virtual parameter table popup and the write dialog: building, opening, closing and
// laying them out, and their words.
#include "editor/MainComp.h"

#include "pages/ChMixerComp.h"
#include "pages/PrgSelClass.h"
#include "pages/VinfoPclass.h"
#include "pages/WriteRules.h"
#include "pages/WriteSnd.h"
#include "pages/kontrols.h"
#include "parameters/AutomationParamTable.h"
#include "selectors/StpSelClass.h"
#include "widgets/DialogFit.h"
#include "widgets/StsGrid.h"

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
            popup->setTransform ({});
            popup->setBounds (-4000, -3000, 50, 50);
            dropProgramPageCaption();
        }
        vptPopupOpen = false;
        updateLitTabs();
        return;
    }

    if (! vptPopup)
    {
        auto& popup = vptPopup.create (&bridge);
        addChildComponent (popup);
        popup.addChangeListener (this);
    }
    auto& popup = *vptPopup.get();
    popup.isOpen = true;
    vptPopupOpen = true;
    popup.showChannel (channel);
    DialogFit::place (popup, pageArea(), VinfoPclass::leastWidth, VinfoPclass::leastHeight);
    popup.setVisible (true);
    // In front of everything on the page, the keyboard panel included: its buttons and value
    // field lie along its bottom.
    raiseDialogs();
    updateLitTabs();
}

void MainComp::showWriteDialog (bool show, int kind, int channel, int objectNumber, int mode)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // At most one dialog: a new opening replaces the one there is. The dialog may be the
    // sender of the change message being handled, so it goes on a later turn of the loop.
    if (auto* dialog = writeDialog.get())
    {
        dialog->closeDown();
        dialog->removeChangeListener (this);
        deleteLater (writeDialog.release());
        dropProgramPageCaption();
    }
    if (! show)
    {
        updateLitTabs();
        return;
    }

    auto& dialog = writeDialog.create (&bridge, kind, channel, objectNumber);
    addChildComponent (dialog);
    dialog.addChangeListener (this);
    dialog.place (pageArea(), mode);
    updateLitTabs();
}

void MainComp::dropProgramPageCaption()
{
    // The pointer was on the dialog, not on a control of the page under it.
    if (programOpen && programPage)
        programPage->dropPointerCaption();
}

void MainComp::toolsEngineUpdate (const EngineNews& news)
{
    // A new program or structure on the shown channel reaches the table with the next news.
    if (vptPopupOpen && vptPopup && ! news.isEmpty())
        vptPopup->refreshTable();
}

bool MainComp::toolsChangeMessage (juce::ChangeBroadcaster* source)
{
    if (auto* dialog = writeDialog.get(); dialog != nullptr && source == dialog)
    {
        const auto words = std::exchange (dialog->events, {});
        // Whatever the dialog wrote or sent, the page of its channel shows the program as it
        // stands now: a program SENT is the channel's program from now on.
        bool sent = false;
        for (auto word : words)
            if (UiEventWord::kind (word) == UiEventKind::ValueApplied)
            {
                showSentProgram (UiEventWord::channel (word), UiEventWord::value (word));
                sent = true;
            }
        if (dialog->objectKind == WriteRules::programKind && ! words.isEmpty() && ! sent)
            refreshProgramPageOf (dialog->channel);
        for (auto word : words)
        {
            const int kind = UiEventWord::kind (word);
            if (kind != UiEventKind::SelectorClosed && kind != UiEventKind::WriteObjectRequested)
                continue;
            showWriteDialog (false, 0, 0, 0, 0);
            // A setup written to the instrument is the multi it now plays.
            if (kind == UiEventKind::WriteObjectRequested && UiEventWord::subKind (word) == WriteRules::setupKind)
            {
                bridge.setPlayingMode (2);
                // The setup page lists it now and selects it, which shows it there.
                if (setupPage)
                {
                    auto& list = *setupPage->list;
                    list.setFilter (GridNonEmpty, 0);
                    list.selectObject (UiEventWord::value (word), false);
                }
            }
            break; // the dialog is gone: nothing more of it to read
        }
        return true;
    }

    auto* popup = vptPopup.get();
    if (popup == nullptr || source != popup)
        return false;

    const auto words = std::exchange (popup->events, {});
    for (auto word : words)
    {
        const int kind = UiEventWord::kind (word);
        if (kind == UiEventKind::SelectorClosed)
            showVptPopup (false, popup->channel);
        else if (kind == UiEventKind::ValueApplied)
            refreshProgramPageOf (UiEventWord::channel (word));
        else if (kind == UiEventKind::WriteNameRequested || kind == UiEventKind::WriteEditsRequested)
        {
            showVptPopup (false, popup->channel);
            showWriteDialog (true, UiEventWord::subKind (word), UiEventWord::channel (word), UiEventWord::value (word),
                             kind);
        }
    }
    return true;
}

void MainComp::showSentProgram (int channel, int program)
{
    // The engine took the program as the channel's (its rows, structure and controller
    // values): each page that shows the channel reads it again.
    if (programOpen && programPage && programPage->channel == channel)
        programPage->refreshProgram (channel, program);
    if (mixerPage)
        mixerPage->refreshAllStrips();
    if (controlsPage)
        controlsPage->refreshAllChannels();
    if (vptPopupOpen && vptPopup && vptPopup->channel == channel)
        vptPopup->refreshTable();
}

void MainComp::refreshProgramPageOf (int channel)
{
    if (programPage && programPage->channel == channel && programPage->program >= 1)
        programPage->refreshProgram (channel, programPage->program);
}

void MainComp::layoutToolsPages (juce::Rectangle<int> area)
{
    if (vptPopupOpen && vptPopup)
        DialogFit::place (*vptPopup, area, VinfoPclass::leastWidth, VinfoPclass::leastHeight);
    if (writeDialog)
        writeDialog->layoutIn (area);
}
