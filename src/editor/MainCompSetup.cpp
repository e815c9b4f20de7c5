// The setup page, the six object selector pages and the FX-chain selector: building,
// opening, closing and laying them out, choosing a setup and returning to the page that
// opened a selector.
#include "editor/MainComp.h"

#include "parameters/AutomationParamTable.h"
#include "selectors/SetupPageRules.h"
#include "selectors/StpSelClass.h"
#include "widgets/StsGrid.h"

#include <algorithm>

namespace
{
const juce::Rectangle<int> setupPageParked { -3800, -3000, 50, 50 };
} // namespace

void MainComp::showSetupSelector (bool show, int channel)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (! show)
    {
        closeSetupPages();
        return;
    }

    if (! setupPage)
    {
        setupPage.create (bridge);
        addChildComponent (*setupPage.asComponent());
        setupPage->addListener (this);
    }

    closeMixerPages();
    setupOpen = true;
    auto& page = *setupPage.get();
    auto& list = *page.list;
    list.channel = juce::jlimit (0, 15, channel);
    list.tag = SetupPageRules::pageCode;
    list.setFilter (GridNonEmpty, 0);
    const auto area = pageArea();
    page.openSelector (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    notePageOpened (PageTag::SetupPage);

    // The page opens on the setup being edited, as the multi holds it now; nothing is sent.
    const int current = bridge.currentSetup().id();
    page.markSetup (current);
    page.showSetup (SetupPageRules::readSetupView (bridge, current));
    bringKeyboardToFront();
}

void MainComp::selectSetup (int setup, bool committed)
{
    const auto view = SetupPageRules::selectSetup (bridge, setup, committed, setupOpen);
    if (view.has_value() && setupPage)
        setupPage->showSetup (*view);
}

void MainComp::showSongSelector (bool show, int channel, int selectId)
{
    juce::ignoreUnused (show, channel, selectId);
}

void MainComp::showAlgSelector (bool show, int channel, int selectId)
{
    juce::ignoreUnused (show, channel, selectId);
}

void MainComp::showIntonationSelector (bool show, int channel, int selectId)
{
    juce::ignoreUnused (show, channel, selectId);
}

void MainComp::showShiftPatternSelector (bool show, int channel, int selectId)
{
    juce::ignoreUnused (show, channel, selectId);
}

void MainComp::showKeymapSelector (bool show, int channel, int selectId)
{
    juce::ignoreUnused (show, channel, selectId);
}

void MainComp::showVelocityPatternSelector (bool show, int channel, int selectId)
{
    juce::ignoreUnused (show, channel, selectId);
}

void MainComp::reopenPage (int pageTag)
{
    juce::ignoreUnused (pageTag);
}

void MainComp::setupEngineUpdate (const EngineNews& news)
{
    // The setup the instrument was last told to play, when it changed in this burst: host
    // automation of the setup rows (posted as the multi row once sent), or an arrangement
    // in multi mode.
    int setup = 0;
    for (const auto& change : news.rows)
        if (change.row == AutomationParamTable::RowRfuMulti)
            setup = change.value;

    if (news.has (EngineNotice::Kind::ArrangementSent))
    {
        // With program changes not automated an arrangement tells the instrument nothing:
        // the edited setup stays what the instrument plays.
        if (! bridge.programChangesAutomated())
            return;
        if (bridge.rowValue (AutomationParamTable::RowPlayingMode) == 2)
            setup = bridge.rowValue (AutomationParamTable::RowRfuMulti);
    }

    followPlayedSetup (setup);
}

void MainComp::followPlayedSetup (int setup)
{
    // The edited multi becomes the setup the instrument plays, so that the setup page shows
    // what the instrument plays. The page's own choices are already loaded and change nothing.
    if (setup < 1 || setup == bridge.currentSetup().id() || bridge.setupStore().objectLength (setup) <= 0)
        return;
    bridge.loadSetup (SetupNumber::fromId (setup), true);
    if (setupOpen && setupPage)
    {
        setupPage->markSetup (setup);
        setupPage->showSetup (SetupPageRules::readSetupView (bridge, setup));
    }
}

bool MainComp::setupChangeMessage (juce::ChangeBroadcaster* source)
{
    juce::ignoreUnused (source);
    return false;
}

void MainComp::layoutSetupPages (juce::Rectangle<int> area)
{
    if (setupOpen && setupPage)
        setupPage->openSelector (area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

void MainComp::closeSetupPages()
{
    setupOpen = false;
    if (! setupPage)
        return;
    auto& page = *setupPage.get();
    if (page.shown)
        page.savedBounds = page.getBounds();
    page.shown = false;
    page.setVisible (false);
    page.setBounds (setupPageParked);
}

void MainComp::handleSetupWord (uint64_t word)
{
    const int value = UiEventWord::value (word);
    switch (UiEventWord::kind (word))
    {
    case UiEventKind::ValueCommitted:
        selectSetup (value, true);
        break;
    case UiEventKind::ValueApplied:
        selectSetup (value, false);
        break;
    case UiEventKind::SelectorClosed:
        showPage (SetupPageRules::pageCode, false, UiEventWord::subKind (word), UiEventWord::channel (word), value);
        break;
    case UiEventKind::WriteNameRequested:
        // The page's WRITE: the write dialog for the shown setup.
        showWriteDialog (true, UiEventWord::subKind (word), UiEventWord::channel (word), value, 20);
        break;
    default:
        break;
    }
}
