/*
 * Recognises Logic by the host's file name alone, applying a pure name test once to the running
 * application.
 */
#include "engine/HostDetection.h"

namespace HostDetection
{
bool fileNameIsLogic (const juce::String& hostFileName)
{
    // An exclusion wins over a match: "Live Logic.exe" returns false here.
    for (auto* earlier : { "Live 6.", "Live 7.", "Live 8.", "Live", "Adobe Premiere" })
        if (hostFileName.containsIgnoreCase (earlier))
            return false;
    return hostFileName.contains ("Logic");
}

bool hostIsLogic()
{
    // Initialised on the first call; concurrent callers wait for it.
    static const bool isLogic =
        fileNameIsLogic (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName());
    return isLogic;
}
} // namespace HostDetection
