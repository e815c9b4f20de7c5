// The jog wheel: the angle of every drag point, the values and steps it gives, the endless
// mouse wheel, no lost steps when change messages pile up, and a picture of its frames.

#include "widgets/BigKnob.h"
#include "support/Screenshots.h"
#include "widgets/WidgetEvents.h"

#include <gtest/gtest.h>

using namespace WidgetEvents;

TEST (BigKnob, DragPointsGiveTheirAngleAndValue)
{
    struct Case
    {
        int x, y, angle, value;
    };
    const Case cases[] = {
        { 50, 90, 0, 0 },    { 30, 70, 45, 4 },   { 10, 50, 90, 8 },   { 30, 30, 135, 13 },
        { 50, 10, 180, 17 }, { 70, 30, 225, 21 }, { 90, 50, 270, 26 }, { 90, 90, 315, 30 },
        { 51, 99, 359, 34 }, { 50, 50, 0, 0 }, // the exact centre reads straight down, not NaN
        { 49, 50, 90, 8 },   { 51, 50, 270, 26 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        EXPECT_EQ (BigKnob::dragAngle (c.x, c.y), c.angle);
        BigKnob knob;
        knob.setSize (120, 120);
        knob.value = knob.previousValue = c.value == 17 ? 0 : 17; // start somewhere else
        knob.mouseDrag (drag (knob, 50, 50, c.x, c.y));
        EXPECT_EQ (knob.value, c.value);
    }
}

TEST (BigKnob, EveryStepOfABurstReachesTheOwnerTheShortWayRound)
{
    BigKnob knob;
    knob.setSize (120, 120);
    ChangeCounter announced (knob);

    // Five wheel steps up before the owner hears one (coalesced) message.
    for (int i = 0; i < 5; ++i)
        knob.mouseWheelMove (at (knob, 50, 50), wheel (1.0f));
    EXPECT_EQ (announced.deliver(), 1);
    EXPECT_EQ (knob.takeSteps(), 5);
    EXPECT_EQ (knob.takeSteps(), 0);
    EXPECT_EQ (knob.direction, 1);

    // The wheel turns endlessly: past 35 to 0 is one step up, below 0 to 35 one step down.
    knob.value = knob.previousValue = 35;
    knob.mouseWheelMove (at (knob, 50, 50), wheel (2.0f));
    EXPECT_EQ (knob.value, 0);
    EXPECT_EQ (knob.direction, 1);
    EXPECT_EQ (knob.takeSteps(), 1);
    knob.mouseWheelMove (at (knob, 50, 50), wheel (-0.1f));
    EXPECT_EQ (knob.value, 35);
    EXPECT_EQ (knob.direction, -1);
    EXPECT_EQ (knob.takeSteps(), -1);
    knob.mouseWheelMove (at (knob, 50, 50), wheel (0.0f));
    EXPECT_EQ (knob.value, 35);

    // A fast drag across the bottom (330 degrees to 15) turns five steps up, not thirty-one down.
    knob.mouseDrag (drag (knob, 50, 50, 75, 93)); // about 330 degrees
    knob.takeSteps();
    const int before = knob.value;
    knob.mouseDrag (drag (knob, 50, 50, 40, 88)); // about 15 degrees
    EXPECT_EQ (before, 32);
    EXPECT_EQ (knob.value, 1);
    EXPECT_EQ (knob.takeSteps(), 5);
    EXPECT_EQ (knob.direction, 1);

    // A drag within one step, or a click, sends nothing.
    knob.mouseDrag (drag (knob, 50, 50, 41, 88));
    knob.mouseDown (at (knob, 50, 50));
    knob.mouseUp (at (knob, 50, 50));
    announced.deliver();
    const int heard = announced.count;
    knob.mouseDrag (drag (knob, 50, 50, 41, 89));
    EXPECT_EQ (announced.deliver(), heard);
    EXPECT_EQ (knob.takeSteps(), 0);
}

TEST (BigKnob, PictureOfItsFrames)
{
    Screenshots::Gallery gallery (1000);
    BigKnob knob;
    knob.setSize (110, 110);
    for (int v : { 0, 8, 9, 17, 18, 26, 27, 35 })
    {
        knob.value = v;
        gallery.add (knob, juce::String (v));
        EXPECT_EQ (knob.frame, v);
    }
    EXPECT_TRUE (gallery.save ("15-jog-wheel").existsAsFile());
}
