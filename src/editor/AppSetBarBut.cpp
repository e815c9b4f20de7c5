/*
 * Draws three bars and, on release, sets buttonId before the change message, so that listeners can
 * read it.
 */
#include "editor/AppSetBarBut.h"

AppSetBarBut::AppSetBarBut (EditorBridge& b) : bridge (b)
{
    setSize (36, 36);
}

void AppSetBarBut::mouseUp (const juce::MouseEvent&)
{
    buttonId = libraryId;
    sendChangeMessage();
}

void AppSetBarBut::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff999999));
    for (int y : { 8, 14, 20 })
        g.fillRect (8, y, 20, 3);
}
