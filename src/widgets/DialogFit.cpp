#include "widgets/DialogFit.h"

namespace DialogFit
{
float scaleFor (juce::Rectangle<int> area, int leastWidth, int leastHeight)
{
    if (area.isEmpty() || leastWidth <= 0 || leastHeight <= 0)
        return 1.0f;
    return juce::jmin (1.0f, (float) area.getWidth() / (float) leastWidth,
                       (float) area.getHeight() / (float) leastHeight);
}

float place (juce::Component& component, juce::Rectangle<int> area, int leastWidth, int leastHeight)
{
    const float scale = scaleFor (area, leastWidth, leastHeight);
    if (scale >= 1.0f)
    {
        component.setTransform ({});
        component.setBounds (area);
        return 1.0f;
    }
    // Laid out at the area's size divided by the scale, from the origin, then scaled and moved
    // onto the area. The size is rounded down so that nothing reaches past the area.
    const int width = juce::jmax (leastWidth, (int) ((float) area.getWidth() / scale));
    const int height = juce::jmax (leastHeight, (int) ((float) area.getHeight() / scale));
    component.setTransform (juce::AffineTransform::scale (scale).translated ((float) area.getX(), (float) area.getY()));
    component.setBounds (0, 0, width, height);
    return scale;
}

juce::Rectangle<int> coveredArea (const juce::Component& component)
{
    return component.getBoundsInParent();
}
} // namespace DialogFit
