#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Builds the next processor as the given format's wrapper does (JUCE reads the type when the
    processor is constructed), and leaves the type as it was for the processors built after it. */
struct NextPluginFormat
{
    explicit NextPluginFormat (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    }
    ~NextPluginFormat() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
    NextPluginFormat (const NextPluginFormat&) = delete;
    NextPluginFormat& operator= (const NextPluginFormat&) = delete;
};
