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
