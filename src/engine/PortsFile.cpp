// The port-name file "t4816ports.dat": input name, 0x0F, output name, 0x10, a third
// entry that is always "NONE", 0x11. No header, no lengths, no line end.

#include "engine/DataFolder.h"
#include "engine/MidiCntrState.h"

juce::File MidiCntrState::portsFilePath() { return DataFolder::file ("t4816ports.dat"); }

juce::MemoryBlock MidiCntrState::encodePortNames (const juce::StringArray& names)
{
    // Names are stored as UTF-8 so that device names outside ASCII come back as they were
    // written; ASCII names give the same bytes as one byte per character. A name cannot
    // contain the marks themselves: control characters are dropped from it.
    juce::MemoryOutputStream out;
    const juce::uint8 marks[] = { 0x0F, 0x10, 0x11 };
    for (int entry = 0; entry < 3; ++entry)
    {
        for (auto c : names[entry])
            if (c >= 0x20)
                out.writeText (juce::String::charToString (c), false, false, nullptr);
        out.writeByte ((char) marks[entry]);
    }
    return out.getMemoryBlock();
}

bool MidiCntrState::decodePortNames (const juce::MemoryBlock& data, juce::StringArray& names)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const int size = (int) data.getSize();
    int lastInputMark = -1, lastOutputMark = -1;
    for (int i = 0; i < size; ++i)
    {
        if (bytes[i] == 0x0F)
            lastInputMark = i;
        else if (bytes[i] == 0x10)
            lastOutputMark = i;
    }
    // A file without both marks, with a mark at its first byte, or whose output mark stands
    // before its input mark holds no usable names.
    if (lastInputMark <= 0 || lastOutputMark <= 0 || lastOutputMark < lastInputMark)
        return false;

    auto textOf = [bytes] (int from, int to)
    {
        int end = from;
        while (end < to && bytes[end] != 0)
            ++end;
        return DataFolder::textFromBytes (bytes + from, (size_t) (end - from));
    };
    while (names.size() < 2)
        names.add ("NONE");
    names.set (0, textOf (0, lastInputMark));
    names.set (1, textOf (lastInputMark + 1, lastOutputMark));
    return true;
}

void MidiCntrState::savePortsFile()
{
    DataFolder::replaceFileContent (portsFilePath(), encodePortNames (savedPortNames));
}

void MidiCntrState::loadPortsFile (int save)
{
    if (savedPortNames.size() <= 2)
        for (int i = 0; i < 3; ++i)
            savedPortNames.add ("NONE");

    const auto file = portsFilePath();
    if (! file.existsAsFile())
    {
        savePortsFile();
        if (! file.existsAsFile() || save == 1)
            return; // nothing to read, or the names have just been written
    }

    if (save == 1)
    {
        savePortsFile();
        return;
    }
    if (save != 0)
        return;

    juce::MemoryBlock data;
    DataFolder::readWholeFile (file, data, 1 << 16);
    if (data.getSize() < 3)
    {
        savePortsFile();
        return;
    }
    decodePortNames (data, savedPortNames);
}
