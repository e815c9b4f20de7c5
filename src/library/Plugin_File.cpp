#include "library/Plugin_File.h"

#include "engine/ArrangementFiles.h"
#include "engine/DataFolder.h"
#include "engine/ToviraAudioProcessor.h"

namespace
{
// A bank file is 19,387 bytes; anything far bigger is not one.
constexpr int64_t largestBankFile = (int64_t) 1 << 20;
} // namespace

Plugin_File::Plugin_File (ToviraAudioProcessor* owner) : processor (owner)
{
    rowCount = PlugBank::numRecords;
    for (int i = 0; i < PlugBank::numRecords; ++i)
        rowArrangements.add (i);
}

bool Plugin_File::loadBankFile (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    juce::MemoryBlock content, image;
    if (processor == nullptr || file == juce::File() || ! DataFolder::readWholeFile (file, content, largestBankFile) ||
        ! ArrangementFiles::findBankImage (content, image))
        return false;
    processor->setStateInformation (image.getData(), (int) image.getSize());
    modified = false;
    bankChanged();
    return true;
}

bool Plugin_File::saveBankFile (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (processor == nullptr)
        return false;
    // The bank alone: the host's state also carries the session, which a bank file does not.
    juce::MemoryBlock image;
    processor->engine.plugBank.appendBankImage (image);
    if (! DataFolder::replaceFileContent (file, ArrangementFiles::buildBankFile (image)))
        return false;
    modified = false;
    return true;
}

void Plugin_File::bankChanged()
{
    invalidateRows();
}

juce::String Plugin_File::rowName (int row) const
{
    return processor != nullptr ? processor->engine.plugBank.getArrangementName (rowArrangements[row]) : juce::String();
}

void Plugin_File::rowSelected (int row)
{
    selectedArrangement = rowArrangements[row];
}
