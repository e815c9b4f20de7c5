#pragma once

#include "library/LibBut.h"
#include "library/LibPreview.h"
#include "library/StsFile.h"
#include "library/TextInputCont.h"

#include <array>

class EditorBridge;

/** The LIBRARY view of the library manager: the entries of an arrangement library (by default
    "Lib" in the data folder), the selected entry's channel programs, and the commands LOAD,
    SAVE, CLEAR ALL, APPLY, RENAME, DELETE and ADD CURRENT. Questions and names are asked in
    the prompt overlay; a save the user was asked for that is cancelled or fails ends the
    command there, and a failed write is reported. */
class LibClass : public juce::Component,
                 public LibButListener,
                 public textmsgListener,
                 public juce::ChangeListener,
                 public juce::ChangeBroadcaster
{
public:
    enum ButtonId
    {
        loadId = 1211,
        saveId = 1209,
        clearAllId = 1205,
        applyId = 1206,
        renameId = 1203,
        deleteId = 1204,
        addCurrentId = 1207,
        /** The prompt that reports a failed write (an OK button only). */
        writeFailedId = 1299,
        /** The prompt that reports a refused file or entry (an OK button only). */
        loadFailedId = 1298,
        /** The list could not be written back when the view was to close: CANCEL stays,
            SAVE AS saves it elsewhere and then closes, DISCARD closes without it. */
        writeBackFailedId = 1297,
        /** What the view tells as it opens (an OK button only): its library was damaged and
            set aside, or a list that could not be written back was kept in a rescue file. */
        noticeId = 1296
    };

    LibClass (EditorBridge& editorBridge, const juce::String& libraryPath);
    /** Writes the list back to its file when it changed (unless the user discarded it); when
        that fails the list goes to a rescue file (see StsFile::rescue). */
    ~LibClass() override;

    /** The view is about to close (another view, DONE, the close widget): the list is written
        back to its file when it changed, and then proceed is called, later, from the message
        loop (it may delete this view). When the write fails the user is told why and asked,
        and proceed follows only a SAVE AS that was written or a DISCARD. */
    void requestLeave (std::function<void()> proceed);

    void textMessage (int promptId, int answerId) override;
    void libButClicked (LibBut* button, int id) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void updateButtons();
    void showEntryPreview();
    void showConfirmPrompt (const juce::String& title, const juce::String& cancelCaption, const juce::String& okCaption,
                            const juce::String& noCaption, int id);
    void showNamePrompt (const juce::String& title, const juce::String& text, const juce::String& cancelCaption,
                         const juce::String& okCaption, int id);
    void hidePrompt();
    /** True while the prompt overlay is up. */
    bool promptShown() const;
    /** The button with an id, or null. */
    LibBut* button (int id) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Where the seven buttons go in a panel of width x height, in the order of `buttons`
        (LOAD, SAVE, CLEAR ALL, APPLY, RENAME, DELETE, ADD CURRENT). */
    static constexpr int numButtons = 7;
    static std::array<juce::Rectangle<int>, numButtons> buttonAreas (int width, int height);

    EditorBridge& bridge;
    std::unique_ptr<StsFile> fileList;
    std::unique_ptr<LibPreview> preview;
    std::unique_ptr<TextInputCont> prompt;
    juce::OwnedArray<LibBut> buttons;

private:
    /** The save dialog of a "Save changes?" YES: true only when the library was written. */
    bool saveAsked();
    void reportWriteFailure();
    void reportLoadProblem();
    void clearAll();
    void leaveNow();

    std::function<void()> pendingLeave;
    bool discarded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibClass)
};
