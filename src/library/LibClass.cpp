/*
 * Runs the view of an arrangement library: a list of entries, a preview of the selected one, a
 * column of buttons and one prompt laid over them. A press either acts at once or shows a prompt
 * under an id, and textMessage carries on from that id when the answer comes. Selection changes
 * arrive as change messages from the list and refresh the buttons and the preview. Edits live in
 * the list until they are saved, so leaving goes through requestLeave, which writes them back or
 * asks, and the destructor catches the closings that did not.
 */
#include "library/LibClass.h"

#include "bridge/EditorBridge.h"
#include "files/DataFolder.h"
#include "files/PlugBank.h"

namespace
{
// The y is that of the button's top edge: APPLY, 100 from the bottom, starts at 500 in a view 600
// high.
struct ButtonPlace
{
    int id;
    const char* caption;
    int y; // from the top, or from the bottom when fromBottom
    bool fromBottom;
};

// The order counts: buttonAreas names rows of this table by index (save is 1, addCurrent is 6),
// and resized gives button i the area i. A row moved here must be moved there too.
constexpr ButtonPlace buttonPlaces[] = {
    { LibClass::loadId, "LOAD", 10, false },
    { LibClass::saveId, "SAVE", 90, false },
    { LibClass::clearAllId, "CLEAR ALL", 170, false },
    { LibClass::applyId, "APPLY", 100, true },
    { LibClass::renameId, "RENAME", 200, true },
    { LibClass::deleteId, "DELETE", 280, true },
    { LibClass::addCurrentId, "ADD CURRENT", 360, true },
};
static_assert (std::size (buttonPlaces) == LibClass::numButtons);
} // namespace

LibClass::LibClass (EditorBridge& editorBridge, const juce::String& libraryPath) : bridge (editorBridge)
{
    // A path that is not absolute gives an empty File, since juce::File takes absolute paths only.
    fileList =
        std::make_unique<StsFile> (juce::File::isAbsolutePath (libraryPath) ? juce::File (libraryPath) : juce::File());
    addAndMakeVisible (*fileList);
    fileList->addChangeListener (this);
    preview = std::make_unique<LibPreview>();
    addChildComponent (*preview);

    fileList->rowHeight = 34;
    fileList->numberFontHeight = 14;
    fileList->nameFontHeight = 15;

    const auto damaged = fileList->openLibraryFile();

    for (const auto& place : buttonPlaces)
    {
        auto* made = buttons.add (new LibBut (place.caption, place.id));
        addAndMakeVisible (made);
        made->addListener (this);
    }
    // Setting the size runs resized, which uses the list and the buttons, so both must exist by
    // now.
    setSize (500, 600);
    updateButtons();

    // What the user must hear of as the library opens: a damaged library set aside, and the
    // rescue files of lists that could not be written back when a library last closed.
    const auto rescued = StsFile::takeRescueNotices();
    // The notices are taken even when the library is damaged, and one prompt tells of both. With
    // only one of the two texts, trim removes the line break left over from joining them.
    if (damaged.isNotEmpty() || rescued.isNotEmpty())
    {
        showConfirmPrompt (damaged.isNotEmpty() ? "Could not read " + fileList->libraryFile.getFileName()
                                                : juce::String ("Your changes were kept"),
                           {}, "OK", {}, noticeId);
        prompt->setDetail ((damaged + "\n" + rescued).trim());
    }
}

LibClass::~LibClass()
{
    // A discard chosen by the user skips both the write and the rescue; otherwise rescue runs only
    // after writeBack has failed.
    fileList->removeChangeListener (this);
    // Closed without a chance to ask (the editor or the plug-in going away): what the user
    // made is written where it belongs all the same, and when that fails it is kept in a
    // rescue file that the next library view tells of.
    if (! discarded && ! fileList->writeBack())
        fileList->rescue();
    for (auto* b : buttons)
        b->removeListener (this);
    if (prompt != nullptr)
        prompt->removeListener (this);
}

LibBut* LibClass::button (int id) const
{
    return LibBut::withId (buttons, id);
}

// Hiding leaves the prompt object in place, so a pointer that is not null does not yet mean that a
// prompt is on screen.
bool LibClass::promptShown() const
{
    return prompt != nullptr && prompt->isVisible();
}

void LibClass::updateButtons()
{
    const bool rows = fileList->rowCount > 0;
    const bool selected = rows && fileList->selectedEntry >= 0;
    // Saving and clearing need rows, and applying, renaming and deleting need a selected row too.
    // With three rows and a selection of -1, LOAD, ADD CURRENT, SAVE and CLEAR ALL show.
    const std::pair<int, bool> shown[] = { { loadId, true },      { addCurrentId, true }, { saveId, rows },
                                           { clearAllId, rows },  { applyId, selected },  { renameId, selected },
                                           { deleteId, selected } };
    for (const auto& [id, visible] : shown)
        if (auto* b = button (id); b != nullptr && b->isVisible() != visible)
            b->setVisible (visible);

    // While there are rows this hides the preview, so a caller that wants it shown must call
    // showEntryPreview afterwards.
    if (rows)
    {
        preview->blank = true;
        preview->setVisible (false);
    }
}

void LibClass::showEntryPreview()
{
    const int entry = fileList->selectedEntry;
    if (fileList->rowCount <= 0 || ! juce::isPositiveAndBelow (entry, (int) fileList->entries.size()))
        return;

    // The preview stands 10 pixels right of the list and is filled before it is shown, so it never
    // appears with the entry before.
    preview->setBounds (fileList->getX() + fileList->getWidth() + 10, fileList->getY(), 280, 520);
    const auto& bytes = fileList->entries[(size_t) entry];
    preview->fill (ArrangementFiles::libraryEntryName (bytes),
                   ArrangementFiles::payloadChannelPrograms (ArrangementFiles::libraryEntryPayload (bytes)),
                   bridge.programStore());
    if (preview->isVisible())
        preview->repaint();
    else
        preview->setVisible (true);
}

void LibClass::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != fileList.get())
        return;
    // The view reads the list's present state and not the event words, which are dropped here so
    // that they do not pile up.
    fileList->events.clearQuick();
    // This order matters: updateButtons hides the preview and showEntryPreview brings it back for
    // the selected entry. The other way round, the preview would end up hidden.
    updateButtons();
    showEntryPreview();
}

void LibClass::showConfirmPrompt (const juce::String& title, const juce::String& cancelCaption,
                                  const juce::String& okCaption, const juce::String& noCaption, int id)
{
    TextInputCont::showOver (prompt, *this, *this, title, cancelCaption, okCaption, noCaption, id);
}

void LibClass::showNamePrompt (const juce::String& title, const juce::String& text, const juce::String& cancelCaption,
                               const juce::String& okCaption, int id)
{
    TextInputCont::askNameOver (prompt, *this, *this, title, text, cancelCaption, okCaption, id);
}

void LibClass::hidePrompt()
{
    TextInputCont::hide (prompt.get());
}

void LibClass::reportWriteFailure()
{
    showConfirmPrompt ("Could not save " + fileList->lastFileChosen.getFileName(), {}, "OK", {}, writeFailedId);
    prompt->setDetail (DataFolder::reasonOf (fileList->lastProblem));
}

// Follows each loadLibrary call; an empty lastProblem means there is nothing to tell.
void LibClass::reportLoadProblem()
{
    if (fileList->lastProblem.isEmpty())
        return;
    showConfirmPrompt ("Could not load " + fileList->lastFileChosen.getFileName(), {}, "OK", {}, loadFailedId);
    prompt->setDetail (fileList->lastProblem + ". The list is as it was.");
}

// Goes on at once when the list is written back. Otherwise proceed waits in pendingLeave until
// textMessage gets the answer: SAVE AS comes back as okAnswer and DISCARD as noAnswer.
void LibClass::requestLeave (std::function<void()> proceed)
{
    pendingLeave = std::move (proceed);
    if (fileList->writeBack())
    {
        leaveNow();
        return;
    }
    showConfirmPrompt ("Could not save " + fileList->sourceFile.getFileName(), "CANCEL", "SAVE AS", "DISCARD",
                       writeBackFailedId);
    prompt->setDetail (DataFolder::reasonOf (fileList->lastProblem) +
                       "\nYour changes are still here: save them elsewhere, or discard them.");
}

// The exchange empties pendingLeave, so one request goes on at most once, and a call with none
// waiting does nothing.
void LibClass::leaveNow()
{
    // The owner deletes this view when it goes on: not inside the press that got here.
    if (auto proceed = std::exchange (pendingLeave, {}))
        juce::MessageManager::callAsync (std::move (proceed));
}

// False covers a cancelled save as well as a failed one, but only the failure puts up a prompt.
// Callers drop or leave the list only on true.
bool LibClass::saveAsked()
{
    const bool written = fileList->saveLibrary();
    if (fileList->lastWriteFailed)
        reportWriteFailure();
    return written;
}

void LibClass::clearAll()
{
    fileList->deleteAllEntries();
    updateButtons();
}

void LibClass::libButClicked (LibBut* pressed, int id)
{
    // Only the address is compared, so a press from a button that is not in this view's set is
    // ignored.
    if (! buttons.contains (pressed))
        return;

    const bool rows = fileList->rowCount > 0;
    const int entry = fileList->selectedEntry;
    // The index is checked against the entries themselves, because the cases below use it to reach
    // into them.
    const bool selected = rows && juce::isPositiveAndBelow (entry, (int) fileList->entries.size());

    switch (id)
    {
    case loadId:
        // Unsaved rows are asked about first, and textMessage then does the loading. An empty or
        // unchanged list goes straight to the load.
        if (rows && fileList->modified)
        {
            showConfirmPrompt ("Save changes?", "CANCEL", "YES", "NO", loadId);
            return;
        }
        fileList->loadLibrary();
        reportLoadProblem();
        updateButtons();
        break;
    case saveId:
        fileList->saveLibrary();
        if (fileList->lastWriteFailed)
            reportWriteFailure();
        updateButtons();
        break;
    case clearAllId:
        if (! rows)
            clearAll();
        else
            showConfirmPrompt ("Save changes?", "CANCEL", "YES", "NO", clearAllId);
        break;
    case applyId:
        if (selected)
        {
            // Nothing goes to the instrument from an entry that is no arrangement, or whose
            // values its rows cannot take.
            const auto& chosen = fileList->entries[(size_t) entry];
            const auto payload = ArrangementFiles::libraryEntryPayload (chosen);
            juce::MemoryBlock record;
            juce::String problem;
            // The record serves the check only. The problem text is cut after its first ": ", as
            // the prompt's title already names the entry: "a: b: c" becomes "b: c".
            if (! PlugBank::readArrangementImage (payload.getData(), (int) payload.getSize(), record))
                problem = "it holds no whole arrangement";
            else
                problem =
                    ArrangementFiles::recordsProblem (record.getData(), 1).fromFirstOccurrenceOf (": ", false, false);
            updateButtons();
            if (problem.isNotEmpty())
            {
                showConfirmPrompt ("Could not apply " + ArrangementFiles::libraryEntryName (chosen), {}, "OK", {},
                                   loadFailedId);
                prompt->setDetail (problem);
                break;
            }
            // The payload goes over as the entry holds it, not as the record read for the check.
            bridge.applyArrangementImage (payload);
        }
        updateButtons();
        break;
    case renameId:
        if (selected)
            showNamePrompt ("Rename " + ArrangementFiles::libraryEntryName (fileList->entries[(size_t) entry]) + ":",
                            ArrangementFiles::libraryEntryName (fileList->entries[(size_t) entry]), "CANCEL", "OK",
                            renameId);
        break;
    case deleteId:
        if (selected)
            showConfirmPrompt ("Delete " + ArrangementFiles::libraryEntryName (fileList->entries[(size_t) entry]) +
                                   " ?",
                               "CANCEL", "OK", {}, deleteId);
        break;
    case addCurrentId:
        showNamePrompt ("Arrangement name:", "Untitled", "CANCEL", "OK", addCurrentId);
        break;
    default:
        break;
    }
}

void LibClass::textMessage (int promptId, int answerId)
{
    const bool yes = answerId == TextInputCont::okAnswer;
    const bool no = answerId == TextInputCont::noAnswer;
    // The text is read and the prompt hidden before the switch, because a case may put up a new
    // prompt, for a failed save or load, which hiding later would take away. Ids without a case,
    // such as those of plain notices, end with the hiding.
    const auto text = prompt != nullptr ? prompt->editor.getText() : juce::String();
    hidePrompt();

    switch (promptId)
    {
    case loadId:
        // A YES whose save is cancelled or fails keeps the list: nothing is loaded over it.
        if ((yes && saveAsked()) || no)
        {
            fileList->loadLibrary();
            reportLoadProblem();
        }
        updateButtons();
        break;
    case writeBackFailedId:
        if (no)
        {
            // Must be set before leaving, or the destructor would write or rescue the very changes
            // the user gave up.
            discarded = true;
            leaveNow();
        }
        else if (yes && saveAsked())
            leaveNow();
        else
            pendingLeave = {};
        // When the answer was cancel, or the save did not happen, the waiting request has been
        // dropped by now: the view stays, and leaving needs a new requestLeave.
        updateButtons();
        break;
    case clearAllId:
        if ((yes && saveAsked()) || no)
            clearAll();
        updateButtons();
        break;
    case deleteId:
        if (yes && fileList->rowCount > 0)
            fileList->deleteEntry (fileList->selectedEntry);
        updateButtons();
        break;
    // The entry renamed is the one selected when the answer comes. An empty name changes nothing,
    // whereas ADD CURRENT turns an empty name into "Untitled".
    case renameId:
        if (yes && text.isNotEmpty())
            fileList->renameEntry (fileList->selectedEntry, text);
        updateButtons();
        break;
    case addCurrentId:
        if (yes)
            fileList->addEntry (text.isEmpty() ? juce::String ("Untitled") : text, bridge.currentArrangementImage());
        updateButtons();
        break;
    default:
        break;
    }
}

void LibClass::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff373535));
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillRect (0, 4, getWidth(), 2);
}

std::array<juce::Rectangle<int>, LibClass::numButtons> LibClass::buttonAreas (int w, int h)
{
    // LOAD, SAVE and CLEAR ALL hang from the top, ADD CURRENT, DELETE, RENAME and APPLY stand
    // on the bottom. When the panel is too short for both groups at their pitch of 80, the
    // top group closes up above ADD CURRENT, and only when even that is not enough does the
    // bottom group move down: no button ever lies on another.
    constexpr int height = 34, minimumPitch = height + 6, topPitch = 80, first = 10;
    std::array<int, numButtons> y {};
    for (int i = 0; i < numButtons; ++i)
        y[(size_t) i] = buttonPlaces[i].fromBottom ? h - buttonPlaces[i].y : buttonPlaces[i].y;

    constexpr size_t save = 1, clearAll = 2, apply = 3, rename = 4, remove = 5, addCurrent = 6;
    // At a height of 500, ADD CURRENT would start at 140, above the 210 that CLEAR ALL needs
    // clear. The pitch becomes (140 - 40 - 10) / 2 = 45, so SAVE goes to 55 and CLEAR ALL to 100,
    // and ADD CURRENT can stay.
    if (y[addCurrent] < y[clearAll] + minimumPitch)
    {
        const int pitch = juce::jlimit (minimumPitch, topPitch, (y[addCurrent] - minimumPitch - first) / 2);
        y[save] = first + pitch;
        y[clearAll] = first + 2 * pitch;
    }
    // Works downwards, as each button is pushed by the final place of the one above. At a height
    // of 400 the pitch stops at 40 and CLEAR ALL lies at 90, so ADD CURRENT moves from 40 to 130,
    // DELETE from 120 to 170 and RENAME from 200 to 210, while APPLY keeps 300.
    y[addCurrent] = juce::jmax (y[addCurrent], y[clearAll] + minimumPitch);
    y[remove] = juce::jmax (y[remove], y[addCurrent] + minimumPitch);
    y[rename] = juce::jmax (y[rename], y[remove] + minimumPitch);
    y[apply] = juce::jmax (y[apply], y[rename] + minimumPitch);

    std::array<juce::Rectangle<int>, numButtons> areas;
    for (size_t i = 0; i < areas.size(); ++i)
        areas[i] = { w - 120, y[i], 100, height };
    return areas;
}

void LibClass::resized()
{
    const int w = getWidth(), h = getHeight();
    fileList->rowsWidth = 302;
    // The height is cut to whole rows: 600 leaves 580, of which 17 rows of 34 take 578. The jmax
    // calls guard against dividing by zero and against a negative height in a very low view.
    const int listHeight = (h - 20) - ((h - 20) % juce::jmax (1, fileList->rowHeight));
    fileList->setBounds (20, 10, 334, juce::jmax (0, listHeight));
    const auto areas = buttonAreas (w, h);
    for (int i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->setBounds (areas[(size_t) i]);
        buttons[i]->repaint();
    }
    // A prompt on screen covers the whole view, so it has to follow the new size.
    if (promptShown())
        prompt->setBounds (getLocalBounds());
    updateButtons();
}
