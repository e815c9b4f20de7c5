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
    cancelPendingUpdate();
    processor.engine.removeStateListener (this);
}

void MainComp::drainEngineQueues()
{
    auto& engine = processor.engine;
    juce::Array<int32_t> events;
    juce::Array<uint64_t> parameters;
    {
        const juce::ScopedLock sl (engine.lock);
        events.swapWith (engine.engineEvents);
        parameters.swapWith (engine.parameterEvents);
    }

    for (auto word : events)
    {
        switch (EngineEvent::code (word))
        {
            case InstrumentOnline: statusText = engine.connectedDeviceName + ": ON-LINE"; break;
            case InstrumentOffline: statusText = "OFF-LINE"; break;
            default: break;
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
