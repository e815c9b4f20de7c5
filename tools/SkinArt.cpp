/*
 * Turns a table of picture names, sizes and frame layouts into finished images. The table is built
 * on first use and then stays fixed; a lookup walks it by file name and hands out a pointer into
 * it. Drawing makes a cleared image of the entry's size and passes it to the artwork's own table
 * of painters, which is keyed by the same file names. Where no painter answers to the name, the
 * image is filled with one flat colour, so an entry here is enough to get a picture of the right
 * size.
 */
#include "SkinArt.h"
#include "SkinArtwork.h"

#include <cstring>

namespace SkinArt
{
namespace
{
    // The values fill ImageSpec by position, so a field added or moved in the struct silently
    // shifts them here and in the two helpers below wherever the types still fit.
    ImageSpec single (const char* name, int w, int h)
    {
        return { name, w, h, 1, 1, 0, 0, 0, w, h };
    }

    // The last frame has to end inside the picture: origin + pitch * (frames - 1) + frameWidth
    // must not exceed w. For the knob strip that is 0 + 47 * 54 + 46 = 2584, its full width; for
    // the wheel strip 1 + 68 * 34 + 65 = 2378.
    ImageSpec strip (const char* name, int w, int h, int frames, int pitch, int origin, int frameWidth)
    {
        return { name, w, h, frames, 1, pitch, 0, origin, frameWidth, h };
    }

    // Cells touch, so the pitch equals the cell size. The picture may be larger than its cells:
    // the LCD sheet uses 21 * 212 = 4452 of 4453 columns and 5 * 103 = 515 of 520 rows.
    ImageSpec sheet (const char* name, int w, int h, int columns, int rows, int cellW, int cellH)
    {
        return { name, w, h, columns, rows, cellW, cellH, 0, cellW, cellH };
    }

    std::vector<ImageSpec> makeInventory()
    {
        // A name must match its key in the painters' table letter for letter, or draw falls back
        // to the flat colour. Widths and heights are also relied on by painters with fixed
        // coordinates, so change both together.
        return {
            // Brushed-metal panel: tile, shading, border edges and corners.
            single ("panel_tile.png", 1009, 114),
            single ("panel_shading.png", 953, 253),
            single ("panel_edge_top.png", 50, 7),
            single ("panel_edge_bottom.png", 50, 7),
            single ("panel_edge_left.png", 7, 50),
            single ("panel_edge_right.png", 7, 50),
            single ("panel_corner_top_left.png", 7, 7),
            single ("panel_corner_top_right.png", 7, 7),
            single ("panel_corner_bottom_left.png", 7, 7),
            single ("panel_corner_bottom_right.png", 7, 7),
            // Raised bezel ring around headers.
            single ("bezel_corner_top_left.png", 10, 10),
            single ("bezel_corner_top_right.png", 10, 10),
            single ("bezel_corner_bottom_right.png", 10, 10),
            single ("bezel_corner_bottom_left.png", 10, 10),
            single ("bezel_edge_top.png", 267, 4),
            single ("bezel_edge_bottom.png", 267, 4),
            single ("bezel_edge_left.png", 4, 425),
            single ("bezel_edge_right.png", 4, 425),
            // Small rotary knob (55 positions) and the fader cap.
            single ("knob_shadow.png", 48, 48),
            strip ("knob_strip.png", 2584, 46, 55, 47, 0, 46),
            strip ("knob_strip_lit.png", 2584, 46, 55, 47, 0, 46),
            single ("fader_cap.png", 36, 13),
            // LCD display: category pictures and the small panel.
            sheet ("lcd_category_sheet.png", 4453, 520, 21, 5, 212, 103),
            single ("lcd_small_panel.png", 216, 48),
            // Value fields and the menu bar.
            single ("value_body.png", 200, 22),
            single ("value_arrow.png", 14, 22),
            single ("value_highlight.png", 113, 17),
            single ("value_body_small.png", 200, 18),
            single ("value_arrow_small.png", 14, 18),
            // Jog wheel: 36 positions over four strips of 9.
            strip ("jog_wheel_strip_0.png", 908, 100, 9, 101, 0, 100),
            strip ("jog_wheel_strip_1.png", 908, 100, 9, 101, 0, 100),
            strip ("jog_wheel_strip_2.png", 908, 100, 9, 101, 0, 100),
            strip ("jog_wheel_strip_3.png", 908, 100, 9, 101, 0, 100),
            // Check box and millisecond slider.
            single ("check_but_on.png", 20, 11),
            single ("check_but_off.png", 20, 11),
            single ("check_but_pressed.png", 20, 11),
            single ("rate_slider_normal.png", 200, 18),
            single ("rate_slider_pressed.png", 200, 18),
            // Object lists.
            single ("list_background.png", 246, 360),
            single ("list_thumb.png", 25, 43),
            // Switch, number box and cycle styles of the control.
            single ("led.png", 19, 12),
            single ("led_pressed.png", 19, 12),
            single ("number_box.png", 54, 13),
            single ("cycle_up.png", 34, 11),
            single ("cycle_down.png", 34, 11),
            // Shell: meter, wheels, wood sides, keyboards, logo, about picture.
            single ("vu_meter_column.png", 3, 107),
            strip ("wheel_film_strip.png", 2378, 260, 35, 68, 1, 65),
            single ("wood_side.png", 22, 768),
            single ("zone_key_keyboard.png", 341, 14),
            single ("header_logo.png", 564, 62),
            single ("about_picture.png", 500, 375),
            single ("keyboard_header.png", 1216, 24),
            single ("wheel_housing.png", 81, 206),
            single ("key_white_up.png", 25, 152),
            single ("key_white_down.png", 25, 152),
            single ("key_black_up.png", 16, 100),
            single ("key_black_down.png", 16, 100),
            single ("octave_strip.png", 269, 18),
            single ("velocity_box.png", 27, 13),
            // Program page pictures and drawbar handles.
            single ("synth_panel.png", 1006, 604),
            single ("organ_panel.png", 976, 221),
            single ("drawbar_brown.png", 32, 151),
            single ("drawbar_white.png", 32, 151),
            single ("drawbar_black.png", 32, 151),
            // Channel controller strip of the CONTROLS page.
            single ("strip_face.png", 230, 80),
            single ("strip_bar_cap.png", 6, 15),
            strip ("strip_led_sheet.png", 33, 42, 11, 3, 0, 3),
            single ("strip_marker.png", 13, 17),
            // Mixer name slots.
            single ("name_slot_label.png", 58, 18),
            single ("name_slot_button.png", 58, 44),
            // Library manager.
            single ("library_button_body.png", 200, 48),
            single ("library_button_cap.png", 10, 48),
            sheet ("library_icon_sheet.png", 1054, 126, 21, 5, 50, 25),
            single ("title_bar.png", 53, 17),
            single ("title_bar_lit.png", 53, 17),
            // Setup selector zone rows.
            single ("zone_program_box.png", 181, 22),
        };
    }

    bool is (const ImageSpec& spec, const char* name)
    {
        return std::strcmp (spec.fileName, name) == 0;
    }

    // Pictures that no drawing below covers fall back to one flat colour.
    juce::Colour placeholderColour (const ImageSpec&)
    {
        return juce::Colour (0xff3a3d42);
    }
} // namespace

const std::vector<ImageSpec>& inventory()
{
    // A function-local static is built once, even when several threads call first. The vector is
    // const and is not resized later, so pointers returned by find stay valid until the program
    // ends.
    static const std::vector<ImageSpec> all = makeInventory();
    return all;
}

const ImageSpec* find (const char* fileName)
{
    // A linear search that stops at the first match. The text is compared, not the address, so
    // fileName must not be null but may come from any buffer.
    for (auto& spec : inventory())
        if (is (spec, fileName))
            return &spec;
    return nullptr;
}

juce::Image draw (const ImageSpec& spec)
{
    // The image starts fully transparent because many painters leave corners or gaps undrawn. The
    // software image type keeps the drawing in JUCE's own renderer instead of the platform's,
    // which could smooth edges differently.
    juce::Image image (juce::Image::ARGB, spec.width, spec.height, true, juce::SoftwareImageType());
    if (! Artwork::paint (spec, image))
    {
        // When paint returns false it has not touched the image, so this fill is all the picture
        // contains.
        juce::Graphics g (image);
        g.fillAll (placeholderColour (spec));
    }
    return image;
}
} // namespace SkinArt
