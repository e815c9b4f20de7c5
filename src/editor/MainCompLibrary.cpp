// The library manager window: built by the library code, opened from the top bar's library
// button, deleted when its content reports DONE.
#include "editor/MainComp.h"

#include "engine/ToviraAudioProcessor.h"

void MainComp::showLibraryWindow() {}

bool MainComp::libraryChangeMessage (juce::ChangeBroadcaster* source)
{
    juce::ignoreUnused (source);
    return false;
}
