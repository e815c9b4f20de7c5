// The MIXER page's channel buttons and category labels.

#include "engine/EngineTypes.h"
#include "pages/MixButt.h"

#include <gtest/gtest.h>

namespace
{
// Builds a left button event by hand, with the same component as target and origin and p as both
// the current and the press position. It counts as a single click without a drag.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST (NameSlotButton, AReleaseAnywhereAfterAPressAsksForTheChannelsProgramPage)
{
    MixButt header;
    auto& button = *header.buttons[6];
    button.mouseDown (mouseAt (button, { 10, 10 }));
    EXPECT_TRUE (button.pressed);
    button.mouseUp (mouseAt (button, { 300, -80 })); // let go far outside
    EXPECT_FALSE (button.pressed);
    // Asserted, not just expected, because the next line reads the first entry.
    ASSERT_EQ (button.events.size(), 1);
    const auto word = button.events[0];
    EXPECT_EQ (UiEventWord::kind (word), UiEventKind::ChannelPageRequested);
    EXPECT_EQ (UiEventWord::subKind (word), 11);
    EXPECT_EQ (UiEventWord::channel (word), 6);
    EXPECT_EQ (UiEventWord::index (word), 0);
    EXPECT_EQ (UiEventWord::value (word), 0);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (366, 18, 58, 44));
}

TEST (NameSlotLabel, ACategoryLabelLeavesTheMouseAloneAndQueuesNothing)
{
    NameSlot label (NameSlot::CategoryLabel, 0);
    // Both start as true, so the false below must have been written by the label.
    bool selfClicks = true, childClicks = true;
    label.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    // Calling the handlers directly goes around JUCE's hit test, so the label must also ignore the
    // press by its own kind and not only through the intercept setting.
    label.mouseDown (mouseAt (label, { 5, 5 }));
    label.mouseUp (mouseAt (label, { 5, 5 }));
    EXPECT_FALSE (label.pressed);
    EXPECT_TRUE (label.events.isEmpty());
}

TEST (NameSlotButton, StartsWithTheDefaultProgramSplitOverTwoLines)
{
    // Read before any name is set, so these are the texts a slot shows until its channel's program
    // is known.
    NameSlot slot (NameSlot::ChannelButton, 0);
    EXPECT_EQ (slot.nameLine1, "Standard");
    EXPECT_EQ (slot.nameLine2, "Grand");
    slot.setProgramName ("");
    EXPECT_EQ (slot.nameLine1, "");
    EXPECT_EQ (slot.nameLine2, "");
}
