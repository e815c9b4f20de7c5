#include "editor/AppBar.h"

AppBar::AppBar (EditorBridge& b) : bridge (b)
{
    settingsButton = std::make_unique<AppSetBarBut> (bridge);
    addAndMakeVisible (*settingsButton);
    settingsButton->setBounds (0, 14, 36, 36);
    settingsButton->addChangeListener (this);

    struct TabText
    {
        const char* text;
        int id;
    };
    static constexpr TabText tabTexts[] = { { "PROGRAM", AppTabId::Program }, { "MULT", AppTabId::Mult },
                                            { "MIDI", AppTabId::Midi },       { "KEYS", AppTabId::Keys },
                                            { "MIXER", AppTabId::Mixer },     { "CONTROLS", AppTabId::Controls },
                                            { "ABOUT", AppTabId::About } };
    for (const auto& t : tabTexts)
    {
        auto* button = tabs.add (new StsBut (t.text, t.id, true, 20, 12.0f));
        addAndMakeVisible (button);
        button->addListener (this);
    }

    layoutTabs (1024);

    // The window-tool strip some hosts' bars carry is left out: its close tool ends the
    // host's message loop.
    setSize (1024, 64);
}

void AppBar::layoutTabs (int visibleWidth)
{
    struct Place
    {
        int role, x, width;
    };
    static constexpr Place places[] = { { 0, 42, 96 },  { 1, 143, 96 }, { 8, 252, 90 }, { 10, 347, 90 },
                                        { 4, 477, 60 }, { 7, 542, 60 }, { 11, 607, 60 } };
    constexpr int first = 42, end = 667, gap = 4;

    // In a narrow editor the row of tabs is pressed together (places and widths alike, the
    // captions smaller) so that ABOUT still ends inside the editor, left of the side panel.
    const float squeeze = juce::jlimit (0.2f, 1.0f, (float) (visibleWidth - gap - first) / (float) (end - first));
    for (const auto& p : places)
    {
        auto* t = tab (p.role);
        const int x = first + juce::roundToInt ((float) (p.x - first) * squeeze);
        const int width = juce::jmax (1, (int) ((float) p.width * squeeze));
        t->fontHeight = 12.0f * juce::jlimit (0.6f, 1.0f, squeeze * 1.1f);
        t->setButtonBounds (x, 12, width, 33);
    }
}

void AppBar::resized()
{
    // The bar reaches 16 pixels past the editor's right edge, under the right side panel.
    layoutTabs (getWidth() - 32);
}

AppBar::~AppBar()
{
    settingsButton->removeChangeListener (this);
}

StsBut* AppBar::tab (int role) const
{
    if (! juce::isPositiveAndBelow (role, (int) tabIndex.size()))
        return nullptr;
    return tabs[tabIndex[(size_t) role]];
}

void AppBar::stsbutClicked (StsBut* button, int)
{
    if (! tabs.contains (button))
        return;
    lastId = button->buttonId;
    sendChangeMessage();
}

void AppBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != settingsButton.get())
        return;
    lastId = settingsButton->buttonId;
    sendChangeMessage();
}

void AppBar::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    lastId = AppTabId::BarDragged;
    sendChangeMessage();
}

void AppBar::paint (juce::Graphics& g)
{
    // A soft shadow under each visible tab's box.
    StsBut::paintShadows (g, tabs);
}
