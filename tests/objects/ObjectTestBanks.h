#pragma once

// Small banks for the object tests, built with the factory bank generator's own builders.

#include "../../tools/FactoryBankGenerator.h"
#include "objects/QN6Class.h"

namespace ObjectTestBanks
{
namespace Gen = FactoryBankGenerator;

inline juce::MemoryBlock toBlock (const Gen::Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

/** An object of size bytes: a placeholder name, then a counting pattern. */
inline Gen::Bytes plainObject (size_t size, const std::string& name = "Object")
{
    Gen::Bytes b (size, 0);
    for (size_t i = 0; i < size; ++i)
        b[i] = (uint8_t) (i < 20 ? (i < name.size() ? (size_t) (uint8_t) name[i] : (size_t) ' ') : (i * 7) % 61);
    return b;
}

/** A bank text with every record tag 1..lastRecord and the given objects. */
inline juce::MemoryBlock bankText (int type, std::vector<Gen::Record> records, int lastRecord = Gen::lastRecordTag)
{
    std::sort (records.begin(), records.end(), [] (auto& a, auto& b) { return a.number < b.number; });
    return toBlock (Gen::makeBankText (type, records, lastRecord));
}

/** Fills store with a bank of the given objects, searching as the loader does. */
inline void fill (ObjectStore& store, int type, std::vector<Gen::Record> records, int lastRecord = Gen::lastRecordTag)
{
    store.parseTaggedBank (type, bankText (type, std::move (records), lastRecord), QN6Class::maxRecordFor (type));
}

inline Gen::Bytes bytesOf (const juce::MemoryBlock& b)
{
    auto* p = static_cast<const uint8_t*> (b.getData());
    return Gen::Bytes (p, p + b.getSize());
}
} // namespace ObjectTestBanks
