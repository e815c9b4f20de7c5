// The CONTROLS page's channel strip: LED steps, marker and cap positions, what a value change
// repaints and what a click says.

#include "pages/ChannelCntrClass.h"

#include <gtest/gtest.h>

TEST (ChannelStrip, OnlyTheTopValueLightsTheLastLedStep)
{
    // Above 1, steps end at multiples of 14: 14 is still frame 1 and 15 starts frame 2; 112 is
    // frame 8 and 113 starts frame 9. The ends differ: 1 stays dark with 0, 127 has frame 10 to
    // itself, and a negative value gives 0.
    const struct
    {
        int value, frame;
    } cases[] = { { 0, 0 },  { 1, 0 },   { 2, 1 },   { 14, 1 },  { 15, 2 },   { 28, 2 },
                  { 29, 3 }, { 112, 8 }, { 113, 9 }, { 126, 9 }, { 127, 10 }, { -5, 0 } };
    for (auto c : cases)
        EXPECT_EQ (ChannelCntrClass::ledFrameFor (c.value), c.frame) << "value " << c.value;
}

TEST (ChannelStrip, MarkersAndCapsTravelOverTheirTracksAtHalfScale)
{
    // Larger values sit higher, so y falls as the value rises. A marker travels 30 pixels, from 60
    // to 30, and 64 lands at 60 - 64 * 30 / 127, about 45. A cap travels 34, from 51 to 17.
    EXPECT_EQ (ChannelCntrClass::markerY (64, 0.5f), 45);
    EXPECT_EQ (ChannelCntrClass::markerY (0, 0.5f), 60);
    EXPECT_EQ (ChannelCntrClass::markerY (127, 0.5f), 30);
    EXPECT_EQ (ChannelCntrClass::capY (0, 0.5f), 51);
    EXPECT_EQ (ChannelCntrClass::capY (127, 0.5f), 17);
}

TEST (ChannelStrip, AMarkersRepaintCoversItsWholeTrackSoNoTraceIsLeft)
{
    const float s = 0.5f;
    auto area = ChannelCntrClass::slotArea (ChannelCntrClass::modulationSlot, s);
    // Old and new positions must both lie in the one repainted area, or a marker moving from 0 to
    // 10 would leave its former image on screen.
    const juce::Rectangle<int> markerAtZero { 30, ChannelCntrClass::markerY (0, s), 6, 8 };
    const juce::Rectangle<int> markerAtTen { 30, ChannelCntrClass::markerY (10, s), 6, 8 };
    EXPECT_TRUE (area.contains (markerAtZero)) << area.toString();
    EXPECT_TRUE (area.contains (markerAtTen));
    EXPECT_TRUE (ChannelCntrClass::slotArea (ChannelCntrClass::pitchBendSlot, s)
                     .contains (juce::Rectangle<int> { 15, ChannelCntrClass::markerY (127, s), 6, 8 }));
    EXPECT_TRUE (ChannelCntrClass::slotArea (9, s).isEmpty()) << "slots 9 and 10 are drawn nowhere";
    EXPECT_TRUE (ChannelCntrClass::slotArea (13, s).isEmpty());
}

TEST (ChannelStrip, ValuesAreStoredPerSlotAndAClickBroadcasts)
{
    ChannelCntrClass strip (7);
    strip.setBounds (0, 0, 230, 80);
    strip.setScale (0.5f);
    // Pitch bend starts at 64, the middle of its range, while modulation starts at 0.
    EXPECT_EQ (strip.controllerValue (ChannelCntrClass::pitchBendSlot), 64);
    EXPECT_EQ (strip.controllerValue (ChannelCntrClass::modulationSlot), 0);
    strip.setControllerValue (4, 100);
    // Slot 10 has no drawn area but still stores its value, unlike slot 13, which is out of range
    // and reads back as 0.
    strip.setControllerValue (10, 99);
    strip.setControllerValue (13, 50); // outside the slots: nothing
    EXPECT_EQ (strip.controllerValue (4), 100);
    EXPECT_EQ (strip.controllerValue (10), 99);
    EXPECT_EQ (strip.controllerValue (13), 0);

    struct Heard : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } heard;
    strip.addChangeListener (&heard);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    strip.mouseDown (juce::MouseEvent (source, { 200.0f, 70.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f,
                                       0.0f, 0.0f, 0.0f, &strip, &strip, juce::Time::getCurrentTime(),
                                       { 200.0f, 70.0f }, juce::Time::getCurrentTime(), 1, false));
    // The broadcast is asynchronous, so the message loop has to run briefly before the listener
    // can have counted it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (heard.count, 1);
    // The listener is declared after the strip and so is destroyed first; removing it keeps the
    // strip from holding a dangling pointer.
    strip.removeChangeListener (&heard);
}
