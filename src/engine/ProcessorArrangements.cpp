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
    // The row holds the mode before the host hears of it, so the host's answer sends nothing
    // a second time.
    const int modeRow = AutomationParamTable::RowPlayingMode;
    engine.storeValue (modeRow, mode);
    engine.sendPlayingMode (mode);
    hostParameters->reportToHost (modeRow, mode);
}

void ToviraAudioProcessor::sendArrangement()
{
    const int modeRow = AutomationParamTable::RowPlayingMode;
    const int multiRow = AutomationParamTable::RowRfuMulti;
    // With "Control Program Change with Automation" off the plug-in leaves what the
    // instrument plays alone: the rows change, nothing is sent.
    const bool drivesInstrument = engine.programChangeAutomation;

    // A record without a playing mode (the blank arrangements) plays in program mode. The
    // mode goes out even when the row already held it: the instrument may have been switched
    // on its own panel since. A mode other than 1 and 2 is kept in the row and sends nothing.
    if (engine.currentValue (modeRow) == 0)
        engine.storeValue (modeRow, 1);
    const int mode = engine.currentValue (modeRow);
    if (mode == 1 || mode == 2)
    {
        if (drivesInstrument)
            setPlayingMode (mode);
        else
            hostParameters->reportToHost (modeRow, mode);
    }
    if (mode == 2)
    {
        const int multi = engine.currentValue (multiRow);
        engine.applyParameterChange (multiRow, multi, true);
        if (drivesInstrument && multi >= 1)
            engine.sendParameterChange (multiRow, multi, 0, 0.0);
    }

    for (int channel = 0; channel < 16; ++channel)
    {
        const int row = AutomationParamTable::programRow (channel);
        engine.applyParameterChange (row, engine.currentValue (row), true);
    }

    engine.postEngineEvent (EngineEvent::make (EngineEventCode::ArrangementSent, 0, 0));
}
