// The editor's skin where a user meets it: the brushed-metal top bar, the octave strip's keys
// and window, the latency slider's - and + buttons, legible mixer captions and switches, key
// names beside the zone fields' arrows, the program page's switches and their names, and the
// library panel's buttons each whole and clickable. Pixel checks look at a few points or
// regions, never at whole pages; pictures for a person go to build/screenshots/26-*.png.

#include "editor/EditorRig.h"
#include "editor/KeyBrd.h"
#include "editor/MIDI_Setup.h"
#include "editor/OctaveKeyClass.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "library/LibClass.h"
#include "library/Lib_Manager_Comp.h"
#include "pages/ChMixerComp.h"
#include "pages/ControlsRules.h"
#include "pages/Mixer_Channel.h"
#include "pages/PrgSelClass.h"
#include "selectors/ProgPanel.h"
#include "selectors/StpSelClass.h"
#include "selectors/ZonesArray.h"
#include "support/PumpUntil.h"
#include "support/Screenshots.h"
#include "widgets/FeelAndLook.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsCont.h"
#include "widgets/StsGrid.h"
#include "widgets/VelCont.h"

#include <cmath>
#include <set>

namespace
{
float luminance (juce::Colour c)
{
    auto channel = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return (float) (0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue()));
}

/** The contrast ratio of the lightest and the darkest pixel of a region (1 to 21). */
float contrastIn (const juce::Image& image, juce::Rectangle<int> area)
{
    float lo = 1.0f, hi = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const float l = luminance (image.getPixelAt (x, y));
            lo = juce::jmin (lo, l);
            hi = juce::jmax (hi, l);
        }
    return (hi + 0.05f) / (lo + 0.05f);
}

/** How well a text stands out: the largest contrast ratio between a pixel of the picture with
    the text and the same pixel of the picture without it (1 when no pixel differs). */
float textContrast (const juce::Image& withText, const juce::Image& withoutText)
{
    float best = 1.0f;
    for (int y = 0; y < withText.getHeight(); ++y)
        for (int x = 0; x < withText.getWidth(); ++x)
        {
            const float a = luminance (withText.getPixelAt (x, y)), b = luminance (withoutText.getPixelAt (x, y));
            best = juce::jmax (best, (juce::jmax (a, b) + 0.05f) / (juce::jmin (a, b) + 0.05f));
        }
    return best;
}

/** The pixels where two pictures of one size differ. */
juce::RectangleList<int> differences (const juce::Image& a, const juce::Image& b)
{
    juce::RectangleList<int> out;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                out.addWithoutMerging ({ x, y, 1, 1 });
    return out;
}

juce::Rectangle<int> sizeLimit (bool largest)
{
    juce::ComponentBoundsConstrainer limits;
    editorSizeLimits (limits);
    return largest ? juce::Rectangle<int> (limits.getMaximumWidth(), limits.getMaximumHeight())
                   : juce::Rectangle<int> (limits.getMinimumWidth(), limits.getMinimumHeight());
}

struct Skin : EditorRig
{
    MainComp& shown()
    {
        auto& m = open();
        // Shown, as a host shows it: a click is found only in a visible component tree.
        editor->setVisible (true);
        m.showPage (PageCommand::AboutOverlay, false);
        pump (5);
        return m;
    }

    /** Program mode with the first organ program of the factory library on channel 1, chosen
        in the page's list as a user chooses it; false when the page does not get there. */
    bool showFactoryOrgan (MainComp& m)
    {
        constexpr int factoryOrgan = 73;
        m.selectPlayMode (1);
        auto shows = [&m] (int program)
        {
            auto* page = m.programPage.get();
            return page != nullptr && m.programOpen && page->display->number == program && ! page->refreshPending;
        };
        if (! PumpUntil::messagesUntil ([&] { return shows (1); }))
            return false;
        m.programPage.get()->chooser->list->selectObject (factoryOrgan, true);
        return PumpUntil::messagesUntil ([&] { return shows (factoryOrgan); });
    }

    /** The editor at the smallest, the default and the largest size, each saved. */
    void shootThreeSizes (const juce::String& name)
    {
        const auto smallest = sizeLimit (false), largest = sizeLimit (true);
        for (auto size : { smallest, juce::Rectangle<int> (1028, 730), largest })
        {
            editor->setSize (size.getWidth(), size.getHeight());
            pump (20);
            EXPECT_TRUE (Screenshots::save (*editor, "26-" + name + "-" + juce::String (size.getWidth()) + "x" +
                                                         juce::String (size.getHeight()))
                             .existsAsFile());
        }
        editor->setSize (1028, 730);
        pump (5);
    }
};
} // namespace

// -- the top bar -----------------------------------------------------------------------------

TEST_F (Skin, TheTopBarIsTheBrushedMetalPanelAtEveryWidth)
{
    auto& m = shown();
    for (int width : { sizeLimit (false).getWidth(), 1028, sizeLimit (true).getWidth() })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, 730);
        const auto picture = Screenshots::paint (m);
        // The panel's light upper border runs along the top, and below it the brushed texture
        // (lines of differing shade), where a flat gradient has one shade per row.
        const int x = width / 2;
        EXPECT_GT (luminance (picture.getPixelAt (x, 1)), 0.5f);
        std::set<juce::uint32> shades;
        for (int y = 8; y < 20; ++y)
            shades.insert (picture.getPixelAt (x, y).getARGB());
        EXPECT_GT (shades.size(), 3u);
    }
}

// -- the keyboard panel's octave strip ---------------------------------------------------------

TEST_F (Skin, TheOctaveStripShowsItsKeysAndFramesTheWindowTheKeysPlay)
{
    auto& m = shown();
    m.showPage (PageCommand::Keyboard, true);
    auto& strip = m.keyboard->octaveStrip;
    for (int startNote : { 0, 36, 72 })
    {
        SCOPED_TRACE (startNote);
        // Picked as a user does, by a click on the strip; the x that gives each window.
        const float s = strip.scale;
        const float x = ((float) (startNote / 12) * 7.0f + 3.0f) * 3.573f * s + 25.0f * s * s;
        strip.mouseDown (mouseAt (strip, x, 4.0f));
        ASSERT_EQ (strip.startNote, startNote);
        const auto picture = Screenshots::paint (strip);
        const int k = startNote / 12;
        const int left = (int) (25 * k * s), right = (int) ((25 * (k + 5) + 4) * s);
        const int middle = picture.getHeight() / 2;
        // The frame marks the window's edges (the top window reaches past the last note).
        EXPECT_EQ (picture.getPixelAt (left, middle), juce::Colour (OctaveKeyClass::windowFrameColour));
        if (right <= picture.getWidth())
        {
            EXPECT_EQ (picture.getPixelAt (right - 1, middle), juce::Colour (OctaveKeyClass::windowFrameColour));
        }
        // Inside the window the black keys stand out from the white ones: along the upper
        // part, five dark keys per octave.
        int blackKeys = 0;
        bool dark = false;
        for (int px = left + 2; px < juce::jmin (right, picture.getWidth()) - 2; ++px)
        {
            const bool nowDark = luminance (picture.getPixelAt (px, picture.getHeight() / 3)) < 0.15f;
            if (nowDark && ! dark)
                ++blackKeys;
            dark = nowDark;
        }
        EXPECT_GE (blackKeys, 4 * 5);
        // Outside the window the keys are dimmed, inside they are not: the lower part of the
        // keys (white only) compared over a few pixels on either side.
        auto meanOfKeys = [&] (int from, int to)
        {
            float sum = 0.0f;
            int n = 0;
            for (int px = from; px < to; ++px)
                for (int py = picture.getHeight() - 4; py < picture.getHeight() - 1; ++py, ++n)
                    sum += luminance (picture.getPixelAt (px, py));
            return sum / (float) juce::jmax (1, n);
        };
        const float inside = meanOfKeys (left + 4, left + 24);
        const float outside = k == 0 ? meanOfKeys (right + 4, right + 24) : meanOfKeys (2, juce::jmin (22, left - 2));
        EXPECT_GT (inside, 0.3f);
        EXPECT_LT (outside, inside * 0.75f);
    }
}

// -- the latency slider ----------------------------------------------------------------------

TEST_F (Skin, TheLatencySlidersMinusAndPlusStepTheEnginesLatency)
{
    auto& m = shown();
    engine().hostUsesLatency = 0;
    engine().latencyMode = 0;
    engine().sampleRateCode = 1;
    engine().userLatencies = { 0, 0, 0, 0, 0, 0, 0 };
    m.showMidiSetup (true);
    auto& slider = m.midiSetup->latencyPanel.delaySlider;
    ASSERT_TRUE (slider.isVisible() && m.midiSetup->latencyPanel.isVisible());

    // Both buttons are drawn: a light sign on each end, the track dark between them.
    const auto picture = Screenshots::paint (slider);
    EXPECT_GT (luminance (picture.getPixelAt (9, 9)), 0.6f) << "minus";
    EXPECT_GT (luminance (picture.getPixelAt (191, 9)), 0.6f) << "plus";
    EXPECT_GT (luminance (picture.getPixelAt (191, 5)), 0.6f) << "plus, upright bar";
    EXPECT_LT (luminance (picture.getPixelAt (9, 5)), 0.3f) << "minus has no upright bar";

    struct Button
    {
        const char* name;
        int x;
        bool raises;
    };
    for (const auto& button : { Button { "plus", 191, true }, Button { "minus", 9, false } })
    {
        SCOPED_TRACE (button.name);
        const juce::Rectangle<int> area (button.x - 9, 0, 18, 18);
        // The button is where the click lands: nothing lies over it.
        const auto centre = editor->getLocalPoint (&slider, area.getCentre());
        ASSERT_EQ (editor->getComponentAt (centre), &slider);

        const int before = engine().parameterLatencyMs();
        slider.mouseDown (mouseAt (slider, (float) button.x, 9.0f));
        pump (350); // held: it steps every 100 ms
        slider.mouseUp (mouseAt (slider, (float) button.x, 9.0f));
        slider.dispatchPendingMessages();
        m.midiSetup->latencyPanel.dispatchPendingMessages();
        const int after = engine().parameterLatencyMs();
        EXPECT_EQ (after, (int) slider.value) << "the engine holds what the slider shows";
        if (button.raises)
        {
            EXPECT_GT (after, before);
        }
        else
        {
            EXPECT_LT (after, before);
        }
    }
}

// -- the mixer --------------------------------------------------------------------------------

TEST_F (Skin, TheMixersOutputCaptionIsUncoveredAndItsSwitchWordsRead)
{
    auto& m = shown();
    auto& mixer = *m.mixerPage.get();
    for (int channel : { 0, 15 })
    {
        SCOPED_TRACE (channel);
        auto& strip = *mixer.strips[channel];
        const auto caption = ChMixerComp::outputCaptionArea();
        for (auto* c : strip.controls)
            EXPECT_FALSE (c->getBounds().intersects (caption)) << "control " << c->controlId;
        // Nothing paints over the caption: the strip with its controls shows there exactly what
        // its background picture holds, light letters on a dark plate.
        const auto picture = Screenshots::paint (strip);
        for (int y = caption.getY(); y < caption.getBottom(); ++y)
            for (int x = caption.getX(); x < caption.getRight(); ++x)
                ASSERT_EQ (picture.getPixelAt (x, y), strip.background.getPixelAt (x, y)) << x << ", " << y;
        EXPECT_GT (contrastIn (picture, caption.reduced (4, 2)), 4.5f);
    }

    // The output switches' words stand out from their button at both values.
    auto& outputSwitch = *mixer.control (3, 1);
    const auto words = outputSwitch.valueNames;
    for (int value : { 0, 1 })
    {
        SCOPED_TRACE (value);
        outputSwitch.setValue (value, {});
        outputSwitch.valueNames = words;
        const auto withWord = Screenshots::paint (outputSwitch);
        outputSwitch.valueNames.clear();
        const auto without = Screenshots::paint (outputSwitch);
        outputSwitch.valueNames = words;
        EXPECT_GT (textContrast (withWord, without), 4.5f);
    }
}

TEST (SkinNumberBox, ANameTooLongForItsBoxEndsInAnEllipsis)
{
    const auto font = juce::Font (FeelAndLook::arial (StsCont::numberBoxFontHeight));
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    struct Row
    {
        const char* name;
        const char* text;
        float width;
        bool cut;
    };
    const Row rows[] = {
        { "fits", "39", 50.0f, false },
        { "a long chain name", "39 FX Chain 0039", 50.0f, true },
        { "cut at a space: the space goes", "12 Big Hall Reverb", 48.0f, true },
        { "no room at all", "39 FX Chain", 2.0f, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto shown = StsCont::fitWithEllipsis (font, row.text, row.width);
        EXPECT_LE (font.getStringWidthFloat (shown), row.width);
        if (! row.cut)
        {
            EXPECT_EQ (shown, row.text);
            continue;
        }
        if (shown.isEmpty())
            continue;
        EXPECT_TRUE (shown.endsWith (ellipsis)) << shown;
        const auto kept = shown.dropLastCharacters (1);
        EXPECT_TRUE (juce::String (row.text).startsWith (kept));
        EXPECT_FALSE (kept.endsWithChar (' '));
    }
}

// -- the setup page's zone fields -------------------------------------------------------------

TEST_F (Skin, EveryKeyNameInAZoneFieldStaysClearOfTheDropArrow)
{
    auto& m = shown();
    m.selectPlayMode (2);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.setupPage.get() != nullptr; }));
    auto& low = *m.setupPage.get()->zones->lowControls[0];
    ASSERT_EQ (low.style, VelCont::DragField);
    const int arrowLeft = (int) ((float) (low.getWidth() / low.scale - VelCont::arrowWidth) * low.scale);
    const auto colour = low.valueColour;
    for (int note = 0; note <= 127; ++note)
    {
        low.setValue (note);
        low.valueColour = colour;
        const auto withName = Screenshots::paint (low);
        low.valueColour = juce::Colours::transparentBlack;
        const auto without = Screenshots::paint (low);
        low.valueColour = colour;
        const auto text = differences (withName, without);
        ASSERT_FALSE (text.isEmpty()) << low.valueText();
        EXPECT_LE (text.getBounds().getRight(), arrowLeft) << low.valueText();
    }
}

// -- the program page's switches ---------------------------------------------------------------

TEST (SkinSwitch, OnAndOffReadFromTheFillAndTheTextInBothColours)
{
    for (int colourMode : { 0, 1 })
    {
        SCOPED_TRACE (colourMode);
        StsCont s;
        s.configure (0, {}, 0, 0, 52, 34, 0, 127, StyleToggle);
        s.switchColourMode = colourMode;
        juce::Image states[2];
        for (int on : { 0, 1 })
        {
            s.setValue (on * 127, {});
            s.innerText.clear();
            states[on] = Screenshots::paint (s);
            s.innerText = " "; // the same switch with no word on it
            const auto blank = Screenshots::paint (s);
            s.innerText.clear();
            EXPECT_GT (textContrast (states[on], blank), 4.5f) << (on ? "ON" : "OFF");
        }
        // Inside the box, not only on its outline: the fill and the word change.
        const juce::Rectangle<int> inside (5, 34 - 20 + 3, 52 - 10, 13);
        int changed = 0;
        for (auto r : differences (states[0], states[1]))
            changed += inside.contains (r) ? 1 : 0;
        EXPECT_GT (changed, inside.getWidth() * inside.getHeight() / 2);
    }
}

TEST_F (Skin, TheOrganSwitchesAreNamedAndAClickOnOneTurnsItOver)
{
    auto& m = shown();
    ASSERT_TRUE (showFactoryOrgan (m));
    auto& page = *m.programPage.get();
    ASSERT_EQ (page.panelKind, 99) << "an organ program";

    for (int i = 0; i < ControlsRules::numPositions; ++i)
    {
        SCOPED_TRACE (ControlsRules::organSwitchNames[i]);
        auto& sw = *page.controls[page.firstSwitchControl + i];
        ASSERT_EQ (sw.style, StyleToggle);
        // The name stands in the switch's own free band above its box, over no other control.
        const auto caption = PrgSelClass::organSwitchCaption (i);
        for (int c = 0; c < page.controlCount; ++c)
            if (page.controls[c] != &sw)
                EXPECT_FALSE (page.controls[c]->getBounds().intersects (caption)) << c;
        EXPECT_GE (caption.getBottom(), sw.getY());
        EXPECT_LE (caption.getBottom(), sw.getBottom() - 20) << "above the box";
        EXPECT_GT (contrastIn (page.panelCache, caption.reduced (4, 1)), 4.5f);
    }

    // A click at the middle of the first switch's box reaches it and turns its row over.
    auto& brake = *page.controls[page.firstSwitchControl];
    const int row = brake.controlId;
    const juce::Point<int> boxCentre (brake.getWidth() / 2, brake.getHeight() - 10);
    const auto inEditor = editor->getLocalPoint (&brake, boxCentre);
    ASSERT_EQ (editor->getComponentAt (inEditor), &brake);
    const int before = engine().currentValue (row);
    const auto look = Screenshots::paint (brake);
    brake.mouseDown (mouseAt (brake, (float) boxCentre.x, (float) boxCentre.y));
    brake.mouseUp (mouseAt (brake, (float) boxCentre.x, (float) boxCentre.y));
    EXPECT_EQ (engine().currentValue (row), before > 0 ? 0 : 127);
    EXPECT_FALSE (differences (look, Screenshots::paint (brake)).isEmpty()) << "shows its new state";
}

// -- the library panel ---------------------------------------------------------------------------

TEST (SkinLibrary, EveryButtonIsWholeAndAClickAtItsMiddleHitsIt)
{
    HeadlessProcessor plugin { false };
    LibClass panel (plugin.processor->editorBridge, {});
    panel.setVisible (true);
    panel.fileList->selectedEntry = 0; // all seven shown
    for (int height : { 528, 600, 460, 400, 300 })
    {
        SCOPED_TRACE (height);
        panel.setSize (520, height);
        int shown = 0;
        for (auto* b : panel.buttons)
        {
            if (! b->isVisible())
                continue;
            ++shown;
            EXPECT_TRUE (panel.getLocalBounds().contains (b->getBounds())) << b->caption;
            for (auto* other : panel.buttons)
                if (other != b && other->isVisible())
                    EXPECT_FALSE (b->getBounds().intersects (other->getBounds()))
                        << b->caption << " / " << other->caption;
            EXPECT_EQ (panel.getComponentAt (b->getBounds().getCentre()), b) << b->caption;
        }
        EXPECT_EQ (shown, LibClass::numButtons);
    }
    // The window's panel keeps the specified places where they fit: LOAD at the top, APPLY
    // 100 above the bottom, ADD CURRENT 360 above it.
    panel.setSize (520, 600);
    EXPECT_EQ (panel.button (LibClass::loadId)->getY(), 10);
    EXPECT_EQ (panel.button (LibClass::clearAllId)->getY(), 170);
    EXPECT_EQ (panel.button (LibClass::addCurrentId)->getY(), 600 - 360);
    EXPECT_EQ (panel.button (LibClass::applyId)->getY(), 600 - 100);
}

// -- pictures for a person ---------------------------------------------------------------------

TEST_F (Skin, PicturesOfEachChangedViewAtTheSmallestDefaultAndLargestSize)
{
    auto& m = shown();
    rig.instrument.deliverReplies();
    pump (20);
    shootThreeSizes ("mixer");

    m.showPage (PageCommand::Keyboard, true);
    shootThreeSizes ("keyboard");
    m.showPage (PageCommand::Keyboard, false);

    engine().hostUsesLatency = 0;
    engine().latencyMode = 0;
    engine().sampleRateCode = 1;
    engine().userLatencies = { 0, 120, 0, 0, 0, 0, 0 };
    m.showMidiSetup (true);
    shootThreeSizes ("midi-window");
    m.showMidiSetup (false);

    m.selectPlayMode (1);
    ASSERT_TRUE (PumpUntil::messagesUntil (
        [&] { return m.programOpen && m.programPage->display->number == 1 && ! m.programPage->refreshPending; }));
    shootThreeSizes ("program-synth");
    ASSERT_TRUE (showFactoryOrgan (m));
    shootThreeSizes ("program-organ");

    m.selectPlayMode (2);
    ASSERT_TRUE (PumpUntil::messagesUntil ([&] { return m.setupPage.get() != nullptr && m.setupPage->isVisible(); }));
    pump (50);
    shootThreeSizes ("setup-page");

    // The widest key names in a zone's key field, drawn four times their size.
    auto& low = *m.setupPage.get()->zones->lowControls[0];
    Screenshots::Gallery keyNames (600);
    for (int note : { 1, 3, 61, 127 })
    {
        low.setValue (note);
        const auto picture = Screenshots::paint (low);
        keyNames.add (
            picture.rescaled (picture.getWidth() * 4, picture.getHeight() * 4, juce::Graphics::lowResamplingQuality),
            low.valueText());
    }
    EXPECT_TRUE (keyNames.save ("26-zone-key-names").existsAsFile());
}

TEST (SkinLibrary, PictureOfTheLibraryPanel)
{
    HeadlessProcessor plugin { false };
    Lib_Manager_Comp content (plugin.processor->editorBridge);
    content.setSize (900, 620);
    auto* libraryButton = content.button (Lib_Manager_Comp::libraryId);
    ASSERT_NE (libraryButton, nullptr);
    libraryButton->mouseDown (mouseAt (*libraryButton, 10.0f, 10.0f));
    ASSERT_NE (content.libraryView, nullptr);
    EXPECT_TRUE (Screenshots::save (content, "26-library").existsAsFile());
    content.libraryView->fileList->sourceFile = juce::File();
}
