// The channel program page: building, opening, closing and laying it out, the program
// chooser's words and the parameter rows the page shows.
#include "editor/MainComp.h"

#include "engine/ToviraAudioProcessor.h"
#include "pages/PrgSelClass.h"
#include "pages/ProgramPageRules.h"
#include "selectors/ProgPanel.h"
#include "widgets/StsGrid.h"

namespace
{
/** The program page lies under the mixer's channel header, which program mode shows above it. */
constexpr int mixerHeaderHeight = 62;
const juce::Rectangle<int> programPageParked { -3600, -3000, 50, 50 };

bool programMode (const MidiCntrState& engine)
{
    return engine.playingMode.load() == 1;
}
} // namespace

void MainComp::showProgramPage (bool show, int channel, int program)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    const auto area = pageArea();
    channel = juce::jlimit (0, 15, channel);

    // In program mode the mixer's channel header stays above the page.
    if (show && programMode (engine))
    {
        programOpen = true;
        showMixerPage (true);
        layoutMixerPages (area.withHeight (mixerHeaderHeight));
    }

    if (! programPage)
    {
        programPage.create (processor);
        addChildComponent (*programPage.asComponent());
        programPage->addListener (this);
    }

    if (! show)
    {
        closeProgramPages();
        if (programMode (engine))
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
    page.openForChannel (channel, area.getX(), area.getY() + mixerHeaderHeight, area.getWidth(),
                         area.getHeight() - mixerHeaderHeight);
    notePageOpened (PageTag::ProgramPage);
    bringKeyboardToFront();
}

void MainComp::programEngineUpdate (const EngineNews& news)
{
    if (! programOpen || ! programPage)
        return;

    for (const auto& change : news.rows)
    {
        const int nameKind = AutomationParamTable::entryOf (engine.paramNameKind, change.row);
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
    if (programMode (engine) && mixerOpen)
        layoutMixerPages (area.withHeight (mixerHeaderHeight));
    programPage->openForChannel (programPage->channel, area.getX(), area.getY() + mixerHeaderHeight, area.getWidth(),
                                 area.getHeight() - mixerHeaderHeight);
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
    const int programRow = AutomationParamTable::programRow (channel);
    const int engineChannel = AutomationParamTable::entryOf (engine.paramChannel, programRow);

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
        engine.selectChannelProgram (value, engineChannel);
        engine.queueParameterEvent (AutomationParamTable::programBankRow (channel), value / 128);
        engine.queueParameterEvent (AutomationParamTable::programNumberRow (channel), value % 128);
        armRefresh();
        return;
    case UiEventKind::ValueApplied:
        if (subKind == ProgramPageRules::pageCode)
        {
            engine.selectChannelProgram (value, engineChannel);
            engine.postParameterPair (programRow, value);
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
