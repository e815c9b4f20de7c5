// Minimal forms of three operations of the host parameter road that the arrangement sender
// calls. They keep the arrangement path working and testable until the full host parameter
// interface and channel program state replace this file: a parameter write stores the value,
// a gesture is not begun, and a program row selects the program and queues its bank and
// number rows for the host.

#include "engine/ToviraAudioProcessor.h"

void ToviraAudioProcessor::markParameterChanged (int) {}

void ToviraAudioProcessor::setParameterValue (int row, int value)
{
    if (juce::isPositiveAndBelow (row, engine.paramValue.size()))
        engine.paramValue.set (row, value);
}

void MidiCntrState::applyParameterChange (int row, int value, bool notify)
{
    if (! juce::isPositiveAndBelow (row, paramValue.size()))
        return;

    const bool programRow = row < firstControllerRow && row % 16 == 11;
    if (programRow)
    {
        selectChannelProgram (value, row / 16);
        queueParameterEvent (row + 3, value / 128);
        queueParameterEvent (row + 4, value % 128);
    }
    else
    {
        queueParameterEvent (row, value);
        paramValue.set (row, value);
    }
    if (notify)
        postParameterPair (row, value);
}
