#include "library/FileMan.h"

#include "files/ArrangementFiles.h"
#include "files/DataFolder.h"

#include <map>

namespace
{
struct DialogKind
{
    int code;
    const char* title;
    const char* extension;
    const char* kind; // what a file of the extension is, for the user
};

// Open dialogs take the code, save dialogs the code plus 100.
constexpr DialogKind dialogKinds[] = {
    { 8, "Load Arrangement", ".t4816arr", "an arrangement file" },
    { 9, "Load Arrangements", ".t4816arrlib", "an arrangement library" },
    { 10, "Load Arrangement Bank", ".fxb", "a VST bank file" },
    { 11, "Load VST Program", ".fxp", "a VST program file" },
    { 108, "Save Arrangement", ".t4816arr", "an arrangement file" },
    { 109, "Save Arrangements", ".t4816arrlib", "an arrangement library" },
    { 110, "Save Arrangement Bank", ".fxb", "a VST bank file" },
    { 111, "Save VST Program", ".fxp", "a VST program file" },
};

/** Why a save may not go to file (empty when it may): a folder stands there, or the name
    is that of another kind of file of ours, which its own dialogs would then list. */
juce::String refusalOf (const juce::File& file, int code)
{
    const DialogKind* own = nullptr;
    for (const auto& kind : dialogKinds)
        if (kind.code == code)
            own = &kind;
    if (file.isDirectory())
        return "\"" + file.getFileName() + "\" is a folder in " + file.getParentDirectory().getFullPathName() +
               ". Choose another name for the file.";
    const auto extension = file.getFileExtension();
    if (own == nullptr || extension.isEmpty() || extension.equalsIgnoreCase (own->extension))
        return {};
    for (const auto& kind : dialogKinds)
        if (extension.equalsIgnoreCase (kind.extension))
            return "\"" + file.getFileName() + "\" is the name of " + kind.kind + ", and this is " + own->kind +
                   ": its name ends in " + own->extension + ". Choose another name.";
    return {};
}

void showNotice (const juce::String& title, const juce::String& text)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, text, "OK");
#else
    juce::ignoreUnused (title, text);
#endif
}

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

FileMan::Notice& FileMan::notice()
{
    static Notice current = showNotice;
    return current;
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
        if (mode == saveDialog)
        {
            if (extension.isNotEmpty())
                result = ArrangementFiles::withDefaultExtension (chosen, extension);
            // Nothing to replace, or a file another dialog of ours would take for its own:
            // the user is told why and picks another name.
            if (const auto refusal = refusalOf (result, code); refusal.isNotEmpty())
            {
                if (notice())
                    notice() ("Choose another name", refusal);
                request.initial = result.isDirectory() ? result.getParentDirectory() : result;
                continue;
            }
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
