#pragma once

// Taking the MIDI-out sender down while it has the most work it can have: its word ring full of
// "All Notes Off" (each one 129 engine events) and the instrument flooding the input, so that
// the engine's lock is contended all the while. Shared by the unit tests and the sanitizer run.

#include "engine/MidiOutSender.h"
#include "support/HeadlessEngine.h"

#include <atomic>
#include <memory>
#include <thread>

namespace senderflood
{
/** Counts the engine's notices to its listeners, from any thread. */
struct NoticeCounter final : stateListener
{
    void engineStateChanged() override { count.fetch_add (1); }
    std::atomic<int> count { 0 };
};

/** One round on a linked engine: returns how many notices the engine gave after the sender was
    destroyed and the flood had stopped (0 unless the sender's thread outlived its owner). */
inline int destroySenderUnderFlood (HeadlessEngine& link)
{
    auto& engine = *link.engine;
    NoticeCounter notices;
    engine.addStateListener (&notices);

    std::atomic<bool> flooding { true };
    std::thread instrument (
        [&]
        {
            for (int n = 0; flooding.load(); ++n)
                link.instrument.inject (juce::MidiMessage::noteOn (1 + n % 16, n % 128, (juce::uint8) 100));
        });

    auto sender = std::make_unique<MidiOutSender> (engine);
    sender->startSending();
    for (int i = 0; i < MidiOutSender::wordCapacity; ++i)
        sender->pushEngineWord (EngineEvent::make (0xB0, i % 16 + 1, 123 << 8));
    sender.reset();

    flooding = false;
    instrument.join();
    const int atStop = notices.count.load();
    juce::Thread::sleep (20);
    const int later = notices.count.load() - atStop;
    engine.removeStateListener (&notices);
    return later;
}
} // namespace senderflood
