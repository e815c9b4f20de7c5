// The host's programs are the 64 arrangements of the bank; the host's state images are the
// arrangement bank and the current arrangement. Selecting a program or restoring an
// arrangement image puts the arrangement into effect on the instrument.

#include "engine/ToviraAudioProcessor.h"

void ToviraAudioProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, PlugBank::numRecords))
        return;
    engine.currentArrangement = index;
    engine.plugBank.applyArrangement (engine.plugBank.getRecord (index), engine.paramValue);
    sendArrangement();
}

const juce::String ToviraAudioProcessor::getProgramName (int index)
{
    return engine.plugBank.getArrangementName (index);
}

void ToviraAudioProcessor::changeProgramName (int index, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (index, PlugBank::numRecords))
        return;
    engine.plugBank.renameArrangement (index, name);
    engine.currentArrangement = index;
}

void ToviraAudioProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    engine.plugBank.appendBankImage (dest);
}

void ToviraAudioProcessor::getCurrentProgramStateInformation (juce::MemoryBlock& dest)
{
    const int index = engine.currentArrangement;
    juce::MemoryBlock record;
    engine.plugBank.captureArrangement (record, engine.paramValue, engine.plugBank.getArrangementName (index), index);
    PlugBank::appendArrangementImage (dest, record);
}

void ToviraAudioProcessor::setStateInformation (const void* data, int size)
{
    engine.plugBank.loadBankImage (data, size);
}

void ToviraAudioProcessor::setCurrentProgramStateInformation (const void* data, int size)
{
    juce::MemoryBlock record;
    if (! PlugBank::readArrangementImage (data, size, record))
        return;
    engine.plugBank.applyArrangement (record, engine.paramValue);
    sendArrangement();
}

void ToviraAudioProcessor::setPlayingMode (int mode)
{
    // The instrument answers a mode change with a burst of its own messages; the engine
    // ignores incoming MIDI while it switches.
    engine.armModeChangeMute();
    engine.playingMode = mode;
    markParameterChanged (AutomationParamTable::RowPlayingMode);
    hostParameters->setParameterValue (AutomationParamTable::RowPlayingMode, mode);
}

void ToviraAudioProcessor::sendArrangement()
{
    const int modeRow = AutomationParamTable::RowPlayingMode;

    // A record without a playing mode (the blank arrangements) plays in program mode.
    if (engine.currentValue (modeRow) == 0)
        engine.storeValue (modeRow, 1);
    if (engine.currentValue (modeRow) == 1)
        setPlayingMode (1);
    if (engine.currentValue (modeRow) == 2)
    {
        setPlayingMode (2);
        engine.applyParameterChange (AutomationParamTable::RowRfuMulti,
                                     engine.currentValue (AutomationParamTable::RowRfuMulti), true);
    }

    for (int channel = 0; channel < 16; ++channel)
    {
        const int row = AutomationParamTable::programRow (channel);
        engine.applyParameterChange (row, engine.currentValue (row), true);
    }

    engine.postEngineEvent (EngineEvent::make (EngineEventCode::ArrangementSent, 0, 0));
}
