#include "selectors/SelectorPage.h"

#include "bridge/EditorBridge.h"
#include "objects/ObjectType.h"
#include "selectors/KeypadEntry.h"
#include "widgets/BigKnob.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"

namespace
{
constexpr int boxHeight = 20;
constexpr int allButtonId = 200;
constexpr int listWidth = 274, listHeight = 476;
constexpr int listX = 30, listY = 132;
const juce::Rectangle<int> knobLayout { 620, 30, 120, 120 };
constexpr int knobShift = 34;

/** A word the owner reads as "close the page": kind 13, nothing else. */
constexpr juce::uint64 closeWord = (juce::uint64) UiEventKind::SelectorClosed << 48;
} // namespace

SelectorPage::SelectorPage (EditorBridge& b, const Kind& k) : bridge (b), kind (k), store (b.storeFor (k.objectType))
{
    setOpaque (true);

    // Buttons keep their place in the frame as their home; the frame moves with the width.
    auto addButton = [this] (juce::OwnedArray<StsBut>& group, const juce::String& caption, int id, float fontHeight,
                             juce::Rectangle<int> layout, bool visible, int box = boxHeight)
    { return StsBut::addTo (group, *this, caption, id, box, fontHeight, layout, this, visible); };

    editButton = addButton (ownedButtons, "EDIT", 6, 12.0f, { 36, 44, 60, 20 }, true);
    libraryButton = addButton (ownedButtons, "LIBRARY", 6, 12.0f, { -1000, 30, 60, 36 }, true);
    closeButton = addButton (ownedButtons, "OK", 0, 12.0f, { 820, 518, 60, 20 }, true);

    knob = std::make_unique<BigKnob>();
    knob->addChangeListener (this);
    addAndMakeVisible (*knob);

    // Digits and their row 44 wide, the two steps 40.
    const auto addKey = [&] (const KeypadEntry::Key& key)
    {
        addButton (keypadButtons, key.caption, key.id, KeypadEntry::captionHeight (key.id),
                   { key.x, key.y, KeypadEntry::isStepId (key.id) ? 40 : 44, 34 }, true);
    };
    for (const auto& key : KeypadEntry::gridKeys (784, 28, 46))
        addKey (key);
    addKey ({ "-", KeypadId::StepPrevious, 654, 136 });
    addKey ({ "+", KeypadId::StepNext, 714, 136 });

    // Bank buttons 0 .. 19 and the spares; only the first bank ("FACTORY") is ever shown, at
    // each opening. The category buttons of keymaps and velocity patterns are never shown.
    for (int id = 0; id < 20; ++id)
        addButton (listButtons, id == 0 ? "FACTORY" : "", id, id == 0 ? 11.0f : 12.0f, {}, false);
    for (int id : { 25, 32, 33 })
        addButton (listButtons, {}, id, 12.0f, {}, false);
    if (kind.categoryButtons)
        for (int id = 100; id <= 120; ++id)
            addButton (listButtons, {}, id, 12.0f, {}, false, kind.allBoxHeight);
    addButton (listButtons, "ALL", allButtonId, 12.0f, {}, false, kind.allBoxHeight);

    lcd = std::make_unique<LCD_Comp> (-1, 216, 48);
    addChildComponent (*lcd);

    // Made once, started again at every opening.
    list = std::make_unique<StsGrid> (store);
    list->setColumnWidths ({ 50, 180, 0, 0 });
    list->rowHeight = 34;
    list->idFontHeight = 14;
    list->nameFontHeight = 15;
    list->categoryFontHeight = 11;
    list->addChangeListener (this);
    addAndMakeVisible (*list);

    // The frame's images are decoded now rather than in the first paint.
    {
        juce::Image scratch (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (scratch);
        g.fillAll (juce::Colour (0xff191919));
        skin->drawFrame (g, 0, 0, 200, 200);
    }

    setBounds (0, 0, 50, 50);
}

SelectorPage::~SelectorPage()
{
    knob->removeChangeListener (this);
    list->removeChangeListener (this);
}

SelectorPage::Filter SelectorPage::filterForListButton (int buttonId, int selectorKind)
{
    if (buttonId <= 99)
        return { 1, buttonId };
    if (buttonId == allButtonId)
        return { 4, 0 };
    static constexpr int categoryModeTable[] = { 5, 2, 2, 5, 2, 2, 5 };
    const int mode = juce::isPositiveAndBelow (selectorKind, 7) ? categoryModeTable[selectorKind] : 2;
    return { mode, buttonId - 100 };
}

StsBut* SelectorPage::keypadButton (const juce::String& caption) const
{
    for (auto* b : keypadButtons)
        if (b->text == caption)
            return b;
    return nullptr;
}

StsBut* SelectorPage::listButton (int buttonId) const
{
    for (auto* b : listButtons)
        if (b->buttonId == buttonId)
            return b;
    return nullptr;
}

void SelectorPage::open (int channel, int objectNumber, juce::Rectangle<int> pageArea)
{
    selectorKind = kind.pageCode;

    // The list starts again: every object, the owner's one highlighted without a choice.
    list->channel = channel;
    list->tag = kind.pageCode;
    list->setBounds (0, 0, listWidth, listHeight);
    filterMode = 4;
    filterArg = 0;
    list->setFilter (4, 0);
    list->selectObject (objectNumber, false);
    list->events.clearQuick();

    // "FACTORY" and "ALL" are placed and shown: the same two buttons at every opening.
    auto* factory = listButton (0);
    factory->homeX = 426;
    factory->homeY = 28;
    factory->setButtonBounds (426, 28, 54, 34);
    factory->setVisible (true);
    auto* all = allButton();
    all->homeX = 370;
    all->homeY = 136;
    all->setButtonBounds (370, 136, 54, 34);
    all->setVisible (true);

    lcd->setContent (0, 0, 0, "Nam", {}, {}, {});
    lcd->scale = 1.0f;
    lcd->setVisible (true);

    openSelector (pageArea.getX(), pageArea.getY() + pageAreaOffset, pageArea.getWidth(),
                  pageArea.getHeight() - pageAreaOffset);
}

void SelectorPage::openSelector (int x, int y, int width, int height)
{
    shown = true;
    setAlwaysOnTop (false);
    setAlwaysOnTop (true);
    setVisible (true);

    const int frameX = frameXFor (width);
    frame = { frameX, 0, frameWidth, frameHeight };

    lcd->setBounds (frameX + kind.lcdOffset.x, kind.lcdOffset.y, (int) (216 * lcd->scale), (int) (48 * lcd->scale));
    lcdBoxRect = { lcd->getX(), lcd->getY(), 320, 84 };
    listRect = { frameX + listX, listY, listWidth, listHeight };
    list->setBounds (listRect);
    knob->setBounds (knobLayout.translated (frameX + knobShift, 0));

    // Homes never change, so every opening and relayout at one width puts a button on the
    // same spot; buttons without a place stay without one.
    for (auto* group : { &listButtons, &keypadButtons, &ownedButtons })
        for (auto* b : *group)
            if (b->area.width > 0)
                b->placeAtHome (frameX, 0);

    setBounds (x, y, width, height);
    repaint();
}

void SelectorPage::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == knob.get())
    {
        knobTurned();
        return;
    }
    if (source != list.get() || list->events.isEmpty())
        return;
    pendingEvents.addArray (list->events);
    list->events.clearQuick();
    sendChangeMessage();
}

void SelectorPage::knobTurned()
{
    // Change messages coalesce: the wheel keeps the steps turned since the last one, and the
    // list moves by all of them at once (to the first or last entry at most).
    const int steps = knob->takeSteps();
    if (steps == 0 || list->visibleCount == 0)
        return;
    const int from = list->selectedPosition;
    const int to = juce::jlimit (0, list->visibleCount - 1, from + steps);
    // Turned on at an end, the wheel chooses the row it stays on, as a step button does.
    list->moveSelection (to != from ? to - from : steps);
}

void SelectorPage::stsbutClicked (StsBut* button, int buttonId)
{
    // Told apart by group and identity: "EDIT", "LIBRARY" and "6" share id 6, "-" and "ALL"
    // share 200.
    if (button == closeButton)
    {
        pendingEvents.add (closeWord);
        sendChangeMessage();
        return;
    }
    if (const int position = listButtons.indexOf (button); position >= 0)
    {
        listButtonClicked (position, buttonId);
        return;
    }
    if (keypadButtons.contains (button))
        keypadClicked (buttonId);
}

void SelectorPage::listButtonClicked (int position, int buttonId)
{
    if (auto* before = listButtons[litIndex])
        before->setLit (false);
    litIndex = position;
    listButtons.getUnchecked (position)->setLit (true);

    const auto f = filterForListButton (buttonId, selectorKind);
    filterMode = f.mode;
    filterArg = f.argument;
    list->setFilter (f.mode, f.argument);
}

void SelectorPage::keypadClicked (int buttonId)
{
    // A typed number is looked for among every non-empty object: the filter says so too.
    if (KeypadEntry::pressOnList (buttonId, *lcd, *list) == KeypadEntry::Action::Enter)
    {
        filterMode = GridNonEmpty;
        filterArg = 0;
    }
}

void SelectorPage::paint (juce::Graphics& g)
{
    if (! shown)
        return;
    g.fillAll (juce::Colour (0xff191919));
    skin->drawFrame (g, frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight());
    skin->drawHeader (g, listRect.getX(), listRect.getY(), listRect.getWidth(), listRect.getHeight());
    FeelAndLook::drawLcdBox (g, lcdBoxRect.getX(), lcdBoxRect.getY(), lcdBoxRect.getWidth(), lcdBoxRect.getHeight(),
                             lcd->getWidth(), lcd->getHeight());
    StsBut::paintShadows (g, listButtons);
    StsBut::paintShadows (g, ownedButtons);
    StsBut::paintShadows (g, keypadButtons);
}

// -- the six pages -----------------------------------------------------------------------------

SngSelClass::SngSelClass (EditorBridge& b) : SelectorPage (b, { ObjectType::Song, 112, 124, { 116, 30 }, false }) {}

AlgSelClass::AlgSelClass (EditorBridge& b) : SelectorPage (b, { ObjectType::Algorithm, 787, 116, { 160, 44 }, false })
{
}

PatInSelClass::PatInSelClass (EditorBridge& b)
    : SelectorPage (b, { ObjectType::IntonationTable, 103, 119, { 160, 44 }, false })
{
}

PatShSelClass::PatShSelClass (EditorBridge& b)
    : SelectorPage (b, { ObjectType::ShiftPattern, 163, 120, { 160, 44 }, false })
{
}

KmpSelClass::KmpSelClass (EditorBridge& b) : SelectorPage (b, { ObjectType::Keymap, 133, 118, { 160, 44 }, true }) {}

PatVlSelClass::PatVlSelClass (EditorBridge& b)
    : SelectorPage (b, { ObjectType::VelocityPattern, 164, 121, { 160, 44 }, true, 30 })
{
}
