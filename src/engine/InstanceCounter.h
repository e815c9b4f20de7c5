#pragma once

/** Counts the plug-in's instances in this process. When the last one goes, the free memory that
    the process's heap keeps for reuse is handed back to the system, so that a host whose
    instances are all closed gets back what they used.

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
