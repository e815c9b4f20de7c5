// The setup page, the six object selector pages and the FX-chain selector: building,
// opening, closing and laying them out, choosing a setup and returning to the page that
// opened a selector.
#include "editor/MainComp.h"

#include "engine/ToviraAudioProcessor.h"
#include "selectors/SetupPageRules.h"

void MainComp::showSetupSelector (bool show, int channel)
{
    juce::ignoreUnused (channel);
    setupOpen = show;
}

void MainComp::selectSetup (int setup, bool committed)
{
    const auto view = SetupPageRules::selectSetup (engine, setup, committed, setupOpen);
    juce::ignoreUnused (view); // the page draws it once it is built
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

void MainComp::setupEngineUpdate (const juce::Array<int32_t>& events, const juce::Array<uint64_t>& parameterWords)
{
    juce::ignoreUnused (events, parameterWords);
}

bool MainComp::setupChangeMessage (juce::ChangeBroadcaster* source)
{
    juce::ignoreUnused (source);
    return false;
}

void MainComp::layoutSetupPages (juce::Rectangle<int> area)
{
    juce::ignoreUnused (area);
}

void MainComp::closeSetupPages()
{
    if (setupOpen)
        showSetupSelector (false, 0);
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
    default:
        break;
    }
}
