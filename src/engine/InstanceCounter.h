#pragma once

/** Counts the plug-in's instances in this process. When the last one goes, the free memory that
    the process's heap keeps for reuse is handed back to the system, so that a host whose
    instances are all closed gets back what they used. A heap that holds more free memory than
    the instances could have left (a large host's own) is not handed back: that would cost the
    closing thread about a second per GB and the host as much again in page faults.

    The processor derives from it first, so that it is taken down after everything else the
    instance owned, the host parameters of juce::AudioProcessor included. */
class InstanceCounter
{
public:
    InstanceCounter() noexcept;
    ~InstanceCounter();

    /** The instances alive in this process. */
    static int live() noexcept;

    InstanceCounter (const InstanceCounter&) = delete;
    InstanceCounter& operator= (const InstanceCounter&) = delete;
};
