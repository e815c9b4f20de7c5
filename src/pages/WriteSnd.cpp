#include "pages/WriteSnd.h"

#include "bridge/EditorBridge.h"
#include "engine/EngineTypes.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectType.h"
#include "pages/WriteRules.h"
#include "parameters/AutomationParamTable.h"
#include "widgets/DialogFit.h"
#include "widgets/FeelAndLook.h"
#include "widgets/LCD_Comp.h"
#include "widgets/ProgBar.h"
#include "widgets/RenameCnt.h"
#include "widgets/StsGrid.h"

std::function<int (const juce::PopupMenu&)> WriteSnd::presentMenu = showMenuModally;

namespace
{
constexpr int dialogHeight = 768;
constexpr int displayWidth = 216, displayHeight = 48;
constexpr int nameLimit = WriteRules::writtenNameLength;

/** The rename field takes what the instrument will store: a character the name message
    cannot carry shows, as it is typed or pasted, as the blank written in its place, and the
    name stops at its length. */
struct WrittenNameFilter final : juce::TextEditor::InputFilter
{
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
    {
        // The room left once the selection the input replaces has gone.
        const int kept = editor.getTotalNumChars() - editor.getHighlightedRegion().getLength();
        return WriteRules::nameAsWritten (newInput.substring (0, juce::jmax (0, nameLimit - kept)));
    }
};

/** The transfer dialog's parts rearranged as the write dialog's read-back panel: a black box
    in a bezel like the destination list's, holding the title, the status line, the bar and,
    when the read-back failed, a line on what to do. The bar fills as the object's chunks
    arrive. A panel too short for all of it keeps the title and the bar. Clicks on it stay in
    it: none reaches the list it may cover. */
class ReadBackPanel final : public ProgBar
{
public:
    explicit ReadBackPanel (EditorBridge& owner) : ProgBar (owner, 300, 50), transfer (owner.transfer())
    {
        const auto style = [] (juce::Label& label, float height, bool bold, juce::uint32 colour)
        {
            label.setFont (FeelAndLook::arial (height, bold));
            label.setColour (juce::Label::textColourId, juce::Colour (colour));
            label.setJustificationType (juce::Justification::topLeft);
            label.setBorderSize ({});
            label.setMinimumHorizontalScale (1.0f);
        };
        style (titleLabel(), 16.0f, true, 0xffffffff);
        style (statusLabel(), 13.0f, false, 0xffcccccc);
        style (detailLabel(), 13.0f, false, 0xffaaaaaa);
        progressTrack().setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a3a40));
    }

    void resized() override
    {
        // The title at the top and the bar at the bottom; between them the status line (two
        // lines for the reason a read-back failed) and what to do next.
        const bool roomy = getHeight() >= 110;
        auto area = getLocalBounds().reduced (bezel).reduced (14, roomy ? 10 : 3);
        track = area.removeFromBottom (24);
        area.removeFromBottom (roomy ? 8 : 4);
        titleLabel().setBounds (area.removeFromTop (20));
        area.removeFromTop (4);
        const bool lines = area.getHeight() >= 16;
        statusLabel().setVisible (lines);
        detailLabel().setVisible (lines);
        statusLabel().setBounds (area.removeFromTop (juce::jmin (34, area.getHeight())));
        detailLabel().setBounds (area);
        progressTrack().setBounds (track);
        progressFill().setBounds (track.withWidth (juce::jmin (progressFill().getWidth(), track.getWidth())));
    }

    void paint (juce::Graphics& g) override
    {
        const auto inside = getLocalBounds().reduced (bezel);
        g.setColour (juce::Colour (0xff0a0a0b));
        g.fillRect (inside);
        skin->drawHeader (g, inside.getX(), inside.getY(), inside.getWidth(), inside.getHeight());
    }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        ProgBar::changeListenerCallback (source);
        // The transfer dialog's bar counts objects of a range; for one object it counts the
        // bytes that have arrived of the size the instrument announced.
        const auto& state = transfer.state();
        if (source == &transfer.changes() && state.isActive() && state.totalLength > 0)
            setFillWidth (
                (int) ((juce::int64) track.getWidth() *
                       juce::jmin ((juce::int64) state.receivedData.getSize(), (juce::int64) state.totalLength) /
                       state.totalLength));
    }

    /** The bezel ring drawn round the black box, inside the panel's bounds. */
    static constexpr int bezel = 6;
    juce::Rectangle<int> track;

private:
    TransferHandle& transfer;
    SharedSkin skin;
};
} // namespace

WriteSnd::WriteSnd (EditorBridge* owner, int kind, int ch, int number)
    : bridge (owner), objectKind (kind == WriteRules::setupKind ? WriteRules::setupKind : WriteRules::programKind),
      channel (juce::jlimit (0, 15, ch)),
      openingNumber (objectKind == WriteRules::setupKind ? owner->currentSetup().id() : number)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const auto addButton = [this] (const char* text, int id)
    {
        auto* b = buttons.add (new StsBut (text, id, false, 20, 12.0f));
        b->captionColour = juce::Colours::white;
        addAndMakeVisible (b);
    };
    addButton ("WRITE", WriteRules::WriteButton);
    addButton ("CANCEL", WriteRules::CancelButton);
    addButton ("RENAME", WriteRules::RenameButton);

    display = std::make_unique<LCD_Comp> (-1, 212, 103);
    addAndMakeVisible (*display);

    if (objectKind == WriteRules::programKind)
    {
        addButton ("Main  Category", WriteRules::MainCategoryButton);
        addButton ("Sub  Category", WriteRules::SubCategoryButton);
    }
    destinationList = std::make_unique<StsGrid> (&store());
    addAndMakeVisible (*destinationList);
    showObject (openingNumber);

    display->setBounds (0, 0, displayWidth, displayHeight);
    display->scale = 1.0f;
    display->addChangeListener (this);

    auto& list = *destinationList;
    list.setColumnWidths ({ 50, 180, 0, 0 });
    list.rowHeight = 34;
    list.idFontHeight = 14;
    list.nameFontHeight = 15;
    list.categoryFontHeight = 11;
    list.rowFill = juce::Colour (0x00000000);
    list.selectedFill = juce::Colour (0x22606060);
    list.idColour = juce::Colour (0xffaaaaaa);
    list.nameColour = juce::Colour (0xffcccccc);
    list.categoryColour = juce::Colour (0xffbbbbbb);
    list.selectedIdColour = juce::Colour (0xffeeeeee);
    list.selectedNameColour = juce::Colours::white;
    list.selectedCategoryColour = juce::Colours::white;
    list.setBounds (0, displayHeight + 48, 274, 612);
    list.setFilter (GridAll, 0);
    list.addChangeListener (this);

    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* b = buttons.getUnchecked (i);
        b->setButtonBounds (474, 354 - 50 * i, 80, 36);
        b->isTabButton = true; // no pressed look; the press itself reports
        b->addListener (this);
    }
    button (WriteRules::RenameButton)->setButtonBounds (-136, 118, 76, 36);
    if (auto* b = button (WriteRules::MainCategoryButton))
        b->setButtonBounds (-26, 118, 106, 36);
    if (auto* b = button (WriteRules::SubCategoryButton))
        b->setButtonBounds (-26, 158, 106, 36);

    bridge->transfer().changes().addChangeListener (this);

    list.channel = channel;
    list.tag = objectKind;
    list.setFilter (GridBank, 100);
}

WriteSnd::~WriteSnd()
{
    closeDown();
    display->removeChangeListener (this);
    destinationList->removeChangeListener (this);
}

const ObjectStore& WriteSnd::store() const
{
    return objectKind == WriteRules::setupKind ? bridge->setupStore() : bridge->programStore();
}

StsBut* WriteSnd::button (int buttonId) const
{
    for (auto* b : buttons)
        if (b->buttonId == buttonId)
            return b;
    return nullptr;
}

juce::String WriteSnd::listHeading() const
{
    return writeMode == WriteRules::sendProgramMode ? "Source:" : "Destination:";
}

int WriteSnd::shownNumber() const noexcept
{
    return display->number;
}

juce::String WriteSnd::shownName() const
{
    return display->name;
}

void WriteSnd::showObject (int number)
{
    const auto& s = store();
    int main = 0, sub = 0;
    // Category bytes count only in a record that holds a whole program head.
    if (objectKind == WriteRules::programKind && s.readableBytes (number).getSize() >= 50)
    {
        main = (int) (juce::int8) s.objectByte (number, s.categoryOffset);
        sub = (int) (juce::int8) s.objectByte (number, s.subCategoryOffset);
    }
    display->setContent (number, main, sub, s.objectName (number), s.objectCategoryName (number), {}, {});
}

// -- placing -----------------------------------------------------------------------------

void WriteSnd::layoutIn (juce::Rectangle<int> area)
{
    lastArea = area;
    // From the editor's top down to the footer, whose status stays readable under it. An
    // editor too small for every part shows the dialog scaled down to fit.
    const int reach = getParentComponent() != nullptr ? area.getBottom() - footerGap : dialogHeight;
    const int height = juce::jmin (dialogHeight, reach);
    DialogFit::place (*this, { area.getX(), 0, area.getWidth(), juce::jmax (1, height) }, leastWidth, leastHeight);
    layout = WriteRules::layoutFor (getWidth(), getHeight());
    const auto& l = layout;
    const auto move = [this] (int id, juce::Point<int> p)
    {
        if (auto* b = button (id))
            b->setButtonBounds (p.x, p.y, b->area.width, b->area.height);
    };
    move (WriteRules::WriteButton, l.write);
    move (WriteRules::CancelButton, l.cancel);
    move (WriteRules::RenameButton, l.rename);
    move (WriteRules::MainCategoryButton, l.mainCategory);
    move (WriteRules::SubCategoryButton, l.subCategory);
    display->setBounds (l.display.x, l.display.y, (int) (displayWidth * display->scale),
                        (int) (displayHeight * display->scale));
    destinationList->setBounds (l.list);
    if (renameBox != nullptr)
        renameBox->setBounds (renameBoxBounds());
    if (progressPanel != nullptr)
        progressPanel->setBounds (WriteRules::progressPanelFor (l, getWidth(), getHeight()));
    repaint();
}

void WriteSnd::place (juce::Rectangle<int> area, int mode)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    writeMode = mode == WriteRules::sendProgramMode ? WriteRules::sendProgramMode : WriteRules::writeNameMode;
    const bool sending = writeMode == WriteRules::sendProgramMode;

    // SEND takes a program that exists: only those are listed, and the name it sends is the
    // stored one, so there is nothing to rename.
    if (auto* b = button (WriteRules::WriteButton))
        b->text = sending ? "SEND" : "WRITE";
    button (WriteRules::RenameButton)->setVisible (! sending);
    destinationList->setFilter (sending ? GridNonEmpty : GridBank, sending ? 0 : 100);

    layoutIn (area);

    const int proposal = WriteRules::proposedDestination (store(), writeMode, openingNumber);
    destinationList->selectObject (proposal, true);
    if (sending)
        showObject (proposal);
    else
        display->setNumber (proposal);

    setVisible (true);
    setAlwaysOnTop (false);
    setAlwaysOnTop (true);
    toFront (false);
}

// -- the user's choices ------------------------------------------------------------------

void WriteSnd::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == destinationList.get())
    {
        const auto words = std::exchange (destinationList->events, {});
        for (auto word : words)
        {
            const int kind = UiEventWord::kind (word);
            if (kind != UiEventKind::ValueCommitted && kind != UiEventKind::ValueApplied)
                continue;
            const int number = WriteRules::listWordValue (word);
            // A name write keeps the name and categories it was opened with; SEND shows the
            // program it is about to send.
            if (writeMode == WriteRules::sendProgramMode)
                showObject (number);
            else
                display->setNumber (number);
        }
        return;
    }

    if (source == display.get())
    {
        const int code = std::exchange (display->pressCode, 0);
        if (code == LCD_Comp::ClickNameLine && writeMode == WriteRules::writeNameMode)
            showRenameBox (shownName());
        else if (code == LCD_Comp::ClickCategory && objectKind == WriteRules::programKind)
            showCategoryMenu();
        return;
    }

    if (listening && source == &bridge->transfer().changes() && readBackState == ReadBack::Requested &&
        ! bridge->transfer().isActive())
        readBackEnded();
}

void WriteSnd::stsbutClicked (StsBut* b, int buttonId)
{
    if (buttons.contains (b))
    {
        switch (buttonId)
        {
        case WriteRules::RenameButton:
            showRenameBox (shownName());
            break;
        case WriteRules::MainCategoryButton:
            showCategoryMenu();
            break;
        case WriteRules::SubCategoryButton:
            showSubCategoryMenu();
            break;
        case WriteRules::WriteButton:
            writeObject();
            break;
        case WriteRules::CancelButton:
            postWord (UiEventWord::make (UiEventKind::SelectorClosed, 0, 0, 0, 0));
            break;
        default:
            break;
        }
        return;
    }
    if (renameBox != nullptr && b == renameBox->okButton)
        closeRenameBox (true);
    else if (renameBox != nullptr && b == renameBox->cancelButton)
        closeRenameBox (false);
}

void WriteSnd::showRenameBox (const juce::String& currentName)
{
    if (renameBox != nullptr)
        closeRenameBox (false);

    // Names are stored padded with blanks; the editor starts from the name as the user sees it.
    pendingName = currentName.substring (0, nameLimit).trimEnd();

    renameBox = std::make_unique<RenameCnt>();
    auto& box = *renameBox;
    box.okButton = new StsBut ("OK", WriteRules::WriteButton, false, 20, 12.0f);
    box.okButton->setButtonBounds (166, 26, 50, 18);
    box.cancelButton = new StsBut ("Cancel", WriteRules::CancelButton, false, 20, 12.0f);
    box.cancelButton->setButtonBounds (0, 26, 50, 18);
    for (auto* b : { box.okButton, box.cancelButton })
    {
        b->captionColour = juce::Colours::white;
        box.addAndMakeVisible (b);
        b->addListener (this);
    }

    box.editor = new juce::TextEditor();
    auto& editor = *box.editor;
    editor.setBounds (0, 0, displayWidth, 24);
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setReadOnly (false);
    editor.setScrollbarsShown (false);
    editor.setCaretVisible (true);
    editor.setPopupMenuEnabled (true);
    editor.setFont (FeelAndLook::arial (14.0f));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x40ffffff));
    editor.setInputFilter (new WrittenNameFilter(), true);
    editor.setText (WriteRules::nameAsWritten (pendingName), false);
    // Return takes the name, Escape leaves it, as OK and Cancel do.
    editor.onReturnKey = [this] { closeRenameBox (true); };
    editor.onEscapeKey = [this] { closeRenameBox (false); };
    box.addAndMakeVisible (editor);

    box.setBounds (renameBoxBounds());
    addAndMakeVisible (box);
    renameOpen = true;
    if (editor.isShowing())
        editor.grabKeyboardFocus();
}

juce::Rectangle<int> WriteSnd::renameBoxBounds() const
{
    // Over the whole display: a box lower by some pixels left the number line cut in half
    // above the name field.
    return { display->getX(), display->getY(), displayWidth, displayHeight };
}

void WriteSnd::closeRenameBox (bool takeName)
{
    if (renameBox == nullptr)
        return;
    if (takeName && renameBox->editor != nullptr)
    {
        display->name = renameBox->editor->getText().substring (0, nameLimit);
        display->repaint();
    }
    renameBox->setVisible (false);
    removeChildComponent (renameBox.get());
    // Closed from inside its own button or editor: deleted at the next opening or with the
    // dialog, not while that callback still runs.
    retiredRenameBox = std::move (renameBox);
    renameOpen = false;
}

void WriteSnd::showCategoryMenu()
{
    juce::PopupMenu menu;
    for (int code = 1; code <= 20; ++code)
        menu.addItem (code + 1, WriteRules::mainCategoryText (code));
    const int result = presentMenu ? presentMenu (menu) : 0;
    const int code = result - 1;
    if (code < 1 || code > 20)
        return; // dismissed: nothing changes, nothing is sent
    display->mainCategory = code;
    display->categoryText = WriteRules::mainCategoryText (code);
    display->repaint();
    bridge->sendControllerAddress (Channel::fromIndex (channel), 0, code);
}

void WriteSnd::showSubCategoryMenu()
{
    const int main = display->mainCategory;
    const auto names = WriteRules::subCategoryNames (main);
    if (names.isEmpty())
        return;
    juce::PopupMenu menu;
    for (int n = 1; n <= names.size(); ++n)
        menu.addItem (n + 1, names[n - 1]);
    const int sub = (presentMenu ? presentMenu (menu) : 0) - 1;
    if (sub < 1 || sub > names.size())
        return;
    display->subCategory = sub;
    display->categoryText = WriteRules::mainCategoryText (main) + ": " + names[sub - 1];
    display->repaint();
    bridge->sendControllerAddress (Channel::fromIndex (channel), 1, sub);
}

// -- writing -------------------------------------------------------------------------------

void WriteSnd::writeObject()
{
    const int number = shownNumber();
    if (writeMode == WriteRules::sendProgramMode)
    {
        if (objectKind != WriteRules::programKind)
            return;
        const auto messages = WriteRules::sendProgramMessages (bridge->programStore(), number, channel);
        if (messages.empty())
            return;
        for (const auto& message : messages)
            bridge->sendSysexBody (message);
        // The channel's edit slot holds the program now: the engine takes it as the channel's
        // program, and the editor shows it on every page (ValueApplied: channel and number).
        bridge->takeSentProgram (Channel::fromIndex (channel), ProgramNumber::fromId (number));
        postWord (UiEventWord::make (UiEventKind::ValueApplied, 0, objectKind, channel, number));
        return;
    }

    // One write at a time: the read-back of the last one is still on its way.
    if (readBackRunning() || number < 1)
        return;
    if (objectKind == WriteRules::setupKind)
        bridge->sendObjectName (SetupNumber::fromId (number), shownName());
    else
        bridge->sendObjectName (ProgramNumber::fromId (number), Channel::fromIndex (channel), shownName());
    readBackState = ReadBack::Waiting;
    readBackNumber = number;
    startTimer (readBackDelayMs);
}

void WriteSnd::timerCallback()
{
    stopTimer();
    if (readBackState != ReadBack::Waiting || ! listening)
        return;

    const bool setup = objectKind == WriteRules::setupKind;
    const int type = setup ? ObjectType::Setup : ObjectType::Program;
    auto& transfer = bridge->transfer();

    // The transfer flag goes up with the request; a request that started no transfer of
    // this object lowers it again, unless another transfer runs.
    if (setup)
        bridge->requestObject (SetupNumber::fromId (readBackNumber));
    else
        bridge->requestObject (ProgramNumber::fromId (readBackNumber));
    if (! transfer.isActive() || ! transfer.isSingleTransferOf (type, readBackNumber))
    {
        readBackState = ReadBack::Idle;
        bridge->finishObjectRequest();
        return;
    }
    readBackState = ReadBack::Requested;
    showProgressPopup();
}

void WriteSnd::showProgressPopup()
{
    const bool setup = objectKind == WriteRules::setupKind;
    if (progressPanel == nullptr)
    {
        progressPanel = std::make_unique<ReadBackPanel> (*bridge);
        addAndMakeVisible (*progressPanel);
    }
    progressPanel->prepareTransfer (setup ? ObjectType::Setup : ObjectType::Program, TransferDirection::Receive, 1);
    progressPanel->titleLabel().setText ("Reading back " + juce::String (setup ? "setup " : "program ") +
                                             juce::String (readBackNumber),
                                         juce::dontSendNotification);
    progressPanel->statusLabel().setText ("Checking...  ID#: " + juce::String (readBackNumber),
                                          juce::dontSendNotification);
    progressPanel->detailLabel().setText ({}, juce::dontSendNotification);
    progressPanel->progressFill().setSize (0, 24);
    progressPanel->setVisible (true);
    layoutIn (lastArea);
}

void WriteSnd::readBackEnded()
{
    readBackState = ReadBack::Idle;
    const auto& transfer = bridge->transfer();
    const auto& state = transfer.state();
    const int type = objectKind == WriteRules::setupKind ? ObjectType::Setup : ObjectType::Program;
    const bool ours = transfer.isSingleTransferOf (type, readBackNumber);
    const bool stored = ours && state.endReason == ObjectTransfer::EndReason::Completed && state.counts.stored > 0 &&
                        state.everythingStored();
    if (stored)
    {
        postWord (UiEventWord::make (UiEventKind::WriteObjectRequested, 0, objectKind, 0, readBackNumber));
        return;
    }

    // The instrument did not give the object back: the library does not hold what was
    // written, and the user is told so rather than shown a finished write.
    if (progressPanel != nullptr)
    {
        progressPanel->titleLabel().setText ("Read-back of " + juce::String (readBackNumber) + " failed",
                                             juce::dontSendNotification);
        juce::String why = state.problemText;
        if (why.isEmpty())
            why = ours ? juce::StringArray::fromLines (state.summaryText()).joinIntoString (" ")
                       : juce::String ("another transfer took over");
        progressPanel->statusLabel().setText (why, juce::dontSendNotification);
        progressPanel->detailLabel().setText ("WRITE tries again, CANCEL closes.", juce::dontSendNotification);
    }
}

void WriteSnd::postWord (juce::uint64 word)
{
    events.add (word);
    sendChangeMessage();
}

void WriteSnd::closeDown()
{
    if (! listening)
        return;
    listening = false;
    stopTimer();
    auto& transfer = bridge->transfer();
    transfer.changes().removeChangeListener (this);

    const int type = objectKind == WriteRules::setupKind ? ObjectType::Setup : ObjectType::Program;
    const bool oursRunning = readBackState == ReadBack::Requested && transfer.isActive() &&
                             transfer.isSingleTransferOf (type, readBackNumber);
    if (oursRunning)
        transfer.cancel();
    if (progressPanel != nullptr)
    {
        // The panel would end whatever transfer runs when it goes; one that is not ours stays.
        progressPanel->singleObject = 0;
        removeChildComponent (progressPanel.get());
        progressPanel.reset();
    }
    readBackState = ReadBack::Idle;
    bridge->finishObjectRequest();
}

// -- drawing -------------------------------------------------------------------------------

void WriteSnd::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xcc221e1f));
    auto& look = *skin;
    // The frame keeps its 10-pixel margin at the bottom of an editor shorter than the dialog.
    const auto frame = WriteRules::frameFor (getWidth(), getHeight());
    look.drawFrame (g, frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight());
    const auto list = destinationList->getBounds();
    look.drawHeader (g, list.getX(), list.getY(), list.getWidth(), list.getHeight());
    FeelAndLook::drawLcdBox (g, display->getX(), display->getY(), layout.displayBox.getWidth(),
                             layout.displayBox.getHeight(), displayWidth, displayHeight);

    g.setColour (juce::Colour (0x6c000000));
    for (auto* b : buttons)
        if (b->isVisible())
            g.fillRoundedRectangle ((float) (b->getX() + 2), (float) (b->getY() + (b->getHeight() - 20) / 2 + 2),
                                    (float) b->getWidth(), 23.0f, 3.0f);

    g.setColour (juce::Colour (0xffaaaaaa));
    g.setFont (FeelAndLook::arial (13.0f, true));
    // SEND takes the program from the list; a name write puts the object at a position in it.
    g.drawText (listHeading(), list.getX() + 4, list.getY() - 25, 100, 20, juce::Justification::topLeft, false);
}
