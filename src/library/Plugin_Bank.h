#pragma once

#include "library/LibBut.h"
#include "library/LibPreview.h"
#include "library/Plugin_File.h"
#include "library/TextInputCont.h"

class EditorBridge;

/** The PRESET BANK view of the library manager: the 64 arrangements the host sees as programs,
    the selected slot's details and the commands LOAD BANK, SAVE BANK, APPLY, RENAME,
    SET CURRENT, LOAD PRESET and SAVE PRESET. Every edit of a slot goes through PlugBank's
    locked operations and marks the bank as changed, so that LOAD BANK asks before it
    replaces edited slots. */
class Plugin_Bank : public juce::Component,
                    public LibButListener,
                    public textmsgListener,
                    public juce::ChangeListener,
                    public juce::ChangeBroadcaster
{
public:
    enum ButtonId
    {
        loadBankId = 1211,
        saveBankId = 1209,
        applyId = 1206,
        renameId = 1203,
        setCurrentId = 1216,
        loadPresetId = 1222,
        savePresetId = 1220,
        /** The prompt that reports a failed write (an OK button only). */
        writeFailedId = 1299,
        /** The prompt that reports a refused file (an OK button only). */
        loadFailedId = 1298
    };

    explicit Plugin_Bank (EditorBridge& editorBridge);
    ~Plugin_Bank() override;

    void textMessage (int promptId, int answerId) override;
    void libButClicked (LibBut* button, int id) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void updateButtons();
    void showRecordDetails();
    /** The bank's save dialog; true when the bank file was written (a failure is reported). */
    bool saveBankDialog (Plugin_File& bankList);
    /** The bank's open dialog; true when a bank was loaded. */
    bool loadBankDialog (Plugin_File& bankList);
    void promptName (const juce::String& title, const juce::String& text, const juce::String& cancelCaption,
                     const juce::String& okCaption, int id);
    void showConfirmPrompt (const juce::String& title, const juce::String& cancelCaption, const juce::String& okCaption,
                            const juce::String& noCaption, int id);
    void hidePrompt();
    bool promptShown() const;
    LibBut* button (int id) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    EditorBridge& bridge;
    std::unique_ptr<Plugin_File> list;
    std::unique_ptr<LibPreview> preview;
    std::unique_ptr<TextInputCont> prompt;
    juce::OwnedArray<LibBut> buttons;

private:
    int selection() const;
    void reportWriteFailure (const juce::File& file, const juce::String& why);
    void reportLoadFailure (const juce::File& file, const juce::String& why);
    void loadPreset (int slot);
    void savePreset (int slot);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plugin_Bank)
};
