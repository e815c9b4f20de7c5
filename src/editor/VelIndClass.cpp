/*
 * Shows a velocity as a bar and a number, and lets the mouse drag it. Drags and reads of the
 * settings both go through setValue, which stores a new value, writes it to the bridge's settings
 * and repaints. Painting works from the stored value alone.
 */
#include "editor/VelIndClass.h"

#include "bridge/EditorBridge.h"
#include "widgets/SkinImages.h"

VelIndClass::VelIndClass (EditorBridge& b) : bridge (b)
{
    valueBoxImage = skinImage ("velocity_box.png");
    setSize (70, 118);
    synchronise();
}

void VelIndClass::setValue (int v)
{
    // The value starts at -1, outside 0..127, so the constructor's synchronise gets past this test
    // and writes the limited setting back.
    if (v == value)
        return;
    value = v;
    bridge.editorSettings().keyboardVelocity = v;
    // The title above this height never changes, so the repaint leaves it out.
    const int s16 = (int) (16 * scale);
    repaint (juce::Rectangle<int> (0, s16, (int) (60 * scale), (int) (102 * scale)).getIntersection (getLocalBounds()));
}

void VelIndClass::synchronise()
{
    setValue (juce::jlimit (0, 127, bridge.editorSettings().keyboardVelocity));
}

void VelIndClass::mouseDown (const juce::MouseEvent& e)
{
    // A press changes no value; it decides whether the drags after it count.
    dragging = e.position.x < 40.0f * scale;
}

void VelIndClass::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        setValue (juce::jlimit (0, 127, 127 - e.y));
}

void VelIndClass::paint (juce::Graphics& g)
{
    const float s = scale;
    g.setColour (juce::Colours::black);
    g.drawImage (valueBoxImage, (int) (26 * s), (int) (16 * s), (int) (27 * s), (int) (13 * s), 0, 0, 27, 13);

    const juce::Rectangle<float> bar (0.0f, 16.0f * s, 15.0f * s, 103.0f * s);
    g.setColour (juce::Colour (0x66374c53));
    g.fillRoundedRectangle (bar, 3.0f * s);
    g.setColour (juce::Colour (0xff101010));
    const int shown = juce::jlimit (0, 127, value);
    // The dark cover hangs from the top: at value 100 and scale 1 it is 27 * 103 / 127, about 21.9
    // pixels high.
    g.fillRoundedRectangle (bar.withHeight ((float) (127 - shown) * 103.0f * s / 127.0f), 3.0f * s);
    g.setColour (juce::Colour (0xff4d5051));
    g.drawRoundedRectangle (bar, 3.0f * s, 1.6f * s);

    g.setColour (juce::Colour (0xff76bdd2));
    g.setFont (juce::Font ("Arial", 11.0f * s, juce::Font::plain));
    g.drawText (value <= 4 ? juce::String ("KBD") : juce::String (value), (int) (26 * s), (int) (16 * s),
                (int) (25 * s), (int) (13 * s), juce::Justification::centred, true);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Arial", 10.0f * s, juce::Font::plain));
    g.drawText ("Note Velocity", 0, 0, (int) (80 * s), (int) (13 * s), juce::Justification::centredLeft, true);
}
