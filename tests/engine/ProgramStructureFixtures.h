#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Builders of program objects and FX chain name lists laid out as the instrument stores
    them: a 250-byte header, 318-byte layers, the parameter name block, then the VPT. */
namespace ProgramFixtures
{
struct NameEntry
{
    int id;
    juce::String name;
    int value = 0;
};

struct VptEntry
{
    int subSystem, uniqueId, value, assigned;
};

inline void putWord (juce::MemoryBlock& block, size_t position, int value)
{
    if (block.getSize() < position + 2)
        block.setSize (position + 2, true);
    block[position] = (char) ((value >> 8) & 0xff);
    block[position + 1] = (char) (value & 0xff);
}

/** A parameter name block: head 0x0102, count, entries (0, id, value, text length, text). */
inline juce::MemoryBlock nameBlock (const std::vector<NameEntry>& entries)
{
    juce::MemoryBlock b;
    putWord (b, 0, 0x0102);
    putWord (b, 2, (int) entries.size());
    for (auto& e : entries)
    {
        const auto at = b.getSize();
        const auto text = e.name.toStdString();
        b.setSize (at + 8 + text.size(), true);
        putWord (b, at + 2, e.id);
        putWord (b, at + 4, e.value);
        putWord (b, at + 6, (int) text.size());
        b.copyFrom (text.data(), (int) (at + 8), text.size());
    }
    return b;
}

inline juce::MemoryBlock vptBlock (const std::vector<VptEntry>& entries)
{
    juce::MemoryBlock b;
    putWord (b, 0, 3);
    putWord (b, 2, (int) entries.size());
    for (auto& e : entries)
    {
        const char bytes[] = { (char) e.subSystem, (char) e.uniqueId, (char) e.value, (char) e.assigned };
        b.append (bytes, 4);
    }
    return b;
}

/** Where the instrument puts the name block of a program with this many layers. */
inline int trailingPositionFor (int layers) { return layers == 32 ? 10425 : 250 + 318 * layers; }

struct ProgramSpec
{
    int layers = 1;
    std::vector<NameEntry> names;
    std::vector<VptEntry> vpt;
    int insertChain = 0, aux1Chain = 0, aux2Chain = 0;
    int level = 0, pan = 0;
    juce::uint8 byte108 = 0, byte111 = 0, byte112 = 0;
    int trailingBytes = 16;
};

/** A whole program object with the header fields the engine reads. */
inline juce::MemoryBlock program (const ProgramSpec& spec)
{
    juce::MemoryBlock p ((size_t) trailingPositionFor (spec.layers), true);
    const char name[] = "Fixture program     ";
    p.copyFrom (name, 0, 20);
    p[60] = (char) spec.layers;
    p[80] = (char) spec.level;
    p[83] = (char) spec.pan;
    p[108] = (char) spec.byte108;
    putWord (p, 109, spec.insertChain);
    p[111] = (char) spec.byte111;
    p[112] = (char) spec.byte112;
    putWord (p, 121, spec.aux1Chain);
    putWord (p, 133, spec.aux2Chain);
    p.append (nameBlock (spec.names).getData(), nameBlock (spec.names).getSize());
    const auto v = vptBlock (spec.vpt);
    p.append (v.getData(), v.getSize());
    p.setSize (p.getSize() + (size_t) spec.trailingBytes, true);
    return p;
}
} // namespace ProgramFixtures
