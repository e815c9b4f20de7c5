// The value control: what each style reports for presses, drags, releases and wheel steps,
// how a shown value maps to knob frames and fader caps, and that the control never changes
// its own value in answer to the mouse.

#include "widgets/StsCont.h"
#include "engine/EngineTypes.h"
#include "support/Screenshots.h"
#include "widgets/FeelAndLook.h"
#include "widgets/SkinImages.h"
#include "widgets/WidgetEvents.h"

#include <gtest/gtest.h>

#include <vector>

using namespace WidgetEvents;

namespace
{
// Keeps every reported word in arrival order, so a test can check how many reports came as well as
// what the last one said.
struct Reports : StsContListener
{
    void stsContChanged (StsCont*, juce::uint64 word) override { words.push_back (word); }
    std::vector<juce::uint64> words;
    // With no report yet this gives -1, and lastValue gives -99999. Neither is a kind or value
    // expected in these tests, so a silent control cannot pass as one that reported.
    int lastKind() const { return words.empty() ? -1 : UiEventWord::kind (words.back()); }
    int lastValue() const { return words.empty() ? -99999 : UiEventWord::value (words.back()); }
};

struct Control
{
    // The box sits at 0, 0 and takes the height as its last argument, because the fader and
    // drawbar cases need a taller one than the default 80. The range is in place before any test
    // calls setValue, which limits the value to it.
    Control (int style, int minV, int maxV, const juce::String& label = {}, int w = 60, int h = 80)
    {
        c.configure (5, label, 0, 0, w, h, minV, maxV, style);
        c.addListener (&reports);
    }
    StsCont c;
    Reports reports;
};
} // namespace

TEST (StsCont, KnobFramesAndFaderCapsFollowTheShownValue)
{
    // One row: a range, the value shown in it and the knob picture expected for that value.
    struct KnobCase
    {
        int minV, maxV, value, frame;
    };
    // Frames run from 0 to 54 and the last one is reached before the maximum: in 0..127 both 119
    // and 127 give 54, while 118 still gives 53. The -64..63 rows show that the distance from the
    // minimum counts, not the value itself.
    const KnobCase knobs[] = {
        { 0, 127, 0, 0 },    { 0, 127, 64, 29 },  { 0, 127, 118, 53 }, { 0, 127, 119, 54 }, { 0, 127, 127, 54 },
        { -64, 63, -64, 0 }, { -64, 63, 63, 54 }, { 0, 14, 7, 28 },    { 5, 5, 5, 0 }, // an empty range shows the first
                                                                                       // frame instead of dividing by
                                                                                       // zero
    };
    for (auto& k : knobs)
    {
        SCOPED_TRACE (juce::String (k.minV) + ".." + juce::String (k.maxV) + " at " + juce::String (k.value));
        Control knob (StyleKnob, k.minV, k.maxV);
        knob.c.setValue (k.value, "x");
        EXPECT_EQ (knob.c.knobFrame, k.frame);
    }

    struct CapCase
    {
        int style, minV, maxV, value, cap;
    };
    // The cap position is a pixel row, so it falls as the value rises: a fader's cap moves from
    // 138 at the minimum up to 1 at the maximum, a drawbar's from 110 up to 1. An empty or
    // reversed range leaves the cap at its minimum position.
    const CapCase caps[] = {
        { StyleFader, 0, 127, 0, 138 },   { StyleFader, 0, 127, 127, 1 },   { StyleFader, 0, 127, 64, 68 },
        { StyleFader, 0, 127, 500, 1 }, // limited to the range first
        { StyleFader, 3, 3, 3, 138 },   // empty range: a fixed cap, no division by zero
        { StyleFader, 10, 2, 5, 138 },  // reversed range
        { StyleDrawbar, 0, 127, 0, 110 }, { StyleDrawbar, 0, 127, 127, 1 }, { StyleDrawbar, 0, 0, 0, 110 },
    };
    for (auto& k : caps)
    {
        SCOPED_TRACE (juce::String (k.style) + " " + juce::String (k.minV) + ".." + juce::String (k.maxV) + " at " +
                      juce::String (k.value));
        Control fader (k.style, k.minV, k.maxV, "", 60, 190);
        fader.c.setValue (k.value, "x");
        EXPECT_EQ (fader.c.capPosition, k.cap);
        // For the reversed range 10..2 the lower bound is 2, hence jmin instead of minV. The check
        // matters there because limiting a value to swapped bounds could otherwise push it outside
        // both.
        EXPECT_GE (fader.c.value, juce::jmin (k.minV, k.maxV));
    }
}

TEST (StsCont, DragsReportPerStyleAndNeverChangeTheShownValue)
{
    // One row: a control with its start value, a press at (downX, downY), one drag to (x, y), and
    // the single report expected from the two together.
    struct Case
    {
        const char* what;
        int style, minV, maxV, start;
        juce::String label;
        int downX, downY, x, y;
        // The value is compared only when a report is expected, so the 0 beside a -1 has no
        // meaning.
        int expectedKind, expectedValue; // -1: nothing reported
    };
    // Knobs work from the distance dragged, with right and up both adding. The 0..14 knob needs 15
    // pixels a step, so 15 right and 15 up turn 5 into 7; the 0..127 knob moves one per pixel, so
    // 120 + 30 + 30 is limited to 127. Faders work from the pointer's height: without a label y 75
    // gives 127 - (75 - 12) = 64, and a label moves the track 14 pixels down, so the same y gives
    // 78.
    const Case cases[] = {
        { "fine knob: 15 right and 15 up add 2", StyleKnob, 0, 14, 5, "", 30, 30, 45, 15, 1, 7 },
        { "fine knob: 14 pixels is no step", StyleKnob, 0, 14, 5, "", 30, 30, 44, 30, -1, 0 },
        { "fine knob: 15 down is one step less", StyleKnob, 0, 14, 5, "", 30, 30, 30, 45, 1, 4 },
        { "wide knob: a unit per pixel, up raises", StyleKnob, 0, 127, 60, "", 30, 30, 30, 20, 1, 70 },
        { "wide knob: limited at the top", StyleKnob, 0, 127, 120, "", 30, 30, 60, 0, 1, 127 },
        { "wide knob: limited at the bottom", StyleKnob, 0, 127, 3, "", 30, 30, 0, 60, 1, 0 },
        { "fader without label: top of track is the maximum", StyleFader, 0, 127, 0, "", 20, 100, 20, 6, 1, 127 },
        { "fader without label: y 75 is 127 - 63", StyleFader, 0, 127, 0, "", 20, 100, 20, 75, 1, 64 },
        { "fader with label: offset by its label", StyleFader, 0, 127, 0, "VOL", 20, 100, 20, 75, 1, 78 },
        { "drawbar: above the bar is the maximum", StyleDrawbar, 0, 127, 0, "", 20, 100, 20, 10, 1, 127 },
        { "drawbar: y 130 is the minimum", StyleDrawbar, 0, 127, 64, "", 20, 100, 20, 130, 1, 0 },
        { "drag to the shown value reports nothing", StyleKnob, 0, 127, 60, "", 30, 30, 35, 35, -1, 0 },
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        Control ctl (k.style, k.minV, k.maxV, k.label, 60, 190);
        ctl.c.setValue (k.start, "x");
        ctl.c.mouseDown (at (ctl.c, k.downX, k.downY));
        ctl.c.mouseDrag (drag (ctl.c, k.downX, k.downY, k.x, k.y));
        if (k.expectedKind < 0)
            EXPECT_TRUE (ctl.reports.words.empty());
        else
        {
            // Exactly one word for the press and the drag together, so the press alone must stay
            // silent, even on a fader pressed far from its cap. ASSERT also stops the test before
            // the last word of an empty list is examined.
            ASSERT_EQ (ctl.reports.words.size(), 1u);
            EXPECT_EQ (ctl.reports.lastKind(), k.expectedKind);
            EXPECT_EQ (ctl.reports.lastValue(), k.expectedValue);
            // The control remembers what it last reported apart from the value it shows; the two
            // differ here until an owner calls setValue.
            EXPECT_EQ (ctl.c.reportedValue, k.expectedValue);
        }
        EXPECT_EQ (ctl.c.value, k.start) << "the owner sets the value, not the mouse";
        ctl.c.mouseUp (at (ctl.c, k.x, k.y));
        EXPECT_FALSE (ctl.c.dragging);
    }
}

TEST (StsCont, ClicksAndWheelReportWhatTheUserAsksFor)
{
    // One row: an optional press and release at the same x, an optional wheel step, and the full
    // list of reports they must cause. An x of -1 leaves out the press, a wheel of 0 leaves out
    // the step.
    struct Case
    {
        const char* what;
        int style, minV, maxV, start;
        int x, y;                                  // press at
        int upY;                                   // release at (x, upY)
        float wheel;                               // 0: no wheel step
        std::vector<std::pair<int, int>> expected; // (kind, value) in order
    };
    // In the menu bar rows "below" means lower on the screen, so a larger y: a press at 20 arms
    // but one at 10 does not, and a release at 13 is still too high. Toggles and LED switches
    // report kind 6, cycles and wheel steps kind 7, and the menu bar kind 4 with its unchanged
    // value. A wheel step moves the value by one whatever its size: -0.3 turns 42 into 41.
    const Case cases[] = {
        { "toggle at its minimum asks for the maximum", StyleToggle, 0, 127, 0, 20, 20, 20, 0, { { 6, 127 } } },
        { "toggle elsewhere asks for the minimum", StyleToggle, 0, 127, 64, 20, 20, 20, 0, { { 6, 0 } } },
        { "LED switch in its LED zone", StyleLedSwitch, 0, 1, 0, 10, 5, 5, 0, { { 6, 1 } } },
        { "LED switch beside its LED", StyleLedSwitch, 0, 1, 1, 30, 5, 5, 0, {} },
        { "centred LED inside its zone", StyleLedCentred, 0, 1, 1, 25, 5, 5, 0, { { 6, 0 } } },
        { "centred LED on its zone's edge", StyleLedCentred, 0, 1, 1, 20, 5, 5, 0, {} },
        { "cycle steps on release", StyleCycle, 0, 3, 1, 10, 5, 5, 0, { { 7, 2 } } },
        { "cycle wraps at its maximum", StyleCycle, 0, 3, 3, 10, 5, 5, 0, { { 7, 0 } } },
        { "menu bar: press below 10, release below 13", StyleMenuBar, 0, 127, 42, 10, 20, 20, 0, { { 4, 42 } } },
        { "menu bar: press at 10 does not arm", StyleMenuBar, 0, 127, 42, 10, 10, 20, 0, {} },
        { "menu bar: release at 13 reports nothing", StyleMenuBar, 0, 127, 42, 10, 20, 13, 0, {} },
        { "number box reports no clicks", StyleNumberBox, 0, 127, 42, 10, 20, 20, 0, {} },
        { "wheel up", StyleNumberBox, 0, 127, 42, -1, 0, 0, 1.0f, { { 7, 43 } } },
        { "wheel down", StyleKnob, 0, 127, 42, -1, 0, 0, -0.3f, { { 7, 41 } } },
        { "wheel up at the maximum reports nothing", StyleFader, 0, 127, 127, -1, 0, 0, 1.0f, {} },
        { "wheel down at the minimum reports nothing", StyleFader, 0, 127, 0, -1, 0, 0, -1.0f, {} },
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        Control ctl (k.style, k.minV, k.maxV, "", 60, 40);
        ctl.c.setValue (k.start, "x");
        if (k.x >= 0)
        {
            ctl.c.mouseDown (at (ctl.c, k.x, k.y));
            ctl.c.mouseUp (at (ctl.c, k.x, k.upY));
        }
        if (k.wheel != 0.0f)
            ctl.c.mouseWheelMove (at (ctl.c, 5, 5), wheel (k.wheel));
        // The sizes must match before the loop indexes both lists. For rows with an empty list
        // this is the whole check that nothing was reported.
        ASSERT_EQ (ctl.reports.words.size(), k.expected.size());
        for (size_t i = 0; i < k.expected.size(); ++i)
        {
            EXPECT_EQ (UiEventWord::kind (ctl.reports.words[i]), k.expected[i].first);
            EXPECT_EQ (UiEventWord::value (ctl.reports.words[i]), k.expected[i].second);
        }
        EXPECT_EQ (ctl.c.value, k.start);
        // Holds after each row, also where the release came too high to report, so an unfinished
        // click cannot carry over into the next press.
        EXPECT_FALSE (ctl.c.armed);
    }
}

TEST (StsCont, AnLedSwitchIsDrawnWhereAClickTogglesIt)
{
    // Whatever the box's width, every pixel of the LED lies in the zone a press toggles,
    // and a press on the LED's middle toggles it.
    for (int width : { 20, 40, 100, 180 })
    {
        SCOPED_TRACE (width);
        Control ctl (StyleLedSwitch, 0, 1, "", width, 20);
        ctl.c.setValue (1, "");
        // The image starts fully transparent and the control has neither label nor text, so any
        // pixel with some alpha belongs to the LED.
        juce::Image image (juce::Image::ARGB, width, 20, true);
        {
            juce::Graphics g (image);
            ctl.c.paintEntireComponent (g, false);
        }
        // Start values that any drawn pixel replaces. If nothing is drawn, right stays -1 and the
        // ASSERT below stops the test before a middle is worked out from them.
        int left = width, right = -1;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < width; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }
        ASSERT_GE (right, 0) << "the LED is drawn";
        EXPECT_LT (right, 25);
        ctl.c.mouseDown (at (ctl.c, (left + right) / 2, 10));
        ctl.c.mouseUp (at (ctl.c, (left + right) / 2, 10));
        EXPECT_EQ (ctl.reports.lastKind(), 6);
        // The switch shows 1, its maximum, so a press must ask for 0.
        EXPECT_EQ (ctl.reports.lastValue(), 0);
    }
}

TEST (StsCont, ReportWordCarriesIdSubKindAndChannelAndGoesToTheLastListenerFirst)
{
    StsCont c;
    c.configure (23, "", 0, 0, 60, 40, 0, 127, StyleToggle);
    c.subKind = 11;
    c.channel = 9;
    c.setValue (0, "");
    std::vector<int> order;
    // Both listeners write their tag into the one shared list, which is what makes the order of
    // the calls visible; each also keeps the last word it received.
    struct Tagged : StsContListener
    {
        Tagged (std::vector<int>& o, int t) : log (o), tag (t) {}
        void stsContChanged (StsCont*, juce::uint64 w) override
        {
            log.push_back (tag);
            word = w;
        }
        std::vector<int>& log;
        int tag;
        juce::uint64 word = 0;
    } first (order, 1), second (order, 2);
    c.addListener (&first);
    c.addListener (&second);
    c.addListener (&first); // once only
    c.mouseDown (at (c, 10, 30));
    EXPECT_EQ (order, (std::vector<int> { 2, 1 }));
    // The toggle shows its minimum 0, so the press asks for 127. The other fields are the id given
    // to configure, then subKind and channel.
    EXPECT_EQ (first.word, UiEventWord::make (6, 23, 11, 9, 127));

    // Pointer reports only when asked for.
    c.mouseEnter (at (c, 1, 1));
    EXPECT_EQ (order.size(), 2u);
    c.reportsPointer = true;
    c.mouseEnter (at (c, 1, 1));
    c.mouseExit (at (c, 1, 1));
    // Enter and exit each reach two listeners, so four calls join the two from the press. The word
    // checked next is that of the exit, the later of the two.
    EXPECT_EQ (order.size(), 6u);
    EXPECT_EQ (UiEventWord::kind (first.word), 3);
    EXPECT_EQ (UiEventWord::value (first.word), 0);
}

TEST (StsCont, CapturedBackgroundIsTheParentsAreaAndAnEmptyControlCapturesNothing)
{
    juce::Image parent (juce::Image::ARGB, 200, 100, true);
    parent.setPixelAt (30, 20, juce::Colour (0xff123456));
    StsCont c;
    c.configure (1, "", 25, 15, 40, 40, 0, 127, StyleNumberBox);
    c.captureBackground (parent);
    ASSERT_TRUE (c.backgroundCaptured);
    // The parent's pixel (30, 20) lies at (5, 5) in a control placed at (25, 15).
    EXPECT_EQ (c.background.getPixelAt (5, 5), juce::Colour (0xff123456));
    // JUCE does not paint the parent behind an opaque component, so the control may claim to be
    // opaque only once it holds a background to draw itself. The empty control below must
    // therefore stay non-opaque.
    EXPECT_TRUE (c.isOpaque());

    StsCont empty;
    empty.configure (1, "", 25, 15, 0, 40, 0, 127, StyleNumberBox);
    empty.captureBackground (parent);
    EXPECT_FALSE (empty.backgroundCaptured);
    EXPECT_FALSE (empty.isOpaque());
}

// Lays out one or more controls of each style, in different states, and saves them as a picture to
// look at. The only check is that the file was written.
TEST (StsCont, GalleryOfEveryStyle)
{
    FeelAndLook look;
    // The controls on the brushed panel they sit on in the pages.
    struct Panel : juce::Component
    {
        explicit Panel (FeelAndLook& l) : skin (l) {}
        void paint (juce::Graphics& g) override
        {
            skin.drawBackground (g, getWidth(), getHeight(), juce::Colours::black);
        }
        FeelAndLook& skin;
    } panel (look);
    // Set on the panel alone: JUCE components without a look and feel of their own use their
    // parent's, so the controls added below get it too.
    panel.setLookAndFeel (&look);
    panel.setSize (760, 240);
    // The panel does not own its children. Being declared after it, this list is destroyed first,
    // and each control then removes itself from a panel that still exists.
    std::vector<std::unique_ptr<StsCont>> controls;
    // Returns a reference so that callers can set extra fields before the picture is taken. It
    // stays valid as the vector grows, because the vector moves only the pointers and not the
    // controls.
    auto add = [&] (int style, const juce::String& label, int x, int y, int w, int h, int minV, int maxV, int v,
                    const juce::String& text) -> StsCont&
    {
        controls.push_back (std::make_unique<StsCont>());
        auto& c = *controls.back();
        // The size is read after push_back, so the ids start at 1 and each control gets its own.
        c.configure ((int) controls.size(), label, x, y, w, h, minV, maxV, style);
        panel.addAndMakeVisible (c);
        c.setValue (v, text);
        return c;
    };
    add (StyleKnob, "CUTOFF", 10, 10, 60, 80, 0, 127, 0, "0");
    add (StyleKnob, "RES", 70, 10, 60, 80, 0, 127, 64, "64").knobLit = true;
    add (StyleKnob, "", 130, 10, 60, 64, 0, 127, 127, "127");
    add (StyleFader, "VOL", 200, 10, 50, 190, 0, 127, 100, "100");
    add (StyleFader, "", 260, 10, 50, 180, 0, 127, 20, "20").faderOffset = 4;
    auto& bar = add (StyleDrawbar, "", 320, 10, 35, 178, 0, 127, 64, "64");
    bar.firstImage = skinImage ("drawbar_brown.png");
    auto& bar2 = add (StyleDrawbar, "", 360, 10, 35, 178, 0, 8, 8, "8");
    bar2.firstImage = skinImage ("drawbar_white.png");
    add (StyleToggle, "CHORUS", 410, 10, 80, 40, 0, 1, 1, "").innerText = "ON";
    auto& pink = add (StyleToggle, "", 410, 60, 80, 24, 0, 1, 1, "");
    pink.innerText = "SOLO";
    pink.switchColourMode = 1;
    add (StyleToggle, "", 410, 90, 80, 24, 0, 1, 0, "").innerText = "MUTE";
    add (StyleLedSwitch, "Sustain", 500, 10, 100, 20, 0, 1, 1, "");
    add (StyleLedSwitch, "Latch", 500, 34, 100, 20, 0, 1, 0, "");
    add (StyleLedCentred, "ARP", 500, 60, 50, 30, 0, 1, 1, "");
    add (StyleNumberBox, "TRANSP", 500, 100, 60, 30, -12, 12, 3, "+3");
    auto& cyc = add (StyleCycle, "", 570, 100, 34, 11, 0, 2, 1, "");
    // One name for each value of the range 0..2.
    cyc.valueNames = { "SAW", "SQR", "TRI" };
    add (StyleMenuBar, "WAVE", 500, 150, 140, 34, 0, 127, 12, "Saw Bright");
    EXPECT_TRUE (Screenshots::save (panel, "15-controls").existsAsFile());
    // Detaches the look and feel while it still exists; JUCE expects that no component uses one
    // when it is destroyed.
    panel.setLookAndFeel (nullptr);
}
