#include "pages/Mixer_Channel.h"

#include "pages/NameSlot.h"
#include "widgets/Vu_Meter.h"

Mixer_Channel::Mixer_Channel (int channelIndex) : channel (channelIndex)
{
    setOpaque (true);
}

Mixer_Channel::~Mixer_Channel()
{
    // The controls go first, the last first, then the meter and the label.
    while (! controls.isEmpty())
        controls.removeLast();
    meter.reset();
    categoryLabel.reset();
}

void Mixer_Channel::paint (juce::Graphics& g)
{
    if (background.isValid())
        g.drawImageAt (background, 0, 0);
    else
        g.fillAll (juce::Colour (0xff202326));
}

void Mixer_Channel::stsContChanged (StsCont*, juce::uint64 word)
{
    events.add (word);
    sendChangeMessage();
}
