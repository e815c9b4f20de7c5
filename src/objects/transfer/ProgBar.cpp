/*
 * Runs the dialog that receives a range of objects from the instrument and shows how far it has
 * got. prepareTransfer sets the type, the direction and the default ids, START leads to
 * startTransfer, and the mailbox's change messages then arrive in changeListenerCallback and go on
 * to followTransfer. While the mailbox is active, followTransfer redraws the bar and the status
 * line; once it is idle, it writes the closing account. The receiving flag ties these together: it
 * must be set before followTransfer will follow a range, and it is cleared on cancel or at the end
 * so that later messages change nothing.
 */
#include "objects/transfer/ProgBar.h"

#include "engine/MidiCntrState.h"
#include "objects/FIFO_Class.h"

namespace
{
struct TypeEntry
{
    int type;
    const char* name;
    // Both ends are ids that can be requested: 4096 to 8191 covers 4096 ids.
    int first, last;
};

// The object kinds the dialog knows, with the id range it offers for receiving: the
// instrument's user banks start at 4096 for programs, setups, FX chains and keymaps.
const TypeEntry typeTable[] = {
    { ObjectType::IntonationTable, "Intonation Table", 1, 127 },
    { ObjectType::Song, "Songs", 1, 8191 },
    { ObjectType::Keymap, "Keymaps", 4096, 8191 },
    { ObjectType::Program, "Programs", 4096, 8191 },
    { ObjectType::Algorithm, "Algs", 1, 2560 },
    { ObjectType::FxPreset, "FX Presets", 0, 4096 },
    { ObjectType::Setup, "Multi", 4096, 8191 },
    { ObjectType::FxChain, "FX Chains", 4096, 8191 },
    { ObjectType::Sample, "Samples", 1, 8191 },
    { ObjectType::ShiftPattern, "Shift Patterns", 1, 8191 },
    { ObjectType::VelocityPattern, "Velocity Patterns", 1, 8191 },
};

// Returns a pointer into the constant table, so it stays valid while the program runs. A type
// without an entry gives nullptr, which the two callers turn into an empty name and the range 0 to
// 4096.
const TypeEntry* findType (int type)
{
    for (const auto& e : typeTable)
        if (e.type == type)
            return &e;
    return nullptr;
}

void styleLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Justification just)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (just);
}
} // namespace

juce::String ProgBar::objectTypeName (int objectType)
{
    if (const auto* e = findType (objectType))
        return e->name;
    return {};
}

// The end is the last id itself, not one past it as juce::Range usually means. prepareTransfer
// copies it straight into lastId, so getLength() would come out one short of the number of ids.
juce::Range<int> ProgBar::defaultRange (int objectType)
{
    if (const auto* e = findType (objectType))
        return { e->first, e->last };
    return { 0, 4096 };
}

// Everything is placed relative to the bar's corner (baseX, baseY): title, status and id fields
// above it, buttons and detail text below. The engine is held by reference and must outlive the
// dialog.
ProgBar::ProgBar (MidiCntrState& e, int width, int height) : engine (e)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int x0 = baseX, y0 = baseY;

    styleLabel (title, "label text", juce::Font ("Arial", 18.0f, juce::Font::plain), juce::Justification::centredLeft);
    title.setBounds (x0, y0 - 130, 440, 24);
    styleLabel (status, "label text", juce::Font ("Arial", 16.0f, juce::Font::plain), juce::Justification::centredLeft);
    status.setBounds (x0, y0 - 100, 440, 24);
    styleLabel (detail, {}, juce::Font ("Arial", 14.0f, juce::Font::plain), juce::Justification::topLeft);
    detail.setBounds (x0, y0 + 80, 440, 72);
    styleLabel (fromLabel, "From ID#", juce::Font (16.0f), juce::Justification::centred);
    fromLabel.setBounds (x0 + 8, y0 - 60, 80, 16);
    styleLabel (toLabel, "To ID#", juce::Font (16.0f), juce::Justification::centred);
    toLabel.setBounds (x0 + 108, y0 - 60, 80, 16);

    for (auto* field : { &from, &to })
    {
        field->setMultiLine (false);
        field->setReadOnly (false);
        field->setFont (juce::Font ("Arial", 18.0f, juce::Font::plain));
        // An 18-point line fills the 24-pixel field: no top indent, centred in the height.
        field->setIndents (4, 0);
        field->setJustification (juce::Justification::centredLeft);
    }
    from.setBounds (x0 + 8, y0 - 40, 80, 24);
    to.setBounds (x0 + 108, y0 - 40, 80, 24);

    background.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff767681));
    background.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff9b9ba6));
    background.setBounds (x0, y0, barWidth, 24);
    fill.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff37a6c8));
    fill.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff113f48));
    fill.setConnectedEdges (juce::Button::ConnectedOnRight);
    // Same corner and height as the grey bar, but no width: progress later changes the width
    // alone.
    fill.setBounds (x0, y0, 0, 24);

    cancel = std::make_unique<StsBut> ("CANCEL", 999, false, 20, 12.0f);
    start = std::make_unique<StsBut> ("START", 999, false, 20, 12.0f);
    cancel->setButtonBounds (x0 + 180, y0 + 40, 90, 30);
    start->setButtonBounds (x0 + 290, y0 + 40, 90, 30);

    // Ends at x = -267, left of the dialog's edge, so it is never seen, yet it can hold the
    // keyboard focus in place of the id fields.
    focusHolder.setBounds (-417, 264, 150, 24);

    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &focusHolder, &fill, &status, &background, &from, &to, &fromLabel,
                                                   &toLabel, &title, &detail, cancel.get(), start.get() })
        addAndMakeVisible (c);
    // The fill lies over the grey bar behind it.
    fill.toFront (false);

    mailbox().addChangeListener (this);
    cancel->addListener (this);
    start->addListener (this);
    setBounds (0, 0, width, height);
}

ProgBar::~ProgBar()
{
    // The broadcaster keeps a plain pointer to this dialog, so it has to be taken off the list
    // before the object is gone.
    mailbox().removeChangeListener (this);
    // Closing the dialog ends the transfer it drives: nothing keeps asking the instrument,
    // and replies still on their way are not acted on.
    if ((receiving || singleObject == 1) && mailbox().isActive())
        mailbox().cancelTransfer();
}

FIFO_Class& ProgBar::mailbox()
{
    return engine.objectSet.fifo;
}

void ProgBar::prepareTransfer (int objectType, int dir, int single)
{
    JUCE_ASSERT_MESSAGE_THREAD
    singleObject = single;
    // A single object has no range to choose, so the fields and buttons are hidden and the ids
    // collapse to 1. The return leaves transferType and direction as they were; followTransfer
    // still shows progress, because it also checks singleObject.
    if (single == 1)
    {
        for (juce::Component* c :
             std::initializer_list<juce::Component*> { &from, &to, &fromLabel, &toLabel, cancel.get(), start.get() })
            c->setVisible (false);
        progressValue = firstId = lastId = 1;
        return;
    }

    transferType = objectType;
    direction = dir;
    const auto range = defaultRange (objectType);
    firstId = range.getStart();
    lastId = range.getEnd();
    progressValue = firstId;

    if (dir == TransferDirection::Transmit)
        title.setText ("Transmit " + objectTypeName (objectType), juce::dontSendNotification);
    else if (dir == TransferDirection::Receive)
    {
        // Of this call only the clamped progressValue and the bar's width last: the status text it
        // writes is emptied again a few lines below.
        showProgress (firstId);
        title.setText ("Receive " + objectTypeName (objectType), juce::dontSendNotification);
    }

    from.setText (juce::String (firstId), false);
    to.setText (juce::String (lastId), false);
    status.setText ({}, juce::dontSendNotification);
    detail.setText ({}, juce::dontSendNotification);

    focusHolder.toFront (false);
    focusHolder.setVisible (true);
    // JUCE expects a component to be on screen before it grabs the focus, and the dialog may be
    // prepared before it is shown.
    if (focusHolder.isShowing())
        focusHolder.grabKeyboardFocus();
}

// The value passed in only updates progressValue, held between firstId and lastId. The text and
// the bar's width come from the mailbox's currentId.
void ProgBar::showProgress (int value)
{
    progressValue = value < firstId ? firstId : juce::jmin (value, lastId);

    const int c = mailbox().currentId;
    if (objectName.isNotEmpty())
        status.setText ("Receiving ID#: " + juce::String (c) + " " + objectName, juce::dontSendNotification);
    else
        status.setText ("Checking...  ID#: " + juce::String (c), juce::dontSendNotification);

    int width;
    // Kept apart because the general formula would divide by zero when the range holds a single
    // id.
    if (firstId == lastId)
        width = c < firstId ? 1 : 0;
    else
    {
        // The bar grows by the share of the range passed: for ids 1 to 101, id 51 gives half of
        // barWidth and id 101 the whole. An id below the range gives a negative width, which
        // becomes 1.
        width = (int) ((double) barWidth / (double) (lastId - firstId) * (double) (c - firstId));
        if (width < 0)
            width = 1;
        // An id past the end of the range (a single request outside it) never draws past the bar.
        width = juce::jmin (width, barWidth);
    }
    fill.setSize (width, 24);
}

void ProgBar::startTransfer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    fill.setSize (1, 24);

    // Leading digits; a field without them reads as 0.
    auto readId = [] (const juce::TextEditor& field)
    {
        const auto text = field.getText().trimStart();
        const auto digits = text.initialSectionContainingOnly ("0123456789");
        // The cap is applied in 64 bits before narrowing, so 4294967297 becomes largestWireId and
        // does not wrap round to 1.
        return digits.isEmpty() ? 0 : (int) juce::jmin<juce::int64> (digits.getLargeIntValue(), largestWireId);
    };
    int first = readId (from);
    int last = readId (to);

    if (transferType == ObjectType::Program || transferType == ObjectType::Setup)
    {
        first = juce::jmin (first, 8190);
        last = juce::jmin (last, 8191);
    }
    else if (transferType == ObjectType::FxChain)
    {
        first = juce::jmin (first, 8191);
        last = juce::jmin (last, 8192);
    }
    first = juce::jmax (first, 1);
    // Runs after the caps and after first is raised to 1, so the range is never reversed or empty.
    // With "12a" and an empty second field the ids read 12 and 0, and the range becomes 12 to 12.
    last = juce::jmax (last, first);

    // Writes back the ids really used, then locks the fields so that they keep matching the
    // running request.
    from.setText (juce::String (first), false);
    to.setText (juce::String (last), false);
    from.setEnabled (false);
    to.setEnabled (false);
    firstId = first;
    lastId = last;

    static const int requestable[] = { ObjectType::IntonationTable, ObjectType::Song,     ObjectType::Keymap,
                                       ObjectType::Algorithm,       ObjectType::FxPreset, ObjectType::Setup,
                                       ObjectType::FxChain,         ObjectType::Sample,   ObjectType::ShiftPattern,
                                       ObjectType::VelocityPattern };
    const bool known =
        std::find (std::begin (requestable), std::end (requestable), transferType) != std::end (requestable);
    // Program is not in the list because it is the fallback: it and any unlisted type are
    // requested as programs.
    const int type = known ? transferType : ObjectType::Program;

    // CANCEL moves into the place of START, which is hidden for the rest of the run.
    cancel->setButtonBounds (start->getX(), start->getY(), 90, 30);
    start->setVisible (false);

    // Must come before the first followTransfer, which returns at once for a range while this is
    // false.
    receiving = true;
    mailbox().startRangeTransfer (type, first, last);
    followTransfer();
}

void ProgBar::stsbutClicked (StsBut* button, int)
{
    if (button == start.get())
    {
        if (direction == TransferDirection::Receive && ! receiving)
            startTransfer();
        return;
    }
    if (button == cancel.get() && receiving)
    {
        // CANCEL ends the transfer at once; the owner closes the dialog.
        receiving = false;
        mailbox().cancelTransfer();
    }
}

void ProgBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &mailbox())
        followTransfer();
}

void ProgBar::followTransfer()
{
    // Change messages also come when this dialog has no transfer of its own running; those are
    // ignored.
    if (! receiving && singleObject != 1)
        return;

    auto& t = mailbox();
    if (t.isActive())
    {
        // Copied before showProgress, which chooses between "Receiving" and "Checking..." by
        // whether the name is empty.
        objectName = t.objectName;
        nameBlock = t.nameBlock;
        showProgress (t.currentId);
        // After showProgress, because both write the status line and the problem has to win.
        if (t.lastEventWasProblem)
            status.setText (t.problemText, juce::dontSendNotification);
        return;
    }

    // A single object ends here, without an account.
    if (! receiving)
        return;
    // Cleared before the listeners are notified below, so that stsbutClicked does not cancel a
    // transfer that has already ended.
    receiving = false;

    // The account of the range: counts on the status line; below them what was not stored
    // and whether the library reached the disk (the engine wrote it as the range ended).
    const auto summary = juce::StringArray::fromLines (t.summaryText());
    juce::StringArray below;
    // With no reply the problem takes the status line, and the first summary line, the counts,
    // moves down to the detail text.
    if (t.endReason == ObjectTransfer::EndReason::NoReply)
    {
        status.setText (t.problemText, juce::dontSendNotification);
        below.add (summary[0]);
    }
    else
        status.setText (summary[0], juce::dontSendNotification);
    for (int i = 1; i < summary.size(); ++i)
        below.add (summary[i]);
    const auto writeProblem = engine.libraryWriteProblem();
    if (writeProblem.isNotEmpty())
        below.add (writeProblem);
    detail.setText (below.joinIntoString ("\n"), juce::dontSendNotification);

    // A clean range closes the dialog as CANCEL would; anything the user should read keeps it
    // open until they close it.
    if (t.endReason == ObjectTransfer::EndReason::Completed && ! t.accountHasDetails() && writeProblem.isEmpty())
        cancel->notifyListeners();
}

void ProgBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x88000000));
    g.setColour (juce::Colour (0xff050606));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) barWidth, 24.0f, 10.0f);
}
