// The push button: who hears a press, in which order, and what the four looks paint.

#include "support/Screenshots.h"
#include "widgets/FeelAndLook.h"
#include "widgets/StsBut.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Presses StsBut by calling its mouse handlers with a made-up event, then checks either the calls
// its listeners received or the pixels it paints. Recorders write to one log that they hold by
// reference, so entries such as "B:1111" give the order across listeners as well as the id. That
// log must be declared before the recorders and outlive them. The look tests paint into memory
// images, where colours can be read back without a window.
struct Recorder : stsbutListener
{
    Recorder (std::vector<juce::String>& log, juce::String name) : calls (log), who (std::move (name)) {}
    void stsbutClicked (StsBut*, int id) override { calls.push_back (who + ":" + juce::String (id)); }
    std::vector<juce::String>& calls;
    juce::String who;
};

// The handlers are called directly, so the same left-button event at (5, 5) serves for press and
// release. The component is passed both as the receiver and as the origin of the event.
juce::MouseEvent pressOn (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(),
                             1, false);
}

/** Paints the button on black and returns the colour just above the middle of the box's top edge. */
juce::Colour topEdgeColour (StsBut& b)
{
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    {
        juce::Graphics g (image);
        // An opaque ground gives the outline's soft edge a known colour to blend with.
        g.fillAll (juce::Colours::black);
        b.paintEntireComponent (g, true);
    }
    // For a box of 20 in a button of 30, y0 is 5 and row 4 is read. The box must be lower than the
    // button, or this row falls outside the image.
    const int y0 = (b.area.height - b.boxHeight) / 2;
    return image.getPixelAt (b.getWidth() / 2, y0 - 1); // the outer half of the 2-pixel outline
}
} // namespace

TEST (StsButListeners, APressCallsEveryListenerOnceLastRegisteredFirst)
{
    std::vector<juce::String> calls;
    Recorder a (calls, "A"), b (calls, "B"), c (calls, "C");
    StsBut button ("OK", 1111, false, 20, 12.0f);
    button.setButtonBounds (0, 0, 90, 30);
    button.addListener (&a);
    button.addListener (&b);
    // The second registration neither adds a call nor moves A: had it gone to the end of the list,
    // the order would be C, A, B.
    button.addListener (&a); // already there
    button.addListener (&c);

    button.mouseDown (pressOn (button));
    EXPECT_EQ (calls, (std::vector<juce::String> { "C:1111", "B:1111", "A:1111" }));
    EXPECT_TRUE (button.pressed);

    calls.clear();
    button.mouseUp (pressOn (button));
    EXPECT_TRUE (calls.empty()) << "the release reports nothing";
    EXPECT_FALSE (button.pressed);
}

TEST (StsButListeners, AListenerMayDeleteTheButtonItWasCalledFrom)
{
    struct Closer : stsbutListener
    {
        std::unique_ptr<StsBut> owned;
        void stsbutClicked (StsBut*, int) override { owned.reset(); }
    } closer;
    std::vector<juce::String> calls;
    Recorder earlier (calls, "earlier");
    closer.owned = std::make_unique<StsBut> ("CLOSE", 1111, false, 20, 12.0f);
    // Listeners are called last registered first, so this one must be added before the closer to
    // be the one still waiting when the button goes.
    closer.owned->addListener (&earlier);
    closer.owned->addListener (&closer);
    // The button is destroyed inside this call. After each listener returns, notifyListeners()
    // must find out whether the button still exists before it touches its own members or goes on.
    closer.owned->notifyListeners();
    EXPECT_EQ (closer.owned, nullptr);
    EXPECT_TRUE (calls.empty()) << "no call after the button is gone";
}

TEST (StsButLook, OutlineColoursOfTheFourLooks)
{
    // Held outside the loop so that the look outlives each button that uses it.
    juce::SharedResourcePointer<FeelAndLook> look;
    struct Case
    {
        const char* name;
        bool tab, press, lit;
        juce::uint32 outline;
    };
    const Case cases[] = {
        { "plain", false, false, false, 0xff7e7e7e },
        { "lit", false, false, true, 0xff0063e8 },
        { "pressed", false, true, false, 0xff7e7e7e },
        { "pressed and lit", false, true, true, 0xff0096d7 },
        { "tab button pressed and lit", true, true, true, 0xff0063e8 },
    };
    for (const auto& c : cases)
    {
        StsBut button ("START", 999, c.tab, 20, 12.0f);
        button.setLookAndFeel (&look.get());
        button.setButtonBounds (0, 0, 90, 30);
        button.setLit (c.lit);
        if (c.press)
            button.mouseDown (pressOn (button));
        // A tab button does not take the pressed state from the mouse, which is why its lit
        // outline keeps the unpressed blue.
        EXPECT_EQ (button.pressed, c.press && ! c.tab) << c.name;
        const auto colour = topEdgeColour (button);
        // Pressed, the inner 1-pixel line (0xff363636) covers half of this row.
        auto expected = juce::Colour (c.outline);
        // For the plain button this mixes 0x7e and 0x36 to 0x5a in each channel.
        if (c.press && ! c.tab)
            expected = expected.interpolatedWith (juce::Colour (0xff363636), 0.5f);
        // The tolerance leaves room for rounding where the outline's edge is blended.
        EXPECT_NEAR (colour.getRed(), expected.getRed(), 12) << c.name;
        EXPECT_NEAR (colour.getGreen(), expected.getGreen(), 12) << c.name;
        EXPECT_NEAR (colour.getBlue(), expected.getBlue(), 12) << c.name;
        button.setLookAndFeel (nullptr);
    }
}

TEST (StsButLook, ABoxTallerThanTheButtonAndAnEmptyCaptionPaintSafely)
{
    StsBut button ("", 5, false, 40, 12.0f);
    // A box of 40 centred in 20 starts at y -10, so 10 rows are cut off above and 10 below.
    button.setButtonBounds (0, 0, 60, 20);
    juce::Image image (juce::Image::ARGB, 60, 20, true);
    juce::Graphics g (image);
    button.paintEntireComponent (g, true);
    EXPECT_EQ ((20 - 40) / 2, -10);
    // The box starts above the top edge: the top row shows its fill, not an outline.
    EXPECT_EQ (image.getPixelAt (30, 0), juce::Colour (0xff292929));
}

TEST (StsButLook, OwnersSetTheCaptionColourAndAHomePosition)
{
    // Large, heavy letters make sure that some pixels carry nearly the full caption colour.
    StsBut button ("MMMM", 1, false, 20, 18.0f);
    button.setButtonBounds (0, 0, 90, 30);
    button.captionColour = juce::Colours::red;
    // Red minus green is 0 for the greys of box and outline, so only the caption can raise the
    // result. Each call paints afresh and so sees the button's current state.
    const auto reddest = [&button]
    {
        const auto picture = Screenshots::paint (button);
        int best = 0;
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto c = picture.getPixelAt (x, y);
                best = juce::jmax (best, (int) c.getRed() - (int) c.getGreen());
            }
        return best;
    };
    EXPECT_GT (reddest(), 150);
    button.setLit (true); // the lit caption stays blue
    EXPECT_LT (reddest(), 30);

    button.homeX = 370;
    button.homeY = 242;
    // The offset is added to the home position: 370 + 10 and 242 + 20. The size stays, and area
    // follows the new bounds.
    button.placeAtHome (10, 20);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (380, 262, 90, 30));
    EXPECT_EQ (button.area.x, 380);
    // Offsets count from home and not from the last place, so zero brings the button back from
    // 380, 262.
    button.placeAtHome (0, 0);
    EXPECT_EQ (button.getPosition(), juce::Point<int> (370, 242));
}
