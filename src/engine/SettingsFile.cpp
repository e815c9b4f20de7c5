// The settings file "veltipt4816.dat": every field written as "^|" field "|^".

#include "engine/DataFolder.h"
#include "engine/MidiCntrState.h"

namespace
{
constexpr int storedFieldCount = 55;
constexpr int minimumFieldCount = 3;

bool writeSettingsText (const juce::File& file, const juce::StringArray& fields)
{
    // Line feeds inside a field are stored as carriage return + line feed.
    juce::MemoryOutputStream text;
    text.setNewLineString ("\r\n");
    text.writeText (MidiCntrState::joinSettingsFields (fields), false, false, "\r\n");
    return DataFolder::replaceFileContent (file, text.getData(), text.getDataSize());
}
} // namespace

juce::File MidiCntrState::settingsFilePath()
{
    return DataFolder::file ("veltipt4816.dat");
}

juce::String MidiCntrState::joinSettingsFields (const juce::StringArray& fields)
{
    juce::String text;
    for (auto& field : fields)
        text << "^|" << field << "|^";
    return text;
}

juce::StringArray MidiCntrState::splitSettingsFields (const juce::String& text)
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

void MidiCntrState::defaultSettings()
{
    settings.clear();
    settings.addArray (juce::StringArray { "1.0.2 - 0 3 8", "-1", "-1", "-1", "100", "0", "", "", "1" });
    while (settings.size() < storedFieldCount)
        settings.add ("0");
    settings.set (SettingsField::ProgramChangeAutomation, "1");
}

int MidiCntrState::settingAsNumber (int field) const
{
    return settings[field].trimStart().getIntValue();
}

void MidiCntrState::settingsFileIo (int save)
{
    const auto file = settingsFilePath();

    if (! file.existsAsFile())
    {
        // A missing file means a first start: the defaults are written. A folder in the
        // file's place gives the defaults too, and is left alone. A save of the current
        // list (save == 1) keeps the list: nothing the user set is thrown away because the
        // file went missing.
        if (save != 1)
            defaultSettings();
        writeSettingsText (file, settings);
        if (! file.existsAsFile())
        {
            if (save != 1)
                defaultSettings();
            return;
        }
        if (save == 1)
            return; // the list has just been written
    }

    if (save == 1)
    {
        writeSettingsText (file, settings);
        return;
    }
    if (save != 0)
        return;

    juce::MemoryBlock data;
    DataFolder::readWholeFile (file, data, 1 << 20);
    const auto fields = splitSettingsFields (DataFolder::textFromBytes (data.getData(), data.getSize()));
    if (fields.size() < minimumFieldCount)
    {
        defaultSettings();
        return;
    }
    settings.clear();
    for (int i = 0; i < juce::jmin (fields.size(), storedFieldCount); ++i)
        settings.add (fields[i]);
    while (settings.size() < storedFieldCount)
        settings.add ("0");
}
