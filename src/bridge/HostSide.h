#pragma once

#include <juce_core/juce_core.h>

/** What the editor asks of the plug-in beyond the engine: changes the host must hear of, the
    playing mode with what it sends, the host's current program and the state images the
    library reads and writes. The processor is the one implementation; page tests may give a
    stub. Every call is made on the message thread. */
class HostSide
{
public:
    virtual ~HostSide() = default;

    /** A row changed by the editor: into the engine, and reported to the host. */
    virtual void setParameterValue (int row, int value) = 0;
    /** Tells the instrument to play programs (1) or the multi (2), and the host the row. */
    virtual void setPlayingMode (int mode) = 0;
    /** The host's current program (an arrangement, 0-63) and its name. */
    virtual int getCurrentProgram() = 0;
    virtual void setCurrentProgram (int index) = 0;
    /** The plug-in's whole state image, or the current arrangement's, as the host gets it. */
    virtual void getStateInformation (juce::MemoryBlock& dest) = 0;
    virtual void getCurrentProgramStateInformation (juce::MemoryBlock& dest) = 0;
    virtual void setStateInformation (const void* data, int size) = 0;
    virtual void setCurrentProgramStateInformation (const void* data, int size) = 0;
};
