#include "selectors/FxcSelClass.h"

#include "bridge/EditorBridge.h"
#include "objects/FxChainCategories.h"
#include "selectors/KeypadEntry.h"
#include "widgets/DialogFit.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"

namespace
{
constexpr int boxHeight = 20;
constexpr int allButtonId = 200;
constexpr int noKeywordId = 100;
constexpr int lcdWidth = 212, lcdHeight = 103;
constexpr int lcdX = 404, lcdY = 44;
constexpr int listX = 36, listY = 36, listWidth = 274, listHeight = 510;

/** A word the owner reads as "close the selector": kind 13, nothing else. */
constexpr juce::uint64 closeWord = (juce::uint64) UiEventKind::SelectorClosed << 48;
} // namespace

FxcSelClass::FxcSelClass (EditorBridge& b) : bridge (b)
{
    setOpaque (true);

    lcd = std::make_unique<LCD_Comp> (2, lcdWidth, lcdHeight);
    lcd->topTextX = 140;
    lcd->setContent (0, 0, 0, {}, {}, {}, {});
    addAndMakeVisible (*lcd);

    auto addButton = [this] (juce::OwnedArray<StsBut>& group, const juce::String& caption, int id, float fontHeight,
                             int x, int y, int width, int height, bool listens)
    {
        return StsBut::addTo (group, *this, caption, id, boxHeight, fontHeight, { x, y, width, height },
                              listens ? this : nullptr);
    };

    // The keypad: three columns of digits with Clear, 0 and Enter under them, the two steps
    // to their left.
    const auto addKey = [&] (const KeypadEntry::Key& k)
    { addButton (keypadButtons, k.caption, k.id, KeypadEntry::captionHeight (k.id), k.x, k.y, 45, 34, true); };
    for (const auto& k : KeypadEntry::gridKeys (745, 28, 57))
        addKey (k);
    addKey ({ "+", KeypadId::StepNext, 675, 100 });
    addKey ({ "-", KeypadId::StepPrevious, 675, 64 });

    // SELECT NONE and CLOSE share the row under the keyword buttons, where neither covers a
    // keyword nor hides under the on-screen keyboard at the editor's usual height.
    addButton (commandButtons, "CLOSE", 0, 12.0f, 790, 462, 60, 36, true);
    addButton (commandButtons, "SELECT NONE", 0, 12.0f, 370, 462, 100, 36, true);

    // "------" first (shown, but it answers nothing), then one button per effect keyword:
    // three rows of six from x 370 in steps of 84, y 300, 360 and 420. "ALL" above them.
    for (int position = 0; position <= FxChainCategory::count; ++position)
    {
        const bool keyword = position > 0;
        addButton (categoryButtons, keyword ? juce::String (FxChainCategory::name (position - 1)) : "------",
                   noKeywordId + position, 12.0f, 370 + 84 * (position % 6), 300 + 60 * (position / 6), 72, 36,
                   keyword);
    }
    addButton (categoryButtons, "ALL", allButtonId, 12.0f, 370, 242, 68, 34, true);

    setBounds (0, 0, 50, 50);
}

FxcSelClass::~FxcSelClass()
{
    if (list != nullptr)
        list->removeChangeListener (this);
}

juce::String FxcSelClass::slotHeaderText (int forChannel, int slot)
{
    const char* slotName = slot == slotInsert ? "   Insert"
                           : slot == slotAux1 ? "   AUX 1"
                           : slot == slotAux2 ? "   AUX 2"
                                              : nullptr;
    if (slotName == nullptr)
        return {};
    return "Ch. " + juce::String (forChannel + 1) + slotName;
}

int FxcSelClass::keywordList (const juce::String& caption)
{
    for (int k = 0; k < FxChainCategory::count; ++k)
        if (caption == FxChainCategory::name (k))
            return k;
    return -1;
}

std::unique_ptr<StsGrid> FxcSelClass::makeChainList (EditorBridge& bridge, int slot, int forChannel)
{
    auto made = std::make_unique<StsGrid> (&bridge.fxChainStore());
    made->setColumnWidths ({ 50, 180, 0, 0 });
    made->rowHeight = 34;
    made->idFontHeight = 14;
    made->nameFontHeight = 15;
    made->categoryFontHeight = 11;
    made->tag = slot;
    made->channel = forChannel;
    made->setBounds (0, 0, listWidth, listHeight);
    return made;
}

void FxcSelClass::setList (std::unique_ptr<StsGrid> newList)
{
    if (list != nullptr)
    {
        list->removeChangeListener (this);
        removeChildComponent (list.get());
    }
    list = std::move (newList);
    if (list == nullptr)
        return;
    list->addChangeListener (this);
    addAndMakeVisible (*list);
    if (! listRect.isEmpty())
        list->setBounds (listRect);
}

StsBut* FxcSelClass::categoryButton (int buttonId) const
{
    for (auto* b : categoryButtons)
        if (b->buttonId == buttonId)
            return b;
    return nullptr;
}

StsBut* FxcSelClass::keypadButton (const juce::String& caption) const
{
    for (auto* b : keypadButtons)
        if (b->text == caption)
            return b;
    return nullptr;
}

void FxcSelClass::openForSlot (int newChannel, int slot, int x, int y, int width, int height, int chain)
{
    channel = newChannel;
    headerSlot = slot;
    currentChain = chain;
    shown = true;
    setAlwaysOnTop (false);
    setAlwaysOnTop (true);

    // A page narrower than the panel, or too low for its buttons, shows the selector scaled
    // down: it is laid out at the size it is drawn from.
    const juce::Rectangle<int> area { x, y, width, height };
    const float scale = DialogFit::scaleFor (area, leastWidth, leastHeight);
    if (scale < 1.0f)
    {
        width = juce::jmax (leastWidth, (int) ((float) width / scale));
        height = juce::jmax (leastHeight, (int) ((float) height / scale));
    }
    const int panelX = panelXFor (width);
    panel = { panelX, 0, panelWidth, juce::jmin (panelHeight, height - bottomMargin) };

    lcd->setBounds (panelX + lcdX, lcdY, (int) (lcdWidth * lcd->scale), (int) (lcdHeight * lcd->scale));
    lcdBoxOrigin = lcd->getPosition();
    listRect = { panelX + listX, listY, listWidth, listHeight };
    if (list != nullptr)
        list->setBounds (listRect);

    // Homes never change, so every opening and relayout at one width puts a button on the
    // same spot.
    for (auto* group : { &categoryButtons, &keypadButtons, &commandButtons })
        for (auto* b : *group)
            b->placeAtHome (panelX, 0);

    setSlotHeader (channel, slot, chain);
    setVisible (shown);
    DialogFit::place (*this, area, leastWidth, leastHeight);
    placeForHeight();
    repaint();
}

void FxcSelClass::resized()
{
    placeForHeight();
}

void FxcSelClass::placeForHeight()
{
    // The list ends inside the panel, and CLOSE stands at the panel's lower right, both
    // following the selector's height; SELECT NONE stays under the keywords.
    const int h = getHeight();
    panel.setHeight (juce::jmin (panelHeight, h - bottomMargin));
    listRect.setHeight (juce::jlimit (3 * 34, listHeight, panel.getBottom() - listY - 24));
    if (list != nullptr)
        list->setBounds (listRect);
    closeButton()->setButtonBounds (panel.getX() + panelWidth - 80, panel.getBottom() - 70, 60, 36);
}

void FxcSelClass::setSlotHeader (int forChannel, int slot, int chain)
{
    currentChain = chain;
    if (forChannel != channel || slot != headerSlot)
        return;

    const auto& store = bridge.fxChainStore();
    // The store's own reads: bytes of a record under 50 bytes, or beyond it, read 0.
    const int category = store.objectByte (chain, store.categoryOffset);
    const int subCategory = store.objectByte (chain, store.subCategoryOffset);
    lcd->setContent (chain, category, subCategory, store.objectName (chain), store.objectCategoryName (chain),
                     slotHeaderText (forChannel, slot), {});
}

void FxcSelClass::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (list == nullptr || source != list.get() || list->events.isEmpty())
        return;
    pendingEvents.addArray (list->events);
    list->events.clearQuick();
    sendChangeMessage();
}

void FxcSelClass::stsbutClicked (StsBut* button, int buttonId)
{
    if (list == nullptr)
        return;

    // Told apart by group and identity: "CLOSE", "SELECT NONE" and "0" share id 0, "-" and
    // "ALL" share 200.
    if (button == closeButton())
    {
        pendingEvents.add (closeWord);
        sendChangeMessage();
        return;
    }
    if (button == selectNoneButton())
    {
        // The list words the choice of no chain; its own selection stays as it is.
        const int selected = list->selectedId;
        list->selectedId = 0;
        list->postEvent (UiEventKind::ValueCommitted);
        list->selectedId = selected;
        return;
    }
    if (const int position = categoryButtons.indexOf (button); position >= 0)
    {
        categoryClicked (position, buttonId);
        return;
    }
    if (keypadButtons.contains (button))
        keypadClicked (buttonId);
}

void FxcSelClass::categoryClicked (int position, int buttonId)
{
    if (auto* before = categoryButtons[litIndex])
        before->setLit (false);
    litIndex = position;
    categoryButtons.getUnchecked (position)->setLit (true);

    if (buttonId == allButtonId)
    {
        list->setFilter (GridNonEmpty, 0);
        return;
    }
    if (! isEffectSlot (slotKind))
    {
        list->setFilter (GridCategory, buttonId - 100);
        return;
    }

    // The keyword lists are the chains' own index, which the bridge copies out.
    showChains (bridge.fxChainsOfCategory (keywordList (categoryButtons.getUnchecked (position)->text)));
}

void FxcSelClass::showChains (const juce::Array<int>& chains)
{
    // The keyword's chains in the index's order, nothing selected, the first at the top; no
    // word is posted.
    list->visibleIds = chains;
    list->visibleCount = chains.size();
    list->selectedPosition = -1;
    list->topRow = 0;
    list->scrollPosition = 0;
    list->lastScrollPosition = 0;
    list->scrollTo (0);
    list->repaint();
}

void FxcSelClass::keypadClicked (int buttonId)
{
    KeypadEntry::pressOnList (buttonId, *lcd, *list);
}

void FxcSelClass::paint (juce::Graphics& g)
{
    if (! shown)
        return;
    g.fillAll (juce::Colour (0xff191919));
    skin->drawFrame (g, panel.getX(), panel.getY(), panel.getWidth(), panel.getHeight());
    skin->drawHeader (g, listRect.getX(), listRect.getY(), listRect.getWidth(), listRect.getHeight());
    FeelAndLook::drawLcdBox (g, lcdBoxOrigin.x, lcdBoxOrigin.y, 280, 150, lcd->getWidth(), lcd->getHeight());
    StsBut::paintShadows (g, categoryButtons);
    StsBut::paintShadows (g, commandButtons);
    StsBut::paintShadows (g, keypadButtons);
}
