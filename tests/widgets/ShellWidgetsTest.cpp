// The small widgets of the shell's windows: the switch, the millisecond slider, the label,
// the note meter, the wheels and the zone key-range bar, driven by mouse and timer.

#include "support/MouseEvents.h"
#include "widgets/Check_But.h"
#include "widgets/RateSlider.h"
#include "widgets/StsLabel.h"
#include "widgets/Vu_Meter.h"
#include "widgets/WheelCnt.h"
#include "widgets/ZoneKeyClass.h"

#include <gtest/gtest.h>

// Drives each widget by calling its mouse handlers and timerCallback() directly, so no test waits
// for a real clock. Results are read from public fields and from ChangeCounter::deliver(), which
// returns a running total. Change messages merge until they are delivered, so several events
// before one deliver() raise the total by one. Where a test needs to tell a press from a release,
// it therefore delivers between the two.
TEST (CheckBut, EveryPressTogglesAndAnnouncesItselfOnThePressNotTheRelease)
{
    Check_But box;
    ChangeCounter changes (box);
    box.mouseDown (mouseAt (box, 5, 5));
    EXPECT_TRUE (box.isOn);
    EXPECT_TRUE (box.pressed);
    EXPECT_EQ (changes.deliver(), 1);
    box.mouseUp (mouseAt (box, 500, 500)); // released far outside: still toggled
    EXPECT_EQ (changes.deliver(), 1);
    EXPECT_FALSE (box.pressed);
    box.mouseDown (mouseAt (box, 5, 5));
    EXPECT_FALSE (box.isOn);
    EXPECT_EQ (changes.deliver(), 2);
}

TEST (RateSlider, ATrackDragSetsWholeMillisecondsWithinTheRange)
{
    struct Case
    {
        float x;
        float ms;
    };
    // The figures fit a track from x 18 to x 182: (100 - 18) / 164 * 1000 = 500. Positions beyond
    // either end, such as 5 and 190, are held at 0 and 1000.
    for (auto c : { Case { 5, 0 }, Case { 100, 500 }, Case { 190, 1000 }, Case { 18, 0 }, Case { 182, 1000 } })
    {
        RateSlider slider;
        ChangeCounter changes (slider);
        // The press has to land on the track. Presses at x 3 and x 190 hit minus and plus, yet a
        // drag begun on the track may run over those places and still set the value.
        slider.mouseDown (mouseAt (slider, 60, 9));
        EXPECT_EQ (slider.value, 0.0f) << "a press on the track moves nothing";
        slider.mouseDrag (mouseAt (slider, c.x, 9));
        EXPECT_EQ (slider.value, c.ms) << "x " << c.x;
        EXPECT_EQ (changes.deliver(), 1);
        slider.mouseDrag (mouseAt (slider, c.x, 9));
        EXPECT_EQ (changes.deliver(), 2) << "every drag announces itself, changed or not";
    }
}

TEST (RateSlider, AHeldPlusStepsEveryTickAndStopsAtTheMaximum)
{
    RateSlider slider;
    slider.value = 998.0f;
    ChangeCounter changes (slider);
    slider.mouseDown (mouseAt (slider, 190, 9));
    EXPECT_TRUE (slider.rightHeld);
    EXPECT_EQ (slider.value, 998.0f) << "the first step comes only after 100 ms";
    // Starting from 998, two ticks reach the maximum and the third must stay there.
    for (float expected : { 999.0f, 1000.0f, 1000.0f })
    {
        slider.timerCallback();
        EXPECT_EQ (slider.value, expected);
    }
    // Three ticks ran before this delivery, so their messages arrive as one.
    EXPECT_EQ (changes.deliver(), 1);
    slider.timerCallback();
    EXPECT_EQ (changes.deliver(), 2) << "a tick at the maximum still announces itself";
    slider.mouseUp (mouseAt (slider, 190, 9));
    EXPECT_FALSE (slider.rightHeld);

    // Steps are taken by the timer tick, not by the press, so a release before the first tick
    // leaves the value alone.
    slider.mouseDown (mouseAt (slider, 3, 9));
    slider.mouseUp (mouseAt (slider, 3, 9));
    EXPECT_EQ (slider.value, 1000.0f) << "a short click on minus changes nothing";
}

TEST (StsLabel, OnlyAPressStrictlyInsideAnnouncesItself)
{
    StsLabel label;
    label.setSize (60, 20);
    ChangeCounter changes (label);
    // On a 60 x 20 label, x 0, y 0 and x 60 all count as outside; (1, 1) below is the first point
    // inside the top-left corner.
    label.mouseDown (mouseAt (label, 0, 10));
    label.mouseDown (mouseAt (label, 30, 0));
    label.mouseDown (mouseAt (label, 60, 10));
    EXPECT_EQ (changes.deliver(), 0);
    label.mouseDown (mouseAt (label, 1, 1));
    EXPECT_EQ (changes.deliver(), 1);
}

TEST (StsLabel, PaintsItsFramedBox)
{
    StsLabel label;
    label.setSize (40, 16);
    label.boxMode = 2;
    label.fillColour = 0xff282828;
    label.borderColour = 0xff575757;
    auto image = label.createComponentSnapshot (label.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff575757));
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (0xff282828));
}

TEST (VuMeter, JumpsToAVelocityAndFallsBackInSteps)
{
    Vu_Meter meter;
    meter.setSize (5, 109);
    meter.showLevel (100);
    EXPECT_EQ (meter.level, 100);
    EXPECT_TRUE (meter.isDecaying());

    std::vector<int> levels;
    // The loop relies on the decay ending by itself: a level that never reached its resting state
    // would keep the test running.
    while (meter.isDecaying())
    {
        meter.timerCallback();
        levels.push_back (meter.level);
    }
    // Each tick takes off 8, but the last step goes from 12 straight to 0 instead of stopping at
    // 4.
    EXPECT_EQ (levels, (std::vector<int> { 92, 84, 76, 68, 60, 52, 44, 36, 28, 20, 12, 0 }));

    // The meter has fallen to 0, so 60 is accepted as the higher level.
    meter.showLevel (60);
    meter.showLevel (50);
    EXPECT_EQ (meter.level, 60) << "a softer note while the level is higher is ignored";
    meter.showLevel (60);
    EXPECT_EQ (meter.level, 60);
}

TEST (WheelCnt, FramesFollowTheValueInWholeSteps)
{
    WheelCnt wheel (0, false);
    struct Case
    {
        int value, frame;
    };
    // 128 values share frames 0 to 34: 64 * 34 / 127 is 17.1 and shows frame 17. Values outside 0
    // to 127 are held at the nearer end, so 200 shows the same frame as 127.
    for (auto c : { Case { 127, 34 }, Case { 64, 17 }, Case { 0, 0 }, Case { 200, 34 }, Case { -5, 0 } })
    {
        wheel.setWheelValue (c.value);
        EXPECT_EQ (wheel.frame, c.frame) << c.value;
    }
}

TEST (WheelCnt, APitchWheelSpringsBackWithOneMessageAModulationWheelStays)
{
    // The first argument is the resting value, to which a wheel made with true returns on release.
    WheelCnt pitch (64, true), modulation (0, false);
    ChangeCounter pitchChanges (pitch), modulationChanges (modulation);

    pitch.mouseDown (mouseAt (pitch, 30, 100));
    pitch.mouseDrag (mouseAt (pitch, 30, 64)); // 36 pixels up: 100
    EXPECT_EQ ((int) pitch.value, 100);
    EXPECT_EQ (pitchChanges.deliver(), 1);
    pitch.mouseUp (mouseAt (pitch, 30, 64));
    EXPECT_EQ ((int) pitch.value, 64);
    EXPECT_EQ (pitchChanges.deliver(), 2);

    // Dragging 200 pixels up from 0 would pass the top at one unit per pixel, so the value is held
    // at 127, and the release leaves it there.
    modulation.mouseDown (mouseAt (modulation, 30, 200));
    modulation.mouseDrag (mouseAt (modulation, 30, 0)); // beyond the top: held at 127
    modulation.mouseUp (mouseAt (modulation, 30, 0));
    EXPECT_EQ ((int) modulation.value, 127);
    EXPECT_EQ (modulationChanges.deliver(), 1);

    // Only moves by mouse are announced, so an owner that sets the wheel from outside does not
    // hear its own change back.
    modulation.setWheelValue (10);
    EXPECT_EQ (modulationChanges.deliver(), 1) << "a move from outside is not announced";
}

TEST (ZoneKeyClass, DimsTheKeysOutsideItsRange)
{
    ZoneKeyClass bar;
    bar.setSize (341, 14);
    // Both positions fit 5 pixels per white key: 36 keys are three octaves or 21 white keys,
    // giving 105, and 60 keys are 35 white keys, giving 175.
    EXPECT_EQ (bar.keyX (36), 105);
    EXPECT_EQ (bar.keyX (60), 175);
    bar.lowKey = 36;
    bar.highKey = 59;
    auto image = bar.createComponentSnapshot (bar.getLocalBounds());
    // The range covers x 105 up to 175, so 140 is its middle, while 100 and 180 lie 5 pixels
    // outside. All three samples share one row, so only the dimming should tell them apart.
    const auto inside = image.getPixelAt (140, 12), left = image.getPixelAt (100, 12),
               right = image.getPixelAt (180, 12);
    EXPECT_GT (inside.getBrightness(), left.getBrightness());
    EXPECT_GT (inside.getBrightness(), right.getBrightness());
}

TEST (ZoneKeyClass, ADragMovesTheRangeAsAWholeWithinTheKeyboard)
{
    ZoneKeyClass bar;
    bar.setSize (341, 14);
    ChangeCounter changes (bar);
    bar.lowKey = 36;
    bar.highKey = 59;
    bar.mouseDown (mouseAt (bar, 200, 7));
    // 341 pixels for 128 keys make about 2.66 pixels per key, so 27 pixels come to 10 whole keys.
    bar.mouseDrag (mouseAt (bar, 173, 7)); // 27 pixels left: 10 keys down
    EXPECT_EQ (bar.lowKey, 26);
    EXPECT_EQ (bar.highKey, 49);
    EXPECT_EQ (changes.deliver(), 1);
    // The distance of 23 keys between the ends survives the limits: far left gives 0 to 23, far
    // right 127 - 23 = 104 to 127. Limiting each end separately would squeeze the range together.
    bar.mouseDrag (mouseAt (bar, -300, 7));
    EXPECT_EQ (bar.lowKey, 0);
    EXPECT_EQ (bar.highKey, 23);
    EXPECT_EQ (changes.deliver(), 2);
    bar.mouseDrag (mouseAt (bar, 900, 7));
    EXPECT_EQ (bar.lowKey, 104);
    EXPECT_EQ (bar.highKey, 127);
    EXPECT_EQ (changes.deliver(), 3);
    bar.mouseUp (mouseAt (bar, 900, 7));
    EXPECT_EQ (changes.deliver(), 3) << "a release outside the bar is not announced";

    bar.clickOnly = true;
    bar.mouseDown (mouseAt (bar, 10, 7));
    bar.mouseDrag (mouseAt (bar, 100, 7));
    EXPECT_EQ (bar.highKey, 127) << "a click-only bar does not drag";
    EXPECT_EQ (changes.deliver(), 4);
}
