#pragma once

#include <juce_core/juce_core.h>

/** An ordered queue of outgoing system-exclusive messages, each with a label. The object set
    and the transfer mailbox each hold one; nothing adds to them or sends from them yet, so
    they stay empty (count 0, next index -1). */
class SpoolClass
{
public:
    SpoolClass() = default;

    int count = 0;
    juce::MemoryBlock messages;
    juce::Array<int> starts;
    juce::Array<int> ends;
    juce::StringArray labels;
    int nextIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpoolClass)
};
