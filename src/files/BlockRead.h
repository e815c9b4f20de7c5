#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The one reader of big-endian values in byte blocks (instrument objects, messages, files).
    A value that does not lie wholly inside the block reads as 0, so damaged or short data
    gives zeros instead of reads outside the block. Positions are 64-bit so that walks driven
    by 32-bit counts cannot overflow. */
namespace BlockRead
{
inline int u8 (const void* data, size_t size, int64_t position) noexcept
{
    if (position < 0 || (uint64_t) position >= size)
        return 0;
    return static_cast<const uint8_t*> (data)[position];
}
inline int s8 (const void* data, size_t size, int64_t position) noexcept
{
    return (int) (int8_t) (uint8_t) u8 (data, size, position);
}
inline int u16 (const void* data, size_t size, int64_t position) noexcept
{
    if (position < 0 || (uint64_t) position + 2 > size)
        return 0;
    auto* p = static_cast<const uint8_t*> (data) + position;
    return (p[0] << 8) | p[1];
}
inline int s16 (const void* data, size_t size, int64_t position) noexcept
{
    return (int) (int16_t) (uint16_t) u16 (data, size, position);
}
inline int64_t u32 (const void* data, size_t size, int64_t position) noexcept
{
    if (position < 0 || (uint64_t) position + 4 > size)
        return 0;
    auto* p = static_cast<const uint8_t*> (data) + position;
    return ((int64_t) p[0] << 24) | ((int64_t) p[1] << 16) | ((int64_t) p[2] << 8) | (int64_t) p[3];
}

inline int u8 (const juce::MemoryBlock& b, int64_t position) noexcept
{
    return u8 (b.getData(), b.getSize(), position);
}
inline int s8 (const juce::MemoryBlock& b, int64_t position) noexcept
{
    return s8 (b.getData(), b.getSize(), position);
}
inline int u16 (const juce::MemoryBlock& b, int64_t position) noexcept
{
    return u16 (b.getData(), b.getSize(), position);
}
inline int s16 (const juce::MemoryBlock& b, int64_t position) noexcept
{
    return s16 (b.getData(), b.getSize(), position);
}
inline int64_t u32 (const juce::MemoryBlock& b, int64_t position) noexcept
{
    return u32 (b.getData(), b.getSize(), position);
}
} // namespace BlockRead
