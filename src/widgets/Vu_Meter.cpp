/*
 * Shows a level that notes raise and a timer lowers, as the lit lower part of a column picture.
 * The timer runs only while there is something to decay.
 */
#include "widgets/Vu_Meter.h"

#include "widgets/ShellSkinImage.h"

Vu_Meter::Vu_Meter() : stripImage (skinImage ("vu_meter_column.png"))
{
    setOpaque (true);
}

void Vu_Meter::showLevel (int velocity)
{
    if (level > velocity)
        return;
    level = juce::jlimit (0, 127, velocity);
    repaint();
    // Restarts the 60 ms wait, so a repeated note holds the level.
    startTimer (60);
}

void Vu_Meter::timerCallback()
{
    // From 30 the steps are 22, 14, 6, 0.
    level = level < 13 ? 0 : level - 8;
    repaint();
    if (level <= 4)
        stopTimer();
}

void Vu_Meter::paint (juce::Graphics& g)
{
    const float s = scale;
    g.fillAll (juce::Colour (0xff000000));
    g.setColour (juce::Colour (0xff5a5058));
    g.drawRoundedRectangle (0.0f, 0.0f, 5.0f * s, 109.0f * s, 2.0f * s, s);

    // 107 lit rows for 128 velocities: the unlit part is drawn faintly.
    const int column = (int) (107.0f * s);
    // Rows above the lit part: level 0 gives 107, level 64 gives 53 and level 127 gives 0 at scale
    // 1.
    const int unlit = juce::jlimit (0, column, (int) ((107.0f - (float) level * 0.8359375f) * s));
    if (! stripImage.isValid())
    {
        g.setColour (juce::Colour (0xff3fae5a));
        g.fillRect ((int) s, unlit + (int) s, 3, column - unlit);
        return;
    }
    g.setColour (juce::Colour (0x24000000));
    g.setOpacity (0x24 / 255.0f);
    g.drawImage (stripImage, (int) s, (int) s, 3, unlit, 0, 0, 3, unlit);
    g.setOpacity (1.0f);
    g.drawImage (stripImage, (int) s, unlit + (int) s, 3, column - unlit, 0, unlit, 3, column - unlit);
}
