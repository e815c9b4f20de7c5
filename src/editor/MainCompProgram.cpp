// The channel program page: building, opening, closing and laying it out, the program
// chooser's words and the parameter rows the page shows.
#include "editor/MainComp.h"

#include "engine/ToviraAudioProcessor.h"

void MainComp::showProgramPage (bool show, int channel, int program)
{
    juce::ignoreUnused (channel, program);
    programOpen = show;
}

void MainComp::programEngineUpdate (const juce::Array<int32_t>& events, const juce::Array<uint64_t>& parameterWords)
{
    juce::ignoreUnused (events, parameterWords);
}

bool MainComp::programChangeMessage (juce::ChangeBroadcaster* source)
{
    juce::ignoreUnused (source);
    return false;
}

void MainComp::layoutProgramPages (juce::Rectangle<int> area)
{
    juce::ignoreUnused (area);
}

void MainComp::closeProgramPages()
{
    if (programOpen)
        showProgramPage (false, 0, 0);
}

void MainComp::handleProgramWord (uint64_t word)
{
    juce::ignoreUnused (word);
}
