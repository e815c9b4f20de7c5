// libFuzzer target over every reader of arrangement files from untrusted bytes: library files
// (and the names, payloads and channel programs of the entries they give), bank files and
// program files. What a reader accepts must write back into an image that reads the same.

#include "files/ArrangementFiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace ArrangementFiles;

    Entries entries;
    if (parseLibraryImage (data, size, entries))
    {
        size_t held = 0;
        for (const auto& entry : entries)
        {
            held += entry.getSize();
            (void) libraryEntryName (entry);
            (void) payloadChannelPrograms (libraryEntryPayload (entry));
        }
        if (held > size || entries.size() > size / numberFieldSize + 1)
            std::abort(); // more memory than the file holds

        // An empty entry is written as no bytes at all (only the count holds it), so a reader
        // finds the empty ones after the entries that hold something, and a library of empty
        // entries alone reads as an empty library: every entry that holds bytes survives a
        // write, in order.
        auto filled = [] (const Entries& list)
        {
            Entries kept;
            for (const auto& entry : list)
                if (entry.getSize() > 0)
                    kept.push_back (entry);
            return kept;
        };
        const auto image = buildLibraryImage (entries);
        Entries again;
        if (! parseLibraryImage (image.getData(), image.getSize(), again))
            again.clear();
        if (again.size() > entries.size() || filled (again) != filled (entries))
            std::abort(); // what was read does not survive a write
    }

    const juce::MemoryBlock file (data, size);
    juce::MemoryBlock found;
    (void) findBankImage (file, found);
    (void) findProgramRecord (file, found);
    (void) findTag ("T4816PluginSettings", file, (unsigned) (size & 0x3ff));
    return 0;
}
