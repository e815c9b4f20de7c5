#include "engine/ToviraAudioProcessor.h"

#include "editor/ToviraAudioProcessorEditor.h"
#include "engine/DataFolder.h"

juce::AudioProcessor::BusesProperties ToviraAudioProcessor::busesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

ToviraAudioProcessor::ToviraAudioProcessor() : juce::AudioProcessor (busesProperties())
{
    engine.hostNotifier->setHostListener (this);
    {
        const juce::ScopedLock sl (engine.lock);
        engine.stateCables.addIfNotAlreadyThere (this);
    }
    clockBuffer.ensureSize (2048);
    editorWidth = 1028;
    editorHeight = 730;
    setLatencySamples (0);
    parameterCount = engine.paramValue.size();
    hostParameters = std::make_unique<HostParameters> (*this);

    // The arrangement bank of the last session, or the default bank.
    juce::MemoryBlock image;
    if (DataFolder::readWholeFile (arrangementBankPath(), image, 1 << 20))
        setStateInformation (image.getData(), (int) image.getSize());
    if (engine.plugBank.bank.getSize() < (size_t) PlugBank::numRecords * PlugBank::recordSize)
    {
        if (engine.plugBank.bank.isEmpty())
            engine.plugBank.buildDefaultBank();
        else
            engine.plugBank.ensureFullBank();
    }
}

ToviraAudioProcessor::~ToviraAudioProcessor()
{
    juce::MemoryBlock arrangement;
    getCurrentProgramStateInformation (arrangement);
    DataFolder::replaceFileContent (lastArrangementPath(), arrangement);

    juce::MemoryBlock bankImage;
    getStateInformation (bankImage);
    DataFolder::replaceFileContent (arrangementBankPath(), bankImage);

    engine.hostNotifier->setHostListener (nullptr);
    const juce::ScopedLock sl (engine.lock);
    engine.stateCables.removeAllInstancesOf (this);
}

juce::File ToviraAudioProcessor::arrangementBankPath() { return DataFolder::file ("preset bank.t4816arrbank"); }
juce::File ToviraAudioProcessor::lastArrangementPath() { return DataFolder::file ("preset.t4816arr"); }

bool ToviraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void ToviraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.sampleRate = std::floor (sampleRate);
    engine.sampleRateCode = sampleRateCodeFor (engine.sampleRate);
    engine.blockSize = maximumExpectedSamplesPerBlock;
    setLatencySamples (0);
    releaseResources();
}

void ToviraAudioProcessor::releaseResources()
{
    clockOn = engine.clockEnabled.load();
    const juce::ScopedLock sl (engine.lock);
    engine.hostMidi.clear();
}

void ToviraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Audio passes through unchanged; output channels without an input are silent.
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // The host's MIDI is not passed back to it.
    midi.clear();
}

juce::AudioProcessorEditor* ToviraAudioProcessor::createEditor()
{
    return new ToviraAudioProcessorEditor (*this);
}

void ToviraAudioProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, PlugBank::numRecords))
        return;
    engine.currentArrangement = index;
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
    PlugBank::appendArrangementImage (dest, engine.plugBank.current);
}

void ToviraAudioProcessor::setStateInformation (const void* data, int size)
{
    engine.plugBank.loadBankImage (data, size);
}

void ToviraAudioProcessor::setCurrentProgramStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ToviraAudioProcessor();
}
