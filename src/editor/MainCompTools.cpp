// The virtual parameter table popup and the write dialog: building, opening, closing and
// laying them out, and their words.
#include "editor/MainComp.h"

#include "engine/ToviraAudioProcessor.h"

void MainComp::showVptPopup (bool show, int channel)
{
    juce::ignoreUnused (channel);
    vptPopupOpen = show;
}

void MainComp::showWriteDialog (bool show, int kind, int channel, int objectNumber, int mode)
{
    juce::ignoreUnused (show, kind, channel, objectNumber, mode);
}

void MainComp::toolsEngineUpdate (const juce::Array<int32_t>& events, const juce::Array<uint64_t>& parameterWords)
{
    juce::ignoreUnused (events, parameterWords);
}

bool MainComp::toolsChangeMessage (juce::ChangeBroadcaster* source)
{
    juce::ignoreUnused (source);
    return false;
}

void MainComp::layoutToolsPages (juce::Rectangle<int> area)
{
    juce::ignoreUnused (area);
}
