// The channel program page: building, opening, closing and laying it out, the program
// chooser's words and the parameter rows the page shows.
#include "editor/MainComp.h"

#include "pages/PrgSelClass.h"
#include "pages/ProgramPageRules.h"
#include "parameters/AutomationParamTable.h"
#include "selectors/ProgPanel.h"
#include "widgets/StsGrid.h"

namespace
{
/** The program page lies under the mixer's channel header, which program mode shows above it. */
constexpr int mixerHeaderHeight = 62;
const juce::Rectangle<int> programPageParked { -3600, -3000, 50, 50 };
} // namespace

void MainComp::showProgramPage (bool show, int channel, int program)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    const auto area = pageArea();
    channel = juce::jlimit (0, 15, channel);

    // In program mode the mixer's channel header stays above the page.
    if (show && bridge.programMode())
    {
        programOpen = true;
        showMixerPage (true);
        layoutMixerPages (area.withHeight (mixerHeaderHeight));
    }

    if (! programPage)
    {
        programPage.create (bridge);
        addChildComponent (*programPage.asComponent());
        programPage->addListener (this);
        // Opened or closed where it leaves no room above the keyboard panel, the chooser has
        // the panel step aside or come back.
        programPage->onChooserOpenedOrClosed = [this]
        {
            showOrHideKeyboardPanel();
            updateLitTabs();
        };
    }

    if (! show)
    {
        closeProgramPages();
        if (bridge.programMode())
            showMixerPage (true);
        bringKeyboardToFront();
        return;
    }

    programOpen = true;
    auto& page = *programPage.get();
    auto& chooser = *page.chooser;
    auto& list = *chooser.list;
    list.channel = channel;
    list.tag = ProgramPageRules::pageCode;
    chooser.filterMode = GridNonEmpty;
    chooser.filterArg = 0;
    list.setFilter (GridNonEmpty, 0);
    // Posts the selection (kind 14) without a choice (kind 7): the page refreshes from it.
    list.selectObject (program, false);
    page.roomAboveKeyboard = programPageRoomAboveKeyboard (area);
    page.openForChannel (channel, area.getX(), area.getY() + mixerHeaderHeight, area.getWidth(),
                         area.getHeight() - mixerHeaderHeight);
    notePageOpened (PageTag::ProgramPage);
    bringKeyboardToFront();
}

void MainComp::programEngineUpdate (const EngineNews& news)
{
    if (! programOpen || ! programPage)
        return;

    const int pageChannel = programPage->channel;
    for (const auto& change : news.rows)
    {
        // Another program on the page's channel (the instrument's program change, a SEND, the
        // host): the page shows that program.
        if (change.row == AutomationParamTable::programRow (pageChannel) && change.value >= 1 &&
            change.value != programPage->program)
            programPage->scheduleRefresh (pageChannel, change.value);
        const int nameKind = AutomationParamTable::entryOf (bridge.parameters().paramNameKind, change.row);
        if (nameKind == ParamNameKind::Mixer || nameKind == ParamNameKind::Controller)
            programPage->updateControlValue (change.row, change.value);
    }
}

bool MainComp::programChangeMessage (juce::ChangeBroadcaster* source)
{
    // The program page calls prgSelEvent directly; it broadcasts nothing.
    juce::ignoreUnused (source);
    return false;
}

void MainComp::layoutProgramPages (juce::Rectangle<int> area)
{
    if (! programOpen || ! programPage)
        return;
    if (bridge.programMode() && mixerOpen)
        layoutMixerPages (area.withHeight (mixerHeaderHeight));
    programPage->roomAboveKeyboard = programPageRoomAboveKeyboard (area);
    programPage->openForChannel (programPage->channel, area.getX(), area.getY() + mixerHeaderHeight, area.getWidth(),
                                 area.getHeight() - mixerHeaderHeight);
}

int MainComp::programPageRoomAboveKeyboard (juce::Rectangle<int> area) const
{
    // The chooser keeps clear of the keyboard panel where the room above it is of use, as
    // the FX-chain selector does; in an editor too low for that it covers the whole page.
    if (! bridge.editorSettings().keyboardVisible || ! keyboard)
        return 0;
    const int room = keyboardArea().getY() - (area.getY() + mixerHeaderHeight);
    return room >= leastRoomAboveKeyboard ? room : 0;
}

void MainComp::closeProgramPages()
{
    programOpen = false;
    if (! programPage)
        return;
    auto& page = *programPage.get();
    if (page.shown)
        page.savedBounds = page.getBounds();
    page.shown = false;
    page.setVisible (false);
    page.setBounds (programPageParked);
}

void MainComp::handleProgramWord (uint64_t word)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    const int kind = UiEventWord::kind (word);
    const int channel = UiEventWord::channel (word);
    const int value = UiEventWord::value (word);
    const int subKind = UiEventWord::subKind (word);

    auto armRefresh = [this, channel, value]
    {
        if (programOpen && programPage)
            programPage->scheduleRefresh (channel, value);
    };

    switch (kind)
    {
    case UiEventKind::ValueCommitted:
        if (subKind != ProgramPageRules::pageCode)
            return;
        // The user chose a program: the host hears the bank and number rows, and its
        // parameter call sends the program to the instrument.
        bridge.selectProgram (Channel::fromIndex (channel), ProgramNumber::fromId (value),
                              EditorBridge::ProgramReport::bankAndNumberRows);
        armRefresh();
        return;
    case UiEventKind::ValueApplied:
        if (subKind == ProgramPageRules::pageCode)
        {
            bridge.selectProgram (Channel::fromIndex (channel), ProgramNumber::fromId (value),
                                  EditorBridge::ProgramReport::programRow);
            armRefresh();
        }
        else if (mixerOpen)
        {
            routeMixerRow (AutomationParamTable::mixerRow (channel, UiEventWord::index (word)), value);
        }
        return;
    case UiEventKind::SelectorClosed:
        showPage (PageCommand::CloseAll, false);
        return;
    case UiEventKind::ParameterTableRequested:
        showVptPopup (true, channel);
        return;
    case UiEventKind::ValueMenuRequested:
        // A press on the page's Insert, Aux 1 FX or Aux 2 FX box: that slot's chain selector.
        showFxChainSelector (true, subKind, channel, value);
        return;
    default:
        return;
    }
}
