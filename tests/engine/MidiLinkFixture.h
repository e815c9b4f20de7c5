#pragma once

#include "support/HeadlessEngine.h"
#include "support/MakerMessages.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using Bytes = std::vector<juce::uint8>;

inline Bytes bytesOf (std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back ((juce::uint8) v);
    return b;
}

inline Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const juce::uint8*> (block.getData());
    return Bytes (p, p + block.getSize());
}

/** The cable's time for one byte (31,250 baud, ten bits a byte). */
inline constexpr double cableMsPerByte = 1000.0 / 3125.0;

/** Messages handed over together leave one after the other as a cable carries them: the
    first at firstDue, each next one when the bytes before it have passed. */
inline void expectBackToBack (const std::vector<SimulatedT4816::Received>& received, double firstDue)
{
    double due = firstDue;
    for (size_t i = 0; i < received.size(); ++i)
    {
        EXPECT_NEAR (received[i].dueMs, due, 1.0e-3) << "message " << i;
        due = received[i].dueMs + (double) received[i].bytes.size() * cableMsPerByte;
    }
}
