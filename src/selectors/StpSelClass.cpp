/*
 * Builds the page's widgets once; opening it later only places them again. Button clicks arrive in
 * stsbutClicked, where bank buttons refilter the list, keypad keys act on the list and the LCD,
 * and WRITE sends out a word of its own. Words queued by the list come back through
 * changeListenerCallback and go on to the listeners, who answer by calling showSetup. That call
 * records shownSetup, the number on which WRITE, the list mark and the refresh after a change of
 * the multi all depend. Painting and that refresh do nothing until openSelector has set shown.
 */
#include "selectors/StpSelClass.h"

#include "bridge/EditorBridge.h"
#include "engine/EngineTypes.h"
#include "selectors/KeypadEntry.h"
#include "selectors/ZonesArray.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"

namespace Rules = SetupPageRules;

namespace
{
constexpr int boxHeight = 20;
constexpr int lcdWidth = 280, lcdHeight = 150;
constexpr int lcdX = 350, lcdY = 16;
constexpr int listX = 24, listY = 24;
const juce::Rectangle<int> listLayout { 0, 0, 240, 544 };
} // namespace

StpSelClass::StpSelClass (EditorBridge& b) : bridge (b)
{
    // An opaque component must cover its whole area itself, which paint does by filling the
    // background first.
    setOpaque (true);

    const auto addKey = [this] (const KeypadEntry::Key& k)
    {
        StsBut::addTo (keypadButtons, *this, k.caption, k.id, boxHeight, KeypadEntry::captionHeight (k.id),
                       { k.x, k.y, 48, 34 }, this);
    };
    for (const auto& k : KeypadEntry::gridKeys (779, 17, 60))
        addKey (k);
    // The step keys have places of their own outside the grid, but they join keypadButtons, so
    // stsbutClicked treats them like the other keys.
    addKey ({ "+", KeypadId::StepNext, 709, 125 });
    addKey ({ "-", KeypadId::StepPrevious, 653, 125 });

    const struct
    {
        const char* caption;
        int id, x, y;
    } banks[] = { { "FACTORY", 0, 280, 50 }, { "USER", 1, 280, 90 }, { "ALL", 200, 280, 10 } };
    // The order of this table fixes the positions that litIndex counts: "ALL" is position 2,
    // although its id is 200 and it stands topmost.
    for (const auto& k : banks)
        StsBut::addTo (bankButtons, *this, k.caption, k.id, boxHeight, 11.0f, { k.x, k.y, 60, 34 }, this);

    // WRITE belongs to neither button array, so it needs its own home position, listener, placing
    // and shadow.
    writeButton = std::make_unique<StsBut> ("WRITE", writeButtonId, false, boxHeight, 11.0f);
    writeButton->homeX = 653;
    writeButton->homeY = 17;
    writeButton->captionColour = juce::Colours::white;
    writeButton->setButtonBounds (653, 17, 104, 34);
    writeButton->addListener (this);
    addAndMakeVisible (*writeButton);

    lcd = std::make_unique<LCD_Comp> (1, lcdWidth, lcdHeight);
    lcd->setBounds (0, 0, lcdWidth, lcdHeight);
    addAndMakeVisible (*lcd);

    zones = std::make_unique<ZonesArray> (&bridge);
    addAndMakeVisible (*zones);

    list = std::make_unique<StsGrid> (&bridge.setupStore());
    list->setColumnWidths ({ 40, 160, 0, 0 });
    list->listWidth = 210;
    list->setBounds (listLayout);
    list->addChangeListener (this);
    addAndMakeVisible (*list);

    // The broadcaster belongs to the bridge and keeps a plain pointer to this page, so the
    // destructor has to take it back.
    bridge.multiChanges().addChangeListener (this);
}

StpSelClass::~StpSelClass()
{
    bridge.multiChanges().removeChangeListener (this);
    list->removeChangeListener (this);
}

void StpSelClass::addListener (StpSelListener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void StpSelClass::removeListener (StpSelListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void StpSelClass::openSelector (int x, int y, int width, int height)
{
    shown = true;
    // JUCE ignores a call that sets the flag to the value it already has. Clearing it first makes
    // the second call raise the page again on a reopening.
    setAlwaysOnTop (false);
    setAlwaysOnTop (true);

    // The LCD's own bounds follow its scale, while the box painted around it keeps the unscaled
    // 280 by 150.
    lcd->setBounds (lcdX, lcdY, (int) ((float) lcdWidth * lcd->scale), (int) ((float) lcdHeight * lcd->scale));
    list->setBounds (listLayout.translated (listX, listY));
    lcdBoxRect = { lcd->getX(), lcd->getY(), lcdWidth, lcdHeight };
    listRect = list->getBounds();

    for (auto* group : { &bankButtons, &keypadButtons })
        for (auto* b : *group)
            b->placeAtHome (0, 0);
    writeButton->placeAtHome (0, 0);
    // The layout array holds x, y, height, width, hence the swapped last two indices.
    zones->setBounds (zones->layout[0], zones->layout[1], zones->layout[3], zones->layout[2]);

    setVisible (shown);
    setBounds (x, y, width, height);
    repaint();
}

void StpSelClass::showSetup (const Rules::SetupView& view)
{
    shownSetup = view.setup;
    lcd->setContent (view.setup, view.mainCategory, view.subCategory, view.name, view.categoryName, {}, {});
    zones->showZones (view);
}

void StpSelClass::markSetup (int setup)
{
    // indexOf gives -1 for a setup the filter leaves out; a position at or past visibleCount
    // counts as not listed either. In both cases the old selection stays.
    const int position = list->visibleIds.indexOf (setup);
    if (position < 0 || position >= list->visibleCount)
        return;
    list->selectedPosition = position;
    list->selectedId = setup;
    list->scrollTo (position);
    list->repaint();
}

void StpSelClass::refreshFromMulti()
{
    // The instrument edited the multi: the zone rows follow; the LCD line is the store's.
    if (! shown || shownSetup <= 0)
        return;
    zones->showZones (Rules::readSetupView (bridge, shownSetup));
}

void StpSelClass::notifyListeners (uint64_t word)
{
    // Called without the lock: a listener may open or close pages, even this one.
    const auto copy = [this]
    {
        // The lock covers only the copying. Listeners added or removed during the calls change the
        // member array, not the copy being walked.
        const juce::ScopedLock sl (listeners.getLock());
        return juce::Array<StpSelListener*> (listeners.getRawDataPointer(), listeners.size());
    }();
    for (int i = copy.size(); --i >= 0;)
        copy.getUnchecked (i)->stpSelEvent (word);
}

void StpSelClass::stsbutClicked (StsBut* button, int buttonId)
{
    if (button == writeButton.get())
    {
        // With no setup shown yet (0) the click is swallowed without a word.
        if (shownSetup > 0)
            notifyListeners (UiEventWord::make (UiEventKind::WriteNameRequested, Rules::pageCode, Rules::pageCode,
                                                list->channel, shownSetup));
        return;
    }

    if (const int bank = bankButtons.indexOf (button); bank >= 0)
    {
        // Unlit before the new one is lit, so that clicking the lit button again leaves it lit. On
        // the first click this clears position 0, which was not lit.
        if (auto* lit = bankButtons[litIndex])
            lit->setLit (false);
        litIndex = bank;
        button->setLit (true);
        // Any id but 200 is passed on as the bank number itself: "FACTORY" filters on bank 0,
        // "USER" on bank 1.
        if (buttonId == 200)
            list->setFilter (GridNonEmpty, 0);
        else
            list->setFilter (GridBank, buttonId);
        // The shown setup stays marked where the bank lists it.
        markSetup (shownSetup);
        return;
    }

    if (keypadButtons.indexOf (button) < 0)
        return;

    KeypadEntry::pressOnList (buttonId, *lcd, *list);
}

void StpSelClass::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == list.get())
    {
        // Taken whole first: a listener's answer may make the list post again.
        const auto words = list->events;
        // Emptied before the calls, not after, so words queued by a listener's answer survive for
        // the next change message.
        list->events.clearQuick();
        for (auto word : words)
            notifyListeners (word);
        return;
    }
    if (source == &bridge.multiChanges())
        refreshFromMulti();
}

void StpSelClass::paint (juce::Graphics& g)
{
    if (! shown)
        return;
    g.fillAll (juce::Colour (0xff131313));
    skin->drawHeader (g, listRect.getX(), listRect.getY(), listRect.getWidth(), listRect.getHeight());
    FeelAndLook::drawLcdBox (g, lcdBoxRect.getX(), lcdBoxRect.getY(), lcdBoxRect.getWidth(), lcdBoxRect.getHeight(),
                             lcdWidth, lcdHeight);
    // The page paints the shadows itself; JUCE draws child components after their parent, so the
    // buttons land on top of them.
    StsBut::paintShadows (g, bankButtons);
    StsBut::paintShadows (g, keypadButtons);
    writeButton->paintShadow (g);
}
