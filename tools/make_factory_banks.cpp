// Build-time tool: writes the factory bank texts of programs, setups and FX chains that the
// plug-in embeds. Usage: veltmore_make_banks <output folder>

#include "FactoryBankGenerator.h"

#include <cstdio>
#include <string>

namespace
{
// Writes to a ".tmp" file beside the target and renames it only after a complete write and close,
// so a failed write leaves an earlier bank at path untouched.
bool writeFile (const std::string& path, const FactoryBankGenerator::Bytes& bytes)
{
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen (temp.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is tested first so the file is closed even after a short write; its result counts
    // because buffered bytes may fail only when flushed here.
    if (std::fclose (f) != 0 || ! ok)
        return false;
    return std::rename (temp.c_str(), path.c_str()) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    try
    {
        // All three banks are built in memory before a file is opened, so an exception here leaves
        // the folder unchanged.
        const auto library = FactoryBankGenerator::makeFactoryLibrary();
        // Stops at the first failure: if setups.bank fails, programs.bank is already replaced and
        // fxchains.bank is not tried.
        if (! writeFile (folder + "/programs.bank", library.programs) ||
            ! writeFile (folder + "/setups.bank", library.setups) ||
            ! writeFile (folder + "/fxchains.bank", library.fxChains))
        {
            std::fprintf (stderr, "cannot write the factory banks into %s\n", folder.c_str());
            return 1;
        }
        std::printf ("factory banks: programs %zu, setups %zu, FX chains %zu bytes\n", library.programs.size(),
                     library.setups.size(), library.fxChains.size());
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "factory bank generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
