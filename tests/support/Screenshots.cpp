#include "support/Screenshots.h"

#include "widgets/FeelAndLook.h"

#ifndef VELTMORE_SCREENSHOT_DIR
#define VELTMORE_SCREENSHOT_DIR "build/screenshots"
#endif

namespace Screenshots
{
namespace
{
    constexpr int captionHeight = 16;
    constexpr int gap = 12;
} // namespace

juce::File folder()
{
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (VELTMORE_SCREENSHOT_DIR));
    dir.createDirectory();
    return dir;
}

juce::Image paint (juce::Component& component)
{
    const int w = juce::jmax (1, component.getWidth());
    const int h = juce::jmax (1, component.getHeight());
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        // paintEntireComponent draws nothing for a component that is not showing, so a
        // hidden one is made visible for the picture (and hidden again).
        const bool wasVisible = component.isVisible();
        component.setVisible (true);
        component.paintEntireComponent (g, true);
        component.setVisible (wasVisible);
    }
    return image;
}

juce::File save (const juce::Image& image, const juce::String& name)
{
    if (! image.isValid())
        return {};
    const auto file = folder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return {};
    return file;
}

juce::File save (juce::Component& component, const juce::String& name)
{
    return save (paint (component), name);
}

Gallery::Gallery (int maxWidthToUse, juce::Colour backgroundToUse)
    : maxWidth (maxWidthToUse), background (backgroundToUse)
{
}

void Gallery::add (juce::Component& component, const juce::String& caption)
{
    add (paint (component), caption);
}

void Gallery::add (const juce::Image& picture, const juce::String& caption)
{
    const int w = juce::jmax (picture.getWidth(), 60);
    if (cursorX > 8 && cursorX + w > maxWidth)
        newRow();
    items.push_back ({ picture, caption, cursorX, cursorY });
    cursorX += w + gap;
    rowHeight = juce::jmax (rowHeight, picture.getHeight() + captionHeight);
    width = juce::jmax (width, cursorX);
    height = juce::jmax (height, cursorY + rowHeight + 8);
}

void Gallery::newRow()
{
    cursorX = 8;
    cursorY += rowHeight + gap;
    rowHeight = 0;
}

juce::Image Gallery::render() const
{
    juce::Image sheet (juce::Image::ARGB, width, height, true);
    juce::Graphics g (sheet);
    g.fillAll (background);
    g.setFont (juce::Font (FeelAndLook::arialTypeface (false)).withHeight (11.0f));
    for (auto& item : items)
    {
        g.drawImageAt (item.picture, item.x, item.y);
        g.setColour (juce::Colour (0xffc8c8c8));
        g.drawText (item.caption, item.x, item.y + item.picture.getHeight() + 1,
                    juce::jmax (item.picture.getWidth(), 60), captionHeight - 2, juce::Justification::centredLeft,
                    true);
    }
    return sheet;
}

juce::File Gallery::save (const juce::String& name) const
{
    return Screenshots::save (render(), name);
}
} // namespace Screenshots
