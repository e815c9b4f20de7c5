#include "library/FileMan.h"

#include "engine/ArrangementFiles.h"

namespace
{
struct DialogKind
{
    int code;
    const char* title;
    const char* extension;
};

// Open dialogs take the code, save dialogs the code plus 100.
constexpr DialogKind dialogKinds[] = {
    { 8, "Load Arrangement", ".t4816arr" },   { 9, "Load Arrangements", ".t4816arrlib" },
    { 10, "Load Arrangement Bank", ".fxb" },  { 11, "Load VST Program", ".fxp" },
    { 108, "Save Arrangement", ".t4816arr" }, { 109, "Save Arrangements", ".t4816arrlib" },
    { 110, "Save Arrangement Bank", ".fxb" }, { 111, "Save VST Program", ".fxp" },
};

juce::File runNativeDialog (const FileDialogRequest& request)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::FileChooser dialog (request.title, request.initial, request.patterns, true, false, nullptr);
    const bool chosen = request.mode == saveDialog ? dialog.browseForFileToSave (true) : dialog.browseForFileToOpen();
    return chosen ? dialog.getResult() : juce::File();
#else
    juce::ignoreUnused (request);
    return {};
#endif
}

juce::File userDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace

FileMan::Chooser& FileMan::chooser()
{
    static Chooser current = runNativeDialog;
    return current;
}

bool FileMan::chooseFile (int mode, int code, const juce::String& defaultName)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    patterns.clear();
    for (const auto& kind : dialogKinds)
        if (kind.code == code)
        {
            dialogTitle = kind.title;
            patterns.add (juce::String ("*") + kind.extension);
        }

    if (mode != saveDialog && mode != openDialog)
        return false;

    FileDialogRequest request;
    request.mode = mode;
    request.code = code;
    request.title = dialogTitle;
    request.patterns = patterns.joinIntoString (";");
    if (mode == saveDialog)
    {
        request.initial = userDataFolder().getChildFile (defaultName);
        request.browserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                               juce::FileBrowserComponent::warnAboutOverwriting;
    }
    else
    {
        request.initial = userDataFolder();
        request.browserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    }

    const auto chosen = chooser() ? chooser() (request) : juce::File();
    if (chosen == juce::File())
        return false;

    chosenFile = chosen;
    if (mode == saveDialog && ! patterns.isEmpty())
        chosenFile = ArrangementFiles::withDefaultExtension (chosen, patterns[0].substring (1));
    return true;
}
