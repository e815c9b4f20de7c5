/*
 * Lays out the keyboard panel and lets its top strip drag it up and down. The constructor gives
 * the parts their places through layoutInside; setPanelBounds later fits the octave strip and pad
 * to a new width. panelArea must be set before placeOctaveStrip, which centres from its width.
 */
#include "editor/KeyBrd.h"

#include "bridge/EditorBridge.h"
#include "widgets/SkinImages.h"

// The stored octave is limited to 0-6 before it is multiplied by 12: 3 gives 36, and 9 gives 72.
KeyBrd::KeyBrd (EditorBridge& b)
    : bridge (b), velocityBar (b), pad (b), octaveStrip (juce::jlimit (0, 6, b.editorSettings().keyboardOctave) * 12)
{
    setOpaque (true);
    wheelHousingImage = skinImage ("wheel_housing.png");
    headerImage = skinImage ("keyboard_header.png");

    addAndMakeVisible (velocityBar);
    addAndMakeVisible (pad);
    addAndMakeVisible (octaveStrip);
    for (auto* wheel : { &pitchWheel, &modWheel })
    {
        wheel->drawWidth = 31;
        wheel->drawHeight = 112;
        addAndMakeVisible (wheel);
    }
    layoutInside (1.0f);
}

KeyBrd::~KeyBrd()
{
    pad.overlay.releaseAll();
}

void KeyBrd::placeOctaveStrip()
{
    octaveStrip.scale = (float) (0.7 * (double) scale);
    const float s = octaveStrip.scale;
    // At scale 1 and a panel width of 996, w is 188 and x is 404.
    const int w = (int) ((float) (int) (269 * scale) * s);
    const int h = (int) (16 * s);
    const int x = juce::jmax (0, (int) ((float) (panelArea.getWidth() - w) * 0.5f));
    octaveStrip.setBounds (x, (int) (11 * s), w, h);
}

void KeyBrd::layoutInside (float newScale)
{
    scale = newScale;
    placeOctaveStrip();
    velocityBar.scale = 1.0f;
    velocityBar.setBounds (velocityBar.area);
    pitchWheel.setBounds (86, 45, 31, 112);
    modWheel.setBounds (136, 45, 31, 112);
    pad.layoutKeys (1.0f);
}

void KeyBrd::setPanelBounds (int y, int width, int height)
{
    panelArea = { 16, y, width, height };
    placeOctaveStrip();
    // A width of 996 passes 816 on; at 280 or less the pad keeps the area it had.
    if (width - 180 > 100)
        pad.setPadArea (20, width - 180, 156);
    setBounds (panelArea);
}

void KeyBrd::setChannelShown (int channel)
{
    if (channel == channelShown)
        return;
    channelShown = channel;
    repaint (channelArea());
}

juce::Rectangle<int> KeyBrd::channelArea() const
{
    return { (int) (84 * scale), (int) (24 * scale), (int) (96 * scale), (int) (16 * scale) };
}

void KeyBrd::visibilityChanged()
{
    // A hidden panel can't be released by the mouse any more.
    if (! isVisible())
        pad.overlay.releaseAll();
}

void KeyBrd::mouseMove (const juce::MouseEvent& e)
{
    const float s = scale;
    const bool inGrip = e.y <= 19;
    const bool inCorner = e.x > 10 * s && e.x < 19 * s && e.y > 7 * s && e.y < 16 * s;
    setMouseCursor (inGrip && ! inCorner ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
}

void KeyBrd::mouseDown (const juce::MouseEvent& e)
{
    // JUCE ignores a call that leaves this flag unchanged, so it is cleared and set again to bring
    // the panel in front.
    setAlwaysOnTop (false);
    setAlwaysOnTop (true);
    dragging = e.y <= 19;
    dragStartY = e.y;
    dragStartX = getX();
}

void KeyBrd::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // e.y is relative to the moving panel, so the panel's own y is added: grabbed at 5, now at 25
    // with the panel at 500, gives 520.
    int newY = e.y - dragStartY + getY();
    // At scale 1, 681 or more snaps to 730, while 680 stays.
    if (newY > (int) (680 * scale))
        newY = (int) (730 * scale);
    if (newY < 64)
        newY = 64;
    panelArea.setY (newY);
    setBounds (dragStartX, newY, getWidth(), getHeight());
}

void KeyBrd::paint (juce::Graphics& g)
{
    const float s = scale;
    g.fillAll (juce::Colour (0xff111111));
    g.setColour (juce::Colours::black);
    g.drawImage (headerImage, 0, 0, (int) ((float) getWidth() * s), (int) (20 * s), 0, 0, 1024, 24);
    // At scale 1 each housing starts one pixel left of its wheel and two above it, so it must move
    // together with the wheel positions in layoutInside.
    g.drawImage (wheelHousingImage, (int) (85 * s), (int) (43 * s), (int) (43 * s), (int) (116 * s), 0, 0, 81, 206);
    g.drawImage (wheelHousingImage, (int) (135 * s), (int) (43 * s), (int) (43 * s), (int) (116 * s), 0, 0, 81, 206);

    g.setColour (juce::Colour (0xffdddddd));
    g.setFont (juce::Font ("Arial", 11.0f * s, juce::Font::bold));
    g.drawText ("MIDI CH " + juce::String (channelShown), channelArea(), juce::Justification::centred, false);
}
