// Only the editor's root may include the processor; the same include elsewhere is a side door,
// and so is a path that climbs out of the folder. Not compiled.
#include "../engine/EngineTypes.h"
#include "engine/ToviraAudioProcessor.h"

void holdTheEngine (ToviraAudioProcessor& processor)
{
    const juce::ScopedLock held (processor.engine.lock);
}
