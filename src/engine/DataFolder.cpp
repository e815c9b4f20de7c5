/*
 * Locates the plug-in's data files and reads and writes them whole. Both writers end in the
 * raw-pointer replaceFileContent, which fills a temporary file and renames it. The IfChanged form
 * first compares the new bytes with the caller's block, so that block has to stay paired with one
 * target between calls.
 */
#include "engine/DataFolder.h"

namespace DataFolder
{
juce::File folder()
{
    // A sibling, so the folder sits next to the application-data directory, not inside it.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getSiblingFile (folderName);
}

juce::File file (const juce::String& fileName)
{
    return folder().getChildFile (fileName);
}

juce::File programCachePath()
{
    return file ("T_ProgramData.dat");
}
juce::File setupCachePath()
{
    return file ("T_SetupData.dat");
}
juce::File fxChainCachePath()
{
    return file ("T_FX_Chain_Data.dat");
}

bool replaceFileContent (const juce::File& target, const void* data, size_t size)
{
    if (target.isDirectory())
        return false;

    if (! target.getParentDirectory().createDirectory())
        return false;

    // Write beside the target, then rename over it: a crash or a full disk never leaves
    // a half-written file where the old one was.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile(), 8192);
        if (! out.openedOk())
            return false;
        // Zero bytes skip the write, so a null pointer with size 0 yields an empty file.
        if (size > 0 && ! out.write (data, size))
            return false;
        // Small writes may only have reached the stream's buffer, so a full disk can first show up
        // here.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // The inner scope has closed the stream by now; Windows refuses to rename a file that is still
    // open.
    return temp.overwriteTargetFileWithTemporary();
}

bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& data)
{
    return replaceFileContent (target, data.getData(), data.getSize());
}

bool replaceFileContentIfChanged (const juce::File& target, const void* data, size_t size, juce::MemoryBlock& known)
{
    // The size is looked at too: a file another program cut or replaced is written again.
    if (known.matches (data, size) && target.existsAsFile() && target.getSize() == (juce::int64) size)
        return true;
    if (! replaceFileContent (target, data, size))
        return false;
    // Updated only after success, so a failed write is tried again on the next call.
    known.replaceAll (data, size);
    return true;
}

bool replaceFileContentIfChanged (const juce::File& target, const juce::MemoryBlock& data, juce::MemoryBlock& known)
{
    return replaceFileContentIfChanged (target, data.getData(), data.getSize(), known);
}

bool readWholeFile (const juce::File& source, juce::MemoryBlock& out, int64_t maxBytes)
{
    // loadFileAsData appends, so old contents must go first.
    out.reset();
    if (! source.existsAsFile() || source.getSize() > maxBytes)
        return false;
    return source.loadFileAsData (out);
}

juce::String textFromBytes (const void* data, size_t size)
{
    const auto* chars = static_cast<const char*> (data);
    if (size == 0 || chars == nullptr)
        return {};
    if (juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return juce::String::fromUTF8 (chars, (int) size);

    juce::String text;
    text.preallocateBytes (size * 2);
    // The uint8 cast keeps bytes above 127 positive where char is signed: 0xE9 becomes character
    // 233, which takes two bytes in UTF-8, hence size * 2.
    for (size_t i = 0; i < size; ++i)
        text += juce::String::charToString ((juce::juce_wchar) (juce::uint8) chars[i]);
    return text;
}
} // namespace DataFolder
