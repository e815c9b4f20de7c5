// The embedded skin: every picture of the artwork table is carried at its exact size, its
// frames fit the picture, and the committed files are the ones our artwork code draws.

#include "widgets/SkinImages.h"
#include "SkinArt.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

TEST (SkinImages, EveryInventoryFileIsEmbeddedAtItsSizeWithItsFramesInside)
{
    ASSERT_GE (SkinArt::inventory().size(), 75u);
    for (auto& spec : SkinArt::inventory())
    {
        SCOPED_TRACE (spec.fileName);
        const auto image = skinImage (spec.fileName);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), spec.width);
        EXPECT_EQ (image.getHeight(), spec.height);
        // Every frame lies inside the picture (the strips' exact widths are checked below).
        EXPECT_LE (spec.originX + (spec.columns - 1) * spec.pitchX + spec.cellWidth, spec.width);
        EXPECT_LE ((spec.rows - 1) * spec.pitchY + spec.cellHeight, spec.height);
        EXPECT_EQ (SkinArt::find (spec.fileName), &spec) << "listed twice";
    }
}

TEST (SkinImages, FilmStripsHaveTheirFramePitches)
{
    struct Case
    {
        const char* name;
        int frames, pitch, origin, frameWidth;
    };
    const Case cases[] = {
        { "knob_strip.png", 55, 47, 0, 46 },         { "knob_strip_lit.png", 55, 47, 0, 46 },
        { "jog_wheel_strip_0.png", 9, 101, 0, 100 }, { "jog_wheel_strip_3.png", 9, 101, 0, 100 },
        { "wheel_film_strip.png", 35, 68, 1, 65 },   { "strip_led_sheet.png", 11, 3, 0, 3 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* spec = SkinArt::find (c.name);
        ASSERT_NE (spec, nullptr);
        EXPECT_EQ (spec->columns, c.frames);
        EXPECT_EQ (spec->pitchX, c.pitch);
        EXPECT_EQ (spec->originX, c.origin);
        EXPECT_EQ (spec->cellWidth, c.frameWidth);
        EXPECT_EQ (spec->width, c.origin + (c.frames - 1) * c.pitch + c.frameWidth);
    }
}

TEST (SkinImages, MissingNamesGiveAnEmptyImage)
{
    EXPECT_FALSE (skinImage ("no_such_picture.png").isValid());
    EXPECT_FALSE (skinImage ("").isValid());
    EXPECT_FALSE (skinImage (nullptr).isValid());
    // The fonts are embedded too, but they are no pictures.
    EXPECT_FALSE (skinImage ("LiberationSans-Regular.ttf").isValid());
}

TEST (SkinImages, CommittedFilesAreWhatTheArtworkCodeDraws)
{
    // Someone changed the artwork code without rebuilding resources/images (target
    // veltmore_skin_images), or edited a picture by hand.
    for (auto& spec : SkinArt::inventory())
    {
        SCOPED_TRACE (spec.fileName);
        const auto embedded = skinImage (spec.fileName);
        const auto drawn = SkinArt::draw (spec);
        ASSERT_EQ (embedded.getBounds(), drawn.getBounds());
        const juce::Image::BitmapData a (embedded, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (drawn, juce::Image::BitmapData::readOnly);
        int worst = 0, differing = 0;
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
            {
                // Compared as drawn (premultiplied): a faint pixel's colour comes back from
                // the file's unpremultiplied form only to within its alpha's precision.
                const auto p = a.getPixelColour (x, y).getPixelARGB(), q = b.getPixelColour (x, y).getPixelARGB();
                // Fully transparent pixels may carry any colour, and nearly transparent ones
                // keep little of it through the file.
                if (p.getAlpha() < 16 && q.getAlpha() < 16)
                    continue;
                const int d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
                worst = juce::jmax (worst, d);
                // The file keeps opaque pixels exactly; translucent ones only to within a few
                // steps of their alpha's precision (the worst case above).
                if (p.getAlpha() == 255 && q.getAlpha() == 255)
                    differing += d > 1 ? 1 : 0;
            }
        // Compilers may round the last bit of an anti-aliased edge differently.
        EXPECT_LE (worst, 3);
        EXPECT_LE (differing, spec.width * spec.height / 100 + 1);
    }
}

TEST (SkinImages, GalleryOfEveryPictureIsWrittenAndReadsBack)
{
    // Large pictures are shown at most 600 pixels wide so that the sheet stays readable.
    Screenshots::Gallery gallery (1600);
    for (auto& spec : SkinArt::inventory())
    {
        auto picture = skinImage (spec.fileName);
        if (picture.getWidth() > 600)
            picture = picture.rescaled (600, juce::jmax (1, picture.getHeight() * 600 / picture.getWidth()));
        gallery.add (picture, spec.fileName);
    }
    const auto file = gallery.save ("15-skin-images");
    ASSERT_TRUE (file.existsAsFile());
    const auto back = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (back.getBounds(), gallery.render().getBounds());
}
