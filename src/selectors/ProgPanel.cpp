/*
 * Lays out a program list and its buttons once, at construction, and keeps them parked out of view
 * until openPanel gives the panel its real bounds. Opening sets shown, without which paint draws
 * nothing, and sends the grouped buttons to their home places. Painting and the message line then
 * take their positions from the buttons themselves, so they follow the layout.
 */
#include "selectors/ProgPanel.h"

#include "bridge/EditorBridge.h"
#include "selectors/KeypadEntry.h"
#include "widgets/FeelAndLook.h"
#include "widgets/StsBut.h"
#include "widgets/StsGrid.h"

namespace
{
constexpr int boxHeight = 20;
// Wholly left of and above the parent's origin, so nothing shows before the first opening.
const juce::Rectangle<int> parkedBounds { -2000, -100, 50, 50 };
} // namespace

ProgPanel::ProgPanel (EditorBridge& editorBridge) : bridge (editorBridge)
{
    setOpaque (true);

    list = std::make_unique<StsGrid> (&bridge.programStore());
    list->setColumnWidths ({ 50, 180, 0, 0 });
    listLayout = { 0, 0, 274, 510 };
    list->setBounds (listLayout);
    addAndMakeVisible (*list);

    closeButton = std::make_unique<StsBut> ("CLOSE", 0, false, boxHeight, 12.0f);
    closeButton->captionColour = juce::Colours::white;
    closeButton->setButtonBounds (838, 518, 60, 36);
    addAndMakeVisible (*closeButton);

    const auto addKey = [this] (const KeypadEntry::Key& k)
    {
        StsBut::addTo (keypadButtons, *this, k.caption, k.id, boxHeight, KeypadEntry::captionHeight (k.id),
                       { k.x, k.y, 44, 34 }, nullptr);
    };
    for (const auto& k : KeypadEntry::gridKeys (779, 17, 56))
        addKey (k);
    addKey ({ "+", KeypadId::StepNext, 709, 125 });
    addKey ({ "-", KeypadId::StepPrevious, 653, 125 });

    // Order matters: paint finds "USER" and "ALL" by their positions 1 and 2 in bankButtons, not
    // by id.
    const struct
    {
        const char* caption;
        int id, x, y;
    } banks[] = { { "FACTORY", 0, 380, 268 }, { "USER", 1, 380, 316 }, { "ALL", 200, 380, 220 } };
    for (const auto& k : banks)
        StsBut::addTo (bankButtons, *this, k.caption, k.id, boxHeight, 11.0f, { k.x, k.y, 74, 34 }, nullptr);

    // Four columns of categories; code 0 (no category) has no button a person can reach.
    const struct
    {
        int x, y;
    } homes[] = { { -1000, 208 }, { 490, 218 }, { 592, 218 }, { 694, 218 }, { 796, 218 },
                  { 490, 266 },   { 592, 266 }, { 694, 266 }, { 796, 266 }, { 490, 314 },
                  { 592, 314 },   { 694, 314 }, { 796, 314 }, { 592, 362 }, { 490, 362 } };
    // Buttons are added in code order, so the array index equals the category code, which
    // categoryButton relies on; the id is 100 more, so code 4 has id 104.
    for (int code = 0; code < 15; ++code)
    {
        const auto caption = code == 0 ? juce::String ("- - - - -") : programCategoryName (code);
        auto* b = StsBut::addTo (categoryButtons, *this, caption, 100 + code, boxHeight, 11.0f,
                                 { homes[code].x, homes[code].y, 86, 34 }, nullptr, code != 0);
        if (code == 4)
            b->captionColour = juce::Colour (0xff00abdf);
    }

    // Must follow the creation of the list: the size change calls resized, which uses it.
    setBounds (parkedBounds);
}

ProgPanel::~ProgPanel() = default;

StsBut* ProgPanel::categoryButton (int code) const
{
    // OwnedArray's operator[] gives nullptr for an index out of range, so a bad code needs no
    // check here.
    return categoryButtons[code];
}

void ProgPanel::openPanel (int newChannel, int width, int height)
{
    channel = newChannel;
    shown = true;
    // Setting the flag when it is already set does nothing in JUCE; clearing it first makes each
    // opening raise the panel again.
    setAlwaysOnTop (false);
    setAlwaysOnTop (true);

    // Placed before the size changes: a resize puts the list back at the corner.
    list->setBounds (listLayout.translated (30, 26));
    for (auto* group : { &bankButtons, &keypadButtons, &categoryButtons })
        for (auto* b : *group)
            b->placeAtHome (0, 0);

    setVisible (true);
    setBounds (0, 0, width, height);
    repaint();
}

void ProgPanel::showMessage (const juce::String& text)
{
    if (text == message)
        return;
    message = text;
    repaint (messageArea());
}

juce::Rectangle<int> ProgPanel::messageArea() const
{
    // The union includes the two step buttons, which lie left of the digits. With bounds equal to
    // the layout, the keys span 653 to 935 and end at 159, so the line starts at 653, 163 and is
    // 282 wide.
    juce::Rectangle<int> keypad;
    for (auto* b : keypadButtons)
        keypad = keypad.isEmpty() ? b->getBounds() : keypad.getUnion (b->getBounds());
    return { keypad.getX(), keypad.getBottom() + 4, juce::jmax (keypad.getWidth(), 200), 18 };
}

void ProgPanel::resized()
{
    listLayout = { 0, 0, 274, 510 };
    list->setBounds (listLayout);
}

void ProgPanel::paint (juce::Graphics& g)
{
    if (! shown)
        return;
    g.fillAll (juce::Colour (0xff131313));
    StsBut::paintShadows (g, keypadButtons);
    StsBut::paintShadows (g, bankButtons);
    auto* user = bankButtons[1];
    auto* all = bankButtons[2];
    // The left edge comes from "USER" and the top from "ALL", the highest of the three. The width
    // is a button's 74 plus 12 on either side.
    drawGroupHeader (g, user->area.x - 12, all->area.y - 20, 98, "BANK");
    auto* piano = categoryButtons[1];
    // The four columns run from 490 to 882, and 12 more on either side makes 416.
    drawGroupHeader (g, piano->area.x - 12, piano->area.y - 20, 416, "CATEGORY");

    if (message.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffff7a52));
        g.setFont (juce::Font ("Arial", 12.0f, juce::Font::bold));
        g.drawText (message, messageArea(), juce::Justification::centredLeft, true);
    }
}
