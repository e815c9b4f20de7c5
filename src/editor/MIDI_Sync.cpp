/*
 * Edits a local copy of the latency settings and reports each edit with a change message. loadFrom
 * fills the copy and decides which controls show; after that, a menu choice or a slider move
 * writes into userLatencies at index sampleRateCode and may change latencyMode. The slider's
 * number is derived from that array entry, so code that changes the entry or the index has to call
 * showEntryOnSlider afterwards. JUCE delivers change messages later and may merge several into
 * one, so a listener should read the current fields rather than count messages.
 */
#include "editor/MIDI_Sync.h"
#include "widgets/FeelAndLook.h"

namespace
{
void styleBox (StsLabel& label)
{
    label.fontHeight = 12.0f;
    label.textColour = 0xffffffff;
    label.justification = juce::Justification::centred;
    label.boxMode = 2;
    label.fillColour = 0xff282828;
    label.borderColour = 0xff575757;
}
} // namespace

std::function<int (const juce::PopupMenu&)> MIDI_Sync::presentMenu = showMenuModally;

MIDI_Sync::MIDI_Sync()
{
    styleBox (presetLabel);
    styleBox (rateLabel);
    // Added hidden: loadFrom makes it visible only when presetMode is 1.
    addChildComponent (presetLabel);
    presetLabel.setBounds (216, 30, 60, 14);
    addAndMakeVisible (rateLabel);
    rateLabel.setBounds (76, 30, 60, 14);

    delayLabel.setText ("Delay:", juce::dontSendNotification);
    delayLabel.setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
    delayLabel.setJustificationType (juce::Justification::centredLeft);
    delayLabel.setColour (juce::Label::textColourId, juce::Colour (0xfff3f3f3));
    delayLabel.setEditable (false, false);
    delayLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (delayLabel);
    delayLabel.setBounds (26, 48, 150, 24);

    delaySlider.maximum = 1000.0f;
    addAndMakeVisible (delaySlider);
    delaySlider.setBounds (76, 50, 200, 18);

    presetLabel.addChangeListener (this);
    rateLabel.addChangeListener (this);
    delaySlider.addChangeListener (this);
    setSize (310, 80);
}

MIDI_Sync::~MIDI_Sync()
{
    delaySlider.removeChangeListener (this);
    rateLabel.removeChangeListener (this);
    presetLabel.removeChangeListener (this);
}

juce::String MIDI_Sync::rateText (int code)
{
    static const char* const texts[] = { "44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz", "176400 Hz", "192000 Hz" };
    return juce::isPositiveAndBelow (code, 6) ? juce::String (texts[code]) : juce::String();
}

juce::String MIDI_Sync::presetText (int mode)
{
    switch (mode)
    {
    case 400:
        return "USER";
    case 401:
        return "SMALL";
    case 402:
        return "MEDIUM";
    case 403:
        return "LARGE";
    default:
        return {};
    }
}

void MIDI_Sync::showSlider (bool shown)
{
    delaySlider.setVisible (shown);
    delayLabel.setVisible (shown);
}

void MIDI_Sync::showEntryOnSlider()
{
    // An index outside the array reads as 0. The limit affects the display only: a stored 1500
    // shows as 1000 and stays 1500 in the array until an edit writes it.
    const int stored =
        juce::isPositiveAndBelow (sampleRateCode, userLatencies.size()) ? userLatencies[sampleRateCode] : 0;
    delaySlider.value = (float) juce::jlimit (0, (int) delaySlider.maximum, stored);
    delaySlider.repaint();
}

void MIDI_Sync::loadFrom (const EditorBridge::LatencySettings& latency)
{
    presetMode = latency.hostUsesLatency;
    latencyMode = latency.latencyMode;
    sampleRateCode = latency.sampleRateCode;
    userLatencies = latency.userLatencies;
    rateLabel.text = rateText (sampleRateCode);
    rateLabel.repaint();

    if (presetMode == 1)
    {
        // Preset mode keeps its one user delay at index 6, past the six sample rates. The rate
        // label has to be filled before this, because rateText (6) is empty.
        sampleRateCode = 6;
        presetLabel.setVisible (true);
        presetLabel.text = presetText (latencyMode);
        showSlider (latencyMode == userPreset);
    }
    else
    {
        presetLabel.setVisible (false);
        showSlider (true);
    }
    presetLabel.repaint();
    showEntryOnSlider();
}

void MIDI_Sync::choosePreset (int itemId)
{
    // A dismissed menu gives 0 and ends here, so nothing changes and no message goes out.
    if (itemId < 400 || itemId > 403)
        return;
    if (itemId == userPreset)
    {
        showSlider (true);
        // "USER" starts from no delay; the slider shows what is stored.
        if (sampleRateCode >= 0)
        {
            // Pads with zeros so that the index exists: with three entries and code 6, four are
            // added and the size becomes 7.
            while (userLatencies.size() <= sampleRateCode)
                userLatencies.add (0);
            userLatencies.set (sampleRateCode, 0);
        }
        showEntryOnSlider();
    }
    else
    {
        showSlider (false);
    }
    presetLabel.text = presetText (itemId);
    presetLabel.repaint();
    latencyMode = itemId;
    sendChangeMessage();
}

void MIDI_Sync::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &presetLabel)
    {
        juce::PopupMenu menu;
        for (int id = 400; id <= 403; ++id)
            menu.addItem (id, presetText (id), true, false);
        choosePreset (presentMenu ? presentMenu (menu) : 0);
        return;
    }
    if (source == &delaySlider)
    {
        if (sampleRateCode >= 0)
        {
            while (userLatencies.size() <= sampleRateCode)
                userLatencies.add (0);
            userLatencies.set (sampleRateCode, (int) delaySlider.value);
        }
        // Moving the slider in preset mode selects USER, so latencyMode agrees with the entry just
        // written.
        if (presetMode == 1)
            latencyMode = userPreset;
        sendChangeMessage();
    }
}

void MIDI_Sync::paint (juce::Graphics& g)
{
    g.setFont (juce::Font ("Arial", 12.0f, juce::Font::plain));
    g.setColour (juce::Colour (0xfff3f3f3));
    g.drawSingleLineText ("Latency settings:", 20, 14);
    g.drawSingleLineText ("S.Rate: ", 30, 41);
    if (presetMode == 1)
        g.drawSingleLineText ("Buffer Range: ", 145, 41);
}
