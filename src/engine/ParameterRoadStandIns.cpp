// A minimal form of applying one parameter row change, which the arrangement sender calls. It
// keeps the arrangement path working and testable until the channel program state replaces
// this file: a program row selects the program and queues its bank and number rows for the
// host; any other row is stored and queued.

#include "engine/ToviraAudioProcessor.h"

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
