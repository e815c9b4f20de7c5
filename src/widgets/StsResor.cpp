#include "widgets/StsResor.h"

#include "engine/MidiCntrState.h"

StsResor::StsResor()
{
    // The widget skin images arrive with the widget set; until then the holder is empty.
}

StsResor& StsResor::forEngine (MidiCntrState& engine)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (engine.widgetImages == nullptr)
        engine.widgetImages = UiOwned<StsResor> (new StsResor(), [] (StsResor* images) { delete images; });
    return *engine.widgetImages;
}
