#pragma once

#include <juce_core/juce_core.h>

/** The objects of one object type: the whole tagged bank text and the offset of each record. */
struct ObjectStore
{
    juce::MemoryBlock blob;
    juce::Array<int> offsets;
    int spanAdd = 0;
    int spanSubtract = 0;
};
