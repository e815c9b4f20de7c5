#include "editor/AppBar.h"

AppBar::AppBar (MidiCntrState& e) : engine (e)
{
    settingsButton = std::make_unique<AppSetBarBut> (engine);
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

    struct Place
    {
        int role, x, width;
    };
    static constexpr Place places[] = { { 0, 42, 96 },  { 1, 143, 96 }, { 8, 252, 90 }, { 10, 347, 90 },
                                        { 4, 477, 60 }, { 7, 542, 60 }, { 11, 607, 60 } };
    for (const auto& p : places)
        tab (p.role)->setButtonBounds (p.x, 12, p.width, 33);

    // The window-tool strip some hosts' bars carry is left out: its close tool ends the
    // host's message loop.
    setSize (1024, 64);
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
