#pragma once

#include <cstddef>

/** The factory banks carried inside the plug-in: one tagged bank text per object type. */
namespace FactoryBanks
{
struct Text
{
    const void* data = nullptr;
    size_t size = 0;
};

/** The embedded text of programs, setups or FX chains (ObjectType::Program, Setup, FxChain);
    empty otherwise. */
Text embeddedText (int objectType) noexcept;
} // namespace FactoryBanks
