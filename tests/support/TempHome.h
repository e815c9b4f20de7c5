#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Points HOME at a fresh temporary folder for its lifetime, so that the data folder
    "Tovira T4816" is created there. */
class TempHome
{
public:
    TempHome()
        : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""),
          folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("velt-home-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& home() const noexcept { return folder; }
    juce::File dataFolder() const { return folder.getChildFile ("Tovira T4816"); }

private:
    juce::String previous;
    juce::File folder;
};
