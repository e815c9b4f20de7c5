#include "editor/MainComp.h"

#include "engine/ToviraAudioProcessor.h"

MainComp::MainComp (ToviraAudioProcessor& p) : processor (p)
{
    setSize (1028, 730);
    processor.engine.sendIdentityRequest();
    processor.engine.overlayShown = true;
}

MainComp::~MainComp()
{
    // Off the listener list first: an engine thread could otherwise post an update after
    // the pending one was cancelled.
    processor.engine.removeStateListener (this);
    cancelPendingUpdate();
}

void MainComp::drainEngineQueues()
{
    // Copies out under the engine lock; the engine's own queue storage stays in place so the
    // MIDI input thread keeps appending without allocating.
    auto& engine = processor.engine;
    engine.takeEditorQueues (drainedEvents, drainedParameterWords);

    for (auto word : drainedEvents)
    {
        switch (EngineEvent::code (word))
        {
        case EngineEventCode::InstrumentOnline:
            statusText = engine.deviceNameForDisplay() + ": ON-LINE";
            break;
        case EngineEventCode::InstrumentOffline:
            statusText = "OFF-LINE";
            break;
        default:
            break;
        }
    }
    repaint();
}

void MainComp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d1f22));
    auto footer = getLocalBounds().removeFromBottom (22);
    g.setColour (juce::Colour (0xff2b2e33));
    g.fillRect (footer);
    g.setColour (juce::Colours::lightgrey);
    g.setFont (juce::Font ("Arial", 13.0f, juce::Font::plain));
    g.drawText (statusText, footer.reduced (8, 0), juce::Justification::centredLeft, true);
    g.setFont (juce::Font ("Arial", 22.0f, juce::Font::bold));
    g.drawText ("Veltmore T4816", getLocalBounds().withTrimmedBottom (22), juce::Justification::centred, true);
}

void MainComp::resized()
{
    repaint();
}
