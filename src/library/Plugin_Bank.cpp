/*
 * Shows the bank of arrangements held by the bridge and lets the user load and save it, or load,
 * save, rename and overwrite single slots. The list's selection drives the view: a change message
 * from the list updates the buttons and then the preview. A command that needs an answer opens the
 * prompt in libButClicked and is carried on in textMessage under the same id. Slot edits go to the
 * bridge first; then the list is marked modified and told that the bank changed.
 */
#include "library/Plugin_Bank.h"

#include "bridge/EditorBridge.h"
#include "files/ArrangementFiles.h"
#include "files/DataFolder.h"
#include "library/FileMan.h"

namespace
{
// With fromBottom set, y is the distance from the view's bottom edge up to the button's top edge,
// so the button follows the bottom when the height changes.
struct ButtonPlace
{
    int id;
    const char* caption;
    int y;
    bool fromBottom;
};

// The constructor makes the buttons in this order and resized pairs them with the table by index,
// so the two must stay in step.
constexpr ButtonPlace buttonPlaces[] = {
    { Plugin_Bank::loadBankId, "LOAD BANK", 10, false },
    { Plugin_Bank::saveBankId, "SAVE BANK", 50, false },
    { Plugin_Bank::applyId, "APPLY", 80, true },
    { Plugin_Bank::renameId, "RENAME", 140, true },
    { Plugin_Bank::setCurrentId, "SET CURRENT", 180, true },
    { Plugin_Bank::loadPresetId, "LOAD PRESET", 90, false },
    { Plugin_Bank::savePresetId, "SAVE PRESET", 130, false },
};

// 1048576 bytes, the size limit passed when a preset file is read.
constexpr int64_t largestProgramFile = (int64_t) 1 << 20;
} // namespace

Plugin_Bank::Plugin_Bank (EditorBridge& editorBridge) : bridge (editorBridge)
{
    list = std::make_unique<Plugin_File> (bridge);
    list->addChangeListener (this);
    addAndMakeVisible (*list);
    preview = std::make_unique<LibPreview>();
    // Added without being made visible; showRecordDetails shows it once a slot is selected.
    addChildComponent (*preview);

    for (const auto& place : buttonPlaces)
    {
        auto* made = buttons.add (new LibBut (place.caption, place.id));
        addAndMakeVisible (made);
        made->addListener (this);
    }
    // This runs resized, which uses the list and, through updateButtons, the preview and the
    // buttons, so they are made first.
    setSize (500, 600);
    updateButtons();
}

Plugin_Bank::~Plugin_Bank()
{
    list->removeChangeListener (this);
    for (auto* b : buttons)
        b->removeListener (this);
    if (prompt != nullptr)
        prompt->removeListener (this);
}

LibBut* Plugin_Bank::button (int id) const
{
    return LibBut::withId (buttons, id);
}

// The list's index counts only while there are rows: with selectedArrangement at 5 and no rows the
// result is -1. Callers take a negative result as nothing selected.
int Plugin_Bank::selection() const
{
    return list->rowCount > 0 && list->selectedArrangement >= 0 ? list->selectedArrangement : -1;
}

bool Plugin_Bank::promptShown() const
{
    // Hiding leaves the prompt object in place for the next question, so a non-null pointer alone
    // does not mean that it is up.
    return prompt != nullptr && prompt->isVisible();
}

void Plugin_Bank::updateButtons()
{
    const bool rows = list->rowCount > 0;
    const bool selected = selection() >= 0;
    const std::pair<int, bool> shown[] = { { loadBankId, true },       { saveBankId, rows },
                                           { applyId, selected },      { renameId, selected },
                                           { setCurrentId, selected }, { loadPresetId, selected },
                                           { savePresetId, selected } };
    for (const auto& [id, visible] : shown)
        if (auto* b = button (id); b != nullptr && b->isVisible() != visible)
            b->setVisible (visible);

    // While the list has rows this hides the preview, so a caller that wants the details on screen
    // calls showRecordDetails afterwards, as the list callback and textMessage do.
    if (rows)
    {
        preview->blank = true;
        preview->setVisible (false);
    }
}

void Plugin_Bank::showRecordDetails()
{
    const int slot = selection();
    if (slot < 0)
        return;

    // Placed from the list's current bounds: with the list at x 20 and 334 wide, the preview
    // starts at x 364.
    preview->setBounds (list->getX() + list->getWidth() + 10, list->getY(), 340, 520);
    // Taking the slot as the bank's current record is what showing it means: a SET CURRENT
    // that follows builds on it.
    const auto picked = bridge.pickArrangement (slot);
    // The preview reads record numbers, as a library entry's file holds them.
    std::array<int, Channel::count> programs {};
    for (size_t channel = 0; channel < programs.size(); ++channel)
        programs[channel] = picked[channel].id();
    preview->fill (bridge.arrangementName (slot), programs, bridge.programStore());
    // fill changes the data without repainting. A visible preview needs the repaint, while a
    // hidden one is painted when it appears.
    if (preview->isVisible())
        preview->repaint();
    else
        preview->setVisible (true);
}

void Plugin_Bank::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != list.get())
        return;
    // The collected events are not looked at, since whatever happened leads to the same refresh;
    // they are dropped so that they do not pile up.
    list->events.clearQuick();
    updateButtons();
    showRecordDetails();
}

void Plugin_Bank::reportWriteFailure (const juce::File& file, const juce::String& why)
{
    // The prompt may not exist before this call, so the detail is set after it. The answer to this
    // id falls to the default case of textMessage, which just leaves the prompt hidden.
    showConfirmPrompt ("Could not save " + file.getFileName(), {}, "OK", {}, writeFailedId);
    prompt->setDetail (DataFolder::reasonOf (why));
}

void Plugin_Bank::reportLoadFailure (const juce::File& file, const juce::String& why)
{
    showConfirmPrompt ("Could not load " + file.getFileName(), {}, "OK", {}, loadFailedId);
    prompt->setDetail (why + ". Nothing was changed.");
}

// False means either cancelled or failed, and a failure has already been reported, so callers need
// no message of their own. textMessage relies on true meaning that the bank was written.
bool Plugin_Bank::saveBankDialog (Plugin_File& bankList)
{
    FileMan dialog;
    if (! dialog.chooseFile (saveDialog, 110, "Untitled"))
        return false;
    juce::String why;
    if (bankList.saveBankFile (dialog.chosenFile, &why))
        return true;
    reportWriteFailure (dialog.chosenFile, why);
    return false;
}

bool Plugin_Bank::loadBankDialog (Plugin_File& bankList)
{
    FileMan dialog;
    if (! dialog.chooseFile (openDialog, 10, {}))
        return false;
    juce::String why;
    if (bankList.loadBankFile (dialog.chosenFile, &why))
        return true;
    reportLoadFailure (dialog.chosenFile, why);
    return false;
}

void Plugin_Bank::showConfirmPrompt (const juce::String& title, const juce::String& cancelCaption,
                                     const juce::String& okCaption, const juce::String& noCaption, int id)
{
    TextInputCont::showOver (prompt, *this, *this, title, cancelCaption, okCaption, noCaption, id);
}

void Plugin_Bank::promptName (const juce::String& title, const juce::String& text, const juce::String& cancelCaption,
                              const juce::String& okCaption, int id)
{
    TextInputCont::askNameOver (prompt, *this, *this, title, text, cancelCaption, okCaption, id);
}

void Plugin_Bank::hidePrompt()
{
    TextInputCont::hide (prompt.get());
}

// The file is read, searched for a program record and checked before the bridge is touched, so a
// refused file leaves the slot as it was. A cancelled dialog leaves why empty and stores nothing.
void Plugin_Bank::loadPreset (int slot)
{
    FileMan dialog;
    juce::String why;
    if (dialog.chooseFile (openDialog, 11, {}))
    {
        juce::MemoryBlock content, record;
        const auto read = DataFolder::readFile (dialog.chosenFile, content, largestProgramFile);
        if (read != DataFolder::ReadResult::Read)
            why = DataFolder::describe (read, dialog.chosenFile);
        else if (ArrangementFiles::findProgramRecord (content, record, &why))
            why = ArrangementFiles::recordsProblem (record.getData(), 1).fromFirstOccurrenceOf (": ", false, false);
        // An empty why stands for success, so each step that fails has to leave text in it. From
        // the record check just the part after the first ": " is kept, which is empty if that
        // separator is missing.
        if (why.isEmpty())
        {
            bridge.storeArrangementRecord (slot, record);
            list->setModified (true);
            list->bankChanged();
        }
    }
    showRecordDetails();
    if (why.isNotEmpty())
        reportLoadFailure (dialog.chosenFile, why);
}

void Plugin_Bank::savePreset (int slot)
{
    FileMan dialog;
    // The slot's trimmed name, passed through legalFileName, is the proposed file name.
    if (! dialog.chooseFile (saveDialog, 111, ArrangementFiles::legalFileName (bridge.arrangementName (slot).trim())))
        return;
    juce::String why;
    if (! DataFolder::replaceFileContent (dialog.chosenFile,
                                          ArrangementFiles::buildProgramFile (bridge.arrangementRecord (slot)), &why))
        reportWriteFailure (dialog.chosenFile, why);
}

void Plugin_Bank::libButClicked (LibBut* pressed, int id)
{
    if (! buttons.contains (pressed))
        return;

    const int slot = selection();
    switch (id)
    {
    // The question comes only when there are edits and rows to save; otherwise the load dialog
    // opens directly. After the question, textMessage carries on.
    case loadBankId:
        // Slots the host renamed while this view was open count too.
        if ((list->modified || bridge.arrangementBankEdited()) && list->rowCount > 0)
            showConfirmPrompt ("Save changes?", "CANCEL", "YES", "NO", loadBankId);
        else
            loadBankDialog (*list);
        updateButtons();
        break;
    case saveBankId:
        saveBankDialog (*list);
        updateButtons();
        break;
    case applyId:
        if (slot >= 0)
            bridge.selectArrangement (slot);
        break;
    case renameId:
        if (slot >= 0)
        {
            const auto name = bridge.arrangementName (slot).trim();
            promptName ("Rename " + name + ":", name, "CANCEL", "OK", renameId);
        }
        break;
    case setCurrentId:
        if (slot >= 0)
        {
            auto proposal = bridge.arrangementName (slot);
            // An empty name or one starting with "---" is not offered as a name; the user gets
            // "Untitled" to edit instead.
            if (proposal.isEmpty() || proposal.startsWith ("---"))
                proposal = "Untitled";
            promptName ("Arrangement name: ", proposal, "CANCEL", "OK", setCurrentId);
        }
        break;
    case loadPresetId:
        if (slot >= 0)
            loadPreset (slot);
        break;
    case savePresetId:
        if (slot >= 0)
            savePreset (slot);
        break;
    default:
        break;
    }
}

void Plugin_Bank::textMessage (int promptId, int answerId)
{
    const bool yes = answerId == TextInputCont::okAnswer;
    const bool no = answerId == TextInputCont::noAnswer;
    const auto text = prompt != nullptr ? prompt->editor.getText() : juce::String();
    // Hidden before the answer is acted on, because a failed save or load below shows its report
    // in this same prompt; hiding it afterwards would take the report away. The text is read
    // before that.
    hidePrompt();

    // Read anew instead of being remembered from the button press, so the answer applies to the
    // slot selected now, and to none if the selection is gone.
    const int slot = selection();
    switch (promptId)
    {
    // CANCEL is neither yes nor no, so the bank stays and no dialog opens.
    case loadBankId:
        // A YES whose save is cancelled or fails loads nothing over the edited bank.
        if ((yes && saveBankDialog (*list)) || no)
            loadBankDialog (*list);
        updateButtons();
        break;
    case renameId:
        if (yes)
        {
            // An empty name leaves the slot's name alone, whereas SET CURRENT below turns an empty
            // one into "Untitled".
            if (slot >= 0 && text.isNotEmpty())
            {
                bridge.renameArrangement (slot, text);
                list->setModified (true);
                list->bankChanged();
            }
            updateButtons();
            showRecordDetails();
        }
        break;
    case setCurrentId:
        if (yes)
        {
            if (slot >= 0)
            {
                bridge.storeCurrentArrangement (slot, text.isEmpty() ? juce::String ("Untitled") : text);
                list->setModified (true);
                list->bankChanged();
            }
            updateButtons();
            showRecordDetails();
        }
        break;
    default:
        break;
    }
}

void Plugin_Bank::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff373535));
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillRect (0, 4, getWidth(), 2);
}

void Plugin_Bank::resized()
{
    const int w = getWidth(), h = getHeight();
    list->rowsWidth = 302;
    // Cuts the height to whole rows so that no row is shown in part: with h at 528 and rows 30
    // high, 508 becomes 480. The lower bound of 1 avoids dividing by a zero row height.
    const int listHeight = (h - 20) - ((h - 20) % juce::jmax (1, list->rowHeight));
    list->setBounds (20, 10, 334, juce::jmax (0, listHeight));
    for (int i = 0; i < buttons.size(); ++i)
    {
        // In a view 528 high, APPLY with y 80 from the bottom lands at 448, while LOAD BANK stays
        // at 10.
        const auto& place = buttonPlaces[i];
        buttons[i]->setBounds (w - 120, place.fromBottom ? h - place.y : place.y, 100, 34);
    }
    if (promptShown())
        prompt->setBounds (getLocalBounds());
    updateButtons();
}
