/*
 * Turns drags and wheel ticks into one of 36 positions and draws the matching frame. Both handlers
 * propose a value to moveTo, which stores it, adds the signed number of steps to pendingSteps and
 * announces the change; takeSteps later hands that sum over and clears it.
 */
#include "widgets/BigKnob.h"

#include "widgets/SkinImages.h"

#include <cmath>

namespace
{
// Each strip holds nine 100 x 100 frames, one pixel apart.
constexpr int framesPerStrip = 9, framePitch = 101, frameSize = 100;
} // namespace

BigKnob::BigKnob()
{
    strips[0] = skinImage ("jog_wheel_strip_0.png");
    strips[1] = skinImage ("jog_wheel_strip_1.png");
    strips[2] = skinImage ("jog_wheel_strip_2.png");
    strips[3] = skinImage ("jog_wheel_strip_3.png");
}

// The arctangent covers only half a turn, so the side of the centre decides the offset: (0, 100)
// gives c = -45 and the result 45, while (100, 100) gives c = 45 and 360 - 45 = 315.
float BigKnob::dragAngleExact (int x, int y)
{
    const int dx = x - 50, dy = y - 50;
    float c = 0.0f;
    if (dy != 0)
        c = std::atan ((float) dx / (float) dy) * 57.295828f;
    else if (dx != 0)
        c = dx > 0 ? 90.0f : -90.0f; // the exact centre has no direction: it reads 0

    if (x >= 51)
        c = y < 50 ? 180.0f - c : y == 50 ? 270.0f : 360.0f - c;

    float a;
    if (x == 50 && y > 50)
        a = 0.0f;
    else if (x == 50 && y < 50)
        a = 180.0f;
    else if (x >= 50)
        a = c;
    else if (y > 50)
        a = -c;
    else if (y < 50)
        a = 180.0f - c;
    else
        a = 90.0f;
    return juce::jlimit (0.0f, 360.0f, a);
}

int BigKnob::dragAngle (int x, int y)
{
    return juce::roundToInt (dragAngleExact (x, y));
}

int BigKnob::takeSteps()
{
    const int taken = pendingSteps;
    pendingSteps = 0;
    return taken;
}

void BigKnob::moveTo (int newValue)
{
    if (newValue == value)
        return;
    // The shorter way round: from 35 to 0 is one step up, not 35 down.
    const int positions = maximum + 1;
    // From 0 to 35 delta is 35, more than 18, and becomes -1; a jump of exactly 18 keeps its sign.
    int delta = newValue - previousValue;
    if (delta > positions / 2)
        delta -= positions;
    else if (delta < -positions / 2)
        delta += positions;
    direction = delta > 0 ? 1 : -1;
    pendingSteps += delta;
    value = previousValue = newValue;
    sendChangeMessage();
    repaint();
}

void BigKnob::mouseDrag (const juce::MouseEvent& e)
{
    const float a = dragAngleExact (e.getPosition().x, e.getPosition().y);
    angle = juce::roundToInt (a);
    // The cast drops the fraction: 90 degrees gives 8.75 and selects position 8.
    moveTo (juce::jlimit (0, maximum, (int) (steps / 360.0f * a)));
}

void BigKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    int proposed = value + (wheel.deltaY > 0.0f ? 1 : -1);
    if (proposed > maximum)
        proposed = 0;
    else if (proposed < 0)
        proposed = maximum;
    moveTo (proposed);
}

void BigKnob::paint (juce::Graphics& g)
{
    frame = juce::jlimit (0, maximum, value);
    g.setColour (juce::Colour (0xaa000000));
    g.fillEllipse (3.0f, 3.0f, 102.0f, 102.0f);
    // Images are drawn at the current colour's opacity, so the shadow's alpha must not stay set.
    g.setColour (juce::Colours::black);
    const auto& strip = strips[frame / framesPerStrip];
    // Position 20 is frame 2 of strip 2, read from x = 202.
    g.drawImage (strip, 0, 0, frameSize, frameSize, framePitch * (frame % framesPerStrip), 0, frameSize, frameSize);
}
