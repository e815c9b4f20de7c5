#pragma once

#include <juce_core/juce_core.h>

/** The engine's two small files in the data folder: the settings list ("veltipt4816.dat")
    and the names of the MIDI ports last chosen ("t4816ports.dat").

    The settings list itself belongs to the engine, where pages read it; this class reads it
    from and writes it to its file. The port names are kept here: only the engine's start-up
    and the MIDI setup window use them. Message thread (and the engine's constructor and
    destructor, on whichever thread the host uses). */
class SettingsFiles
{
public:
    explicit SettingsFiles (juce::StringArray& settingsList) : settings (settingsList) {}

    // -- settings ----------------------------------------------------------------------------
    /** save 0 reads the file into the list (the defaults when it is missing or holds fewer
        than three fields; a missing file is written, an unusable one set aside first); save 1
        writes the list, the fields changed since the last read or write over the file's. */
    void settingsFileIo (int save);
    void defaultSettings();
    int settingAsNumber (int field) const;
    static juce::String joinSettingsFields (const juce::StringArray& fields);
    static juce::StringArray splitSettingsFields (const juce::String& text);
    static juce::File settingsFilePath();

    // -- port names --------------------------------------------------------------------------
    /** save 0 reads the names from the file (writing three "NONE" when it is missing or too
        short); save 1 writes them. */
    void loadPortsFile (int save);
    void savePortsFile();
    /** Input name, output name and the unused third entry. */
    const juce::StringArray& savedPortNames() const noexcept { return portNames; }
    void setSavedPortName (int entry, const juce::String& name);
    static juce::MemoryBlock encodePortNames (const juce::StringArray& names);
    static bool decodePortNames (const juce::MemoryBlock& data, juce::StringArray& names);
    static juce::File portsFilePath();

private:
    juce::StringArray& settings;
    juce::StringArray portNames;
    void loadSettings();
    void saveSettings();

    // The bytes of each file as last read or written: a save of the same bytes writes nothing.
    juce::MemoryBlock settingsFileContent, portsFileContent;
    /** The list as last read or written: the fields that differ from it are this instance's
        changes, the only ones a save puts over what another instance wrote. */
    juce::StringArray settingsAsSaved;
    static constexpr int64_t maxSettingsBytes = 1 << 20;

    JUCE_DECLARE_NON_COPYABLE (SettingsFiles)
};
