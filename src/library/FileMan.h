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

    Dialogs start in the folder last used for the same kind of file (open and save alike), kept
    in memory for the process; before any, in the data folder, or in the user's documents when
    there is none yet. A save dialog offers the default name with its extension; a name typed
    without it gets it, and when a file of that full name exists the user is asked before it
    is replaced (the dialog's own question saw only the name as typed). A name where a folder
    stands, or one ending in the extension of another kind of file (a library typed as
    "studio.fxp"), is not taken: the user is told why and the dialog comes back.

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

    /** Tells the user why a chosen name was not taken (a folder stands there, the name is that
        of another kind of file), before the dialog comes back; a modal alert unless replaced. */
    using Notice = std::function<void (const juce::String& title, const juce::String& text)>;
    static Notice& notice();
    struct ScopedNotice
    {
        explicit ScopedNotice (Notice replacement) : previous (notice()) { notice() = std::move (replacement); }
        ~ScopedNotice() { notice() = previous; }
        Notice previous;
    };

    /** Asks whether an existing file may be replaced; true to replace it. */
    using ReplaceQuestion = std::function<bool (const juce::File&)>;

    /** The chooser every FileMan uses (a native dialog unless replaced). */
    static Chooser& chooser();
    /** The question every FileMan asks before a save replaces a file under the name with its
        extension added (a modal alert unless replaced). */
    static ReplaceQuestion& replaceQuestion();
    /** The folder the next dialog for this kind of file starts in. */
    static juce::File startFolder (int code);
    /** Forgets the folders remembered (tests start from none). */
    static void forgetFolders();

    /** Replaces the chooser for its lifetime. */
    struct ScopedChooser
    {
        explicit ScopedChooser (Chooser replacement) : previous (chooser()) { chooser() = std::move (replacement); }
        ~ScopedChooser() { chooser() = previous; }
        Chooser previous;
    };
    struct ScopedReplaceQuestion
    {
        explicit ScopedReplaceQuestion (ReplaceQuestion replacement) : previous (replaceQuestion())
        {
            replaceQuestion() = std::move (replacement);
        }
        ~ScopedReplaceQuestion() { replaceQuestion() = previous; }
        ReplaceQuestion previous;
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileMan)
};
