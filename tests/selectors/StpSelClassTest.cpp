// The setup page as a user meets it: the zone rows of a setup, the key and program edits
// that reach the simulated instrument, the list's filters, keypad and steps, and the words
// the page hands to its listeners.

#include "selectors/StpSelClass.h"
#include "support/BridgeOverEngine.h"

#include "selectors/SetupPageFixture.h"
#include "selectors/ZonesArray.h"
#include "support/HeadlessEngine.h"
#include "support/MakerMessages.h"
#include "support/MouseEvents.h"
#include "support/PumpUntil.h"
#include "widgets/LCD_Comp.h"
#include "widgets/StsGrid.h"
#include "widgets/VelCont.h"
#include "widgets/ZoneKeyClass.h"

#include <gtest/gtest.h>

using namespace SetupPageFixture;
namespace Rules = SetupPageRules;

namespace
{
struct WordLog : StpSelListener
{
    explicit WordLog (std::vector<std::pair<int, uint64_t>>& sharedLog, int listenerId)
        : log (sharedLog), id (listenerId)
    {
    }
    void stpSelEvent (uint64_t word) override { log.push_back ({ id, word }); }
    std::vector<std::pair<int, uint64_t>>& log;
    int id;
};

class SetupPage : public ::testing::Test
{
protected:
    SetupPage()
    {
        loadCraftedSetups (engine());
        // As the shell opens the page: its tag, every non-empty setup listed.
        page.list->tag = Rules::pageCode;
        page.list->setFilter (GridNonEmpty, 0);
        page.addListener (&first);
        page.addListener (&second);
        page.openSelector (16, 64, 996, 646);
    }

    MidiCntrState& engine() { return *rig.engine; }

    /** Chooses a setup as the shell does: load it into the multi, then show it. */
    void show (int setup)
    {
        const auto view = Rules::selectSetup (door.bridge, setup, false, true);
        ASSERT_TRUE (view.has_value());
        page.showSetup (*view);
        engine().discardQueues();
        rig.instrument.clearReceived();
    }

    void click (StsBut& b)
    {
        b.mouseDown (mouseAt (b, 5, 5));
        b.mouseUp (mouseAt (b, 5, 5));
    }

    StsBut& keypad (const juce::String& caption)
    {
        for (auto* b : page.keypadButtons)
            if (b->text == caption)
                return *b;
        throw std::runtime_error ("no such key");
    }

    StsBut& bank (const juce::String& caption)
    {
        for (auto* b : page.bankButtons)
            if (b->text == caption)
                return *b;
        throw std::runtime_error ("no such bank");
    }

    /** Delivers the change messages of the list and the row controls, as the message loop would. */
    void deliver()
    {
        page.list->dispatchPendingMessages();
        auto& z = *page.zones;
        for (int i = 0; i < Rules::maxRows; ++i)
        {
            z.lowControls[i]->dispatchPendingMessages();
            z.highControls[i]->dispatchPendingMessages();
            z.programControls[i]->dispatchPendingMessages();
            z.keyStrips[i]->dispatchPendingMessages();
        }
    }

    /** The words heard so far as (kind, value), taken from the listener registered last. */
    std::vector<std::pair<int, int>> takeWords()
    {
        std::vector<std::pair<int, int>> out;
        for (auto [id, w] : log)
            if (id == 2)
                out.push_back ({ UiEventWord::kind (w), UiEventWord::value (w) });
        log.clear();
        return out;
    }

    HeadlessEngine rig;
    BridgeOverEngine door { *rig.engine };
    StpSelClass page { door.bridge };
    std::vector<std::pair<int, uint64_t>> log;
    WordLog first { log, 1 }, second { log, 2 };
    ZonesArray& zones = *page.zones;
};

using Words = std::vector<std::pair<int, int>>;
constexpr int applied = UiEventKind::ValueApplied, committed = UiEventKind::ValueCommitted;
} // namespace

TEST_F (SetupPage, ZoneRowsDimInactiveZonesAndHideRowsBeyondTheCount)
{
    show (mixedSetup);
    EXPECT_EQ (page.lcd->number, mixedSetup);
    EXPECT_EQ (page.lcd->name.trimEnd(), "Mixed Zones");
    EXPECT_EQ (zones.zoneCount, 4);

    // Status 1, 2, 0, 5: the first and the third are covered.
    const bool dimmed[] = { true, false, true, false };
    const int programs[] = { 0, 8191, 7, 0 }; // 0xFFFF clamps to 0, 9000 to 8191
    for (int i = 0; i < Rules::maxRows; ++i)
    {
        SCOPED_TRACE (i);
        const bool inUse = i < 4;
        EXPECT_EQ (zones.programControls[i]->isVisible(), inUse);
        EXPECT_EQ (zones.lowControls[i]->isVisible(), inUse);
        EXPECT_EQ (zones.highControls[i]->isVisible(), inUse);
        EXPECT_EQ (zones.keyStrips[i]->isVisible(), inUse);
        EXPECT_FALSE (zones.statusControls[i]->isVisible());
        auto* cover = zones.overlays[i];
        if (inUse && dimmed[i])
        {
            EXPECT_EQ (cover->getBounds(), juce::Rectangle<int> (25, 8 + 28 * i, 564, 26));
            EXPECT_TRUE (cover->isVisible());
            // In front of the row's controls: a click on the row reaches the cover.
            EXPECT_EQ (zones.getComponentAt (30, 8 + 28 * i + 10), cover);
        }
        else
            EXPECT_EQ (cover->getBounds(), Rules::parkedOverlay);
        if (inUse)
            EXPECT_EQ (zones.programControls[i]->value, programs[i]);
    }
    EXPECT_EQ (zones.keyStrips[1]->highKey, 200) << "the bar shows the byte as read";
    EXPECT_EQ (zones.highControls[1]->value, 127);

    // The next setup has all its zones active: no cover stays behind from the last one.
    show (threeZoneSetup);
    EXPECT_EQ (zones.zoneCount, 3);
    for (int i = 0; i < Rules::maxRows; ++i)
        EXPECT_EQ (zones.overlays[i]->getBounds(), Rules::parkedOverlay) << i;
    EXPECT_FALSE (zones.keyStrips[3]->isVisible());
}

TEST_F (SetupPage, SixteenZonesFillEveryRow)
{
    show (sixteenZoneSetup);
    EXPECT_EQ (zones.zoneCount, 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_TRUE (zones.keyStrips[i]->isVisible()) << i;
        EXPECT_EQ (zones.overlays[i]->getBounds() != Rules::parkedOverlay, i % 2 == 1) << i;
        EXPECT_EQ (zones.programControls[i]->value, 100 + i);
    }
}

TEST_F (SetupPage, DraggingALowKeyOverTheHighKeySendsBoth)
{
    show (threeZoneSetup); // zone 1 (row 0) spans 0..59
    auto& low = *zones.lowControls[0];
    auto& high = *zones.highControls[0];
    ASSERT_EQ (high.value, 59);

    // Three pixels a step: 210 pixels to the right raise the low key from 0 to 70.
    low.mouseDown (mouseAt (low, 10, 9));
    low.mouseDrag (mouseAt (low, 220, 9));
    low.mouseUp (mouseAt (low, 220, 9));
    deliver();

    EXPECT_EQ (low.value, 70);
    EXPECT_EQ (high.value, 70) << "pushed up with the low key";
    EXPECT_EQ (zones.keyStrips[0]->lowKey, 70);
    EXPECT_EQ (zones.keyStrips[0]->highKey, 70);
    EXPECT_EQ (rig.instrument.receivedBytes(),
               join (zoneEdit (0, Rules::modeLowKey, 70), zoneEdit (0, Rules::modeHighKey, 70)));

    // The high key dragged under the low key of row 1 (60..127) pulls it down.
    rig.instrument.clearReceived();
    auto& high2 = *zones.highControls[1];
    high2.mouseDown (mouseAt (high2, 10, 9));
    high2.mouseDrag (mouseAt (high2, 10, 9 + 3 * 77)); // down: 127 - 77 = 50
    high2.mouseUp (mouseAt (high2, 10, 9 + 3 * 77));
    deliver();
    EXPECT_EQ (zones.lowControls[1]->value, 50);
    EXPECT_EQ (rig.instrument.receivedBytes(),
               join (zoneEdit (1, Rules::modeHighKey, 50), zoneEdit (1, Rules::modeLowKey, 50)));
}

TEST_F (SetupPage, DraggingTheKeyBarSendsBothBoundsOfThatZone)
{
    show (threeZoneSetup);
    auto& strip = *zones.keyStrips[0]; // 0..59
    // 2.685 pixels a key: 27 pixels to the right move the range up by 10 keys.
    strip.mouseDown (mouseAt (strip, 100, 7));
    strip.mouseDrag (mouseAt (strip, 127, 7));
    strip.mouseUp (mouseAt (strip, 127, 7));
    deliver();

    EXPECT_EQ (zones.lowControls[0]->value, 10);
    EXPECT_EQ (zones.highControls[0]->value, 69);
    EXPECT_EQ (rig.instrument.receivedBytes(),
               join (zoneEdit (0, Rules::modeLowKey, 10), zoneEdit (0, Rules::modeHighKey, 69)));

    // A click that moves nothing sends nothing.
    rig.instrument.clearReceived();
    strip.mouseDown (mouseAt (strip, 60, 7));
    strip.mouseUp (mouseAt (strip, 60, 7));
    deliver();
    EXPECT_TRUE (rig.instrument.receivedBytes().empty());
}

TEST_F (SetupPage, TheProgramBoxChangesByTheWheelAndNotByAClick)
{
    show (threeZoneSetup);
    auto& box = *zones.programControls[2]; // program 13
    box.mouseDown (mouseAt (box, 50, 10));
    box.mouseUp (mouseAt (box, 50, 10));
    deliver();
    EXPECT_EQ (box.value, 13);
    EXPECT_TRUE (rig.instrument.receivedBytes().empty());

    juce::MouseWheelDetails up {};
    up.deltaY = 0.2f;
    box.mouseWheelMove (mouseAt (box, 50, 10), up);
    deliver();
    EXPECT_EQ (box.value, 14);
    EXPECT_EQ (rig.instrument.receivedBytes(), zoneEdit (2, Rules::modeProgram, 14));
    EXPECT_TRUE (box.events.isEmpty()) << "the view takes the box's words";
}

TEST_F (SetupPage, TheInstrumentsZoneEditShowsOnThePage)
{
    show (threeZoneSetup);
    ASSERT_EQ (zones.overlays[1]->getBounds(), Rules::parkedOverlay);

    // The instrument mutes zone 2 and moves its keys: the multi takes it, the page follows.
    juce::MemoryBlock bytes;
    {
        const juce::ScopedLock sl (engine().lock);
        bytes = engine().objectSet.multi.zones[1]->zoneBytes;
    }
    ASSERT_GT (bytes.getSize(), 19u);
    bytes[2] = 1;
    bytes[18] = 30;
    bytes[19] = 90;
    ASSERT_TRUE (rig.instrument.inject (MakerMessages::editData (0x0B, 0, 2, 1, 1, bytes)));
    EXPECT_TRUE (PumpUntil::messagesUntil ([&] { return zones.highControls[1]->value == 90; }));

    EXPECT_EQ (zones.overlays[1]->getBounds(), juce::Rectangle<int> (25, 36, 564, 26));
    EXPECT_EQ (zones.lowControls[1]->value, 30);
    EXPECT_EQ (zones.highControls[1]->value, 90);
    EXPECT_TRUE (rig.instrument.receivedBytes().empty()) << "showing sends nothing back";
}

TEST_F (SetupPage, BankButtonsFilterTheListAndLightOneAtATime)
{
    show (mixedSetup);
    struct Case
    {
        const char* bank;
        std::vector<int> listed;
        int markedPosition; // where the shown setup stays marked, -1 when the bank lacks it
    };
    const Case cases[] = {
        { "USER", { userSetup }, -1 },
        { "FACTORY", { firstSetup, mixedSetup, sixteenZoneSetup, threeZoneSetup }, 1 },
        { "ALL", { firstSetup, mixedSetup, sixteenZoneSetup, threeZoneSetup, userSetup }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bank);
        click (bank (c.bank));
        const auto& ids = page.list->visibleIds;
        EXPECT_EQ (std::vector<int> (ids.begin(), ids.begin() + page.list->visibleCount), c.listed);
        EXPECT_EQ (page.list->selectedPosition, c.markedPosition);
        for (auto* b : page.bankButtons)
            EXPECT_EQ (b->lit, b->text == c.bank) << b->text;
    }
    deliver();
    EXPECT_TRUE (takeWords().empty()) << "filtering chooses nothing";
}

TEST_F (SetupPage, TheKeypadFindsASetupAndTheStepsMoveFromIt)
{
    click (bank ("USER"));
    // Typed digits: a fifth is dropped, Clear empties the entry.
    for (int i = 0; i < 5; ++i)
        click (keypad ("7"));
    EXPECT_EQ (page.lcd->entryText, "7777");
    EXPECT_TRUE (page.lcd->entryShown);
    click (keypad ("Clear"));
    EXPECT_FALSE (page.lcd->entryShown);

    // Enter lists every setup (no bank lit changes) and selects the typed one.
    click (keypad ("3"));
    click (keypad ("Enter"));
    deliver();
    EXPECT_EQ (page.list->visibleCount, 5);
    EXPECT_EQ (takeWords(), (Words { { applied, mixedSetup }, { committed, mixedSetup } }));

    click (keypad ("+"));
    deliver();
    EXPECT_EQ (takeWords(), (Words { { applied, sixteenZoneSetup }, { committed, sixteenZoneSetup } }));

    // Beyond the first one the step still commits the setup it stays on.
    click (keypad ("-"));
    click (keypad ("-"));
    click (keypad ("-"));
    deliver();
    EXPECT_EQ (takeWords(), (Words { { applied, mixedSetup },
                                     { committed, mixedSetup },
                                     { applied, firstSetup },
                                     { committed, firstSetup },
                                     { committed, firstSetup } }));

    // A number no setup has posts nothing.
    click (keypad ("9"));
    click (keypad ("Enter"));
    deliver();
    EXPECT_TRUE (takeWords().empty());
}

TEST_F (SetupPage, ListWordsReachEveryListenerLastRegisteredFirstAndAreNotKept)
{
    page.addListener (&first); // registered once only
    page.list->selectObject (threeZoneSetup, true);
    deliver();

    ASSERT_EQ (log.size(), 4u);
    const int order[] = { 2, 1, 2, 1 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (log[i].first, order[i]);
        EXPECT_EQ (UiEventWord::subKind (log[i].second), Rules::pageCode);
        EXPECT_EQ (UiEventWord::index (log[i].second), Rules::pageCode);
        EXPECT_EQ (UiEventWord::value (log[i].second), threeZoneSetup);
    }
    EXPECT_TRUE (page.list->events.isEmpty());
}

TEST_F (SetupPage, WriteAsksForTheShownSetup)
{
    click (*page.writeButton);
    EXPECT_TRUE (takeWords().empty()) << "nothing shown, nothing to write";

    show (threeZoneSetup);
    page.list->channel = 15;
    click (*page.writeButton);
    ASSERT_EQ (log.size(), 2u);
    const auto w = log.back().second;
    EXPECT_EQ (UiEventWord::kind (w), (int) UiEventKind::WriteNameRequested);
    EXPECT_EQ (UiEventWord::subKind (w), Rules::pageCode);
    EXPECT_EQ (UiEventWord::channel (w), 15);
    EXPECT_EQ (UiEventWord::value (w), threeZoneSetup);
}

TEST_F (SetupPage, EveryChildKeepsItsPlaceWhateverTheWidth)
{
    auto boundsOfChildren = [this]
    {
        std::vector<juce::Rectangle<int>> out;
        for (auto* c : page.getChildren())
            out.push_back (c->getBounds());
        return out;
    };

    page.openSelector (16, 64, 900, 646);
    const auto narrow = boundsOfChildren();
    page.openSelector (16, 64, 1200, 700);
    EXPECT_EQ (boundsOfChildren(), narrow);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (16, 64, 1200, 700));

    EXPECT_EQ (page.lcd->getBounds(), juce::Rectangle<int> (350, 16, 280, 150));
    EXPECT_EQ (page.list->getBounds(), juce::Rectangle<int> (24, 24, 240, 544));
    EXPECT_EQ (page.zones->getBounds(), juce::Rectangle<int> (290, 174, 670, 460));
    EXPECT_EQ (bank ("ALL").getBounds(), juce::Rectangle<int> (280, 10, 60, 34));
    EXPECT_EQ (keypad ("Enter").getBounds(), juce::Rectangle<int> (899, 125, 48, 34));
    EXPECT_EQ (keypad ("-").getBounds(), juce::Rectangle<int> (653, 125, 48, 34));
    EXPECT_EQ (zones.keyStrips[15]->getBounds(), juce::Rectangle<int> (206, 28 * 15 + 11, 341, 14));
    EXPECT_EQ (zones.highControls[2]->getBounds(), juce::Rectangle<int> (552, 66, 36, 18));
}
