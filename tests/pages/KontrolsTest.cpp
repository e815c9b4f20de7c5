// The CONTROLS page driven through its controls, buttons and strips and the calls the editor
// shell makes: channel binding, where a controller row shows, what reaches the host, hover
// names, the layout that keeps all 16 strips in view, and the panel picture built once.

#include "pages/kontrols.h"
#include "engine/EngineTypes.h"
#include "pages/ChannelCntrClass.h"
#include "pages/ControlsRules.h"
#include "pages/PageRig.h"
#include "widgets/StsLabel.h"
#include "widgets/WheelCnt.h"

#include <gtest/gtest.h>

namespace
{
using Table = AutomationParamTable;

// GoogleTest builds this fixture anew for each test, so no channel, stored value or recorded host
// change carries over. The rig must be declared before the page: the page takes its bridge from
// the rig, and members are destroyed in reverse order, so the page goes first.
struct ControlsPage : ::testing::Test
{
    PageRig rig;
    kontrols page { rig.bridge() };

    ControlsPage() { page.layoutControls (16, 64, 996, 646); }

    // The engine's table holds each entry's row for channel 0, and every further channel lies 128
    // rows higher: row (2, 4) is controlPanelRows[2] + 512.
    int row (int entry, int channel) { return rig.engine().controlPanelRows[entry] + 128 * channel; }

    // Keeps the order and any repeats of the host's record, so a test can count the messages as
    // well as read the last one.
    std::vector<int> hostValuesOf (int r) const
    {
        std::vector<int> out;
        for (auto& change : rig.host.changes)
            if (change.first == r)
                out.push_back (change.second);
        return out;
    }

    /** Every control's shown value, and every strip's nine bars. */
    std::vector<int> shownValues()
    {
        // The order matters to the tests that index into the result: first one value per entry,
        // then nine per strip, so slot k of strip c sits at numEntries + 9 * c + k.
        std::vector<int> out;
        for (int e = 0; e < ControlsRules::numEntries; ++e)
            out.push_back (page.controlForEntry (e)->value);
        for (auto* strip : page.strips)
            for (int k = 0; k < 9; ++k)
                out.push_back (strip->controllerValue (k));
        return out;
    }
};
} // namespace

TEST_F (ControlsPage, SelectingAChannelBindsTheControlsToItsRowsAndShowsTheirStoredValues)
{
    // Each entry gets a different number, so a control bound to its neighbour's row would show a
    // wrong value below.
    for (int e = 0; e < ControlsRules::numEntries; ++e)
        rig.engine().storeValue (row (e, 9), 100 + e);

    // The press alone has to select the channel: no release and no dispatching of messages comes
    // before the checks.
    page.channelButtons[9]->mouseDown (mouseAt (*page.channelButtons[9], 10, 10)); // the button "10"
    EXPECT_EQ (page.selectedChannel, 9);
    EXPECT_TRUE (page.channelButtons[9]->lit);
    EXPECT_FALSE (page.channelButtons[0]->lit);

    for (int e = 0; e < ControlsRules::numEntries; ++e)
    {
        auto* control = page.controlForEntry (e);
        EXPECT_EQ (control->controlId, row (e, 9)) << e;
        EXPECT_EQ (control->subKind, ParamNameKind::Controller) << e;
        EXPECT_EQ (control->channel, 9) << e;
        EXPECT_EQ (control->value, juce::jmin (127, 100 + e)) << e;
        EXPECT_EQ (control->valueText, juce::String (100 + e)) << e;
    }
}

TEST_F (ControlsPage, AControllerRowShowsOnTheSelectedChannelsControlsAndOnItsChannelsStripBar)
{
    page.selectChannel (2);
    const struct
    {
        const char* what;
        int entry, channel;
        int changedEntry; // control entry that shows the value, -1 none
        int stripChannel, stripSlot;
    } cases[] = {
        { "fader of the selected channel", 3, 2, 3, 2, 3 },      { "knob of the selected channel", 9, 2, 9, -1, -1 },
        { "switch of the selected channel", 22, 2, 22, -1, -1 }, { "fader of another channel", 0, 5, -1, 5, 0 },
        { "knob of another channel", 9, 5, -1, -1, -1 },         { "switch of another channel", 26, 5, -1, -1, -1 },
    };
    for (auto c : cases)
    {
        page.refreshAllChannels();
        const auto before = shownValues();
        // The 77 goes to the page only, not to the engine. For the first case it must appear at
        // index 3 for the fader and, with 27 entries, at 27 + 9 * 2 + 3 = 48 for the bar of strip
        // 2.
        page.showControllerValue (row (c.entry, c.channel), 77);
        auto expected = before;
        if (c.changedEntry >= 0)
            expected[(size_t) c.changedEntry] = 77;
        if (c.stripChannel >= 0)
            expected[(size_t) (ControlsRules::numEntries + 9 * c.stripChannel + c.stripSlot)] = 77;
        // Comparing the whole list also proves that no other control or bar moved.
        EXPECT_EQ (shownValues(), expected) << c.what;
        // Puts the row at a known 0 in the engine, from which the refresh at the top of the next
        // round loads the page again.
        rig.engine().storeValue (row (c.entry, c.channel), 0);
    }

    // Controller 1 and every other controller outside the 27 change nothing.
    page.refreshAllChannels();
    const auto before = shownValues();
    page.showControllerValue (Table::controllerRow (2, 1), 50);
    page.showControllerValue (Table::mixerRow (2, 9), 50);
    // A negative row must be turned away before anything is looked up with it.
    page.showControllerValue (-5, 50);
    EXPECT_EQ (shownValues(), before);
}

TEST_F (ControlsPage, MovingAControlSendsItsControllerAndShowsItOnTheControlAndTheStrip)
{
    page.selectChannel (4);
    auto& fader = *page.faders[2];
    const int faderRow = row (2, 4);
    rig.engine().storeValue (faderRow, 0);
    // The 0 was stored behind the page's back. Selecting the channel that is already selected must
    // still load the controls again, or the drag would start from an old value.
    page.selectChannel (4);

    fader.mouseDown (mouseAt (fader, 20, 150));
    fader.mouseDrag (mouseAt (fader, 20, 100));
    fader.mouseDrag (mouseAt (fader, 20, 60));
    fader.mouseUp (mouseAt (fader, 20, 60));
    // Two drags give two host values, so the press and the release add none of their own. The size
    // is asserted first because back() on an empty vector is undefined.
    const auto sent = hostValuesOf (faderRow);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (fader.value, sent.back());
    EXPECT_EQ (page.strips[4]->controllerValue (2), sent.back()) << "the strip's bar follows";
    // The host, the fader, the strip's bar and the engine must all end on the same number after
    // one gesture.
    EXPECT_EQ (rig.engine().currentValue (faderRow), sent.back());

    // A wheel step over a knob counts too.
    auto& knob = *page.knobs[0];
    // Entries 0 to 8 are the faders, so the first knob is entry 9. The switches start at 18, which
    // makes switches[4] entry 22 and switches[8] entry 26 in the tests below.
    const int knobRow = row (9, 4);
    rig.engine().storeValue (knobRow, 40);
    page.selectChannel (4);
    knob.mouseWheelMove (mouseAt (knob, 30, 30), wheelStep (-1.0f));
    // One wheel step down is one unit, 40 to 39, and reaches the host exactly once.
    EXPECT_EQ (hostValuesOf (knobRow), std::vector<int> { 39 });
    EXPECT_EQ (knob.value, 39);
}

TEST_F (ControlsPage, ASwitchTogglesBetweenOffAndFullAndAnyOtherValueGoesOff)
{
    auto& five = *page.switches[4];
    const int r = row (22, 0);
    // 0 goes to 127 and 127 goes to 0. The 64 tells the rule from a plain inversion, which would
    // give 63: anything but 0 counts as on and is switched off.
    for (int stored : { 0, 127, 64 })
    {
        rig.engine().storeValue (r, stored);
        page.selectChannel (0);
        // Cleared after the value is stored and loaded, so only what the click itself sends is
        // compared.
        rig.host.changes.clear();
        five.mouseDown (mouseAt (five, 20, 20));
        five.mouseUp (mouseAt (five, 20, 20));
        EXPECT_EQ (hostValuesOf (r), std::vector<int> { stored == 0 ? 127 : 0 }) << stored;
    }
}

TEST_F (ControlsPage, HoveringAControlNamesItsControllerAndLeavingClearsTheLine)
{
    // The channel's program names the controllers it assigns; the others read "MIDI n".
    auto& knob = *page.knobs[0];
    // The expected name is read from the engine, so the test does not depend on the wording in the
    // loaded program.
    const auto programName = rig.engine().parameterBaseName (row (9, 0));
    knob.mouseEnter (mouseAt (knob, 5, 5));
    EXPECT_EQ (page.valueLabel->text, programName);

    {
        // The names belong to the engine and are changed under its lock. The block ends before the
        // hover, so the page looks the name up with the lock free again.
        const juce::ScopedLock sl (rig.engine().lock);
        // With its code emptied, the row has no name from the program and the page must fall back
        // to the controller number. That number is 90 here, not the entry's index 26.
        rig.engine().paramCode.set (row (26, 0), {});
    }
    auto& eight = *page.switches[8];
    // The pointer enters the switch without having left the knob, so the new name must replace the
    // one still shown.
    eight.mouseEnter (mouseAt (eight, 5, 5));
    EXPECT_EQ (page.valueLabel->text, "MIDI 90");
    eight.mouseExit (mouseAt (eight, 5, 5));
    EXPECT_EQ (page.valueLabel->text, "");
    // Hovering is display only: no parameter change may reach the host.
    EXPECT_TRUE (rig.host.changes.empty());
}

TEST_F (ControlsPage, AClickOnAStripSelectsItsChannelAndTheHiddenWheelsTakeItsPositions)
{
    // The positions are set on the strip alone, so the wheels can only get 90 and 20 from the
    // strip when it is selected.
    page.strips[7]->setControllerValue (ChannelCntrClass::modulationSlot, 90);
    page.strips[7]->setControllerValue (ChannelCntrClass::pitchBendSlot, 20);
    page.strips[7]->mouseDown (mouseAt (*page.strips[7], 100, 40));
    // The strip announces the press with an asynchronous change message. No message loop runs in
    // the test, so it is delivered by hand before the page is looked at.
    page.strips[7]->dispatchPendingMessages();
    EXPECT_EQ (page.selectedChannel, 7);
    EXPECT_TRUE (page.channelButtons[7]->lit);
    EXPECT_EQ ((int) page.modWheel->value, 90);
    EXPECT_EQ ((int) page.pitchWheel->value, 20);
    EXPECT_FALSE (page.modWheel->isVisible());
}

TEST_F (ControlsPage, AllSixteenStripsStayInsideThePageAndThePanelIsCentred)
{
    const struct
    {
        // panelX is half of what the width leaves beside 950, rounded down: 1201 gives 251 / 2 =
        // 125, and 900 gives -25, which cuts the panel on both sides. It is compared at full scale
        // only, so the values beside heights 646 and 66 are not checked.
        int width, height, panelX;
    } cases[] = { { 996, 646, 23 }, { 996, 1008, 23 }, { 1201, 1008, 125 }, { 900, 1008, -25 }, { 420, 66, 0 } };
    for (auto c : cases)
    {
        page.layoutControls (16, 64, c.width, c.height);
        const float fit = page.fitScale();
        // 814 is the full content height: the strip measured at the end of this test reaches down
        // to 20 + 714 + 80. A height of 646 gives a scale of about 0.79, while 1008 is capped at 1
        // because the page is never enlarged.
        EXPECT_EQ (fit, juce::jmin (1.0f, (float) c.height / 814.0f)) << c.height;
        if (fit == 1.0f)
        {
            EXPECT_EQ (page.panelX, c.panelX) << c.width;
        }
        for (auto* strip : page.strips)
        {
            // getLocalArea maps the strip through every position and transform between it and the
            // page. The strip's own bounds would leave out the scaling and look too tall.
            const auto shown = page.getLocalArea (strip, strip->getLocalBounds());
            EXPECT_LE (shown.getBottom(), c.height) << c.width << "x" << c.height << " strip " << strip->channel;
        }
    }

    // 1008 is more than 814, so the page is at full scale. Each sum below keeps the panel's corner
    // (23, 20) apart from the part's place on the panel.
    page.layoutControls (16, 64, 996, 1008);
    EXPECT_EQ (page.faders[0]->getBounds(), juce::Rectangle<int> (23 + 70, 20 + 126, 40, 178));
    EXPECT_EQ (page.channelButtons[5]->getBounds(), juce::Rectangle<int> (23 + 694 + 56, 20 + 60 + 36, 50, 36));
    EXPECT_EQ (page.strips[13]->getBounds(), juce::Rectangle<int> (23 + 239, 20 + 714, 230, 80));
}

TEST_F (ControlsPage, ThePanelPictureIsBuiltOnceAndPaintedWithItsHeaderBar)
{
    // A juce::Image is a handle to shared pixels, and == compares the handles, not the colours. A
    // second picture with the same content would therefore fail the last comparison.
    const auto first = page.panelPicture();
    auto snapshot = page.createComponentSnapshot (page.getLocalBounds());
    // Another size and a second painting are the two moments at which the picture might be built
    // again.
    page.layoutControls (16, 64, 1100, 900);
    snapshot = page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_EQ (page.panelPicture(), first) << "the same picture, not a new one";

    // The blue header bar of the panel at its place on the page.
    const int x = page.panelX + 300, y = page.panelY + 22;
    // At 1100 wide the panel starts at x = 75, so the pixel read is (375, 42). The height of 900
    // keeps the scale at 1, and no conversion is needed.
    EXPECT_EQ (snapshot.getPixelAt (x, y).getARGB(), 0xff2168a3u);
}

TEST_F (ControlsPage, TheLightLegendsStandOnDarkPlatesOfTheLightPanel)
{
    const auto& panel = page.panelPicture();
    const auto brightness = [&panel] (int x, int y) { return panel.getPixelAt (x, y).getPerceivedBrightness(); };
    // Without this the loop below would prove nothing, since a picture that is dark all over would
    // pass it too.
    ASSERT_GT (brightness (30, 200), 0.5f) << "the brushed panel itself is light";

    const struct
    {
        const char* legend;
        // These are pixels of the picture itself, not of the page. A point on a letter would read
        // as light and fail the limit of 0.3.
        int x, y; // inside its plate, clear of the letters
    } cases[] = {
        { "FILTER 1", 89, 106 },
        { "2 2/3' over ON/OFF", 331, 319 },
        { "Channels:", 738, 47 },
        { "CHORUS/VIBRATO", 171, 380 },
    };
    for (auto c : cases)
        EXPECT_LT (brightness (c.x, c.y), 0.3f) << c.legend;
}

TEST_F (ControlsPage, DrawnSmallerThePageShowsEveryChangeAFreshPageWouldShow)
{
    // 996 x 646 is shorter than the content: the page is drawn smaller and keeps its drawing.
    ASSERT_LT (page.fitScale(), 1.0f);
    page.refreshAllChannels();
    page.setVisible (true);
    const auto fit = page.fitScale();
    // This first drawing fills whatever the page keeps, so each later change has to reach a
    // picture that already exists.
    auto drawn = page.createComponentSnapshot (page.getLocalBounds());

    // The panel's blue header bar, scaled with the page.
    const int x = juce::roundToInt ((float) (page.panelX + 300) * fit);
    // With a scale of 646 / 814 the point (323, 47) of the unscaled page lands on device pixel
    // (256, 37).
    const int y = juce::roundToInt ((float) (page.panelY + 27) * fit);
    EXPECT_EQ (drawn.getPixelAt (x, y).getARGB(), 0xff2168a3u);

    // Counts the pixels in which the used page differs from a new page on the same engine, size
    // and channel. The new page has no earlier drawing, so any difference is something left over.
    // Different sizes give -1, which fails the comparison with 0 as well.
    const auto differingFromAFreshPage = [this] (int width, int height)
    {
        const auto shown = page.createComponentSnapshot (page.getLocalBounds());
        kontrols fresh (rig.bridge());
        fresh.layoutControls (16, 64, width, height);
        fresh.selectChannel (page.selectedChannel);
        fresh.refreshAllChannels();
        fresh.setVisible (true);
        const auto expected = fresh.createComponentSnapshot (fresh.getLocalBounds());
        if (shown.getBounds() != expected.getBounds())
            return -1;
        // A part drawn again at a fractional scale may blend its edge pixels a few levels
        // differently from a whole drawing; a stale picture differs by far more.
        const auto apart = [] (juce::Colour a, juce::Colour b)
        {
            // A pixel counts as different once one colour channel is more than 8 levels apart.
            return std::abs (a.getRed() - b.getRed()) > 8 || std::abs (a.getGreen() - b.getGreen()) > 8 ||
                   std::abs (a.getBlue() - b.getBlue()) > 8;
        };
        int differing = 0;
        for (int py = 0; py < shown.getHeight(); ++py)
            for (int px = 0; px < shown.getWidth(); ++px)
                if (apart (shown.getPixelAt (px, py), expected.getPixelAt (px, py)))
                    ++differing;
        return differing;
    };

    // Changes after that drawing: a strip bar, another channel selected, one of its knobs.
    rig.engine().storeValue (row (4, 11), 120);
    // The value goes both to the engine and to the page: the fresh page reads the first, the page
    // under test is told by the second. Channel 11 is not selected yet, so only the bar of its
    // strip changes.
    page.showControllerValue (row (4, 11), 120);
    page.selectChannel (11);
    rig.engine().storeValue (row (10, 11), 90);
    page.showControllerValue (row (10, 11), 90);
    EXPECT_EQ (differingFromAFreshPage (996, 646), 0) << "pixels still showing an earlier state";

    // A new size given while the page is parked.
    page.setVisible (false);
    // The layout arrives while the page is hidden and nothing is painted. The kept drawing must
    // still be given up, because the scale falls from 646 / 814 to 600 / 814.
    page.layoutControls (16, 64, 900, 600);
    page.setVisible (true);
    EXPECT_EQ (differingFromAFreshPage (900, 600), 0) << "pixels still showing the earlier size";
}
