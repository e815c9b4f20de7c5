/*
 * Hands out the factory bank linked into the binary for an object type, as a pointer and a length
 * into static data, with no copy made.
 */
#include "objects/FactoryBanks.h"

#include "objects/ObjectType.h"

extern "C"
{
    // Each End symbol stands just behind the last byte of its text, so End minus Begin is the
    // size.
    extern const unsigned char veltFactoryProgramsBegin[];
    extern const unsigned char veltFactoryProgramsEnd[];
    extern const unsigned char veltFactorySetupsBegin[];
    extern const unsigned char veltFactorySetupsEnd[];
    extern const unsigned char veltFactoryFxChainsBegin[];
    extern const unsigned char veltFactoryFxChainsEnd[];
}

namespace FactoryBanks
{
Text embeddedText (int objectType) noexcept
{
    switch (objectType)
    {
    case ObjectType::Program:
        return { veltFactoryProgramsBegin, (size_t) (veltFactoryProgramsEnd - veltFactoryProgramsBegin) };
    case ObjectType::Setup:
        return { veltFactorySetupsBegin, (size_t) (veltFactorySetupsEnd - veltFactorySetupsBegin) };
    case ObjectType::FxChain:
        return { veltFactoryFxChainsBegin, (size_t) (veltFactoryFxChainsEnd - veltFactoryFxChainsBegin) };
    default:
        // Null data and size 0; LibraryCache::save tests data before using it.
        return {};
    }
}
} // namespace FactoryBanks
