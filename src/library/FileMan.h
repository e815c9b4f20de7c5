#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Kinds of dialog: open (load) or save. */
enum FileDialogMode
{
    openDialog = 98,
    saveDialog = 99
};

/** What one file dialog is asked to show. */
struct FileDialogRequest
{
    int mode = 0;
    int code = 0;
    juce::String title;
    juce::String patterns; // the filter, patterns joined with ";"
    juce::File initial;    // the starting file (save) or folder (open)
    int browserFlags = 0;  // juce::FileBrowserComponent flags
};

/** The one place that asks the user for a file. A caller picks a mode and a kind of file;
    FileMan fixes the title, the filter, the starting folder and the extension a saved file
    gets, and leaves the reading and writing to the caller.

    The dialog itself runs through a replaceable function, so that tests (and anything without
    a person in front of it) choose or cancel without a modal window. */
class FileMan : public juce::Component
{
public:
    /** Shows the dialog and returns the file chosen, or an invalid File when cancelled. */
    using Chooser = std::function<juce::File (const FileDialogRequest&)>;

    FileMan() = default;
    ~FileMan() override = default;

    /** One modal dialog; true when a file was chosen, which is then in chosenFile. Any mode
        other than 98 and 99 shows nothing. defaultName is used by save dialogs only. */
    bool chooseFile (int mode, int code, const juce::String& defaultName);

    juce::File chosenFile;
    juce::String dialogTitle;
    juce::StringArray patterns;

    /** The chooser every FileMan uses (a native dialog unless replaced). */
    static Chooser& chooser();

    /** Replaces the chooser for its lifetime. */
    struct ScopedChooser
    {
        explicit ScopedChooser (Chooser replacement) : previous (chooser()) { chooser() = std::move (replacement); }
        ~ScopedChooser() { chooser() = previous; }
        Chooser previous;
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileMan)
};
