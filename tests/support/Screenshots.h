#pragma once

// Pictures of components for a person to look at: a component (a widget, a page, the whole
// editor) is painted off screen with its children and written as a PNG into the build's
// screenshot folder, build/screenshots/<name>.png of the source tree. Name them
// "<issue>-<what>", e.g. "15-knobs". Message thread, under the test display.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Screenshots
{
/** build/screenshots of the source tree (created on demand). */
juce::File folder();

/** Paints the component and its children at its current size. */
juce::Image paint (juce::Component& component);

/** Writes the image as <folder>/<name>.png and returns the file (an invalid one on failure). */
juce::File save (const juce::Image& image, const juce::String& name);

/** Paints the component and saves it. */
juce::File save (juce::Component& component, const juce::String& name);

/** What the X server shows of the component now: the pixels of its window under the
    component's area (its scale applied), read back from the server, not painted anew. A
    region the framework failed to paint again keeps its old pixels here. An invalid image
    where the component is not on the desktop or the server cannot be read. */
juce::Image onScreen (juce::Component& component);

/** Waits, up to the deadline, until what the server shows of the component equals a fresh
    paint of it (the framework paints on its own timer); true when they agree. difference,
    when given, receives the pixels that still differ at the end: their bounding box. */
bool screenMatchesFreshPaint (juce::Component& component, int deadlineMs = 3000,
                              juce::Rectangle<int>* difference = nullptr);

/** Several components side by side on one sheet, each with a caption under it, laid out in
    rows of at most the given width. The components are painted when added, so one
    component can be added again after its state has changed. */
class Gallery
{
public:
    explicit Gallery (int maxWidth = 1200, juce::Colour background = juce::Colour (0xff202226));

    void add (juce::Component& component, const juce::String& caption);
    void add (const juce::Image& picture, const juce::String& caption);
    /** Starts a new row. */
    void newRow();

    juce::Image render() const;
    juce::File save (const juce::String& name) const;

private:
    struct Item
    {
        juce::Image picture;
        juce::String caption;
        int x, y;
    };
    int maxWidth;
    juce::Colour background;
    std::vector<Item> items;
    int cursorX = 8, cursorY = 8, rowHeight = 0, width = 16, height = 16;
};
} // namespace Screenshots
