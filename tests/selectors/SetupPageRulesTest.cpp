/*
 * Checks the rules behind the setup page: choosing a setup, reading its zones into rows, sending
 * key edits, and routing the setup list's words through the main component. Most tests fill a
 * headless engine's store with the crafted setups and call a rules function through a bridge over
 * that engine. They then compare the returned view with what left the engine: parameter pairs for
 * the host, words for the editor, or bytes at the simulated instrument. These outputs pile up
 * until taken or cleared, so tests that compare them in several steps empty them in between.
 */
#include "selectors/SetupPageRules.h"

#include "editor/MainComp.h"
#include "editor/ToviraAudioProcessorEditor.h"
#include "selectors/SetupPageFixture.h"
#include "support/BridgeOverEngine.h"
#include "support/EngineQueueHelpers.h"
#include "support/HeadlessEngine.h"
#include "support/HeadlessProcessor.h"
#include "support/MakerMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace SetupPageRules;

namespace
{
using namespace SetupPageFixture;

// Reads the name from the first 20 bytes of the multi's common block, under the engine lock. The
// jmin keeps the read inside a shorter block, and trimming the end keeps trailing spaces out of
// the comparison.
juce::String multiName (MidiCntrState& engine)
{
    const juce::ScopedLock sl (engine.lock);
    const auto& b = engine.objectSet.multi.common.commonBytes;
    return juce::String (static_cast<const char*> (b.getData()), juce::jmin ((size_t) 20, b.getSize())).trimEnd();
}

// Parallel arrays: rows[i] is the parameter row that receives values[i].
struct HostPairs
{
    juce::Array<int> rows, values;
};

// Taking also empties the queue, so a second call sees just what was posted after the first. The
// routing test's final check depends on this.
HostPairs takeHostPairs (MidiCntrState& engine)
{
    HostPairs p;
    engine.takeHostParameterPairs (p.rows, p.values);
    return p;
}

// Takes both editor queues in one call and drops the plain events, since these tests compare only
// the words.
juce::Array<uint64_t> takeEditorWords (MidiCntrState& engine)
{
    juce::Array<int32_t> events;
    juce::Array<uint64_t> words;
    engine.takeEditorQueues (events, words);
    return words;
}

} // namespace

// The cases share one engine and must run in this order: setup 0 loads nothing, so its expected
// multi name "First" is what the case before it left behind.
TEST (SetupSelection, CommittedGoesToTheHostAppliedToTheEditorAndBothLoadTheMulti)
{
    HeadlessEngine rig { false };
    auto& engine = *rig.engine;
    BridgeOverEngine door { engine };
    loadCraftedSetups (engine);

    struct Case
    {
        const char* name;
        int setup;
        bool committed;
        std::vector<int> hostRows, hostValues;
        int editorValue; // row 2304's value, -1 when nothing is posted
        const char* multiAfter;
    };
    // Row 2312 carries the bank and row 2313 the number within it, at 128 numbers a bank: 200 = 1
    // * 128 + 72 gives { 1, 72 }, while 3 gives { 0, 3 }.
    const Case cases[] = {
        { "committing 200 reports bank 1, number 72", threeZoneSetup, true, { 2312, 2313 }, { 1, 72 }, -1, "Three" },
        { "committing 3 reports bank 0, number 3", mixedSetup, true, { 2312, 2313 }, { 0, 3 }, -1, "Mixed Zones" },
        { "applying 1 only tells the editor", 1, false, {}, {}, 1, "First" },
        { "setup 0 loads nothing", 0, true, { 2312, 2313 }, { 0, 0 }, -1, "First" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The checks below compare whole queues, so anything left from the previous case would
        // fail this one.
        clearEngineQueues (engine);
        const auto view = selectSetup (door.bridge, c.setup, c.committed, true);

        const auto pairs = takeHostPairs (engine);
        EXPECT_EQ (std::vector<int> (pairs.rows.begin(), pairs.rows.end()), c.hostRows);
        EXPECT_EQ (std::vector<int> (pairs.values.begin(), pairs.values.end()), c.hostValues);

        const auto words = takeEditorWords (engine);
        if (c.editorValue < 0)
            EXPECT_TRUE (words.isEmpty());
        else
        {
            // Fatal on a mismatch, because words[0] is read next.
            ASSERT_EQ (words.size(), 1);
            EXPECT_EQ (UiEventWord::kind (words[0]), (int) UiEventKind::ValueChanged);
            EXPECT_EQ (UiEventWord::index (words[0]), rowShownSetup);
            EXPECT_EQ (UiEventWord::value (words[0]), c.editorValue);
        }
        EXPECT_EQ (multiName (engine), c.multiAfter);
        ASSERT_TRUE (view.has_value());
        EXPECT_EQ (view->setup, c.setup);
        // Holds for setup 0 too: it becomes the current setup even though the multi keeps its old
        // content.
        EXPECT_EQ (engine.objectSet.currentSetup, c.setup);
    }
}

// The last argument of selectSetup says whether the page is open. When false, the setup still
// loads into the multi, but no view comes back and the current setup stays at the 1 set here
// beforehand.
TEST (SetupSelection, WithThePageClosedTheMultiChangesButNotTheCurrentSetup)
{
    HeadlessEngine rig { false };
    auto& engine = *rig.engine;
    BridgeOverEngine door { engine };
    loadCraftedSetups (engine);
    engine.objectSet.currentSetup = 1;

    EXPECT_FALSE (selectSetup (door.bridge, threeZoneSetup, true, false).has_value());
    EXPECT_EQ (multiName (engine), "Three");
    EXPECT_EQ (engine.objectSet.currentSetup, 1);
}

TEST (SetupZoneRows, StatusProgramAndKeysAreReadAsTheControlsHoldThem)
{
    HeadlessEngine rig { false };
    auto& engine = *rig.engine;
    BridgeOverEngine door { engine };
    loadCraftedSetups (engine);
    const auto view = selectSetup (door.bridge, mixedSetup, false, true);
    ASSERT_TRUE (view.has_value());

    EXPECT_EQ (view->name.trimEnd(), "Mixed Zones");
    EXPECT_EQ (view->zoneCount, 4);

    // The low and high fields are what the key controls hold, limited to the keyboard; the strip
    // fields are what the key bar draws, as stored.
    struct Row
    {
        int status, program, low, high, stripLow, stripHigh;
        bool dimmed;
    };
    // The zones of mixedSetup in order. Program 9000 in the second one is limited to 8191, the
    // highest value a program control holds.
    const Row expected[] = {
        { 1, 0, 36, 60, 36, 60, true },       // status 1; program 0xFFFF clamps to 0
        { 2, 8191, 61, 127, 61, 200, false }, // key byte 200: the control clamps, the bar keeps it
        { 1, 7, 0, 127, 0, 127, true },       // status 0 counts as "Mute"
        { 2, 0, 48, 48, 48, 48, false },      // status 5 counts as "Active"
    };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto& r = view->rows[(size_t) i];
        const auto& e = expected[i];
        EXPECT_TRUE (r.inUse);
        EXPECT_EQ (r.status, e.status);
        EXPECT_EQ (r.program, e.program);
        EXPECT_EQ (r.lowKey, e.low);
        EXPECT_EQ (r.highKey, e.high);
        EXPECT_EQ (r.stripLow, e.stripLow);
        EXPECT_EQ (r.stripHigh, e.stripHigh);
        EXPECT_EQ (r.dimmed(), e.dimmed);
    }

    // Overlays cover the first and third rows only; every other one is parked.
    for (int i = 0; i < maxRows; ++i)
    {
        SCOPED_TRACE (i);
        // Rows are 28 pixels apart and a cover is 26 high, so the third row's cover starts at y =
        // 8 + 56 = 64. Running to maxRows also proves that rows past the fourth are parked and not
        // in use.
        const auto bounds = overlayBounds (i, view->rows[(size_t) i]);
        if (i == 0 || i == 2)
            EXPECT_EQ (bounds, juce::Rectangle<int> (25, 8 + 28 * i, 564, 26));
        else
            EXPECT_EQ (bounds, parkedOverlay);
        EXPECT_EQ (view->rows[(size_t) i].inUse, i < 4);
    }
    EXPECT_EQ (rowLabel (0), "1.");
    EXPECT_EQ (rowLabel (3), "4.");
}

// Uses the store the headless engine comes with, so the crafted setups must not be loaded here.
// The four key ranges are 0-35, 24-59, 48-83 and 72-107, each overlapping the next by 12 keys.
TEST (SetupZoneRows, TheFactorySetupOneShowsFourActiveZones)
{
    HeadlessEngine rig { false };
    auto& engine = *rig.engine;
    BridgeOverEngine door { engine };
    const auto view = selectSetup (door.bridge, 1, true, true);
    ASSERT_TRUE (view.has_value());
    ASSERT_EQ (view->zoneCount, 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto& r = view->rows[(size_t) i];
        EXPECT_EQ (r.program, i + 1);
        EXPECT_EQ (r.lowKey, i * 24);
        EXPECT_EQ (r.highKey, i * 24 + 35);
        EXPECT_FALSE (r.dimmed());
    }
    EXPECT_FALSE (view->rows[4].inUse);
}

// A common block too short to hold the zone count must give zero zones, not a read past its end.
// Rows not in use must not count as dimmed either, or they would get a cover.
TEST (SetupZoneRows, AMultiTheInstrumentShortenedReadsAsNoZones)
{
    HeadlessEngine rig { false };
    auto& engine = *rig.engine;
    BridgeOverEngine door { engine };
    {
        const juce::ScopedLock sl (engine.lock);
        engine.objectSet.multi.common.commonBytes.setSize (30); // the zone count lies beyond it
    }
    const auto view = readSetupView (door.bridge, 1);
    EXPECT_EQ (view.zoneCount, 0);
    for (const auto& r : view.rows)
        EXPECT_FALSE (r.dimmed());
}

TEST (SetupZoneRows, AZoneIsReadWholeWhileTheInstrumentEditsIt)
{
    HeadlessEngine rig;
    auto& engine = *rig.engine;
    BridgeOverEngine door { engine };
    loadCraftedSetups (engine);
    ASSERT_TRUE (selectSetup (door.bridge, threeZoneSetup, false, true).has_value());

    // The instrument sends zone 2 over and over, muted over keys 30-90 and active over 10-20,
    // on its own thread; each message replaces the zone's bytes in the multi.
    juce::MemoryBlock muted, active;
    {
        const juce::ScopedLock sl (engine.lock);
        muted = engine.objectSet.multi.zones[1]->zoneBytes;
    }
    // Bytes 2, 18 and 19 (status, low key, high key) are written below, so the block must reach
    // past index 19.
    ASSERT_GT (muted.getSize(), 19u);
    // Both versions start from the same zone and differ in just these three bytes, so a mixture of
    // the two can be recognised.
    active = muted;
    muted[2] = 1;
    muted[18] = 30;
    muted[19] = 90;
    active[2] = 2;
    active[18] = 10;
    active[19] = 20;
    const auto mutedEdit = MakerMessages::editData (0x0B, 0, 2, 1, 1, muted);
    const auto activeEdit = MakerMessages::editData (0x0B, 0, 2, 1, 1, active);

    // The counter is shared by all bridges in the process, so the test compares it with its
    // earlier value instead of with zero.
    const int wrongThreadCallsBefore = EditorBridge::wrongThreadCalls();
    std::atomic<bool> sent { false };
    std::thread input (
        [&]
        {
            // Even passes send the muted zone and odd ones the active zone, so the last pass, 299,
            // leaves keys 10-20 in the multi.
            for (int i = 0; i < 300; ++i)
                rig.instrument.inject (i % 2 == 0 ? mutedEdit : activeEdit);
            sent = true;
        });

    // Every row the page reads meanwhile is one zone the instrument sent (or the setup's own),
    // never the status of one with the keys of another.
    const auto isWhole = [] (const ZoneRow& r)
    {
        // The third combination is the zone as setup 200 stores it, seen until the first message
        // arrives. Mute with keys 10-20, for example, matches none of the three and means a torn
        // read.
        return (r.status == statusMute && r.lowKey == 30 && r.highKey == 90) ||
               (r.status == statusActive && r.lowKey == 10 && r.highKey == 20) ||
               (r.status == statusActive && r.lowKey == 60 && r.highKey == 127);
    };
    int reads = 0;
    bool whole = true;
    // Testing reads == 0 guarantees at least one read even if the sender finishes first. A torn
    // row ends the loop at once.
    while (whole && (! sent || reads == 0))
    {
        const auto row = readSetupView (door.bridge, threeZoneSetup).rows[1];
        whole = isWhole (row);
        // Must stay non-fatal: an ASSERT would leave the test with the thread still joinable, and
        // destroying such a std::thread terminates the program.
        EXPECT_TRUE (whole) << "status " << row.status << " keys " << row.lowKey << "-" << row.highKey;
        ++reads;
    }
    // The thread uses rig and the two messages by reference, so it must end before they are
    // destroyed. Joining also makes the next read see the final message.
    input.join();

    const auto last = readSetupView (door.bridge, threeZoneSetup).rows[1];
    EXPECT_EQ (last.lowKey, 10) << "the last zone sent is the one shown";
    EXPECT_EQ (EditorBridge::wrongThreadCalls(), wrongThreadCallsBefore) << "the page read on the message thread";
}

// When an edited bound crosses the other one, the other is set to the same key and sent after it.
// Meeting it exactly, as with low 48 on high 48, is no push and sends one edit.
TEST (SetupZoneKeys, APushedBoundIsSentAsWellAsTheEditedOne)
{
    HeadlessEngine rig;
    auto& engine = *rig.engine;
    BridgeOverEngine door { engine };

    struct Case
    {
        const char* name;
        bool editLow;
        KeyRange before;
        int value;
        KeyRange after;
        std::vector<std::vector<juce::uint8>> sent;
    };
    // Expected bytes carry the key plus 8192 in two 7-bit halves: key 60 becomes 8252, sent as 64
    // and 60.
    const Case cases[] = {
        { "low 60 over high 48 pushes the high key up",
          true,
          { 40, 48 },
          60,
          { 60, 60 },
          join (zoneEdit (2, modeLowKey, 60), zoneEdit (2, modeHighKey, 60)) },
        { "low below high moves alone", true, { 40, 48 }, 30, { 30, 48 }, zoneEdit (2, modeLowKey, 30) },
        { "low onto high leaves high where it is", true, { 40, 48 }, 48, { 48, 48 }, zoneEdit (2, modeLowKey, 48) },
        { "high 20 under low 40 pushes the low key down",
          false,
          { 40, 48 },
          20,
          { 20, 20 },
          join (zoneEdit (2, modeHighKey, 20), zoneEdit (2, modeLowKey, 20)) },
        { "high above low moves alone", false, { 40, 48 }, 100, { 40, 100 }, zoneEdit (2, modeHighKey, 100) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.instrument.clearReceived();
        // The key control sends the user's own edit, then the rule runs.
        sendZoneEdit (door.bridge, 2, c.editLow ? modeLowKey : modeHighKey, c.value);
        // The rule returns the new range and sends just the pushed bound. The edited one already
        // went out above, and sending it again would break the byte comparison.
        const auto after = c.editLow ? lowKeyEdited (door.bridge, 2, c.before, c.value)
                                     : highKeyEdited (door.bridge, 2, c.before, c.value);
        EXPECT_EQ (after, c.after);
        EXPECT_EQ (rig.instrument.receivedBytes(), c.sent);
    }
}

TEST (SetupSelection, TheMainComponentRoutesTheSetupListsWords)
{
    HeadlessProcessor rig { false };
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.processor->createEditor());
    auto* shell = dynamic_cast<ToviraAudioProcessorEditor*> (editor.get());
    ASSERT_NE (shell, nullptr);
    auto& main = shell->getMainComp();
    auto& engine = rig.engine();

    // Drops whatever creating the editor may have queued, so the checks see only the words sent
    // below.
    clearEngineQueues (engine);
    main.stpSelEvent (UiEventWord::make (UiEventKind::ValueCommitted, pageCode, pageCode, 15, 200));
    auto pairs = takeHostPairs (engine);
    EXPECT_EQ (std::vector<int> (pairs.rows.begin(), pairs.rows.end()), (std::vector<int> { 2312, 2313 }));
    EXPECT_EQ (std::vector<int> (pairs.values.begin(), pairs.values.end()), (std::vector<int> { 1, 72 }));

    main.stpSelEvent (UiEventWord::make (UiEventKind::ValueApplied, pageCode, pageCode, 15, 9));
    // The editor queue was not emptied after the commit above, so finding a single word here also
    // shows that committing posted none.
    const auto words = takeEditorWords (engine);
    ASSERT_EQ (words.size(), 1);
    EXPECT_EQ (UiEventWord::index (words[0]), rowShownSetup);
    EXPECT_EQ (UiEventWord::value (words[0]), 9);

    // A modified click is not a choice.
    main.stpSelEvent (UiEventWord::make (88, pageCode, pageCode, 15, 4));
    // Both queues were emptied by the earlier takes, so any entry found now would come from the
    // kind 88 word.
    EXPECT_TRUE (takeHostPairs (engine).rows.isEmpty());
    EXPECT_TRUE (takeEditorWords (engine).isEmpty());

    // JUCE expects the processor to be told before its editor is destroyed, so that it keeps no
    // pointer to it. The editor goes while rig still holds the processor.
    rig.processor->editorBeingDeleted (editor.get());
    editor.reset();
}
