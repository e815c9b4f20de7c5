// libFuzzer target over everything that reads instrument objects from untrusted bytes (cache
// files, objects received from the instrument): the tagged bank parser with replacements, and
// the program, setup and FX chain walkers.

#include "../tools/FactoryBankGenerator.h"
#include "objects/ObjFXChainClass.h"
#include "objects/ProgramObject.h"
#include "objects/SetupObject.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
juce::MemoryBlock block (const uint8_t* data, size_t size)
{
    // MemoryBlock copies the bytes, so the walkers never hold a pointer into libFuzzer's own
    // buffer; a size of zero gives an empty block.
    return juce::MemoryBlock (data, size);
}

/** A small bank of type whose record 1 (and 2) hold the fuzzer's bytes. */
juce::MemoryBlock bankAround (int type, const uint8_t* data, size_t size)
{
    FactoryBankGenerator::Bytes object (data, data + size);
    // Both records hold the same bytes, so a caller can measure one and read the other.
    const auto text = FactoryBankGenerator::makeBankText (type, { { 1, object }, { 2, object } }, 4);
    return juce::MemoryBlock (text.data(), text.size());
}

// Reads four bytes, high byte first, with zeros for those past the end: 01 02 at the end of the
// input gives 0x01020000. A first byte of 0x80 or more gives a negative number, so callers that
// need a bounded count mask the result.
int readInt (const uint8_t* data, size_t size, size_t at)
{
    int v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | (at + i < size ? data[at + i] : 0);
    return v;
}

// Results are dropped here, as in the other walkers below: a finding is a crash, a hang or a
// sanitizer report.
void fuzzBankText (const uint8_t* data, size_t size, int type)
{
    // The raw bytes as a whole bank text: any content, any tags.
    ObjectStore store;
    // The record limit depends on the type, and the numbers probed below include zero and both
    // sides of either limit.
    store.parseTaggedBank (type, data, size, type == ObjectType::FxChain ? 8192 : 8191);
    for (int n : { 0, 1, 2, 3, 100, 8191, 8192, 8193 })
    {
        store.objectBytesAt (n);
        store.objectName (n);
        store.objectCategoryName (n);
        // The start may be any int, negative too, while the mask holds the length to 0..65535.
        store.copyObjectRange (n, readInt (data, size, 0), readInt (data, size, 4) & 0xFFFF);
        store.objectByte (n, readInt (data, size, 8));
    }
    // Replacements on damaged banks stay inside the blob; the result parses again.
    if (store.replaceObject (1 + (int) (size % 7), block (data, size / 2), data, size > 20 ? 20 : size))
    {
        // A fresh store parses the result, so this reads the blob as written and not the index the
        // first store already holds.
        ObjectStore again;
        again.parseTaggedBank (type, store.blobCopy(), type == ObjectType::FxChain ? 8192 : 8191);
        again.objectBytesAt (1);
    }
}

void fuzzProgram (const uint8_t* data, size_t size)
{
    ObjProgramEditClass edit;
    // The same bytes are read twice: bare, as the edit copy, and below wrapped as a bank record.
    edit.programBytes = block (data, size);
    edit.vptBlockSize();
    ObjProgramBankClass bank;
    bank.store.parseTaggedBank (ObjectType::Program, bankAround (ObjectType::Program, data, size), 8191);
    bank.programName (1);
    bank.programWriteSize (1);
    bank.controllerNameBlock (1);
    ProgramStructure structure;
    structure.vptCount = 1;
    structure.programCount = readInt (data, size, 0) & 0xFF;
    // The index is unmasked, so it can be negative or far beyond the count of 0..255 set above.
    structure.entryName (readInt (data, size, 4));
    bytesToText (edit.programBytes, readInt (data, size, 8), readInt (data, size, 12) & 0xFFFFF);
    copyByteRange (edit.programBytes, readInt (data, size, 16), readInt (data, size, 20) & 0xFFFFF);
}

void fuzzSetup (const uint8_t* data, size_t size)
{
    ObjSetupBankClass bank;
    bank.store.parseTaggedBank (ObjectType::Setup, bankAround (ObjectType::Setup, data, size), 8191);
    ObjMultiClass multi;
    bank.fetchSetup (1, multi);
    bank.fetchSetup (2, multi);
    for (auto* zone : multi.zones)
    {
        zone->firstListValue (readInt (data, size, 0) & 0xFFFF);
        zone->secondListValue (readInt (data, size, 4) & 0xFFFFF);
    }
    // The parameter number runs from 3000 to 3511.
    multi.common.parameterValue (3000 + (readInt (data, size, 8) & 0x1FF));
    subObjZone zone;
    // The raw input goes straight to the zone parser, without a setup around it.
    zone.parseZone (block (data, size));
    zone.firstListValue (readInt (data, size, 12));
    zone.secondListValue (readInt (data, size, 16));
}

void fuzzFxChain (const uint8_t* data, size_t size)
{
    ObjFXChainClass fx;
    fx.store.parseTaggedBank (ObjectType::FxChain, bankAround (ObjectType::FxChain, data, size), 8192);
    fx.buildSlotIndex (1);
    // The end measured on record 2 is used to read record 1, which holds the same bytes.
    const auto measured = fx.measureChain (2);
    fx.store.copyObjectRange (1, measured.effectsEnd, 4);
    fx.buildCategoryIndex();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    switch (selector % 6)
    {
    case 0:
        fuzzBankText (data, size, ObjectType::Program);
        break;
    case 1:
        // The top bit picks the type: 0x01 gives setups, 0x85 (133, also 1 modulo 6) FX chains.
        fuzzBankText (data, size, selector & 0x80 ? ObjectType::FxChain : ObjectType::Setup);
        break;
    case 2:
        fuzzProgram (data, size);
        break;
    case 3:
        fuzzSetup (data, size);
        break;
    case 4:
        fuzzFxChain (data, size);
        break;
    default:
        fuzzBankText (data, size, ObjectType::Keymap);
        break;
    }
    return 0;
}
