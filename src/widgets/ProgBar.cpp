#include "widgets/ProgBar.h"

#include "bridge/EditorBridge.h"
#include "objects/ObjectType.h"

namespace
{
struct TypeEntry
{
    int type;
    const char* name;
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

juce::Range<int> ProgBar::defaultRange (int objectType)
{
    if (const auto* e = findType (objectType))
        return { e->first, e->last };
    return { 0, 4096 };
}

ProgBar::ProgBar (EditorBridge& b, int width, int height) : bridge (b)
{
    JUCE_ASSERT_MESSAGE_THREAD
    styleLabel (title, "label text", juce::Font ("Arial", 18.0f, juce::Font::plain), juce::Justification::centredLeft);
    styleLabel (status, "label text", juce::Font ("Arial", 16.0f, juce::Font::plain), juce::Justification::centredLeft);
    styleLabel (detail, {}, juce::Font ("Arial", 14.0f, juce::Font::plain), juce::Justification::topLeft);
    styleLabel (fromLabel, "From ID#", juce::Font (16.0f), juce::Justification::centred);
    styleLabel (toLabel, "To ID#", juce::Font (16.0f), juce::Justification::centred);

    for (auto* field : { &from, &to })
    {
        field->setMultiLine (false);
        field->setReadOnly (false);
        field->setFont (juce::Font ("Arial", 18.0f, juce::Font::plain));
        // An 18-point line fills the 24-pixel field: no top indent, centred in the height.
        field->setIndents (4, 0);
        field->setJustification (juce::Justification::centredLeft);
    }

    background.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff767681));
    background.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff9b9ba6));
    fill.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff37a6c8));
    fill.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff113f48));
    fill.setConnectedEdges (juce::Button::ConnectedOnRight);
    fill.setSize (0, 24);

    cancel = std::make_unique<StsBut> ("CANCEL", 999, false, 20, 12.0f);
    start = std::make_unique<StsBut> ("START", 999, false, 20, 12.0f);
    placeWidgets();

    focusHolder.setBounds (-417, 264, 150, 24);

    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &focusHolder, &fill, &status, &background, &from, &to, &fromLabel,
                                                   &toLabel, &title, &detail, cancel.get(), start.get() })
        addAndMakeVisible (c);
    // The fill lies over the grey bar behind it.
    fill.toFront (false);

    mailbox().changes().addChangeListener (this);
    cancel->addListener (this);
    start->addListener (this);
    setBounds (0, 0, width, height);
}

ProgBar::~ProgBar()
{
    mailbox().changes().removeChangeListener (this);
    // Closing the dialog ends the transfer it drives: nothing keeps asking the instrument,
    // and replies still on their way are not acted on.
    if ((receiving || singleObject == 1) && mailbox().isActive())
        mailbox().cancel();
}

TransferHandle& ProgBar::mailbox()
{
    return bridge.transfer();
}

void ProgBar::resized()
{
    // The widgets keep their place from (400, 300) where the dialog has room for them, and
    // move up and left, keeping a margin, where it has not.
    const int x = juce::jlimit (margin, baseX, getWidth() - contentWidth - margin);
    const int y = juce::jlimit (contentAbove + margin, baseY, getHeight() - contentBelow - margin);
    if (base == juce::Point<int> (x, y))
        return;
    base = { x, y };
    placeWidgets();
}

void ProgBar::placeWidgets()
{
    const int x0 = base.x, y0 = base.y;
    title.setBounds (x0, y0 - 130, 440, 24);
    status.setBounds (x0, y0 - 100, 440, 24);
    detail.setBounds (x0, y0 + 80, 440, 72);
    fromLabel.setBounds (x0 + 8, y0 - 60, 80, 16);
    toLabel.setBounds (x0 + 108, y0 - 60, 80, 16);
    from.setBounds (x0 + 8, y0 - 40, 80, 24);
    to.setBounds (x0 + 108, y0 - 40, 80, 24);
    background.setBounds (x0, y0, barWidth, 24);
    fill.setTopLeftPosition (x0, y0);
    // CANCEL and START stand apart: a double click on START never lands on CANCEL.
    cancel->setButtonBounds (x0 + 180, y0 + 40, 90, 30);
    start->setButtonBounds (x0 + 290, y0 + 40, 90, 30);
}

void ProgBar::setFillWidth (int width)
{
    // The fill runs square on its right into the grey track, and rounds off like the track
    // once it reaches the track's rounded end, so it never shows past it.
    const bool atEnd = width >= background.getWidth() - fillCornerRoom;
    fill.setConnectedEdges (atEnd ? 0 : juce::Button::ConnectedOnRight);
    fill.setSize (width, juce::jmax (1, background.getHeight()));
}

juce::String ProgBar::checkRange (int objectType, const juce::String& fromText, const juce::String& toText,
                                  juce::Range<int>& range)
{
    const auto limits = idLimits (objectType);
    auto read = [&limits] (const juce::String& text, const char* name, int& value) -> juce::String
    {
        const auto t = text.trim();
        const auto refusal = juce::String (name) + " must be a number from " + juce::String (limits.getStart()) +
                             " to " + juce::String (limits.getEnd());
        if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 6)
            return refusal;
        value = t.getIntValue();
        if (value < limits.getStart() || value > limits.getEnd())
            return refusal;
        return {};
    };
    int first = 0, last = 0;
    if (auto problem = read (fromText, "From ID#", first); problem.isNotEmpty())
        return problem;
    if (auto problem = read (toText, "To ID#", last); problem.isNotEmpty())
        return problem;
    if (first > last)
        return "From ID# must not be above To ID#";
    // The instrument numbers objects from 1: a range typed from 0 starts at 1.
    first = juce::jmax (1, first);
    last = juce::jmax (first, last);
    range = { first, last };
    return {};
}

juce::Range<int> ProgBar::idLimits (int objectType)
{
    // The range's end is inclusive here. Programs and setups end at the last user bank's
    // 8191, FX chains one further; other kinds as far as an id travels on the wire.
    const int lowest = juce::jmin (1, defaultRange (objectType).getStart());
    if (objectType == ObjectType::Program || objectType == ObjectType::Setup)
        return { lowest, 8191 };
    if (objectType == ObjectType::FxChain)
        return { lowest, 8192 };
    return { lowest, largestWireId };
}

void ProgBar::prepareTransfer (int objectType, int dir, int single)
{
    JUCE_ASSERT_MESSAGE_THREAD
    singleObject = single;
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
        showProgress (firstId);
        title.setText ("Receive " + objectTypeName (objectType), juce::dontSendNotification);
    }

    from.setText (juce::String (firstId), false);
    to.setText (juce::String (lastId), false);
    status.setText ({}, juce::dontSendNotification);
    detail.setText ({}, juce::dontSendNotification);

    focusHolder.toFront (false);
    focusHolder.setVisible (true);
    if (focusHolder.isShowing())
        focusHolder.grabKeyboardFocus();
}

void ProgBar::showProgress (int value)
{
    progressValue = value < firstId ? firstId : juce::jmin (value, lastId);

    const int c = mailbox().state().currentId;
    if (objectName.isNotEmpty())
        status.setText ("Receiving ID#: " + juce::String (c) + " " + objectName, juce::dontSendNotification);
    else
        status.setText ("Checking...  ID#: " + juce::String (c), juce::dontSendNotification);

    int width;
    if (firstId == lastId)
        width = c < firstId ? 1 : 0;
    else
    {
        width = (int) ((double) barWidth / (double) (lastId - firstId) * (double) (c - firstId));
        if (width < 0)
            width = 1;
        // An id past the end of the range (a single request outside it) never draws past the bar.
        width = juce::jmin (width, barWidth);
    }
    setFillWidth (width);
}

void ProgBar::startTransfer()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A range that is no range of ids of the kind is refused, and says why: nothing is asked
    // of the instrument.
    juce::Range<int> range;
    if (const auto problem = checkRange (transferType, from.getText(), to.getText(), range); problem.isNotEmpty())
    {
        status.setText (problem, juce::dontSendNotification);
        status.setColour (juce::Label::textColourId, juce::Colour (refusalColour));
        return;
    }
    // Nothing asked of an instrument whose port is gone would be answered.
    if (const auto problem = linkRefusal(); problem.isNotEmpty())
    {
        status.setText (problem, juce::dontSendNotification);
        status.setColour (juce::Label::textColourId, juce::Colour (refusalColour));
        return;
    }
    status.setColour (juce::Label::textColourId, juce::Colours::white);
    setFillWidth (1);
    const int first = range.getStart(), last = range.getEnd();
    if (onRangeAccepted)
        onRangeAccepted (range);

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
    const int type = known ? transferType : ObjectType::Program;

    start->setVisible (false);
    account.clear();
    weighProgress (type, first, last);

    receiving = true;
    mailbox().startRange (type, first, last);
    followTransfer();
}

void ProgBar::weighProgress (int type, int first, int last)
{
    // What each id of the range will take, guessed from what the library holds there now: an
    // object the size of the one stored, or only the question and its refusal for an empty
    // place. As the instrument announces each object's real size the guess is replaced by it,
    // so the bar follows the data as it arrives instead of the count of ids: a range of a few
    // real objects among many empty places doesn't sit still and then race.
    const auto* store = bridge.storeFor (type);
    expectedBytes.assign ((size_t) (last - first + 1), 0.0);
    expectedLeft = 0.0;
    for (int id = first; id <= last; ++id)
    {
        const double expected = store != nullptr ? (double) juce::jmax (0, store->objectLength (id)) : 0.0;
        expectedBytes[(size_t) (id - first)] = expected;
        expectedLeft += perIdWeight + expected;
    }
    weightDone = 0.0;
    weighedIndex = 0;
    announcedSize = -1;
    shownFraction = 0.0;
}

double ProgBar::dataFraction()
{
    const auto& t = mailbox().state();
    const int count = (int) expectedBytes.size();
    if (count <= 0)
        return 0.0;
    const int index = juce::jlimit (0, count, t.currentId - firstId);

    // The ids passed since the last look are done: with the size the instrument announced for
    // the one seen last, with the guess for any passed unseen.
    while (weighedIndex < index)
    {
        const double expected = expectedBytes[(size_t) weighedIndex];
        expectedLeft -= perIdWeight + expected;
        weightDone += perIdWeight + (announcedSize >= 0 ? (double) announcedSize : expected);
        announcedSize = -1;
        ++weighedIndex;
    }

    double current = 0.0, currentWeight = 0.0;
    if (index < count)
    {
        const double expected = expectedBytes[(size_t) index];
        if (t.totalLength > 0)
            announcedSize = t.totalLength;
        currentWeight = perIdWeight + (announcedSize >= 0 ? (double) announcedSize : expected);
        if (announcedSize > 0)
            current = perIdWeight + juce::jmin ((double) t.receivedData.getSize(), (double) announcedSize);
        currentWeight += expectedLeft - (perIdWeight + expected);
    }
    const double total = weightDone + currentWeight;
    const double fraction = total > 0.0 ? juce::jlimit (0.0, 1.0, (weightDone + current) / total) : 1.0;
    // A size announced larger than guessed grows the whole: the bar stays where it was rather
    // than going back.
    shownFraction = juce::jmax (shownFraction, fraction);
    return shownFraction;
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
        // CANCEL ends the transfer at once; the owner closes the dialog. What arrived so far
        // is kept, and told.
        receiving = false;
        mailbox().cancel();
        account = mailbox().state().summaryText();
    }
}

void ProgBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &mailbox().changes())
        followTransfer();
}

void ProgBar::followTransfer()
{
    if (! receiving && singleObject != 1)
        return;

    const auto& t = mailbox().state();
    if (t.isActive())
    {
        objectName = t.objectName;
        nameBlock = t.nameBlock;
        showProgress (t.currentId);
        if (receiving)
            setFillWidth (juce::jlimit (0, barWidth, (int) (dataFraction() * barWidth)));
        if (t.lastEventWasProblem)
            status.setText (t.problemText, juce::dontSendNotification);
        return;
    }

    if (! receiving)
        return;
    receiving = false;
    if (t.endReason == ObjectTransfer::EndReason::Completed)
        setFillWidth (barWidth);

    // The account of the range: counts on the status line; below them what was not stored
    // and whether the library reached the disk (the engine wrote it as the range ended).
    const auto summary = juce::StringArray::fromLines (t.summaryText());
    juce::StringArray below;
    if (t.endReason == ObjectTransfer::EndReason::NoReply || t.endReason == ObjectTransfer::EndReason::Unreadable ||
        t.endReason == ObjectTransfer::EndReason::LinkLost)
    {
        status.setText (t.problemText, juce::dontSendNotification);
        below.add (summary[0]);
    }
    else
        status.setText (summary[0], juce::dontSendNotification);
    for (int i = 1; i < summary.size(); ++i)
        below.add (summary[i]);
    const auto writeProblem = bridge.libraryWriteProblem();
    if (writeProblem.isNotEmpty())
        below.add (writeProblem);
    detail.setText (below.joinIntoString ("\n"), juce::dontSendNotification);
    account = status.getText() + (below.isEmpty() ? juce::String() : "\n" + below.joinIntoString ("\n"));
    if (t.endReason == ObjectTransfer::EndReason::LinkLost)
    {
        instrumentWentAway (t.currentId);
        return;
    }

    // A clean range closes the dialog as CANCEL would; anything the user should read keeps it
    // open until they close it.
    if (t.endReason == ObjectTransfer::EndReason::Completed && ! t.accountHasDetails() && writeProblem.isEmpty())
        cancel->notifyListeners();
}

// -- the instrument going and coming back ----------------------------------------------------

bool ProgBar::instrumentPortsOpen()
{
    const auto ports = bridge.midiPorts (false);
    return ports.inputOpen && ports.outputOpen;
}

juce::String ProgBar::linkRefusal()
{
    using State = EditorBridge::MidiPortsView::PortState;
    const auto ports = bridge.midiPorts (false);
    if (ports.inputState == State::Gone || ports.outputState == State::Gone)
        return "The instrument's MIDI port is gone: START when it is back";
    return {};
}

void ProgBar::instrumentWentAway (int stoppedAt)
{
    // The range went as far as the id it stopped at: START, once the instrument is back,
    // goes on from there, and the ids before it stay stored.
    linkLost = true;
    resumeId = juce::jlimit (firstId, lastId, stoppedAt);
    stoppedAccount = detail.getText();
    detail.setText (stoppedAccount + "\nIt comes back by itself when its MIDI port returns; START then goes on.",
                    juce::dontSendNotification);
    startTimer (linkLookMs);
    timerCallback(); // back already (a replug within one look at the devices)
}

void ProgBar::instrumentCameBack()
{
    stopTimer();
    linkLost = false;
    from.setText (juce::String (resumeId), false);
    to.setText (juce::String (lastId), false);
    from.setEnabled (true);
    to.setEnabled (true);
    status.setText ("The instrument is back: START receives from ID# " + juce::String (resumeId),
                    juce::dontSendNotification);
    status.setColour (juce::Label::textColourId, juce::Colours::white);
    detail.setText (stoppedAccount, juce::dontSendNotification);
    start->setVisible (true);
}

void ProgBar::timerCallback()
{
    if (! linkLost || receiving)
    {
        stopTimer();
        return;
    }
    if (instrumentPortsOpen())
        instrumentCameBack();
}

void ProgBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x88000000));
    // A dark bed under the progress track, a little larger than it.
    if (background.isVisible())
    {
        g.setColour (juce::Colour (0xff050606));
        g.fillRoundedRectangle (background.getBounds().toFloat().expanded (3.0f), 8.0f);
    }
}

bool ProgBar::canModalEventBeSentToComponent (const juce::Component* target)
{
    return reachableWhileModal != nullptr && reachableWhileModal (target);
}
