/*
 * Keeps two maps behind one mutex: weak references to the queues in use, and raw messages parked
 * for a device that went away. Senders own the queues through the shared pointers handed out, so
 * an entry here never keeps a device open. Queues are keyed by layer and identifier, parked
 * messages by layer and device name, so the two maps are looked up independently.
 */
#include "engine/send/PortRegistry.h"

#include <map>
#include <mutex>

namespace PortRegistry
{
namespace
{
    struct Registry
    {
        std::mutex lock;
        std::map<std::pair<const MidiDeviceLayer*, juce::String>, std::weak_ptr<PortQueue>> open;
        std::map<std::pair<const MidiDeviceLayer*, juce::String>, std::vector<std::vector<juce::uint8>>> releasesLeft;
    };

    Registry& registry()
    {
        static Registry instance;
        return instance;
    }
} // namespace

std::shared_ptr<PortQueue> find (MidiDeviceLayer& layer, const juce::String& identifier)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    const auto found = r.open.find ({ &layer, identifier });
    // An entry can outlast its queue; lock() then gives null, the same answer as for no entry.
    return found != r.open.end() ? found->second.lock() : nullptr;
}

std::vector<std::shared_ptr<PortQueue>> openOn (const MidiDeviceLayer& layer)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    std::vector<std::shared_ptr<PortQueue>> queues;
    for (auto& [key, weak] : r.open)
        if (key.first == &layer)
            if (auto queue = weak.lock(); queue != nullptr && queue->isOpen())
                queues.push_back (std::move (queue));
    return queues;
}

std::shared_ptr<PortQueue> open (MidiDeviceLayer& layer, const juce::String& identifier)
{
    // find() has released the mutex by the time it returns, which matters because std::mutex is
    // not recursive and is taken again below.
    if (auto existing = find (layer, identifier); existing != nullptr && existing->isOpen())
        return existing;
    // Opened outside the registry's lock: opening a device may take a while. Devices are
    // opened on the message thread only, so no other open of the same device runs meanwhile.
    auto output = layer.openOutputDevice (identifier);
    if (output == nullptr)
        return nullptr;
    auto queue = std::make_shared<PortQueue> (std::move (output), layer);
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    // Nothing removes an entry when its queue dies, so each successful open sweeps out the expired
    // ones, whatever their layer.
    for (auto it = r.open.begin(); it != r.open.end();)
        it = it->second.expired() ? r.open.erase (it) : std::next (it);
    // Assignment, not insertion: an entry whose queue is still referenced but no longer open is
    // replaced.
    r.open[{ &layer, identifier }] = queue;
    return queue;
}

void leaveReleases (const MidiDeviceLayer& layer, const juce::String& deviceName,
                    const std::vector<std::vector<juce::uint8>>& releases)
{
    if (releases.empty())
        return;
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    auto& kept = r.releasesLeft[{ &layer, deviceName }];
    kept.insert (kept.end(), releases.begin(), releases.end());
    // With 4000 kept and 200 added, the first 104 are erased, leaving 4096.
    if (kept.size() > releasesLeftKept)
        kept.erase (kept.begin(), kept.begin() + (std::ptrdiff_t) (kept.size() - releasesLeftKept));
}

std::vector<std::vector<juce::uint8>> takeReleasesLeft (const MidiDeviceLayer& layer, const juce::String& deviceName)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    const auto found = r.releasesLeft.find ({ &layer, deviceName });
    if (found == r.releasesLeft.end())
        return {};
    // Moved out before the erase destroys the entry, so a second call gets an empty list.
    auto releases = std::move (found->second);
    r.releasesLeft.erase (found);
    return releases;
}
} // namespace PortRegistry
