// The mixer page and the CONTROLS page: building, opening, closing and laying them out, the
// mixer routing of parameter rows, the note meters and the wheels of the CONTROLS page.
#include "editor/MainComp.h"

#include "engine/ToviraAudioProcessor.h"

void MainComp::showMixerPage (bool show)
{
    mixerOpen = show;
}

void MainComp::showControlsPage (bool show)
{
    controlsOpen = show;
}

void MainComp::routeMixerRow (int row, int value)
{
    juce::ignoreUnused (row, value);
}

void MainComp::controlsWheelMoved (int slot, int value)
{
    juce::ignoreUnused (slot, value);
}

void MainComp::mixerEngineUpdate (const juce::Array<int32_t>& events, const juce::Array<uint64_t>& parameterWords)
{
    juce::ignoreUnused (events, parameterWords);
}

bool MainComp::mixerChangeMessage (juce::ChangeBroadcaster* source)
{
    juce::ignoreUnused (source);
    return false;
}

void MainComp::layoutMixerPages (juce::Rectangle<int> area)
{
    juce::ignoreUnused (area);
}

void MainComp::closeMixerPages()
{
    if (controlsOpen)
        showControlsPage (false);
    if (mixerOpen)
        showMixerPage (false);
}

void MainComp::refreshMixerPages() {}
