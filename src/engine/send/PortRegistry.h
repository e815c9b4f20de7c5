#pragma once

#include "engine/send/PortQueue.h"

/** The output devices open in this process, one PortQueue each: every plug-in instance that
    chooses a device sends through the same queue and pacer, so that together they keep the
    cable's pace and their messages never interleave inside a parameter address. A device is
    opened by its first sender and closed when the last one lets go of its queue (on the message
    thread, which alone opens and closes devices). */
namespace PortRegistry
{
/** The queue of the output with that identifier on the layer, opened when no instance has it
    open yet; null when it cannot be opened. */
std::shared_ptr<PortQueue> open (MidiDeviceLayer& layer, const juce::String& identifier);
/** The open queue of that output, or null. */
std::shared_ptr<PortQueue> find (MidiDeviceLayer& layer, const juce::String& identifier);
/** Every queue open on the layer now (a layer whose clock is held serves them all by hand). */
std::vector<std::shared_ptr<PortQueue>> openOn (const MidiDeviceLayer& layer);
/** The note-offs and pedal releases an instance removed while its device was gone still owed
    the instrument (see PortQueue::drop): kept by the device's name, which a device plugged in
    again keeps, for the next instance that opens it (takeReleasesLeft). At most
    releasesLeftKept are kept a device; the oldest go first. */
void leaveReleases (const MidiDeviceLayer& layer, const juce::String& deviceName,
                    const std::vector<std::vector<juce::uint8>>& releases);
std::vector<std::vector<juce::uint8>> takeReleasesLeft (const MidiDeviceLayer& layer, const juce::String& deviceName);
constexpr size_t releasesLeftKept = 4096;
} // namespace PortRegistry
