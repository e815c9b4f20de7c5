#pragma once

#include "library/LibBut.h"
#include "library/LibPreview.h"
#include "library/StsFile.h"
#include "library/TextInputCont.h"

#include <array>

class ToviraAudioProcessor;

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
        writeFailedId = 1299
    };

    LibClass (ToviraAudioProcessor* owner, const juce::String& libraryPath);
    /** Writes the list back over the default library when it came from there. */
    ~LibClass() override;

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

    ToviraAudioProcessor* const processor;
    std::unique_ptr<StsFile> fileList;
    std::unique_ptr<LibPreview> preview;
    std::unique_ptr<TextInputCont> prompt;
    juce::OwnedArray<LibBut> buttons;

private:
    /** The save dialog of a "Save changes?" YES: true only when the library was written. */
    bool saveAsked();
    void reportWriteFailure();
    void clearAll();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibClass)
};
