#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's data folder: "Tovira T4816" beside the user's application-data folder.
    Every file the plug-in keeps lives there. */
namespace DataFolder
{
inline constexpr const char* folderName = "Tovira T4816";

/** The folder itself (it may not exist yet). */
juce::File folder();

/** A file of the data folder. */
juce::File file (const juce::String& fileName);

/** The object-store caches: the program, setup and FX chain stores as last written. */
juce::File programCachePath();
juce::File setupCachePath();
juce::File fxChainCachePath();

/** Writes data to target through a temporary file beside it that is renamed over the old
    file, creating missing folders. A failure leaves the previous file untouched and
    returns false. A folder standing in the target's place is left alone. */
bool replaceFileContent (const juce::File& target, const void* data, size_t size);
bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& data);

/** replaceFileContent for a file the caller read or wrote before: nothing is written when data
    is what known holds (the bytes last read from or written to target) and target is still
    there, so an instance that changed nothing leaves the disk alone. After a write, known
    holds data. */
bool replaceFileContentIfChanged (const juce::File& target, const void* data, size_t size, juce::MemoryBlock& known);
bool replaceFileContentIfChanged (const juce::File& target, const juce::MemoryBlock& data, juce::MemoryBlock& known);

/** Reads a whole file when it is an existing regular file of at most maxBytes;
    returns false otherwise and leaves out empty. */
bool readWholeFile (const juce::File& source, juce::MemoryBlock& out, int64_t maxBytes = (int64_t) 256 << 20);

/** Text of bytes read from a file: UTF-8 when they are valid UTF-8, otherwise each byte
    is taken as one character (Latin-1), so damaged files never give broken strings. */
juce::String textFromBytes (const void* data, size_t size);
} // namespace DataFolder
