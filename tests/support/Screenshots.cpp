// The X11 headers come with the framework's window-system class only when asked for, before
// the first framework header of this file (the screen read-back below needs XImage).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/Screenshots.h"

#include "support/PumpUntil.h"
#include "widgets/FeelAndLook.h"

#if JUCE_LINUX
#include <dlfcn.h>
#endif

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
    // getChildFile takes an absolute path as it is; a relative one, such as the default, depends
    // on the directory the program was started in.
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (VELTMORE_SCREENSHOT_DIR));
    dir.createDirectory();
    return dir;
}

juce::Image paint (juce::Component& component)
{
    // An image needs at least one pixel each way, so a component without a size still gives a
    // valid 1 x 1 picture.
    const int w = juce::jmax (1, component.getWidth());
    const int h = juce::jmax (1, component.getHeight());
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        // The inner scope ends the drawing context before the image is returned, so all drawing
        // has reached the pixels.
        juce::Graphics g (image);
        // paintEntireComponent draws nothing for a component that is not showing, so a
        // hidden one is made visible for the picture (and hidden again).
        const bool wasVisible = component.isVisible();
        // For a hidden component both calls also trigger its visibility callbacks.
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
    // FileOutputStream appends to an existing file, so an earlier picture of the same name has to
    // go first.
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

#if JUCE_LINUX
namespace
{
    /** The two Xlib calls of the read-back, on a connection of its own (the framework's is
        its own business), loaded at run time. */
    struct ServerReader
    {
        using OpenDisplay = ::Display* (*) (const char*);
        using GetImage = ::XImage* (*) (::Display*, ::Drawable, int, int, unsigned int, unsigned int, unsigned long,
                                        int);
        using Sync = int (*) (::Display*, int);

        // As with the key presses, a null display stands for any failed step, and onScreen()
        // checks only that.
        ServerReader()
        {
            x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
            if (x11 == nullptr)
                return;
            auto open = (OpenDisplay) dlsym (x11, "XOpenDisplay");
            getImage = (GetImage) dlsym (x11, "XGetImage");
            sync = (Sync) dlsym (x11, "XSync");
            if (open != nullptr && getImage != nullptr && sync != nullptr)
                display = open (nullptr);
        }

        void* x11 = nullptr;
        ::Display* display = nullptr;
        GetImage getImage = nullptr;
        Sync sync = nullptr;
    };

    ServerReader& reader()
    {
        static ServerReader instance; // kept for the life of the process, as the library is
        return instance;
    }
} // namespace
#endif

juce::Image onScreen (juce::Component& component)
{
#if JUCE_LINUX
    auto* peer = component.getPeer();
    auto& r = reader();
    if (peer == nullptr || r.display == nullptr)
        return {};
    const auto area = peer->getComponent().getLocalArea (&component, component.getLocalBounds());
    const auto scale = (float) peer->getPlatformScaleFactor();
    // Rounds outwards so that partly covered pixels are included: x 10, width 101 at scale 1.5
    // spans 15 to 166.5, which becomes 15 to 167, a width of 152.
    const auto physical = (area.toFloat() * scale).getSmallestIntegerContainer();
    if (physical.isEmpty())
        return {};
    r.sync (r.display, 0);
    // The rectangle is relative to the native window, in physical pixels. X requires it to lie
    // within a viewable window and otherwise raises a BadMatch error, which goes to the process's
    // Xlib error handler. The mask ~0ul asks for all colour planes.
    auto* grabbed = r.getImage (r.display, (::Drawable) peer->getNativeHandle(), physical.getX(), physical.getY(),
                                (unsigned int) physical.getWidth(), (unsigned int) physical.getHeight(), ~0ul, ZPixmap);
    if (grabbed == nullptr)
        return {};
    juce::Image image;
    // Only four-byte pixels are decoded; for other layouts the image stays invalid, which callers
    // see as an unreadable screen.
    if (grabbed->bits_per_pixel == 32)
    {
        image = juce::Image (juce::Image::ARGB, grabbed->width, grabbed->height, false);
        for (int y = 0; y < grabbed->height; ++y)
        {
            // Rows are stepped by bytes_per_line because they may be padded. The top byte of a
            // pixel carries no colour, so it is replaced by full opacity: 0x00123456 becomes
            // 0xff123456.
            const auto* row = reinterpret_cast<const juce::uint32*> (grabbed->data + y * grabbed->bytes_per_line);
            for (int x = 0; x < grabbed->width; ++x)
                image.setPixelAt (x, y, juce::Colour (0xff000000u | (row[x] & 0x00ffffffu)));
        }
    }
    // This is the call behind the XDestroyImage macro; it frees the pixel data too, so it must
    // come after the copy.
    grabbed->f.destroy_image (grabbed);
    // Back to the component's own size, so that the result can be compared pixel by pixel with
    // paint(): the 152 pixels above become 101 again.
    if (image.isValid() && scale != 1.0f)
        image = image.rescaled (area.getWidth(), area.getHeight());
    return image;
#else
    juce::ignoreUnused (component);
    return {};
#endif
}

bool screenMatchesFreshPaint (juce::Component& component, int deadlineMs, juce::Rectangle<int>* difference)
{
    auto* top = component.getTopLevelComponent();
    juce::Rectangle<int> differing;
    // Runs once per attempt and starts from an empty rectangle, so what remains at the end
    // describes the last attempt only.
    auto compare = [&]
    {
        differing = {};
        // The whole window painted afresh, cut to the component: whatever lies in front of it
        // (an always-on-top sibling) is in the picture as it is on the screen.
        const auto area = top->getLocalArea (&component, component.getLocalBounds());
        const auto fresh = paint (*top).getClippedImage (area);
        const auto shown = onScreen (component);
        // A screen that can't be read counts as wholly different, in the component's own
        // coordinates. Where onScreen() has no server to read, each attempt ends here and the wait
        // lasts until the deadline.
        if (! shown.isValid() || shown.getWidth() != fresh.getWidth() || shown.getHeight() != fresh.getHeight())
        {
            differing = area.withZeroOrigin();
            return false;
        }
        for (int y = 0; y < fresh.getHeight(); ++y)
            for (int x = 0; x < fresh.getWidth(); ++x)
            {
                const auto a = fresh.getPixelAt (x, y), b = shown.getPixelAt (x, y);
                // Each colour channel may be off by up to 8, so 100 against 108 still matches and
                // 109 does not. Alpha is not compared.
                if (std::abs (a.getRed() - b.getRed()) > 8 || std::abs (a.getGreen() - b.getGreen()) > 8 ||
                    std::abs (a.getBlue() - b.getBlue()) > 8)
                    differing =
                        differing.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : differing.getUnion ({ x, y, 1, 1 });
            }
        // The rectangle grows to hold each differing pixel: (3, 4) and (10, 6) give x 3, y 4,
        // width 8, height 3.
        return differing.isEmpty();
    };
    // Between attempts the message loop runs, which gives the framework the chance to paint;
    // blocking here instead would keep the old pixels on the screen.
    const bool same = PumpUntil::messagesUntil (compare, deadlineMs);
    if (difference != nullptr)
        *difference = differing;
    return same;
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
    // Narrow pictures still take up 60 pixels, to leave room for the caption; render() uses the
    // same minimum.
    const int w = juce::jmax (picture.getWidth(), 60);
    // A row's first picture is placed even when it is wider than the limit, and the sheet grows to
    // fit. With a limit of 1200, a 600 wide picture at x 8 moves the cursor to 620; a second would
    // end at 1220, so it starts a new row.
    if (cursorX > 8 && cursorX + w > maxWidth)
        newRow();
    items.push_back ({ picture, caption, cursorX, cursorY });
    cursorX += w + gap;
    rowHeight = juce::jmax (rowHeight, picture.getHeight() + captionHeight);
    width = juce::jmax (width, cursorX);
    // A 100 high picture in the first row makes the row 116 high and the sheet 8 + 116 + 8 = 132.
    height = juce::jmax (height, cursorY + rowHeight + 8);
}

void Gallery::newRow()
{
    // The next row starts below the tallest picture and its caption: after that 116 high row, at 8
    // + 116 + 12 = 136.
    cursorX = 8;
    cursorY += rowHeight + gap;
    rowHeight = 0;
}

juce::Image Gallery::render() const
{
    // The size was kept up to date by add(), so an empty gallery gives a blank 16 x 16 sheet.
    juce::Image sheet (juce::Image::ARGB, width, height, true);
    juce::Graphics g (sheet);
    g.fillAll (background);
    g.setFont (juce::Font (FeelAndLook::arialTypeface (false)).withHeight (11.0f));
    for (auto& item : items)
    {
        g.drawImageAt (item.picture, item.x, item.y);
        g.setColour (juce::Colour (0xffc8c8c8));
        // The text starts one pixel below the picture and is 14 high, which keeps it inside the 16
        // pixels add() reserved.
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
