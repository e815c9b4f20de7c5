#include "library/FileMan.h"

#include "engine/ArrangementFiles.h"
#include "engine/DataFolder.h"

#include <map>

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

bool askBeforeReplacing (const juce::File& file)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File already exists",
                                               file.getFileName() + " already exists in " +
                                                   file.getParentDirectory().getFullPathName() +
                                                   ".\nDo you want to replace it?",
                                               "Replace", "Cancel", nullptr, nullptr);
#else
    juce::ignoreUnused (file);
    return false;
#endif
}

/** The last folder used per kind of file (the code without the save offset), for this process:
    every instance's dialogs share it, as a person expects of one program. */
std::map<int, juce::File>& lastFolders()
{
    static std::map<int, juce::File> folders;
    return folders;
}

int kindOf (int code)
{
    return code % 100;
}
} // namespace

FileMan::ReplaceQuestion& FileMan::replaceQuestion()
{
    static ReplaceQuestion current = askBeforeReplacing;
    return current;
}

juce::File FileMan::startFolder (int code)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const auto found = lastFolders().find (kindOf (code));
    if (found != lastFolders().end() && found->second.isDirectory())
        return found->second;
    if (DataFolder::folder().isDirectory())
        return DataFolder::folder();
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void FileMan::forgetFolders()
{
    lastFolders().clear();
}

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
    const auto extension = patterns.isEmpty() ? juce::String() : patterns[0].substring (1);
    if (mode == saveDialog)
    {
        auto name = defaultName.isEmpty() ? juce::String() : ArrangementFiles::legalFileName (defaultName);
        if (name.isNotEmpty() && extension.isNotEmpty())
            name = ArrangementFiles::withDefaultExtension (juce::File ("/" + name), extension).getFileName();
        request.initial = name.isEmpty() ? startFolder (code) : startFolder (code).getChildFile (name);
        request.browserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                               juce::FileBrowserComponent::warnAboutOverwriting;
    }
    else
    {
        request.initial = startFolder (code);
        request.browserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    }

    for (;;)
    {
        const auto chosen = chooser() ? chooser() (request) : juce::File();
        if (chosen == juce::File())
            return false;

        auto result = chosen;
        if (mode == saveDialog && extension.isNotEmpty())
        {
            result = ArrangementFiles::withDefaultExtension (chosen, extension);
            // The dialog asked about the name as typed; the name with its extension is another
            // file, which may exist too.
            if (result != chosen && (result.exists() || result.isSymbolicLink()) &&
                ! (replaceQuestion() && replaceQuestion() (result)))
            {
                request.initial = result;
                continue;
            }
        }
        chosenFile = result;
        lastFolders()[kindOf (code)] = result.getParentDirectory();
        return true;
    }
}
