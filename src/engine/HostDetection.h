#pragma once

#include <juce_core/juce_core.h>

namespace HostDetection
{
/** True when a host application of this file name is Logic: the name contains "Logic"
    (case counts) and is not one of the hosts that are recognised before it. */
bool fileNameIsLogic (const juce::String& hostFileName);

/** The decision for the running host, worked out once per process. */
bool hostIsLogic();
} // namespace HostDetection
