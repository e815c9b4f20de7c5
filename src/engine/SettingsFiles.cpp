#include "engine/SettingsFiles.h"

#include "engine/EngineTypes.h"
#include "files/DataFolder.h"

namespace
{
constexpr int storedFieldCount = 55;
constexpr int minimumFieldCount = 3;

bool writeSettingsText (const juce::File& file, const juce::StringArray& fields, juce::MemoryBlock& known)
{
    // Line feeds inside a field are stored as carriage return + line feed.
    juce::MemoryOutputStream text;
    text.setNewLineString ("\r\n");
    text.writeText (SettingsFiles::joinSettingsFields (fields), false, false, "\r\n");
    return DataFolder::replaceFileContentIfChanged (file, text.getData(), text.getDataSize(), known);
}
} // namespace

// -- the settings file: every field written as "^|" field "|^" ---------------------------

juce::File SettingsFiles::settingsFilePath()
{
    return DataFolder::file ("veltipt4816.dat");
}

juce::String SettingsFiles::joinSettingsFields (const juce::StringArray& fields)
{
    juce::String text;
    for (auto& field : fields)
        text << "^|" << field << "|^";
    return text;
}

juce::StringArray SettingsFiles::splitSettingsFields (const juce::String& text)
{
    juce::StringArray fields;
    const int length = text.length();
    int start = 0;
    while (start < length)
    {
        const int open = text.indexOf (start, "^|");
        const int close = text.indexOf (start, "|^");
        if (open < 0 || close <= 0)
            break;
        fields.add (close <= open + 2 ? juce::String() : text.substring (open + 2, close));
        start = close + 1;
    }
    return fields;
}

void SettingsFiles::defaultSettings()
{
    settings.clear();
    settings.addArray (juce::StringArray { "1.0.2 - 0 3 8", "-1", "-1", "-1", "100", "0", "", "", "1" });
    while (settings.size() < storedFieldCount)
        settings.add ("0");
    settings.set (SettingsField::ProgramChangeAutomation, "1");
}

int SettingsFiles::settingAsNumber (int field) const
{
    return settings[field].trimStart().getIntValue();
}

void SettingsFiles::settingsFileIo (int save)
{
    if (save == 1)
        saveSettings();
    else if (save == 0)
        loadSettings();
}

void SettingsFiles::loadSettings()
{
    const auto file = settingsFilePath();
    juce::MemoryBlock data;
    const auto result = DataFolder::readFile (file, data, maxSettingsBytes);
    settingsFileContent.reset();

    if (result != DataFolder::ReadResult::Read)
    {
        // A missing file means a first start: the defaults are written. A file that is there
        // but cannot be read is set aside first, never overwritten. A folder in the file's
        // place gives the defaults too, and is left alone.
        if (result != DataFolder::ReadResult::Missing)
            DataFolder::setAside (file, "unreadable");
        defaultSettings();
        writeSettingsText (file, settings, settingsFileContent);
        settingsAsSaved = settings;
        return;
    }

    settingsFileContent = data;
    const auto fields = splitSettingsFields (DataFolder::textFromBytes (data.getData(), data.getSize()));
    if (fields.size() < minimumFieldCount)
    {
        // Not settings of ours: kept aside for whoever wants them, and the defaults used.
        if (! data.isEmpty())
        {
            DataFolder::setAside (file, "damaged");
            settingsFileContent.reset();
        }
        defaultSettings();
        settingsAsSaved = settings;
        return;
    }
    settings.clear();
    for (int i = 0; i < juce::jmin (fields.size(), storedFieldCount); ++i)
        settings.add (fields[i]);
    while (settings.size() < storedFieldCount)
        settings.add ("0");
    settingsAsSaved = settings;
}

void SettingsFiles::saveSettings()
{
    // Another instance may have saved its settings since this one read or wrote the file: the
    // fields this instance changed since then go over the file's, and the others stay as the
    // other instance left them. A save with the file missing writes the current list: nothing
    // the user set is thrown away because the file went missing.
    const auto file = settingsFilePath();
    const DataFolder::FolderLock folderLock (2000);
    auto toWrite = settings;
    juce::MemoryBlock disk;
    const auto result = DataFolder::readFile (file, disk, maxSettingsBytes);
    if (result == DataFolder::ReadResult::Read &&
        ! disk.matches (settingsFileContent.getData(), settingsFileContent.getSize()))
    {
        const auto theirs = splitSettingsFields (DataFolder::textFromBytes (disk.getData(), disk.getSize()));
        if (theirs.size() >= minimumFieldCount)
        {
            toWrite = theirs;
            for (int i = 0; i < settings.size(); ++i)
                if (i >= toWrite.size() || i >= settingsAsSaved.size() || settings[i] != settingsAsSaved[i])
                    toWrite.set (i, settings[i]);
        }
        else if (! disk.isEmpty())
            DataFolder::setAside (file, "damaged");
    }
    else if (result != DataFolder::ReadResult::Read && result != DataFolder::ReadResult::Missing)
        DataFolder::setAside (file, "unreadable");

    if (writeSettingsText (file, toWrite, settingsFileContent))
        settingsAsSaved = settings;
}

// -- the port-name file: input name, 0x0F, output name, 0x10, a third entry that is always
// "NONE", 0x11. No header, no lengths, no line end. -------------------------------------------

juce::File SettingsFiles::portsFilePath()
{
    return DataFolder::file ("t4816ports.dat");
}

juce::MemoryBlock SettingsFiles::encodePortNames (const juce::StringArray& names)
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

bool SettingsFiles::decodePortNames (const juce::MemoryBlock& data, juce::StringArray& names)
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

void SettingsFiles::setSavedPortName (int entry, const juce::String& name)
{
    if (juce::isPositiveAndBelow (entry, portNames.size()))
        portNames.set (entry, name);
}

void SettingsFiles::savePortsFile()
{
    DataFolder::replaceFileContentIfChanged (portsFilePath(), encodePortNames (portNames), portsFileContent);
}

void SettingsFiles::loadPortsFile (int save)
{
    if (portNames.size() <= 2)
        for (int i = 0; i < 3; ++i)
            portNames.add ("NONE");

    const auto file = portsFilePath();
    if (save == 1)
    {
        savePortsFile();
        return;
    }
    if (save != 0)
        return;

    juce::MemoryBlock data;
    const auto result = DataFolder::readFile (file, data, 1 << 16);
    if (result != DataFolder::ReadResult::Read)
    {
        // Nothing to read: the names are written now. A file that is there but cannot be read
        // (a special file, one too large, one without permission) is set aside first.
        if (result != DataFolder::ReadResult::Missing)
            DataFolder::setAside (file, "unreadable");
        savePortsFile();
        return;
    }
    portsFileContent = data;
    if (data.getSize() < 3)
    {
        savePortsFile();
        return;
    }
    decodePortNames (data, portNames);
}
