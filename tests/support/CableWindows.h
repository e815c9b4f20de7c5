#pragma once

#include "support/SimulatedT4816.h"

#include <algorithm>
#include <vector>

/** What the instrument's MIDI input makes of the messages it received: the order in which a
    cable delivers them (by the time each is due; messages due together in the order sent)
    and how much of them arrives in any stretch of time. */
namespace CableWindows
{
using Received = SimulatedT4816::Received;

inline std::vector<Received> inCableOrder (std::vector<Received> messages)
{
    std::stable_sort (messages.begin(), messages.end(),
                      [] (const Received& a, const Received& b) { return a.dueMs < b.dueMs; });
    return messages;
}

/** A cable carries 312.5 bytes in 100 ms: a message that begins in a window may end after
    it, so the bound is 312 bytes plus the last message begun in the window. */
constexpr double windowMs = 100.0;
constexpr size_t bytesPerWindow = 312;

/** The most bytes any window of windowMs holds beyond what a cable carries: over every window
    that begins with a message, the bytes of the messages that begin in it, less the last one,
    minus bytesPerWindow. 0 or less when the cable's pace was kept. */
inline long worstWindowExcess (const std::vector<Received>& received)
{
    const auto messages = inCableOrder (received);
    long worst = -(long) bytesPerWindow;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        size_t bytes = 0, last = 0;
        for (size_t j = i; j < messages.size() && messages[j].dueMs < messages[i].dueMs + windowMs; ++j)
        {
            bytes += messages[j].bytes.size();
            last = messages[j].bytes.size();
        }
        worst = std::max (worst, (long) (bytes - last) - (long) bytesPerWindow);
    }
    return worst;
}

/** The most bytes whose messages begin within any window of windowMs. */
inline size_t fullestWindow (const std::vector<Received>& received)
{
    const auto messages = inCableOrder (received);
    size_t fullest = 0;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        size_t bytes = 0;
        for (size_t j = i; j < messages.size() && messages[j].dueMs < messages[i].dueMs + windowMs; ++j)
            bytes += messages[j].bytes.size();
        fullest = std::max (fullest, bytes);
    }
    return fullest;
}

inline size_t totalBytes (const std::vector<Received>& received)
{
    size_t total = 0;
    for (const auto& r : received)
        total += r.bytes.size();
    return total;
}
} // namespace CableWindows
