#pragma once

// Drag and wheel events for the widget tests, next to the shared mouseAt of support/MouseEvents.h.

#include "support/MouseEvents.h"

namespace WidgetEvents
{
inline juce::MouseEvent at (juce::Component& c, int x, int y,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return mouseAt (c, (float) x, (float) y, mods);
}

/** A drag event at (x, y) of a press that began at (downX, downY). */
inline juce::MouseEvent drag (juce::Component& c, int downX, int downY, int x, int y)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, { (float) x, (float) y }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, { (float) downX, (float) downY }, now, 1, false);
}

inline juce::MouseWheelDetails wheel (float deltaY)
{
    juce::MouseWheelDetails d;
    d.deltaX = 0.0f;
    d.deltaY = deltaY;
    d.isReversed = false;
    d.isSmooth = false;
    d.isInertial = false;
    return d;
}

inline juce::ModifierKeys rightButton()
{
    return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
}

inline juce::ModifierKeys ctrlLeft()
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
}
} // namespace WidgetEvents
